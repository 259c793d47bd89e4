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
