# native-bridge.js under Node's test runner with jsdom (from build/npm,
# installed by scripts/install-deps).
find_program(KV_NODE node)
if(KV_NODE AND EXISTS ${CMAKE_SOURCE_DIR}/build/npm/node_modules/jsdom)
  add_test(NAME web_native_bridge
    COMMAND ${KV_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/web/native-bridge.test.cjs)
  set_tests_properties(web_native_bridge PROPERTIES LABELS web TIMEOUT 120
    ENVIRONMENT "KV_NPM_DIR=${CMAKE_SOURCE_DIR}/build/npm/node_modules")
endif()
if(KV_NODE AND EXISTS ${CMAKE_SOURCE_DIR}/build/npm/node_modules/jsdom)
  add_test(NAME web_diagram_editor
    COMMAND ${KV_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/web/diagram-editor.test.cjs)
  set_tests_properties(web_diagram_editor PROPERTIES LABELS web TIMEOUT 120
    ENVIRONMENT "KV_NPM_DIR=${CMAKE_SOURCE_DIR}/build/npm/node_modules")
endif()
if(KV_NODE AND EXISTS ${CMAKE_SOURCE_DIR}/build/npm/node_modules/three)
  add_test(NAME web_three_bundle
    COMMAND ${KV_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/web/bundle-three.test.cjs)
  set_tests_properties(web_three_bundle PROPERTIES LABELS web TIMEOUT 120
    ENVIRONMENT "KV_NPM_DIR=${CMAKE_SOURCE_DIR}/build/npm/node_modules")
endif()
# The block kinds' table runs the installation's robot workers and builders
# from <application folder>/runtime: the stage's, in a folder of its own.
# Every route builds with the real compilers: slow.
if(TARGET web_tst_BlockKindsTable)
  set(kv_block_kinds_dir ${CMAKE_BINARY_DIR}/tests/bin/block-kinds-stage)
  file(MAKE_DIRECTORY ${kv_block_kinds_dir})
  if(NOT EXISTS ${kv_block_kinds_dir}/runtime)
    file(CREATE_LINK ${KV_STAGE_DIR}/runtime ${kv_block_kinds_dir}/runtime SYMBOLIC)
  endif()
  set_target_properties(web_tst_BlockKindsTable PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${kv_block_kinds_dir})
  set_tests_properties(web_tst_BlockKindsTable PROPERTIES LABELS "web;slow" TIMEOUT 1800
                       ENVIRONMENT_MODIFICATION "QTEST_FUNCTION_TIMEOUT=set:1700000")
endif()
