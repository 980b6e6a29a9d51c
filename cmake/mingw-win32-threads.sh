#!/bin/sh
# Compiler and linker launcher for the library's own targets in a mingw
# cross build: runs the win32-thread-model variant of the compiler CMake
# chose (i686-w64-mingw32-g++-posix becomes i686-w64-mingw32-g++-win32, and
# likewise for x86_64). That variant's runtime (libgcc, libstdc++) is built
# on the Win32 primitives themselves, so the DLL links no winpthreads: none
# of its imports from later Windows, nothing it registers at load time.
# The test programs keep the posix variant, for std::thread.
compiler=$1
shift
case $compiler in
    *-posix) compiler=${compiler%-posix}-win32 ;;
esac
exec "$compiler" "$@"
