#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that building, running and testing Amorbox need,
# when any of them is missing. Uses sudo when not root.
set -e
PACKAGES="cmake ninja-build g++ pkg-config
qt6-base-dev qt6-multimedia-dev qt6-svg-dev libqt6opengl6-dev libgl-dev
libsodium-dev libzstd-dev libicu-dev icu-devtools libgtest-dev libgmock-dev libbenchmark-dev libxcb1-dev
fonts-noto-cjk gstreamer1.0-plugins-base gstreamer1.0-plugins-good
xvfb xauth xcompmgr imagemagick x11-apps xdotool python3
ffmpeg dpkg-dev file man-db desktop-file-utils appstream
g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 wine wine64"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq $missing
