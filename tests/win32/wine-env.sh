# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the Wine test scripts: the environment of a private Wine prefix in
# $AMOR_WINE_ROOT (made by wine-prefix.sh). Wine sees no font of this machine (an empty font
# configuration), so the carried fonts must do; sound goes to ALSA's null device.

export WINEPREFIX="$AMOR_WINE_ROOT/prefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
export FONTCONFIG_FILE="$AMOR_WINE_ROOT/fonts.conf"
export HOME="$AMOR_WINE_ROOT/home"
export XDG_CACHE_HOME="$AMOR_WINE_ROOT/cache"
unset DISPLAY WAYLAND_DISPLAY
