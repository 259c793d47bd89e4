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

# The slide decks: make-slides.py draws them as drawing lists, slide-writer
# renders them to JPEG into the staged resources/presentations/.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(kv_slides_src ${CMAKE_SOURCE_DIR}/resources/presentations)
add_executable(slide-writer ${kv_slides_src}/slide-writer.cpp)
set_target_properties(slide-writer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
target_compile_options(slide-writer PRIVATE ${KV_WARNINGS})
target_link_libraries(slide-writer PRIVATE Qt6::Gui)
set(kv_slides_stamp ${CMAKE_BINARY_DIR}/slides.stamp)
add_custom_command(OUTPUT ${kv_slides_stamp}
  COMMAND ${Python3_EXECUTABLE} ${kv_slides_src}/make-slides.py ${CMAKE_BINARY_DIR}/slides.json
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:slide-writer>
          ${CMAKE_BINARY_DIR}/slides.json ${KV_STAGE_DIR}/resources/presentations
  COMMAND ${CMAKE_COMMAND} -E touch ${kv_slides_stamp}
  DEPENDS ${kv_slides_src}/make-slides.py slide-writer
  COMMENT "Drawing the slide decks")
add_custom_target(kv_slides ALL DEPENDS ${kv_slides_stamp})
add_dependencies(kv_slides kv_stage_data)
install(DIRECTORY ${KV_STAGE_DIR}/resources/presentations DESTINATION resources)

# The guided tour asks the X server whether a compositing manager runs.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(KV_XCB QUIET IMPORTED_TARGET xcb)
endif()
if(KV_XCB_FOUND)
  target_link_libraries(${target} PRIVATE PkgConfig::KV_XCB)
  target_compile_definitions(${target} PRIVATE KV_HAVE_XCB)
endif()
