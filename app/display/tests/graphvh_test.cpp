// The rotatable 2D graph in both orientations rendered into images, and its window with the
// mouse and a recording parent.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QMouseEvent>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "GraphTestUtil.h"
#include "GraphWnd2DVH.h"

namespace {

// Image size shared by the model tests and the window fixture, which gives its window the same
// size, so pixels in the rendered image and mouse points in the window are the same coordinates.
constexpr int kVhW = 400;
constexpr int kVhH = 300;

// Draws the graph over the whole w by h image. Tests call this before they read the plot rectangle
// or convert values to pixels, since both are checked against the layout of the last drawing.
QImage DrawVH(CGraph2DVH& g, bool printing = false, int w = kVhW, int h = kVhH) {
    return Render(w, h, printing, [&](CDC* dc) { g.Draw(dc, 0, 0, w, h); });
}

// Series 0 from x 0 to 100 at y = 40, fixed ranges X 0..100 and Y 0..100.
void FixedVH(CGraph2DVH& g, int orientation) {
    // 0 lays the data axis out from left to right; 1 turns the graph so that the data axis runs
    // down the image.
    g.info.orientation = orientation;
    g.AddSeries();
    g.SetSeriesColor(0, 0xFF0000);
    std::vector<double> x, y;
    for (int i = 0; i <= 100; ++i) {
        x.push_back(i);
        y.push_back(40);
    }
    g.SetSeriesData(0, x.data(), y.data(), 101);
    // Axis 0 is the data axis and axis 1 the value axis in both orientations. With automatic
    // scaling off, the ranges below stay put and pixel positions can be predicted.
    g.SetAutoScale(0, 0);
    g.SetAutoScale(1, 0);
    g.SetRange(0, 0, 100);
    g.SetRange(1, 0, 100);
    // Left set, this flag would make the first drawing replace the 0..100 value range with one
    // taken from the data, here a flat line at 40.
    g.scaleYOnce = 0;
}

TEST(GraphVHModel, VerticalValueAxisRunsFromRightToLeft) {
    CGraph2DVH g;
    FixedVH(g, 1);
    DrawVH(g);
    const CRect p = g.GetPlotRect();
    EXPECT_EQ(g.info.ToPixel(1, 0), p.right);
    EXPECT_EQ(g.info.ToPixel(1, 100), p.left);
    EXPECT_EQ(g.info.ToPixel(0, 0), p.top + 10);  // the data axis starts after the inset
    // Both ends are shifted by the same 10 pixels, so the axis keeps the full plot height as its
    // length and its far end lands 10 pixels beyond the plot.
    EXPECT_EQ(g.info.ToPixel(0, 100), p.bottom + 10);
    EXPECT_DOUBLE_EQ(g.info.ToValue(0, p.top + 10), 0.0);
    EXPECT_DOUBLE_EQ(g.info.ToValue(1, p.left), 100.0);
}

// Automatic scaling is off for the value axis, so a changed range after the first drawing can come
// only from the once flag.
TEST(GraphVHModel, FirstDrawingScalesYOnce) {
    CGraph2DVH g;
    g.AddSeries();
    const double x[] = {0, 10};
    const double y[] = {20, 70};
    g.SetSeriesData(0, x, y, 2);
    g.SetAutoScale(1, 0);
    g.SetRange(1, 0, 1000);
    DrawVH(g);
    double lo = 0, hi = 0;
    g.GetRange(1, &lo, &hi);
    EXPECT_EQ(lo, 20);
    // The data spans 20 to 70. The upper bound lies a tenth of that span above the maximum, 70 + 5
    // = 75, while the lower bound gets no margin.
    EXPECT_DOUBLE_EQ(hi, 75);
    EXPECT_EQ(g.scaleYOnce, 0);
    // The flag is now 0, so the same wide range must survive the second drawing.
    g.SetRange(1, 0, 1000);
    DrawVH(g);
    g.GetRange(1, &lo, &hi);
    EXPECT_EQ(hi, 1000);
    // Without series nothing is scaled and the once flag stays.
    CGraph2DVH empty;
    empty.SetAutoScale(1, 0);
    DrawVH(empty);
    EXPECT_EQ(empty.scaleYOnce, 1);
}

TEST(GraphVHModel, HorizontalInsetFrameAndClip) {
    CGraph2DVH g;
    FixedVH(g, 0);
    const QImage img = DrawVH(g);
    const CRect p = g.GetPlotRect();
    const int y = g.info.ToPixel(1, 40);
    const int mid = g.info.ToPixel(1, 62);  // between ticks
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(PixelAt(img, p.left + 9, mid), face);        // before the framed plot
    EXPECT_EQ(PixelAt(img, p.left + 10, mid), 0x000000u);  // its frame
    EXPECT_EQ(PixelAt(img, p.right, mid), 0x000000u);
    EXPECT_EQ(PixelAt(img, p.right + 1, mid), face);
    EXPECT_EQ(PixelAt(img, p.right - 10, y), 0xFF0000u);  // the series up to the clip
    // The series has points up to x 100, the end of the axis, so white here comes from the clip
    // and not from the data running out.
    EXPECT_EQ(PixelAt(img, p.right - 9, y), 0xFFFFFFu);   // clipped 10 px before the end
    EXPECT_EQ(PixelAt(img, p.left + 11, y), 0xFF0000u);
    EXPECT_EQ(PixelAt(img, 2, 2), face);

    const QImage printed = DrawVH(g, true);
    const CRect pp = g.GetPlotRect();
    // Printing changes three things at once: the background is white instead of the button face
    // colour, the frame sits on the plot's left edge, and the series reaches the right edge
    // without the 10 pixel clip.
    EXPECT_EQ(PixelAt(printed, 2, 2), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(printed, pp.left, g.info.ToPixel(1, 62)), 0x000000u);  // no inset
    EXPECT_EQ(PixelAt(printed, pp.right, g.info.ToPixel(1, 40)), 0xFF0000u);
}

TEST(GraphVHModel, GridColoursOnScreenAndPrinted) {
    CGraph2DVH g;
    FixedVH(g, 0);
    for (bool printing : {false, true}) {
        const QImage img = DrawVH(g, printing);
        const int q = g.info.ToPixel(1, 50);  // a value tick: a dotted line along the plot
        const int x0 = g.info.ToPixel(0, 10), x1 = g.info.ToPixel(0, 40);
        const COLORREF grid = printing ? 0x404040 : 0x000000;
        // The row at value 50 is clear of the series at 40. Finding both the grid colour and white
        // in that one row shows the line is dotted; a solid line would fail the white count.
        EXPECT_GT(CountColor(img, grid, x0, q, x1, q + 1), 5) << printing;
        EXPECT_GT(CountColor(img, 0xFFFFFF, x0, q, x1, q + 1), 5) << printing;
    }
}

TEST(GraphVHModel, ANewTitleMarksTheGraphForRedrawing) {
    CGraph2DVH g;
    FixedVH(g, 0);
    g.SetTitle("Y Line = 1");
    DrawVH(g);
    // The drawing has cleared the dirty flag, so setting the same text again must leave it at 0,
    // while a different text sets it.
    g.SetTitle("Y Line = 1");
    EXPECT_EQ(g.IsDirty(), 0);
    g.SetTitle("Y Line = 2");
    EXPECT_EQ(g.IsDirty(), 1);
}

TEST(GraphVHModel, LinesMarksAndTitle) {
    CGraph2DVH g;
    FixedVH(g, 0);
    g.SetCursorLineColor(0x0000FF);
    g.SetRangeStartLineColor(0xCCFF00);
    g.SetRangeEndLineColor(0x00FF00);
    g.SetCursorLine(50, 1);
    g.SetRangeStartLine(20, 1);
    g.SetRangeEndLine(80, 0);  // hidden
    g.SetMaxMark(60, 80, 1);
    g.SetMinMark(70, 10, 1);
    QImage img = DrawVH(g);
    const int mid = g.info.ToPixel(1, 65);
    EXPECT_EQ(PixelAt(img, g.info.ToPixel(0, 50), mid), 0x0000FFu);
    EXPECT_EQ(PixelAt(img, g.info.ToPixel(0, 20), mid), 0xCCFF00u);
    EXPECT_EQ(CountColor(img, 0x00FF00, 0, 0, kVhW, kVhH), 0);
    // The maximum mark extends upward from its point and the minimum mark downward, hence the
    // probes 3 pixels above and below. The cursor line has the same colour but stands at x 50,
    // away from both marks.
    EXPECT_EQ(PixelAt(img, g.info.ToPixel(0, 60), g.info.ToPixel(1, 80) - 3), 0x0000FFu);
    EXPECT_EQ(PixelAt(img, g.info.ToPixel(0, 70), g.info.ToPixel(1, 10) + 3), 0x0000FFu);

    // A mark whose apex lies outside the frame is not drawn, even unclipped.
    g.SetMaxMark(60, 150, 1);
    // With the clip lifted, a missing mark shows that it was skipped and not just cut off at the
    // frame. Value 150 is outside the 0..100 range, so its apex lies above the plot.
    g.marksUnclipped = 1;
    img = DrawVH(g);
    const int above = g.info.ToPixel(1, 150);
    EXPECT_EQ(CountColor(img, 0x0000FF, g.info.ToPixel(0, 60) - 8, above - 20,
                         g.info.ToPixel(0, 60) + 8, g.GetPlotRect().top),
              0);

    // The title: absent until shown.
    g.SetTitle("Y Line = 123456");
    const CRect p = g.GetPlotRect();
    // Counted in the image drawn before the title was set, so that dark pixels already above the
    // plot are not taken for title text.
    const int dark0 = CountColor(img, 0x000000, p.left + 10, 0, p.right, p.top - 2);
    EXPECT_EQ(g.IsDirty(), 1);  // a new title is to be drawn
    g.titleShown = 1;
    g.SetDirty();
    img = DrawVH(g);
    EXPECT_GT(CountColor(img, 0x000000, p.left + 10, 0, p.right, p.top - 2), dark0 + 20);
}

// The dark pixels' bounding box in a region.
QRect DarkBox(const QImage& img, int x0, int y0, int x1, int y1) {
    QRect box;
    for (int y = std::max(0, y0); y < std::min(img.height(), y1); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width(), x1); ++x)
            if (qGray(img.pixel(x, y)) < 80) box |= QRect(x, y, 1, 1);
    return box;
}

