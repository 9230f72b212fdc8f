// A store of several frames for the view tests: frame f's pixel (x, y) = value(f, x, y), in the
// document's format (2-byte pixels).
#pragma once

#include <cstdint>
#include <functional>

#include "VornAPLDoc.h"

inline void StoreFrames(CVornAPLDoc& doc, int count,
                        const std::function<std::uint16_t(int f, int x, int y)>& value) {
    const int w = doc.GetImageFormat().width, h = doc.GetImageFormat().height;
    const unsigned frameBytes = static_cast<unsigned>(w * h * 2);
    auto* s = new CMeasureData(2, frameBytes, count, 0);
    s->SetElementSize(2);
    s->SetPixelCount(static_cast<unsigned>(w * h));
    s->SetStatMode(2);
    s->SetBits(doc.GetImageFormat().bitsPerPixel);
    auto* block = static_cast<std::uint16_t*>(s->GetFrameBlock());
    for (int f = 0; f < count; ++f) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                block[static_cast<std::size_t>(f) * static_cast<std::size_t>(w * h) +
                      static_cast<std::size_t>(x + y * w)] = value(f, x, y);
        s->AddFrame(f, -1, CMeasureData::Stats::Later);
    }
    // The statistics once over every frame, as a file's frames are taken.
    s->Accumulate();
    doc.ReplaceStore(0, s);
}
