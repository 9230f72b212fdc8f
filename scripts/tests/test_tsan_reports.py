#!/usr/bin/env python3
"""Runs report texts through scripts/tsan_reports.py's sorter.

tsan_qstring_append.txt and tsan_lost_stack.txt are the reports of two small programs built with
-fsanitize=thread against Debian's Qt: two std::threads appending to one QString (each stack
shows Qt's reallocation and then only the call site into our thread function), and the same
after the first thread's history was overwritten (history_size=0), so that one section holds
only "[failed to restore the stack]". Both are races in our code. tsan_qt_own.txt is a report of
the views' tests: two of Qt's pooled threads, each stack holding one Qt frame and nothing of
ours: set apart, as is a pooled thread of Qt meeting the main thread inside Qt; the base of the
variants.
"""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import tsan_reports  # noqa: E402


def fixture(name):
    with open(os.path.join(HERE, name)) as f:
        return f.read()


def sort(text):
    blocks = list(tsan_reports.reports(text.splitlines(keepends=True)))
    assert len(blocks) == 1, f"expected one report, found {len(blocks)}"
    return "qt" if tsan_reports.qt_on_evidence(blocks[0]) else "ours"


QT_OWN = fixture("tsan_qt_own.txt")
T2_STACK = ("    #0 malloc ../../../../src/libsanitizer/tsan/tsan_interceptors_posix.cpp:647 "
            "(libtsan.so.2+0x3ebb8)\n"
            "    #1 QArrayData::allocate(QArrayData**, long long, long long, long long, "
            "QArrayData::AllocationOption) <null> (libQt6Core.so.6+0x1f72b2)\n")
CREATOR = "    #1 QThread::start(QThread::Priority) <null> (libQt6Core.so.6+0x2540e3)\n"
OUR_CREATOR = ("    #1 std::thread::_M_start_thread(std::unique_ptr<std::thread::_State, "
               "std::default_delete<std::thread::_State> >, void (*)()) <null> "
               "(libstdc++.so.6+0xd4578)\n")

# Thread T2's access made by the main thread inside Qt, called from a test of ours.
QT_FRAME = ("    #1 QArrayData::allocate(QArrayData**, long long, long long, long long, "
            "QArrayData::AllocationOption) <null> (libQt6Core.so.6+0x1f72b2)\n")
OUR_FRAME = "    #1 CImageWndBase::DrawPrinted() /src/app/display/ImageWndBase.cpp:316 (a+0x1)\n"
MAIN_IN_QT = QT_OWN.replace("by thread T2:", "by main thread:").replace(
    T2_STACK, T2_STACK + "    #2 TestBody /src/app/shell/tests/about_test.cpp:42 "
    "(shell_tests+0xc2c5e)\n")

CASES = [
    ("two std::threads appending to one QString", fixture("tsan_qstring_append.txt"), "ours"),
    ("a section holding only the lost stack", fixture("tsan_lost_stack.txt"), "ours"),
    ("two pooled threads of Qt, one Qt frame each", QT_OWN, "qt"),
    ("threads of Qt, one stack lost",
     QT_OWN.replace(T2_STACK, "    [failed to restore the stack]\n"), "ours"),
    ("threads of Qt, Qt calling a function of ours",
     QT_OWN.replace(T2_STACK, T2_STACK + "    #2 QThreadPoolThread::run() <null> "
                    "(libQt6Core.so.6+0x24f0a1)\n"), "ours"),
    ("threads of Qt, our frame on a stack",
     QT_OWN.replace(T2_STACK, T2_STACK + "    #2 Scan::Run() /src/app/core/Scan.cpp:12 "
                    "(libvorncore.so+0x4120)\n"), "ours"),
    ("one thread started by our code", QT_OWN.replace(CREATOR, OUR_CREATOR, 1), "ours"),
    ("the main thread inside Qt, called from our code, and a pooled thread of Qt",
     MAIN_IN_QT, "qt"),
    ("the main thread in our code and a pooled thread of Qt",
     MAIN_IN_QT.replace(QT_FRAME, OUR_FRAME), "ours"),
    ("the main thread inside Qt and a thread that our code started",
     MAIN_IN_QT.replace(CREATOR, OUR_CREATOR, 1), "ours"),
    ("the main thread's stack lost", QT_OWN.replace("by thread T2:", "by main thread:").replace(
        T2_STACK, "    [failed to restore the stack]\n"), "ours"),
    ("a thread without its creation stack",
     QT_OWN.replace("  Thread T2 'Thread", "  Thread T9 'Thread"), "ours"),
]


