#!/usr/bin/env bash
# Builds the thread-heavy test programs with ThreadSanitizer (a configuration of its own in
# build-tsan) and runs them on Qt's offscreen platform. Reports that lie wholly inside Qt's own
# libraries are suppressed by scripts/tsan.supp (each entry names the Qt function); any other
# report fails the run.
#
#   scripts/tsan.sh [program ...]
#
# Without arguments it runs the test programs of the device access library, the camera control
# and temperature control libraries, the simulator, the application core (the worker thread
# wrapper), the document, the shell and the views (monitoring among them). TSAN_JOBS programs
# run at once (2 by default).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build-tsan}
jobs=${TSAN_JOBS:-2}
# The test programs (one per folder).
default_programs=(devlib_tests camlib_tests tmpctrl_tests camsim_tests core_tests document_tests
  shell_tests views_tests)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_TSAN=ON \
  -DVORN_BENCHMARKS=OFF ${CMAKE_CXX_COMPILER_LAUNCHER:+-DCMAKE_CXX_COMPILER_LAUNCHER=$CMAKE_CXX_COMPILER_LAUNCHER} \
  >/dev/null

programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then programs=("${default_programs[@]}"); fi
# The libraries that the test programs load by name come along.
cmake --build "$build" --target "${programs[@]}" VornUSBCmd VornUSB VornTmpCtrl vorncamsim camlib_helper

export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
logs="$build/tsan-logs"
rm -rf "$logs"
mkdir -p "$logs"

run_one() {
  local program=$1 logs=$2 build=$3
  local log="$logs/$program.log"
  "$build/bin/$program" --gtest_brief=1 >"$log" 2>&1
  local status=$?
  local reports
  reports=$(grep -c '^WARNING: ThreadSanitizer' "$log" || true)
  printf '%-40s exit %3d, %s ThreadSanitizer reports\n' "$program" "$status" "$reports"
  [ "$status" -eq 0 ] && [ "$reports" -eq 0 ]
}
export -f run_one

status=0
printf '%s\n' "${programs[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$logs" "$build" \
  || status=1
total=$(cat "$logs"/*.log | grep -c '^WARNING: ThreadSanitizer' || true)
echo "tsan.sh: ${#programs[@]} test programs, $total ThreadSanitizer reports outside the suppressed Qt functions (logs in $logs)"
exit $status
