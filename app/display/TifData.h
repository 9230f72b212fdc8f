// CTifData: writes a packed DIB as a TIFF file through libtiff, and converts a bitmap (a QImage
// standing in for the device-dependent bitmap) into a packed DIB.
#pragma once

#include <QImage>
#include <string>

#include "PackedDib.h"

class CTifData {
public:
    CTifData() = default;
    virtual ~CTifData();

    // The text of the Software tag (empty unless set).
    void SetSoftware(const std::string& text) { software_ = text; }

    // Writes the DIB as an uncompressed TIFF: RGB for 24 bits (blue and red swapped back),
    // otherwise a palette image whose ColorMap holds 2^bits entries (the colour table's bytes
    // times 256; entries past the table are 0); rows top-down. The file is written under a
    // temporary name and renamed into place. 1 written; 0 for a null path or DIB, an invalid
    // DIB, a file that cannot be written or a failed scanline (an existing file is then kept).
    int WriteFile(const char* path, const PackedDib* dib);

    // Converts the bitmap (BI_RGB, the palette) and writes it as TIFF.
    int SaveBitmap(const char* path, const QImage* bitmap, const CPalette* palette);

    // The first pixel row of a packed DIB: 40 bytes plus 4 x the colour-table entries past its
    // start; null for an invalid DIB.
    static const std::uint8_t* GetDibBits(const PackedDib* dib);

    // A new packed DIB of the bitmap: Mono gives 1 bit, Indexed8 and Grayscale8 give 8 bits,
    // every other format 24 bits. biWidth is the width rounded up to a multiple of 4 pixels;
    // the added columns are zero. The colour table comes from the palette when one with entries
    // is given, else from the bitmap's own colour table (a grey ramp for Grayscale8). Empty for
    // a null or empty bitmap and for any compression but BI_RGB.
    static PackedDib BitmapToDib(const QImage* bitmap, std::uint32_t compression,
                                 const CPalette* palette);

private:
    std::string software_;
};
