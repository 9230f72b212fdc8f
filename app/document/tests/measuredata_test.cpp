// The frame store: window, copy and pointer modes, statistics against a plain reference loop,
// dark subtraction and allocation failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "MeasureData.h"
#include "VornAPLDocTestAccess.h"
#include "plat/cpu.h"
#include "plat/win.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer through a macro of its own, Clang through __has_feature;
// both branches set one name, which the rest of the code tests.
#define MEASUREDATA_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The check is nested because a compiler without __has_feature could not parse the call if it
// stood in the same condition as defined().
#define MEASUREDATA_TEST_ASAN 1
#endif
#endif
#ifdef MEASUREDATA_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Address of frame i in the store's block, i frame sizes past its start. There is no range check:
// i must be at least 0 and below the number of frames in the block, which in copy mode is one.
// Frame<void> gives the bare address, for checking which frame an entry points to.
template <class T>
T* Frame(CMeasureData& store, int i) {
    // The index is widened before the multiplication, so the offset is not computed in int.
    return reinterpret_cast<T*>(static_cast<std::uint8_t*>(store.GetFrameBlock()) +
                                static_cast<std::size_t>(i) * store.GetFrameBytes());
}

// Reads element j of one of the store's untyped arrays. T has to match the store's element size,
// and neither null nor the length is checked.
template <class T>
T Element(const void* array, std::size_t j) {
    return static_cast<const T*>(array)[j];
}

// A pointer-mode store of 2-byte pixels, set up as an acquisition sets it.
void Configure(CMeasureData& s, int elementSize, unsigned pixels, int mode, int bits = 16) {
    s.SetElementSize(elementSize);
    s.SetPixelCount(pixels);
    s.SetStatMode(mode);
    // The bit count decides the mask applied to 4-byte pixels; the cases with 1- and 2-byte pixels
    // expect their values unmasked.
    s.SetBits(bits);
}

// One row of the table below: the name goes into the failure trace, the check runs on stores of
// its own.
struct EdgeCase {
    const char* name;
    std::function<void()> check;
};

