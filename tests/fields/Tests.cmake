# The TRIK task check hands imported tasks to the rules validator.
if(TARGET kv_tasks AND TARGET fields_tst_triktasks)
  target_link_libraries(fields_tst_triktasks PRIVATE kv_tasks)
endif()
