#!/bin/sh
# The gapless example plays two songs through SDL's disk audio driver: the file it writes begins with the
# first song's render and goes straight on with the second's, no frame missing or repeated between them.
# Usage: gapless_example_test.sh GAPLESS_SDL QUARN_XM SOURCE_DIR
set -eu
player=$1 quarn_xm=$2 source=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/quarn-gapless.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Two short songs: the tune from two start orders, each once through to its end.
cp "$source/assets/music/quarn.xm" "$work/a.xm"
"$quarn_xm" render "$work/a.xm" -o "$work/a.raw" >/dev/null
python3 - "$source" "$work" <<'PY'
import sys
source, work = sys.argv[1:]
data = bytearray(open(source + "/assets/music/quarn.xm", "rb").read())
# Song length (offset 64) cut to 2 orders: a second, shorter song from the same patterns.
data[64:66] = (2).to_bytes(2, "little")
open(work + "/b.xm", "wb").write(data)
PY
"$quarn_xm" render "$work/b.xm" -o "$work/b.raw" >/dev/null
cat "$work/a.raw" "$work/b.raw" > "$work/expected.raw"

# A millisecond per buffer: some 25 times real time, with seconds for the next song to load meanwhile.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/played.raw" SDL_DISKAUDIODELAY=1 \
    "$player" "$work/a.xm" "$work/b.xm" > "$work/out.txt" 2>&1 || fail "the example failed: $(cat "$work/out.txt")"
# SDL's disk driver writes silence of its own while the device is still paused: the two songs are looked
# for where the first sounding frame of the first one is heard.
python3 - "$work/expected.raw" "$work/played.raw" <<'PY' || fail "the played sound is not the two renders back to back"
import sys
expected = open(sys.argv[1], "rb").read()
played = open(sys.argv[2], "rb").read()
first = next(i for i, b in enumerate(expected) if b) // 4 * 4
at = played.find(expected[first:first + 4096])
offset = at - first
if at < 0 or offset < 0 or offset % 4 or played[offset:offset + len(expected)] != expected:
    sys.exit("played %d bytes; the songs %s" % (len(played), "not found" if at < 0 else "differ at offset %d" % offset))
PY
size=$(stat -c %s "$work/expected.raw")
echo "the two songs played back to back: $size bytes, as rendered"
