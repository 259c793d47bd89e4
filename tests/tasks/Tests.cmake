# The TRIK-world rules tests read their worlds through the field importer.
foreach(trik tasks_tst_trikrules tasks_tst_enginepaths)
  if(TARGET ${trik} AND TARGET kv_fields)
    target_link_libraries(${trik} PRIVATE kv_fields)
  endif()
endforeach()
# GEOS is the independent oracle for footprint and zone areas.
if(TARGET tasks_tst_coverageoracle)
  find_library(KV_TASKS_GEOS_C geos_c REQUIRED)
  target_link_libraries(tasks_tst_coverageoracle PRIVATE ${KV_TASKS_GEOS_C})
endif()
# The GEOS agreement over 10^5 poses (the suite's own run takes 10^4); not in
# the sanitizer builds, where it would take minutes. One shape a test, side by
# side; on a loaded machine a shape outlasts Qt's five minutes a function.
if(TARGET tasks_tst_coverageoracle AND NOT CMAKE_CXX_FLAGS MATCHES "sanitize")
  foreach(shard 1 2)
    set(name tasks_tst_coverageoracle_full)
    if(shard GREATER 1)
      set(name ${name}_${shard}of2)
    endif()
    add_test(NAME ${name} COMMAND tasks_tst_coverageoracle)
    set_tests_properties(${name} PROPERTIES
      LABELS "tasks"
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KV_ORACLE_POSES=100000;KV_TEST_SHARD=${shard}/2;QTEST_FUNCTION_TIMEOUT=1100000"
      TIMEOUT 1200)
  endforeach()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME tasks_tst_coverageoracle_shards
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/build/shards_cover.py
            $<TARGET_FILE:tasks_tst_coverageoracle> 2)
  set_tests_properties(tasks_tst_coverageoracle_shards PROPERTIES LABELS "build" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endif()
