#!/usr/bin/env python3
"""Sorts the ThreadSanitizer reports of scripts/tsan.sh's logs.

A report is set apart as Qt's own only on evidence: every thread that it names for the racing
accesses (and for the mutexes of a lock-order report) was started by Qt (the first frame of its
"Thread Tn ... created by" stack outside the sanitizer's runtime lies in one of Qt's libraries),
and every one of those stacks is whole and lies inside Qt: restored, with no frame outside Qt's
libraries, the runtime and the C library, and ending where its thread began. Debian's Qt is not
built with ThreadSanitizer, so the synchronisation inside it is invisible, and its frames hide
their callers: a stack that stops at a Qt frame may have lost the frames of our code that called
Qt. Such a stack, a section holding only "[failed to restore the stack]", an access of the main
thread or of a thread that our code started, and any section this script does not know, count as
ours.

    tsan_reports.py LOG... [--show]

Prints the counts per log and, with --show, each counted report whole. Exits 1 when a report
counts.
"""
import re
import sys

RUNTIME = re.compile(r"\((?:[^()]*/)?libtsan\.so[^)]*\)\s*$")
QT = re.compile(r"\((?:[^()]*/)?libQt6\w*\.so[^)]*\)\s*$")
LIBC = re.compile(r"\((?:[^()]*/)?libc\.so[^)]*\)\s*$")
FRAME = re.compile(r"^\s+#\d+ ")
# The frames where a thread's stack begins: Qt's thread entry and the C library's.
THREAD_ENTRY = re.compile(r"^\s+#\d+ (QThreadPrivate::start\(|start_thread |clone3? )")
LOST = "[failed to restore the stack]"
# Sections that describe where something came from rather than an access.
NOT_ACCESS = re.compile(r"^\s+(Location is|Mutex \S+ .*created at|Thread \S+ .*created by|"
                        r"Thread \S+ .*finished|As if synchronized via sleep)")
CREATED = re.compile(r"^  Thread (T\d+)\b.* created by ")
ACTOR = re.compile(r"\b(?:by|in) (main thread|thread (T\d+))\b")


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
    if not any(QT.search(f) for f in frames):
        return False
    if not all(RUNTIME.search(f) or QT.search(f) or LIBC.search(f) for f in frames):
        return False
    return THREAD_ENTRY.match(frames[-1]) is not None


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
    for header, stack in accesses:
        actor = ACTOR.search(header)
        if actor is None or actor.group(2) is None:  # unnamed, or the main thread
            return False
        if not started_by_qt(creators.get(actor.group(2), [])):
            return False
        if not whole_inside_qt(stack):
            return False
    return True


def main(argv):
    show = "--show" in argv
    logs = [a for a in argv if a != "--show"]
    counted_total = qt_total = 0
    for log in logs:
        with open(log, errors="replace") as f:
            blocks = list(reports(f))
        counted = [b for b in blocks if not qt_on_evidence(b)]
        qt = len(blocks) - len(counted)
        counted_total += len(counted)
        qt_total += qt
        print(f"{log}: {len(counted)} reports in project code, {qt} Qt's own")
        if show:
            for b in counted:
                print("".join(b))
    print(f"total: {counted_total} reports in project code, {qt_total} Qt's own")
    return 1 if counted_total else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
