// BMP and TIFF export of bitmaps and packed DIBs: the bytes of the files and failed writes.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <tiffio.h>

#include <QDir>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "DibData.h"
#include "GraphTestUtil.h"
#include "TifData.h"

namespace {

// `at` counts from the start of the file: a field of the DIB header lies at 14, the size of the
// BMP file header, plus its own offset, as in 14 + 4 for the width.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) { return GetLe32(&b[at]); }
std::uint16_t Le16(const std::vector<std::uint8_t>& b, std::size_t at) { return GetLe16(&b[at]); }

// A packed DIB built by hand: width x height at `bits`, `colors` table entries (biClrUsed; 0
// for the full table), each entry i = (blue i, green 2i, red 3i), pixel bytes from `pixel`.
PackedDib MakeDib(int width, int height, int bits, int clrUsed,
                  std::uint8_t (*pixel)(int x, int y, int byte)) {
    // 8 bits with clrUsed 0 give the full 256 entries, 8 bits with clrUsed 16 give 16, and 24 bits
    // give no table at all.
    const int colors = bits <= 8 ? (clrUsed != 0 ? clrUsed : 1 << bits) : 0;
    // Rows are padded to whole 32-bit words: 1021 pixels of 8 bits give (8168 + 31) / 32 = 256
    // words, or 1024 bytes, and 5 pixels of 24 bits give 16 bytes.
    const int stride = ((width * bits + 31) / 32) * 4;
    // The zero fill matters: the header fields not written below stay 0, among them the
    // compression (BI_RGB), and so do the fourth byte of each colour entry and the padding of the
    // rows.
    PackedDib dib(40 + 4 * colors + static_cast<std::size_t>(stride) * height, 0);
    PutLe32(&dib[0], 40);
    PutLe32(&dib[4], static_cast<std::uint32_t>(width));
    PutLe32(&dib[8], static_cast<std::uint32_t>(height));
    PutLe16(&dib[12], 1);
    PutLe16(&dib[14], static_cast<std::uint16_t>(bits));
    PutLe32(&dib[20], static_cast<std::uint32_t>(stride * height));
    PutLe32(&dib[32], static_cast<std::uint32_t>(clrUsed));
    for (int i = 0; i < colors; ++i) {
        // The casts keep the low byte, so green wraps from entry 128 and red from entry 86 (3 * 86
        // = 258 becomes 2). The tests compare entries below those.
        dib[40 + 4 * i] = static_cast<std::uint8_t>(i);
        dib[41 + 4 * i] = static_cast<std::uint8_t>(2 * i);
        dib[42 + 4 * i] = static_cast<std::uint8_t>(3 * i);
    }
    std::uint8_t* rows = &dib[40 + 4 * colors];
    // The bytes that hold pixels, without the padding: 12 pixels of 1 bit take (12 + 7) / 8 = 2
    // bytes of a 4-byte row.
    const int rowBytes = (width * bits + 7) / 8;
    for (int y = 0; y < height; ++y) {  // DIB row index y is image row height - 1 - y
        // The callback gets the image row counted from the top, so tests describe pictures top
        // down while the DIB stores them bottom up. Its x is 0 throughout; the byte index is what
        // varies along a row.
        for (int b = 0; b < rowBytes; ++b) rows[y * stride + b] = pixel(0, height - 1 - y, b);
    }
    return dib;
}

class Export : public ::testing::Test {
protected:
    // The string returned is a temporary, so `Path(...).c_str()` is valid until the end of the
    // full expression, which covers the call it is passed to.
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
    // Each test has a fixture and so a folder of its own, removed with it. Tests that check the
    // folder's contents rely on nothing else being written there.
    QTemporaryDir dir;
};

TEST_F(Export, BmpHeaderOffsetsByBitCount) {
    // y * 16 + b gives each of the 64 pixels a different value, so a moved or swapped row would
    // show in the byte comparison.
    const PackedDib dib8 = MakeDib(
        16, 4, 8, 0, [](int, int y, int b) { return static_cast<std::uint8_t>(y * 16 + b); });
    const PackedDib dib24 =
        MakeDib(5, 3, 24, 0, [](int, int, int b) { return static_cast<std::uint8_t>(b); });
    CDibData writer;
    writer.SetDib(&dib8);
    ASSERT_EQ(writer.WriteFile(Path("a.bmp").c_str()), 1);
    writer.SetDib(&dib24);
    ASSERT_EQ(writer.WriteFile(Path("b.bmp").c_str()), 1);

    const auto a = ReadAll(Path("a.bmp"));
    ASSERT_EQ(a.size(), 14 + dib8.size());
    EXPECT_EQ(a[0], 'B');
    EXPECT_EQ(a[1], 'M');
    EXPECT_EQ(Le32(a, 2), 14 + dib8.size());
    EXPECT_EQ(Le32(a, 6), 0u);
    // The pixel offset is 14 + 40 + 256 * 4 = 1078 with a full colour table, and 14 + 40 = 54 for
    // 24 bits, which have none.
    EXPECT_EQ(Le32(a, 10), 1078u);
    // Behind the 14-byte file header the packed DIB follows byte for byte.
    EXPECT_EQ(0, std::memcmp(&a[14], dib8.data(), dib8.size()));
    const auto b = ReadAll(Path("b.bmp"));
    EXPECT_EQ(Le32(b, 10), 54u);
    EXPECT_EQ(b.size(), 14 + 40 + 16u * 3);  // 5 pixels: 15 bytes padded to 16
}

TEST_F(Export, NoDibOrInvalidDibIsRefused) {
    CDibData writer;
    // Nothing has been set with SetDib yet, so there is nothing to write.
    EXPECT_EQ(writer.WriteFile(Path("x.bmp").c_str()), 0);
    CTifData tif;
    EXPECT_EQ(tif.WriteFile(Path("x.tif").c_str(), nullptr), 0);
    EXPECT_EQ(tif.WriteFile(nullptr, nullptr), 0);

    const auto zero = [](int, int, int) -> std::uint8_t { return 0; };
    PackedDib shortDib = MakeDib(8, 8, 8, 0, zero);
    // One byte less than the header promises: 40 + 1024 + 64 = 1128 bytes are needed and 1127 are
    // there.
    shortDib.resize(shortDib.size() - 1);
    PackedDib bits16 = MakeDib(8, 8, 8, 0, zero);
    PutLe16(&bits16[14], 16);
    PackedDib negative = MakeDib(8, 8, 8, 0, zero);
    // In the DIB format a negative height means rows stored top down; the writers refuse that
    // form.
    PutLe32(&negative[8], static_cast<std::uint32_t>(-8));
    PackedDib huge = MakeDib(8, 8, 24, 0, zero);
    PutLe32(&huge[4], 0x7FFFFFFF);  // rows that overflow 32-bit arithmetic
    PutLe32(&huge[8], 0x7FFFFFFF);
    PackedDib tooManyColors = MakeDib(8, 8, 1, 0, zero);
    // One bit per pixel can address two colours, so a table of three contradicts the header.
    PutLe32(&tooManyColors[32], 3);
    for (const PackedDib* bad : {&shortDib, &bits16, &negative, &huge, &tooManyColors}) {
        writer.SetDib(bad);
        EXPECT_EQ(writer.WriteFile(Path("x.bmp").c_str()), 0);
        EXPECT_EQ(tif.WriteFile(Path("x.tif").c_str(), bad), 0);
        EXPECT_EQ(CTifData::GetDibBits(bad), nullptr);
    }
    // A refusal has to leave no file behind, not even an empty one.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(Export, GetDibBitsSkipsHeaderAndColourTable) {
    const auto zero = [](int, int, int) -> std::uint8_t { return 0; };
    const PackedDib full = MakeDib(4, 2, 8, 0, zero);
    const PackedDib used = MakeDib(4, 2, 8, 16, zero);
    const PackedDib rgb = MakeDib(4, 2, 24, 0, zero);
    // The pixels start after the 40-byte header and the table: 256 * 4 = 1024 bytes in full, 16 *
    // 4 = 64 bytes for 16 used entries, none for 24 bits.
    EXPECT_EQ(CTifData::GetDibBits(&full), full.data() + 40 + 1024);
    EXPECT_EQ(CTifData::GetDibBits(&used), used.data() + 40 + 64);
    EXPECT_EQ(CTifData::GetDibBits(&rgb), rgb.data() + 40);
}

TEST_F(Export, GraphSizedBitmapIsWidenedWithZeroColumns) {
    QImage bitmap(601, 200, QImage::Format_RGB32);
    bitmap.fill(QColor(10, 20, 30));
    CDibData writer;
    ASSERT_EQ(writer.SaveBitmap(Path("g.bmp").c_str(), &bitmap, nullptr), 1);
    const auto f = ReadAll(Path("g.bmp"));
    // The width 601 is rounded up to 604, so a row takes 604 * 3 = 1812 bytes and needs no
    // padding: 1812 * 200 = 362400 bytes of pixels, plus 54 of headers.
    ASSERT_EQ(f.size(), 362454u);
    EXPECT_EQ(Le32(f, 14 + 4), 604u);
    EXPECT_EQ(Le32(f, 14 + 8), 200u);
    EXPECT_EQ(Le16(f, 14 + 14), 24u);
    EXPECT_EQ(Le32(f, 14 + 20), 362400u);
    EXPECT_EQ(Le32(f, 10), 54u);
    for (int row = 0; row < 200; ++row) {
        const std::size_t at = 54 + static_cast<std::size_t>(row) * 604 * 3;
        EXPECT_EQ(f[at], 30);  // blue, green, red
        EXPECT_EQ(f[at + 1], 20);
        EXPECT_EQ(f[at + 2], 10);
        // The three added columns are 9 zero bytes at the end of each row. ASSERT stops at the
        // first wrong one instead of reporting hundreds.
        for (int b = 601 * 3; b < 604 * 3; ++b) ASSERT_EQ(f[at + b], 0) << row << " " << b;
    }
}

TEST_F(Export, BitmapToDibKindsAndRows) {
    QImage mono(12, 3, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mono.fill(0);
    mono.setPixel(0, 0, 1);   // top row, first pixel
    mono.setPixel(11, 2, 1);  // bottom row, last pixel
    const PackedDib dib = CTifData::BitmapToDib(&mono, BI_RGB, nullptr);
    ASSERT_FALSE(dib.empty());
    // 12 is already a multiple of 4, so no column is added here.
    EXPECT_EQ(GetLe32(&dib[4]), 12u);
    EXPECT_EQ(GetLe16(&dib[14]), 1u);
    const std::uint8_t* rows = CTifData::GetDibBits(&dib);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows[0], 0x00);  // bottom row first
    // Pixel 11 is the fourth bit from the left of the second byte: 0x80 >> 3 = 0x10. The top row
    // comes last, at 2 * 4 with its 4-byte stride, and its first pixel is the highest bit.
    EXPECT_EQ(rows[1], 0x10);
    EXPECT_EQ(rows[2 * 4], 0x80);
    EXPECT_EQ(dib[40 + 4], 255);  // entry 1 white

    QImage indexed(5, 2, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(1, 2, 3), qRgb(4, 5, 6)});
    indexed.fill(1);
    // A palette of one entry for a bitmap that uses index 1: the palette passed replaces the
    // bitmap's own table as a whole, so entry 1 becomes black instead of falling back to the
    // bitmap's colour.
    const CPalette palette = {qRgb(9, 8, 7)};
    const PackedDib withPalette = CTifData::BitmapToDib(&indexed, BI_RGB, &palette);
    ASSERT_FALSE(withPalette.empty());
    EXPECT_EQ(GetLe32(&withPalette[4]), 8u);
    EXPECT_EQ(withPalette[40], 7);  // the palette's entry 0 (blue, green, red)
    EXPECT_EQ(withPalette[42], 9);
    EXPECT_EQ(withPalette[44], 0);  // entries past the palette are zero
    const std::uint8_t* px = CTifData::GetDibBits(&withPalette);
    // Byte 4 is the last of the 5 source pixels; the width grew to 8, so bytes 5 to 7 are added
    // ones.
    EXPECT_EQ(px[4], 1);
    EXPECT_EQ(px[5], 0);  // added column
    const PackedDib own = CTifData::BitmapToDib(&indexed, BI_RGB, nullptr);
    EXPECT_EQ(own[44], 6);  // the bitmap's own entry 1

