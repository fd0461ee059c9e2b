#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the self-contained Linux show image: the bundled show, the libraries and
# plugins it loads, packed behind the static launcher.
#
# usage: make-image.sh SHOW LAUNCHER PACK PLACEHOLDER_TOOL QT_PLUGINS GST_PLUGINS WORK OUT
#
# Layout of the bundle (unpacked into the user's cache):
#   amor-show, qt.conf, fonts.conf
#   lib/        libraries the show always takes from here
#   fallback/   libraries every desktop has (X11/xcb, OpenGL dispatch, expat): the
#               system's are used, these only where the system has none
#   plugins/    the Qt plugins the show loads
#   gstreamer/  the GStreamer elements the music needs
# Fails when anything in it needs a newer glibc (2.35, Ubuntu 22.04) or C++
# runtime (GCC 12) than the oldest system it runs on, or when the image does not
# hold the content placeholder exactly once.
set -eu

show=$1 launcher=$2 pack=$3 placeholder_tool=$4 qt_plugins=$5 gst_plugins=$6 work=$7 out=$8

# What the show takes from the system and never carries.
is_system() {
    case "$1" in
    ld-linux*.so* | libc.so.* | libm.so.* | libdl.so.* | librt.so.* | libpthread.so.* | libresolv.so.* \
        | libutil.so.* | libanl.so.* | libmvec.so.* | libstdc++.so.* | libgcc_s.so.*) return 0 ;;
    esac
    return 1
}
# What every desktop has: taken from the system when present, carried for one
# that has none (a bare container).
is_desktop() {
    case "$1" in
    libX*.so.* | libxcb*.so.* | libICE.so.* | libSM.so.* | libGL.so.* | libGLX.so.* | libEGL.so.* \
        | libOpenGL.so.* | libGLdispatch.so.* | libexpat.so.*) return 0 ;;
    esac
    return 1
}

stage=$work/stage
rm -rf "$work"
mkdir -p "$stage/lib" "$stage/fallback" "$stage/plugins" "$stage/gstreamer"

cp "$show" "$stage/amor-show"
# Qt looks for its plugins beside the program, never in the system's Qt.
printf '[Paths]\nPrefix = .\nPlugins = plugins\nLibraries = lib\n' > "$stage/qt.conf"
# For a system without a font configuration: the show carries its own faces.
cat > "$stage/fonts.conf" <<'EOF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <cachedir prefix="xdg">fontconfig</cachedir>
</fontconfig>
EOF

# The Qt plugins the show loads: the X11 platform, the picture formats of its
# media (GIF, JPEG; PNG is built in) and the GStreamer media backend.
for p in platforms/libqxcb.so imageformats/libqgif.so imageformats/libqjpeg.so \
    multimedia/libgstreamermediaplugin.so; do
    mkdir -p "$stage/plugins/$(dirname "$p")"
    cp "$qt_plugins/$p" "$stage/plugins/$p"
done
# The GStreamer elements for an MP3 (and WAVE) file played to the sound server:
# source, type finding, decoding bins, ID3 tags, MP3 parsing and decoding, WAVE,
# conversion, volume, the automatic sink and the PulseAudio sink (PipeWire
# desktops speak its protocol too).
for p in coreelements typefindfunctions playback app id3demux audioparsers mpg123 wavparse \
    audioconvert audioresample volume autodetect pulseaudio videoconvertscale; do
    cp "$gst_plugins/libgst$p.so" "$stage/gstreamer/"
done

# Every library these need, found the way the loader finds them here.
needed() { # FILE... -> resolved paths of everything they load
    for f in "$@"; do
        LD_LIBRARY_PATH= ldd "$f" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }
                                        $2 == "=>" && $3 == "not" { print "MISSING:" $1 }'
    done | sort -u
}
roots=$(find "$stage" -type f \( -name '*.so' -o -name amor-show \))
for path in $(needed $roots); do
    case "$path" in MISSING:*) echo "make-image: ${path#MISSING:} not found" >&2; exit 1 ;; esac
    name=$(basename "$path")
    is_system "$name" && continue
    if is_desktop "$name"; then dest=fallback; else dest=lib; fi
    cp -L "$path" "$stage/$dest/$name"