TEST(GraphVHModel, VerticalTextReadsUpward) {
    CGraph2DVH g;
    FixedVH(g, 1);
    g.SetTitle("Y Line = 123456");
    g.titleShown = 1;
    const QImage img = DrawVH(g, false, 300, 500);
    const CRect p = g.GetPlotRect();
    // The title stands left of the plot, turned: taller than wide.
    const QRect title = DarkBox(img, 0, p.top, p.left - 1, p.bottom);
    ASSERT_FALSE(title.isEmpty());
    EXPECT_GT(title.height(), 2 * title.width());
}

// ---- The window

class GraphVHWindow : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        parent.resize(kVhW, kVhH);
        // There is no matching delete: as a child widget it is destroyed together with the parent.
        wnd = new CGraphWnd2DVH(&parent);
        // The numeric object name comes back as idFrom in the notifications the parent records.
        wnd->setObjectName("1025");
        wnd->setGeometry(0, 0, kVhW, kVhH);
        CGraph2DVH* g = wnd->GetGraph();
        g->info.orientation = GetParam();
        std::vector<double> x, y;
        for (int i = 0; i <= 150; ++i) {
            x.push_back(i);
            y.push_back(20 + i % 30);
        }
        g->SetSeriesData(0, x.data(), y.data(), 151);
        g->SetAutoScale(0, 0);
        g->SetAutoScale(1, 0);
        // The axis runs to 200 but the data ends at 150, which leaves room to drag a line past the
        // last point.
        g->SetRange(0, 0, 200);
        g->SetRange(1, 0, 100);
        g->scaleYOnce = 0;
        g->SetCursorLine(100, 1);
        g->SetRangeStartLine(40, 1);
        g->SetRangeEndLine(60, 1);
        parent.show();
        // Lays the graph out once so that At() gives valid points from the start of the test body.
        Paint();
    }
    void Paint() {
        Render(kVhW, kVhH, false, [&](CDC* dc) { wnd->Draw(dc, 0, 0, kVhW, kVhH); });
    }
    bool Vertical() const { return GetParam() != 0; }
    // The client point of a data value and a value.
    QPoint At(double x, double y) const {
        const int p = wnd->GetGraph()->info.ToPixel(0, x);
        const int v = wnd->GetGraph()->info.ToPixel(1, y);
        return Vertical() ? QPoint(v, p) : QPoint(p, v);
    }
    void Press(QPoint p) { QTest::mousePress(wnd, Qt::LeftButton, {}, p); }
    void Release(QPoint p) { QTest::mouseRelease(wnd, Qt::LeftButton, {}, p); }
    // Reports the left button as held while a drag is running and no button otherwise, so the same
    // helper serves for dragging and for hovering. The event is delivered before the call returns.
    void Move(QPoint p) {
        const Qt::MouseButtons buttons =
            wnd->GetDragKind() != GRAPHVH_HIT_OUTSIDE ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent move(QEvent::MouseMove, QPointF(p), wnd->mapToGlobal(QPointF(p)), Qt::NoButton,
                         buttons, Qt::NoModifier);
        QApplication::sendEvent(wnd, &move);
    }

    RecordingParent parent;
    CGraphWnd2DVH* wnd = nullptr;
};

