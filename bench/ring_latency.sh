#!/usr/bin/env bash
# Ring latency: from the moment the simulator makes a call available to the moment the call
# dialog has painted and the ring sound has started, in the real program signed in as Maria,
# window shown (at home), against the platform simulator. Over several calls, each queued after
# a random pause (so the calls land anywhere in the poll cycle) and declined with the dialog's
# button before the next. Prints p50 and p100 of the whole latency and of the client's part (the
# first poll answer that listed the call to painted and sounding), and the bound: poll interval +
# the median time of one "me/calls" request + 100 ms.
#   bench/ring_latency.sh [calls] [poll ms] [build folder]
# Defaults: 20 calls at the program's own 4000 ms poll (a few minutes); any other poll (50 ms or
# more) is passed on with --call-poll-ms, for a quick run. Builds nothing: vel_mora and
# platform-sim must be built in the build folder (default ./build). Runs its own Xvfb, D-Bus
# session, keyring and sound server, with a fresh profile. Needs: xvfb, xdotool, dbus,
# gnome-keyring, pulseaudio, curl, jq.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/bench/lib.sh"

email=maria.popescu@velmora.test

# Inside the benchmark's own D-Bus session: runs the program and measures.
inner() {
    local work=$1 client=$2 calls=$3 poll_ms=$4
    use_profile "$work/home"
    start_keyring
    pulse_pid=""
    client_pid=""
    stop() {
        [ -z "$client_pid" ] || stop_tree "$client_pid"
        [ -z "$pulse_pid" ] || kill "$pulse_pid" 2>/dev/null || true
    }
    trap stop EXIT
    start_sound_server "$work/pulse"

    local password token
    password=$(sim_password "$email")
    local log="$work/client.log"
    local options=(--platform-host="localhost:$port" --dev-ca="$ca")
    [ "$poll_ms" -eq 4000 ] || options+=(--call-poll-ms="$poll_ms")
    TZ=UTC QT_LOGGING_RULES="velmora.journey.debug=true;velmora.automation.debug=true" \
        QT_MESSAGE_PATTERN="$trace_pattern" "$client" "${options[@]}" >"$log" 2>&1 &
    client_pid=$!
    sign_in "$client_pid" "$log" "$email" "$password"
    wait_for_line "$log" "velmora.journey call polled" 600 >/dev/null

    # One request's time, as the client makes it: the same GET with a token of the same account,
    # on one kept-alive connection; the first (the handshake) is left out. Measured while no
    # call is listed, as any listing answer would set a call's first_listed_ms.
    token=$(sim_token "$email" "$password")
    local requests="$work/requests.conf"
    (
        umask 077
        echo "header = \"Authorization: Bearer $token\""
        for _ in $(seq 21); do
            echo "url = \"https://localhost:$port/MOBILE%20APP/ZELK%20APP/api/v1/?route=me/calls\""
            echo 'output = "/dev/null"'
        done
    ) >"$requests"
    local request_times
    mapfile -t request_times < <(curl -sS --fail --cacert "$ca" --rate 5/s -K "$requests" \
        -w '%{time_total}\n' | awk 'NR > 1 { printf "%d\n", $1 * 1000 + 0.5 }')
    local request_ms
    request_ms=$(median "${request_times[@]}")

    local totals=() clients=() answers=() paints=() sounds=() withdrawn=0
    local id mark placed listed painted sound rang polled
    for _ in $(seq "$calls"); do
        # A random pause: the call lands anywhere in the poll cycle.
        local pause=$((RANDOM % poll_ms))
        sleep "$(printf '%d.%03d' $((pause / 1000)) $((pause % 1000)))"
        mark=$(($(line_count "$log") + 1))
        id=$(sim_control POST calls "{\"email\":\"$email\",\"left\":120}" | jq -r .call_id)
        wait_for_line "$log" "velmora.journey ring painted $id" $((poll_ms * 3 / 100 + 300)) \
            "$mark" >/dev/null
        wait_for_line "$log" "velmora.journey ring sound started" 100 "$mark" >/dev/null
        painted=$(trace_ms "$log" "velmora.journey ring painted $id" "$mark")
        sound=$(trace_ms "$log" "velmora.journey ring sound started" "$mark")
        local record
        record=$(sim_control GET calls |
            jq -c --argjson id "$id" '.calls[] | select(.call_id == $id)')
        placed=$(jq -r .placed_ms <<<"$record")
        listed=$(jq -r .first_listed_ms <<<"$record")
        rang=$((painted > sound ? painted : sound))
        # The poll answer that carried the call, as the client logged it.
        polled=$(trace_all_ms "$log" "velmora.journey call polled" "$mark" |
            awk -v listed="$listed" '$1 >= listed { print; exit }')
        totals+=($((rang - placed)))
        clients+=($((rang - listed)))
        answers+=($((${polled:-$listed} - listed)))
        paints+=($((painted - listed)))
        sounds+=($((sound - listed)))

        # Decline with the dialog's button once the dialog has settled; if the click misses,
        # withdraw the call, which closes the dialog at the next poll.
        sleep 0.5
        if ! click_widget "$log" ring_decline "$mark" ||
            ! wait_for_line "$log" "velmora.journey ring ended $id declined" 50 "$mark" \
                >/dev/null 2>&1; then
            withdrawn=$((withdrawn + 1))
            sim_control POST calls/withdraw "{\"call_id\":$id}" >/dev/null
        fi
        wait_for_line "$log" "velmora.automation gone ring_decline" $((poll_ms * 2 / 100 + 100)) \
            "$mark" >/dev/null
    done

    local periods
    periods=$(trace_all_ms "$log" "velmora.journey call polled" |
        awk 'NR > 1 { print $1 - last } { last = $1 }')
    local sorted_totals sorted_clients
    sorted_totals=$(printf '%s\n' "${totals[@]}" | sort -n)
    sorted_clients=$(printf '%s\n' "${clients[@]}" | sort -n)
    # shellcheck disable=SC2086 # one period a word
    echo "poll period seen in the trace: median $(median $periods) ms, max" \
        "$(echo "$periods" | sort -n | tail -n 1) ms; one me/calls request (curl, kept-alive" \
        "connection): median $request_ms ms"
    local missed=""
    [ "$withdrawn" -eq 0 ] || missed=" (withdrawn when the click missed: $withdrawn)"
    echo "window shown, $calls calls, poll $poll_ms ms, each declined with the dialog's" \
        "button$missed"
    echo "  call available -> dialog painted and sound started: p50 $(median "${totals[@]}") ms," \
        "p100 $(echo "$sorted_totals" | tail -n 1) ms"
    echo "  first listing answer -> dialog painted and sound started (client's part): p50" \
        "$(median "${clients[@]}") ms, p100 $(echo "$sorted_clients" | tail -n 1) ms"
    echo "  of which: answer read p50 $(median "${answers[@]}") ms, sound started p50" \
        "$(median "${sounds[@]}") ms, dialog painted p50 $(median "${paints[@]}") ms"
    echo "  each call's whole latency (ms), in order: ${totals[*]}"
    echo "  bound: $poll_ms + $request_ms + 100 = $((poll_ms + request_ms + 100)) ms;" \
        "p100 $( [ "$(echo "$sorted_totals" | tail -n 1)" -le $((poll_ms + request_ms + 100)) ] &&
            echo within || echo OVER) it"
}

if [ "${1:-}" = --inner ]; then
    shift
    port=$5 ca=$6
    inner "$@"
    exit 0
fi

calls=${1:-20}
poll_ms=${2:-4000}
use_build "${3:-$root/build}"
require_tools Xvfb xdotool dbus-run-session gnome-keyring-daemon pulseaudio pactl curl jq
[ "$poll_ms" -ge 50 ] || { echo "the program polls at 50 ms at the fastest" >&2; exit 2; }

start_bench_world
dbus-run-session -- "$0" --inner "$work" "$client" "$calls" "$poll_ms" "$port" "$ca" \
    2>"$work/inner.err" || {
    echo "the benchmark failed:" >&2
    cat "$work/inner.err" >&2
    tail -n 30 "$work/client.log" >&2 || true
    exit 1
}