class SorterTest(unittest.TestCase):
    def test_cases(self):
        for name, text, expected in CASES:
            with self.subTest(name):
                self.assertNotEqual(text, QT_OWN if expected == "ours" else None,
                                    "the variant must change the report")
                self.assertEqual(sort(text), expected)

    def test_log_counts_and_exit_status(self):
        import contextlib
        import io
        import tempfile
        with tempfile.TemporaryDirectory() as d:
            ours, qt = os.path.join(d, "ours.log"), os.path.join(d, "qt.log")
            with open(ours, "w") as f:
                f.write("noise\n" + fixture("tsan_qstring_append.txt") + fixture("tsan_lost_stack.txt"))
            with open(qt, "w") as f:
                f.write(QT_OWN)
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                status = tsan_reports.main([ours, qt, "--show"])
            self.assertEqual(status, 1)
            self.assertIn(f"{ours}: 2 reports in project code, 0 Qt's own", out.getvalue())
            self.assertIn(f"{qt}: 0 reports in project code, 1 Qt's own", out.getvalue())
            self.assertIn("total: 2 reports in project code, 1 Qt's own", out.getvalue())
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                self.assertEqual(tsan_reports.main([qt]), 0)


class CheckerErrorTest(unittest.TestCase):
    """The checker's own errors count as a report does: above all a report that a test's child
    process could not write after changing to an unprivileged user, whose exit status the
    checker then set to the run's exitcode=0."""

    def test_checker_errors_outside_reports(self):
        report = fixture("tsan_qstring_append.txt")
        cases = [
            ("a report the child could not write",
             "ERROR: Can't open file: /b/tsan-logs/document_tests.reports.4242 (reason: 13)\n", 1),
            ("a deadly signal", "ThreadSanitizer:DEADLYSIGNAL\n==77==ERROR: ThreadSanitizer: SEGV "
             "on unknown address 0x000000000010\n", 2),
            ("a failed check", "FATAL: ThreadSanitizer CHECK failed: tsan_rtl.cpp:80 \"((x))\"\n", 1),
            ("a thread ended with ignores on",
             "ThreadSanitizer: thread T3  finished with ignores enabled, created at:\n", 1),
            ("a report cut off before its summary", report.split("SUMMARY:")[0], 1),
            ("the closing count and the program's own output",
             "[  FAILED  ] A.B\nError: Not found DLL File.[x]\n"
             "ThreadSanitizer: reported 2 warnings\n", 0),
            ("whole reports", report + report, 0),
            # After an unfinished line of the program's own output.
            ("a report that could not be written, after the program's text",
             "[ RUN      ] A.BERROR: Can't open file: /b/a.reports.7 (reason: 13)", 1),
            ("a deadly signal after the program's text",
             "progress: 50%==77==ERROR: ThreadSanitizer: SEGV on unknown address 0x10\n", 1),
            ("a report begun after the program's text", "waiting..." + report, 0),
            ("a report cut off after the program's text",
             "waiting..." + report.split("SUMMARY:")[0], 1),
        ]
        for what, text, count in cases:
            with self.subTest(what):
                lines = tsan_reports.checker_lines(("noise\n" + text).splitlines(True))
                errors = tsan_reports.checker_errors(list(lines))
                self.assertEqual(len(errors), count, errors)

    def test_a_checker_error_fails_the_log(self):
        import contextlib
        import io
        import tempfile
        with tempfile.TemporaryDirectory() as d:
            log = os.path.join(d, "document_tests.log")
            with open(log, "w") as f:
                f.write("[==========] 3 tests ran.\nERROR: Can't open file: "
                        "/b/document_tests.reports.9 (reason: 13)\n")
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                self.assertEqual(tsan_reports.main([log, "--show"]), 1)
            self.assertIn(f"{log}: 0 reports in project code, 0 Qt's own, 1 checker errors",
                          out.getvalue())
            self.assertIn("checker error: ERROR: Can't open file", out.getvalue())
            self.assertIn("total: 0 reports in project code, 0 Qt's own, 1 checker errors",
                          out.getvalue())


if __name__ == "__main__":
    unittest.main()
