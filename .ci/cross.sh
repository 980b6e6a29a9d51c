#!/usr/bin/env bash
# CI for the other Linux architectures, on a fresh Debian machine, as root:
# the commands docs/platform.md gives for s390x (big-endian), aarch64 and
# armhf (under qemu-user) and i686 (run directly), as written there: each
# the whole Linux suite, built with warnings as errors, with Ninja; only
# what the suite needs is built (no host language programs, no benchmark).
# Each takes some 80 s on two cores.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive

# seconds SINCE: what a step took, for the log.
took() { echo "== took $(($(date +%s) - $1)) s"; }

# Warnings are errors in CI: the cache is made with ORBNET_WERROR=ON first,
# and the document's configure line, which does not name it, keeps it.
configure() {
  cmake -S . -B "build-$1" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/linux-$1.cmake" -DORBNET_WERROR=ON >/dev/null
}

for arch in s390x i686 aarch64 armhf; do
  start=$(date +%s)
  # The packages first (the document's first line), then the cache.
  .ci/doc_commands.sh docs/platform.md "cross-$arch-packages"
  configure "$arch"
  .ci/doc_commands.sh docs/platform.md "cross-$arch"
  took "$start"
done
