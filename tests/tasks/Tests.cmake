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
