# The toolchain tests run the real AVR helper on the helper tests' firmware,
# the stand-in arduino-cli of runtime/arduino/ and the kit generator.
find_program(KV_ARDUINO_AVR_GCC avr-gcc)
foreach(t IN LISTS KV_TESTS)
  target_compile_definitions(${t} PRIVATE
    KV_AVR_FIRMWARE_DIR="${CMAKE_BINARY_DIR}/tests/avr-helper/fw"
    KV_AVR_HELPER="$<TARGET_FILE:kelvaris-avr-helper>")
  add_dependencies(${t} kelvaris-avr-helper)
  if(KV_ARDUINO_AVR_GCC)
    add_dependencies(${t} avr_helper_test_firmware)
  endif()
  if(TARGET kv_arduino_sdk_kit)
    add_dependencies(${t} kv_arduino_sdk_kit)
  endif()
endforeach()
