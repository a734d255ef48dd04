#!/usr/bin/env bash
# CPU used by the idle client after its intro, and the stage's repaints while the window cannot
# be seen. Runs the real program under its own Xvfb and D-Bus session, with a fresh profile.
#
#   bench/idle_cpu.sh [BUILD_DIR]      (default: ./build; seconds via SHOWN_SECONDS/HIDDEN_SECONDS)
#
# Targets: below 2 % of one core while shown and idle, zero stage repaints while hidden.
# Needs: xvfb, xdotool, dbus, gnome-keyring. Exit status 1 when a target is missed.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
program="$build/host/vel_mora"
shown_seconds=${SHOWN_SECONDS:-30}
hidden_seconds=${HIDDEN_SECONDS:-15}
[ -x "$program" ] || { echo "no $program: build the project first" >&2; exit 2; }
for tool in Xvfb xdotool dbus-run-session gnome-keyring-daemon; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 2; }
done

# Inside the D-Bus session: measure and print; the outer shell only sets it up.
if [ "${VELMORA_BENCH_INNER:-}" != 1 ]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    fifo="$work/display"
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    xvfb=$!
    read -r number <"$fifo"
    trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
    export DISPLAY=":$number" VELMORA_BENCH_INNER=1 VELMORA_BENCH_WORK="$work"
    dbus-run-session -- "$0" "$build"
    exit $?
fi

work=$VELMORA_BENCH_WORK
eval "$(echo -n bench | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" >/dev/null
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
log="$work/client.log"
QT_LOGGING_RULES="velmora.startup.debug=true;velmora.stage.debug=true" \
    "$program" >"$log" 2>&1 &
client=$!
trap 'kill $client 2>/dev/null || true' EXIT

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { # utime + stime of the client
    awk '{ print $14 + $15 }' "/proc/$client/stat"
}
paints() {
    grep -c 'velmora.stage: paint' "$log" || true
}

for _ in $(seq 200); do
    grep -q 'window visible' "$log" && break
    sleep 0.1
done
grep -q 'window visible' "$log" || { echo "the window did not show; log:" >&2; cat "$log" >&2; exit 2; }
# The intro lasts 2.7 s; let it end and the breathing settle in.
sleep 4
window=$(xdotool search --pid "$client" --name '^Velmora$' | head -n1)

start_ticks=$(cpu_ticks)
start_paints=$(paints)
sleep "$shown_seconds"
shown_ticks=$(( $(cpu_ticks) - start_ticks ))
shown_paints=$(( $(paints) - start_paints ))
shown_percent=$(awk -v t="$shown_ticks" -v hz="$ticks_per_second" -v s="$shown_seconds" \
    'BEGIN { printf "%.2f", 100 * t / hz / s }')

# Unmapping is what minimising does under X; the window can no longer be seen.
xdotool windowunmap "$window"
sleep 1
start_ticks=$(cpu_ticks)
start_paints=$(paints)
sleep "$hidden_seconds"
hidden_ticks=$(( $(cpu_ticks) - start_ticks ))
hidden_paints=$(( $(paints) - start_paints ))
hidden_percent=$(awk -v t="$hidden_ticks" -v hz="$ticks_per_second" -v s="$hidden_seconds" \
    'BEGIN { printf "%.2f", 100 * t / hz / s }')

# And back: the breathing must come back with the window.
xdotool windowmap "$window"
sleep 3
back_paints=$(( $(paints) - start_paints - hidden_paints ))

printf 'shown, idle, %ss:  CPU %s %% of one core (%s ticks), %s stage paints\n' \
    "$shown_seconds" "$shown_percent" "$shown_ticks" "$shown_paints"
printf 'hidden, %ss:       CPU %s %% of one core, %s stage paints\n' \
    "$hidden_seconds" "$hidden_percent" "$hidden_paints"
printf 'shown again, 3 s:  %s stage paints\n' "$back_paints"

status=0
awk -v p="$shown_percent" 'BEGIN { exit !(p < 2) }' ||
    { echo "MISSED: idle CPU while shown is not below 2 %"; status=1; }
[ "$hidden_paints" -eq 0 ] || { echo "MISSED: the stage painted while hidden"; status=1; }
[ "$back_paints" -gt 0 ] || { echo "MISSED: the breathing did not come back"; status=1; }
exit $status
