// CDibData: writes a packed DIB as a BMP file.
#pragma once

#include <QImage>
#include <string>

#include "PackedDib.h"

class CDibData {
public:
    CDibData() = default;
    virtual ~CDibData();

    // Hands a DIB to the writer; the caller keeps owning it and keeps it alive until written.
    void SetDib(const PackedDib* dib);

    // Writes the held DIB as a BMP file: "BM", the file size, two zero words, the offset of the
    // pixel rows (14 + biSize + 4 x 2^biBitCount up to 8 bits), then the DIB as held. The file
    // is written under a temporary name and renamed into place. 1 written; 0 when no valid DIB
    // is held or the file cannot be written (an existing file is then kept).
    int WriteFile(const char* path);

    // Converts the bitmap (CTifData::BitmapToDib with BI_RGB and the palette) and writes it;
    // the converted DIB is the writer's and is freed once written. 0 when the conversion fails.
    int SaveBitmap(const char* path, const QImage* bitmap, const CPalette* palette);

private:
    const PackedDib* dib_ = nullptr;
};
