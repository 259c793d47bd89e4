# The stand-in brick's launcher runs a host program in place of the ARM one.
add_executable(connections_sleeper ${CMAKE_CURRENT_LIST_DIR}/sleeper.cpp)
set_target_properties(connections_sleeper PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
foreach(t IN LISTS KV_TESTS)
  if(t MATCHES "^connections_tst_ev3")
    add_dependencies(${t} connections_sleeper)
    target_compile_definitions(${t} PRIVATE KV_SLEEPER="$<TARGET_FILE:connections_sleeper>")
  endif()
endforeach()
