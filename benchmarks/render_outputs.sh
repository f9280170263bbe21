#!/usr/bin/env bash
# What writing costs: `quarn-xm render` of a song's first 60 s into a new file, over an existing file (which
# is replaced, synced before the rename) and to standard output redirected to a file, side by side. Runs
# them in turn, RUNS times each, and prints the median, the fastest and the slowest, in milliseconds.
# Usage: benchmarks/render_outputs.sh [--build-dir DIR] [--runs N] [FILE]   (defaults: build, 15, the tune)
set -euo pipefail
cd "$(dirname "$0")/.."
. benchmarks/script_options.sh
parse_script_options benchmarks/render_outputs.sh 15 "$@"
# Beside the build, not in a memory-backed /tmp: the disk's cost is what is measured.
work=$(mktemp -d "$build_dir/quarn-render-outputs-XXXXXX")
trap 'rm -rf "$work"' EXIT
seconds=60

to_stdout() { "$xm" render "$song" --seconds $seconds -o - >"$work/piped.wav"; }

new_times=() replaced_times=() stdout_times=()
"$xm" render "$song" --seconds $seconds -o "$work/replaced.wav" >/dev/null # warmed up, and there to replace
for ((i = 0; i < runs; ++i)); do
    rm -f "$work/new.wav"
    new_times+=("$(time_once "$xm" render "$song" --seconds $seconds -o "$work/new.wav")")
    replaced_times+=("$(time_once "$xm" render "$song" --seconds $seconds -o "$work/replaced.wav")")
    stdout_times+=("$(time_once to_stdout)")
done

echo "render of the first $seconds s of $song ($(stat -c %s "$work/new.wav") bytes), $runs runs each, in turn (ms):"
printf "%-40s %8s %8s %8s\n" "" median fastest slowest
printf "%-40s %s\n" "render -o new.wav" "$(printf '%s\n' "${new_times[@]}" | summary)"
printf "%-40s %s\n" "render -o existing.wav (replaced)" "$(printf '%s\n' "${replaced_times[@]}" | summary)"
printf "%-40s %s\n" "render -o - > file" "$(printf '%s\n' "${stdout_times[@]}" | summary)"
