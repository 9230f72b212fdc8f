#!/usr/bin/env python3
"""Runs testing/ListSuites.cmake over small stand-in test programs (shell scripts that print a
GoogleTest listing) and over a GoogleTest program with passed, skipped and failed cases, then
CTest over what it writes and the test command's summary (testing/test_summary.py) over what the
suites leave.

Also runs a program of each main function whose case leaves Qt's global thread pool with idle
threads (which stay 30 s): it passes; a second program with a suite of the sample's name that
ends before its results: its cases are named as lost; and, in the sanitizer build (SANITIZED 1), a
program that loses a block under the caller's sanitizer settings that would let it pass: it fails;
and a program whose passed case leaves a thread running: it fails, and the summary names the
thread.

Usage: test_list_suites.py CMAKE CTEST SAMPLE_PROGRAM SAMPLE_QT_PROGRAM POOL_PROGRAM
       POOL_QT_PROGRAM TWIN_PROGRAM LEAK_PROGRAM SANITIZED THREAD_LEFT_PROGRAM
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(os.path.dirname(HERE), "ListSuites.cmake")
SUMMARY = os.path.join(os.path.dirname(HERE), "test_summary.py")
CMAKE = sys.argv[1] if len(sys.argv) > 1 else "cmake"
CTEST = sys.argv[2] if len(sys.argv) > 2 else "ctest"
SAMPLE = sys.argv[3] if len(sys.argv) > 3 else None
SAMPLE_QT = sys.argv[4] if len(sys.argv) > 4 else None
POOL_PROGRAMS = sys.argv[5:7]
TWIN = sys.argv[7] if len(sys.argv) > 7 else None
LEAK = sys.argv[8] if len(sys.argv) > 8 else None
SANITIZED = len(sys.argv) > 9 and sys.argv[9] == "1"
THREAD_LEFT = sys.argv[10] if len(sys.argv) > 10 else None

LISTING = """Running main() from ./googletest/src/gtest_main.cc
ExposureBarTest.
  TypedSecondsRefuseAnInvalidText
  StatusShowsTheExposure
Models/DefaultCameraTest.
  EveryControlReadsWhole/K20946  # GetParam() = 0x20006
  EveryControlReadsWhole/K51517  # GetParam() = 0x20013
Sums/0.  # TypeParam = unsigned short
  AddUp
