#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# wingen_click.sh BUILD SCRIPTS WINEROOT
#   The Windows generator amorbox.exe driven by real clicks under Wine, on a virtual
#   1024 x 768 screen with a compositing manager: the splash, the main window cut to
#   its outline, the configuration window (typed and set texts, reset with its
#   question, a text over the limit refused), generation into a chosen folder (the
#   file equals the Linux generator's for the same texts), a failed generation, a
#   second start while the first runs, and the saved texts read by the Linux
#   generator. Screenshots land in WINEROOT/wingen/*.png.
set -u
build=$1
scripts=$2
root=$3

if [ "${AMOR_WINGEN_INSIDE:-}" != 1 ]; then
  command -v xvfb-run >/dev/null && command -v xdotool >/dev/null && command -v xcompmgr >/dev/null \
    || { echo "SKIP: xvfb-run, xdotool or xcompmgr missing"; exit 77; }
  AMOR_WINGEN_INSIDE=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" sh "$0" "$@"
fi

display=$DISPLAY
AMOR_WINE_ROOT=$root
. "$scripts/wine-env.sh"
export DISPLAY="$display"

bin=$build/bin
work=$root/wingen
rm -rf "$work"
mkdir -p "$work/prog" "$work/out" "$work/linux" "$work/empty"
cp "$bin/amorbox.exe" "$work/prog/"
probe_exe=$(winepath -w "$bin/amor-wingen-probe.exe")

pids=
cm=
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null; done
  wineserver -k 2>/dev/null
  [ -z "$cm" ] || kill "$cm" 2>/dev/null
}
fail() {
  echo "FAIL: $*"
  import -window root "$work/failure.png" 2>/dev/null
  wine "$probe_exe" windows 2>/dev/null
  cleanup
  exit 1
}
probe() { wine "$probe_exe" "$@" 2>/dev/null; }
shot() { import -window root "$work/$1.png" 2>/dev/null; }
click() {
  xdotool mousemove "$1" "$2"
  sleep 0.3
  xdotool click 1
  sleep 0.3
}
# waits up to $1 seconds until the command after it succeeds
wait_for() {
  limit=$1
  shift
  end=$(( $(date +%s) + limit ))
  while ! "$@"; do
    [ "$(date +%s)" -lt "$end" ] || return 1
    sleep 0.3
  done
}
has_window() { probe windows | grep -q "$1"; }
no_window() { ! probe windows | grep -q "$1"; }
# The saved texts as the Linux generator reads them from the Windows store.
linux_texts() { "$bin/amorbox" texts --folder "$work/prog"; }
json_field() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]], end="")' "$1" "$2"; }

xcompmgr >/dev/null 2>&1 &
cm=$!
sleep 1

# Where the windows stand: centred on the 1024 x 768 screen.
MX=213; MY=135          # main window, 598 x 497
CX=34; CY=47            # configuration window, 955 x 673
MAIN="AmorboxSurface	Amorbox	$MX $MY 598 497"
CONFIG="AmorboxSurface	Amorbox	$CX $CY 955 673"
MESSAGE="AmorboxSurface		324 288 376 192"
NOTICE="AmorboxSurface		328 304 368 160"

# --- Start: the splash, then the main window with the store beside the program ----
start=$(date +%s)
wine "$work/prog/amorbox.exe" >"$work/first.out" 2>&1 &
first=$!
pids="$first"
sleep 7
shot splash-title
wait_for 90 has_window "$MAIN" || fail "the main window did not appear"
echo "main window after $(( $(date +%s) - start )) s (Wine start, splash, store)"
[ -f "$work/prog/bak.qy" ] && [ -f "$work/prog/bak.EDT" ] || fail "no store beside the program"
sleep 1
shot main
save=$(probe get 100)
case $save in *'\') ;; *) fail "the save box does not end in a backslash: $save" ;; esac

