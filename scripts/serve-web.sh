#!/usr/bin/env bash
# Serves the browser build (build-web/, made by scripts/build-web.sh) on http://127.0.0.1:8000 until Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build-web/index.html ]; then
    echo "serve-web: build-web/index.html is missing; run bash scripts/build-web.sh first" >&2
    exit 1
fi
echo "Quarn: http://127.0.0.1:8000/ (the intro), http://127.0.0.1:8000/player.html (the XM player)"
exec python3 -m http.server 8000 --bind 127.0.0.1 --directory build-web
