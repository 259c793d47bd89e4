# GEOS serves as an independent oracle for the outline geometry.
if(TARGET devices_tst_geosoracle)
  find_library(KV_GEOS_C geos_c REQUIRED)
  target_link_libraries(devices_tst_geosoracle PRIVATE ${KV_GEOS_C})
endif()
