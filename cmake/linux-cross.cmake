# What the Linux cross builds share, with Debian's cross compilers
# (g++-<triplet>). The including toolchain file sets ORBNET_CROSS_TRIPLET,
# CMAKE_SYSTEM_PROCESSOR and ORBNET_QEMU: the qemu-user program that runs
# the target's programs on the build machine, or nothing where they run
# directly (32-bit x86 on an x86_64 kernel).
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${ORBNET_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ORBNET_CROSS_TRIPLET}-g++)

# Headers and libraries from the cross environment only, so the build
# machine's packages (its GoogleTest among them) are never picked up.
set(CMAKE_FIND_ROOT_PATH /usr/${ORBNET_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(ORBNET_QEMU)
  # An absolute path: the death tests re-execute their program through it.
  find_program(ORBNET_QEMU_PROGRAM ${ORBNET_QEMU} REQUIRED)
  # The target's loader and libraries come from Debian's cross packages.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORBNET_QEMU_PROGRAM} -L /usr/${ORBNET_CROSS_TRIPLET})
endif()
