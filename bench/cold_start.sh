#!/usr/bin/env bash
# Cold start: time from process start to the first painted frame of the main window, median
# over several runs, under Xvfb, with a fresh user environment each run (signed out).
#   bench/cold_start.sh [runs]      (build first: ./dev test or ./dev run)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe="$root/build/host/vel_mora"
runs=${1:-9}
[ -x "$exe" ] || { echo "build first: $exe is missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
times=()
for i in $(seq "$runs"); do
    home="$work/home$i"
    mkdir -p "$home/run" && chmod 700 "$home/run"
    start=$(date +%s%3N)
    HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config" \
        XDG_DATA_HOME="$home/data" QT_LOGGING_RULES="velmora.startup.debug=true" \
        "$exe" >"$work/log$i" 2>&1 &
    pid=$!
    for _ in $(seq 200); do
        grep -q "first frame at" "$work/log$i" && break
        sleep 0.05
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    painted=$(sed -n 's/.*first frame at \([0-9]*\) ms.*/\1/p' "$work/log$i" | head -n 1)
    [ -n "$painted" ] || { echo "run $i: no first frame"; cat "$work/log$i"; exit 1; }
    times+=($((painted - start)))
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
median=$(echo "$sorted" | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : int((a[NR/2]+a[NR/2+1])/2)}')
echo "cold start to first frame over $runs runs (ms): $(echo $sorted | tr '\n' ' ')"
echo "median: $median ms"