TEST(MeasureData, EdgeCases) {
    // The constructor arguments are bytes per pixel, bytes per frame, number of frames and mode, 0
    // for pointers into the block and 1 for copies. So (2, 8, 5, 0) is five frames of four 2-byte
    // pixels.
    const std::vector<EdgeCase> cases = {
        {"pointer mode keeps frames 0..F-1 in order",
         [] {
             CMeasureData s(2, 8, 5, 0);
             ASSERT_NE(s.GetFrameBlock(), nullptr);
             // Position -1 appends: the new frame becomes the last entry and the oldest one drops
             // out at the front.
             for (int i = 0; i < 5; ++i) ASSERT_EQ(s.AddFrame(i, -1), 1);
             EXPECT_EQ(s.GetValidFrameCount(), 5);
             for (int i = 0; i < 5; ++i) EXPECT_EQ(s.GetFrame(i), Frame<void>(s, i));
             // Index -1 asks for the newest entry, here the one at 4.
             EXPECT_EQ(s.GetFrame(-1), Frame<void>(s, 4));
         }},
        {"AddAllFrames leaves the window as F AddFrame calls do and recomputes once",
         [] {
             CMeasureData s(2, 4, 3, 0);
             Configure(s, 2, 2, 2);
             auto* p = static_cast<std::uint16_t*>(s.GetFrameBlock());
             // Two pixels a frame, so the frames are {1, 10}, {3, 20} and {5, 30}: pixel 0 has the
             // mean 9 / 3 = 3, pixel 1 the maximum 30.
             const std::uint16_t values[6] = {1, 10, 3, 20, 5, 30};
             std::copy(values, values + 6, p);
             ASSERT_EQ(s.AddAllFrames(), 1);
             EXPECT_EQ(s.GetValidFrameCount(), 3);
             for (int i = 0; i < 3; ++i) EXPECT_EQ(s.GetFrame(i), Frame<void>(s, i));
             EXPECT_EQ(static_cast<const std::uint16_t*>(s.GetMaximum())[1], 30);
             EXPECT_EQ(s.GetMean()[0], 3.0);
             // Copy mode has a single staging frame and no block of F frames to take over, so the
             // call is refused; a store without a block refuses it as well.
             CMeasureData copy(2, 4, 3, 1);
             EXPECT_EQ(copy.AddAllFrames(), 0);
             CMeasureData none;
             EXPECT_EQ(none.AddAllFrames(), 0);
         }},
        {"HoldFrames leaves the window as emptying it and adding each held frame at its place "
         "does",
         [] {
             // One flag a frame: all held, none, only the first, only the last, every other one,
             // and an irregular mix.
             const std::vector<std::vector<char>> masks = {
                 {1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0},
                 {0, 0, 0, 0, 0, 1}, {1, 0, 1, 0, 1, 0}, {0, 1, 1, 0, 0, 1},
             };
             for (const auto& held : masks) {
                 CMeasureData fast(2, 4, 6, 0), slow(2, 4, 6, 0);
                 ASSERT_EQ(fast.AddFrame(2, -1), 1);  // an entry already there is replaced
                 ASSERT_EQ(fast.HoldFrames(held), 1);
                 // RemoveFrames(-1) empties the entries but keeps their number, so the slow store
                 // starts with six empty ones.
                 slow.RemoveFrames(-1);
                 // Inserting at j + 1 and then dropping the oldest entry leaves the frame at j,
                 // while entries above are pushed up and fall back. Going from the top down, the
                 // entry dropped is an empty one; going upwards, frame 0 would be placed at 0 and
                 // lost with the next insertion.
                 for (int j = 5; j >= 0; --j) {
                     if (held[static_cast<std::size_t>(j)] != 0) {
                         ASSERT_EQ(slow.AddFrame(j, j + 1), 1);
                     }
                 }
                 // The block's frame an entry holds, -1 for an empty one.
                 const auto frameAt = [](CMeasureData& d, int i) {
                     for (int f = 0; f < 6; ++f)
                         if (d.GetFrame(i) == Frame<void>(d, f)) return f;
                     // -2 stands for a pointer that is not the start of a frame in the block; it
                     // equals no expected value, so such an entry fails the comparison.
                     return d.GetFrame(i) == nullptr ? -1 : -2;
                 };
                 ASSERT_EQ(fast.GetStoredFrameCount(), slow.GetStoredFrameCount());
                 for (int i = 0; i < 6; ++i) {
                     // The absolute expectation comes first, then the comparison with the slow
                     // store: two stores wrong in the same way would still be noticed.
                     EXPECT_EQ(frameAt(fast, i), held[static_cast<std::size_t>(i)] != 0 ? i : -1)
                         << i;
                     EXPECT_EQ(frameAt(fast, i), frameAt(slow, i)) << i;
                 }
                 EXPECT_EQ(fast.GetValidFrameCount(), slow.GetValidFrameCount());
             }
             CMeasureData s(2, 4, 3, 0);
             EXPECT_EQ(s.HoldFrames({1, 1}), 0);  // not one flag a frame
             CMeasureData copy(2, 4, 3, 1);
             EXPECT_EQ(copy.HoldFrames({1, 1, 1}), 0);
             // The empty flag list matches a store with no frames in length, and the call still
             // gives 0 because there is no block.
             CMeasureData none;
             EXPECT_EQ(none.HoldFrames({}), 0);
         }},
        {"one added frame: entries 0..F-2 empty",
         [] {
             // The window has its full five entries from the start, so one appended frame sits at
             // 4 behind four null entries. Callers have to expect null from GetFrame, and the
             // valid count differs from the stored count.
             CMeasureData s(2, 8, 5, 0);
             ASSERT_EQ(s.AddFrame(0, -1), 1);
             EXPECT_EQ(s.GetValidFrameCount(), 1);
             EXPECT_EQ(s.GetStoredFrameCount(), 5);
             for (int i = 0; i < 4; ++i) EXPECT_EQ(s.GetFrame(i), nullptr);
             EXPECT_EQ(s.GetFrame(4), Frame<void>(s, 0));
         }},
        {"one frame: SD 0; frames 10 and 14: mean 12, SD sqrt 8, MAX 14, MIN 10, PP 4",
         [] {
             CMeasureData s(2, 2, 2, 0);
             Configure(s, 2, 1, 2);
             Frame<std::uint16_t>(s, 0)[0] = 10;
             Frame<std::uint16_t>(s, 1)[0] = 14;
             // With statistics mode 2 set, AddFrame itself recomputes the statistics, so they are
             // read without a call to Accumulate. Entry 0 is still empty here and does not count
             // as a frame.
             s.AddFrame(0, -1);
             EXPECT_EQ(s.GetStdDev()[0], 0.0);
             EXPECT_EQ(s.GetMean()[0], 10.0);
             s.AddFrame(1, -1);
             EXPECT_DOUBLE_EQ(s.GetMean()[0], 12.0);
             // The deviations from 12 are -2 and 2, their squares add up to 8, and the divisor is
             // n - 1 = 1, which gives sqrt 8 rather than the 2 that division by n would give.
             EXPECT_DOUBLE_EQ(s.GetStdDev()[0], std::sqrt(8.0));
             EXPECT_DOUBLE_EQ(s.GetStdDevCopy()[0], std::sqrt(8.0));
             EXPECT_EQ(Element<std::uint16_t>(s.GetAverage(), 0), 12);
             EXPECT_EQ(Element<std::uint16_t>(s.GetMaximum(), 0), 14);
             EXPECT_EQ(Element<std::uint16_t>(s.GetMinimum(), 0), 10);
             EXPECT_EQ(Element<std::uint16_t>(s.GetPeakToPeak(), 0), 4);
         }},
        {"a dark value above the pixel gives 0, never a wrapped value",
         [] {
             CMeasureData s(2, 4, 1, 0);
             Configure(s, 2, 2, 2);
             Frame<std::uint16_t>(s, 0)[0] = 5;
             Frame<std::uint16_t>(s, 0)[1] = 50;
             // Pixel 0 is 5 - 9, clamped to 0 where 16-bit arithmetic would wrap to 65532; pixel 1
             // is 50 - 8 = 42.
             const std::uint16_t dark[2] = {9, 8};
             ASSERT_EQ(s.SetDarkData(dark, 2, 2), 1);
             // Setting dark data is not enough: the flag turns the subtraction on, and it has to
             // be set before the frame is added, as that is when the statistics are computed.
             s.SetDarkFlag(1);
             s.AddFrame(0, -1);
             EXPECT_EQ(Element<std::uint16_t>(s.GetAverage(), 0), 0);
             EXPECT_EQ(Element<std::uint16_t>(s.GetAverage(), 1), 42);
             // The raw mean frame is taken before the subtraction and keeps the 5.
             EXPECT_EQ(Element<std::uint16_t>(s.GetRawMeanFrame(), 0), 5);
             EXPECT_EQ(Element<std::uint16_t>(s.GetMaximum(), 0), 0);
         }},
        {"4-byte frames with bits 12: 4101 counts as 5",
         [] {
             CMeasureData s(4, 4, 1, 0);
             Configure(s, 4, 1, 2, 12);
             // 4101 is 4096 + 5, and 12 bits keep the values 0 to 4095, so masking leaves 5. The
             // raw sum is taken after the mask too.
             Frame<std::uint32_t>(s, 0)[0] = 4101;
             s.AddFrame(0, -1);
             EXPECT_EQ(Element<std::uint32_t>(s.GetAverage(), 0), 5u);
             EXPECT_EQ(s.GetRawSum()[0], 5.0);
         }},
        {"averaging mode: GetFrame(5) is the raw mean frame, frame count 1",
         [] {
             CMeasureData s(2, 4, 8, 0);
             Configure(s, 2, 2, 1);
             s.SetAveraging(1);
             for (int i = 0; i < 3; ++i) s.AddFrame(i, -1);
             // In averaging mode the index is not looked at: 5, and even -7, give the one averaged
             // frame.
             EXPECT_EQ(s.GetFrame(5), s.GetRawMeanFrame());
             EXPECT_EQ(s.GetFrame(-7), s.GetRawMeanFrame());
             EXPECT_EQ(s.GetFrameCount(), 1);
             EXPECT_EQ(s.GetValidFrameCount(), 1);
             // GetStoredFrame and GetStoredFrameCount bypass averaging and show the window itself:
             // eight entries, the last holding frame 2, the one added last.
             EXPECT_EQ(s.GetStoredFrame(7), Frame<void>(s, 2));
             EXPECT_EQ(s.GetStoredFrameCount(), 8);
         }},
        {"RemoveFrames(k) keeps the entry count and moves an empty entry to the front",
         [] {
             CMeasureData s(2, 4, 3, 0);
             for (int i = 0; i < 3; ++i) s.AddFrame(i, -1);
             // The entries are frames 0, 1, 2; taking out entry 1 shifts frame 0 up and leaves
             // null, frame 0, frame 2. The newest frame therefore stays at the end, where
             // GetFrame(-1) looks.
             ASSERT_EQ(s.RemoveFrames(1), 1);
             EXPECT_EQ(s.GetStoredFrameCount(), 3);
             EXPECT_EQ(s.GetFrame(0), nullptr);
             EXPECT_EQ(s.GetFrame(1), Frame<void>(s, 0));
             EXPECT_EQ(s.GetFrame(2), Frame<void>(s, 2));
             EXPECT_EQ(s.RemoveFrames(3), 1);  // outside: nothing
             EXPECT_EQ(s.GetValidFrameCount(), 2);
             s.RemoveFrames(-1);
             EXPECT_EQ(s.GetStoredFrameCount(), 3);
             EXPECT_EQ(s.GetValidFrameCount(), 0);
         }},
        {"CMeasureArray::GetAt outside the entries is null",
         [] {
             CMeasureArray a;
             int x = 0;
             // Add returns the index of the new entry, so 0 means success here, unlike SetSize,
             // where 0 is a failure.
             ASSERT_EQ(a.Add(&x), 0);
             EXPECT_EQ(a.GetAt(0), &x);
             EXPECT_EQ(a.GetAt(-1), nullptr);
             EXPECT_EQ(a.GetAt(1), nullptr);
             EXPECT_EQ(a.SetSize(-1), 0);
             ASSERT_EQ(a.SetSize(3), 1);
             EXPECT_EQ(a.GetCapacity(), 3);  // exact growth
             // Entry 2 is filled before shrinking so that growing back within the same capacity
             // would reveal the old pointer if it were not cleared.
             a.SetAt(2, &x);
             ASSERT_EQ(a.SetSize(1), 1);
             ASSERT_EQ(a.SetSize(3), 1);  // re-exposed entries are empty
             EXPECT_EQ(a.GetAt(2), nullptr);
             EXPECT_EQ(a.GetCapacity(), 3);
             a.InsertAt(99, nullptr);  // past the end: appended
             EXPECT_EQ(a.GetSize(), 4);
             // A count that runs past the end is cut off there: of four entries only the first
             // remains.
             a.RemoveAt(1, 10);
             EXPECT_EQ(a.GetSize(), 1);
             EXPECT_EQ(a.GetAt(0), &x);
         }},
        {"SetDarkData(p, 2, 0) gives 0 and leaves no dark data",
         [] {
             CMeasureData s(2, 4, 1, 0);
             const std::uint16_t dark[2] = {1, 2};
             ASSERT_EQ(s.SetDarkData(dark, 2, 2), 1);
             s.SetDarkFlag(1);
             // A refused call also discards the data set before and clears the flag, so no later
             // computation subtracts an outdated dark frame.
             EXPECT_EQ(s.SetDarkData(dark, 2, 0), 0);
             EXPECT_EQ(s.GetDarkData(), nullptr);
             EXPECT_EQ(s.GetDarkFlag(), 0);
             EXPECT_EQ(s.SetDarkData(dark, 3, 2), 0);
             // Null with no elements is the way to clear the dark data and counts as success,
             // whereas an element size of 3 above is an error.
             EXPECT_EQ(s.SetDarkData(nullptr, 0, 0), 1);
         }},
        {"statistics mode 0 computes nothing; an element size other than the pixel size fails",
         [] {
             CMeasureData s(2, 4, 1, 0);
             Configure(s, 2, 2, 0);
             // Accumulate gives 0 for each setting that leaves nothing to compute; each is
             // restored before the next is tried, so every refusal has a single cause.
             EXPECT_EQ(s.Accumulate(), 0);
             s.SetStatMode(2);
             s.SetElementSize(4);
             EXPECT_EQ(s.Accumulate(), 0);
             s.SetElementSize(2);
             s.SetPixelCount(0);
             EXPECT_EQ(s.Accumulate(), 0);
             s.SetPixelCount(2);
             EXPECT_EQ(s.Accumulate(), 1);  // no frames: all zero, 1
         }},
        {"AddFrame refuses an index outside the block and works only with a block",
         [] {
             CMeasureData none;
             EXPECT_EQ(none.AddFrame(0, -1), 0);
             CMeasureData ptr(2, 4, 3, 0);
             // Valid indexes are 0 to 2 for three frames. In copy mode only 0 is valid, however
             // long the window is, because the block holds just the staging frame.
             EXPECT_EQ(ptr.AddFrame(3, -1), 0);
             EXPECT_EQ(ptr.AddFrame(-1, -1), 0);
             CMeasureData copy(2, 4, 3, 1);
             EXPECT_EQ(copy.AddFrame(1, -1), 0);
             EXPECT_EQ(copy.AddFrame(0, -1), 1);
         }},
        {"Free empties the store and zeroes the owner's geometry fields",
         [] {
             CMeasureData s(2, 4, 3, 0);
             Configure(s, 2, 2, 2);
             s.SetAveraging(1);
             s.AddFrame(0, -1);
             // Mode, averaging and pixel count go back to zero along with the memory, so a store
             // that is created again has to be configured again.
             EXPECT_EQ(s.Free(), 1);
             EXPECT_EQ(s.GetFrameBlock(), nullptr);
             EXPECT_EQ(s.GetStoredFrameCount(), 0);
             EXPECT_EQ(s.GetStatMode(), 0);
             EXPECT_EQ(s.GetAveraging(), 0);
             EXPECT_EQ(s.GetPixelCount(), 0u);
             EXPECT_EQ(s.GetFrame(-1), nullptr);
         }},
        {"Create refuses a bad geometry",
         [] {
             CMeasureData s;
             // 6 bytes are two whole elements of 3, so this is refused for the element size alone.
             EXPECT_EQ(s.Create(3, 6, 1, 0, plat::BlockFill::Whole), 0);
             EXPECT_EQ(s.Create(2, 5, 1, 0, plat::BlockFill::Whole), 0);  // not whole pixels
             EXPECT_EQ(s.Create(2, 4, 0, 0, plat::BlockFill::Whole), 0);
             EXPECT_EQ(s.Create(2, 0, 1, 0, plat::BlockFill::Whole), 0);
             EXPECT_EQ(s.GetFrameBlock(), nullptr);
             // The same store accepts a good geometry after four refusals: a failed Create leaves
             // it usable.
             EXPECT_EQ(s.Create(2, 4, 1, 0, plat::BlockFill::Whole), 1);
         }},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An ASSERT that fails inside a check returns from that lambda only, so the remaining
        // cases still run.
        c.check();
    }
}

