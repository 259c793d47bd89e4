# The source tree's field catalogue, used when running from the build tree.
target_compile_definitions(${target} PRIVATE KV_SOURCE_FIELDS_DIR="${CMAKE_SOURCE_DIR}/resources/fields")