# The outline: white corners are holes that reach the window below, the heart is not.
xdotool mousemove $((MX + 4)) $((MY + 4)); sleep 0.3
hole=$(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p')
xdotool mousemove $((MX + 300)) $((MY + 250)); sleep 0.3
heart=$(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p')
[ -n "$heart" ] && [ "$hole" != "$heart" ] || fail "a click on the white corner lands on the main window ($hole)"
corner=$(convert "$work/main.png" -crop 1x1+$((MX + 4))+$((MY + 4)) -format '%[hex:p{0,0}]' info:)
[ "$corner" != FFFFFF ] || fail "the main window's white corner is drawn"

# --- Configure: typed and set texts, saved on close ------------------------------------
click $((MX + 228)) $((MY + 324))
wait_for 20 has_window "$CONFIG" || fail "the configuration window did not open"
no_window "$MAIN" || fail "the main window stayed open beside the configuration window"
sleep 1
shot config
# Typed by the keyboard at the end of the first page's box.
click $((CX + 500)) $((CY + 400))
xdotool key ctrl+End
xdotool type --delay 80 "Hi 你好"
sleep 0.5
typed=$(probe get 300)
case $typed in *'Hi 你好') ;; *) fail "typing did not reach the confession box: ...$(printf %s "$typed" | tail -c 40)" ;; esac
# Characters outside GBK and an emoji are set through the box's own message
# (xdotool cannot type them into Wine reliably).
printf '第一行\r\n二 Ünïcödé 𠀀 😀 ❤\r\n\r\n最后' > "$work/p300.txt"
printf '献花 🌹 after' > "$work/p301.txt"
printf '爱心\r\n𠀁' > "$work/p302.txt"
printf '结束语 XXX' > "$work/p303.txt"
for id in 300 301 302 303; do probe set $id "$(winepath -w "$work/p$id.txt")" || fail "cannot set box $id"; done
click $((CX + 843)) $((CY + 239))
wait_for 20 has_window "$MAIN" || fail "closing the configuration window did not bring the main window back"
linux_texts > "$work/saved.json" || fail "the Linux generator cannot open the Windows store"
for pair in confession:p300 afterFlowers:p301 heartWords:p302 closing:p303; do
  key=${pair%%:*}
  want=$(tr -d '\r' < "$work/${pair#*:}.txt")
  got=$(json_field "$work/saved.json" "$key")
  [ "$got" = "$want" ] || fail "saved $key reads back as \"$got\", not \"$want\""
done

# --- Reset asks, then refills; a text over 2,000 bytes is refused -------------------
click $((MX + 228)) $((MY + 324))
wait_for 20 has_window "$CONFIG" || fail "the configuration window did not open again"
[ "$(probe get 300 | tr -d '\r')" = "$(json_field "$work/saved.json" confession)" ] \
  || fail "the configuration window does not show the saved confession"
sleep 0.5
shot config-hint
click $((CX + 357)) $((CY + 233))
wait_for 10 has_window "$MESSAGE" || fail "reset did not ask"
sleep 0.5
shot message-question
click $((324 + 328)) $((288 + 170))
wait_for 10 no_window "$MESSAGE" || fail "the question stayed open after 好的"
"$bin/amorbox" texts --folder "$work/empty" > "$work/defaults.json"
[ "$(probe get 300 | tr -d '\r')" = "$(json_field "$work/defaults.json" confession)" ] \
  || fail "reset did not put the default confession into its box"
python3 -c 'import sys; open(sys.argv[1], "w", encoding="utf-8").write("爱" * 1000 + "a")' "$work/long.txt"
python3 -c 'import sys; open(sys.argv[1], "w", encoding="utf-8").write("爱" * 1000)' "$work/limit.txt"
probe set 303 "$(winepath -w "$work/long.txt")"
click $((CX + 843)) $((CY + 239))
wait_for 10 has_window "#32770	错误:" || fail "a closing text of 2,001 bytes was not refused"
sleep 0.5
shot too-long
xdotool key Return
wait_for 10 no_window "#32770" || fail "the error box did not close"
has_window "$CONFIG" || fail "the configuration window closed after the refusal"
linux_texts > "$work/after-refusal.json"
cmp -s "$work/saved.json" "$work/after-refusal.json" || fail "a refused text changed the store"
probe set 303 "$(winepath -w "$work/limit.txt")"
click $((CX + 843)) $((CY + 239))
wait_for 20 has_window "$MAIN" || fail "a closing text of exactly 2,000 bytes was refused"
linux_texts > "$work/saved2.json"
[ "$(json_field "$work/saved2.json" closing)" = "$(cat "$work/limit.txt")" ] || fail "the 2,000-byte text was not saved"
[ "$(json_field "$work/saved2.json" heartWords)" = "$(json_field "$work/defaults.json" heartWords)" ] \
  || fail "the reset texts were not saved"

