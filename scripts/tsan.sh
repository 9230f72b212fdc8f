#!/usr/bin/env bash
# Builds the thread-heavy test programs with ThreadSanitizer (a configuration of its own in
# build-tsan) and runs them on Qt's offscreen platform. scripts/tsan_reports.py sorts the reports:
# one that is Qt's own on evidence (threads that Qt started, with whole stacks that hold nothing
# but a Qt frame, so no code of ours, racing with each other or with the main thread inside Qt;
# Debian's Qt is not built with ThreadSanitizer, so its synchronisation is invisible) is counted
# apart; any other report fails the run. Our own threads hand calls to the user-interface thread
# through the platform's queue and touch nothing of Qt's.
#
# scripts/tsan_qt.supp names Qt's libraries, its plugins and GLib (which Qt's threads run on)
# with called_from_lib: the calls that code makes into the checker's intercepted functions
# (memcpy, malloc and free, its own locks) go unchecked, as its plain reads and writes already
# do, since it is not built with the checker. That hides no access of our code: unlike a race:
# suppression, which matches any frame of either stack and so would also hide our code that Qt
# calls or that calls Qt, it acts only on calls made from those libraries. Without it the
# shell's tests met races inside Qt whose other side's stack the checker had lost (so they
# counted as ours), and checking Qt's large copies made the shell's program take hours.
#
#   scripts/tsan.sh [program ...]
#
# Without arguments it runs the test programs of every folder whose code or tests start threads:
# the platform layer (events and waits), the device access, command, camera control and
# temperature control libraries, the simulator, the application core (the worker thread
# wrapper), the camera device, the document, the shell and the views (monitoring among them).
# TSAN_JOBS programs run at once (2 by default); TSAN_BUILD_JOBS limits the build's jobs.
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
# The test programs (one per folder).
default_programs=(platform_tests devlib_tests cmdlib_tests camlib_tests tmpctrl_tests camsim_tests
  core_tests device_tests document_tests shell_tests views_tests)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_TSAN=ON \
  -DVORN_BENCHMARKS=OFF ${CMAKE_CXX_COMPILER_LAUNCHER:+-DCMAKE_CXX_COMPILER_LAUNCHER=$CMAKE_CXX_COMPILER_LAUNCHER} \
  >/dev/null

programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then programs=("${default_programs[@]}"); fi
# The libraries that the test programs load by name come along.
cmake --build "$build" ${TSAN_BUILD_JOBS:+-j "$TSAN_BUILD_JOBS"} --target "${programs[@]}" VornUSBCmd \
  VornUSB VornTmpCtrl vorncamsim camlib_helper

export QT_QPA_PLATFORM=offscreen
# The test programs' exit status tells whether their tests passed; the reports are judged below.
# The longest history (4M accesses a thread) keeps most earlier stacks from being lost: a lost
# one counts as ours.
export TSAN_OPTIONS="exitcode=0 second_deadlock_stack=1 history_size=7 suppressions=$PWD/scripts/tsan_qt.supp ${TSAN_OPTIONS:-}"
logs="$build/tsan-logs"
rm -rf "$logs"
mkdir -p "$logs"

# The number of parts a program runs in.
parts_of() {
  case $1 in
    shell_tests) echo 6 ;;
    *) echo 1 ;;
  esac
}
export -f parts_of

run_one() {
  local program=$1 logs=$2 build=$3
  local log="$logs/$program.log"
  local status=0 part parts
  parts=$(parts_of "$program")
  : >"$log"
  # The reports go to files of their own (one a process), so that no message of the program
  # lands inside a report's stack; they join the program's log after the run.
  for ((part = 0; part < parts; part++)); do
    GTEST_TOTAL_SHARDS=$parts GTEST_SHARD_INDEX=$part \
      TSAN_OPTIONS="$TSAN_OPTIONS log_path=$logs/$program.reports" \
      "$build/bin/$program" --gtest_brief=1 >>"$log" 2>&1 || status=$?
  done
  local reports
  for reports in "$logs/$program".reports.*; do
    [ -e "$reports" ] || continue
    cat "$reports" >>"$log"
    rm -f "$reports"
  done
  printf '%-24s exit %3d, %s\n' "$program" "$status" \
    "$(python3 scripts/tsan_reports.py "$log" | sed -n '1s/^[^:]*: //p')"
  [ "$status" -eq 0 ]
}
export -f run_one

status=0
printf '%s\n' "${programs[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$logs" "$build" \
  || status=1
# Every report that names an access in project code fails the run; they are printed whole.
if ! python3 scripts/tsan_reports.py --show "$logs"/*.log >"$logs/project-reports.txt"; then
  status=1
fi
echo "tsan.sh: ${#programs[@]} test programs, $(tail -n 1 "$logs/project-reports.txt" | sed 's/^total: //')" \
  "(logs and the project's reports in $logs)"
exit $status
