# Appearance search: source-tree fallbacks exist only in developer builds.
if(KV_DEV_APPEARANCE_FALLBACK)
  target_compile_definitions(${target} PRIVATE
    KV_APPEARANCE_SOURCE_ROOT="${CMAKE_SOURCE_DIR}"
    KV_APPEARANCE_SOURCE_FILE_DIR="${CMAKE_CURRENT_LIST_DIR}")
endif()