    // BI_RGB is the accepted form; another compression, a null bitmap and a null image each give
    // an empty DIB.
    EXPECT_TRUE(CTifData::BitmapToDib(&indexed, BI_BITFIELDS, nullptr).empty());
    EXPECT_TRUE(CTifData::BitmapToDib(nullptr, BI_RGB, nullptr).empty());
    const QImage empty;
    EXPECT_TRUE(CTifData::BitmapToDib(&empty, BI_RGB, nullptr).empty());
}

struct TiffImage {
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 0, samples = 0, photometric = 0;
    tmsize_t scanline = 0;
    bool hasColorMap = false;
    std::vector<std::uint16_t> red, green, blue;
    std::vector<std::vector<std::uint8_t>> rows;
};

// Reads the file back through libtiff, independently of the writer. If the file cannot be opened
// the result keeps its zero defaults, so the size checks of the tests fail.
TiffImage ReadTiff(const std::string& path) {
    TiffImage t;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) return t;
    // TIFFGetField writes through untyped variable arguments, so each target must have exactly the
    // tag's type: 32 bits for the sizes, 16 for the others here.
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &t.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &t.height);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &t.bits);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &t.samples);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &t.photometric);
    std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    t.hasColorMap = TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) == 1;
    if (t.hasColorMap) {
        // One entry for each value of a sample: 256 for 8 bits, 2 for 1 bit. The arrays belong to
        // libtiff, so they are copied before the file is closed.
        const std::size_t n = std::size_t{1} << t.bits;
        t.red.assign(r, r + n);
        t.green.assign(g, g + n);
        t.blue.assign(b, b + n);
    }
    t.scanline = TIFFScanlineSize(tif);
    for (std::uint32_t y = 0; y < t.height; ++y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(t.scanline));
        TIFFReadScanline(tif, row.data(), y, 0);
        t.rows.push_back(row);
    }
    TIFFClose(tif);
    return t;
}

