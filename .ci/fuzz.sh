#!/usr/bin/env bash
# Fuzzing, bounded: the return-code receiver (any bytes from a peer) and the
# block files (loaded, walked, edited, saved), each for ORBNET_FUZZ_SECONDS
# (60 by default) from its committed seed corpus, under AddressSanitizer and
# UndefinedBehaviorSanitizer. The two run side by side, one core each.
# Needs clang and the fuzzer runtime (clang, libclang-rt-14-dev).
#
# A finding fails the run and leaves its input in build-fuzz/; it belongs in
# tests/fuzz/corpus/<target>/ as regress-<what>, which the normal suite
# replays, with the fix and a named test of what it showed.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))
seconds=${ORBNET_FUZZ_SECONDS:-60}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DORBNET_WERROR=ON \
  -DORBNET_SANITIZE=address,undefined -DORBNET_FUZZ=ON -DORBNET_BUILD_TESTS=OFF -DORBNET_BUILD_EXAMPLES=OFF
cmake --build build-fuzz -j"$jobs" --target fuzz_retcode fuzz_block

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# fuzz TARGET MAX_LEN: runs one target; its new inputs go to a work corpus
# beside the build, never into the committed one.
fuzz() {
  local target=$1 max_len=$2
  local work=build-fuzz/corpus-$target
  mkdir -p "$work"
  ./build-fuzz/tests/fuzz/fuzz_"$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=build-fuzz/"$target"- \
    "$work" tests/fuzz/corpus/"$target" > build-fuzz/fuzz-"$target".log 2>&1
}

# Up to 64 KiB a message, the largest the receiver takes, and some past it.
fuzz retcode 70000 & retcode=$!
fuzz block 4096 & block=$!
status=0
for target in retcode block; do
  pid=${!target}
  if wait "$pid"; then
    echo "== fuzz_$target: clean"
    grep -E '^stat::number_of_executed_units|^Done' build-fuzz/fuzz-"$target".log || true
  else
    echo "== fuzz_$target: FOUND SOMETHING"
    tail -n 60 build-fuzz/fuzz-"$target".log
    status=1
  fi
done
exit "$status"
