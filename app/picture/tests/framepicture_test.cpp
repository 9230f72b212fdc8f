// The picture unit against its plain references on every kernel path the processor has: the
// extraction of stored frames in each orientation, and the image update's picture, levels and
// region sums against a plain extraction, a one-value-at-a-time level map and plain sums.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "FramePicture.h"
#include "LevelMap.h"
#include "StatTiles.h"
#include "kernel_paths.h"
#include "plat/cpu.h"

namespace {

// A W x H image stored as `elementSize`-byte values over an area that may reach past it.
struct Store {
    // The image's own size in pixels. The stored area may be larger, smaller or shifted against
    // it.
    int width = 0, height = 0;
    // `frame` points into this vector and into `dark`, so a Store has to outlive its use and is
    // best passed by reference: a copy's `frame` would still point at the first object's memory.
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint16_t> dark;
    pic::StoredFrame frame;

    // The corners are inclusive, so a full 67-pixel row runs from `left` 0 to `right` 66. Equal
    // arguments, seed included, give equal bytes, which the partial-frame test relies on.
    Store(int w, int h, int elementSize, int left, int top, int right, int bottom,
          std::uint16_t mask, bool withDark, unsigned seed)
        : width(w), height(h) {
        std::mt19937 rng(seed);
        // Counts the stored area, not the image: corners (-3,-2) and (90,310) give 94 x 313 =
        // 29422 values for an 80 x 300 image.
        const std::size_t elements =
            static_cast<std::size_t>(right - left + 1) * (bottom - top + 1);
        bytes.resize(elements * elementSize);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
        // Some values at the ends of the range, so that the extremes tie.
        for (std::size_t i = 0; i < bytes.size(); i += 97) bytes[i] = 0xFF;
        // These zeros go in after the 0xFF bytes, so a byte that both steps hit ends as 0. The
        // steps work on bytes, so in wider values they usually set just one byte of the value.
        for (std::size_t i = 13; i < bytes.size(); i += 89) bytes[i] = 0;
        if (withDark) {
            // The dark frame has one value per image pixel, whatever area the stored values cover.
            dark.resize(static_cast<std::size_t>(w) * h);
            for (auto& d : dark) d = static_cast<std::uint16_t>(rng() % 3000);
        }
        frame.data = bytes.data();
        frame.elementSize = elementSize;
        // The element count goes in with the corners and the image size, so the region is built
        // knowing how much memory really stands behind `bytes`.
        frame.region = pic::ClipRegion(left, top, right, bottom, w, h, elements);
        frame.mask = mask;
        // A null pointer is how a frame says that it has no dark frame.
        frame.dark = withDark ? dark.data() : nullptr;
    }
};

// A band of display rows extracted alone holds the same rows of the whole frame `whole`; a band
// running past the last row is refused.
void ExpectBandOfTheWhole(const pic::StoredFrame& frame, const pic::Orientation& o,
                          const std::vector<std::uint16_t>& whole) {
    // The band lies inside the frame at any height: 45 rows give rows 15 to 37, and a single row
    // gives first 0 and one row.
    const int first = o.dispHeight / 3, rows = (o.dispHeight + 1) / 2;
    std::vector<std::uint16_t> band(static_cast<std::size_t>(rows) * o.dispWidth, 0x5A5A);
    // A fatal assertion leaves just this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(pic::ExtractRows(frame, o, first, rows, band.data()));
    // `whole` is packed without padding, so display row `first` starts `first` x dispWidth values
    // in.
    ASSERT_TRUE(std::equal(band.begin(), band.end(),
                           whole.begin() + static_cast<std::ptrdiff_t>(first) * o.dispWidth));
    // Starting at row 1 with dispHeight rows ends one row too far. `band` has room for about half
    // the rows, so the refusal has to come before anything is written.
    EXPECT_FALSE(pic::ExtractRows(frame, o, 1, o.dispHeight, band.data()));
}

TEST(Extraction, EveryOrientationMatchesThePlainReference) {
    // The cases vary the stored value size (1, 2 and 4 bytes), the mask and the dark frame, with
    // areas equal to the image, inside it and reaching past it on all four sides. The last one is
    // a single row.
    const struct {
        int w, h, elementSize, left, top, right, bottom;
        std::uint16_t mask;
        bool dark;
    } cases[] = {
        {67, 45, 2, 0, 0, 66, 44, 0xFFFF, false},     {67, 45, 2, 0, 0, 66, 44, 0x0FFF, true},
        {67, 45, 1, 0, 0, 66, 44, 0xFFFF, true},      {67, 45, 4, 0, 0, 66, 44, 0x3FFF, false},
        {67, 45, 4, 0, 0, 66, 44, 0xFFFF, true},      {80, 300, 2, 5, 7, 70, 290, 0xFFFF, true},
        {80, 300, 2, -3, -2, 90, 310, 0xFFFF, false}, {300, 80, 1, 3, 4, 250, 60, 0xFF, false},
        {520, 260, 2, 0, 0, 519, 259, 0xFFFF, true},  {33, 1, 2, 0, 0, 32, 0, 0xFFFF, false},
    };
    OnEveryPath([&] {
        for (const auto& c : cases) {
            // The seed depends on the width alone, so each kernel path sees the same data for a
            // case.
            const Store store(c.w, c.h, c.elementSize, c.left, c.top, c.right, c.bottom, c.mask,
                              c.dark, 17u + static_cast<unsigned>(c.w));
            // Four rotations by three reversals make twelve orientations. The plain reference is
            // computed anew for each.
            for (int rotate = 0; rotate < 4; ++rotate)
                for (int reverse = 0; reverse < 3; ++reverse) {
                    SCOPED_TRACE(testing::Message()
                                 << c.w << "x" << c.h << " size " << c.elementSize << " rotate "
                                 << rotate << " reverse " << reverse);
                    const pic::Orientation o = pic::MakeOrientation(c.w, c.h, rotate, reverse);
                    // Turning swaps width and height but keeps the pixel count, so one size serves
                    // each orientation.
                    const std::size_t n = static_cast<std::size_t>(c.w) * c.h;
                    // Both buffers start with the same fill, so a pixel that neither function
                    // writes compares equal, while one written by just one of them shows up unless
                    // its value happens to be 0x5A5A.
                    std::vector<std::uint16_t> got(n, 0x5A5A), want(n, 0x5A5A);
                    pic::ExtractFrame(store.frame, o, got.data());
                    pic::ExtractFramePlain(store.frame, o, want.data());
                    ASSERT_EQ(want, got);
                    ASSERT_NO_FATAL_FAILURE(ExpectBandOfTheWhole(store.frame, o, want));
                }
        }
    });
}

// A partial frame (values in some row spans only) reads as the same frame whose other values are
// 0, whatever its memory holds outside the parts: extracted whole, by bands of rows, pixel by
// pixel and through the image update, in every orientation, with and without the dark frame.
TEST(Extraction, APartialFrameReadsItsPartsAndZerosElsewhere) {
    constexpr int kW = 67, kH = 45;
    // Each span is left, top, right, bottom, inclusive. The first two share rows 3 to 5 with a gap
    // at columns 21 to 39, the third is the whole last row and the fourth is one column wide.
    const int spans[][4] = {{10, 3, 20, 5}, {40, 3, 60, 5}, {0, 44, 66, 44}, {7, 30, 7, 40}};
    OnEveryPath([&] {
        for (const bool dark : {false, true}) {
            // The same seed fills both stores alike, dark frame included, so after the loop below
            // they differ just outside the spans.
            Store partial(kW, kH, 2, 0, 0, kW - 1, kH - 1, 0xFFFF, dark, 5);
            Store zeroed(kW, kH, 2, 0, 0, kW - 1, kH - 1, 0xFFFF, dark, 5);
            partial.frame.partial = true;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const bool in = std::any_of(std::begin(spans), std::end(spans), [&](auto& s) {
                        return x >= s[0] && x <= s[2] && y >= s[1] && y <= s[3];
                    });
                    // Index of the 16-bit value at (x, y). Its two bytes are 2e and 2e + 1, so
                    // pixel (1, 0) has bytes 2 and 3.
                    const std::size_t e = static_cast<std::size_t>(y) * kW + x;
                    // Just the reference is cleared. `partial` keeps its random bytes outside the
                    // spans, so code that reads them instead of taking 0 gives a different result.
                    if (!in) zeroed.bytes[2 * e] = zeroed.bytes[2 * e + 1] = 0;
                }
            for (const auto& s : spans) {
                // Starting from a copy of the frame's region keeps its other fields valid for the
                // same memory; just the four corners change.
                pic::Region part = partial.frame.region;
                part.xs = s[0], part.ys = s[1], part.xe = s[2], part.ye = s[3];
                partial.frame.parts.push_back(part);
            }
            for (int rotate = 0; rotate < 4; ++rotate)
                for (int reverse = 0; reverse < 3; ++reverse) {
                    SCOPED_TRACE(testing::Message() << "dark " << dark << " rotate " << rotate
                                                    << " reverse " << reverse);
                    const pic::Orientation o = pic::MakeOrientation(kW, kH, rotate, reverse);
                    const std::size_t n = static_cast<std::size_t>(kW) * kH;
                    // The fills differ here, unlike in the test above, so a pixel left unwritten
                    // by both extractions fails the comparison. The zeros outside the parts have
                    // to be written, not skipped.
                    std::vector<std::uint16_t> got(n, 0x5A5A), want(n, 0x1234);
                    pic::ExtractFrame(partial.frame, o, got.data());
                    pic::ExtractFrame(zeroed.frame, o, want.data());
                    ASSERT_EQ(want, got);
                    ASSERT_NO_FATAL_FAILURE(ExpectBandOfTheWhole(partial.frame, o, want));
                    // ReadPixel takes display coordinates, so x and y run over the turned size and
                    // index `want` directly.
                    for (int y = 0; y < o.dispHeight; ++y)
                        for (int x = 0; x < o.dispWidth; ++x)
                            ASSERT_EQ(pic::ReadPixel(partial.frame, o, x, y),
                                      want[static_cast<std::size_t>(y) * o.dispWidth + x]);
                    pic::PictureInput in;
                    in.shown = o;
                    // The order is bits, mode, manual minimum, manual maximum, region flag. With
                    // the flag at 0 the automatic levels come from the whole frame, so a stray
                    // value outside the parts would also shift the levels.
                    in.levels = pic::LevelSettings{16, LEVEL_AUTO, 0, 0, 0};
                    in.roi = tagLEVEL_RECT{0, 0, o.dispWidth - 1, o.dispHeight - 1};
                    std::vector<std::uint8_t> pictures[2];
                    pic::RegionSums sums[2];
                    // Run 0 reads the partial frame and run 1 the zeroed one. Each has its own
                    // buffers, so nothing left by the first can help the second.
                    for (int k = 0; k < 2; ++k) {
                        pic::PictureBuffers buffers;
                        pic::PicturePass pass(in, buffers);
                        // The calls build on each other: Reserve, AttachRows, Read, Map, and the
                        // sums last.
                        ASSERT_TRUE(pass.Reserve());
                        pictures[k].assign(n, 0xA5);
                        pass.AttachRows(pictures[k].data(), o.dispWidth);
                        ASSERT_TRUE(pass.Read(k == 0 ? partial.frame : zeroed.frame));
                        pass.Map();
                        sums[k] = pass.Sums();
                    }
                    ASSERT_EQ(pictures[1], pictures[0]);
                    EXPECT_EQ(sums[1].sum, sums[0].sum);
                    EXPECT_EQ(sums[1].high, sums[0].high);
                    EXPECT_EQ(sums[1].low, sums[0].low);
                }
        }
    });
}

