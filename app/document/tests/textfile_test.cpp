// The INI-like text measurement file: golden files byte for byte, the reader's defaults, old
// format and refusals, and round trips of every layout.
#include <array>

#include "IniRead.h"
#include "fifo_guard.h"
#include "file_fixture.h"
#include "plat/win.h"

namespace {

std::string Crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

const char* kGraphs =
    "  SingleLineWin = 1,0.00,255.00,1.00,Pixel,0,1.00,ADU,0,0\n"
    "  MultiLineWin  = 1,0.00,255.00,1.00,Pixel,0,1.00,ADU,1,0,0,0,0,0\n"
    "  MultiXLineWin = 1,0.00,255.00,1.00,Pixel,0,1.00,ADU,1,0,0,0,0,0\n"
    "  MultiYLineWin = 1,0.00,255.00,1.00,Pixel,0,1.00,ADU,1,0,0,0,0,0\n";

class TextFileTest : public FileTest {
protected:
    // 3 x 2, 12 bits, two frames, a dark frame, hexadecimal.
    void MakeAreaDoc(CFileTestDoc& doc) {
        doc.SetFormat(2, 3, 2, 12, 2);
        doc.MakeStore({{1, 2, 255, 4, 5, 6}, {7, 8, 9, 10, 11, 4095}});
        doc.SetDark({1, 2, 3, 4, 5, 6}, 0);
        doc.SetNumberBase(1);
        m_app.settings.scanningMode = 2;
    }
    // 3 pixels, 16 bits, two frames with statistics, decimal.
    void MakeLineDoc(CFileTestDoc& doc) {
        doc.SetFormat(1, 3, 1, 16, 2);
        CMeasureData* s = doc.MakeStore({{1, 2, 3}, {3, 4, 5}});
        s->SetStatMode(2);
        s->Accumulate();
        for (int p = 0; p < 3; ++p) s->StdDevArray()[p] = 0.5;
        doc.SetNumberBase(0);
        m_app.settings.scanningMode = 1;
    }
    std::string Save(CFileTestDoc& doc, const char* name) {
        EXPECT_EQ(doc.SaveFile(Path(name).string(), 2), 1) << doc.GetFileError();
        return ReadFileBytes(Path(name));
    }
    int Load(CFileTestDoc& doc, const std::string& text) {
        WriteFileBytes(Path("in.txt"), text);
        return doc.OpenFile(Path("in.txt").string(), 2);
    }
};

TEST_F(TextFileTest, AreaImageSectionsGoldenFile) {
    MakeAreaDoc(*m_fdoc);
    const std::string expected = Crlf(
        std::string("[@INI FORMAT] ; Start ini type format\n\n[GENERAL]\n"
                    "  VersionNo  = VORN-1.0.1\n  CameraType = 2\n  DataInfo   = 3,2,12,2\n"
                    "  MeasureMode = 2\n  SheetData  = 0\n  Profile    = 0\n"
                    "  ImageWin      = 0,1.00,ADU,0,0,1,0,0\n") +
        kGraphs +
        "  NumberBase = 16\n\n[MEAS_INFO]\n  Average    = 0\n  MeasData   = 2\n"
        "  MeasArea   = 0,0,2,1\n  CursorPos  = 0,0\n  ROI        = 0,0,2,1\n"
        "  RotateType = 0\n  ReversType = 0\n\n[DARK_INFO]\n  DarkData   = 1\n"
        "  DarkCalib  = 0\n\n[@USE FORMAT] ; Start use type format\n\n"
        "[MEAS_DATA_0001]\n001,002,0FF\n004,005,006\n[MEAS_DATA_0002]\n007,008,009\n00A,00B,FFF\n\n"
        "[DARK_DATA]\n001,002,003\n004,005,006\n\n");
    EXPECT_EQ(Save(*m_fdoc, "area.txt"), expected);
}

TEST_F(TextFileTest, LineTableGoldenFile) {
    MakeLineDoc(*m_fdoc);
    const std::string text = Save(*m_fdoc, "line.txt");
    EXPECT_NE(text.find(Crlf("  CameraType = 1\n  DataInfo   = 3,1,16,2\n  MeasureMode = 1\n")),
              std::string::npos);
    EXPECT_NE(text.find(Crlf("  NumberBase = 10\n")), std::string::npos);
    const std::string data = Crlf(
        "[@USE FORMAT] ; Start use type format\n\n[MEAS_DATA]\n"
        "Pixel Number,AVE,SD,PP,MAX,MIN,Line1,Line2\n"
        "0,2.000000,0.500000,2,3,1,1,3\n1,3.000000,0.500000,2,4,2,2,4\n"
        "2,4.000000,0.500000,2,5,3,3,5\n\n\n");
    ASSERT_GE(text.size(), data.size());
    EXPECT_EQ(text.substr(text.size() - data.size()), data);
}

TEST_F(TextFileTest, PixelAndProfileTablesGolden) {
    MakeAreaDoc(*m_fdoc);
    m_fdoc->SetDark({}, 0);
    m_fdoc->ClearDarkFrame(0);
    m_fdoc->cameraType = 0x20006;
    std::string text = Save(*m_fdoc, "pix.txt");
    std::string data = Crlf(
        "[MEAS_DATA]\nPixel Number,AVE,SD,PP,MAX,MIN,Data1,Data2\n"
        "0,000,000,000,000,000,001,007\n");
    EXPECT_NE(text.find(data), std::string::npos) << text;
    EXPECT_NE(text.find(Crlf("5,000,000,000,000,000,006,FFF\n\n\n")), std::string::npos);

    // X profile at the raw cursor row 1, Y profile at column 2.
    m_fdoc->Slot(0).cursorX = 2;
    m_fdoc->Slot(0).cursorY = 1;
    ASSERT_EQ(m_fdoc->SetSheetDataMode(1), 1);
    text = Save(*m_fdoc, "x.txt");
    EXPECT_NE(text.find(Crlf("[MEAS_DATA]\nPixel Number,Frame1,Frame2\n0,004,00A\n1,005,00B\n"
                             "2,006,FFF\n\n\n")),
              std::string::npos);
    ASSERT_EQ(m_fdoc->SetSheetDataMode(2), 1);
    text = Save(*m_fdoc, "y.txt");
    EXPECT_NE(text.find(Crlf("Pixel Number,Frame1,Frame2\n0,0FF,009\n1,006,FFF\n\n")),
              std::string::npos);
}

TEST_F(TextFileTest, EveryLayoutRoundTrips) {
    struct Case {
        const char* name;
        int line;
        int sheet;
        int cameraType;
    };
    for (const Case c : {Case{"image", 0, 0, 0}, Case{"pixel", 0, 0, 0x20006}, Case{"x", 0, 1, 0},
                         Case{"y", 0, 2, 0}, Case{"line", 1, 0, 0}}) {
        CFileTestDoc src;
        if (c.line) MakeLineDoc(src);
        else MakeAreaDoc(src);
        src.SetSheetDataMode(c.sheet);
        src.cameraType = c.cameraType;
        src.Slot(0).cursorX = 1;
        src.Slot(0).cursorY = c.line ? 0 : 1;
        const std::string name = std::string(c.name) + ".txt";
        Save(src, name.c_str());
        m_app.settings.scanningMode = 0;
        CFileTestDoc dst;  // offline: no camera type, the layout comes from the file
        ASSERT_EQ(dst.OpenFile(Path(name).string(), 2), 1) << c.name << dst.GetFileError();
        EXPECT_EQ(m_app.settings.scanningMode, c.line ? 1 : 2) << c.name;
        EXPECT_EQ(dst.GetImageFormat().bitsPerPixel, src.GetImageFormat().bitsPerPixel);
        EXPECT_EQ(dst.GetSheetDataMode(), c.sheet);
        EXPECT_EQ(dst.Slot(0).cursorX, 1);
        const CMeasureData* a = src.Slot(0).store;
        const CMeasureData* b = dst.Slot(0).store;
        ASSERT_NE(b, nullptr) << c.name;
        ASSERT_EQ(b->GetFrameCount(), 2);
        const int pixels = static_cast<int>(a->GetPixels());
        for (int f = 0; f < 2; ++f)
            for (int p = 0; p < pixels; ++p) {
                const int x = p % 3, y = p / 3;
                const bool carried =
                    c.sheet == 0 || (c.sheet == 1 && y == 1) || (c.sheet == 2 && x == 1);
                const auto va = static_cast<const std::uint16_t*>(a->GetFrame(f))[p];
                const auto vb = static_cast<const std::uint16_t*>(b->GetFrame(f))[p];
                EXPECT_EQ(vb, carried ? va : 0) << c.name << " frame " << f << " pixel " << p;
            }
        if (c.line) {
            EXPECT_EQ(static_cast<const std::uint16_t*>(b->GetMaximum())[2], 5);
            EXPECT_EQ(b->GetMean()[1], 3.0);  // filled from AVE
            EXPECT_EQ(b->GetStdDev()[1], 0.5);
        } else {
            // Every area layout writes the dark frame as rows of the format and reads it so.
            ASSERT_NE(dst.GetDarkFrame(), nullptr) << c.name;
            for (int p = 0; p < 6; ++p) EXPECT_EQ(dst.GetDarkFrame()[p], p + 1) << c.name << p;
        }
    }
}

TEST_F(TextFileTest, ReaderDefaultsOldFormatAndEdgeCases) {
    // Only the version: the defaults.
    ASSERT_EQ(Load(*m_fdoc, "[GENERAL]\nVersionNo=VORN-1.0.1\n"), 1) << m_fdoc->GetFileError();
    EXPECT_EQ(m_doc->GetImageFormat().width, 640);
    EXPECT_EQ(m_doc->GetImageFormat().height, 480);
    EXPECT_EQ(m_doc->GetImageFormat().bitsPerPixel, 16);
    EXPECT_EQ(m_doc->GetImageFormat().bytesPerPixel, 2);
    EXPECT_EQ(m_app.settings.scanningMode, 2);
    EXPECT_EQ(m_doc->GetNumberBase(), 1);
    EXPECT_EQ(m_fdoc->Slot(0).store, nullptr);

    // Comments, keys without spaces, decimal data, section 1 fills frame 0, 9 is skipped.
    const std::string head =
        "[@INI FORMAT]\n[GENERAL]\n; a comment = 5\nVersionNo=VORN-1.0.1\nDataInfo=2,1,12,2\n"
        "MeasureMode = 2\n";
    ASSERT_EQ(Load(*m_fdoc, head + "NumberBase=10\n[MEAS_INFO]\nMeasData=4\n[@USE FORMAT]\n"
                                   "[MEAS_DATA_0001]\n17,255\n[MEAS_DATA_0009]\n1,1\n"),
              1);
    ASSERT_NE(m_fdoc->Slot(0).store, nullptr);
    EXPECT_EQ(static_cast<const std::uint16_t*>(m_fdoc->Slot(0).store->GetFrame(0))[0], 17);
    EXPECT_EQ(static_cast<const std::uint16_t*>(m_fdoc->Slot(0).store->GetFrame(0))[1], 255);
    // Without NumberBase the data is hexadecimal; a short line reads its missing values as 0.
    ASSERT_EQ(Load(*m_fdoc, head + "[MEAS_INFO]\nMeasData=1\n[@USE FORMAT]\n[MEAS_DATA_0001]\n"
                                   "0FF\n"),
              1);
    EXPECT_EQ(static_cast<const std::uint16_t*>(m_fdoc->Slot(0).store->GetFrame(0))[0], 255);
    EXPECT_EQ(static_cast<const std::uint16_t*>(m_fdoc->Slot(0).store->GetFrame(0))[1], 0);

    // The old format.
    m_app.settings.scanningMode = 1;
    ASSERT_EQ(
        Load(*m_fdoc,
             "[GENERAL]\nVersionNo = VORN-1.0.0\nDataInfo = 2,2,16,2\nScaleVal-0 = 0,5,2.5,mm\n"
             "[MEAS_INFO_1]\nMeasData = 1\nCursorPos = 0,1,1\n[DARK_INFO_1]\n"
             "DarkData = 1\nDarkProc = 1\n[@USE FORMAT]\n[MEAS_DATA_0_0000]\n1,2\n3,4\n"
             "[DARK_DATA]\n1,1\n1,1\n"),
        1)
        << m_fdoc->GetFileError();
    EXPECT_EQ(m_fdoc->Slot(0).cursorX, 1);
    EXPECT_EQ(m_fdoc->Slot(0).cursorY, 1);
    EXPECT_EQ(m_app.settings.scanningMode, 1);  // the old format leaves it
    EXPECT_EQ(m_fdoc->GetPreparedScanningMode(), 2);
    EXPECT_EQ(m_fdoc->IsDarkSubtraction(), 1);
    EXPECT_EQ(static_cast<const std::uint16_t*>(m_fdoc->Slot(0).store->GetStoredFrame(0))[3], 4);
    std::string unit;
    double start = 0, end = 0, ratio = 0;
    m_fdoc->GetXAxisScale(GRAPH_SINGLE_LINE, nullptr, &start, &end, &ratio, &unit);
    EXPECT_EQ(start, 0.0);
    EXPECT_EQ(ratio, 5.0);
    EXPECT_EQ(unit, "2.5");  // the value list splits at every separator
    EXPECT_EQ(end, 2.0);
}

TEST_F(TextFileTest, BadFilesAreRefusedAndTruncatedDataKeepsWhatItHeld) {
    MakeAreaDoc(*m_fdoc);
    const std::string good = Save(*m_fdoc, "good.txt");
    m_app.settings.scanningMode = 1;
    const std::pair<std::string, std::string> bad[] = {
        {"", "not a text measurement file"},
        {"[GENERAL]\nVersionNo = VORN-2.0.0\n", "version"},
        {"[GENERAL]\nVersionNo = VORN-1.0.1\nDataInfo = 4,4,12,3\n", "bytes per pixel (3)"},
        {"[GENERAL]\nVersionNo = VORN-1.0.1\nDataInfo = 0,4,12,2\n", "width (0)"},
        {"[GENERAL]\nVersionNo = VORN-1.0.1\nMeasureMode = 0\n", "measure mode"},
        {"[GENERAL]\nVersionNo = VORN-1.0.1\n[MEAS_INFO]\nMeasArea = 0,0,640,10\n", "measure area"},
        {"[GENERAL]\nVersionNo = VORN-1.0.1\n[MEAS_INFO]\nMeasData = 2000000000\n", "frame count"},
        {"[GENERAL]\nVersionNo = VORN-1.0.1\n[MEAS_INFO]\nRotateType = 7\n", "rotate type"},
    };
    CFileTestDoc other;
    other.SetFormat(2, 5, 5, 16, 2);
    for (const auto& [text, reason] : bad) {
        EXPECT_EQ(Load(other, text), 0) << text;
        EXPECT_NE(other.GetFileError().find(reason), std::string::npos) << other.GetFileError();
        EXPECT_EQ(other.GetImageFormat().width, 5);
        EXPECT_EQ(m_app.settings.scanningMode, 1);
    }
    // Cut inside the second frame: the first frame and the first row of the second stay.
    const std::size_t cut = good.find("00A,00B");
    ASSERT_NE(cut, std::string::npos);
    ASSERT_EQ(Load(other, good.substr(0, cut + 2)), 1);
    const auto* f1 = static_cast<const std::uint16_t*>(other.Slot(0).store->GetFrame(1));
    EXPECT_EQ(f1[2], 9);
    EXPECT_EQ(f1[3], 0);  // "00" of the cut line is 0
    EXPECT_EQ(static_cast<const std::uint16_t*>(other.Slot(0).store->GetFrame(0))[2], 255);
}

// A text file holds at least one character per value: claims that the file's length cannot
// hold are refused with the reason before anything is allocated (allocations are made to fail
// here, so a reader that asked first would answer with the memory reason instead).
TEST_F(TextFileTest, ClaimsTheFileCannotHoldAreRefusedBeforeAllocating) {
    const std::string head = "[GENERAL]\nVersionNo=VORN-1.0.1\nDataInfo=4096,4096,16,2\n";
    const std::string tooSmall[] = {
        head + "[MEAS_INFO]\nMeasData=32\n",                // 1 GiB of frames
        head + "[MEAS_INFO]\nMeasData=256\n",               // 8 GiB, at the limit
        head + "[DARK_INFO]\nDarkData=1\n",                 // a 32 MiB dark frame
        head + "MeasureMode=1\n[MEAS_INFO]\nMeasData=8\n",  // line table: a row a frame
        head + "SheetData=2\n[MEAS_INFO]\nMeasData=8\n",    // Y profile: a column
    };
    CFileTestDoc other;
    other.SetFormat(2, 5, 5, 16, 2);
    plat::SetMappedBlockLimit(1 << 20);
    for (const std::string& text : tooSmall) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Load(other, text), 0);
        EXPECT_NE(other.GetFileError().find("cannot hold"), std::string::npos)
            << other.GetFileError();
        EXPECT_EQ(other.GetImageFormat().width, 5);
        EXPECT_EQ(other.Slot(0).store, nullptr);
    }
    plat::SetMappedBlockLimit(0);
    EXPECT_LT(tooSmall[0].size(), 100u);

    // A window saved with empty entries holds fewer frames than it counts: one whole frame is
    // enough, and the frames it leaves out are empty entries again.
    std::string oneFrame =
        "[GENERAL]\nVersionNo=VORN-1.0.1\nDataInfo=64,64,16,2\nNumberBase=10\n"
        "[MEAS_INFO]\nMeasData=3\n[@USE FORMAT]\n[MEAS_DATA_0003]\n";
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) oneFrame += x ? ",7" : "7";
        oneFrame += "\n";
    }
    ASSERT_EQ(Load(other, oneFrame), 1) << other.GetFileError();
    ASSERT_NE(other.Slot(0).store, nullptr);
    EXPECT_EQ(other.Slot(0).store->GetFrameCount(), 3);
    EXPECT_EQ(static_cast<const std::uint16_t*>(other.Slot(0).store->GetFrame(2))[4095], 7);
    EXPECT_EQ(other.Slot(0).store->GetFrame(0), nullptr);
    EXPECT_EQ(other.Slot(0).store->GetFrame(1), nullptr);
}

