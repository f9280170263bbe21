#!/usr/bin/env bash
# Writes a program's manual page from its own --help (through help2man), so that the page says what the
# program says. Subcommands named after the program get a section each, holding their --help as it is.
# Usage: man-page.sh OUT SECTION VERSION NAME-LINE PROGRAM [SUBCOMMAND...]
set -euo pipefail
[ $# -ge 5 ] || { echo "usage: man-page.sh OUT SECTION VERSION NAME-LINE PROGRAM [SUBCOMMAND...]" >&2; exit 2; }
out=$1 section=$2 version=$3 name_line=$4 program=$5
shift 5
include=$(mktemp)
trap 'rm -f "$include"' EXIT
# roff: a backslash is written \e, and a line may not start with a dot or an apostrophe.
roff_text() { sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"; }
for sub in "$@"; do
    printf '[%s SUBCOMMAND]\n.nf\n' "${sub^^}"
    "$program" "$sub" --help | roff_text
    printf '.fi\n'
done > "$include"
includes=()
[ $# -gt 0 ] && includes=(--include="$include")
help2man --no-info --section="$section" --version-string="$version" --name="$name_line" \
    "${includes[@]}" --output="$out.tmp" "$program"
mv "$out.tmp" "$out"
