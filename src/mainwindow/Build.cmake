# The host of the feedback service is a build option; empty (no reports
# sent anywhere) unless a release build sets it.
set(KV_FEEDBACK_HOST "" CACHE STRING "host[:port] of the feedback service")
target_compile_definitions(${target} PRIVATE KV_FEEDBACK_HOST="${KV_FEEDBACK_HOST}")

# Home page artwork and the changelog, compiled in.
file(GLOB_RECURSE kv_home_files CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/resources/home/*.png
  ${CMAKE_SOURCE_DIR}/resources/home/*.svg
  ${CMAKE_SOURCE_DIR}/resources/home/*.json)
if(kv_home_files)
  qt_add_resources(${target} kv_mainwindow_home
    PREFIX /home
    BASE ${CMAKE_SOURCE_DIR}/resources/home
    FILES ${kv_home_files})
endif()

# The quick-start page of the help window, beside resources/ in the staged
# installation as in an installed one.
configure_file(${CMAKE_SOURCE_DIR}/docs/QUICK_START_RU.html ${KV_STAGE_DIR}/docs/QUICK_START_RU.html COPYONLY)
install(FILES ${CMAKE_SOURCE_DIR}/docs/QUICK_START_RU.html DESTINATION docs)
