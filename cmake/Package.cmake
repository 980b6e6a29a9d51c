# Release packages, made by CPack from the install rules (cmake/Install.cmake,
# cmake/Manual.cmake); tools/package.sh runs every step and docs/packages.md
# describes the results.
#
#   Linux:   four Debian packages from the install components
#              liborbnet0          Runtime      the shared library
#              liborbnet-dev       Development  header, .so link, CMake package,
#                                               pkg-config file, manual pages (3)
#              orbcat              Tools        orbcat and its page
#              liborbnet0-dbgsym   Debug        the debug file, by build id
#   Windows: one ZIP holding the DLLs of both architectures: the build tree
#            of the other architecture is named by ORBNET_PACKAGE_OTHER_BUILD
#            and installed into the same tree (the install rules already
#            keep the two apart: bin/ and bin/x64/ and so on).
#
# What a plain install does not do, the packaging step does on the staged
# tree (cmake/PackageStage.cmake): moving the debug file to where Debian's
# debuggers look, compressing the manual pages and changelogs, the
# checksums of the ZIP, fixed modes, and time stamps from
# SOURCE_DATE_EPOCH. What CPack cannot write into a Debian package's
# control file, cmake/PackageControl.cmake adds after it (Multi-Arch, the
# debug package's fields) and checks the symbols file there.

if(NOT ORBNET_INSTALL OR NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()

set(CPACK_PACKAGE_NAME orbnet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ORBNET_PACKAGE_MAINTAINER}")
# CPack's own default summary, which the DEB generator leaves out of the
# descriptions: each package below has a summary line of its own.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
set(CPACK_STRIP_FILES OFF) # the install rules strip, keeping the debug file
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageStage.cmake)
# Read by the staging script.
set(CPACK_ORBNET_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_ORBNET_READELF ${CMAKE_READELF})
set(CPACK_ORBNET_STRIP ${CMAKE_STRIP})

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  set(CPACK_PACKAGE_FILE_NAME orbnet-${PROJECT_VERSION}-windows)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};orbnet;ALL;/")
  if(ORBNET_PACKAGE_OTHER_BUILD)
    list(PREPEND CPACK_INSTALL_CMAKE_PROJECTS "${ORBNET_PACKAGE_OTHER_BUILD};orbnet;ALL;/")
  endif()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL Runtime Development Debug)
  if(ORBNET_BUILD_EXAMPLES)
    list(APPEND CPACK_COMPONENTS_ALL Tools)
  endif()
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageControl.cmake)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_PACKAGE_SOURCE orbnet)
  # The project makes its packages itself, from its own tree: native
  # packages, whose version is the release's.
  set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
  set(_soname liborbnet${PROJECT_VERSION_MAJOR})
  set(_exact "${_soname} (= ${PROJECT_VERSION})")
  # Descriptions: the summary line, then the text (CPack indents it).
  string(CONCAT _about
    "orbnet is a small dynamic library with a plain C interface over the\n"
    "platform's sockets: IPv4 stream connections and listeners with time\n"
    "limits, timed transfers, a framed return-code message, datagram\n"
    "endpoints and name helpers. Every call blocks for at most the time\n"
    "limit it is given and reports failure by its result alone.\n\n")

  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${_soname})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
  string(CONCAT CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "C interface over IPv4 sockets with time limits - shared library\n${_about}"
    "This package holds the shared library.")

  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME liborbnet-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${_exact}")
  string(CONCAT CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "C interface over IPv4 sockets with time limits - development files\n${_about}"
    "This package holds what building programs with orbnet needs: the\n"
    "header, the CMake package (find_package(orbnet)), the pkg-config file\n"
    "and the manual pages, orbnet(3) and one for every function.")

  # orbcat finds the library on the system's path (no run path, see
  # cmake/Install.cmake); dpkg-shlibdeps reads the build's library for
  # its name, and the dependency on it is the exact release's.
  set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME orbcat)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION net)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/src)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${_soname} (>= ${PROJECT_VERSION})")
  string(CONCAT CPACK_DEBIAN_TOOLS_DESCRIPTION
    "netcat-like tool on the orbnet library\n${_about}"
    "This package holds orbcat, which copies between standard input and\n"
    "output and a stream connection, sends or receives one datagram, or\n"
    "sends or reads a return code, every step through the library.")

  # As Debian's automatic debug packages: the debug file by build id, no
  # documentation directory of its own but a link to the library's.
  set(CPACK_DEBIAN_DEBUG_PACKAGE_NAME ${_soname}-dbgsym)
  set(CPACK_DEBIAN_DEBUG_PACKAGE_SECTION debug)
  set(CPACK_DEBIAN_DEBUG_PACKAGE_DEPENDS "${_exact}")
  set(CPACK_DEBIAN_DEBUG_DESCRIPTION "debug symbols for ${_soname}")

  # A native package's changelog.gz is read by Debian's tools in their own
  # format: one entry for the release, dated by its time stamp, which
  # points to the project's changelog (CHANGELOG.md.gz beside it).
  string(TIMESTAMP _date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  string(CONCAT CPACK_ORBNET_DEBIAN_CHANGELOG
    "orbnet (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
    "  * Release ${PROJECT_VERSION}; its changes are listed in CHANGELOG.md.gz.\n\n"
    " -- ${ORBNET_PACKAGE_MAINTAINER}  ${_date}\n")

  # The run-time package's control files: the symbols file (every export
  # with the release that brought it, from include/orbnet.def), the shlibs
  # file for tools that predate symbols files, and the ldconfig trigger in
  # place of maintainer scripts (CPack's own postinst and postrm, which
  # call ldconfig, are taken out again by cmake/PackageControl.cmake).
  set(_control ${PROJECT_BINARY_DIR}/package/control)
  orbnet_export_versions(_versions ${ORBNET_EXPORT_LIST})
  # The shlibs file has one version for the whole library: the newest.
  set(_newest 0.0.0)
  foreach(_pair IN LISTS _versions)
    string(REGEX REPLACE ".* " "" _since "${_pair}")
    if(_since VERSION_GREATER _newest)
      set(_newest ${_since})
    endif()
  endforeach()
  set(_symbols "liborbnet.so.${PROJECT_VERSION_MAJOR} ${_soname} #MINVER#\n* Build-Depends-Package: liborbnet-dev\n")
  foreach(_pair IN LISTS _versions)
    string(REPLACE " " "@Base " _pair "${_pair}")
    string(APPEND _symbols " ${_pair}\n")
  endforeach()
  file(WRITE ${_control}/symbols "${_symbols}")
  file(WRITE ${_control}/shlibs "liborbnet ${PROJECT_VERSION_MAJOR} ${_soname} (>= ${_newest})\n")
  file(WRITE ${_control}/triggers "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    ${_control}/symbols ${_control}/shlibs ${_control}/triggers)
  # Read by cmake/PackageControl.cmake.
  set(CPACK_ORBNET_MULTIARCH_PACKAGES ${_soname} liborbnet-dev)
  set(CPACK_ORBNET_RUNTIME_PACKAGE ${_soname})
  set(CPACK_ORBNET_DEBUG_PACKAGE ${_soname}-dbgsym)
  set(CPACK_ORBNET_VERSION ${PROJECT_VERSION})
endif()

include(CPack)
