#!/usr/bin/env python3
"""The test command's summary of the test cases that ran: reads the results that each suite's
CTest test writes (testing/ListSuites.cmake: RESULTS/<program>/<suite>.xml, GoogleTest's XML
report), names every skipped case with its reason and every disabled case (one GoogleTest does
not run, its suite's or its own name beginning with DISABLED_), and counts the cases passed,
failed, skipped and disabled. CTest counts a suite with a passed and a skipped or disabled case as
one test passed; here such a case is named and not counted as passed. A case is named
"<program>:<suite>.<case>": cases and results are kept by program, so that a suite name that two
programs use hides neither's cases.

Usage: test_summary.py RESULTS_DIR [FAILED_LIST] [--cases CASES_DIR]

CASES_DIR holds the cases that the listing of each test program named (testing/ListSuites.cmake,
a file <program>.txt a program, "suite.case" a line): a listed case without a result of its
program did not run to its end (its suite ended part-way, with any status, crashed or timed out)
and is named and counted as failed. FAILED_LIST is CTest's list of the tests that failed
(Testing/Temporary/LastTestsFailed.log, "N:<program>:<suite>" lines): a suite in it whose results
show no failed case and lack no listed case (it failed after its cases, or has no listing) is
counted as one failed case, so that the closing line never reads as a pass for it, and named with
what happened: threads it started still running after its last case (the note that the test
programs' main functions leave beside the results, <suite>.threads-left), an error after its last
case (its results whole: a leak, a crash at its end), or no results (it crashed or timed out
before writing them). Exits 1 when a case failed or a result cannot be read.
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


def result_files(results_dir):
    """(program, path) of every suite's results, in order."""
    for path in sorted(glob.glob(os.path.join(results_dir, "*", "*.xml"))):
        yield os.path.basename(os.path.dirname(path)), path


def summarise(results_dir):
    """(passed, skipped, failed, unreadable files, disabled, the names of the cases reported)."""
    passed, skipped, failed, unreadable, disabled, reported = 0, [], 0, [], [], set()
    for program, path in result_files(results_dir):
        try:
            root = ElementTree.parse(path).getroot()
        except ElementTree.ParseError:
            unreadable.append(os.path.relpath(path, results_dir))
            continue
        for case in root.iter("testcase"):
            name = f"{program}:{case.get('classname')}.{case.get('name')}"
            reported.add(name)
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
    return passed, skipped, failed, unreadable, disabled, reported


def listed_cases(cases_dir):
    """The cases the test programs' listings named, "<program>:<suite>.<case>", in order."""
    cases = []
    for path in sorted(glob.glob(os.path.join(cases_dir, "*.txt"))):
        program = os.path.splitext(os.path.basename(path))[0]
        with open(path, encoding="utf-8") as lines:
            cases += [f"{program}:{line.strip()}" for line in lines if line.strip()]
    return cases


def suite_of(case):
    """The "<program>:<suite>" of a "<program>:<suite>.<case>" name."""
    program, _, name = case.partition(":")
    return f"{program}:{name.partition('.')[0]}"


def failed_suites(failed_list):
    """The tests CTest lists as failed ("N:name" lines), by name."""
    try:
        with open(failed_list, encoding="utf-8") as lines:
            return [line.strip().partition(":")[2] for line in lines if ":" in line]
    except FileNotFoundError:
        return []


def suite_results(results_dir, test):
    """The path of the results of the suite that CTest's test `test` ("<program>:<suite>") ran,
    without its extension; None for a test that is no suite's."""
    program, _, suite = test.partition(":")
    if not suite:
        return None
    return os.path.join(results_dir, program, suite.replace("/", "."))


def suite_failed_in_results(results_dir, test):
    """Whether the results of the suite that CTest's test `test` ran show a failed case."""
    stem = suite_results(results_dir, test)
    if stem is None:
        return False  # not a suite's test: it has no results
    try:
        root = ElementTree.parse(stem + ".xml").getroot()
    except (OSError, ElementTree.ParseError):
        return False
    return any(case.find("failure") is not None for case in root.iter("testcase"))


def why_failed(results_dir, test):
    """What ended CTest's failed test `test`, whose results show no failed case."""
    stem = suite_results(results_dir, test)
    if stem is None:
        return "Failed, a test of no suite (its output tells why)"
    try:
        with open(stem + ".threads-left", encoding="utf-8") as note:
            threads = note.read().strip().partition(":")[2].strip()
        return f"Failed with threads still running after its last case ({threads})"
    except OSError:
        pass
    if os.path.exists(stem + ".xml"):
        return "Failed after its last case (an error at its end: a leak, a crash)"
    return "Failed without results (it crashed or timed out)"


def main():
    args = sys.argv[1:]
    cases_dir = None
    if "--cases" in args:
        at = args.index("--cases")
        cases_dir = args[at + 1] if at + 1 < len(args) else sys.exit(__doc__)
        del args[at:at + 2]
    if len(args) not in (1, 2):
        sys.exit(__doc__)
    results_dir = args[0]
    passed, skipped, failed, unreadable, disabled, reported = summarise(results_dir)
    missing = []
    if cases_dir is not None:
        missing = [case for case in listed_cases(cases_dir) if case not in reported]
        if missing:
            print(f"Listed test cases without a result, counted as failed (their suite ended "
                  f"part-way, crashed or timed out) ({len(missing)}):")
            for case in missing:
                print(f"  {case}")
        failed += len(missing)
    if len(args) == 2:
        lacking = {suite_of(case) for case in missing}
        for test in failed_suites(args[1]):
            if test not in lacking and not suite_failed_in_results(results_dir, test):
                print(f"{why_failed(results_dir, test)}: {test}")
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
    return 1 if failed or unreadable else 0


if __name__ == "__main__":
    sys.exit(main())
