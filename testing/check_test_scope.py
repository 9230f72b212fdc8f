#!/usr/bin/env python3
"""Checks that no test source has a using-directive (`using namespace ...;`) at file scope.

A test program compiles eight test files to a compilation (a unity build): a directive at file
scope, or in an unnamed namespace (whose names file scope sees), reaches every file after it in
the batch, so that a file could mean one thing alone and another in its batch. A directive in a
function or in a named namespace stays there.

Usage: check_test_scope.py ROOT [FOLDER ...]: checks every C or C++ source and header below a
folder named "tests" under ROOT/FOLDER (under ROOT when no folder is given); prints each
directive found as "path:line: ..." and exits 1 if there is one.
"""
import os
import re
import sys

SUFFIXES = (".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".inc")

# Comments, string and character literals (raw strings first) and preprocessor lines, each
# replaced by a stand-in that keeps its line breaks.
_NOISE = re.compile(
    r'R"(?P<delim>[^()\\\s]{0,16})\(.*?\)(?P=delim)"'
    r'|//[^\n]*'
    r'|/\*.*?\*/'
    r'|"(?:\\.|[^"\\\n])*"'
    r"|'(?:\\.|[^'\\\n])*'"
    r'|^[ \t]*#(?:\\\n|[^\n])*',
    re.DOTALL | re.MULTILINE)
_TOKEN = re.compile(r'[A-Za-z_]\w*|::|"|\S')


def _blank(match):
    text = match.group(0)
    keep = '"' if text.endswith('"') and not text.startswith(("/", "#")) else " "
    return keep + "\n" * text.count("\n")


def file_scope_directives(text):
    """The line numbers of the using-directives that the file's own scope sees."""
    code = _NOISE.sub(_blank, text)
    found = []
    # Each open brace's kind: "open" for an unnamed namespace or a linkage block, whose names file
    # scope sees; "closed" for a named namespace, a class, a function or anything else.
    scopes = []
    statement = []  # the tokens since the last ";", "{" or "}"
    first_line = line = 1  # the statement's first line, the current line
    position = 0
    for token in _TOKEN.finditer(code):
        line += code.count("\n", position, token.start())
        position = token.start()
        word = token.group(0)
        if word == "{":
            head = [t for t in statement if t != "inline"]
            open_scope = head == ["namespace"] or head == ["extern", '"']
            scopes.append("open" if open_scope else "closed")
            statement = []
        elif word == "}":
            if scopes:
                scopes.pop()
            statement = []
        elif word == ";":
            if statement[:2] == ["using", "namespace"] and "closed" not in scopes:
                found.append(first_line)
            statement = []
        else:
            if not statement:
                first_line = line
            statement.append(word)
    return found


def test_sources(root, folders):
    for folder in folders or ["."]:
        for directory, subdirectories, files in os.walk(os.path.join(root, folder)):
            subdirectories.sort()
            relative = os.path.relpath(directory, root).split(os.sep)
            if "tests" not in relative:
                continue
            for name in sorted(files):
                if name.endswith(SUFFIXES):
                    yield os.path.join(directory, name)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    root, folders = sys.argv[1], sys.argv[2:]
    bad = 0
    for path in test_sources(root, folders):
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = file_scope_directives(f.read())
        for line in lines:
            print(f"{os.path.relpath(path, root)}:{line}: a using-directive at file scope, which "
                  f"reaches the later test files of its unity batch")
            bad += 1
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
