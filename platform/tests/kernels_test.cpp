// The vector kernels against their plain references on every path the processor has, and the
// processor examination they take their path and blocking from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "kernel_paths.h"
#include "plat/cpu.h"
#include "plat/kernels.h"

namespace {

TEST(Cpu, ReportsAModelCachesAndItsPaths) {
    const plat::CpuInfo& cpu = plat::Cpu();
    EXPECT_FALSE(cpu.model.empty());
    EXPECT_FALSE(plat::CpuExtensionsText().empty());
    EXPECT_NE(plat::CpuCachesText().find("L1d"), std::string::npos);
    const std::vector<plat::VectorPath> paths = plat::KernelPaths();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), plat::VectorPath::Plain);
    EXPECT_EQ(paths.back(), cpu.widest);
    // A limit narrows the path; lifting it restores the widest.
    plat::LimitKernelPath(plat::VectorPath::Plain);
    EXPECT_EQ(plat::KernelPath(), plat::VectorPath::Plain);
    plat::LimitKernelPath(plat::VectorPath::Avx512);
    EXPECT_EQ(plat::KernelPath(), cpu.widest);
    // The wider paths need what they use.
    EXPECT_TRUE(cpu.widest < plat::VectorPath::Avx2 || cpu.avx2);
    EXPECT_TRUE(cpu.widest < plat::VectorPath::Avx512 || (cpu.avx512vbmi && cpu.avx512bw));
}

TEST(Kernels, ConflictFreePitchIsAnOddNumberOfWholeLines) {
    const std::size_t line = plat::kern::LineBytes();
    for (const std::size_t bytes : {std::size_t{1}, line - 1, line, line + 1, 2 * line,
                                    std::size_t{2048}, std::size_t{4096}, std::size_t{4000}}) {
        const std::size_t pitch = plat::kern::ConflictFreePitch(bytes);
        EXPECT_GE(pitch, bytes);
        EXPECT_LT(pitch, bytes + 2 * line);
        EXPECT_EQ(pitch % line, 0u) << bytes;
        EXPECT_EQ(pitch / line % 2, 1u) << bytes;
    }
}

TEST(Kernels, RowSumsMatchTheReference) {
    // Lengths around the vector steps, the values at the signed/unsigned border and the ends of
    // the range, masks that cut and keep; long rows of maxima and of zeros that fill the
    // partial sums of every vector width to their limits.
    std::vector<std::uint16_t> mixed;
    for (int i = 0; i < 1000; ++i)
        mixed.push_back(static_cast<std::uint16_t>(i % 5 == 0   ? 65535
                                                   : i % 7 == 0 ? 0
                                                   : i % 3 == 0 ? 32768
                                                   : i % 2      ? 32767
                                                                : i * 37));
    const std::vector<std::uint16_t> maxima(1100000, 65535), zeros(1100000, 0);
    const struct {
        const std::vector<std::uint16_t>* values;
        int n;
        std::uint16_t mask;
    } cases[] = {{&mixed, 0, 0xFFFF},      {&mixed, 1, 0xFFFF},   {&mixed, 7, 0xFFFF},
                 {&mixed, 8, 0xFFFF},      {&mixed, 9, 0xFFF},    {&mixed, 15, 0xFFFF},
                 {&mixed, 16, 0xFFFF},     {&mixed, 17, 0xFFFF},  {&mixed, 31, 0xFFFF},
                 {&mixed, 32, 0xFFFF},     {&mixed, 33, 0xFFF},   {&mixed, 64, 0xFFFF},
                 {&mixed, 1000, 0xFFFF},   {&mixed, 1000, 0x3FF}, {&maxima, 1100000, 0xFFFF},
                 {&zeros, 1100000, 0xFFFF}};
    OnEveryPath([&] {
        for (const auto& c : cases) {
            const plat::kern::RowSums want =
                plat::kern::SumRow16Plain(c.values->data(), c.n, c.mask);
            const plat::kern::RowSums got = plat::kern::SumRow16(c.values->data(), c.n, c.mask);
            EXPECT_EQ(got.low, want.low) << c.n;
            EXPECT_EQ(got.high, want.high) << c.n;
            EXPECT_EQ(got.sum, want.sum) << c.n;
            EXPECT_EQ(got.squares, want.squares) << c.n;
        }
    });
    // The reference itself on a row worked by hand.
    const std::uint16_t row[] = {3, 0x1005, 7};
    const plat::kern::RowSums r = plat::kern::SumRow16Plain(row, 3, 0xFFF);
    EXPECT_EQ(r.low, 3u);
    EXPECT_EQ(r.high, 7u);
    EXPECT_EQ(r.sum, 15u);
    EXPECT_EQ(r.squares, 9u + 25u + 49u);
}

