#!/usr/bin/env bash
# Installs what is missing, builds quarn-capture and records the intro to an H.264/AAC video.
# Usage: scripts/capture-video.sh [OUT.mp4] [SECONDS] (default quarn.mp4, 60 seconds)
set -euo pipefail
out=$(realpath -m -- "${1:-quarn.mp4}")
seconds=${2:-60}
cd "$(dirname "$0")/.."
scripts/install-deps.sh capture
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUARN_TESTS=OFF -DQUARN_BENCHMARKS=OFF >/dev/null
cmake --build build --target quarn-capture -j"$(nproc)"
build/tools/quarn-capture/quarn-capture --seconds "$seconds" --mp4 "$out"
echo "Wrote $out"
