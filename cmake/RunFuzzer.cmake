# Runs one libFuzzer target for a bounded time on a scratch copy of its seeds.
if(NOT EXISTS "${BIN}")
  message(FATAL_ERROR "fuzz target not built: ${BIN} (build the fuzz preset first)")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(dirs "${WORK}")
if(EXISTS "${SEEDS}")
  list(APPEND dirs "${SEEDS}")
endif()
execute_process(
  COMMAND "${BIN}" -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048
          -print_final_stats=1 -artifact_prefix=${WORK}/ ${dirs}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fuzz target ${BIN} failed (${rc}); crash inputs are in ${WORK}")
endif()
