#!/usr/bin/env python3
"""A source that lacks an include fails the build that the test command makes, as it fails the
Release build, which has no precompiled headers.

app/shell/TimeAcqrDlg.cpp uses QTimer; a copy without its `#include <QTimer>` is compiled with
the commands the build holds for that source (compile_commands.json). The build's own compile of
it, with the precompiled header where the build has one, takes the copy: the header hides the
missing include. The include check's compile (no precompiled header) must refuse the copy with
the Release build's error, and take the source as it is. Every source that a precompiled header
reaches has such a check, and the default build target builds them all.

    test_include_check.py build-folder source-folder
"""
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import unittest

BUILD, SOURCE = sys.argv[1], sys.argv[2]
SOURCE_FILE = os.path.realpath(os.path.join(SOURCE, "app", "shell", "TimeAcqrDlg.cpp"))


def load_commands():
    with open(os.path.join(BUILD, "compile_commands.json")) as f:
        return json.load(f)


def uses_pch(entry):
    return "cmake_pch" in entry["command"]


def compile_syntax(entry, source):
    """Runs the entry's command on `source` for syntax only; returns (exit code, output)."""
    words = shlex.split(entry["command"])
    args, skip = [], False
    for word in words:
        if skip:
            skip = False
        elif word in ("-o", "-MT", "-MF"):
            skip = True
        elif word != "-MD":
            args.append(word)
    # The copy's quoted includes are found beside the original.
    args = [source if a == entry["file"] else a for a in args]
    args[1:1] = ["-iquote", os.path.dirname(entry["file"])]
    run = subprocess.run(args + ["-fsyntax-only"], cwd=entry["directory"],
                         capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


class IncludeCheck(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.commands = load_commands()
        entries = [e for e in cls.commands if os.path.realpath(e["file"]) == SOURCE_FILE]
        cls.plain = [e for e in entries if not uses_pch(e)]
        cls.pch = [e for e in entries if uses_pch(e)]
        cls.folder = tempfile.TemporaryDirectory()
        with open(SOURCE_FILE) as f:
            text = f.read()
        planted = text.replace("#include <QTimer>\n", "")
        assert planted != text, "the source no longer includes <QTimer>"
        cls.copy = os.path.join(cls.folder.name, "TimeAcqrDlg.cpp")
        with open(cls.copy, "w") as f:
            f.write(planted)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_missing_include_fails_without_precompiled_header(self):
        self.assertEqual(len(self.plain), 1, "one compile without a precompiled header")
        code, output = compile_syntax(self.plain[0], self.copy)
        self.assertNotEqual(code, 0, output)
        self.assertRegex(output, r"invalid use of incomplete type .class QTimer.")
        code, output = compile_syntax(self.plain[0], SOURCE_FILE)
        self.assertEqual(code, 0, output)

    def test_precompiled_header_hides_the_missing_include(self):
        if not self.pch:
            self.skipTest("this build has no precompiled headers")
        code, output = compile_syntax(self.pch[0], self.copy)
        self.assertEqual(code, 0, output)

    def test_every_precompiled_source_is_checked_by_the_default_target(self):
        checked = {}
        for entry in self.commands:
            match = re.search(r"CMakeFiles/(\w+_includes)\.dir/", entry["command"])
            if match and not uses_pch(entry):
                checked[os.path.realpath(entry["file"])] = match.group(1)
        reached = {os.path.realpath(e["file"]) for e in self.commands if uses_pch(e)}
        reached = {f for f in reached if not f.startswith(os.path.realpath(BUILD) + os.sep)}
        self.assertEqual(sorted(reached - checked.keys()), [])
        with open(os.path.join(BUILD, "build.ninja")) as f:
            default = next((line for line in f if line.startswith("build all: phony")), "")
        for target in set(checked.values()):
            self.assertIn(f" {target} ", default + " ", target)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
