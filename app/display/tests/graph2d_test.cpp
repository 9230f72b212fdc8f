// The 2D graph model rendered into images, and its window with the mouse, a recording parent,
// the cache, pictures, the clipboard and printing.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QMouseEvent>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <cmath>

#include "GraphTestUtil.h"
#include "GraphWnd2D.h"
#include "PackedDib.h"
#include "StringTable.h"

namespace {

// The size of the test images and of the window alike. They have to agree, since the window's
// cache is rebuilt when the size drawn changes.
constexpr int kW = 400;
constexpr int kH = 300;

class Graph2DModel : public ::testing::Test {
protected:
    QImage Draw(CGraph2D& g, bool printing = false) {
        // Drawing also leaves the plot rectangle and the axis transform in the graph, so
        // GetPlotRect and info.ToPixel describe the picture drawn last and are used after a Draw.
        return Render(kW, kH, printing, [&](CDC* dc) { g.Draw(dc, 0, 0, kW, kH); });
    }
};

TEST_F(Graph2DModel, AutoScaleRanges) {
    CGraph2D g;
    double lo = 0, hi = 0;
    g.AddSeries();  // a series without points: 0..0 widened by 10
    Draw(g);
    g.GetRange(0, &lo, &hi);
    EXPECT_EQ(lo, -10);
    EXPECT_EQ(hi, 10);
    g.GetRange(1, &lo, &hi);
    EXPECT_EQ(lo, -10);
    EXPECT_EQ(hi, 10);

    const double x[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const double y[] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    ASSERT_EQ(g.SetSeriesData(0, x, y, 11), 1);
    // Setting data marks the graph dirty and drawing clears the mark; the ranges below are read
    // after that Draw.
    EXPECT_EQ(g.IsDirty(), 1);
    Draw(g);
    EXPECT_EQ(g.IsDirty(), 0);
    g.GetRange(1, &lo, &hi);
    // A constant series has no extent, so it too is widened by 10 on both sides: 5 - 10 = -5 and 5
    // + 10 = 15.
    EXPECT_EQ(lo, -5);
    EXPECT_EQ(hi, 15);
    g.GetRange(0, &lo, &hi);
    EXPECT_EQ(lo, 0);
    // The head-room is a tenth of the span: 10 + 0.1 * 10 = 11.
    EXPECT_DOUBLE_EQ(hi, 11);  // head-room on the top end only
    EXPECT_DOUBLE_EQ(g.info.yTickStart, -5);

    // Two series: the union of their ranges.
    const double y2[] = {-20, 30};
    g.AddSeries();
    g.SetSeriesData(1, x, y2, 2);
    Draw(g);
    g.GetRange(1, &lo, &hi);
    EXPECT_EQ(lo, -20);
    // The union runs from -20 to 30, a span of 50, so the top end becomes 30 + 5 = 35 and the low
    // end stays.
    EXPECT_DOUBLE_EQ(hi, 35);
}

// A series of many points to a pixel column is drawn as each column's first, lowest, highest
// and last point: the picture is the one that the polyline through every point gives. Cases: a
// noisy wide profile, a steep ramp, a series that turns back along the data axis, and two points.
TEST_F(Graph2DModel, WideSeriesDrawsAsEveryPointDoes) {
    struct Case {
        const char* name;
        int count;
        std::function<double(int)> x, y;
    };
    const Case cases[] = {
        {"noisy profile", 200000, [](int i) { return i; },
         [](int i) { return std::sin(i * 0.001) * 1000 + (i * 7919 % 97); }},
        {"ramp", 50000, [](int i) { return i; }, [](int i) { return i * 0.5; }},
        {"turning back", 30000, [](int i) { return i < 15000 ? i : 30000 - i; },
         [](int i) { return (i * 31 % 1000) + (i < 15000 ? 0 : 2000); }},
        {"two points", 2, [](int i) { return i; }, [](int i) { return i * 3.0; }},
    };
    // The plot is 380 pixels wide, so the noisy profile has about 526 points to a column and the
    // ramp about 132. The turning series passes each column twice, at heights about 2000 apart, so
    // points of one column are not all neighbours in the data.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> x(static_cast<std::size_t>(c.count)), y(x.size());
        for (int i = 0; i < c.count; ++i) {
            x[static_cast<std::size_t>(i)] = c.x(i);
            y[static_cast<std::size_t>(i)] = c.y(i);
        }
        CGraph2DData series;
        ASSERT_EQ(series.SetData(x.data(), y.data(), c.count), 1);
        series.SetColor(0x00FF00);
        CGraph2DInfo info;
        // The series' own ranges are used without head-room, so its extremes fall on the edges of
        // the drawing area, where a rounding difference between the two pictures would show as
        // well.
        series.GetRange(0, &info.xMin, &info.xMax);
        series.GetRange(1, &info.yMin, &info.yMax);
        info.SetTransform(10, 10, kW - 10, kH - 10);
        const QImage drawn = Render(kW, kH, false, [&](CDC* dc) {
            series.Draw(dc, CRect{0, 0, kW, kH}, info);
        });
        // The reference picture: every point is converted by the same transform and joined by one
        // polyline with the same pen, with no reduction by columns.
        const QImage every = Render(kW, kH, false, [&](CDC* dc) {
            std::vector<QPoint> points;
            for (int i = 0; i < c.count; ++i)
                points.emplace_back(info.ToPixel(0, x[static_cast<std::size_t>(i)]),
                                    info.ToPixel(1, y[static_cast<std::size_t>(i)]));
            dc->SetPen(0x00FF00);
            dc->Painter()->drawPolyline(points.data(), static_cast<int>(points.size()));
        });
        EXPECT_TRUE(drawn == every);
        // Two blank pictures would also be equal, so the drawn one is compared with an untouched
        // image too.
        EXPECT_FALSE(drawn == Render(kW, kH, false, [](CDC*) {}));  // the series shows
    }
}

TEST_F(Graph2DModel, SettersRefuseBadArguments) {
    CGraph2D g;
    const double v[] = {1, 2};
    EXPECT_EQ(g.SetSeriesData(0, v, v, 2), 0);  // no series yet
    // The 0 here is the index of the new series and not a refusal, unlike the 0 that the setters
    // return: series 0 is accepted by GetSeriesRange below.
    EXPECT_EQ(g.AddSeries(), 0);
    EXPECT_EQ(g.SetSeriesData(0, v, v, 0), 0);
    EXPECT_EQ(g.SetSeriesData(1, v, v, 2), 0);
    EXPECT_EQ(g.SetSeriesName(-1, "a"), 0);
    EXPECT_EQ(g.SetSeriesColor(3, 0), 0);
    // Both start at 1 so that the zeros written for an unknown series can be told from values left
    // untouched.
    double lo = 1, hi = 1;
    EXPECT_EQ(g.GetSeriesRange(5, 0, &lo, &hi), 0);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 0.0);
    EXPECT_EQ(g.GetSeriesRange(0, 0, &lo, &hi), 1);  // no points: 0.0 to 0.0

