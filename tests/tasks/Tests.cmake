# The TRIK-world rules test reads its worlds through the field importer.
if(TARGET tasks_tst_trikrules AND TARGET kv_fields)
  target_link_libraries(tasks_tst_trikrules PRIVATE kv_fields)
endif()
# GEOS is the independent oracle for footprint and zone areas.
if(TARGET tasks_tst_coverageoracle)
  find_library(KV_TASKS_GEOS_C geos_c REQUIRED)
  target_link_libraries(tasks_tst_coverageoracle PRIVATE ${KV_TASKS_GEOS_C})
endif()
