// The level correction: fixed depths, manual and automatic ranges, degenerate pairs and the row
// layout it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "LevelMap.h"
#include "plat/cpu.h"

namespace {

// Maps one row of values and returns the pixels.
std::vector<std::uint8_t> MapRow(const std::vector<std::uint16_t>& values, int bits, int mode,
                                 int minimum = 0, int maximum = 0, tagLEVEL_RANGE* used = nullptr) {
    std::vector<std::uint8_t> out(values.size(), 0x5A);
    EXPECT_TRUE(MapLevels(values.data(), static_cast<int>(values.size()), 1, bits, mode, minimum,
                          maximum, 0, tagLEVEL_RECT{}, out.data(),
                          static_cast<std::ptrdiff_t>(out.size()), used));
    return out;
}

TEST(LevelMap, FixedDepthsShowTheHighByte) {
    tagLEVEL_RANGE used;
    EXPECT_EQ((std::vector<std::uint8_t>{0xAB, 0x00, 0xFF}),
              MapRow({0xABCD, 0x00FF, 0xFFFF}, 16, LEVEL_FIXED, 0, 0, &used));
    EXPECT_EQ(0, used.minimum);
    EXPECT_EQ(65535, used.maximum);
    EXPECT_EQ((std::vector<std::uint8_t>{0x12, 0xFF, 0x00}),
              MapRow({0x123, 0xFFF, 0x00F}, 12, LEVEL_FIXED, 0, 0, &used));
    EXPECT_EQ(4095, used.maximum);
    EXPECT_EQ((std::vector<std::uint8_t>{200, 0, 255}), MapRow({200, 0, 255}, 8, LEVEL_FIXED));
    // Values above the depth keep their low 8 bits after the shift.
    EXPECT_EQ((std::vector<std::uint8_t>{0x8D}), MapRow({0x1234}, 10, LEVEL_FIXED));
}

TEST(LevelMap, ManualRangeSpreadsOverTheLevels) {
    tagLEVEL_RANGE used;
    EXPECT_EQ((std::vector<std::uint8_t>{0, 128, 255, 0, 255}),
              MapRow({1000, 1500, 2000, 999, 4095}, 12, LEVEL_MANUAL, 1000, 1999, &used));
    EXPECT_EQ(1000, used.minimum);
    EXPECT_EQ(1999, used.maximum);
    EXPECT_EQ((std::vector<std::uint8_t>{0, 127, 255}),
              MapRow({0, 127, 255}, 8, LEVEL_MANUAL, 0, 255));
}

TEST(LevelMap, DegeneratePairsStayDefined) {
    // Equal levels: a threshold.
    EXPECT_EQ((std::vector<std::uint8_t>{0, 0, 255}),
              MapRow({999, 1000, 1001}, 12, LEVEL_MANUAL, 1000, 1000));
    // Maximum one below the minimum: the zero divisor scales by 2^bits.
    EXPECT_EQ((std::vector<std::uint8_t>{0, 0, 255}),
              MapRow({999, 1000, 1001}, 12, LEVEL_MANUAL, 1000, 999));
    // An inverted pair and the widest int pair map without wrapping.
    EXPECT_EQ((std::vector<std::uint8_t>{128, 0}),
              MapRow({1500, 2500}, 12, LEVEL_MANUAL, 2000, 1001));
    EXPECT_EQ((std::vector<std::uint8_t>{128, 128}),
              MapRow({0, 65535}, 16, LEVEL_MANUAL, -2147483647 - 1, 2147483647));
}

TEST(LevelMap, FrameMapAgreesWithTheSingleValueMapEverywhere) {
    // Every 16-bit value, laid out in rows of 1000 (each with a part shorter than the vector
    // steps) behind a padded stride.
    constexpr int kWidth = 1000, kHeight = 66, kStride = 1003;
    std::vector<std::uint16_t> frame(static_cast<std::size_t>(kWidth) * kHeight);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint16_t>(i);
    // Spans around the narrow/wide border (L = 2^min(bits, 8) levels), the widest 16-bit
    // spans, spans past 16 bits, negative, inverted and degenerate pairs.
    struct {
        int bits, minimum, maximum;
    } const pairs[] = {
        {12, 1000, 1999}, {16, 0, 65535},     {16, 1000, 50000},
        {16, 3, 3},       {16, 0, 1},         {16, 100, 354},
        {16, 100, 355},   {16, 100, 356},     {16, 0, 52274},
        {16, 1, 65535},   {16, 65535, 65535}, {16, 65000, 65534},
        {8, 0, 255},      {8, 7, 7},          {8, 0, 254},
        {8, 10, 266},     {10, 5, 5},         {10, 5, 300},
        {7, 3, 90},       {7, 0, 127},        {7, 0, 128},
        {7, 4, 130},      {1, 0, 0},          {1, 0, 1},
        {1, 0, 2},        {1, 20000, 40000},  {16, -70000, 3},
        {12, 2000, 1001}, {16, 70000, 80000}, {16, 1000, 999},
        {16, 0, 65536},   {16, 100, 70000},   {16, -2147483647 - 1, 2147483647},
    };
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(kStride) * kHeight);
    // Every vector path the processor has.
    for (const plat::VectorPath path : plat::KernelPaths()) {
        plat::LimitKernelPath(path);
        for (const auto& p : pairs) {
            std::fill(rows.begin(), rows.end(), 0x5A);
            ASSERT_TRUE(MapLevels(frame.data(), kWidth, kHeight, p.bits, LEVEL_MANUAL, p.minimum,
                                  p.maximum, 0, tagLEVEL_RECT{}, rows.data(), kStride));
            int mismatches = 0, padding = 0;
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const std::uint16_t v = frame[static_cast<std::size_t>(y) * kWidth + x];
                    if (rows[static_cast<std::size_t>(y) * kStride + x] !=
                        MapLevel(v, p.bits, true, p.minimum, p.maximum))
                        ++mismatches;
                }
                for (int x = kWidth; x < kStride; ++x)
                    if (rows[static_cast<std::size_t>(y) * kStride + x] != 0x5A) ++padding;
            }
            EXPECT_EQ(mismatches, 0) << p.bits << " bits, " << p.minimum << ".." << p.maximum
                                     << ", " << plat::VectorPathName(path);
            EXPECT_EQ(padding, 0) << p.bits << " bits, " << p.minimum << ".." << p.maximum;
        }
    }
    plat::LimitKernelPath(plat::VectorPath::Avx512);
    // Whole levels are exact: 4096 / 1000 x 500 is level 2048, not one below it.
    EXPECT_EQ(MapLevel(500, 12, true, 0, 999), 128);
    EXPECT_EQ(MapLevel(750, 12, true, 0, 999), 192);
}