TEST_F(Export, TiffOfWide8BitDibIsNotSheared) {
    // 1021 pixels at a 1024-byte stride; pixel (x, y) = (x + 7y) & 0xFF.
    const PackedDib dib = MakeDib(1021, 5, 8, 0, [](int, int y, int b) {
        // At 8 bits the byte index is the x position. The 7 * y makes neighbouring rows differ, so
        // rows taken at 1021 instead of 1024 bytes, or in the wrong order, give wrong values.
        return static_cast<std::uint8_t>((b + 7 * y) & 0xFF);
    });
    CTifData tif;
    ASSERT_EQ(tif.WriteFile(Path("w.tif").c_str(), &dib), 1);
    const TiffImage t = ReadTiff(Path("w.tif"));
    EXPECT_EQ(t.width, 1021u);
    EXPECT_EQ(t.height, 5u);
    EXPECT_EQ(t.bits, 8);
    EXPECT_EQ(t.samples, 1);
    EXPECT_EQ(t.photometric, PHOTOMETRIC_PALETTE);
    EXPECT_EQ(t.scanline, 1021);
    // Steps of 85 end exactly on the last pixel: 12 * 85 = 1020.
    for (std::uint32_t y = 0; y < 5; ++y)
        for (std::uint32_t x = 0; x < 1021; x += 85)
            ASSERT_EQ(t.rows[y][x], (x + 7 * y) & 0xFF) << x << "," << y;
    ASSERT_TRUE(t.hasColorMap);
    ASSERT_EQ(t.red.size(), 256u);
    // The TIFF map has 16 bits a channel, the DIB table 8, and each value is multiplied by 256.
    // Entry 5 is blue 5, green 10, red 15, hence 1280, 2560 and 3840.
    EXPECT_EQ(t.blue[5], 5 * 256);
    EXPECT_EQ(t.green[5], 10 * 256);
    EXPECT_EQ(t.red[5], 15 * 256);
}

