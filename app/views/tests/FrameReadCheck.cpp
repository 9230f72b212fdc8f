// Linked into every view test program: each test runs with the frame-read check on and fails
// when a frame was read without the frame-store lock (by a view, a worker or the test itself).
#include <gtest/gtest.h>

#include "VornAPLDoc.h"

namespace {

class FrameReadCheckListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& /*info*/) override {
        CVornAPLDoc::SetFrameReadCheck(1);
    }
    void OnTestEnd(const ::testing::TestInfo& /*info*/) override {
        EXPECT_EQ(CVornAPLDoc::GetUnlockedFrameReads(), 0)
            << "frames were read without the frame-store lock";
        CVornAPLDoc::SetFrameReadCheck(0);
    }
};

[[maybe_unused]] const bool g_listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FrameReadCheckListener);
    return true;
}();

}  // namespace
