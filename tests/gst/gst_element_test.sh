#!/usr/bin/env bash
# quarnxmdec as GStreamer users meet it, one group of cases per mode; each compares with quarn-xm.
#   inspect   gst-inspect-1.0 finds the element, its caps, rank and properties
#   render    pipelines write the samples quarn-xm render writes, with and without the properties
#   seek      a seek by time lands on the frames of render --seek, and the position says so
#   damaged   a damaged module makes the pipeline post the loader's reason, never a crash
#   together  two pipelines in one process play two songs at once, each as its own render
# Usage: gst_element_test.sh MODE QUARN_XM GST_PIPELINES MODULE.xm   (GST_PLUGIN_PATH finds the element)
set -uo pipefail
mode=$1 quarn_xm=$2 pipelines=$3 module=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/quarn-gst.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
frame_ns=22676 # one frame at 44 100 Hz, rounded up
raw_format="audio/x-raw,format=S16LE,rate=44100,channels=2"

# The PCM data of a WAV file, whatever chunks its header holds.
pcm_of() {
    python3 -c 'import sys, wave
w = wave.open(sys.argv[1]); sys.stdout.buffer.write(w.readframes(w.getnframes()))' "$1"
}
# A copy of the module changed by a Python statement on its bytes, data.
changed_module() {
    python3 - "$module" "$1" "$2" <<'PY'
import sys
source, target, change = sys.argv[1:]
data = bytearray(open(source, "rb").read())
exec(change)
open(target, "wb").write(data)
PY
}

case "$mode" in
inspect)
    out=$(gst-inspect-1.0 quarnxmdec 2>&1) || fail "gst-inspect-1.0 does not find quarnxmdec: $out"
    for want in "Rank                     primary" "audio/x-mod" "type: xm" "S16LE" "F32LE" "Codec/Decoder/Audio" \
        "gain " "muted-channels" "num-loops"; do
        [[ $out == *"$want"* ]] || fail "gst-inspect-1.0 quarnxmdec does not show '$want'"
    done
    [[ $(gst-inspect-1.0 2>&1) == *"quarnxmdec: Quarn XM module decoder"* ]] || fail "gst-inspect-1.0 does not list quarnxmdec"
    ;;
render)
    # decoder part of the pipeline | quarn-xm render options
    cases=("decodebin|"
        "quarnxmdec num-loops=1 gain=-6.5 muted-channels=5|--repeat 1 --gain -6.5 --mute 1,3"
        "quarnxmdec muted-channels=0xffffffff gain=24|--mute 1-8 --gain 24")
    for row in "${cases[@]}"; do
        IFS='|' read -r decoder options <<<"$row"
        # shellcheck disable=SC2086
        "$quarn_xm" render "$module" $options -q -o "$work/expected.wav" || fail "quarn-xm render $options failed"
        # shellcheck disable=SC2086
        out=$(gst-launch-1.0 -q filesrc location="$module" ! $decoder ! audioconvert ! $raw_format ! wavenc ! \
            filesink location="$work/played.wav" 2>&1) || fail "[$decoder] gst-launch-1.0 failed: $out"
        if ! cmp -s <(pcm_of "$work/expected.wav") <(pcm_of "$work/played.wav"); then
            fail "[$decoder] the pipeline's samples are not those of quarn-xm render $options"
        fi
    done
    ;;
seek)
    for seconds in 0.5 12.345 75 139.9; do
        "$quarn_xm" render "$module" --seek "$seconds" -q -o "$work/expected.raw" || fail "render --seek $seconds"
        out=$("$pipelines" --seek "$seconds" "$module" "$work/played.raw" 2>&1) || fail "[$seconds s] $out"
        cmp -s "$work/expected.raw" "$work/played.raw" || fail "[$seconds s] the seek lands elsewhere than --seek"
        position=$(sed -n 's/.*position \([0-9]*\) ns.*/\1/p' <<<"$out")
        target=$(python3 -c "print(round($seconds * 1e9))")
        [[ -n $position ]] && ((position > target - frame_ns && position < target + frame_ns)) ||
            fail "[$seconds s] the position after the seek is '$position' ns: $out"
    done
    ;;
damaged)
    # what is damaged | the change to the module's bytes
    cases=("cut in its header|del data[50:]"
        "cut in its song header|del data[100:]"
        "cut in its first pattern|del data[400:]"
        "no channels|data[68:70] = bytes(2)"
        "a header longer than the file|data[60:64] = (1 << 30).to_bytes(4, 'little')")
    for row in "${cases[@]}"; do
        IFS='|' read -r name change <<<"$row"
        changed_module "$work/damaged.xm" "$change"
        reason=$("$quarn_xm" info "$work/damaged.xm" 2>&1 >/dev/null | sed -n 's/.* accepts: //p')
        [[ -n $reason ]] || { fail "[$name] quarn-xm info gives no reason to compare"; continue; }
        out=$(gst-launch-1.0 filesrc location="$work/damaged.xm" ! decodebin ! audioconvert ! fakesink 2>&1)
        status=$?
        [ "$status" -eq 1 ] || fail "[$name] gst-launch-1.0 ended with status $status (1 is an error, above 128 a crash)"
        grep -q "^ERROR: from element .*quarnxmdec0: $reason\$" <<<"$out" ||
            fail "[$name] the pipeline does not post the loader's reason '$reason':"$'\n'"$out"
    done
    ;;
together)
    cp "$module" "$work/a.xm"
    # A second, shorter song of its own title: the song length (offset 64) cut to 2 orders.
    changed_module "$work/b.xm" "data[64:66] = (2).to_bytes(2, 'little'); data[17:37] = b'Second'.ljust(20, b' ')"
    for song in a b; do "$quarn_xm" render "$work/$song.xm" -q -o "$work/$song.expected.raw" || fail "render $song"; done
    out=$("$pipelines" "$work/a.xm" "$work/a.raw" "$work/b.xm" "$work/b.raw" 2>&1) || fail "the pipelines failed: $out"
    for song in a b; do
        cmp -s "$work/$song.expected.raw" "$work/$song.raw" || fail "song $song is not as quarn-xm renders it alone"
    done
    n=1
    for song in a b; do
        title=$("$quarn_xm" info "$work/$song.xm" | sed -n 's/^Title: *//p')
        frames=$(($(stat -c %s "$work/$song.expected.raw") / 4))
        duration=$(python3 -c "print($frames * 10**9 // 44100)")
        [[ $out == *"song $n: title $title, duration $duration ns"* ]] ||
            fail "song $song should say title '$title' and duration $duration ns: $out"
        n=$((n + 1))
    done
    ;;
*)
    echo "usage: gst_element_test.sh inspect|render|seek|damaged|together QUARN_XM GST_PIPELINES MODULE.xm" >&2
    exit 2
    ;;
esac
[ "$failures" -eq 0 ] && echo "quarnxmdec $mode: as quarn-xm"
exit $((failures > 0))
