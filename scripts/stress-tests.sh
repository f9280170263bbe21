#!/usr/bin/env bash
# Runs the intro's end-to-end tests and the browser tests N times on one core that busy loops share, to show
# that they wait for what the program does and not for time: a loaded machine makes them slower, never red.
# Not part of the test command. Needs a Release build (build/) and, for the browser tests, a web build
# (QUARN_JOBS=6 scripts/build-web.sh --build-dir build-emscripten --out build-web).
#
#   scripts/stress-tests.sh [-n RUNS] [-c CORE] [-b BUSY_LOOPS] [--build DIR] [--web DIR] [--no-browser]
set -uo pipefail
cd "$(dirname "$0")/.."

runs=5
core=0
busy=6
build=build
web=build-web
browser=1
usage() { sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; }
while [ $# -gt 0 ]; do
    case "$1" in
    -n) runs=$2; shift 2 ;;
    -c) core=$2; shift 2 ;;
    -b) busy=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --web) web=$2; shift 2 ;;
    --no-browser) browser=0; shift ;;
    -h | --help) usage; exit 0 ;;
    *) echo "stress-tests.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
done
case "$runs$busy$core" in *[!0-9]*) echo "stress-tests.sh: -n, -c and -b take whole numbers" >&2; exit 2 ;; esac
command -v taskset >/dev/null || { echo "stress-tests.sh: needs taskset (util-linux)" >&2; exit 1; }
[ -x "$build/tests/intro/intro_end_to_end_test" ] ||
    { echo "stress-tests.sh: no $build/tests/intro/intro_end_to_end_test: build the Release tree first" >&2; exit 1; }
if [ "$browser" = 1 ] && [ ! -d "$web" ]; then
    echo "stress-tests.sh: no web build in $web (or give --no-browser)" >&2
    exit 1
fi

logs=$(mktemp -d "${TMPDIR:-/tmp}/quarn-stress-XXXXXX")
loops=()
stop_loops() {
    for pid in "${loops[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${loops[@]}"; do wait "$pid" 2>/dev/null; done
}
trap stop_loops EXIT
for _ in $(seq "$busy"); do
    taskset -c "$core" sh -c 'while :; do :; done' &
    loops+=("$!")
done

export SDL_AUDIODRIVER=dummy QUARN_BUILD_DIR="$PWD/$build" QUARN_SOURCE_DIR="$PWD"
failures=0
attempts=0
for run in $(seq "$runs"); do
    attempts=$((attempts + 1))
    log="$logs/end-to-end-$run.log"
    if taskset -c "$core" "$build/tests/intro/intro_end_to_end_test" >"$log" 2>&1; then
        echo "run $run: end-to-end passed"
    else
        failures=$((failures + 1))
        echo "run $run: end-to-end FAILED: $(grep -E '^\[  FAILED  \] [A-Za-z]' "$log" | sort -u | tr '\n' ' ')(log: $log)"
    fi
    if [ "$browser" = 1 ]; then
        attempts=$((attempts + 1))
        log="$logs/browser-$run.log"
        if taskset -c "$core" /usr/bin/python3 tests/web/browser_test.py --web "$web" \
            --capture "$build/tools/quarn-capture/quarn-capture" --module assets/music/quarn.xm >"$log" 2>&1; then
            echo "run $run: browser passed"
        else
            failures=$((failures + 1))
            echo "run $run: browser FAILED: $(grep -E '^(FAIL|ERROR):' "$log" | sort -u | tr '\n' ' ')(log: $log)"
        fi
    fi
done
echo "$failures of $attempts test runs failed on core $core shared with $busy busy loops (logs in $logs)"
[ "$failures" = 0 ]
