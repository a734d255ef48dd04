#!/usr/bin/env bash
# The client against the smallest Qt programs that do the same, side by side. Runs alternate run
# by run: the client (one journey: start signed out, sign in, open the quiz page from the home
# screen's first card, close it, open it again), then bare_window, then bare_webview on the same
# simulator page; each run has a fresh home, XDG folders and D-Bus session (so a fresh keyring).
# Prints the machine, then one line per figure with the two medians, their ratio and the aim
# for that ratio (met or missed):
#   1 start to first painted frame (signed out)   vs bare_window's first frame
#   2 PSS at home, signed in, 2 s after it painted vs bare_window 2 s after its first frame
#   3 PSS with the quiz page loaded, 2 s after     vs bare_webview 2 s after its load
#   4 click to page loaded, first page (engine start included) vs bare_webview's open to
#     loaded; then the second page against the first
#   5 PSS 2 s after the page's screen closed       vs before it opened (at home, figure 2)
#   6 CPU seconds a minute, started --hidden, signed in, polling, against the same polling
#     requests made by one curl process over a kept-alive connection in the same minute
# PSS is of the whole process tree (engine helpers included); times are medians over the runs.
# PSS also falls when other programs on the machine map the same libraries (the engine's above
# all): compare the ratios of one run of this script, not its values across runs.
#   compare.sh [runs] [client build folder]
# Default 9 runs and <repo>/build-release (vel_mora and platform-sim built there). Figure 6 runs
# CPU_RUNS times (default 3) for CPU_SECONDS (default 60) each. Builds baseline/ into
# <client build>/bench-baseline (Release). Runs its own Xvfb, platform simulator, D-Bus sessions,
# keyrings and tray host. Needs: Xvfb, xdotool, dbus-run-session, gnome-keyring-daemon, trayer,
# curl, jq, cmake, ninja.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
. "$here/lib.sh"

email=maria.popescu@velmora.test
settle_seconds=2
api_path="MOBILE%20APP/ZELK%20APP/api/v1/"

# --- One run, inside a D-Bus session of its own -------------------------------------------------

# Appends "run subject figure value" to the results.
record() {
    echo "$run $1 $2 $3" >>"$work/results"
}

# PSS of the process tree of `$1`, recorded as figure `$2` (with its process count).
record_pss() {
    local processes pss
    read -r _ processes pss < <(tree_rss "$1")
    record "$subject" "$2" "$pss"
    record "$subject" "${2}_processes" "$processes"
}

fail() {
    echo "$subject run $run: $1" >&2
    [ -z "${log:-}" ] || tail -n 40 "$log" >&2
    exit 1
}

# Starts the client with the traces the benchmark reads; sets pid. Extra options in "$@".
start_client() {
    TZ=UTC QT_MESSAGE_PATTERN="$trace_pattern" \
        QT_LOGGING_RULES="velmora.startup.debug=true;velmora.journey.debug=true;velmora.automation.debug=true" \
        "$client" --platform-host="127.0.0.1:$port" --dev-ca="$ca" "$@" >"$log" 2>&1 &
    pid=$!
}

# Opens the quiz from the home screen's first card ("Quiz"); prints the milliseconds from the
# click to the page's load.
open_quiz() {
    local mark clicked line
    mark=$(($(line_count "$log") + 1))
    clicked=$(now_ms)
    click_widget_corner "$log" home_actions || fail "no place for the home screen's cards"
    line=$(wait_for_line "$log" "velmora.journey web loaded quiz" 600 "$mark") ||
        fail "the quiz page did not load"
    sed -n "${line}p" "$log" | grep -q " ok$" || fail "the quiz page failed to load"
    echo $(($(trace_ms "$log" "velmora.journey web loaded quiz" "$mark") - clicked))
}

# Figures 1 to 5: the client's journey.
client_run() {
    use_profile "$work/$subject$run"
    start_keyring
    log="$HOME/client.log"
    local start painted password first second mark
    password=$(sim_password "$email")
    start=$(now_ms)
    start_client
    trap 'stop_tree "$pid"' EXIT
    wait_for_line "$log" "first frame at" 300 >/dev/null || fail "no first frame"
    painted=$(sed -n 's/.*first frame at \([0-9]*\) ms.*/\1/p' "$log" | head -n 1)
    grep -q "signed in: false" "$log" || fail "did not start signed out"
    record "$subject" first_frame $((painted - start))

    sign_in "$pid" "$log" "$email" "$password" || fail "the sign-in did not reach home"
    sleep "$settle_seconds"
    record_pss "$pid" home_pss

    first=$(open_quiz)
    record "$subject" first_page_ms "$first"
    sleep "$settle_seconds"
    record_pss "$pid" page_pss

    mark=$(($(line_count "$log") + 1))
    click_widget "$log" web_close || fail "no place for the page's close button"
    wait_for_line "$log" "velmora.journey home painted" 300 "$mark" >/dev/null ||
        fail "home did not come back after the page closed"
    sleep "$settle_seconds"
    record_pss "$pid" closed_pss

    second=$(open_quiz)
    record "$subject" second_page_ms "$second"
}

