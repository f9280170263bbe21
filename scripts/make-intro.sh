#!/usr/bin/env bash
# Makes a release intro: Quarn with a group's own tune, scroll text, pictures and name, one self-contained
# executable. Every input is checked before anything is built; a refused one gives one line and exit 1.
# The build happens in its own folder (build-kit unless --build-dir says otherwise, and DIR-web beside it
# for the browser), never in build/. Progress goes to standard output, problems to standard error.
set -euo pipefail

usage() {
    cat <<'EOF'
Usage: scripts/make-intro.sh [INPUTS] [--capture] [--web DIR] [--build-dir DIR] [--jobs N] -o OUT
       scripts/make-intro.sh --glyph-template FILE.png [--charset CHARS]

Makes a release intro, one executable that reads no file when it runs. A left-out input keeps Quarn's own.

Inputs:
  --module TUNE.xm      the tune: any XM module the intro's player accepts and that can play
  --text TEXT.txt       the scroll text: UTF-8, at most 658 characters; capitals fold to lower case
  --title PICTURE       the title picture, 640 x 169
  --logo PICTURE        the logo, 67 x 21
  --smoke PICTURE       the smoke texture, 64 x 64
  --glyphs SHEET        the glyph sheet: one row of the 48 glyphs (see --glyph-template)
  --charset CHARS       the characters of the sheet's cells: the 48 in their order, then more printable
                        ASCII ones (capitals among them keep glyphs of their own), each cell 17 wide
                        (or all cells of one width)
  --name NAME           the intro's window title, page title and closing line (default: the module's
                        title when it has one, else Quarn)
  Pictures are PNG, JPEG or BMP; black is the key colour.

Output:
  -o, --out OUT         the intro's file; its folder must exist
  --logo-over-smoke     draw the logo above the smoke, so that the smoke never washes it out
  --capture             also write OUT-capture, the intro's quarn-capture, to make the release's video
  --web DIR             also build the intro's browser version and copy its files into DIR
  --build-dir DIR       build in DIR (default build-kit; DIR-web for the browser version)
  --jobs N              parallel build jobs (default: JOBS, else all cores)
  --glyph-template FILE.png
                        write Quarn's glyphs as a sheet to paint over, with room for the --charset cells
  -h, --help            show this help
EOF
    exit 0
}
fail_usage() {
    echo "make-intro.sh: $*" >&2
    exit 2
}
fail() {
    echo "make-intro.sh: $*" >&2
    exit 1
}

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$source_dir/build-kit
jobs=${JOBS:-${QUARN_JOBS:-$(nproc)}}
out="" capture=0 glyph_template="" web_dir="" logo_over_smoke=OFF charset="" name=""
charset_given=0 name_given=0
kit_args=()
inputs=() input_options=()
while [ $# -gt 0 ]; do
    case "$1" in
        --module | --text | --title | --logo | --smoke | --glyphs)
            [ $# -ge 2 ] || fail_usage "$1 needs a file"
            kit_args+=("$1" "$(realpath -m -- "$2")")
            inputs+=("$(realpath -m -- "$2")")
            input_options+=("$1")
            shift 2 ;;
        --charset)
            [ $# -ge 2 ] || fail_usage "$1 needs the characters of the glyph sheet's cells"
            charset=$2 charset_given=1
            shift 2 ;;
        --name)
            [ $# -ge 2 ] || fail_usage "$1 needs a name"
            name=$2 name_given=1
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
        --logo-over-smoke) logo_over_smoke=ON; shift ;;
        --capture) capture=1; shift ;;
        -h | --help) usage ;;
        *) fail_usage "unknown option '$1' (see --help)" ;;
    esac
done
[[ $jobs =~ ^[1-9][0-9]*$ ]] || fail_usage "JOBS must be a number of jobs, not '$jobs'"
[ -n "$out" ] || [ -n "$glyph_template" ] || fail_usage "give -o OUT (or --glyph-template FILE.png)"
[ -z "$out" ] || [ -z "$glyph_template" ] || fail_usage "--glyph-template writes only the template: leave out -o"
[ -z "$out" ] || [ ! -d "$out" ] || fail_usage "-o names the intro's file, and $out is a folder"
[ -z "$web_dir" ] || [ -d "$web_dir" ] || [ ! -e "$web_dir" ] || fail_usage "--web names a folder, and $web_dir is not one"
case "$build_dir" in
    "$source_dir" | "$source_dir/build") fail_usage "the kit builds in its own folder, not in $build_dir" ;;
