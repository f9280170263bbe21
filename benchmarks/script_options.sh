# What the benchmark scripts share: their options, sourced by them: [--build-dir DIR] [--runs N] [FILE]. Sets
# build_dir, runs, song and xm (the quarn-xm built there), or ends the script with a one-line reason.
# Usage: parse_script_options SCRIPT DEFAULT_RUNS "$@"
parse_script_options() {
    local script=$1
    build_dir=build
    runs=$2
    song=assets/music/quarn.xm
    shift 2
    while [ $# -gt 0 ]; do
        case "$1" in
            --build-dir) build_dir=${2:?--build-dir needs a folder}; shift 2 ;;
            --runs) runs=${2:?--runs needs a number}; shift 2 ;;
            -*) echo "usage: $script [--build-dir DIR] [--runs N] [FILE]" >&2; exit 2 ;;
            *) song=$1; shift ;;
        esac
    done
    xm="$build_dir/tools/quarn-xm/quarn-xm"
    [ -x "$xm" ] || { echo "$script: no $xm; build the tree first" >&2; exit 1; }
    [ -r "$song" ] || { echo "$script: cannot read $song" >&2; exit 1; }
}

# Microseconds of one run of the command, taken from the shell's own clock.
time_once() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1
    local end=$EPOCHREALTIME
    echo $(( (${end/./} - ${start/./}) ))
}

# median fastest slowest, in milliseconds with two decimals
summary() {
    sort -n | awk '{ t[NR] = $1 } END {
        m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
        printf "%8.2f %8.2f %8.2f", m / 1000, t[1] / 1000, t[NR] / 1000 }'
}
