# Install rules: the header, the shared library, a CMake package
# (find_package(orbnet) gives orbnet::orbnet) and a pkg-config file.
#
#   Linux:   include/orbnet.h, lib/liborbnet.so.X.Y.Z with its soname link
#            liborbnet.so.X and the development link liborbnet.so
#   Windows: bin/orbnet.dll, lib/orbnet.dll.a (import library for GNU
#            linkers), lib/orbnet.lib (for Microsoft's linker), include/orbnet.h
#   both:    bin/orbcat (the example tool, when the examples are built),
#            lib/cmake/orbnet/ (package, targets, version), lib/pkgconfig/orbnet.pc
#            lib/orbnet.def (the export list, for tools that make import
#            libraries of their own)
#   64-bit Windows: bin/x64/orbnet.dll, lib/x64/orbnet.dll.a, include/orbnet.h,
#            lib/cmake/orbnet-x64/, lib/x64/pkgconfig/orbnet.pc: both DLLs
#            may share one prefix. find_package(orbnet) looks in both
#            package directories and takes the one whose pointer size is
#            the consumer's (the version file checks it).
#            -DORBNET_INSTALL_X64_SUBDIRS=OFF installs the plain layout of
#            a single-architecture prefix instead (MSYS2's /mingw64, vcpkg,
#            Conan): bin/, lib/ and lib/cmake/orbnet/.
#
# A project that adds this tree with add_subdirectory gets no install rules
# unless it asks for them with ORBNET_INSTALL. The options are declared in
# the top CMakeLists.txt.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(NOT ORBNET_INSTALL)
  return()
endif()

set(_orbnet_bindir ${CMAKE_INSTALL_BINDIR})
set(_orbnet_libdir ${CMAKE_INSTALL_LIBDIR})
set(_orbnet_package orbnet)
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8 AND ORBNET_INSTALL_X64_SUBDIRS)
  set(_orbnet_bindir ${CMAKE_INSTALL_BINDIR}/x64)
  set(_orbnet_libdir ${CMAKE_INSTALL_LIBDIR}/x64)
  set(_orbnet_package orbnet-x64)
endif()
# An installed orbcat finds the library of its own prefix, wherever the
# prefix is (cmake --install --prefix chooses it after the build): a run
# path relative to the program. Not for /usr, where the library is on the
# system's path and Debian's rules forbid a run path.
if(NOT WIN32)
  if(ORBNET_INSTALL_RPATH)
    file(RELATIVE_PATH _orbnet_bin_to_lib /prefix/${_orbnet_bindir} /prefix/${_orbnet_libdir})
    set(ORBNET_PROGRAM_INSTALL_RPATH "\$ORIGIN/${_orbnet_bin_to_lib}")
  endif()
endif()
set(ORBNET_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/${_orbnet_package}
    CACHE STRING "Where the CMake package of orbnet is installed, below the prefix")
set(ORBNET_INSTALL_PKGCONFIGDIR ${_orbnet_libdir}/pkgconfig
    CACHE STRING "Where orbnet.pc is installed, below the prefix")

