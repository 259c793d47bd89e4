# The command-line tests run the real studio program as a child process.
if(TARGET Kelvaris AND TARGET mainwindow_tst_CommandLine)
  add_dependencies(mainwindow_tst_CommandLine Kelvaris)
  target_compile_definitions(mainwindow_tst_CommandLine PRIVATE KV_KELVARIS_BINARY="$<TARGET_FILE:Kelvaris>")
endif()

# A stand-in robot program for the 2D run's process handlers.
add_executable(run2d_helper ${CMAKE_CURRENT_LIST_DIR}/helpers/run2d_helper.cpp)
set_target_properties(run2d_helper PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
target_compile_options(run2d_helper PRIVATE ${KV_WARNINGS})
foreach(t mainwindow_tst_Run2DProcess mainwindow_tst_Run2DController)
  if(TARGET ${t})
    add_dependencies(${t} run2d_helper)
    target_compile_definitions(${t} PRIVATE KV_RUN2D_HELPER="$<TARGET_FILE:run2d_helper>")
  endif()
endforeach()

# The main road builds real programs with g++.
if(TARGET mainwindow_tst_Run2DRoad)
  target_link_libraries(mainwindow_tst_Run2DRoad PRIVATE kv_tasks kv_canvas kv_simulation kv_connections kv_devices kv_editor)
  set_tests_properties(mainwindow_tst_Run2DRoad PROPERTIES LABELS "mainwindow;slow" TIMEOUT 900)
  # Python robots run the installation's worker and check scripts from
  # <application folder>/runtime.
  set(kv_road_bin ${CMAKE_BINARY_DIR}/tests/bin/mainwindow-stage)
  set_target_properties(mainwindow_tst_Run2DRoad PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${kv_road_bin})
  file(MAKE_DIRECTORY ${kv_road_bin})
  if(NOT EXISTS ${kv_road_bin}/runtime)
    file(CREATE_LINK ${KV_STAGE_DIR}/runtime ${kv_road_bin}/runtime SYMBOLIC)
  endif()
endif()

# The upload routes check Python with the installation's check script; the
# editors' EV3 Python catalogue is the installation's too.
foreach(t mainwindow_tst_CodeUploads mainwindow_tst_EditorDeviceHeaders)
  if(TARGET ${t})
    set(kv_uploads_bin ${CMAKE_BINARY_DIR}/tests/bin/mainwindow-stage)
    set_target_properties(${t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${kv_uploads_bin})
    file(MAKE_DIRECTORY ${kv_uploads_bin})
    if(NOT EXISTS ${kv_uploads_bin}/runtime)
      file(CREATE_LINK ${KV_STAGE_DIR}/runtime ${kv_uploads_bin}/runtime SYMBOLIC)
    endif()
  endif()
endforeach()

# The graphs dialog test reads the window's value graph.
if(TARGET mainwindow_tst_GraphsHelp)
  target_link_libraries(mainwindow_tst_GraphsHelp PRIVATE kv_simulation)
endif()
if(TARGET mainwindow_tst_Run2DNxc)
  set_tests_properties(mainwindow_tst_Run2DNxc PROPERTIES LABELS "mainwindow;slow")
endif()

# The slide decks are drawn at build time into the staged installation.
if(TARGET mainwindow_tst_SlideDecks AND TARGET kv_slides)
  add_dependencies(mainwindow_tst_SlideDecks kv_slides)
endif()

# The EV3 brick menu talks to the stand-in brick through the real link.
if(TARGET mainwindow_tst_Ev3BrickMenu)
  target_link_libraries(mainwindow_tst_Ev3BrickMenu PRIVATE kv_connections)
endif()

# The window's device links run the installation's bridges from
# <application folder>/runtime, next to the connection tests.
if(TARGET mainwindow_tst_DeviceLinks)
  target_link_libraries(mainwindow_tst_DeviceLinks PRIVATE kv_connections kv_devices)
  set_target_properties(mainwindow_tst_DeviceLinks PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin/connections-stage)
endif()

# The Arduino run starts the installation's robot host from
# <application folder>/runtime/quelta3d: the test lives in a folder of its own
# whose runtime is the stage's (node resolves the link, so the host finds the
# staged kit and AVR helper beside it).
if(TARGET mainwindow_tst_ArduinoRun)
  set(kv_arduino_run_dir ${CMAKE_BINARY_DIR}/tests/bin/arduino-stage)
  file(MAKE_DIRECTORY ${kv_arduino_run_dir})
  file(CREATE_LINK ${KV_STAGE_DIR}/runtime ${kv_arduino_run_dir}/runtime SYMBOLIC)
  set_target_properties(mainwindow_tst_ArduinoRun PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${kv_arduino_run_dir})
  add_dependencies(mainwindow_tst_ArduinoRun kelvaris-avr-helper)
  # a judged run: the task judge the studio sets
  target_link_libraries(mainwindow_tst_ArduinoRun PRIVATE kv_tasks)
  if(TARGET kv_arduino_sdk_kit)
    add_dependencies(mainwindow_tst_ArduinoRun kv_arduino_sdk_kit)
  endif()
  set_tests_properties(mainwindow_tst_ArduinoRun PROPERTIES LABELS "mainwindow;arduino-workspace")
endif()

# The EV3 worker test opens the window's link on the stand-in brick.
if(TARGET mainwindow_tst_Ev3Worker)
  target_link_libraries(mainwindow_tst_Ev3Worker PRIVATE kv_connections kv_ev3vm)
endif()

# The window's web pages in real views.
foreach(t mainwindow_tst_WebPagesWindow mainwindow_tst_FlowchartMenu mainwindow_tst_EnglishWindow)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE kv_web kv_canvas)
  endif()
endforeach()
if(TARGET mainwindow_tst_EnglishWindow)
  target_link_libraries(mainwindow_tst_EnglishWindow PRIVATE kv_editor)
endif()
# The Arduino parts' pin tips, help pages and schematics in English.
if(TARGET mainwindow_tst_EnglishWindow)
  target_link_libraries(mainwindow_tst_EnglishWindow PRIVATE kv_arduino_workspace kv_arduino_reference kv_arduino_schematic)
endif()
# The language walk reads the Arduino parts, the sensor kinds and the EV3 command reference.
if(TARGET mainwindow_tst_LanguageCoverage)
  target_link_libraries(mainwindow_tst_LanguageCoverage PRIVATE kv_arduino_components kv_devices kv_editor)
endif()
# The English texts of the built-in tasks' catalogue.
if(TARGET mainwindow_tst_StudioTextsEnglish)
  target_link_libraries(mainwindow_tst_StudioTextsEnglish PRIVATE kv_fields)
endif()
# The VEX and T2 builds run the installation's scripts from
# <application folder>/runtime: the test lives in a folder whose runtime is the stage's.
if(TARGET mainwindow_tst_VexAndT2Commands)
  set(kv_vex_run_dir ${CMAKE_BINARY_DIR}/tests/bin/vex-stage)
  file(MAKE_DIRECTORY ${kv_vex_run_dir})
  file(CREATE_LINK ${KV_STAGE_DIR}/runtime ${kv_vex_run_dir}/runtime SYMBOLIC)
  set_target_properties(mainwindow_tst_VexAndT2Commands PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${kv_vex_run_dir})
  target_link_libraries(mainwindow_tst_VexAndT2Commands PRIVATE kv_builds)
endif()
if(TARGET mainwindow_tst_Ev3VisualBuild)
  target_link_libraries(mainwindow_tst_Ev3VisualBuild PRIVATE kv_ev3vm)
endif()
if(TARGET mainwindow_tst_Ev3VisualPage)
  target_link_libraries(mainwindow_tst_Ev3VisualPage PRIVATE kv_web kv_connections kv_ev3vm)
endif()
if(TARGET mainwindow_tst_VexBlocksCompile)
  target_link_libraries(mainwindow_tst_VexBlocksCompile PRIVATE kv_web)
endif()

# The flowchart example commands read <application folder>/resources/examples
# and /quelta: the blocks tabs test lives beside links to the stage's two.
if(TARGET mainwindow_tst_BlocksTabs)
  set(kv_blocks_tabs_dir ${CMAKE_BINARY_DIR}/tests/bin/blocks-tabs-stage)
  file(MAKE_DIRECTORY ${kv_blocks_tabs_dir}/resources)
  foreach(folder examples quelta)
    file(CREATE_LINK ${KV_STAGE_DIR}/resources/${folder} ${kv_blocks_tabs_dir}/resources/${folder} SYMBOLIC)
  endforeach()
  set_target_properties(mainwindow_tst_BlocksTabs PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${kv_blocks_tabs_dir})
  add_dependencies(mainwindow_tst_BlocksTabs kv_stage_data)
endif()

# The devices dialog of a 3D scene robot.
if(TARGET mainwindow_tst_ScenePorts)
  target_link_libraries(mainwindow_tst_ScenePorts PRIVATE kv_web kv_robotconfig)
endif()

# The binding tests reach the field view, the cells grid, the value plots and the blocks editor.
if(TARGET mainwindow_tst_Run2DBinding)
  target_link_libraries(mainwindow_tst_Run2DBinding PRIVATE kv_canvas kv_connections kv_simulation kv_web kv_devices kv_editor)
endif()
# The shell's wiring reads the window's sound player, graph and web pages;
# its connection controls drive the window's own links.
if(TARGET mainwindow_tst_ShellWiring)
  target_link_libraries(mainwindow_tst_ShellWiring PRIVATE kv_simulation kv_web)
endif()
if(TARGET mainwindow_tst_ConnectionControls)
  target_link_libraries(mainwindow_tst_ConnectionControls PRIVATE kv_connections kv_devices)
endif()

# Saves under injected faults (tests/support/write_faults.c).
kv_fault_test(mainwindow_tst_SaveFaults mainwindow)
# Every other writer of the studio under the same faults.
kv_fault_test(mainwindow_tst_WriterFaults mainwindow)
# The journeys walk the real window from the new-project dialog to a reopened
# project; their programs build with g++ and run in the installation's Python
# workers and Uno host from <application folder>/runtime.
file(GLOB kv_journey_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tst_Journeys*.cpp)
foreach(source ${kv_journey_tests})
  get_filename_component(name ${source} NAME_WE)
  set(t mainwindow_${name})
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE kv_tasks kv_canvas kv_simulation kv_connections kv_devices kv_projects kv_editor)
    # A journey's one function walks every row; Qt's own five-minute limit
    # per function would cut it short under ASan on a loaded machine.
    set_tests_properties(${t} PROPERTIES LABELS "mainwindow;journeys;slow" TIMEOUT 1200
                         ENVIRONMENT_MODIFICATION "QTEST_FUNCTION_TIMEOUT=set:1100000")
    set(kv_journeys_bin ${CMAKE_BINARY_DIR}/tests/bin/journeys-stage)
    set_target_properties(${t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${kv_journeys_bin})
    file(MAKE_DIRECTORY ${kv_journeys_bin})
    if(NOT EXISTS ${kv_journeys_bin}/runtime)
      file(CREATE_LINK ${KV_STAGE_DIR}/runtime ${kv_journeys_bin}/runtime SYMBOLIC)
    endif()
    if(NOT EXISTS ${kv_journeys_bin}/resources)
      file(CREATE_LINK ${KV_STAGE_DIR}/resources ${kv_journeys_bin}/resources SYMBOLIC)
    endif()
    add_dependencies(${t} kelvaris-avr-helper)
    if(TARGET kv_arduino_sdk_kit)
      add_dependencies(${t} kv_arduino_sdk_kit)
    endif()
    if(TARGET kv_stage_data)
      add_dependencies(${t} kv_stage_data)
    endif()
  endif()
endforeach()
# The tour overlay test becomes the X screen's compositing manager for a case.
if(TARGET mainwindow_tst_TourOverlay)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(KV_TEST_XCB QUIET IMPORTED_TARGET xcb)
  endif()
  if(KV_TEST_XCB_FOUND)
    target_link_libraries(mainwindow_tst_TourOverlay PRIVATE PkgConfig::KV_TEST_XCB)
    target_compile_definitions(mainwindow_tst_TourOverlay PRIVATE KV_HAVE_XCB)
  endif()
endif()

# The flowchart examples are read from <application folder>/resources, as
# installed: the flowchart menu test lives beside the stage's resources.
if(TARGET mainwindow_tst_FlowchartMenu)
  set(kv_flowchart_bin ${CMAKE_BINARY_DIR}/tests/bin/flowchart-stage)
  set_target_properties(mainwindow_tst_FlowchartMenu PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${kv_flowchart_bin})
  file(MAKE_DIRECTORY ${kv_flowchart_bin})
  if(NOT EXISTS ${kv_flowchart_bin}/resources)
    file(CREATE_LINK ${KV_STAGE_DIR}/resources ${kv_flowchart_bin}/resources SYMBOLIC)
  endif()
endif()
# The blocks and flowchart journeys edit their programs on the real pages.
if(TARGET mainwindow_tst_JourneysBlocks)
  target_link_libraries(mainwindow_tst_JourneysBlocks PRIVATE kv_web)
endif()
# The Uno robot's journey drives the circuit page.
if(TARGET mainwindow_tst_JourneysArduino)
  target_link_libraries(mainwindow_tst_JourneysArduino PRIVATE kv_arduino_workspace)
endif()
# The journeys from another project make circuit and blocks projects too.
if(TARGET mainwindow_tst_JourneysFromAnotherProject)
  target_link_libraries(mainwindow_tst_JourneysFromAnotherProject PRIVATE kv_arduino_workspace kv_web)
endif()
# The Uno tests read the circuit page and its documents.
foreach(t mainwindow_tst_JourneysArduino mainwindow_tst_ArduinoRobots)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE kv_arduino_workspace kv_arduino_components kv_editor)
  endif()
endforeach()

# The help dock test shows the window at 1280 x 800: a screen with room for it.
if(TARGET mainwindow_tst_GraphsHelp)
  set_tests_properties(mainwindow_tst_GraphsHelp PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_LIST_DIR}/data/offscreen-1440x900.json;KV_STAGE_DIR=${KV_STAGE_DIR}")
endif()

# Paste on an ownerless X clipboard: the test runs itself under xvfb-run.
if(TARGET mainwindow_tst_EmptyClipboardPaste)
  target_link_libraries(mainwindow_tst_EmptyClipboardPaste PRIVATE kv_tasks kv_editor kv_arduino_workspace kv_world)
endif()
