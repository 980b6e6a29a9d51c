# Compares what a host language's declarations say with the C header: the
# lines hosts/layout.c prints (sizes, offsets, handle values) and a line
# "function NAME" per name of the export list, against the lines the
# language's printer prints, in any order.
#
#   cmake -DREFERENCE=<layout program> -DEXPORTS=<orbnet.def> -P compare_layout.cmake -- <printer command...>

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/ExportList.cmake)

set(_printer)
set(_after_separator OFF)
math(EXPR _last "${CMAKE_ARGC} - 1")
foreach(_i RANGE ${_last})
  if(_after_separator)
    list(APPEND _printer "${CMAKE_ARGV${_i}}")
  elseif(CMAKE_ARGV${_i} STREQUAL "--")
    set(_after_separator ON)
  endif()
endforeach()
if(NOT _printer)
  message(FATAL_ERROR "no printer command after --")
endif()

# _run(<out-var> command...): the command's output lines; it must succeed.
function(_run out)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE _output RESULT_VARIABLE _rc TIMEOUT 60)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${_rc}\n${_output}")
  endif()
  string(REGEX REPLACE "\r?\n$" "" _output "${_output}")
  string(REGEX REPLACE "\r?\n" ";" _output "${_output}")
  set(${out} ${_output} PARENT_SCOPE)
endfunction()

_run(_expected "${REFERENCE}")
orbnet_export_names(_names "${EXPORTS}")
foreach(_name IN LISTS _names)
  list(APPEND _expected "function ${_name}")
endforeach()
_run(_actual ${_printer})

list(SORT _expected)
list(SORT _actual)
if(NOT _expected STREQUAL _actual)
  set(_missing ${_expected})
  set(_unexpected ${_actual})
  if(_actual)
    list(REMOVE_ITEM _missing ${_actual})
  endif()
  list(REMOVE_ITEM _unexpected ${_expected})
  list(JOIN _missing "\n  " _missing)
  list(JOIN _unexpected "\n  " _unexpected)
  list(JOIN _actual "\n  " _all)
  message(FATAL_ERROR "the declarations differ from the header\n"
    "expected, not printed:\n  ${_missing}\nprinted, not expected:\n  ${_unexpected}\n"
    "everything printed:\n  ${_all}")
endif()
list(LENGTH _actual _count)
message(STATUS "the declarations agree with the header (${_count} lines)")
