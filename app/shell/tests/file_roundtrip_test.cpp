// Measurement files through the main window: what Save As writes, File ▸ Open reads back with
// the same values, in every scanning mode and data layout, with and without a dark frame; and
// what a file claims beyond what it holds (an image, frames, lines, columns, a dark frame,
// statistics) costs the program, every view open and painted, no more than the README states
// (FileCost.h), or the file is refused.
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "FileCost.h"
#include "MeasFile.h"
#include "MeasureData.h"
#include "SpreadSheetGrid.h"
#include "ViewPrint.h"
#include "shell_fixture.h"
#include "test_application.h"

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr long kShadowScale = 8;
#else
constexpr long kShadowScale = 1;
#endif

void PutI32(std::string& out, std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>(static_cast<std::uint32_t>(v) >> 8 * i);
}
void PutF64(std::string& out, std::size_t at, double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) out[at + i] = static_cast<char>(bits >> 8 * i);
}
void PutU16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
// A value of `bytes` bytes (1 or 2), little-endian.
void PutValue(std::string& out, std::uint16_t v, int bytes) {
    if (bytes == 1) out += static_cast<char>(v & 0xFF);
    else PutU16(out, v);
}

// A measurement of a 16-bit (or 8-bit) format: its frames over the measure area and its dark
// frame over the whole format.
struct Measurement {
    int mode = 1;   // scanning mode: 1 line, 2 area
    int sheet = 0;  // sheet data mode: 0 image, 1 X profile, 2 Y profile
    int width = 0, height = 0, frames = 0;
    bool dark = false;
    int areaWidth = 0, areaHeight = 0;  // the measure area's; 0: the format's (one row in line)
    int bytes = 2;                      // bytes a pixel: 2 (16 bits) or 1 (8 bits)
    int AreaWidth() const { return areaWidth > 0 ? areaWidth : width; }
    int AreaHeight() const {
        return areaHeight > 0 ? areaHeight : mode == 1 ? 1 : height;  // line scanning: one row
    }
    int CursorX() const { return width / 3; }
    int CursorY() const { return AreaHeight() / 2; }
    std::uint16_t Value(int frame, int x, int y) const {
        return static_cast<std::uint16_t>(1 + (x * 7 + y * 13 + frame * 101) %
                                                  (bytes == 1 ? 250 : 65000));
    }
    std::uint16_t DarkValue(int x, int y) const {
        return static_cast<std::uint16_t>(1 + (x * 3 + y * 5) % 4000);
    }
    std::string Name() const {
        std::ostringstream s;
        s << (mode == 1 ? "line" : "area") << " sheet " << sheet << " " << width << " x " << height
          << " " << frames << " frames" << (dark ? " with the dark frame" : "");
        return s.str();
    }
};

// The binary measurement file of a measurement, built from its documented layout.
std::string BinaryFile(const Measurement& m) {
    std::string out(544, '\0');
    std::memcpy(out.data(), "VORN", 4);
    out[4] = 1;
    out[5] = 0;
    out[6] = 1;
    const std::int32_t header[] = {m.mode,  m.width, m.height, 8 * m.bytes,
                                   m.bytes, m.mode,  m.sheet};
    for (int i = 0; i < 7; ++i) PutI32(out, 8 + 4 * i, header[i]);
    PutF64(out, 40 + 8, 1.0);  // the image window's unit ratio
    for (int g = 0; g < 4; ++g) {
        const std::size_t block = 96 + 96 * g;
        PutI32(out, block, 1);  // X axis from start and end
        PutF64(out, block + 16, m.width - 1);
        PutF64(out, block + 24, 1.0);
        PutF64(out, block + 56, 1.0);
    }
    const int w = m.AreaWidth(), h = m.AreaHeight();
    const std::int32_t info[] = {0,           m.frames, 0, 0,     w - 1, h - 1, m.CursorX(),
                                 m.CursorY(), 0,        0, w - 1, h - 1, 0,     0};
    for (int i = 0; i < 14; ++i) PutI32(out, 480 + 4 * i, info[i]);
    PutI32(out, 536, m.dark ? 1 : 0);
    PutI32(out, 540, 0);
    for (int f = 0; f < m.frames; ++f)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) PutValue(out, m.Value(f, x, y), m.bytes);
    if (m.mode == 1 && m.frames > 0) {
        // AVE, SD, PP, MAX and MIN of the row.
        for (int x = 0; x < w; ++x) PutValue(out, m.Value(0, x, 0), m.bytes);
        out.append(static_cast<std::size_t>(w) * 8, '\0');
        for (int k = 0; k < 3; ++k)
            for (int x = 0; x < w; ++x) PutValue(out, m.Value(0, x, 0), m.bytes);
    }
    if (m.dark)
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x) PutU16(out, m.DarkValue(x, y));
    out.append(12, '\0');  // the temperatures
    return out;
}

long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
    return -1;
}

