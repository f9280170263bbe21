#!/usr/bin/env bash
# Serves a folder of the browser build on http://127.0.0.1:PORT until Ctrl-C: build-web/ (made by
# scripts/build-web.sh) unless told another, such as the folder make-intro.sh --web wrote.
# Usage: scripts/serve-web.sh [DIR] [--port N]   (defaults build-web/ and 8000)
set -euo pipefail
usage="usage: bash scripts/serve-web.sh [DIR] [--port N]"
root=$(cd "$(dirname "$0")/.." && pwd)
dir=
port=8000
while [ $# -gt 0 ]; do
    case "$1" in
        --port)
            [ $# -ge 2 ] || { echo "serve-web: --port needs a number; $usage" >&2; exit 2; }
            port=$2
            shift 2
            ;;
        --port=*) port=${1#--port=}; shift ;;
        -h|--help) echo "$usage"; exit 0 ;;
        -*) echo "serve-web: unknown option $1; $usage" >&2; exit 2 ;;
        *)
            [ -z "$dir" ] || { echo "serve-web: one folder only ($dir, then $1); $usage" >&2; exit 2; }
            dir=$1
            shift
            ;;
    esac
done
if ! [[ "$port" =~ ^[0-9]{1,5}$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
    echo "serve-web: --port takes a number from 1 to 65535, not '$port'" >&2
    exit 2
fi
if [ -z "$dir" ]; then
    dir=$root/build-web
    if [ ! -f "$dir/index.html" ]; then
        echo "serve-web: build-web/index.html is missing; run bash scripts/build-web.sh first" >&2
        exit 1
    fi
fi
if [ ! -d "$dir" ]; then
    echo "serve-web: $dir is not a folder" >&2
    exit 1
fi
exec python3 - "$dir" "$port" <<'EOF'
import functools
import http.server
import os
import sys

directory, port = sys.argv[1], int(sys.argv[2])
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=directory)
try:
    server = http.server.ThreadingHTTPServer(('127.0.0.1', port), handler)
except OSError as error:
    print('serve-web: port %d on 127.0.0.1 is taken (%s); choose another with --port N'
          % (port, error.strerror or error), file=sys.stderr)
    sys.exit(1)
base = 'http://127.0.0.1:%d/' % port
pages = [(name, what) for name, what in (('index.html', 'the intro'), ('player.html', 'the XM player'))
         if os.path.isfile(os.path.join(directory, name))]
shown = ', '.join('%s%s (%s)' % (base, '' if name == 'index.html' else name, what) for name, what in pages)
print('Serving %s on %s' % (directory, shown or base), flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
finally:
    server.server_close()
EOF
