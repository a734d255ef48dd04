#!/bin/bash
# measure.sh BIN LOG: cold and warm open-to-loaded, PSS of main and of the tree
source "$(dirname "$0")/env.sh"
BIN=$1; LOG=$2; shift 2
echo quit >> $S/ctl; sleep 1
runmain $LOG $BIN SPIKE_FORWARD_FOCUS=1 SPIKE_FORWARD_KEYS=1 "$@"
M=$(pgrep -f "build/$BIN\$" | head -1)
sleep 2
echo "main alone before: main [$(mem $M)] kB tree $(tree_pss $M) kB"
for i in 1 2 3; do
  cmd start 5
  sleep 3
  echo "run $i with page: main [$(mem $M)] kB tree $(tree_pss $M) kB"
  cmd stop 3
  sleep 3
  echo "run $i after close: main [$(mem $M)] kB tree $(tree_pss $M) kB"
done
grep -E "LOADED|finished|deleted" $S/logs/$LOG
echo quit >> $S/ctl; sleep 1
