# Installs the Windows build into a fresh directory and checks what landed
# there: the DLL without debug information (kept in orbnet.dll.debug beside
# it, named by its debug link), both import libraries and the header.
#
#   cmake -DBUILD_DIR=... -DPREFIX=... -DOBJDUMP=... -DBUILT_DLL=... [-DMSVC_LIB=ON] [-DARCH64=ON] -P install_check.cmake

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE _rc OUTPUT_QUIET TIMEOUT 120)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${_rc}")
endif()

# 64-bit builds install beside 32-bit ones, in directories of their own.
if(ARCH64)
  set(_bin bin/x64)
  set(_lib lib/x64)
  set(_package orbnet-x64)
else()
  set(_bin bin)
  set(_lib lib)
  set(_package orbnet)
endif()
set(_files ${_bin}/orbnet.dll ${_bin}/orbnet.dll.debug ${_lib}/orbnet.dll.a include/orbnet.h
  lib/cmake/${_package}/orbnetConfig.cmake ${_lib}/pkgconfig/orbnet.pc)
if(MSVC_LIB)
  list(APPEND _files ${_lib}/orbnet.lib)
endif()
foreach(_file IN LISTS _files)
  if(NOT EXISTS "${PREFIX}/${_file}")
    message(FATAL_ERROR "not installed: ${_file}")
  endif()
endforeach()

execute_process(COMMAND "${OBJDUMP}" -h "${PREFIX}/${_bin}/orbnet.dll" OUTPUT_VARIABLE _sections RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0 OR _sections MATCHES "\\.debug_" OR NOT _sections MATCHES "\\.gnu_debuglink")
  message(FATAL_ERROR "the installed DLL is not stripped with a debug link:\n${_sections}")
endif()
# A build with debug information (RelWithDebInfo, Debug) keeps it whole.
execute_process(COMMAND "${OBJDUMP}" -h "${BUILT_DLL}" OUTPUT_VARIABLE _built)
execute_process(COMMAND "${OBJDUMP}" -h "${PREFIX}/${_bin}/orbnet.dll.debug" OUTPUT_VARIABLE _sections)
if(_built MATCHES "\\.debug_info" AND NOT _sections MATCHES "\\.debug_info")
  message(FATAL_ERROR "orbnet.dll.debug holds no debug information")
endif()
message(STATUS "installed into ${PREFIX}")
