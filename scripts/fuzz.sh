#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer,
# UndefinedBehaviorSanitizer and libFuzzer's coverage on the whole engine)
# and runs them for SECONDS each (default 60): the one named, or with no
# target every target, several at once. Each run starts from the target's
# seed folder and its corpus so far; what it finds is kept in
# build/fuzz/corpus/<name>, its log in build/fuzz/logs/, and a crashing
# input is written to build/fuzz/crashes/. The end is one table: target,
# executions, executions a second, new coverage (inputs added to the corpus,
# and the edges covered at the end) and crashes. Exits non-zero when a run
# found a crash.
#
#   scripts/fuzz.sh [TARGET] [SECONDS]
#   scripts/fuzz.sh SECONDS        (every target)
#
# ZYR_FUZZ_JOBS: runs at once (default: the CPUs this process may use); each
# run is pinned to one of those CPUs, so that runs at once never share one
# (start the script under taskset to choose them).
# ZYR_FUZZ_ENTROPIC: 1 keeps libFuzzer's entropic input schedule (default 0,
# the plain one). Each target links the whole engine with coverage, so one
# input touches tens of thousands of edges, and the entropic schedule's
# per-edge bookkeeping took most of the time: 8 executions a second of the
# game server's scenario instead of 145, 120 of the missions instead of 1,385.
# ZYR_FUZZ_TIMEOUT: seconds one input may take (default 10).
# ZYR_FUZZ_PROCS: processes of the one named target at once, on one corpus
# (default 1). ZYR_JOBS: build jobs (default: the CPUs).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/fuzz"
cpus="$(nproc)"
jobs="${ZYR_JOBS:-$cpus}"
runs_at_once="${ZYR_FUZZ_JOBS:-$cpus}"
procs="${ZYR_FUZZ_PROCS:-1}"
entropic="${ZYR_FUZZ_ENTROPIC:-0}"
[[ "$entropic" =~ ^[01]$ ]] || { echo "fuzz.sh: ZYR_FUZZ_ENTROPIC must be 0 or 1" >&2; exit 2; }

