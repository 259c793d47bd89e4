# Helpers shared by every folder of the tree.
#
# kv_add_library(<name> [FOLDER <folder>] [ONLY <files...>] [EXCEPT <files...>]
#                [PUBLIC|DEPS <targets...>] [PRIVATE <targets...>])
#   One static library kv_<name> from the .cpp/.h/.c files below
#   src/<folder> (the folder defaults to <name>; globbed, so adding a file
#   needs no edit here). ONLY / EXCEPT keep or drop files by base name (Theme
#   stands for Theme.h and Theme.cpp), so one folder can hold two libraries.
#   PUBLIC (or DEPS) lists the subsystems and Qt modules its headers expose,
#   PRIVATE those only its sources use; together exactly what it may use.
#   A kv_ name that is planned in docs/libraries.md's table but has no
#   target yet is skipped, so a lower subsystem can list a higher one before
#   it has code; any other unknown kv_ name fails the configure.
#
# kv_add_tests(<folder> [DEPS <targets...>] [LABELS <labels...>])
#   One Qt Test executable per tests/<folder>/tst_*.cpp, registered with CTest
#   under the label <folder>, run headless, built with the tests' precompiled
#   header. tests/<folder>/Tests.cmake, when present, is included afterwards
#   with KV_TESTS holding the targets made.
#
# kv_enable_moc(<target> <files...>)
#   Turns AUTOMOC on for the target only when one of the files declares a
#   Q_OBJECT, Q_GADGET or Q_NAMESPACE (checked at configure time: after adding
#   the first such macro to a target, configure again, as cmake --preset does).

