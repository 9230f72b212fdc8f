// The INI-like text measurement file: the settings part, the data section writers and the
// reader (CIniRead over the file's bytes, staged and checked before the document changes).
#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>

#include "AppServices.h"
#include "IniRead.h"
#include "VornAPLDoc.h"
#include "VornAPLDocFileSupport.h"
#include "VornDevice.h"

// ---------------------------------------------------------------------------------------------
// Number formats

CValueFormat::CValueFormat(int numberBase, int bits)
    : m_hex(numberBase != 0),
      m_digits(bits > 0 ? (bits + 3) / 4 : 1),
      m_mask(bits >= 1 && bits < 32 ? (1u << bits) - 1u : 0xFFFFFFFFu) {}

// Cuts the value to the format's bits, then writes it and the separator. Hex is upper case and
// padded to a fixed width: at 12 bits the mask is 0xFFF and the width 3, so 10 becomes "00A" and
// 0x1ABC becomes "ABC". Decimal is not padded. Unlike AppendInt, this appends `after` whatever its
// value.
void CValueFormat::Append(std::string& out, std::uint32_t value, char after) const {
    value &= m_mask;
    char buf[16];
    if (m_hex) {
        auto r = std::to_chars(buf, buf + sizeof buf, value, 16);
        const int len = static_cast<int>(r.ptr - buf);
        if (len < m_digits) out.append(static_cast<std::size_t>(m_digits - len), '0');
        for (char* p = buf; p < r.ptr; ++p)
            out += static_cast<char>(*p >= 'a' && *p <= 'f' ? *p - 'a' + 'A' : *p);
    } else {
        auto r = std::to_chars(buf, buf + sizeof buf, value);
        out.append(buf, r.ptr);
    }
    out += after;
}

void CValueFormat::AppendReal(std::string& out, double value) const {
    if (m_hex) {
        // The clamp comes before the cast because converting a double outside the target's range
        // is undefined. A NaN fails the comparison and becomes 0.
        const double clamped = value > 0 ? std::min(value, 4294967295.0) : 0.0;
        Append(out, static_cast<std::uint32_t>(clamped));
        return;
    }
    out += FixedText(value, 6);
    out += ',';
}

// Passing 0 as `after` writes the number alone, which the column titles need ("Data1"). The 24
// characters hold any 64-bit value with its sign.
void AppendInt(std::string& out, long long value, char after) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
    if (after != 0) out += after;
}

// std::to_chars ignores the locale, so the decimal point stays "." and cannot be mistaken for the
// "," between fields. The largest double has 309 digits before the point, which the buffer holds
// along with the sign and the few decimals used here.
std::string FixedText(double value, int decimals) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return "0";
    return std::string(buf, r.ptr);
}

// Values are appended with a trailing comma, so the last one is dropped here: "1,2," becomes "1,2"
// and a line end. Only one comma is removed.
void EndLine(std::string& line) {
    if (!line.empty() && line.back() == ',') line.pop_back();
    line += "\r\n";
}

// ---------------------------------------------------------------------------------------------
// Writer

CTextFileWriter::CTextFileWriter(CVornAPLDoc& doc)
    : m_doc(doc), m_format(doc.m_numberBase, doc.m_imageFormat.bitsPerPixel) {}

// May be null when the sample slot has no frames; the callers check before using it.
CMeasureData* CTextFileWriter::Store() const { return m_doc.m_slots[SLOT_SAMPLE].store; }

// The area's edges are inclusive: left 0 and right 639 give 640. Reversed edges give 0, so loops
// over the area do nothing.
int CTextFileWriter::AreaWidth() const {
    const DocRect& a = m_doc.m_slots[SLOT_SAMPLE].measureArea;
    return a.right >= a.left ? a.right - a.left + 1 : 0;
}

int CTextFileWriter::AreaHeight() const {
    const DocRect& a = m_doc.m_slots[SLOT_SAMPLE].measureArea;
    return a.bottom >= a.top ? a.bottom - a.top + 1 : 0;
}