// ---- The plan of an image update, on its own: for geometries, every orientation and several
// caches, its buffer rows show the picture, its region is the picture's, its parts and bands
// fit their caches and its bands cover the frame from lines of the picture.
TEST(PicturePlan, FollowsGeometryOrientationAndCaches) {
    // From a single pixel to 2048 x 2048, with two narrow strips whose long side becomes the row
    // or the column depending on the rotation.
    const struct {
        int w, h;
    } geometries[] = {{1, 1},       {67, 45},   {45, 67},  {1030, 700},
                      {2048, 2048}, {4096, 16}, {16, 4096}};
    // Line, first-level and second-level sizes in bytes. The plan takes them as an argument, so
    // the outcome doesn't depend on the machine running the test.
    const pic::CacheSizes caches[] = {
        {64, 4 * 1024, 64 * 1024}, {64, 48 * 1024, 2048 * 1024}, {128, 64 * 1024, 1024 * 1024}};
    // An alignment of 256 is a multiple of both line sizes used here, 64 and 128, so `offset`
    // alone decides how far the rows are from a line boundary.
    alignas(256) static std::uint8_t picture[256 + 512];
    for (const auto& g : geometries)
        for (const pic::CacheSizes& cs : caches)
            for (int rotate = 0; rotate < 4; ++rotate)
                for (int reverse = 0; reverse < 3; ++reverse) {
                    SCOPED_TRACE(testing::Message()
                                 << g.w << "x" << g.h << " L1 " << cs.l1 << " L2 " << cs.l2
                                 << " line " << cs.line << " rotate " << rotate << " reverse "
                                 << reverse);
                    pic::PictureInput in;
                    in.shown = pic::MakeOrientation(g.w, g.h, rotate, reverse);
                    const int w = in.shown.dispWidth, h = in.shown.dispHeight;
                    // The region overshoots the picture at the top and the right on purpose. For a
                    // 67 x 45 picture it is 22, -4, 76, 22 and has to be clamped to 22, 0, 66, 22.
                    in.roi = tagLEVEL_RECT{w / 3, -4, w + 9, h / 2};
                    const pic::PicturePlan p = pic::MakePicturePlan(in, cs);
                    const int line = static_cast<int>(cs.line);
                    // Buffer rows: the sensor's own rows when turned, each showing where the
                    // shown orientation puts it.
                    EXPECT_EQ(rotate % 2 == 1, p.turned);
                    // For a raw 1030 x 700 frame turned by 90 degrees the picture is 700 wide, but
                    // the buffer rows stay 1030 long.
                    EXPECT_EQ(p.turned ? g.w : w, p.fw);
                    EXPECT_EQ(p.turned ? g.h : h, p.fh);
                    for (const auto& [x, y] : {std::pair{0, 0},
                                               {g.w - 1, 0},
                                               {0, g.h - 1},
                                               {g.w / 2, g.h / 3},
                                               {g.w - 1, g.h - 1}}) {
                        int bx = 0, by = 0;
                        // Going from raw to buffer with `read` and then to the picture with
                        // `toPicture` must land where the shown orientation puts the raw pixel
                        // directly.
                        p.read.ToDisplay(x, y, &bx, &by);
                        EXPECT_TRUE(bx >= 0 && bx < p.fw && by >= 0 && by < p.fh);
                        EXPECT_EQ(in.shown.X(x, y), p.toPicture.X(bx, by));
                        EXPECT_EQ(in.shown.Y(x, y), p.toPicture.Y(bx, by));
                    }
                    // The region clamped to the picture, and the same pixels in buffer pixels.
                    EXPECT_EQ(std::max(0, w / 3), p.left);
                    EXPECT_EQ(std::min(w - 1, w + 9), p.right);
                    EXPECT_EQ(0, p.top);
                    EXPECT_EQ(h / 2, p.bottom);
                    // Turning or reversing can make the buffer's first corner the right or bottom
                    // one in the picture, so the two mapped corners are compared through their
                    // minimum and maximum.
                    int ax = 0, ay = 0, bx = 0, by = 0;
                    p.toPicture.ToDisplay(p.fLeft, p.fTop, &ax, &ay);
                    p.toPicture.ToDisplay(p.fRight, p.fBottom, &bx, &by);
                    EXPECT_EQ(p.left, std::min(ax, bx));
                    EXPECT_EQ(p.right, std::max(ax, bx));
                    EXPECT_EQ(p.top, std::min(ay, by));
                    EXPECT_EQ(p.bottom, std::max(ay, by));
                    // A part of 16-bit rows in a quarter of the first-level cache (at least one
                    // row, at least 1024 values); a turned band's 8-bit rows in half the
                    // second-level cache (at least 8192 values), whole lines of the picture.
                    EXPECT_GE(p.partRows, 1);
                    // With a 4 KiB first-level cache a quarter is 1024 bytes, so the floor of 2048
                    // applies: rows of 67 values allow up to 15 per part, while a row of 1030
                    // takes 2060 bytes and goes alone.
                    EXPECT_TRUE(p.partRows == 1 ||
                                static_cast<std::size_t>(p.partRows) * p.fw * 2 <=
                                    std::max<std::size_t>(cs.l1 / 4, 2048));
                    EXPECT_LE(p.partRows, p.bandRows);
                    if (p.turned) {
                        EXPECT_TRUE(p.bandRows == 1 ||
                                    static_cast<std::size_t>(p.bandRows) * p.fw <=
                                        std::max<std::size_t>(cs.l2 / 2, 8192));
                        // A buffer row becomes a picture column one byte wide when turned, so a
                        // band fills whole lines just when its row count is a multiple of the line
                        // size. Bands of at most one line are exempt.
                        if (p.bandRows > line) {
                            EXPECT_EQ(0, p.bandRows % line);
                        }
                    } else {
                        EXPECT_EQ(p.partRows, p.bandRows);
                    }
                    EXPECT_GE(p.bandStride, p.fw);
                    EXPECT_EQ(0, p.bandStride % line);
                    // An odd number of lines keeps successive rows from falling on the same few
                    // cache sets. A row of 2048 bytes is 32 lines of 64, so that stride would
                    // fail, while 33 lines, 2112 bytes, pass.
                    EXPECT_EQ(1, p.bandStride / line % 2);
                    // All three conditions are needed. A turned 2048 x 2048 picture with a 64 KiB
                    // second-level cache has bands of at most 16 rows, far below the 256 that four
                    // 64-byte lines ask for, so it isn't streamed.
                    EXPECT_EQ(p.turned && p.bandRows >= 4 * line &&
                                  static_cast<std::size_t>(w) * h > cs.l2,
                              p.streamTurn);
                    // From every alignment of the picture's rows, the first band ends where the
                    // next band's picture columns start a line; the bands cover the frame.
                    for (int offset = 0; offset < line; offset += 7) {
                        const std::uint8_t* rows = picture + offset;
                        // `lead` is the length of a shorter first band that brings the later ones
                        // onto line boundaries; 0 means that no such band is needed.
                        const int lead = p.LeadFor(rows);
                        EXPECT_TRUE(lead >= 0 && lead <= p.bandRows);
                        if (!p.turned) {
                            EXPECT_EQ(0, lead);
                        }
                        if (lead > 0) {
                            // The address of the picture column that buffer row `lead` lands on.
                            // Going forward with offset 7 and 64-byte lines, a lead of 57 gives
                            // 64. Going backward, the band fills columns leftwards, so the
                            // boundary lies just after its first column, hence the 1.
                            const std::uintptr_t next = reinterpret_cast<std::uintptr_t>(rows) +
                                                        p.toPicture.X(0, lead) +
                                                        (p.backward ? 1 : 0);
                            EXPECT_EQ(0u, next % cs.line);
                        }
                        int covered = 0;
                        // The loop advances by what the plan returns, so the assertion below also
                        // keeps a band of 0 rows from looping forever.
                        for (int b0 = 0; b0 < p.fh;) {
                            const int rowsAt = p.BandRowsAt(b0, lead);
                            ASSERT_GE(rowsAt, 1);
                            if (b0 == 0 && lead > 0) {
                                // A frame shorter than the lead is a single band cut to the
                                // frame's height.
                                EXPECT_EQ(std::min(lead, p.fh), rowsAt);
                            }
                            b0 += rowsAt;
                            covered += rowsAt;
                        }
                        // Equality shows that the last band is cut at the frame's end: a band
                        // running past it would make the total larger than `fh`.
                        EXPECT_EQ(p.fh, covered);
                    }
                }
    // Larger caches take larger parts and bands of the same picture.
    pic::PictureInput in;
    // A turned orientation is needed here because just turned bands follow the second-level cache;
    // otherwise a band equals a part.
    in.shown = pic::MakeOrientation(2048, 2048, 1, 0);
    const pic::PicturePlan small = pic::MakePicturePlan(in, caches[0]);
    const pic::PicturePlan large = pic::MakePicturePlan(in, caches[1]);
    EXPECT_LT(small.bandRows, large.bandRows);
    EXPECT_LE(small.partRows, large.partRows);
}