TEST_F(Export, TiffColorMapOfShortTableAndOneBitScanlines) {
    const PackedDib short8 = MakeDib(4, 2, 8, 16, [](int, int, int) -> std::uint8_t { return 3; });
    const PackedDib one = MakeDib(12, 2, 1, 0, [](int, int y, int b) -> std::uint8_t {
        // The first byte has one set pixel, at x = y; the second holds the last 4 of the 12 pixels
        // in its high half.
        return b == 0 ? static_cast<std::uint8_t>(0x80 >> y) : 0xF0;
    });
    CTifData tif;
    ASSERT_EQ(tif.WriteFile(Path("s.tif").c_str(), &short8), 1);
    ASSERT_EQ(tif.WriteFile(Path("o.tif").c_str(), &one), 1);
    const TiffImage s = ReadTiff(Path("s.tif"));
    ASSERT_EQ(s.red.size(), 256u);
    // Entry 15 is the last of the 16 in the DIB, with red 3 * 15 = 45. The TIFF map still has 256
    // entries, and the rest are zero.
    EXPECT_EQ(s.red[15], 45 * 256);
    EXPECT_EQ(s.red[16], 0);
    EXPECT_EQ(s.blue[255], 0);
    const TiffImage o = ReadTiff(Path("o.tif"));
    EXPECT_EQ(o.width, 12u);
    EXPECT_EQ(o.bits, 1);
    EXPECT_EQ(o.scanline, 2);
    EXPECT_EQ(o.red.size(), 2u);
    EXPECT_EQ(o.rows[0][0], 0x80);  // top row first
    EXPECT_EQ(o.rows[1][0], 0x40);
    EXPECT_EQ(o.rows[1][1], 0xF0);
}

