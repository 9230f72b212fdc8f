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


if __name__ == "__main__":
    unittest.main()