// Files of a few kilobytes whose settings claim gigabytes of frames, and files of every layout
// made only of empty fields and separators: a claimed frame, line or section takes memory only
// for the values that the file holds, as the frame store's committed size shows (each of these
// files committed hundreds of megabytes while it was read as zeros), and a frame given no value
// is an empty entry, which no view reads.
TEST_F(TextFileTest, WhatTheFileLeavesOutCommitsNoMemory) {
    const auto repeat = [](int n, const std::string& text) {
        std::string out;
        for (int i = 0; i < n; ++i) out += text;
        return out;
    };
    const std::string head = "[GENERAL]\nVersionNo=VORN-1.0.1\n";
    const std::string table = "[@USE FORMAT]\n[MEAS_DATA]\nPixel Number,AVE,SD,PP,MAX,MIN\n";
    // Sections of the current and old format, each of `rows` rows of `row`.
    const auto sections = [&repeat](bool old, int count, int rows, const std::string& row) {
        std::string out;
        for (int n = 1; n <= count; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, old ? "[MEAS_DATA_0_%04d]\n" : "[MEAS_DATA_%04d]\n",
                          old ? n - 1 : n);
            out += name + repeat(rows, row);
        }
        return out;
    };
    const std::string commas = repeat(4000, ",");
    struct Case {
        const char* name;
        std::string text;
        int frames;
    };
    const Case cases[] = {
        // 4096 empty lines of a line table, 60000 frames of 4096 pixels (491 MB).
        {"line table",
         head + "MeasureMode=1\nDataInfo=4096,1,16,2\n[MEAS_INFO]\nMeasData=60000\n" + table +
             repeat(4096, "\n"),
         60000},
        // A Y profile of 4096 empty lines down 64 frames of 2048 x 4096 (a page a line each).
        {"y profile",
         head +
             "SheetData=2\nDataInfo=2048,4096,16,2\n[MEAS_INFO]\nMeasData=64\n"
             "[@USE FORMAT]\n[MEAS_DATA]\nPixel Number,Frame1\n" +
             repeat(4096, "\n"),
         64},
        // Line scanning in a 4096 x 4096 format: the table gives 4096 statistics, not W x H.
        {"line statistics",
         head + "MeasureMode=1\nDataInfo=4096,4096,8,1\n[MEAS_INFO]\nMeasData=1\n" + table +
             repeat(4096, "\n"),
         1},
        // 4000 one-line image sections of frames 4096 wide.
        {"image sections",
         head + "DataInfo=4096,1,16,2\n[MEAS_INFO]\nMeasData=4000\n[@USE FORMAT]\n" +
             sections(false, 4000, 1, "\n"),
         4000},
        // Each layout made only of empty fields and separators: the line and pixel tables'
        // lines of 4000 commas (an empty statistic and an empty field of each frame), X and Y
        // profiles of lines of commas down 2048 x 64 frames (a page a row of the Y profile's),
        // and sections whose rows are separators only or blanks between commas, each row a page
        // of 4-byte values.
        {"line table of empty fields",
         head + "MeasureMode=1\nDataInfo=4096,1,16,2\n[MEAS_INFO]\nMeasData=3900\n" + table +
             repeat(4096, "," + commas + "\n"),
         3900},
        {"statistics table of empty fields",
         head + "MeasureMode=1\nDataInfo=4096,1,16,4\n[MEAS_INFO]\nMeasData=1\n" + table +
             repeat(4096, ",,,,,,\n"),
         1},
        {"pixel table of empty fields",
         head +
             "DataInfo=64,64,16,2\n[MEAS_INFO]\nMeasData=3900\n[@USE FORMAT]\n[MEAS_DATA]\n"
             "Pixel Number,AVE\n" +
             repeat(4096, "," + commas + "\n"),
         3900},
        {"x profile of empty fields",
         head +
             "SheetData=1\nDataInfo=2048,64,16,2\n[MEAS_INFO]\nMeasData=3900\n"
             "CursorPos=0,63\n[@USE FORMAT]\n[MEAS_DATA]\nPixel Number,Frame1\n" +
             repeat(2048, "," + commas + "\n"),
         3900},
        {"y profile of empty fields",
         head +
             "SheetData=2\nDataInfo=2048,64,16,2\n[MEAS_INFO]\nMeasData=3900\n"
             "CursorPos=2047,0\n[@USE FORMAT]\n[MEAS_DATA]\nPixel Number,Frame1\n" +
             repeat(64, "," + commas + "\n"),
         3900},
        {"image sections of separators",
         head + "DataInfo=2048,8,16,4\n[MEAS_INFO]\nMeasData=1000\n[@USE FORMAT]\n" +
             sections(false, 1000, 8, ";\n"),
         1000},
        {"image sections of empty fields",
         head + "DataInfo=2048,8,16,4\n[MEAS_INFO]\nMeasData=500\n[@USE FORMAT]\n" +
             sections(false, 500, 8, repeat(2047, " ,") + "\n"),
         500},
        {"old image sections of separators and empty fields",
         "[GENERAL]\nVersionNo=VORN-1.0.0\nDataInfo=2048,8,16,4\n[MEAS_INFO_1]\nMeasData=500\n"
         "[@USE FORMAT]\n" +
             sections(true, 500, 4, ";\n" + repeat(2047, ",") + "\n"),
         500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFileTestDoc doc;
        ASSERT_EQ(Load(doc, c.text), 1) << doc.GetFileError();
        const CMeasureData* store = doc.Slot(0).store;
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->GetFrameCount(), c.frames);
        // Held empty places would cost a page each (tens of megabytes here); what is committed
        // is the format's statistics arrays, which the builds without the address sanitizer
        // map as blocks of their own.
        EXPECT_LT(store->CommittedBytes(), 2u << 20) << c.text.size() << "-byte file";
        // No value of any frame is held: every entry is empty.
        EXPECT_EQ(store->GetValidFrameCount(), 0);
    }

    // The line table's 262,144 frames are more than a 4 KB file can count: refused.
    CFileTestDoc doc;
    EXPECT_EQ(Load(doc, head +
                            "MeasureMode=1\nDataInfo=4096,1,16,2\n[MEAS_INFO]\n"
                            "MeasData=262144\n" +
                            table + repeat(4096, "\n")),
              0);
    EXPECT_NE(doc.GetFileError().find("cannot hold the 262144 frames"), std::string::npos)
        << doc.GetFileError();
    EXPECT_EQ(doc.Slot(0).store, nullptr);
}

