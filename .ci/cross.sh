#!/usr/bin/env bash
# CI for the other Linux architectures, on a fresh Debian machine, as root:
# the commands docs/platform.md gives for s390x (big-endian, under
# qemu-user) and i686 (run directly), as written there: each the whole
# Linux suite, built with warnings as errors, with Ninja; only what the
# suite needs is built (no host language programs, no benchmark). Then
# aarch64 and armhf built, their demo run.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive
source .ci/lib.sh

# seconds SINCE: what a step took, for the log.
took() { echo "== took $(($(date +%s) - $1)) s"; }

# Warnings are errors in CI: the cache is made with ORBNET_WERROR=ON first,
# and the document's configure line, which does not name it, keeps it.
configure() {
  cmake -S . -B "build-$1" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/linux-$1.cmake" -DORBNET_WERROR=ON >/dev/null
}

for arch in s390x i686; do
  start=$(date +%s)
  # The packages first (the document's first line), then the cache.
  .ci/doc_commands.sh docs/platform.md "cross-$arch-packages"
  configure "$arch"
  .ci/doc_commands.sh docs/platform.md "cross-$arch"
  took "$start"
done

# aarch64 and armhf: the library and the examples, and the demo's whole
# exchange under qemu-user. Their suites pass too (the commands above, with
# their toolchain files), at some two minutes each on two cores, which the
# run spends on the two machines that differ most from x86_64 instead.
for arch in aarch64 armhf; do
  start=$(date +%s)
  triplet=$(sed -n 's/^set(ORBNET_CROSS_TRIPLET \(.*\))$/\1/p' "cmake/linux-$arch.cmake")
  qemu=$(sed -n 's/^set(ORBNET_QEMU \(.*\))$/\1/p' "cmake/linux-$arch.cmake")
  install_missing "g++-$triplet"
  echo "== $arch: the library and the examples, the demo under $qemu"
  cmake -S . -B "build-$arch" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/linux-$arch.cmake" -DORBNET_WERROR=ON \
    -DORBNET_BUILD_TESTS=OFF >/dev/null
  cmake --build "build-$arch" -j4 >/dev/null
  "$qemu" -L "/usr/$triplet" "build-$arch/examples/demo" >"build-$arch/demo.log"
  tail -n 1 "build-$arch/demo.log" | grep -qx "exchange complete" ||
    { cat "build-$arch/demo.log"; echo "$arch: the demo did not complete" >&2; exit 1; }
  took "$start"
done