# --- The folder chooser opens (and is cancelled); generate into a chosen folder ------
click $((MX + 399)) $((MY + 140))
wait_for 15 has_window "#32770" || fail "the folder chooser did not open"
sleep 0.5
shot folder-chooser
xdotool key Escape
wait_for 10 no_window "#32770" || fail "the folder chooser did not close"
[ "$(probe get 100)" = "$save" ] || fail "a cancelled folder chooser changed the save box"
# The folder is put into the box as the chooser would, without its backslash.
printf '%s' "$(winepath -w "$work/out")" > "$work/folder.txt"
probe set 100 "$(winepath -w "$work/folder.txt")"
gstart=$(date +%s%N)
click $((MX + 299)) $((MY + 180))
wait_for 30 has_window "$MESSAGE" || fail "no message after generating"
echo "generation and its message after $(( ($(date +%s%N) - gstart) / 1000000 )) ms"
sleep 0.5
shot message-success
case $(probe get 100) in *'\') ;; *) fail "the folder text did not get its backslash" ;; esac
[ -f "$work/out/amor.exe" ] || fail "no amor.exe in the chosen folder"
ls "$work/out" | grep -v '^amor\.exe$' && fail "generation left other files in the folder"
xdotool key Escape
wait_for 10 no_window "$MESSAGE" || fail "Esc did not close the message"
# The same texts through the Linux generator give the same file, and inspect reads them back.
"$bin/amorbox" generate --target windows --texts "$work/saved2.json" --out "$work/linux" >/dev/null \
  || fail "the Linux generator failed"
cmp -s "$work/out/amor.exe" "$work/linux/amor.exe" || fail "amor.exe differs from the Linux generator's"
"$bin/amorbox" inspect "$work/out/amor.exe" > "$work/inspected.json" || fail "inspect failed"
python3 - "$work/saved2.json" "$work/inspected.json" <<'EOF' || fail "inspect does not read the texts back"
import json, sys
a, b = (json.load(open(p)) for p in sys.argv[1:])
sys.exit(0 if a == b else 1)
EOF
# A folder that does not exist: the failure message, nothing written.
printf 'C:\\no-such-folder-amorbox\\' > "$work/folder.txt"
probe set 100 "$(winepath -w "$work/folder.txt")"
click $((MX + 299)) $((MY + 180))
wait_for 30 has_window "$MESSAGE" || fail "no message after a failed generation"
sleep 0.5
shot message-failure
click $((324 + 328)) $((288 + 170))
wait_for 10 no_window "$MESSAGE" || fail "the failure message did not close"

# --- A second generator while the first runs: the busy notice, then its end ----------
wine "$work/prog/amorbox.exe" >"$work/second.out" 2>&1 &
second=$!
pids="$first $second"
wait_for 30 has_window "$NOTICE" || fail "a second generator did not say that one is running"
sleep 0.5
shot notice-busy
click $((328 + 314)) $((304 + 135))
wait_for 15 sh -c "! kill -0 $second 2>/dev/null" || fail "the second generator did not end"
wait "$second"
code=$?
[ "$code" = 0 ] || fail "the second generator ended with $code"
has_window "$MAIN" || fail "the first generator's main window is gone"

# --- The close button ends the program ----------------------------------------------
click $((MX + 403)) $((MY + 75))
wait_for 15 sh -c "! kill -0 $first 2>/dev/null" || fail "the close button did not end the generator"
wait "$first"
code=$?
[ "$code" = 0 ] || fail "the generator ended with $code"

# --- A damaged store: the red notice after the splash, the files left, the end -------
mkdir -p "$work/damaged"
cp "$bin/amorbox.exe" "$work/damaged/"
: > "$work/damaged/bak.qy"
wine "$work/damaged/amorbox.exe" >"$work/damaged.out" 2>&1 &
third=$!
pids="$third"
wait_for 90 has_window "$NOTICE" || fail "a damaged store gave no notice"
sleep 0.5
shot notice-damaged
no_window "$MAIN" || fail "the main window opened over a damaged store"
click $((328 + 314)) $((304 + 135))
wait_for 15 sh -c "! kill -0 $third 2>/dev/null" || fail "the generator did not end after the damaged-store notice"
wait "$third"
code=$?
[ "$code" = 0 ] || fail "the generator ended with $code after the damaged-store notice"
[ ! -s "$work/damaged/bak.qy" ] && [ ! -e "$work/damaged/bak.EDT" ] || fail "the damaged store was changed"

