# liborbnet.so needs the C library alone: no C++ runtime (libstdc++), no
# compiler runtime (libgcc_s), so a C host that loads it maps and starts
# nothing else. The library is linked as C (src/CMakeLists.txt), so a use
# of the C++ runtime fails its link; this holds the file as built. Where
# the stack protector's guard (__stack_chk_guard) lives in the dynamic
# loader (aarch64: ld-linux-aarch64.so.1, armhf: ld-linux-armhf.so.3),
# the library names the loader too, which every dynamic process has
# mapped already.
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
set(_others ${_needed})
list(REMOVE_ITEM _others libc.so.6)
list(FILTER _others EXCLUDE REGEX "^ld(-linux[-a-z0-9_]*|64)?\\.so\\.[0-9]+$")
list(FIND _needed libc.so.6 _libc)
if(_libc EQUAL -1 OR _others)
  message(FATAL_ERROR "needed_check: ${LIBRARY} needs ${_needed}, where it should need libc.so.6 alone "
    "(and the dynamic loader)")
endif()
message(STATUS "needed_check: ${LIBRARY} needs ${_needed}")
