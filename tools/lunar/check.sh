#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Rebuilds the day-by-day dumps and compares the table in common/ with every source over
# FROM..TO (default: every day the table covers, plus a month outside each end).
# Needs: node with lunar-javascript installed in $LUNAR_NODE_MODULES (default
# /tmp/lunarnpm/node_modules), python3-ephem and python3-lunardate (Debian), g++.
# Writes into $WORK (default /tmp/lunarwork); prints the differences.
set -eu
FROM=${1:-1899-12-31}
TO=${2:-2101-02-28}
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
WORK=${WORK:-/tmp/lunarwork}
NM=${LUNAR_NODE_MODULES:-/tmp/lunarnpm/node_modules}
mkdir -p "$WORK"
g++ -std=c++20 -O2 -I"$ROOT/common" "$HERE/lunar_dump.cpp" "$ROOT/common/lunar.cpp" -o "$WORK/lunar_dump"
"$WORK/lunar_dump" "$FROM" "$TO" > "$WORK/table.csv"
NODE_PATH="$NM" node "$HERE/dump_lunar_javascript.js" "$FROM" "$TO" > "$WORK/ljs.csv"
node "$HERE/dump_icu.js" "$FROM" "$TO" > "$WORK/icu.csv"
/usr/bin/python3 "$HERE/dump_lunardate.py" "$FROM" "$TO" > "$WORK/lunardate.csv"
/usr/bin/python3 "$HERE/astro_calendar.py" "$FROM" "$TO" --events "$WORK/events.txt" > "$WORK/astro.csv"
/usr/bin/python3 "$HERE/compare.py" "$WORK/events.txt" "$WORK/table.csv" \
  "$WORK/ljs.csv" "$WORK/lunardate.csv" "$WORK/astro.csv" "$WORK/icu.csv"