    // The valid range is set first; the empty, reversed and wrong-axis ranges after it must be
    // refused without changing it, so -1 to 4 is read back.
    ASSERT_EQ(g.SetRange(0, -1, 4), 1);
    EXPECT_EQ(g.SetRange(0, 3.0, 3.0), 0);
    EXPECT_EQ(g.SetRange(0, 5.0, 3.0), 0);
    EXPECT_EQ(g.SetRange(2, 0.0, 3.0), 0);
    g.GetRange(0, &lo, &hi);
    EXPECT_EQ(lo, -1);
    EXPECT_EQ(hi, 4);
    EXPECT_EQ(g.GetRange(2, &lo, &hi), 0);
    EXPECT_EQ(g.SetCaption(2, "Z"), 0);
    // An axis that does not exist answers as auto-scaled.
    EXPECT_EQ(g.GetAutoScale(7), 1);
    EXPECT_EQ(g.SetMarkerLine(0, 0, 1.0), 0);
    EXPECT_EQ(g.GetMarkerLine(1, 0), 0.0);
    EXPECT_EQ(g.DeleteMark(0), 0);
    EXPECT_EQ(g.SetMark(0, 1, 1, 1), 0);
    // Null targets are passed together with an index that does not exist, so the call has to give
    // 0 without writing through them.
    EXPECT_EQ(g.GetMark(0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(g.RemoveAllSeries(), 1);
    EXPECT_EQ(g.HasData(), 0);
}

TEST_F(Graph2DModel, MarksKeepTheirOwnTypes) {
    CGraph2D g;
    g.AddMark(1, 2, 0);
    g.AddMark(3, 4, 1);
    ASSERT_EQ(g.DeleteMark(0), 1);
    int count = 0, type = -1;
    double x = 0, y = 0;
    ASSERT_EQ(g.GetMarkCount(&count), 1);
    EXPECT_EQ(count, 1);
    // Deleting mark 0 moves the second mark down to index 0, and its position and type must move
    // with it.
    ASSERT_EQ(g.GetMark(0, &x, &y, &type), 1);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    EXPECT_EQ(type, 1);
}

// A graph with fixed ranges X 0..100 and Y 0..10, a series along y = 5.
void FixedGraph(CGraph2D& g) {
    // Auto-scaling is switched off so that drawing keeps the ranges set here instead of deriving
    // them from the data.
    g.SetAutoScale(0, 0);
    g.SetAutoScale(1, 0);
    g.SetRange(0, 0, 100);
    g.SetRange(1, 0, 10);
    g.AddSeries();
    g.SetSeriesColor(0, 0xFF0000);
    const double x[] = {0, 100};
    const double y[] = {5, 5};
    // The data do more than draw the line: marker lines and clipped marks appear only where a
    // series has points.
    g.SetSeriesData(0, x, y, 2);
}

TEST_F(Graph2DModel, ElementColoursOnScreenAndPrinted) {
    CGraph2D g;
    FixedGraph(g);
    g.ShowMarkerLines(0, 1);
    // A marker line takes the colour that is current when it is added, so the colour is set before
    // each AddMarkerLine.
    g.SetMarkerLineColor(0xCCFF00);
    g.AddMarkerLine(0, 30);
    g.ShowMarkerLines(1, 1);
    g.SetMarkerLineColor(0x00FF00);
    g.AddMarkerLine(1, 8);
    g.SetMarkerLineColor(0x123456);  // lines already added keep their colours
    g.ShowMarks(1);
    g.AddMark(70, 2, 0);
    g.AddMark(70, 8, 1);

    for (bool printing : {false, true}) {
        SCOPED_TRACE(printing ? "printed" : "screen");
        const QImage img = Draw(g, printing);
        const CRect p = g.GetPlotRect();
        // These read the transform at the time of the call, so they follow the Draw of this pass
        // of the loop.
        const auto px = [&](double v) { return g.info.ToPixel(0, v); };
        const auto py = [&](double v) { return g.info.ToPixel(1, v); };
        EXPECT_EQ(PixelAt(img, kW - 2, kH / 2), 0xFFFFFFu);   // background
        // X 45 and Y 3.5 lie off the grid lines, the series at 5, the marker lines at 30 and 8 and
        // the marks at 70, so the bare plot colour is seen.
        EXPECT_EQ(PixelAt(img, px(45), py(3.5)), 0xFFFFFFu);  // plot
        EXPECT_EQ(PixelAt(img, p.left, py(3.5)), 0x000000u);  // frame
        EXPECT_EQ(PixelAt(img, px(45), p.bottom), 0x000000u);
        EXPECT_EQ(PixelAt(img, px(45), py(5)), 0xFF0000u);         // series
        EXPECT_EQ(PixelAt(img, px(30), py(3.5)), 0xCCFF00u);       // X marker line
        EXPECT_EQ(PixelAt(img, px(45), py(8)), 0x00FF00u);         // Y marker line
        EXPECT_EQ(PixelAt(img, px(70), py(2) - 3), 0x0000FFu);     // mark 0 above its point
        EXPECT_EQ(PixelAt(img, px(70), py(8) + 3), 0x0000FFu);     // mark 1 below its point
        EXPECT_EQ(PixelAt(img, px(20), p.bottom + 2), 0x000000u);  // X tick
        // The dotted grid at X 20 and Y 2: grid colour on some pixels, plot colour between.
        const COLORREF grid = printing ? 0x404040 : 0x808080;
        // One pixel column from Y 9.5 down to 6, which stops short of the series at 5. It crosses
        // the marker line at 8, but that hides few pixels, and more than 3 of each colour are
        // enough to show a dotted line.
        EXPECT_GT(CountColor(img, grid, px(20), py(9.5), px(20) + 1, py(6)), 3);
        EXPECT_GT(CountColor(img, 0xFFFFFF, px(20), py(9.5), px(20) + 1, py(6)), 3);
        // One pixel row at Y 2.5 from X 10 to 25. The vertical grid line at 20 can give just one
        // of its pixels, so more than 3 need a horizontal grid line.
        EXPECT_GT(CountColor(img, grid, px(10), py(2.5), px(25), py(2.5) + 1), 3);
        // The lighter grey appears in this row on the screen and not in print, so a count above 0
        // has to equal !printing.
        EXPECT_EQ(CountColor(img, 0x808080, px(10), py(2.5), px(25), py(2.5) + 1) > 0, !printing);
    }
}

TEST_F(Graph2DModel, LinesAndMarksNeedDataUnlessUnclipped) {
    CGraph2D g;
    g.SetAutoScale(0, 0);
    g.SetAutoScale(1, 0);
    g.SetRange(0, 0, 100);
    g.SetRange(1, 0, 10);
    // A series without points: its existence alone does not make the lines and marks appear.
    g.AddSeries();
    g.ShowMarkerLines(0, 1);
    g.SetMarkerLineColor(0xCCFF00);
    g.AddMarkerLine(0, 30);
    g.ShowMarks(1);
    g.AddMark(50, 5, 0);
    g.AddMark(50, 10.5, 0);  // above the plot: outside the clip
    QImage img = Draw(g);
    EXPECT_EQ(CountColor(img, 0xCCFF00, 0, 0, kW, kH), 0);
    EXPECT_EQ(CountColor(img, 0x0000FF, 0, 0, kW, kH), 0);

    // The flag lifts both conditions for marks, the need for data and the clip to the plot, but
    // neither for marker lines.
    g.marksUnclipped = 1;
    img = Draw(g);
    EXPECT_EQ(CountColor(img, 0xCCFF00, 0, 0, kW, kH), 0);
    // Both ranges are fixed, so these pixel positions stay valid for the later drawings of the
    // same size.
    const int px = g.info.ToPixel(0, 50);
    EXPECT_EQ(PixelAt(img, px, g.info.ToPixel(1, 5) - 3), 0x0000FFu);
    const int outside = g.info.ToPixel(1, 10.5) - 3;
    ASSERT_LT(outside, g.GetPlotRect().top);
    EXPECT_EQ(PixelAt(img, px, outside), 0x0000FFu);

    // With data but clipped, the mark outside the plot is cut away.
    const double x[] = {0, 100};
    const double y[] = {1, 1};
    // The series runs along Y 1, clear of the points examined below at Y 5 and above the plot.
    g.SetSeriesData(0, x, y, 2);
    g.marksUnclipped = 0;
    img = Draw(g);
    // Plain background shows where the unclipped mark stood.
    EXPECT_EQ(PixelAt(img, px, outside), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(img, g.info.ToPixel(0, 30), g.info.ToPixel(1, 5)), 0xCCFF00u);
}

// A marker line or mark at a position that is no number (a file's scale may make the cursor's
// NaN) is not drawn anywhere, unclipped marks included, on screen and in print; the others are.
TEST_F(Graph2DModel, LinesAndMarksAtNoNumberAreNotDrawn) {
    const double bad[] = {std::nan(""), INFINITY, -INFINITY};
    for (const bool printing : {false, true}) {
        for (const double v : bad) {
            SCOPED_TRACE(std::to_string(v) + (printing ? " printed" : " screen"));
            CGraph2D g;
            FixedGraph(g);
            g.ShowMarkerLines(0, 1);
            g.SetMarkerLineColor(0xCCFF00);
            g.AddMarkerLine(0, v);
            g.ShowMarkerLines(1, 1);
            g.SetMarkerLineColor(0x00FF00);
            g.AddMarkerLine(1, v);
            // Unclipped marks are the harder case: without this the clip could hide a mark that
            // was drawn at a wild position.
            g.marksUnclipped = 1;
            g.ShowMarks(1);
            g.AddMark(v, 5, 0);
            // The first mark has the bad value in X and this one in Y, so both coordinates are
            // covered.
            g.AddMark(50, v, 1);
            QImage img = Draw(g, printing);
            EXPECT_EQ(CountColor(img, 0xCCFF00, 0, 0, kW, kH), 0);
            EXPECT_EQ(CountColor(img, 0x00FF00, 0, 0, kW, kH), 0);
            EXPECT_EQ(CountColor(img, 0x0000FF, 0, 0, kW, kH), 0);
            // Moved to a number, each is drawn.
            g.SetMarkerLine(0, 0, 30);
            g.SetMarkerLine(1, 0, 8);
            // Mark 1 stays at its bad position, so the red pixels counted below come from mark 0.
            g.SetMark(0, 40, 5, 0);
            img = Draw(g, printing);
            EXPECT_GT(CountColor(img, 0xCCFF00, 0, 0, kW, kH), 0);
            EXPECT_GT(CountColor(img, 0x00FF00, 0, 0, kW, kH), 0);
            EXPECT_GT(CountColor(img, 0x0000FF, 0, 0, kW, kH), 0);
        }
    }
}

TEST_F(Graph2DModel, FontFollowsTheLanguageString) {
    CGraph2D g;
    g.AddSeries();
    vornres::SetForcedLanguage(vornres::Language::Japanese);
    Draw(g);
    const CRect ja = g.GetPlotRect();
    vornres::SetForcedLanguage(vornres::Language::English);
    Draw(g);
    const CRect en = g.GetPlotRect();
    // The forced language is global to the program; clearing it keeps it from reaching the tests
    // that follow.
    vornres::SetForcedLanguage(std::nullopt);
    EXPECT_GT(ja.left, en.left);  // 9 points against 8: wider margins
}

// ---- The window

class Graph2DWindow : public ::testing::Test {
protected:
    void SetUp() override {
        parent.resize(kW, kH);
        // The window is a child widget, so the parent deletes it and the fixture keeps a plain
        // pointer.
        wnd = new CGraphWnd2D(&parent);
        // The notifications carry this name as the number idFrom, which the click test compares
        // with 1017.
        wnd->setObjectName("1017");
        wnd->setGeometry(0, 0, kW, kH);
        CGraph2D* g = wnd->GetGraph();
        // Series 0 from x 50 to 250; the default lines stand at 100, 200 (range) and 150.
        std::vector<double> x, y;
        for (int i = 0; i <= 200; ++i) {
            x.push_back(50 + i);
            // A sawtooth from 0 to 19, which leaves the plot above it free for checking the
            // colours of lines.
            y.push_back(i % 20);
        }
        g->SetAutoScale(0, 0);
        g->SetAutoScale(1, 0);
        g->SetRange(0, 0, 300);
        g->SetRange(1, 0, 30);
        // Series 0 and its marker lines come from the window's constructor, so no AddSeries is
        // needed here.
        g->SetSeriesData(0, x.data(), y.data(), static_cast<int>(x.size()));
        parent.show();
        // The first drawing sets the transform; Px, Py and HitTest depend on it before any test
        // begins.
        Paint();
    }
    void Paint() {
        image = Render(kW, kH, false, [&](CDC* dc) { wnd->Draw(dc, 0, 0, kW, kH); });
    }
    int Px(double v) const { return wnd->GetGraph()->info.ToPixel(0, v); }
    int Py(double v) const { return wnd->GetGraph()->info.ToPixel(1, v); }
    double Line(int i) const { return wnd->GetGraph()->GetMarkerLine(0, i); }
    void Press(QPoint p) { QTest::mousePress(wnd, Qt::LeftButton, {}, p); }
    // A move with the button state of the drag, delivered to the window directly.
    void Move(QPoint p) {
        const Qt::MouseButtons buttons =
            wnd->GetDragKind() != GRAPH_HIT_OUTSIDE ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent move(QEvent::MouseMove, QPointF(p), wnd->mapToGlobal(QPointF(p)), Qt::NoButton,
                         buttons, Qt::NoModifier);
        // sendEvent returns after the window has handled the move, so its effect can be checked at
        // once.
        QApplication::sendEvent(wnd, &move);
    }
    void Release(QPoint p) { QTest::mouseRelease(wnd, Qt::LeftButton, {}, p); }

    RecordingParent parent;
    CGraphWnd2D* wnd = nullptr;
    QImage image;
};

TEST_F(Graph2DWindow, ConstructorSetsUpSeriesLinesAndColours) {
    CGraph2D* g = wnd->GetGraph();
    EXPECT_EQ(g->GetSeries(0)->GetName(), "PSY");
    EXPECT_EQ(g->GetSeries(0)->GetColor(), 0xFF0000u);
    ASSERT_EQ(g->GetMarkerLineCount(0), 3);
    EXPECT_EQ(Line(0), 100);
    EXPECT_EQ(Line(1), 200);
    EXPECT_EQ(Line(2), 150);
    // Y 25 lies above the data, which end at 19, so the series cannot cover the pixels of the
    // lines.
    const int mid = Py(25);
    EXPECT_EQ(PixelAt(image, Px(100), mid), 0xCCFF00u);
    EXPECT_EQ(PixelAt(image, Px(200), mid), 0xCCFF00u);
    EXPECT_EQ(PixelAt(image, Px(150), mid), 0x0000FFu);
    // The constructor leaves its last colour set, and a line added later takes that one.
    g->AddMarkerLine(0, 260);  // the current colour after construction
    Paint();
    EXPECT_EQ(PixelAt(image, Px(260), mid), 0xFF00FFu);
}

TEST_F(Graph2DWindow, HitTestTolerancesAndOrder) {
    const CRect p = wnd->GetGraph()->GetPlotRect();
    const int y = (p.top + p.bottom) / 2;
    const int x2 = Px(150);
    EXPECT_EQ(wnd->HitTest(p.left - 1, y), GRAPH_HIT_OUTSIDE);
    EXPECT_EQ(wnd->HitTest(x2, p.bottom + 1), GRAPH_HIT_OUTSIDE);
    EXPECT_EQ(wnd->HitTest(x2, y), GRAPH_HIT_CURSOR);
    // The zone of a line runs from 3 pixels left of it, included, to 3 pixels right of it,
    // excluded.
    EXPECT_EQ(wnd->HitTest(x2 - 3, y), GRAPH_HIT_CURSOR);
    EXPECT_EQ(wnd->HitTest(x2 + 2, y), GRAPH_HIT_CURSOR);
    EXPECT_EQ(wnd->HitTest(x2 + 3, y), GRAPH_HIT_PLOT);     // right edge excluded
    EXPECT_EQ(wnd->HitTest(x2, p.bottom), GRAPH_HIT_PLOT);  // bottom edge excluded
    EXPECT_EQ(wnd->HitTest(Px(100), y), GRAPH_HIT_RANGE_START);
    EXPECT_EQ(wnd->HitTest(Px(200), y), GRAPH_HIT_RANGE_END);
    EXPECT_EQ(wnd->HitTest(Px(60), y), GRAPH_HIT_PLOT);

    // Overlapping lines: the cursor first, then the range start.
    CGraph2D* g = wnd->GetGraph();
    // All three lines now stand at 150, so the answer shows the order of the tests. Once the
    // cursor line is moved away to 250, the range start wins over the range end.
    g->SetMarkerLine(0, 0, 150);
    g->SetMarkerLine(0, 1, 150);
    EXPECT_EQ(wnd->HitTest(x2, y), GRAPH_HIT_CURSOR);
    g->SetMarkerLine(0, 2, 250);
    EXPECT_EQ(wnd->HitTest(x2, y), GRAPH_HIT_RANGE_START);
}

TEST_F(Graph2DWindow, ClickOnALineWithoutMovingNotifiesAndKeepsTheLine) {
    const int y = Py(15);
    // This runs inside the release: the drag must already be over when the parent is told, so that
    // a parent reading the window's state finds it finished.
    parent.onNotify = [&](const NMHDR& h) {
        EXPECT_EQ(h.hwndFrom, wnd);
        EXPECT_EQ(h.idFrom, 1017u);
        EXPECT_EQ(wnd->GetDragKind(), GRAPH_HIT_OUTSIDE);
    };
    // One pixel beside the line but within its zone. The line must not jump to the mouse, so its
    // value stays exactly 100.
    Press(QPoint(Px(100) + 1, y));
    EXPECT_EQ(wnd->GetDragKind(), GRAPH_HIT_RANGE_START);
    Release(QPoint(Px(100) + 1, y));
    ASSERT_EQ(parent.headers.size(), 1u);
    EXPECT_EQ(parent.headers[0].code, unsigned(GRAPH_HIT_RANGE_START));
    EXPECT_EQ(parent.wParams[0], 0u);
    EXPECT_EQ(Line(0), 100);
}

TEST_F(Graph2DWindow, DraggingLinesClampsAndSwaps) {
    const int y = Py(15);
    // The cursor line past the end of series 0 stops at its largest x.
    Press(QPoint(Px(150), y));
    Move(QPoint(Px(280), y));
    Release(QPoint(Px(280), y));
    EXPECT_EQ(Line(2), 250);
    // Range start dragged past the range end: the two lines change places on release.
    double seen0 = 0;
    parent.onNotify = [&](const NMHDR&) { seen0 = Line(0); };
    Press(QPoint(Px(100), y));
    Move(QPoint(Px(230), y));
    // 300 units lie on fewer than 400 pixels, so one pixel stands for more than 0.75 unit and
    // dragged values are compared within 1. The clamped and swapped ones below are exact.
    EXPECT_NEAR(Line(0), 230, 1.0);
    Release(QPoint(Px(230), y));
    EXPECT_EQ(Line(0), 200);
    EXPECT_NEAR(Line(1), 230, 1.0);
    EXPECT_EQ(seen0, 200);  // already swapped when the parent reads them
    // Below the start of series 0.
    Press(QPoint(Px(200), y));
    Move(QPoint(Px(10), y));
    Release(QPoint(Px(10), y));
    EXPECT_EQ(Line(0), 50);
    ASSERT_EQ(parent.headers.size(), 3u);
    EXPECT_EQ(parent.headers[0].code, unsigned(GRAPH_HIT_CURSOR));
    // The code tells which line was pressed, so the drag that ended with a swap still reports the
    // range start.
    EXPECT_EQ(parent.headers[1].code, unsigned(GRAPH_HIT_RANGE_START));
    EXPECT_EQ(parent.headers[2].code, unsigned(GRAPH_HIT_RANGE_START));
}

TEST_F(Graph2DWindow, ZoomDragGivesOrderedValuesAndOneNotification) {
    const CRect p = wnd->GetGraph()->GetPlotRect();
    Press(QPoint(Px(240), Py(5)));
    EXPECT_EQ(wnd->GetDragKind(), GRAPH_HIT_PLOT);
    Move(QPoint(Px(60), Py(20)));
    Move(QPoint(0, 0));  // clamped into the plot
    // During the drag the rectangle is not ordered: left and top hold the point pressed, right and
    // bottom the mouse. Here right is therefore less than left; the release puts them in order.
    EXPECT_EQ(wnd->GetDragRect().right, p.left);
    EXPECT_EQ(wnd->GetDragRect().bottom, p.top);
    // The outline is drawn inverted over the picture while the drag runs.
    Paint();
    EXPECT_EQ(PixelAt(image, (p.left + Px(240)) / 2, p.top), 0xFFFFFFu);  // on the black frame
    EXPECT_EQ(PixelAt(image, (p.left + Px(240)) / 2, Py(5)), 0x000000u);  // on the white plot
    Release(QPoint(0, 0));
    ASSERT_EQ(parent.headers.size(), 1u);
    EXPECT_EQ(parent.headers[0].code, unsigned(GRAPH_HIT_PLOT));
    double x0, y0, x1, y1;
    // The mouse stopped at the plot's top left corner, which is X 0 and Y 30, and the press was at
    // X 240 and Y 5. Each pair comes out lowest first.
    wnd->GetDragValues(&x0, &y0, &x1, &y1);
    EXPECT_LT(x0, x1);
    EXPECT_LT(y0, y1);
    EXPECT_NEAR(x0, 0, 1.0);
    EXPECT_NEAR(x1, 240, 1.0);
    EXPECT_NEAR(y0, 5, 0.2);
    EXPECT_NEAR(y1, 30, 0.2);
    const CRect r = wnd->GetDragRect();
    EXPECT_LE(r.left, r.right);
    EXPECT_LE(r.top, r.bottom);
    EXPECT_EQ(Line(0), 100);           // a zoom moves no line
    Release(QPoint(0, 0));             // a release without a drag sends nothing
    Press(QPoint(p.left - 5, p.top));  // outside: no drag
    Release(QPoint(p.left - 5, p.top));
    EXPECT_EQ(parent.headers.size(), 1u);
}

TEST_F(Graph2DWindow, LosingTheMouseEndsTheDragOnce) {
    Press(QPoint(Px(150), Py(15)));
    Move(QPoint(Px(170), Py(15)));
    // Hiding the window takes the mouse from it in the middle of the drag, which must end as a
    // release would, with one notification.
    wnd->hide();
    ASSERT_EQ(parent.headers.size(), 1u);
    EXPECT_EQ(parent.headers[0].code, unsigned(GRAPH_HIT_CURSOR));
    EXPECT_EQ(wnd->GetDragKind(), GRAPH_HIT_OUTSIDE);
    wnd->show();
    // The late release finds no drag running, so the parent is not told a second time.
    Release(QPoint(Px(170), Py(15)));
    EXPECT_EQ(parent.headers.size(), 1u);
}

TEST_F(Graph2DWindow, CursorShowsOverLines) {
    // No drag is running, so Move sends a plain hover without buttons.
    Move(QPoint(Px(150), Py(15)));
    EXPECT_EQ(wnd->cursor().shape(), Qt::SizeHorCursor);
    Move(QPoint(Px(60), Py(15)));
    EXPECT_EQ(wnd->cursor().shape(), Qt::ArrowCursor);
    Move(QPoint(Px(200), Py(15)));
    EXPECT_EQ(wnd->cursor().shape(), Qt::SizeHorCursor);
}

TEST_F(Graph2DWindow, CacheRedrawsOnlyWhenDirtyOrResized) {
    // SetUp has already drawn once, so the counts are compared with this starting value.
    const int builds = wnd->GetCacheBuilds();
    Paint();
    Paint();
    EXPECT_EQ(wnd->GetCacheBuilds(), builds);
    wnd->GetGraph()->SetMarkerLineColor(0x00FF00);  // not a change of the picture
    Paint();
    EXPECT_EQ(wnd->GetCacheBuilds(), builds);
    image = Render(kW, kH, false, [&](CDC* dc) { wnd->Draw(dc, 0, 0, kW - 10, kH); });
    EXPECT_EQ(wnd->GetCacheBuilds(), builds + 1);
    wnd->GetGraph()->SetCaption(0, "Pixel");
    Paint();
    // Both the width, back at kW, and the caption have changed since the last build, yet one build
    // covers both.
    EXPECT_EQ(wnd->GetCacheBuilds(), builds + 2);
    // A printing context draws directly and leaves the cache alone; a change that the print
    // drew first still reaches the screen.
    Render(kW, kH, true, [&](CDC* dc) { wnd->Draw(dc, 0, 0, kW, kH); });
    Paint();
    EXPECT_EQ(wnd->GetCacheBuilds(), builds + 2);
    wnd->GetGraph()->SetCaption(0, "Position");
    Render(kW, kH, true, [&](CDC* dc) { wnd->Draw(dc, 0, 0, kW, kH); });
    // Printing has cleared the model's dirty flag although the cache still shows the old caption.
    // The flag alone therefore cannot tell the window that its cache is stale, and the next Paint
    // must rebuild it all the same.
    EXPECT_EQ(wnd->GetGraph()->IsDirty(), 0);
    Paint();
    EXPECT_EQ(wnd->GetCacheBuilds(), builds + 3);
    wnd->GetGraph()->SetCaption(0, "Pixel");
    wnd->CopyToClipboard();
    Paint();
    // The clipboard copy draws the changed model as well; together with the Paint after it, one
    // more build is expected.
    EXPECT_EQ(wnd->GetCacheBuilds(), builds + 4);
}

TEST_F(Graph2DWindow, PaintEventsUseTheCacheAndEraseNothing) {
    // With this attribute Qt does not erase the background before a paint event, which avoids
    // flicker but obliges the window to paint its whole area.
    EXPECT_TRUE(wnd->testAttribute(Qt::WA_OpaquePaintEvent));
    const int builds = wnd->GetCacheBuilds();
    const QImage first = wnd->grab().toImage();
    wnd->grab();
    EXPECT_EQ(wnd->GetCacheBuilds(), builds);  // same size, model unchanged
    EXPECT_EQ(first.size(), QSize(kW, kH));
    wnd->resize(kW - 20, kH);
    wnd->grab();
    EXPECT_EQ(wnd->GetCacheBuilds(), builds + 1);
}

TEST_F(Graph2DWindow, MaxAndMinMarksStayVisibleWithoutData) {
    CGraph2D* g = wnd->GetGraph();
    wnd->SetMaxMarkPos(120, 32);  // above the Y range
    wnd->ShowMaxMark(1);
    wnd->SetMinMarkPos(180, 2);
    wnd->ShowMinMark(1);
    int count = 0;
    ASSERT_TRUE(g->GetMarkCount(&count));
    EXPECT_EQ(count, 2);
    wnd->SetMaxMarkPos(130, 32);  // moves the mark, adds none
    g->GetMarkCount(&count);
    EXPECT_EQ(count, 2);
    // The new series has no points, so these marks would vanish under the usual rule; they show
    // because the window draws them unclipped.
    g->RemoveAllSeries();
    g->AddSeries();
    Paint();
    // The maximum's mark stands above its point and the minimum's below, so the pixels checked are
    // 3 up and 3 down.
    EXPECT_EQ(PixelAt(image, Px(130), Py(32) - 3), 0x0000FFu);
    EXPECT_LT(Py(32) - 3, g->GetPlotRect().top);
    EXPECT_EQ(PixelAt(image, Px(180), Py(2) + 3), 0x0000FFu);
    wnd->ShowMaxMark(0);
    g->GetMarkCount(&count);
    EXPECT_EQ(count, 1);
    wnd->ShowMinMark(0);
    g->GetMarkCount(&count);
    EXPECT_EQ(count, 0);
    // Once both marks are hidden the graph is back to clipped marks.
    EXPECT_EQ(g->marksUnclipped, 0);
}

TEST_F(Graph2DWindow, PicturesClipboardAndPrinting) {
    QTemporaryDir dir;
    const std::string bmp = dir.filePath("g.bmp").toStdString();
    ASSERT_EQ(wnd->SavePicture(bmp.c_str(), 0, 601, 200), 1);
    const auto f = ReadAll(bmp);
    ASSERT_EQ(f.size(), 362454u);
    // The file offsets are 14 plus those in the DIB header: 18 for the width, 28 for the bit count
    // and 34 for the image size.
    EXPECT_EQ(GetLe32(&f[18]), 604u);
    EXPECT_EQ(GetLe16(&f[28]), 24u);
    EXPECT_EQ(GetLe32(&f[34]), 362400u);
    for (int row = 0; row < 200; row += 7)
        for (int b = 601 * 3; b < 604 * 3; ++b) ASSERT_EQ(f[54 + row * 1812 + b], 0);
    // Row 100 at 604 * 3 = 1812 bytes a row, column 599, which is still inside the 601 columns
    // drawn.
    EXPECT_EQ(f[54 + 100 * 1812 + 3 * 599], 0xFF);  // background at the right edge: white

    const std::string tif = dir.filePath("g.tif").toStdString();
    EXPECT_EQ(wnd->SavePicture(tif.c_str(), 1, 300, 100), 1);
    EXPECT_GT(ReadAll(tif).size(), 300u * 100 * 3);
    EXPECT_EQ(wnd->SavePicture(dir.filePath("none/x.bmp").toStdString().c_str(), 0, 300, 100), 0);
    EXPECT_EQ(wnd->SavePicture(bmp.c_str(), 0, 0, 100), 0);
    // The refused save with width 0 went to the same path, and the earlier picture must still be
    // there in full.
    EXPECT_EQ(ReadAll(bmp).size(), 362454u);

    EXPECT_EQ(wnd->CopyToClipboard(), 1);
    const QImage copied = QGuiApplication::clipboard()->image();
    // The copy has a fixed size of its own, independent of the window's 400 x 300.
    EXPECT_EQ(copied.size(), QSize(600, 200));

    // PrintToPdf gives -1 if the context is not a printing one, so the lower bound catches that as
    // well as an empty file.
    EXPECT_GT(PrintToPdf(dir.filePath("g.pdf"),
                         [&](CDC* dc, QSize page) {
                             wnd->Draw(dc, 0, 0, page.width(), page.height() / 2);
                         }),
              1000);
}

}  // namespace