TEST_F(Export, RgbTiffSwapsChannelsAndHasNoColorMap) {
    QImage bitmap(3, 2, QImage::Format_RGB32);
    bitmap.fill(QColor(200, 100, 50));
    bitmap.setPixel(0, 0, qRgb(1, 2, 3));
    CTifData tif;
    ASSERT_EQ(tif.SaveBitmap(Path("c.tif").c_str(), &bitmap, nullptr), 1);
    const TiffImage t = ReadTiff(Path("c.tif"));
    EXPECT_EQ(t.width, 4u);  // rounded up to a multiple of 4
    EXPECT_EQ(t.photometric, PHOTOMETRIC_RGB);
    EXPECT_EQ(t.samples, 3);
    EXPECT_EQ(t.bits, 8);
    EXPECT_FALSE(t.hasColorMap);
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[0][0], 1);  // red, green, blue, top row first
    EXPECT_EQ(t.rows[0][1], 2);
    EXPECT_EQ(t.rows[0][2], 3);
    EXPECT_EQ(t.rows[1][0], 200);
    EXPECT_EQ(t.rows[1][2], 50);
    // Byte 9 is the red of pixel 3, since pixels 0 to 2 take bytes 0 to 8.
    EXPECT_EQ(t.rows[1][9], 0);  // the added column
}

// A write that fails part way (the file-size limit stands in for a full disk) gives 0 and
// leaves the previous file and no temporary file behind.
TEST_F(Export, FailedWritesKeepThePreviousFile) {
    const std::string bmp = Path("keep.bmp");
    const std::string tiff = Path("keep.tif");
    for (const std::string& p : {bmp, tiff}) std::ofstream(p) << "previous";
    QImage bitmap(300, 300, QImage::Format_RGB32);
    bitmap.fill(Qt::red);

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
    // the write call fail with an error that the writers can report.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Lowering the soft limit alone lets it be raised again afterwards. 4096 bytes are far below
    // the 300 * 300 * 3 = 270000 of the picture, so the failure comes part way.
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    CDibData dibWriter;
    CTifData tifWriter;
    const int bmpResult = dibWriter.SaveBitmap(bmp.c_str(), &bitmap, nullptr);
    const int tifResult = tifWriter.SaveBitmap(tiff.c_str(), &bitmap, nullptr);
    // The limit holds for the whole process, so it is lifted before any result is checked: a
    // failure message written to a log file could run into it too.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(bmpResult, 0);
    EXPECT_EQ(tifResult, 0);
    for (const std::string& p : {bmp, tiff}) {
        const auto bytes = ReadAll(p);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "previous") << p;
    }
    // Hidden files are listed as well, so that a leftover temporary file with a leading dot is
    // counted. The two expected are keep.bmp and keep.tif.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // A folder that does not exist.
    EXPECT_EQ(dibWriter.SaveBitmap(Path("missing/x.bmp").c_str(), &bitmap, nullptr), 0);
    EXPECT_EQ(tifWriter.SaveBitmap(Path("missing/x.tif").c_str(), &bitmap, nullptr), 0);
}

TEST_F(Export, WritingReplacesAnExistingFile) {
    const std::string path = Path("r.bmp");
    std::ofstream(path) << "previous";
    // Read and write for the owner, read for the group: a file newly created under the common
    // umask 022 would have other permissions, so the check below shows that those of the replaced
    // file are carried over.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    QImage bitmap(4, 4, QImage::Format_RGB32);
    bitmap.fill(Qt::blue);
    CDibData writer;
    ASSERT_EQ(writer.SaveBitmap(path.c_str(), &bitmap, nullptr), 1);
    // 4 pixels of 3 bytes are 12 bytes, a multiple of 4, so the 4 rows take 48 bytes without
    // padding.
    EXPECT_EQ(ReadAll(path).size(), 14u + 40 + 48);
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
}

}  // namespace
