// Helpers shared by the document's file writers and readers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "MeasFile.h"
#include "MeasureData.h"
#include "SafeFile.h"
#include "VornAPLDoc.h"

// A file written through a temporary file beside the target, buffered; the first failure is
// kept and every later write is skipped. Commit renames it into place.
class CFileSink {
public:
    bool Open(const std::string& path);
    void Write(const void* data, std::size_t size);
    void Write(const std::string& text) { Write(text.data(), text.size()); }
    void WriteZeros(std::uint64_t size);
    bool Commit();
    bool Failed() const { return m_failed; }
    const std::string& Error() const { return m_error; }

private:
    static constexpr std::size_t kBufferBytes = 1 << 20;
    bool Flush();
    void Fail();

    CSafeFileWriter m_file;
    std::string m_buffer;
    std::string m_error;
    bool m_failed = false;
};

// The graph blocks' order in the measurement files: single line, multi line, multi X, multi Y.
constexpr int kFileGraphOrder[4] = {GRAPH_SINGLE_LINE, GRAPH_MULTI_LINE, GRAPH_MULTI_X,
                                    GRAPH_MULTI_Y};

inline std::uint64_t AreaPixels(const DocRect& a) {
    if (a.right < a.left || a.bottom < a.top) return 0;
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(a.right) - a.left + 1) *
           static_cast<std::uint64_t>(static_cast<std::int64_t>(a.bottom) - a.top + 1);
}

// Writes count elements in little-endian order.
void WriteElementsLE(CFileSink& sink, const void* data, std::size_t count, int elementSize);

// A store of count frames for a file's frames (pointer mode, every frame added in order), mapped
// for how the reader fills them: Whole for a binary file, which holds every frame, Sparse for a
// text file's, sized from its claims; null when memory is short.
std::unique_ptr<CMeasureData> MakeLoadedStore(int bytes, std::uint64_t frameBytes, int count,
                                              plat::BlockFill fill);
void SetLoadedStoreSettings(CMeasureData& store, int bytes, int bits, std::uint64_t pixels,
                            int statMode, int averaging);
// The mean doubles from the AVE values and the SD copy from SD, as the statistics left them, for
// the first `pixels` pixels (those that a file gave; the rest stay zero, as AVE and SD are), in
// a store just made (its arrays zero).
void FillMeansFromStatistics(CMeasureData& store, int bytes, std::size_t pixels);
// A pixel value of an array of 1, 2 or 4-byte elements (another size or no array: 0).
std::uint32_t ReadPixel(const void* data, std::size_t index, int bytes);

// The value format of the text writers: decimal, or upper-case hexadecimal with ceil(bits / 4)
// digits, each value masked to the bit depth.
class CValueFormat {
public:
    CValueFormat(int numberBase, int bits);
    // The value masked, formatted, then `after`.
    void Append(std::string& out, std::uint32_t value, char after = ',') const;
    // A statistics double: "%lf" in decimal, the integer part masked in hexadecimal.
    void AppendReal(std::string& out, double value) const;
    std::uint32_t Mask() const { return m_mask; }

private:
    bool m_hex;
    int m_digits;
    std::uint32_t m_mask;
};

// Decimal text of a number, in the C locale.
void AppendInt(std::string& out, long long value, char after = ',');
std::string FixedText(double value, int decimals);
// Replaces the last comma of a built line by CR LF (a line without a comma gets CR LF).
void EndLine(std::string& line);

// The data section writers of the text measurement file; the exports use them without a file.
// Every writer reads slot 0 of the document; the caller holds the frame-store lock.
class CTextFileWriter {
public:
    explicit CTextFileWriter(CVornAPLDoc& doc);
    // With headers the section header lines "[MEAS_DATA]" / "[MEAS_DATA_%04d]" are written.
    void ImageSections(CFileSink& sink, bool headers);
    void PixelTable(CFileSink& sink, bool headers) { StatTable(sink, headers, false); }
    void LineTable(CFileSink& sink, bool headers) { StatTable(sink, headers, true); }
    void XProfile(CFileSink& sink, bool headers) { Profile(sink, headers, true); }
    void YProfile(CFileSink& sink, bool headers) { Profile(sink, headers, false); }
    void AreaDark(CFileSink& sink);
    void LineDark(CFileSink& sink);
    // Runs a writer without a file: 1 without a frame store (nothing created); else creates
    // the path, writes without section headers and renames it into place (0 on failure).
    int WithoutFile(const std::string& path, void (CTextFileWriter::*writer)(CFileSink&, bool));
    // The settings part and the data part of SaveIniText.
    void Settings(CFileSink& sink);
    void DataSections(CFileSink& sink);

    const CValueFormat& Format() const { return m_format; }
    CMeasureData* Store() const;
    int AreaWidth() const;
    int AreaHeight() const;

private:
    void StatTable(CFileSink& sink, bool headers, bool lineData);
    void Profile(CFileSink& sink, bool headers, bool xProfile);

    CVornAPLDoc& m_doc;
    CValueFormat m_format;
};
