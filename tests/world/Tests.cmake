# GEOS is the independent oracle for the collision queries.
if(TARGET world_tst_collisionoracle)
  find_library(KV_WORLD_GEOS_C geos_c REQUIRED)
  target_link_libraries(world_tst_collisionoracle PRIVATE ${KV_WORLD_GEOS_C})
endif()
# The recorded-results test reads TRIK worlds through the field importer and
# judges with the installed task judge.
if(TARGET world_tst_golden AND TARGET kv_fields AND TARGET kv_tasks)
  target_link_libraries(world_tst_golden PRIVATE kv_fields kv_tasks)
endif()