// The image update's results, computed plainly from the extracted frame in display order.
struct PlainUpdate {
    std::vector<std::uint8_t> picture;
    // The range the picture was mapped with, which PicturePass::Map has to return as well.
    tagLEVEL_RANGE used;
    pic::RegionSums sums;
};

// Works in one pass per result without parts, bands or turns, since `shown` is already in display
// order. The region sums come first because the automatic levels may take their range from them.
PlainUpdate PlainPicture(const std::vector<std::uint16_t>& shown, int w, int h,
                         const pic::PictureInput& in) {
    PlainUpdate out;
    const pic::LevelSettings& lv = in.levels;
    // The highest value of the depth: 4095 for 12 bits.
    const int full = (1 << lv.bits) - 1;
    // A region wholly outside the picture leaves left above right or top above bottom, so the
    // loops don't run and `n` shows that nothing was counted.
    const int left = std::max(0, in.roi.left), right = std::min(w - 1, in.roi.right);
    const int top = std::max(0, in.roi.top), bottom = std::min(h - 1, in.roi.bottom);
    pic::RegionSums& s = out.sums;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            // The mask applies to the sums; the picture and the whole-frame levels below use the
            // unmasked values.
            const std::uint32_t v = shown[static_cast<std::size_t>(y) * w + x] & in.sumMask;
            // The first pixel sets both extremes. After that the strict comparisons keep the
            // earliest position on a tie, in rows from the top and from left to right, which is
            // the position the fast sums must report.
            if (s.n == 0 || v > s.high) s.high = v, s.highX = x, s.highY = y;
            if (s.n == 0 || v < s.low) s.low = v, s.lowX = x, s.lowY = y;
            ++s.n;
            s.sum += v;
            s.squares += static_cast<unsigned __int128>(v) * v;
        }
    if (lv.mode == LEVEL_MANUAL) {
        // Manual limits are taken as they are, even when inverted or outside the depth.
        out.used = tagLEVEL_RANGE{lv.manualMinimum, lv.manualMaximum};
    } else if (lv.mode != LEVEL_AUTO) {
        out.used = tagLEVEL_RANGE{0, full};
    } else if (lv.roiFlag != 0) {
        // The minimum is capped at the depth's highest value, but the maximum isn't. An empty
        // region gives the inverted pair full..0.
        out.used = s.n > 0 ? tagLEVEL_RANGE{std::min<int>(full, static_cast<int>(s.low)),
                                            static_cast<int>(s.high)}
                           : tagLEVEL_RANGE{full, 0};
    } else {
        // Starting from full..0 makes the first value replace the maximum and lower the minimum,
        // yet the minimum never ends above `full`.
        out.used = tagLEVEL_RANGE{full, 0};
        for (const std::uint16_t v : shown) {
            out.used.minimum = std::min<int>(out.used.minimum, v);
            out.used.maximum = std::max<int>(out.used.maximum, v);
        }
    }
    // Just the automatic and manual modes spread the range over the levels; other modes call
    // MapLevel with mapping off.
    const bool mapping = lv.mode == LEVEL_AUTO || lv.mode == LEVEL_MANUAL;
    out.picture.resize(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i)
        out.picture[i] = MapLevel(shown[i], lv.bits, mapping, out.used.minimum, out.used.maximum);
    return out;
}

