// Linked into every display test program.

// Leaks the sanitizer must not report: fontconfig keeps its caches for the process's life once
// Qt has loaded the fonts that text drawing needs.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

#include <gtest/gtest.h>

#include "DisplayTestApp.h"

namespace {

// The QApplication exists before any test fixture (and the windows it holds) is built.
class DisplayTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override { EnsureTestApp(); }
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new DisplayTestEnvironment);

}  // namespace
