#!/usr/bin/env bash
# Runs one libFuzzer program for a set time the way scripts/fuzz.sh runs every target, so that
# its own check (scripts/tests/test_fuzz_ub.sh) runs the same command in the same environment.
#
#   scripts/fuzz_run.sh program seconds artifact-prefix corpus-folder...
#
# Exits non-zero on a finding (a sanitizer report, undefined behaviour included, or a target's
# own check), with the input kept under the artifact prefix.
set -euo pipefail
program=$1 seconds=$2 artifacts=$3
shift 3

export QT_QPA_PLATFORM=offscreen
# The sanitizer runtime is a shared library loaded after the program's own libraries.
export ASAN_OPTIONS=${ASAN_OPTIONS:-verify_asan_link_order=0:detect_leaks=0}
# Undefined behaviour ends the run even in code built to go on after it (the later option
# wins over one the caller gave).
export UBSAN_OPTIONS=${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}halt_on_error=1:print_stacktrace=1
# Inputs of up to 4 KB; the view target's up to 16 KB, so that a file can claim frames whose cost
# in the views passes what a file may cost (README, "Measurement files in memory": 96 MB, 64 bytes
# a byte and, for a text file, a 4 KB page a value; the target also checks that a text file's
# frames commit no page without a value, which a few hundred bytes can break).
max_len=4096
case "$(basename "$program")" in
  viewfile_fuzz) max_len=16384 ;;
esac
# Leaks are not looked for (above): libFuzzer would otherwise run every input that allocates more
# than it frees a second time to look for one, doubling the time of such an input.
exec "$program" -max_total_time="$seconds" -max_len="$max_len" -detect_leaks=0 \
  -artifact_prefix="$artifacts" "$@"
