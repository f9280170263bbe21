#!/usr/bin/env bash
# Builds the Debian packages of Quarn: a Release build installed under /usr in its own folder (build-deb,
# or BUILD_DIR), then one .deb per install component (quarn, libquarn-xm1, libquarn-xm-dev and, where
# GStreamer's development files are, gstreamer1.0-quarn) beside it.
# Install them with: sudo apt-get install ./build-deb/*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh package
build_dir=${BUILD_DIR:-build-deb}
jobs=${JOBS:-${QUARN_JOBS:-$(nproc)}}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DQUARN_TESTS=OFF \
    -DQUARN_BENCHMARKS=OFF >/dev/null
cmake --build "$build_dir" -j"$jobs"
rm -f "$build_dir"/*.deb
(cd "$build_dir" && cpack -G DEB >/dev/null)
ls "$build_dir"/*.deb
