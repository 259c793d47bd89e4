# These build their programs with the real compilers (g++, the runtime) one
# after another: minutes on a loaded machine, so more than the default limit,
# and more than Qt's own five minutes per function.
foreach(t translators_tst_EV3BasicWorld translators_tst_EV3BasicRuntime translators_tst_NxcTranslator)
  if(TARGET ${t})
    set_tests_properties(${t} PROPERTIES LABELS "translators;slow" TIMEOUT 1800
                         ENVIRONMENT_MODIFICATION "QTEST_FUNCTION_TIMEOUT=set:1700000")
  endif()
endforeach()
