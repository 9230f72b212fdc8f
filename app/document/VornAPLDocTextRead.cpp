// The text measurement file reader: the settings are read with CIniRead, checked, the new
// frame store and dark frame are built and filled from the data sections, and only then does
// the document change.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_set>

#include "AppServices.h"
#include "IniRead.h"
#include "TextValues.h"
#include "VornAPLDoc.h"
#include "VornAPLDocFileSupport.h"

namespace {

long long ParseInt(const std::string& text) {
    const std::string t = TrimSpace(text);
    long long v = 0;
    const char* b = t.data();
    if (!t.empty() && t[0] == '+') ++b;
    std::from_chars(b, t.data() + t.size(), v);
    return v;
}

int ParseInt32(const std::string& text) {
    return static_cast<int>(std::clamp<long long>(ParseInt(text), INT32_MIN, INT32_MAX));
}

double ParseDouble(const std::string& text) {
    const std::string t = TrimSpace(text);
    double v = 0.0;
    const char* b = t.data();
    if (!t.empty() && t[0] == '+') ++b;
    std::from_chars(b, t.data() + t.size(), v);
    return v;
}

// An unsigned value in the base; what is not a number reads as 0.
std::uint32_t ParseUnsigned(std::string_view text, int base) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    unsigned long long v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v, base);
    if (r.ec != std::errc()) return 0;
    return static_cast<std::uint32_t>(v);
}

