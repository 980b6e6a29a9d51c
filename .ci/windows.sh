#!/usr/bin/env bash
# CI for the Windows target, on a fresh Debian machine, as root: the
# README's Windows quick start as written there (the packages for both
# builds, then the 32-bit DLL and its whole suite under wine in the
# default prefix), the benchmark's quick form on it, and the docs' checks
# of the built DLL.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive

.ci/doc_commands.sh README.md windows-setup
source .ci/lib.sh
start_wine_server
# Warnings are errors in CI: the cache is made with ORBNET_WERROR=ON first,
# and the README's configure line, which does not name it, keeps it.
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DORBNET_WERROR=ON >/dev/null
.ci/doc_commands.sh README.md windows-32
echo "== Windows: the benchmark's quick form on the 32-bit DLL, as bench/README.md gives it (figures only: speed never fails the run)"
cmake -S . -B build-win-bench -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DORBNET_WERROR=ON >/dev/null
.ci/doc_commands.sh bench/README.md bench-windows
.ci/hardening.sh build-win/bin/orbnet.dll build-win/bin/orbcat.exe
.ci/doc_commands.sh docs/platform.md binaries
