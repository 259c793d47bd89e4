# The updater run has no time limit: its row sits among the fault cases.
if(TARGET core_tst_UpdateCheck)
  set_tests_properties(core_tst_UpdateCheck PROPERTIES LABELS "core;faults")
endif()
