// The waterfall views and the spreadsheet during monitoring of a simulated camera through the
// real device library: they follow every update with the simulator's pixel pattern (pixel p of
// frame f holds p + f), editing stops while monitoring runs, and the document can close while
// it does.
#include <QApplication>
#include <algorithm>
#include <functional>
#include <memory>

#include "Graph3D.h"
#include "Meas3DGraphHrzView.h"
#include "Meas3DGraphView.h"
#include "Meas3DGraphVrtView.h"
#include "SpreadSheetGrid.h"
#include "SpreadSheetView.h"
#include "VornAPLDoc.h"
#include "camsim/bincam.h"
#include "cooling_fixture.h"
#include "event_wait.h"

namespace {

class MonitorViewsTest : public CoolingTest {
protected:
    MonitorViewsTest() {
        m_app.messenger.mainWindow = 1;
        m_app.barState.acquireFlag = 0;
        m_app.messenger.frameHandler = [this](unsigned int msg, std::uintptr_t w, std::intptr_t) {
            return Frame(msg, w);
        };
    }
    void TearDown() override {
        if (m_doc) m_doc->AbortMeasurementAndWait();
        m_views.clear();
        m_doc.reset();
        CoolingTest::TearDown();
    }

    void Open(int scanningMode) {
        m_app.settings.scanningMode = scanningMode;
        MakeCamera({{"protocol", "bin20006"}, {"model", "K21683"}, {"frames", "stall"}});
        Connect();
        ASSERT_EQ(m_device->IdentifyCamera(), 1);
        m_app.settings.device = m_device.get();
        m_doc = std::make_unique<CVornAPLDoc>();
        ASSERT_EQ(m_device->SetAcquisitionMode(3, 0, 1, "D", "D", 1), 1);
        ASSERT_EQ(m_device->SetAcquisitionCount(3, 1), 1);
    }
    template <class View>
    View* AddView() {
        auto* view = new View;
        m_views.emplace_back(view);
        m_doc->AddView(view);
        view->OnInitialUpdate();
        return view;
    }

    std::intptr_t Frame(unsigned int msg, std::uintptr_t w) {
        if (!m_doc) return 0;
        if (msg == WM_MEAS_UPDATE) return m_doc->RunViewUpdate(static_cast<std::uint32_t>(w));
        if (msg == WM_MEAS_STATE) return m_doc->RunStateUpdate(static_cast<int>(w));
        if (msg == WM_MEAS_STOP) m_doc->StopMeasurement();
        return 0;
    }
    int Count(unsigned int msg, std::uintptr_t wParam) {
        std::lock_guard<std::mutex> lock(m_app.messenger.mutex);
        int n = 0;
        for (const auto& m : m_app.messenger.frameMessages)
            if (m.msg == msg && m.wParam == wParam) ++n;
        return n;
    }
    // One frame written and reported by the monitoring callback.
    void StepMonitorFrame() {
        const int rates = Count(WM_MEAS_RATE, 1);
        ASSERT_TRUE(m_camera->BeginFrame());
        ASSERT_TRUE(PumpEventsUntil([&] { return Count(WM_MEAS_RATE, 1) > rates; }));
        const int before = Count(WM_MEAS_PROGRESS, 2);
        m_camera->StepFrames(1);
        ASSERT_TRUE(PumpEventsUntil([&] { return Count(WM_MEAS_PROGRESS, 2) > before; }));
    }
    void Monitor(int frames) {
        ASSERT_EQ(m_doc->StartMonitor(), 1);
        ASSERT_TRUE(PumpEventsUntil([&] { return m_device->GetMeasureState() == 2; }));
        for (int i = 0; i < frames; ++i) {
            StepMonitorFrame();
            if (HasFatalFailure()) return;
        }
        // The views show the frames the store holds now (the next update the frame runs).
        m_doc->UpdateViews(HINT_NEW_FRAMES);
    }
    int Value(const std::string& text) { return std::stoi(text); }
    // Every line of a stored frame follows the pattern: each point one above its left
    // neighbour (masked to the depth). Lines of entries not yet filled are all 0.
    void ExpectPatternLines(CGraph3D& graph) {
        const int mask = (1 << m_doc->GetImageFormat().bitsPerPixel) - 1;
        ASSERT_GT(graph.GetLineCount(), 0);
        int filled = 0;
        for (int line = 0; line < graph.GetLineCount(); ++line) {
            const CGraph3DValues* x = nullptr;
            const CGraph3DValues* y = nullptr;
            ASSERT_EQ(graph.GetLine(line, &x, &y), 1);
            ASSERT_GE(y->size(), 2u);
            if (std::all_of(y->begin(), y->end(), [](double v) { return v == 0.0; })) continue;
            ++filled;
            for (std::size_t i = 1; i < y->size(); ++i)
                ASSERT_EQ(static_cast<int>((*y)[i]), (static_cast<int>((*y)[i - 1]) + 1) & mask)
                    << line << " " << i;
        }
        EXPECT_GT(filled, 0);
    }

