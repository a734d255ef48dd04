#!/usr/bin/env bash
# Fuzzing: every harness of tests/fuzz runs a fixed number of inputs, starting from its seeds;
# one line per harness with its runs, its crashes (a harness stops at its first) and seconds.
#   bench/fuzz.sh [runs] [build folder]     (default 1000000 runs and build-fuzz/; the folder
#                                            is configured with clang and built when needed)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/lib.sh
. "$root/bench/lib.sh"
runs=${1:-1000000}
dir=${2:-$root/build-fuzz}
require_tools clang++ cmake ninja

if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
        -DVELMORA_FUZZ=ON >/dev/null
fi
cmake --build "$dir" --target velmora_fuzzers >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-16s %10s %8s %8s\n' harness runs crashes seconds
status=0
# One harness a line: its name, then its options (a dictionary).
while read -r -a line; do
    [ ${#line[@]} -gt 0 ] || continue
    name=${line[0]}
    mkdir -p "$work/$name/corpus" "$work/$name/found"
    cp -r "$root/tests/fuzz/corpus/$name/." "$work/$name/corpus/"
    start=$(date +%s%N)
    "$dir/tests/fuzz/fuzz_$name" "${line[@]:1}" -runs="$runs" -print_final_stats=1 \
        -artifact_prefix="$work/$name/found/" "$work/$name/corpus" >"$work/$name/log" 2>&1 ||
        true
    end=$(date +%s%N)
    done_runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name/log" | tail -n 1)
    crashes=$(find "$work/$name/found" -type f \( -name 'crash-*' -o -name 'leak-*' -o \
        -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
    printf '%-16s %10s %8s %8s\n' "$name" "${done_runs:-?}" "$crashes" \
        "$(awk -v ns=$((end - start)) 'BEGIN { printf "%.1f", ns / 1e9 }')"
    if [ "$crashes" -gt 0 ]; then
        # Kept beside the build, where the harness reproduces it: fuzz_<name> <file>.
        cp "$work/$name/found/"*-* "$dir/"
        status=1
    fi
done <"$dir/fuzzers.txt"
exit "$status"
