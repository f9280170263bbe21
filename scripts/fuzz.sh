#!/usr/bin/env bash
# Fuzzes the module loader for a bounded time: scripts/fuzz.sh BUILD_DIR [SECONDS] (default 60).
# Starts from the seed corpus the build wrote (plus any .xm under assets/); exits non-zero on a crash,
# leak, sanitizer report or broken promise, leaving the input as BUILD_DIR/fuzz/crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/fuzz.sh BUILD_DIR [SECONDS]}
seconds=${2:-60}
fuzzer="$build/fuzz/fuzz_load_module"
seeds="$build/fuzz/corpus"
work="$build/fuzz/corpus-work"
if [ ! -x "$fuzzer" ] || [ ! -d "$seeds" ]; then
    echo "fuzz.sh: build the target fuzz_load_module in $build first" >&2
    exit 1
fi
mkdir -p "$work"
cp "$seeds"/* "$work"/
find assets -name '*.xm' -exec cp {} "$work"/ \; 2>/dev/null || true
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=0 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz/" "$work"
