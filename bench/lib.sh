# shellcheck shell=bash
# Shared by the benchmarks: source it, don't run it.

# A process and all its descendants, one id a line, the process first.
tree_pids() {
    local pids=("$1") pid
    while [ ${#pids[@]} -gt 0 ]; do
        pid=${pids[0]}
        pids=("${pids[@]:1}")
        echo "$pid"
        for child in $(pgrep -P "$pid" || true); do pids+=("$child"); done
    done
}

# Resident memory (RSS and PSS) of a process and all its descendants, in KiB:
# prints "RSS processes PSS".
tree_rss() {
    local all=() pid
    mapfile -t all < <(tree_pids "$1")
    local total=0 pss_total=0 rss pss
    for pid in "${all[@]}"; do
        rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
        pss=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
        total=$((total + ${rss:-0}))
        pss_total=$((pss_total + ${pss:-0}))
    done
    echo "$total ${#all[@]} $pss_total"
}

# The median of whole numbers given as arguments (the lower-middle mean for an even count).
median() {
    printf '%s\n' "$@" | sort -n |
        awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : int((a[NR/2]+a[NR/2+1])/2)}'
}

# Starts the platform simulator `$1` with its data in `$2`; sets sim_pid, port and ca (the
# development authority's file). The caller kills sim_pid when done.
start_simulator() {
    "$1" --data-dir "$2/sim" >"$2/sim.out" 2>"$2/sim.err" &
    sim_pid=$!
    for _ in $(seq 100); do
        grep -q "^velmora-platform-sim " "$2/sim.out" && break
        sleep 0.1
    done
    local line
    line=$(head -n 1 "$2/sim.out")
    port=$(echo "$line" | sed -n 's|.*https://127.0.0.1:\([0-9]*\).*|\1|p')
    ca=$(echo "$line" | sed -n 's|.* ca=\(.*\)$|\1|p')
    [ -n "$port" ] || { echo "the simulator did not start" >&2; cat "$2/sim.err" >&2; return 1; }
}