// Empty fields, blanks and separators among a file's values, as a spreadsheet program leaves
// them (runs of commas after a line's values, lines of commas or of ";" in place of empty
// lines, an empty statistic): every layout reads the same measurement as the file without them,
// every frame the same values, held in the same places and entries, and the same statistics;
// an empty field before a value holds nothing either.
TEST_F(TextFileTest, EmptyFieldsAmongValuesReadAsTheFileWithoutThem) {
    const auto file = [](const char* version, const std::string& settings,
                         const std::string& data) {
        return std::string("[GENERAL]\nVersionNo=") + version + "\nNumberBase=10\n" + settings +
               "\n[@USE FORMAT]\n" + data;
    };
    struct Case {
        const char* name;
        int scanning;
        std::string clean, mixed;
        // A frame, a row and the only columns of the row that the mixed file holds in it.
        int frame, row;
        std::vector<std::uint16_t> held;
    };
    const char* lineSettings =
        "MeasureMode=1\nCameraType=1\nDataInfo=8,1,16,2\n"
        "[MEAS_INFO]\nMeasData=5";
    const char* lineHeader = "[MEAS_DATA]\nPixel Number,AVE,SD,PP,MAX,MIN,Line1,Line2,Line3\n";
    const char* areaSettings = "DataInfo=4,3,16,2\n[MEAS_INFO]\nMeasData=5";
    const char* profile = "[MEAS_DATA]\nPixel Number,Frame1,Frame2\n";
    const Case cases[] = {
        {"line table",
         1,
         file("VORN-1.0.1", lineSettings,
              std::string(lineHeader) + "0,1,0,0,1,1,5,6,7\n1,2,0,0,2,2\n\n3,1,0,0,1,1,8\n"),
         file("VORN-1.0.1", lineSettings,
              std::string(lineHeader) +
                  "0,1,0,0,1,1,5,6,7,,,,\n1,2,,,2,2,,,,,,,\n,,,,,,,,,,,,,\n3,1,0,0,1,1,8,,,9,\n"),
         3,
         0,
         {3}},
        {"pixel table",
         2,
         file("VORN-1.0.1", areaSettings,
              "[MEAS_DATA]\nPixel Number,AVE\n0,1,0,0,1,1,5\n\n;\n3,1,0,0,1,1,6,7\n"),
         file("VORN-1.0.1", areaSettings,
              "[MEAS_DATA]\nPixel Number,AVE\n0,1,0,0,1,1,5,,,\n, ,,\n;\n"
              "3,1,0,0,1,1,6,7,,9,,\n"),
         3,
         0,
         {3}},
        {"X profile",
         2,
         file("VORN-1.0.1", "SheetData=1\n" + std::string(areaSettings) + "\nCursorPos=0,2",
              std::string(profile) + "0,5,6\n1\n2,8,7\n"),
         file("VORN-1.0.1", "SheetData=1\n" + std::string(areaSettings) + "\nCursorPos=0,2",
              std::string(profile) + "0,5,6,,,\n1,,,,\n2,8,7,,9\n;\n"),
         3,
         2,
         {2}},
        {"Y profile",
         2,
         file("VORN-1.0.1", "SheetData=2\n" + std::string(areaSettings) + "\nCursorPos=3,0",
              std::string(profile) + "0,5,6\n1\n2,8,7\n"),
         file("VORN-1.0.1", "SheetData=2\n" + std::string(areaSettings) + "\nCursorPos=3,0",
              std::string(profile) + "0,5,6,,,\n1,,,,\n2,8,7, ,9\n"),
         3,
         2,
         {3}},
        {"image sections",
         2,
         file("VORN-1.0.1", areaSettings,
              "[MEAS_DATA_0001]\n1,2\n\n0,0,3\n[MEAS_DATA_0002]\n\n\n\n[MEAS_DATA_0003]\n5\n\n\n"),
         file("VORN-1.0.1", areaSettings,
              "[MEAS_DATA_0001]\n1,2,,\n;\n0,0,3,\n[MEAS_DATA_0002]\n,,,\n;\n, ,\n"
              "[MEAS_DATA_0003]\n5,,\n,,\n;\n[MEAS_DATA_0004]\n,,,7\n\n\n"),
         3,
         0,
         {3}},
        {"old image sections",
         2,
         file("VORN-1.0.0", "DataInfo=4,3,16,2\n[MEAS_INFO_1]\nMeasData=5",
              "[MEAS_DATA_0_0000]\n1,2\n\n0,0,3\n[MEAS_DATA_0_0002]\n5\n\n\n"),
         file("VORN-1.0.0", "DataInfo=4,3,16,2\n[MEAS_INFO_1]\nMeasData=5",
              "[MEAS_DATA_0_0000]\n1,2,,\n;\n0,0,3,\n[MEAS_DATA_0_0001]\n;\n,,,\n\n"
              "[MEAS_DATA_0_0002]\n5,,\n;\n\n[MEAS_DATA_0_0003]\n,,,7\n\n\n"),
         3,
         0,
         {3}},
    };
    // What a document read: by frame, whether it is held, its values as the views read them and
    // the rows it holds; the mean of a line measurement.
    struct Read {
        std::vector<std::vector<std::uint16_t>> frames;  // empty: an empty entry
        std::vector<std::vector<HeldSpan>> spans;
        std::vector<double> mean;
    };
    const auto read = [this](const std::string& text, int scanning) {
        m_app.settings.scanningMode = scanning;
        CFileTestDoc doc;
        Read out;
        EXPECT_EQ(Load(doc, text), 1) << doc.GetFileError();
        const CMeasureData* store = doc.Slot(0).store;
        if (store == nullptr) {
            ADD_FAILURE() << "no frames";
            return out;
        }
        const std::size_t pixels = static_cast<std::size_t>(doc.GetImageFormat().width) *
                                   static_cast<std::size_t>(doc.GetImageFormat().height);
        for (int f = 0; f < store->GetFrameCount(); ++f) {
            std::vector<std::uint16_t> values(pixels, 0xFFFF);
            const void* frame = store->GetFrame(f);
            if (frame == nullptr) values.clear();
            else EXPECT_EQ(doc.ExtractFrame(values.data(), f, 0, 0, 0), 1);
            out.frames.push_back(values);
            const HeldRows* held = frame != nullptr ? store->GetHeldRows(frame) : nullptr;
            out.spans.push_back(held != nullptr ? held->Spans() : std::vector<HeldSpan>{});
        }
        if (store->GetMean() != nullptr)
            out.mean.assign(store->GetMean(), store->GetMean() + store->GetPixels());
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read clean = read(c.clean, c.scanning);
        const Read mixed = read(c.mixed, c.scanning);
        ASSERT_EQ(mixed.frames.size(), 5u);
        // The frames the clean file gives values, and, in the mixed file, the one that an empty
        // field before a value gives its value alone.
        for (std::size_t f = 0; f < 5; ++f) {
            SCOPED_TRACE(f);
            if (static_cast<int>(f) == c.frame) {
                EXPECT_TRUE(clean.frames[f].empty());
                ASSERT_FALSE(mixed.frames[f].empty());
                std::vector<std::uint16_t> columns;
                for (const HeldSpan& span : mixed.spans[f]) {
                    EXPECT_TRUE(span.top == c.row && span.bottom == c.row) << span.top;
                    for (int x = span.left; x <= span.right; ++x)
                        columns.push_back(static_cast<std::uint16_t>(x));
                }
                EXPECT_EQ(columns, c.held);
                continue;
            }
            EXPECT_EQ(mixed.frames[f], clean.frames[f]);
            EXPECT_EQ(mixed.spans[f], clean.spans[f]);
        }
        EXPECT_EQ(mixed.mean, clean.mean);
    }
}

