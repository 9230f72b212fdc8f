/*
 * Puts a 14-byte file header in front of a packed DIB and writes both through CSafeFileWriter;
 * SaveBitmap converts a QImage first and then takes the same path.
 */
#include "DibData.h"

#include "SafeFile.h"
#include "TifData.h"

CDibData::~CDibData() = default;

void CDibData::SetDib(const PackedDib* dib) { dib_ = dib; }

int CDibData::WriteFile(const char* path) {
    if (path == nullptr || dib_ == nullptr) return 0;
    DibLayout layout;
    if (!ParseDib(dib_->data(), dib_->size(), &layout)) return 0;
    // With 8 bits and a 40-byte header, 256 colours of 4 bytes put the pixels at 14 + 40 + 1024 =
    // 1078.
    const std::uint64_t colors = layout.bitCount <= 8 ? (std::uint64_t{1} << layout.bitCount) : 0;
    std::uint8_t header[14] = {};
    PutLe16(header, 0x4D42);
    PutLe32(header + 2, static_cast<std::uint32_t>(14 + dib_->size()));
    PutLe32(header + 10, static_cast<std::uint32_t>(14 + layout.headerSize + 4 * colors));
    CSafeFileWriter file;
    if (!file.Open(path)) return 0;
    if (!file.Write(header, sizeof header) || !file.Write(dib_->data(), dib_->size())) return 0;
    return file.Commit() ? 1 : 0;
}

int CDibData::SaveBitmap(const char* path, const QImage* bitmap, const CPalette* palette) {
    const PackedDib dib = CTifData::BitmapToDib(bitmap, BI_RGB, palette);
    if (dib.empty()) return 0;
    const PackedDib* previous = dib_;
    // Points at a local DIB, so the previous pointer must be restored before returning.
    dib_ = &dib;
    const int result = WriteFile(path);
    dib_ = previous;
    return result;
}
