#!/usr/bin/env bash
# CI for 64-bit Windows, after .ci/windows.sh (whose packages it uses): the
# README's 64-bit section as written there, in the prefix the 32-bit one
# made; a check that a prefix made first runs both builds; then orbcat on
# the 64-bit DLL talks to orbcat on Linux and on the 32-bit DLL.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive
source .ci/lib.sh
start_wine_server

cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DORBNET_WERROR=ON >/dev/null
.ci/doc_commands.sh README.md windows-64
.ci/hardening.sh build-win64/bin/orbnet.dll build-win64/bin/orbcat.exe
.ci/doc_commands.sh docs/windows.md windows-imports
# The Pascal sample against both DLLs, with the units both builds made.
.ci/doc_commands.sh docs/hosts.md hosts-pascal-windows

echo "== Windows x64: the single-architecture layout (ORBNET_INSTALL_X64_SUBDIRS=OFF)"
single=$(mktemp -d)
cmake -S . -B "$single/build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DORBNET_BUILD_TESTS=OFF \
  -DORBNET_INSTALL_X64_SUBDIRS=OFF >/dev/null
cmake --build "$single/build" -j4 >/dev/null
cmake --install "$single/build" --prefix "$single/prefix" >/dev/null
for file in bin/orbnet.dll bin/orbcat.exe lib/orbnet.dll.a lib/orbnet.lib lib/orbnet.def \
            lib/cmake/orbnet/orbnetConfig.cmake lib/pkgconfig/orbnet.pc; do
  [[ -f $single/prefix/$file ]] || { echo "the single-architecture install has no $file" >&2; exit 1; }
done
! find "$single/prefix" -name 'x64*' | grep . || { echo "the single-architecture install has x64 folders" >&2; exit 1; }
grep -q '{PACKAGE_PREFIX_DIR}/lib/orbnet.lib"' "$single/prefix/lib/cmake/orbnet/orbnetConfig.cmake" ||
  { echo "its CMake package does not name lib/orbnet.lib" >&2; exit 1; }
x86_64-w64-mingw32-objdump -f "$single/prefix/bin/orbnet.dll" | grep -q x86-64 ||
  { echo "bin/orbnet.dll of the single-architecture install is not the 64-bit DLL" >&2; exit 1; }
rm -rf "$single"
echo "single-architecture: bin/, lib/ and lib/cmake/orbnet/ hold the 64-bit build"

echo "== Windows: a prefix made fresh, as by either section first, runs both builds"
fresh=$(mktemp -d)
(
  export WINEPREFIX=$fresh/prefix WINEDEBUG=-all
  trap 'stop_wine_server; rm -rf "$fresh"' EXIT
  wineboot -i >/dev/null 2>&1
  for orbcat in build-win/bin/orbcat.exe build-win64/bin/orbcat.exe; do
    wine "$orbcat" -h </dev/null | grep -q '^usage: orbcat' || { echo "$orbcat does not run in a fresh prefix" >&2; exit 1; }
  done
)

echo "== Interoperation: the 64-bit DLL against Linux and against the 32-bit DLL"
.ci/interop.sh build/examples/orbcat/orbcat "wine build-win64/bin/orbcat.exe"
# Ports of its own: the pair before left its ports in TIME_WAIT, and the
# library binds without address reuse.
ORBNET_INTEROP_PORT=20410 .ci/interop.sh "wine build-win/bin/orbcat.exe" "wine build-win64/bin/orbcat.exe"
