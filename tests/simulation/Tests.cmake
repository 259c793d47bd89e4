# The end-to-end run compiles a robot program with g++ and drives it for a
# model second: slow.
if(TARGET simulation_tst_endtoend)
  set_tests_properties(simulation_tst_endtoend PROPERTIES LABELS "simulation;slow" TIMEOUT 300)
endif()
