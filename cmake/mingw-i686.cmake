# Cross build for 32-bit Windows with Debian's mingw-w64 compilers, tests
# run under wine. The tests use the -posix thread variants (std::thread);
# the library is built by the -win32 variants (see ORBNET_LIBRARY_LAUNCHER).
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(ORBNET_MINGW_PREFIX i686-w64-mingw32)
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

# The compiler runtime (libgcc, libstdc++; winpthread for the tests)
# linked in, so neither the DLL nor any test program needs a mingw DLL at
# run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
# The DLL says the oldest Windows it runs on, 32-bit Windows XP (5.1), in
# its header's OS and subsystem version fields.
set(CMAKE_SHARED_LINKER_FLAGS_INIT
    "-static -Wl,--major-os-version,5,--minor-os-version,1,--major-subsystem-version,5,--minor-subsystem-version,1")

# The library's targets are compiled and linked by the win32-thread-model
# compilers: the posix model's runtime needs winpthreads even for C++
# exceptions, and winpthreads imports functions Windows XP lacks.
set(ORBNET_LIBRARY_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/mingw-win32-threads.sh)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