TEST(Kernels, RowExtremesMatchTheReference) {
    std::mt19937 rng(5);
    std::vector<std::uint16_t> values(300);
    for (auto& v : values) v = static_cast<std::uint16_t>(rng());
    values[17] = 0;
    values[250] = 65535;
    OnEveryPath([&] {
        for (const int n : {0, 1, 7, 8, 15, 16, 17, 33, 64, 65, 128, 200, 251, 300}) {
            std::uint16_t lo = 1, hi = 1, wantLo = 2, wantHi = 2;
            plat::kern::RowExtremes16(values.data(), n, &lo, &hi);
            plat::kern::RowExtremes16Plain(values.data(), n, &wantLo, &wantHi);
            EXPECT_EQ(lo, wantLo) << n;
            EXPECT_EQ(hi, wantHi) << n;
        }
    });
}

TEST(Kernels, DoubleExtremesMatchTheReference) {
    std::mt19937 rng(7);
    std::vector<double> values(100);
    for (auto& v : values) v = static_cast<double>(rng() % 20001) / 10.0 - 1000.0;
    values[3] = std::numeric_limits<double>::quiet_NaN();  // changes neither extreme
    values[60] = -4000.0;
    values[91] = 5000.0;
    OnEveryPath([&] {
        for (const int n : {0, 1, 7, 8, 9, 16, 59, 61, 92, 100}) {
            for (const double start : {0.0, -1e9}) {
                double lo = start, hi = -start, wantLo = start, wantHi = -start;
                plat::kern::ExtendExtremesF64(values.data(), n, &lo, &hi);
                plat::kern::ExtendExtremesF64Plain(values.data(), n, &wantLo, &wantHi);
                EXPECT_EQ(lo, wantLo) << n;
                EXPECT_EQ(hi, wantHi) << n;
            }
        }
    });
    double lo = 0.0, hi = 0.0;
    plat::kern::ExtendExtremesF64Plain(values.data(), 100, &lo, &hi);
    EXPECT_EQ(lo, -4000.0);
    EXPECT_EQ(hi, 5000.0);
}

TEST(Kernels, ColumnSumsMatchTheReference) {
    std::mt19937 rng(11);
    constexpr std::size_t kPixels = 203;
    std::vector<std::vector<std::uint16_t>> store(19, std::vector<std::uint16_t>(kPixels + 40));
    for (auto& frame : store)
        for (auto& v : frame) v = static_cast<std::uint16_t>(rng() % 3 == 0 ? 65535 : rng());
    std::vector<const std::uint16_t*> frames;
    for (const auto& frame : store) frames.push_back(frame.data());
    std::vector<std::uint16_t> dark(kPixels);
    for (auto& d : dark) d = static_cast<std::uint16_t>(rng() % 70000);

    struct Sums {
        std::vector<std::uint32_t> raw, dark;
        std::vector<std::uint64_t> squares;
        std::vector<std::uint16_t> max, min;
        explicit Sums(std::size_t n)
            : raw(n, 5), dark(n, 7), squares(n, 9), max(n, 0), min(n, 0xFFFF) {}
        bool operator==(const Sums&) const = default;
    };
    OnEveryPath([&] {
        // Frame counts around the kernels' group of eight, lengths around the vector steps, an
        // offset into the frames, with and without a dark row.
        for (const int count : {1, 7, 8, 9, 19})
            for (const std::size_t len :
                 {std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17},
                  std::size_t{32}, std::size_t{48}, std::size_t{63}, kPixels})
                for (const std::size_t first : {std::size_t{0}, std::size_t{37}})
                    for (const bool withDark : {false, true}) {
                        SCOPED_TRACE(::testing::Message()
                                     << count << " frames, " << len << " pixels from " << first
                                     << (withDark ? ", dark" : ""));
                        Sums want(len), got(len);
                        const std::uint16_t* d = withDark ? dark.data() : nullptr;
                        plat::kern::AccumulateColumns16Plain(
                            frames.data(), count, first, len, d, want.raw.data(), want.dark.data(),
                            want.squares.data(), want.max.data(), want.min.data());
                        plat::kern::AccumulateColumns16(
                            frames.data(), count, first, len, d, got.raw.data(), got.dark.data(),
                            got.squares.data(), got.max.data(), got.min.data());
                        EXPECT_TRUE(got == want);
                    }
    });
    // The reference on one pixel by hand: 10 and 14 less a dark value of 11.
    const std::uint16_t a = 10, b = 14, darkValue = 11;
    const std::uint16_t* pair[] = {&a, &b};
    std::uint32_t raw = 0, sum = 0;
    std::uint64_t squares = 0;
    std::uint16_t max = 0, min = 0xFFFF;
    plat::kern::AccumulateColumns16Plain(pair, 2, 0, 1, &darkValue, &raw, &sum, &squares, &max,
                                         &min);
    EXPECT_EQ(raw, 24u);
    EXPECT_EQ(sum, 3u);
    EXPECT_EQ(squares, 9u);
    EXPECT_EQ(max, 3);
    EXPECT_EQ(min, 0);
}

