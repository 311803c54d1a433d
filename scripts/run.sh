#!/usr/bin/env bash
# Installs what is missing, makes a Release build and runs the program's main
# job: the session data/sessions/skeleton.session (or $QOR_SESSION) against
# the loopback game server, on a virtual clock. Extra arguments go to the
# program. The exit status is the program's: 0 only when the game got
# through the session.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/release"
session="${QOR_SESSION:-$root/data/sessions/skeleton.session}"

"$root/scripts/deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZYR_BUILD_TESTS=OFF
# Everything but the tests: the program, the game server and the benchmarks
# (ZYR_JOBS parallel jobs, default one per core).
cmake --build "$build" -j "${ZYR_JOBS:-$(nproc)}"

[ -r "$session" ] || { echo "run.sh: cannot read the session '$session'" >&2; exit 2; }

# The session's "server ..." lines are the game server's scenario switches.
scenario="$(mktemp)"
server_log="$(mktemp)"
sed -n 's/^[[:space:]]*server[[:space:]]\{1,\}//p' "$session" >"$scenario"

# The chat's XMPP server (Debian's prosody) on a free loopback port, with one
# account whose password it draws itself and hands to the game server in a
# file of the owner's only. Optional: without it the chat is skipped.
chat_dir="$(mktemp -d)"
chat_account="$chat_dir/account"
"$build/tools/xmppserver/xmppserver" --user player_1 --account-file "$chat_account" >"$chat_dir/log" 2>&1 &
xmpp_pid=$!
for _ in $(seq 400); do
  grep -q '^xmppserver listening on ' "$chat_dir/log" 2>/dev/null && break
  kill -0 "$xmpp_pid" 2>/dev/null || break
  sleep 0.05
done
chat_server=()
chat_client=()
if grep -q '^xmppserver listening on ' "$chat_dir/log" 2>/dev/null; then
  chat_server=(--chat-account "$chat_account")
  chat_client=(--chat-host 127.0.0.1 --chat-ca "$(sed -n 's/^ca //p' "$chat_account")")
  sed -n 's/^xmppserver listening on /run.sh: the chat server listens on /p' "$chat_dir/log"
else
  echo "run.sh: no XMPP server started; the chat scene is skipped" >&2
  sed 's/^/  /' "$chat_dir/log" >&2
fi

# The game server on a free loopback port, in its game mode; its first line
# names its address, and when it stops it prints the player actions it took.
"$build/tools/gameserver/gameserver" --port 0 --data "$root/tools/gameserver/data/answers" \
  --own-profile "$build/tools/gameserver/data/own_profile.pb" --client-data "$root/data" \
  --scenario "$scenario" "${chat_server[@]}" >"$server_log" &
server_pid=$!
stop_server() {
  kill "$server_pid" 2>/dev/null
  wait "$server_pid" 2>/dev/null
  sed -n '/^gameserver transcript/,$p' "$server_log"
  kill "$xmpp_pid" 2>/dev/null
  wait "$xmpp_pid" 2>/dev/null
  rm -rf "$server_log" "$scenario" "$chat_dir"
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

# Every run starts from a fresh home folder and saves only this run's frames,
# so that it shows the same frames each time.
rm -rf "$build/home" "$build/frames"
# A session that starts offline mode by its launch setting finds the data
# folder's sample "om" in the home, as the program itself leaves one: a
# completed offline part, for the own base's first scene to build.
if grep -q '^[[:space:]]*launch[[:space:]]\{1,\}offline_mode=1[[:space:]]*$' "$session"; then
  mkdir -p "$build/home/Documents"
  cp "$root/data/sample/om" "$build/home/Documents/om"
fi

# Headless: sound goes to OpenAL Soft's null output unless told otherwise.
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"
# The program's output is kept too: its scripts' journal of the game events
# (the log lines "journal: ...") is printed after the run.
qor_log="$(mktemp)"
set +e
"$build/sources/qor" --data "$root/data" --home "$build/home" --server-url "$url" --session "$session" \
  --save-frames "$build/frames" "${chat_client[@]}" "$@" 2>&1 | tee "$qor_log"
status=${PIPESTATUS[0]}
set -e
echo "game events journal:"
sed -n 's/^.*journal: /  /p' "$qor_log"
rm -f "$qor_log"
exit "$status"
