#!/usr/bin/env bash
# Installs what the build needs on Debian 12, checks the sources' format (clang-format), builds
# everything with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install_deps.sh
# A source that clang-format would change fails the run before anything is built.
bash scripts/format_check.sh

build=${BUILD_DIR:-build-asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORN_SANITIZE=ON -DVORN_WERROR=ON
cmake --build "$build"
export QT_QPA_PLATFORM=offscreen
# The sanitizers' settings are the test command's own: every test program's run sets what it
# checks (testing/run_clean.sh: leaks checked, every finding failing), and the harness's own tests
# run with the sanitizers' defaults, not the caller's.
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
# Each suite writes its cases' results here; the summary names every skipped case with its reason
# and every disabled case (CTest counts a suite with a passed and a skipped or disabled case as
# passed, and shows one whose cases were all skipped or disabled as skipped), and every case that
# the listing named and that left no result (a suite that ended part-way, even with the status 0,
# which CTest shows as passed): such a case fails the run.
rm -rf "$build/test-results"
status=0
rm -f "$build/Testing/Temporary/LastTestsFailed.log"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300 || status=$?
if ! python3 testing/test_summary.py "$build/test-results" \
  "$build/Testing/Temporary/LastTestsFailed.log" --cases "$build/test-cases"; then
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