TEST(Kernels, LevelScaleMatchesTheDividingReference) {
    // Every 16-bit value; spans around the narrow/wide border (L = 2^min(bits, 8) levels), the
    // widest spans, one-value spans and the shallow depths.
    std::vector<std::uint16_t> all(65536);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint16_t>(i);
    const struct {
        int bits, minimum, maximum;
    } pairs[] = {{12, 1000, 1999}, {16, 0, 65535}, {16, 1000, 50000},  {16, 3, 3},
                 {16, 0, 1},       {16, 100, 354}, {16, 100, 355},     {16, 100, 356},
                 {16, 0, 52274},   {16, 1, 65535}, {16, 65535, 65535}, {8, 0, 255},
                 {8, 7, 7},        {8, 10, 266},   {10, 5, 300},       {7, 0, 127},
                 {7, 4, 130},      {1, 0, 0},      {1, 0, 2},          {1, 20000, 40000}};
    std::vector<std::uint8_t> want(all.size()), got(all.size());
    OnEveryPath([&] {
        for (const auto& p : pairs) {
            plat::kern::LevelScale scale;
            ASSERT_TRUE(plat::kern::MakeLevelScale(p.bits, p.minimum, p.maximum, &scale));
            // An odd length leaves a part shorter than every vector step.
            const int n = static_cast<int>(all.size()) - 3;
            plat::kern::ScaleLevels16Plain(all.data(), want.data(), n, scale);
            std::fill(got.begin(), got.end(), 0x5A);
            plat::kern::ScaleLevels16(all.data(), got.data(), n, scale);
            int wrong = 0;
            for (int i = 0; i < n; ++i) wrong += got[i] != want[i];
            EXPECT_EQ(wrong, 0) << p.bits << " bits, " << p.minimum << ".." << p.maximum;
            EXPECT_EQ(got[n], 0x5A);
        }
    });
    // Pairs the exact integer form does not cover.
    plat::kern::LevelScale scale;
    EXPECT_FALSE(plat::kern::MakeLevelScale(16, -1, 100, &scale));
    EXPECT_FALSE(plat::kern::MakeLevelScale(16, 100, 98, &scale));
    EXPECT_FALSE(plat::kern::MakeLevelScale(16, 0, 65536, &scale));
    EXPECT_FALSE(plat::kern::MakeLevelScale(17, 0, 100, &scale));
    // The reference by hand: 12 bits over 1000 .. 1999 puts 1500 at level 128 and clamps.
    ASSERT_TRUE(plat::kern::MakeLevelScale(12, 1000, 1999, &scale));
    const std::uint16_t values[] = {999, 1000, 1500, 2000};
    std::uint8_t levels[4] = {};
    plat::kern::ScaleLevels16Plain(values, levels, 4, scale);
    EXPECT_EQ((std::vector<int>{levels[0], levels[1], levels[2], levels[3]}),
              (std::vector<int>{0, 0, 128, 255}));
}