struct UpdateCase {
    int w, h;  // raw
    int bits;
    int mode;
    int roiFlag;
    bool dark;
};

// Runs the update of `c` in every orientation (or, for large frames, one of each kind: rows
// forward and backward, columns down and up) into rows `offset` bytes past a line boundary,
// `pad` bytes longer than the picture, and checks it against the plain one.
void CheckUpdate(const UpdateCase& c, std::size_t offset, int pad, bool every = true) {
    // For 16 bits the shift gives 65536, which needs the wider type; less one, it fits the 16-bit
    // mask again.
    const std::uint16_t mask = static_cast<std::uint16_t>((1u << c.bits) - 1);
    const Store store(c.w, c.h, 2, 0, 0, c.w - 1, c.h - 1, mask, c.dark,
                      31u + static_cast<unsigned>(c.w * c.h));
    // One set of buffers serves all orientations of the case, so each update after the first runs
    // over memory still holding an earlier one's data.
    pic::PictureBuffers buffers;
    for (int rotate = 0; rotate < 4; ++rotate)
        for (int reverse = 0; reverse < 3; ++reverse) {
            // The short selection keeps four pairs of rotation and reversal: 0 with 0, 1 with 2, 2
            // with 1 and 3 with 0.
            if (!every && reverse != (rotate == 1 ? 2 : rotate == 2 ? 1 : 0)) continue;
            SCOPED_TRACE(testing::Message()
                         << c.w << "x" << c.h << " bits " << c.bits << " mode " << c.mode << " roi "
                         << c.roiFlag << " rotate " << rotate << " reverse " << reverse
                         << " offset " << offset);
            pic::PictureInput in;
            in.shown = pic::MakeOrientation(c.w, c.h, rotate, reverse);
            const int w = in.shown.dispWidth, h = in.shown.dispHeight;
            // The manual range is 100 to 2^bits - 700: 100 to 64836 for 16 bits, but inverted for
            // 8.
            in.levels = pic::LevelSettings{c.bits, c.mode, 100, (1 << c.bits) - 700, c.roiFlag};
            // The bottom always reaches past the picture. A 67 x 45 picture gives 13, 8, 56, 50,
            // cut to row 44.
            in.roi = tagLEVEL_RECT{w / 5, h / 4 - 3, w - w / 6, h + 5};
            // 12-bit values: a sums' mask wider than the stored values' one.
            in.sumMask = c.bits == 16 || c.bits == 12 ? 0xFFFF : mask;
            const std::ptrdiff_t stride = w + pad;
            // Aligning takes up to 63 bytes and the callers' offsets go up to 37, so the 128 spare
            // bytes cover both.
            std::vector<std::uint8_t> memory(static_cast<std::size_t>(stride) * h + 128, 0xA5);
            // Moves up to the next 64-byte boundary: an address 16 past one gets 48 more. The
            // outer remainder turns 64 into 0 when the memory is already aligned.
            std::uint8_t* rows = memory.data() +
                                 (64 - reinterpret_cast<std::uintptr_t>(memory.data()) % 64) % 64 +
                                 offset;
            std::vector<std::uint16_t> shown(static_cast<std::size_t>(w) * h, 0);
            pic::ExtractFramePlain(store.frame, in.shown, shown.data());
            const PlainUpdate want = PlainPicture(shown, w, h, in);

            pic::PicturePass pass(in, buffers);
            ASSERT_TRUE(pass.Reserve());
            pass.AttachRows(rows, stride);
            ASSERT_TRUE(pass.Read(store.frame));
            const tagLEVEL_RANGE used = pass.Map();
            EXPECT_EQ(want.used.minimum, used.minimum);
            EXPECT_EQ(want.used.maximum, used.maximum);
            // Compares `w` bytes of each row and steps by the stride, so the padding isn't part of
            // the check.
            for (int y = 0; y < h; ++y)
                ASSERT_TRUE(std::equal(rows + y * stride, rows + y * stride + w,
                                       want.picture.begin() + static_cast<std::ptrdiff_t>(y) * w))
                    << "row " << y;
            const pic::RegionSums got = pass.Sums();
            EXPECT_EQ(want.sums.n, got.n);
            EXPECT_EQ(want.sums.sum, got.sum);
            EXPECT_TRUE(want.sums.squares == got.squares);
            EXPECT_EQ(want.sums.high, got.high);
            EXPECT_EQ(want.sums.low, got.low);
            // The extremes may be found in turned or reversed buffer rows, yet their positions
            // have to be the first ones in display order.
            EXPECT_EQ(want.sums.highX, got.highX);
            EXPECT_EQ(want.sums.highY, got.highY);
            EXPECT_EQ(want.sums.lowX, got.lowX);
            EXPECT_EQ(want.sums.lowY, got.lowY);
            // Reads one pixel inside the region on its bottom row, in picture coordinates; the
            // value comes back with the sums' mask applied.
            const int cx = pass.RoiLeft() + 1, cy = pass.RoiBottom();
            EXPECT_EQ(shown[static_cast<std::size_t>(cy) * w + cx] & in.sumMask,
                      pass.ValueAt(cx, cy));
        }
}

