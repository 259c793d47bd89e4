# The stepper plug test reads the pins of the pictures and manifest that the
# artwork tool draws into the stage.
foreach(t IN LISTS KV_TESTS)
  if(t MATCHES "stepperplug")
    add_dependencies(${t} kv_arduino_artwork)
    target_compile_definitions(${t} PRIVATE KV_ARDUINO_ARTWORK_DIR="${KV_ARDUINO_ARTWORK_DIR}")
  endif()
endforeach()
