// The binary measurement file: the byte layout of two small files, round trips, refusals that
// leave the document unchanged, and saves that fail without touching the old file.
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <iterator>

#include "file_fixture.h"
#include "page_flags.h"

namespace {

// Copies the four bytes out with memcpy because a field may lie at an offset that is not aligned
// for its type. The value is taken in the host's byte order, and `at + 4` must lie inside `b`:
// nothing here checks it, so the tests assert the file's size before they read fields.
std::int32_t I32(const std::string& b, std::size_t at) {
    std::int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
// The line tests need the unaligned copy: with three pixels the SD array starts at 544 + 12 + 6 =
// 562, which is no multiple of 8.
double F64(const std::string& b, std::size_t at) {
    double v = 0;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}
float F32(const std::string& b, std::size_t at) {
    float v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
std::uint16_t U16(const std::string& b, std::size_t at) {
    std::uint16_t v = 0;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

// Builds the two kinds of measurement that the tests save: an area with a dark frame and a line
// with statistics. Both builders also set the scanning mode in the application settings, which the
// documents of a test share, so a test that wants another mode has to set it after calling them.
class BinaryFileTest : public FileTest {
protected:
    // A 4 x 3 area measurement of two frames with a dark frame.
    void MakeAreaDoc() {
        // The first argument is the measure mode, 2 for an area and 1 for a line; it is the value
        // the layout tests find at offset 28.
        m_fdoc->SetFormat(2, 4, 3, 12, 2);
        std::vector<std::uint32_t> f0(12), f1(12);
        for (int i = 0; i < 12; ++i) {
            // The frames count up from 100 and 200 and the dark frame from 1, so a value read from
            // the wrong frame or shifted by a pixel does not match what the test expects.
            f0[i] = static_cast<std::uint32_t>(100 + i);
            f1[i] = static_cast<std::uint32_t>(200 + i);
        }
        m_fdoc->MakeStore({f0, f1});
        std::vector<std::uint16_t> dark(12);
        for (int i = 0; i < 12; ++i) dark[i] = static_cast<std::uint16_t>(i + 1);
        m_fdoc->SetDark(dark, 1);
        m_fdoc->Slot(0).cursorX = 2;
        m_fdoc->Slot(0).cursorY = 1;
        // The ROI differs from the full measure area (0, 0, 3, 2) in its left edge only, which is
        // enough to tell the two rectangles apart in the file.
        m_fdoc->Slot(0).roi = DocRect{1, 0, 3, 2};
        m_fdoc->Slot(0).rotateType = 3;
        m_fdoc->Slot(0).reverseType = 2;
        m_doc->SetImageScale(1, 2.5, "mV", 0);
        m_doc->SetImageMarks(1, 0, 0);
        m_doc->SetXAxisScale(GRAPH_SINGLE_LINE, 2, 1.0, 9.0, 0.5, "um", 0);
        m_doc->SetXAxisScale(GRAPH_MULTI_LINE, 0, 11.0, 19.0, 1.5, "ML", 0);
        // Each graph gets start values of its own (11, 22, 33), and multi Y is set before multi X
        // although the file stores X first, so a writer that mixed up the blocks would fail the
        // layout test.
        m_doc->SetXAxisScale(GRAPH_MULTI_Y, 0, 33.0, 39.0, 1.0, "MY", 0);
        m_doc->SetXAxisScale(GRAPH_MULTI_X, 0, 22.0, 29.0, 1.0, "MX", 0);
        m_doc->SetGraphMarks(GRAPH_SINGLE_LINE, 0, 1, 1, 0);
        m_doc->SetGraphCalculation(GRAPH_MULTI_X, 0, 1, 0);
        m_app.settings.scanningMode = 2;
        // The settings hold the temperatures in the order A, C, H while the file has C, H, A;
        // three different values make a wrong order visible.
        m_app.operations.temperatures[0] = 21.5f;    // A
        m_app.operations.temperatures[1] = -40.25f;  // C
        m_app.operations.temperatures[2] = 30.0f;    // H
    }
    // A 5-pixel line measurement of three frames with statistics.
    void MakeLineDoc() {
        // Per pixel the three frames differ by 2, so pixel 0 has the values 1, 3, 5: mean 3, peak
        // to peak 4, maximum 5, minimum 1. Pixel p adds p to the mean, maximum and minimum and
        // leaves the spread alone.
        m_fdoc->SetFormat(1, 5, 1, 16, 2);
        CMeasureData* store =
            m_fdoc->MakeStore({{1, 2, 3, 4, 5}, {3, 4, 5, 6, 7}, {5, 6, 7, 8, 9}});
        store->SetStatMode(2);
        // The statistics arrays are filled from the stored frames here, after the mode is set; the
        // line file writes these arrays behind its frames.
        store->Accumulate();
        m_app.settings.scanningMode = 1;
    }
};

// Pins the layout as numbers, independent of the reader: a round trip alone would still pass if
// writer and reader moved a field together. A change that fails here makes existing files
// unreadable.
TEST_F(BinaryFileTest, AreaFileWithDarkFrameHasEveryFieldAtItsOffset) {
    MakeAreaDoc();
    const auto path = Path("area.bin");
    ASSERT_EQ(m_doc->SaveFile(path.string(), 1), 1) << m_doc->GetFileError();
    const std::string b = ReadFileBytes(path);
    // A fixed part of 544 bytes, two frames of 12 pixels x 2 bytes, the dark frame of 24 bytes and
    // three 4-byte temperatures: 628 bytes. It is an ASSERT because the reads below rely on the
    // length.
    ASSERT_EQ(b.size(), 544u + 2 * 24 + 24 + 12);
    EXPECT_EQ(b.substr(0, 4), "VORN");
    // Bytes 4 to 6 are the version 1.0.1, one number per byte; the refusal test changes bytes 5
    // and 6 to get versions that the reader turns down.
    EXPECT_EQ(b[4], 1);
    EXPECT_EQ(b[5], 0);
    EXPECT_EQ(b[6], 1);
    EXPECT_EQ(b[7], 0);
    // clang-format off
    const std::pair<std::size_t, std::int32_t> ints[] = {
        {8, 2},   {12, 4},       {16, 3},       {20, 12}, {24, 2},  {28, 2},  {32, 0},
        {36, 0},  {40, 0},       {44, 1},       {76, 1},  {80, 0},  {84, 1},   // image block
        {96, 2},  {96 + 84, 1},  {96 + 88, 1},                                 // single line
        {192, 0}, {288 + 84, 0}, {288 + 88, 1},                                // multi line, X
        {480, 0}, {484, 2},      {488, 0},      {492, 0}, {496, 3}, {500, 2},  // count, area
        {504, 2}, {508, 1},      {512, 1},      {516, 0}, {520, 3}, {524, 2},  // cursor, ROI
        {528, 3}, {532, 2},      {536, 1},      {540, 1}};                     // turn, dark
    // clang-format on
    for (const auto& [at, v] : ints) EXPECT_EQ(I32(b, at), v) << "offset " << at;
    EXPECT_EQ(F64(b, 48), 2.5);
    // The unit field is 20 bytes wide and padded with zeros, so no leftover memory gets into the
    // file.
    EXPECT_EQ(b.substr(56, 20), std::string("mV") + std::string(18, '\0'));
    // The four graph blocks are 96 bytes each, from offset 96 to 480. Within a block the X scale
    // has its mode at 0, its three doubles at 8, 16 and 24 and its unit at 32.
    EXPECT_EQ(F64(b, 96 + 8), 1.0);
    EXPECT_EQ(F64(b, 96 + 16), 9.0);
    EXPECT_EQ(F64(b, 96 + 24), 0.5);
    EXPECT_EQ(b.substr(96 + 32, 3), std::string("um\0", 3));
    // The Y scale follows the 20-byte X unit, at 32 + 20 = 52. MakeAreaDoc leaves it alone, so
    // these are a new document's defaults: mode 0, factor 1.0, unit ADU.
    EXPECT_EQ(I32(b, 96 + 52), 0);
    EXPECT_EQ(F64(b, 96 + 56), 1.0);
    EXPECT_EQ(b.substr(96 + 64, 4), std::string("ADU\0", 4));
    // File order single, multi line, multi X, multi Y.
    EXPECT_EQ(F64(b, 192 + 8), 11.0);
    EXPECT_EQ(F64(b, 288 + 8), 22.0);
    EXPECT_EQ(F64(b, 384 + 8), 33.0);
    EXPECT_EQ(b.substr(288 + 32, 2), "MX");
    for (int i = 0; i < 12; ++i) {
        // The pixel data starts at 544, and each block follows the one before without padding: 544
        // + 24 = 568 for the second frame, 568 + 24 = 592 for the dark frame, 616 for the
        // temperatures.
        EXPECT_EQ(U16(b, 544 + 2 * i), 100 + i);
        EXPECT_EQ(U16(b, 568 + 2 * i), 200 + i);
        EXPECT_EQ(U16(b, 592 + 2 * i), i + 1);  // dark frame
    }
    EXPECT_EQ(F32(b, 616), -40.25f);  // C, H, A
    EXPECT_EQ(F32(b, 620), 30.0f);
    EXPECT_EQ(F32(b, 624), 21.5f);
}

TEST_F(BinaryFileTest, LineFileCarriesFramesThenAveSdPpMaxMin) {
    MakeLineDoc();
    m_fdoc->Slot(0).cursorY = 0;
    const auto path = Path("line.bin");
    ASSERT_EQ(m_doc->SaveFile(path.string(), 1), 1) << m_doc->GetFileError();
    const std::string b = ReadFileBytes(path);
    // 30 bytes of frames, four 16-bit arrays of 10 bytes, the SD array of 5 doubles and the
    // temperatures: 666 bytes. No dark frame was set, so the flag at 536 is 0 and no block is
    // written for it.
    ASSERT_EQ(b.size(), 544u + 3 * 10 + 4 * 10 + 5 * 8 + 12);
    EXPECT_EQ(I32(b, 28), 1);
    EXPECT_EQ(I32(b, 484), 3);
    EXPECT_EQ(I32(b, 536), 0);
    std::size_t at = 544 + 30;
    for (int p = 0; p < 5; ++p) EXPECT_EQ(U16(b, at + 2 * p), 3 + p) << "AVE";
    at += 10;
    // SD is compared exactly with the store's own array, since the doubles are copied and not
    // rounded to the pixel type.
    const double* sd = m_fdoc->Slot(0).store->GetStdDev();
    for (int p = 0; p < 5; ++p) EXPECT_EQ(F64(b, at + 8 * p), sd[p]) << "SD";
    // Guards against comparing zeros with zeros: the deviations -2, 0, 2 give 1.63 when divided by
    // n and 2 when divided by n - 1, both above 1.
    EXPECT_GT(sd[0], 1.0);
    at += 40;
    for (int p = 0; p < 5; ++p) EXPECT_EQ(U16(b, at + 2 * p), 4) << "PP";
    at += 10;
    for (int p = 0; p < 5; ++p) EXPECT_EQ(U16(b, at + 2 * p), 5 + p) << "MAX";
    at += 10;
    for (int p = 0; p < 5; ++p) EXPECT_EQ(U16(b, at + 2 * p), 1 + p) << "MIN";
}

TEST_F(BinaryFileTest, RoundTripRestoresFramesSettingsDarkAndTemperatures) {
    MakeAreaDoc();
    m_doc->SetXAxisScale(GRAPH_SINGLE_LINE, 1, 0, 3, 1, std::string(25, 'u'), 0);
    const auto path = Path("rt.bin");
    ASSERT_EQ(m_doc->SaveBinary(path.string()), 1);
    // Temperatures and scanning mode live in the shared application objects, so they are
    // overwritten after the save; otherwise the checks below would find the old values even if the
    // load restored nothing.
    m_app.operations.temperatures[0] = m_app.operations.temperatures[1] =
        m_app.operations.temperatures[2] = 0.0f;
    m_app.settings.scanningMode = 1;
    CFileTestDoc other;
    // Level correction is not part of the file. The target gets values of its own first, to show
    // that a load leaves them as they are.
    other.SetLevelCorrection(2, 10, 20, 1, 0);
    ASSERT_EQ(other.OpenFile(path.string(), 1), 1) << other.GetFileError();
    EXPECT_EQ(m_app.settings.scanningMode, 2);
    EXPECT_EQ(m_app.operations.temperatures[0], 21.5f);
    EXPECT_EQ(m_app.operations.temperatures[1], -40.25f);
    EXPECT_EQ(m_app.operations.temperatures[2], 30.0f);
    EXPECT_EQ(other.GetImageFormat().width, 4);
    EXPECT_EQ(other.GetImageFormat().bitsPerPixel, 12);
    const tagVIEW_SLOT_INFO& s = other.Slot(0);
    ASSERT_NE(s.store, nullptr);
    EXPECT_EQ(s.store->GetFrameCount(), 2);
    // Last pixel of the second frame: 200 + 11 = 211, so both the frame index and the frame length
    // must be right.
    EXPECT_EQ(static_cast<const std::uint16_t*>(s.store->GetFrame(1))[11], 211);
    EXPECT_EQ(s.store->GetPixelCount(), 12u);
    EXPECT_EQ(s.store->GetDarkFlag(), 1);
    EXPECT_EQ(s.cursorX, 2);
    EXPECT_EQ(s.roi, (DocRect{1, 0, 3, 2}));
    EXPECT_EQ(s.rotateType, 3);
    ASSERT_NE(other.GetDarkFrame(), nullptr);
    EXPECT_EQ(other.GetDarkFrame()[11], 12);
    EXPECT_EQ(other.IsDarkSubtraction(), 1);
    std::string unit;
    double start = 0;
    int mode = 0;
    other.GetXAxisScale(GRAPH_SINGLE_LINE, &mode, &start, nullptr, nullptr, &unit);
    EXPECT_EQ(unit, std::string(20, 'u'));  // cut to 20 characters, no terminator
    other.GetXAxisScale(GRAPH_MULTI_X, &mode, &start, nullptr, nullptr, &unit);
    EXPECT_EQ(start, 22.0);
    EXPECT_EQ(unit, "MX");
    int lineFlag = 0, pixelFlag = 0;
    other.GetGraphCalculation(GRAPH_MULTI_X, &lineFlag, &pixelFlag);
    EXPECT_EQ(lineFlag, 0);
    EXPECT_EQ(pixelFlag, 1);
    int lm = 0, lmin = 0, lmax = 0, lroi = 0;
    other.GetLevelCorrection(&lm, &lmin, &lmax, &lroi);  // not in the file
    EXPECT_EQ(lm, 2);
    EXPECT_EQ(lmax, 20);
}

TEST_F(BinaryFileTest, LineRoundTripKeepsStatisticsAndFillsTheMeans) {
    MakeLineDoc();
    // Changed after the measurement was built, so the loaded store's averaging value can be
    // checked against the current setting.
    m_app.settings.averagingFlag = 0;
    const auto path = Path("l.bin");
    ASSERT_EQ(m_doc->SaveBinary(path.string()), 1);
    CFileTestDoc other;
    ASSERT_EQ(other.LoadBinary(path.string()), 1) << other.GetFileError();
    const CMeasureData* st = other.Slot(0).store;
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->GetStatMode(), 2);
    EXPECT_EQ(st->GetAveraging(), 0);
    EXPECT_EQ(static_cast<const std::uint16_t*>(st->GetMaximum())[4], 9);
    // The file has AVE only as 16-bit values; the store's array of doubles must be filled on
    // loading. Pixel 2 has 3, 5 and 7, so its mean is 5.
    EXPECT_EQ(st->GetMean()[2], 5.0);
    EXPECT_EQ(st->GetStdDevCopy()[2], st->GetStdDev()[2]);
    EXPECT_GT(st->GetStdDev()[2], 1.0);
}

// Each reader maps what it fills for how it fills it, marked as /proc/self/smaps shows it: the
// binary reader's frames, statistics arrays and dark frame, which the file holds whole, in
// huge pages ("hg"); the text reader's, sized from the file's claims, never ("nh"), so that
// their memory bound holds whatever the system's huge-page setting.
TEST_F(BinaryFileTest, EachReaderMapsItsMemoryForHowItFillsIt) {
    if (!KernelOffersHugePages()) GTEST_SKIP() << "the kernel offers no transparent huge pages";
    // 256 x 128 = 32768 pixels, which makes each array of doubles 256 KiB. Smaller arrays might
    // not get a mapping of their own, and then there would be no flag to look at.
    constexpr int kW = 256, kH = 128;  // statistics arrays of doubles large enough to be mapped
    m_fdoc->SetFormat(2, kW, kH, 16, 2);
    std::vector<std::uint32_t> f0(kW * kH), f1(kW * kH);
    for (std::size_t i = 0; i < f0.size(); ++i) {
        f0[i] = static_cast<std::uint32_t>(i % 4000);
        f1[i] = static_cast<std::uint32_t>(i % 3000);
    }
    m_fdoc->MakeStore({f0, f1});
    m_fdoc->SetDark(std::vector<std::uint16_t>(kW * kH, 5), 1);
    struct Case {
        const char* name;
        bool text;
        const char* flag;
    };
    // Both passes save the same document and load it into a new one, so the expected flag depends
    // only on which reader did the work.
    for (const Case c : {Case{"binary", false, "hg"}, Case{"text", true, "nh"}}) {
        SCOPED_TRACE(c.name);
        const auto path = Path(c.text ? "marked.txt" : "marked.bin");
        ASSERT_EQ(c.text ? m_doc->SaveIniText(path.string()) : m_doc->SaveBinary(path.string()), 1);
        CFileTestDoc other;
        ASSERT_EQ(c.text ? other.LoadIniText(path.string()) : other.LoadBinary(path.string()), 1)
            << other.GetFileError();
        const CMeasureData* store = other.Slot(0).store;
        ASSERT_NE(store, nullptr);
        EXPECT_TRUE(HasMappingFlag(store->GetFrameBlock(), c.flag));
        ASSERT_NE(other.GetDarkFrame(), nullptr);
        EXPECT_TRUE(HasMappingFlag(other.GetDarkFrame(), c.flag));
        for (const void* array : {static_cast<const void*>(store->GetStdDev()),
                                  static_cast<const void*>(store->GetMean()),
                                  static_cast<const void*>(store->GetRawSum())})
            EXPECT_TRUE(HasMappingFlag(array, c.flag));
    }
}

TEST_F(BinaryFileTest, EmptyDocumentAndEmptyEntriesSaveZeros) {
    m_fdoc->SetFormat(2, 2, 2, 16, 2);
    const auto path = Path("empty.bin");
    ASSERT_EQ(m_doc->SaveBinary(path.string()), 1);
    std::string b = ReadFileBytes(path);
    // With no store and no dark frame only the fixed part and the temperatures remain: 544 + 12 =
    // 556 bytes.
    EXPECT_EQ(b.size(), 544u + 12);
    EXPECT_EQ(I32(b, 484), 0);
    CFileTestDoc other;
    other.SetFormat(2, 2, 2, 16, 2);
    // The target holds a frame beforehand, so the null store after loading shows that a file
    // without frames removes the old measurement.
    other.MakeStore({{1, 2, 3, 4}});
    ASSERT_EQ(other.LoadBinary(path.string()), 1);
    EXPECT_EQ(other.Slot(0).store, nullptr);

    // An aborted acquisition: the store has an empty entry.
    CMeasureData* store = m_fdoc->MakeStore({{1, 2, 3, 4}, {5, 6, 7, 8}});
    // The removed frame keeps its place in the count: the file still has 2 x 8 bytes of frames,
    // and the first 8 are zeros, so the later frame stays at its index.
    store->RemoveFrames(1);
    ASSERT_EQ(m_doc->SaveBinary(path.string()), 1);
    b = ReadFileBytes(path);
    ASSERT_EQ(b.size(), 544u + 16 + 12);
    EXPECT_EQ(b.substr(544, 8), std::string(8, '\0'));
}

TEST_F(BinaryFileTest, FromBufferWritesWholeFormatAndDefaultStatistics) {
    // A line of three pixels: one frame takes 6 bytes, and the two frames lie one after the other
    // in the buffer.
    m_fdoc->SetFormat(1, 3, 1, 16, 2);
    m_app.settings.scanningMode = 1;
    const std::uint16_t frames[6] = {7, 8, 9, 1, 2, 3};
    const auto path = Path("buf.bin");
    ASSERT_EQ(m_doc->SaveBinaryFromBuffer(path.string(), frames, 2, nullptr), 1);
    std::string b = ReadFileBytes(path);
    ASSERT_EQ(b.size(), 544u + 12 + 4 * 6 + 24 + 12);
    // Offset of the statistics. With 6 bytes per 16-bit array and 24 for SD, AVE is at s, SD at s
    // + 6, PP at s + 30, MAX at s + 36 and MIN at s + 42.
    const std::size_t s = 544 + 12;
    EXPECT_EQ(U16(b, s), 7);                                    // AVE = first frame
    EXPECT_EQ(b.substr(s + 6, 24 + 6), std::string(30, '\0'));  // SD, PP zero
    EXPECT_EQ(U16(b, s + 36), 7);                               // MAX
    // s + 46 is the third pixel of MIN, and 9 is the first frame's third value: without given
    // statistics AVE, MAX and MIN all repeat the first frame.
    EXPECT_EQ(U16(b, s + 46), 9);                               // MIN
    CFileTestDoc other;
    ASSERT_EQ(other.LoadBinary(path.string()), 1) << other.GetFileError();
    EXPECT_EQ(static_cast<const std::uint16_t*>(other.Slot(0).store->GetFrame(1))[2], 3);

    // Given statistics: their arrays, and the averaging count as Average.
    const std::uint16_t ave[3] = {4, 5, 6}, mn[3] = {1, 2, 3}, mx[3] = {7, 8, 9}, pp[3] = {6, 6, 6};
    const double sd[3] = {0.5, 1.5, 2.5};
    // The struct's order (average, minimum, maximum, peak to peak, deviation) differs from the
    // file's AVE, SD, PP, MAX, MIN, so each array is checked at its own offset below.
    tagLINE_STAT_INFO stats{ave, mn, mx, pp, sd, 9};
    ASSERT_EQ(m_doc->SaveBinaryFromBuffer(path.string(), frames, 2, &stats), 1);
    b = ReadFileBytes(path);
    EXPECT_EQ(I32(b, 480), 9);
    EXPECT_EQ(U16(b, s + 2), 5);
    EXPECT_EQ(F64(b, s + 6 + 16), 2.5);
    EXPECT_EQ(U16(b, s + 30), 6);
    EXPECT_EQ(U16(b, s + 36), 7);
    EXPECT_EQ(U16(b, s + 42), 1);
    // A null frame buffer is refused with 0.
    EXPECT_EQ(m_doc->SaveBinaryFromBuffer(path.string(), nullptr, 2, nullptr), 0);
}

// The timer acquisition's writer, given one frame more than a file may hold of the largest format
// of each family (1706 x 1200 of family 0x1001, 2118 x 562 of family 0x2001; the buffer reserved,
// never filled), refuses before writing, with the reason, and the file at the path stays.
TEST_F(BinaryFileTest, FromBufferRefusesFramesThatCouldNotBeReadBack) {
    struct Format {
        int width, height;
    };
    for (const Format f : {Format{1706, 1200}, Format{2118, 562}}) {
        SCOPED_TRACE(std::to_string(f.width) + " x " + std::to_string(f.height));
        m_fdoc->SetFormat(2, f.width, f.height, 16, 2);
        m_app.settings.scanningMode = 2;
        const std::uint64_t frameBytes = static_cast<std::uint64_t>(f.width) * f.height * 2;
        // The division rounds down, so adding one gives the smallest count whose frames exceed the
        // limit. For 1706 x 1200 a frame has 4,094,400 bytes.
        const int frames = static_cast<int>(kMeasFramesMemoryLimit / frameBytes) + 1;
        const std::size_t bytes = static_cast<std::size_t>(frameBytes * frames);
        // MAP_NORESERVE with read-only anonymous pages takes address space but hardly any memory,
        // so a buffer beyond the limit can be passed on a small machine.
        void* buffer =
            ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        ASSERT_NE(buffer, MAP_FAILED);
        const auto path = Path("timer.bin");
        WriteFileBytes(path, "kept");
        // EXPECT and not ASSERT, so that the buffer is unmapped even when the check fails.
        EXPECT_EQ(m_doc->SaveBinaryFromBuffer(path.string(), buffer, frames, nullptr), 0);
        ::munmap(buffer, bytes);
        EXPECT_NE(m_doc->GetFileError().find(std::to_string(frames) + " frames"), std::string::npos)
            << m_doc->GetFileError();
        EXPECT_NE(m_doc->GetFileError().find("could not be opened again"), std::string::npos);
        EXPECT_EQ(ReadFileBytes(path), "kept");
    }
}

// Each broken copy of a valid file is refused with its reason and the document unchanged.
TEST_F(BinaryFileTest, CorruptAndTruncatedFilesAreRefusedWithTheirReason) {
    // The document under test is a line of 5 pixels while the broken files come from a 4 x 3 area,
    // so anything a refused load took over would show in width, store or scanning mode.
    MakeLineDoc();
    CFileTestDoc src;
    src.SetFormat(2, 4, 3, 12, 2);
    src.MakeStore({std::vector<std::uint32_t>(12, 5), std::vector<std::uint32_t>(12, 6)});
    src.SetDark(std::vector<std::uint16_t>(12, 1), 0);
    m_app.settings.scanningMode = 2;
    const auto path = Path("good.bin");
    ASSERT_EQ(src.SaveBinary(path.string()), 1);
    const std::string good = ReadFileBytes(path);
    // Back to 1 after saving the area file: a load that succeeds sets 2, so a refused one that got
    // as far as the settings is noticed.
    m_app.settings.scanningMode = 1;

    // Takes the bytes by value and returns the changed copy, so `good` stays intact and calls can
    // be nested to change two fields, as the reversed area does with left 3 and right 2.
    const auto set32 = [](std::string b, std::size_t at, std::int32_t v) {
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    struct Case {
        std::string name;
        std::string bytes;
        std::string reason;
    };
    // Each entry breaks one rule and names a part of the message expected for it, so a file
    // refused for another reason fails too. A count of 3, for example, needs 544 + 72 + 24 + 12 =
    // 652 bytes where the file has 628.
    std::vector<Case> cases = {
        {"version 1.0.0",
         [&] {
             auto b = good;
             b[6] = 0;
             return b;
         }(),
         "version 1.0.0"},
        {"version 1.1.1",
         [&] {
             auto b = good;
             b[5] = 1;
             return b;
         }(),
         "version 1.1.1"},
        {"magic",
         [&] {
             auto b = good;
             b[0] = 'X';
             return b;
         }(),
         "not a measurement file"},
        {"empty", "", "not a measurement file"},
        {"width 0", set32(good, 12, 0), "width (0)"},
        {"height -1", set32(good, 16, -1), "height (-1)"},
        {"bytes 3", set32(good, 24, 3), "bytes per pixel (3)"},
        {"bits 17", set32(good, 20, 17), "bits per pixel (17)"},
        {"bits 12 in 1 byte", set32(good, 24, 1), "bits per pixel (12)"},
        {"mode 3", set32(good, 28, 3), "measure mode (3)"},
        {"sheet 3", set32(good, 32, 3), "sheet data mode (3)"},
        {"rotate 4", set32(good, 528, 4), "rotate type (4)"},
        {"reverse -1", set32(good, 532, -1), "reverse type (-1)"},
        {"count -1", set32(good, 484, -1), "frame count (-1)"},
        {"count huge", set32(good, 484, 0x7FFFFFFF), "frame count"},
        {"count 3", set32(good, 484, 3), "truncated at byte 628 of 652"},
        {"area outside", set32(good, 496, 4), "measure area"},
        {"area reversed", set32(set32(good, 488, 3), 496, 2), "measure area"},
        {"one byte more", good + "x", "1 bytes more"},
        {"huge format", set32(set32(good, 12, 0x7FFFFFFF), 16, 0x7FFFFFFF), "out of range"},
    };
    // Truncations at every part boundary, one byte either side.
    const std::size_t frames = 544 + 2 * 24, dark = frames + 24, end = dark + 12;
    for (std::size_t cut : {std::size_t{479}, std::size_t{480}, std::size_t{481}, std::size_t{535},
                            std::size_t{543}, std::size_t{544}, std::size_t{545}, frames - 1,
                            frames, frames + 1, dark - 1, dark, dark + 1, end - 1})
        cases.push_back({"cut " + std::to_string(cut), good.substr(0, cut), "truncated"});

    const auto* beforeStore = m_fdoc->Slot(0).store;
    for (const auto& c : cases) {
        const auto bad = Path("bad.bin");
        WriteFileBytes(bad, c.bytes);
        EXPECT_EQ(m_doc->OpenFile(bad.string(), 1), 0) << c.name;
        EXPECT_NE(m_doc->GetFileError().find(c.reason), std::string::npos)
            << c.name << ": " << m_doc->GetFileError();
        // Compares the pointer: the old store itself must still be in place, not an equal copy.
        EXPECT_EQ(m_fdoc->Slot(0).store, beforeStore) << c.name;
        EXPECT_EQ(m_doc->GetImageFormat().width, 5) << c.name;
        EXPECT_EQ(m_app.settings.scanningMode, 1) << c.name;
    }
    EXPECT_EQ(m_doc->OpenFile(Path("missing.bin").string(), 1), 0);
    EXPECT_NE(m_doc->GetFileError().find("cannot be opened"), std::string::npos);
    // The file is valid here; the type 3 is what gets refused. The tests use 1 for binary and 2
    // for text.
    EXPECT_EQ(m_doc->OpenFile(path.string(), 3), 0);
    // Cursor and ROI outside the format are clamped.
    WriteFileBytes(Path("c.bin"), set32(set32(good, 504, 99), 520, -5));
    ASSERT_EQ(m_doc->OpenFile(Path("c.bin").string(), 1), 1) << m_doc->GetFileError();
    EXPECT_EQ(m_fdoc->Slot(0).cursorX, 3);
    EXPECT_EQ(m_fdoc->Slot(0).roi.right, m_fdoc->Slot(0).roi.left);
}

TEST_F(BinaryFileTest, WithoutMainWindowNothingIsWrittenOrLoaded) {
    MakeAreaDoc();
    const auto path = Path("a.bin");
    // Saved while the main window is still there, so the later load is given a good file and can
    // fail only for want of the window.
    ASSERT_EQ(m_doc->SaveBinary(path.string()), 1);
    m_app.messenger.mainWindow = 0;
    EXPECT_EQ(m_doc->SaveBinary(Path("b.bin").string()), 0);
    EXPECT_FALSE(std::filesystem::exists(Path("b.bin")));
    CFileTestDoc other;
    EXPECT_EQ(other.LoadBinary(path.string()), 0);
    EXPECT_EQ(other.Slot(0).store, nullptr);
    EXPECT_EQ(other.GetImageFormat().width, 256);
}

// A save respects the target it replaces: a long name is saved, a link is written through
// to its file, and a write-protected file is refused (as an unprivileged user) and kept.
TEST_F(BinaryFileTest, SaveRespectsTheTargetItReplaces) {
    MakeAreaDoc();
    // 236 + 4 = 240 characters, 15 below the usual limit of 255 for a file name. A temporary name
    // that added more than that to the target's would not fit.
    const auto longName = Path(std::string(236, 'm') + ".bin");
    ASSERT_EQ(m_doc->SaveFile(longName.string(), 1), 1) << m_doc->GetFileError();
    EXPECT_EQ(ReadFileBytes(longName).substr(0, 4), "VORN");

    std::filesystem::create_directories(Path("real"));
    WriteFileBytes(Path("real/target.bin"), "old");
    std::filesystem::create_symlink(Path("real/target.bin"), Path("link.bin"));
    ASSERT_EQ(m_doc->SaveFile(Path("link.bin").string(), 1), 1) << m_doc->GetFileError();
    // Renaming a finished file onto the link would replace the link itself, so both are checked:
    // the link is still one, and its target has the new contents.
    EXPECT_TRUE(std::filesystem::is_symlink(Path("link.bin")));
    EXPECT_EQ(ReadFileBytes(Path("real/target.bin")).substr(0, 4), "VORN");

    std::filesystem::create_directories(Path("ro"));
    // On POSIX a rename needs write permission on the folder, not on the file it replaces. A save
    // that ends in a rename would therefore overwrite this file unless it looked at the file's own
    // mode.
    const auto readOnly = Path("ro/kept.bin");
    WriteFileBytes(readOnly, "old contents");
    ::chmod(readOnly.c_str(), 0444);
    // Returns 0 for a refusal with exactly one box giving the reason, 1 when the file was saved
    // and 2 for a refusal told otherwise. The value doubles as the child's exit status, because
    // the boxes recorded in the child are not visible to the parent.
    const auto save = [&] {
        m_boxes.Clear();
        if (m_doc->SaveFile(readOnly.string(), 1) != 0) return 1;
        const bool told = m_boxes.Boxes().size() == 1 &&
                          m_boxes.Boxes()[0].text.find("cannot be created") != std::string::npos;
        return told ? 0 : 2;
    };
    int result = 0;
    if (::geteuid() == 0) {
        // Root writes any file: save as an unprivileged user who owns the folder and the file.
        for (const auto& p : {Path("ro"), readOnly}) ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
        // The unprivileged user must be able to pass through each folder above the test's, or the
        // save would fail on the path and not on the file's mode.
        for (auto p = Path("ro").parent_path(); p != p.root_path(); p = p.parent_path()) {
            struct stat st {};
            ASSERT_EQ(::stat(p.c_str(), &st), 0);
            if ((st.st_mode & S_IXOTH) == 0)
                GTEST_SKIP() << p << " is closed to an unprivileged user";
        }
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The group is changed first, as the process may no longer do so once it has given up
        // root. _exit ends the child without running the test framework's or the fixture's
        // cleanup, which belongs to the parent; 3 means the user could not be changed.
        if (pid == 0) _exit(::setgid(65534) == 0 && ::setuid(65534) == 0 ? save() : 3);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        result = WEXITSTATUS(status);
        if (result == 3) GTEST_SKIP() << "cannot change to an unprivileged user here";
    } else {
        result = save();
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFileBytes(readOnly), "old contents");
    struct stat st {};
    ASSERT_EQ(::stat(readOnly.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    // Exactly one entry: the refused save left no temporary file beside the kept one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("ro")),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(BinaryFileTest, FailedSaveKeepsTheOldFileAndWarnsOnce) {
    MakeAreaDoc();
    const auto path = Path("keep.bin");
    WriteFileBytes(path, "old contents");
    {
        // 100 bytes are fewer than the fixed part of 544, so the save cannot complete whatever the
        // frames hold. The block ends the limit's life before the checks.
        CFileSizeLimit limit(100);  // the disk fills up after 100 bytes
        EXPECT_EQ(m_doc->SaveFile(path.string(), 1), 0);
    }
    EXPECT_EQ(ReadFileBytes(path), "old contents");
    // One box in all: a failure must not be reported once by the writer and again by its caller.
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_NE(m_boxes.Boxes()[0].text.find("cannot be written"), std::string::npos);
    for (const auto& e : std::filesystem::directory_iterator(m_folders.Base()))
        EXPECT_EQ(e.path().extension() == ".tmp", false) << e.path();
    // A folder that does not exist.
    m_boxes.Clear();
    EXPECT_EQ(m_doc->SaveFile(Path("no/such/x.bin").string(), 1), 0);
    EXPECT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_doc->SaveFile(path.string(), 8), 0);
}

// Both readers take a format of 4096 pixels on a side, thin, tall or square, and refuse one
// pixel more on either side (the views picture the whole format, whatever part the file holds,
// and spend per column and per line of it).
TEST_F(BinaryFileTest, BothReadersRefuseAFormatSideBeyondTheBound) {
    m_app.settings.scanningMode = 2;
    struct Size {
        int width, height;
        bool taken;
    };
    for (const int type : {1, 2}) {
        SCOPED_TRACE(type == 1 ? "binary" : "text");
        const auto path = Path(type == 1 ? "side.bin" : "side.txt");
        // 4097 x 4095 has one pixel fewer than 4096 x 4096, so a bound on the pixel count alone
        // would let it through; the side itself must be checked.
        for (const Size& f :
             {Size{4096, 1, true}, Size{1, 4096, true}, Size{4096, 4096, true},
              Size{4097, 1, false}, Size{1, 4097, false}, Size{4097, 4095, false}}) {
            SCOPED_TRACE(std::to_string(f.width) + " x " + std::to_string(f.height));
            CFileTestDoc src;
            src.SetFormat(2, f.width, f.height, 16, 2);
            // No frames are stored, so even the 4096 x 4096 files stay small. Saving accepts the
            // oversized formats as well; the refusal tested here is the reader's.
            ASSERT_EQ(src.SaveFile(path.string(), type), 1) << src.GetFileError();
            CFileTestDoc dst;
            // A size that none of the cases uses, so an unchanged format can be told from a loaded
            // one.
            dst.SetFormat(2, 5, 5, 16, 2);
            EXPECT_EQ(dst.OpenFile(path.string(), type), f.taken ? 1 : 0);
            EXPECT_EQ(dst.GetImageFormat().width, f.taken ? f.width : 5);
            EXPECT_EQ(dst.GetImageFormat().height, f.taken ? f.height : 5);
            EXPECT_EQ(dst.GetFileError(),
                      f.taken ? ""
                              : "The file's " + std::to_string(f.width) + " x " +
                                    std::to_string(f.height) +
                                    " image is larger than the largest format of 4096 x 4096.");
        }
    }
}

}  // namespace
