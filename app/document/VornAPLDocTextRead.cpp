// The text measurement file reader: the settings are read with CIniRead, checked, the new
// frame store and dark frame are built and filled from the data sections, and only then does
// the document change.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>

#include "AppServices.h"
#include "IniRead.h"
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

void StoreValue(void* array, std::size_t index, int bytes, std::uint32_t v) {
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
    void ReadData();
    void ImageSections();
    void Table(const char* header, bool lineData);
    void ProfileTable(bool xProfile);
    // The dark section's values: `lines` lines of `perLine` values each (rows of the frame, or
    // one value a line for a table's column).
    void DarkLines(int lines, int perLine);
    // Moves to the next data section whose column header row starts with `header`, reading the
    // dark sections on the way; false at the end of the file.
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
    bool m_graphSet[4] = {false, false, false, false};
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
    std::unique_ptr<std::uint16_t[]> m_dark;
    // Old-format sections naming slot 1: copies of slot 1's frames, written back on applying.
    std::vector<std::pair<int, std::vector<std::uint8_t>>> m_slot1;
    bool m_statsRead = false;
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

bool CTextFileReader::Build() {
    const int bytes = m_format.bytesPerPixel;
    if (m_count > 0) {
        m_store =
            MakeLoadedStore(bytes, AreaPixels(m_area) * static_cast<std::uint64_t>(bytes), m_count);
        if (!m_store) return Fail("Not enough memory for the frames.");
        // The frame block comes zeroed and is committed as the data sections fill it.
        SetLoadedStoreSettings(*m_store, bytes, m_format.bitsPerPixel, AreaPixels(m_area), 0, 0);
    }
    if (m_darkData > 0) {
        const std::size_t n =
            static_cast<std::size_t>(m_format.width) * static_cast<std::size_t>(m_format.height);
        m_dark.reset(new (std::nothrow) std::uint16_t[n]);
        if (!m_dark) return Fail("Not enough memory for the dark frame.");
        std::memset(m_dark.get(), 0, n * 2);
    }
    return true;
}

void CTextFileReader::ReadData() {
    // The layout follows the file: a pixel table is recognised by its column header, whatever
    // camera is connected now.
    const std::string rest = m_ini.Rest();
    if (m_measureMode == 1) Table("Pixel Number,AVE,SD,PP,MAX,MIN", true);
    else if (m_sheet == 1) ProfileTable(true);
    else if (m_sheet == 2) ProfileTable(false);
    else if (!m_old && rest.find("\nPixel Number,AVE") != std::string::npos)
        Table("Pixel Number,AVE", false);
    else ImageSections();
}

void CTextFileReader::ImageSections() {
    const int w = m_area.right - m_area.left + 1, h = m_area.bottom - m_area.top + 1;
    const int bytes = m_format.bytesPerPixel;
    const int base = m_base ? 16 : 10;
    std::string name, line;
    while (m_ini.NextSection(name)) {
        if (StartsWith(name, "DARK_DATA")) {
            DarkLines(m_format.height, m_format.width);
            continue;
        }
        if (!StartsWith(name, "MEAS_DATA")) continue;
        void* target = nullptr;
        std::vector<std::uint8_t>* copy = nullptr;
        if (!m_old) {
            const int n =
                name.size() >= 14 ? static_cast<int>(ParseUnsigned(name.substr(10, 4), 10)) : 0;
            if (m_store && n >= 1 && n <= m_count) target = m_store->GetStoredFrame(n - 1);
        } else if (name.size() >= 16) {
            const int slot = name[10] - '0';
            const int n = static_cast<int>(ParseUnsigned(name.substr(12, 4), 10));
            if (slot == 0 && m_store && n >= 0 && n < m_count) {
                target = m_store->GetStoredFrame(n);
            } else if (slot == 1) {
                // Only into frames of the file's size.
                const CMeasureData* s1 = m_doc.m_slots[SLOT_REFERENCE].store;
                const void* frame = s1 != nullptr ? s1->GetStoredFrame(n) : nullptr;
                if (frame != nullptr && s1->GetFrameBytes() == static_cast<unsigned>(w) *
                                                                   static_cast<unsigned>(h) *
                                                                   bytes) {
                    const auto* b = static_cast<const std::uint8_t*>(frame);
                    m_slot1.emplace_back(n, std::vector<std::uint8_t>(b, b + s1->GetFrameBytes()));
                    copy = &m_slot1.back().second;
                    target = copy->data();
                }
            }
        }
        if (target == nullptr) continue;
        for (int y = 0; y < h && m_ini.ReadLine(line); ++y) {
            const std::string trimmed = TrimSpace(line);
            const auto values = SplitValues(trimmed);
            for (int x = 0; x < w; ++x)
                StoreValue(
                    target, static_cast<std::size_t>(y) * w + x, bytes,
                    x < static_cast<int>(values.size()) ? ParseUnsigned(values[x], base) : 0);
        }
    }
}

void CTextFileReader::DarkLines(int lines, int perLine) {
    if (!m_dark) return;
    const int base = m_base ? 16 : 10;
    std::string line;
    for (int i = 0; i < lines && m_ini.ReadLine(line); ++i) {
        const std::string trimmed = TrimSpace(line);
        const auto values = SplitValues(trimmed);
        for (int k = 0; k < perLine; ++k)
            m_dark[static_cast<std::size_t>(i) * perLine + k] = static_cast<std::uint16_t>(
                k < static_cast<int>(values.size()) ? ParseUnsigned(values[k], base) : 0);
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
        if (!StartsWith(name, "MEAS_DATA")) continue;
        bool found = false;
        while (!found && m_ini.ReadLine(line)) found = StartsWith(TrimSpace(line), header);
        if (found) return true;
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
            if (s.StdDevArray())
                s.StdDevArray()[p] = m_base ? static_cast<double>(ParseUnsigned(at(2), 16))
                                            : ParseDouble(std::string(at(2)));
            if (s.PeakToPeakArray())
                StoreValue(s.PeakToPeakArray(), p, bytes, ParseUnsigned(at(3), base));
            if (s.MaximumArray())
                StoreValue(s.MaximumArray(), p, bytes, ParseUnsigned(at(4), base));
            if (s.MinimumArray())
                StoreValue(s.MinimumArray(), p, bytes, ParseUnsigned(at(5), base));
            for (int j = 0; j < m_count; ++j)
                StoreValue(s.GetStoredFrame(j), p, bytes, ParseUnsigned(at(6 + j), base));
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
            for (int j = 0; j < m_count; ++j)
                StoreValue(
                    m_store->GetStoredFrame(j), p, bytes,
                    static_cast<std::size_t>(1 + j) < v.size() ? ParseUnsigned(v[1 + j], base) : 0);
        }
    }
}

void CTextFileReader::Apply() {
    if (m_store && m_statsRead && m_measureMode == 1)
        FillMeansFromStatistics(*m_store, m_format.bytesPerPixel);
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
            m_store->m_statMode = 2;
        old = s.store;
        s.store = m_store.release();
        CMeasureData* s1 = m_doc.m_slots[SLOT_REFERENCE].store;
        for (const auto& [n, bytes] : m_slot1) {
            void* frame = s1 != nullptr ? s1->GetStoredFrame(n) : nullptr;
            if (frame != nullptr && s1->GetFrameBytes() == bytes.size())
                std::memcpy(frame, bytes.data(), bytes.size());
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
    Apply();
    return 1;
}

int CVornAPLDoc::LoadIniText(const std::string& path) {
    SetFileError("");
    std::string bytes;
    std::string reason;
    if (!ReadWholeFile(path, bytes, reason)) {
        SetFileError(reason);
        return 0;
    }
    return LoadIniTextBytes(bytes);
}

int CVornAPLDoc::LoadIniTextBytes(const std::string& text) {
    SetFileError("");
    CIniRead ini;
    ini.LoadText(text);
    CTextFileReader reader(*this, ini, text.size());
    return reader.Read();
}