TEST(ImageUpdate, PictureLevelsAndSumsMatchThePlainUpdate) {
    const UpdateCase cases[] = {
        {67, 45, 16, LEVEL_FIXED, 0, false},
        {67, 45, 16, LEVEL_MANUAL, 0, true},
        {67, 45, 12, LEVEL_AUTO, 0, true},
        {67, 45, 12, LEVEL_AUTO, 1, false},
        {67, 45, 16, LEVEL_AUTO, 1, false},
        {45, 67, 10, LEVEL_AUTO, 1, true},
        {45, 67, 14, LEVEL_MANUAL, 1, false},
        {45, 67, 8, LEVEL_FIXED, 1, true},
        // Inverted manual levels (100 .. -444): the table of every value.
        {45, 67, 8, LEVEL_MANUAL, 0, false},
    };
    OnEveryPath([&] {
        for (const UpdateCase& c : cases) CheckUpdate(c, 0, 0);
    });
}

// Frames of several bands (a band is a part of the second-level cache), the picture's rows at
// every alignment the turned bands start from, and a turned picture larger than the
// second-level cache, which is written past the caches.
TEST(ImageUpdate, BandsAlignmentsAndStreamedTurnsMatchThePlainUpdate) {
    OnEveryPath([&] {
        // Padding of 3 makes the stride 1033 or 703, so the rows of one picture also differ in
        // their alignment.
        for (const std::size_t offset : {std::size_t{0}, std::size_t{1}, std::size_t{37}})
            CheckUpdate(UpdateCase{1030, 700, 16, LEVEL_AUTO, 0, true}, offset, 3, false);
        CheckUpdate(UpdateCase{1030, 700, 12, LEVEL_MANUAL, 1, false}, 5, 64, false);
        CheckUpdate(UpdateCase{1030, 700, 16, LEVEL_AUTO, 1, false}, 0, 0, false);
    });
    // The largest frame runs once, outside the loop over the paths.
    CheckUpdate(UpdateCase{2048, 1100, 16, LEVEL_AUTO, 1, true}, 0, 0, false);
}

