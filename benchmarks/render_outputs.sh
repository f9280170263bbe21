#!/usr/bin/env bash
# What writing costs: `quarn-xm render` of a song's first 60 s into a new file, over an existing file (which
# is replaced, synced before the rename) and to standard output redirected to a file, side by side. Runs
# them in turn, RUNS times each, and prints the median, the fastest and the slowest, in milliseconds.
# Usage: benchmarks/render_outputs.sh [--build-dir DIR] [--runs N] [FILE]   (defaults: build, 15, the tune)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=build
runs=15
song=assets/music/quarn.xm
while [ $# -gt 0 ]; do
    case "$1" in
        --build-dir) build_dir=${2:?--build-dir needs a folder}; shift 2 ;;
        --runs) runs=${2:?--runs needs a number}; shift 2 ;;
        -*) echo "usage: benchmarks/render_outputs.sh [--build-dir DIR] [--runs N] [FILE]" >&2; exit 2 ;;
        *) song=$1; shift ;;
    esac
done
xm="$build_dir/tools/quarn-xm/quarn-xm"
[ -x "$xm" ] || { echo "benchmarks/render_outputs.sh: no $xm; build the tree first" >&2; exit 1; }
[ -r "$song" ] || { echo "benchmarks/render_outputs.sh: cannot read $song" >&2; exit 1; }
# Beside the build, not in a memory-backed /tmp: the disk's cost is what is measured.
work=$(mktemp -d "$build_dir/quarn-render-outputs-XXXXXX")
trap 'rm -rf "$work"' EXIT
seconds=60

# Microseconds of one run of the command, taken from the shell's own clock.
time_once() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1
    local end=$EPOCHREALTIME
    echo $(( (${end/./} - ${start/./}) ))
}
to_stdout() { "$xm" render "$song" --seconds $seconds -o - >"$work/piped.wav"; }

new_times=() replaced_times=() stdout_times=()
"$xm" render "$song" --seconds $seconds -o "$work/replaced.wav" >/dev/null # warmed up, and there to replace
for ((i = 0; i < runs; ++i)); do
    rm -f "$work/new.wav"
    new_times+=("$(time_once "$xm" render "$song" --seconds $seconds -o "$work/new.wav")")
    replaced_times+=("$(time_once "$xm" render "$song" --seconds $seconds -o "$work/replaced.wav")")
    stdout_times+=("$(time_once to_stdout)")
done

# median fastest slowest, in milliseconds with two decimals
summary() {
    sort -n | awk '{ t[NR] = $1 } END {
        m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
        printf "%8.2f %8.2f %8.2f", m / 1000, t[1] / 1000, t[NR] / 1000 }'
}
echo "render of the first $seconds s of $song ($(stat -c %s "$work/new.wav") bytes), $runs runs each, in turn (ms):"
printf "%-40s %8s %8s %8s\n" "" median fastest slowest
printf "%-40s %s\n" "render -o new.wav" "$(printf '%s\n' "${new_times[@]}" | summary)"
printf "%-40s %s\n" "render -o existing.wav (replaced)" "$(printf '%s\n' "${replaced_times[@]}" | summary)"
printf "%-40s %s\n" "render -o - > file" "$(printf '%s\n' "${stdout_times[@]}" | summary)"
