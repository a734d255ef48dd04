#!/usr/bin/env bash
# Sign-in to home: time from pressing sign-in to the home dashboard painted with its data
# (median, min and max over several runs) and the memory (RSS and PSS) of the client's whole
# process tree about 3 s later. The real program against the platform simulator, signed in as
# Maria with xdotool; under Xvfb (its own unless DISPLAY is set), each run with a fresh profile
# and a keyring of its own in a D-Bus session of its own.
#   bench/sign_in_home.sh [runs] [build folder]   (build first: vel_mora and platform-sim)
#   PSS_BY_MAPPING=FILE bench/sign_in_home.sh 1 …  also writes the program's PSS at home by
#   mapping (largest first) to FILE.
# Needs: xvfb, xdotool, dbus, gnome-keyring.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/bench/lib.sh"

# One run, inside its own D-Bus session: prints "milliseconds RSS processes PSS".
if [ "${1:-}" = --one-run ]; then
    home=$2 client=$3 port=$4 ca=$5
    export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
    export XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run"
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    # The program keeps its session in the keyring: a fresh one per run, so each starts signed out.
    eval "$(echo -n bench | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" \
        >/dev/null
    log="$home/client.log"
    QT_LOGGING_RULES="velmora.startup.debug=true;velmora.journey.debug=true" \
        QT_MESSAGE_PATTERN="%{time process} %{category} %{message}" \
        "$client" --platform-host="localhost:$port" --dev-ca="$ca" >"$log" 2>&1 &
    pid=$!
    stop() {
        local helpers
        helpers=$(tree_pids "$pid" | tail -n +2)
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        # shellcheck disable=SC2086 # one id a word
        [ -z "$helpers" ] || kill $helpers 2>/dev/null || true
    }
    trap stop EXIT
    wait_for() { # pattern, tenths of a second
        for _ in $(seq "$2"); do
            grep -q "$1" "$log" && return 0
            sleep 0.1
        done
        echo "no \"$1\" in the client's log:" >&2
        cat "$log" >&2
        return 1
    }
    # The intro draws nothing of the page until it has faded it in: a sign-in before its end
    # would time the intro, not the sign-in.
    wait_for "velmora.journey intro done" 300
    # No window manager under Xvfb: give the window the keyboard. The form starts in the e-mail
    # field; Return moves on to the password and then signs in.
    window=$(xdotool search --sync --onlyvisible --pid "$pid" | tail -n 1)
    xdotool windowraise "$window" windowfocus --sync "$window"
    xdotool type --delay 40 maria.popescu@velmora.test
    xdotool key Return
    xdotool type --delay 40 maria2024
    xdotool key Return
    wait_for "velmora.journey home painted" 600
    sleep 3 # let the home screen settle before measuring memory
    read -r kib processes pss < <(tree_rss "$pid")
    # PSS_BY_MAPPING=FILE: the program's PSS at home by what it maps (a library, the heap,
    # anonymous memory), largest first, in KiB, for finding what the home holds.
    if [ -n "${PSS_BY_MAPPING:-}" ]; then
        awk '/^[0-9a-f]+-[0-9a-f]+ / { name = NF >= 6 ? $6 : "[anonymous]"; next }
             /^Pss:/ { pss[name] += $2 }
             END { for (n in pss) if (pss[n] > 0) printf "%8d %s\n", pss[n], n }' \
            "/proc/$pid/smaps" | sort -rn >"$PSS_BY_MAPPING"
    fi
    # Both times are the program's own clock, in seconds since it started.
    ms=$(awk '$2 != "velmora.journey" { next }
              $3 == "sign-in" && $4 == "pressed" { pressed = $1 }
              $3 == "home" && $4 == "painted" && painted == "" { painted = $1 }
              END { if (pressed != "" && painted != "")
                        printf "%d", (painted - pressed) * 1000 + 0.5 }' "$log")
    [ -n "$ms" ] || { echo "no sign-in in the client's log:" >&2; cat "$log" >&2; exit 1; }
    echo "$ms $kib $processes $pss"
    exit 0
fi

runs=${1:-5}
use_build "${2:-$root/build}"
require_tools Xvfb xdotool dbus-run-session gnome-keyring-daemon

work=$(mktemp -d)
sim_pid=""
xvfb_pid=""
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
    mkfifo "$work/display"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    read -r number <"$work/display"
    export DISPLAY=":$number"
fi

start_simulator "$sim" "$work"

times=()
rss_values=()
pss_values=()
for i in $(seq "$runs"); do
    result=$(dbus-run-session -- "$0" --one-run "$work/home$i" "$client" "$port" "$ca" \
        2>"$work/run$i.err") || { echo "run $i failed"; cat "$work/run$i.err"; exit 1; }
    read -r ms kib processes pss <<<"$result"
    times+=("$ms")
    rss_values+=("$kib")
    pss_values+=("$pss")
    echo "run $i: sign-in to home painted $ms ms, RSS $((kib / 1024)) MiB" \
        "(PSS $((pss / 1024)) MiB, shared pages counted once) in $processes processes"
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
echo "sign-in to home painted over $runs runs: median $(median "${times[@]}") ms" \
    "(min $(echo "$sorted" | head -n 1), max $(echo "$sorted" | tail -n 1))"
echo "median memory of the process tree 3 s after home: RSS" \
    "$(($(median "${rss_values[@]}") / 1024)) MiB, PSS $(($(median "${pss_values[@]}") / 1024)) MiB"
