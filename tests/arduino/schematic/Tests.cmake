# The export test renders the written SVG with QSvgRenderer when Qt Svg is there.
find_package(Qt6 QUIET COMPONENTS Svg)
if(TARGET Qt6::Svg AND TARGET arduino_schematic_tst_schematicexport)
  target_link_libraries(arduino_schematic_tst_schematicexport PRIVATE Qt6::Svg)
  target_compile_definitions(arduino_schematic_tst_schematicexport PRIVATE KV_HAVE_QT_SVG)
endif()
