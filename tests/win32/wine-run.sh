#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# wine-run.sh DIR PROGRAM.exe ARGS...   runs a Windows program in the prefix in DIR
# (no display), waits for it and passes its exit code on.
root=$1
shift
AMOR_WINE_ROOT=$root
. "$(dirname "$0")/wine-env.sh"
wine "$@"
code=$?
wineserver -w
exit $code
