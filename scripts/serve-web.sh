#!/usr/bin/env bash
# Serves a folder of the browser build on http://127.0.0.1:PORT until Ctrl-C: build-web/ (made by
# scripts/build-web.sh) unless told another, such as the folder make-intro.sh --web wrote.
# Only regular files below DIR are served (no folder listings, no dot-files, no link leading out of it);
# .wasm, .js and .html go out gzip-compressed where the browser accepts it, as a release host should.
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
import email.utils
import gzip
import http.server
import mimetypes
import os
import sys
import urllib.parse

directory, port = os.path.realpath(sys.argv[1]), int(sys.argv[2])
COMPRESSED = ('.wasm', '.js', '.html')
TYPES = {'.wasm': 'application/wasm', '.js': 'text/javascript', '.html': 'text/html; charset=utf-8'}
gzipped = {}  # path -> (modification time, size, compressed bytes)


class Handler(http.server.BaseHTTPRequestHandler):
    """Regular files below the folder only: no listings, no dot-files, no link leading out of it. Pages,
    scripts and the program go out gzip-compressed to a browser that takes it."""

    def log_message(self, *args):
        pass

    def file_asked(self):
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        parts = [part for part in path.split('/') if part]
        if not parts:
            parts.append('index.html')
        if any(part.startswith('.') for part in parts):
            return None
        target = os.path.realpath(os.path.join(directory, *parts))
        if os.path.commonpath([target, directory]) != directory or not os.path.isfile(target):
            return None
        return target

    def compressed(self, target, stat):
        known = gzipped.get(target)
        if known and known[:2] == (stat.st_mtime_ns, stat.st_size):
            return known[2]
        with open(target, 'rb') as source:
            body = gzip.compress(source.read(), mtime=0)
        gzipped[target] = (stat.st_mtime_ns, stat.st_size, body)
        return body

    def answer(self, send_body):
        target = self.file_asked()
        if target is None:
            self.send_error(404, 'Not found')
            return
        stat = os.stat(target)
        extension = os.path.splitext(target)[1].lower()
        codings = [part.split(';')[0].strip().lower() for part in self.headers.get('Accept-Encoding', '').split(',')]
        squeeze = extension in COMPRESSED and 'gzip' in codings
        if squeeze:
            body = self.compressed(target, stat)
        else:
            with open(target, 'rb') as source:
                body = source.read()
        self.send_response(200)
        self.send_header('Content-Type',
                         TYPES.get(extension) or mimetypes.guess_type(target)[0] or 'application/octet-stream')
        self.send_header('Content-Length', str(len(body)))
        self.send_header('Last-Modified', email.utils.formatdate(stat.st_mtime, usegmt=True))
        self.send_header('Vary', 'Accept-Encoding')
        if squeeze:
            self.send_header('Content-Encoding', 'gzip')
        self.end_headers()
        if send_body:
            self.wfile.write(body)

    def do_GET(self):
        self.answer(True)

    def do_HEAD(self):
        self.answer(False)


try:
    server = http.server.ThreadingHTTPServer(('127.0.0.1', port), Handler)
except OSError as error:
    print('serve-web: port %d on 127.0.0.1 is taken (%s); choose another with --port N'
          % (port, error.strerror or error), file=sys.stderr)
    sys.exit(1)
base = 'http://127.0.0.1:%d/' % port
pages = [(name, what) for name, what in (('index.html', 'the intro'), ('player.html', 'the XM player'))
         if os.path.isfile(os.path.join(directory, name))]
shown = ', '.join('%s%s (%s)' % (base, '' if name == 'index.html' else name, what) for name, what in pages)
print('Serving %s on %s' % (sys.argv[1], shown or base), flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
finally:
    server.server_close()
EOF
