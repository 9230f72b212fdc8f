#!/usr/bin/env python3
"""Checks that the application tests a camera type only through the rules of CameraTypeGroups.h.

Every camera type the command library knows (the CAMTYPE_ codes of cmdlib/include/VornUSBCmd.h,
but 0) written as a number in the application's code (app/, its tests, benchmarks and fuzz
targets aside) is compared with `==` or `!=`, taken by `case`, or held in a named constant: each
such place is named as "path:line: text", and the check exits 1. CameraTypeGroups.h itself is
where the rules are written; type codes in comments, or as data (a table of a type's values),
are not tests.

Usage: check_camera_type_tests.py ROOT
"""
import os
import re
import sys

SKIPPED_FOLDERS = {"tests", "testing", "bench", "fuzz"}
RULES_HEADER = os.path.join("app", "device", "CameraTypeGroups.h")


def type_codes(root):
    """The camera type codes of the command library, as integers."""
    with open(os.path.join(root, "cmdlib", "include", "VornUSBCmd.h"), encoding="utf-8") as f:
        text = f.read()
    codes = {int(value, 16) for value in re.findall(r"CAMTYPE_\w+\s*=\s*(0x[0-9A-Fa-f]+)", text)}
    codes.discard(0)
    if not codes:
        sys.exit("VornUSBCmd.h names no camera type")
    return codes


def code_only(line):
    """The line without its // comment and its string literals."""
    line = re.sub(r'"(?:\\.|[^"\\])*"', '""', line)
    return line.split("//", 1)[0]


def findings(root):
    codes = type_codes(root)
    number = r"0[xX][0-9A-Fa-f]+"
    test = re.compile(
        rf"(?:==|!=)\s*({number})\b|\b({number})\s*(?:==|!=)|\bcase\s+({number})\b"
        rf"|\bconstexpr\s+int\s+\w+\s*=\s*({number})\s*;")
    for folder, subfolders, files in os.walk(os.path.join(root, "app")):
        subfolders[:] = sorted(d for d in subfolders if d not in SKIPPED_FOLDERS)
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root)
            if relative == RULES_HEADER:
                continue
            with open(path, encoding="utf-8") as lines:
                for number_, line in enumerate(lines, 1):
                    for match in test.finditer(code_only(line)):
                        value = next(g for g in match.groups() if g is not None)
                        if int(value, 16) in codes:
                            yield f"{relative}:{number_}: {line.strip()}"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    found = list(findings(sys.argv[1]))
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} camera-type tests outside {RULES_HEADER}: write each as a rule there")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