# Figures 1 and 2: a plain window.
bare_window_run() {
    use_profile "$work/$subject$run"
    log="$HOME/window.log"
    local start painted
    start=$(now_ms)
    "$window" >"$log" 2>&1 &
    pid=$!
    trap 'stop_tree "$pid"' EXIT
    wait_for_line "$log" "first frame at" 300 >/dev/null || fail "no first frame"
    painted=$(sed -n 's/.*first frame at \([0-9]*\) ms.*/\1/p' "$log" | head -n 1)
    record "$subject" first_frame $((painted - start))
    sleep "$settle_seconds"
    record_pss "$pid" home_pss
}

# Figures 3 and 4: a browser view alone on the quiz page, through the same one-time sign-on
# address. It cannot trust the simulator's authority as the client does (that takes code), so
# it ignores certificate errors; nothing else is loaded from elsewhere.
bare_webview_run() {
    use_profile "$work/$subject$run"
    log="$HOME/webview.log"
    local url line
    url=$(sim_web_url quiz "$(sim_token "$email" "$(sim_password "$email")")")
    QTWEBENGINE_CHROMIUM_FLAGS="--ignore-certificate-errors" "$webview" "$url" >"$log" 2>&1 &
    pid=$!
    trap 'stop_tree "$pid"' EXIT
    line=$(wait_for_line "$log" "load finished at" 600) || fail "the page did not load"
    sed -n "${line}p" "$log" | grep -q ", ok 1," || fail "the page failed to load"
    record "$subject" first_page_ms \
        "$(sed -n "${line}s/.* after \([0-9]*\) ms from open.*/\1/p" "$log")"
    sleep "$settle_seconds"
    record_pss "$pid" page_pss
}

# Figure 6: signed in through the window once, then started --hidden as the desktop's autostart
# does; the same minute, one curl process makes the polling GET every 4 s with its own token.
hidden_cpu_run() {
    use_profile "$work/$subject$run"
    start_keyring
    start_tray_host
    log="$HOME/sign-in.log"
    local password requests="$HOME/requests.conf"
    # Global: the exit trap ends it.
    curl_pid=""
    password=$(sim_password "$email")
    start_client
    trap 'stop_tree "$pid"; kill "$tray_pid" ${curl_pid:+"$curl_pid"} 2>/dev/null || true' EXIT
    sign_in "$pid" "$log" "$email" "$password" || fail "the sign-in did not reach home"
    # The session is in the keyring once the first poll has gone out.
    wait_for_line "$log" "velmora.journey call polled" 300 >/dev/null || fail "no poll"
    stop_tree "$pid"

    log="$HOME/hidden.log"
    start_client --hidden
    wait_for_line "$log" "velmora.journey call polled" 300 >/dev/null || fail "no hidden poll"
    grep -q "signed in: true" "$log" || fail "the hidden start was not signed in"

    local token
    token=$(sim_token "$email" "$password")
    (
        umask 077
        echo "header = \"Authorization: Bearer $token\""
        for _ in $(seq $((cpu_seconds / 4 + 10))); do
            echo "url = \"https://127.0.0.1:$port/${api_path}?route=me/calls\""
            echo 'output = "/dev/null"'
        done
    ) >"$requests"
    curl -sS --fail --cacert "$ca" --rate 15/m -K "$requests" &
    curl_pid=$!
    sleep 8 # the connection is up and the program past its first polls

    local hz polls client_ticks curl_ticks
    hz=$(getconf CLK_TCK)
    polls=$(grep -c "velmora.journey call polled" "$log" || true)
    client_ticks=$(tree_cpu_ticks "$pid")
    curl_ticks=$(tree_cpu_ticks "$curl_pid")
    sleep "$cpu_seconds"
    kill -0 "$curl_pid" 2>/dev/null || fail "the requests ended early"
    client_ticks=$(($(tree_cpu_ticks "$pid") - client_ticks))
    curl_ticks=$(($(tree_cpu_ticks "$curl_pid") - curl_ticks))
    polls=$(($(grep -c "velmora.journey call polled" "$log" || true) - polls))
    # CPU milliseconds a minute.
    record "$subject" cpu $((client_ticks * 1000 * 60 / hz / cpu_seconds))
    record requests cpu $((curl_ticks * 1000 * 60 / hz / cpu_seconds))
    record "$subject" polls_per_minute $((polls * 60 / cpu_seconds))
    grep -q "velmora.journey home painted" "$log" && record "$subject" hidden_painted_home 1
    return 0
}

if [ "${1:-}" = --run ]; then
    subject=$2 run=$3
    case $subject in
    vel_mora) client_run ;;
    vel_mora_hidden) hidden_cpu_run ;;
    *) "${subject}_run" ;;
    esac
    exit 0
fi

# --- The benchmark ------------------------------------------------------------------------------

