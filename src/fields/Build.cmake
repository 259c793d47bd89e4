# Importing other projects reads bundles and program kinds of the projects layer.
if(TARGET kv_projects)
  target_link_libraries(${target} PUBLIC kv_projects)
endif()
# The source tree's field catalogue, used when running from the build tree.
target_compile_definitions(${target} PRIVATE KV_SOURCE_FIELDS_DIR="${CMAKE_SOURCE_DIR}/resources/fields")
# The projects and devices layers both define isArduinoUnoRobot (the same
# test); until one of them drops its copy, let the linker take the first.
if(TARGET kv_projects)
  target_link_options(${target} INTERFACE LINKER:--allow-multiple-definition)
endif()