// The fixed levels of every 16-bit value at every shift, over lengths round the vector widths
// (from an odd start, so that no load is aligned); the byte past the end must stay.
TEST(Kernels, FixedLevelsMatchTheReference) {
    std::vector<std::uint16_t> all(65536 + 1);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint16_t>(i * 40503u);
    std::vector<std::uint8_t> want(all.size() + 1), got(all.size() + 1);
    OnEveryPath([&] {
        for (int shift = 0; shift < 16; ++shift)
            for (const int n : {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 65536}) {
                SCOPED_TRACE(::testing::Message() << "shift " << shift << ", " << n << " values");
                std::fill(got.begin(), got.end(), 0x5A);
                plat::kern::ShiftLevels16Plain(all.data() + 1, want.data(), n, shift);
                plat::kern::ShiftLevels16(all.data() + 1, got.data(), n, shift);
                EXPECT_TRUE(std::equal(want.begin(), want.begin() + n, got.begin()));
                EXPECT_EQ(got[static_cast<std::size_t>(n)], 0x5A);
            }
    });
    // The reference by hand: 12-bit data shifts by 4 and a value past the depth keeps its low
    // byte; 8-bit data keeps the low byte.
    const std::uint16_t values[] = {0x0FFF, 0x0123, 0x1234};
    std::uint8_t levels[3] = {};
    plat::kern::ShiftLevels16Plain(values, levels, 3, 4);
    EXPECT_EQ((std::vector<int>{levels[0], levels[1], levels[2]}),
              (std::vector<int>{0xFF, 0x12, 0x23}));
    plat::kern::ShiftLevels16Plain(values, levels, 3, 0);
    EXPECT_EQ((std::vector<int>{levels[0], levels[1], levels[2]}),
              (std::vector<int>{0xFF, 0x23, 0x34}));
}

// Rows of every length round the vector widths, forwards and backwards, with and without a dark
// row, at full and at reduced depth; guard values round the destination must stay.
TEST(Kernels, MaskedRowsMatchTheReference) {
    std::mt19937 rng(17);
    std::vector<std::uint16_t> src(200), dark(200);
    for (auto& v : src) v = static_cast<std::uint16_t>(rng());
    for (auto& v : dark) v = static_cast<std::uint16_t>(rng() % 40000);
    OnEveryPath([&] {
        for (const int n : {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 200})
            for (const bool backward : {false, true})
                for (const bool withDark : {false, true})
                    for (const std::uint16_t mask :
                         {std::uint16_t{0xFFFF}, std::uint16_t{0x0FFF}}) {
                        SCOPED_TRACE(::testing::Message()
                                     << n << (backward ? " backward" : "")
                                     << (withDark ? " dark" : "") << " mask " << mask);
                        const std::uint16_t* d = withDark ? dark.data() : nullptr;
                        std::vector<std::uint16_t> want(n + 2, 0xA5A5), got(want);
                        const std::size_t at = backward ? static_cast<std::size_t>(n) : 1;
                        plat::kern::MaskRow16Plain(src.data(), d, n, mask, want.data() + at,
                                                   backward);
                        plat::kern::MaskRow16(src.data(), d, n, mask, got.data() + at, backward);
                        EXPECT_TRUE(got == want);
                    }
    });
    // The reference by hand: masked, less the dark row down to 0, and turned round.
    const std::uint16_t values[] = {0x1234, 0xF00F, 5};
    const std::uint16_t offsets[] = {0x0034, 0x0010, 6};
    std::uint16_t out[3] = {};
    plat::kern::MaskRow16Plain(values, offsets, 3, 0x0FFF, out + 2, true);
    EXPECT_EQ((std::vector<int>{out[0], out[1], out[2]}), (std::vector<int>{0, 0, 0x0200}));
}

// A turn of a rows x cols block with strides off the block and line sizes (so every load and
// store is unaligned), read forwards or backwards; guard elements past each destination row
// must stay.
template <class T, class Turn, class Reference>
void CheckTurn(Turn turn, Reference reference) {
    const struct {
        int rows, cols;
    } sizes[] = {{1, 1},   {7, 9},   {8, 8},   {15, 17},  {16, 16},   {17, 15}, {31, 33},
                 {48, 64}, {64, 48}, {67, 93}, {123, 40}, {128, 160}, {131, 37}};
    OnEveryPath([&] {
        for (const auto& s : sizes)
            for (const bool backward : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << s.rows << " x " << s.cols << (backward ? " backward" : ""));
                const std::ptrdiff_t srcStride = s.cols + 7;
                const std::ptrdiff_t dstStride = s.rows + 5;
                std::vector<T> src(static_cast<std::size_t>(srcStride) * s.rows);
                for (std::size_t i = 0; i < src.size(); ++i)
                    src[i] = static_cast<T>(i * 37 + i / 251);
                std::vector<T> want(static_cast<std::size_t>(dstStride) * s.cols, T(0xA5));
                std::vector<T> got(want);
                const T* first =
                    src.data() + (backward ? static_cast<std::size_t>(s.rows - 1) * srcStride : 0);
                const std::ptrdiff_t step = backward ? -srcStride : srcStride;
                reference(first, step, s.rows, s.cols, want.data(), dstStride);
                turn(first, step, s.rows, s.cols, got.data(), dstStride);
                EXPECT_TRUE(got == want);
            }
    });
    // The reference by hand: a 2 x 3 block.
    const T block[] = {1, 2, 3, 4, 5, 6};
    T turned[6] = {};
    reference(block, 3, 2, 3, turned, 2);
    EXPECT_EQ((std::vector<T>(turned, turned + 6)), (std::vector<T>{1, 4, 2, 5, 3, 6}));
}

