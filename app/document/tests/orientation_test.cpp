// Display orientation, cursor, ROI, extraction and the dark frame, against the mapping tables
// written out plainly pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "VornAPLDocTestAccess.h"
#include "doc_fixture.h"
#include "plat/kernels.h"

namespace {

// Gives the tests the slot geometry and the format through the document's test access.
class TestDoc : public CVornAPLDoc {
public:
    // The format is width and height in raw pixels, the valid bits per pixel, and the bytes per
    // stored element. Bits and bytes vary independently: the tests use 12 bits in 1, 2 and 4
    // bytes, so stored values can be wider than the format's mask.
    void SetFormat(int width, int height, int bits, int bytes) {
        CVornAPLDocTestAccess::SetFormat(*this, width, height, bits, bytes, false);
    }
    // The rectangle is in raw image coordinates with inclusive edges. The store's pixel count is
    // set apart from it, in MakeStore, so a test normally gives the same rectangle to both; one
    // edge case deliberately does not.
    void SetArea(const DocRect& area) { CVornAPLDocTestAccess::SetArea(*this, area); }
    void SetCursor(int x, int y) {
        tagVIEW_SLOT_INFO& slot = CVornAPLDocTestAccess::Slot(*this, -1);
        slot.cursorX = x;
        slot.cursorY = y;
    }
};

// The tables: rotation (clockwise) of the raw W x H image, then the reverse type in display
// coordinates.
void NaiveDisplay(int x, int y, int W, int H, int rotate, int reverse, int* X, int* Y) {
    // The rotation is applied first and the reverse type then acts on the rotated result. For W 5,
    // H 3, rotate 3 and reverse 2, raw (0, 0) first becomes (0, 4), then a = 3 - 1 - 0 gives (2,
    // 4). Swapping the two steps would give another mapping for the odd rotations.
    int a = x, b = y;
    switch (rotate) {
        case 1:
            a = H - 1 - y, b = x;
            break;
        case 2:
            a = W - 1 - x, b = H - 1 - y;
            break;
        case 3:
            a = y, b = W - 1 - x;
            break;
        default:
            break;
    }
    // An odd rotation exchanges width and height, and the reversal has to mirror within the
    // rotated size. Using W and H here would put pixels outside the image whenever it is not
    // square.
    const int wd = rotate % 2 ? H : W;
    const int hd = rotate % 2 ? W : H;
    // Reverse 1 mirrors top to bottom and reverse 2 left to right; 0 leaves the rotated position
    // as it is.
    if (reverse == 1) b = hd - 1 - b;
    if (reverse == 2) a = wd - 1 - a;
    *X = a;
    *Y = b;
}

// DocRect edges are inclusive, so a single pixel has left equal to right and top equal to bottom.
DocRect Pixel(int x, int y) { return DocRect{x, y, x, y}; }

// The fixture keeps one TestDoc per test, reachable as m_doc through the base class and as m_test
// for the setters that only TestDoc has. MakeStore fills stores with known values, so that
// expected images can be worked out without asking the document.
class OrientationTest : public DocTest {
protected:
    // A store of `frames` frames of the area in pointer mode, filled with `fill`.
    CMeasureData* MakeStore(const DocRect& area, int elementSize, int frames,
                            const std::function<std::uint32_t(int f, int j)>& fill,
                            int statMode = 2) {
        // Both edges count, hence the + 1: the area {2, 1, 5, 2} has 4 columns and 2 rows, 8
        // pixels.
        const int pixels = (area.right - area.left + 1) * (area.bottom - area.top + 1);
        // The store is returned as a raw pointer that the tests hand straight to ReplaceStore;
        // nothing here deletes it.
        auto* s = new CMeasureData(static_cast<unsigned>(elementSize),
                                   static_cast<unsigned>(pixels * elementSize), frames, 0);
        s->SetElementSize(elementSize);
        s->SetPixelCount(static_cast<unsigned>(pixels));
        s->SetStatMode(statMode);
        // The bit count is read from the document's current format, so SetFormat has to run before
        // MakeStore or the store would carry the bits of an earlier format.
        s->SetBits(m_test->GetImageFormat().bitsPerPixel);
        for (int f = 0; f < frames; ++f) {
            // The frames lie one after another in a single block, GetFrameBytes apart. The stride
            // is asked of the store, not computed from the pixel count, so the address stays right
            // if a frame takes more room than its pixels.
            auto* block = static_cast<std::uint8_t*>(s->GetFrameBlock()) +
                          static_cast<std::size_t>(f) * s->GetFrameBytes();
            for (int j = 0; j < pixels; ++j) {
                const std::uint32_t v = fill(f, j);
                // The value is cut to the element's width, so a fill function may return more bits
                // than fit: with 1-byte elements 0x1234 is stored as 0x34. A size other than 1 or
                // 2 is written as 4-byte values.
                if (elementSize == 1) block[j] = static_cast<std::uint8_t>(v);
                else if (elementSize == 2)
                    reinterpret_cast<std::uint16_t*>(block)[j] = static_cast<std::uint16_t>(v);
                else reinterpret_cast<std::uint32_t*>(block)[j] = v;
            }
            // The frame is added only once its pixels are in the block, so whatever the store
            // derives from a frame sees the final values. The statistics cases extract averages
            // and deviations without any further step.
            s->AddFrame(f, -1);
        }
        return s;
    }

    void SetUp() override {
        // m_doc owns the document and m_test is a second pointer to the same object, valid only as
        // long as m_doc holds it.
        m_test = new TestDoc;
        m_doc.reset(m_test);
        m_doc->AddView(&m_view);
    }