TEST_P(GraphVHWindow, HitCodesAndCursor) {
    const CRect p = wnd->GetGraph()->GetPlotRect();
    EXPECT_EQ(wnd->HitTest(p.left - 1, p.top + 5), GRAPHVH_HIT_OUTSIDE);
    EXPECT_EQ(wnd->HitTest(At(100, 50).x(), At(100, 50).y()), GRAPHVH_HIT_CURSOR);
    EXPECT_EQ(wnd->HitTest(At(40, 50).x(), At(40, 50).y()), GRAPHVH_HIT_RANGE_START);
    EXPECT_EQ(wnd->HitTest(At(60, 50).x(), At(60, 50).y()), GRAPHVH_HIT_RANGE_END);
    EXPECT_EQ(wnd->HitTest(At(80, 50).x(), At(80, 50).y()), GRAPHVH_HIT_PLOT);
    // The band: 3 pixels before the line, 2 after.
    const QPoint line = At(100, 50);
    // Before means toward smaller data values: up in the vertical orientation, left in the
    // horizontal one.
    const QPoint before = Vertical() ? line - QPoint(0, 3) : line - QPoint(3, 0);
    const QPoint after = Vertical() ? line + QPoint(0, 3) : line + QPoint(3, 0);
    EXPECT_EQ(wnd->HitTest(before.x(), before.y()), GRAPHVH_HIT_CURSOR);
    EXPECT_EQ(wnd->HitTest(after.x(), after.y()), GRAPHVH_HIT_PLOT);
    // Cursor over the range start within 3 pixels: the cursor wins; visibility does not matter.
    wnd->GetGraph()->SetCursorLine(40, 0);
    EXPECT_EQ(wnd->HitTest(At(40, 50).x(), At(40, 50).y()), GRAPHVH_HIT_CURSOR);

    // No press came first, so this is hovering. The range end at 60 shows the resize shape that
    // matches the data axis, and 80 is free plot area.
    Move(At(60, 50));
    EXPECT_EQ(wnd->cursor().shape(), Vertical() ? Qt::SizeVerCursor : Qt::SizeHorCursor);
    Move(At(80, 50));
    EXPECT_EQ(wnd->cursor().shape(), Qt::ArrowCursor);
}

