#!/usr/bin/env bash
# Installs what is missing, builds Quarn (Release) and installs the intro, quarn-xm and quarn-capture into
# PREFIX/bin (PREFIX defaults to ~/.local). JOBS limits the parallel build jobs (default: all cores).
# Usage: [PREFIX=DIR] [JOBS=N] scripts/install.sh
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=${PREFIX:-$HOME/.local}
jobs=${JOBS:-$(nproc)}
scripts/install-deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUARN_TESTS=OFF -DQUARN_BENCHMARKS=OFF >/dev/null
cmake --build build --target quarn quarn-xm quarn-capture -j"$jobs"
cmake --install build --prefix "$prefix"
echo "Installed quarn, quarn-xm and quarn-capture into $prefix/bin"
