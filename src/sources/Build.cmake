# The installation's Arduino core for the live check: the build tree links
# Debian's arduino-core-avr in at the versioned place the studio looks for.
set(kv_arduino_core /usr/share/arduino/hardware/arduino/avr)
if(IS_DIRECTORY ${kv_arduino_core} AND KV_STAGE_DIR)
  set(kv_arduino_target ${KV_STAGE_DIR}/arduino-sdk/data/packages/arduino/hardware/avr/1.8.8)
  add_custom_command(OUTPUT ${kv_arduino_target}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KV_STAGE_DIR}/arduino-sdk/data/packages/arduino/hardware/avr
    COMMAND ${CMAKE_COMMAND} -E create_symlink ${kv_arduino_core} ${kv_arduino_target}
    COMMENT "Linking the Arduino core into the stage")
  add_custom_target(kv_stage_arduino_core ALL DEPENDS ${kv_arduino_target})
endif()