// Copy mode recycles: never more than F copies, the newest F frames in order; keep-newest holds
// only the newest. Leaks would show under the sanitizer build.
TEST(MeasureData, CopyModeHoldsAtMostFrameCountBlocks) {
    for (int keepNewest : {0, 1}) {
        SCOPED_TRACE(keepNewest);
        CMeasureData s(2, 4, 3, 1);
        s.SetKeepNewest(keepNewest);
        // Collects the addresses of all copies seen over ten additions; with the buffers reused
        // there are no more than three of them.
        std::set<void*> blocks;
        for (std::uint16_t k = 1; k <= 10; ++k) {
            // The caller writes into the staging frame, and AddFrame copies from there. The next
            // round overwrites the staging frame, so entries that pointed to it would all show the
            // same number.
            Frame<std::uint16_t>(s, 0)[0] = k;
            ASSERT_EQ(s.AddFrame(0, -1), 1);
            for (int i = 0; i < 3; ++i)
                if (s.GetFrame(i) != nullptr) blocks.insert(s.GetFrame(i));
        }
        if (keepNewest) {
            EXPECT_EQ(s.GetValidFrameCount(), 1);
            EXPECT_EQ(Element<std::uint16_t>(s.GetFrame(-1), 0), 10);
        } else {
            EXPECT_EQ(s.GetValidFrameCount(), 3);
            EXPECT_LE(blocks.size(), 3u);  // recycled, not one per frame
            // After the values 1 to 10 the three entries hold 8, 9 and 10, oldest first.
            for (int i = 0; i < 3; ++i) EXPECT_EQ(Element<std::uint16_t>(s.GetFrame(i), 0), 8 + i);
        }
        EXPECT_NE(s.GetFrame(-1), s.GetFrameBlock());  // copies, not the staging frame
    }
}

