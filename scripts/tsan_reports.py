#!/usr/bin/env python3
"""Sorts the ThreadSanitizer reports of scripts/tsan.sh's logs.

A report lies wholly inside Qt when every stack that it gives for the racing accesses (and for
the mutexes of a lock-order report) has its first frame outside the sanitizer's runtime in one of
Qt's libraries: Debian's Qt is not built with ThreadSanitizer, so the synchronisation inside it
is invisible. Every other report names an access in code of this project (or of the toolchain's
headers compiled into it) and counts.

    tsan_reports.py LOG... [--show]

Prints the counts per log and, with --show, each counted report whole. Exits 1 when a report
counts.
"""
import re
import sys

RUNTIME = re.compile(r"\((?:[^()]*/)?libtsan\.so[^)]*\)\s*$")
QT = re.compile(r"\((?:[^()]*/)?libQt6\w*\.so[^)]*\)\s*$")
FRAME = re.compile(r"^\s+#\d+ ")
# Sections that describe where something came from rather than an access.
NOT_ACCESS = re.compile(r"^\s+(Location is|Mutex \S+ .*created at|Thread \S+ .*created by|"
                        r"Thread \S+ .*finished|As if synchronized via sleep)")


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


def access_stacks(block):
    stacks, current, keep = [], None, False
    for line in block[1:]:
        if FRAME.match(line):
            if keep and current is not None:
                current.append(line)
            continue
        if current:
            stacks.append(current)
        current = None
        if line.rstrip().endswith(":") and line.startswith("  ") and not line.startswith("    "):
            keep = not NOT_ACCESS.match(line)
            current = [] if keep else None
    if current:
        stacks.append(current)
    return stacks


def wholly_in_qt(block):
    stacks = access_stacks(block)
    if not stacks:
        return False
    for stack in stacks:
        top = next((f for f in stack if not RUNTIME.search(f)), None)
        if top is None or not QT.search(top):
            return False
    return True


def main(argv):
    show = "--show" in argv
    logs = [a for a in argv if a != "--show"]
    counted_total = qt_total = 0
    for log in logs:
        with open(log, errors="replace") as f:
            blocks = list(reports(f))
        counted = [b for b in blocks if not wholly_in_qt(b)]
        qt = len(blocks) - len(counted)
        counted_total += len(counted)
        qt_total += qt
        print(f"{log}: {len(counted)} reports in project code, {qt} wholly inside Qt")
        if show:
            for b in counted:
                print("".join(b))
    print(f"total: {counted_total} reports in project code, {qt_total} wholly inside Qt")
    return 1 if counted_total else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
