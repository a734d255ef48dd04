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

# --- Helpers for the benchmarks that keep the real program running against the simulator ---

# Client trace lines carry the wall clock, so that they compare with the simulator's times.
# Run the client with TZ=UTC: the stamps are then UTC, as trace_ms reads them.
# shellcheck disable=SC2034 # for the caller
trace_pattern='%{time yyyy-MM-ddTHH:mm:ss.zzz} %{category} %{message}'

# Milliseconds since the epoch, now.
now_ms() {
    date +%s%3N
}

# Xvfb on a free display for the rest of the script; `$1` is a scratch folder. Sets xvfb_pid and
# exports DISPLAY.
start_display() {
    local fifo="$1/display" number=""
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    # shellcheck disable=SC2034 # for the caller
    xvfb_pid=$!
    read -r -t 30 number <"$fifo" || true
    [ -n "$number" ] || { echo "Xvfb did not start" >&2; return 1; }
    export DISPLAY=":$number"
}

# A fresh profile in `$1` (nothing of the user's is read or touched): home and XDG folders.
use_profile() {
    export HOME="$1" XDG_CONFIG_HOME="$1/config" XDG_DATA_HOME="$1/data"
    export XDG_CACHE_HOME="$1/cache" XDG_RUNTIME_DIR="$1/run"
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
}

# Inside a D-Bus session of the benchmark's own, after use_profile: an unlocked keyring, where
# the program keeps its session. The daemon ends with the session bus.
start_keyring() {
    eval "$(echo -n bench | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" \
        >/dev/null
    export GNOME_KEYRING_CONTROL
}

# A sound server whose only output is a null sink, so the ring really plays; `$1` is its folder.
# Sets pulse_pid and exports PULSE_SERVER.
start_sound_server() {
    mkdir -p "$1"
    export PULSE_SERVER="unix:$1/native"
    HOME="$1" PULSE_RUNTIME_PATH="$1" pulseaudio -n --daemonize=no --system=false \
        --exit-idle-time=-1 --disallow-exit --use-pid-file=no --log-target=stderr \
        -L "module-null-sink sink_name=bench_null" \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$1/native" 2>"$1/log" &
    # shellcheck disable=SC2034 # for the caller
    pulse_pid=$!
    for _ in $(seq 50); do
        pactl info >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "the sound server did not start" >&2
    return 1
}

# A tray host, as a desktop has one: the program hides to it. Sets tray_pid.
start_tray_host() {
    trayer --edge bottom --align right --widthtype request --height 24 \
        --transparent false >/dev/null 2>&1 &
    # shellcheck disable=SC2034 # for the caller
    tray_pid=$!
}

