#!/usr/bin/env python3
"""Checks that no test source brings names into file scope with `using` or a namespace alias.

A test program compiles eight test files to a compilation (a unity build): a using-directive
(`using namespace plat;`), a using-declaration (`using plat::Foo;`, `using enum E;`) or a namespace
alias (`namespace fs = std::filesystem;`) at file scope, or in an unnamed namespace (whose names
file scope sees), reaches every file after it in the batch, so that a file could mean one thing
alone and another in its batch. One in a function, a class or a named namespace stays there. An
alias-declaration (`using Clock = ...;`) names one type of the file's own and is not one of these.

Usage: check_test_scope.py ROOT [FOLDER ...]: checks every C or C++ source and header below a
folder named "tests" under ROOT/FOLDER (under ROOT when no folder is given), the suffixes being
those of testing/test_source_suffixes.txt, which the configure's check of the test sources reads
too; prints each one found as "path:line: ..." and exits 1 if there is one.
"""
import os
import re
import sys



def _suffixes():
    """The suffixes of the test files, sources and headers (testing/test_source_suffixes.txt)."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "test_source_suffixes.txt")
    with open(path, encoding="utf-8") as lines:
        found = tuple(line.split()[1] for line in lines
                      if line.split()[:1] in (["source"], ["header"]) and len(line.split()) > 1)
    if not found:
        sys.exit(f"{path} names no suffix")
    return found


SUFFIXES = _suffixes()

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


def _kind(statement):
    """What the statement brings into its scope: a text naming its kind, or None."""
    if statement[:2] == ["using", "namespace"]:
        return "a using-directive"
    if statement[:1] == ["using"] and "=" not in statement:
        return "a using-declaration"
    if statement[:1] == ["namespace"] and statement[2:3] == ["="]:
        return "a namespace alias"
    return None


def _nested(statement):
    """Whether the statement's tokens leave a bracket open (the next token is inside it)."""
    depth = 0
    for token in statement:
        if token in ("(", "["):
            depth += 1
        elif token in (")", "]"):
            depth -= 1
    return depth > 0


def file_scope_names(text):
    """(line, kind) of each using-directive, using-declaration and namespace alias that the
    file's own scope sees."""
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
            kind = _kind(statement)
            if kind and "closed" not in scopes:
                found.append((first_line, kind))
            statement = []
        else:
            if (word in ("using", "namespace", "extern") and statement and
                    statement[-1] != "using" and not _nested(statement)):
                # A declaration begins here: what came before it was a macro's call without a
                # ";" (Q_DECLARE_METATYPE(T), a test suite's instantiation).
                statement = []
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
            found = file_scope_names(f.read())
        for line, kind in found:
            print(f"{os.path.relpath(path, root)}:{line}: {kind} at file scope, which reaches the "
                  f"later test files of its unity batch")
            bad += 1
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
