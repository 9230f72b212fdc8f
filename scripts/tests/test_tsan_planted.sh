#!/usr/bin/env bash
# Runs scripts/tsan.sh over planted programs built with ThreadSanitizer (tsan_planted.cpp): a
# thread of ours writing bytes that Qt copies (QByteArray, QImage::copy) is reported as a race in
# project code; so is the same race in a test's child process that changed to an unprivileged
# user, whose report would otherwise be lost, and a report that such a child cannot write fails
# the run; a program without a race passes. A program that the
# run leaves with Qt's intercepted calls unchecked (TSAN_QT_UNCHECKED, the shell's) does not see
# the copy race, as scripts/tsan.sh says.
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
ln "$work/bin/no_race" "$work/bin/child_report"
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
# A report that the child cannot write (the log folder lies in one closed to its user) fails the
# run, although the child's parent passes.
if [ "$(id -u)" -eq 0 ]; then
  mkdir -m 700 "$work/closed"
  mkdir "$work/closed/bin"
  ln "$work/bin/child_report" "$work/closed/bin/child_report"
  out=$(build=$work/closed TSAN_QT_UNCHECKED= run child_report)
  [ $? -ne 0 ] || { echo "FAILED: a run whose report was lost passed"; failed=1; }
  expect "a report that cannot be written is a checker error" \
    "^child_report +exit +[1-9][0-9]*, 0 reports in project code, 0 Qt's own, 1 checker errors$" "$out"
fi

out=$(run no_race)
[ $? -eq 0 ] || { echo "FAILED: a run without a race failed:"; echo "$out"; failed=1; }

out=$(TSAN_QT_UNCHECKED=qt_copy_race run qt_copy_race)
expect "Qt's copies go unseen where its intercepted calls are unchecked" \
  "^qt_copy_race +exit +0, 0 reports in project code" "$out"

[ "$failed" -eq 0 ] && echo "planted races: all seen"
exit "$failed"
