#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Fetches Debian's own source package of libsodium (with Debian's patches applied)
# into DIR/libsodium, once, for the Windows build. apt checks the package against
# Debian's archive keys; a private list folder under DIR leaves the system's apt
# sources and lists untouched.
#   scripts/fetch-sources.sh DIR
set -e
dir=$1
[ -n "$dir" ] || { echo "usage: $0 DIR" >&2; exit 2; }
[ -f "$dir/libsodium/src/libsodium/include/sodium.h" ] && exit 0
mkdir -p "$dir/apt/parts" "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial" "$dir/download"
# The suites the machine's own apt sources name (bookworm and its security updates).
cat > "$dir/apt/parts/debian-src.sources" <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
dir=$(cd "$dir" && pwd)
set -- -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$dir/apt/parts" \
  -o Dir::State::Lists="$dir/apt/lists" -o Dir::Cache="$dir/apt/cache" -o Dir::Etc::Preferences=/dev/null \
  -o Dir::Etc::PreferencesParts=/dev/null -o APT::Sandbox::User=root
echo "Fetching Debian's libsodium source package"
apt-get "$@" -qq update
(cd "$dir/download" && rm -rf ./* && apt-get "$@" -qq source --download-only libsodium)
rm -rf "$dir/libsodium.tmp"
# (apt has checked the files against Debian's signed index; dpkg-source checks
# them again, and says it lacks the uploader's key, which is not needed here.)
dpkg-source -q -x "$dir"/download/libsodium_*.dsc "$dir/libsodium.tmp" >"$dir/dpkg-source.log" 2>&1 ||
  { cat "$dir/dpkg-source.log" >&2; exit 1; }
rm -rf "$dir/libsodium"
mv "$dir/libsodium.tmp" "$dir/libsodium"
