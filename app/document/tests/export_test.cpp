// Text and CSV exports, the timer acquisition's text writer, the pixel mask and the saved-file
// analysis.
#include "file_fixture.h"

#include <future>

namespace {

// Writes frames with known pixel values, saves them through the document's export functions and
// compares the names and bytes of the files with results worked out by hand. Several tests start
// from MakeFrames, which sets the format, the store and the number base that the later save reads.
// Refused saves are checked by their return value of 0, and some also by the message box texts
// recorded. Lines cuts a file's text at each CR LF and drops a tail that lacks one, so text ending
// in two CR LF pairs yields a final empty string, which the split test counts as one more line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) break;
        out.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

class ExportTest : public FileTest {
protected:
    // w x h frames of value (frame + 1) * 1000 + x + 10 * y... kept simple: frame number.
    void MakeFrames(int w, int h, int frames) {
        m_fdoc->SetFormat(2, w, h, 16, 2);
        std::vector<std::vector<std::uint32_t>> data;
        for (int f = 0; f < frames; ++f) {
            std::vector<std::uint32_t> frame(static_cast<std::size_t>(w) * h);
            // Each row is the same, column plus zero-based frame number: with width 3, every row
            // of the second frame is 1, 2, 3. Expected texts below rest on this.
            for (int i = 0; i < w * h; ++i) frame[i] = static_cast<std::uint32_t>((i % w) + f);
            data.push_back(frame);
        }
        m_fdoc->MakeStore(data);
        // Base 0 gives plain decimal text; base 1, used further down, gives zero-padded
        // hexadecimal.
        m_fdoc->SetNumberBase(0);
    }
};

TEST_F(ExportTest, SplitExportsNameAndCutTheirFiles) {
    struct Case {
        int w, h, frames, saveType;
        std::vector<std::string> files;  // in the folder, sorted
        std::size_t lines;               // per file, without the empty last line
        std::size_t lastColumns;         // values per line of the last file
    };
    // Type 6 cuts rows into blocks of 256 columns, so width 1000 gives 3 * 256 + 232, four files
    // with 232 values per line in the last, and width 300 leaves 44. Type 7 turns columns into
    // lines, so a 3 x 2 frame has 3 lines of 2 values. An empty file list means one numbered file
    // per frame.
    const std::vector<Case> cases = {
        {1000,
         2,
         1,
         6,
         {"mixed_1_1.txt", "mixed_1_2.txt", "mixed_1_3.txt", "mixed_1_4.txt"},
         2,
         232},
        {3, 2, 12, 4, {}, 2, 3},
        {3, 2, 9, 4, {}, 2, 3},
        {3, 2, 2, 7, {"mixed_1.txt", "mixed_2.txt"}, 3, 2},
        {300, 1, 1, 6, {"mixed_1_1.txt", "mixed_1_2.txt"}, 1, 44},
    };
    for (const Case& c : cases) {
        // The whole folder is listed below, so files left by the previous case would break the
        // comparison.
        std::filesystem::remove_all(Path("mixed"));
        MakeFrames(c.w, c.h, c.frames);
        ASSERT_EQ(m_doc->SaveFile(Path("MiXed.TXT").string(), c.saveType), 1)
            << m_doc->GetFileError();
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(Path("mixed")))
            names.push_back(e.path().filename().string());
        // A directory iterator gives its entries in no specified order.
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected = c.files;
        // With 12 frames the names run from mixed_01 to mixed_12, with 9 from mixed_1 to mixed_9.
        // The padding makes text order equal frame order, so the last expected name is the last
        // frame.
        if (expected.empty())
            for (int f = 1; f <= c.frames; ++f)
                expected.push_back("mixed_" + std::string(c.frames >= 10 && f < 10 ? "0" : "") +
                                   std::to_string(f) + ".txt");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
        const std::string last = ReadFileBytes(Path("mixed") / expected.back());
        const auto lines = Lines(last);
        ASSERT_EQ(lines.size(), c.lines + 1);
        EXPECT_EQ(lines.back(), "");
        EXPECT_EQ(static_cast<std::size_t>(std::count(lines[0].begin(), lines[0].end(), ',')) + 1,
                  c.lastColumns);
    }
    // Column-wise: a space before each value, the columns as lines.
    MakeFrames(2, 3, 1);
    std::filesystem::remove_all(Path("mixed"));
    ASSERT_EQ(m_doc->SaveFile(Path("MiXed.TXT").string(), 7), 1);
    EXPECT_EQ(ReadFileBytes(Path("mixed") / "mixed_1.txt"), " 0, 0, 0\r\n 1, 1, 1\r\n\r\n");
    // The folder takes the lower-case name. As "mixed" exists here, the check can hold only on a
    // file system that distinguishes case.
    EXPECT_FALSE(std::filesystem::exists(Path("MiXed")));
}

