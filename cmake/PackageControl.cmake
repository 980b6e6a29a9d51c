# Run by CPack (CPACK_POST_BUILD_SCRIPTS) on the Debian packages it made:
# what CPack cannot write into a control file, added by rebuilding the
# package with dpkg-deb, and the symbols file checked against the library.
#
#   liborbnet0, liborbnet-dev   Multi-Arch: same (their files sit in the
#                               multiarch folders, so the amd64 and i386
#                               builds may be installed side by side)
#   liborbnet0-dbgsym           the fields of Debian's automatic debug
#                               packages: Auto-Built-Package, Multi-Arch
#                               as its library's, Build-Ids
#   every package               no maintainer scripts: CPack writes
#                               postinst and postrm calling ldconfig, which
#                               the runtime package's trigger does instead
#   liborbnet0                  dpkg-gensymbols -c4: the symbols file names
#                               every export of the library
#
# dpkg-deb takes its time stamps from SOURCE_DATE_EPOCH and writes root as
# every file's owner, so the rebuilt package is as reproducible as CPack's.

cmake_policy(VERSION 3.21)
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/PackageRun.cmake)

# Debian's order of the fields, as dpkg-gencontrol writes them; a field
# not named here keeps CPack's place after these.
set(_field_order Package Source Version Auto-Built-Package Architecture Maintainer
  Installed-Size Pre-Depends Depends Recommends Suggests Conflicts Breaks Replaces
  Provides Section Priority Multi-Arch Homepage Description Build-Ids)

# control_fields(<prefix> TEXT): <prefix>_<Field> for each field of the
# control text (continuation lines kept), <prefix>_names in its order.
macro(control_fields prefix text)
  string(REGEX REPLACE "\n+$" "" _ctext "${text}")
  string(REPLACE ";" "\\;" _ctext "${_ctext}")
  string(REPLACE "\n" ";" _clines "${_ctext}")
  set(${prefix}_names "")
  foreach(_cline IN LISTS _clines)
    if(_cline MATCHES "^([A-Za-z0-9-]+): ?(.*)$")
      set(_cfield ${CMAKE_MATCH_1})
      list(APPEND ${prefix}_names ${_cfield})
      set(${prefix}_${_cfield} "${CMAKE_MATCH_2}")
    else()
      string(APPEND ${prefix}_${_cfield} "\n${_cline}")
    endif()
  endforeach()
endmacro()

function(write_control file prefix)
  set(_names ${_field_order})
  foreach(_name IN LISTS ${prefix}_names)
    if(NOT _name IN_LIST _names)
      list(APPEND _names ${_name})
    endif()
  endforeach()
  set(_text "")
  foreach(_name IN LISTS _names)
    if(DEFINED ${prefix}_${_name})
      string(APPEND _text "${_name}: ${${prefix}_${_name}}\n")
    endif()
  endforeach()
  file(WRITE "${file}" "${_text}")
endfunction()

# The symbols file against the library, as Debian's packaging does it: at
# -c4 an export missing from the file fails, and so does a name of the
# file that the library lacks (once its release is older than this one).
function(check_symbols root)
  file(GLOB _libraries "${root}/usr/lib/*/liborbnet.so.*.*.*")
  if(NOT _libraries)
    message(FATAL_ERROR "${CPACK_ORBNET_RUNTIME_PACKAGE} holds no liborbnet.so")
  endif()
  run(dpkg-gensymbols -c4 -p${CPACK_ORBNET_RUNTIME_PACKAGE} -v${CPACK_ORBNET_VERSION}
    -P${root} -I${root}/DEBIAN/symbols -O${root}/../symbols.generated -e${_libraries})
endfunction()

# finish_package(DEB): one package's control rewritten and checked.
function(finish_package _deb)
  get_filename_component(_name "${_deb}" NAME)
  string(REGEX REPLACE "_.*" "" _package "${_name}")
  set(_root "${CPACK_TOPLEVEL_DIRECTORY}/control-${_package}/root")
  file(REMOVE_RECURSE "${_root}")
  file(MAKE_DIRECTORY "${_root}")
  run(dpkg-deb -R "${_deb}" "${_root}")

  file(REMOVE "${_root}/DEBIAN/postinst" "${_root}/DEBIAN/postrm")
  file(READ "${_root}/DEBIAN/control" _control)
  control_fields(_f "${_control}")
  if(_package IN_LIST CPACK_ORBNET_MULTIARCH_PACKAGES)
    set(_f_Multi-Arch same)
  endif()
  if(_package STREQUAL CPACK_ORBNET_DEBUG_PACKAGE)
    set(_f_Auto-Built-Package debug-symbols)
    set(_f_Multi-Arch same)
    file(GLOB_RECURSE _debug_files RELATIVE "${_root}/usr/lib/debug/.build-id"
      "${_root}/usr/lib/debug/.build-id/*.debug")
    set(_ids "")
    foreach(_file IN LISTS _debug_files)
      string(REGEX REPLACE "[/]|\\.debug$" "" _id "${_file}")
      list(APPEND _ids ${_id})
    endforeach()
    list(SORT _ids)
    list(JOIN _ids " " _f_Build-Ids)
  endif()
  write_control("${_root}/DEBIAN/control" _f)
  file(CHMOD "${_root}/DEBIAN/control" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  if(_package STREQUAL CPACK_ORBNET_RUNTIME_PACKAGE)
    check_symbols("${_root}")
  endif()

  file(REMOVE "${_deb}")
  run(dpkg-deb --root-owner-group -Zxz --build "${_root}" "${_deb}")
endfunction()

foreach(_deb IN LISTS CPACK_PACKAGE_FILES)
  if(_deb MATCHES "\\.deb$")
    finish_package("${_deb}")
  endif()
endforeach()
