// The measurement views against the simulator: monitoring with the image and single line views
// open while the image turns and the ROI and cursor move, then the document closes while the
// camera still monitors. Every frame read of the views happens under the frame-store lock.
#include <QCoreApplication>
#include <QMdiSubWindow>

#include <functional>

#include "GraphWnd2D.h"
#include "Meas2DGraphView.h"
#include "Resource.h"
#include "VornAPLDoc.h"
#include "event_wait.h"
#include "shell_fixture.h"

namespace {

// Counts the updates that bring new frames.
class CFrameProbe : public CView {
public:
    void OnUpdate(CView* /*sender*/, unsigned int hint) override {
        if ((hint & HINT_NEW_FRAMES) != 0) ++frames;
    }
    int frames = 0;
};

// A safety limit on the waits for frames: the frames arrive within milliseconds, but under
// ThreadSanitizer every thread stops while it writes a report, and the first turned update can
// bring many (inside Qt) at once.
constexpr int kFrameWaitMs = 60000;

class ViewsEndToEndTest : public ShellTest {
protected:
    ViewsEndToEndTest() { CVornAPLDoc::SetFrameReadCheck(1); }
    ~ViewsEndToEndTest() override { CVornAPLDoc::SetFrameReadCheck(0); }
};

TEST_F(ViewsEndToEndTest, MonitoringWithBothViewsWhileTurningMovingAndClosing) {
    AddCamera({{"model", "K20946"}, {"frame_period_ms", "3"}});
    Start();
    Connect();
    m_app->OnFileNew();
    CVornAPLDoc* doc = m_app->CurrentDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->OpenView(VIEWID_IMAGE), nullptr);
    QMdiSubWindow* frame = doc->OpenView(VIEWID_SINGLE_LINE);
    ASSERT_NE(frame, nullptr);
    auto* graph = dynamic_cast<CMeas2DGraphView*>(frame->widget());
    ASSERT_NE(graph, nullptr);

    CFrameProbe probe;
    doc->AddView(&probe);
    ASSERT_EQ(doc->StartMonitor(), 1);
    CVornDevice& dev = m_app->GetDevice();
    ASSERT_TRUE(PumpEventsUntil([&] { return graph->IsDataValid() != 0; }, kFrameWaitMs));
    int width = 0, height = 0;
    doc->GetImageSize(-1, &width, &height);
    ASSERT_GT(width, 1);

    // Turned by 90 degrees the row through the cursor runs along the old columns.
    ASSERT_EQ(doc->SetRotateType(1, 1), 1);
    int turnedWidth = 0, turnedHeight = 0;
    doc->GetImageSize(-1, &turnedWidth, &turnedHeight);
    EXPECT_EQ(turnedWidth, height);
    double lo = 0, hi = 0;
    graph->GetGraphWnd()->GetGraph()->GetSeriesRange(0, 0, &lo, &hi);
    int mode = 0;
    double start = 0, end = 0, ratio = 1;
    std::string unit;
    doc->GetXAxisScale(GRAPH_SINGLE_LINE, &mode, &start, &end, &ratio, &unit);
    CompleteXScale(mode, turnedWidth, &start, &end, &ratio);
    EXPECT_DOUBLE_EQ(hi - lo, (turnedWidth - 1) * ratio);

    // ROI and cursor move with the keys while frames keep arriving.
    const DocRect roi = doc->GetROI();
    EXPECT_TRUE(graph->HandleKey(Qt::Key_Right, Qt::ShiftModifier));
    EXPECT_EQ(doc->GetROI().left, roi.left + 1);
    const int cursor = doc->GetCursorX();
    EXPECT_TRUE(graph->HandleKey(Qt::Key_Right, Qt::NoModifier));
    EXPECT_EQ(doc->GetCursorX(), cursor + 1);
    const int frames = probe.frames;
    ASSERT_TRUE(PumpEventsUntil([&] { return probe.frames > frames + 5; }, kFrameWaitMs));
    EXPECT_EQ(graph->IsDataValid(), 1);
    ASSERT_EQ(doc->SetRotateType(0, 1), 1);

    // Closing the document while the camera monitors stops it; the views go with it.
    doc->RemoveView(&probe);
    ASSERT_EQ(m_app->CloseCurrentDocument(), 1);
    EXPECT_TRUE(PumpEventsUntil([&] { return dev.GetMeasureState() == 0; }, kFrameWaitMs));
    EXPECT_EQ(m_app->CurrentDocument(), nullptr);
    EXPECT_EQ(CVornAPLDoc::GetUnlockedFrameReads(), 0);
}

}  // namespace
