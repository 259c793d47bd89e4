# The Arduino SDK kit beside the program: stage/arduino-sdk, made by
# scripts/make-arduino-kit from runtime/arduino/ and Debian's AVR core.
set(kv_arduino_core /usr/share/arduino/hardware/arduino/avr)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(EXISTS ${kv_arduino_core}/platform.txt)
  file(GLOB_RECURSE kv_arduino_kit_inputs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/runtime/arduino/*)
  set(kv_arduino_kit_stamp ${CMAKE_BINARY_DIR}/arduino-sdk.stamp)
  add_custom_command(OUTPUT ${kv_arduino_kit_stamp}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/make-arduino-kit ${KV_STAGE_DIR}/arduino-sdk
            --core ${kv_arduino_core}
    COMMAND ${CMAKE_COMMAND} -E touch ${kv_arduino_kit_stamp}
    DEPENDS ${CMAKE_SOURCE_DIR}/scripts/make-arduino-kit ${kv_arduino_kit_inputs}
    COMMENT "Staging the Arduino SDK kit")
  add_custom_target(kv_arduino_sdk_kit ALL DEPENDS ${kv_arduino_kit_stamp})
else()
  message(WARNING "arduino-core-avr not installed: no Arduino SDK kit is staged")
endif()