namespace {

// Pixels a frame of the store holds, at most the area's.
std::size_t StorePixels(const CMeasureData* store, std::size_t areaPixels) {
    // Bounds every read of a frame. The writers put 0 for area pixels at or past this index, so
    // the file keeps its full shape even when the store holds fewer pixels.
    return store != nullptr ? std::min(store->GetPixels(), areaPixels) : 0;
}

}  // namespace

// Writes each stored frame as rows of the measure area. Without a store it writes nothing at all,
// not even the closing blank line.
void CTextFileWriter::ImageSections(CFileSink& sink, bool headers) {
    CMeasureData* store = Store();
    if (store == nullptr) return;
    const int w = AreaWidth(), h = AreaHeight();
    const int bytes = static_cast<int>(store->GetPixelSize());
    const std::size_t have = StorePixels(store, static_cast<std::size_t>(w) * h);
    std::string text;
    for (int k = 0; k < store->GetStoredFrameCount(); ++k) {
        const void* frame = store->GetStoredFrame(k);
        // The reader takes the frame's place from the number in the section name, so with frame 2
        // missing the sections are 0001 and 0003, and frame 2 comes back as an empty entry.
        if (frame == nullptr) continue;  // still counts in the numbering
        if (headers) {
            char name[32];
            std::snprintf(name, sizeof name, "[MEAS_DATA_%04d]\r\n", k + 1);
            text += name;
        }
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * w + x;
                m_format.Append(text, i < have ? ReadPixel(frame, i, bytes) : 0);
            }
            EndLine(text);
            // Passes the text on in pieces of about 1 MiB, so memory does not grow with the
            // frames. It is done after EndLine, which still edits the end of the buffer.
            if (text.size() > (1u << 20)) {
                sink.Write(text);
                text.clear();
            }
        }
    }
    text += "\r\n";
    sink.Write(text);
}

// Writes one row per pixel: its index, five statistics, then the frames' values. For line data the
// rows cover only the first row of the area.
void CTextFileWriter::StatTable(CFileSink& sink, bool headers, bool lineData) {
    CMeasureData* store = Store();
    const int n = store != nullptr ? store->GetFrameCount() : 0;
    std::string text = headers ? "[MEAS_DATA]\r\n" : "";
    // The reader finds the table by this text, and tells an area table from image sections by its
    // start, so both sides must change together.
    text += "Pixel Number,AVE,SD,PP,MAX,MIN";
    for (int j = 1; j <= n; ++j) {
        text += lineData ? ",Line" : ",Data";
        AppendInt(text, j, 0);
    }
    text += "\r\n";
    if (store != nullptr) {
        const int w = AreaWidth();
        // For a 640 by 480 area this is 640 rows for line data and 307200 otherwise.
        const std::size_t count =
            lineData ? static_cast<std::size_t>(w) : static_cast<std::size_t>(w) * AreaHeight();
        const std::size_t have = StorePixels(store, count);
        const int bytes = static_cast<int>(store->GetPixelSize());
        std::vector<const void*> frames;
        for (int j = 0; j < n; ++j) frames.push_back(store->GetFrame(j));
        const double* mean = store->GetMean();
        const double* sd = store->GetStdDev();
        for (std::size_t p = 0; p < count; ++p) {
            AppendInt(text, static_cast<long long>(p));
            const bool in = p < have;
            // A statistic that the store does not have still takes a blank field, because the
            // reader goes by position: fields 1 to 5 are the statistics and frames start at field
            // 6.
            if (mean != nullptr) m_format.AppendReal(text, in ? mean[p] : 0.0);
            else text += " ,";
            if (sd != nullptr) m_format.AppendReal(text, in ? sd[p] : 0.0);
            else text += " ,";
            for (const void* array :
                 {store->GetPeakToPeak(), store->GetMaximum(), store->GetMinimum()}) {
                if (array != nullptr) m_format.Append(text, in ? ReadPixel(array, p, bytes) : 0);
                else text += " ,";
            }
            for (const void* frame : frames)
                if (frame != nullptr) m_format.Append(text, in ? ReadPixel(frame, p, bytes) : 0);
            EndLine(text);
            if (text.size() > (1u << 20)) {
                sink.Write(text);
                text.clear();
            }
        }
    }
    text += "\r\n";
    sink.Write(text);
}

