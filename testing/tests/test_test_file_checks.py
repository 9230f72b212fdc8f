#!/usr/bin/env python3
"""The checks that keep every test file compiled and whole on its own: the configure's check that
every source below a tests folder is compiled (testing/CheckTestSources.cmake), run on a small
project, and the check for using-directives, using-declarations and namespace aliases at file
scope (testing/check_test_scope.py); both take their suffixes from one list.

Usage: test_test_file_checks.py CMAKE
"""
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TESTING = os.path.dirname(HERE)
CMAKE = sys.argv[1] if len(sys.argv) > 1 else "cmake"

_spec = importlib.util.spec_from_file_location("check_test_scope",
                                               os.path.join(TESTING, "check_test_scope.py"))
scope = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(scope)


def suffixes(kind):
    with open(os.path.join(TESTING, "test_source_suffixes.txt"), encoding="utf-8") as lines:
        return [line.split()[1] for line in lines if line.split()[:1] == [kind]]


SOURCE_SUFFIXES = suffixes("source")
HEADER_SUFFIXES = suffixes("header")


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(textwrap.dedent(text))


class TestSourcesCompiledTest(unittest.TestCase):
    """A project whose folder `lib` has a test program of a listed test file and a listed one in a
    nested tests folder, and a source that a test compiles itself."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp()
        cls.src = os.path.join(cls.dir, "src")
        cls.build = os.path.join(cls.dir, "build")
        write(os.path.join(cls.src, "CMakeLists.txt"), f"""\
            cmake_minimum_required(VERSION 3.25)
            project(Sample LANGUAGES CXX)
            include("{TESTING}/CheckTestSources.cmake")
            cmake_language(DEFER CALL vorn_check_test_sources lib)
            add_subdirectory(lib)
            """)
        write(os.path.join(cls.src, "lib", "CMakeLists.txt"), """\
            add_executable(lib_tests tests/listed_test.cpp tests/nested/listed_test.cpp)
            set_property(GLOBAL APPEND PROPERTY VORN_TEST_SOURCES_BUILT_BY_TESTS
                         ${CMAKE_CURRENT_SOURCE_DIR}/tests/by_a_test.cpp)
            """)
        write(os.path.join(cls.src, "lib", "tests", "listed_test.cpp"), "int main() {}\n")
        write(os.path.join(cls.src, "lib", "tests", "nested", "listed_test.cpp"), "int x;\n")
        write(os.path.join(cls.src, "lib", "tests", "by_a_test.cpp"), "int y;\n")
        write(os.path.join(cls.src, "lib", "source.cpp"), "int z;\n")  # not a test source

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def configure(self):
        return subprocess.run([CMAKE, "-S", self.src, "-B", self.build], capture_output=True,
                              text=True)

    def plant(self, relative):
        path = os.path.join(self.src, relative)
        write(path, "int planted;\n")
        self.addCleanup(lambda: os.path.exists(path) and os.remove(path))
        return path

    def test_every_test_source_below_a_tests_folder_is_compiled(self):
        result = self.configure()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        planted = ["lib/tests/dropped_test.cpp", "lib/tests/nested/dropped_test.cpp",
                   "lib/tests/nested/deeper/fixture.c", "lib/other/tests/dropped_test.cpp"]
        # Every source suffix of the list, in a nested tests folder.
        planted += [f"lib/tests/nested/dropped_test{suffix}" for suffix in SOURCE_SUFFIXES]
        for relative in planted:
            with self.subTest(relative):
                path = self.plant(relative)
                result = self.configure()
                self.assertNotEqual(result.returncode, 0, result.stdout)
                self.assertIn("no target compiles", result.stderr)
                self.assertIn(path, result.stderr)
                os.remove(path)
                self.assertEqual(self.configure().returncode, 0)

    def test_a_build_checks_a_new_test_file(self):
        self.assertEqual(self.configure().returncode, 0)
        path = self.plant("lib/tests/nested/dropped_test.cpp")
        result = subprocess.run([CMAKE, "--build", self.build], capture_output=True, text=True)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(path, result.stdout + result.stderr)


class FileScopeUsingTest(unittest.TestCase):
    def test_the_suffix_list_holds_the_sources_of_both_languages_and_the_headers(self):
        self.assertTrue({".c", ".cc", ".cpp", ".cxx"} <= set(SOURCE_SUFFIXES), SOURCE_SUFFIXES)
        self.assertTrue({".h", ".hpp", ".inc"} <= set(HEADER_SUFFIXES), HEADER_SUFFIXES)
        self.assertEqual(set(scope.SUFFIXES), set(SOURCE_SUFFIXES + HEADER_SUFFIXES))

    def test_finds_the_using_declarations_and_namespace_aliases_that_file_scope_sees(self):
        cases = {
            "a using-declaration": ("using plat::VectorPath;\nint a;\n",
                                    [(1, "a using-declaration")]),
            "a using-declaration of a global name": ("using ::Helper;\n",
                                                     [(1, "a using-declaration")]),
            "a using-enum-declaration": ("namespace {\nusing enum camsim::Bus;\n}\n",
                                         [(2, "a using-declaration")]),
            "a typename using-declaration": ("using typename T::value_type;\n",
                                             [(1, "a using-declaration")]),
            "a namespace alias": ("namespace fs = std::filesystem;\n", [(1, "a namespace alias")]),
            "a namespace alias in an unnamed namespace": (
                "namespace {\n\nnamespace kern = plat::kern;\n}\n", [(3, "a namespace alias")]),
            "an alias-declaration": ("using Clock = std::chrono::steady_clock;\n", []),
            "an alias template": ("template <class T>\nusing Rows = std::vector<T>;\n", []),
            "in a named namespace": (
                "namespace t {\nusing camsim::Bus;\nnamespace fs = std::filesystem;\n}\n", []),
            "in a function": ("void F() {\n    using camsim::Bus;\n    namespace fs = a::b;\n}\n",
                              []),
            "in a class": ("struct D : B {\n    using B::B;\n    using B::Run;\n};\n", []),
            "a namespace definition": ("namespace a {\nint x;\n}\nnamespace {\nint y;\n}\n", []),
            # A macro's call at file scope needs no ";": what follows it is a statement of its own.
            "after a macro's call": ("Q_DECLARE_METATYPE(Foo)\nusing plat::Foo;\n",
                                     [(2, "a using-declaration")]),
            "an alias after a macro's call": (
                "INSTANTIATE_TEST_SUITE_P(A, B, ::testing::Values(1))\nnamespace fs = a::b;\n",
                [(2, "a namespace alias")]),
            "in an unnamed namespace after a macro's call": (
                "FOO(x)\nnamespace {\nusing camsim::Bus;\n}\n", [(3, "a using-declaration")]),
            "in a linkage block after a macro's call": (
                'FOO(x)\nextern "C++" {\nusing camsim::Bus;\n}\n', [(3, "a using-declaration")]),
            "an alias-declaration after a macro's call": ("FOO(x)\nusing Clock = a::b;\n", []),
            "an attribute's using prefix": ("[[using gnu: hot, cold]] void F();\n", []),
        }
        for what, (text, found) in cases.items():
            with self.subTest(what):
                self.assertEqual(scope.file_scope_names(text), found)

    def test_finds_the_directives_that_file_scope_sees(self):
        cases = {
            "at file scope": ("#include <x>\n\nusing namespace plat;\nint a;\n", [3]),
            "in an unnamed namespace": ("namespace {\n\nusing namespace std::chrono_literals;\n}\n",
                                        [3]),
            "in a linkage block": ('extern "C++" {\nusing namespace a;\n}\n', [2]),
            "after a named namespace closes": (
                "namespace t {\nusing namespace a;\n}  // namespace t\nusing namespace b;\n", [4]),
            "over two lines": ("using namespace\n    plat;\n", [1]),
            "after a macro's call": ("Q_DECLARE_METATYPE(Foo)\nusing namespace plat;\n", [2]),
            "in a named namespace": ("namespace files_test {\nusing namespace plat;\n}\n", []),
            "in an unnamed namespace of a named one": (
                "namespace t {\nnamespace {\nusing namespace a;\n}\n}\n", []),
            "in a function": ("void F() {\n    using namespace camio;\n}\n", []),
            "in a test body": ("TEST(A, B) {\n    if (x) {\n        using namespace a;\n    }\n}\n",
                               []),
            "in a lambda at file scope": ("auto f = [] { using namespace a; };\n", []),
            "in comments and strings": (
                '// using namespace a;\n/* using namespace b; */\nconst char* s = "using '
                'namespace c;";\nconst char* r = R"x({ using namespace d; )x";\n', []),
            "after braces in strings and characters": (
                "const char* s = \"{\";\nchar c = '{';\n#define OPEN {\nusing namespace a;\n", [4]),
        }
        for what, (text, lines) in cases.items():
            with self.subTest(what):
                self.assertEqual(scope.file_scope_names(text),
                                 [(line, "a using-directive") for line in lines])

    def test_the_check_fails_on_a_planted_directive_below_any_tests_folder(self):
        with tempfile.TemporaryDirectory() as root:
            write(os.path.join(root, "lib", "tests", "clean_test.cpp"),
                  "namespace clean_test {\nusing namespace plat;\n}\n")
            write(os.path.join(root, "lib", "source.cpp"), "using namespace plat;\n")
            check = [sys.executable, os.path.join(TESTING, "check_test_scope.py"), root, "lib"]
            clean = subprocess.run(check, capture_output=True, text=True)
            self.assertEqual((clean.returncode, clean.stdout), (0, ""))

            write(os.path.join(root, "lib", "tests", "nested", "planted_test.cpp"),
                  "#include <gtest/gtest.h>\n\nusing namespace plat;\n")
            write(os.path.join(root, "lib", "tests", "fixture.h"),
                  "#pragma once\nnamespace {\nusing namespace camtest;\n}\n")
            write(os.path.join(root, "lib", "tests", "nested", "alias_test.cc"),
                  "#include <filesystem>\n\nnamespace fs = std::filesystem;\n")
            write(os.path.join(root, "lib", "tests", "declaration_test.cxx"),
                  "namespace {\nusing camsim::Bus;\n}\n")
            planted = subprocess.run(check, capture_output=True, text=True)
            self.assertEqual(planted.returncode, 1)
            self.assertEqual([line.split(" at file scope")[0] for line in
                              planted.stdout.splitlines()],
                             ["lib/tests/declaration_test.cxx:2: a using-declaration",
                              "lib/tests/fixture.h:3: a using-directive",
                              "lib/tests/nested/alias_test.cc:3: a namespace alias",
                              "lib/tests/nested/planted_test.cpp:3: a using-directive"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
