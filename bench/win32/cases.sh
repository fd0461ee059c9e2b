#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Run by run.sh on its virtual screen, with the Wine environment set:
# cases.sh FRAMES BENCH.exe runs each case of the benchmark in a process of its own
# and adds the CPU time per frame of everything that puts the frames on the screen
# (the program itself, wineserver, the X server, the compositing manager).
# AMOR_BENCH_CASES: the cases to run (all by default).
frames=$1
exe=$2
hz=$(getconf CLK_TCK)
# Clock ticks of CPU time (user + system) of the given processes.
ticks() {
  for p in "$@"; do awk '{print $14 + $15}' "/proc/$p/stat" 2>/dev/null; done | awk '{s += $1} END {print s + 0}'
}
x=$(pgrep -f "Xvfb $DISPLAY " | head -n 1)
cm=$(pgrep -n xcompmgr)
wine "$exe" 1 none | head -n 1
ws=
for p in $(pgrep -x wineserver); do
  tr '\0' '\n' < "/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && ws="$ws $p"
done
printf '%-16s %9s %9s %9s %12s %14s\n' case mean_ms max_ms cpu_ms pixels all_cpu_ms
tf=$(mktemp)
for c in ${AMOR_BENCH_CASES:-compose layers/petals layers/redraw stage/petals stage/redraw}; do
  before=$(ticks $x $cm $ws)
  line=$(/usr/bin/time -o "$tf" -f '%U %S' wine "$exe" "$frames" "$c" | tail -n 1)
  after=$(ticks $x $cm $ws)
  n=$frames
  [ "$c" = compose ] && n=$(( frames / 4 > 0 ? frames / 4 : 1 ))
  echo "$line $(cat "$tf")" | awk -v d=$((after - before)) -v hz="$hz" -v n="$n" \
    '{ own = ($(NF-1) + $NF) * 1000; printf "%-16s %9s %9s %9s %12s %14.2f\n", $1, $2, $3, $4, $5, (own + d * 1000 / hz) / n }'
done
rm -f "$tf"