// The values of a data line split at ",".
std::vector<std::string_view> SplitValues(const std::string& line) {
    std::vector<std::string_view> out;
    std::string_view rest(line);
    while (true) {
        const std::size_t comma = rest.find(',');
        out.push_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return out;
}

// A value cut to the element width.
std::uint32_t AtWidth(std::uint32_t v, int bytes) {
    return bytes == 1 ? v & 0xFFu : bytes == 2 ? v & 0xFFFFu : v;
}

void PutValue(void* array, std::size_t index, int bytes, std::uint32_t v) {
    switch (bytes) {
        case 1:
            static_cast<std::uint8_t*>(array)[index] = static_cast<std::uint8_t>(v);
            break;
        case 2:
            static_cast<std::uint16_t*>(array)[index] = static_cast<std::uint16_t>(v);
            break;
        default:
            static_cast<std::uint32_t*>(array)[index] = v;
            break;
    }
}

// Stores a value into zeroed memory. The readers give each element at most one value, so a zero
// is left unwritten: a page is committed by the values that the file holds, never by the zeros
// of what it leaves out.
void StoreValue(void* array, std::size_t index, int bytes, std::uint32_t v) {
    if (AtWidth(v, bytes) != 0) PutValue(array, index, bytes, v);
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

// The staged content of a text file.
class CTextFileReader {
public:
    CTextFileReader(CVornAPLDoc& doc, CIniRead& ini, std::uint64_t fileSize)
        : m_doc(doc), m_ini(ini), m_fileSize(fileSize) {}
    int Read();

private:
    bool ReadSettings();
    bool Check();
    bool Build();
    // The layouts of ReadData.
    enum class Layout { LineTable, XProfile, YProfile, AreaTable, Sections };
    // The layout of the data part (looked for once: an image file's is found at its end).
    Layout FindLayout();
    // The column header of a table layout.
    static const char* TableHeader(Layout layout);
    // The values of each frame that the store keeps: for a table, the elements up to the last
    // one that a line of the table gives a value (fewer than a row of the area, or whole rows),
    // so that a frame held costs what the table holds of it; the whole area otherwise.
    std::uint64_t StoreElements();
    void ReadData();
    void ImageSections();
    void Table(const char* header, bool lineData);
    void ProfileTable(bool xProfile);
    // The first dark section's values: `lines` lines of `perLine` values each (rows of the
    // frame, or one value a line for a table's column). A later dark section is skipped.
    void DarkLines(int lines, int perLine);
    // Moves to the first data section whose column header row starts with `header`, reading
    // the dark section on the way; false at the end of the file and after the first table.
    bool NextTableSection(const char* header);
    std::vector<std::string> List(const std::string& section, const char* key) {
        std::vector<std::string> out;
        m_ini.GetList(section, key, out, "");
        return out;
    }
    std::string Value(const std::string& section, const char* key, const char* def) {
        std::string out;
        m_ini.GetString(section, key, out, def);
        return out;
    }
    // The frames that the file gave no value become empty entries of the store's window, in
    // their places (as the window that was saved had them): a frame that the file does not hold
    // costs no view anything.
    void EmptyUnheldFrames();
    // Frame n of slot 0 was given values at columns left .. right of row y of the area: the
    // views read them (and no more of the frame), and the frame is held.
    void Held(int n, std::size_t left, std::size_t right, std::size_t y) {
        m_store->HoldValues(n, left, right, y);
        m_heldFrames[static_cast<std::size_t>(n)] = 1;
    }
    void Apply();
    bool Fail(const std::string& reason) {
        m_doc.SetFileError(reason);
        return false;
    }

    CVornAPLDoc& m_doc;
    CIniRead& m_ini;
    std::uint64_t m_fileSize;
    bool m_old = false;
    tagIMAGE_FORMAT_INFO m_format;
    int m_measureMode = 2;
    int m_sheet = 0;
    int m_profile = 0;
    tagIMAGE_WIN_INFO m_imageWin;
    tagGRAPH_WIN_INFO m_graphs[4];  // by GraphType
    int m_base = 1;
    int m_average = 0;
    int m_count = 0;
    DocRect m_area;
    int m_framePos = 0;
    int m_cursorX = 0, m_cursorY = 0;
    DocRect m_roi;
    int m_rotate = 0, m_reverse = 0;
    int m_darkData = 0, m_darkCalib = 0;
    std::unique_ptr<CMeasureData> m_store;
    DarkValues m_dark;
    // Old-format sections naming slot 1: the rows they give for slot 1's frames (the values a
    // line holds; the rest of the row reads as 0), written into the frames on applying.
    struct Slot1Row {
        int frame;
        int row;
        std::vector<std::uint32_t> values;
    };
    std::vector<Slot1Row> m_slot1;
    // The frames that a section has filled (slot << 32 | frame): a frame is read once, from
    // its first section.
    std::unordered_set<std::uint64_t> m_framesRead;
    // By frame of slot 0: whether a data section gave it a value.
    std::vector<char> m_heldFrames;
    bool m_darkRead = false;
    bool m_tableRead = false;
    Layout m_layout = Layout::Sections;
    bool m_statsRead = false;
    std::size_t m_statRows = 0;  // table rows read into the statistics arrays
};

bool CTextFileReader::ReadSettings() {
    m_ini.SetSection("GENERAL");
    const std::string version = Value("", "VersionNo", "");
    if (version == "VORN-1.0.0") m_old = true;
    else if (version != "VORN-1.0.1")
        return Fail(version.empty() ? "The file is not a text measurement file."
                                    : "The file's version \"" + version + "\" is not supported.");
    m_format = m_doc.m_imageFormat;
    m_format.measureMode = ParseInt32(Value("", "CameraType", "2"));
    auto info = List("", "DataInfo");
    if (info.size() < 4) info = {"640", "480", "16", "2"};
    m_format.width = ParseInt32(info[0]);
    m_format.height = ParseInt32(info[1]);
    m_format.bitsPerPixel = ParseInt32(info[2]);
    m_format.bytesPerPixel = ParseInt32(info[3]);
    if (m_format.width <= 0 || m_format.height <= 0) {
        // Refused here, before the defaults below count from width - 1 and height - 1.
        tagMEAS_FILE_HEADER header;
        header.width = m_format.width;
        header.height = m_format.height;
        tagMEAS_FILE_INFO measInfo;
        std::string reason;
        CheckMeasFileValues(header, measInfo, reason);
        return Fail(reason);
    }
    const int w = m_format.width, h = m_format.height;
    m_imageWin = m_doc.m_imageWin;
    for (int g = 0; g < 4; ++g) m_graphs[g] = m_doc.m_graphWin[g];
    if (!m_old) {
        m_measureMode = ParseInt32(Value("", "MeasureMode", "2"));
        m_sheet = ParseInt32(Value("", "SheetData", "0"));
        m_profile = ParseInt32(Value("", "Profile", "0"));
        auto iw = List("", "ImageWin");
        if (iw.size() < 8) iw = {"0", "1.0", "ADU", "0", "0", "1", "0", "0"};
        m_imageWin.unitId = ParseInt32(iw[0]);
        m_imageWin.unitRatio = ParseDouble(iw[1]);
        m_imageWin.unitText = iw[2];
        m_imageWin.imageMaxMark = ParseInt32(iw[3]);
        m_imageWin.imageMinMark = ParseInt32(iw[4]);
        m_imageWin.cursorMark = ParseInt32(iw[5]);
        m_imageWin.profileMaxMark = ParseInt32(iw[6]);
        m_imageWin.profileMinMark = ParseInt32(iw[7]);
        const char* keys[4] = {"SingleLineWin", "MultiLineWin", "MultiXLineWin", "MultiYLineWin"};
        const std::string xEnd = std::to_string(w - 1);
        for (int b = 0; b < 4; ++b) {
            auto v = List("", keys[b]);
            const std::size_t need = b == 0 ? 10 : 14;
            if (v.size() < need) {
                v = {"1", "0", xEnd, "1.0", "Pixel", "0", "1.0", "ADU"};
                if (b == 0) v.insert(v.end(), {"0", "0"});
                else v.insert(v.end(), {"1", "0", "0", "0", "0", "0"});
            }
            tagGRAPH_WIN_INFO& g = m_graphs[kFileGraphOrder[b]];
            g.xScaleMode = ParseInt32(v[0]);
            g.xStart = ParseDouble(v[1]);
            g.xEnd = ParseDouble(v[2]);
            g.xRatio = ParseDouble(v[3]);
            g.xUnitText = v[4];
            g.yUnitId = ParseInt32(v[5]);
            g.yRatio = ParseDouble(v[6]);
            g.yUnitText = v[7];
            if (b == 0) {
                g.maxMark = ParseInt32(v[8]);
                g.minMark = ParseInt32(v[9]);
            } else {
                g.lineCalculation = ParseInt32(v[8]);
                g.pixelCalculation = ParseInt32(v[9]);
                g.lineMaxMark = ParseInt32(v[10]);
                g.lineMinMark = ParseInt32(v[11]);
                g.pixelMaxMark = ParseInt32(v[12]);
                g.pixelMinMark = ParseInt32(v[13]);
            }
        }
    } else {
        m_measureMode = 2;
        m_sheet = 0;
        m_profile = m_doc.m_imageWin.profileShown;
        m_imageWin.unitId = 0;
        m_imageWin.unitRatio = 1.0;
        m_imageWin.unitText = "ADU";
        const auto scale = List("", "ScaleVal-0");
        tagGRAPH_WIN_INFO& g = m_graphs[GRAPH_SINGLE_LINE];
        if (scale.size() >= 3) {
            g.xStart = ParseDouble(scale[0]);
            g.xRatio = ParseDouble(scale[1]);
            g.xUnitText = scale[2];
        } else {
            g.xStart = 0.0;
            g.xRatio = 1.0;
            g.xUnitText.clear();
        }
        g.xScaleMode = 1;
        g.xEnd = w;
        g.yUnitId = 0;
        g.yRatio = 1.0;
        g.yUnitText = "ADU";
    }
    m_base = ParseInt(Value("", "NumberBase", "16")) == 10 ? 0 : 1;

    const std::string meas = m_old ? "MEAS_INFO_1" : "MEAS_INFO";
    m_average = ParseInt32(Value(meas, "Average", "0"));
    m_count = ParseInt32(Value(meas, "MeasData", "0"));
    auto area = List(meas, "MeasArea");
    if (area.size() < 4) area = {"0", "0", std::to_string(w - 1), std::to_string(h - 1)};
    m_area =
        DocRect{ParseInt32(area[0]), ParseInt32(area[1]), ParseInt32(area[2]), ParseInt32(area[3])};
    m_framePos = m_old ? ParseInt32(Value(meas, "FramePos", "0")) : 0;
    const auto cursor = List(meas, "CursorPos");
    if (m_old && cursor.size() >= 3) {
        m_cursorX = ParseInt32(cursor[1]);
        m_cursorY = ParseInt32(cursor[2]);
    } else if (cursor.size() >= 2) {
        m_cursorX = ParseInt32(cursor[0]);
        m_cursorY = ParseInt32(cursor[1]);
    }
    const auto roi = List(meas, "ROI");
    m_roi = roi.size() >= 4 ? DocRect{ParseInt32(roi[0]), ParseInt32(roi[1]), ParseInt32(roi[2]),
                                      ParseInt32(roi[3])}
                            : m_area;
    m_rotate = ParseInt32(Value(meas, "RotateType", "0"));
    m_reverse = ParseInt32(Value(meas, "ReversType", "0"));
    const std::string dark = m_old ? "DARK_INFO_1" : "DARK_INFO";
    m_darkData = ParseInt32(Value(dark, "DarkData", "0"));
    m_darkCalib = ParseInt32(Value(dark, m_old ? "DarkProc" : "DarkCalib", "0"));
    return true;
}

bool CTextFileReader::Check() {
    // The same checks as the binary reader's, on the values the file gives.
    tagMEAS_FILE_HEADER h;
    h.width = m_format.width;
    h.height = m_format.height;
    h.bits = m_format.bitsPerPixel;
    h.bytes = m_format.bytesPerPixel;
    h.measureMode = m_measureMode;
    h.sheetData = m_sheet;
    tagMEAS_FILE_INFO info;
    info.frameCount = m_count;
    info.area = m_area;
    info.cursorX = m_cursorX;
    info.cursorY = m_cursorY;
    info.roi = m_roi;
    info.rotate = m_rotate;
    info.reverse = m_reverse;
    std::string reason;
    if (!CheckMeasFileValues(h, info, reason) ||
        !CheckTextMeasFileClaims(m_fileSize, h, info, m_darkData > 0, reason))
        return Fail(reason);
    m_cursorX = info.cursorX;
    m_cursorY = info.cursorY;
    m_roi = info.roi;
    return true;
}

CTextFileReader::Layout CTextFileReader::FindLayout() {
    // The layout follows the file: a pixel table is recognised by its column header, whatever
    // camera is connected now.
    if (m_measureMode == 1) return Layout::LineTable;
    if (m_sheet == 1) return Layout::XProfile;
    if (m_sheet == 2) return Layout::YProfile;
    if (!m_old && m_ini.LaterLineStartsWith("Pixel Number,AVE")) return Layout::AreaTable;
    return Layout::Sections;
}

const char* CTextFileReader::TableHeader(Layout layout) {
    return layout == Layout::LineTable   ? "Pixel Number,AVE,SD,PP,MAX,MIN"
           : layout == Layout::AreaTable ? "Pixel Number,AVE"
                                         : "Pixel Number";
}

std::uint64_t CTextFileReader::StoreElements() {
    const std::uint64_t area = AreaPixels(m_area);
    const Layout layout = m_layout;
    if (m_old || layout == Layout::Sections) return area;
    const std::uint64_t w = static_cast<std::uint64_t>(m_area.right - m_area.left + 1);
    const std::uint64_t h = static_cast<std::uint64_t>(m_area.bottom - m_area.top + 1);
    const char* header = TableHeader(layout);
    const std::uint64_t lines = layout == Layout::LineTable   ? w
                                : layout == Layout::AreaTable ? w * h
                                : layout == Layout::XProfile  ? w
                                                              : h;
    // The first table, found as NextTableSection finds it; the read position is kept.
    const std::uint64_t start = m_ini.Position();
    std::string name, line;
    bool found = false;
    while (!found && m_ini.NextSection(name)) {
        if (!StartsWith(name, "MEAS_DATA")) continue;
        while (!found && m_ini.ReadLine(line)) found = StartsWith(TrimSpace(line), header);
    }
    // The last line that gives a value past its pixel number.
    std::uint64_t last = 0;
    bool any = false;
    for (std::uint64_t i = 0; found && i < lines && m_ini.ReadLine(line); ++i) {
        const std::size_t comma = line.find(',');
        if (comma != std::string::npos && GivesValue(std::string_view(line).substr(comma + 1))) {
            last = i;
            any = true;
        }
    }
    m_ini.Seek(start);
    if (!any) return 0;
    const std::uint64_t row =
        static_cast<std::uint64_t>(std::clamp(m_cursorY - m_area.top, 0, static_cast<int>(h) - 1));
    const std::uint64_t col =
        static_cast<std::uint64_t>(std::clamp(m_cursorX - m_area.left, 0, static_cast<int>(w) - 1));
    std::uint64_t end = layout == Layout::XProfile   ? row * w + last + 1
                        : layout == Layout::YProfile ? last * w + col + 1
                                                     : last + 1;
    // Fewer values than a row stand alone; more are whole rows (what the views show).
    if (end > w) end = (end + w - 1) / w * w;
    return std::min(end, area);
}

bool CTextFileReader::Build() {
    const int bytes = m_format.bytesPerPixel;
    m_layout = FindLayout();
    if (m_count > 0) {
        // A frame of at least one value: a table without values still has its frames' places.
        const std::uint64_t elements = std::max<std::uint64_t>(StoreElements(), 1);
        m_store = MakeLoadedStore(bytes, elements * static_cast<std::uint64_t>(bytes), m_count,
                                  plat::BlockFill::Sparse);
        if (!m_store) return Fail("Not enough memory for the frames.");
        // Each frame holds only the rows that the data sections give it values in.
        m_store->KeepHeldRows();
        m_heldFrames.assign(static_cast<std::size_t>(m_count), 0);
        // The frame block comes zeroed and is committed as the data sections fill it.
        SetLoadedStoreSettings(*m_store, bytes, m_format.bitsPerPixel, elements, 0, 0);
    }
    if (m_darkData > 0) {
        const std::size_t n =
            static_cast<std::size_t>(m_format.width) * static_cast<std::size_t>(m_format.height);
        m_dark = NewDarkValues(n, plat::BlockFill::Sparse);
        if (!m_dark) return Fail("Not enough memory for the dark frame.");
    }
    return true;
}

void CTextFileReader::ReadData() {
    switch (m_layout) {
        case Layout::LineTable:
            Table(TableHeader(m_layout), true);
            break;
        case Layout::XProfile:
            ProfileTable(true);
            break;
        case Layout::YProfile:
            ProfileTable(false);
            break;
        case Layout::AreaTable:
            Table(TableHeader(m_layout), false);
            break;
        case Layout::Sections:
            ImageSections();
            break;
    }
}

void CTextFileReader::ImageSections() {
    const int w = m_area.right - m_area.left + 1, h = m_area.bottom - m_area.top + 1;
    const int bytes = m_format.bytesPerPixel;
    const int base = m_base ? 16 : 10;
    const CMeasureData* s1 = m_doc.m_slots[SLOT_REFERENCE].store;
    std::string name, line;
    while (m_ini.NextSection(name)) {
        if (StartsWith(name, "DARK_DATA")) {
            DarkLines(m_format.height, m_format.width);
            continue;
        }
        if (!StartsWith(name, "MEAS_DATA")) continue;
        int slot = 0;
        int n = -1;
        if (!m_old) {
            if (name.size() >= 14) n = static_cast<int>(ParseUnsigned(name.substr(10, 4), 10)) - 1;
        } else if (name.size() >= 16) {
            slot = name[10] - '0';
            n = static_cast<int>(ParseUnsigned(name.substr(12, 4), 10));
        }
        void* target = nullptr;
        if (slot == 0) {
            if (!m_store || n < 0 || n >= m_count) continue;
            target = m_store->GetStoredFrame(n);
        } else if (slot == 1) {
            // Only into frames of the file's size.
            if (s1 == nullptr || s1->GetStoredFrame(n) == nullptr ||
                s1->GetFrameBytes() != static_cast<unsigned>(w) * static_cast<unsigned>(h) *
                                           static_cast<unsigned>(bytes))
                continue;
        } else {
            continue;
        }
        const std::uint64_t key =
            static_cast<std::uint64_t>(slot) << 32 | static_cast<std::uint32_t>(n);
        if (!m_framesRead.insert(key).second) continue;
        for (int y = 0; y < h && m_ini.ReadLine(line); ++y) {
            const std::string trimmed = TrimSpace(line);
            const auto values = SplitValues(trimmed);
            const int present = static_cast<int>(std::min<std::size_t>(values.size(), w));
            if (target != nullptr) {
                // Only the fields that give a value hold their places, and only a frame given a
                // value is held.
                for (int x = 0; x < present; ++x) {
                    if (!GivesValue(values[x])) continue;
                    Held(n, static_cast<std::size_t>(x), static_cast<std::size_t>(x),
                         static_cast<std::size_t>(y));
                    StoreValue(target, static_cast<std::size_t>(y) * w + x, bytes,
                               ParseUnsigned(values[x], base));
                }
            } else {
                Slot1Row row{n, y, {}};
                row.values.reserve(static_cast<std::size_t>(present));
                for (int x = 0; x < present; ++x)
                    row.values.push_back(ParseUnsigned(values[x], base));
                m_slot1.push_back(std::move(row));
            }
        }
    }
}

void CTextFileReader::DarkLines(int lines, int perLine) {
    if (!m_dark || m_darkRead) return;
    m_darkRead = true;
    const int base = m_base ? 16 : 10;
    std::string line;
    for (int i = 0; i < lines && m_ini.ReadLine(line); ++i) {
        const std::string trimmed = TrimSpace(line);
        const auto values = SplitValues(trimmed);
        const int present = static_cast<int>(std::min<std::size_t>(values.size(), perLine));
        for (int k = 0; k < present; ++k)
            StoreValue(m_dark.get(), static_cast<std::size_t>(i) * perLine + k, 2,
                       ParseUnsigned(values[k], base));
    }
}

bool CTextFileReader::NextTableSection(const char* header) {
    std::string name, line;
    while (m_ini.NextSection(name)) {
        if (StartsWith(name, "DARK_DATA")) {
            // Shaped by the writer by scanning mode, whatever the data layout: rows of the whole
            // format in area scanning, one value a line for the width in line scanning.
            if (m_measureMode == 1) DarkLines(m_format.width, 1);
            else DarkLines(m_format.height, m_format.width);
            continue;
        }
        if (!StartsWith(name, "MEAS_DATA") || m_tableRead) continue;
        bool found = false;
        while (!found && m_ini.ReadLine(line)) found = StartsWith(TrimSpace(line), header);
        if (found) {
            m_tableRead = true;
            return true;
        }
    }
    return false;
}

void CTextFileReader::Table(const char* header, bool lineData) {
    if (m_old) return;  // the old format has no tables
    const int w = m_area.right - m_area.left + 1, h = m_area.bottom - m_area.top + 1;
    const std::size_t rows = lineData ? static_cast<std::size_t>(w)
                                      : static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    const int bytes = m_format.bytesPerPixel;
    const int base = m_base ? 16 : 10;
    std::string line;
    while (NextTableSection(header)) {
        if (!m_store) continue;
        CMeasureData& s = *m_store;
        const std::size_t pixels = std::min(rows, s.GetPixels());
        for (std::size_t p = 0; p < rows && m_ini.ReadLine(line); ++p) {
            if (p >= pixels) continue;
            const std::string trimmed = TrimSpace(line);
            const auto v = SplitValues(trimmed);
            const auto at = [&v](std::size_t i) {
                return i < v.size() ? v[i] : std::string_view();
            };
            if (s.AverageArray())
                StoreValue(s.AverageArray(), p, bytes, ParseUnsigned(at(1), base));
            if (s.StdDevArray()) {
                const double sd = m_base ? static_cast<double>(ParseUnsigned(at(2), 16))
                                         : ParseDouble(std::string(at(2)));
                if (sd != 0.0 || std::signbit(sd)) s.StdDevArray()[p] = sd;
            }
            if (s.PeakToPeakArray())
                StoreValue(s.PeakToPeakArray(), p, bytes, ParseUnsigned(at(3), base));
            if (s.MaximumArray())
                StoreValue(s.MaximumArray(), p, bytes, ParseUnsigned(at(4), base));
            if (s.MinimumArray())
                StoreValue(s.MinimumArray(), p, bytes, ParseUnsigned(at(5), base));
            // A frame's field holds its place only where it gives a value.
            const std::size_t frames = std::min<std::size_t>(static_cast<std::size_t>(m_count),
                                                             v.size() > 6 ? v.size() - 6 : 0);
            for (std::size_t j = 0; j < frames; ++j) {
                if (!GivesValue(v[6 + j])) continue;
                StoreValue(s.GetStoredFrame(static_cast<int>(j)), p, bytes,
                           ParseUnsigned(v[6 + j], base));
                Held(static_cast<int>(j), p % static_cast<std::size_t>(w),
                     p % static_cast<std::size_t>(w), p / static_cast<std::size_t>(w));
            }
            m_statRows = p + 1;
        }
        m_statsRead = true;
    }
}

void CTextFileReader::ProfileTable(bool xProfile) {
    if (m_old) return;
    const int w = m_area.right - m_area.left + 1, h = m_area.bottom - m_area.top + 1;
    const int bytes = m_format.bytesPerPixel;
    const int base = m_base ? 16 : 10;
    const int row = std::clamp(m_cursorY - m_area.top, 0, h - 1);
    const int col = std::clamp(m_cursorX - m_area.left, 0, w - 1);
    std::string line;
    while (NextTableSection("Pixel Number")) {
        if (!m_store) continue;
        const int lines = xProfile ? w : h;
        for (int i = 0; i < lines && m_ini.ReadLine(line); ++i) {
            const std::string trimmed = TrimSpace(line);
            const auto v = SplitValues(trimmed);
            const std::size_t p = xProfile ? static_cast<std::size_t>(row) * w + i
                                           : static_cast<std::size_t>(i) * w + col;
            if (p >= m_store->GetPixels() || v.empty()) continue;  // past the values held
            // A frame's field holds its place only where it gives a value.
            const std::size_t frames =
                std::min<std::size_t>(static_cast<std::size_t>(m_count), v.size() - 1);
            for (std::size_t j = 0; j < frames; ++j) {
                if (!GivesValue(v[1 + j])) continue;
                StoreValue(m_store->GetStoredFrame(static_cast<int>(j)), p, bytes,
                           ParseUnsigned(v[1 + j], base));
                Held(static_cast<int>(j), p % static_cast<std::size_t>(w),
                     p % static_cast<std::size_t>(w), p / static_cast<std::size_t>(w));
            }
        }
    }
}

void CTextFileReader::EmptyUnheldFrames() {
    if (!m_store) return;
    // A frame given no value is an empty entry.
    if (std::find(m_heldFrames.begin(), m_heldFrames.end(), 0) == m_heldFrames.end()) return;
    // Each entry set once: a frame added at its place would move the whole window each time.
    m_store->HoldFrames(m_heldFrames);
}

void CTextFileReader::Apply() {
    if (m_store && m_statsRead && m_measureMode == 1)
        FillMeansFromStatistics(*m_store, m_format.bytesPerPixel, m_statRows);
    CMeasureData* old = nullptr;
    {
        CFrameStoreGuard guard(m_doc.m_frameStoreLock);
        m_doc.m_imageFormat = m_format;
        m_doc.m_shownSlot = SLOT_SAMPLE;
        m_doc.m_preparedScanningMode = m_measureMode;
        m_doc.m_sheetDataMode = m_sheet;
        m_doc.m_imageWin = m_imageWin;
        m_doc.m_imageWin.profileShown = m_profile;
        for (int g = 0; g < 4; ++g) m_doc.m_graphWin[g] = m_graphs[g];
        m_doc.m_numberBase = m_base;
        tagVIEW_SLOT_INFO& s = m_doc.m_slots[SLOT_SAMPLE];
        s.measureArea = m_area;
        s.framePosition = m_count > 0 ? std::clamp(m_framePos, 0, m_count - 1) : 0;
        s.cursorX = m_cursorX;
        s.cursorY = m_cursorY;
        s.profileDirection = 0;
        s.roi = m_roi;
        s.rotateType = m_rotate;
        s.reverseType = m_reverse;
        m_doc.FreeDarkFrameLocked();
        m_doc.m_darkFrame = std::move(m_dark);
        m_doc.m_darkWidth = m_format.width;
        m_doc.m_darkHeight = m_format.height;
        m_doc.m_darkSubtraction = m_doc.m_darkFrame && m_darkCalib != 0 ? 1 : 0;
        if (m_store && m_doc.m_darkSubtraction && AppSettings().GetAveragingFlag() == 0 &&
            m_count > 1)
            m_store->SetStatMode(2);
        old = s.store;
        s.store = m_store.release();
        CMeasureData* s1 = m_doc.m_slots[SLOT_REFERENCE].store;
        const int w = m_area.right - m_area.left + 1, h = m_area.bottom - m_area.top + 1;
        const int bytes = m_format.bytesPerPixel;
        for (const Slot1Row& r : m_slot1) {
            void* frame = s1 != nullptr ? s1->GetStoredFrame(r.frame) : nullptr;
            if (frame == nullptr || s1->GetFrameBytes() != static_cast<unsigned>(w) *
                                                               static_cast<unsigned>(h) *
                                                               static_cast<unsigned>(bytes))
                continue;
            // The row as the line gives it; a value the line leaves out is 0. Only elements
            // that change are written.
            for (int x = 0; x < w; ++x) {
                const std::size_t at = static_cast<std::size_t>(r.row) * w + x;
                const std::uint32_t v =
                    AtWidth(x < static_cast<int>(r.values.size()) ? r.values[x] : 0, bytes);
                if (ReadPixel(frame, at, bytes) != v) {
                    PutValue(frame, at, bytes, v);
                    s1->HoldValueAt(frame, x, r.row);
                }
            }
        }
        m_doc.ApplyDarkToStore(SLOT_SAMPLE);
        m_doc.ApplyDarkToStore(SLOT_REFERENCE);
    }
    delete old;
    if (!m_old) AppSettings().SetScanningMode(m_measureMode);
    AppSettings().SetAveragingFlag(m_average);
    if (m_count > 0) m_doc.TellAcquisitionCount(m_count);
}

int CTextFileReader::Read() {
    if (!ReadSettings() || !Check() || !Build()) return 0;
    ReadData();
    EmptyUnheldFrames();
    Apply();
    return 1;
}

int CVornAPLDoc::LoadIniText(const std::string& path) {
    SetFileError("");
    // The file is read as it is walked: what it costs is its frames, not its length.
    CIniRead ini;
    std::string reason;
    if (!ini.Load(path, &reason)) {
        SetFileError(reason);
        return 0;
    }
    CTextFileReader reader(*this, ini, ini.Size());
    return reader.Read();
}

int CVornAPLDoc::LoadIniTextBytes(const std::string& text) {
    SetFileError("");
    CIniRead ini;
    ini.LoadText(text);
    CTextFileReader reader(*this, ini, text.size());
    return reader.Read();
}
