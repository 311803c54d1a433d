#!/usr/bin/env bash
# A port another game server already serves is refused, so that the caller
# can take another (scripts/play_session.sh does): two servers on one port
# would each get a share of the connections.
#   usage: port_taken_test.sh GAMESERVER
set -euo pipefail
server="$1"
work="$(mktemp -d)"
first=""
second=""
cleanup() {
  for pid in $first $second; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/data"

"$server" --port 0 --data "$work/data" >"$work/first.log" 2>&1 &
first=$!
for _ in $(seq 200); do
  grep -q '^gameserver listening on ' "$work/first.log" 2>/dev/null && break
  sleep 0.05
done
port="$(sed -n 's|^gameserver listening on https\{0,1\}://127\.0\.0\.1:\([0-9]*\)/.*$|\1|p' "$work/first.log")"
[ -n "$port" ] || { echo "the first server did not start" >&2; cat "$work/first.log" >&2; exit 1; }

"$server" --port "$port" --data "$work/data" >"$work/second.log" 2>&1 &
second=$!
for _ in $(seq 200); do
  kill -0 "$second" 2>/dev/null || break
  grep -q '^gameserver listening on ' "$work/second.log" 2>/dev/null && break
  sleep 0.05
done
if grep -q '^gameserver listening on ' "$work/second.log"; then
  echo "a second server took port $port while the first served it" >&2
  exit 1
fi
status=0
wait "$second" || status=$?
second=""
grep -q "^gameserver: cannot serve on 127.0.0.1:$port" "$work/second.log" ||
  { echo "the second server did not say why it stopped:" >&2; cat "$work/second.log" >&2; exit 1; }
[ "$status" -ne 0 ] || { echo "the second server ended with status 0" >&2; exit 1; }
echo "port $port is refused while another server serves it"
