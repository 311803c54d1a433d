#!/usr/bin/env bash
# The game server goes when the script that started it is killed outright
# (SIGKILL runs no trap): usage: exits_with_parent_test.sh GAMESERVER
set -euo pipefail
server="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data"

# A parent shell that starts the server, as scripts/run.sh does, and waits.
bash -c '"$1" --port 0 --data "$2/data" >"$2/log" & echo $! >"$2/pid"; wait' parent "$server" "$work" &
parent=$!
for _ in $(seq 200); do
  grep -q '^gameserver listening on ' "$work/log" 2>/dev/null && break
  sleep 0.05
done
grep -q '^gameserver listening on ' "$work/log" || { echo "the server did not start" >&2; exit 1; }
pid="$(cat "$work/pid")"

kill -KILL "$parent"
wait "$parent" 2>/dev/null || true
# Waited for with a time-out: the server needs a moment to stop its threads.
for _ in $(seq 200); do
  kill -0 "$pid" 2>/dev/null || { echo "the server went with its parent"; exit 0; }
  sleep 0.05
done
kill -KILL "$pid" 2>/dev/null || true
echo "the server outlived its killed parent" >&2
exit 1