// Writes one line per pixel along the cursor's row (X profile) or column (Y profile), with one
// value from each frame.
void CTextFileWriter::Profile(CFileSink& sink, bool headers, bool xProfile) {
    CMeasureData* store = Store();
    const int n = store != nullptr ? store->GetFrameCount() : 0;
    std::string text = headers ? "[MEAS_DATA]\r\n" : "";
    text += "Pixel Number";
    for (int j = 1; j <= n; ++j) {
        text += ",Frame";
        AppendInt(text, j, 0);
    }
    text += "\r\n";
    if (store != nullptr) {
        const tagVIEW_SLOT_INFO& s = m_doc.m_slots[SLOT_SAMPLE];
        const int w = AreaWidth(), h = AreaHeight();
        const std::size_t have = StorePixels(store, static_cast<std::size_t>(w) * h);
        const int bytes = static_cast<int>(store->GetPixelSize());
        // The raw cursor, relative to the measure area and kept inside it.
        const int row = std::clamp(s.cursorY - s.measureArea.top, 0, std::max(h - 1, 0));
        // A cursor left of the area gives column 0. The inner max keeps the upper bound from
        // falling below 0 for an empty area, which std::clamp does not allow. The reader clamps
        // the same way, so the values return to the same pixels.
        const int col = std::clamp(s.cursorX - s.measureArea.left, 0, std::max(w - 1, 0));
        std::vector<const void*> frames;
        for (int j = 0; j < n; ++j) frames.push_back(store->GetFrame(j));
        const int lines = xProfile ? w : h;
        for (int i = 0; i < lines; ++i) {
            AppendInt(text, i);
            // With a width of 640, an X profile on row 2 reads pixel 1285 at i = 5; a Y profile on
            // column 3 reads pixel 1283 at i = 2.
            const std::size_t p = xProfile ? static_cast<std::size_t>(row) * w + i
                                           : static_cast<std::size_t>(i) * w + col;
            for (const void* frame : frames)
                if (frame != nullptr)
                    m_format.Append(text, p < have ? ReadPixel(frame, p, bytes) : 0);
            EndLine(text);
        }
    }
    text += "\r\n";
    sink.Write(text);
}

// The dark frame covers the whole image format, not just the measure area. Without one, only a
// blank line is written, with no section header.
void CTextFileWriter::AreaDark(CFileSink& sink) {
    const std::uint16_t* dark = m_doc.Dark();
    std::string text;
    if (dark != nullptr) {
        text = "[DARK_DATA]\r\n";
        const int w = m_doc.m_imageFormat.width, h = m_doc.m_imageFormat.height;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                m_format.Append(text, dark[static_cast<std::size_t>(y) * w + x]);
            EndLine(text);
            if (text.size() > (1u << 20)) {
                sink.Write(text);
                text.clear();
            }
        }
    }
    text += "\r\n";
    sink.Write(text);
}

// Writes the first `width` dark values, one to a line. The reader expects this shape when the
// measure mode is 1.
void CTextFileWriter::LineDark(CFileSink& sink) {
    const std::uint16_t* dark = m_doc.Dark();
    std::string text;
    if (dark != nullptr) {
        text = "[DARK_DATA]\r\n";
        for (int x = 0; x < m_doc.m_imageFormat.width; ++x) {
            m_format.Append(text, dark[x]);
            EndLine(text);
        }
    }
    text += "\r\n";
    sink.Write(text);
}