TEST(Kernels, ByteTurnMatchesTheReference) {
    for (const bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "streamed" : "cached");
        CheckTurn<std::uint8_t>(
            [stream](const std::uint8_t* src, std::ptrdiff_t srcStride, int rows, int cols,
                     std::uint8_t* dst, std::ptrdiff_t dstStride) {
                plat::kern::TransposeBytes(src, srcStride, rows, cols, dst, dstStride, stream);
            },
            plat::kern::TransposeBytesPlain);
    }
}

TEST(Kernels, SixteenBitTurnMatchesTheReference) {
    CheckTurn<std::uint16_t>(plat::kern::Transpose16, plat::kern::Transpose16Plain);
}

// One turn with the row conversion against the reference: `rows` rows of `cols` values
// `srcStride` apart, the first `srcAt` values past a 64-byte boundary, the dark rows (if any)
// `darkStride` apart and `darkAt` values past one; rows read forwards or backwards. The
// destination rows are whole lines apart on a line boundary, so that streamed lines are taken
// where the block allows.
struct MaskedTurnCase {
    int rows, cols;
    std::ptrdiff_t srcStride;
    int srcAt;
    bool withDark;
    std::ptrdiff_t darkStride;
    int darkAt;
    bool backward, stream;
    std::size_t line;
};

void ExpectMaskedTurn(const MaskedTurnCase& c, std::mt19937& rng) {
    SCOPED_TRACE(::testing::Message()
                 << c.rows << " x " << c.cols << " strides " << c.srcStride << "/" << c.darkStride
                 << " at " << c.srcAt << "/" << c.darkAt << (c.backward ? " backward" : "")
                 << (c.withDark ? " dark" : "") << (c.stream ? " stream" : "") << " line "
                 << c.line);
    // Values `at` past a 64-byte boundary of a buffer of n values.
    const auto placed = [](std::vector<std::uint16_t>& buffer, std::size_t n, int at) {
        buffer.assign(n + 64, 0);
        const std::size_t lead =
            (64 - reinterpret_cast<std::uintptr_t>(buffer.data()) % 64) % 64 / 2;
        return buffer.data() + lead + at;
    };
    std::vector<std::uint16_t> srcSpace, darkSpace;
    std::uint16_t* src = placed(srcSpace, static_cast<std::size_t>(c.srcStride) * c.rows, c.srcAt);
    std::uint16_t* dark =
        placed(darkSpace, static_cast<std::size_t>(c.darkStride) * c.rows, c.darkAt);
    for (auto& v : srcSpace) v = static_cast<std::uint16_t>(rng());
    for (auto& v : darkSpace) v = static_cast<std::uint16_t>(rng() % 30000);
    const auto firstRow = [&](std::uint16_t* p, std::ptrdiff_t stride) {
        return c.backward ? p + static_cast<std::ptrdiff_t>(c.rows - 1) * stride : p;
    };
    const std::uint16_t* first = firstRow(src, c.srcStride);
    const std::ptrdiff_t step = c.backward ? -c.srcStride : c.srcStride;
    const std::uint16_t* darkFirst = c.withDark ? firstRow(dark, c.darkStride) : nullptr;
    const std::ptrdiff_t darkStep = c.backward ? -c.darkStride : c.darkStride;
    // Rows of 64 + 32 values: whole lines, the first on a 64-byte boundary.
    const std::ptrdiff_t dstStride = ((c.rows + 31) / 32 + 1) * 32;
    std::vector<std::uint16_t> space(static_cast<std::size_t>(dstStride) * c.cols + 32, 0xA5A5);
    std::vector<std::uint16_t> want(space);
    const std::size_t at = (64 - reinterpret_cast<std::uintptr_t>(space.data()) % 64) % 64 / 2;
    plat::kern::TurnRows16Plain(first, step, darkFirst, darkStep, 0x3FFF, c.rows, c.cols,
                                want.data() + at, dstStride);
    plat::kern::TurnRows16(first, step, darkFirst, darkStep, 0x3FFF, c.rows, c.cols,
                           space.data() + at, dstStride, c.stream, c.line);
    EXPECT_TRUE(space == want);
}

