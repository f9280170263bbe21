#!/usr/bin/env bash
# Makes a release intro: Quarn with a group's own tune, scroll text, pictures and name, one self-contained
# executable. Every input is checked, by a small checker built first, before the intro is built; every
# problem gives one line, all in one run, and exit 1. The build happens in its own folder (build-kit unless
# --build-dir says otherwise, and DIR-web beside it for the browser), never in build/, and in a folder the
# kit made. Progress goes to standard output, problems to standard error. A stop (Ctrl-C, SIGTERM, SIGHUP)
# says "stopped", leaves the older outputs whole and exits 128 + the signal.
set -euo pipefail

usage() {
    cat <<'EOF'
Usage: scripts/make-intro.sh [INPUTS] [--capture] [--web DIR] [--build-dir DIR] [--jobs N] -o OUT
       scripts/make-intro.sh --glyph-template FILE.png [--charset CHARS]

Makes a release intro, one executable that reads no file when it runs. A left-out input keeps Quarn's own.

Inputs:
  --module TUNE.xm      the tune: any XM module the intro's player accepts and that can play
  --allow-cut-module    take a tune whose file is cut before some of its sample data (silence there)
  --text TEXT.txt       the scroll text: UTF-8, at most 658 characters; capitals fold to lower case
  --title PICTURE       the title picture, 640 x 169
  --logo PICTURE        the logo, 67 x 21
  --smoke PICTURE       the smoke texture, 64 x 64
  --glyphs SHEET        the glyph sheet: one row of the 48 glyphs (see --glyph-template)
  --charset CHARS       the characters the sheet's cells add after the 48, in UTF-8: printable ASCII,
                        Latin-1 letters (capitals among them keep glyphs of their own) and up to 31
                        others, each cell 17 wide (or all cells of one width)
  --name NAME           the intro's window title, page title and closing line (default: the module's
                        title when it has one, else Quarn)
  Pictures are PNG, JPEG, BMP or GIF; black is the key colour. An input may be a pipe (<(command)).

Output:
  -o, --out OUT         the intro's file (a link to one is followed); its folder must exist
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
# A pipe (--text <(command)) keeps its own name: resolved, it becomes /proc/PID/fd/pipe:[N], which opens
# nowhere. Every other input is named by its real path.
input_path() {
    if [ -p "$1" ]; then realpath -s -m -- "$1"; else realpath -m -- "$1"; fi
}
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
            kit_args+=("$1" "$(input_path "$2")")
            inputs+=("$(input_path "$2")")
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
        --allow-cut-module) kit_args+=("$1"); shift ;;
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
    # A device or a FIFO is never replaced by the intro (as root, -o /dev/null would be).
    for j in "${!outputs[@]}"; do
        if [ -e "${outputs[$j]}" ] && [ ! -f "${outputs[$j]}" ]; then
            fail_usage "${output_options[$j]}: ${outputs[$j]} exists and is not a regular file; refusing to replace it"
        fi
    done
    for i in "${!inputs[@]}"; do
        for j in "${!outputs[@]}"; do
            if [ "${inputs[$i]}" = "${outputs[$j]}" ] || [ "${inputs[$i]}" -ef "${outputs[$j]}" ]; then
                fail_usage "${output_options[$j]}: ${outputs[$j]} is the ${input_options[$i]} file; refusing to write over it"
            fi
        done
    done
fi

# A folder the kit builds in holds its marker; an existing folder without one is someone else's, and the
# kit would write over their files. A build folder of this source from before the marker is taken too.
marker=.quarn-kit-build
check_build_folder() {
    local dir=$1
    [ -e "$dir" ] || return 0
    [ -d "$dir" ] || fail_usage "--build-dir: $dir is not a folder"
    [ ! -e "$dir/$marker" ] || return 0
    [ -n "$(ls -A -- "$dir")" ] || return 0
    grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$source_dir" "$dir/CMakeCache.txt" 2>/dev/null && return 0
    fail_usage "--build-dir: $dir is a folder the kit did not make (no $marker in it); name a new or empty one"
}
check_build_folder "$build_dir"
[ -z "$web_dir" ] || check_build_folder "$build_dir-web"

