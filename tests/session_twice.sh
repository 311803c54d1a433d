#!/usr/bin/env bash
# A session played twice gives the same frames, byte for byte, the same
# journal of game events and the same transcript of the game server:
#   session_twice.sh BUILD SESSION
# BUILD is a build folder with the programs (qor, gameserver, xmppserver).
# The first run takes loopback ports, the second the same ones, so that
# the address the frames show is the same. The second plays as on
# another machine: another language and time zone in the environment, and
# two cores (when the machine has more), so that fewer worker threads share
# the work and finish in another order.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1"
session="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The first two processors of this process's affinity list ("0-14",
# "0,2,5-7"), or nothing when it holds fewer than three.
two_cores() {
  command -v taskset >/dev/null || return 0
  local list part c parts=() cpus=()
  list="$(taskset -cp $$ 2>/dev/null | sed -n 's/^.*: //p')"
  IFS=, read -r -a parts <<<"$list"
  for part in "${parts[@]}"; do
    if [[ "$part" =~ ^([0-9]+)-([0-9]+)$ ]]; then
      for ((c = BASH_REMATCH[1]; c <= BASH_REMATCH[2]; c++)); do cpus+=("$c"); done
    elif [[ "$part" =~ ^[0-9]+$ ]]; then
      cpus+=("$part")
    fi
  done
  [ "${#cpus[@]}" -gt 2 ] && echo "${cpus[0]},${cpus[1]}"
  return 0
}

play() {  # $1: the run's folder; $2 $3: the ports; the rest: what the program runs under
  local name="$1" game="$2" xmpp="$3" status=0
  shift 3
  QOR_GAMESERVER_PORT="$game" QOR_XMPP_PORT="$xmpp" "$@" "$root/scripts/play_session.sh" "$build" "$session" \
    "$work/$name" >"$work/$name.out" 2>&1 || status=$?
  if [ "$status" != 0 ]; then
    echo "run $name ended with status $status:" >&2
    tail -n 40 "$work/$name.out" >&2
    tail -n 40 "$work/$name/qor.log" >&2 || true
    exit 1
  fi
}

# Two ports next to each other below the range the kernel hands out for
# port 0 and for outgoing connections (ip_local_port_range), so that no
# socket of a test running meanwhile takes them between the two runs; "0 0"
# (any free ones) when that range leaves no room below it. The first run
# takes free ones of its own when these are taken.
first_ports() {
  local low=32768
  read -r low _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || true
  if [ "$low" -gt 20002 ]; then
    local game=$((20000 + RANDOM % (low - 20002)))
    echo "$game $((game + 1))"
  else
    echo "0 0"
  fi
}

read -r first_game first_xmpp < <(first_ports)
play one "$first_game" "$first_xmpp" env
read -r game_port xmpp_port < <(sed -n 's/^play_session: ports //p' "$work/one.out")
[ -n "$game_port" ] || { echo "the first run named no ports" >&2; cat "$work/one.out" >&2; exit 1; }
# Without the chat server the chat's rooms would go unchecked.
if grep -q 'no XMPP server started' "$work/one.out"; then
  echo "the first run found no chat server:" >&2
  cat "$work/one.out" >&2
  exit 1
fi
# German as the language the environment names (a locale every machine
# has for what the C library formats), a time zone 12:45 east of UTC.
other=(env LANG=de_DE.UTF-8 LC_ALL=C.UTF-8 TZ=Pacific/Chatham)
cores="$(two_cores)"
[ -z "$cores" ] || other+=(taskset -c "$cores")
echo "the second run: ${other[*]:1}"
play two "$game_port" "$xmpp_port" "${other[@]}"
if grep -q 'warning: .* is taken' "$work/two.out"; then
  echo "a port of the first run was taken before the second; the runs cannot be compared" >&2
  exit 1
fi

failed=0
frames="$(cd "$work/one/frames" && ls | LC_ALL=C sort)"
[ -n "$frames" ] || { echo "the first run saved no frame" >&2; exit 1; }
if [ "$frames" != "$(cd "$work/two/frames" && ls | LC_ALL=C sort)" ]; then
  echo "the runs saved other frames:" >&2
  diff <(echo "$frames") <(cd "$work/two/frames" && ls | LC_ALL=C sort) >&2 || true
  failed=1
fi
differing=0
for frame in $frames; do
  if ! cmp -s "$work/one/frames/$frame" "$work/two/frames/$frame"; then
    echo "frame $frame differs" >&2
    differing=$((differing + 1))
  fi
done
[ "$differing" = 0 ] || failed=1
for part in journal transcript; do
  [ -s "$work/one/$part" ] || { echo "the first run's $part is empty" >&2; failed=1; }
  if ! diff -u "$work/one/$part" "$work/two/$part" >"$work/$part.diff"; then
    echo "the ${part}s differ:" >&2
    head -n 40 "$work/$part.diff" >&2
    failed=1
  fi
done
# A frame that went on while work was still busy lands that work on
# whichever frame it finished: the likely cause when the runs differ.
for run in one two; do
  grep -h 'still busy after' "$work/$run/qor.log" | sed "s/^/run $run: /" >&2 || true
done
grep '^digests: ' "$work/one.out"
grep '^digests: ' "$work/two.out"
[ "$failed" = 0 ] || exit 1
echo "$(echo "$frames" | wc -l) frames, $(wc -l <"$work/one/journal") journal lines and" \
  "$(wc -l <"$work/one/transcript") transcript lines alike in both runs"
