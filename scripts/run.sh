#!/usr/bin/env bash
# Installs what is missing, makes a Release build and runs the program's main
# job on the sample data folder. Extra arguments go to the program.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/release"

"$root/scripts/deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZYR_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target qor zyr_bench_foundation

exec "$build/sources/qor" --data "$root/data" --home "$build/home" "$@"
