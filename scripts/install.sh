#!/usr/bin/env bash
# Installs what is missing, builds Quarn (Release) and installs the intro, quarn-xm and quarn-capture into
# PREFIX/bin (PREFIX defaults to ~/.local). JOBS limits the parallel build jobs (default: all cores;
# QUARN_JOBS is still read).
# Usage: [PREFIX=DIR] [JOBS=N] scripts/install.sh
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=${PREFIX:-$HOME/.local}
jobs=${JOBS:-${QUARN_JOBS:-$(nproc)}}
scripts/install-deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUARN_TESTS=OFF -DQUARN_BENCHMARKS=OFF >/dev/null
cmake --build build --target quarn quarn-xm quarn-capture -j"$jobs"
cmake --install build --prefix "$prefix"
bin=$(realpath -m -- "$prefix/bin")
echo "Installed quarn, quarn-xm and quarn-capture into $bin"
on_path=0
IFS=: read -r -a path_folders <<<"${PATH:-}"
for folder in "${path_folders[@]}"; do
    [ -n "$folder" ] && [ "$(realpath -m -- "$folder")" = "$bin" ] && on_path=1
done
if [ "$on_path" -eq 1 ]; then
    echo "$bin is on your PATH: run quarn, quarn-xm or quarn-capture from anywhere"
else
    echo "$bin is not on your PATH; add this line to your shell profile (~/.profile or ~/.bashrc):"
    printf '    export PATH="%s:$PATH"\n' "$bin"
fi
