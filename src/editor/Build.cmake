# The source tree's resources are a fallback for the Python catalogue only in
# developer builds.
if(KV_DEVELOPER_FALLBACKS)
  target_compile_definitions(${target} PRIVATE KV_SOURCE_TREE_RESOURCES="${CMAKE_SOURCE_DIR}/resources")
endif()
