# Every route builds with the real compilers (g++, the ARM cross compiler,
# nbc) and runs under qemu: slow.
foreach(t routes_tst_RouteCorpus routes_tst_Ev3Vocabulary)
  if(TARGET ${t})
    set_tests_properties(${t} PROPERTIES LABELS "routes;slow" TIMEOUT 1800)
  endif()
endforeach()
