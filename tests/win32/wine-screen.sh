#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# wine-screen.sh DIR WxH SECONDS SHOTS PROGRAM.exe ARGS...
#   Starts PROGRAM under Wine on a virtual screen of WxH with a compositing
#   manager (xcompmgr; none when AMOR_NO_COMPOSITOR is set), takes a screenshot at each of the comma-separated SHOTS
#   (seconds after the start) into DIR/shot-<s>.png, and after SECONDS ends every
#   Wine process of the prefix. Prints "running" when the program was still
#   running at the end, "exited <code>" otherwise.
root=$1; size=$2; seconds=$3; shots=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)
exec xvfb-run -a -s "-screen 0 ${size}x24 -nolisten tcp" sh -c '
  display=$DISPLAY
  AMOR_WINE_ROOT=$1
  . "$0/wine-env.sh"
  export DISPLAY="$display"
  root=$1; seconds=$2; shots=$3; shift 3
  cm=
  if [ -z "${AMOR_NO_COMPOSITOR:-}" ]; then
    xcompmgr >/dev/null 2>&1 &
    cm=$!
    sleep 1
  fi
  wine "$@" >"$root/program.out" 2>&1 &
  pid=$!
  start=$(date +%s)
  if [ -n "${AMOR_WAIT_FOR:-}" ]; then
    found() { for f in $AMOR_WAIT_FOR; do [ -e "$f" ] && return 0; done; return 1; }
    while ! found && [ $(( $(date +%s) - start )) -lt 150 ]; do sleep 0.2; done
    start=$(date +%s)
  fi
  for s in $(echo "$shots" | tr , " "); do
    while [ $(( $(date +%s) - start )) -lt "$s" ]; do sleep 0.2; done
    import -window root "$root/shot-$s.png" 2>/dev/null
  done
  while [ $(( $(date +%s) - start )) -lt "$seconds" ]; do sleep 0.2; done
  if kill -0 $pid 2>/dev/null; then
    echo running
    wineserver -k
    wait $pid 2>/dev/null
  else
    wait $pid
    echo "exited $?"
  fi
  [ -z "$cm" ] || kill $cm 2>/dev/null
' "$here" "$root" "$seconds" "$shots" "$@"
