#!/bin/sh
# run_clean.sh PROGRAM [ARG ...]: runs a test program without the caller's variables that change
# what a test run does: GoogleTest's own (GTEST_*, as GTEST_FILTER or the sharding ones, and
# TESTBRIDGE_TEST_ONLY, a filter by another name), Google Benchmark's (BENCHMARK_*, as
# BENCHMARK_FILTER, for the benchmarks' brief runs) and the project's (VORN_*: the program's
# folders and language, and the marks of a test's rerun in a child process), which the tests set
# themselves where they need them. The listing of a program's suites and every suite's run go
# through it, so that an exported variable can neither hide a suite from the listing nor a case
# from a run. The sanitizers' settings are the run's own too: the caller's (ASAN_OPTIONS with
# detect_leaks=0 or exitcode=0, LSAN_OPTIONS with exitcode=0 or suppressions, UBSAN_OPTIONS) could
# let a leak or an error pass; the run checks leaks, and every finding fails with the sanitizers'
# own exit status.
for name in $(env | sed -nE 's/^((GTEST|TESTBRIDGE|VORN|BENCHMARK)_[A-Za-z0-9_]*)=.*/\1/p'); do
  unset "$name"
done
unset LSAN_OPTIONS UBSAN_OPTIONS
ASAN_OPTIONS=detect_leaks=1
export ASAN_OPTIONS
exec "$@"
