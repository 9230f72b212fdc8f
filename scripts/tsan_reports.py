#!/usr/bin/env python3
"""Sorts the ThreadSanitizer reports of scripts/tsan.sh's logs.

A report is set apart as Qt's own only on evidence. Each racing access (and each mutex of a
lock-order report) must be one of two kinds, and at least one of the first:
- made on a thread that Qt started (the first frame of its "Thread Tn ... created by" stack
  outside the sanitizer's runtime lies in one of Qt's libraries) whose stack is whole and holds
  one frame, in Qt: that thread ran no code of ours at all (Qt's pooled threads that convert and
  scale images, for example);
- made by the main thread inside Qt: the stack is whole and its first frame outside the runtime
  lies in Qt. Our code on that thread calls Qt, as it must on the user-interface thread; what
  Qt's own thread meets there is Qt's hand-over (a semaphore or a queue under Qt's mutex).
The sanitizer builds a stack from the entries of instrumented functions (our code and the
toolchain's headers compiled into it), each shown at its call site in the caller, plus the
caller of the intercepted call (malloc, memcpy, a mutex): a stack whose only frame outside the
runtime is a Qt frame had no code of ours on its thread, while any further frame, even one in
Qt, is the call into a function of ours. Debian's Qt is not built with ThreadSanitizer, so the
synchronisation inside it is invisible. An access in our code, a section holding only "[failed
to restore the stack]", an access of a thread that our code started (also when it is inside
Qt), and any section this script does not know, count as ours.

The checker's own errors fail the run as a report does: a report it could not write ("ERROR:
Can't open file", as for a test's child process that changed to a user who cannot write the log
folder), its failed checks, a deadly signal, a thread ended with ignores on, or a report cut off
before its summary line. Any line of the checker outside a whole report, other than its closing
count of the reports, is one. The checker's text may begin after an unfinished line of the
program's own output (and "Can't open file" ends on no line break): such a line is read as two.

    tsan_reports.py LOG... [--show]

Prints the counts per log and, with --show, each counted report and error whole. Exits 1 when a
report or an error counts.
"""
import re
import sys

RUNTIME = re.compile(r"\((?:[^()]*/)?libtsan\.so[^)]*\)\s*$")
QT = re.compile(r"\((?:[^()]*/)?libQt6\w*\.so[^)]*\)\s*$")
FRAME = re.compile(r"^\s+#\d+ ")
# Sections that describe where something came from rather than an access.
NOT_ACCESS = re.compile(r"^\s+(Location is|Mutex \S+ .*created at|Thread \S+ .*created by|"
                        r"Thread \S+ .*finished|As if synchronized via sleep)")
# A line of the checker's own (with or without its "==pid==" prefix) outside a report.
CHECKER_LINE = re.compile(r"^(?:==\d+==)?(?:(?:ERROR|FATAL|WARNING): |.*\bThreadSanitizer\b)")
CHECKER_FINE = re.compile(r"^(?:==\d+==)?ThreadSanitizer: reported \d+ warnings?\s*$")
CREATED = re.compile(r"^  Thread (T\d+)\b.* created by ")
ACTOR = re.compile(r"\b(?:by|in) (main thread|thread (T\d+))\b")
# Where the checker's own text begins inside a line.
CHECKER_START = re.compile(r"(?===\d+==)|(?<!\d==)(?=(?:WARNING|ERROR|FATAL): ThreadSanitizer|"
                           r"ERROR: Can't open file|ThreadSanitizer:DEADLYSIGNAL)")


def checker_lines(lines):
    """The lines, each one that holds the checker's text after other text split before it."""
    for line in lines:
        parts = [p for p in CHECKER_START.split(line) if p]
        for part in parts[:-1]:
            yield part + "\n"
        if parts:
            yield parts[-1]


def reports(lines):
    block = None
    for line in lines:
        if line.startswith("WARNING: ThreadSanitizer:"):
            block = [line]
        elif block is not None:
            block.append(line)
            if line.startswith("SUMMARY: ThreadSanitizer"):
                yield block
                block = None


def checker_errors(lines):
    """The checker's lines outside its whole reports that tell of an error: what it could not
    do, and a report begun and never ended."""
    errors, block = [], None
    for line in lines:
        if line.startswith("WARNING: ThreadSanitizer:"):
            if block is not None:
                errors.append(block[0])
            block = [line]
        elif block is not None:
            block.append(line)
            if line.startswith("SUMMARY: ThreadSanitizer"):
                block = None
        elif CHECKER_LINE.match(line) and not CHECKER_FINE.match(line):
            errors.append(line)
    if block is not None:
        errors.append(block[0])
    return [e if e.endswith("\n") else e + "\n" for e in errors]


def sections(block):
    """The report's sections: (header line, the lines below it up to the next header)."""
    found, current = [], None
    for line in block[1:]:
        if line.startswith("  ") and not line.startswith("   "):
            current = (line, [])
            found.append(current)
        elif current is not None and line.strip():
            current[1].append(line)
        elif not line.strip():
            current = None
    return found


def first_outside_runtime(stack):
    return next((f for f in stack if FRAME.match(f) and not RUNTIME.search(f)), None)


def started_by_qt(stack):
    frame = first_outside_runtime(stack)
    return frame is not None and QT.search(frame) is not None


def whole_inside_qt(stack):
    frames = [f for f in stack if FRAME.match(f)]
    if not frames or len(frames) != len(stack):  # "[failed to restore the stack]" or unknown
        return False
    outside = [f for f in frames if not RUNTIME.search(f)]
    return len(outside) == 1 and QT.search(outside[0]) is not None


def made_inside_qt(stack):
    frames = [f for f in stack if FRAME.match(f)]
    if not frames or len(frames) != len(stack):  # "[failed to restore the stack]" or unknown
        return False
    frame = first_outside_runtime(frames)
    return frame is not None and QT.search(frame) is not None


def qt_on_evidence(block):
    found = sections(block)
    creators = {}
    for header, stack in found:
        m = CREATED.match(header)
        if m:
            creators[m.group(1)] = stack
    accesses = [(h, s) for h, s in found if h.rstrip().endswith(":") and not NOT_ACCESS.match(h)]
    if not accesses:
        return False
    qt_thread_seen = False
    for header, stack in accesses:
        actor = ACTOR.search(header)
        if actor is None:
            return False
        if actor.group(2) is None:  # the main thread
            if not made_inside_qt(stack):
                return False
            continue
        if not started_by_qt(creators.get(actor.group(2), [])):
            return False
        if not whole_inside_qt(stack):
            return False
        qt_thread_seen = True
    return qt_thread_seen


def main(argv):
    show = "--show" in argv
    logs = [a for a in argv if a != "--show"]
    counted_total = qt_total = errors_total = 0
    for log in logs:
        with open(log, errors="replace") as f:
            lines = list(checker_lines(f))
        blocks = list(reports(lines))
        errors = checker_errors(lines)
        counted = [b for b in blocks if not qt_on_evidence(b)]
        qt = len(blocks) - len(counted)
        counted_total += len(counted)
        qt_total += qt
        errors_total += len(errors)
        print(f"{log}: {len(counted)} reports in project code, {qt} Qt's own, "
              f"{len(errors)} checker errors")
        if show:
            for b in counted:
                print("".join(b))
            for e in errors:
                print(f"checker error: {e}", end="")
    print(f"total: {counted_total} reports in project code, {qt_total} Qt's own, "
          f"{errors_total} checker errors")
    return 1 if counted_total or errors_total else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
