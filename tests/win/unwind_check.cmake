# The library's own code carries no DWARF unwind tables: none of its
# objects and static libraries has an .eh_frame section. The 32-bit build
# leaves them out (src/CMakeLists.txt), as nothing in the DLL unwinds by
# them and nothing registers them; the 64-bit compiler describes frames in
# .pdata and .xdata instead. What .eh_frame the 32-bit DLL has comes from
# the runtime's and the compiler's objects (docs/windows.md).
#
#   cmake -DOBJDUMP=... -DFILES="a.obj|b.a|..." -P unwind_check.cmake
if(NOT DEFINED OBJDUMP OR NOT DEFINED FILES)
  message(FATAL_ERROR "unwind_check: OBJDUMP and FILES must be given")
endif()
string(REPLACE "|" ";" _files "${FILES}")
set(_found "")
set(_count 0)
foreach(_file IN LISTS _files)
  execute_process(COMMAND ${OBJDUMP} -h ${_file} OUTPUT_VARIABLE _out RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "unwind_check: ${OBJDUMP} failed on ${_file}")
  endif()
  math(EXPR _count "${_count} + 1")
  # An archive lists each member's sections after its own name.
  set(_member "${_file}")
  string(REPLACE "\n" ";" _lines "${_out}")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^(.+):[ \t]+file format")
      set(_member "${CMAKE_MATCH_1}")
    elseif(_line MATCHES "^ *[0-9]+ \\.eh_frame")
      string(APPEND _found "\n  ${_member}")
    endif()
  endforeach()
endforeach()
if(_found)
  message(FATAL_ERROR "unwind_check: DWARF unwind tables (.eh_frame) in the library's code:${_found}")
endif()
message(STATUS "unwind_check: ${_count} files, none with an .eh_frame section")
