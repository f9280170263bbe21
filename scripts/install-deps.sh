#!/usr/bin/env bash
# Installs the Debian packages Quarn builds, runs and tests with; does nothing when all are present.
# Usage: scripts/install-deps.sh [run|capture|kit|web|gst|package|test]
set -euo pipefail
mode=${1:-test}
packages=(g++ cmake make pkg-config help2man libsdl2-dev libpng-dev libcli11-dev nlohmann-json3-dev libsndfile1-dev
          libsamplerate0-dev)
# The GStreamer element: its base classes to build on, and the elements and tools that play it.
gst=(libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev gstreamer1.0-tools
     gstreamer1.0-plugins-base gstreamer1.0-plugins-good)
case "$mode" in
    run) ;;
    capture) packages+=(ffmpeg) ;;
    kit) packages+=(libimagequant-dev libgdk-pixbuf-2.0-dev) ;;
    web) packages=(cmake make pkg-config emscripten python3) ;;
    gst) packages+=("${gst[@]}") ;;
    package) packages+=(libimagequant-dev libgdk-pixbuf-2.0-dev libstb-dev dpkg-dev fakeroot lintian man-db "${gst[@]}") ;;
    test) packages+=(libimagequant-dev libgdk-pixbuf-2.0-dev libstb-dev libgtest-dev libgmock-dev libbenchmark-dev clang
                     libclang-rt-14-dev xvfb xauth xdotool x11-apps ffmpeg emscripten chromium chromium-driver
                     python3-selenium python3-pil dpkg-dev fakeroot lintian man-db "${gst[@]}") ;;
    *) echo "usage: scripts/install-deps.sh [run|capture|kit|web|gst|package|test]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
echo "Installing: ${missing[*]}" >&2
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
