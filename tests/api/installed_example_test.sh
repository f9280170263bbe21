#!/bin/sh
# Installs the build into a fresh prefix, builds examples/render_wav.c against it (shared through
# pkg-config, and static), and compares what each writes with "quarn-xm render" of the same song.
# Usage: installed_example_test.sh BUILD_DIR SOURCE_DIR QUARN_XM CC [CFLAGS]
set -eu
build=$1 source=$2 quarn_xm=$3 cc=$4 cflags=${5:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/quarn-installed.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" || fail "cmake --install: $(cat "$work/install.log")"
pc=$(find "$work/prefix" -name quarn-xm.pc) && [ -n "$pc" ] || fail "no quarn-xm.pc was installed"
[ -f "$work/prefix/include/quarn/xm.h" ] || fail "no quarn/xm.h was installed"
export PKG_CONFIG_PATH="$(dirname "$pc")"
libdir=$(pkg-config --variable=libdir quarn-xm)
[ -f "$libdir/libquarn-xm.a" ] || fail "no static library in $libdir"
soname=$(readelf -d "$libdir/libquarn-xm.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "libquarn-xm.so.$(pkg-config --modversion quarn-xm | cut -d. -f1)" ] || fail "SONAME is '$soname'"
# The version nodes are absolute symbols of their own; every function carries one.
others=$(nm -D --defined-only "$libdir/libquarn-xm.so" | awk '$2 != "A" {print $3}' | grep -v '^quarn_xm_' || true)
[ -z "$others" ] || fail "the shared library exports more than quarn_xm_*: $others"
unversioned=$(objdump -T "$libdir/libquarn-xm.so" | awk '/ quarn_xm_/ && !/QUARN_XM_1\.[01]/' || true)
[ -z "$unversioned" ] || fail "functions without a version node: $unversioned"

# The example, as its users build it: flags from pkg-config only, nothing from the source tree.
cp "$source/examples/render_wav.c" "$work/"
cd "$work"
# shellcheck disable=SC2046,SC2086
"$cc" -std=c99 -Wall -Wextra -Werror $cflags render_wav.c $(pkg-config --cflags --libs quarn-xm) \
    -Wl,-rpath,"$libdir" -o render_wav_shared || fail "the example does not build against the shared library"
private=$(pkg-config --static --libs-only-other --libs-only-l quarn-xm | sed 's/-lquarn-xm//')
# shellcheck disable=SC2046,SC2086
"$cc" -std=c99 $cflags render_wav.c $(pkg-config --cflags quarn-xm) "$libdir/libquarn-xm.a" $private \
    -o render_wav_static || fail "the example does not build against the static library"
ldd render_wav_static | grep -q libquarn-xm && fail "the static example still loads the shared library"

song="$source/assets/music/quarn.xm"
"$quarn_xm" render "$song" -o expected.wav >/dev/null || fail "quarn-xm render failed"
for kind in shared static; do
    ./render_wav_$kind "$song" $kind.wav >/dev/null || fail "the $kind example failed"
    cmp expected.wav $kind.wav || fail "the $kind example's WAV differs from quarn-xm render's"
done
./render_wav_shared /nonexistent.xm none.wav 2>err.txt && fail "a missing song was rendered"
grep -q "No such file" err.txt || fail "a missing song was not reported: $(cat err.txt)"
echo "installed library, header and pkg-config file build the example; its WAV equals quarn-xm render's"