// A message box service that, while its box is open, lets another thread try the document's
// frame-store lock (as a frame callback would).
class CLockProbeBoxes final : public IMessageService {
public:
    explicit CLockProbeBoxes(CFrameStoreLock& lock) : m_lock(lock) {}
    int MessageBox(const std::string& text, const std::string&, unsigned int type) override {
        texts.push_back(text);
        // The probe needs its own thread, because a lock that its owner may take again would look
        // free from the calling thread. Waiting on get() finishes the probe, and releases the lock
        // if taken, before the box returns to the export.
        lockFreeWhileShown.push_back(std::async(std::launch::async, [this] {
                                         if (!m_lock.try_lock()) return false;
                                         m_lock.unlock();
                                         return true;
                                     }).get());
        return DefaultButtonFor(type);
    }
    std::vector<std::string> texts;
    std::vector<bool> lockFreeWhileShown;

private:
    CFrameStoreLock& m_lock;
};

TEST_F(ExportTest, TheTooLargeBoxIsShownWithoutTheFrameStoreLock) {
    MakeFrames(2, 257, 1);
    CLockProbeBoxes boxes(m_doc->FrameStoreLock());
    CScopedMessageService scope(&boxes);
    EXPECT_EQ(m_doc->SaveFile(Path("big.txt").string(), 7), 0);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Data size is large and can't be saved"});
    // One entry that is true means a single box was shown and the other thread could take the lock
    // meanwhile.
    EXPECT_EQ(boxes.lockFreeWhileShown, std::vector<bool>{true});
}

TEST_F(ExportTest, ColumnWiseRefusesMoreThan256RowsAndOtherFailures) {
    // 257 rows is one over the limit, as each row becomes a value in a line of the column-wise
    // file.
    MakeFrames(2, 257, 1);
    EXPECT_EQ(m_doc->SaveFile(Path("big.txt").string(), 7), 0);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"Data size is large and can't be saved"});
    EXPECT_FALSE(std::filesystem::exists(Path("big")));
    m_boxes.Clear();
    EXPECT_EQ(m_doc->ExportText("noseparator.txt", 1), 0);
    EXPECT_EQ(m_doc->ExportText(Path("x.txt").string(), 9), 0);
    m_doc->SetSheetDataMode(0);
    // Without a frame store the split exports write nothing and succeed.
    m_fdoc->ReplaceStore(0, nullptr);
    EXPECT_EQ(m_doc->ExportText(Path("none.txt").string(), 2), 1);
    EXPECT_FALSE(std::filesystem::exists(Path("none")));
    EXPECT_EQ(m_doc->ExportText(Path("none.txt").string(), 0), 1);
    EXPECT_FALSE(std::filesystem::exists(Path("none.txt")));
}

TEST_F(ExportTest, RawTextAndLineDataLeaveTheSectionHeadersOut) {
    MakeFrames(2, 1, 2);
    ASSERT_EQ(m_doc->SaveFile(Path("raw.txt").string(), 3), 1);
    EXPECT_EQ(ReadFileBytes(Path("raw.txt")), "0,1\r\n1,2\r\n\r\n");
    m_app.settings.scanningMode = 1;
    ASSERT_EQ(m_doc->SaveFile(Path("line.csv").string(), 5), 1);
    // Each frame becomes a column and each pixel a line: pixel 0 is 0 then 1. The five statistics
    // stay zero although the values differ, so this export does not work them out from the frames.
    EXPECT_EQ(ReadFileBytes(Path("line.csv")),
              "Pixel Number,AVE,SD,PP,MAX,MIN,Line1,Line2\r\n0,0.000000,0.000000,0,0,0,0,1\r\n"
              "1,0.000000,0.000000,0,0,0,1,2\r\n\r\n");
}

