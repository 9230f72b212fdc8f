// A measurement document with one stored frame of known pixels, plain application services
// whose main frame runs the views' update as the real one does, and the test dialog and message
// services, for the offscreen view tests.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdint>
#include <functional>

#include "AppServices.h"
#include "PlainAppServices.h"
#include "DialogService.h"
#include "MessageService.h"
#include "ViewUpdateRunner.h"
#include "VornAPLDoc.h"
#include "VornAPLDocTestAccess.h"

// Gives the tests the format, the slot geometry and the acquisition state through the
// document's test access.
class CViewTestDoc : public CVornAPLDoc {
public:
    void SetFormat(int width, int height, int bits, int bytes) {
        CVornAPLDocTestAccess::SetFormat(*this, width, height, bits, bytes, true);
    }
    void SetAcquiring(int slot) { CVornAPLDocTestAccess::SetAcquiringSlot(*this, slot); }
    // A frame position the setter would refuse (past the stored frames).
    void ForceFramePosition(int position) {
        CVornAPLDocTestAccess::Slot(*this, -1).framePosition = position;
    }
    // One 2-byte frame of the whole format with pixel (x, y) = value(x, y).
    void StoreFrame(const std::function<std::uint16_t(int x, int y)>& value) {
        const int w = GetImageFormat().width, h = GetImageFormat().height;
        auto* s = new CMeasureData(2, static_cast<unsigned>(w * h * 2), 1, 0);
        s->SetElementSize(2);
        s->SetPixelCount(static_cast<unsigned>(w * h));
        s->SetStatMode(2);
        s->SetBits(GetImageFormat().bitsPerPixel);
        auto* block = static_cast<std::uint16_t*>(s->GetFrameBlock());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) block[x + y * w] = value(x, y);
        s->AddFrame(0, -1);
        ReplaceStore(0, s);
    }
};

class ViewTest : public ::testing::Test {
protected:
    ViewTest() {
        m_app.messenger.mainWindow = 1;
        m_app.settings.scanningMode = 2;
        m_app.messenger.frameHandler = ViewUpdateRunner([this] { return &m_doc; });
        m_prevFiles = SetFileDialogService(&m_files);
        m_prevBoxes = SetMessageService(&m_boxes);
    }
    ~ViewTest() override {
        SetFileDialogService(m_prevFiles);
        SetMessageService(m_prevBoxes);
    }

    CPlainAppServices m_app;
    CScopedAppServices m_scope{m_app.Parts()};
    CTestFileDialogService m_files;
    CTestMessageService m_boxes;
    IFileDialogService* m_prevFiles = nullptr;
    IMessageService* m_prevBoxes = nullptr;
    CViewTestDoc m_doc;
};
