# The robot host tests run the real host under node with the staged kit and
# the real AVR helper.
foreach(t IN LISTS KV_TESTS)
  target_compile_definitions(${t} PRIVATE KV_AVR_HELPER="$<TARGET_FILE:kelvaris-avr-helper>")
  add_dependencies(${t} kelvaris-avr-helper)
  if(TARGET kv_arduino_sdk_kit)
    add_dependencies(${t} kv_arduino_sdk_kit)
  endif()
endforeach()
