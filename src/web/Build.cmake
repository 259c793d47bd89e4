# Qt WebEngine and WebChannel for the web view; GLOBAL so that the tests,
# benchmarks and the studio program that link kv_web see the targets too.
find_package(Qt6 6.4 REQUIRED COMPONENTS WebEngineWidgets WebChannel GLOBAL)
target_link_libraries(${target} PUBLIC Qt6::WebEngineWidgets Qt6::WebChannel)
target_compile_definitions(${target} PRIVATE KV_WEB_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# Blockly, installed by scripts/install-deps from the package-lock into
# build/npm, is copied into the stage tree beside the pages that load it:
# the pages fetch nothing at run time.
set(kv_npm ${CMAKE_SOURCE_DIR}/build/npm/node_modules)
set(kv_blockly_stage ${KV_STAGE_DIR}/resources/blocks/blockly)
if(EXISTS ${kv_npm}/blockly/blockly_compressed.js)
  set(kv_blockly_files blockly_compressed.js blocks_compressed.js msg/ru.js msg/en.js)
  set(kv_blockly_outputs)
  set(kv_blockly_commands)
  foreach(f IN LISTS kv_blockly_files)
    list(APPEND kv_blockly_outputs ${kv_blockly_stage}/${f})
    list(APPEND kv_blockly_commands COMMAND ${CMAKE_COMMAND} -E copy ${kv_npm}/blockly/${f} ${kv_blockly_stage}/${f})
  endforeach()
  add_custom_command(OUTPUT ${kv_blockly_outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${kv_blockly_stage}/msg
    ${kv_blockly_commands}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${kv_npm}/blockly/media ${kv_blockly_stage}/media
    DEPENDS ${kv_npm}/blockly/package.json
    COMMENT "Staging Blockly for the blocks pages")
  add_custom_target(kv_web_pages ALL DEPENDS ${kv_blockly_outputs})
  add_dependencies(kv_stage_data kv_web_pages)
else()
  message(WARNING "build/npm holds no Blockly: run scripts/install-deps; the blocks pages will not start")
endif()

# three, from the same package-lock, is turned into one classic script of the
# 3D page (three.core.js and three.module.js joined, setting window.THREE).
find_program(KV_NODE node)
if(KV_NODE AND EXISTS ${kv_npm}/three/build/three.module.js)
  set(kv_three_stage ${KV_STAGE_DIR}/resources/simulator3d/three/three.js)
  add_custom_command(OUTPUT ${kv_three_stage}
    COMMAND ${KV_NODE} ${CMAKE_CURRENT_LIST_DIR}/pages/bundle-three.cjs ${kv_npm}/three/build ${kv_three_stage}
    DEPENDS ${kv_npm}/three/package.json ${CMAKE_CURRENT_LIST_DIR}/pages/bundle-three.cjs
    COMMENT "Bundling three for the 3D page")
  add_custom_target(kv_web_three ALL DEPENDS ${kv_three_stage})
  add_dependencies(kv_stage_data kv_web_three)
else()
  message(WARNING "build/npm holds no three (or node is missing): run scripts/install-deps; the 3D page will draw without three")
endif()

# The pages' translations: the language files as one script beside web.js.
file(GLOB kv_language_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/i18n/*.json)
set(kv_web_catalog ${KV_STAGE_DIR}/resources/i18n/web-catalog.js)
add_custom_command(OUTPUT ${kv_web_catalog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KV_STAGE_DIR}/resources/i18n
  COMMAND ${CMAKE_COMMAND} -DIN_DIR=${CMAKE_SOURCE_DIR}/resources/i18n -DOUT=${kv_web_catalog}
          -P ${CMAKE_SOURCE_DIR}/cmake/WebCatalog.cmake
  DEPENDS ${kv_language_files} ${CMAKE_SOURCE_DIR}/cmake/WebCatalog.cmake
  COMMENT "Writing the web pages' message catalogue")
add_custom_target(kv_web_catalog ALL DEPENDS ${kv_web_catalog})
add_dependencies(kv_stage_data kv_web_catalog)
