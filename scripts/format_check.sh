#!/usr/bin/env bash
# Fails when clang-format would change a C or C++ source of the tree: lists the files and the
# first lines of each change. Fix with `clang-format -i FILE`.
set -euo pipefail
cd "$(dirname "$0")/.."

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.c' '*.hpp')
else
  mapfile -t files < <(find . -path './build*' -prune -o -type f \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.hpp' \) -print | sort)
fi

bad=()
for f in "${files[@]}"; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ "${#bad[@]}" -ne 0 ]; then
  echo "format_check: clang-format would change ${#bad[@]} file(s):"
  for f in "${bad[@]}"; do
    echo "== $f"
    clang-format "$f" | diff "$f" - | head -n 12 || true
  done
  exit 1
fi
echo "format_check: ${#files[@]} files formatted"