TEST(ImageUpdate, NoFrameShowsZerosAndEmptySums) {
    Store store(40, 30, 2, 0, 0, 39, 29, 0xFFFF, false, 5);
    pic::PictureInput in;
    in.shown = pic::MakeOrientation(40, 30, 1, 0);
    in.levels = pic::LevelSettings{16, LEVEL_AUTO, 0, 0, 0};
    // A 40 x 30 frame turned once is shown 30 wide and 40 high, so these inclusive corners cover
    // the whole picture.
    in.roi = tagLEVEL_RECT{0, 0, 29, 39};
    pic::PictureBuffers buffers;
    std::vector<std::uint8_t> rows(30 * 40, 0xA5);
    pic::PicturePass pass(in, buffers);
    ASSERT_TRUE(pass.Reserve());
    pass.AttachRows(rows.data(), 30);
    pic::StoredFrame none;
    none.data = nullptr;
    // Read reports the missing frame, but the pass stays usable: Map must still overwrite the 0xA5
    // fill with zeros.
    EXPECT_FALSE(pass.Read(none));
    const tagLEVEL_RANGE used = pass.Map();
    // The automatic range is that of a frame of zeros, 0..0, not the inverted start pair 65535..0.
    EXPECT_EQ(0, used.minimum);
    EXPECT_EQ(0, used.maximum);
    EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](std::uint8_t v) { return v == 0; }));
    // The zero pixels are still counted, so `n` is the region's full 1200.
    EXPECT_EQ(30u * 40u, pass.Sums().n);
    EXPECT_EQ(0u, pass.Sums().sum);
    EXPECT_EQ(0u, pass.ValueAt(3, 4));
}

TEST(Blocking, TilesAndPitchesFollowTheProcessorCaches) {
    // The sizes come from the processor running the test, so what follows checks bounds and
    // multiples rather than exact values.
    const std::size_t line = pic::LineBytes();
    EXPECT_EQ(0u, pic::BufferPitch(100) % line);
    // With 64-byte lines, 4096 is exactly 64 lines, an even number, so the pitch has to grow to an
    // odd count such as 65.
    EXPECT_EQ(1u, pic::BufferPitch(4096) / line % 2);
    EXPECT_GE(pic::StatTilePixels(1, 2), 256u);
    EXPECT_LE(pic::StatTilePixels(1, 2), pic::kMaxStatTile);
    EXPECT_EQ(0u, pic::StatTilePixels(100, 2) % 64);
    EXPECT_LE(pic::IntStatTilePixels(), pic::kMaxIntStatTile);
    EXPECT_GE(pic::IntStatTilePixels(), 1024u);
    EXPECT_FALSE(pic::StreamPast(1024));
    // The braces make the 1 a size_t, since shifting an int by 40 would be undefined.
    EXPECT_TRUE(pic::StreamPast(std::size_t{1} << 40));
}

}  // namespace