TEST_P(GraphVHWindow, DraggedLinesStopAtSeriesEndBecomeVisibleAndKeepTheirOrder) {
    CGraph2DVH* g = wnd->GetGraph();
    // Hidden to begin with, to show that the drag makes the line visible before the button is
    // released.
    g->SetRangeStartLine(40, 0);
    Paint();
    Press(At(40, 50));
    Move(At(190, 50));  // past series 0's largest x (150)
    EXPECT_EQ(g->GetRangeStartLineInfo().visible, 1);
    EXPECT_EQ(g->IsDirty(), 1);
    Release(At(190, 50));
    // The plot is at most 400 pixels long for 200 data units, so one pixel is worth at least 0.5.
    // A dragged value therefore can miss the exact limit, and the tolerance is 1.
    EXPECT_NEAR(g->GetRangeStartLine(), 150, 1.0);
    EXPECT_LE(g->GetRangeStartLine(), 150);
    EXPECT_EQ(g->GetRangeEndLine(), 60);  // no swap although start now lies after the end
    ASSERT_EQ(parent.headers.size(), 1u);
    EXPECT_EQ(parent.headers[0].code, unsigned(GRAPHVH_HIT_RANGE_START));
    EXPECT_EQ(parent.headers[0].idFrom, 1025u);
    EXPECT_EQ(wnd->GetDragKind(), GRAPHVH_HIT_OUTSIDE);

    // Toward the data start the point stays 10 pixels past the plot's start.
    Paint();
    Press(At(60, 50));
    Move(At(0, 50));
    Release(At(0, 50));
    const CRect p = g->GetPlotRect();
    const int start = Vertical() ? p.top + 10 : p.left + 10;
    EXPECT_NEAR(g->GetRangeEndLine(), g->info.ToValue(0, start), 1e-9);
    EXPECT_EQ(parent.headers.size(), 2u);
}

TEST_P(GraphVHWindow, PlotDragGivesOrderedRangeAndOneNotification) {
    // Starts away from the lines at 40, 60 and 100, so the press selects the plot and not a line.
    Press(At(120, 30));
    EXPECT_EQ(wnd->GetDragKind(), GRAPHVH_HIT_PLOT);
    Move(At(80, 90));
    Move(At(70, 95));
    Release(At(70, 95));
    ASSERT_EQ(parent.headers.size(), 1u);
    EXPECT_EQ(parent.headers[0].code, unsigned(GRAPHVH_HIT_PLOT));
    double x0, y0, x1, y1;
    wnd->GetDragValues(&x0, &y0, &x1, &y1);
    // The drag ran from 120 back to 70, yet the values come out ascending on both axes. The end is
    // the last move, not the one at 80 and 90 before it.
    EXPECT_NEAR(x0, 70, 1.0);
    EXPECT_NEAR(x1, 120, 1.0);
    EXPECT_NEAR(y0, 30, 1.0);
    EXPECT_NEAR(y1, 95, 1.0);
    const CRect r = wnd->GetDragRect();
    EXPECT_LE(r.left, r.right);
    EXPECT_LE(r.top, r.bottom);
    // A release without a running drag must not notify the parent again.
    Release(At(70, 95));
    EXPECT_EQ(parent.headers.size(), 1u);
}

