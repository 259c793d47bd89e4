# These build their programs with the real compilers (g++, the runtime) one
# after another: minutes on a loaded machine, so more than the default limit,
# and more than Qt's own five minutes per function.
foreach(t translators_tst_EV3BasicWorld translators_tst_EV3BasicRuntime translators_tst_NxcTranslator)
  if(TARGET ${t})
    set_tests_properties(${t} PROPERTIES LABELS "translators;slow" TIMEOUT 1800
                         ENVIRONMENT_MODIFICATION "QTEST_FUNCTION_TIMEOUT=set:1700000")
  endif()
endforeach()
# The longest of them took 25 minutes beside a second run of the suite.
if(TARGET translators_tst_EV3BasicWorld)
  set_tests_properties(translators_tst_EV3BasicWorld PROPERTIES TIMEOUT 3600
                       ENVIRONMENT_MODIFICATION "QTEST_FUNCTION_TIMEOUT=set:3500000")
endif()
