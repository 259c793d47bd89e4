# The inflate and archive tests compare against the system zlib.
foreach(t IN LISTS KV_TESTS)
  target_link_libraries(${t} PRIVATE z)
endforeach()

# The archive at its size limits moves some hundreds of megabytes.
if(TARGET projects_tst_ProjectBundleLimits)
  set_tests_properties(projects_tst_ProjectBundleLimits PROPERTIES LABELS "projects;slow")
endif()

# A small tool that reads or writes one archive, for measuring peak memory
# with /usr/bin/time -v (not a test).
add_executable(projects_bundle_tool ${CMAKE_CURRENT_LIST_DIR}/tools/bundle_tool.cpp)
set_target_properties(projects_bundle_tool PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
target_link_libraries(projects_bundle_tool PRIVATE kv_projects)

# Writes under injected faults (tests/support/write_faults.c).
kv_fault_test(projects_tst_FileWrites projects)
