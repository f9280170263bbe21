#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: a Release build, the browser build in
# headless Chromium, the same suite under AddressSanitizer + UndefinedBehaviorSanitizer, the threaded tests
# under ThreadSanitizer, and the loader's and the kit's picture reader's fuzz targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
jobs=$(nproc)
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

step() { printf '\n=== %s\n' "$*"; }

step "Release build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUARN_TESTS=ON -DQUARN_BENCHMARKS=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600

step "Debian packages: built, unpacked into a scratch root, checked and run there"
BUILD_DIR=build-deb JOBS="$jobs" scripts/package-deb.sh >/dev/null
tests/packaging/debian_packages_test.sh build-deb assets/music/quarn.xm

step "Browser build and its tests in headless Chromium"
QUARN_JOBS="$jobs" scripts/build-web.sh
# Debian's python, for Debian's selenium; the frames and sound to compare come from the Release build.
/usr/bin/python3 tests/web/browser_test.py --web build-web --capture build/tools/quarn-capture/quarn-capture \
    --module assets/music/quarn.xm

step "AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARN_SANITIZE=address -DQUARN_BENCHMARKS=OFF >/dev/null
cmake --build build-asan -j"$jobs"
# SDL's software renderer keeps Mesa, whose leaks cannot be traced once it is unloaded, out of the process.
SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 \
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    LSAN_OPTIONS=suppressions="$PWD/tests/lsan-suppressions.txt" \
    ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 1200

step "ThreadSanitizer build and threaded tests"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARN_SANITIZE=thread -DQUARN_BENCHMARKS=OFF >/dev/null
cmake --build build-tsan -j"$jobs"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -L threads --timeout 1200

if [ -f fuzz/CMakeLists.txt ]; then
    step "Fuzzing the module loader (bounded)"
    cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
        -DCMAKE_CXX_COMPILER=clang++ -DQUARN_FUZZ=ON -DQUARN_TESTS=OFF -DQUARN_BENCHMARKS=OFF >/dev/null
    cmake --build build-fuzz --target fuzz_load_module fuzz_xm_api fuzz_read_picture -j"$jobs"
    scripts/fuzz.sh build-fuzz "${QUARN_FUZZ_SECONDS:-60}"
    step "Fuzzing the C library's calls (bounded)"
    scripts/fuzz.sh build-fuzz "${QUARN_FUZZ_SECONDS:-60}" fuzz_xm_api
    step "Fuzzing the kit's picture reader (bounded)"
    scripts/fuzz.sh build-fuzz "${QUARN_FUZZ_SECONDS:-60}" fuzz_read_picture
fi
echo
echo "All tests passed."