TEST_F(ExportTest, TextFromBufferInLineAndAreaMode) {
    m_fdoc->SetFormat(2, 2, 3, 12, 2);
    m_fdoc->SetNumberBase(1);
    // Two frames of 2 x 3 pixels, stored row after row. The last value exceeds 12 bits and comes
    // out as FFF.
    const std::uint16_t frames[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xFFFF};
    m_app.settings.scanningMode = 2;
    ASSERT_EQ(m_doc->SaveTextFromBuffer(Path("a.Txt.dir.TXT").string(), frames, 2), 1);
    // Area mode writes one file per frame with columns as lines: column 0 of the first frame is 1,
    // 3, 5. Only the last extension is replaced, so the earlier ".Txt" stays in the name.
    EXPECT_EQ(ReadFileBytes(Path("a.Txt.dir_F001.txt")), "001,003,005\r\n002,004,006\r\n\r\n");
    EXPECT_EQ(ReadFileBytes(Path("a.Txt.dir_F002.txt")), "007,009,00B\r\n008,00A,FFF\r\n\r\n");
    EXPECT_EQ(m_doc->SaveTextFromBuffer(Path("nodot.dat").string(), frames, 2), 0);
    EXPECT_EQ(m_doc->SaveTextFromBuffer(Path("x.txt").string(), nullptr, 2), 0);
    m_app.settings.scanningMode = 1;
    ASSERT_EQ(m_doc->SaveTextFromBuffer(Path("l.txt").string(), frames, 2), 1);
    // Line mode writes a single file and takes just the first row of each frame: 1, 2 from the
    // first and 7, 8 from the second.
    EXPECT_EQ(ReadFileBytes(Path("l.txt")), "Line1,Line2\r\n001,007\r\n002,008\r\n\r\n");
}

TEST(PixelMaskTest, MasksAndFormats) {
    struct Case {
        int bits, bytes, base;
        int result;
        std::uint32_t mask;
        const char* format;
    };
    // 12 bits do not fit in 1 byte, and 0 bits, 33 bits or 5 bytes are refused too. An unknown
    // base such as 7 still succeeds and sets the mask, but leaves the format string alone.
    const Case cases[] = {
        {12, 1, 1, 0, 0, "unchanged"}, {12, 2, 1, 1, 0x0FFF, "%03X"},
        {16, 2, 0, 1, 0xFFFF, "%ld"},  {8, 1, 1, 1, 0xFF, "%02X"},
        {16, 4, 1, 1, 0xFFFF, "%04X"}, {32, 4, 1, 1, 0xFFFFFFFF, "%08X"},
        {0, 2, 1, 0, 0, "unchanged"},  {33, 4, 1, 0, 0, "unchanged"},
        {12, 5, 1, 0, 0, "unchanged"}, {12, 2, 7, 1, 0x0FFF, "unchanged"},
    };
    for (const Case& c : cases) {
        std::uint32_t mask = 0;
        std::string format = "unchanged";
        EXPECT_EQ(CVornAPLDoc::MakePixelMask(c.bits, &mask, c.bytes, c.base, &format), c.result)
            << c.bits << "/" << c.bytes;
        EXPECT_EQ(mask, c.mask) << c.bits << "/" << c.bytes;
        EXPECT_EQ(format, c.format) << c.bits << "/" << c.bytes;
    }
    EXPECT_EQ(CVornAPLDoc::MakePixelMask(8, nullptr, 1, 0, nullptr), 0);
}

