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
# the sanitizer builds, where it would take minutes.
if(TARGET tasks_tst_coverageoracle AND NOT CMAKE_CXX_FLAGS MATCHES "sanitize")
  add_test(NAME tasks_tst_coverageoracle_full COMMAND tasks_tst_coverageoracle)
  set_tests_properties(tasks_tst_coverageoracle_full PROPERTIES
    LABELS "tasks"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KV_ORACLE_POSES=100000"
    TIMEOUT 600)
endif()
