# The end-to-end run compiles a robot program with g++ and drives it for a
# model second: slow.
if(TARGET simulation_tst_endtoend)
  set_tests_properties(simulation_tst_endtoend PROPERTIES LABELS "simulation;slow" TIMEOUT 300)
endif()

# The screen model and image reader are standard C++ that EV3 programs
# compile too: they must build for the brick's ARM/Linux without a warning.
find_program(KV_ARM_LINUX_CXX arm-linux-gnueabi-g++)
if(KV_ARM_LINUX_CXX)
  add_test(NAME simulation_ev3screen_arm
    COMMAND ${CMAKE_COMMAND} -DCXX=${KV_ARM_LINUX_CXX} -DSOURCE=${CMAKE_SOURCE_DIR}/runtime/screen
            -DGLYPHS=${CMAKE_BINARY_DIR}/generated/screen -DOUT=${CMAKE_BINARY_DIR}/tests/arm-screen
            -P ${CMAKE_CURRENT_LIST_DIR}/arm-build.cmake)
  set_tests_properties(simulation_ev3screen_arm PROPERTIES LABELS "simulation")
endif()
