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

# Each batch prints the files that clang-format would change; clang-format itself failing
# (a missing program, an unreadable file) counts as a change, so the check cannot pass by error.
mapfile -t bad < <(printf '%s\0' "${files[@]}" | xargs -0 -r -n 16 -P "$(nproc)" sh -c '
  for f; do clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || echo "$f"; done' sh | sort)
if [ "${#bad[@]}" -ne 0 ]; then
  echo "format_check: clang-format would change ${#bad[@]} file(s):"
  for f in "${bad[@]}"; do
    echo "== $f"
    clang-format "$f" | diff "$f" - | head -n 12 || true
  done
  exit 1
fi
echo "format_check: ${#files[@]} files formatted"