// Blocks round the 16 x 16 and 32 x 32 vector blocks and bands that end inside one, rows read
// forwards or backwards, with and without a dark row, streamed or not, bands of the caller's line
// sizes; rows that are not whole lines apart.
TEST(Kernels, MaskedTurnMatchesTheReference) {
    const struct {
        int rows, cols;
    } sizes[] = {{1, 1},   {5, 40},  {31, 33}, {32, 32},  {33, 31},
                 {50, 40}, {64, 96}, {67, 93}, {256, 70}, {300, 45}};
    std::mt19937 rng(23);
    OnEveryPath([&] {
        for (const auto& s : sizes)
            for (const bool backward : {false, true})
                for (const bool withDark : {false, true})
                    for (const bool stream : {false, true})
                        for (const std::size_t line :
                             {std::size_t{64}, std::size_t{32}, std::size_t{128}})
                            ExpectMaskedTurn({s.rows, s.cols, s.cols + 3, 0, withDark, s.cols + 3,
                                              0, backward, stream, line},
                                             rng);
    });
    // The reference by hand: a 2 x 3 block at 12 bits, less one dark row for both rows.
    const std::uint16_t block[] = {0x1001, 2, 3, 4, 5, 0xF006};
    const std::uint16_t offsets[] = {9, 9, 9, 1, 9, 1};
    std::uint16_t turned[6] = {};
    plat::kern::TurnRows16Plain(block, 3, offsets + 3, 0, 0x0FFF, 2, 3, turned, 2);
    EXPECT_EQ((std::vector<int>(turned, turned + 6)), (std::vector<int>{0, 3, 0, 0, 2, 5}));
}

// Source rows whole lines apart, as the frames of a store are, starting anywhere in a line: the
// column blocks start at the rows' line boundary. The dark rows share the source's place in the
// line or lie elsewhere, or are not whole lines apart; blocks narrower than the columns before
// the boundary, several column blocks in one band and bands of a few rows (where the rows
// fetched ahead lie in the next column blocks).
TEST(Kernels, MaskedTurnFromRowsOnLineBoundariesMatchesTheReference) {
    const struct {
        int rows, cols;
    } sizes[] = {{1, 3}, {3, 1}, {5, 40}, {33, 65}, {70, 100}, {300, 45}};
    const struct {
        int srcAt, darkAt, darkStrideExtra;
    } places[] = {{0, 0, 0}, {1, 1, 0}, {7, 7, 0}, {31, 31, 0}, {0, 8, 0}, {20, 3, 0}, {5, 5, 3}};
    std::mt19937 rng(29);
    OnEveryPath([&] {
        for (const auto& s : sizes)
            for (const auto& p : places)
                for (const bool backward : {false, true})
                    for (const bool stream : {false, true}) {
                        const std::ptrdiff_t stride = (s.cols + 31 + 31) / 32 * 32;
                        ExpectMaskedTurn(
                            {s.rows, s.cols, stride, p.srcAt, true, stride + p.darkStrideExtra,
                             p.darkAt, backward, stream, 64},
                            rng);
                        if (p.darkAt == p.srcAt && p.darkStrideExtra == 0)
                            ExpectMaskedTurn({s.rows, s.cols, stride, p.srcAt, false, stride, 0,
                                              backward, stream, 64},
                                             rng);
                    }
    });
}

// ---- Projection of a graph's lines

