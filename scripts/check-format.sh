#!/usr/bin/env bash
# Checks that every C++ source of the repository is formatted as .clang-format
# says (Debian's clang-format). Names the files that are not and exits 1;
# `scripts/check-format.sh --fix` formats them in place instead.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${ZYR_JOBS:-$(nproc)}"
command -v clang-format >/dev/null ||
  { echo "check-format: clang-format is not installed (scripts/deps.sh installs it)" >&2; exit 1; }

# The sources git knows, so that build folders and stray files are not read.
sources() { git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp'; }

if [ "${1:-}" = --fix ]; then
  sources | xargs -0 -P "$jobs" -n 40 clang-format --style=file -i
  exit 0
fi

# One line per file that differs, written whole, so parallel checks do not mix.
unformatted="$(sources | xargs -0 -P "$jobs" -n 40 sh -c '
  for f; do
    clang-format --style=file --dry-run --Werror "$f" >/dev/null 2>&1 || printf "  %s\n" "$f"
  done' check-format | sort)"
if [ -z "$unformatted" ]; then
  echo "check-format: every source is formatted"
  exit 0
fi
echo "check-format: $(wc -l <<<"$unformatted") sources are not formatted as .clang-format says" \
     "(scripts/check-format.sh --fix formats them):" >&2
echo "$unformatted" >&2
exit 1
