# source me: Xvfb + openbox on :77, main's stdin is a fifo
export DISPLAY=:77 QT_QPA_PLATFORM=xcb QTWEBENGINE_DISABLE_SANDBOX=1
S=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mkdir -p "$S/logs" "$S/shots"
cmd() { echo "$1" >> $S/ctl; sleep ${2:-0.3}; }
shot() { import -window root $S/shots/$1.png; }
pss() { awk '/^Pss:/{print $2}' /proc/$1/smaps_rollup; }
tree_pids() { local p=$1; echo $p; for c in $(cat /proc/$p/task/*/children 2>/dev/null); do tree_pids $c; done; }
tree_pss() { local t=0; for p in $(tree_pids $1); do v=$(pss $p); t=$((t+${v:-0})); done; echo $t; }
runmain() { # runmain LOG BIN [env...]
  local log=$1 bin=$2; shift 2; : > $S/ctl
  (tail -n0 -f $S/ctl | env "$@" $S/build/$bin > $S/logs/$log 2>&1 &); sleep 1.5; }
flt() { grep -v "^  \*\|^$\|GL\|QSG\|Surface\|Init Param\|XDG_RUNTIME\|Sandboxing" "$@"; }
hostxy() { eval $(xwininfo -id $1 | awk '/Absolute upper-left X/{print "HX="$4} /Absolute upper-left Y/{print "HY="$4}'); }
mainxy() { local W=$(xdotool search --name "spike main" | head -1); eval $(xwininfo -id $W | awk '/Absolute upper-left X/{print "MX="$4} /Absolute upper-left Y/{print "MY="$4}'); MW=$W; }
mem() { awk '/^Rss:/{r=$2} /^Pss:/{p=$2} /^Private_Dirty:/{d=$2} END{printf "pss=%d rss=%d privdirty=%d", p, r, d}' /proc/$1/smaps_rollup; }