TEST(MeasureData, CopyModeInsertAtFrontDropsTheCopyWithoutLeaking) {
    CMeasureData s(2, 4, 2, 1);
    ASSERT_EQ(s.AddFrame(0, 0), 1);  // inserted at 0, then dropped as the oldest
    EXPECT_EQ(s.GetValidFrameCount(), 0);
    ASSERT_EQ(s.AddFrame(0, -1), 1);
    ASSERT_EQ(s.AddFrame(0, -1), 1);
    Frame<std::uint16_t>(s, 0)[0] = 77;
    // The position counts before the oldest copy is dropped: with entries A and B the new copy N
    // goes in as A, N, B, and without A it ends up at index 0, where the 77 is read below.
    ASSERT_EQ(s.AddFrame(0, 1), 1);  // recycles the oldest into position 1
    EXPECT_EQ(s.GetValidFrameCount(), 2);
    EXPECT_EQ(Element<std::uint16_t>(s.GetFrame(0), 0), 77);
}

// ----------------------------------------------------------------------------------------------
// Statistics against the store's algorithm written out plainly, pixel by pixel.

struct Reference {
    // The sums and means come in two kinds, with the dark subtracted and raw; sd is built on the
    // subtracted values.
    std::vector<double> rawSum, darkSum, mean, rawMean, sd;
    // Kept in 32 bits for each pixel type, so one struct serves all instantiations; the values are
    // cut to T when they are stored.
    std::vector<std::uint32_t> ave, max, min, pp, rawFrame;
};

