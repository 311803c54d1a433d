#!/usr/bin/env bash
# Installs what is missing, makes a Release build and runs the program's main
# job: the session data/sessions/skeleton.session (or $QOR_SESSION) against
# the loopback game server, on a virtual clock. Extra arguments go to the
# program. The exit status is the program's: 0 only when the game got
# through the session.
#
# A run repeats: the session's clock drives the game and the game server,
# the servers listen on fixed loopback ports when those are free
# ($QOR_GAMESERVER_PORT, $QOR_XMPP_PORT; see scripts/play_session.sh), and
# the last line holds a digest of the saved frames, one of the game events
# journal and one of the server's transcript, to compare two runs at a
# glance.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/release"
session="${QOR_SESSION:-$root/data/sessions/skeleton.session}"

"$root/scripts/deps.sh"

# The build is the preset "release" of CMakePresets.json (build/release).
(cd "$root" && cmake --preset release)
# Everything but the tests: the program, the servers and the benchmarks
# (ZYR_JOBS parallel jobs, default one per core).
cmake --build "$build" -j "${ZYR_JOBS:-$(nproc)}"

[ -r "$session" ] || { echo "run.sh: cannot read the session '$session'" >&2; exit 2; }

# The run's frames, log, journal and transcript are kept in build/release/run.
out="$build/run"
set +e
PLAY_SESSION_ECHO=1 "$root/scripts/play_session.sh" "$build" "$session" "$out" "$@" | tee "$build/run.log"
status=${PIPESTATUS[0]}
set -e
echo "game events journal:"
sed 's/^/  /' "$out/journal" 2>/dev/null || true
cat "$out/transcript" 2>/dev/null || true
# One picture of the run: every saved frame with its number and scene, and each battle as an animated WebP.
if "$build/tools/contact_sheet/contact_sheet" --frames "$out/frames" --sheet "$out/contact_sheet.png" --animations "$out/battles" \
  --session "$session" --journal "$out/journal" --font "$root/data/fonts/default.ttf" >/dev/null; then
  echo "run.sh: contact sheet $out/contact_sheet.png; battle animations $out/battles/*.webp ($(find "$out/battles" -name '*.webp' 2>/dev/null | wc -l))"
fi
sed -n 's/^digests: /run.sh: digests: /p' "$build/run.log" | tail -n 1
rm -f "$build/run.log"
exit "$status"
