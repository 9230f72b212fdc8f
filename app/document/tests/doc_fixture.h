// A document with plain application services whose main frame records every message and
// answers WM_MEAS_UPDATE by running the document's view update, as the main frame does.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "AppServices.h"
#include "PlainAppServices.h"
#include "VornAPLDoc.h"

// A view that records the hints of its updates and may act during one.
class CRecordingView : public CView {
public:
    void OnUpdate(CView*, unsigned int hint) override {
        hints.push_back(hint);
        if (onUpdate) onUpdate(hint);
    }
    std::vector<unsigned int> hints;
    std::function<void(unsigned int)> onUpdate;
};

class DocTest : public ::testing::Test {
protected:
    DocTest() {
        m_app.messenger.mainWindow = 1;
        m_app.settings.scanningMode = 2;
        m_app.messenger.frameHandler = [this](unsigned int msg, std::uintptr_t wParam,
                                              std::intptr_t) {
            if (msg == WM_MEAS_UPDATE && m_doc)
                return static_cast<std::intptr_t>(
                    m_frameAnswer != 0 ? m_frameAnswer
                                       : m_doc->RunViewUpdate(static_cast<std::uint32_t>(wParam)));
            return static_cast<std::intptr_t>(m_frameAnswer);
        };
    }

    void MakeDoc() {
        m_doc = std::make_unique<CVornAPLDoc>();
        m_doc->AddView(&m_view);
    }

    // The WM_MEAS_UPDATE messages the frame received, by their hint bits.
    std::vector<std::uintptr_t> UpdateMessages() {
        std::vector<std::uintptr_t> out;
        for (const auto& m : m_app.messenger.frameMessages)
            if (m.msg == WM_MEAS_UPDATE) out.push_back(m.wParam);
        return out;
    }

    CPlainAppServices m_app;
    CScopedAppServices m_scope{m_app.Parts()};
    int m_frameAnswer = 0;  // nonzero: the frame does not handle the messages
    CRecordingView m_view;
    std::unique_ptr<CVornAPLDoc> m_doc;
};
