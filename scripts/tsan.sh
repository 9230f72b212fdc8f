#!/usr/bin/env bash
# Builds the thread-heavy test programs with ThreadSanitizer (a configuration of its own in
# build-tsan) and runs them on Qt's offscreen platform. scripts/tsan_reports.py sorts the reports:
# one that is Qt's own on evidence (threads that Qt started, with whole stacks that hold nothing
# but a Qt frame, so no code of ours, racing with each other or with the main thread inside Qt;
# Debian's Qt is not built with ThreadSanitizer, so its synchronisation is invisible) is counted
# apart; any other report fails the run, and so does any error of the checker's own (a report it
# could not write, a failed check, a deadly signal: tsan_reports.py). Our own threads hand calls
# to the user-interface thread through the platform's queue and touch nothing of Qt's.
#
# What the checker sees of Qt: Qt is not built with it, so Qt's own reads and writes are never
# checked; only the calls Qt makes into the checker's intercepted functions are (memcpy, malloc
# and free, locks). Those are how a race between our thread writing a buffer and Qt copying or
# freeing it shows (QByteArray(ptr, n) or QImage::copy of bytes a worker of ours is writing), so
# the programs run with them checked. Only the shell's program (TSAN_QT_UNCHECKED) runs with
# scripts/tsan_qt.supp, which leaves the intercepted calls of Qt's libraries, its plugins and GLib
# unchecked (called_from_lib): there the checker met races inside Qt whose other side's stack it
# had lost (so they counted as ours), and checking Qt's large copies made the program take hours.
# In that program such a race of our code with Qt's copy is not seen. The design keeps our code
# out of it: a device worker's frames reach the user-interface thread only through the frame
# store, which the worker's callback fills by our own copy under the document's lock, and the
# pictures that Qt copies and paints are made from the store on the user-interface thread; the
# frame hand-over is tested in the device, document and views programs, which run with Qt's
# copies checked. scripts/tests/test_tsan_planted.sh runs this script on a planted Qt copy race.
#
#   scripts/tsan.sh [program ...]
#
# Without arguments it runs every test program of the build (the configure lists them in
# $BUILD_DIR/test-programs.txt), so that none that starts a thread is left out, the programs of
# the tests' own processes (the shell's that give the offscreen platform screens of their own)
# among them, with one part left out where the list below says why. The fuzz targets' corpus
# replays are not run: they feed one input at a time, on their main thread, to the libraries whose
# threads these programs' tests run. TSAN_JOBS programs run at once (2 by default);
# TSAN_BUILD_JOBS limits the build's jobs; TSAN_PREBUILT=1 runs the programs already in
# $BUILD_DIR/bin without configuring or building (the script's own test runs planted programs
# so). The caller's variables that change what a test program runs (GoogleTest's, as
# GTEST_FILTER, and the project's VORN_*) are dropped first, and so are the checker's settings
# (TSAN_OPTIONS): the run sets what it checks, so that no report_bugs=0, exitcode or suppressions
# file of the caller's lets a race pass.
#
# The reports go to files in a folder of their own under $TMPDIR (/tmp), sticky and open to every
# user, since some tests run a child process that changes to an unprivileged user: a folder below
# the build's could lie where that user cannot reach (a home folder), and the child's report would
# be lost with its error, when the child's own error output goes nowhere. Run as root, the script
# first has the unprivileged user write there, and fails when it cannot. A report that the
# checker still cannot write, and any other error of the checker, also one after an unfinished
# line of the program's output, fails the run. A program's child that outlives it is waited for
# (TSAN_CHILD_WAIT seconds, 60 by default) before its reports are collected, and one that
# outlives the wait fails the run; a report file that appears after the collection counts too.
# The checker's own end on an error aborts (abort_on_error=1): with exitcode=0 it would exit
# with 0, and a test's child that the checker ended so would look to the test as if it had
# passed.
#
# The shell's test program runs in parts (gtest's shards, each part a process of its own, one
# after the other): every race the checker reports makes the later ones of the same process
# dearer, so a process that meets many slows down as it ages (the shell's monitoring tests went
# from 18 s to 60 s a repeat over four repeats when Qt's own races were still reported, flat at
# 7-8 s without) until waits meant as safety limits run out.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build-tsan}
jobs=${TSAN_JOBS:-2}
for name in $(compgen -e | grep -E '^(GTEST|TESTBRIDGE|VORN)_' || true); do unset "$name"; done
unset TSAN_OPTIONS

# The cases a program runs without (a negative GoogleTest filter), and why:
# - driversetup_tests, StoppedRunTest: each case forks a child that must be the process's only
#   thread (a lock another thread held would stay taken in the child), and the checker keeps a
#   thread of its own in every process; the rest of the program runs.
filter_of() {
  case $1 in
    driversetup_tests) echo "-StoppedRunTest.*" ;;
    *) echo "*" ;;
  esac
}
export -f filter_of

# The programs run with Qt's intercepted calls unchecked (scripts/tsan_qt.supp), as said above.
qt_unchecked=" ${TSAN_QT_UNCHECKED-shell_tests} "

