# Builds with real compilers (g++, the ARM cross compiler, CMake) are slow.
foreach(t builds_tst_desktopbuild builds_tst_brickbuild builds_tst_buildsteps builds_tst_selfcheck)
  if(TARGET ${t})
    set_tests_properties(${t} PROPERTIES LABELS "builds;slow" TIMEOUT 600)
  endif()
endforeach()
