#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (a configuration of its own in build-fuzz, apart from
# the GCC build of scripts/test.sh) and runs each for a set time.
#
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]
#
# A target `<name>_fuzz` starts from its corpus in the tree, `<folder>/fuzz/corpus/<name>/`, and
# keeps what it finds in build-fuzz/corpus/<name>/; a finding (a crash, a sanitizer report,
# undefined behaviour, a target's own check) ends the target's run, fails the script and leaves
# its input in build-fuzz/artifacts/. Add a reproducer to the tree's corpus, and every build replays it as the
# test `<name>_fuzz_corpus`.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
build=${BUILD_DIR:-build-fuzz}

declare -A corpus
while IFS= read -r dir; do
  corpus["$(basename "$dir")_fuzz"]=$dir
done < <(find . -path ./build\* -prune -o -type d -path '*/fuzz/corpus/*' -print | sort)

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=("${!corpus[@]}"); fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVORN_FUZZ=ON -DVORN_BENCHMARKS=OFF
cmake --build "$build" --target VornUSBCmd "${targets[@]}"

mkdir -p "$build/artifacts"
status=0
for t in "${targets[@]}"; do
  seed=${corpus[$t]:-}
  if [ -z "$seed" ]; then echo "no corpus for $t" >&2; status=1; continue; fi
  work="$build/corpus/${t%_fuzz}"
  mkdir -p "$work"
  echo "== $t for ${seconds}s"
  scripts/fuzz_run.sh "$build/bin/$t" "$seconds" "$build/artifacts/$t-" "$work" "$seed" ||
    status=1
done
exit $status
