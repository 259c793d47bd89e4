# The snippet test builds sketches with the staged kit.
foreach(t IN LISTS KV_TESTS)
  if(TARGET kv_arduino_sdk_kit)
    add_dependencies(${t} kv_arduino_sdk_kit)
  endif()
endforeach()