cd "$source_dir"
scripts/install-deps.sh kit
content=$build_dir/content
staging=$build_dir/content-new
# The only names the kit writes into its content folders: nothing else there is removed.
content_files=(title.bmp logo.bmp smoke.bmp glyphs.bin scroll_text.txt sine_table.bin module.xm name.txt
    glyph_codes.bin)
clear_staging() {
    local file
    for file in "${content_files[@]}"; do rm -f -- "$staging/$file"; done
    [ ! -d "$staging" ] || rmdir -- "$staging" 2>/dev/null || true
}
for i in "${!inputs[@]}"; do
    case "${inputs[$i]}" in
        "$staging"/*) fail_usage "${input_options[$i]}: ${inputs[$i]} lies in the kit's own working folder $staging" ;;
    esac
done
mkdir -p -- "$build_dir"
touch -- "$build_dir/$marker"
[ -z "$web_dir" ] || { mkdir -p -- "$build_dir-web" && touch -- "$build_dir-web/$marker"; }

# A stop ends the running build step, its process group and all, and leaves no temporary: one line, and
# 128 + the signal. The build tool's own lines on a stop are kept back with the rest of its output.
running="" log=""
stop() {
    trap '' INT TERM HUP
    if [ -n "$running" ]; then
        kill -TERM -- "-$running" 2>/dev/null || true
        wait "$running" 2>/dev/null || true
    fi
    [ -z "$log" ] || rm -f -- "$log"
    clear_staging
    echo "make-intro.sh: stopped" >&2
    exit "$1"
}
trap 'stop 130' INT
trap 'stop 143' TERM
trap 'stop 129' HUP
# Runs a build command in a session of its own, its output kept back unless it fails; waiting for it lets
# a signal reach this script at once.
quietly() {
    local status=0
    log=$(mktemp "$build_dir/.build-log.XXXXXX")
    setsid "$@" >"$log" 2>&1 &
    running=$!
    wait "$running" || status=$?
    running=""
    if [ "$status" -ne 0 ]; then
        cat -- "$log" >&2
        rm -f -- "$log"
        fail "the build failed"
    fi
    rm -f -- "$log"
    log=""
}
# The intro's settings: its content folder, its module, its glyphs' codes, its layering and its name.
settings=(-DQUARN_ASSET_DIR="$content" -DQUARN_MODULE_FILE="$content/module.xm"
    -DQUARN_GLYPH_CODES_FILE="$content/glyph_codes.bin" -DQUARN_LOGO_OVER_SMOKE="$logo_over_smoke")
# One configuration serves the checker and the intro: the intro embeds the folder the checker writes. The
# intro's settings are given once its inputs have passed, so that a refused run leaves the last build as it
# was.
configure() {
    quietly cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DQUARN_TESTS=OFF -DQUARN_BENCHMARKS=OFF "$@"
}
configure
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
clear_staging
kit_run "${kit_args[@]}" "${charset_args[@]}" "${name_args[@]}" --out "$staging" || exit $?
# Only the files that changed are replaced, so that a rebuild with the same inputs rebuilds nothing.
mkdir -p -- "$content"
for file in "${content_files[@]}"; do
    cmp -s -- "$staging/$file" "$content/$file" || mv -f -- "$staging/$file" "$content/"
done
clear_staging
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
    quietly env JOBS="$jobs" scripts/build-web.sh --build-dir "$build_dir-web" --out "$build_dir-web/site" "${settings[@]}"
    mkdir -p "$web_dir"
    cp "$build_dir-web/site"/* "$web_dir"/
    echo "Wrote $web_dir (index.html, quarn.js, quarn.wasm; player.html and player_page.js beside them)"
fi
