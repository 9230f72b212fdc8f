// The packed device-independent bitmap (DIB): a 40-byte BITMAPINFOHEADER, the colour table
// (4 bytes an entry: blue, green, red, 0) and the pixel rows, bottom row first, each padded to
// 4 bytes; all fields little-endian. It is the exchange format of the picture writers.
#pragma once

#include <QList>
#include <QRgb>
#include <cstddef>
#include <cstdint>
#include <vector>

using PackedDib = std::vector<std::uint8_t>;

// The palette a bitmap is converted with: its colour entries (empty: none).
using CPalette = QList<QRgb>;

enum : std::uint32_t {
    BI_RGB = 0,
    BI_RLE8 = 1,
    BI_RLE4 = 2,
    BI_BITFIELDS = 3,
};

constexpr std::size_t kDibHeaderSize = 40;

// The header fields of a packed DIB and where its parts lie, all sizes in 64 bits.
struct DibLayout {
    std::uint32_t headerSize = 0;  // biSize
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t clrUsed = 0;
    std::uint64_t colors = 0;      // colour-table entries: biClrUsed, or 2^bits up to 8 bits
    std::uint64_t stride = 0;      // bytes per pixel row
    std::uint64_t bitsOffset = 0;  // offset of the first pixel row
    std::uint64_t imageBytes = 0;  // stride x height
};

// Reads and checks a packed DIB: false for a block shorter than its header, colour table and
// rows, a width or height of 0 or less, a bit count other than 1, 4, 8 and 24, a compressed
// DIB, more colours than the bit count holds, or sizes beyond 4 GiB.
bool ParseDib(const std::uint8_t* dib, std::size_t size, DibLayout* layout);

// The colour-table entry i (blue, green, red) of a parsed DIB as a QRgb; 0 past its table.
QRgb DibColor(const std::uint8_t* dib, const DibLayout& layout, std::uint64_t index);

// Little-endian field access.
void PutLe16(std::uint8_t* p, std::uint16_t v);
void PutLe32(std::uint8_t* p, std::uint32_t v);
std::uint16_t GetLe16(const std::uint8_t* p);
std::uint32_t GetLe32(const std::uint8_t* p);