TEST_F(ExportTest, AnalysisOfAConstantFrameAndItsConversions) {
    m_fdoc->SetFormat(2, 2118, 120, 12, 2);
    m_fdoc->MakeStore({std::vector<std::uint32_t>(2118 * 120, 0x1234)});
    m_app.operations.temperatures[1] = -20.5f;
    m_app.operations.temperatures[2] = 25.0f;
    ASSERT_EQ(m_doc->SaveBinary(Path("f_0001.bin").string()), 1);
    m_doc->SetAnalysisApFlag(1);
    m_doc->SetAnalysisApRect(DocRect{10, 4, 2057, 67});
    m_doc->SetAnalysisOcRect(DocRect{2067, 1, 2115, 118});
    CVornAPLDoc::tagANALYSIS_MEANS means;
    // The deviation starts at -1 so that the 0 expected below proves it was written.
    double sd = -1, c = 0, h = 0;
    ASSERT_EQ(m_doc->AnalyseBinaryFile(Path("f_0001.bin").string(), 0, &means, &sd, &c, &h), 1);
    EXPECT_EQ(sd, 0.0);
    EXPECT_EQ(means.ocMean, 0x234);  // 12 bits: masked with 0xFFF
    EXPECT_EQ(means.apMean, 0x234);
    EXPECT_EQ(c, -20.5);
    EXPECT_EQ(h, 25.0);
    // Mode 0 needs its result pointers: a null deviation alone makes the call fail.
    EXPECT_EQ(m_doc->AnalyseBinaryFile(Path("f_0001.bin").string(), 0, &means, nullptr, &c, &h), 0);
    EXPECT_EQ(m_doc->AnalyseBinaryFile("", 1, nullptr, nullptr, nullptr, nullptr), 0);

    // Another size: no statistics, but conversions.
    m_fdoc->SetFormat(2, 300, 2, 16, 2);
    std::vector<std::uint32_t> frame(600);
    for (int i = 0; i < 600; ++i) frame[i] = static_cast<std::uint32_t>(i % 300);
    m_fdoc->MakeStore({frame});
    ASSERT_EQ(m_doc->SaveBinary(Path("g.bin").string()), 1);
    // Mode 0 refuses this frame size, while modes 2 and 1 below still convert the same file.
    EXPECT_EQ(m_doc->AnalyseBinaryFile(Path("g.bin").string(), 0, &means, &sd, &c, &h), 0);
    ASSERT_EQ(
        m_doc->AnalyseBinaryFile(Path("g.bin").string(), 2, nullptr, nullptr, nullptr, nullptr), 1);
    const auto b1 = Lines(ReadFileBytes(Path("g_01.csv")));
    const auto b2 = Lines(ReadFileBytes(Path("g_02.csv")));
    ASSERT_EQ(b1.size(), 2u);
    ASSERT_EQ(b2.size(), 2u);
    // Mode 2 splits at 256 columns: 255 commas in the first file, and 300 - 256 = 44 values, so 43
    // commas, in the second. Pixels equal their column number, hence the second file's rows start
    // with 256.
    EXPECT_EQ(std::count(b1[0].begin(), b1[0].end(), ','), 255);
    EXPECT_EQ(std::count(b2[1].begin(), b2[1].end(), ','), 43);
    EXPECT_EQ(b2[1].substr(0, 4), "256,");
    ASSERT_EQ(
        m_doc->AnalyseBinaryFile(Path("g.bin").string(), 1, nullptr, nullptr, nullptr, nullptr), 1);
    const auto one = Lines(ReadFileBytes(Path("g.csv")));
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(std::count(one[0].begin(), one[0].end(), ','), 299);
    // Line data is refused.
    m_fdoc->SetFormat(1, 3, 1, 16, 2);
    m_fdoc->MakeStore({{1, 2, 3}});
    m_app.settings.scanningMode = 1;
    ASSERT_EQ(m_doc->SaveBinary(Path("l.bin").string()), 1);
    EXPECT_EQ(
        m_doc->AnalyseBinaryFile(Path("l.bin").string(), 1, nullptr, nullptr, nullptr, nullptr), 0);
    // A folder where the CSV should go: the box.
    std::filesystem::create_directory(Path("g.csv.dir"));
    // The file must go before a folder can take its name. The entry inside keeps that folder from
    // being removed as an empty one.
    std::filesystem::remove(Path("g.csv"));
    std::filesystem::create_directory(Path("g.csv"));
    std::filesystem::create_directory(Path("g.csv") / "x");
    EXPECT_EQ(
        m_doc->AnalyseBinaryFile(Path("g.bin").string(), 1, nullptr, nullptr, nullptr, nullptr), 0);
    // Exactly one text shows that the earlier refusals in this test raised no box.
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"Unable to save to file"});
}

}  // namespace