# The simulator's control interface (after start_simulator): method, path below /_sim/, and an
# optional JSON body. Prints the answer.
sim_control() {
    local body=()
    [ $# -lt 3 ] || body=(-H 'Content-Type: application/json' --data-binary "$3")
    curl -sS --fail --cacert "$ca" -X "$1" "${body[@]}" "https://127.0.0.1:$port/_sim/$2"
}

# The demo password of an account, from the simulator.
sim_password() {
    sim_control GET accounts | jq -r --arg email "$1" '.accounts[] | select(.email == $email) |
        .password'
}

# A fresh access token for an account, by the same sign-in the program uses.
sim_token() {
    local body
    body=$(jq -cn --arg email "$1" --arg password "$2" \
        '{email: $email, password: $password, device_id: "bench-requests", platform: "windows"}')
    curl -sS --fail --cacert "$ca" -H 'Content-Type: application/json' --data-binary "$body" \
        "https://127.0.0.1:$port/MOBILE%20APP/ZELK%20APP/api/v1/?route=auth/login" |
        jq -r .data.token
}

# Waits for a line holding `$2` (a fixed text) in the file `$1`, looking from line `$4` on
# (default 1), for at most `$3` tenths of a second. Prints the line's number.
wait_for_line() {
    local from=${4:-1} found
    for _ in $(seq "$3"); do
        found=$(awk -v want="$2" -v from="$from" \
            'FNR >= from && index($0, want) { print FNR; exit }' "$1")
        if [ -n "$found" ]; then
            echo "$found"
            return 0
        fi
        sleep 0.1
    done
    echo "no \"$2\" in $1 after line $from" >&2
    return 1
}

# The number of lines in a file (where the next wait_for_line starts looking: add one).
line_count() {
    wc -l <"$1"
}

# The wall-clock times in milliseconds of the trace lines from line `$3` on (default 1) of the
# file `$1` whose category and message start with `$2`, one a line.
trace_all_ms() {
    TZ=UTC awk -v want="$2" -v from="${3:-1}" -v first="${trace_first:-0}" '
        FNR >= from && index(substr($0, 25), want) == 1 {
            split($1, part, /[-T:.]/)
            printf "%.0f\n", mktime(part[1] " " part[2] " " part[3] " " part[4] " " part[5] " " \
                part[6]) * 1000 + part[7]
            if (first) exit
        }' "$1"
}

# The same for the first such line only; empty when there is none.
trace_ms() {
    trace_first=1 trace_all_ms "$@"
}

# The program's main window (`$1` its process): the tray icon is a visible window of the
# program too, with the same title, so the size tells them apart.
main_window() {
    local candidate WIDTH
    for _ in $(seq 100); do
        for candidate in $(xdotool search --onlyvisible --pid "$1" --name '^Velmora$' || true); do
            eval "$(xdotool getwindowgeometry --shell "$candidate" | grep '^WIDTH=')"
            [ "${WIDTH:-0}" -lt 200 ] || { echo "$candidate"; return 0; }
        done
        sleep 0.2
    done
    echo "the program's window did not show" >&2
    return 1
}

# Signs the program (`$1` its process, `$2` its log with the journey trace) in with the keyboard,
# as a user does: e-mail `$3`, password `$4`. Returns once the home screen has painted.
sign_in() {
    wait_for_line "$2" "velmora.journey intro done" 600 >/dev/null
    # No window manager under Xvfb: give the window the keyboard. The form starts in the e-mail
    # field; Return moves on to the password and then signs in.
    local window
    window=$(main_window "$1")
    xdotool windowraise "$window" windowfocus --sync "$window"
    xdotool type --delay 40 "$3"
    xdotool key Return
    xdotool type --delay 40 "$4"
    xdotool key Return
    wait_for_line "$2" "velmora.journey home painted" 600 >/dev/null
}

# Clicks the middle of the named widget (`$2`) at the last place the automation trace in the
# file `$1` reported for it, from line `$3` on.
click_widget() {
    local place
    place=$(awk -v name="$2" -v from="${3:-1}" '
        FNR >= from && $2 == "velmora.automation" && $3 == "key" && $4 == name {
            x = $5 + int($7 / 2); y = $6 + int($8 / 2)
        }
        END { if (x != "") print x, y }' "$1")
    [ -n "$place" ] || return 1
    # shellcheck disable=SC2086 # x and y
    xdotool mousemove $place click 1
}

# Ends a process and everything it started.
stop_tree() {
    local all
    all=$(tree_pids "$1")
    # shellcheck disable=SC2086 # one id a word
    kill $all 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# CPU time (user and system, clock ticks) of a process and all its descendants.
tree_cpu_ticks() {
    local pid total=0 ticks
    for pid in $(tree_pids "$1"); do
        # The command name may hold spaces: count the fields after its closing parenthesis.
        ticks=$(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat" 2>/dev/null ||
            echo 0)
        total=$((total + ${ticks:-0}))
    done
    echo "$total"
}

# Context switches (voluntary and not) of every thread of a process and its descendants, one
# "process:thread count" a line. A thread's count dies with it: sample often and keep the last.
tree_switches() {
    local pid
    for pid in $(tree_pids "$1"); do
        awk -v pid="$pid" '
            FNR == 1 && tid != "" { print pid ":" tid, n; tid = ""; n = 0 }
            /^Pid:/ { tid = $2 }
            /_ctxt_switches:/ { n += $2 }
            END { if (tid != "") print pid ":" tid, n }' \
            "/proc/$pid"/task/*/status 2>/dev/null || true
    done
}

# The switches since the sample in the file `$1`, from the samples (several tree_switches
# outputs) in the file `$2`: per thread its last count, less its count at the start when it
# already ran then.
switches_since() {
    awk 'FNR == NR { start[$1] = $2; next }
         { last[$1] = $2 }
         END {
             for (t in last) total += last[t] - ((t in start) ? start[t] : 0)
             print total + 0
         }' "$1" "$2"
}

# Memory of a process and all its descendants that no other process shares, in KiB: prints
# "private anonymous" (Private_Clean + Private_Dirty, and Anonymous, from smaps_rollup). Unlike
# PSS, neither moves when other programs that map the same libraries start or end.
tree_private() {
    local pid private=0 anonymous=0 values
    for pid in $(tree_pids "$1"); do
        values=$(awk '/^Private_(Clean|Dirty):/ { p += $2 } /^Anonymous:/ { a += $2 }
                      END { print p + 0, a + 0 }' "/proc/$pid/smaps_rollup" 2>/dev/null ||
            echo "0 0")
        private=$((private + ${values% *}))
        anonymous=$((anonymous + ${values#* }))
    done
    echo "$private $anonymous"
}

# Sets build, client and sim from a build folder, and stops when either program is missing.
use_build() {
    build=$(cd "$1" && pwd)
    client="$build/host/vel_mora"
    sim="$build/tools/platform-sim/velmora-platform-sim"
    local exe
    for exe in "$client" "$sim"; do
        [ -x "$exe" ] || { echo "build first: $exe is missing" >&2; exit 1; }
    done
}

# Stops when a tool the benchmark needs is not installed.
require_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 2; }
    done
}

# A fresh work folder (`work`), a display and the simulator (`port`, `ca`) for a run of the
# program `sim` names; all of it goes when the script exits.
start_bench_world() {
    work=$(mktemp -d)
    sim_pid=""
    xvfb_pid=""
    trap stop_bench_world EXIT
    start_display "$work"
    start_simulator "$sim" "$work"
}

stop_bench_world() {
    [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}

# A one-time signed-in address of the site's page for the target `$1`, as the program asks for
# it, with the access token `$2` (from sim_token).
sim_web_url() {
    curl -sS --fail --cacert "$ca" -H "Authorization: Bearer $2" \
        -H 'Content-Type: application/json' --data-binary "{\"target\":\"$1\"}" \
        "https://127.0.0.1:$port/MOBILE%20APP/ZELK%20APP/api/v1/?route=auth/web-session" | jq -r .data.url
}

# Clicks inside the top-left corner of the named widget (`$2`) at the last place the automation
# trace in the file `$1` reported for it: the first card of a grid whose cards share one name.
click_widget_corner() {
    local place
    place=$(awk -v name="$2" '$2 == "velmora.automation" && $3 == "key" && $4 == name {
            x = $5 + 40; y = $6 + 40
        }
        END { if (x != "") print x, y }' "$1")
    [ -n "$place" ] || return 1
    # shellcheck disable=SC2086 # x and y
    xdotool mousemove $place click 1
}
