# The inflate and archive tests compare against the system zlib.
foreach(t IN LISTS KV_TESTS)
  target_link_libraries(${t} PRIVATE z)
endforeach()