TEST_P(GraphVHWindow, LosingTheMouseEndsTheDragOnce) {
    Press(At(100, 50));
    Move(At(110, 50));
    // Disabling the window in mid-drag ends it as a release would, with one notification carrying
    // the code of the dragged line.
    wnd->setEnabled(false);
    ASSERT_EQ(parent.headers.size(), 1u);
    EXPECT_EQ(parent.headers[0].code, unsigned(GRAPHVH_HIT_CURSOR));
    EXPECT_EQ(wnd->GetDragKind(), GRAPHVH_HIT_OUTSIDE);
    // Enabled again so that the late release can reach the window; the drag is over, so the count
    // must stay at 1.
    wnd->setEnabled(true);
    Release(At(110, 50));
    EXPECT_EQ(parent.headers.size(), 1u);
}

TEST_P(GraphVHWindow, PrintsToPdf) {
    QTemporaryDir dir;
    EXPECT_GT(PrintToPdf(dir.filePath("vh.pdf"),
                         [&](CDC* dc, QSize page) {
                             wnd->Draw(dc, 0, 0, page.width() / 2, page.height() / 2);
                         }),
              1000);
    EXPECT_EQ(wnd->GetGraph()->IsDirty(), 0);
}

// The name function makes the runs end in /Horizontal and /Vertical instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Orientations, GraphVHWindow, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "Vertical" : "Horizontal"; });

TEST(GraphVHWindowSetup, ConstructorPlotRectMarksAndForwarders) {
    RecordingParent parent;
    auto* wnd = new CGraphWnd2DVH(&parent);
    CGraph2DVH* g = wnd->GetGraph();
    ASSERT_EQ(g->GetSeriesCount(), 1);
    EXPECT_EQ(g->GetSeries(0)->GetName(), "PSY");
    EXPECT_EQ(g->GetSeries(0)->GetColor(), 0xFF0000u);
    wnd->SetSeriesColor(0x0000FF);
    EXPECT_EQ(g->GetSeries(0)->GetColor(), 0x0000FFu);
    wnd->SetTitle("X Line = 7");
    EXPECT_EQ(g->GetTitle(), "X Line = 7");

    Render(kVhW, kVhH, false, [&](CDC* dc) { wnd->Draw(dc, 0, 0, kVhW, kVhH); });
    // A new rectangle does not mark the graph dirty. The next drawing is one pixel taller than the
    // last, and this change of size makes it take the rectangle up.
    wnd->SetPlotRect(50, 20, 350, 250);
    EXPECT_EQ(g->IsDirty(), 0);
    Render(kVhW, kVhH, false, [&](CDC* dc) { wnd->Draw(dc, 0, 0, kVhW, kVhH + 1); });
    EXPECT_EQ(g->GetPlotRect(), (CRect{50, 20, 350, 250}));
    wnd->SetPlotRect(50, 20, 50, 250);  // no width: the margins again
    Render(kVhW, kVhH, false, [&](CDC* dc) { wnd->Draw(dc, 0, 0, kVhW, kVhH); });
    EXPECT_NE(g->GetPlotRect().right, 50);

    // Setting a position leaves the mark hidden. Showing the maximum mark also lifts the clip for
    // marks, and hiding it puts the clip back; the minimum mark's visibility is not touched.
    wnd->SetMaxMarkPos(3, 4);
    EXPECT_EQ(g->GetMaxMark().visible, 0);
    wnd->ShowMaxMark(1);
    EXPECT_EQ(g->GetMaxMark().visible, 1);
    EXPECT_EQ(g->GetMaxMark().x, 3);
    EXPECT_EQ(g->marksUnclipped, 1);
    wnd->SetMinMarkPos(5, 6);
    wnd->ShowMaxMark(0);
    EXPECT_EQ(g->marksUnclipped, 0);
    EXPECT_EQ(g->GetMinMark().x, 5);
    EXPECT_EQ(g->GetMinMark().visible, 0);
}

}  // namespace
