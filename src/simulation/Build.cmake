# The EV3 screen model and image reader live in runtime/screen/ (standard
# library only, shared with robot programs); their glyph tables are made
# from the text art at build time, also into the staged runtime folder.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(kv_screen_dir ${CMAKE_SOURCE_DIR}/runtime/screen)
set(kv_glyphs_dir ${CMAKE_BINARY_DIR}/generated/screen)
add_custom_command(
  OUTPUT ${kv_glyphs_dir}/Ev3Glyphs.inc ${KV_STAGE_DIR}/runtime/screen/Ev3Glyphs.inc
  COMMAND ${CMAKE_COMMAND} -E make_directory ${kv_glyphs_dir} ${KV_STAGE_DIR}/runtime/screen
  COMMAND ${Python3_EXECUTABLE} ${kv_screen_dir}/make-glyphs.py ${kv_screen_dir}/Ev3Glyphs.txt
          ${kv_glyphs_dir}/Ev3Glyphs.inc ${KV_STAGE_DIR}/runtime/screen/Ev3Glyphs.inc
  DEPENDS ${kv_screen_dir}/make-glyphs.py ${kv_screen_dir}/Ev3Glyphs.txt
  COMMENT "Making the EV3 screen glyph tables")
add_library(kv_ev3screen ${KV_LIBRARY_TYPE}
  ${kv_screen_dir}/Ev3Screen.cpp ${kv_screen_dir}/Ev3Screen.h
  ${kv_screen_dir}/Ev3Image.cpp ${kv_screen_dir}/Ev3Image.h
  ${kv_glyphs_dir}/Ev3Glyphs.inc)
target_include_directories(kv_ev3screen PUBLIC ${CMAKE_SOURCE_DIR}/runtime PRIVATE ${kv_glyphs_dir})
target_compile_options(kv_ev3screen PRIVATE ${KV_WARNINGS})
target_link_libraries(${target} PUBLIC kv_ev3screen)
install(FILES ${kv_glyphs_dir}/Ev3Glyphs.inc DESTINATION runtime/screen)

# The robot client of compiled programs with its screen half over the screen
# library (programs built for the desktop compile the client through
# runtime/runtime.cpp).
add_library(kv_simclient ${KV_LIBRARY_TYPE}
  ${CMAKE_SOURCE_DIR}/runtime/sim-client/SimClient.cpp ${CMAKE_SOURCE_DIR}/runtime/sim-client/SimClient.h
  ${CMAKE_SOURCE_DIR}/runtime/sim-client/SimScreen.cpp ${CMAKE_SOURCE_DIR}/runtime/sim-client/SimScreen.h)
target_include_directories(kv_simclient PUBLIC ${CMAKE_SOURCE_DIR}/runtime/sim-client)
target_compile_options(kv_simclient PRIVATE ${KV_WARNINGS})
target_link_libraries(kv_simclient PUBLIC kv_ev3screen)

# The controller pictures, compiled in under :/images/.
file(GLOB kv_view_pictures CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/images/*.png)
if(kv_view_pictures)
  qt_add_resources(${target} kv_simulation_images
    PREFIX /images
    BASE ${CMAKE_SOURCE_DIR}/resources/images
    FILES ${kv_view_pictures})
endif()
target_compile_definitions(${target} PRIVATE KV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
