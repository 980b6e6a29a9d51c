#!/usr/bin/env bash
# CI for 64-bit Windows, after .ci/windows.sh: installs the x86_64 cross
# compilers and wine64, builds the 64-bit orbnet.dll, runs the whole suite
# under wine64, then lets orbcat on the 64-bit DLL talk to orbcat on Linux
# and on the 32-bit DLL.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive

# As for 32-bit: the -win32 compilers build the library, the -posix ones
# its tests.
source .ci/lib.sh
install_missing g++-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-win32 wine64

jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))

start_wine_server

echo "== Windows x64: build"
cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DORBNET_WERROR=ON
cmake --build build-win64 -j"$jobs"

echo "== Windows x64: the DLL's imports"
x86_64-w64-mingw32-objdump -p build-win64/bin/orbnet.dll | grep 'DLL Name'

echo "== Windows x64: tests under wine64"
ctest --test-dir build-win64 --output-on-failure -j"$jobs"

echo "== Interoperation: the 64-bit DLL against Linux and against the 32-bit DLL"
.ci/interop.sh build/examples/orbcat/orbcat "wine build-win64/bin/orbcat.exe"
# Ports of its own: the pair before left its ports in TIME_WAIT, and the
# library binds without address reuse.
ORBNET_INTEROP_PORT=20410 .ci/interop.sh "wine build-win/bin/orbcat.exe" "wine build-win64/bin/orbcat.exe"