esac
if [ -n "$out" ]; then
    out_folder=$(dirname -- "$out")
    [ -d "$out_folder" ] || fail "cannot write $out: the folder $out_folder does not exist"
    # Nothing the intro's build writes may be one of its inputs, also through a link.
    outputs=("$out") output_options=("-o")
    [ "$capture" -eq 0 ] || { outputs+=("$out-capture"); output_options+=("--capture"); }
    if [ -n "$web_dir" ]; then
        for page in index.html quarn.js quarn.wasm player.html player_page.js; do
            outputs+=("$web_dir/$page")
            output_options+=("--web")
        done
    fi
    for i in "${!inputs[@]}"; do
        for j in "${!outputs[@]}"; do
            if [ "${inputs[$i]}" = "${outputs[$j]}" ] || [ "${inputs[$i]}" -ef "${outputs[$j]}" ]; then
                fail_usage "${output_options[$j]}: ${outputs[$j]} is the ${input_options[$i]} file; refusing to write over it"
            fi
        done
    done
fi

cd "$source_dir"
scripts/install-deps.sh kit
content=$build_dir/content
staging=$build_dir/content-new
for i in "${!inputs[@]}"; do
    case "${inputs[$i]}" in
        "$staging"/*) fail_usage "${input_options[$i]}: ${inputs[$i]} lies in the kit's own working folder $staging" ;;
    esac
done
# The intro's settings: its content folder, its module, its glyphs' codes, its layering and its name.
settings=(-DQUARN_ASSET_DIR="$content" -DQUARN_MODULE_FILE="$content/module.xm"
    -DQUARN_GLYPH_CODES_FILE="$content/glyph_codes.bin" -DQUARN_LOGO_OVER_SMOKE="$logo_over_smoke")
# One configuration serves the checker and the intro: the intro embeds the folder the checker writes. The
# intro's settings are given once its inputs have passed, so that a refused run leaves the last build as it
# was.
configure() {
    cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DQUARN_TESTS=OFF -DQUARN_BENCHMARKS=OFF "$@" >/dev/null
}
configure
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
# The checker speaks as this script: its messages name this script's options.
kit_run() {
    (exec -a make-intro.sh "$kit" --base "$source_dir/assets/data" --base-module "$source_dir/assets/music/quarn.xm" "$@")
}
charset_args=()
[ "$charset_given" -eq 0 ] || charset_args=(--charset "$charset")
if [ -n "$glyph_template" ]; then
    kit_run --glyph-template "$glyph_template" "${charset_args[@]}"
    exit $?
fi
name_args=()
[ "$name_given" -eq 0 ] || name_args=(--name "$name")

# Checked into a fresh folder first: a refused input leaves the last good content and builds nothing.
rm -rf "$staging"
kit_run "${kit_args[@]}" "${charset_args[@]}" "${name_args[@]}" --out "$staging" || exit $?
# Only the files that changed are replaced, so that a rebuild with the same inputs rebuilds nothing.
mkdir -p "$content"
for file in "$content"/*; do
    [ ! -e "$file" ] || [ -e "$staging/$(basename -- "$file")" ] || rm -f -- "$file"
done
for file in "$staging"/*; do
    cmp -s -- "$file" "$content/$(basename -- "$file")" || mv -f -- "$file" "$content/"
done
rm -rf "$staging"
settings+=(-DQUARN_INTRO_NAME="$(cat "$content/name.txt")")
configure "${settings[@]}"

targets=(quarn)
[ "$capture" -eq 0 ] || targets+=(quarn-capture)
[ "$logo_over_smoke" = ON ] || targets+=(quarn-kit-logo)
echo "Building the intro in $build_dir"
build "${targets[@]}"
if [ "$logo_over_smoke" = OFF ]; then
    (exec -a make-intro.sh "$build_dir/tools/quarn-kit/quarn-kit-logo") || exit $?
fi

# Written under a temporary name beside its place and renamed there: a failed copy leaves the older file
# whole, and a running intro keeps its own file.
install_file() {
    kit_run --install "$1" --to "$2" || exit $?
}
install_file "$build_dir/intro/quarn" "$out"
[ "$capture" -eq 0 ] || install_file "$build_dir/tools/quarn-capture/quarn-capture" "$out-capture"
if [ -n "$web_dir" ]; then
    echo "Building the browser version in $build_dir-web"
    # Written into the build's own folder first; DIR only receives the files, nothing in it is removed.
    JOBS=$jobs quietly scripts/build-web.sh --build-dir "$build_dir-web" --out "$build_dir-web/site" "${settings[@]}"
    mkdir -p "$web_dir"
    cp "$build_dir-web/site"/* "$web_dir"/
    echo "Wrote $web_dir (index.html, quarn.js, quarn.wasm; player.html and player_page.js beside them)"
fi