"""


class ListSuitesTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.out = os.path.join(self.dir.name, "fake_tests_suites.cmake")
        self.results = os.path.join(self.dir.name, "results")
        self.cases = os.path.join(self.dir.name, "cases", "fake_tests.txt")
        self.outs = []

    def program(self, listing, status=0):
        """A stand-in test program: prints `listing` for --gtest_list_tests (exiting with
        `status`); run otherwise, it records its arguments and fails for the suite Sums/0."""
        path = os.path.join(self.dir.name, "fake_tests")
        listing_file = os.path.join(self.dir.name, "listing.txt")
        with open(listing_file, "w") as f:
            f.write(listing)
        with open(path, "w") as f:
            f.write(textwrap.dedent(f"""\
                #!/bin/sh
                if [ "$1" = --gtest_list_tests ]; then cat '{listing_file}'; exit {status}; fi
                echo "$@ $QT_QPA_PLATFORM $(pwd)" >> '{self.dir.name}/runs.txt'
                [ "$1" != "--gtest_filter=Sums/0.*" ]
                """))
        os.chmod(path, 0o755)
        return path

    def list_suites(self, program, env=None):
        """Lists `program`'s suites, its cases to cases/<program>.txt (self.cases), its tests to
        a file of its own that CTest includes."""
        name = os.path.basename(program)
        self.cases = os.path.join(self.dir.name, "cases", f"{name}.txt")
        self.out = os.path.join(self.dir.name, f"{name}_suites.cmake")
        if self.out not in self.outs:
            self.outs.append(self.out)
        return subprocess.run(
            [CMAKE, f"-DPROGRAM={program}", f"-DOUTPUT={self.out}", f"-DWORKDIR={self.dir.name}",
             f"-DRESULTS={self.results}", f"-DCASES={self.cases}", "-P", SCRIPT],
            capture_output=True, text=True, env=env)

    def ctest(self, *args, env=None):
        with open(os.path.join(self.dir.name, "CTestTestfile.cmake"), "w") as f:
            for out in self.outs:
                f.write(f'if(EXISTS "{out}")\n  include("{out}")\nendif()\n')
        return subprocess.run([CTEST, "--test-dir", self.dir.name, *args], capture_output=True,
                              text=True, env=env)

    def summary(self, *args):
        return subprocess.run([sys.executable, SUMMARY, self.results, *args],
                              capture_output=True, text=True)

    def test_each_suite_is_one_test_that_runs_its_cases(self):
        result = self.list_suites(self.program(LISTING))
        self.assertEqual(result.returncode, 0, result.stderr)
        listed = self.ctest("-N").stdout
        self.assertIn("Total Tests: 3", listed)
        for name in ("ExposureBarTest", "Models/DefaultCameraTest", "Sums/0"):
            self.assertIn(f": fake_tests:{name}\n", listed)

        passed = self.ctest("-R", "^fake_tests:ExposureBarTest$")
        self.assertEqual(passed.returncode, 0, passed.stdout)
        with open(os.path.join(self.dir.name, "runs.txt")) as f:
            self.assertEqual(f.read(), f"--gtest_filter=ExposureBarTest.* --gtest_output=xml:"
                                       f"{self.results}/fake_tests/ExposureBarTest.xml "
                                       f"offscreen {self.dir.name}\n")
        # A failing suite fails CTest.
        self.assertNotEqual(self.ctest("-R", "^fake_tests:Sums/0$").returncode, 0)
        # Every listed case is written down, without the comment of its value.
        with open(self.cases) as f:
            self.assertEqual(f.read().splitlines(),
                             ["ExposureBarTest.TypedSecondsRefuseAnInvalidText",
                              "ExposureBarTest.StatusShowsTheExposure",
                              "Models/DefaultCameraTest.EveryControlReadsWhole/K20946",
                              "Models/DefaultCameraTest.EveryControlReadsWhole/K51517",
                              "Sums/0.AddUp"])

    def test_a_skipped_case_is_named_with_its_reason_and_never_counted_as_passed(self):
        self.assertIsNotNone(SAMPLE, "usage: test_list_suites.py CMAKE CTEST SAMPLE_PROGRAM")
        result = self.list_suites(SAMPLE)
        self.assertEqual(result.returncode, 0, result.stderr)
        run = self.ctest()
        # CTest: the suite with a passed, a skipped and a disabled case passes, the one whose only
        # case was skipped is skipped, so is the disabled suite, and a skipped case does not hide
        # a failed one beside it. The suite that ended part-way with the status 0 passes here.
        statuses = dict(re.findall(r"Test +#\d+: list_suites_sample:(\S+) \.+ *(?:\*\*\*)?(\w+)",
                                   run.stdout))
        self.assertEqual(statuses, {"SampleMixed": "Passed", "SampleOnlySkipped": "Skipped",
                                    "SampleSkipAndFail": "Failed",
                                    "DISABLED_SampleDisabled": "Skipped",
                                    "SampleExitsPartWay": "Passed"}, run.stdout)
        self.assertNotEqual(run.returncode, 0)

        summary = self.summary()
        self.assertEqual(summary.returncode, 1, summary.stdout + summary.stderr)
        lines = summary.stdout.splitlines()
        named = [line.strip() for line in lines if line.startswith("  ")]
        self.assertEqual(len(named), 6, summary.stdout)
        for case, why in (("SampleMixed.Skips", "needs root to make files of other users"),
                          ("SampleOnlySkipped.Skips", "no locale with a decimal comma"),
                          ("SampleSkipAndFail.Skips", "no immutable files here")):
            self.assertTrue(any(n.startswith(f"list_suites_sample:{case}: {why} (") and
                                "list_suites_sample.cpp:" in n for n in named), summary.stdout)
        # The disabled cases, of a disabled suite or disabled alone, are named apart.
        disabled = lines.index("Disabled test cases, which did not run and are not counted as "
                               "passed (3):")
        self.assertEqual(sorted(lines[disabled + 1:disabled + 4]),
                         ["  list_suites_sample:DISABLED_SampleDisabled.Runs",
                          "  list_suites_sample:DISABLED_SampleDisabled.RunsToo",
                          "  list_suites_sample:SampleMixed.DISABLED_Waits"], summary.stdout)
        # Of the eight cases, only SampleMixed.Passes passed.
        self.assertEqual(lines[-1], "Cases: 1 passed, 1 failed, 3 skipped, 3 disabled")

        # A suite CTest failed that left no failed case in its results (it crashed before writing
        # them) counts as failed; one whose results show its failure is not counted twice.
        failed_list = os.path.join(self.results, "LastTestsFailed.log")
        with open(failed_list, "w", encoding="utf-8") as out:
            out.write("3:list_suites_sample:SampleSkipAndFail\n"
                      "9:list_suites_sample:SampleCrashed/Param\n")
        summary = self.summary(failed_list)
        self.assertEqual(summary.returncode, 1, summary.stdout + summary.stderr)
        self.assertIn("Failed without results (it crashed or timed out): "
                      "list_suites_sample:SampleCrashed/Param", summary.stdout)
        self.assertEqual(summary.stdout.splitlines()[-1],
                         "Cases: 1 passed, 2 failed, 3 skipped, 3 disabled")

    def test_a_listed_case_without_a_result_is_named_and_counted_as_failed(self):
        result = self.list_suites(SAMPLE)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.ctest()
        # The suite whose first case ended the program with the status 0 left no results: both
        # its cases are named and counted as failed, and so fail the summary.
        failed_list = os.path.join(self.results, "LastTestsFailed.log")
        with open(failed_list, "w", encoding="utf-8") as out:
            out.write("3:list_suites_sample:SampleSkipAndFail\n")
        cases = os.path.dirname(self.cases)
        for what, args in {"alone": ["--cases", cases],
                           "with CTest's failed list": [failed_list, "--cases", cases],
                           "the list given first": ["--cases", cases, failed_list]}.items():
            with self.subTest(what):
                summary = self.summary(*args)
                self.assertEqual(summary.returncode, 1, summary.stdout + summary.stderr)
                lines = summary.stdout.splitlines()
                missing = lines.index("Listed test cases without a result, counted as failed "
                                      "(their suite ended part-way, crashed or timed out) (2):")
                self.assertEqual(lines[missing + 1:missing + 3],
                                 ["  list_suites_sample:SampleExitsPartWay.Exits",
                                  "  list_suites_sample:SampleExitsPartWay.WouldPass"])
                self.assertEqual(lines[-1], "Cases: 1 passed, 3 failed, 3 skipped, 3 disabled")
        # A suite that CTest failed and whose cases left no result is counted once a case.
        with open(failed_list, "a", encoding="utf-8") as out:
            out.write("8:list_suites_sample:SampleExitsPartWay\n")
        summary = self.summary(failed_list, "--cases", cases)
        self.assertNotIn(": list_suites_sample:SampleExitsPartWay", summary.stdout)
        self.assertEqual(summary.stdout.splitlines()[-1],
                         "Cases: 1 passed, 3 failed, 3 skipped, 3 disabled")

    def test_the_callers_test_variables_change_neither_the_listing_nor_a_run(self):
        def listing_and_summary(planted):
            env = dict(os.environ, **planted)
            shutil.rmtree(self.results, ignore_errors=True)
            result = self.list_suites(SAMPLE, env=env)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.ctest(env=env)
            with open(self.cases) as f:
                cases = f.read()
            return self.ctest("-N").stdout, cases, self.summary("--cases",
                                                                 os.path.dirname(self.cases)).stdout

        clean = listing_and_summary({})
        self.assertIn("Total Tests: 5", clean[0])
        self.assertEqual(clean[2].splitlines()[-1],
                         "Cases: 1 passed, 3 failed, 3 skipped, 3 disabled")
        planted = {
            "a filter": {"GTEST_FILTER": "SampleMixed.*"},
            "a filter by another name": {"TESTBRIDGE_TEST_ONLY": "SampleMixed.*"},
            "a part of a sharded run": {"GTEST_TOTAL_SHARDS": "3", "GTEST_SHARD_INDEX": "1"},
            "disabled cases run": {"GTEST_ALSO_RUN_DISABLED_TESTS": "1"},
            "a repeat that stops at the first failure": {"GTEST_REPEAT": "2",
                                                          "GTEST_FAIL_FAST": "1"},
        }
        for what, variables in planted.items():
            with self.subTest(what):
                self.assertEqual(listing_and_summary(variables), clean)

    def test_a_case_skipped_in_its_rerun_without_application_is_skipped(self):
        self.assertIsNotNone(SAMPLE_QT, "usage: test_list_suites.py CMAKE CTEST SAMPLE_PROGRAM "
                                        "SAMPLE_QT_PROGRAM")
        # The mark of the rerun's child, exported by the caller, does not make the case run
        # without the application in the first process.
        for what, planted in {"": {}, "the rerun's mark exported": {
                "VORN_TEST_WITHOUT_APPLICATION": "1"}}.items():
            with self.subTest(what):
                env = dict(os.environ, **planted)
                shutil.rmtree(self.results, ignore_errors=True)
                result = self.list_suites(SAMPLE_QT, env=env)
                self.assertEqual(result.returncode, 0, result.stderr)
                run = self.ctest(env=env)
                self.assertRegex(run.stdout, r"SampleRerunSkipped \.+ *\*\*\*Skipped")
                summary = self.summary()
                self.assertIn("  list_suites_sample_qt:SampleRerunSkipped.SkipsWithoutApplication: "
                              "skipped in the process without an application", summary.stdout)
                self.assertEqual(summary.stdout.splitlines()[-1],
                                 "Cases: 0 passed, 0 failed, 1 skipped, 0 disabled")

    def test_a_suite_name_of_two_programs_hides_no_lost_case(self):
        self.assertIsNotNone(TWIN, "usage: test_list_suites.py ... TWIN_PROGRAM")
        for program in (SAMPLE, TWIN):
            result = self.list_suites(program)
            self.assertEqual(result.returncode, 0, result.stderr)
        run = self.ctest()
        # Both programs' suites are tests of their own; the twin's ends with the status 0.
        self.assertRegex(run.stdout, r"list_suites_sample:SampleMixed \.+ *Passed")
        self.assertRegex(run.stdout, r"list_suites_twin:SampleMixed \.+ *Passed")
        summary = self.summary("--cases", os.path.dirname(self.cases))
        self.assertEqual(summary.returncode, 1, summary.stdout + summary.stderr)
        lines = summary.stdout.splitlines()
        missing = lines.index("Listed test cases without a result, counted as failed (their "
                              "suite ended part-way, crashed or timed out) (4):")
        self.assertEqual(lines[missing + 1:missing + 5],
                         ["  list_suites_sample:SampleExitsPartWay.Exits",
                          "  list_suites_sample:SampleExitsPartWay.WouldPass",
                          "  list_suites_twin:SampleMixed.Passes",
                          "  list_suites_twin:SampleMixed.AlsoPasses"], summary.stdout)
        # The sample's SampleMixed.Passes passed; the twin's case of that name is not it.
        self.assertEqual(lines[-1], "Cases: 1 passed, 5 failed, 3 skipped, 3 disabled")

    def test_the_callers_sanitizer_settings_let_no_leak_pass(self):
        self.assertIsNotNone(LEAK, "usage: test_list_suites.py ... LEAK_PROGRAM SANITIZED")
        if not SANITIZED:
            self.skipTest("built without the sanitizers (VORN_SANITIZE): no leak check to keep")
        result = self.list_suites(LEAK)
        self.assertEqual(result.returncode, 0, result.stderr)
        suppressions = os.path.join(self.dir.name, "every_leak.supp")
        with open(suppressions, "w", encoding="utf-8") as out:
            out.write("leak:*\n")
        planted = {
            "none": {},
            "the leak check off": {"ASAN_OPTIONS": "detect_leaks=0"},
            "no leak check at the end": {"ASAN_OPTIONS": "leak_check_at_exit=0"},
            "the status 0 for a finding": {"ASAN_OPTIONS": "exitcode=0"},
            "the status 0 for a leak": {"LSAN_OPTIONS": "exitcode=0"},
            "every leak suppressed": {"LSAN_OPTIONS": f"suppressions={suppressions}"},
        }
        for what, variables in planted.items():
            with self.subTest(what):
                shutil.rmtree(self.results, ignore_errors=True)
                run = self.ctest(env=dict(os.environ, **variables))
                self.assertRegex(run.stdout, r"list_suites_leak:SampleLeaks \.+ *\*\*\*Failed")
                self.assertNotEqual(run.returncode, 0)
                # The case passed before the program's end failed it: counted as failed.
                summary = self.summary(
                    os.path.join(self.dir.name, "Testing", "Temporary", "LastTestsFailed.log"))
                self.assertEqual(summary.returncode, 1, summary.stdout)
                self.assertIn("Failed after its last case (an error at its end: a leak, a crash): "
                              "list_suites_leak:SampleLeaks", summary.stdout)
                self.assertEqual(summary.stdout.splitlines()[-1],
                                 "Cases: 1 passed, 1 failed, 0 skipped, 0 disabled")

    def test_a_thread_left_running_is_named_as_such(self):
        self.assertIsNotNone(THREAD_LEFT, "usage: test_list_suites.py ... THREAD_LEFT_PROGRAM")
        result = self.list_suites(THREAD_LEFT)
        self.assertEqual(result.returncode, 0, result.stderr)
        run = self.ctest("--output-on-failure")
        self.assertRegex(run.stdout, r"list_suites_thread_left:SampleThreadLeft \.+ *\*\*\*Failed")
        self.assertRegex(run.stdout, r"threads still running ten seconds after the last test: "
                                     r"\d+ \(left-running\)")
        summary = self.summary(
            os.path.join(self.dir.name, "Testing", "Temporary", "LastTestsFailed.log"),
            "--cases", os.path.dirname(self.cases))
        self.assertEqual(summary.returncode, 1, summary.stdout)
        self.assertRegex(summary.stdout, r"(?m)^Failed with threads still running after its last "
                                         r"case \(\d+ \(left-running\)\): "
                                         r"list_suites_thread_left:SampleThreadLeft$")
        self.assertNotIn("crashed", summary.stdout)
        self.assertEqual(summary.stdout.splitlines()[-1],
                         "Cases: 1 passed, 1 failed, 0 skipped, 0 disabled")

    def test_qt_pool_threads_left_idle_do_not_fail_a_program(self):
        self.assertEqual(len(POOL_PROGRAMS), 2, "usage: test_list_suites.py ... POOL_PROGRAM "
                                                "POOL_QT_PROGRAM")
        for program in POOL_PROGRAMS:
            with self.subTest(os.path.basename(program)):
                run = subprocess.run([program], capture_output=True, text=True,
                                     env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
                self.assertNotIn("threads still running", run.stderr)
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                self.assertIn("[  PASSED  ] 1 test.", run.stdout)

    def test_a_listing_it_cannot_read_whole_fails_and_leaves_no_list(self):
        cases = {
            "a line that is no suite": (LISTING + "Something else\n", 0),
            "the program failing": (LISTING, 1),
            "no suite": ("Running main() from gtest_main.cc\n", 0),
        }
        for what, (listing, status) in cases.items():
            with self.subTest(what):
                with open(self.out, "w") as f:
                    f.write("# an earlier list\n")
                os.makedirs(os.path.dirname(self.cases), exist_ok=True)
                with open(self.cases, "w") as f:
                    f.write("Earlier.Case\n")
                result = self.list_suites(self.program(listing, status))
                self.assertNotEqual(result.returncode, 0)
                self.assertFalse(os.path.exists(self.out))
                self.assertFalse(os.path.exists(self.cases))


if __name__ == "__main__":
    # A skipped case did not run: the run then ends with the status CTest counts as skipped (77),
    # not as passed.
    outcome = unittest.main(argv=sys.argv[:1], exit=False).result
    if not outcome.wasSuccessful():
        sys.exit(1)
    sys.exit(77 if outcome.skipped else 0)
