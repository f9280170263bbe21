#!/usr/bin/env bash
# The Debian packages as a Debian 12 machine gets them: their fields and dependencies, their file lists,
# lintian's verdict, and, unpacked into a scratch root with dpkg -x, the programs, the library, the
# pkg-config file, the manual pages and the GStreamer element at work from there.
# Usage: debian_packages_test.sh BUILD-DIR MODULE.xm   (BUILD-DIR as scripts/package-deb.sh leaves it)
set -uo pipefail
build_dir=$(realpath "$1")
module=$(realpath "$2")
arch=$(dpkg --print-architecture)
# The version the build made them of, as the intro's package names it.
version=$(dpkg-deb -f "$(ls "$build_dir"/quarn_*_"$arch".deb | head -1)" Version 2>/dev/null)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

deb() { echo "$build_dir/${1}_${version}_${arch}.deb"; }
packages=(quarn libquarn-xm1 libquarn-xm-dev gstreamer1.0-quarn)
for package in "${packages[@]}"; do
    [ -f "$(deb $package)" ] || { echo "FAIL: no package $(deb $package)"; exit 1; }
done

# ---- Fields: shlibdeps found what each links; the development files go with their library's version
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
[[ $(field quarn Depends) == *libc6* && $(field quarn Depends) == *libsdl2-2.0-0* ]] ||
    fail "quarn depends on '$(field quarn Depends)', without libc6 and libsdl2"
[[ $(field quarn Depends) == *libpng16-16* ]] || fail "quarn does not depend on libpng (quarn-capture)"
[[ $(field libquarn-xm1 Depends) == *libc6* ]] || fail "libquarn-xm1 depends on '$(field libquarn-xm1 Depends)'"
[[ $(field libquarn-xm-dev Depends) == *"libquarn-xm1 (= $version)"* ]] ||
    fail "libquarn-xm-dev depends on '$(field libquarn-xm-dev Depends)'"
for needed in libgstreamer1.0-0 libgstreamer-plugins-bad1.0-0 "libquarn-xm1 (= $version)"; do
    [[ $(field gstreamer1.0-quarn Depends) == *"$needed"* ]] ||
        fail "gstreamer1.0-quarn depends on '$(field gstreamer1.0-quarn Depends)', without $needed"
done
dpkg-deb --ctrl-tarfile "$(deb libquarn-xm1)" | tar -xO ./shlibs 2>/dev/null | grep -q "^libquarn-xm 1 libquarn-xm1" ||
    fail "libquarn-xm1 has no shlibs file naming its SONAME"

# ---- File lists: exactly these regular files and links in each package
listing() { dpkg-deb -c "$(deb "$1")" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort; }
expect_files() {
    local package=$1 expected
    shift
    expected=$(printf '%s\n' "$@" | sort)
    [ "$(listing "$package")" = "$expected" ] ||
        fail "$package holds another file list:"$'\n'"$(diff <(echo "$expected") <(listing "$package"))"
}
lib=/usr/lib/$multiarch
expect_files quarn /usr/bin/quarn /usr/bin/quarn-xm /usr/bin/quarn-capture $lib/quarn/quarn-audio.so \
    /usr/share/man/man6/quarn.6.gz /usr/share/man/man1/quarn-xm.1.gz /usr/share/man/man1/quarn-capture.1.gz \
    /usr/share/bash-completion/completions/quarn-xm /usr/share/doc/quarn/copyright \
    /usr/share/doc/quarn/changelog.gz
expect_files libquarn-xm1 $lib/libquarn-xm.so.1 $lib/libquarn-xm.so.$version \
    /usr/share/doc/libquarn-xm1/copyright /usr/share/doc/libquarn-xm1/changelog.gz
expect_files libquarn-xm-dev $lib/libquarn-xm.so $lib/libquarn-xm.a $lib/pkgconfig/quarn-xm.pc \
    /usr/include/quarn/xm.h /usr/share/doc/libquarn-xm-dev/examples/render_wav.c \
    /usr/share/doc/libquarn-xm-dev/copyright /usr/share/doc/libquarn-xm-dev/changelog.gz
expect_files gstreamer1.0-quarn $lib/gstreamer-1.0/libgstquarn.so /usr/share/doc/gstreamer1.0-quarn/copyright \
    /usr/share/doc/gstreamer1.0-quarn/changelog.gz

# ---- lintian: no errors; the warnings are printed for the record
verdict=$(for package in "${packages[@]}"; do deb "$package"; done | xargs lintian --no-tag-display-limit 2>&1)
grep '^W:' <<<"$verdict" | sed 's/^/lintian warning: /'
if grep -q '^E:' <<<"$verdict"; then fail "lintian reports errors:"$'\n'"$(grep '^E:' <<<"$verdict")"; fi

