# Cross build for 32-bit Windows (see mingw-common.cmake).
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(ORBNET_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
# 32-bit Windows XP.
set(ORBNET_WINDOWS_VERSION 5 1)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
