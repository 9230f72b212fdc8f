/*
 * Turns a QImage into a packed bottom-up DIB, and a packed DIB into a top-down TIFF. SaveBitmap
 * chains the two: BitmapToDib builds the DIB in memory and WriteFile parses it again with
 * ParseDib, as it does a caller's own DIB, before libtiff gets it row by row. Failure travels up
 * as an empty DIB, a null pointer or 0, and Commit comes last, after libtiff has closed the
 * temporary file.
 */
#include "TifData.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "SafeFile.h"

CTifData::~CTifData() = default;

int CTifData::WriteFile(const char* path, const PackedDib* dib) {
    if (path == nullptr || dib == nullptr) return 0;
    DibLayout layout;
    if (!ParseDib(dib->data(), dib->size(), &layout)) return 0;

    // The writer's handle is closed at once because libtiff opens the temporary file itself, by
    // name. Every failure from here on returns before Commit.
    CSafeFileWriter file;
    if (!file.Open(path) || !file.CloseFile()) return 0;
    TIFF* tif = TIFFOpen(file.TempPath().c_str(), "w");
    if (tif == nullptr) return 0;

    const bool rgb = layout.bitCount >= 24;
    const std::uint16_t bitsPerSample = rgb ? 8 : layout.bitCount;
    const std::uint16_t samples = rgb ? 3 : 1;
    const std::uint32_t width = static_cast<std::uint32_t>(layout.width);
    const std::uint32_t height = static_cast<std::uint32_t>(layout.height);

    bool ok =
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width) == 1 &&
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height) == 1 &&
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == 1 &&
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, rgb ? PHOTOMETRIC_RGB : PHOTOMETRIC_PALETTE) == 1 &&
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bitsPerSample) == 1 &&
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples) == 1 &&
        TIFFSetField(tif, TIFFTAG_SOFTWARE, software_.c_str()) == 1;
    // The ColorMap goes in after BitsPerSample, since libtiff takes the length of the three arrays
    // from that tag: 256 entries each for 8 bits, 2 for 1 bit.
    if (ok && !rgb) {
        const std::size_t entries = std::size_t{1} << bitsPerSample;
        std::vector<std::uint16_t> red(entries), green(entries), blue(entries);
        for (std::size_t i = 0; i < entries; ++i) {
            const QRgb c = DibColor(dib->data(), layout, i);
            red[i] = static_cast<std::uint16_t>(qRed(c) * 256);
            green[i] = static_cast<std::uint16_t>(qGreen(c) * 256);
            blue[i] = static_cast<std::uint16_t>(qBlue(c) * 256);
        }
        ok = TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data()) == 1;
    }

    // TIFF rows are packed to the byte, without the DIB's padding to 4 bytes: 10 pixels of 1 bit
    // take (10 + 7) / 8 = 2 bytes here but 4 in the DIB.
    const std::uint64_t rowBytes =
        (static_cast<std::uint64_t>(width) * bitsPerSample * samples + 7) / 8;
    std::vector<std::uint8_t> row(ok ? rowBytes : 0);
    const std::uint8_t* bits = dib->data() + layout.bitsOffset;
    for (std::uint32_t r = 0; ok && r < height; ++r) {
        // The last DIB row in memory is the top of the picture: with height 3, rows 2, 1, 0 are
        // read in turn.
        const std::uint8_t* src = bits + static_cast<std::uint64_t>(height - 1 - r) * layout.stride;
        std::memcpy(row.data(), src, rowBytes);
        if (rgb) {
            for (std::uint64_t i = 0; i + 2 < rowBytes; i += 3) std::swap(row[i], row[i + 2]);
        }
        ok = TIFFWriteScanline(tif, row.data(), r, 0) == 1;
    }
    // TIFFClose returns nothing, so the flush is the last libtiff step that can report a failed
    // write.
    if (ok) ok = TIFFFlush(tif) == 1;
    TIFFClose(tif);
    if (!ok) return 0;
    return file.Commit() ? 1 : 0;
}

int CTifData::SaveBitmap(const char* path, const QImage* bitmap, const CPalette* palette) {
    const PackedDib dib = BitmapToDib(bitmap, BI_RGB, palette);
    if (dib.empty()) return 0;
    return WriteFile(path, &dib);
}

const std::uint8_t* CTifData::GetDibBits(const PackedDib* dib) {
    if (dib == nullptr) return nullptr;
    DibLayout layout;
    if (!ParseDib(dib->data(), dib->size(), &layout)) return nullptr;
    return dib->data() + layout.bitsOffset;
}

