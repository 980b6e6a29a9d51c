#!/usr/bin/env bash
# Sanitizer runs: the whole suite under AddressSanitizer with
# UndefinedBehaviorSanitizer (leaks included), and the tests that run
# threads of their own under ThreadSanitizer. Any finding fails the run.
# Needs what .ci/run installs (cmake, ninja, g++, GoogleTest; ip and nft for
# the network fault tests, which skip with a reason without them).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))

export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: the whole suite"
cmake -S . -B build-asan -G Ninja -DORBNET_WERROR=ON -DORBNET_SANITIZE=address,undefined
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"

echo "== ThreadSanitizer: the tests that run threads"
cmake -S . -B build-tsan -G Ninja -DORBNET_WERROR=ON -DORBNET_SANITIZE=thread -DORBNET_BUILD_EXAMPLES=OFF
cmake --build build-tsan -j"$jobs"
ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L threads
