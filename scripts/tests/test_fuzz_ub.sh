#!/usr/bin/env bash
# Undefined behaviour ends a fuzz run with its input kept: a small target with a signed overflow
# is run from a corpus that holds the overflowing input, and must fail, report the overflow and
# leave the input as an artifact, with either of the two guards alone:
#  - built with the fuzz build's sanitizer flags (given by CMake, the ones every library of the
#    fuzz build gets), run with the runtime told to go on after a report;
#  - built so that it would go on after a report, run through scripts/fuzz_run.sh (the command
#    and environment of scripts/fuzz.sh) with the caller asking to go on.
# Skipped (exit 77) where clang or its libFuzzer runtime is missing.
#
#   test_fuzz_ub.sh clang++ work-folder fuzz-sanitizer-flags...
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cxx=$1 work=$2
shift 2
flags=("$@")

if ! command -v "$cxx" >/dev/null; then echo "no $cxx: skipped"; exit 77; fi
rm -rf "$work" && mkdir -p "$work/seed"
printf '\x00\x00\x00\x80' >"$work/seed/int_min"  # INT_MIN, little-endian

failed=0
run_case() {  # name runner compile-flags...
  local name=$1 runner=$2
  shift 2
  local bin="$work/$name"
  if ! "$cxx" -O1 -g -fsanitize=fuzzer "$@" "$here/ub_fuzz_target.cpp" -o "$bin" 2>"$bin.log"; then
    if [ "$name" = flags ] && grep -q "fuzzer" "$bin.log"; then
      echo "clang cannot link libFuzzer here: skipped"; cat "$bin.log"; exit 77
    fi
    echo "FAIL $name: does not build"; cat "$bin.log"; failed=1; return
  fi
  mkdir -p "$work/$name-corpus" "$work/$name-artifacts"
  if [ "$runner" = script ]; then
    UBSAN_OPTIONS=halt_on_error=0 "$here/../fuzz_run.sh" "$bin" 20 "$work/$name-artifacts/" \
      "$work/$name-corpus" "$work/seed" >"$bin.out" 2>&1
  else
    UBSAN_OPTIONS=halt_on_error=0 ASAN_OPTIONS=detect_leaks=0 "$bin" -max_total_time=20 \
      -artifact_prefix="$work/$name-artifacts/" "$work/$name-corpus" "$work/seed" >"$bin.out" 2>&1
  fi
  local rc=$?
  if [ $rc -eq 0 ]; then echo "FAIL $name: the run passed"; failed=1; fi
  if ! grep -q "runtime error: signed integer overflow" "$bin.out"; then
    echo "FAIL $name: no report of the overflow"; failed=1
  fi
  local kept
  kept=$(find "$work/$name-artifacts" -type f -name 'crash-*' | head -1)
  if [ -z "$kept" ] || ! cmp -s "$kept" "$work/seed/int_min"; then
    echo "FAIL $name: the input was not kept"; failed=1
  fi
  if [ $failed -ne 0 ]; then tail -30 "$bin.out"; fi
}

run_case flags direct "${flags[@]}"
run_case recoverable script -fsanitize=address,undefined
exit $failed