done
# What the desktop libraries need goes with them: the system's copies are used
# together, or the carried ones.
for path in $(needed "$stage"/fallback/*); do
    name=$(basename "$path")
    is_system "$name" && continue
    if [ -f "$stage/lib/$name" ]; then mv "$stage/lib/$name" "$stage/fallback/$name"; fi
    [ -f "$stage/fallback/$name" ] || cp -L "$path" "$stage/fallback/$name"
done

# ICU's data: of its 31 MB the show needs only the GB18030 converter its texts
# are written in (the converter, the alias table and the root resources they
# rest on). Rebuild the data library with just those, under the same name.
for icudata in "$stage"/lib/libicudata.so.*; do
    [ -f "$icudata" ] || continue
    version=${icudata##*.so.}
    name=icudt${version}l
    icu=$work/icu
    mkdir -p "$icu/items" "$icu/small"
    sym=$(readelf -sW "$icudata" | awk -v n="icudt${version}_dat" '$8 == n { print $2, $3 }')
    addr=$((0x${sym% *})); size=$((${sym#* }))
    sect=$(readelf -SW "$icudata" | awk '{ for (i = 1; i < NF; i++) if ($i == ".rodata") print $(i + 2), $(i + 3) }')
    offset=$((addr - 0x${sect% *} + 0x${sect#* }))
    tail -c +$((offset + 1)) "$icudata" | head -c "$size" > "$icu/$name.dat"
    printf '%s\n' cnvalias.icu gb18030.cnv res_index.res root.res pool.res > "$icu/keep.txt"
    icupkg -x "$icu/keep.txt" -d "$icu/items" "$icu/$name.dat"
    icupkg -tl -s "$icu/items" -a "$icu/keep.txt" new "$icu/small/$name.dat"
    genccode -a gcc -e "icudt${version}" -d "$icu/small" "$icu/small/$name.dat" > /dev/null
    cc -shared -nostdlib -Wl,-soname,"$(basename "$icudata")" -Wl,-z,noexecstack \
        -o "$icudata" "$icu/small/${name}_dat.S"
done

# Symbol versions: glibc 2.35 and the C++ runtime of GCC 12 at most. The carried
# copies of desktop libraries only run where the system lacks them (never on a
# desktop); they are checked too, except libexpat, which Debian 12 builds with
# glibc 2.36's arc4random.
too_new=$(for f in $(find "$stage" -type f \( -name '*.so*' -o -name amor-show \)); do
    case "$(basename "$f")" in libexpat.so.*) continue ;; esac
    objdump -T "$f" | awk -v f="${f#"$stage"/}" '/\*UND\*/ {
        for (i = 1; i <= NF; i++) if ($i ~ /^\(?(GLIBC|GLIBCXX|CXXABI|GCC)_[0-9.]+\)?$/) {
            v = $i; gsub(/[()]/, "", v); split(v, a, "_"); n = split(a[2], d, ".")
            bad = (a[1] == "GLIBC" && (d[1] > 2 || d[2] > 35)) ||
                  (a[1] == "GLIBCXX" && (d[1] > 3 || d[2] > 4 || d[3] > 30)) ||
                  (a[1] == "CXXABI" && (d[1] > 1 || d[2] > 3 || d[3] > 13)) ||
                  (a[1] == "GCC" && d[1] > 12)
            if (bad) print f ": " v " " $NF
        } }'
done | sort -u)
if [ -n "$too_new" ]; then
    echo "make-image: these need a newer system than glibc 2.35 / GCC 12:" >&2
    echo "$too_new" >&2
    exit 1
fi

unpacked=$("$pack" payload "$stage" "$work/payload.zst")
hash=$(sha256sum "$work/payload.zst" | cut -c1-24)
"$pack" image "$launcher" "$work/payload.zst" "$hash" "$unpacked" "$work/image"
"$placeholder_tool" --check "$work/image"
mv "$work/image" "$out"
echo "make-image: $(stat -c %s "$out") bytes ($unpacked unpacked), bundle $hash"
