#!/usr/bin/env bash
# Runs the real qor program with --save-frames on targets that cannot take
# a frame (a regular file, a folder below a regular file, a disk that is
# full) and on a good folder. A bad target must give one warning that names
# it, the run must go on to its last frame, the exit status must be 1 with
# the reason in the last lines, and no frame or temporary file may be left.
#
#   tests/qor_save_target.sh QOR DATA
set -uo pipefail

qor="$1"
data="$2"
frames=3
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export ALSOFT_DRIVERS=null
failures=0

fail() {
  echo "FAIL ($case): $*" >&2
  failures=$((failures + 1))
}

# run TARGET [WRAPPER...]: runs qor, leaving its output in $out and its exit
# status in $status. The output goes through a pipe, so that a file-size
# limit on qor does not reach it.
run() {
  local target="$1"
  shift
  out="$work/$case.log"
  "$@" "$qor" --data "$data" --home "$work/home-$case" --frames "$frames" --save-frames "$target" 2>&1 | cat >"$out"
  status=${PIPESTATUS[0]}
}

# A full disk: writes past 4 KiB fail with EFBIG (the signal ignored, as
# a full disk gives ENOSPC rather than a signal); a frame is about 5 KiB.
full_disk() {
  bash -c 'trap "" XFSZ; ulimit -f 4; exec "$@"' full_disk "$@"
}

# check_refused TARGET REASON FOLDER: the checks every refused target shares.
check_refused() {
  local target="$1" reason="$2" folder="$3"
  [ "$status" -eq 1 ] || fail "exit status $status, not 1"
  local warnings
  warnings="$(grep -c "Couldn't save frame" "$out")"
  [ "$warnings" -eq 1 ] || fail "$warnings warnings about the frame, not one"
  grep -qF "Couldn't save frame 1 to '$target/frame_0001.png': $reason" "$out" ||
    fail "no warning naming '$target' with '$reason'"
  grep -q "willTerminate().*  $frames frames$" "$out" ||
    fail "the run did not go on to frame $frames"
  grep -qF "qor: 0 frames saved to '$target'; saving failed at frame 1 to '$target/frame_0001.png': $reason" "$out" ||
    fail "no summary line with the reason"
  tail -n 1 "$out" | grep -qF "qor: exit status 1" || fail "the last line does not give exit status 1"
  if [ -d "$folder" ]; then
    local left
    left="$(find "$folder" -name 'frame_*' | wc -l)"
    [ "$left" -eq 0 ] || fail "$left frame or temporary files left in '$folder'"
  fi
}

case=good_folder
run "$work/frames"
[ "$status" -eq 0 ] || fail "exit status $status, not 0"
saved="$(find "$work/frames" -name 'frame_*.png' | wc -l)"
[ "$saved" -eq "$frames" ] || fail "$saved frames saved, not $frames"
grep -qF "qor: $frames frames saved to '$work/frames'" "$out" || fail "no summary line"
grep -q "Couldn't save frame" "$out" && fail "a frame was refused"

case=regular_file
printf 'keep me' >"$work/file"
run "$work/file"
check_refused "$work/file" "'$work/file' is not a folder" ""
[ "$(cat "$work/file")" = "keep me" ] || fail "the file in the way was changed"

case=below_a_file
run "$work/file/frames"
check_refused "$work/file/frames" "'$work/file/frames' is not a folder" ""

case=full_disk
mkdir -p "$work/full"
run "$work/full" full_disk
check_refused "$work/full" "the PNG could not be written whole (is the disk full?)" "$work/full"

if [ "$failures" -ne 0 ]; then
  echo "qor_save_target: $failures failed checks; logs were in $work" >&2
  exit 1
fi
echo "qor_save_target: every target gave the status and the messages it should"