class FileRoundTripTest : public ShellTest {
protected:
    CVornAPLDoc* Doc() { return m_app->CurrentDocument(); }
    std::string Path(const std::string& name) { return (m_folders.Base() / name).string(); }
    // File ▸ Open with the file type's entry; the message boxes it showed.
    std::vector<std::string> Open(const std::string& path, int type) {
        m_boxes.Clear();
        m_files.QueueFile({path, type});
        Trigger(ID_FILE_OPEN);
        return m_boxes.Texts();
    }
    // File ▸ Save As with the list's entry (1 binary, 2 text in every list).
    void SaveAs(const std::string& path, int entry) {
        m_boxes.Clear();
        m_files.QueueFile({path, entry});
        Trigger(ID_FILE_SAVE_AS);
        ASSERT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts()[0];
    }
    // The current document holds the measurement as a file of the type carries it: a binary
    // file everything; a text file the frames' values of its layout (a profile table the row or
    // column at the cursor, the rest 0) and, in line scanning, the first width dark values.
    void ExpectMeasurement(const Measurement& m, bool text) {
        CVornAPLDoc* doc = Doc();
        ASSERT_NE(doc, nullptr);
        const tagIMAGE_FORMAT_INFO& format = doc->GetImageFormat();
        EXPECT_EQ(format.width, m.width);
        EXPECT_EQ(format.height, m.height);
        const tagVIEW_SLOT_INFO& slot = doc->GetSlotInfo(0);
        EXPECT_EQ(slot.measureArea.right, m.AreaWidth() - 1);
        EXPECT_EQ(slot.measureArea.bottom, m.AreaHeight() - 1);
        const CMeasureData* store = slot.store;
        ASSERT_NE(store, nullptr);
        ASSERT_EQ(store->GetFrameCount(), m.frames);
        const int w = m.AreaWidth(), h = m.AreaHeight();
        // A text file's profile keeps its frames up to the last value the table gives: the
        // values past them read as 0.
        const std::size_t held = store->GetPixels();
        if (!text || m.sheet == 0) {
            EXPECT_EQ(held, static_cast<std::size_t>(w) * h);
        }
        int wrong = 0;
        for (int f = 0; f < m.frames; ++f) {
            const auto* frame = static_cast<const std::uint16_t*>(store->GetFrame(f));
            ASSERT_NE(frame, nullptr);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const bool carried = !text || m.sheet == 0 ||
                                         (m.sheet == 1 && y == m.CursorY()) ||
                                         (m.sheet == 2 && x == m.CursorX());
                    const std::uint16_t want = carried ? m.Value(f, x, y) : 0;
                    const std::size_t p = static_cast<std::size_t>(y) * w + x;
                    const std::uint16_t got = p < held ? frame[p] : 0;
                    if (got != want && wrong++ < 3)
                        ADD_FAILURE() << "frame " << f << " (" << x << ", " << y << "): " << got
                                      << ", not " << want;
                }
        }
        const std::uint16_t* dark = doc->GetDarkFrame();
        if (!m.dark) {
            EXPECT_EQ(dark, nullptr);
            return;
        }
        ASSERT_NE(dark, nullptr);
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x) {
                const bool carried = !text || m.mode == 2 || y == 0;
                const std::uint16_t want = carried ? m.DarkValue(x, y) : 0;
                if (dark[static_cast<std::size_t>(y) * m.width + x] != want && wrong++ < 3)
                    ADD_FAILURE() << "dark (" << x << ", " << y
                                  << "): " << dark[static_cast<std::size_t>(y) * m.width + x]
                                  << ", not " << want;
            }
    }
    // Opens a file through File ▸ Open, then every view that the View menu offers for it, and
    // paints every window: refused with the reason (or,
    // without one, opened with the format `width` wide), and the process's peak resident size grows
    // by at most what the README allows the file meanwhile (FileCostBound: 96 MB, 64 bytes a byte
    // of the file and a 4 KB page a value of a text file; in the thread checker's build, whose
    // shadow memory takes several bytes for each byte the program touches, eight times that).
    // Every window is closed again afterwards.
    // Without `everyView`, only File ▸ Open; with `unmeasured`, nothing is checked;
    // with `rebuilt`, every view is then built again (as a changed setting or a monitoring update
    // builds it) and painted, and that alone is measured.
    void OpenClaim(const std::string& bytes, int type, const char* refusal, int width = 4096,
                   bool everyView = false, bool unmeasured = false, bool rebuilt = false) {
        const std::string path = Path(type == 1 ? "claim.bin" : "claim.txt");
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << bytes;
        }
        {
            std::ofstream reset("/proc/self/clear_refs");
            reset << "5";  // the peak resident size starts again from the current one
            ASSERT_TRUE(reset.flush()) << "the peak resident size cannot be reset";
        }
        long before = StatusKb("VmRSS:");
        const auto boxes = Open(path, type);
        int views = 0;
        if (everyView && boxes.empty() && Doc() != nullptr) {
            for (const int id : {ID_VIEW_IMAGE, ID_VIEW_SINGLE_LINE, ID_VIEW_MULTI_LINE,
                                 ID_VIEW_SPREADSHEET, ID_VIEW_MULTI_X, ID_VIEW_MULTI_Y})
                if (Enabled(id)) {
                    Trigger(id);
                    ++views;
                }
            for (QMdiSubWindow* window : Frame().MdiClient()->subWindowList())
                EXPECT_FALSE(window->grab().isNull());
            if (rebuilt) {
                std::ofstream("/proc/self/clear_refs") << "5";
                before = StatusKb("VmRSS:");
                Doc()->UpdateViews(HINT_NEW_FRAMES | HINT_DARK);
                for (QMdiSubWindow* window : Frame().MdiClient()->subWindowList())
                    EXPECT_FALSE(window->grab().isNull());
            }
        }
        const long grown = StatusKb("VmHWM:") - before;
        const long allowed =
            static_cast<long>(FileCostBound(bytes, type == 2) / 1024) * kShadowScale;
        if (!unmeasured) {
            EXPECT_LE(grown, allowed) << bytes.size() << "-byte file, " << grown << " kB";
        }
        if (refusal != nullptr) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find(refusal), std::string::npos) << boxes[0];
        } else {
            EXPECT_TRUE(boxes.empty()) << boxes[0];
            ASSERT_NE(Doc(), nullptr);
            EXPECT_EQ(Doc()->GetImageFormat().width, width);
            // Line scanning offers the single line, multi line and spreadsheet views, area
            // scanning the image, multi X, multi Y and spreadsheet views.
            if (everyView) {
                EXPECT_EQ(views, m_app->MeasureMode() == 1 ? 3 : 4);
            }
            EXPECT_GE(Frame().MdiClient()->subWindowList().size(), views);
        }
        Frame().MdiClient()->closeAllSubWindows();
        Pump();
    }
    // Opens the measurement's binary file, saves it as each type that File ▸ Open reads and
    // reopens each; the text file's measurement is saved and reopened once more.
    void RoundTrip(const Measurement& m) {
        const std::string source = Path("source.bin");
        {
            std::ofstream out(source, std::ios::binary | std::ios::trunc);
            out << BinaryFile(m);
        }
        ASSERT_EQ(Open(source, 1), std::vector<std::string>{});
        ASSERT_EQ(m_app->MeasureMode(), m.mode);
        ExpectMeasurement(m, false);
        SaveAs(Path("saved.bin"), 1);
        SaveAs(Path("saved.txt"), 2);
        for (const int type : {1, 2}) {
            SCOPED_TRACE(type == 1 ? "binary" : "text");
            CVornAPLDoc* before = Doc();
            const auto boxes = Open(Path(type == 1 ? "saved.bin" : "saved.txt"), type);
            if (!boxes.empty()) {
                ADD_FAILURE() << boxes[0];
                continue;
            }
            EXPECT_NE(Doc(), before);
            EXPECT_EQ(m_app->MeasureMode(), m.mode);
            EXPECT_EQ(Doc()->GetSheetDataMode(), m.sheet);
            ExpectMeasurement(m, type == 2);
        }
        // What the text file opened as (a profile's frames end at the table's last value) is
        // saved again as each type and reads back as the same measurement.
        SaveAs(Path("again.bin"), 1);
        SaveAs(Path("again.txt"), 2);
        for (const int type : {1, 2}) {
            SCOPED_TRACE(type == 1 ? "binary from text" : "text from text");
            const auto boxes = Open(Path(type == 1 ? "again.bin" : "again.txt"), type);
            if (!boxes.empty()) {
                ADD_FAILURE() << boxes[0];
                continue;
            }
            EXPECT_EQ(Doc()->GetSheetDataMode(), m.sheet);
            ExpectMeasurement(m, true);
        }
    }
};

// Line scanning in formats up to 2048 x 2048 with a one-row area, where the text file's dark
// section holds a value a line for the width; area scanning over the whole format in each data
// layout. Each measurement is opened, saved as each type that File ▸ Open reads and reopened.
TEST_F(FileRoundTripTest, WhatSaveAsWritesOpenReadsBackInEveryModeAndLayout) {
    Start();
    struct Size {
        int width, height, frames;
    };
    const Size lineSizes[] = {
        {2048, 2048, 3}, {1032, 5, 2}, {1032, 40, 2}, {1032, 64, 1}, {2048, 128, 4}};
    std::vector<Measurement> cases;
    for (const bool dark : {false, true}) {
        for (const Size& s : lineSizes) cases.push_back({1, 0, s.width, s.height, s.frames, dark});
        for (const Size& s : {Size{2048, 2048, 1}, Size{1032, 64, 1}})
            cases.push_back({2, 0, s.width, s.height, s.frames, dark});
        for (const int sheet : {1, 2}) {
            cases.push_back({2, sheet, 2048, 128, 4, dark});
            // A profile holds one row or column of the frames: a 2048 x 2048 frame's column.
            if (!dark) cases.push_back({2, sheet, 2048, 2048, 3, dark});
        }
    }
    for (const Measurement& m : cases) {
        SCOPED_TRACE(m.Name());
        RoundTrip(m);
    }
}

