# The Uno robot's wiring table is compiled in as :/arduino/uno-robot-wiring.json.
qt_add_resources(${target} kv_arduino_sketch_wiring PREFIX /arduino
  BASE ${CMAKE_CURRENT_LIST_DIR} FILES ${CMAKE_CURRENT_LIST_DIR}/uno-robot-wiring.json)

# The Uno robot host (runtime/quelta3d/arduino-robot-host.cjs) reads the same
# table from beside itself.
configure_file(${CMAKE_CURRENT_LIST_DIR}/uno-robot-wiring.json
  ${KV_STAGE_DIR}/runtime/quelta3d/uno-robot-wiring.json COPYONLY)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/uno-robot-wiring.json DESTINATION runtime/quelta3d)
