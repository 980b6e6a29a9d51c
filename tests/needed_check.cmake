# liborbnet.so needs the C library alone: no C++ runtime (libstdc++), no
# compiler runtime (libgcc_s), so a C host that loads it maps and starts
# nothing else. The library is linked as C (src/CMakeLists.txt), so a use
# of the C++ runtime fails its link; this holds the file as built.
#
#   cmake -DREADELF=... -DLIBRARY=... -P needed_check.cmake
execute_process(COMMAND "${READELF}" -d "${LIBRARY}" OUTPUT_VARIABLE _out RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "needed_check: ${READELF} -d ${LIBRARY} failed")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" _entries "${_out}")
set(_needed "")
foreach(_entry IN LISTS _entries)
  string(REGEX REPLACE "Shared library: \\[([^]]+)\\]" "\\1" _name "${_entry}")
  list(APPEND _needed "${_name}")
endforeach()
if(NOT _needed STREQUAL "libc.so.6")
  message(FATAL_ERROR "needed_check: ${LIBRARY} needs ${_needed}, where it should need libc.so.6 alone")
endif()
message(STATUS "needed_check: ${LIBRARY} needs ${_needed}")
