#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# wine-prefix.sh create|kill DIR
#   create: a fresh private Wine prefix in DIR/prefix (once per test run)
#   kill:   ends every Wine process of that prefix
set -e
what=$1
root=$2
[ -n "$root" ] || { echo "usage: wine-prefix.sh create|kill DIR" >&2; exit 2; }
AMOR_WINE_ROOT=$root
. "$(dirname "$0")/wine-env.sh"
case $what in
create)
  if [ -d "$WINEPREFIX" ]; then
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
  fi
  mkdir -p "$root" "$HOME" "$XDG_CACHE_HOME"
  printf '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig></fontconfig>\n' > "$FONTCONFIG_FILE"
  printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' > "$HOME/.asoundrc"
  wineboot -i >/dev/null 2>&1
  # Without this every hide or close of a window stalls for two seconds.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  wineserver -w
  ;;
kill)
  wineserver -k 2>/dev/null || true
  ;;
*)
  echo "usage: wine-prefix.sh create|kill DIR" >&2
  exit 2
  ;;
esac