// Computes the statistics in two passes, since the deviations need the finished mean. Null entries
// are skipped and do not count in n; without a single frame all results stay zero. Mode 2 adds
// maximum, minimum, peak-to-peak and SD, which are zero in the other mode.
template <class T>
Reference ReferenceStats(const std::vector<const T*>& entries, std::size_t pixels, int mode,
                         std::uint32_t mask, const std::uint16_t* dark, std::size_t darkCount) {
    Reference r;
    r.rawSum.assign(pixels, 0);
    r.darkSum.assign(pixels, 0);
    r.mean.assign(pixels, 0);
    r.rawMean.assign(pixels, 0);
    r.sd.assign(pixels, 0);
    r.ave.assign(pixels, 0);
    r.max.assign(pixels, 0);
    r.min.assign(pixels, 0);
    r.pp.assign(pixels, 0);
    r.rawFrame.assign(pixels, 0);
    auto value = [&](const T* f, std::size_t j) {
        std::uint32_t v = f[j];
        // The bit mask concerns 4-byte pixels only; narrower ones are used as they are.
        if (sizeof(T) == 4) v &= mask;
        return v;
    };
    auto subtracted = [&](std::uint32_t v, std::size_t j) {
        // Pixels past the end of the dark data keep their value.
        if (dark == nullptr || j >= darkCount) return v;
        // The dark value is cut to the pixel type before the comparison: for 1-byte pixels a dark
        // of 300 acts as 300 - 256 = 44.
        const std::uint32_t d = static_cast<T>(dark[j]);
        return d > v ? 0u : v - d;
    };
    int n = 0;
    for (const T* f : entries) {
        if (f == nullptr) continue;
        for (std::size_t j = 0; j < pixels; ++j) {
            std::uint32_t v = value(f, j);
            r.rawSum[j] += v;
            v = subtracted(v, j);
            r.darkSum[j] += v;
            if (mode == 2) {
                // n counts the frames used so far, not the entries passed, so the first held frame
                // seeds both extremes even when empty entries precede it. Starting from the
                // initial 0 instead would pin the minimum at 0.
                if (n == 0) {
                    r.max[j] = r.min[j] = v;
                } else {
                    if (v > r.max[j]) r.max[j] = v;
                    if (v < r.min[j]) r.min[j] = v;
                }
                r.pp[j] = static_cast<T>(r.max[j] - r.min[j]);
            }
        }
        ++n;
    }
    if (n == 0) return r;
    for (std::size_t j = 0; j < pixels; ++j) {
        r.mean[j] = r.darkSum[j] / n;
        r.rawMean[j] = r.rawSum[j] / n;
        // The conversion truncates, it does not round: a mean of 12.7 gives 12.
        r.ave[j] = static_cast<T>(r.mean[j]);
        r.rawFrame[j] = static_cast<T>(r.rawMean[j]);
    }
    if (mode != 2) return r;
    for (std::size_t j = 0; j < pixels; ++j) {
        double s = 0;
        for (const T* f : entries) {
            if (f == nullptr) continue;
            // The mean is a double, so the unsigned value is converted before the subtraction and
            // values below the mean give a proper negative difference.
            const double d = subtracted(value(f, j), j) - r.mean[j];
            s += d * d;
        }
        // A single frame has no spread; the test for n > 1 avoids 0 / 0.
        r.sd[j] = n > 1 ? std::sqrt(s / (n - 1)) : 0.0;
    }
    return r;
}

void ExpectNear(double expected, double actual, const char* what, std::size_t j) {
    // Relative above 1 and absolute below: for 30000 the allowance is 3e-8, for 0 it is 1e-12.
    const double tolerance = 1e-12 * std::max(1.0, std::fabs(expected));
    ASSERT_NEAR(expected, actual, tolerance) << what << " at pixel " << j;
}

