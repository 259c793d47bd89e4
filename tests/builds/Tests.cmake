# Builds with real compilers (g++, the ARM cross compiler, CMake) are slow.
foreach(t builds_tst_desktopbuild builds_tst_brickbuild builds_tst_buildsteps builds_tst_selfcheck)
  if(TARGET ${t})
    set_tests_properties(${t} PROPERTIES LABELS "builds;slow" TIMEOUT 600)
  endif()
endforeach()
# --prepare-desktop runs the staged studio.
if(TARGET builds_tst_preparedesktop AND TARGET Kelvaris)
  add_dependencies(builds_tst_preparedesktop Kelvaris)
  set_tests_properties(builds_tst_preparedesktop PROPERTIES LABELS "builds;slow")
endif()
