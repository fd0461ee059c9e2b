#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts amorbox as a new user would (fresh HOME with a Desktop folder, fresh
# program folder) on a virtual X screen, waits out the splash, clicks
# "生成告白宝盒" with xdotool where it is on the screen, and checks that a working
# amor.exe lies on that desktop.
# usage: click_generate.sh AMORBOX AMOR_SHOW
set -eu

if [ "${1:-}" = "--inside" ]; then
    work=$2
    app=$work/app/amorbox
    show=$work/app/amor-show
    desktop=$work/home/Desktop
    HOME=$work/home QT_QPA_PLATFORM=xcb "$app" >"$work/amorbox.log" 2>&1 &
    pid=$!
    trap 'kill $pid 2>/dev/null || true' EXIT

    # The main window (title "Amorbox") appears once the splash is over.
    win=""
    for _ in $(seq 1 120); do
        win=$(xdotool search --onlyvisible --name '^Amorbox$' 2>/dev/null | head -n 1 || true)
        [ -n "$win" ] && break
        sleep 0.5
    done
    if [ -z "$win" ]; then
        echo "FAIL: the main window did not appear"; cat "$work/amorbox.log"; exit 1
    fi
    eval "$(xdotool getwindowgeometry --shell "$win")"
    echo "main window at $X,$Y (${WIDTH}x$HEIGHT)"
    # The window is cut to its picture: its white top-left corner is a hole that
    # the pointer sees through, the grass in the middle is the window.
    under() {
        xdotool mousemove "$1" "$2"
        sleep 0.2
        xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p'
    }
    corner=$(under $((X + 4)) $((Y + 4)))
    middle=$(under $((X + 300)) $((Y + 250)))
    if [ "$middle" != "$win" ] || [ "$corner" = "$win" ]; then
        echo "FAIL: outline not cut (corner: $corner, middle: $middle, window: $win)"; exit 1
    fi
    # The recipient's computer (下拉框_对方电脑 at 154,168, 98x24): Linux, so that
    # the written program runs here.
    xdotool mousemove $((X + 154 + 49)) $((Y + 168 + 12))
    sleep 0.3
    xdotool click 1
    sleep 0.5
    xdotool key Down Return
    sleep 0.3
    # 图形按钮_生成表白软件 lies at 256,168 (87x24) in the window.
    xdotool mousemove $((X + 256 + 43)) $((Y + 168 + 12))
    sleep 0.3
    xdotool click 1

    for _ in $(seq 1 60); do
        [ -f "$desktop/amor.exe" ] && break
        sleep 0.5
    done
    if [ ! -f "$desktop/amor.exe" ]; then
        echo "FAIL: no amor.exe on the desktop"; ls -la "$desktop"; cat "$work/amorbox.log"; exit 1
    fi
    sleep 1
    [ -x "$desktop/amor.exe" ] || { echo "FAIL: amor.exe is not executable"; exit 1; }
    want=$(stat -c %s "$show"); got=$(stat -c %s "$desktop/amor.exe")
    [ "$want" = "$got" ] || { echo "FAIL: amor.exe has $got bytes, the show $want"; exit 1; }
    # Only the text block differs from the show as built.
    changed=$(cmp -l "$show" "$desktop/amor.exe" | wc -l || true)
    if [ "$changed" -eq 0 ] || [ "$changed" -gt 19340 ]; then
        echo "FAIL: $changed bytes differ from the show as built"; exit 1
    fi
    # The block carries the texts: the first line of the default confession.
    line=$(printf '我愿是黑夜里的一盏明灯' | iconv -f UTF-8 -t GB18030)
    if ! grep -aqF "$line" "$desktop/amor.exe"; then
        echo "FAIL: the confession is not inside amor.exe"; exit 1
    fi
    kill $pid 2>/dev/null || true

    # The show starts and keeps running.
    HOME=$work/home "$desktop/amor.exe" >"$work/show.log" 2>&1 &
    spid=$!
    sleep 5
    if ! kill -0 $spid 2>/dev/null; then
        echo "FAIL: amor.exe ended early"; cat "$work/show.log"; exit 1
    fi
    kill $spid 2>/dev/null || true
    echo "PASS: amor.exe written ($got bytes, $changed bytes of text) and running"
    exit 0
fi

amorbox=$1
show=$2
for tool in Xvfb xdotool; do
    if ! command -v $tool >/dev/null 2>&1; then
        echo "SKIP: $tool is missing (install the xvfb and xdotool packages)"; exit 77
    fi
done
work=$(mktemp -d)
xpid=""
trap '[ -n "$xpid" ] && kill $xpid 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/home/Desktop" "$work/app"
cp "$amorbox" "$work/app/amorbox"
cp "$show" "$work/app/amor-show"
# The X server picks a free display itself and tells its number (-displayfd), so
# other X servers starting at the same time cannot take it from under the test.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xpid=$!
i=0
while [ ! -s "$work/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
DISPLAY=:$(cat "$work/display") sh "$0" --inside "$work"
