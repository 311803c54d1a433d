#!/usr/bin/env bash
# Builds the Release build (g++, -O3) of scripts/run.sh (the program, the
# servers and the benchmarks) together with every test binary and the fuzz
# seed program, and runs the tests there. g++'s optimiser warns of things
# that a Debug build never shows (warnings are errors here). And the program
# that scripts/run.sh runs is this build, which may behave otherwise than
# the sanitizers' Debug build of scripts/test.sh: there a freed block waits
# in AddressSanitizer's quarantine, here the next object of its size takes
# it, so code that knows an object by its address meets a new one there.
# scripts/test.sh runs the tests shuffled; here each binary keeps its own
# order. ZYR_JOBS sets the parallel jobs (default one per CPU this process
# may run on). Prints the time each part took and exits with the tests'
# status.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/release-tests"
jobs="${ZYR_JOBS:-$(nproc)}"

"$root/scripts/deps.sh"

started=$SECONDS
# The preset "release-tests" of CMakePresets.json (build/release-tests).
(cd "$root" && cmake --preset release-tests)
cmake --build "$build" -j "$jobs"
built=$SECONDS
echo "release-build.sh: the g++ Release build with the tests compiled in $(( built - started )) s"

status=0
# Every binary in its shards and the other tests, as scripts/test.sh runs them.
ctest --test-dir "$build" --output-on-failure --test-output-size-failed 4000000 \
  -j "$jobs" -LE single || status=$?
echo "release-build.sh: the g++ Release build's tests ran in $(( SECONDS - built )) s"
exit "$status"