install(TARGETS orbnet EXPORT orbnetTargets
  RUNTIME DESTINATION ${_orbnet_bindir} COMPONENT Runtime
  LIBRARY DESTINATION ${_orbnet_libdir} COMPONENT Runtime
          NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${_orbnet_libdir} COMPONENT Development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The installed library carries no debug information: it is moved to a
# file of its own beside it (liborbnet.so.X.Y.Z.debug, orbnet.dll.debug),
# which the library names in its debug link, so debuggers still find it.
# The build tree keeps its library whole.
if(CMAKE_OBJCOPY AND CMAKE_STRIP)
  # A DLL needs no symbol table at all (only the export table is read);
  # a shared object keeps what its relocations use.
  if(WIN32)
    set(_orbnet_installed_dir ${_orbnet_bindir})
    set(_orbnet_strip --strip-all)
  else()
    set(_orbnet_installed_dir ${_orbnet_libdir})
    set(_orbnet_strip --strip-unneeded)
  endif()
  install(CODE "
    set(_file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${_orbnet_installed_dir}/$<TARGET_FILE_NAME:orbnet>\")
    message(STATUS \"Installing: \${_file}.debug\")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${_file}.debug\")
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --only-keep-debug \"\${_file}\" \"\${_file}.debug\"
      COMMAND_ERROR_IS_FATAL ANY)
    file(CHMOD \"\${_file}.debug\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    execute_process(COMMAND \"${CMAKE_STRIP}\" ${_orbnet_strip} --remove-section=.comment \"\${_file}\" COMMAND_ERROR_IS_FATAL ANY)
    get_filename_component(_dir \"\${_file}\" DIRECTORY)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --add-gnu-debuglink=$<TARGET_FILE_NAME:orbnet>.debug
      $<TARGET_FILE_NAME:orbnet> WORKING_DIRECTORY \"\${_dir}\" COMMAND_ERROR_IS_FATAL ANY)
    " COMPONENT Runtime)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/include/orbnet.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
if(ORBNET_MSVC_IMPORT_LIBRARY)
  # Beside orbnet.dll.a: the import library for Microsoft's linker.
  install(FILES ${ORBNET_MSVC_IMPORT_LIBRARY} DESTINATION ${_orbnet_libdir} COMPONENT Development)
endif()
if(WIN32)
  # The export list, from which any toolchain makes an import library.
  install(FILES ${ORBNET_EXPORT_LIST} DESTINATION ${_orbnet_libdir} COMPONENT Development)
endif()

# The CMake package. The library's own dependencies (the socket library on
# Windows) are linked into it privately, so the package needs no others.
install(EXPORT orbnetTargets NAMESPACE orbnet::
  DESTINATION ${ORBNET_INSTALL_CMAKEDIR} COMPONENT Development)
set(ORBNET_PACKAGE_LIBDIR ${_orbnet_libdir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/orbnetConfig.cmake.in
  ${PROJECT_BINARY_DIR}/orbnetConfig.cmake
  INSTALL_DESTINATION ${ORBNET_INSTALL_CMAKEDIR}
  PATH_VARS ORBNET_PACKAGE_LIBDIR)
# Same major version as the soname: every 0.x release keeps the 0 ABI.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/orbnetConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/orbnetConfig.cmake ${PROJECT_BINARY_DIR}/orbnetConfigVersion.cmake
  DESTINATION ${ORBNET_INSTALL_CMAKEDIR} COMPONENT Development)

# The pkg-config file finds the tree from its own place (${pcfiledir}), so
# an installed tree may be moved or installed with --prefix elsewhere. A
# build for the prefix /usr (a distribution's package, whose files never
# move) names the plain paths instead: pkg-config leaves out the system's
# own folders (-I/usr/include, -L/usr/lib/<triplet>) only when they are
# written so.
function(orbnet_pc_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
if(IS_ABSOLUTE "${ORBNET_INSTALL_PKGCONFIGDIR}" OR CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(ORBNET_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  # One ".." for every directory between the prefix and the file.
  string(REPLACE "/" ";" _parts "${ORBNET_INSTALL_PKGCONFIGDIR}")
  set(ORBNET_PC_PREFIX "\${pcfiledir}")
  foreach(_part IN LISTS _parts)
    if(NOT _part STREQUAL "" AND NOT _part STREQUAL ".")
      string(APPEND ORBNET_PC_PREFIX "/..")
    endif()
  endforeach()
endif()
orbnet_pc_path(ORBNET_PC_LIBDIR "${_orbnet_libdir}")
orbnet_pc_path(ORBNET_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/orbnet.pc.in ${PROJECT_BINARY_DIR}/orbnet.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/orbnet.pc
  DESTINATION ${ORBNET_INSTALL_PKGCONFIGDIR} COMPONENT Development)
