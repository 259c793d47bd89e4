# The TRIK task check hands imported tasks to the rules validator.
if(TARGET kv_tasks AND TARGET fields_tst_triktasks)
  target_link_libraries(fields_tst_triktasks PRIVATE kv_tasks)
endif()
# The special-file readers include the robot commands and the desktop sound.
if(TARGET kv_simulation AND TARGET fields_tst_specialfiles)
  target_link_libraries(fields_tst_specialfiles PRIVATE kv_simulation)
endif()
