#!/usr/bin/env bash
# Fails when clang-format would change a C or C++ source of the tree: lists the files and the
# first lines of each change. Fix with `clang-format -i FILE`. The files are checked in parallel,
# a batch a process, one process a core.
set -euo pipefail
cd "$(dirname "$0")/.."

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.c' '*.hpp')
else
  mapfile -t files < <(find . -path './build*' -prune -o -type f \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.hpp' \) -print | sort)
fi

# Each batch, one clang-format process, prints the files that clang-format would change; a
# failure that names no file (a missing program, an unreadable file) counts as a change of every
# file of the batch, so the check cannot pass by error.
mapfile -t bad < <(printf '%s\0' "${files[@]}" | xargs -0 -r -n 64 -P "$(nproc)" sh -c '
  out=$(clang-format --dry-run -Werror "$@" 2>&1 >/dev/null) && exit 0
  named=$(printf "%s\n" "$out" |
    sed -n "s/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p" | sort -u)
  if [ -n "$named" ]; then printf "%s\n" "$named"; else printf "%s\n" "$@"; fi' sh | sort)
if [ "${#bad[@]}" -ne 0 ]; then
  echo "format_check: clang-format would change ${#bad[@]} file(s):"
  for f in "${bad[@]}"; do
    echo "== $f"
    clang-format "$f" | diff "$f" - | head -n 12 || true
  done
  exit 1
fi
echo "format_check: ${#files[@]} files formatted"