// Runs one store through two computations, the first on full-scale frames and the second on random
// ones, and compares the second with ReferenceStats. It needs at least two frames, as frame 0 is
// not added the second time, and more than three pixels, as the dark data is three shorter than
// the frame.
template <class T>
void CompareWithReference(int mode, bool withDark, unsigned frames, unsigned pixels, int bits,
                          std::mt19937& rng) {
    CMeasureData s(sizeof(T), pixels * sizeof(T), static_cast<int>(frames), 0);
    ASSERT_NE(s.GetFrameBlock(), nullptr);
    Configure(s, sizeof(T), pixels, 0, bits);  // frames added without statistics
    const std::uint32_t top = sizeof(T) == 1 ? 0xFFu : sizeof(T) == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    // The distribution draws 32-bit numbers for each T, because the standard does not provide it
    // for 8-bit types; top keeps them within the pixel's range.
    std::uniform_int_distribution<std::uint32_t> value(0, top);
    // The statistics of full-scale frames first: the second computation must not keep any of
    // them (a maximum, a sum).
    for (unsigned f = 0; f < frames; ++f)
        for (unsigned j = 0; j < pixels; ++j)
            Frame<T>(s, static_cast<int>(f))[j] = static_cast<T>(top);
    for (unsigned f = 0; f < frames; ++f) s.AddFrame(static_cast<int>(f), -1);
    s.SetStatMode(2);
    ASSERT_EQ(s.Accumulate(), 1);
    s.RemoveFrames(-1);
    // Back to mode 0, so that the additions below compute nothing and the only new results come
    // from the explicit Accumulate(mode).
    s.SetStatMode(0);
    for (unsigned f = 0; f < frames; ++f)
        for (unsigned j = 0; j < pixels; ++j)
            Frame<T>(s, static_cast<int>(f))[j] = static_cast<T>(value(rng));
    // Darks shorter than the frame leave the last pixels unsubtracted.
    std::vector<std::uint16_t> dark(pixels - 3);
    // The ranges reach beyond what is comfortable: up to 300 for 1-byte pixels, so that the cut to
    // the pixel type matters, and up to 40000 for the others, so that many 2-byte pixels clamp to
    // 0.
    std::uniform_int_distribution<int> darkValue(0, sizeof(T) == 1 ? 300 : 40000);
    for (auto& d : dark) d = static_cast<std::uint16_t>(darkValue(rng));
    if (withDark) {
        // Dark values are 2 bytes wide whatever the pixel size of the frames.
        ASSERT_EQ(s.SetDarkData(dark.data(), 2, static_cast<unsigned>(dark.size())), 1);
        s.SetDarkFlag(1);
    }
    // Frames 1..frames-1 added: entry 0 stays empty.
    for (unsigned f = 1; f < frames; ++f) ASSERT_EQ(s.AddFrame(static_cast<int>(f), -1), 1);
    // The mode of the call; the store's own stays 0.
    ASSERT_EQ(s.Accumulate(mode), 1);
    EXPECT_EQ(s.GetStatMode(), 0);
    std::vector<const T*> entries;
    for (unsigned i = 0; i < frames; ++i)
        entries.push_back(static_cast<const T*>(s.GetFrame(static_cast<int>(i))));
    // The 12-bit run is the only one that masks; the 4-byte run with bits 0 expects its values
    // whole.
    const std::uint32_t mask = bits == 12 ? 0xFFFu : 0xFFFFFFFFu;
    const Reference r = ReferenceStats<T>(entries, pixels, mode, mask,
                                          withDark ? dark.data() : nullptr, dark.size());
    for (std::size_t j = 0; j < pixels; ++j) {
        // Sums of integers this small are exact in a double in whatever order they are added, so
        // equality is demanded. An ASSERT ends the comparison at the first wrong pixel instead of
        // reporting thousands.
        ASSERT_EQ(s.GetRawSum()[j], r.rawSum[j]) << j;
        ASSERT_EQ(s.GetDarkSum()[j], r.darkSum[j]) << j;
        ASSERT_EQ(Element<T>(s.GetAverage(), j), r.ave[j]) << j;
        ASSERT_EQ(Element<T>(s.GetRawMeanFrame(), j), r.rawFrame[j]) << j;
        ASSERT_EQ(Element<T>(s.GetMaximum(), j), r.max[j]) << j;
        ASSERT_EQ(Element<T>(s.GetMinimum(), j), r.min[j]) << j;
        ASSERT_EQ(Element<T>(s.GetPeakToPeak(), j), r.pp[j]) << j;
        // Division and summed squares do round, and a vector kernel may add in another order than
        // the reference, hence the tolerance.
        ExpectNear(r.mean[j], s.GetMean()[j], "mean", j);
        ExpectNear(r.rawMean[j], s.GetRawMean()[j], "raw mean", j);
        ExpectNear(r.sd[j], s.GetStdDev()[j], "SD", j);
        ExpectNear(r.sd[j], s.GetStdDevCopy()[j], "SD copy", j);
    }
}

TEST(MeasureData, AccumulateEqualsReferenceLoop) {
    // A fixed seed makes a failure repeatable; the one generator runs on through all combinations,
    // so each gets different data.
    std::mt19937 rng(1234);
    for (const plat::VectorPath path : plat::KernelPaths()) {
        // Caps the kernels at this path, so each path the machine offers is checked against the
        // same plain loop.
        plat::LimitKernelPath(path);
        for (int mode : {1, 2}) {
            for (bool dark : {false, true}) {
                SCOPED_TRACE(testing::Message() << "path " << plat::VectorPathName(path) << " mode "
                                                << mode << " dark " << dark);
                // Pixel counts that are not whole tiles; many frames make small tiles.
                CompareWithReference<std::uint8_t>(mode, dark, 4, 1000, 8, rng);
                CompareWithReference<std::uint16_t>(mode, dark, 7, 5003, 16, rng);
                CompareWithReference<std::uint16_t>(mode, dark, 300, 700, 16, rng);
                CompareWithReference<std::uint32_t>(mode, dark, 5, 999, 12, rng);
                CompareWithReference<std::uint32_t>(mode, dark, 3, 257, 0, rng);
                // Two frames leave just one added, which covers an SD of 0 in each kernel.
                CompareWithReference<std::uint16_t>(mode, dark, 2, 40, 16, rng);
            }
        }
    }
    // The cap is not tied to a store and would carry over into later tests, so it is raised again
    // here. A failed ASSERT in the comparison returns only from that function, so this line is
    // still reached.
    plat::LimitKernelPath(plat::VectorPath::Avx512);
}

// A pixel count beyond the frame (an extracted area read with the full format's count) never
// reads past a copy.
TEST(MeasureData, PixelCountBeyondTheFrameReadsOnlyTheFrame) {
    // A frame has 8 bytes, four pixels, while the count set below is 1000; the computation has to
    // stop at the smaller of the two.
    CMeasureData s(2, 8, 2, 1);
    Configure(s, 2, 1000, 2);
    for (std::uint16_t k = 0; k < 4; ++k) {
        Frame<std::uint16_t>(s, 0)[3] = k;
        ASSERT_EQ(s.AddFrame(0, -1), 1);
    }
    // Pixel 3 is the last one in the frame. The window of two holds the copies with 2 and 3, so
    // its mean is 2.5.
    EXPECT_DOUBLE_EQ(s.GetMean()[3], 2.5);
}

