#!/usr/bin/env bash
# Fuzzes for a bounded time: scripts/fuzz.sh BUILD_DIR [SECONDS] [TARGET] (default 60 seconds, the module
# loader's fuzz_load_module; fuzz_xm_api is the C library's calls, fuzz_read_picture the kit's picture
# reader). Starts from the seed corpus the build wrote and the files of assets/ of the target's kind; exits
# non-zero on a crash, leak, sanitizer report or broken promise, leaving the input as BUILD_DIR/fuzz/crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/fuzz.sh BUILD_DIR [SECONDS] [TARGET]}
seconds=${2:-60}
target=${3:-fuzz_load_module}
fuzzer="$build/fuzz/$target"
work="$build/fuzz/corpus-work-$target"
if [ ! -x "$fuzzer" ]; then
    echo "fuzz.sh: build the target $target in $build first" >&2
    exit 1
fi
mkdir -p "$work"
case "$target" in
    fuzz_load_module)
        seeds="$build/fuzz/corpus"
        [ -d "$seeds" ] || { echo "fuzz.sh: build the target fuzz_load_module in $build first" >&2; exit 1; }
        cp "$seeds"/* "$work"/
        find assets -name '*.xm' -exec cp {} "$work"/ \; 2>/dev/null || true
        ;;
    fuzz_xm_api)
        # The loader's seeds, each behind a script of calls: the first byte the rate, then 12 steps of three.
        seeds="$build/fuzz/corpus"
        [ -d "$seeds" ] || { echo "fuzz.sh: build the target fuzz_xm_api in $build first" >&2; exit 1; }
        /usr/bin/python3 - "$seeds" "$work" assets/music/quarn.xm <<'PY'
import os, sys
seeds, out, tune = sys.argv[1:]
scripts = [bytes([0] + [0, 3, 200, 9, 0, 0, 2, 1, 0, 1, 2, 0, 3, 1, 2, 10, 0, 0, 7, 1, 0, 0, 255, 255,
                        4, 0, 5, 6, 200, 0, 8, 1, 0, 9, 0, 0]),
           bytes([3] + [1, 16, 0, 2, 0, 50, 0, 0, 17, 3, 0, 0, 10, 1, 0, 7, 255, 0, 0, 64, 0, 1, 1, 0,
                        8, 0, 0, 0, 32, 0, 2, 0, 10, 9, 0, 0])]
modules = [os.path.join(seeds, name) for name in sorted(os.listdir(seeds))] + [tune]
for i, path in enumerate(modules):
    body = open(path, "rb").read()
    for j, script in enumerate(scripts):
        open(os.path.join(out, "api-%d-%d" % (i, j)), "wb").write(script + body)
PY
        ;;
    fuzz_read_picture)
        # Quarn's own BMPs, and a small picture in each format and common kind the reader takes.
        cp assets/data/*.bmp "$work"/
        /usr/bin/python3 - "$work" <<'PY' || echo "fuzz.sh: python3-pil missing: only the BMP seeds" >&2
import sys
from PIL import Image
out = sys.argv[1]
rgb = Image.new("RGB", (16, 8))
for x in range(16):
    for y in range(8):
        rgb.putpixel((x, y), (x * 16, y * 32, (x + y) * 8))
rgb.save(out + "/rgb.png")
rgb.convert("RGBA").save(out + "/rgba.png")
rgb.convert("L").save(out + "/grey.png")
rgb.convert("P").save(out + "/palette.png")
rgb.save(out + "/photo.jpg", quality=90)
rgb.save(out + "/progressive.jpg", progressive=True)
rgb.convert("P").save(out + "/palette.gif")
rgb.convert("P").save(out + "/rle.bmp", compression="bmp_rle")
rgb.convert("1").save(out + "/mono.bmp")
PY
        ;;
    *) echo "fuzz.sh: no seeds known for $target" >&2; exit 2 ;;
esac
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=0 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz/" "$work"