TEST(Kernels, ProjectionMatchesTheReference) {
    // The reference by hand: (4 x 2 x 0.5 + 1) x 3 + 10 = 25 and 100 - (5 x 1 x 1 - 2) x 2 = 94;
    // truncation toward zero, NaN 0, everything else held within 1e9.
    const plat::kern::Projection simple{2.0, 1.0, 0.5, 1.0, 3.0, 2.0, 10.0, 100.0, 1.0, 2.0};
    EXPECT_EQ(plat::kern::ProjectColumn(simple, 4.0), 25);
    EXPECT_EQ(plat::kern::ProjectRow(simple, 5.0), 94);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(plat::kern::PixelInt(2.7), 2);
    EXPECT_EQ(plat::kern::PixelInt(-2.7), -2);
    EXPECT_EQ(plat::kern::PixelInt(nan), 0);
    EXPECT_EQ(plat::kern::PixelInt(inf), 1000000000);
    EXPECT_EQ(plat::kern::PixelInt(-1e300), -1000000000);

    // Random values of a waterfall's range, with NaN, infinities and values far past the range;
    // lengths around the vector step, from a start off the vectors' alignment.
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> value(-50.0, 2200.0);
    const double special[] = {nan, inf, -inf, 1e300, -1e300, 0.0, -0.0};
    std::vector<double> xs(2200), ys(2200);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        xs[i] = rng() % 40 == 0 ? special[rng() % 7] : value(rng);
        ys[i] = rng() % 40 == 0 ? special[rng() % 7] : value(rng) * 0.5;
    }
    const plat::kern::Projection projections[] = {
        simple,
        // The back line of a 900 x 700 window's waterfall and a flat view of one line.
        {0.3291, 0.7123, 0.7071067811865476, 0.17364817766693041, 1.2734, 5.7701, 98.0, 512.0,
         43.2109, -245.0561},
        {0.4, 0.9, 1.0, 1.0, 1.0, 1.0, 77.0, 601.0, 0.0, 0.0},
    };
    OnEveryPath([&] {
        for (const plat::kern::Projection& p : projections)
            for (const std::size_t start : {std::size_t{0}, std::size_t{1}, std::size_t{3}})
                for (const std::size_t n :
                     {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{4},
                      std::size_t{5}, std::size_t{8}, std::size_t{13}, std::size_t{2118}}) {
                    std::vector<int> cx(n + 1, -7), cy(n + 1, -7), wantX(n + 1, -7),
                        wantY(n + 1, -7);
                    plat::kern::ProjectPoints(p, xs.data() + start, ys.data() + start, n, cx.data(),
                                              cy.data());
                    plat::kern::ProjectPointsPlain(p, xs.data() + start, ys.data() + start, n,
                                                   wantX.data(), wantY.data());
                    EXPECT_EQ(cx, wantX) << n;
                    EXPECT_EQ(cy, wantY) << n;
                    EXPECT_EQ(cx[n], -7) << "nothing past the points";
                }
    });
}

TEST(Kernels, FirstInColumnMatchesTheReference) {
    const plat::kern::Projection p{
        0.3291,  0.7123, 0.7071067811865476, 0.17364817766693041, 1.2734, 5.7701, 98.0, 512.0,
        43.2109, 0.0};
    std::vector<double> xs;
    for (int i = 0; i < 700; ++i) xs.push_back(i % 97 == 5 ? std::nan("") : i * 3.1);
    std::vector<int> columns(xs.size());
    std::vector<int> rows(xs.size());
    plat::kern::ProjectPointsPlain(p, xs.data(), xs.data(), xs.size(), columns.data(), rows.data());
    OnEveryPath([&] {
        for (const std::size_t n : {std::size_t{0}, std::size_t{3}, std::size_t{9}, xs.size()}) {
            // Every column a point of the first n falls on, a column none falls on, and column
            // 0 of the NaN values.
            std::vector<int> wanted(columns.begin(), columns.begin() + static_cast<long>(n));
            wanted.push_back(-5);
            wanted.push_back(0);
            for (const int column : wanted) {
                const std::size_t got = plat::kern::FirstInColumn(p, xs.data(), n, column);
                EXPECT_EQ(got, plat::kern::FirstInColumnPlain(p, xs.data(), n, column)) << column;
                if (got < n) {
                    EXPECT_EQ(columns[got], column);
                } else {
                    EXPECT_EQ(
                        std::count(columns.begin(), columns.begin() + static_cast<long>(n), column),
                        0);
                }
            }
        }
    });
}