// Runs one of the section writers into a file of its own, with the section headers off. Having no
// store counts as success and creates no file. The writers return nothing, so a failure after
// opening is reported from Commit.
int CTextFileWriter::WithoutFile(const std::string& path,
                                 void (CTextFileWriter::*writer)(CFileSink&, bool)) {
    if (Store() == nullptr) return 1;
    CFileSink sink;
    if (!sink.Open(path)) {
        m_doc.SetFileError(sink.Error());
        return 0;
    }
    (this->*writer)(sink, false);
    if (!sink.Commit()) {
        m_doc.SetFileError(sink.Error());
        return 0;
    }
    return 1;
}

// The key names, field order and field counts must match what CTextFileReader::ReadSettings
// expects. It reads the store, so the caller holds the frame store lock.
void CTextFileWriter::Settings(CFileSink& sink) {
    const CVornAPLDoc& d = m_doc;
    const tagIMAGE_FORMAT_INFO& f = d.m_imageFormat;
    const tagVIEW_SLOT_INFO& s = d.m_slots[SLOT_SAMPLE];
    const tagIMAGE_WIN_INFO& iw = d.m_imageWin;
    std::string t = "[@INI FORMAT] ; Start ini type format\r\n\r\n[GENERAL]\r\n";
    const auto key = [&t](const char* name) { t += name; };
    const auto num = [&t](long long v) { AppendInt(t, v, ','); };
    // Two decimals are kept, so a ratio of 1.2345 is saved as 1.23 and loads as that.
    const auto fix = [&t](double v) { t += FixedText(v, 2) + ","; };
    const auto txt = [&t](const std::string& v) { t += v + ","; };
    const auto end = [&t] { EndLine(t); };
    // The reader accepts this version as the current layout, treats VORN-1.0.0 as the old one and
    // refuses the rest.
    key("  VersionNo  = VORN-1.0.1\r\n");
    key("  CameraType = "), num(f.measureMode), end();
    key("  DataInfo   = "), num(f.width), num(f.height), num(f.bitsPerPixel), num(f.bytesPerPixel),
        end();
    key("  MeasureMode = "), num(d.m_preparedScanningMode), end();
    key("  SheetData  = "), num(d.m_sheetDataMode), end();
    key("  Profile    = "), num(iw.profileShown), end();
    key("  ImageWin      = "), num(iw.unitId), fix(iw.unitRatio), txt(iw.unitText),
        num(iw.imageMaxMark), num(iw.imageMinMark), num(iw.cursorMark), num(iw.profileMaxMark),
        num(iw.profileMinMark), end();
    const char* graphKeys[4] = {
        "  SingleLineWin = ", "  MultiLineWin  = ", "  MultiXLineWin = ", "  MultiYLineWin = "};
    for (int b = 0; b < 4; ++b) {
        // kFileGraphOrder maps the file's order of graphs to the index in m_graphWin; the reader
        // uses the same table.
        const tagGRAPH_WIN_INFO& g = d.m_graphWin[kFileGraphOrder[b]];
        key(graphKeys[b]), num(g.xScaleMode), fix(g.xStart), fix(g.xEnd), fix(g.xRatio),
            txt(g.xUnitText), num(g.yUnitId), fix(g.yRatio), txt(g.yUnitText);
        // The first graph has 8 + 2 = 10 fields and the others 8 + 6 = 14. The reader replaces a
        // shorter list as a whole with defaults.
        if (b == 0) {
            num(g.maxMark), num(g.minMark);
        } else {
            num(g.lineCalculation), num(g.pixelCalculation), num(g.lineMaxMark), num(g.lineMinMark),
                num(g.pixelMaxMark), num(g.pixelMinMark);
        }
        end();
    }
    // The reader parses the data sections in this base, so it must agree with the one m_format was
    // built with: "10" reads as 16 in hex.
    key(d.m_numberBase == 0 ? "  NumberBase = 10\r\n" : "  NumberBase = 16\r\n");
    t += "\r\n[MEAS_INFO]\r\n";
    key("  Average    = "), num(AppSettings().GetAveragingFlag()), end();
    // The reader sizes its new store from this count and ignores sections or columns beyond it.
    key("  MeasData   = "), num(s.store != nullptr ? s.store->GetFrameCount() : 0), end();
    key("  MeasArea   = "), num(s.measureArea.left), num(s.measureArea.top),
        num(s.measureArea.right), num(s.measureArea.bottom), end();
    key("  CursorPos  = "), num(s.cursorX), num(s.cursorY), end();
    key("  ROI        = "), num(s.roi.left), num(s.roi.top), num(s.roi.right), num(s.roi.bottom),
        end();
    key("  RotateType = "), num(s.rotateType), end();
    key("  ReversType = "), num(s.reverseType), end();
    t += "\r\n[DARK_INFO]\r\n";
    // The reader sets up a dark frame only when this is above 0; otherwise it passes over any dark
    // section.
    key("  DarkData   = "), num(d.Dark() != nullptr ? 1 : 0), end();
    key("  DarkCalib  = "), num(d.m_darkSubtraction), end();
    t += "\r\n[@USE FORMAT] ; Start use type format\r\n\r\n";
    sink.Write(t);
}