    TestDoc* m_test = nullptr;
};

// The cases run in table order on one document and some build on what an earlier one left behind.
// The SetPixelValue case uses the store and the dark values 9 and 40 of the 12-bit case, and the
// case about keeping the old dark frame uses the store of the line scanning case. Moving or
// removing a case can therefore break a later one.
TEST_F(OrientationTest, EdgeCases) {
    TestDoc& d = *m_test;
    struct Case {
        const char* name;
        // Each check is a lambda returning void, so a failed ASSERT leaves only that lambda and
        // the remaining cases still run, possibly on the state the failed one left.
        std::function<void()> check;
    };
    const Case cases[] = {
        {"W 4, H 2, rotate 1: size (2, 4); raw (0, 0) at (1, 0), raw (3, 1) at (0, 3)",
         [&] {
             d.SetFormat(4, 2, 16, 2);
             int w = 0, h = 0;
             // With rotate 1 the 4 x 2 image is shown 2 wide and 4 high. Raw (3, 1) goes to X = 2
             // - 1 - 1 = 0 and Y = 3, the last display row.
             ASSERT_EQ(d.GetImageSize(1, &w, &h), 1);
             EXPECT_EQ(w, 2);
             EXPECT_EQ(h, 4);
             EXPECT_TRUE(d.RawRectToDisplay(Pixel(0, 0), 1, 0) == Pixel(1, 0));
             EXPECT_TRUE(d.RawRectToDisplay(Pixel(3, 1), 1, 0) == Pixel(0, 3));
             // Rotations run from 0 to 3, so 4 is refused with 0.
             EXPECT_EQ(d.GetImageSize(4, &w, &h), 0);
         }},
        {"rotate 3 with reverse 2: raw (x, y) at (H - 1 - y, W - 1 - x)",
         [&] {
             d.SetFormat(5, 3, 16, 2);
             // All 15 pixels are checked against the closed formula instead of NaiveDisplay, which
             // gives the combined rotation and reversal a second, independent expectation.
             for (int y = 0; y < 3; ++y)
                 for (int x = 0; x < 5; ++x)
                     EXPECT_TRUE(d.RawRectToDisplay(Pixel(x, y), 3, 2) ==
                                 Pixel(3 - 1 - y, 5 - 1 - x));
         }},
        {"SetCursorX(0) always succeeds; SetCursorX(W') fails",
         [&] {
             // In a 1 x 1 image 0 is the only position there is, and it has to be accepted on both
             // axes.
             d.SetFormat(1, 1, 16, 2);
             EXPECT_EQ(d.SetCursorX(0, 0), 1);
             EXPECT_EQ(d.SetCursorY(0, 0), 1);
             d.SetFormat(6, 4, 16, 2);
             // The limits follow the rotated image: 6 x 4 turned once is 4 wide and 6 high, so X
             // may go to 3 and Y to 5.
             d.SetRotateType(1, 0);
             EXPECT_EQ(d.SetCursorX(4, 0), 0);  // W' = 4
             EXPECT_EQ(d.SetCursorX(3, 0), 1);
             EXPECT_EQ(d.GetCursorX(), 3);
             EXPECT_EQ(d.SetCursorY(6, 0), 0);  // H' = 6
             EXPECT_EQ(d.SetCursorY(5, 0), 1);
             EXPECT_EQ(d.GetCursorY(), 5);
             EXPECT_EQ(d.GetCursorX(), 3);  // the other coordinate kept
             // Type 0 is a row profile and reports the cursor's display Y, type 1 is a column
             // profile and reports its X, and another type gives -1.
             EXPECT_EQ(d.GetProfilePosition(0), 5);
             EXPECT_EQ(d.GetProfilePosition(1), 3);
             EXPECT_EQ(d.GetProfilePosition(2), -1);
             // The rotation is put back because the later cases share this document, and calls
             // such as ExtractAverage take no orientation argument but use the slot's.
             d.SetRotateType(0, 0);
         }},
        {"SetROI normalises before the range test",
         [&] {
             d.SetFormat(6, 4, 16, 2);
             // Both pairs of edges come in reversed, left 5 with right 1 and top 3 with bottom 0.
             // They are swapped first; a range test that also demanded left <= right beforehand
             // would refuse this rectangle.
             EXPECT_EQ(d.SetROI(DocRect{5, 3, 1, 0}, 0), 1);
             EXPECT_TRUE(d.GetROI() == (DocRect{1, 0, 5, 3}));
             // Column 6 is one past the last column of a 6-wide image. A refused rectangle changes
             // nothing, which the last check shows by finding the earlier ROI still in place.
             EXPECT_EQ(d.SetROI(DocRect{0, 0, 6, 3}, 0), 0);
             EXPECT_EQ(d.SetROI(DocRect{-1, 0, 2, 3}, 0), 0);
             EXPECT_TRUE(d.GetROI() == (DocRect{1, 0, 5, 3}));
         }},
        {"12-bit camera: 4101 extracts as 5; a dark value above the pixel gives 0",
         [&] {
             d.SetFormat(2, 1, 12, 2);
             d.SetArea(DocRect{0, 0, 1, 0});
             // Frame 0 holds 4101 and 30, frame 1 holds 9 and 40. 4101 is 4096 + 5, so the 12-bit
             // mask leaves 5.
             d.ReplaceStore(0, MakeStore(DocRect{0, 0, 1, 0}, 2, 2, [](int f, int j) {
                                return f == 0 ? (j == 0 ? 4101u : 30u) : (j == 0 ? 9u : 40u);
                            }));
             std::uint16_t out[2] = {0xAAAA, 0xAAAA};
             ASSERT_EQ(d.ExtractFrame(out, 0, 0, 0, 0), 1);
             EXPECT_EQ(out[0], 5);
             EXPECT_EQ(out[1], 30);
             ASSERT_EQ(d.CaptureDarkFrame(1, 0), 1);  // dark 9, 40
             // Dark argument 2 subtracts even though subtraction has not been enabled. Both pixels
             // are below their dark values, 5 against 9 and 30 against 40, and must stop at 0
             // instead of wrapping round to a large unsigned number.
             ASSERT_EQ(d.ExtractFrame(out, 0, 0, 0, 2), 1);
             EXPECT_EQ(out[0], 0);
             EXPECT_EQ(out[1], 0);
             // Argument 1 follows the document's switch, which is still off here, so the plain
             // value comes back.
             ASSERT_EQ(d.ExtractFrame(out, 0, 0, 0, 1), 1);  // subtraction is off
             EXPECT_EQ(out[0], 5);
         }},
        {"SetPixelValue with subtraction saturates at the mask",
         [&] {
             d.SetFormat(2, 1, 12, 2);
             // No new store or dark frame is set up: both are those of the previous case, with
             // dark 9 at pixel 0 and 40 at pixel 1.
             d.EnableDarkSubtraction(1, 0);
             // With the last argument 1 the value is taken as already corrected, so the dark value
             // is added back before storing, and a later subtraction returns what was asked for.
             // 4090 + 40 = 4130 does not fit in 12 bits and is held at 4095.
             ASSERT_EQ(d.SetPixelValue(4090, 0, 1, 0, 0, 0, 1), 1);  // 4090 + 40 > 4095
             EXPECT_EQ(static_cast<const std::uint16_t*>(d.GetSlotInfo(0).store->GetFrame(0))[1],
                       4095);
             // A position of -1, -1 means the cursor. Its dark value is 9, so 100 is stored as
             // 109.
             ASSERT_EQ(d.SetPixelValue(100, 0, -1, -1, 0, 0, 1), 1);  // at the cursor (0, 0)
             EXPECT_EQ(static_cast<const std::uint16_t*>(d.GetSlotInfo(0).store->GetFrame(0))[0],
                       109);
             // With the last argument 0 no dark value is added. 0x1FFFF keeps its low 12 bits,
             // 0xFFF, which is 4095.
             ASSERT_EQ(d.SetPixelValue(0x1FFFF, 0, 0, 0, 0, 0, 0), 1);  // masked first
             EXPECT_EQ(static_cast<const std::uint16_t*>(d.GetSlotInfo(0).store->GetFrame(0))[0],
                       4095);
             EXPECT_EQ(d.SetPixelValue(1, 0, 2, 0, 0, 0, 0), 0);  // outside the image
             EXPECT_EQ(d.SetPixelValue(1, 5, 0, 0, 0, 0, 0), 0);  // no such frame
             // Clearing the dark frame also turns the subtraction off and takes the dark data away
             // from the store, so the store is not left pointing at released values.
             d.ClearDarkFrame(0);
             EXPECT_EQ(d.IsDarkSubtraction(), 0);
             EXPECT_EQ(d.GetSlotInfo(0).store->GetDarkData(), nullptr);
         }},
        {"ExtractLine across pixels outside the measure area gives 0 there",
         [&] {
             d.SetFormat(5, 3, 16, 2);
             d.SetArea(DocRect{1, 1, 3, 1});
             // The area is a single raw row holding 10, 11 and 12 in columns 1 to 3 of a 5 x 3
             // image.
             d.ReplaceStore(0, MakeStore(DocRect{1, 1, 3, 1}, 2, 1, [](int, int j) {
                                return 10u + static_cast<unsigned>(j);
                            }));
             std::uint16_t row[5];
             std::fill(row, row + 5, 0xAAAA);
             // Unlike ExtractFrame, which leaves pixels outside the area untouched, ExtractLine
             // writes the whole line. The 0xAAAA fill would show through in columns 0 and 4 if
             // they were skipped.
             ASSERT_EQ(d.ExtractLine(row, 0, 0, 1, 0, 0, 0), 1);
             EXPECT_EQ(std::vector<std::uint16_t>(row, row + 5),
                       (std::vector<std::uint16_t>{0, 10, 11, 12, 0}));
             std::uint16_t col[3];
             // Type 1 takes a column. Column 2 meets the area only in row 1, where the value is
             // 11, so rows 0 and 2 give 0.
             ASSERT_EQ(d.ExtractLine(col, 0, 1, 2, 0, 0, 0), 1);
             EXPECT_EQ(std::vector<std::uint16_t>(col, col + 3),
                       (std::vector<std::uint16_t>{0, 11, 0}));
             EXPECT_EQ(d.ExtractLine(row, 0, 0, 3, 0, 0, 0), 0);  // no row 3
             // Only types 0 and 1 exist; type 2 is refused although position 0 would be valid.
             EXPECT_EQ(d.ExtractLine(row, 0, 2, 0, 0, 0, 0), 0);
         }},
        {"line scanning mode: the statistics fill only the area's row 0",
         [&] {
             d.SetFormat(3, 2, 16, 2);
             d.SetArea(DocRect{0, 0, 2, 1});
             // Frame 0 holds 100 + j and frame 1 holds 200 + j, so pixel j averages 150 + j, its
             // peak to peak is 100, and its deviation is the same everywhere.
             d.ReplaceStore(0, MakeStore(DocRect{0, 0, 2, 1}, 2, 2,
                                         [](int f, int j) { return 100u * (f + 1) + j; }));
             std::uint16_t out[6];
             std::fill(out, out + 6, 0xAAAA);
             // The mode is read at each extraction, not when the store is made: the same store
             // gives one row in mode 1 and, further down, the whole area in mode 2.
             m_app.settings.scanningMode = 1;
             ASSERT_EQ(d.ExtractAverage(out), 1);
             EXPECT_EQ(std::vector<std::uint16_t>(out, out + 6),
                       (std::vector<std::uint16_t>{150, 151, 152, 0xAAAA, 0xAAAA, 0xAAAA}));
             m_app.settings.scanningMode = 2;
             ASSERT_EQ(d.ExtractAverage(out), 1);
             EXPECT_EQ(out[5], 155);
             ASSERT_EQ(d.ExtractStdDev(out), 1);
             // The two values lie 50 on either side of their mean, so the squares add up to 5000,
             // and the sample deviation divides by n - 1 = 1.
             EXPECT_EQ(out[0], 70);  // sqrt(5000) = 70.7 truncated
             ASSERT_EQ(d.ExtractPeakToPeak(out), 1);
             EXPECT_EQ(out[4], 100);
             // A kind beyond the known statistics is refused. The real-valued variant below knows
             // only kinds 0 and 1, so 2 is refused there.
             EXPECT_EQ(d.ExtractStatistic(out, 5), 0);
             double real[6];
             ASSERT_EQ(d.ExtractMeanReal(real), 1);
             EXPECT_EQ(real[1], 151.0);
             EXPECT_EQ(d.ExtractRealStatistic(real, 2), 0);
         }},
        {"ConvertAdu",
         [&] {
             // The second argument selects the conversion: 0 and 1 return the value unchanged
             // whatever the factor, 2 multiplies by the factor, and 3 or a negative mode gives 0.
             EXPECT_EQ(ConvertAdu(100.0, 1, 0.0), 100.0);
             EXPECT_EQ(ConvertAdu(100.0, 3, 2.0), 0.0);
             EXPECT_EQ(ConvertAdu(100.0, 2, 2.5), 250.0);
             EXPECT_EQ(ConvertAdu(100.0, 0, 2.5), 100.0);
             EXPECT_EQ(ConvertAdu(100.0, -1, 2.5), 0.0);
         }},
        {"a frame that cannot be extracted keeps the old dark frame",
         [&] {
             d.SetFormat(3, 2, 16, 2);
             // Frame 0 comes from the store the line scanning case installed, which has the same 3
             // x 2 geometry.
             ASSERT_EQ(d.CaptureDarkFrame(0, 0), 1);
             const std::uint16_t* old = d.GetDarkFrame();
             ASSERT_NE(old, nullptr);
             // The store has two frames, so 7 does not exist. Comparing the pointer, not just the
             // values, shows that the old dark frame was neither rebuilt nor replaced.
             EXPECT_EQ(d.CaptureDarkFrame(7, 0), 0);
             EXPECT_EQ(d.GetDarkFrame(), old);
             // Without a store there is nothing to capture, yet the dark frame outlives the store
             // it was taken from.
             d.ReplaceStore(0, nullptr);
             EXPECT_EQ(d.CaptureDarkFrame(0, 0), 0);
             EXPECT_EQ(d.GetDarkFrame(), old);
             std::uint16_t line[3];
             EXPECT_EQ(d.ExtractDarkLine(line, 0, 2, 0, 0), 0);  // no row 2
             EXPECT_EQ(d.ExtractDarkLine(line, 1, -1, 0, 0), 1);
             EXPECT_EQ(d.SetDarkPixel(5, 3, 0, 0, 0), 0);  // outside the image
             EXPECT_EQ(d.SetDarkPixel(5, 2, 1, 0, 0), 1);
             // The dark frame is indexed over the whole raw image as x + y * W, so (2, 1) in a
             // 3-wide image is element 5.
             EXPECT_EQ(d.GetDarkFrame()[2 + 1 * 3], 5);
             d.ClearDarkFrame(0);
             // Once the dark frame is cleared, writing a dark pixel or extracting the frame is
             // refused; no empty dark frame is made on demand.
             EXPECT_EQ(d.SetDarkPixel(5, 0, 0, 0, 0), 0);
             EXPECT_EQ(d.ExtractDarkFrame(line, 0, 0), 0);
             EXPECT_EQ(d.ExtractFrame(line, 0, 0, 0, 0), 0);  // no store
         }},
        {"a dark frame of another size than the format is not used; a loaded one is installed",
         [&] {
             d.SetFormat(3, 2, 16, 2);
             d.SetArea(DocRect{0, 0, 2, 1});
             d.ReplaceStore(0, MakeStore(DocRect{0, 0, 2, 1}, 2, 1, [](int, int j) {
                                return 10u + static_cast<unsigned>(j);
                            }));
             ASSERT_EQ(d.CaptureDarkFrame(0, 0), 1);
             d.EnableDarkSubtraction(1, 0);
             d.SetImageSize(3, 4);  // a line camera's image of 4 lines
             // The dark frame has 3 x 2 = 6 values but the image now has 12 pixels. It is reported
             // as absent, since reading it with the new size would run past its end.
             EXPECT_EQ(d.GetDarkFrame(), nullptr);
             std::vector<std::uint16_t> out(12, 0xAAAA);
             // Dark argument 2 would normally force the subtraction. Without a dark frame of the
             // right size the extraction still succeeds and gives plain values.
             ASSERT_EQ(d.ExtractFrame(out.data(), 0, 1, 0, 2), 1);  // no subtraction, no overread
             EXPECT_EQ(out[3], 10);  // raw (0, 0) at display (H - 1, 0), W' = H = 4
             EXPECT_EQ(d.ExtractDarkFrame(out.data(), 0, 0), 0);
             // Enabling the subtraction must not hand the outdated dark frame to the store either.
             d.EnableDarkSubtraction(1, 0);
             EXPECT_EQ(d.GetSlotInfo(0).store->GetDarkData(), nullptr);
             const std::uint16_t loaded[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
             EXPECT_EQ(d.InstallDarkFrame(loaded, 3, 2, 1), 0);  // not the format's size
             // Dimensions equal to the format's are accepted, and the last argument 1 switches the
             // subtraction on together with the new values, as the checks after it show.
             ASSERT_EQ(d.InstallDarkFrame(loaded, 3, 4, 1), 1);
             EXPECT_EQ(d.GetDarkFrame()[11], 12);
             EXPECT_EQ(d.IsDarkSubtraction(), 1);
             EXPECT_NE(d.GetSlotInfo(0).store->GetDarkData(), nullptr);
             ASSERT_EQ(d.ExtractFrame(out.data(), 0, 0, 0, 1), 1);
             EXPECT_EQ(out[0], 9);  // 10 - 1
             d.ClearDarkFrame(0);
         }},
        {"an area beyond the format is clipped: nothing written outside the buffer",
         [&] {
             d.SetFormat(3, 2, 16, 2);
             // Only raw columns 1 and 2 of rows 0 and 1 lie inside the image; columns 3 and 4 and
             // row 2 of the area have no place in the buffer.
             d.SetArea(DocRect{1, 0, 4, 2});  // 4 x 3, partly outside the 3 x 2 image
             d.ReplaceStore(0, MakeStore(DocRect{1, 0, 4, 2}, 2, 1,
                                         [](int, int j) { return 1u + static_cast<unsigned>(j); }));
             ASSERT_EQ(d.CaptureDarkFrame(0, 0), 1);
             d.EnableDarkSubtraction(1, 0);
             for (int rot = 0; rot < 4; ++rot) {
                 // The buffer has no spare elements, so a write for a clipped pixel would land
                 // outside it, where a memory checker can report it.
                 std::vector<std::uint16_t> out(6, 0xAAAA);  // exactly W' x H'
                 ASSERT_EQ(d.ExtractFrame(out.data(), 0, rot, 0, 0), 1);
                 std::vector<std::uint16_t> expected(6, 0xAAAA);
                 for (int y = 0; y < 2; ++y)
                     for (int x = 1; x < 3; ++x) {
                         int X = 0, Y = 0;
                         NaiveDisplay(x, y, 3, 2, rot, 0, &X, &Y);
                         // The store keeps the area's own row length of 4 although only two
                         // columns are visible. Raw (1, 1) is therefore element 4 with value 5;
                         // stepping by the clipped width would read element 2 instead.
                         expected[X + Y * (rot % 2 ? 2 : 3)] =
                             static_cast<std::uint16_t>(1 + y * 4 + (x - 1));
                     }
                 EXPECT_EQ(out, expected) << rot;
                 ASSERT_EQ(d.ExtractAverage(out.data()), 1);
             }
             // A store shorter than the area's first row (a pixel count from another geometry):
             // its values fill the first row's first columns (7 less the dark values 1 and 2),
             // nothing past them is read.
             d.ReplaceStore(0, MakeStore(DocRect{0, 0, 2, 0}, 2, 1, [](int, int) { return 7u; }));
             std::vector<std::uint16_t> out(6, 0xAAAA);
             ASSERT_EQ(d.ExtractFrame(out.data(), 0, 0, 0, 2), 1);
             EXPECT_EQ(out, (std::vector<std::uint16_t>{0xAAAA, 6, 5, 0xAAAA, 0xAAAA, 0xAAAA}));
         }},
    };
    for (const Case& c : cases) {
        // The trace puts the case's name into every failure message, which would otherwise show
        // only the line of the check.
        SCOPED_TRACE(c.name);
        c.check();
    }
}

// All twelve rotate/reverse pairs on a 7 x 5 format with an offset 4 x 2 measure area: rects
// round-trip, and every extraction equals the per-pixel mapping of the tables.
TEST_F(OrientationTest, EveryOrientationMatchesThePixelTables) {
    const int W = 7, H = 5;
    // The area is 4 x 2 and lies off centre, with different margins on the four sides, so a mix-up
    // of axes or directions moves it to a visibly wrong place.
    const DocRect area{2, 1, 5, 2};
    const int aw = 4;
    TestDoc& d = *m_test;
    d.SetFormat(W, H, 12, 4);
    d.SetArea(area);
    // The seed is fixed, so a failure repeats with the same values on the next run.
    std::mt19937 rng(7);
    // Values reach 20 bits, more than the 12-bit format and more than the 16-bit output, so a
    // missing mask or a wrong cut shows up as a difference.
    std::uniform_int_distribution<std::uint32_t> value(0, 0xFFFFFu);
    // A plain copy of the store's content, from which the expected images are built. It has to be
    // kept equal to the store when a pixel is written later.
    std::vector<std::vector<std::uint32_t>> frames(3, std::vector<std::uint32_t>(8));
    for (auto& f : frames)
        for (auto& v : f) v = value(rng);
    d.ReplaceStore(0, MakeStore(area, 4, 3, [&](int f, int j) { return frames[f][j]; }));
    // Frame 2 is both the dark frame and an ordinary frame, so extracting it with subtraction
    // covers the case of equal values, which must give 0.
    ASSERT_EQ(d.CaptureDarkFrame(2, 0), 1);
    // The capture covers only the measure area, while the dark frame spans the image. A non-zero
    // value at raw (0, 0) makes the dark frame and dark line checks notice a wrong mapping outside
    // the area as well.
    d.SetDarkPixel(0xFFF, 0, 0, 0, 0);  // outside the area too
    ASSERT_EQ(d.EnableDarkSubtraction(1, 0), 1);
    // The reference and the dark pointer are taken once and used in all orientations. That holds
    // because no store or dark frame is replaced inside the loops.
    const CMeasureData& store = *d.GetSlotInfo(0).store;
    const std::uint16_t* dark = d.GetDarkFrame();
    const std::uint32_t mask = 0xFFF;

    for (int rot = 0; rot < 4; ++rot) {
        for (int rev = 0; rev < 3; ++rev) {
            SCOPED_TRACE(testing::Message() << "rotate " << rot << " reverse " << rev);
            // The orientation is set on the slot, so the calls below can pass -1 for rotate and
            // reverse and must pick it up from there.
            d.SetRotateType(rot, 0);
            d.SetReverseType(rev, 0);
            const int wd = rot % 2 ? H : W;
            const int hd = rot % 2 ? W : H;
            // Extracted values are at most 0xFFF here, so 0xAAAA cannot be mistaken for a pixel
            // and marks whatever was not written.
            const std::uint16_t fill = 0xAAAA;
            auto raw = [&](int f, int x, int y) {
                // The copy is indexed by position within the area: raw (3, 2) is (2 - 1) * 4 + (3
                // - 2) = element 5.
                return (frames[f][(y - area.top) * aw + (x - area.left)] & 0xFFFF) & mask;
            };
            // Expected images: the tables applied pixel by pixel.
            auto expect = [&](const std::function<std::uint16_t(int, int)>& v, bool wholeImage) {
                // With wholeImage false the pixels outside the area keep the fill, as in
                // ExtractFrame and the statistics. With true the function v is called for every
                // pixel, as the lines and the dark frame need.
                std::vector<std::uint16_t> e(static_cast<std::size_t>(wd * hd), fill);
                for (int y = 0; y < H; ++y)
                    for (int x = 0; x < W; ++x) {
                        const bool in =
                            x >= area.left && x <= area.right && y >= area.top && y <= area.bottom;
                        if (!in && !wholeImage) continue;
                        int X = 0, Y = 0;
                        NaiveDisplay(x, y, W, H, rot, rev, &X, &Y);
                        e[static_cast<std::size_t>(X + Y * wd)] = v(x, y);
                    }
                return e;
            };
            for (int f = 0; f < 3; ++f) {
                for (int dk : {0, 1}) {
                    std::vector<std::uint16_t> out(static_cast<std::size_t>(wd * hd), fill);
                    ASSERT_EQ(d.ExtractFrame(out.data(), f, -1, -1, dk), 1);
                    EXPECT_EQ(out, expect(
                                       [&](int x, int y) {
                                           std::uint32_t v = raw(f, x, y);
                                           const std::uint32_t dv = dark[x + y * W];
                                           // Comparing before subtracting keeps the unsigned
                                           // difference from wrapping when the dark value is the
                                           // larger one.
                                           if (dk) v = dv < v ? v - dv : 0;
                                           return static_cast<std::uint16_t>(v);
                                       },
                                       false))
                        << "frame " << f << " dark " << dk;
                    // Rows and columns of the same image, 0 outside the area.
                    const std::vector<std::uint16_t> full = expect(
                        [&](int x, int y) {
                            const bool in = x >= area.left && x <= area.right && y >= area.top &&
                                            y <= area.bottom;
                            if (!in) return std::uint16_t(0);
                            std::uint32_t v = raw(f, x, y);
                            const std::uint32_t dv = dark[x + y * W];
                            if (dk) v = dv < v ? v - dv : 0;
                            return static_cast<std::uint16_t>(v);
                        },
                        true);
                    // The rows with the next frame fetched ahead (past the last frame after
                    // it), which changes nothing that is read.
                    for (int Y = 0; Y < hd; ++Y) {
                        std::vector<std::uint16_t> line(static_cast<std::size_t>(wd));
                        // For the last frame f + 1 is 3, which does not exist; the call must still
                        // succeed and return the same row.
                        ASSERT_EQ(d.ExtractLine(line.data(), f, 0, Y, -1, -1, dk, f + 1), 1);
                        EXPECT_EQ(line, std::vector<std::uint16_t>(full.begin() + Y * wd,
                                                                   full.begin() + (Y + 1) * wd));
                    }
                    for (int X = 0; X < wd; ++X) {
                        std::vector<std::uint16_t> line(static_cast<std::size_t>(hd));
                        ASSERT_EQ(d.ExtractLine(line.data(), f, 1, X, -1, -1, dk), 1);
                        // A column is contiguous in the output line but steps by the display width
                        // wd in the whole image.
                        for (int Y = 0; Y < hd; ++Y) EXPECT_EQ(line[Y], full[X + Y * wd]);
                    }
                }
            }
            // Dark frame and its lines: the whole image.
            const std::vector<std::uint16_t> darkImage = expect(
                [&](int x, int y) { return static_cast<std::uint16_t>(dark[x + y * W] & mask); },
                true);
            std::vector<std::uint16_t> out(static_cast<std::size_t>(wd * hd), fill);
            ASSERT_EQ(d.ExtractDarkFrame(out.data(), -1, -1), 1);
            EXPECT_EQ(out, darkImage);
            for (int Y = 0; Y < hd; ++Y) {
                std::vector<std::uint16_t> line(static_cast<std::size_t>(wd));
                ASSERT_EQ(d.ExtractDarkLine(line.data(), 0, Y, -1, -1), 1);
                EXPECT_EQ(line, std::vector<std::uint16_t>(darkImage.begin() + Y * wd,
                                                           darkImage.begin() + (Y + 1) * wd));
            }
            // Statistics arrays in the slot's orientation.
            const void* arrays[] = {store.GetAverage(), nullptr, store.GetMaximum(),
                                    store.GetMinimum(), store.GetPeakToPeak()};
            for (int kind = STAT_AVE; kind <= STAT_PP; ++kind) {
                // The buffer is refilled for each kind, or values of the previous one would hide
                // pixels that were not written.
                std::fill(out.begin(), out.end(), fill);
                ASSERT_EQ(d.ExtractStatistic(out.data(), kind), 1);
                EXPECT_EQ(out,
                          expect(
                              [&](int x, int y) {
                                  const std::size_t j = static_cast<std::size_t>(
                                      (y - area.top) * aw + (x - area.left));
                                  // The deviation is cut down to an integer without the pixel
                                  // mask; the other kinds are masked to 12 bits. All expected
                                  // numbers come from the store's own arrays, so this checks where
                                  // values are placed, not how they are computed.
                                  if (kind == STAT_SD)
                                      return static_cast<std::uint16_t>(store.GetStdDev()[j]);
                                  return static_cast<std::uint16_t>(
                                      static_cast<const std::uint32_t*>(arrays[kind])[j] & mask);
                              },
                              false))
                    << "kind " << kind;
                // A band of display rows writes those rows of the whole extraction, from the
                // buffer's start, and nothing past them; one from a later row on, that row's.
                for (const int rows : {1, 2, hd}) {
                    std::vector<std::uint16_t> band(static_cast<std::size_t>(wd * hd), fill);
                    ASSERT_EQ(d.ExtractStatistic(band.data(), kind, rows), 1);
                    // The expected band is the first rows * wd elements of the whole extraction,
                    // and the resize fills the rest with the marker, so one comparison covers both
                    // the content and the untouched remainder.
                    std::vector<std::uint16_t> want(out.begin(), out.begin() + rows * wd);
                    want.resize(band.size(), fill);
                    EXPECT_EQ(band, want) << "kind " << kind << ", " << rows << " rows";
                }
                for (const int firstRow : {1, hd - 1}) {
                    std::vector<std::uint16_t> band(static_cast<std::size_t>(wd * hd), fill);
                    ASSERT_EQ(d.ExtractStatistic(band.data(), kind, 1, firstRow), 1);
                    std::vector<std::uint16_t> want(out.begin() + firstRow * wd,
                                                    out.begin() + (firstRow + 1) * wd);
                    want.resize(band.size(), fill);
                    EXPECT_EQ(band, want) << "kind " << kind << ", row " << firstRow;
                }
                // Row hd is one past the last display row and is refused even for a single row.
                EXPECT_EQ(d.ExtractStatistic(out.data(), kind, 1, hd), 0);
            }
            for (int kind : {0, 1}) {
                // Means and deviations cannot be negative here, so -1.0 marks the elements that
                // were not written.
                std::vector<double> whole(static_cast<std::size_t>(wd * hd), -1.0);
                ASSERT_EQ(d.ExtractRealStatistic(whole.data(), kind), 1);
                for (const int rows : {1, 2, hd}) {
                    std::vector<double> band(static_cast<std::size_t>(wd * hd), -1.0);
                    ASSERT_EQ(d.ExtractRealStatistic(band.data(), kind, rows), 1);
                    std::vector<double> want(whole.begin(), whole.begin() + rows * wd);
                    want.resize(band.size(), -1.0);
                    EXPECT_EQ(band, want) << "real kind " << kind << ", " << rows << " rows";
                }
                // Asking for more rows than the image has is refused as a whole, not shortened to
                // fit.
                EXPECT_EQ(d.ExtractRealStatistic(whole.data(), kind, hd + 1), 0);
                std::vector<double> row(static_cast<std::size_t>(wd), -1.0);
                // The buffer is exactly one row long: a band starting at a later row is written
                // from the buffer's start, not at that row's offset.
                ASSERT_EQ(d.ExtractRealStatistic(row.data(), kind, 1, hd - 1), 1);
                EXPECT_EQ(row, std::vector<double>(whole.begin() + (hd - 1) * wd,
                                                   whole.begin() + hd * wd))
                    << "real kind " << kind << ", last row";
            }
            for (int kind : {0, 1}) {
                std::vector<double> real(static_cast<std::size_t>(wd * hd), -1.0);
                ASSERT_EQ(d.ExtractRealStatistic(real.data(), kind), 1);
                // The bands above were compared only with the whole extraction. This loop ties
                // that whole extraction to the store: kind 0 to the mean, kind 1 to the deviation.
                for (int y = area.top; y <= area.bottom; ++y)
                    for (int x = area.left; x <= area.right; ++x) {
                        int X = 0, Y = 0;
                        NaiveDisplay(x, y, W, H, rot, rev, &X, &Y);
                        const std::size_t j =
                            static_cast<std::size_t>((y - area.top) * aw + (x - area.left));
                        EXPECT_EQ(real[static_cast<std::size_t>(X + Y * wd)],
                                  kind == 0 ? store.GetMean()[j] : store.GetStdDevCopy()[j]);
                    }
            }
            // Rectangles, the measure area, the cursor and pixel writes.
            for (const DocRect& r : {DocRect{0, 0, 0, 0}, DocRect{1, 2, 6, 4}, area}) {
                const DocRect shown = d.RawRectToDisplay(r, -1, -1);
                int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
                NaiveDisplay(r.left, r.top, W, H, rot, rev, &X1, &Y1);
                NaiveDisplay(r.right, r.bottom, W, H, rot, rev, &X2, &Y2);
                // Turning can exchange which corner is top left, so the expected edges are sorted.
                // With rotate 2 on 7 x 5, {1, 2, 6, 4} has its corners at (5, 2) and (0, 0) and
                // becomes {0, 0, 5, 2}.
                EXPECT_TRUE(shown == (DocRect{std::min(X1, X2), std::min(Y1, Y2), std::max(X1, X2),
                                              std::max(Y1, Y2)}));
                EXPECT_TRUE(d.DisplayRectToRaw(shown, -1, -1) == r);
            }
            EXPECT_TRUE(d.GetMeasureArea(-1, -1) == d.RawRectToDisplay(area, rot, rev));
            int X = 0, Y = 0;
            // Raw (3, 2) lies inside the measure area, which the pixel write further down needs in
            // order to have an element in the store.
            NaiveDisplay(3, 2, W, H, rot, rev, &X, &Y);
            // The two coordinates are set one after the other in display terms, and the slot must
            // end with the raw position. With an odd rotation display X changes raw y, so a setter
            // that confused the axes would fail here.
            ASSERT_EQ(d.SetCursorX(X, 0), 1);
            ASSERT_EQ(d.SetCursorY(Y, 0), 1);
            EXPECT_EQ(d.GetSlotInfo(0).cursorX, 3);
            EXPECT_EQ(d.GetSlotInfo(0).cursorY, 2);
            // SetROI takes display coordinates while the slot keeps raw ones, so the same raw
            // rectangle has to come back in every orientation.
            ASSERT_EQ(d.SetROI(d.RawRectToDisplay(DocRect{1, 0, 3, 4}, -1, -1), 0), 1);
            EXPECT_TRUE(d.GetSlotInfo(0).roi == (DocRect{1, 0, 3, 4}));
            ASSERT_EQ(d.SetPixelValue(0x123, 0, X, Y, -1, -1, 0), 1);
            EXPECT_EQ(static_cast<const std::uint32_t*>(store.GetFrame(0))[(2 - 1) * aw + (3 - 2)],
                      0x123u);
            // The copy follows the write. Without this line, the expected image of frame 0 would
            // be wrong from the next orientation on.
            frames[0][(2 - 1) * aw + (3 - 2)] = 0x123;
        }
    }
}

// A larger image: several turned tiles with their 8 x 8 blocks and the pieces left over, at
// full 16 bits and at 12 bits (values above the format's bits are dropped), for every element
// size.
TEST_F(OrientationTest, LargeFramesTurnInTilesLikeThePixelTables) {
    const int W = 80, H = 140;
    const DocRect area{1, 2, 77, 136};  // 77 x 135: a tile of 64 columns, one of 8 + 5
    const int aw = area.right - area.left + 1;
    TestDoc& d = *m_test;
    for (int size : {2, 1, 4})
        for (int bits : {16, 12}) {
            SCOPED_TRACE(testing::Message() << "size " << size << ", " << bits << " bits");
            const std::uint32_t mask = bits == 16 ? 0xFFFFu : 0xFFFu;
            // The random values are cut to the element's width, so the copy in frame holds exactly
            // what the store holds after MakeStore's own cast.
            const std::uint32_t stored = size == 1 ? 0xFFu : size == 2 ? 0xFFFFu : 0xFFFFFFFFu;
            d.SetFormat(W, H, bits, size);
            d.SetArea(area);
            std::mt19937 rng(11);
            std::vector<std::uint32_t> frame(
                static_cast<std::size_t>(aw * (area.bottom - area.top + 1)));
            for (auto& v : frame) v = static_cast<std::uint32_t>(rng()) & stored;
            // Frame 0 is the image under test and frame 1 supplies the dark values. The latter are
            // not kept by the test but read back through GetDarkFrame, which also covers the cut
            // to 8 bits for 1-byte elements.
            d.ReplaceStore(0, MakeStore(area, size, 2, [&](int f, int j) {
                               return f == 0 ? frame[static_cast<std::size_t>(j)]
                                             : static_cast<std::uint32_t>(rng() & 0x3FFF);
                           }));
            ASSERT_EQ(d.CaptureDarkFrame(1, 0), 1);
            // The pointer is fetched anew for each size and bit depth, because the capture just
            // before it may have replaced the dark frame.
            const std::uint16_t* dark = d.GetDarkFrame();
            for (int rot = 0; rot < 4; ++rot) {
                for (int rev = 0; rev < 3; ++rev) {
                    // 0 leaves the dark frame out and 2 forces it in, so the test does not depend
                    // on the state of the subtraction switch.
                    for (int dk : {0, 2}) {
                        SCOPED_TRACE(testing::Message()
                                     << "rotate " << rot << " reverse " << rev << " dark " << dk);
                        const int wd = rot % 2 ? H : W;
                        const int hd = rot % 2 ? W : H;
                        std::vector<std::uint16_t> expected(static_cast<std::size_t>(wd * hd),
                                                            0xAAAA);
                        for (int y = area.top; y <= area.bottom; ++y)
                            for (int x = area.left; x <= area.right; ++x) {
                                int X = 0, Y = 0;
                                NaiveDisplay(x, y, W, H, rot, rev, &X, &Y);
                                std::uint32_t v = frame[static_cast<std::size_t>(
                                                      (y - area.top) * aw + (x - area.left))] &
                                                  0xFFFFu & mask;
                                const std::uint32_t dv = dark[x + y * W];
                                if (dk) v = dv < v ? v - dv : 0;
                                expected[static_cast<std::size_t>(X + Y * wd)] =
                                    static_cast<std::uint16_t>(v);
                            }
                        // Buffers at every 2-byte position in a cache line: the turned tiles
                        // align their bands to the buffer's lines.
                        std::vector<std::uint16_t> space(expected.size() + 64);
                        for (int offset : {0, 1, 8, 31}) {
                            const std::uintptr_t at =
                                reinterpret_cast<std::uintptr_t>(space.data());
                            // The distance to the next 64-byte boundary is in bytes and is halved
                            // for 2-byte elements. An address 16 bytes past a boundary gives (64 -
                            // 16) / 2 = 24 elements; offset 31 then starts the image 62 bytes into
                            // a line.
                            std::uint16_t* out = space.data() + (64 - at % 64) / 2 + offset;
                            std::fill(space.begin(), space.end(), std::uint16_t{0xAAAA});
                            ASSERT_EQ(d.ExtractFrame(out, 0, rot, rev, dk), 1);
                            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out))
                                << "at " << offset;
                        }
                        // The same image band by band: single rows, bands cutting through the tiles
                        // and the blocks, one band of the whole height.
                        for (int band : {1, 7, 50, hd}) {
                            // All bands go into one buffer, each at the place of its first row, so
                            // a band that writes too much or too little shows up in the comparison
                            // with the whole image.
                            std::vector<std::uint16_t> banded(expected.size(), 0xAAAA);
                            for (int y0 = 0; y0 < hd; y0 += band)
                                ASSERT_EQ(d.ExtractFrameRows(
                                              banded.data() + static_cast<std::size_t>(y0) * wd, 0,
                                              rot, rev, dk, y0, std::min(band, hd - y0)),
                                          1);
                            EXPECT_EQ(banded, expected) << "bands of " << band;
                        }
                    }
                }
            }
        }
    // Bands outside the image are refused.
    std::vector<std::uint16_t> out(static_cast<std::size_t>(W * H), 0);
    // The four refusals are a negative first row, a band running one row past the end, a band of
    // no rows, and a first row equal to the height. The last two calls use rotate 1, where the
    // height is W, so row W - 1 is the last valid one.
    EXPECT_EQ(d.ExtractFrameRows(out.data(), 0, 0, 0, 0, -1, 2), 0);
    EXPECT_EQ(d.ExtractFrameRows(out.data(), 0, 0, 0, 0, H - 1, 2), 0);
    EXPECT_EQ(d.ExtractFrameRows(out.data(), 0, 0, 0, 0, 3, 0), 0);
    EXPECT_EQ(d.ExtractFrameRows(out.data(), 0, 1, 0, 0, W, 1), 0);
    EXPECT_EQ(d.ExtractFrameRows(out.data(), 0, 1, 0, 0, W - 1, 1), 1);
}

