#!/usr/bin/env bash
# Makes a release intro: Quarn with a group's own tune, scroll text and pictures, one self-contained
# executable. Every input is checked before anything is built; a refused one gives one line and exit 1.
#
#   scripts/make-intro.sh [--module TUNE.xm] [--text TEXT.txt] [--title TITLE.png] [--logo LOGO.png]
#                         [--smoke GLOW.png] [--glyphs SHEET.png] [--capture] [--web DIR]
#                         [--build-dir DIR] [--jobs N] -o OUT
#   scripts/make-intro.sh --glyph-template FILE.png
#
# A left-out input keeps Quarn's own. --capture also writes OUT-capture, the intro's quarn-capture; --web
# writes the intro's browser version into DIR. The build happens in its own folder (build-kit unless
# --build-dir says otherwise, and DIR-web beside it for the browser), never in build/.
set -euo pipefail

usage() {
    sed -n '5,10p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}
fail_usage() {
    echo "make-intro.sh: $*" >&2
    exit 2
}

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$source_dir/build-kit
jobs=$(nproc)
out="" capture=0 glyph_template="" web_dir=""
kit_args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --module | --text | --title | --logo | --smoke | --glyphs)
            [ $# -ge 2 ] || fail_usage "$1 needs a file"
            kit_args+=("$1" "$(realpath -m -- "$2")")
            shift 2 ;;
        -o | --out)
            [ $# -ge 2 ] || fail_usage "$1 needs a file"
            out=$(realpath -m -- "$2")
            shift 2 ;;
        --glyph-template)
            [ $# -ge 2 ] || fail_usage "$1 needs a file"
            glyph_template=$(realpath -m -- "$2")
            shift 2 ;;
        --web)
            [ $# -ge 2 ] || fail_usage "$1 needs a folder"
            web_dir=$(realpath -m -- "$2")
            shift 2 ;;
        --build-dir)
            [ $# -ge 2 ] || fail_usage "$1 needs a folder"
            build_dir=$(realpath -m -- "$2")
            shift 2 ;;
        --jobs)
            [[ $# -ge 2 && $2 =~ ^[1-9][0-9]*$ ]] || fail_usage "$1 needs a number of jobs"
            jobs=$2
            shift 2 ;;
        --capture) capture=1; shift ;;
        -h | --help) usage ;;
        *) fail_usage "unknown option '$1' (see --help)" ;;
    esac
done
[ -n "$out" ] || [ -n "$glyph_template" ] || fail_usage "give -o OUT (or --glyph-template FILE.png)"
[ -z "$out" ] || [ -z "$glyph_template" ] || fail_usage "--glyph-template writes only the template: leave out -o"
[ -z "$out" ] || [ ! -d "$out" ] || fail_usage "-o names the intro's file, and $out is a folder"
[ -z "$web_dir" ] || [ -d "$web_dir" ] || [ ! -e "$web_dir" ] || fail_usage "--web names a folder, and $web_dir is not one"
case "$build_dir" in
    "$source_dir" | "$source_dir/build") fail_usage "the kit builds in its own folder, not in $build_dir" ;;
esac

cd "$source_dir"
scripts/install-deps.sh kit
content=$build_dir/content
# One configuration serves the checker and the intro: the intro embeds the folder the checker writes.
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DQUARN_TESTS=OFF -DQUARN_BENCHMARKS=OFF \
    -DQUARN_ASSET_DIR="$content" -DQUARN_MODULE_FILE="$content/module.xm" >/dev/null
# Runs a build command with its output kept back unless it fails.
quietly() {
    local log
    log=$(mktemp)
    if ! "$@" >"$log" 2>&1; then
        cat "$log" >&2
        rm -f "$log"
        echo "make-intro.sh: the build failed" >&2
        exit 1
    fi
    rm -f "$log"
}
build() {
    quietly cmake --build "$build_dir" --target "$@" -j"$jobs"
}
echo "Building the checker in $build_dir"
build quarn-kit
kit=$build_dir/tools/quarn-kit/quarn-kit
base=(--base "$source_dir/assets/data" --base-module "$source_dir/assets/music/quarn.xm")
if [ -n "$glyph_template" ]; then
    exec "$kit" "${base[@]}" --glyph-template "$glyph_template"
fi

# Checked into a fresh folder first: a refused input leaves the last good content and builds nothing.
staging=$build_dir/content-new
rm -rf "$staging"
"$kit" "${base[@]}" "${kit_args[@]}" --out "$staging" || exit $?
rm -rf "$content"
mv "$staging" "$content"

targets=(quarn)
[ "$capture" -eq 0 ] || targets+=(quarn-capture)
echo "Building the intro in $build_dir" >&2
build "${targets[@]}"
mkdir -p "$(dirname "$out")"
cp "$build_dir/intro/quarn" "$out"
echo "Wrote $out"
if [ "$capture" -eq 1 ]; then
    cp "$build_dir/tools/quarn-capture/quarn-capture" "$out-capture"
    echo "Wrote $out-capture"
fi
if [ -n "$web_dir" ]; then
    echo "Building the browser version in $build_dir-web" >&2
    # Written into the build's own folder first; DIR only receives the files, nothing in it is removed.
    QUARN_JOBS=$jobs quietly scripts/build-web.sh --build-dir "$build_dir-web" --out "$build_dir-web/site" \
        -DQUARN_ASSET_DIR="$content" -DQUARN_MODULE_FILE="$content/module.xm"
    mkdir -p "$web_dir"
    cp "$build_dir-web/site"/* "$web_dir"/
    echo "Wrote $web_dir (index.html, quarn.js, quarn.wasm; player.html and player_page.js beside them)"
fi
