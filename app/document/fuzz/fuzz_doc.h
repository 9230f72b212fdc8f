// Shared by the measurement file fuzz targets: a document with plain application services (a
// main window, so the temperatures can be shown) and message boxes answered without a window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "AppServices.h"
#include "PlainAppServices.h"
#include "fuzz_check.h"
#include "MessageService.h"
#include "VornAPLDoc.h"

class CQuietMessages final : public IMessageService {
public:
    int MessageBox(const std::string&, const std::string&, unsigned int type) override {
        return DefaultButtonFor(type);
    }
};

struct FuzzDocHarness {
    CPlainAppServices app;
    CQuietMessages boxes;
    FuzzDocHarness() {
        app.messenger.mainWindow = 1;
        app.settings.scanningMode = 2;
        SetAppServices(app.Parts());
        SetMessageService(&boxes);
    }
};

// A loaded document is consistent: a sound format, the measure area inside it, and a frame
// store whose frames hold the area's pixels (with `shortFrames`, at most them: a text file's
// table keeps its frames up to its last value).
inline void CheckLoadedDocument(CVornAPLDoc& doc, const char* target, bool shortFrames) {
    const tagIMAGE_FORMAT_INFO& f = doc.GetImageFormat();
    FuzzCheck(f.width > 0 && f.height > 0, target, "format size");
    FuzzCheck(f.bytesPerPixel == 1 || f.bytesPerPixel == 2 || f.bytesPerPixel == 4, target,
              "bytes per pixel");
    const tagVIEW_SLOT_INFO& s = doc.GetSlotInfo(SLOT_SAMPLE);
    const DocRect& a = s.measureArea;
    FuzzCheck(a.left >= 0 && a.top >= 0 && a.left <= a.right && a.top <= a.bottom &&
                  a.right < f.width && a.bottom < f.height,
              target, "measure area");
    FuzzCheck(s.cursorX >= 0 && s.cursorX < f.width && s.cursorY >= 0 && s.cursorY < f.height,
              target, "cursor");
    if (s.store != nullptr) {
        const std::uint64_t pixels = static_cast<std::uint64_t>(a.right - a.left + 1) *
                                     static_cast<std::uint64_t>(a.bottom - a.top + 1);
        FuzzCheck(shortFrames ? s.store->GetPixels() > 0 && s.store->GetPixels() <= pixels
                              : s.store->GetPixels() == pixels,
                  target, "store pixels");
        FuzzCheck(s.store->GetPixelCount() <= s.store->GetPixels(), target, "statistics pixels");
        // Every frame can be read whole.
        std::uint64_t sum = 0;
        for (int i = 0; i < s.store->GetFrameCount(); ++i) {
            const auto* p = static_cast<const std::uint8_t*>(s.store->GetFrame(i));
            if (p != nullptr) sum += p[s.store->GetFrameBytes() - 1];
        }
        FuzzCheck(sum < (1ull << 63), target, "frames");
    }
}
