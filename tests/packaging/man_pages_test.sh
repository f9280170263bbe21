#!/usr/bin/env bash
# The manual pages say what the programs' --help says: every option each --help lists (the program's and
# its subcommands') is in the page man renders, the usage lines are its synopsis, and man renders the page
# without a warning.
# Usage: man_pages_test.sh MAN-DIR PAGE PROGRAM [SUBCOMMAND...] [-- PAGE PROGRAM [SUBCOMMAND...]]...
set -uo pipefail
man_dir=$1
shift
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Options at the start of --help's option lines, in either of the layouts the programs use
# ("  -o,--output FILE" and "  -o, --out OUT").
help_options() {
    awk '/^ +-/ { gsub(/,/, " "); for (i = 1; i <= NF && $i ~ /^-/; i++) print $i }'
}

check_page() {
    local page=$1 program=$2
    shift 2
    local file=$man_dir/$page rendered warnings
    [ -f "$file" ] || { fail "$page: no page at $file"; return; }
    warnings=$(MANWIDTH=100 man --warnings -l "$file" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: man warns: $warnings"
    # Rendered plain, with roff's hyphens and quotes as the help writes them.
    rendered=$(MANWIDTH=200 MAN_KEEP_FORMATTING=0 man -E ascii -l "$file" 2>/dev/null | col -b)
    local sub help option line
    for sub in "" "$@"; do
        help=$("$program" ${sub:+"$sub"} --help)
        while IFS= read -r option; do
            grep -qF -- "$option" <<<"$rendered" || fail "$page: '$option' of '${sub:-$program} --help' is missing"
        done < <(help_options <<<"$help")
        # Each usage line (and the "or:" lines under it) is in the synopsis, its words in order.
        while IFS= read -r line; do
            line=$(sed -e 's/^ *\(Usage\|or\): *//' -e 's/  (.*//' -e 's/ \+/ /g' <<<"$line")
            grep -qF -- "${line##*/}" <<<"$(tr -s ' ' <<<"$rendered")" ||
                fail "$page: usage '$line' is not in the page"
        done < <(grep -E '^ *(Usage|or):' <<<"$help")
    done
}

while [ $# -gt 0 ]; do
    args=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        args+=("$1")
        shift
    done
    [ $# -gt 0 ] && shift
    check_page "${args[@]}"
done
[ "$failures" -eq 0 ] && echo "manual pages: every option and usage of the help texts is in them"
exit $((failures > 0))
