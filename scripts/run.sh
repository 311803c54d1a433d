#!/usr/bin/env bash
# Installs what is missing, makes a Release build and runs the program's main
# job on the sample data folder, against the loopback game server. Extra
# arguments go to the program.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/release"

"$root/scripts/deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZYR_BUILD_TESTS=OFF
# Everything but the tests: the program, the game server and the benchmarks.
cmake --build "$build" -j "$(nproc)"

# The game server on a free loopback port, in its game mode; its first line
# names its address, and when it stops it prints the player actions it took.
server_log="$(mktemp)"
"$build/tools/gameserver/gameserver" --port 0 --data "$root/data/server" \
  --own-profile "$build/tools/gameserver/data/own_profile.pb" --client-data "$root/data" >"$server_log" &
server_pid=$!
stop_server() {
  kill "$server_pid" 2>/dev/null
  wait "$server_pid" 2>/dev/null
  sed -n '/^gameserver transcript/,$p' "$server_log"
  rm -f "$server_log"
}
trap stop_server EXIT
url=""
for _ in $(seq 100); do
  url="$(sed -n 's/^gameserver listening on //p' "$server_log")"
  [ -n "$url" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.05
done
[ -n "$url" ] || { echo "run.sh: the game server did not start" >&2; exit 1; }

# Headless: sound goes to OpenAL Soft's null output unless told otherwise.
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"
"$build/sources/qor" --data "$root/data" --home "$build/home" --server-url "$url" --frames 30 --save-frames "$build/frames" --save-limit 1 "$@"