target="${1:-}"
seconds="${2:-60}"
# "fuzz.sh 120": every target for 120 s.
if [[ "$target" =~ ^[0-9]+$ ]] && [ $# -eq 1 ]; then
  seconds="$target"
  target=""
fi
whole() { [[ "$1" =~ ^[0-9]+$ ]] && [ "$1" -gt 0 ]; }
whole "$seconds" || { echo "fuzz.sh: SECONDS must be a positive whole number, not '$seconds'" >&2; exit 2; }
whole "$runs_at_once" || { echo "fuzz.sh: ZYR_FUZZ_JOBS must be a positive whole number" >&2; exit 2; }
whole "$procs" || { echo "fuzz.sh: ZYR_FUZZ_PROCS must be a positive whole number" >&2; exit 2; }

targets=()
if [ -n "$target" ]; then
  [ -d "$root/fuzz/seeds/$target" ] || { echo "fuzz.sh: no target '$target' (see fuzz/seeds/)" >&2; exit 2; }
  targets=("$target")
else
  for seeds in "$root"/fuzz/seeds/*/; do
    targets+=("$(basename "$seeds")")
  done
  procs=1
fi

"$root/scripts/deps.sh"

# The build is the preset "fuzz" of CMakePresets.json (build/fuzz).
(cd "$root" && cmake --preset fuzz >/dev/null)
if [ -n "$target" ]; then
  cmake --build "$build" -j "$jobs" --target "fuzz_$target"
else
  cmake --build "$build" -j "$jobs" --target zyr_fuzz_targets
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
logs="$build/logs"
mkdir -p "$build/crashes" "$logs"

# The CPUs this process may use, one a line ("0-3,8" as 0 1 2 3 8).
allowed_cpus() {
  local list part
  list="$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)"
  for part in ${list//,/ }; do
    if [[ "$part" == *-* ]]; then
      seq "${part%-*}" "${part#*-}"
    else
      echo "$part"
    fi
  done
}

# One run: NAME RUN CPU (the run's label, the log's name; the CPU it is
# pinned to).
run_one() {
  local name="$1" label="$2" cpu="$3"
  local corpus="$build/corpus/$name" log="$logs/$label.log" status=0
  mkdir -p "$corpus"
  local timeout="${ZYR_FUZZ_TIMEOUT:-10}" leaks=()
  # The script API's target checks for leaks itself, every 1024 inputs or more and at
  # its end, for the whole run (fuzz/ScriptApiFuzz.cpp): libFuzzer's own check
  # scanned the game's heap after nearly every input, and gave up after a
  # thousand scans.
  [ "$name" != script_api ] || leaks=(-detect_leaks=0)
  # Processes on one corpus read back what the others added, every second;
  # a process alone on its corpus has nothing to read back.
  local reload=1
  [ "$procs" -gt 1 ] || reload=0
  taskset -c "$cpu" "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 \
    -entropic="$entropic" -reload="$reload" -print_final_stats=1 -artifact_prefix="$build/crashes/${label}-" "${leaks[@]}" \
    "$corpus" "$root/fuzz/seeds/$name" >"$log" 2>&1 || status=$?
  echo "$status" >"$log.status"
}

labels=()
names=()
for name in "${targets[@]}"; do
  if [ "$procs" -gt 1 ]; then
    for ((p = 1; p <= procs; ++p)); do
      labels+=("$name.$p")
      names+=("$name")
    done
  else
    labels+=("$name")
    names+=("$name")
  fi
done
if [ "$procs" -gt "$runs_at_once" ]; then
  runs_at_once="$procs"
fi

mapfile -t cpu_list < <(allowed_cpus)
[ "${#cpu_list[@]}" -gt 0 ] || cpu_list=(0)
# More runs at once than CPUs would share them: each run's rate would drop.
if [ "$runs_at_once" -gt "${#cpu_list[@]}" ]; then
  runs_at_once="${#cpu_list[@]}"
fi

echo "fuzz.sh: ${#labels[@]} runs of ${seconds}s, $runs_at_once at once on CPUs ${cpu_list[*]:0:$runs_at_once}"
for ((i = 0; i < ${#labels[@]}; ++i)); do
  rm -f "$logs/${labels[$i]}.log" "$logs/${labels[$i]}.log.status"
done
# One worker a CPU, each taking every runs_at_once-th run in turn: the runs
# all take the same time, so the workers end together.
for ((w = 0; w < runs_at_once; ++w)); do
  (
    for ((i = w; i < ${#labels[@]}; i += runs_at_once)); do
      run_one "${names[$i]}" "${labels[$i]}" "${cpu_list[$w]}"
    done
  ) &
done
wait || true

# The table, from each run's final statistics and its last status line.
stat() {  # LOG NAME
  sed -n "s/^stat::$2: *//p" "$1" | tail -n 1
}
failed=()
total_execs=0
printf '%-24s %14s %9s %9s %9s %8s\n' target executions exec/s new_units edges crashes
for label in "${labels[@]}"; do
  log="$logs/$label.log"
  status="$(cat "$log.status" 2>/dev/null || echo 1)"
  execs="$(stat "$log" number_of_executed_units)"
  rate="$(stat "$log" average_exec_per_sec)"
  added="$(stat "$log" new_units_added)"
  # A run that crashed before its first status line has no coverage figure.
  edges="$( (grep -o 'cov: [0-9]*' "$log" || true) | tail -n 1 | sed 's/cov: //')"
  crashes=0
  if [ "$status" != 0 ]; then
    crashes=1
    failed+=("$label")
  fi
  total_execs=$((total_execs + ${execs:-0}))
  printf '%-24s %14s %9s %9s %9s %8s\n' "$label" "${execs:--}" "${rate:--}" "${added:--}" "${edges:--}" "$crashes"
done
printf '%-24s %14s\n' total "$total_execs"

if [ "${#failed[@]}" -ne 0 ]; then
  echo "fuzz.sh: crashes in ${failed[*]} (logs in $logs, inputs in $build/crashes; add each to fuzz/seeds/<target> with its fix)" >&2
  exit 1
fi
echo "fuzz.sh: ${#labels[@]} runs without a crash"
