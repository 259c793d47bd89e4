# The command-line tests run the real studio program as a child process.
if(TARGET Kelvaris AND TARGET mainwindow_tst_CommandLine)
  add_dependencies(mainwindow_tst_CommandLine Kelvaris)
  target_compile_definitions(mainwindow_tst_CommandLine PRIVATE KV_KELVARIS_BINARY="$<TARGET_FILE:Kelvaris>")
endif()
