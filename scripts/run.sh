#!/usr/bin/env bash
# Installs what is missing, builds Quarn (Release) and runs the intro. JOBS limits the parallel build jobs
# (default: all cores; QUARN_JOBS is still read).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUARN_TESTS=OFF -DQUARN_BENCHMARKS=OFF >/dev/null
cmake --build build --target quarn -j"${JOBS:-${QUARN_JOBS:-$(nproc)}}"
exec build/intro/quarn
