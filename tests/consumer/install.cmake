# Installs the built library into a fresh directory and checks what landed
# there: the header, the library with its version and soname links, the
# CMake package and the pkg-config file, and that the library exports
# exactly the names of the export list, stripped of its debug information.
#
#   cmake -DBUILD_DIR=... -DPREFIX=... -DLIBDIR=lib -DINCLUDEDIR=include
#         -DVERSION=x.y.z -DEXPORTS=orbnet.def [-DCONFIG=...] [-DNM=nm] [-DOBJDUMP=objdump]
#         -P install.cmake

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ExportList.cmake)

file(REMOVE_RECURSE "${PREFIX}")
set(_config)
if(CONFIG)
  set(_config --config "${CONFIG}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" ${_config}
  RESULT_VARIABLE _rc TIMEOUT 120)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${_rc}")
endif()

string(REGEX MATCH "^[0-9]+" _major "${VERSION}")
set(_lib "${PREFIX}/${LIBDIR}")
foreach(_file
    "${PREFIX}/${INCLUDEDIR}/orbnet.h"
    "${_lib}/liborbnet.so.${VERSION}"
    "${_lib}/cmake/orbnet/orbnetConfig.cmake"
    "${_lib}/cmake/orbnet/orbnetConfigVersion.cmake"
    "${_lib}/cmake/orbnet/orbnetTargets.cmake"
    "${_lib}/pkgconfig/orbnet.pc")
  if(NOT EXISTS "${_file}")
    message(FATAL_ERROR "not installed: ${_file}")
  endif()
endforeach()

# liborbnet.so -> liborbnet.so.MAJOR -> liborbnet.so.VERSION
foreach(_link_target "liborbnet.so;liborbnet.so.${_major}" "liborbnet.so.${_major};liborbnet.so.${VERSION}")
  list(GET _link_target 0 _link)
  list(GET _link_target 1 _target)
  if(NOT IS_SYMLINK "${_lib}/${_link}")
    message(FATAL_ERROR "${_link} is not a link")
  endif()
  file(READ_SYMLINK "${_lib}/${_link}" _points_to)
  if(NOT _points_to STREQUAL _target)
    message(FATAL_ERROR "${_link} points to ${_points_to}, not ${_target}")
  endif()
endforeach()

if(OBJDUMP)
  execute_process(COMMAND "${OBJDUMP}" -p "${_lib}/liborbnet.so.${VERSION}" OUTPUT_VARIABLE _dump RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0 OR NOT _dump MATCHES "SONAME +liborbnet\\.so\\.${_major}\n")
    message(FATAL_ERROR "the library's soname is not liborbnet.so.${_major}")
  endif()
endif()

# Installed without debug information, which sits in a file of its own
# that the library's debug link names.
if(NOT EXISTS "${_lib}/liborbnet.so.${VERSION}.debug")
  message(FATAL_ERROR "no separate debug file: ${_lib}/liborbnet.so.${VERSION}.debug")
endif()
if(OBJDUMP)
  execute_process(COMMAND "${OBJDUMP}" -h "${_lib}/liborbnet.so.${VERSION}" OUTPUT_VARIABLE _sections RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0 OR _sections MATCHES "\\.debug_" OR NOT _sections MATCHES "\\.gnu_debuglink")
    message(FATAL_ERROR "the installed library is not stripped with a debug link:\n${_sections}")
  endif()
endif()

if(NM)
  orbnet_export_names(_listed "${EXPORTS}")
  list(SORT _listed)
  execute_process(COMMAND "${NM}" -D --defined-only "${_lib}/liborbnet.so.${VERSION}"
    OUTPUT_VARIABLE _symbols RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "nm failed on the installed library")
  endif()
  string(REGEX MATCHALL "[^\n]+" _lines "${_symbols}")
  set(_exported)
  foreach(_line IN LISTS _lines)
    if(_line MATCHES " [A-Z] ([^ ]+)$")
      list(APPEND _exported "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(SORT _exported)
  if(NOT _exported STREQUAL _listed)
    message(FATAL_ERROR "the installed library exports\n  ${_exported}\nnot the export list\n  ${_listed}")
  endif()
endif()

message(STATUS "installed into ${PREFIX}")
