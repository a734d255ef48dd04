#!/usr/bin/env bash
# Dashboards as they grow: the home page of a member of staff with 10, 100 and 500 teams and a
# team's page with as many children, from the answer received to the page painted (median of
# several loads each). The real screens against the platform simulator in one process, drawn
# offscreen, with a keyring of their own in a D-Bus session of their own.
#   bench/dashboards.sh [runs] [build folder]   (build first: bench_dashboards, in a Release build)
# Needs: dbus, gnome-keyring.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-7}
build=$(cd "${2:-$root/build-release}" && pwd)
program="$build/bench/dashboards/bench_dashboards"
[ -x "$program" ] || { echo "build first: $program is missing" >&2; exit 1; }
echo "build: $build ($(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt"))"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- bash -c '
    eval "$(echo -n bench | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" >/dev/null
    export GNOME_KEYRING_CONTROL
    QT_QPA_PLATFORM=offscreen "$0" "$1"' "$program" "$runs" 2> >(grep -v "fd limit" >&2)