TEST(LevelMap, AutoTakesTheExtremesOfTheRoiOrTheFrame) {
    // 4 x 3, 12 bits; the ROI (1,1)-(2,2) holds 100..300.
    const std::vector<std::uint16_t> frame = {
        4000, 10,  20,  30,    //
        40,   100, 200, 50,    //
        60,   150, 300, 4095,  //
    };
    std::vector<std::uint8_t> rows(8 * 3, 0x77);  // stride 8: padding must stay
    const tagLEVEL_RECT roi{1, 1, 2, 2};
    tagLEVEL_RANGE used;
    ASSERT_TRUE(MapLevels(frame.data(), 4, 3, 12, LEVEL_AUTO, 0, 0, 1, roi, rows.data(), 8, &used));
    EXPECT_EQ(100, used.minimum);
    EXPECT_EQ(300, used.maximum);
    EXPECT_EQ(0, rows[8 + 1]);     // 100
    EXPECT_EQ(254, rows[16 + 2]);  // 300: 4096 / 201 x 200 = 4075.6
    EXPECT_EQ(127, rows[8 + 2]);   // 200: 4096 / 201 x 100 = 2037.8
    EXPECT_EQ(0, rows[1]);         // 10: below the range
    EXPECT_EQ(255, rows[0]);       // 4000: above
    for (int y = 0; y < 3; ++y)
        for (int x = 4; x < 8; ++x) EXPECT_EQ(0x77, rows[y * 8 + x]);

    ASSERT_TRUE(MapLevels(frame.data(), 4, 3, 12, LEVEL_AUTO, 0, 0, 0, roi, rows.data(), 8, &used));
    EXPECT_EQ(10, used.minimum);
    EXPECT_EQ(4095, used.maximum);

    // A ROI reaching past the frame is cut to it; one wholly outside leaves the start values.
    used = GetLevelRange(frame.data(), 4, 3, 12, LEVEL_AUTO, 0, 0, 1, tagLEVEL_RECT{2, 2, 99, 99});
    EXPECT_EQ(300, used.minimum);
    EXPECT_EQ(4095, used.maximum);
    used = GetLevelRange(frame.data(), 4, 3, 12, LEVEL_AUTO, 0, 0, 1, tagLEVEL_RECT{5, 5, 9, 9});
    EXPECT_EQ(4095, used.minimum);
    EXPECT_EQ(0, used.maximum);
}

TEST(LevelMap, RefusesBadArgumentsWithoutWriting) {
    const std::uint16_t values[4] = {1, 2, 3, 4};
    std::uint8_t out[4] = {9, 9, 9, 9};
    const tagLEVEL_RECT roi;
    EXPECT_FALSE(MapLevels(values, 4, 1, 0, LEVEL_FIXED, 0, 0, 0, roi, out, 4));
    EXPECT_FALSE(MapLevels(values, 4, 1, 17, LEVEL_FIXED, 0, 0, 0, roi, out, 4));
    EXPECT_FALSE(MapLevels(values, 4, 1, 12, LEVEL_FIXED, 0, 0, 0, roi, out, 3));
    EXPECT_FALSE(MapLevels(values, 0, 1, 12, LEVEL_FIXED, 0, 0, 0, roi, out, 4));
    EXPECT_FALSE(MapLevels(nullptr, 4, 1, 12, LEVEL_FIXED, 0, 0, 0, roi, out, 4));
    EXPECT_FALSE(MapLevels(values, 4, 1, 12, LEVEL_FIXED, 0, 0, 0, roi, nullptr, 4));
    for (std::uint8_t b : out) EXPECT_EQ(9, b);
}

}  // namespace
