#!/usr/bin/env bash
# Builds the browser version into build-web/: index.html (the intro), player.html with player_page.js (the
# XM player), and the quarn.js and quarn.wasm both pages share. Installs Debian's emscripten when it is
# missing; nothing is downloaded at build time (no Emscripten ports: the back end needs none).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh web
# Debian's emscripten runs its JavaScript optimizer on the `node` it finds; a node from elsewhere does not
# look in Debian's module folder, where the optimizer's modules (acorn) are installed.
debian_node_modules=/usr/share/nodejs
if ! node -e "require('acorn')" >/dev/null 2>&1; then
    export NODE_PATH="$debian_node_modules${NODE_PATH:+:$NODE_PATH}"
fi
emcmake cmake -S . -B build-emscripten -DCMAKE_BUILD_TYPE=Release -DQUARN_PLATFORM=web -DQUARN_TESTS=OFF \
    -DQUARN_BENCHMARKS=OFF >/dev/null
cmake --build build-emscripten --target quarn-web -j"${QUARN_JOBS:-$(nproc)}"
rm -rf build-web
mkdir -p build-web
cp build-emscripten/web/{index.html,player.html,player_page.js,quarn.js,quarn.wasm} build-web/
intro_bytes=$(cat build-web/index.html build-web/quarn.js build-web/quarn.wasm | wc -c)
echo "build-web/: index.html with quarn.js and quarn.wasm, $intro_bytes bytes; player.html beside them."
