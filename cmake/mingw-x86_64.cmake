# Cross build for 64-bit Windows (see mingw-common.cmake); wine64 loads
# the 64-bit programs.
#
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
set(ORBNET_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
# The oldest 64-bit Windows: XP x64 and Server 2003 x64.
set(ORBNET_WINDOWS_VERSION 5 2)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
