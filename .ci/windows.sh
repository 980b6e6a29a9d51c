#!/usr/bin/env bash
# CI for the Windows target: on a fresh Debian machine, as root, installs
# the cross compilers and wine, builds orbnet.dll and runs the whole test
# suite under wine. Quick when everything is already installed.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive

# clang, lld and llvm (llvm-dlltool) make orbnet.lib and the Microsoft-ABI host;
# the -win32 compilers build the library itself, the -posix ones its tests.
source .ci/lib.sh
install_missing cmake make googletest mingw-w64 g++-mingw-w64-i686-posix g++-mingw-w64-i686-win32 \
  wine32 wine clang lld llvm

jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))

start_wine_server

echo "== Windows: build"
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DORBNET_WERROR=ON
cmake --build build-win -j"$jobs"

echo "== Windows: the DLL's imports"
i686-w64-mingw32-objdump -p build-win/bin/orbnet.dll | grep 'DLL Name'

echo "== Windows: tests under wine"
ctest --test-dir build-win --output-on-failure -j"$jobs"