// A frame larger than the second-level cache, whose turned writes go past the caches: the
// kernel's bands of whole lines start where the display rows have a line boundary whichever
// way the raw rows run, with and without the dark frame, the buffer at several positions in a
// cache line.
TEST_F(OrientationTest, FramesLargerThanTheCacheTurnLikeThePixelTables) {
    const int W = 1030;
    // The height follows the cache of the machine running the test. With a cache of 1 MiB it is
    // 524288 / 1030 = 509, plus 45, so 554 rows; at 2 bytes a pixel the frame is about 1.14
    // million bytes, just over the cache.
    const int H = static_cast<int>(plat::kern::L2Bytes() / 2 / W) + 45;
    // The area leaves out three columns on the left, one on the right and the top row, so its rows
    // do not begin at the image's own row starts, and the border has to stay unwritten.
    const DocRect area{3, 1, W - 2, H - 1};
    const int aw = area.right - area.left + 1;
    TestDoc& d = *m_test;
    d.SetFormat(W, H, 14, 2);
    d.SetArea(area);
    std::mt19937 rng(5);
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(aw) *
                                     static_cast<std::size_t>(area.bottom - area.top + 1));
    // Values use all 16 bits while the format has 14, so the top two bits must be dropped on this
    // path too.
    for (auto& v : frame) v = static_cast<std::uint32_t>(rng()) & 0xFFFFu;
    d.ReplaceStore(0, MakeStore(area, 2, 2, [&](int f, int j) {
                       return f == 0 ? frame[static_cast<std::size_t>(j)]
                                     : static_cast<std::uint32_t>(rng() & 0x3FFF);
                   }));
    ASSERT_EQ(d.CaptureDarkFrame(1, 0), 1);
    const std::uint16_t* dark = d.GetDarkFrame();
    // Both buffers are allocated once and refilled for each combination, since they are as large
    // as the frame.
    std::vector<std::uint16_t> expected(static_cast<std::size_t>(W) * static_cast<std::size_t>(H));
    std::vector<std::uint16_t> space(expected.size() + 64);
    // Only the odd rotations exchange rows and columns, so only they are tested at this size, and
    // the display width is H throughout.
    for (int rot : {1, 3})
        for (int rev = 0; rev < 3; ++rev)
            for (int dk : {0, 2}) {
                SCOPED_TRACE(testing::Message()
                             << "rotate " << rot << " reverse " << rev << " dark " << dk);
                std::fill(expected.begin(), expected.end(), std::uint16_t{0xAAAA});
                for (int y = area.top; y <= area.bottom; ++y)
                    for (int x = area.left; x <= area.right; ++x) {
                        int X = 0, Y = 0;
                        NaiveDisplay(x, y, W, H, rot, rev, &X, &Y);
                        std::uint32_t v =
                            frame[static_cast<std::size_t>((y - area.top) * aw + (x - area.left))] &
                            0x3FFFu;
                        const std::uint32_t dv =
                            dark[static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * W];
                        if (dk) v = dv < v ? v - dv : 0;
                        // The display row length is H here, not W, because both rotations tested
                        // are odd.
                        expected[static_cast<std::size_t>(X) + static_cast<std::size_t>(Y) * H] =
                            static_cast<std::uint16_t>(v);
                    }
                for (int offset : {0, 8, 31}) {
                    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(space.data());
                    // The start is placed on a 64-byte boundary and then shifted by 0, 16 or 62
                    // bytes, so the first whole line of the output begins at a different pixel
                    // each time.
                    std::uint16_t* out = space.data() + (64 - at % 64) / 2 + offset;
                    std::fill(space.begin(), space.end(), std::uint16_t{0xAAAA});
                    ASSERT_EQ(d.ExtractFrame(out, 0, rot, rev, dk), 1);
                    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out))
                        << "at " << offset;
                }
            }
}

