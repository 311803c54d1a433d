#!/usr/bin/env bash
# Installs what is missing, builds a Debug build with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test (the seeds of fuzz/ too:
# each seed through its fuzz target). Exits with the tests' status.
#
# The build is clang's (Debian's clang 14): it compiles the tests in two
# thirds of g++'s time, and it is the compiler of the fuzz targets
# (scripts/fuzz.sh), which this build compiles too. g++ builds the program
# (scripts/run.sh) and the Release build with the tests
# (scripts/release-build.sh).
#
# Each test binary runs as a few processes (GoogleTest's sharding). ZYR_JOBS
# sets the parallel jobs of the build and the tests (default one per CPU this
# process may run on).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/tests"
jobs="${ZYR_JOBS:-$(nproc)}"
# Each binary's tests run shuffled, so that a test leaning on state that an
# earlier one left fails. The seed (1 to 99999) comes from the commit, so two
# runs of one tree take the same order and each commit tries another;
# ZYR_TEST_SEED=N repeats or chooses an order, ZYR_TEST_SEED=none runs each
# binary in its own order.
seed="${ZYR_TEST_SEED:-}"
if [ -z "$seed" ]; then
  head="$(git -C "$root" rev-parse HEAD 2>/dev/null || true)"
  seed=1
  [ -z "$head" ] || seed=$(( 16#${head:0:8} % 99999 + 1 ))
fi
[ "$seed" = none ] || { [[ "$seed" =~ ^[0-9]+$ ]] && [ "$seed" -ge 1 ] && [ "$seed" -le 99999 ]; } ||
  { echo "test.sh: ZYR_TEST_SEED must be a whole number from 1 to 99999 or 'none', not '$seed'" >&2; exit 2; }

"$root/scripts/deps.sh"

started=$SECONDS
# The build is the preset "tests" of CMakePresets.json (build/tests).
(cd "$root" && cmake --preset tests)
cmake --build "$build" -j "$jobs"
built=$SECONDS

# Leaks are real faults here; abort on the first sanitizer report.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
if [ "$seed" != none ]; then
  export GTEST_SHUFFLE=1 GTEST_RANDOM_SEED="$seed"
  echo "test.sh: the tests run shuffled with the seed $seed (ZYR_TEST_SEED=$seed $0 repeats the order)"
fi
status=0
# Every binary in its shards and the other tests; not the entries labelled
# "single", which hold the same tests one a process, for `ctest -R`.
ctest --test-dir "$build" --output-on-failure --test-output-size-failed 4000000 \
  -j "$jobs" -LE single || status=$?
tested=$SECONDS

# Every source as .clang-format says.
"$root/scripts/check-format.sh" || status=1

echo "test.sh: build $(( built - started )) s, tests $(( tested - built )) s (seed $seed)"
exit "$status"
