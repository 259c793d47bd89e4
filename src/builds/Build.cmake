# Source-tree fallbacks (the runtime folder, toolchains/ev3/bin) exist only in
# developer builds; packages turn them off.
option(KV_DEVELOPER_FALLBACKS "Let the studio fall back to its source tree's runtime and toolchains" ON)
if(KV_DEVELOPER_FALLBACKS)
  target_compile_definitions(${target} PRIVATE
    KV_SOURCE_TREE_RUNTIME="${CMAKE_SOURCE_DIR}/runtime"
    KV_SOURCE_TREE_EV3_TOOLCHAIN="${CMAKE_SOURCE_DIR}/toolchains/ev3/bin")
endif()
