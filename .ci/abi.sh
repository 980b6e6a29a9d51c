#!/usr/bin/env bash
# The ABI of liborbnet.so against the baseline committed in
# abi/liborbnet.abi: any change to an export, its signature or a record it
# takes fails the run. Only what include/ declares counts.
#
#   .ci/abi.sh            compare (CI)
#   .ci/abi.sh --update   rewrite the baseline, after a deliberate change
#
# The library is built the way the baseline was made: a RelWithDebInfo
# build (abidw reads the debug information) with GCC, library only.
# Needs cmake, g++ and abigail-tools (abidw, abidiff).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))
baseline=abi/liborbnet.abi

# Source paths recorded relative to the tree, so the baseline is the same
# from any checkout.
CC=gcc CXX=g++ cmake -S . -B build-abi -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORBNET_WERROR=ON \
  -DCMAKE_CXX_FLAGS="-fdebug-prefix-map=$PWD=." \
  -DORBNET_BUILD_TESTS=OFF -DORBNET_BUILD_EXAMPLES=OFF >/dev/null
cmake --build build-abi -j"$jobs" --target orbnet
library=$(readlink -f build-abi/src/liborbnet.so)

# Types private to the library, and paths of this machine, stay out.
options=(--headers-dir include --drop-private-types --exported-interfaces-only --no-corpus-path
  --no-comp-dir-path --no-show-locs)

if [[ ${1:-} == --update ]]; then
  abidw "${options[@]}" --out-file "$baseline" "$library"
  echo "== $baseline rewritten; commit it with the change that made it"
  exit 0
fi

# The new build's interface, recorded as the baseline was, then compared.
# --harmless: a changed member that keeps a record's size is a change too.
abidw "${options[@]}" --out-file build-abi/liborbnet.abi "$library"
status=0
abidiff --harmless "$baseline" build-abi/liborbnet.abi || status=$?
if ((status != 0)); then
  echo "== the ABI differs from $baseline (abidiff status $status)."
  echo "   A deliberate change: run .ci/abi.sh --update and commit the new baseline with it."
  exit 1
fi
echo "== ABI unchanged: $baseline"