PackedDib CTifData::BitmapToDib(const QImage* bitmap, std::uint32_t compression,
                                const CPalette* palette) {
    if (bitmap == nullptr || bitmap->isNull() || compression != BI_RGB) return {};

    QImage source;
    int bits = 24;
    switch (bitmap->format()) {
        case QImage::Format_Mono:
            source = *bitmap;
            bits = 1;
            break;
        case QImage::Format_MonoLSB:
            source = bitmap->convertToFormat(QImage::Format_Mono);
            bits = 1;
            break;
        case QImage::Format_Indexed8:
        case QImage::Format_Grayscale8:
            source = *bitmap;
            bits = 8;
            break;
        default:
            source = bitmap->convertToFormat(QImage::Format_RGB32);
            break;
    }
    if (source.isNull()) return {};

    const std::uint64_t srcWidth = static_cast<std::uint64_t>(source.width());
    const std::uint64_t height = static_cast<std::uint64_t>(source.height());
    // Rounds up to 4 pixels: a width of 5 gives (71 / 32) * 4 = 8.
    const std::uint64_t dibWidth = ((srcWidth * 8 + 31) / 32) * 4;
    const std::uint64_t colors = bits <= 8 ? (std::uint64_t{1} << bits) : 0;
    const std::uint64_t stride = ((dibWidth * bits + 31) & ~std::uint64_t{31}) / 8;
    const std::uint64_t imageBytes = stride * height;
    const std::uint64_t total = kDibHeaderSize + 4 * colors + imageBytes;
    // The 64-bit sums let an oversized picture be caught before its sizes are cut to 32 bits for
    // the header. Rounding alone can pass the signed limit: a width of 2147483645 becomes
    // 2147483648.
    if (dibWidth > 0x7FFFFFFF || total > 0xFFFFFFFFull - 14 - 1024) return {};

    // Later steps rely on the zero fill: the remaining header fields, the fourth byte of each
    // colour entry, entries past a short table and the added columns are not written again.
    PackedDib dib(total, 0);
    std::uint8_t* h = dib.data();
    PutLe32(h, kDibHeaderSize);
    PutLe32(h + 4, static_cast<std::uint32_t>(dibWidth));
    PutLe32(h + 8, static_cast<std::uint32_t>(height));
    PutLe16(h + 12, 1);
    PutLe16(h + 14, static_cast<std::uint16_t>(bits));
    PutLe32(h + 16, compression);
    PutLe32(h + 20, static_cast<std::uint32_t>(imageBytes));

    if (bits <= 8) {
        QList<QRgb> table;
        // A given palette replaces the colours only; the pixel indices are copied unchanged, so
        // its entries must follow the bitmap's index order.
        if (palette != nullptr && !palette->isEmpty()) {
            table = *palette;
        } else if (source.format() == QImage::Format_Grayscale8) {
            for (int i = 0; i < 256; ++i) table.append(qRgb(i, i, i));
        } else {
            table = source.colorTable();
            if (table.isEmpty() && bits == 1) table = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
        }
        std::uint8_t* entry = h + kDibHeaderSize;
        for (std::uint64_t i = 0; i < colors && i < static_cast<std::uint64_t>(table.size());
             ++i, entry += 4) {
            entry[0] = static_cast<std::uint8_t>(qBlue(table[static_cast<qsizetype>(i)]));
            entry[1] = static_cast<std::uint8_t>(qGreen(table[static_cast<qsizetype>(i)]));
            entry[2] = static_cast<std::uint8_t>(qRed(table[static_cast<qsizetype>(i)]));
        }
    }

    std::uint8_t* rows = h + kDibHeaderSize + 4 * colors;
    for (std::uint64_t y = 0; y < height; ++y) {
        const uchar* src = source.constScanLine(static_cast<int>(y));
        std::uint8_t* dst = rows + (height - 1 - y) * stride;
        if (bits == 24) {
            const auto* px = reinterpret_cast<const QRgb*>(src);
            for (std::uint64_t x = 0; x < srcWidth; ++x, dst += 3) {
                dst[0] = static_cast<std::uint8_t>(qBlue(px[x]));
                dst[1] = static_cast<std::uint8_t>(qGreen(px[x]));
                dst[2] = static_cast<std::uint8_t>(qRed(px[x]));
            }
        } else if (bits == 8) {
            std::memcpy(dst, src, srcWidth);
        } else {
            const std::uint64_t full = srcWidth / 8;
            std::memcpy(dst, src, full);
            if (const std::uint64_t rest = srcWidth % 8; rest != 0) {
                // With 10 pixels, full is 1, rest is 2 and the mask keeps the top two bits, 0xC0,
                // so leftover bits of the source byte cannot show in the added columns.
                dst[full] = static_cast<std::uint8_t>(src[full] & (0xFF << (8 - rest)));
            }
        }
    }
    return dib;
}
