#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Packs the built tree with cpack into a scratch folder, as `--target package` does, and
# checks the package: its file name, computed library dependencies plus the GStreamer
# plugins and ffmpeg, the files a desktop needs, and that the packed program runs.
# Usage: check-deb.sh BUILD_DIR
set -eu
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

version=$("$build/bin/amorbox" --version | sed 's/^amorbox //')
cpack --config "$build/CPackConfig.cmake" -B "$tmp" >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log"; exit 1; }
deb=$tmp/amorbox_${version}_amd64.deb
[ -f "$deb" ] || { bad "no $(basename "$deb")"; ls "$tmp"; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
for need in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6multimedia6 libsodium23 \
            gstreamer1.0-plugins-base gstreamer1.0-plugins-good; do
  printf '%s\n' "$depends" | grep -q "\b$need\b" || bad "Depends lacks $need: $depends"
done
[ "$(dpkg-deb -f "$deb" Recommends)" = ffmpeg ] || bad "Recommends: $(dpkg-deb -f "$deb" Recommends)"
[ "$(dpkg-deb -f "$deb" Package)" = amorbox ] || bad "Package: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || bad "Version: $(dpkg-deb -f "$deb" Version)"

files=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in ./usr/bin/amorbox ./usr/share/man/man1/amorbox.1.gz ./usr/share/doc/amorbox/copyright \
         ./usr/share/doc/amorbox/changelog.gz ./usr/share/doc/amorbox/SOURCES.md; do
  printf '%s\n' "$files" | grep -qx "$f" || bad "the package lacks $f"
done
for pattern in '^\./usr/share/applications/[^/]*\.desktop$' '^\./usr/share/metainfo/[^/]*\.metainfo\.xml$' \
               '^\./usr/share/icons/hicolor/512x512/apps/[^/]*\.png$' '^\./usr/share/icons/hicolor/16x16/apps/[^/]*\.png$'; do
  printf '%s\n' "$files" | grep -q "$pattern" || bad "the package has no file matching $pattern"
done
# Nothing outside /usr (a stray absolute install path would land elsewhere).
outside=$(printf '%s\n' "$files" | grep -v '^\./usr/' | grep -v '^\./$' || true)
[ -z "$outside" ] || bad "files outside /usr: $outside"

dpkg-deb -x "$deb" "$tmp/root"
got=$("$tmp/root/usr/bin/amorbox" --version) || bad "the packed amorbox does not run"
[ "$got" = "amorbox $version" ] || bad "the packed amorbox says: $got"
[ $fail -eq 0 ] && echo "package OK: $(basename "$deb") ($(stat -c %s "$deb") bytes)"
exit $fail
