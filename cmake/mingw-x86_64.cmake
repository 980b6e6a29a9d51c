# Cross build for 64-bit Windows with Debian's mingw-w64 compilers, tests
# run under wine (wine64 loads 64-bit programs). As for 32-bit: the library
# is built by the -win32 thread variants (through the launcher below), the
# test programs by the -posix ones.
#
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(ORBNET_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORBNET_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORBNET_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ORBNET_MINGW_PREFIX}-windres)

# Look for headers and libraries in the cross environment only, so host
# packages (the host's GoogleTest among them) are never picked up.
set(CMAKE_FIND_ROOT_PATH /usr/${ORBNET_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler runtime linked in, so neither the DLL nor any test program
# needs a mingw DLL at run time. The DLL's header names the oldest 64-bit
# Windows, XP x64 and Server 2003 x64 (5.2).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT
    "-static -Wl,--major-os-version,5,--minor-os-version,2,--major-subsystem-version,5,--minor-subsystem-version,2")

set(ORBNET_LIBRARY_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/mingw-win32-threads.sh)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
