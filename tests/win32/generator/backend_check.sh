#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# backend_check.sh BUILD SCRIPTS WINEROOT: runs amor-wingen-check.exe under Wine in an
# empty scratch folder of the test prefix.
set -u
build=$1
scripts=$2
root=$3
work=$root/wingen-backend
rm -rf "$work"
mkdir -p "$work"
AMOR_WINE_ROOT=$root
. "$scripts/wine-env.sh"
exec sh "$scripts/wine-run.sh" "$root" "$build/bin/amor-wingen-check.exe" "$(winepath -w "$work")"
