#!/usr/bin/env python3
"""The test command's summary of the test cases that ran: reads the results that each suite's
CTest test writes (testing/ListSuites.cmake: RESULTS/<suite>.xml, GoogleTest's XML report),
names every skipped case with its reason and every disabled case (one GoogleTest does not run,
its suite's or its own name beginning with DISABLED_), and counts the cases passed, failed,
skipped and disabled. CTest counts a suite with a passed and a skipped or disabled case as one
test passed; here such a case is named and not counted as passed.

Usage: test_summary.py RESULTS_DIR [FAILED_LIST]

FAILED_LIST is CTest's list of the tests that failed (Testing/Temporary/LastTestsFailed.log): a
suite in it whose results show no failed case (it crashed or timed out before writing them) is
counted as one failed case, so that the closing line never reads as a pass for it.
"""
import glob
import os
import sys
import xml.etree.ElementTree as ElementTree


def reason(skipped):
    """The skip's reason without its "file:line" first line (the place follows in brackets)."""
    text = skipped.get("message", "")
    place, _, why = text.partition("\n")
    why = why.strip()
    if place and os.path.isabs(place.rsplit(":", 1)[0]):
        path, _, line = place.rpartition(":")
        relative = os.path.relpath(path)
        if not relative.startswith(".."):
            place = f"{relative}:{line}"
    return f"{why or 'no reason given'} ({place})" if place else why or "no reason given"


def summarise(results_dir):
    """(passed, skipped, failed, unreadable files, disabled)."""
    passed, skipped, failed, unreadable, disabled = 0, [], 0, [], []
    for path in sorted(glob.glob(os.path.join(results_dir, "*.xml"))):
        try:
            root = ElementTree.parse(path).getroot()
        except ElementTree.ParseError:
            unreadable.append(os.path.basename(path))
            continue
        for case in root.iter("testcase"):
            name = f"{case.get('classname')}.{case.get('name')}"
            if case.find("failure") is not None:
                failed += 1
            elif case.get("result") == "skipped" or case.find("skipped") is not None:
                element = case.find("skipped")
                skipped.append((name, reason(element) if element is not None else
                                "no reason given"))
            elif case.get("status") == "run":
                passed += 1
            else:
                # Not run: GoogleTest reports a disabled case as "notrun".
                disabled.append(name)
    return passed, skipped, failed, unreadable, disabled


def failed_suites(failed_list):
    """The suites CTest lists as failed ("N:name" lines), with "/" as the results name it."""
    try:
        with open(failed_list, encoding="utf-8") as lines:
            return [line.strip().partition(":")[2].replace("/", ".") for line in lines
                    if ":" in line]
    except FileNotFoundError:
        return []


def suite_failed_in_results(results_dir, suite):
    try:
        root = ElementTree.parse(os.path.join(results_dir, f"{suite}.xml")).getroot()
    except (OSError, ElementTree.ParseError):
        return False
    return any(case.find("failure") is not None for case in root.iter("testcase"))


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    passed, skipped, failed, unreadable, disabled = summarise(sys.argv[1])
    if len(sys.argv) == 3:
        for suite in failed_suites(sys.argv[2]):
            if not suite_failed_in_results(sys.argv[1], suite):
                print(f"Failed without a failed case in its results (crashed or timed out): {suite}")
                failed += 1
    if skipped:
        print(f"Skipped test cases, which did not run and are not counted as passed "
              f"({len(skipped)}):")
        for name, why in skipped:
            print(f"  {name}: {why}")
    if disabled:
        print(f"Disabled test cases, which did not run and are not counted as passed "
              f"({len(disabled)}):")
        for name in disabled:
            print(f"  {name}")
    for name in unreadable:
        print(f"Results that cannot be read (the suite ended before writing them whole): {name}")
    # The closing line in the form test runners close on: passed, failed, then those not run.
    print(f"Cases: {passed} passed, {failed} failed, {len(skipped)} skipped, "
          f"{len(disabled)} disabled")


if __name__ == "__main__":
    main()
