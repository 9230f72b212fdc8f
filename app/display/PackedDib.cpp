/*
 * Checks a packed bitmap block and works out where its colour table and pixel rows lie. ParseDib
 * reads the header through GetLe16 and GetLe32 into a local DibLayout and copies it out only on
 * success, so a refused block leaves the caller's layout untouched. DibColor relies on that layout
 * for its bounds check.
 */
#include "PackedDib.h"

bool ParseDib(const std::uint8_t* dib, std::size_t size, DibLayout* layout) {
    if (dib == nullptr || layout == nullptr || size < kDibHeaderSize) return false;
    DibLayout l;
    l.headerSize = GetLe32(dib);
    l.width = static_cast<std::int32_t>(GetLe32(dib + 4));
    l.height = static_cast<std::int32_t>(GetLe32(dib + 8));
    l.bitCount = GetLe16(dib + 14);
    l.compression = GetLe32(dib + 16);
    l.clrUsed = GetLe32(dib + 32);
    if (l.headerSize < kDibHeaderSize || l.headerSize > size) return false;
    if (l.width <= 0 || l.height <= 0) return false;
    if (l.bitCount != 1 && l.bitCount != 4 && l.bitCount != 8 && l.bitCount != 24) return false;
    if (l.compression != BI_RGB) return false;
    if (l.bitCount <= 8) {
        const std::uint64_t full = std::uint64_t{1} << l.bitCount;
        if (l.clrUsed > full) return false;
        l.colors = l.clrUsed != 0 ? l.clrUsed : full;
    }
    // Rows round up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
    // words, so 12 bytes.
    l.stride = ((static_cast<std::uint64_t>(l.width) * l.bitCount + 31) / 32) * 4;
    // This cannot wrap: width and height are below 2^31 and a pixel has at most 24 bits, so the
    // product stays under 3 x 2^62.
    l.imageBytes = l.stride * static_cast<std::uint64_t>(l.height);
    l.bitsOffset = l.headerSize + 4 * l.colors;
    const std::uint64_t needed = l.bitsOffset + l.imageBytes;
    if (needed > size || needed > 0xFFFFFFFFull - 14 - 1024) return false;
    *layout = l;
    return true;
}

QRgb DibColor(const std::uint8_t* dib, const DibLayout& layout, std::uint64_t index) {
    if (index >= layout.colors) return 0;
    const std::uint8_t* e = dib + layout.headerSize + 4 * index;
    return qRgb(e[2], e[1], e[0]);
}

void PutLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint16_t GetLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t GetLe32(const std::uint8_t* p) {
    // Each byte is widened before its shift, since p[3] << 24 on a promoted int could reach the
    // sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
