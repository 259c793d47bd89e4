# Importing other projects reads bundles and program kinds of the projects layer.
if(TARGET kv_projects)
  target_link_libraries(${target} PUBLIC kv_projects)
endif()
# The source tree's field catalogue, used when running from the build tree.
target_compile_definitions(${target} PRIVATE KV_SOURCE_FIELDS_DIR="${CMAKE_SOURCE_DIR}/resources/fields")
