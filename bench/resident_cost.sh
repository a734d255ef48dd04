#!/usr/bin/env bash
# Resident cost: what the program costs while it sits hidden, signed in, polling for calls every
# 4 s, against what the polling requests cost by themselves. For the same minutes and at the same
# time, the program started with --hidden (signed in beforehand through its window, as Maria),
# and one curl process making the same "me/calls" GET every 4 s over one kept-alive connection
# with a token of the same account. For each: CPU seconds (user and system, whole process tree)
# and wake-ups (voluntary and involuntary context switches of every thread) per minute. The aim:
# the program within 0.02 CPU-s a minute of the requests alone.
#   bench/resident_cost.sh [minutes] [build folder]
# Default 5 minutes (plus about a minute to sign in and warm up). Builds nothing: vel_mora and
# platform-sim must be built in the build folder (default ./build). Runs its own Xvfb with a tray
# host, D-Bus session and keyring, with a fresh profile. Needs: xvfb, xdotool, dbus,
# gnome-keyring, trayer, curl, jq.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/bench/lib.sh"

email=maria.popescu@velmora.test
warm_seconds=20
sample_seconds=2

# Inside the benchmark's own D-Bus session: runs the program and the requests and measures.
inner() {
    local work=$1 client=$2 minutes=$3
    use_profile "$work/home"
    start_keyring
    tray_pid=""
    client_pid=""
    curl_pid=""
    stop() {
        [ -z "$client_pid" ] || stop_tree "$client_pid"
        [ -z "$curl_pid" ] || kill "$curl_pid" 2>/dev/null || true
        [ -z "$tray_pid" ] || kill "$tray_pid" 2>/dev/null || true
    }
    trap stop EXIT
    start_tray_host

    # Sign in through the window once; the session stays in the keyring for the hidden start.
    local password log="$work/sign-in.log"
    password=$(sim_password "$email")
    local options=(--platform-host="localhost:$port" --dev-ca="$ca")
    TZ=UTC QT_LOGGING_RULES="velmora.journey.debug=true" QT_MESSAGE_PATTERN="$trace_pattern" \
        "$client" "${options[@]}" >"$log" 2>&1 &
    client_pid=$!
    sign_in "$client_pid" "$log" "$email" "$password"
    wait_for_line "$log" "velmora.journey call polled" 600 >/dev/null
    stop_tree "$client_pid"
    client_pid=""

    # The hidden start, as the desktop's autostart does it. The journey trace adds one line a
    # poll; it tells the polls apart from the requests below.
    log="$work/client.log"
    TZ=UTC QT_LOGGING_RULES="velmora.journey.debug=true" QT_MESSAGE_PATTERN="$trace_pattern" \
        "$client" "${options[@]}" --hidden >"$log" 2>&1 &
    client_pid=$!
    wait_for_line "$log" "velmora.journey call polled" 600 >/dev/null
    grep -q "velmora.journey home painted" "$log" &&
        echo "note: the hidden program painted its home screen"

    # The requests alone: one process, one connection, a GET every 4 s, for longer than needed.
    local token requests="$work/requests.conf"
    token=$(sim_token "$email" "$password")
    (
        umask 077
        echo "header = \"Authorization: Bearer $token\""
        for _ in $(seq $((minutes * 15 + warm_seconds / 4 + 30))); do
            echo "url = \"https://localhost:$port/MOBILE%20APP/ZELK%20APP/api/v1/?route=me/calls\""
            echo 'output = "/dev/null"'
        done
    ) >"$requests"
    # Each answer's time goes to the unbuffered standard error, so it can be counted as it comes.
    curl -sS --fail --cacert "$ca" --rate 15/m -K "$requests" -w '%{stderr}%{time_total}\n' \
        2>"$work/requests.out" &
    curl_pid=$!
    sleep "$warm_seconds"

    local ticks_per_second start_polls start_requests client_ticks curl_ticks
    ticks_per_second=$(getconf CLK_TCK)
    start_polls=$(grep -c "velmora.journey call polled" "$log" || true)
    start_requests=$(grep -c '^[0-9.]*$' "$work/requests.out" || true)
    client_ticks=$(tree_cpu_ticks "$client_pid")
    curl_ticks=$(tree_cpu_ticks "$curl_pid")
    tree_switches "$client_pid" >"$work/client.start"
    tree_switches "$curl_pid" >"$work/curl.start"
    : >"$work/client.samples"
    : >"$work/curl.samples"
    local end=$(($(date +%s) + minutes * 60))
    while [ "$(date +%s)" -lt "$end" ]; do
        sleep "$sample_seconds"
        tree_switches "$client_pid" >>"$work/client.samples"
        tree_switches "$curl_pid" >>"$work/curl.samples"
    done
    client_ticks=$(($(tree_cpu_ticks "$client_pid") - client_ticks))
    curl_ticks=$(($(tree_cpu_ticks "$curl_pid") - curl_ticks))
    tree_switches "$client_pid" >>"$work/client.samples"
    tree_switches "$curl_pid" >>"$work/curl.samples"
    local polls requests client_switches curl_switches processes
    polls=$(($(grep -c "velmora.journey call polled" "$log" || true) - start_polls))
    requests=$(($(grep -c '^[0-9.]*$' "$work/requests.out" || true) - start_requests))
    client_switches=$(switches_since "$work/client.start" "$work/client.samples")
    curl_switches=$(switches_since "$work/curl.start" "$work/curl.samples")
    processes=$(tree_pids "$client_pid" | wc -l)
    kill -0 "$curl_pid" 2>/dev/null || echo "note: the requests ended early"
    # Where the program's wake-ups go, by thread name (threads that ended show their id).
    local by_thread
    by_thread=$(awk 'FNR == NR { start[$1] = $2; next }
                     { last[$1] = $2 }
                     END { for (t in last) print t, last[t] - ((t in start) ? start[t] : 0) }' \
        "$work/client.start" "$work/client.samples" | sort -k2,2nr | awk 'NR <= 6' |
        while read -r key count; do
            name=$(cat "/proc/${key%%:*}/task/${key##*:}/comm" 2>/dev/null || echo "${key##*:}")
            printf '%s %s, ' "$name" "$((count / minutes))"
        done)

    awk -v minutes="$minutes" -v hz="$ticks_per_second" -v polls="$polls" \
        -v requests="$requests" -v ct="$client_ticks" -v rt="$curl_ticks" \
        -v cs="$client_switches" -v rs="$curl_switches" -v processes="$processes" 'BEGIN {
        c = ct / hz / minutes; r = rt / hz / minutes
        printf "hidden, signed in, 4 s poll, %d min (%d polls, %d processes):" \
            " CPU %.2f s (%.3f s/min), %.0f wake-ups/min\n", minutes, polls, processes,
            ct / hz, c, cs / minutes
        printf "the requests alone (curl, %d GETs):                    " \
            " CPU %.2f s (%.3f s/min), %.0f wake-ups/min\n", requests, rt / hz, r, rs / minutes
        printf "difference: %.3f CPU-s/min (aim: at most 0.020, %s), %.0f wake-ups/min\n",
            c - r, (c - r <= 0.02) ? "met" : "MISSED", (cs - rs) / minutes
    }'
    echo "the program's wake-ups/min by thread: ${by_thread%, }"
}

if [ "${1:-}" = --inner ]; then
    shift
    port=$4 ca=$5
    inner "$@"
    exit 0
fi

minutes=${1:-5}
use_build "${2:-$root/build}"
require_tools Xvfb xdotool dbus-run-session gnome-keyring-daemon trayer curl jq

start_bench_world
dbus-run-session -- "$0" --inner "$work" "$client" "$minutes" "$port" "$ca" \
    2>"$work/inner.err" || {
    echo "the benchmark failed:" >&2
    cat "$work/inner.err" >&2
    tail -n 30 "$work/sign-in.log" "$work/client.log" >&2 2>/dev/null || true
    exit 1
}
