# Every route builds with the real compilers (g++, the ARM cross compiler,
# nbc) and runs under qemu: slow.
foreach(t routes_tst_RouteCorpus routes_tst_Ev3Vocabulary routes_tst_BlocksRoutes)
  if(TARGET ${t})
    # One test function builds and runs every row of its route: Qt's own
    # five-minute limit per function would cut it short on a loaded machine.
    set_tests_properties(${t} PROPERTIES LABELS "routes;slow" TIMEOUT 1800
                         ENVIRONMENT_MODIFICATION "QTEST_FUNCTION_TIMEOUT=set:1700000")
  endif()
endforeach()
# The corpus is the longest test by far: five shards (one a row of the
# shortest table, realComponents) run side by side, each given an hour, as a
# loaded machine makes its builds and qemu runs take four times as long (a
# shard of four took over half an hour).
if(TEST routes_tst_RouteCorpus)
  set_tests_properties(routes_tst_RouteCorpus PROPERTIES TIMEOUT 3600
                       ENVIRONMENT_MODIFICATION "QTEST_FUNCTION_TIMEOUT=set:3500000")
endif()
kv_shard_test(routes_tst_RouteCorpus 5)
# Every toolbox block and lesson program through every route: three shards.
kv_shard_test(routes_tst_BlocksRoutes 3)