runs=${1:-9}
cpu_runs=${CPU_RUNS:-3}
cpu_seconds=${CPU_SECONDS:-60}
# Sets build, client and sim.
use_build "${2:-$(cd "$here/.." && pwd)/build-release}"
require_tools Xvfb xdotool dbus-run-session gnome-keyring-daemon trayer curl jq cmake ninja

baseline_build="$build/bench-baseline"
cmake -S "$here/baseline" -B "$baseline_build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# One job: the machine is shared.
cmake --build "$baseline_build" -j1 >/dev/null
window="$baseline_build/bare_window"
webview="$baseline_build/bare_webview"

start_bench_world
: >"$work/results"
export work client window webview port ca cpu_seconds
# The engine refuses to run as root with its sandbox: off for the client and the baseline alike.
[ "$(id -u)" != 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1

read -r load1 load5 load15 _ </proc/loadavg
echo "machine: $(nproc) cores, load average $load1 $load5 $load15," \
    "$(awk '/^MemTotal:/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo) memory"
echo "vel_mora: $client ($(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt"))," \
    "baselines: $baseline_build (Release); $runs runs each, alternating; CPU: $cpu_runs runs of" \
    "$cpu_seconds s"

# One run of a subject in a D-Bus session of its own. The session bus cannot raise its file
# limit here; that warning says nothing about the runs.
run_in_session() {
    dbus-run-session -- "$0" --run "$1" "$2" 2> >(grep -v "Failed to set fd limit" >&2)
    # Let the machine settle before the next start.
    sleep 1
}
for run in $(seq "$runs"); do
    for subject in vel_mora bare_window bare_webview; do
        run_in_session "$subject" "$run"
    done
done
for run in $(seq "$cpu_runs"); do
    run_in_session vel_mora_hidden "$run"
done

# The median of a subject's figure over the runs; empty when it has none.
median_of() {
    local values
    values=$(awk -v s="$1" -v f="$2" '$2 == s && $3 == f { print $4 }' "$work/results")
    # shellcheck disable=SC2086 # one value a word
    [ -z "$values" ] || median $values
}

# One figure: label, unit, scale (the recorded value over the printed one), decimals, the aim
# for the ratio (empty: none), then the two sides as "subject figure" pairs; the ratio is the
# first side over the second.
print_figure() {
    local label=$1 unit=$2 scale=$3 decimals=$4 aim=$5 a b
    a=$(median_of "$6" "$7")
    b=$(median_of "$8" "$9")
    awk -v l="$label" -v u="$unit" -v s="$scale" -v d="$decimals" -v an="$6" -v bn="$8" \
        -v a="$a" -v b="$b" -v aim="$aim" 'BEGIN {
            f = "%" 9 + d "." d "f"
            ratio = (a != "" && b > 0) ? sprintf("%.2f", a / b) : "n/a"
            verdict = ""
            if (aim != "" && ratio != "n/a")
                verdict = sprintf("  aim <= %s  %s", aim, (a / b <= aim + 0) ? "met" : "missed")
            printf "%-44s %-14s " f " %s  %-14s " f " %s  ratio %s%s\n", l, an, a / s, u, bn,
                b / s, u, ratio, verdict
        }'
}

# The aims are the ratios the client is held to against its yardsticks.
figure_first_frame() {
    print_figure "1 start to first frame, signed out" ms 1 0 1.5 \
        vel_mora first_frame bare_window first_frame
}
figure_home_pss() {
    print_figure "2 PSS, home signed in / first frame, +2 s" MiB 1024 1 1.5 \
        vel_mora home_pss bare_window home_pss
}
figure_page_pss() {
    print_figure "3 PSS, quiz page loaded, +2 s" MiB 1024 1 1.15 \
        vel_mora page_pss bare_webview page_pss
}
figure_open_to_loaded() {
    print_figure "4 open to loaded, first page" ms 1 0 1.5 \
        vel_mora first_page_ms bare_webview first_page_ms
    print_figure "4 open to loaded, second page / first" ms 1 0 "" \
        vel_mora second_page_ms vel_mora first_page_ms
}
figure_after_close() {
    print_figure "5 PSS after the page closed / before open" MiB 1024 1 1.2 \
        vel_mora closed_pss vel_mora home_pss
}
figure_hidden_cpu() {
    print_figure "6 CPU s/min, hidden, signed in, polling" CPU-s 1000 3 2 \
        vel_mora_hidden cpu requests cpu
}

figure_first_frame
figure_home_pss
figure_page_pss
figure_open_to_loaded
figure_after_close
figure_hidden_cpu
echo "processes (medians): vel_mora at home $(median_of vel_mora home_pss_processes)," \
    "with the page $(median_of vel_mora page_pss_processes)," \
    "after closing it $(median_of vel_mora closed_pss_processes);" \
    "bare_webview $(median_of bare_webview page_pss_processes)"
echo "hidden polls a minute (median): $(median_of vel_mora_hidden polls_per_minute)"
echo "runs (run, subject, figure, value; PSS in KiB, times in ms, CPU in ms/min):"
sed 's/^/  /' "$work/results"
read -r load1 load5 load15 _ </proc/loadavg
echo "load average after: $load1 $load5 $load15"