// Files of a few kilobytes claiming images of hundreds of megapixels (a profile holds one row or
// column of it, a file without frames none) are refused with the reason and cost the process no
// more than its own allowance; a format of the allowance opens and is pictured.
TEST_F(FileRoundTripTest, OpeningAFileCostsWhatItHoldsPlusAFixedAllowance) {
    // The peak resident growth measured is the program's, not the sanitizer's quarantine's.
    if (RerunWithoutSanitizerQuarantine()) return;
    Start();
    const auto profile = [](int width, int height, int sheet, int lines) {
        std::ostringstream text;
        text << "[GENERAL]\nVersionNo=VORN-1.0.1\nDataInfo=" << width << "," << height
             << ",16,2\nSheetData=" << sheet
             << "\n[MEAS_INFO]\nMeasData=1\n[@USE FORMAT]\n[MEAS_DATA]\nPixel Number,Frame1\n";
        for (int i = 0; i < lines; ++i) text << ",1\n";
        return text.str();
    };
    Measurement empty{2, 0, 30000, 30000, 0, false};
    struct Case {
        const char* name;
        std::string bytes;
        int type;
        const char* refusal;  // null: opens
    };
    const Case cases[] = {
        {"Y profile", profile(65535, 6000, 2, 6000), 2, "cannot hold the 65535 x 6000 image"},
        {"X profile", profile(6000, 65535, 1, 6000), 2, "cannot hold the 6000 x 65535 image"},
        {"binary file without frames", BinaryFile(empty), 1, "cannot hold the 30000 x 30000 image"},
        {"text file without frames", "[GENERAL]\nVersionNo=VORN-1.0.1\nDataInfo=30000,30000,16,2\n",
         2, "cannot hold the 30000 x 30000 image"},
        {"Y profile of the allowance", profile(4096, 4096, 2, 4096), 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenClaim(c.bytes, c.type, c.refusal);
    }
}

// A Y profile that the program saved of the largest line camera format (2118 x 190, here 100 of
// the 1,000 frames a user saves), opened again through File ▸ Open with every view: an area
// measurement whose frames each hold a column, a 4 KB page a row of 4236 bytes, within the cost
// the README states for a text file (a page a value).
TEST_F(FileRoundTripTest, AProfileTheProgramSavedReopensWithinItsStatedCost) {
    // The peak resident growth measured is the program's, not the sanitizer's quarantine's.
    if (RerunWithoutSanitizerQuarantine()) return;
    Start();
    const Measurement m{2, 2, 2118, 190, 100, false};
    {
        std::ofstream out(Path("profile.bin"), std::ios::binary | std::ios::trunc);
        out << BinaryFile(m);
    }
    ASSERT_EQ(Open(Path("profile.bin"), 1), std::vector<std::string>{});
    SaveAs(Path("profile.txt"), 2);
    Frame().MdiClient()->closeAllSubWindows();
    Pump();
    std::ifstream in(Path("profile.txt"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_NE(text.find("SheetData  = 2"), std::string::npos);
    // 190 values a frame, each a few bytes of the file and a page of memory.
    EXPECT_LT(text.size(), 190u * 100u * 8u + 4096u);
    OpenClaim(text, 2, nullptr, 2118, true);
}

// The text measurement file of the given settings followed by the data part `data`.
struct TextClaim {
    int mode = 1, sheet = 0, width = 4096, height = 1, frames = 0;
    int areaWidth = 4096, areaHeight = 1;
    bool dark = false;
    int bytes = 2, cursorX = 0, cursorY = 0;
    std::string File(const std::string& data) const {
        std::ostringstream text;
        text << "[GENERAL]\nVersionNo=VORN-1.0.1\nCameraType=" << mode << "\nDataInfo=" << width
             << "," << height << ",16," << bytes << "\nMeasureMode=" << mode
             << "\nSheetData=" << sheet << "\nNumberBase=10\n[MEAS_INFO]\nMeasData=" << frames
             << "\nMeasArea=0,0," << areaWidth - 1 << "," << areaHeight - 1
             << "\nCursorPos=" << cursorX << "," << cursorY
             << "\n[DARK_INFO]\nDarkData=" << (dark ? 1 : 0) << "\nDarkCalib=1\n[@USE FORMAT]\n"
             << data;
        return text.str();
    }
};

// `lines` table lines "p," each followed by `values` (line tables: the five statistics first),
// and as many more as make the file at least `atLeast` bytes.
std::string Table(const char* header, int lines, const std::string& values, bool statistics,
                  std::size_t atLeast = 0) {
    std::string out = std::string("[MEAS_DATA]\n") + header + "\n";
    for (int p = 0; p < lines || out.size() < atLeast; ++p)
        out += std::to_string(p) + (statistics ? ",1,0,0,1,1" : "") + values + "\n";
    return out;
}

std::string Repeat(const std::string& item, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += item;
    return out;
}

// A file of the table below: its bytes, its file type's entry, the refusal it meets (null: it
// opens) and the width its views show.
struct ViewCostCase {
    const char* name;
    std::string bytes;
    int type;
    const char* refusal;  // null: opens
    int width;
};

// The table runs in three groups, each a suite and a process of its own, since every file is
// opened with every view, some of them twice.
enum class ViewCostGroup { TextClaims, BinaryFiles, TextTables, TextRows };

std::vector<ViewCostCase> ViewCostCases(ViewCostGroup group) {
    using Case = ViewCostCase;
    std::vector<Case> cases;
    if (group == ViewCostGroup::TextClaims) {
        {
            // A 4096-pixel row with 69,736 frames claimed and three held: the multi line view would
            // build a line of 4096 points for every frame, the spreadsheet a row.
            TextClaim c;
            c.frames = 69736;
            cases.push_back({"line frames claimed, three held",
                             c.File(Table("Pixel Number,AVE,SD,PP,MAX,MIN,Line1,Line2,Line3", 40,
                                          ",5,6,7", true, 4200)),
                             2, nullptr, 4096});
            // Two thousand frames, each holding one value of its 4096, and the dark frame claimed
            // without its section.
            c.frames = 2000;
            c.dark = true;
            cases.push_back(
                {"line frames of one value each, dark claimed",
                 c.File(Table("Pixel Number,AVE,SD,PP,MAX,MIN", 1, Repeat(",9", 2000), true) +
                        Table("Pixel Number", 0, "", false, 9000)),
                 2, nullptr, 4096});
            // Statistics and frames claimed for 4096 lines; the lines hold only their numbers.
            c.frames = 100;
            c.dark = false;
            cases.push_back({"line statistics claimed, not held",
                             c.File(Table("Pixel Number,AVE,SD,PP,MAX,MIN", 0, "", false, 4200)), 2,
                             nullptr, 4096});
        }
        {
            // 200 x 200 area frames: 60,000 claimed, one section held (150 of its rows).
            TextClaim c{2, 0, 200, 200, 60000, 200, 200, false};
            std::string data = "[MEAS_DATA_0001]\n";
            for (int y = 0; y < 150; ++y) data += Repeat("1,", 199) + "1\n";
            cases.push_back({"area frames claimed, one held", c.File(data), 2, nullptr, 200});
            // Profiles of wide and tall frames at the bound: 10,000 frames claimed, five held by
            // the first lines, the other lines holding their numbers.
            const std::string profile = Table("Pixel Number,Frame1", 3, ",1,2,3,4,5", false) +
                                        Table("Pixel Number", 0, "", false, 4200);
            TextClaim x{2, 1, 4096, 64, 10000, 4096, 64, false};
            cases.push_back(
                {"X profile frames and lines claimed", x.File(profile), 2, nullptr, 4096});
            TextClaim y{2, 2, 64, 4096, 10000, 64, 4096, false};
            cases.push_back(
                {"Y profile frames and lines claimed", y.File(profile), 2, nullptr, 64});
            // The largest format claimed by a few kilobytes: three frames of a row in line
            // scanning, with and without the dark row, and over the whole format; one frame's
            // profile of the whole format; a 64 x 64 frame in area scanning, whose dark frame of
            // the whole format the file cannot hold.
            TextClaim line{1, 0, 4096, 4096, 3, 4096, 1, false};
            const std::string lineTable =
                Table("Pixel Number,AVE,SD,PP,MAX,MIN,Line1,Line2,Line3", 4096, ",5,6,7", true);
            cases.push_back(
                {"text line format 4096 x 4096", line.File(lineTable), 2, nullptr, 4096});
            line.dark = true;
            cases.push_back({"text line format 4096 x 4096, dark row",
                             line.File(lineTable + "[DARK_DATA]\n" + Repeat("3\n", 4096)), 2,
                             nullptr, 4096});
            TextClaim measured = line;
            measured.dark = false;
            measured.areaHeight = 4096;
            cases.push_back({"text line format 4096 x 4096, whole format measured",
                             measured.File(lineTable), 2, nullptr, 4096});
            for (const int sheet : {1, 2}) {
                TextClaim profile{2, sheet, 4096, 4096, 1, 4096, 4096, false};
                cases.push_back(
                    {sheet == 1 ? "text X profile of 4096 x 4096" : "text Y profile of 4096 x 4096",
                     profile.File(Table("Pixel Number,Frame1", 4096, ",1", false)), 2, nullptr,
                     4096});
            }
            // An X profile of the largest format's 4-byte frames at the last row: each view reads
            // that row, never the rows above it that the file leaves out.
            TextClaim lastRow{2, 1, 4096, 4096, 1, 4096, 4096, false, 4, 0, 4095};
            cases.push_back({"text X profile of 4096 x 4096 4-byte frames at the last row",
                             lastRow.File(Table("Pixel Number,Frame1", 4096, ",1", false)), 2,
                             nullptr, 4096});
            TextClaim area{2, 0, 4096, 4096, 1, 64, 64, false};
            std::string frame = "[MEAS_DATA_0001]\n";
            for (int y = 0; y < 64; ++y) frame += Repeat("1,", 63) + "1\n";
            cases.push_back({"text area format 4096 x 4096", area.File(frame), 2, nullptr, 4096});
            area.dark = true;
            cases.push_back({"text area format 4096 x 4096, dark frame claimed", area.File(frame),
                             2, "cannot hold the 16781312 values", 0});
            // Formats past the bound on one side, each a few hundred bytes.
            TextClaim wide{2, 0, 16777216, 1, 0, 16777216, 1, false};
            cases.push_back({"text area format 16,777,216 x 1", wide.File(""), 2,
                             "16777216 x 1 image is larger than the largest format", 0});
            TextClaim tall{2, 0, 1, 16777216, 0, 1, 16777216, false};
            cases.push_back({"text area format 1 x 16,777,216", tall.File(""), 2,
                             "1 x 16777216 image is larger than the largest format", 0});
        }
    } else if (group == ViewCostGroup::BinaryFiles) {
        // A one-frame line measurement of a 16,777,216 x 1 format: 574 bytes.
        Measurement thin{1, 0, 16777216, 1, 0, false};
        cases.push_back({"binary line format 16,777,216 x 1", BinaryFile(thin), 1,
                         "16777216 x 1 image is larger than the largest format", 0});
        // Thin and tall area formats at the bound, with frames and the dark frame.
        cases.push_back({"binary area format 4096 x 1",
                         BinaryFile(Measurement{2, 0, 4096, 1, 3, true}), 1, nullptr, 4096});
        cases.push_back({"binary area format 1 x 4096",
                         BinaryFile(Measurement{2, 0, 1, 4096, 3, true}), 1, nullptr, 1});
        cases.push_back({"binary line format 4096 x 4096 with the dark frame",
                         BinaryFile(Measurement{1, 0, 4096, 4096, 2, true}), 1, nullptr, 4096});
        // The largest format, its frames and dark frame held, its measure area a 64 x 64 corner
        // in area scanning, one row in line scanning.
        cases.push_back({"binary line format 4096 x 4096, one frame",
                         BinaryFile(Measurement{1, 0, 4096, 4096, 1, false}), 1, nullptr, 4096});
        for (const bool dark : {false, true})
            cases.push_back({dark ? "binary area format 4096 x 4096, 64 x 64 frames, dark frame"
                                  : "binary area format 4096 x 4096, 64 x 64 frames",
                             BinaryFile(Measurement{2, 0, 4096, 4096, 2, dark, 64, 64}), 1, nullptr,
                             4096});
        // The largest file that the program writes.
        cases.push_back({"binary line format 2118 x 190, 10,000 frames, dark frame",
                         BinaryFile(Measurement{1, 0, 2118, 190, 10000, true}), 1, nullptr, 2118});
        // Frames of one 8-bit pixel each, a byte a frame: a line of a 4096-pixel format (with
        // and without the dark row), X and Y profiles and the image of the largest format. The
        // spreadsheet lists every frame, each as a row or column of the format's width.
        cases.push_back({"binary line format 4096 x 1, 1 x 1 area, 60,000 frames",
                         BinaryFile(Measurement{1, 0, 4096, 1, 60000, false, 1, 1, 1}), 1, nullptr,
                         4096});
        cases.push_back({"binary line format 4096 x 1, 1 x 1 area, 50,000 frames, dark frame",
                         BinaryFile(Measurement{1, 0, 4096, 1, 50000, true, 1, 1, 1}), 1, nullptr,
                         4096});
        for (const int sheet : {1, 2})
            cases.push_back({sheet == 1
                                 ? "binary X profile of 4096 x 4096, 1 x 1 area, 60,000 frames"
                                 : "binary Y profile of 4096 x 4096, 1 x 1 area, 60,000 frames",
                             BinaryFile(Measurement{2, sheet, 4096, 4096, 60000, false, 1, 1, 1}),
                             1, nullptr, 4096});
        cases.push_back({"binary area format 4096 x 4096, 1 x 1 area, 2 frames",
                         BinaryFile(Measurement{2, 0, 4096, 4096, 2, false, 1, 1, 1}), 1, nullptr,
                         4096});
        // The largest format of each camera family, a frame of each held.
        cases.push_back({"binary area format 1706 x 1200, 2 frames",
                         BinaryFile(Measurement{2, 0, 1706, 1200, 2, false}), 1, nullptr, 1706});
        cases.push_back({"binary area format 2118 x 562, 2 frames, dark frame",
                         BinaryFile(Measurement{2, 0, 2118, 562, 2, true}), 1, nullptr, 2118});
    } else if (group == ViewCostGroup::TextRows) {
        // Frames whose text gives values on rows far apart, each file of the 64 KB a fuzz input
        // may take: a pixel table's first and last pixel lines, sections of the current and old
        // format with a value on the top and bottom rows, a Y profile of four 8 KB rows. Each
        // view reads the rows that hold values, not the rectangle around them, which is the
        // whole frame (442 MB of the 2048 x 20 table's frames).
        const auto pixelTable = [](int width, int height, int frames) {
            TextClaim c{2, 0, width, height, frames, width, height, false};
            const std::string values = Repeat(",1", frames);
            return c.File("[MEAS_DATA]\nPixel Number,AVE,SD,PP,MAX,MIN\n0,1,0,0,1,1" + values +
                          "\n" + std::string(static_cast<std::size_t>(width) * height - 2, '\n') +
                          std::to_string(width * height - 1) + ",1,0,0,1,1" + values + "\n");
        };
        cases.push_back({"text pixel table 2048 x 20, first and last pixel lines, 5,400 frames",
                         pixelTable(2048, 20, 5400), 2, nullptr, 2048});
        cases.push_back({"text pixel table 4096 x 10, first and last pixel lines, 5,400 frames",
                         pixelTable(4096, 10, 5400), 2, nullptr, 4096});
        for (const bool old : {false, true}) {
            const int frames = old ? 1400 : 1500;
            std::ostringstream text;
            text << "[GENERAL]\nVersionNo=" << (old ? "VORN-1.0.0" : "VORN-1.0.1")
                 << "\nDataInfo=2048,20,16,4\nNumberBase=10\n["
                 << (old ? "MEAS_INFO_1" : "MEAS_INFO") << "]\nMeasData=" << frames
                 << "\n[@USE FORMAT]\n";
            for (int n = 0; n < frames; ++n) {
                char name[32];
                std::snprintf(name, sizeof name, old ? "[MEAS_DATA_0_%04d]" : "[MEAS_DATA_%04d]",
                              old ? n : n + 1);
                text << name << "\n7\n" << std::string(18, '\n') << "7\n";
            }
            cases.push_back({old ? "text area format 2048 x 20, old sections, top and bottom rows"
                                 : "text area format 2048 x 20, sections, top and bottom rows",
                             text.str(), 2, nullptr, 2048});
        }
        TextClaim y{2, 2, 4096, 4, 7600, 4096, 4, false};
        cases.push_back({"text Y profile table 4096 x 4, 7,600 frames",
                         y.File(Table("Pixel Number,Frame1", 4, Repeat(",1", 7600), false)), 2,
                         nullptr, 4096});
    } else {
        // A line table whose first line holds a value of each of 28,000 frames (a frame held
        // in two bytes of the file).
        TextClaim line;
        line.frames = 28000;
        cases.push_back(
            {"text line table, a line of 28,000 frames",
             line.File(Table("Pixel Number,AVE,SD,PP,MAX,MIN", 1, Repeat(",1", 28000), true)), 2,
             nullptr, 4096});
        // The same table of 4-byte values with 12,000 frames, each of its 4096 lines holding
        // statistics: every frame keeps the whole row, and holds one value of it, which is all
        // that the multi line view reads of the frame.
        TextClaim statistics;
        statistics.frames = 12000;
        statistics.bytes = 4;
        std::string rows = Table("Pixel Number,AVE,SD,PP,MAX,MIN", 1, Repeat(",1", 12000), true);
        for (int p = 1; p < 4096; ++p) rows += std::to_string(p) + ",1,0,0,1,1\n";
        cases.push_back({"text line table, 12,000 frames of one value each, statistics of 4096",
                         statistics.File(rows), 2, nullptr, 4096});
        // X and Y profile tables of a 4096-pixel line whose first line holds a value of each
        // of 28,000 frames.
        const std::string values = Repeat(",1", 28000);
        TextClaim x{2, 1, 4096, 1, 28000, 4096, 1, false};
        cases.push_back({"text X profile table, a line of 28,000 frames",
                         x.File(Table("Pixel Number,Frame1", 1, values, false)), 2, nullptr, 4096});
        TextClaim y{2, 2, 1, 4096, 28000, 1, 4096, false};
        cases.push_back({"text Y profile table, a line of 28,000 frames",
                         y.File(Table("Pixel Number,Frame1", 1, values, false)), 2, nullptr, 1});
        // A pixel table of a 150 x 150 area whose first line holds 25,000 frames.
        TextClaim area{2, 0, 150, 150, 25000, 150, 150, false};
        cases.push_back(
            {"text area table 150 x 150, 25,000 frames held",
             area.File(Table("Pixel Number,AVE,SD,PP,MAX,MIN", 1, Repeat(",1", 25000), true)), 2,
             nullptr, 150});
        // The largest format with a 1 x 1 area, 85,790 frames claimed and none held.
        TextClaim unheld{2, 0, 4096, 4096, 85790, 1, 1, false};
        cases.push_back({"text area format 4096 x 4096, 85,790 frames claimed, none held",
                         unheld.File(Repeat("; frames claimed\n", 1200)), 2, nullptr, 4096});
    }
    return cases;
}

class FileViewCostTest : public FileRoundTripTest,
                         public ::testing::WithParamInterface<ViewCostGroup> {};

// Files that claim frames, lines, columns, a dark frame or statistics that they do not hold,
// thin and tall formats at the bound and past it, the largest format (binary and text, line and
// area scanning, with and without the dark frame), and the largest file that the program writes
// (a line camera's 2118 x 190 format with 10,000 frames and the dark frame): opened through
// File ▸ Open with every view open and painted, each costs at most the fixed allowance and a
// few bytes a byte of the file, or is refused with the reason; so does building every view
// again where frames are claimed and not held.
TEST_P(FileViewCostTest, EveryViewOfAFileCostsWhatTheFileHolds) {
    // The peak resident growth measured is the program's, not the sanitizer's quarantine's.
    if (RerunWithoutSanitizerQuarantine()) return;
    Start();
    using Case = ViewCostCase;
    const std::vector<Case> cases = ViewCostCases(GetParam());
    // The first windows of a process load what every later one shares (fonts, the style's
    // pictures, the graph windows' first resources), some 25 MB under the sanitizers: a first
    // pass opens every view of the first file unmeasured, so that each case measures its file.
    OpenClaim(cases.front().bytes, cases.front().type, cases.front().refusal, cases.front().width,
              true, true);
    // Without a camera, then with a camera of type 0x20006 connected, whose spreadsheet lists
    // the frames of an area measurement pixel by pixel.
    for (const bool camera : {false, true}) {
        if (camera) {
            AddCamera({{"protocol", "bin20006"}, {"model", "K51517"}});
            Connect();
            ASSERT_EQ(m_app->GetDevice().GetCameraType(), 0x20006);
        }
        for (const Case& c : cases) {
            // The camera changes the spreadsheet of the area files shown as an image; it is told
            // the frame count of every file, the profiles' and tables' tens of thousands too.
            const std::string name = c.name;
            if (camera && name.find("area format") == std::string::npos &&
                name.find("binary X profile") == std::string::npos &&
                name.find("binary Y profile") == std::string::npos &&
                name.find(" table") == std::string::npos)
                continue;
            SCOPED_TRACE(name + (camera ? ", camera 0x20006" : ""));
            OpenClaim(c.bytes, c.type, c.refusal, c.width, true);
        }
    }
    // Built again, the views clear and fill what the frames held, not the frames claimed.
    for (const Case& c : cases) {
        const std::string name = c.name;
        if (name.find("claimed") == std::string::npos || c.refusal != nullptr ||
            name.find("one value each") != std::string::npos)
            continue;
        SCOPED_TRACE(name + ", built again");
        OpenClaim(c.bytes, c.type, c.refusal, c.width, true, false, true);
    }
}

INSTANTIATE_TEST_SUITE_P(TextClaims, FileViewCostTest,
                         ::testing::Values(ViewCostGroup::TextClaims));
INSTANTIATE_TEST_SUITE_P(BinaryFiles, FileViewCostTest,
                         ::testing::Values(ViewCostGroup::BinaryFiles));
INSTANTIATE_TEST_SUITE_P(TextTables, FileViewCostTest,
                         ::testing::Values(ViewCostGroup::TextTables));
INSTANTIATE_TEST_SUITE_P(TextRows, FileViewCostTest, ::testing::Values(ViewCostGroup::TextRows));

// Files whose empty fields, separators and rows without values each cost a page of every view
// when such a field was held as a value (246 MB to 498 MB against bounds of 98 MB to 222 MB):
// a line table's last line followed by 60,000 commas, an X profile's two lines of 29,000 empty
// fields, a Y profile's line of 29,000, 8,700 image sections whose rows are only ";", and each
// text layout made only of empty fields or separators.
std::vector<ViewCostCase> EmptyFieldCases() {
    const std::string commas(60000, ',');
    std::vector<ViewCostCase> cases;
    TextClaim line{1, 0, 4096, 1, 60000, 4096, 1, false};
    cases.push_back({"line table, the last line followed by 60,000 commas",
                     line.File("[MEAS_DATA]\nPixel Number,AVE,SD,PP,MAX,MIN\n0,1,0,0,1,1\n" +
                               std::string(4094, '\n') + "4095,1,0,0,1,1" + commas + "\n"),
                     2, nullptr, 4096});
    TextClaim x{2, 1, 4096, 4, 29000, 4096, 4, false};
    cases.push_back({"X profile table, two lines of 29,000 empty fields",
                     x.File("[MEAS_DATA]\nPixel Number,Frame1\n0" + commas.substr(0, 29000) + "\n" +
                            std::string(4094, '\n') + "4095" + commas.substr(0, 29000) + "\n"),
                     2, nullptr, 4096});
    TextClaim y{2, 2, 4096, 4, 29000, 4096, 4, false, 2, 4095, 0};
    cases.push_back({"Y profile table, a line of 29,000 empty fields",
                     y.File("[MEAS_DATA]\nPixel Number,Frame1\n0" + commas.substr(0, 29000) + "\n"),
                     2, nullptr, 4096});
    const auto sections = [](bool old, int count, const std::string& rows) {
        std::string out;
        for (int n = 1; n <= count; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, old ? "[MEAS_DATA_0_%04d]\n" : "[MEAS_DATA_%04d]\n",
                          old ? n - 1 : n);
            out += name + rows;
        }
        return out;
    };
    TextClaim rows{2, 0, 2048, 14, 8700, 2048, 14, false};
    cases.push_back({"area format 2048 x 14, 8,700 sections of separator rows",
                     rows.File(sections(false, 8700, Repeat(";\n", 14))), 2, nullptr, 2048});
    // Each layout made only of empty fields or separators.
    const std::string wide = "," + commas.substr(0, 3005) + "\n";
    TextClaim lineOnly{1, 0, 2048, 1, 3000, 2048, 1, false};
    cases.push_back({"line table of empty fields only",
                     lineOnly.File("[MEAS_DATA]\nPixel Number,AVE,SD,PP,MAX,MIN,Line1\n" +
                                   Repeat(wide, 16) + Repeat(";\n", 100)),
                     2, nullptr, 2048});
    TextClaim statistics{1, 0, 2048, 1, 1, 2048, 1, false};
    cases.push_back({"statistics table of empty fields only",
                     statistics.File("[MEAS_DATA]\nPixel Number,AVE,SD,PP,MAX,MIN\n" +
                                     Repeat(",,,,, \n", 2048)),
                     2, nullptr, 2048});
    TextClaim pixels{2, 0, 64, 64, 3000, 64, 64, false};
    cases.push_back({"area pixel table of empty fields only",
                     pixels.File("[MEAS_DATA]\nPixel Number,AVE\n" + Repeat(wide, 12) +
                                 std::string(4084, '\n')),
                     2, nullptr, 64});
    TextClaim xOnly{2, 1, 2048, 8, 3000, 2048, 8, false, 2, 0, 7};
    cases.push_back({"X profile table of empty fields only",
                     xOnly.File("[MEAS_DATA]\nPixel Number,Frame1\n" + Repeat(wide, 12) +
                                Repeat(", ;\n", 2036)),
                     2, nullptr, 2048});
    TextClaim yOnly{2, 2, 2048, 16, 3000, 2048, 16, false, 2, 2047, 0};
    cases.push_back({"Y profile table of empty fields only",
                     yOnly.File("[MEAS_DATA]\nPixel Number,Frame1\n" + Repeat(wide, 16)), 2,
                     nullptr, 2048});
    TextClaim separators{2, 0, 2048, 8, 1000, 2048, 8, false, 4};
    cases.push_back({"area format 2048 x 8, sections of separators and blank fields only",
                     separators.File(sections(false, 1000, Repeat(";\n , ,,\n", 4))), 2, nullptr,
                     2048});
    cases.push_back({"area format 2048 x 8, old sections of separators and empty fields only",
                     "[GENERAL]\nVersionNo=VORN-1.0.0\nDataInfo=2048,8,16,4\nNumberBase=10\n"
                     "[MEAS_INFO_1]\nMeasData=1000\n[@USE FORMAT]\n" +
                         sections(true, 1000, Repeat(";\n,,,,,,,,\n", 4)),
                     2, nullptr, 2048});
    return cases;
}

// The files above opened through File ▸ Open with every view open and painted, without a camera
// and with one of type 0x20006, under the system's huge-page setting and with huge pages turned
// off for the process (as the setting "never" does): each costs no more than the README's bound
// allows, which counts no page for a field without a value.
TEST_F(FileRoundTripTest, EmptyFieldsAndSeparatorsCostNoPageInAnyView) {
    // The peak resident growth measured is the program's, not the sanitizer's quarantine's.
    if (RerunWithoutSanitizerQuarantine()) return;
    Start();
    const std::vector<ViewCostCase> cases = EmptyFieldCases();
    // The first windows of a process load what every later one shares: unmeasured.
    OpenClaim(cases.front().bytes, 2, nullptr, cases.front().width, true, true);
    for (const bool camera : {false, true}) {
        if (camera) {
            AddCamera({{"protocol", "bin20006"}, {"model", "K51517"}});
            Connect();
            ASSERT_EQ(m_app->GetDevice().GetCameraType(), 0x20006);
        }
        for (const bool hugePagesOff : {false, true}) {
            ASSERT_EQ(::prctl(PR_SET_THP_DISABLE, hugePagesOff ? 1 : 0, 0, 0, 0), 0);
            for (const ViewCostCase& c : cases) {
                SCOPED_TRACE(std::string(c.name) + (camera ? ", camera 0x20006" : "") +
                             (hugePagesOff ? ", huge pages off" : ""));
                OpenClaim(c.bytes, c.type, c.refusal, c.width, true);
            }
        }
    }
    ::prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
}

// The largest format of each command family that has one: 1706 x 1200 (family 0x1001, the
// K4390) and 2118 x 562 (family 0x2001), and the frames of it that a measurement file may hold.
struct LargestFormat {
    const char* name;
    int width, height;
    std::uint64_t FrameBytes() const { return static_cast<std::uint64_t>(width) * height * 2; }
    int FramesAtLimit() const { return static_cast<int>(kMeasFramesMemoryLimit / FrameBytes()); }
};
constexpr LargestFormat kLargestFormats[] = {{"1706 x 1200", 1706, 1200},
                                             {"2118 x 562", 2118, 562}};

// The binary file of an area measurement of the format holding `frames` frames and the dark
// frame, written sparse: its start, the last pixel of the last frame (`last`), the dark frame's
// first value (`darkValue`) and the trailer; the rest is a hole that reads as zeros, so that a
// file of gigabytes takes no disk.
void WriteSparseBinary(const std::string& path, const LargestFormat& f, int frames,
                       std::uint16_t last, std::uint16_t darkValue) {
    std::string start = BinaryFile(Measurement{2, 0, f.width, f.height, 0, false});
    start.resize(544);
    PutI32(start, 484, frames);
    PutI32(start, 536, 1);  // the dark frame, subtraction off
    const std::uint64_t framesEnd = 544 + static_cast<std::uint64_t>(frames) * f.FrameBytes();
    const std::uint64_t darkEnd = framesEnd + f.FrameBytes();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const auto put = [fd](const void* data, std::size_t size, std::uint64_t at) {
        EXPECT_EQ(::pwrite(fd, data, size, static_cast<off_t>(at)), static_cast<ssize_t>(size));
    };
    put(start.data(), start.size(), 0);
    const std::uint8_t lastBytes[] = {static_cast<std::uint8_t>(last & 0xFF),
                                      static_cast<std::uint8_t>(last >> 8)};
    put(lastBytes, 2, framesEnd - 2);
    const std::uint8_t darkBytes[] = {static_cast<std::uint8_t>(darkValue & 0xFF),
                                      static_cast<std::uint8_t>(darkValue >> 8)};
    put(darkBytes, 2, framesEnd);
    const std::uint8_t trailer[12] = {};
    put(trailer, sizeof trailer, darkEnd);
    ::close(fd);
}

// The text file of an area measurement of the format claiming `frames` frames and holding one,
// the last, whose values are all `value`.
std::string TextHoldingLastFrame(const LargestFormat& f, int frames, int value) {
    TextClaim c{2, 0, f.width, f.height, frames, f.width, f.height, false};
    char name[32];
    std::snprintf(name, sizeof name, "[MEAS_DATA_%04d]\n", frames);
    std::string row = Repeat(std::to_string(value) + ",", f.width - 1) + std::to_string(value);
    std::string data = name;
    data.reserve(data.size() + (row.size() + 1) * static_cast<std::size_t>(f.height));
    for (int y = 0; y < f.height; ++y) data += row + "\n";
    return c.File(data);
}

// The one message of a file refused for what its frames would take in memory.
void ExpectRefusedForMemory(const std::vector<std::string>& boxes) {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("more than the 8589934592 bytes"), std::string::npos) << boxes[0];
}

// The largest format of each family at the frame count where the limit lies, in both formats:
// up to it a file opens, whatever its length (a binary file with the dark frame passes 8 GiB by
// the dark frame), one frame more is refused with the reason. Binary files are sparse, text
// files hold one frame of the frames they claim: nothing of gigabytes is written or read.
TEST_F(FileRoundTripTest, TheLargestFormatOfEachFamilyOpensUpToTheFramesLimit) {
    Start();
    for (const LargestFormat& f : kLargestFormats) {
        const int limit = f.FramesAtLimit();
        for (const int frames : {limit, limit + 1}) {
            const bool opens = frames == limit;
            {
                SCOPED_TRACE(std::string("binary ") + f.name + ", " + std::to_string(frames) +
                             " frames");
                const std::string path = Path("largest.bin");
                WriteSparseBinary(path, f, frames, 0x1234, 0x0456);
                const auto boxes = Open(path, 1);
                if (opens) {
                    ASSERT_TRUE(boxes.empty()) << boxes[0];
                    EXPECT_GT(std::filesystem::file_size(path), 8ull << 30);
                    const CMeasureData* store = Doc()->GetSlotInfo(0).store;
                    ASSERT_NE(store, nullptr);
                    ASSERT_EQ(store->GetFrameCount(), frames);
                    const auto* first = static_cast<const std::uint16_t*>(store->GetFrame(0));
                    const auto* lastFrame =
                        static_cast<const std::uint16_t*>(store->GetFrame(frames - 1));
                    ASSERT_NE(first, nullptr);
                    ASSERT_NE(lastFrame, nullptr);
                    EXPECT_EQ(first[0], 0);
                    EXPECT_EQ(lastFrame[f.FrameBytes() / 2 - 1], 0x1234);
                    ASSERT_NE(Doc()->GetDarkFrame(), nullptr);
                    EXPECT_EQ(Doc()->GetDarkFrame()[0], 0x0456);
                } else {
                    ExpectRefusedForMemory(boxes);
                }
                Frame().MdiClient()->closeAllSubWindows();
                Pump();
                std::filesystem::remove(path);
            }
            {
                SCOPED_TRACE(std::string("text ") + f.name + ", " + std::to_string(frames) +
                             " frames");
                const std::string path = Path("largest.txt");
                {
                    std::ofstream out(path, std::ios::binary | std::ios::trunc);
                    out << TextHoldingLastFrame(f, frames, 7);
                }
                const auto boxes = Open(path, 2);
                if (opens) {
                    ASSERT_TRUE(boxes.empty()) << boxes[0];
                    const CMeasureData* store = Doc()->GetSlotInfo(0).store;
                    ASSERT_NE(store, nullptr);
                    ASSERT_EQ(store->GetFrameCount(), frames);
                    const auto* lastFrame =
                        static_cast<const std::uint16_t*>(store->GetFrame(frames - 1));
                    ASSERT_NE(lastFrame, nullptr);
                    // Every value, the lines that cross the reader's buffer included.
                    std::size_t wrong = 0;
                    for (std::size_t i = 0; i < f.FrameBytes() / 2; ++i) wrong += lastFrame[i] != 7;
                    EXPECT_EQ(wrong, 0u);
                } else {
                    ExpectRefusedForMemory(boxes);
                }
                Frame().MdiClient()->closeAllSubWindows();
                Pump();
            }
        }
    }
}

// A measurement of the largest format of each family with one frame more than a file may hold
// (its frames reserved, not filled): every Save As entry that writes a file that File ▸ Open
// reads refuses it before writing, with the reason, and the file already at the path stays as
// it was, with no temporary beside it.
TEST_F(FileRoundTripTest, SaveAsRefusesAMeasurementThatCouldNotBeOpenedAgain) {
    Start();
    for (const LargestFormat& f : kLargestFormats) {
        SCOPED_TRACE(f.name);
        const std::string source = Path("format.txt");
        {
            std::ofstream out(source, std::ios::binary | std::ios::trunc);
            out << TextHoldingLastFrame(f, 1, 3);
        }
        ASSERT_EQ(Open(source, 2), std::vector<std::string>{});
        std::filesystem::remove(source);
        const int frames = f.FramesAtLimit() + 1;
        auto* store = new CMeasureData(2, static_cast<unsigned>(f.FrameBytes()), frames, 0);
        ASSERT_NE(store->GetFrameBlock(), nullptr);
        store->SetElementSize(2);
        store->SetPixelCount(static_cast<unsigned>(f.FrameBytes() / 2));
        store->SetBits(16);
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ(store->AddFrame(i, -1, CMeasureData::Stats::Later), 1);
        Doc()->ReplaceStore(0, store);
        for (const int entry : {1, 2}) {
            SCOPED_TRACE(entry == 1 ? "binary" : "text");
            const std::string path = Path(entry == 1 ? "saved.bin" : "saved.txt");
            {
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out << "kept";
            }
            m_boxes.Clear();
            m_files.QueueFile({path, entry});
            Trigger(ID_FILE_SAVE_AS);
            const auto boxes = m_boxes.Texts();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find("Could not save file."), std::string::npos) << boxes[0];
            EXPECT_NE(boxes[0].find(std::to_string(frames) + " frames"), std::string::npos)
                << boxes[0];
            EXPECT_NE(boxes[0].find("could not be opened again"), std::string::npos) << boxes[0];
            std::ifstream in(path, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
            // Nothing beside the files: no temporary of the refused save.
            for (const auto& item : std::filesystem::directory_iterator(m_folders.Base())) {
                const std::string name = item.path().filename().string();
                EXPECT_TRUE(name == "saved.bin" || name == "saved.txt" || name == "prog" ||
                            name == "win")
                    << "left beside: " << name;
            }
        }
        Frame().MdiClient()->closeAllSubWindows();
        Pump();
    }
}

// The line measurement of 32 x 4 with five frames and the dark frame (1,644 bytes) whose
// standard deviations are `sd`, and siblings whose other floating fields (the unit and graph
// ratios, starts and ends, the temperatures) are NaN or infinite: File ▸ Open and every view,
// painted, under the sanitizers, where converting such a value to an integer would end the run.
TEST_F(FileRoundTripTest, NaNAndInfiniteValuesOpenInEveryView) {
    Start();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Measurement line{1, 0, 32, 4, 5, true, 32, 1};
    const auto withSd = [&](std::initializer_list<double> values) {
        std::string bytes = BinaryFile(line);
        const std::size_t sdAt = 544 + 5 * 64 + 64;
        std::size_t i = 0;
        for (int p = 0; p < 32; ++p)
            PutF64(bytes, sdAt + 8 * static_cast<std::size_t>(p),
                   *(values.begin() + (i++ % values.size())));
        return bytes;
    };
    const auto withFields = [&](const Measurement& m, double a, double b) {
        std::string bytes = BinaryFile(m);
        PutF64(bytes, 48, a);  // the unit ratio
        for (int g = 0; g < 4; ++g)
            for (int k = 0; k < 3; ++k) PutF64(bytes, 96 + 96 * g + 8 + 8 * k, k == 1 ? b : a);
        for (int g = 0; g < 4; ++g) PutF64(bytes, 96 + 96 * g + 56, b);
        const float temps[3] = {static_cast<float>(a), static_cast<float>(b),
                                static_cast<float>(-b)};
        std::memcpy(bytes.data() + bytes.size() - 12, temps, 12);
        return bytes;
    };
    const auto textLine = [](const std::string& sd, const std::string& ratio) {
        TextClaim c{1, 0, 32, 4, 3, 32, 1, false};
        std::string table = "[MEAS_DATA]\nPixel Number,AVE,SD,PP,MAX,MIN,Line1,Line2,Line3\n";
        for (int p = 0; p < 32; ++p) table += std::to_string(p) + ",9," + sd + ",2,10,8,9,10,8\n";
        std::string text = c.File(table);
        const std::string scale =
            "1," + ratio + "," + ratio + "," + ratio + ",Pixel,0," + ratio + ",ADU,0,0";
        text.insert(text.find("[MEAS_INFO]"), "ImageWin=0," + ratio + ",ADU,0,0,1,0,0\n" +
                                                  "SingleLineWin=" + scale +
                                                  "\nMultiLineWin=" + scale + ",0,0,0,0\n");
        return text;
    };
    struct Case {
        const char* name;
        std::string bytes;
        int type;
    };
    const Case cases[] = {
        {"binary, SD NaN", withSd({-nan}), 1},
        {"binary, SD infinite and out of range", withSd({inf, -inf, 1e300, -1e300, 5e9}), 1},
        {"binary line, ratios, starts, ends and temperatures NaN and infinite",
         withFields(line, nan, inf), 1},
        {"binary area, ratios, starts, ends and temperatures infinite and NaN",
         withFields(Measurement{2, 0, 32, 4, 3, true}, -inf, nan), 1},
        {"text, SD NaN", textLine("nan", "1.0"), 2},
        {"text, SD infinite", textLine("-inf", "1.0"), 2},
        {"text, ratios NaN and infinite", textLine("inf", "nan"), 2},
        {"text, ratios infinite", textLine("-nan", "-inf"), 2},
    };
    ASSERT_EQ(cases[0].bytes.size(), 1644u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenClaim(c.bytes, c.type, nullptr, 32, true, true);
    }
}

// A paint device that keeps the texts drawn on it, as a printer's page receives them.
class CTextPage final : public QPaintDevice {
public:
    std::vector<std::string> texts;

    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth:
                return 2480;
            case PdmHeight:
                return 3508;
            case PdmWidthMM:
                return 210;
            case PdmHeightMM:
                return 297;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 300;
            case PdmDepth:
                return 32;
            case PdmNumColors:
                return 0x7FFFFFFF;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(devicePixelRatioFScale());
            default:
                return 0;
        }
    }

