#!/usr/bin/env bash
# Start-up time of `quarn-xm render FILE -o x.wav --seconds 0.001` beside the floor of starting any process:
# a C program of ours that only reads FILE and writes a few bytes. Runs them in turn, RUNS times each, and
# prints the median, the fastest and the slowest of each, in milliseconds.
# Usage: benchmarks/startup.sh [--build-dir DIR] [--runs N] [FILE]   (defaults: build, 200, the intro's tune)
set -euo pipefail
cd "$(dirname "$0")/.."
. benchmarks/script_options.sh
parse_script_options benchmarks/startup.sh 200 "$@"
work=$(mktemp -d "${TMPDIR:-/tmp}/quarn-startup-XXXXXX")
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/startup_floor" benchmarks/startup_floor.c


floor_times=() xm_times=() null_times=()
"$work/startup_floor" "$song" "$work/floor.out"
"$xm" render "$song" -o "$work/x.wav" --seconds 0.001 >/dev/null 2>&1 # warmed up once
for ((i = 0; i < runs; ++i)); do
    floor_times+=("$(time_once "$work/startup_floor" "$song" "$work/floor.out")")
    xm_times+=("$(time_once "$xm" render "$song" -o "$work/x.wav" --seconds 0.001)")
    null_times+=("$(time_once "$xm" render "$song" -o /dev/null --seconds 0.001)")
done

libraries=$(ldd "$xm" | grep -vc 'linux-vdso')
echo "start-up of one process, $runs runs each, in turn (ms):"
printf "%-44s %8s %8s %8s\n" "" median fastest slowest
printf "%-44s %s\n" "read the file, write a few bytes (C)" "$(printf '%s\n' "${floor_times[@]}" | summary)"
printf "%-44s %s\n" "quarn-xm render --seconds 0.001 -o x.wav" "$(printf '%s\n' "${xm_times[@]}" | summary)"
# The same render into no file: the safe write of a file (a temporary one, synced, then renamed) set apart.
printf "%-44s %s\n" "quarn-xm render --seconds 0.001 -o /dev/null" "$(printf '%s\n' "${null_times[@]}" | summary)"
echo "quarn-xm loads $libraries shared libraries at start (ldd)."
