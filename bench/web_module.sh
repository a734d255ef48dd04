#!/usr/bin/env bash
# One web module against the platform simulator: time from `open` to the page's load finishing
# (median over several runs) and the memory (RSS) of the whole process tree, browser engine
# processes included, while that one module is open. Runs under Xvfb.
#   bench/web_module.sh [runs] [build folder]   (build first: velmora_web_probe and platform-sim)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/lib.sh"
runs=${1:-5}
build=${2:-$root/build}
probe="$build/tests/web/velmora_web_probe"
sim="$build/tools/platform-sim/velmora-platform-sim"
for exe in "$probe" "$sim"; do
    [ -x "$exe" ] || { echo "build first: $exe is missing" >&2; exit 1; }
done

work=$(mktemp -d)
sim_pid=""
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

start_simulator "$sim" "$work"

times=()
rss_values=()
for i in $(seq "$runs"); do
    home="$work/home$i"
    mkdir -p "$home/run" && chmod 700 "$home/run"
    HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/data" \
        XDG_CONFIG_HOME="$home/config" QTWEBENGINE_DISABLE_SANDBOX="${QTWEBENGINE_DISABLE_SANDBOX:-}" \
        xvfb-run -a -s "-screen 0 1280x800x24" \
        "$probe" --platform-host="127.0.0.1:$port" --dev-ca="$ca" \
        --email=maria.popescu@velmora.test --password=maria2024 --target=quiz \
        >"$work/probe$i.out" 2>"$work/probe$i.err" &
    runner=$!
    for _ in $(seq 300); do
        grep -q "open to load finished" "$work/probe$i.out" && break
        sleep 0.1
    done
    ms=$(sed -n 's/^open to load finished: \([0-9]*\) ms$/\1/p' "$work/probe$i.out")
    [ -n "$ms" ] || { echo "run $i: the page did not load"; cat "$work/probe$i.out" "$work/probe$i.err"; exit 1; }
    sleep 2 # let the page settle before measuring memory
    probe_pid=$(pgrep -n -f "$probe --platform-host=127.0.0.1:$port" || true)
    read -r kib processes pss < <(tree_rss "$probe_pid")
    kill "$probe_pid" 2>/dev/null || true
    wait "$runner" 2>/dev/null || true
    times+=("$ms")
    rss_values+=("$kib")
    echo "run $i: open to load finished $ms ms, RSS $((kib / 1024)) MiB" \
        "(PSS $((pss / 1024)) MiB, shared pages counted once) in $processes processes"
done
echo "median open to load finished: $(median "${times[@]}") ms"
echo "median RSS of the process tree: $(( $(median "${rss_values[@]}") / 1024 )) MiB"