# --- A store written by the Linux generator opens in the Windows one, and back ------
mkdir -p "$work/store-linux" "$work/store-windows"
printf '{"confession":"林 😀\\n𠀀","closing":"","heartWords":"心","afterFlowers":"花"}' > "$work/set.json"
"$bin/amorbox" texts --folder "$work/store-linux" --set "$work/set.json" || fail "Linux texts --set failed"
"$bin/amorbox" texts --folder "$work/store-linux" > "$work/l.json"
wine "$work/prog/amorbox.exe" texts --folder "$(winepath -w "$work/store-linux")" > "$work/w.json" \
  || fail "the Windows generator cannot open the Linux store"
cmp -s "$work/l.json" "$work/w.json" || fail "texts differ between the generators: $(cat "$work/w.json")"
wine "$work/prog/amorbox.exe" texts --folder "$(winepath -w "$work/store-windows")" \
  --set "$(winepath -w "$work/set.json")" || fail "Windows texts --set failed"
"$bin/amorbox" texts --folder "$work/store-windows" > "$work/l2.json" || fail "Linux cannot open the Windows store"
cmp -s "$work/l.json" "$work/l2.json" || fail "the Windows store reads differently on Linux"

# --- The command line: the same file as the Linux generator's, own picture and song too
assets=$scripts/../../media/assets/show
mkdir -p "$work/cli-windows" "$work/cli-linux"
wine "$work/prog/amorbox.exe" generate --texts "$(winepath -w "$work/set.json")" \
  --out "$(winepath -w "$work/cli-windows")" --picture "$(winepath -w "$assets/backdrop.jpg")" \
  --music "$(winepath -w "$assets/music.mp3")" >/dev/null 2>"$work/cli-windows.err" || fail "Windows generate failed"
"$bin/amorbox" generate --target windows --texts "$work/set.json" --out "$work/cli-linux" \
  --picture "$assets/backdrop.jpg" --music "$assets/music.mp3" >/dev/null 2>"$work/cli-linux.err"
cmp -s "$work/cli-windows/amor.exe" "$work/cli-linux/amor.exe" || fail "generate with own media differs from Linux"
wine "$work/prog/amorbox.exe" inspect "$(winepath -w "$work/cli-linux/amor.exe")" > "$work/inspect-w.json" \
  2> "$work/inspect-w.err" || fail "Windows inspect failed"
"$bin/amorbox" inspect "$work/cli-linux/amor.exe" > "$work/inspect-l.json" 2> "$work/inspect-l.err"
cmp -s "$work/inspect-w.json" "$work/inspect-l.json" || fail "inspect differs between the generators"
grep -q '^carried: picture, JPEG' "$work/inspect-w.err" && cmp -s "$work/inspect-w.err" "$work/inspect-l.err" \
  || fail "inspect tells the carried media differently: $(cat "$work/inspect-w.err")"
# Refusals: the same exit code and message on both sides.
python3 -c 'import json,sys; json.dump({"confession": "爱" * 1000 + "a", "closing": "", "heartWords": "", "afterFlowers": ""}, open(sys.argv[1], "w"), ensure_ascii=False)' "$work/long.json"
for args in "texts --folder STORE --set LONG" "generate --texts LONG --out OUT" "generate --texts MISSING --out OUT" "bogus"; do
  wargs=$(echo "$args" | sed "s|STORE|$(winepath -w "$work/store-windows" | sed 's/\\/\\\\/g')|; s|LONG|$(winepath -w "$work/long.json" | sed 's/\\/\\\\/g')|; s|OUT|$(winepath -w "$work/out" | sed 's/\\/\\\\/g')|; s|MISSING|none.json|")
  largs=$(echo "$args" | sed "s|STORE|$work/store-windows|; s|LONG|$work/long.json|; s|OUT|$work/out|; s|MISSING|none.json|")
  # shellcheck disable=SC2086
  wine "$work/prog/amorbox.exe" $wargs >/dev/null 2>"$work/refused-w.txt"
  wcode=$?
  # shellcheck disable=SC2086
  "$bin/amorbox" $largs >/dev/null 2>"$work/refused-l.txt"
  lcode=$?
  [ "$wcode" = "$lcode" ] && [ "$wcode" != 0 ] || fail "\"$args\" ends with $wcode on Windows, $lcode on Linux"
  case $args in
    *LONG*|bogus) cmp -s "$work/refused-w.txt" "$work/refused-l.txt" \
      || fail "\"$args\" says \"$(cat "$work/refused-w.txt")\" on Windows, \"$(cat "$work/refused-l.txt")\" on Linux" ;;
  esac
done

cleanup
echo "PASS"
