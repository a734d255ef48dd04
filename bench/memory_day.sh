#!/usr/bin/env bash
# Memory over a day of polls: the real program, signed in as Maria, polls the platform simulator
# (which answers at once) every 50 ms instead of every 4 s, so a day's 21600 polls take about
# 18 minutes. A call rings every 1000 polls or so, declined with the dialog's button or left to
# run out in turn, so the ring's path is in the figure too. Prints the memory (PSS, shared pages
# counted once, and RSS) of the process tree once warm (after the first few hundred polls and a
# first ring) and at the end, the difference, the PSS every 1000 polls, and the polls counted in
# the program's trace; also its private and anonymous memory, which other programs on the
# machine do not move as they move PSS.
#   bench/memory_day.sh [polls] [build folder]
# Default 21600 polls (a day at 4 s); a quick run: bench/memory_day.sh 4000 (about 4 minutes).
# The window stays shown (at home) after the sign-in: the first ring would show it anyway.
# Builds nothing: vel_mora and platform-sim must be built in the build folder (default ./build).
# Runs its own Xvfb with a tray host, D-Bus session, keyring and sound server, with a fresh
# profile. Needs: xvfb, xdotool, dbus, gnome-keyring, trayer, pulseaudio, curl, jq.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/bench/lib.sh"

email=maria.popescu@velmora.test
poll_ms=50
warm_polls=300
ring_every=1000

# Inside the benchmark's own D-Bus session: runs the program and measures.
inner() {
    local work=$1 client=$2 polls=$3
    use_profile "$work/home"
    start_keyring
    pulse_pid=""
    tray_pid=""
    client_pid=""
    stop() {
        [ -z "$client_pid" ] || stop_tree "$client_pid"
        [ -z "$pulse_pid" ] || kill "$pulse_pid" 2>/dev/null || true
        [ -z "$tray_pid" ] || kill "$tray_pid" 2>/dev/null || true
    }
    trap stop EXIT
    start_sound_server "$work/pulse"
    start_tray_host

    local password log="$work/client.log"
    password=$(sim_password "$email")
    TZ=UTC QT_LOGGING_RULES="velmora.journey.debug=true;velmora.automation.debug=true" \
        QT_MESSAGE_PATTERN="$trace_pattern" "$client" --platform-host="localhost:$port" \
        --dev-ca="$ca" --call-poll-ms="$poll_ms" >"$log" 2>&1 &
    client_pid=$!
    sign_in "$client_pid" "$log" "$email" "$password"

    polled() {
        grep -c "velmora.journey call polled" "$log" || true
    }
    local rings=0 declined=0 ran_out=0
    # One call: rings, then is declined with the button or left to run out (3 s).
    ring() {
        local mark id left=120
        [ "$1" = decline ] || left=3
        mark=$(($(line_count "$log") + 1))
        id=$(sim_control POST calls "{\"email\":\"$email\",\"left\":$left}" | jq -r .call_id)
        wait_for_line "$log" "velmora.journey ring painted $id" 300 "$mark" >/dev/null
        rings=$((rings + 1))
        if [ "$1" = decline ]; then
            sleep 0.5 # the dialog settles
            if click_widget "$log" ring_decline "$mark" &&
                wait_for_line "$log" "velmora.journey ring ended $id declined" 50 "$mark" \
                    >/dev/null 2>&1; then
                declined=$((declined + 1))
            else
                sim_control POST calls/withdraw "{\"call_id\":$id}" >/dev/null
            fi
        else
            ran_out=$((ran_out + 1))
        fi
        wait_for_line "$log" "velmora.automation gone ring_decline" 200 "$mark" >/dev/null
    }

    # Warm: the first polls, and a first ring for what a ring sets up once (the sound's file).
    while [ "$(polled)" -lt "$warm_polls" ]; do sleep 1; done
    ring decline
    sleep 2
    local start_polls start_rss start_pss processes
    start_polls=$(polled)
    read -r start_rss processes start_pss < <(tree_rss "$client_pid")
    local start_private start_anonymous
    read -r start_private start_anonymous < <(tree_private "$client_pid")
    local started series="$start_pss/$start_anonymous"
    started=$(date +%s)

    local next=$((start_polls + ring_every)) count how=miss
    while count=$(polled) && [ "$count" -lt "$polls" ]; do
        kill -0 "$client_pid" 2>/dev/null || { echo "the program ended" >&2; return 1; }
        if [ "$count" -ge "$next" ]; then
            how=$([ "$how" = decline ] && echo miss || echo decline)
            ring "$how"
            local rss pss private anonymous
            read -r rss processes pss < <(tree_rss "$client_pid")
            read -r private anonymous < <(tree_private "$client_pid")
            series="$series $pss/$anonymous"
            next=$((next + ring_every))
        fi
        sleep 1
    done
    sleep 2
    local end_polls end_rss end_pss seconds
    end_polls=$(polled)
    read -r end_rss processes end_pss < <(tree_rss "$client_pid")
    local end_private end_anonymous
    read -r end_private end_anonymous < <(tree_private "$client_pid")
    seconds=$(($(date +%s) - started))

    echo "polls in the trace: $end_polls ($((end_polls - start_polls)) between the two" \
        "measures, in $seconds s at $poll_ms ms), $rings rings ($declined declined," \
        "$ran_out run out)"
    echo "memory of the process tree ($processes processes) once warm, after $start_polls polls:" \
        "PSS $((start_pss / 1024)) MiB, RSS $((start_rss / 1024)) MiB, private" \
        "$((start_private / 1024)) MiB, anonymous $((start_anonymous / 1024)) MiB"
    echo "at the end, after $end_polls polls: PSS $((end_pss / 1024)) MiB," \
        "RSS $((end_rss / 1024)) MiB, private $((end_private / 1024)) MiB, anonymous" \
        "$((end_anonymous / 1024)) MiB"
    # PSS also moves when other programs that share the same libraries start or end (tests,
    # builds): the private and anonymous figures are this program's own.
    echo "difference: PSS $((end_pss - start_pss)) KiB, RSS $((end_rss - start_rss)) KiB," \
        "private $((end_private - start_private)) KiB, anonymous" \
        "$((end_anonymous - start_anonymous)) KiB"
    # shellcheck disable=SC2086 # one pair a word
    echo "PSS/anonymous (MiB) once warm and after each later ring:" \
        "$(printf '%s\n' $series | awk -F/ '{
            printf "%s%.1f/%.1f", (NR > 1 ? " " : ""), $1 / 1024, $2 / 1024 }')"
}

if [ "${1:-}" = --inner ]; then
    shift
    port=$4 ca=$5
    inner "$@"
    exit 0
fi

polls=${1:-21600}
use_build "${2:-$root/build}"
require_tools Xvfb xdotool dbus-run-session gnome-keyring-daemon trayer pulseaudio pactl curl jq
[ "$polls" -gt $((warm_polls + 100)) ] ||
    { echo "give more than $((warm_polls + 100)) polls" >&2; exit 2; }

start_bench_world
dbus-run-session -- "$0" --inner "$work" "$client" "$polls" "$port" "$ca" \
    2>"$work/inner.err" || {
    echo "the benchmark failed:" >&2
    cat "$work/inner.err" >&2
    tail -n 30 "$work/client.log" >&2 || true
    exit 1
}
