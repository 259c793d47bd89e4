# Runs one libFuzzer target repeatably: every input of its checked-in corpus
# once, then RUNS mutations from the fixed SEED, growing a scratch copy of the
# corpus (the checked-in one is never written). The same tree gives the same
# run; scripts/fuzz-long does the long random runs.
if(NOT EXISTS "${BIN}")
  message(FATAL_ERROR "fuzz target not built: ${BIN} (build the fuzz preset first)")
endif()
# Buffer addresses steer some code paths (alignment), so address layout
# randomisation would make two runs of one seed differ.
set(launch)
find_program(SETARCH setarch)
if(SETARCH)
  execute_process(COMMAND ${SETARCH} -R true RESULT_VARIABLE no_aslr OUTPUT_QUIET ERROR_QUIET)
  if(no_aslr EQUAL 0)
    set(launch ${SETARCH} -R)
  endif()
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus")
set(options -timeout=10 -rss_limit_mb=2048 -artifact_prefix=${WORK}/)

# Regression units first, each on its own, so a failure names its file.
if(EXISTS "${SEEDS}")
  file(GLOB units LIST_DIRECTORIES false "${SEEDS}/*")
  if(units)
    execute_process(COMMAND ${launch} "${BIN}" ${options} -runs=1 ${units}
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
      message("${out}")
      message(FATAL_ERROR "fuzz target ${BIN} fails on its corpus ${SEEDS} (${rc})")
    endif()
    list(LENGTH units n)
    message(STATUS "corpus: ${n} inputs pass")
  endif()
endif()

set(dirs "${WORK}/corpus")
if(EXISTS "${SEEDS}")
  list(APPEND dirs "${SEEDS}")
endif()
execute_process(
  COMMAND ${launch} "${BIN}" ${options} -seed=${SEED} -runs=${RUNS} -reload=0 -print_final_stats=1 ${dirs}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "fuzz target ${BIN} failed (${rc}) in ${RUNS} runs from seed ${SEED}; "
                      "the crash input is in ${WORK}: add it to ${SEEDS} once mended")
endif()