TEST(MeasureData, FailedAllocationGivesZeroAndLeaksNothing) {
    // A request that reaches the limit already fails: two frames of 512 KiB make exactly 1 MiB.
    // The copy store further down asks for four frames but allocates one staging frame of 512 KiB,
    // which passes.
    plat::SetMappedBlockLimit(1 << 20);
    {
        CMeasureData s(2, 1 << 19, 2, 0);  // a 1 MiB block
        EXPECT_EQ(s.GetFrameBlock(), nullptr);
        EXPECT_EQ(s.Create(2, 1 << 19, 2, 0, plat::BlockFill::Whole), 0);
        EXPECT_EQ(s.GetStoredFrameCount(), 0);
        EXPECT_EQ(s.AddFrame(0, -1), 0);
        EXPECT_EQ(s.Create(2, 1 << 19, 4, 1, plat::BlockFill::Whole),
                  1);  // copy mode: one staging frame
    }
    // 0 removes the limit; later tests map larger blocks.
    plat::SetMappedBlockLimit(0);
    // Each array in turn, the raw mean frame and the raw sum included.
    for (int k = 0; k < 11; ++k) {
        SCOPED_TRACE(k);
        CMeasureData s;
        CVornAPLDocTestAccess::FailStoreArrayAllocationAfter(k);
        EXPECT_EQ(s.Create(2, 64, 3, 0, plat::BlockFill::Whole), 0);
        // Switched off right after the call, so that neither the next round nor another test
        // inherits the failure.
        CVornAPLDocTestAccess::FailStoreArrayAllocationAfter(-1);
        EXPECT_EQ(s.GetFrameBlock(), nullptr);
        EXPECT_EQ(s.GetAverage(), nullptr);
        EXPECT_EQ(s.GetRawSum(), nullptr);
        EXPECT_EQ(s.GetRawMeanFrame(), nullptr);
        // Mode, element size and pixel count are all valid for 64-byte frames (32 pixels of 2
        // bytes), so the 0 from Accumulate comes from the missing arrays.
        s.SetStatMode(2);
        s.SetElementSize(2);
        s.SetPixelCount(32);
        EXPECT_EQ(s.Accumulate(), 0);
    }
}

// Arrays large enough to be mapped blocks of their own hold every pixel's statistics; under the
// address sanitizer the bytes after each array's end in its last page are poisoned while the
// store holds it, and usable again once it is freed (the pages go back to the system).
TEST(MeasureData, MappedArraysHoldEveryPixelAndGuardTheirEnd) {
    // The odd count keeps the arrays from ending on a page boundary: 300002 bytes leave 994 in the
    // last 4 KB page, so there is a rest of the page to poison.
    constexpr unsigned kPixels = 150001;  // 2-byte arrays of 300002 bytes, doubles of 1.2 MB
    CMeasureData s(2, kPixels * 2, 2, 0, plat::BlockFill::Whole);
    ASSERT_NE(s.GetFrameBlock(), nullptr);
    for (unsigned j = 0; j < kPixels; ++j) {
        Frame<std::uint16_t>(s, 0)[j] = static_cast<std::uint16_t>(j % 1000);
        // Frame 1 is frame 0 plus 10 at each pixel, so mean, maximum and peak-to-peak follow from
        // the lower value alone: 0 and 10 give 5, 10 and 10.
        Frame<std::uint16_t>(s, 1)[j] = static_cast<std::uint16_t>(j % 1000 + 10);
    }
    ASSERT_EQ(s.AddAllFrames(), 1);
    Configure(s, 2, kPixels, 2);
    ASSERT_EQ(s.Accumulate(), 1);
    for (const unsigned j : {0u, kPixels / 2, kPixels - 1}) {
        SCOPED_TRACE(j);
        const auto low = static_cast<std::uint16_t>(j % 1000);
        EXPECT_EQ(Element<std::uint16_t>(s.GetAverage(), j), low + 5);
        EXPECT_EQ(Element<std::uint16_t>(s.GetMaximum(), j), low + 10);
        EXPECT_EQ(Element<std::uint16_t>(s.GetMinimum(), j), low);
        EXPECT_EQ(Element<std::uint16_t>(s.GetPeakToPeak(), j), 10);
        EXPECT_DOUBLE_EQ(s.GetMean()[j], low + 5.0);
    }
#ifdef MEASUREDATA_TEST_ASAN
    // Each array with the size of its elements, 2 bytes for pixel types and 8 for doubles, from
    // which its end is worked out.
    const std::pair<const void*, std::size_t> arrays[] = {
        {s.GetAverage(), 2},    {s.GetMaximum(), 2},      {s.GetMinimum(), 2},
        {s.GetPeakToPeak(), 2}, {s.GetRawMeanFrame(), 2}, {s.GetStdDev(), 8},
        {s.GetStdDevCopy(), 8}, {s.GetDarkSum(), 8},      {s.GetRawSum(), 8},
        {s.GetMean(), 8},       {s.GetRawMean(), 8}};
    std::vector<const char*> ends;
    for (const auto& [array, size] : arrays) {
        const char* end = static_cast<const char*>(array) + kPixels * size;
        // The last byte must be accessible and the one after it poisoned, which places the guard
        // exactly at the end. The call asks the sanitizer about the address without reading the
        // memory.
        EXPECT_FALSE(__asan_address_is_poisoned(end - 1));
        EXPECT_TRUE(__asan_address_is_poisoned(end));
        // Remembered here because the store no longer gives out the arrays once it is freed.
        ends.push_back(end);
    }
    s.Free();
    // Poison left behind would make the sanitizer report an error in whatever is mapped at these
    // addresses next.
    for (const char* end : ends) EXPECT_FALSE(__asan_address_is_poisoned(end));
#endif
}

}  // namespace

namespace {

// Mind the order of the numbers: a hold is left, right, row, while a span is left, top, right,
// bottom. All bounds are inclusive.
struct HeldCase {
    const char* name;
    unsigned int elementSize;
    std::vector<std::array<std::size_t, 3>> holds;  // left, right, row
    std::vector<HeldSpan> spans;                    // left, top, right, bottom
};

}  // namespace