// The dark frame's values: zeroed, on a cache-line boundary (where the store's frames start),
// and none for a count no memory can hold.
TEST(DarkValuesTest, AreZeroedOnALineBoundaryAndRefuseAnImpossibleCount) {
    // Both ways of filling the block must give the same guarantees, for a single value, an odd
    // count and a block of 4194304 values, which is 8 MiB.
    for (const plat::BlockFill fill : {plat::BlockFill::Whole, plat::BlockFill::Sparse})
        for (const std::size_t count : {std::size_t{1}, std::size_t{7}, std::size_t{2048} * 2048}) {
            const DarkValues values = NewDarkValues(count, fill);
            ASSERT_TRUE(values) << count;
            // Zeroing and alignment are checked separately, since a block could meet one and not
            // the other.
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.get()) % 64, 0u) << count;
            EXPECT_TRUE(std::all_of(values.get(), values.get() + count, [](std::uint16_t v) {
                return v == 0;
            })) << count;
        }
    // This count is half the range of size_t, so its size in bytes, count * 2, wraps round to 0.
    // Without a check on the count, the request could look like a tiny one and succeed; the result
    // must be empty instead.
    EXPECT_FALSE(NewDarkValues(static_cast<std::size_t>(-1) / 2 + 1, plat::BlockFill::Whole));
    // Here the doubled count wraps to a value just below the maximum, so the refusal is checked
    // for a huge byte size as well, and with the other fill.
    EXPECT_FALSE(NewDarkValues(static_cast<std::size_t>(-1), plat::BlockFill::Sparse));
}

}  // namespace
