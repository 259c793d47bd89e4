# The TRIK-world rules test reads its worlds through the field importer.
if(TARGET tasks_tst_trikrules AND TARGET kv_fields)
  target_link_libraries(tasks_tst_trikrules PRIVATE kv_fields)
endif()
