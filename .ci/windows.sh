#!/usr/bin/env bash
# CI for the Windows target: on a fresh Debian machine, as root, installs
# the cross compilers and wine, builds orbnet.dll and runs the whole test
# suite under wine. Quick when everything is already installed.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive

# clang, lld and llvm (llvm-dlltool) make orbnet.lib and the Microsoft-ABI host;
# the -win32 compilers build the library itself, the -posix ones its tests.
packages=(cmake make googletest mingw-w64 g++-mingw-w64-i686-posix g++-mingw-w64-i686-win32 wine32 wine clang lld llvm)
missing=()
for p in "${packages[@]}"; do
  # wine32 is an i386 package; dpkg names it with its architecture.
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    dpkg-query -W -f='${Status}' "$p:i386" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$p")
done
if ((${#missing[@]})); then
  echo "== installing: ${missing[*]}"
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi

jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))

# The first start of wine makes its prefix, which takes far longer than any
# test may: done here, not inside the first test. Then one wine server for
# the whole run (the test runner, cmake/wine-run.sh, keeps using it), in
# place of the short-lived one that wineboot started; stopped at the end.
export WINEDEBUG=-all
echo "== wine prefix"
wineboot -i >/dev/null 2>&1 || true
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
wineserver -p
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

echo "== Windows: build"
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DORBNET_WERROR=ON
cmake --build build-win -j"$jobs"

echo "== Windows: the DLL's imports"
i686-w64-mingw32-objdump -p build-win/bin/orbnet.dll | grep 'DLL Name'

echo "== Windows: tests under wine"
ctest --test-dir build-win --output-on-failure -j"$jobs"
