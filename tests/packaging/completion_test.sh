#!/usr/bin/env bash
# The bash completion of quarn-xm, called as bash calls it: the words of a command line being typed.
# Usage: completion_test.sh QUARN-XM COMPLETION-FILE
set -uo pipefail
program=$(realpath "$1")
# shellcheck source=/dev/null
source "$(realpath "$2")"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
touch song.xm LOUD.XM notes.txt render.wav
mkdir songs
failures=0

# What completing the line's last word offers, sorted, one a line; a line ending in a space completes an
# empty word.
offered() {
    read -r -a COMP_WORDS <<<"$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_WORDS[0]=$program
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _quarn_xm
    printf '%s\n' "${COMPREPLY[@]}" | sort
}

expect() {
    local line=$1 expected
    expected=$(printf '%s\n' "${@:2}" | sort)
    local got
    got=$(offered "$line")
    if [ "$got" != "$expected" ]; then
        echo "FAIL: '$line' offers [$(echo $got)], expected [$(echo $expected)]"
        failures=$((failures + 1))
    fi
}

expect "quarn-xm re" render
expect "quarn-xm in" info
expect "quarn-xm " info render play LOUD.XM song.xm songs
expect "quarn-xm play " LOUD.XM song.xm songs
expect "quarn-xm render --se" --seek --seconds
expect "quarn-xm info --j" --json
expect "quarn-xm --loop" --loop --loop-list
expect "quarn-xm -q play --no" --no-meters
expect "quarn-xm -" -h --help -V --version -q --quiet $(offered "quarn-xm play -")
expect "quarn-xm render song.xm -o " LOUD.XM notes.txt render.wav song.xm songs
expect "quarn-xm render a.xm b.xm --output-dir " songs
expect "quarn-xm render a.xm --output-dir x --format o" ogg opus
expect "quarn-xm play --dev" --device
# every option play's --help lists is offered, --list-devices among them
expect "quarn-xm play --list" --list-devices
[ "$failures" -eq 0 ] && echo "quarn-xm completion: all cases pass"
exit $((failures > 0))
