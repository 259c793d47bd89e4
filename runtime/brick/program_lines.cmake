# The brick program's table of the user's lines (line_table.h), made between
# its two links, run with cmake -P:
#   MODE=table: reads the line tables of PROGRAM (the first link) with OBJDUMP
#     and writes OUTPUT, the table source of the second link; only the
#     compilation units UNITS (file names) and in them only the program's own
#     source files count: not the headers, not the files under RUNTIME.
#   MODE=check: NM lists the functions of FIRST and of PROGRAM (the second
#     link); unless every one stayed where it was, PROGRAM becomes a copy of
#     FIRST, whose table is empty: a stack overflow then has no line.
cmake_minimum_required(VERSION 3.13)

# Writes text to path whole or not at all.
function(write_whole path text)
  set(temporary "${path}.part")
  file(WRITE "${temporary}" "${text}")
  file(RENAME "${temporary}" "${path}")
endfunction()

# The output's lines as a list; the characters that CMake's lists take apart
# are replaced.
function(text_lines text out)
  string(REPLACE "[" "<" text "${text}")
  string(REPLACE "]" ">" text "${text}")
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "\\" "/" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(code_symbols tool program out)
  execute_process(COMMAND "${tool}" --defined-only "${program}"
    RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_QUIET)
  set(code "")
  if(status EQUAL 0)
    string(REGEX MATCHALL "[0-9a-fA-F]+ [Tt] [^\n]*" code "${text}")
  endif()
  set(${out} "${code}" PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "check")
  set(same OFF)
  if(NM)
    code_symbols("${NM}" "${FIRST}" first)
    code_symbols("${NM}" "${PROGRAM}" second)
    if(first AND first STREQUAL second)
      set(same ON)
    endif()
  endif()
  if(NOT same)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E copy "${FIRST}" "${PROGRAM}.part" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "Cannot copy ${FIRST}")
    endif()
    file(RENAME "${PROGRAM}.part" "${PROGRAM}")
  endif()
  return()
endif()

# One entry per row of the line tables: the address padded for sorting, a 0
# for the end of a sequence and 1 for a row (at one address a row wins over an
# end, and a later row over an earlier one), the row's number, the line (0
# outside the user's source).
set(rows "")
if(OBJDUMP)
  execute_process(COMMAND "${OBJDUMP}" --dwarf=decodedline --wide "${PROGRAM}"
    RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_QUIET)
  if(NOT status EQUAL 0)
    set(text "")
  endif()
  text_lines("${text}" lines)
  set(unit_names "")
  foreach(unit IN LISTS UNITS)
    get_filename_component(name "${unit}" NAME)
    text_lines("${name}" name)
    list(APPEND unit_names "${name}")
  endforeach()
  text_lines("${RUNTIME}" RUNTIME)
  set(previous "")
  set(ours OFF)
  set(own_file OFF)
  set(count 100000)
  foreach(line IN LISTS lines)
    if(line MATCHES "^(.*[^ ]) +([0-9]+|-) +0x([0-9a-fA-F]+)( .*)?$")
      if(ours)
        set(address "${CMAKE_MATCH_3}")
        string(TOLOWER "${address}" address)
        string(LENGTH "${address}" length)
        if(length GREATER 8)
          # Not a 32-bit program: no table.
          set(rows "")
          break()
        endif()
        while(length LESS 8)
          string(PREPEND address "0")
          math(EXPR length "${length} + 1")
        endwhile()
        math(EXPR count "${count} + 1")
        if(count GREATER 999999)
          set(rows "")
          break()
        endif()
        if(CMAKE_MATCH_2 STREQUAL "-")
          list(APPEND rows "${address}0${count}0")
        elseif(own_file)
          list(APPEND rows "${address}1${count}${CMAKE_MATCH_2}")
        else()
          list(APPEND rows "${address}1${count}0")
        endif()
      endif()
    elseif(line MATCHES "^File name ")
      # The header just read names the compilation unit.
      set(ours OFF)
      string(REGEX REPLACE "^(CU: )?(.*):$" "\\2" unit "${previous}")
      get_filename_component(name "${unit}" NAME)
      list(FIND unit_names "${name}" found)
      if(NOT found EQUAL -1)
        set(ours ON)
      endif()
      set(file "${unit}")
    elseif(line MATCHES "^(CU: )?(.*[^ ]):$")
      set(file "${CMAKE_MATCH_2}")
      set(own_file OFF)
      string(LENGTH "${RUNTIME}/" runtime_length)
      string(SUBSTRING "${file}/" 0 ${runtime_length} head)
      if(file MATCHES "\\.(cpp|cc|cxx|c\\+\\+|C|c|nxc|py|bas)$" AND NOT (RUNTIME AND head STREQUAL "${RUNTIME}/"))
        set(own_file ON)
      endif()
    endif()
    set(previous "${line}")
  endforeach()
endif()

# Sorted; of the rows at one address the last counts. Then only the entries
# whose line differs from the one before, the last one of line 0.
list(SORT rows)
set(unique "")
set(last_address "")
foreach(row IN LISTS rows)
  string(SUBSTRING "${row}" 0 8 address)
  string(SUBSTRING "${row}" 15 -1 line)
  if(address STREQUAL last_address)
    list(REMOVE_AT unique -1)
  endif()
  list(APPEND unique "${address}${line}")
  set(last_address "${address}")
endforeach()
set(entries "")
set(last_line "0")
foreach(item IN LISTS unique)
  string(SUBSTRING "${item}" 0 8 address)
  string(SUBSTRING "${item}" 8 -1 line)
  if(NOT line STREQUAL last_line)
    list(APPEND entries "{0x${address}u, ${line}}")
    set(last_line "${line}")
  endif()
endforeach()
if(NOT last_line STREQUAL "0")
  set(entries "")
endif()

list(LENGTH entries size)
if(size EQUAL 0)
  set(body "{0, 0}")
else()
  list(JOIN entries ",\n    " body)
endif()
write_whole("${OUTPUT}" "// Written by program_lines.cmake.
#include \"brick/line_table.h\"

extern \"C\" const pellamy::detail::LineEntry pellamy_line_table[] = {
    ${body}};
extern \"C\" const unsigned pellamy_line_count = ${size};
")