// Chooses the layout from the same mode and sheet values that Settings writes, since the reader
// picks its layout from them. Other combinations write no measurement data, but the dark part
// still follows.
void CTextFileWriter::DataSections(CFileSink& sink) {
    const int mode = m_doc.m_preparedScanningMode;
    const int sheet = m_doc.m_sheetDataMode;
    if (mode == 1) {
        LineTable(sink, true);
    } else if (mode == 2 && sheet == 0) {
        // The connected camera decides this only when saving. The reader looks for the table's
        // column header instead, so the file loads with any camera or none.
        if (MeasuresFrameSequences(m_doc.CameraTypeForFiles())) PixelTable(sink, true);
        else ImageSections(sink, true);
    } else if (mode == 2 && sheet == 1) {
        XProfile(sink, true);
    } else if (mode == 2 && sheet == 2) {
        YProfile(sink, true);
    }
    if (mode == 1) LineDark(sink);
    else AreaDark(sink);
}

// Gives 0 when no device is present.
int CVornAPLDoc::CameraTypeForFiles() {
    CVornDevice* device = AppSettings().Device();
    return device != nullptr ? device->GetCameraType() : 0;
}

// Checks the frames, opens the sink, writes under the frame store lock and then commits. Returns 1
// on success and 0 on failure.
int CVornAPLDoc::SaveIniText(const std::string& path) {
    SetFileError("");
    {
        CFrameStoreGuard guard(m_frameStoreLock);
        const tagVIEW_SLOT_INFO& s = m_slots[SLOT_SAMPLE];
        const std::uint64_t count = s.store != nullptr ? s.store->GetFrameCount() : 0;
        // Passes the bytes of one frame's area and the frame count: 640 by 480 at 2 bytes is
        // 614400 per frame. A refusal ends the save before the sink is opened.
        if (!FramesReadBack(
                AreaPixels(s.measureArea) * static_cast<std::uint64_t>(m_imageFormat.bytesPerPixel),
                count))
            return 0;
    }
    CFileSink sink;
    if (!sink.Open(path)) {
        SetFileError(sink.Error());
        return 0;
    }
    {
        CFrameStoreGuard guard(m_frameStoreLock);
        // Must be set before the writer runs, because both Settings and DataSections read it and
        // have to agree.
        m_preparedScanningMode = AppSettings().GetScanningMode();
        CTextFileWriter writer(*this);
        writer.Settings(sink);
        writer.DataSections(sink);
    }
    // Runs after the lock is released, as the text has already been handed to the sink by then.
    if (!sink.Commit()) {
        SetFileError(sink.Error());
        return 0;
    }
    return 1;
}
