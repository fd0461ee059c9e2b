#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# backend_check.sh BUILD SCRIPTS WINEROOT: runs amor-wingen-check.exe under Wine in an
# empty scratch folder of the test prefix, then opens stores through Unix links with
# amorbox.exe: a store in a folder reached through a link opens (a Wine user's
# Desktop is such a link), a bak.qy that is itself a link is refused as damaged, as
# the Linux generator refuses it, and neither is changed.
set -u
build=$1
scripts=$2
root=$3
work=$root/wingen-backend
rm -rf "$work"
mkdir -p "$work/check"
AMOR_WINE_ROOT=$root
. "$scripts/wine-env.sh"
fail() { echo "FAIL: $*"; exit 1; }
# A Windows path for a Unix one. winepath can answer nothing while the prefix is
# busy; an empty --folder would open the store beside amorbox.exe instead, so it is
# asked again, and the test stops when it still has no answer.
winpath() {
  for _ in 1 2 3; do
    p=$(winepath -w "$1" 2>/dev/null) && [ -n "$p" ] && { printf '%s\n' "$p"; return 0; }
    sleep 1
  done
  return 1
}

check=$(winpath "$work/check") || fail "winepath gave no path for $work/check"
sh "$scripts/wine-run.sh" "$root" "$build/bin/amor-wingen-check.exe" "$check" || exit 1
printf '{"confession":"经过链接","closing":"","heartWords":"","afterFlowers":""}' > "$work/texts.json"
mkdir -p "$work/real" "$work/filelink"
"$build/bin/amorbox" texts --folder "$work/real" --set "$work/texts.json" || fail "Linux texts --set failed"
"$build/bin/amorbox" texts --folder "$work/real" > "$work/want.json"
ln -s "$work/real" "$work/linked"
linked=$(winpath "$work/linked") || fail "winepath gave no path for $work/linked"
sh "$scripts/wine-run.sh" "$root" "$build/bin/amorbox.exe" texts --folder "$linked" \
  > "$work/got.json" || fail "a store in a linked folder does not open"
cmp -s "$work/want.json" "$work/got.json" || fail "a store in a linked folder reads differently"
ln -s "$work/real/bak.qy" "$work/filelink/bak.qy"
cp "$work/real/bak.EDT" "$work/filelink/bak.EDT"
before=$(cat "$work/real/bak.qy" | md5sum)
filelink=$(winpath "$work/filelink") || fail "winepath gave no path for $work/filelink"
if sh "$scripts/wine-run.sh" "$root" "$build/bin/amorbox.exe" texts --folder "$filelink" \
  > /dev/null 2> "$work/err.txt"; then
  fail "a bak.qy that is a link was read through"
fi
grep -q "are damaged" "$work/err.txt" || fail "a linked bak.qy gave: $(cat "$work/err.txt")"
"$build/bin/amorbox" texts --folder "$work/filelink" > /dev/null 2>&1 && fail "Linux reads a linked bak.qy"
[ -L "$work/filelink/bak.qy" ] && [ "$(cat "$work/real/bak.qy" | md5sum)" = "$before" ] || fail "the link or its target changed"
echo PASS
