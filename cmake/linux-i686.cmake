# Cross build for Linux on 32-bit x86 (see linux-cross.cmake). The tests
# run directly: an x86_64 kernel runs 32-bit programs, given the i386 C and
# C++ libraries (libc6:i386, libstdc++6:i386).
#
#   cmake -S . -B build-i686 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i686.cmake
set(ORBNET_CROSS_TRIPLET i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ORBNET_QEMU "")
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
