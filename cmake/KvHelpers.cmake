# Helpers shared by every folder of the tree.
#
# kv_add_library(<folder> [DEPS <targets...>])
#   One static library kv_<folder> from every .cpp/.h below src/<folder>
#   (globbed, so adding a file needs no edit here). DEPS lists exactly the
#   subsystems and Qt modules it may use; missing kv_ targets are skipped so a
#   lower subsystem can exist before a higher one has any code.
#
# kv_add_tests(<folder> [DEPS <targets...>] [LABELS <labels...>])
#   One Qt Test executable per tests/<folder>/tst_*.cpp, registered with CTest
#   under the label <folder>, run headless. tests/<folder>/Tests.cmake, when
#   present, is included afterwards with KV_TESTS holding the targets made.

set(KV_WARNINGS -Wall -Wextra -Wno-unused-parameter)

function(kv_filter_deps out)
  set(result)
  foreach(dep IN LISTS ARGN)
    if(dep MATCHES "^kv_" AND NOT TARGET ${dep})
      continue()
    endif()
    list(APPEND result ${dep})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(kv_add_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;RESOURCES" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/src/${folder})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.c)
  set(has_cpp FALSE)
  foreach(s IN LISTS sources)
    if(s MATCHES "\\.(cpp|c)$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(NOT has_cpp)
    return()
  endif()
  string(REPLACE "/" "_" name ${folder})
  set(target kv_${name})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE ${KV_WARNINGS})
  kv_filter_deps(deps ${ARG_DEPS})
  target_link_libraries(${target} PUBLIC ${deps})
  set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
  file(GLOB qrcs CONFIGURE_DEPENDS ${dir}/*.qrc)
  if(qrcs)
    target_sources(${target} PRIVATE ${qrcs})
  endif()
  # A folder's own build additions (resources, generated files, extra links).
  if(EXISTS ${dir}/Build.cmake)
    include(${dir}/Build.cmake)
  endif()
endfunction()

function(kv_add_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/tests/${folder})
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/tst_*.cpp)
  string(REPLACE "/" "_" name ${folder})
  kv_filter_deps(deps kv_${name} ${ARG_DEPS})
  foreach(src IN LISTS tests)
    get_filename_component(base ${src} NAME_WE)
    set(target ${name}_${base})
    add_executable(${target} ${src})
    set_target_properties(${target} PROPERTIES AUTOMOC ON
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
    target_compile_options(${target} PRIVATE ${KV_WARNINGS})
    target_compile_definitions(${target} PRIVATE
      KV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      KV_TEST_DATA_DIR="${dir}/data"
      KV_SHARED_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
      KV_STAGE_DIR="${KV_STAGE_DIR}")
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
    target_link_libraries(${target} PRIVATE Qt6::Test ${deps})
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES
      LABELS "${folder};${ARG_LABELS}"
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KV_STAGE_DIR=${KV_STAGE_DIR}"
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
endfunction()