set(KV_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# The kv_ libraries docs/libraries.md's table names, built or planned, as
# patterns (`kv_arduino_*` stands for every library of that wing).
file(STRINGS ${CMAKE_SOURCE_DIR}/docs/libraries.md kv_table_rows REGEX "^\\|")
set(KV_PLANNED_LIBRARIES)
foreach(row IN LISTS kv_table_rows)
  string(REGEX MATCHALL "`kv_[A-Za-z0-9_*-]+`" names "${row}")
  foreach(n IN LISTS names)
    string(REGEX REPLACE "^`(.*)`$" "\\1" n "${n}")
    string(REPLACE "*" "[A-Za-z0-9_-]+" n "${n}")
    list(APPEND KV_PLANNED_LIBRARIES "^${n}$")
  endforeach()
endforeach()
if(NOT KV_PLANNED_LIBRARIES)
  message(FATAL_ERROR "docs/libraries.md names no kv_ library: its table is the list of subsystems")
endif()

function(kv_is_planned out name)
  foreach(p IN LISTS KV_PLANNED_LIBRARIES)
    if(name MATCHES "${p}")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# Drops kv_ names that have no target yet; a name the table does not plan is a
# typo or an undocumented subsystem, so it stops the configure.
function(kv_filter_deps out)
  set(result)
  foreach(dep IN LISTS ARGN)
    if(dep MATCHES "^kv_" AND NOT TARGET ${dep})
      kv_is_planned(planned ${dep})
      if(NOT planned)
        message(FATAL_ERROR "unknown subsystem library '${dep}': docs/libraries.md's table "
                            "names no such library (built or planned)")
      endif()
      continue()
    endif()
    list(APPEND result ${dep})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(kv_enable_moc target)
  foreach(f IN LISTS ARGN)
    if(f MATCHES "\\.(h|hpp|cpp)$")
      file(STRINGS ${f} hits REGEX "^[ \t]*Q_(OBJECT|GADGET|NAMESPACE)([ \t]|$)" LIMIT_COUNT 1)
      if(hits)
        set_target_properties(${target} PROPERTIES AUTOMOC ON)
        return()
      endif()
    endif()
  endforeach()
  # Files added to a library that already has moc leave it on.
  get_target_property(on ${target} AUTOMOC)
  if(NOT on)
    set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  endif()
endfunction()

function(kv_add_library name)
  cmake_parse_arguments(ARG "" "FOLDER;INTO" "DEPS;PUBLIC;PRIVATE;ONLY;EXCEPT" ${ARGN})
  # Checked first, so a misspelt name fails even before the folder has code.
  kv_filter_deps(public_deps ${ARG_DEPS} ${ARG_PUBLIC})
  kv_filter_deps(private_deps ${ARG_PRIVATE})
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER ${name})
  endif()
  set(dir ${CMAKE_SOURCE_DIR}/src/${ARG_FOLDER})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.c)
  set(kept)
  set(has_cpp FALSE)
  foreach(s IN LISTS sources)
    get_filename_component(base ${s} NAME_WE)
    if(ARG_ONLY AND NOT base IN_LIST ARG_ONLY)
      continue()
    endif()
    if(base IN_LIST ARG_EXCEPT)
      continue()
    endif()
    list(APPEND kept ${s})
    if(s MATCHES "\\.(cpp|c)$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(NOT has_cpp)
    return()
  endif()
  string(REPLACE "/" "_" tname ${name})
  set(target kv_${tname})
  set(named ${target})
  if(ARG_INTO AND KV_SHARED_LIBS)
    # Libraries that call each other in a cycle are one shared library; the
    # folder's name stays usable as a link target.
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${ARG_INTO})
    set(target ${ARG_INTO})
    target_sources(${target} PRIVATE ${kept})
  else()
    add_library(${target} ${KV_LIBRARY_TYPE} ${kept})
  endif()
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE ${KV_WARNINGS})
  target_link_libraries(${target} PUBLIC ${public_deps} PRIVATE ${private_deps})
  kv_enable_moc(${target} ${kept})
  # Which library a header belongs to, for tests of a folder that holds two.
  foreach(s IN LISTS kept)
    if(s MATCHES "\\.h$")
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/src ${s})
      set_property(GLOBAL PROPERTY KV_HEADER_OWNER_${rel} ${named})
    endif()
  endforeach()
  file(GLOB qrcs CONFIGURE_DEPENDS ${dir}/*.qrc)
  if(qrcs)
    target_sources(${target} PRIVATE ${qrcs})
    set_target_properties(${target} PROPERTIES AUTORCC ON)
  endif()
  # A folder's own build additions (resources, generated files, extra links);
  # `target` names the library being made.
  if(EXISTS ${dir}/Build.cmake)
    include(${dir}/Build.cmake)
  endif()
endfunction()

# ccache accepts compiles that use a precompiled header only with this.
if(CCACHE_PROGRAM)
  set(KV_PCH_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros ${CCACHE_PROGRAM})
endif()

# The Qt modules whose usage requirements the targets carry to a program that
# links them (their interface links, followed to the end; link-only entries
# carry none).
function(kv_qt_modules out)
  set(seen)
  set(qt)
  set(todo ${ARGN})
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(real ${t} ALIASED_TARGET)
    if(real)
      set(t ${real})
    endif()
    if(t MATCHES "^Qt6::")
      list(APPEND qt ${t})
    endif()
    get_target_property(links ${t} INTERFACE_LINK_LIBRARIES)
    if(links)
      foreach(l IN LISTS links)
        if(NOT l MATCHES "^\\$<" AND TARGET ${l})
          list(APPEND todo ${l})
        endif()
      endforeach()
    endif()
  endwhile()
  list(REMOVE_DUPLICATES qt)
  list(SORT qt)
  set(${out} ${qt} PARENT_SCOPE)
endfunction()

# kv_use_test_pch(<target> <links...>)
#   Compiles the test with tests/TestPch.h precompiled. The header reads only
#   Qt, and which parts of Qt Test it pulls in depends on the Qt modules in
#   use (QT_GUI_LIB, QT_WIDGETS_LIB, ...) and on the build folder
#   (QT_TESTCASE_BUILDDIR), so the tests of one folder whose links reach the
#   same Qt modules share one precompiled header (a handful per tree).
option(KV_TEST_PCH "Precompile the tests' common header (one per folder and set of Qt modules, about 250 MB each)" ON)
function(kv_use_test_pch target)
  if(NOT KV_TEST_PCH)
    # The same header, read by each test instead of precompiled.
    target_compile_options(${target} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/TestPch.h)
    return()
  endif()
  kv_qt_modules(qt ${ARGN})
  # Qt Test's header reads QT_TESTCASE_BUILDDIR, the program's build folder:
  # folders below tests/ get holders of their own.
  file(RELATIVE_PATH folder ${CMAKE_BINARY_DIR}/tests ${CMAKE_CURRENT_BINARY_DIR})
  set(parts ${qt})
  if(folder)
    list(APPEND parts ${folder})
  endif()
  string(MD5 key "${parts}")
  string(SUBSTRING ${key} 0 10 key)
  set(holder kv_test_pch_${key})
  if(NOT TARGET ${holder})
    set(stub ${CMAKE_BINARY_DIR}/tests/pch/${key}.cpp)
    file(CONFIGURE OUTPUT ${stub} CONTENT "// builds the tests' precompiled header for: @parts@\n" @ONLY)
    add_library(${holder} OBJECT ${stub})
    target_compile_options(${holder} PRIVATE ${KV_WARNINGS})
    target_link_libraries(${holder} PRIVATE ${qt})
    target_precompile_headers(${holder} PRIVATE ${CMAKE_SOURCE_DIR}/tests/TestPch.h)
    if(KV_PCH_LAUNCHER)
      set_target_properties(${holder} PROPERTIES CXX_COMPILER_LAUNCHER "${KV_PCH_LAUNCHER}")
    endif()
  endif()
  set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${holder})
  # A test includes its own moc output, so its moc collection is all but
  # empty: loading the large precompiled header there would cost more than
  # the file (1.5 s in the ci tree, 3 s under ASan, per test).
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                              PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  if(KV_PCH_LAUNCHER)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${KV_PCH_LAUNCHER}")
  endif()
endfunction()

# kv_link_test_services(<target> <folder> <sources...>)
#   Links testServices() (tests/support/TestServices.cpp) into a program one
#   of whose sources, or of the own headers beside them (followed through
#   each other), includes TestServices.h or TestPrompts.h.
function(kv_link_test_services target dir)
  if(NOT TARGET kv_test_services)
    return()
  endif()
  set(todo ${ARGN})
  set(seen)
  while(todo)
    list(POP_FRONT todo f)
    if(f IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${f})
    file(STRINGS ${f} local_includes REGEX "^#include \"[^\"/]+\"")
    foreach(inc IN LISTS local_includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" inc "${inc}")
      if(inc MATCHES "^Test(Services|Prompts)\\.h$")
        target_link_libraries(${target} PRIVATE kv_test_services)
        return()
      endif()
      if(EXISTS ${dir}/${inc})
        list(APPEND todo ${dir}/${inc})
      endif()
    endforeach()
  endwhile()
endfunction()

function(kv_add_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/tests/${folder})
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/tst_*.cpp)
  string(REPLACE "/" "_" name ${folder})
  foreach(src IN LISTS tests)
    get_filename_component(base ${src} NAME_WE)
    set(target ${name}_${base})
    # The folder's own library, or the one of its libraries whose headers the test includes.
    set(own)
    file(STRINGS ${src} includes REGEX "^#include \"${folder}/[^\"]+\"")
    foreach(inc IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" inc "${inc}")
      get_property(owner GLOBAL PROPERTY KV_HEADER_OWNER_${inc})
      if(owner AND NOT owner IN_LIST own)
        list(APPEND own ${owner})
      endif()
    endforeach()
    if(NOT own AND TARGET kv_${name})
      set(own kv_${name})
    endif()
    kv_filter_deps(deps ${ARG_DEPS})
    # A shared library's PRIVATE dependencies do not reach its users' link
    # line, so a test links every library whose headers it includes.
    if(KV_SHARED_LIBS)
      # The test's own headers beside it count as the test's.
      set(scanned ${src})
      file(STRINGS ${src} local_includes REGEX "^#include \"[^\"/]+\"")
      foreach(inc IN LISTS local_includes)
        string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" inc "${inc}")
        if(EXISTS ${dir}/${inc})
          list(APPEND scanned ${dir}/${inc})
        endif()
      endforeach()
      set(all_includes)
      foreach(f IN LISTS scanned)
        file(STRINGS ${f} found REGEX "^#include \"[^\"/]+/[^\"]+\"")
        list(APPEND all_includes ${found})
      endforeach()
      foreach(inc IN LISTS all_includes)
        string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" inc "${inc}")
        get_property(owner GLOBAL PROPERTY KV_HEADER_OWNER_${inc})
        if(owner AND NOT owner IN_LIST own AND NOT owner IN_LIST deps)
          list(APPEND deps ${owner})
        endif()
      endforeach()
    endif()
    set(links Qt6::Test ${own} ${deps})
    add_executable(${target} ${src})
    kv_link_test_services(${target} ${dir} ${src})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
    kv_enable_moc(${target} ${src})
    target_compile_options(${target} PRIVATE ${KV_WARNINGS})
    target_compile_definitions(${target} PRIVATE
      KV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      KV_TEST_DATA_DIR="${dir}/data"
      KV_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
      KV_STAGE_DIR="${KV_STAGE_DIR}")
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
    target_link_libraries(${target} PRIVATE ${links})
    kv_use_test_pch(${target} ${links})
    add_test(NAME ${target} COMMAND ${target})
    # A home of its own (tests/support/own_home.cpp): the documents folder
    # (personal fields, projects) and the test-mode data of one test never
    # meet another's running beside it, nor the user's own.
    if(TARGET kv_test_home)
      target_link_libraries(${target} PRIVATE kv_test_home)
    endif()
    set(home ${CMAKE_BINARY_DIR}/test-homes/${target})
    file(MAKE_DIRECTORY ${home})
    set_tests_properties(${target} PROPERTIES
      LABELS "${folder};${ARG_LABELS}"
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KV_STAGE_DIR=${KV_STAGE_DIR};KV_TEST_HOME=${home}"
      TIMEOUT 600)
    if(TARGET kv_stage_data)
      add_dependencies(${target} kv_stage_data)
    endif()
    list(APPEND KV_TESTS ${target})
  endforeach()
  if(EXISTS ${dir}/Tests.cmake)
    include(${dir}/Tests.cmake)
  endif()
endfunction()

# Splits a slow test into <count> CTest tests that run side by side: the test
# itself takes shard 1 and <target>_<k>of<count> the others, each with a home
# of its own; the test's data functions take their rows through
# tests/support/TestShard.h. Call it after the test's properties are set.
function(kv_shard_test target count)
  if(NOT TEST ${target})
    return()
  endif()
  get_test_property(${target} COMMAND command)
  foreach(prop LABELS TIMEOUT ENVIRONMENT ENVIRONMENT_MODIFICATION)
    get_test_property(${target} ${prop} value_${prop})
  endforeach()
  set_property(TEST ${target} APPEND PROPERTY ENVIRONMENT "KV_TEST_SHARD=1/${count}")
  foreach(k RANGE 2 ${count})
    set(shard ${target}_${k}of${count})
    set(home ${CMAKE_BINARY_DIR}/test-homes/${shard})
    file(MAKE_DIRECTORY ${home})
    add_test(NAME ${shard} COMMAND $<TARGET_FILE:${target}>)
    set(env ${value_ENVIRONMENT})
    list(FILTER env EXCLUDE REGEX "^KV_TEST_HOME=")
    list(APPEND env "KV_TEST_HOME=${home}" "KV_TEST_SHARD=${k}/${count}")
    set_tests_properties(${shard} PROPERTIES LABELS "${value_LABELS}" ENVIRONMENT "${env}")
    foreach(prop TIMEOUT ENVIRONMENT_MODIFICATION)
      if(value_${prop})
        set_tests_properties(${shard} PROPERTIES ${prop} "${value_${prop}}")
      endif()
    endforeach()
  endforeach()
  # Every row runs in exactly one shard.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME ${target}_shards
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/build/shards_cover.py $<TARGET_FILE:${target}> ${count})
  set_tests_properties(${target}_shards PROPERTIES LABELS "build"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KV_STAGE_DIR=${KV_STAGE_DIR}")
endfunction()

# Copies the installation data (resources/ minus compiled-in parts, runtime/)
# next to the programs so the build tree runs like an installed studio.
function(kv_stage_installation_data)
  set(stamp ${CMAKE_BINARY_DIR}/stage-data.stamp)
  set(copy_cmds)
  set(data)
  foreach(part resources runtime)
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${part})
      file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${part}/*)
      list(APPEND data ${files})
      list(APPEND copy_cmds
        COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/${part} ${KV_STAGE_DIR}/${part})
    endif()
  endforeach()
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KV_STAGE_DIR}/resources ${KV_STAGE_DIR}/runtime
    ${copy_cmds}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${data}
    COMMENT "Staging installation data")
  add_custom_target(kv_stage_data ALL DEPENDS ${stamp})
  # The updater runs under the installation's own bin/node: the system's
  # Node.js program, linked into the stage and copied by the install.
  find_program(KV_NODE_PROGRAM node)
  if(KV_NODE_PROGRAM)
    file(REAL_PATH ${KV_NODE_PROGRAM} node_program)
    add_custom_command(TARGET kv_stage_data POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${KV_STAGE_DIR}/bin
      COMMAND ${CMAKE_COMMAND} -E create_symlink ${node_program} ${KV_STAGE_DIR}/bin/node
      VERBATIM)
    install(PROGRAMS ${node_program} DESTINATION bin RENAME node)
  endif()
  # Read by runtime/quelta/transport/firmware.py; missing means off.
  if(KV_TEST_OVERRIDES)
    set(overrides True)
  else()
    set(overrides False)
  endif()
  file(CONFIGURE OUTPUT ${KV_STAGE_DIR}/runtime/quelta/transport/build_options.py
       CONTENT "# Generated by CMake (KV_TEST_OVERRIDES).\nTEST_OVERRIDES = ${overrides}\n")
endfunction()