private:
    class CEngine final : public QPaintEngine {
    public:
        explicit CEngine(CTextPage* page) : QPaintEngine(AllFeatures), m_page(page) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override {
            m_page->texts.push_back(item.text().toStdString());
        }
        Type type() const override { return User; }

    private:
        CTextPage* m_page;
    };
    mutable CEngine m_engine{this};
};

// A crafted line measurement whose standard deviations and temperatures do not fit where they
// are shown (not finite, or far wider than the place): File > Open shows each as its dashes,
// never "inf", "nan" or a piece of its digits, in the status bar's temperature panes, in the
// spreadsheet's SD column and in the spreadsheet's print; a value that fits shows as a number.
TEST_F(FileRoundTripTest, ValuesThatDoNotFitShowAsTheirDashes) {
    m_folders.WriteProgFile("Vorn-USB.ini", "[Temp.Status]\r\nTemp.Status.Enabled=0\r\n");
    Start();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The SD of pixel p is sds[p % 8]; what its cell shows, trimmed.
    const double sds[] = {1e300, -1e300, 5e9, inf, -inf, nan, 12.5, 1234.567};
    const char* const shownSd[] = {"------.--", "------.--", "------.--", "------.--",
                                   "------.--", "------.--", "12.50",     "1234.57"};
    struct Temps {
        float c, h, a;
        const char* panes[3];
    };
    const Temps temps[] = {
        {float(inf),
         float(-inf),
         float(nan),
         {"\t\tC:---.--deg.C ", "\t\tH:---.--deg.C ", "\t\tA:---.--deg.C "}},
        {-12.5f, 1e30f, 3.25f, {"\t\tC:-12.50deg.C ", "\t\tH:---.--deg.C ", "\t\tA:+03.25deg.C "}},
    };
    Measurement line{1, 0, 32, 4, 5, true, 32, 1};
    for (const Temps& t : temps) {
        SCOPED_TRACE(t.panes[0]);
        std::string bytes = BinaryFile(line);
        const std::size_t sdAt = 544 + 5 * 64 + 64;
        for (int p = 0; p < 32; ++p)
            PutF64(bytes, sdAt + 8 * static_cast<std::size_t>(p), sds[p % 8]);
        const float trio[3] = {t.c, t.h, t.a};
        std::memcpy(bytes.data() + bytes.size() - 12, trio, 12);
        const std::string path = Path("unfit.bin");
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << bytes;
        }
        ASSERT_EQ(Open(path, 1), std::vector<std::string>{});
        Pump();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Frame().GetPaneText(4 + i), t.panes[i]) << i;

        Trigger(ID_VIEW_SPREADSHEET);
        QMdiSubWindow* window = Frame().MdiClient()->activeSubWindow();
        ASSERT_NE(window, nullptr);
        auto* grid = window->findChild<CSpreadSheetGrid*>();
        ASSERT_NE(grid, nullptr);
        int sd = -1;
        for (int c = 1; c < grid->GetColumnCount(); ++c)
            if (grid->GetCellText(0, c) == "SD") sd = c;
        ASSERT_GT(sd, 0);
        ASSERT_EQ(grid->GetRowCount(), 33);
        const auto trimmed = [](const std::string& text) {
            return QString::fromStdString(text).trimmed().toStdString();
        };
        for (int r = 1; r <= 32; ++r)
            EXPECT_EQ(trimmed(grid->GetCellText(r, sd)), shownSd[(r - 1) % 8]) << "pixel " << r - 1;

        // The print draws the same texts: the dashes, and no cell that is a piece of a number's
        // digits (a run of more digits than a column holds).
        CTextPage page;
        {
            QPainter painter(&page);
            CDC dc(&painter, true);
            grid->OnBeginPrinting(&dc, page.width(), page.height());
            for (int p = 1; p <= grid->GetPageCount(); ++p)
                grid->OnPrint(&dc, p, page.width(), page.height());
            grid->OnEndPrinting();
        }
        int dashes = 0;
        for (const std::string& text : page.texts) {
            if (trimmed(text) == "------.--") ++dashes;
            const std::string lower = QString::fromStdString(text).toLower().toStdString();
            EXPECT_EQ(lower.find("inf"), std::string::npos) << text;
            EXPECT_EQ(lower.find("nan"), std::string::npos) << text;
            if (text.find_first_not_of(" 0123456789.-") != std::string::npos) continue;
            std::size_t run = 0, longest = 0;
            for (char ch : text) {
                run = std::isdigit(static_cast<unsigned char>(ch)) != 0 ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            EXPECT_LE(longest, 8u) << text;
        }
        EXPECT_EQ(dashes, 24);  // six of every eight pixels
        EXPECT_NE(std::find(page.texts.begin(), page.texts.end(), grid->GetCellText(7, sd)),
                  page.texts.end());
        Frame().MdiClient()->closeAllSubWindows();
        Pump();
    }
}

