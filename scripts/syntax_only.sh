#!/usr/bin/env bash
# Compiler launcher of the include check: runs the compile command it is given for syntax only
# and, when that succeeds, leaves an empty file where the object would be, so that the build
# tool sees the step done until the source or one of its headers changes.
set -euo pipefail
out=""
args=("$@")
for ((i = 0; i < ${#args[@]}; ++i)); do
  if [ "${args[i]}" = "-o" ] && ((i + 1 < ${#args[@]})); then out=${args[i + 1]}; fi
done
"$@" -fsyntax-only
if [ -n "$out" ]; then : >"$out"; fi
