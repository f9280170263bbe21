#!/usr/bin/env bash
# Builds the browser version into build-web/: index.html (the intro), player.html with player_page.js (the
# XM player), and the quarn.js and quarn.wasm both pages share. Installs Debian's emscripten when it is
# missing; nothing is downloaded at build time (no Emscripten ports: the back end needs none).
# Usage: scripts/build-web.sh [--build-dir DIR] [--out DIR] [-DNAME=VALUE...]
# (defaults build-emscripten and build-web; -D settings go to CMake, as the intro kit's do). JOBS limits the
# parallel build jobs (default: all cores; QUARN_JOBS is still read).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=build-emscripten
out=build-web
settings=()
while [ $# -gt 0 ]; do
    case "$1" in
        --build-dir) build_dir=${2:?--build-dir needs a folder}; shift 2 ;;
        --out) out=${2:?--out needs a folder}; shift 2 ;;
        -D*) settings+=("$1"); shift ;;
        *) echo "usage: scripts/build-web.sh [--build-dir DIR] [--out DIR] [-DNAME=VALUE...]" >&2; exit 2 ;;
    esac
done
scripts/install-deps.sh web
# Debian's emscripten runs its JavaScript optimizer on the `node` it finds; a node from elsewhere does not
# look in Debian's module folder, where the optimizer's modules (acorn) are installed.
debian_node_modules=/usr/share/nodejs
if ! node -e "require('acorn')" >/dev/null 2>&1; then
    export NODE_PATH="$debian_node_modules${NODE_PATH:+:$NODE_PATH}"
fi
emcmake cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DQUARN_PLATFORM=web -DQUARN_TESTS=OFF \
    -DQUARN_BENCHMARKS=OFF "${settings[@]}" >/dev/null
cmake --build "$build_dir" --target quarn-web -j"${JOBS:-${QUARN_JOBS:-$(nproc)}}"
rm -rf "$out"
mkdir -p "$out"
cp "$build_dir"/web/{index.html,player.html,player_page.js,quarn.js,quarn.wasm} "$out"/
intro_bytes=$(cat "$out"/index.html "$out"/quarn.js "$out"/quarn.wasm | wc -c)
echo "$out/: index.html with quarn.js and quarn.wasm, $intro_bytes bytes; player.html beside them."
