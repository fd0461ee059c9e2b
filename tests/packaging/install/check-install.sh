#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a scratch root as the package does (prefix /usr) and checks it:
#   - desktop-file-validate and appstreamcli pass; the AppStream id, its launchable and
#     the desktop entry's name agree, and the newest AppStream release and changelog
#     entry are the program's version;
#   - the entry's icon exists in hicolor at every size, as a PNG of that size;
#   - the man page formats without warnings and names every command and option that
#     `amorbox --help` lists.
# Usage: check-install.sh BUILD_DIR
set -eu
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
share=$root/usr/share
amorbox=$root/usr/bin/amorbox
[ -x "$amorbox" ] || bad "no /usr/bin/amorbox"

set -- "$share"/applications/*.desktop
[ $# -eq 1 ] && [ -f "$1" ] || { bad "expected one desktop entry, found: $*"; exit 1; }
desktop=$1
id=$(basename "$desktop" .desktop)
desktop-file-validate "$desktop" || bad "desktop-file-validate $desktop"

metainfo=$share/metainfo/$id.metainfo.xml
[ -f "$metainfo" ] || bad "no $metainfo"
appstreamcli validate --no-net "$metainfo" || bad "appstreamcli validate $metainfo"
appstreamcli validate-tree --no-net "$root/usr" >/dev/null 2>&1 || {
  appstreamcli validate-tree --no-net "$root/usr"; bad "appstreamcli validate-tree"; }
grep -q "<id>$id</id>" "$metainfo" || bad "AppStream id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || bad "launchable is not $id.desktop"
release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -1)
version=$("$amorbox" --version | sed 's/^amorbox //')
[ "$release" = "$version" ] || bad "newest AppStream release $release, program version $version"
changelog=$(gzip -dc "$share/doc/amorbox/changelog.gz" | sed -n '1s/^amorbox (\([^)]*\)).*/\1/p')
[ "$changelog" = "$version" ] || bad "newest changelog entry $changelog, program version $version"

icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in 16 22 24 32 48 64 128 256 512; do
  png=$share/icons/hicolor/${size}x$size/apps/$icon.png
  if [ ! -f "$png" ]; then bad "no icon $png"; continue; fi
  got=$(identify -format '%m %wx%h' "$png")
  [ "$got" = "PNG ${size}x$size" ] || bad "$png is $got"
done

man=$share/man/man1/amorbox.1.gz
[ -f "$man" ] || bad "no $man"
warnings=$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$man" 2>&1 >/dev/null)
[ -z "$warnings" ] || bad "man page warnings: $warnings"
page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$man" 2>/dev/null | col -bx)
help=$("$amorbox" --help)
commands=$(printf '%s\n' "$help" | sed -n 's/^  \([a-z][a-z-]*\)\( .*\)\{0,1\}$/\1/p')
[ -n "$commands" ] || bad "no commands found in amorbox --help"
for c in $commands; do
  printf '%s\n' "$page" | grep -q "amorbox $c\b" || bad "man page lacks the command $c"
done
for o in $(printf '%s\n' "$help" | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  printf '%s\n' "$page" | grep -q -- "$o\b" || bad "man page lacks the option $o"
done
for d in copyright SOURCES.md licenses/OFL-1.1.txt licenses/Apache-2.0.txt licenses/MIT-FluidR3.txt; do
  [ -f "$share/doc/amorbox/$d" ] || bad "no /usr/share/doc/amorbox/$d"
done
[ $fail -eq 0 ] && echo "installed tree OK: $id"
exit $fail
