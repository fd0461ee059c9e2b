#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# bench/win32/run.sh BUILD [FRAMES]
#   The Windows drawing benchmark (amor-win32-bench.exe) under Wine on a virtual
#   1920 x 1080 screen with a compositing manager, in the Wine prefix of the tests
#   (made when missing): each case in a process of its own, and beside the
#   program's own figures the CPU time per frame of everything that puts its
#   frames on the screen (the program, wineserver, the X server, the compositor).
# bench/win32/run.sh BUILD --run SHOW.exe...
#   Each show program in turn, from start to end, on the same kind of screen:
#   its lateness log (how late its waits returned against the schedule), the
#   wall-clock time of the whole run and the CPU time Wine used for it.
set -e
build=$(cd "$1" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
scripts=$here/../../tests/win32
root=$build/wine-tests
[ -d "$root/prefix" ] || "$scripts/wine-prefix.sh" create "$root"
out=$root/bench
mkdir -p "$out"

screen() {
  xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" sh -c '
    display=$DISPLAY
    AMOR_WINE_ROOT=$1
    . "$0/wine-env.sh"
    export DISPLAY="$display"
    shift
    xcompmgr >/dev/null 2>&1 &
    cm=$!
    sleep 1
    "$@"
    code=$?
    wineserver -w
    kill $cm 2>/dev/null
    exit $code
  ' "$scripts" "$root" "$@"
}

if [ "${1:-}" != "--run" ]; then
  screen "$here/cases.sh" "${1:-120}" "$build/bin/amor-win32-bench.exe"
  exit
fi
shift
for exe in "$@"; do
  dir=$(mktemp -d "$out/run.XXXXXX")
  cp "$exe" "$dir/amor.exe"
  log=$dir/lateness.txt
  echo "== $exe"
  AMOR_LATENESS_LOG="$(winepath -w "$log" 2>/dev/null || echo "Z:$log" | tr / '\\')" \
    screen /usr/bin/time -f "wall_s %e\nuser_s %U\nsystem_s %S\nmax_rss_kb %M" \
    wine "$dir/amor.exe" 2>&1 | grep -E '^(wall_s|user_s|system_s|max_rss_kb) '
  cat "$log" 2>/dev/null || echo "no lateness log"
  rm -rf "$dir"
done
