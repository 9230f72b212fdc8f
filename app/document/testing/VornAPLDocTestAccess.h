// CVornAPLDocTestAccess: the tests' and benchmarks' one way to the measurement document's
// state. It sets what a test cannot reach through the document's own operations (the format
// and slot geometry without a camera, an acquiring slot without a measurement, a dark frame as
// a file leaves it), hands out the frame steps that the callbacks use and makes the frame
// stores' statistics arrays fail to allocate.
#pragma once

#include <cstdint>
#include <vector>

#include "VornAPLDoc.h"

class CVornAPLDocTestAccess {
public:
    static tagIMAGE_FORMAT_INFO& Format(CVornAPLDoc& doc) { return doc.m_imageFormat; }
    // Slot 0 or 1; any other value the shown slot.
    static tagVIEW_SLOT_INFO& Slot(CVornAPLDoc& doc, int slot) {
        return doc.m_slots[slot == SLOT_SAMPLE || slot == SLOT_REFERENCE ? slot : doc.m_shownSlot];
    }
    // Every slot's measure area and ROI become the area, the cursor its top left pixel.
    static void SetArea(CVornAPLDoc& doc, const DocRect& area) {
        for (auto& slot : doc.m_slots) {
            slot.measureArea = area;
            slot.roi = area;
            slot.cursorX = area.left;
            slot.cursorY = area.top;
        }
    }
    // The format's size, bits and bytes per pixel; with `wholeArea`, SetArea over all of it.
    static void SetFormat(CVornAPLDoc& doc, int width, int height, int bits, int bytes,
                          bool wholeArea) {
        doc.m_imageFormat.width = width;
        doc.m_imageFormat.height = height;
        doc.m_imageFormat.bitsPerPixel = bits;
        doc.m_imageFormat.bytesPerPixel = bytes;
        if (wholeArea) SetArea(doc, DocRect{0, 0, width - 1, height - 1});
    }
    static void SetAcquiringSlot(CVornAPLDoc& doc, int slot) { doc.m_acquiringSlot.store(slot); }
    static void SetPreparedScanningMode(CVornAPLDoc& doc, int mode) {
        doc.m_preparedScanningMode = mode;
    }
    // A dark frame of the format's size with the subtraction flag, not attached to the stores
    // (as ApplyDarkToStore would).
    static void SetDarkFrame(CVornAPLDoc& doc, const std::vector<std::uint16_t>& values,
                             int subtraction) {
        doc.m_darkFrame = NewDarkValues(values.size(), plat::BlockFill::Whole);
        std::copy(values.begin(), values.end(), doc.m_darkFrame.get());
        doc.m_darkSubtraction = subtraction;
        doc.m_darkWidth = doc.m_imageFormat.width;
        doc.m_darkHeight = doc.m_imageFormat.height;
    }
    // The steps the frame callbacks call on the device library's worker.
    static IFrameSteps& FrameSteps(CVornAPLDoc& doc) { return doc; }
    // Every frame store: the next `count` statistics-array allocations succeed, the one after
    // fails (negative: none fails).
    static void FailStoreArrayAllocationAfter(int count) {
        CMeasureData::FailArrayAllocationAfter(count);
    }
};