# ---- Unpacked into a scratch root, as they would be installed
for package in "${packages[@]}"; do dpkg -x "$(deb $package)" "$root"; done
export LD_LIBRARY_PATH=$root$lib
run() { # what a command prints; a failure with its output when its status is not 0
    local out
    out=$("$@" 2>&1) || fail "'$*' failed: $out"
    printf '%s' "$out"
}
[[ $(run "$root/usr/bin/quarn-xm" --version) == "quarn-xm $version"* ]] || fail "quarn-xm --version"
[[ $(run "$root/usr/bin/quarn" --version) == "quarn $version (the Quarn intro)" ]] || fail "quarn --version"
[[ $(run "$root/usr/bin/quarn-capture" --version) == "quarn-capture $version (the Quarn intro)" ]] || fail "quarn-capture --version"
[[ $(run "$root/usr/bin/quarn-xm" info "$module") == *"Duration:"* ]] || fail "quarn-xm info"
# play finds its audio module in the unpacked tree, from its own folder
SDL_AUDIODRIVER=dummy run "$root/usr/bin/quarn-xm" play -q "$module" --seconds 0.05 </dev/null >/dev/null
[ "$(PKG_CONFIG_PATH=$root$lib/pkgconfig run pkg-config --modversion quarn-xm)" = "$version" ] ||
    fail "pkg-config --modversion quarn-xm"
# The example, built against the unpacked header and library through pkg-config, renders the module.
flags=$(PKG_CONFIG_PATH=$root$lib/pkgconfig pkg-config --cflags --libs quarn-xm)
# shellcheck disable=SC2086
cc -o "$root/render_wav" "$root/usr/share/doc/libquarn-xm-dev/examples/render_wav.c" $flags ||
    fail "the example does not build against the package"
if [ -x "$root/render_wav" ]; then
    run "$root/render_wav" "$module" "$root/song.wav" >/dev/null
    [ "$(head -c 4 "$root/song.wav" 2>/dev/null)" = "RIFF" ] || fail "the example wrote no WAV"
fi
for page in man6/quarn.6.gz man1/quarn-xm.1.gz man1/quarn-capture.1.gz; do
    text=$(MANWIDTH=100 man --warnings -l "$root/usr/share/man/$page" 2>&1)
    name=$(basename "$page" .gz)
    [[ $text == *"${name%.*} - "* ]] || fail "man -l $page shows no NAME line"
    grep -qi "warning" <<<"$text" && fail "man -l $page warns"
done
# GStreamer finds the element in the unpacked plugin folder alone, and with the system's elements a
# pipeline through decodebin writes the samples the unpacked quarn-xm renders.
gst_plugins=$root$lib/gstreamer-1.0
inspected=$(GST_PLUGIN_SYSTEM_PATH=$gst_plugins GST_PLUGIN_PATH="" GST_REGISTRY=$root/registry-alone.bin \
    run gst-inspect-1.0 quarnxmdec)
[[ $inspected == *"Filename                 $gst_plugins/libgstquarn.so"* ]] ||
    fail "gst-inspect-1.0 does not find quarnxmdec in the unpacked package: $inspected"
GST_PLUGIN_SYSTEM_PATH=$gst_plugins:/usr/lib/$multiarch/gstreamer-1.0 GST_PLUGIN_PATH="" \
    GST_REGISTRY=$root/registry.bin run gst-launch-1.0 -q filesrc location="$module" ! decodebin ! audioconvert ! \
    audio/x-raw,format=S16LE,rate=44100,channels=2 ! wavenc ! filesink location="$root/gst.wav" >/dev/null
run "$root/usr/bin/quarn-xm" render -q "$module" -o "$root/render.wav" >/dev/null
pcm_of() {
    python3 -c 'import sys, wave
w = wave.open(sys.argv[1]); sys.stdout.buffer.write(w.readframes(w.getnframes()))' "$1" 2>/dev/null
}
cmp -s <(pcm_of "$root/gst.wav") <(pcm_of "$root/render.wav") ||
    fail "gst-launch-1.0 through the packaged element does not write quarn-xm render's samples"
bash -c "source '$root/usr/share/bash-completion/completions/quarn-xm' && complete -p quarn-xm" >/dev/null ||
    fail "the completion file does not register quarn-xm"

[ "$failures" -eq 0 ] && echo "Debian packages: fields, files, lintian and the unpacked programs and element are as they should be"
exit $((failures > 0))
