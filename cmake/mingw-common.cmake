# What the two Windows cross builds share, with Debian's mingw-w64
# compilers and the tests run under wine. The including toolchain file sets
# ORBNET_MINGW_PREFIX, CMAKE_SYSTEM_PROCESSOR and ORBNET_WINDOWS_VERSION
# (major;minor), the oldest Windows the DLL runs on.
set(CMAKE_SYSTEM_NAME Windows)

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

# The compiler runtime linked in statically, so neither the DLL nor any
# test program needs a mingw DLL at run time (the DLL takes only a few
# libgcc helpers and no libstdc++; the tests libstdc++ and winpthread). The DLL names its oldest Windows in its header's OS and
# subsystem version fields.
list(GET ORBNET_WINDOWS_VERSION 0 _orbnet_major)
list(GET ORBNET_WINDOWS_VERSION 1 _orbnet_minor)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT
    "-static -Wl,--major-os-version,${_orbnet_major},--minor-os-version,${_orbnet_minor},--major-subsystem-version,${_orbnet_major},--minor-subsystem-version,${_orbnet_minor}")

# The library's targets are compiled and linked by the win32-thread-model
# compilers: the posix model's runtime needs winpthreads even for C++
# exceptions, and winpthreads imports functions Windows XP lacks. The test
# programs use the -posix variants (std::thread).
set(ORBNET_LIBRARY_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/mingw-win32-threads.sh)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
