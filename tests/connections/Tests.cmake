# The stand-in brick's launcher runs a host program in place of the ARM one.
add_executable(connections_sleeper ${CMAKE_CURRENT_LIST_DIR}/sleeper.cpp)
set_target_properties(connections_sleeper PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
foreach(t IN LISTS KV_TESTS)
  if(t MATCHES "^connections_tst_ev3")
    add_dependencies(${t} connections_sleeper)
    target_compile_definitions(${t} PRIVATE KV_SLEEPER="$<TARGET_FILE:connections_sleeper>")
  endif()
endforeach()

# The Quelta client runs the bridge from <application folder>/runtime: the
# installation's own bridges, or a scripted stand-in for the protocol tests.
set(kv_conn_bins
  connections_tst_queltabridge ${CMAKE_BINARY_DIR}/tests/bin/connections-stage ${KV_STAGE_DIR}/runtime
  connections_tst_queltaprotocol ${CMAKE_BINARY_DIR}/tests/bin/connections-scripted ${CMAKE_CURRENT_LIST_DIR}/scripted-runtime
  connections_tst_spikebridge ${CMAKE_BINARY_DIR}/tests/bin/connections-stage ${KV_STAGE_DIR}/runtime
  connections_tst_spikeprotocol ${CMAKE_BINARY_DIR}/tests/bin/connections-scripted ${CMAKE_CURRENT_LIST_DIR}/scripted-runtime
  connections_tst_checkscript ${CMAKE_BINARY_DIR}/tests/bin/connections-stage ${KV_STAGE_DIR}/runtime
  connections_tst_robotsessions ${CMAKE_BINARY_DIR}/tests/bin/connections-stage ${KV_STAGE_DIR}/runtime
  connections_tst_fieldworkers ${CMAKE_BINARY_DIR}/tests/bin/connections-stage ${KV_STAGE_DIR}/runtime
  connections_tst_memoryexchange ${CMAKE_BINARY_DIR}/tests/bin/connections-stage ${KV_STAGE_DIR}/runtime
  connections_tst_queltadialog ${CMAKE_BINARY_DIR}/tests/bin/connections-stage ${KV_STAGE_DIR}/runtime
  connections_tst_spikehub ${CMAKE_BINARY_DIR}/tests/bin/connections-stage ${KV_STAGE_DIR}/runtime
  connections_tst_queltasend ${CMAKE_BINARY_DIR}/tests/bin/connections-stage ${KV_STAGE_DIR}/runtime
  connections_tst_pythoncheck ${CMAKE_BINARY_DIR}/tests/bin/connections-scripted ${CMAKE_CURRENT_LIST_DIR}/scripted-runtime)
while(kv_conn_bins)
  list(POP_FRONT kv_conn_bins t dir runtime)
  if(TARGET ${t})
    set_target_properties(${t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dir})
    file(MAKE_DIRECTORY ${dir})
    if(NOT EXISTS ${dir}/runtime)
      file(CREATE_LINK ${runtime} ${dir}/runtime SYMBOLIC)
    endif()
  endif()
endwhile()
