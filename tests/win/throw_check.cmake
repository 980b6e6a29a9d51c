# Nothing of the library's own code throws a C++ exception: its objects
# refer to no function that throws or rethrows, and to no allocation that
# throws. The library is built without exceptions and linked without the
# C++ runtime (src/CMakeLists.txt), so such a reference fails the DLL's
# link as well; this names the object that makes it. The runtime's
# operator new that returns null throws and catches inside, so it may not
# be used either (the library allocates from the C heap).
#
#   cmake -DNM=... -DFILES="a.obj|b.a|..." -P throw_check.cmake
if(NOT DEFINED NM OR NOT DEFINED FILES)
  message(FATAL_ERROR "throw_check: NM and FILES must be given")
endif()
string(REPLACE "|" ";" _files "${FILES}")
# Names as the compiler writes them (32-bit COFF adds one underscore):
# __cxa_throw, __cxa_rethrow, the unwinder's raise calls, the throwing
# operator new and new[], and the runtime's std::__throw_* helpers.
set(_throwing "^_?(__cxa_throw|__cxa_rethrow|_Unwind_RaiseException|_Unwind_Resume_or_Rethrow|_Znw[jmy]|_Zna[jmy]|_ZSt[0-9]+__throw_[a-z_]+.*)$")
set(_nothrow_new "^_?(_Zn[wa][jmy]RKSt9nothrow_t)$")
set(_found "")
set(_count 0)
set(_defined "")
foreach(_file IN LISTS _files)
  execute_process(COMMAND ${NM} -u ${_file} OUTPUT_VARIABLE _out RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "throw_check: ${NM} failed on ${_file}")
  endif()
  execute_process(COMMAND ${NM} --defined-only ${_file} OUTPUT_VARIABLE _defs)
  string(APPEND _defined "${_defs}")
  math(EXPR _count "${_count} + 1")
  string(REPLACE "\n" ";" _lines "${_out}")
  foreach(_line IN LISTS _lines)
    string(REGEX REPLACE "^ *U " "" _symbol "${_line}")
    if(_symbol MATCHES "${_throwing}")
      string(APPEND _found "\n  ${_file}: ${_symbol}")
    elseif(_symbol MATCHES "${_nothrow_new}")
      list(APPEND _nothrow_used "${_file}: ${_symbol}")
    endif()
  endforeach()
endforeach()
foreach(_use IN LISTS _nothrow_used)
  string(REGEX REPLACE "^.*: " "" _symbol "${_use}")
  if(NOT _defined MATCHES " T ${_symbol}\n")
    string(APPEND _found "\n  ${_use} (the runtime's, which throws inside)")
  endif()
endforeach()
if(_found)
  message(FATAL_ERROR "throw_check: the library's code can throw:${_found}")
endif()
message(STATUS "throw_check: ${_count} files, none refers to a throw")
