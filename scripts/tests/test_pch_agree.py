#!/usr/bin/env python3
"""A source that lacks an include compiles in the test command's build exactly when it compiles in
the run command's: both precompile the same headers for the same sources.

app/shell/TimeAcqrDlg.cpp uses QTimer; a copy without its `#include <QTimer>` is compiled for
syntax only with this build's command for that source (compile_commands.json) and with the command
of a Release tree configured as the run command configures it (configured only: the precompiled
header's source, cmake_pch.hxx, is written at generate time, and GCC reads it as text where its
compiled form is not built yet). Both must agree, and the same command without the precompiled
header must refuse the copy, so that the missing include is one that matters. Every source that
this build compiles with a precompiled header takes the same header in the Release tree.

    test_pch_agree.py build-folder source-folder cmake

Skipped (exit 77) where the build has no compile_commands.json.
"""
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import unittest

SKIP = 77
SOURCE_REL = os.path.join("app", "shell", "TimeAcqrDlg.cpp")
PCH = re.compile(r"(\S*/CMakeFiles/([^/]+)\.dir/cmake_pch\.hxx)$")


def load_commands(build):
    with open(os.path.join(build, "compile_commands.json")) as f:
        return json.load(f)


def entry_for(commands, source):
    """The entry that compiles `source` into its library (not a check or test target)."""
    entries = [e for e in commands if os.path.realpath(e["file"]) == source]
    assert entries, f"no compile command for {source}"
    return entries[0]


def pch_of(entry):
    """The precompiled header's source that the entry's command includes (or None), and its
    host target."""
    words = shlex.split(entry["command"])
    for i, word in enumerate(words[:-1]):
        if word == "-include":
            match = PCH.search(words[i + 1])
            if match:
                return match.group(1), match.group(2)
    return None, None


def compile_syntax(entry, source, with_pch=True):
    """Runs the entry's command on `source` for syntax only; returns (exit code, output)."""
    words = shlex.split(entry["command"])
    args, skip = [], 0
    for i, word in enumerate(words):
        if skip:
            skip -= 1
        elif word in ("-o", "-MT", "-MF"):
            skip = 1
        elif word == "-include" and PCH.search(words[i + 1]) and not with_pch:
            skip = 1
        elif word == "-Winvalid-pch" and not with_pch:
            pass
        elif word != "-MD":
            args.append(source if word == entry["file"] else word)
    # The copy finds its quoted includes in the folder of the source it was made from.
    args[1:1] = ["-iquote", os.path.dirname(entry["file"])]
    run = subprocess.run(args + ["-fsyntax-only"], cwd=entry["directory"],
                         capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


def run_command_configure_args(source_dir):
    """The configure arguments of the run command (scripts/run.sh) after its source and build
    folders."""
    with open(os.path.join(source_dir, "scripts", "run.sh")) as f:
        for line in f:
            words = shlex.split(line)
            if words[:2] == ["cmake", "-S"] and "-B" in words:
                return words[words.index("-B") + 2:]
    raise AssertionError("scripts/run.sh configures no build")


class BuildKindsAgree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.source = os.path.realpath(os.path.join(SOURCE, SOURCE_REL))
        cls.test_commands = load_commands(BUILD)
        cls.folder = tempfile.TemporaryDirectory()
        with open(cls.source) as f:
            text = f.read()
        planted = text.replace("#include <QTimer>\n", "")
        assert planted != text, f"{SOURCE_REL} no longer includes <QTimer>"
        cls.copy = os.path.join(cls.folder.name, os.path.basename(cls.source))
        with open(cls.copy, "w") as f:
            f.write(planted)
        release = os.path.join(cls.folder.name, "release")
        configure = subprocess.run([CMAKE, "-S", SOURCE, "-B", release]
                                   + run_command_configure_args(SOURCE),
                                   capture_output=True, text=True)
        assert configure.returncode == 0, configure.stdout + configure.stderr
        cls.release = release
        cls.release_commands = load_commands(release)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_missing_include_compiles_in_both_builds_or_in_neither(self):
        release_entry = entry_for(self.release_commands, self.source)
        header, _ = pch_of(release_entry)
        if header:
            self.assertTrue(os.path.isfile(header), f"configuring did not write {header}")
        results = {}
        for name, entry in (("test", entry_for(self.test_commands, self.source)),
                            ("run", release_entry)):
            code, output = compile_syntax(entry, self.copy)
            results[name] = (code == 0, output)
            if code != 0:
                # A refusal counts only where the source as it is compiles.
                code, output = compile_syntax(entry, self.source)
                self.assertEqual(code, 0, f"{name} build refuses the source as it is:\n{output}")
        self.assertEqual(results["test"][0], results["run"][0],
                         "test build: " + results["test"][1] + "\nrun build: " + results["run"][1])

    def test_missing_include_fails_without_precompiled_header(self):
        entry = entry_for(self.test_commands, self.source)
        self.assertIsNotNone(pch_of(entry)[0], "the test build compiles the source without a "
                                               "precompiled header")
        code, output = compile_syntax(entry, self.copy, with_pch=False)
        self.assertNotEqual(code, 0, output)
        self.assertRegex(output, r"incomplete type .class QTimer.")

    def test_every_source_takes_the_same_precompiled_header_in_both_builds(self):
        def headers(commands, build):
            """Each hand-written source's precompiled header: its host and its contents."""
            found = {}
            for entry in commands:
                source = os.path.realpath(entry["file"])
                if source.startswith(os.path.realpath(build) + os.sep):
                    continue
                header, host = pch_of(entry)
                if header:
                    with open(header) as f:
                        found.setdefault(source, set()).add((host, f.read()))
                else:
                    found.setdefault(source, set()).add(None)
            return found

        in_test = headers(self.test_commands, BUILD)
        in_run = headers(self.release_commands, self.release)
        self.assertTrue(any(None not in kinds for kinds in in_test.values()),
                        "the test build precompiles no header")
        differ = sorted(os.path.relpath(s, SOURCE) for s in in_test
                        if None not in in_test[s] and in_test[s] != in_run.get(s))
        self.assertEqual(differ, [])


if __name__ == "__main__":
    BUILD, SOURCE, CMAKE = sys.argv[1], os.path.realpath(sys.argv[2]), sys.argv[3]
    if not os.path.isfile(os.path.join(BUILD, "compile_commands.json")):
        print(f"skipped: {BUILD} has no compile_commands.json (configure with "
              "CMAKE_EXPORT_COMPILE_COMMANDS)")
        sys.exit(SKIP)
    unittest.main(argv=sys.argv[:1])
