# The workspace tests paint parts from the pictures and manifest that the
# artwork tool draws into the stage; the board runs build sketches with the
# staged Arduino kit and run them in the real AVR helper.
foreach(t IN LISTS KV_TESTS)
  add_dependencies(${t} kv_arduino_artwork)
  target_compile_definitions(${t} PRIVATE KV_ARDUINO_ARTWORK_DIR="${KV_ARDUINO_ARTWORK_DIR}")
  if(t MATCHES "boardrun")
    target_compile_definitions(${t} PRIVATE KV_AVR_HELPER="$<TARGET_FILE:kelvaris-avr-helper>")
    add_dependencies(${t} kelvaris-avr-helper)
    if(TARGET kv_arduino_sdk_kit)
      add_dependencies(${t} kv_arduino_sdk_kit)
    endif()
    # Sketch builds and helper runs take minutes on a loaded machine, past
    # Qt's five minutes a function of many rows.
    set_tests_properties(${t} PROPERTIES TIMEOUT 1200
                         ENVIRONMENT_MODIFICATION "QTEST_FUNCTION_TIMEOUT=set:1100000")
  endif()
endforeach()
