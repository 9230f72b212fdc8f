#!/bin/sh
# run_bench_once.sh PROGRAM: runs every benchmark of a Google Benchmark program once, each for
# the shortest time the library allows, through run_clean.sh (free of the caller's variables that
# change what runs, BENCHMARK_FILTER among them). It fails when the program ends other than
# normally (a crash, a sanitizer's finding, a status other than 0) or when a benchmark reports an
# error (SkipWithError: it could not do the work it measures), naming each such benchmark.
program=$1
out=$(mktemp) || exit 1
trap 'rm -f "$out"' EXIT
/bin/sh "$(dirname "$0")/run_clean.sh" "$program" --benchmark_min_time=0.001 \
  --benchmark_out="$out" --benchmark_out_format=json
status=$?
if [ "$status" -ne 0 ]; then
  echo "run_bench_once: $program ended with status $status" >&2
  exit 1
fi
# The JSON report gives each run's name two lines or more before its error.
failed=$(grep -E '"(name|error_occurred|error_message)"' "$out" |
  grep -B1 -A1 '"error_occurred": true' | grep -E '"(name|error_message)"')
if [ -n "$failed" ]; then
  echo "run_bench_once: benchmarks of $program that reported an error:" >&2
  echo "$failed" >&2
  exit 1
fi
if ! grep -q '"benchmarks"' "$out"; then
  echo "run_bench_once: $program wrote no report" >&2
  exit 1
fi
