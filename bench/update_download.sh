#!/usr/bin/env bash
# An installer of SIZE megabytes (default 200) downloaded from the platform simulator on loopback,
# as the update dialog does it: throughput, the client's CPU time, and the time hashing the same
# bytes takes on its own as a share of the download.
#   bench/update_download.sh [megabytes] [build folder]   (build first: bench_update_download and
#   velmora-platform-sim, in a Release build)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=bench/lib.sh
source "$root/bench/lib.sh"
megabytes=${1:-200}
build=$(cd "${2:-$root/build-release}" && pwd)
program="$build/bench/update_download/bench_update_download"
simulator="$build/tools/platform-sim/velmora-platform-sim"
for file in "$program" "$simulator"; do
    [ -x "$file" ] || { echo "build first: $file is missing" >&2; exit 1; }
done
echo "build: $build ($(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt"))"
work=$(mktemp -d)
trap 'kill "$sim_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
start_simulator "$simulator" "$work"
installer=$(sim_control POST update/installer "{\"size\":$((megabytes * 1048576))}")
path=$(echo "$installer" | jq -r '.path // .installer.path')
sha=$(echo "$installer" | jq -r '.sha256 // .installer.sha256')
size=$(echo "$installer" | jq -r '.size // .installer.size')
"$program" "https://127.0.0.1:$port$path" "$size" "$sha" "$ca"
