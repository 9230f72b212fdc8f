#!/bin/sh
# run_clean.sh PROGRAM [ARG ...]: runs a test program without the caller's variables that change
# what a test run does: GoogleTest's own (GTEST_*, as GTEST_FILTER or the sharding ones, and
# TESTBRIDGE_TEST_ONLY, a filter by another name) and the project's (VORN_*: the program's folders
# and language, and the marks of a test's rerun in a child process), which the tests set
# themselves where they need them. The listing of a program's suites and every suite's run go
# through it, so that an exported variable can neither hide a suite from the listing nor a case
# from a run.
for name in $(env | sed -nE 's/^((GTEST|TESTBRIDGE|VORN)_[A-Za-z0-9_]*)=.*/\1/p'); do
  unset "$name"
done
exec "$@"