    std::unique_ptr<CVornAPLDoc> m_doc;
    std::vector<std::unique_ptr<CMeasFormView>> m_views;
};

TEST_F(MonitorViewsTest, AreaViewsFollowMonitoring) {
    Open(2);
    if (HasFatalFailure()) return;
    auto* multiX = AddView<CMeas3DGraphHrzView>();
    auto* multiY = AddView<CMeas3DGraphVrtView>();
    auto* sheet = AddView<CSpreadSheetView>();
    Monitor(3);
    if (HasFatalFailure()) return;
    const int frames = m_doc->GetFrameCount();
    ASSERT_GE(frames, 1);
    EXPECT_EQ(multiX->GetGraph()->GetLineCount(), frames);
    ExpectPatternLines(*multiX->GetGraph());
    // A column steps by the width from row to row.
    int width = 0, height = 0;
    m_doc->GetImageSize(-1, &width, &height);
    ASSERT_GE(height, 2);
    const CGraph3DValues* x = nullptr;
    const CGraph3DValues* y = nullptr;
    ASSERT_EQ(multiY->GetGraph()->GetLine(multiY->GetGraph()->GetLineCount() - 1, &x, &y), 1);
    const int mask = (1 << m_doc->GetImageFormat().bitsPerPixel) - 1;
    EXPECT_EQ(static_cast<int>((*y)[1]), (static_cast<int>((*y)[0]) + width) & mask);

    CSpreadSheetGrid* grid = sheet->GetGrid();
    // A camera of type 0x20006 with several frames: the frames side by side, one flat pixel a
    // row.
    ASSERT_EQ(sheet->GetLayout(), CSpreadSheetView::LAYOUT_FRAME_SEQUENCE);
    EXPECT_EQ(grid->IsEditable(), 0);  // monitoring
    EXPECT_EQ(grid->GetHeadingText(0, 6), "1");
    const int newest = grid->GetColumnCount() - 1;  // the newest frame
    EXPECT_EQ(Value(grid->GetCellText(2, newest)),
              (Value(grid->GetCellText(1, newest)) + 1) & mask);
    EXPECT_EQ(Value(grid->GetCellText(1 + width, newest)),
              (Value(grid->GetCellText(1, newest)) + width) & mask);

    m_doc->StopMeasurement();
    ASSERT_TRUE(PumpEventsUntil([&] { return !m_doc->IsMeasurementActive(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->IsEditable(), 1);
}

TEST_F(MonitorViewsTest, LineViewsFollowMonitoring) {
    Open(1);
    if (HasFatalFailure()) return;
    auto* multiLine = AddView<CMeas3DGraphView>();
    auto* sheet = AddView<CSpreadSheetView>();
    Monitor(3);
    if (HasFatalFailure()) return;
    ExpectPatternLines(*multiLine->GetGraph());
    EXPECT_EQ(multiLine->GetGraph()->GetLineCount(), m_doc->GetFrameCount());
    CSpreadSheetGrid* grid = sheet->GetGrid();
    ASSERT_EQ(sheet->GetLayout(), CSpreadSheetView::LAYOUT_LINE);
    EXPECT_EQ(grid->GetHeadingText(0, 1), "AVE");
    EXPECT_EQ(grid->GetHeadingText(0, 6), "1");
    const int mask = (1 << m_doc->GetImageFormat().bitsPerPixel) - 1;
    const int newest = grid->GetColumnCount() - 1;
    EXPECT_EQ(Value(grid->GetCellText(2, newest)),
              (Value(grid->GetCellText(1, newest)) + 1) & mask);
    m_doc->StopMeasurement();
    ASSERT_TRUE(PumpEventsUntil([&] { return !m_doc->IsMeasurementActive(); }));
}

TEST_F(MonitorViewsTest, DocumentClosesWhileMonitoring) {
    Open(2);
    if (HasFatalFailure()) return;
    AddView<CMeas3DGraphHrzView>();
    AddView<CSpreadSheetView>();
    Monitor(1);
    if (HasFatalFailure()) return;
    m_doc->OnCloseDocument();
    EXPECT_EQ(m_doc->IsMeasurementActive(), 0);
    EXPECT_TRUE(m_doc->GetViews().empty());
    // The views outlive the document's list and still update nothing.
    for (auto& view : m_views) view->OnUpdate(nullptr, HINT_ALL);
}

}  // namespace