// The rows a frame holds: a row's values closer than a 4 KB page join one span, rows next to
// each other with the same columns one band; a row widened inside a band leaves it, the rows
// above and below keeping their columns; a row filled again rejoins its band.
TEST(MeasureData, HeldRowsJoinValuesWithinAPageAndRowsOfTheSameColumns) {
    // The distance is measured in bytes. With 2-byte values, columns 3000 and 5000 are 4000 bytes
    // apart and join, while 0 and 3000 are 6000 apart and do not. Exactly 4096 still joins, as the
    // 1-byte case with 0, 4096 and 8192 shows: no whole page lies between the two values.
    const HeldCase cases[] = {
        {"first and last pixel of a 2048 x 20 area",
         2,
         {{0, 0, 0}, {2047, 2047, 19}},
         {{0, 0, 0, 0}, {2047, 19, 2047, 19}}},
        {"a column down every row (a Y profile)",
         2,
         {{5, 5, 0}, {5, 5, 1}, {5, 5, 2}, {5, 5, 3}},
         {{5, 0, 5, 3}}},
        {"a column given bottom up, and a row right to left",
         2,
         {{5, 5, 3}, {5, 5, 2}, {5, 5, 1}, {5, 5, 0}, {9, 9, 7}, {8, 8, 7}, {7, 7, 7}},
         {{5, 0, 5, 3}, {7, 7, 9, 7}}},
        {"rows filled value by value",
         4,
         {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {0, 0, 1}, {1, 1, 1}, {2, 2, 1}},
         {{0, 0, 2, 1}}},
        {"values a page apart stay apart, closer ones join (2-byte values)",
         2,
         {{0, 0, 0}, {3000, 3000, 0}, {5000, 5000, 0}, {1, 1, 0}},
         {{0, 0, 1, 0}, {3000, 0, 5000, 0}}},
        {"a value between two spans joins them (1-byte values)",
         1,
         {{0, 0, 0}, {8192, 8192, 0}, {4096, 4096, 0}},
         {{0, 0, 8192, 0}}},
        {"a row widened inside a band leaves it",
         2,
         {{0, 9, 0}, {0, 9, 1}, {0, 9, 2}, {30, 30, 1}},
         {{0, 0, 9, 0}, {0, 1, 30, 1}, {0, 2, 9, 2}}},
        {"the rows below and above a band join it as they reach its columns",
         2,
         {{0, 9, 1}, {0, 3, 2}, {4, 9, 2}, {0, 9, 0}},
         {{0, 0, 9, 2}}},
        {"two spans in each of two rows make one band",
         2,
         {{0, 0, 0}, {3000, 3000, 0}, {0, 0, 1}, {3000, 3000, 1}},
         {{0, 0, 0, 1}, {3000, 0, 3000, 1}}},
        {"rows and columns past 65535 are left out", 2, {{70000, 70000, 0}, {0, 0, 70000}}, {}},
    };
    for (const HeldCase& c : cases) {
        SCOPED_TRACE(c.name);
        HeldRows held;
        for (const auto& h : c.holds) held.Hold(h[0], h[1], h[2], c.elementSize);
        // The comparison includes the order: bands from top to bottom, and within a band spans
        // from left to right, whatever order the rows were held in.
        EXPECT_EQ(held.Spans(), c.spans);
    }
}

// Values held at random, the spans read now and then between the holds (as a value set into a
// frame read before holds it): every value lies in exactly one span, every column of a span lies
// less than a page from a held value of its row (so that reading a span touches no page
// without one), and bands of rows are disjoint and in order.
TEST(MeasureData, HeldRowsCoverEveryValueAndNoPageWithoutOne) {
    std::mt19937 random(90);
    for (const unsigned int size : {1u, 2u, 4u}) {
        SCOPED_TRACE(size);
        // The joining distance in columns: a page holds half as many 2-byte values as 1-byte ones.
        const std::size_t join = HeldRows::kHeldJoinBytes / size;
        HeldRows held;
        std::set<std::pair<std::size_t, std::size_t>> values;  // row, column
        for (int i = 0; i < 1500; ++i) {
            const std::size_t y = random() % 40, x = random() % 20000;
            // About one hold in eight is a run of up to 1500 columns, the others are single
            // values. Columns stay below 21500 and rows below 40, well under the 65535 past which
            // holds are left out.
            const std::size_t run = random() % 8 == 0 ? random() % 1500 : 0;
            held.Hold(x, x + run, y, size);
            // A set, because holds may overlap and a value held twice must still count once.
            for (std::size_t k = x; k <= x + run; ++k) values.insert({y, k});
            if (i % 250 == 0) {
                EXPECT_FALSE(held.Spans().empty());
            }
        }
        const auto& spans = held.Spans();
        for (std::size_t i = 1; i < spans.size(); ++i) {
            const HeldSpan &a = spans[i - 1], &b = spans[i];
            // Neighbours with the same top belong to one band: they must end at the same row and
            // be further apart than the joining distance, or they should have been one span.
            if (a.top == b.top) {
                EXPECT_EQ(a.bottom, b.bottom);
                EXPECT_LT(a.right + join, b.left) << "spans of a band join";
            } else {
                EXPECT_LT(a.bottom, b.top) << "bands overlap";
            }
        }
        for (const HeldSpan& s : spans)
            for (std::size_t y = s.top; y <= s.bottom; ++y) {
                std::size_t last = s.left;  // a held column of the row
                // Both ends of a span are held values in every row of its band, so a span is never
                // wider than its data.
                ASSERT_TRUE(values.count({y, s.left}) && values.count({y, s.right}));
                for (std::size_t x = s.left; x <= s.right; ++x) {
                    if (!values.count({y, x})) continue;
                    // Walks from one held column to the next. As the right end is itself held,
                    // this also covers the stretch up to the end of the span.
                    ASSERT_LE(x - last, join) << "a page without a value, row " << y;
                    last = x;
                }
            }
        for (const auto& [y, x] : values) {
            const auto n = std::count_if(spans.begin(), spans.end(), [&](const HeldSpan& s) {
                return s.top <= y && y <= s.bottom && s.left <= x && x <= s.right;
            });
            // 0 would mean a value was lost, 2 that spans overlap and it would be read twice.
            ASSERT_EQ(n, 1) << "row " << y << ", column " << x;
        }
    }
}
