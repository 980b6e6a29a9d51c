# The DLL's TLS directory comes from the C runtime's start-up code (a
# template of a few bytes, and callbacks), and no code in the DLL reads the
# TLS block: a DLL loaded at run time gets no block before Windows Vista,
# so a read there would find none. A read needs the block's index, the
# variable the directory names, and the thread's TLS array (fs:0x2c on
# 32-bit Windows, gs:0x58 on 64-bit): the disassembly may use neither.
# Per-thread data of the library and of the runtime lives in TlsAlloc slots.
#
#   cmake -DOBJDUMP=... -DNM=... -DDLL=orbnet.dll -DARCH64=0|1 -P tls_check.cmake
foreach(_var OBJDUMP NM DLL ARCH64)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "tls_check: ${_var} not given")
  endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE _headers RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0 OR NOT _headers MATCHES "Thread Storage Directory")
  message(FATAL_ERROR "tls_check: no headers or no data directories read from ${DLL}")
endif()

# The index variable, from the symbols of the built (unstripped) DLL.
execute_process(COMMAND ${NM} ${DLL} OUTPUT_VARIABLE _symbols RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0 OR NOT _symbols MATCHES "([0-9a-f]+) [BbDd] _?_tls_index\n")
  message(FATAL_ERROR "tls_check: no TLS index among the symbols of ${DLL}")
endif()
string(REGEX REPLACE "^0+" "" _index "${CMAKE_MATCH_1}")

execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${DLL} OUTPUT_VARIABLE _code RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0 OR NOT _code MATCHES "DllMainCRTStartup")
  message(FATAL_ERROR "tls_check: no disassembly of ${DLL}")
endif()
if(ARCH64)
  set(_array "%gs:0x58")
else()
  set(_array "%fs:0x2c")
endif()

set(_found "")
string(REPLACE "\n" ";" _lines "${_code}")
foreach(_line IN LISTS _lines)
  string(FIND "${_line}" "${_array}" _at_array)
  if(NOT _at_array EQUAL -1 OR _line MATCHES "[^0-9a-f]${_index}([^0-9a-f]|$)")
    string(APPEND _found "\n  ${_line}")
  endif()
endforeach()
if(_found)
  message(FATAL_ERROR "tls_check: code reads the TLS block (index at ${_index}, array ${_array}):${_found}")
endif()
message(STATUS "tls_check: no code uses the TLS index (${_index}) or the TLS array (${_array})")
