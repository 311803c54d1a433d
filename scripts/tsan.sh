#!/usr/bin/env bash
# Builds the tests of the threaded modules with ThreadSanitizer in a build
# folder of its own (build/tsan) and runs them: the resource loader, the
# image loader and its worker, downloads and the game-server transfers,
# sound, the chat, the task module and its locks, the registry of the
# objects that scripts see (asked without a lock), and the frame loop (the
# engine view's frames and the software GPU's workers). Then the suites
# whose modules hold their locks across callbacks (the event bus, the update
# queues, configs, content, property lists, the application object), with
# the game and the session on top of them, so that the lock order among them
# stays checked, and the accounts' tests (offline mode's killed runs are
# processes of their own). Each run's output is kept in build/tsan/logs/<name>.log
# (a sharded run's in <name>.<shard>.log). Exits non-zero when a test fails
# or ThreadSanitizer reports anything. Run by hand; not part of CI.
#
#   scripts/tsan.sh [NAME...]     (names as listed below; none: all)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/tsan"
jobs="${TSAN_JOBS:-$(nproc)}"

# name | test binary (under the build folder) | test filter [| shards]
# A run of several shards runs them side by side, up to TSAN_JOBS at once.
runs=(
  "resource_loader|ZyrEngine/native/common/resource_loader/zyr_resource_loader_tests|*"
  "image_loader|sources/qor_game_tests|ImageLoaderTest.*:AsyncWorkerTest.*:ImageInfoTest.*:ImageInfosTest.*"
  "network|ZyrEngine/native/network/zyr_network_tests|*"
  "sound|ZyrEngine/native/media/zyr_media_tests|*"
  "chat|ZyrEngine/native/network/zyr_chat_tests|*"
  "tasks|ZyrEngine/zyr_foundation_tests|Task*.*:CriticalSection*.*:RefCount.*:Event*.*"
  "script_life|ZyrEngine/native/lua/zyr_lua_tests|ScriptLifeTest.*"
  "frame_loop|ZyrEngine/ios/zyr_platform_tests|FrameLoopTest.*:EngineViewTest.*"
  "gpu|platform/metal/zyr_metal_tests|*"
  "foundation|ZyrEngine/zyr_foundation_tests|*"
  "configs|ZyrEngine/native/common/config/zyr_config_tests|*"
  "app|ZyrEngine/native/app/zyr_app_tests|*"
  "graphics|ZyrEngine/native/graphics/zyr_graphics_tests|*"
  "platform|ZyrEngine/ios/zyr_platform_tests|*"
  "uikit|platform/uikit/zyr_uikit_tests|*"
  "accounts|sources/qor_accounts_tests|*"
  "game|sources/qor_game_tests|*|6"
  "session|sources/qor_app_tests|*|8"
)

selected=("$@")
chosen=()
for run in "${runs[@]}"; do
  name="${run%%|*}"
  if [ "${#selected[@]}" -eq 0 ] || [[ " ${selected[*]} " == *" $name "* ]]; then
    chosen+=("$run")
  fi
done
[ "${#chosen[@]}" -gt 0 ] || { echo "tsan.sh: no run named '${selected[*]}'" >&2; exit 2; }

"$root/scripts/deps.sh"

# The preset "tsan" of CMakePresets.json (build/tsan).
(cd "$root" && cmake --preset tsan)
targets=()
for run in "${chosen[@]}"; do
  IFS='|' read -r _ binary _ _ <<<"$run"
  target="$(basename "$binary")"
  [[ " ${targets[*]:-} " == *" $target "* ]] || targets+=("$target")
done
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

# Every report is kept (not only the first), with the other thread's stack;
# a run with a report exits with 66. The suppressions name only what happens
# inside libraries built without the sanitizer (see the file).
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=0 second_deadlock_stack=1 exitcode=66 suppressions=$root/scripts/tsan-suppressions.txt}"
mkdir -p "$build/logs"
passed=0
failed=0
for run in "${chosen[@]}"; do
  IFS='|' read -r name binary filter shards <<<"$run"
  shards="${shards:-1}"
  sharding=""
  [ "$shards" -eq 1 ] || sharding=" ($shards shards)"
  echo "== $name: $binary --gtest_filter=$filter$sharding"
  logs=()
  statuses=()
  if [ "$shards" -eq 1 ]; then
    logs=("$build/logs/$name.log")
    status=0
    "$build/$binary" --gtest_filter="$filter" >"${logs[0]}" 2>&1 || status=$?
    statuses=("$status")
  else
    pids=()
    for ((shard = 0; shard < shards; shard++)); do
      while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || true
      done
      logs+=("$build/logs/$name.$shard.log")
      GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$shard" \
        "$build/$binary" --gtest_filter="$filter" >"${logs[$shard]}" 2>&1 &
      pids+=("$!")
    done
    for pid in "${pids[@]}"; do
      status=0
      wait "$pid" || status=$?
      statuses+=("$status")
    done
  fi
  status=0
  for s in "${statuses[@]}"; do
    [ "$s" -eq 0 ] || status="$s"
  done
  reports="$(cat "${logs[@]}" | grep -c '^WARNING: ThreadSanitizer' || true)"
  tests="$(cat "${logs[@]}" | grep -E '^\[  PASSED  \] [0-9]+ tests?' | grep -oE '[0-9]+' | awk '{ n += $1 } END { print n + 0 }' || true)"
  if [ "$status" -eq 0 ] && [ "$reports" -eq 0 ]; then
    echo "   clean: ${tests:-0} tests passed, no report"
    passed=$((passed + 1))
  else
    echo "   FAILED: exit status $status, $reports ThreadSanitizer reports (see ${logs[*]})"
    cat "${logs[@]}" | grep -E '^(WARNING: ThreadSanitizer|SUMMARY: ThreadSanitizer|\[  FAILED  \])' | sort | uniq -c | head -20 || true
    failed=$((failed + 1))
  fi
done
echo "tsan: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