TEST(Kernels, HiddenSegmentsMatchTheReference) {
    // By hand: a horizon at row 50 over columns 10 to 19. A segment within two neighbouring
    // columns at or below it is passed over, one reaching above it not; a repeated point is no
    // segment unless it closes the line; a segment across three columns, or outside the
    // moderate coordinates, is bounded only when it is reached.
    const std::vector<int> committed(10, 50);
    const plat::kern::Horizon h{committed.data(), 10, 10};
    const int cx[] = {12, 13, 13, 13, 16, 16, 17, 40000000, 17, 17};
    const int cy[] = {60, 55, 40, 40, 45, 70, 70, 70, 30, 30};
    constexpr std::size_t kN = 9;
    int at[kN + 1], limit[kN];
    unsigned char passed[kN + 1];
    plat::kern::HiddenSegmentsPlain(cx, cy, kN, h, at, limit, passed);
    EXPECT_EQ(std::vector<int>(at, at + 8),
              (std::vector<int>{50, 50, 50, 50, 50, 50, 50, std::numeric_limits<int>::max()}));
    EXPECT_EQ((std::vector<int>(passed, passed + kN + 1)),
              (std::vector<int>{1, 0, 1, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(limit[0], 50);
    EXPECT_EQ(limit[3], plat::kern::kBoundWhenReached);
    EXPECT_EQ(limit[6], plat::kern::kBoundWhenReached);

    // With the nearest horizons (rows 50, 52 from column 15 on), a segment across three columns
    // is bounded by the largest of its columns' and passed over when both ends lie below it; one
    // reaching past the horizon's columns is bounded by the largest int; one across more than
    // kCeilingColumns columns is still bounded only when reached.
    std::vector<int> nearest(10, 50);
    for (int k = 5; k < 10; ++k) nearest[k] = 52;
    const plat::kern::Horizon withNearest{committed.data(), 10, 10, nearest.data()};
    const int wx[] = {12, 15, 17, 14, 21, 11, 11 + plat::kern::kCeilingColumns};
    const int wy[] = {60, 55, 51, 60, 70, 70, 90};
    constexpr std::size_t kW = 6;
    int wAt[kW + 1], wLimit[kW];
    unsigned char wPassed[kW + 1];
    for (const bool plain : {true, false}) {
        if (plain) plat::kern::HiddenSegmentsPlain(wx, wy, kW, withNearest, wAt, wLimit, wPassed);
        else plat::kern::HiddenSegments(wx, wy, kW, withNearest, wAt, wLimit, wPassed);
        EXPECT_EQ(
            (std::vector<int>(wLimit, wLimit + kW)),
            (std::vector<int>{52, 52, 52, std::numeric_limits<int>::max(),
                              std::numeric_limits<int>::max(), plat::kern::kBoundWhenReached}))
            << plain;
        EXPECT_EQ((std::vector<int>(wPassed, wPassed + kW + 1)),
                  (std::vector<int>{1, 0, 0, 0, 0, 0, 0}))
            << plain;
    }

    // Random walks in and around the horizon's columns, with repeated points, long jumps and
    // coordinates past 2^24; horizons of a few columns, of many, and of none.
    std::mt19937 rng(37);
    std::vector<int> randomHorizon(600), randomNearest(600);
    for (int& v : randomHorizon)
        v = rng() % 9 == 0 ? std::numeric_limits<int>::max() : static_cast<int>(rng() % 400);
    for (int& v : randomNearest)
        v = rng() % 9 == 0 ? std::numeric_limits<int>::max() : static_cast<int>(rng() % 400);
    OnEveryPath([&] {
        for (const int width : {0, 1, 7, 600})
            for (const int* nearestOf :
                 {static_cast<const int*>(nullptr), static_cast<const int*>(randomNearest.data())})
                for (const std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{9},
                                            std::size_t{64}, std::size_t{1000}}) {
                    std::vector<int> xs(n + 1), ys(n + 1);
                    int x = static_cast<int>(rng() % 640) - 20, y = static_cast<int>(rng() % 400);
                    for (std::size_t i = 0; i <= n; ++i) {
                        const unsigned pick = rng() % 20;
                        if (pick == 0) x += static_cast<int>(rng() % 60) - 30;
                        else if (pick == 1) x = pick % 2 ? 20000000 : -20000000;
                        else if (pick > 4) x += static_cast<int>(rng() % 3) - 1;
                        if (pick != 2) y += static_cast<int>(rng() % 41) - 20;
                        if (pick == 3) y = 1 << 25;
                        xs[i] = x;
                        ys[i] = y;
                        if (x > 20000000 - 1 || x < -20000000 + 1)
                            x = static_cast<int>(rng() % 600);
                        if (y > (1 << 24)) y = 100;
                    }
                    const plat::kern::Horizon random{randomHorizon.data(), 3, width, nearestOf};
                    std::vector<int> at(n + 1), limits(n), wantAt(n + 1), wantLimits(n);
                    std::vector<unsigned char> flags(n + 1, 9), wantFlags(n + 1, 9);
                    plat::kern::HiddenSegments(xs.data(), ys.data(), n, random, at.data(),
                                               limits.data(), flags.data());
                    plat::kern::HiddenSegmentsPlain(xs.data(), ys.data(), n, random, wantAt.data(),
                                                    wantLimits.data(), wantFlags.data());
                    EXPECT_EQ(at, wantAt) << width << " " << n;
                    EXPECT_EQ(limits, wantLimits) << width << " " << n;
                    EXPECT_EQ(flags, wantFlags) << width << " " << n;
                }
    });
}

}  // namespace
