// Linked whole into the display and view test programs.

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
