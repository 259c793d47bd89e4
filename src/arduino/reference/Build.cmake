# Where the reference files are looked for: beside the program, then the
# source tree this build came from; the working directory only in developer
# builds, so a folder a package user happens to stand in is never read.
option(KV_DEV_REFERENCE_FALLBACK
  "Let the Arduino references also be read from the working directory (developer builds)" OFF)
target_compile_definitions(${target} PRIVATE
  KV_REFERENCE_SOURCE_ROOT="${CMAKE_SOURCE_DIR}"
  KV_REFERENCE_SOURCE_FILE_DIR="${CMAKE_CURRENT_LIST_DIR}"
  $<$<BOOL:${KV_DEV_REFERENCE_FALLBACK}>:KV_DEV_REFERENCE_FALLBACK>)
