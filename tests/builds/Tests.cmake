# Builds with real compilers (g++, the ARM cross compiler, CMake) are slow.
# Qt's own limit of five minutes holds a whole test function, every row of
# it: on a loaded machine the builds of a function's rows outlast it, so the
# test's own limit is the one that counts.
foreach(t builds_tst_desktopbuild builds_tst_brickbuild builds_tst_buildsteps builds_tst_selfcheck)
  if(TARGET ${t})
    set_tests_properties(${t} PROPERTIES LABELS "builds;slow" TIMEOUT 600
                         ENVIRONMENT_MODIFICATION "QTEST_FUNCTION_TIMEOUT=set:590000")
  endif()
endforeach()
# --prepare-desktop runs the staged studio.
if(TARGET builds_tst_preparedesktop AND TARGET Kelvaris)
  add_dependencies(builds_tst_preparedesktop Kelvaris)
  set_tests_properties(builds_tst_preparedesktop PROPERTIES LABELS "builds;slow")
endif()
# The T2 builder test checks images with the Quelta client's image rule and
# links against the staged cross-built firmware library.
if(TARGET builds_tst_t2cbuilder)
  target_link_libraries(builds_tst_t2cbuilder PRIVATE kv_connections)
  if(TARGET t2_firmware_stage)
    add_dependencies(builds_tst_t2cbuilder t2_firmware_stage)
  endif()
endif()

# Builds into folders that cannot be written (tests/support/write_faults.c).
kv_fault_test(builds_tst_buildfaults builds)
# The runtime scripts' writer under the same faults.
kv_fault_test(builds_tst_runtimewrites builds)
# Builds ended while the real compiler runs, among the fault cases.
if(TARGET builds_tst_buildcancel)
  set_tests_properties(builds_tst_buildcancel PROPERTIES LABELS "builds;faults;slow" TIMEOUT 900)
endif()
# The build scripts' image writes, among the fault cases; the T2 builder
# links against the staged firmware library.
if(TARGET builds_tst_imagewrite)
  set_tests_properties(builds_tst_imagewrite PROPERTIES LABELS "builds;faults")
  if(TARGET t2_firmware_stage)
    add_dependencies(builds_tst_imagewrite t2_firmware_stage)
  endif()
endif()
# EV3 builds in folders whose names CMake treats specially, with the real tools:
# two builds a row, three shards side by side.
if(TARGET builds_tst_brickpaths)
  set_tests_properties(builds_tst_brickpaths PROPERTIES LABELS "builds;faults;slow" TIMEOUT 1200
                       ENVIRONMENT_MODIFICATION "QTEST_FUNCTION_TIMEOUT=set:1100000")
  kv_shard_test(builds_tst_brickpaths 3)
endif()
if(TARGET builds_tst_processtree)
  set_tests_properties(builds_tst_processtree PROPERTIES LABELS "builds;faults")
endif()
# T2 C programs on the field run in the installation's Quelta worker, found
# in <application folder>/runtime, against a World with the studio's commands.
if(TARGET builds_tst_t2cfield)
  target_link_libraries(builds_tst_t2cfield PRIVATE kv_connections kv_simulation kv_world kv_devices)
  set_tests_properties(builds_tst_t2cfield PROPERTIES LABELS "builds;slow")
  set(kv_t2cfield_bin ${CMAKE_BINARY_DIR}/tests/bin/builds-stage)
  set_target_properties(builds_tst_t2cfield PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${kv_t2cfield_bin})
  file(MAKE_DIRECTORY ${kv_t2cfield_bin})
  if(NOT EXISTS ${kv_t2cfield_bin}/runtime)
    file(CREATE_LINK ${KV_STAGE_DIR}/runtime ${kv_t2cfield_bin}/runtime SYMBOLIC)
  endif()
endif()