programs=("$@")
if [ "${TSAN_PREBUILT:-0}" != 1 ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_TSAN=ON \
    -DVORN_BENCHMARKS=OFF ${CMAKE_CXX_COMPILER_LAUNCHER:+-DCMAKE_CXX_COMPILER_LAUNCHER=$CMAKE_CXX_COMPILER_LAUNCHER} \
    >/dev/null
fi
if [ ${#programs[@]} -eq 0 ]; then
  mapfile -t programs <"$build/test-programs.txt"
fi
if [ "${TSAN_PREBUILT:-0}" != 1 ]; then
  # The libraries that the test programs load by name come along.
  cmake --build "$build" ${TSAN_BUILD_JOBS:+-j "$TSAN_BUILD_JOBS"} --target "${programs[@]}" \
    VornUSBCmd VornUSB VornTmpCtrl vorncamsim camlib_helper
fi

export QT_QPA_PLATFORM=offscreen
# The test programs' exit status tells whether their tests passed; the reports are judged below.
# The longest history (4M accesses a thread) keeps most earlier stacks from being lost: a lost
# one counts as ours.
export TSAN_OPTIONS="exitcode=0 abort_on_error=1 second_deadlock_stack=1 history_size=7"
export TSAN_QT_SUPPRESSIONS="suppressions=$PWD/scripts/tsan_qt.supp"
logs="$build/tsan-logs"
rm -rf "$logs"
mkdir -p "$logs"
reports=$(mktemp -d "${TMPDIR:-/tmp}/tsan-reports.XXXXXX")
trap 'rm -rf "$reports"' EXIT
chmod 1777 "$reports"
if [ "$(id -u)" -eq 0 ] &&
  ! setpriv --reuid=65534 --regid=65534 --clear-groups touch "$reports/probe" 2>/dev/null; then
  echo "tsan.sh: an unprivileged user cannot write $reports: a test's child that changes to one" \
    "would lose its reports" >&2
  exit 1
fi
rm -f "$reports/probe"

# The number of parts a program runs in.
parts_of() {
  case $1 in
    shell_tests) echo 6 ;;
    *) echo 1 ;;
  esac
}
export -f parts_of

# The processes whose environment names the report files $1: children of a program that
# outlive it.
children_left() {
  local process
  for process in /proc/[0-9]*; do
    # A process may end meanwhile, and others' environments may be closed to this user.
    if { tr '\0' '\n' <"$process/environ"; } 2>/dev/null | grep -qF -- "log_path=$1 "; then
      echo "${process#/proc/}"
    fi
  done
}
export -f children_left

# Joins the report files $1.* to the log $2.
collect() {
  local file
  for file in "$1".*; do
    [ -e "$file" ] || continue
    cat "$file" >>"$2"
    rm -f "$file"
  done
}
export -f collect

run_one() {
  local program=$1 logs=$2 build=$3 reports=$4
  local log="$logs/$program.log"
  local status=0 part parts options=$TSAN_OPTIONS left waited=0
  parts=$(parts_of "$program")
  case $qt_unchecked in *" $program "*) options="$options $TSAN_QT_SUPPRESSIONS" ;; esac
  : >"$log"
  # The reports go to files of their own (one a process), so that no message of the program
  # lands inside a report's stack; they join the program's log after the run, once no child of
  # the program is left to write one.
  for ((part = 0; part < parts; part++)); do
    GTEST_TOTAL_SHARDS=$parts GTEST_SHARD_INDEX=$part \
      TSAN_OPTIONS="$options log_path=$reports/$program.reports " \
      "$build/bin/$program" --gtest_brief=1 --gtest_filter="$(filter_of "$program")" \
      >>"$log" 2>&1 || status=$?
  done
  left=$(children_left "$reports/$program.reports")
  while [ -n "$left" ] && [ "$waited" -lt "${TSAN_CHILD_WAIT:-60}" ]; do
    sleep 1
    waited=$((waited + 1))
    left=$(children_left "$reports/$program.reports")
  done
  if [ -n "$left" ]; then
    # A line of the checker's kind, so that the sorter counts it as an error of the run.
    echo "ERROR: ThreadSanitizer's reports may be lost: children of $program outlived it" \
      "by ${waited} s:" $left >>"$log"
  fi
  collect "$reports/$program.reports" "$log"
  printf '%-24s exit %3d, %s\n' "$program" "$status" \
    "$(python3 scripts/tsan_reports.py "$log" | sed -n '1s/^[^:]*: //p')"
  [ "$status" -eq 0 ]
}
export -f run_one
export qt_unchecked

status=0
printf '%s\n' "${programs[@]}" |
  xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$logs" "$build" "$reports" || status=1
# A report file that a child wrote after its program's collection joins its program's log.
for program in "${programs[@]}"; do
  if compgen -G "$reports/$program.reports.*" >/dev/null; then
    echo "ERROR: ThreadSanitizer reports written after $program's run:" >>"$logs/$program.log"
    collect "$reports/$program.reports" "$logs/$program.log"
    printf '%-24s %s\n' "$program" \
      "$(python3 scripts/tsan_reports.py "$logs/$program.log" | sed -n '1s/^[^:]*: //p')"
  fi
done
# Every report that names an access in project code, and every error of the checker, fails the
# run; they are printed whole.
if ! python3 scripts/tsan_reports.py --show "$logs"/*.log >"$logs/project-reports.txt"; then
  status=1
fi
echo "tsan.sh: ${#programs[@]} test programs, $(tail -n 1 "$logs/project-reports.txt" | sed 's/^total: //')" \
  "(logs and the project's reports in $logs)"
exit $status
