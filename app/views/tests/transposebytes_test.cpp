// The byte turn against a plain loop: every vector path, sizes around the block edges, source
// rows read backwards, destination rows wider than the block.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "TransposeBytes.h"

namespace {

TEST(TransposeBytes, EveryPathMatchesThePlainTurn) {
    const struct {
        int rows, cols;
    } sizes[] = {{1, 1}, {15, 17}, {16, 16}, {17, 15}, {31, 33}, {48, 64}, {64, 48}, {67, 93}, {128, 160}, {131, 37}};
    for (const bool baseline : {false, true}) {
        LimitTransposeBytesToBaseline(baseline);
        for (const auto& s : sizes)
            for (const bool backward : {false, true}) {
                SCOPED_TRACE(::testing::Message() << s.rows << " x " << s.cols
                                                  << (backward ? " backward" : "")
                                                  << (baseline ? " baseline" : ""));
                // Strides off the block and line sizes, so every load and store is unaligned.
                const std::ptrdiff_t srcStride = s.cols + 7;
                const std::ptrdiff_t dstStride = s.rows + 5;
                std::vector<std::uint8_t> src(static_cast<std::size_t>(srcStride) * s.rows);
                for (std::size_t i = 0; i < src.size(); ++i)
                    src[i] = static_cast<std::uint8_t>(i * 37 + i / 251);
                // Guard bytes past each destination row must stay.
                std::vector<std::uint8_t> dst(static_cast<std::size_t>(dstStride) * s.cols, 0xA5);
                const std::uint8_t* first =
                    src.data() + (backward ? static_cast<std::size_t>(s.rows - 1) * srcStride : 0);
                TransposeBytes(first, backward ? -srcStride : srcStride, s.rows, s.cols,
                               dst.data(), dstStride);
                int wrong = 0;
                for (int j = 0; j < s.cols; ++j)
                    for (int i = 0; i < dstStride; ++i) {
                        const int row = backward ? s.rows - 1 - i : i;
                        const std::uint8_t want =
                            i < s.rows ? src[static_cast<std::size_t>(row) * srcStride + j] : 0xA5;
                        wrong += dst[static_cast<std::size_t>(j) * dstStride + i] != want;
                    }
                EXPECT_EQ(wrong, 0);
            }
    }
    LimitTransposeBytesToBaseline(false);
}

}  // namespace
