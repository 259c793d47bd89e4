# The live check runs compilers against the staged installation.
if(TARGET sources_tst_LiveSyntaxCheck AND TARGET kv_stage_arduino_core)
  add_dependencies(sources_tst_LiveSyntaxCheck kv_stage_arduino_core)
endif()
