# GEOS is the independent oracle for the collision queries.
if(TARGET world_tst_collisionoracle)
  find_library(KV_WORLD_GEOS_C geos_c REQUIRED)
  target_link_libraries(world_tst_collisionoracle PRIVATE ${KV_WORLD_GEOS_C})
endif()
