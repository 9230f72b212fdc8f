#!/usr/bin/env bash
# Runs scripts/tsan.sh over planted programs built with ThreadSanitizer (tsan_planted.cpp): a
# thread of ours writing bytes that Qt copies (QByteArray, QImage::copy) is reported as a race in
# project code; so is the same race in a test's child process that changed to an unprivileged
# user, whose report would otherwise be lost; a program without a race passes. A child's report
# that the run could lose fails it each way: the child's own output going nowhere (also with the
# build's folder closed to the child's user, and a folder for the reports that such a user cannot
# write stops the run first), the checker's error after an unfinished line of the program's
# output, a child that outlives its program. The caller's TSAN_OPTIONS (reports off, every race
# suppressed) let no race pass. A program that the run leaves with Qt's intercepted
# calls unchecked (TSAN_QT_UNCHECKED, the shell's) does not see the copy race, as
# scripts/tsan.sh says.
#
#   test_tsan_planted.sh CXX
#
# Exits 77 (skipped) when CXX cannot build and run a ThreadSanitizer program with Qt here.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$(dirname "$here")")
cxx=${1:-g++}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The child that changes user reaches the log folder through this one.
chmod 755 "$work"
mkdir -p "$work/bin"
flags=$(pkg-config --cflags --libs Qt6Gui 2>/dev/null) || { echo "no Qt6Gui for pkg-config"; exit 77; }
# shellcheck disable=SC2086
if ! "$cxx" -std=c++20 -g -O1 -fPIC -fsanitize=thread "$here/tsan_planted.cpp" \
  -o "$work/bin/no_race" $flags >"$work/build.log" 2>&1; then
  cat "$work/build.log"
  echo "cannot build a ThreadSanitizer program with Qt here"
  exit 77
fi
ln "$work/bin/no_race" "$work/bin/qt_copy_race"
for name in child_report child_quiet child_unfinished_line child_outlives; do
  ln "$work/bin/no_race" "$work/bin/$name"
done
if ! TSAN_OPTIONS="exitcode=66" "$work/bin/no_race" >"$work/alone.log" 2>&1; then
  cat "$work/alone.log"
  echo "a ThreadSanitizer program does not run here"
  exit 77
fi

failed=0
expect() {  # expect WHAT PATTERN TEXT
  if ! grep -Eq -- "$2" <<<"$3"; then
    echo "FAILED: $1: no line matching '$2' in:"
    echo "$3"
    failed=1
  fi
}

run() {
  BUILD_DIR=${build:-$work} TSAN_PREBUILT=1 TSAN_JOBS=1 bash "$root/scripts/tsan.sh" "$@" 2>&1
}

out=$(TSAN_QT_UNCHECKED= run no_race qt_copy_race child_report)
status=$?
[ "$status" -ne 0 ] || { echo "FAILED: the run with planted races passed"; failed=1; }
expect "both of Qt's copies are reported" \
  "^qt_copy_race +exit +0, 2 reports in project code, 0 Qt's own, 0 checker errors$" "$out"
expect "the child's report reaches the log" \
  "^child_report +exit +0, 1 reports in project code, 0 Qt's own, 0 checker errors$" "$out"
expect "no race, no report" "^no_race +exit +0, 0 reports in project code" "$out"
expect "the closing count" "^tsan.sh: 3 test programs, 3 reports in project code" "$out"

# The caller's settings of the checker change nothing: neither reports turned off nor a
# suppressions file that takes every race lets the planted races pass.
echo "race:*" >"$work/every_race.supp"
for options in "report_bugs=0" "suppressions=$work/every_race.supp" "exitcode=0 report_bugs=0"; do
  out=$(TSAN_OPTIONS=$options TSAN_QT_UNCHECKED= run qt_copy_race)
  [ $? -ne 0 ] || { echo "FAILED: the run under TSAN_OPTIONS=$options passed"; failed=1; }
  expect "both copies are reported under TSAN_OPTIONS=$options" \
    "^qt_copy_race +exit +0, 2 reports in project code, 0 Qt's own, 0 checker errors$" "$out"
done

# The ways a child's report could be lost, each failing the run although the child's parent
# passes and takes no verdict from the child.
for way in "child_quiet 1 reports in project code, 0 Qt's own, 0 checker errors" \
  "child_unfinished_line 0 reports in project code, 0 Qt's own, 1 checker errors" \
  "child_outlives 1 reports in project code, 0 Qt's own, 0 checker errors"; do
  out=$(TSAN_QT_UNCHECKED= run "${way%% *}")
  [ $? -ne 0 ] || { echo "FAILED: the run of ${way%% *} passed:"; echo "$out"; failed=1; }
  expect "${way%% *}'s report counts" "^${way%% *} +exit +0, ${way#* }$" "$out"
done
if [ "$(id -u)" -eq 0 ]; then
  # The build's folder closed to the unprivileged user of the child: its report still arrives.
  mkdir -m 700 "$work/closed"
  mkdir "$work/closed/bin"
  ln "$work/bin/child_quiet" "$work/closed/bin/child_quiet"
  out=$(build=$work/closed TSAN_QT_UNCHECKED= run child_quiet)
  [ $? -ne 0 ] || { echo "FAILED: a run with a closed build folder passed"; failed=1; }
  expect "the report of a child of another user arrives" \
    "^child_quiet +exit +0, 1 reports in project code, 0 Qt's own, 0 checker errors$" "$out"
  # A folder for the reports that such a user cannot write stops the run before it starts.
  out=$(TMPDIR=$work/closed TSAN_QT_UNCHECKED= run child_quiet)
  [ $? -ne 0 ] || { echo "FAILED: a run whose reports could not be written passed"; failed=1; }
  expect "a folder the child cannot write stops the run" "an unprivileged user cannot write" "$out"
fi

out=$(run no_race)
[ $? -eq 0 ] || { echo "FAILED: a run without a race failed:"; echo "$out"; failed=1; }

out=$(TSAN_QT_UNCHECKED=qt_copy_race run qt_copy_race)
expect "Qt's copies go unseen where its intercepted calls are unchecked" \
  "^qt_copy_race +exit +0, 0 reports in project code" "$out"

[ "$failed" -eq 0 ] && echo "planted races: all seen"
exit "$failed"