// Tables of tens of thousands of frames, each held by a value or two of the file (a line table,
// profiles, an area's pixel table): the store keeps the values the table gives each frame (not a
// page of memory a frame), and every view reads them where they are and 0 past them.
TEST_F(TextFileTest, AFrameHeldCostsWhatTheTableHoldsOfIt) {
    constexpr int kFrames = 28000;
    // Line `p` of a table: its pixel number, then frame j's value (j % 1000 + 1 + p).
    const auto lines = [](int count, bool statistics) {
        std::string out;
        for (int p = 0; p < count; ++p) {
            out += std::to_string(p) + (statistics ? ",1,0,0,1,1" : "");
            for (int j = 0; j < kFrames; ++j) out += "," + std::to_string(j % 1000 + 1 + p);
            out += "\n";
        }
        return out;
    };
    const auto file = [](const std::string& settings, const char* header, const std::string& data) {
        return "[GENERAL]\nVersionNo=VORN-1.0.1\nNumberBase=10\n" + settings +
               "[MEAS_INFO]\nMeasData=" + std::to_string(kFrames) + "\n" + "CursorPos=0,0\n" +
               "[@USE FORMAT]\n[MEAS_DATA]\n" + header + "\n" + data;
    };
    struct Case {
        const char* name;
        std::string text;
        int scanning;
        int direction;  // of the line that shows the values: 0 a row, 1 a column
        int held;       // values a frame holds along it
        int length;     // the line's length
    };
    const Case cases[] = {
        {"line table of a 4096-pixel line",
         file("MeasureMode=1\nCameraType=1\nDataInfo=4096,1,16,2\n",
              "Pixel Number,AVE,SD,PP,MAX,MIN", lines(2, true)),
         1, 0, 2, 4096},
        {"X profile of a 4096 x 1 format",
         file("SheetData=1\nDataInfo=4096,1,16,2\n", "Pixel Number,Frame1", lines(2, false)), 2, 0,
         2, 4096},
        {"Y profile of a 1 x 4096 format",
         file("SheetData=2\nDataInfo=1,4096,16,2\n", "Pixel Number,Frame1", lines(2, false)), 2, 1,
         2, 4096},
        {"pixel table of a 150 x 150 area",
         file("SheetData=0\nDataInfo=150,150,16,2\n", "Pixel Number,AVE", lines(2, true)), 2, 0, 2,
         150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_app.settings.scanningMode = c.scanning;
        CFileTestDoc doc;
        ASSERT_EQ(Load(doc, c.text), 1) << doc.GetFileError();
        const CMeasureData* store = doc.Slot(0).store;
        ASSERT_NE(store, nullptr);
        ASSERT_EQ(store->GetValidFrameCount(), kFrames);
        EXPECT_LT(store->CommittedBytes(), std::size_t{4} << 20) << c.text.size() << "-byte file";
        std::vector<std::uint16_t> line(static_cast<std::size_t>(c.length));
        for (const int j : {0, 1, 999, kFrames - 1}) {
            ASSERT_EQ(doc.ExtractLine(line.data(), j, c.direction, 0, 0, 0, 0), 1);
            for (int k = 0; k < c.length; ++k)
                ASSERT_EQ(line[static_cast<std::size_t>(k)], k < c.held ? j % 1000 + 1 + k : 0)
                    << "frame " << j << ", pixel " << k;
        }
    }
}

// A frame that a text file gives values in a part of its area only (a profile's row or column,
// a section's rows, a line table's first pixel): reading it as the views do touches that part
// alone, so that the rest, memory that was never written, stays uncommitted (reading it whole
// committed the 16 MB of a 4096 x 1024 frame), and reads as 0 whatever the buffer held; a value
// set outside the part is read too.
TEST_F(TextFileTest, AFrameIsReadOnlyWhereTheFileGaveItValues) {
    const auto repeat = [](int n, const std::string& text) {
        std::string out;
        for (int i = 0; i < n; ++i) out += text;
        return out;
    };
    const auto area = [](const char* settings, const std::string& data) {
        return std::string("[GENERAL]\nVersionNo=VORN-1.0.1\nNumberBase=10\n") + settings +
               "\n[@USE FORMAT]\n" + data;
    };
    std::string lineTable =
        "[GENERAL]\nVersionNo=VORN-1.0.1\nNumberBase=10\nMeasureMode=1\nDataInfo=4096,1,16,4\n"
        "[MEAS_INFO]\nMeasData=2\n[@USE FORMAT]\n[MEAS_DATA]\n"
        "Pixel Number,AVE,SD,PP,MAX,MIN,Line1,Line2\n0,1,0,0,1,1,7,7\n";
    for (int p = 1; p < 4096; ++p) lineTable += std::to_string(p) + ",1,0,0,1,1,7\n";
    std::string numbered;
    for (int i = 0; i < 4096; ++i) numbered += std::to_string(i) + ",7\n";
    // A 256 x 256 section holding two values of rows 200 and 201, the file long enough for the
    // values that its format claims.
    const std::string section = "[MEAS_DATA_0001]\n" + repeat(200, "\n") + "7,7\n7,7\n[NOTES]\n" +
                                repeat(2000, "; a section of two rows of values\n");
    struct Case {
        const char* name;
        std::string text;
        int scanning, frame;
        int width, height;             // the format
        int left, top, right, bottom;  // the values 7 that the file gives the frame
    };
    const Case cases[] = {
        {"X profile at row 1000",
         area("DataInfo=4096,1024,16,4\nSheetData=1\n[MEAS_INFO]\nMeasData=1\nCursorPos=0,1000",
              "[MEAS_DATA]\nPixel Number,Frame1\n" + numbered),
         2, 0, 4096, 1024, 0, 1000, 4095, 1000},
        {"Y profile at column 4000",
         area("DataInfo=4096,1024,16,4\nSheetData=2\n[MEAS_INFO]\nMeasData=1\nCursorPos=4000,0",
              "[MEAS_DATA]\nPixel Number,Frame1\n" + numbered),
         2, 0, 4096, 1024, 4000, 0, 4000, 1023},
        {"image section of rows 200 and 201",
         area("DataInfo=256,256,16,4\n[MEAS_INFO]\nMeasData=1", section), 2, 0, 256, 256, 0, 200, 1,
         201},
        {"line table, the second frame's first pixel", lineTable, 1, 1, 4096, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_app.settings.scanningMode = c.scanning;
        CFileTestDoc doc;
        ASSERT_EQ(Load(doc, c.text), 1) << doc.GetFileError();
        const CMeasureData* store = doc.Slot(0).store;
        ASSERT_NE(store, nullptr);
        const std::size_t committed = store->CommittedBytes();
        const auto inside = [&c](int x, int y) {
            return x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
        };
        std::vector<std::uint16_t> frame(static_cast<std::size_t>(c.width) * c.height, 0xFFFF);
        const auto expectFrame = [&](int setX, int setY) {
            ASSERT_EQ(doc.ExtractFrame(frame.data(), c.frame, 0, 0, 0), 1);
            int wrong = 0;
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    const int want = x == setX && y == setY ? 9 : inside(x, y) ? 7 : 0;
                    if (frame[static_cast<std::size_t>(y) * c.width + x] != want && wrong++ == 0)
                        ADD_FAILURE() << "pixel " << x << "," << y;
                }
            EXPECT_EQ(wrong, 0);
        };
        expectFrame(-1, -1);
        // The row and the column through the values, and a band of rows over the first.
        std::vector<std::uint16_t> line(4096, 0xFFFF);
        ASSERT_EQ(doc.ExtractLine(line.data(), c.frame, 0, c.top, 0, 0, 0), 1);
        for (int x = 0; x < c.width; ++x) ASSERT_EQ(line[x], inside(x, c.top) ? 7 : 0) << x;
        ASSERT_EQ(doc.ExtractLine(line.data(), c.frame, 1, c.left, 0, 0, 0), 1);
        for (int y = 0; y < c.height; ++y) ASSERT_EQ(line[y], inside(c.left, y) ? 7 : 0) << y;
        const int band = std::max(0, c.top - 1);
        const int rows = std::min(2, c.height - band);
        std::fill(frame.begin(), frame.end(), std::uint16_t{0xFFFF});
        ASSERT_EQ(doc.ExtractFrameRows(frame.data(), c.frame, 0, 0, 0, band, rows), 1);
        for (int r = 0; r < rows; ++r)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(frame[static_cast<std::size_t>(r) * c.width + x],
                          inside(x, band + r) ? 7 : 0)
                    << x << "," << band + r;
        EXPECT_LT(store->CommittedBytes() - committed, std::size_t{1} << 20);
        // A value set outside the part is read with it.
        const int setX = c.width - 1 - c.left, setY = c.height - 1 - c.top;
        ASSERT_EQ(doc.SetPixelValue(9, c.frame, setX, setY, 0, 0, 0), 1);
        expectFrame(setX, setY);
    }
}

// Frames whose text gives values on rows far apart (a pixel table's first and last pixel lines,
// sections of the current and old format with a value on the top and bottom rows, a Y profile's
// first and last lines, a line table's first and last pixels of 4-byte values): every frame read
// whole, by rows and by lines, as the views read it, touches the rows that hold values alone
// (the rectangle around them is a frame's whole area, 32 MB of these 400 frames, which a reading
// of it would commit), and reads as 0 everywhere else.
TEST_F(TextFileTest, FramesAreReadOnlyInTheRowsTheirTextHeld) {
    constexpr int kFrames = 400;
    const auto repeat = [](int n, const std::string& text) {
        std::string out;
        for (int i = 0; i < n; ++i) out += text;
        return out;
    };
    const std::string values = repeat(kFrames, ",7");
    const auto head = [](const char* version, const char* settings, const char* info) {
        return std::string("[GENERAL]\nVersionNo=") + version + "\nNumberBase=10\n" + settings +
               "\n[" + info + "]\nMeasData=" + std::to_string(kFrames) + "\n";
    };
    // Sections of 20 rows with a value at the first pixel of the top and the bottom row; the old
    // format numbers its frames from 0 in slot 0.
    const auto sections = [&](bool old) {
        std::string out;
        for (int n = 0; n < kFrames; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, old ? "[MEAS_DATA_0_%04d]\n" : "[MEAS_DATA_%04d]\n",
                          old ? n : n + 1);
            out += name + std::string("7\n") + repeat(18, "\n") + "7\n";
        }
        // As long as the values that the format claims.
        return out + "[NOTES]\n" + repeat(1000, "; a section's top and bottom rows\n");
    };
    struct Case {
        const char* name;
        std::string text;
        int scanning;
        int width, height;                   // the format, the area's
        std::vector<std::array<int, 2>> at;  // the values 7 that each frame holds
    };
    const Case cases[] = {
        {"pixel table of a 2048 x 20 area, first and last pixel lines",
         head("VORN-1.0.1", "DataInfo=2048,20,16,2", "MEAS_INFO") +
             "[@USE FORMAT]\n[MEAS_DATA]\nPixel Number,AVE,SD,PP,MAX,MIN\n0,1,0,0,1,1" + values +
             "\n" + repeat(2048 * 20 - 2, "1\n") + "40959,1,0,0,1,1" + values + "\n",
         2,
         2048,
         20,
         {{0, 0}, {2047, 19}}},
        {"image sections of 2048 x 20, top and bottom rows",
         head("VORN-1.0.1", "DataInfo=2048,20,16,2", "MEAS_INFO") + "[@USE FORMAT]\n" +
             sections(false),
         2,
         2048,
         20,
         {{0, 0}, {0, 19}}},
        {"old image sections of 2048 x 20, top and bottom rows",
         head("VORN-1.0.0", "DataInfo=2048,20,16,2", "MEAS_INFO_1") + "[@USE FORMAT]\n" +
             sections(true),
         2,
         2048,
         20,
         {{0, 0}, {0, 19}}},
        {"Y profile of a 2048 x 20 area at column 1000, first and last lines",
         head("VORN-1.0.1", "DataInfo=2048,20,16,2\nSheetData=2", "MEAS_INFO") +
             "CursorPos=1000,0\n[@USE FORMAT]\n[MEAS_DATA]\nPixel Number,Frame1\n0" + values +
             "\n" + repeat(18, "1\n") + "19" + values + "\n",
         2,
         2048,
         20,
         {{1000, 0}, {1000, 19}}},
        {"line table of 4096 4-byte pixels, first and last pixels",
         head("VORN-1.0.1", "MeasureMode=1\nCameraType=1\nDataInfo=4096,1,16,4", "MEAS_INFO") +
             "[@USE FORMAT]\n[MEAS_DATA]\nPixel Number,AVE,SD,PP,MAX,MIN\n0,1,0,0,1,1" + values +
             "\n" + repeat(4094, "1,1,0,0,1,1\n") + "4095,1,0,0,1,1" + values + "\n",
         1,
         4096,
         1,
         {{0, 0}, {4095, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_app.settings.scanningMode = c.scanning;
        CFileTestDoc doc;
        ASSERT_EQ(Load(doc, c.text), 1) << doc.GetFileError();
        const CMeasureData* store = doc.Slot(0).store;
        ASSERT_NE(store, nullptr);
        ASSERT_EQ(store->GetValidFrameCount(), kFrames);
        const std::size_t committed = store->CommittedBytes();
        const auto want = [&c](int x, int y) {
            return std::find(c.at.begin(), c.at.end(), std::array<int, 2>{x, y}) != c.at.end() ? 7
                                                                                               : 0;
        };
        std::vector<std::uint16_t> frame(static_cast<std::size_t>(c.width) * c.height);
        std::vector<std::uint16_t> line(static_cast<std::size_t>(c.width));
        for (int f = 0; f < kFrames; ++f) {
            std::fill(frame.begin(), frame.end(), std::uint16_t{0xFFFF});
            ASSERT_EQ(doc.ExtractFrame(frame.data(), f, 0, 0, 0), 1);
            if (f == 0 || f == kFrames - 1) {
                for (int y = 0; y < c.height; ++y)
                    for (int x = 0; x < c.width; ++x)
                        ASSERT_EQ(frame[static_cast<std::size_t>(y) * c.width + x], want(x, y))
                            << "frame " << f << ", pixel " << x << "," << y;
            }
            // The last row alone, and the row and the column through each value (the row with
            // the next frame named as read soon, which reads nothing of it).
            std::fill(frame.begin(), frame.end(), std::uint16_t{0xFFFF});
            ASSERT_EQ(doc.ExtractFrameRows(frame.data(), f, 0, 0, 0, c.height - 1, 1), 1);
            for (int x = 0; x < c.width; ++x) ASSERT_EQ(frame[x], want(x, c.height - 1)) << x;
            for (const auto& [vx, vy] : c.at) {
                ASSERT_EQ(doc.ExtractLine(line.data(), f, 0, vy, 0, 0, 0, f + 1), 1);
                for (int x = 0; x < c.width; ++x) ASSERT_EQ(line[x], want(x, vy)) << x;
                ASSERT_EQ(doc.ExtractLine(line.data(), f, 1, vx, 0, 0, 0), 1);
                for (int y = 0; y < c.height; ++y) ASSERT_EQ(line[y], want(vx, y)) << y;
            }
        }
        EXPECT_LT(store->CommittedBytes() - committed, std::size_t{1} << 20);
    }
}

// A section that a file repeats is read once, from its first occurrence; a line's missing values
// still read as 0 where the frame held data before (an old-format file writing slot 1).
TEST_F(TextFileTest, ARepeatedSectionIsReadOnce) {
    const std::string head =
        "[GENERAL]\nVersionNo=VORN-1.0.1\nDataInfo=2,2,16,2\nNumberBase=10\n"
        "[MEAS_INFO]\nMeasData=1\n[DARK_INFO]\nDarkData=1\n[@USE FORMAT]\n";
    ASSERT_EQ(Load(*m_fdoc, head + "[MEAS_DATA_0001]\n5,6\n7,8\n[DARK_DATA]\n1,2\n3,4\n"
                                   "[MEAS_DATA_0001]\n9\n[DARK_DATA]\n9,9\n9,9\n"),
              1)
        << m_fdoc->GetFileError();
    const auto* frame = static_cast<const std::uint16_t*>(m_fdoc->Slot(0).store->GetFrame(0));
    EXPECT_EQ(std::vector<int>(frame, frame + 4), (std::vector<int>{5, 6, 7, 8}));
    EXPECT_EQ(std::vector<int>(m_fdoc->GetDarkFrame(), m_fdoc->GetDarkFrame() + 4),
              (std::vector<int>{1, 2, 3, 4}));
    // A line table read once too: the second table's values do not land.
    m_app.settings.scanningMode = 1;
    ASSERT_EQ(Load(*m_fdoc,
                   "[GENERAL]\nVersionNo=VORN-1.0.1\nDataInfo=2,1,16,2\n"
                   "MeasureMode=1\nNumberBase=10\n[MEAS_INFO]\nMeasData=1\n"
                   "[@USE FORMAT]\n[MEAS_DATA]\nPixel Number,AVE,SD,PP,MAX,MIN,Line1\n"
                   "0,3,0.5,1,4,3,4\n1,4,0.5,1,5,4,5\n[MEAS_DATA]\n"
                   "Pixel Number,AVE,SD,PP,MAX,MIN,Line1\n0,9,9,9,9,9,9\n"),
              1);
    const CMeasureData* line = m_fdoc->Slot(0).store;
    EXPECT_EQ(static_cast<const std::uint16_t*>(line->GetFrame(0))[0], 4);
    EXPECT_EQ(line->GetMean()[0], 3.0);
    EXPECT_EQ(line->GetStdDevCopy()[1], 0.5);

    // Old format: a section naming slot 1 writes the rows it holds into slot 1's frame, a
    // missing value as 0; its repeat is skipped.
    m_fdoc->SetFormat(2, 2, 2, 16, 2);
    m_fdoc->MakeStore({{1, 2, 3, 4}}, SLOT_REFERENCE);
    ASSERT_EQ(Load(*m_fdoc,
                   "[GENERAL]\nVersionNo=VORN-1.0.0\nDataInfo=2,2,16,2\n"
                   "NumberBase=10\n[@USE FORMAT]\n[MEAS_DATA_1_0000]\n5\n6,7\n"
                   "[MEAS_DATA_1_0000]\n8,8\n8,8\n"),
              1)
        << m_fdoc->GetFileError();
    const auto* ref =
        static_cast<const std::uint16_t*>(m_fdoc->Slot(SLOT_REFERENCE).store->GetFrame(0));
    EXPECT_EQ(std::vector<int>(ref, ref + 4), (std::vector<int>{5, 0, 6, 7}));
}

TEST_F(TextFileTest, AFolderIsNotAFile) {
    std::filesystem::create_directories(Path("folder.txt"));
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(m_fdoc->OpenFile(Path("folder.txt").string(), type), 0);
        EXPECT_EQ(m_fdoc->GetFileError(), "The path names a folder, not a file.");
    }
}

// A named pipe at a measurement file's name is refused at once by either reader (a writer lets
// a waiting open go after 5 s, so that the test fails rather than hangs).
TEST_F(TextFileTest, ANamedPipeIsRefusedAtOnce) {
    const std::string pipe = Path("pipe.txt").string();
    FifoGuard fifo(pipe);
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(m_fdoc->OpenFile(pipe, type), 0);
        EXPECT_EQ(m_fdoc->GetFileError(), "The path does not name a regular file.");
    }
    EXPECT_FALSE(fifo.Released()) << "the open waited on the pipe";
}

TEST(IniReadTest, ListsSplitAtEverySeparatorAndSectionsWalkTheDataPart) {
    CIniRead ini;
    ini.LoadText(
        "[A]\n k = 1,2/3:4;;5,\n[A]\nk2=x\n[@USE FORMAT]\nnot a key = 1\n\n[S1]\nl1\n"
        "[S2] tail\n");
    std::vector<std::string> list;
    ini.GetList("A", "k", list, "");
    EXPECT_EQ(list, (std::vector<std::string>{"1", "2", "3", "4", "", "5"}));
    std::string value;
    ini.SetSection("A");
    ini.GetString("", "k2", value, "d");
    EXPECT_EQ(value, "x");
    ini.GetString("A", "not a key", value, "d");
    EXPECT_EQ(value, "d");
    std::string name, line;
    ASSERT_EQ(ini.NextSection(name), 1);
    EXPECT_EQ(name, "S1");
    ASSERT_EQ(ini.ReadLine(line), 1);
    EXPECT_EQ(line, "l1");
    ASSERT_EQ(ini.NextSection(name), 1);
    EXPECT_EQ(name, "S2");
    EXPECT_EQ(ini.NextSection(name), 0);
}

}  // namespace