// A measurement whose graphs' X scales start at -inf or NaN (a crafted binary file), so that
// every position on them is not a number: every view opened from the View menu shows the
// dashes in their place, and its print preview prints them, never "inf", "nan" or the
// truncation's -2147483648; the image page prints them in its Cursor X and Y line rows.
TEST_F(FileRoundTripTest, NonFinitePositionsShowAndPrintTheDashes) {
    Start();
    const double starts[] = {-std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    const auto bad = [](const std::string& text) {
        std::string lower;
        for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower.find("inf") != std::string::npos || lower.find("nan") != std::string::npos ||
               lower.find("2147483648") != std::string::npos;
    };
    const auto dashes = [](const std::string& text) {
        const std::string t = QString::fromStdString(text).trimmed().toStdString();
        return t == "------" || t == "------.-" || t == "------.--";
    };
    for (const int mode : {2, 1}) {
        for (const double start : starts) {
            SCOPED_TRACE((mode == 2 ? "area, start " : "line, start ") + std::to_string(start));
            std::string bytes = BinaryFile(Measurement{mode, 0, 32, mode == 2 ? 8 : 4, 3, false});
            for (int g = 0; g < 4; ++g) {
                PutF64(bytes, 96 + 96 * g + 8, start);
                // The multi views' line and pixel calculations on (the single line's marks).
                PutI32(bytes, 96 + 96 * g + 84, 1);
                PutI32(bytes, 96 + 96 * g + 88, 1);
            }
            const std::string path = Path("nonfinite.bin");
            {
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out << bytes;
            }
            ASSERT_EQ(Open(path, 1), std::vector<std::string>{});
            const std::vector<int> views =
                mode == 2 ? std::vector<int>{ID_VIEW_IMAGE, ID_VIEW_MULTI_X, ID_VIEW_MULTI_Y}
                          : std::vector<int>{ID_VIEW_SINGLE_LINE, ID_VIEW_MULTI_LINE};
            for (const int id : views) {
                SCOPED_TRACE("view " + std::to_string(id));
                ASSERT_TRUE(Enabled(id));
                Trigger(id);
                QMdiSubWindow* window = Frame().MdiClient()->activeSubWindow();
                ASSERT_NE(window, nullptr);
                EXPECT_FALSE(window->grab().isNull());
                int shownDashes = 0;
                for (const QLabel* label : window->findChildren<QLabel*>()) {
                    const std::string text = label->text().toStdString();
                    EXPECT_FALSE(bad(text)) << label->objectName().toStdString() << ": " << text;
                    if (dashes(text)) ++shownDashes;
                }
                EXPECT_GT(shownDashes, 0);

                CTestPrintService printer;
                printer.pdfPath = Path("preview.pdf");
                IPrintService* previous = SetPrintService(&printer);
                CPrintRecorder recorder;
                EXPECT_TRUE(Frame().ExecuteCommand(ID_FILE_PRINT_PREVIEW));
                SetPrintService(previous);
                EXPECT_EQ(printer.previews, 1);
                EXPECT_GT(std::filesystem::file_size(printer.pdfPath), 0u);
                int printedDashes = 0;
                for (const tagPRINT_TEXT_INFO& t : recorder.texts) {
                    EXPECT_FALSE(bad(t.text)) << t.text;
                    if (dashes(t.text)) ++printedDashes;
                }
                EXPECT_GT(printedDashes, 0);
                if (id == ID_VIEW_IMAGE) {
                    // Maximum and minimum of both cursor lines: four positions, each the
                    // dashes right-aligned in its cell.
                    int rows = 0;
                    for (const tagPRINT_TEXT_INFO& t : recorder.texts)
                        if (t.text == "------" && t.align == PRINT_ALIGN_RIGHT) ++rows;
                    EXPECT_GE(rows, 4);
                }
            }
            Frame().MdiClient()->closeAllSubWindows();
            Pump();
        }
    }
}

}  // namespace
