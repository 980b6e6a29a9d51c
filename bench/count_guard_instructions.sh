#!/bin/sh
# Instructions per guarded call: everything executed inside
# OrbNetGetConnectedHostIP (checks, fault guard, the read), counted by
# callgrind, for machines whose kernel offers no instruction counter.
#   bench/count_guard_instructions.sh [path/to/orbnet_bench]
set -eu
bench=${1:-build-bench/bench/orbnet_bench}
calls=200000
out=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null \
    --toggle-collect=OrbNetGetConnectedHostIP "$bench" --guard-loop "$calls" 2>&1)
collected=$(printf '%s\n' "$out" | sed -n 's/.*Collected : *\([0-9][0-9]*\).*/\1/p')
if [ -z "$collected" ]; then
    printf '%s\n' "$out" >&2
    echo "count_guard_instructions: no count from callgrind" >&2
    exit 1
fi
awk -v n="$collected" -v c="$calls" \
    'BEGIN { printf "instructions per OrbNetGetConnectedHostIP call: %.1f (callgrind, %d calls)\n", n / c, c }'
