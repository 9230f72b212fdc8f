// The 3D waterfall model rendered into images (ranges, depth order, hidden lines, highlight,
// track, marks, axes) and its two windows.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include <QGuiApplication>

#include "Graph2D.h"
#include "GraphTestUtil.h"
#include "GraphWnd3D.h"
#include "ImageWnd3D.h"
#include "SteepRuns.h"
#include "plat/cpu.h"

namespace {

constexpr int k3dW = 600;
constexpr int k3dH = 400;

std::vector<double> Seq(int n, double start = 0.0) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(start + i);
    return v;
}
std::vector<double> Const(int n, double value) { return std::vector<double>(n, value); }

QImage Draw3D(CGraph3D& g, int order, bool printing = false,
              std::vector<CDC::TextRecord>* texts = nullptr, int w = k3dW, int h = k3dH) {
    return Render(w, h, printing, [&](CDC* dc) {
        dc->SetTextLog(texts);
        g.Draw(dc, 0, 0, w, h, order);
    });
}

TEST(Graph3DModel, DataRangesFollowTheLines) {
    CGraph3D g;
    double lo = 0, hi = 0;
    EXPECT_EQ(g.AddLine(Seq(3), Seq(2)), -1);
    EXPECT_EQ(g.GetLineCount(), 0);
    ASSERT_EQ(g.AddLine({2, 3, 4}, {5, 7, 6}), 0);
    g.GetDataRange(0, &lo, &hi);
    EXPECT_EQ(lo, 2);  // recomputed from the one line, not widened from -10..10
    EXPECT_EQ(hi, 4);
    g.GetDataRange(1, &lo, &hi);
    EXPECT_EQ(lo, 5);
    EXPECT_EQ(hi, 7);
    g.GetDataRange(2, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
    ASSERT_EQ(g.AddLine({0, 1}, {9, 8}), 1);
    g.GetDataRange(0, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 4);
    g.GetDataRange(2, &lo, &hi);
    EXPECT_EQ(hi, 1);
    // With several lines a replaced line only widens the ranges.
    ASSERT_EQ(g.SetLine(1, {3}, {6}), 1);
    g.GetDataRange(1, &lo, &hi);
    EXPECT_EQ(hi, 9);
    EXPECT_EQ(g.SetLine(2, {3}, {6}), 0);
    EXPECT_EQ(g.SetLine(0, {3}, {6, 7}), 0);
    const CGraph3DValues* x = nullptr;
    const CGraph3DValues* y = nullptr;
    ASSERT_EQ(g.GetLine(1, &x, &y), 1);
    EXPECT_EQ(std::vector<double>(x->begin(), x->end()), std::vector<double>{3});
    EXPECT_EQ(g.GetLine(2, &x, &y), 0);

    EXPECT_EQ(g.RemoveAllLines(), 1);
    g.GetDataRange(0, &lo, &hi);
    EXPECT_EQ(lo, -10);
    EXPECT_EQ(hi, 10);
    g.GetDataRange(2, &lo, &hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 1);
    EXPECT_EQ(g.GetAutoScale(2), 0);
    EXPECT_EQ(g.SetMarkColors(0, 0, 0), 0);
    EXPECT_EQ(g.AddMark(0, 0, 1, 1), 0);
    EXPECT_EQ(g.SetMarkColors(0, 1, 2), 1);
    EXPECT_EQ(g.RemoveAllMarks(), 1);
}

TEST(Graph3DModel, DirtyRules) {
    CGraph3D g;
    g.AddLine(Seq(5), Seq(5));
    Draw3D(g, 0);
    EXPECT_EQ(g.IsDirty(), 0);
    g.AddMark(1, 0, 1, 1);
    g.SetZDisplayRange(3, 9);
    g.SetMarkColor(0x00FF00);
    EXPECT_EQ(g.IsDirty(), 0);
    g.SetDisplayRange(0, 0, 4);
    EXPECT_EQ(g.IsDirty(), 1);
    // A new title must be drawn; the same title again changes nothing.
    g.SetTitle("t");
    Draw3D(g, 0);
    g.SetTitle("t");
    EXPECT_EQ(g.IsDirty(), 0);
    g.SetTitle("u");
    EXPECT_EQ(g.IsDirty(), 1);
}

// Lines on the same positions hold them once; each line still reads back exactly the values it
// was given, whatever its neighbours, down to the sign of a zero.
TEST(Graph3DModel, LinesOnTheSamePositionsKeepTheirOwnValues) {
    const auto bits = [](const auto& v) {
        std::vector<std::uint64_t> out(v.size());
        std::memcpy(out.data(), v.data(), v.size() * sizeof(double));
        return out;
    };
    const std::vector<double> a{0.0, 1.0, 2.0};
    const std::vector<double> b{-0.0, 1.0, 2.0};  // equal to a as doubles, not bit for bit
    const std::vector<double> c{0.0, 1.0, 2.5};
    CGraph3D g;
    ASSERT_EQ(g.AddLine(a, {1, 2, 3}), 0);
    ASSERT_EQ(g.AddLine(a, {4, 5, 6}), 1);
    ASSERT_EQ(g.AddLine(b, {7, 8, 9}), 2);
    ASSERT_EQ(g.AddLine(c, {1, 1, 1}), 3);
    ASSERT_EQ(g.AddLine(a, {2, 2, 2}), 4);
    const CGraph3DValues* x[5] = {};
    const CGraph3DValues* y = nullptr;
    for (int i = 0; i < 5; ++i) ASSERT_EQ(g.GetLine(i, &x[i], &y), 1);
    EXPECT_EQ(x[0], x[1]);
    const std::vector<double>* given[5] = {&a, &a, &b, &c, &a};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bits(*x[i]), bits(*given[i])) << "line " << i;
    // Replacing a line's values leaves its neighbours' as they were.
    ASSERT_EQ(g.SetLine(1, c, {3, 3, 3}), 1);
    ASSERT_EQ(g.SetLine(0, {5, 6, 7}, {3, 3, 3}), 1);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(g.GetLine(i, &x[i], &y), 1);
    EXPECT_EQ(std::vector<double>(x[0]->begin(), x[0]->end()), (std::vector<double>{5, 6, 7}));
    EXPECT_EQ(bits(*x[1]), bits(c));
    EXPECT_EQ(bits(*x[2]), bits(b));
    EXPECT_EQ(bits(*x[4]), bits(a));
    double lo = 0, hi = 0;
    g.GetDataRange(0, &lo, &hi);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 7.0);
    // A line of no points between two lines on the same positions: they still hold them once,
    // and each keeps its own when one of them is given others.
    CGraph3D h;
    ASSERT_EQ(h.AddLine(a, {1, 2, 3}), 0);
    ASSERT_EQ(h.AddLine({}, {}), 1);
    ASSERT_EQ(h.AddLine(a, {4, 5, 6}), 2);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(h.GetLine(i, &x[i], &y), 1);
    EXPECT_EQ(x[0], x[2]);
    EXPECT_TRUE(x[1]->empty());
    ASSERT_EQ(h.SetLine(0, c, {1, 2, 3}), 1);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(h.GetLine(i, &x[i], &y), 1);
    EXPECT_EQ(bits(*x[0]), bits(c));
    EXPECT_EQ(bits(*x[2]), bits(a));
}

// The lines' values fill the block reserved for them one after the other, the x values that
// lines share once; a line past it takes its values from the heap, a line made longer moves,
// and neither touches its neighbours' values; a rebuild of the same size writes over the same
// block.
TEST(Graph3DTest, LineValuesFillTheReservedBlockAndOverflowSafely) {
    const auto line = [](const CGraph3D& g, int index) {
        const CGraph3DValues* x = nullptr;
        const CGraph3DValues* y = nullptr;
        EXPECT_EQ(g.GetLine(index, &x, &y), 1);
        return std::make_pair(x, y);
    };
    const auto same = [](const CGraph3DValues* v, std::vector<double> expected) {
        return std::vector<double>(v->begin(), v->end()) == expected;
    };
    const std::vector<double> x{0, 1, 2};
    CGraph3D g;
    g.ReserveLineValues(9);
    ASSERT_EQ(g.AddLine(x, {1, 2, 3}), 0);
    ASSERT_EQ(g.AddLine(x, {4, 5, 6}), 1);
    g.ReserveLineValues(100);  // lines are held: the block stays
    ASSERT_EQ(g.AddLine(x, {7, 8, 9}), 2);
    const double* block = line(g, 0).first->data();
    EXPECT_EQ(line(g, 0).second->data(), block + 3);
    EXPECT_EQ(line(g, 1).first->data(), block);
    EXPECT_EQ(line(g, 1).second->data(), block + 6);
    const double* past = line(g, 2).second->data();
    EXPECT_FALSE(past >= block && past < block + 9);
    ASSERT_EQ(g.SetLine(0, {0, 1, 2, 3}, {10, 11, 12, 13}), 1);
    ASSERT_EQ(g.SetLine(2, {0, 1}, {14, 15}), 1);
    EXPECT_TRUE(same(line(g, 0).second, {10, 11, 12, 13}));
    EXPECT_TRUE(same(line(g, 1).first, {0, 1, 2}));
    EXPECT_TRUE(same(line(g, 1).second, {4, 5, 6}));
    EXPECT_TRUE(same(line(g, 2).second, {14, 15}));
    double lo = 0, hi = 0;
    g.GetDataRange(1, &lo, &hi);
    EXPECT_EQ(lo, 1.0);
    EXPECT_EQ(hi, 15.0);

    ASSERT_EQ(g.RemoveAllLines(), 1);
    g.ReserveLineValues(9);
    ASSERT_EQ(g.AddLine(x, {3, 2, 1}), 0);
    EXPECT_EQ(line(g, 0).first->data(), block);
    EXPECT_TRUE(same(line(g, 0).second, {3, 2, 1}));
}

// The Y range of a drawing: the pixel rows of the front rectangle's bottom and top.
void ExpectYRange(CGraph3D& g, double yMin, double yMax) {
    Draw3D(g, 0);
    const CRect f = g.GetFrontRect();
    EXPECT_EQ(g.ToPoint(0, yMin, 0).y(), f.bottom);
    EXPECT_EQ(g.ToPoint(0, yMax, 0).y(), f.top);
}

TEST(Graph3DModel, YRangeOfFlatAndNarrowData) {
    CGraph3D flat;
    flat.AddLine(Seq(10), Const(10, 5));
    ExpectYRange(flat, -5, 15);
    CGraph3D narrow;
    narrow.AddLine({0, 1, 2, 3}, {0.2, 0.5, 0.3, 0.4});
    ExpectYRange(narrow, 0, 1.5);
}

TEST(Graph3DModel, OneLineIsFlatWithASingleUnlabelledZTick) {
    CGraph3D g;
    g.AddLine(Seq(11), Seq(11));
    std::vector<CDC::TextRecord> texts;
    Draw3D(g, 0, false, &texts);
    // Flat view: a point keeps its pixel whatever its depth.
    EXPECT_EQ(g.ToPoint(3, 4, 0), g.ToPoint(3, 4, 1));
    const CRect f = g.GetFrontRect();
    for (const auto& t : texts) {
        // Nothing but the X caption is written right of the plot.
        if (t.at.x() > f.right + 2) {
            EXPECT_EQ(t.text, "X") << t.text.toStdString();
        }
    }
}

// Three lines; the labels drawn right of the front rectangle, from the bottom up.
std::vector<QString> ZLabels(int order) {
    CGraph3D g;
    for (int i = 0; i < 3; ++i) g.AddLine(Seq(20), Const(20, 1.0 + i));
    g.SetZDisplayRange(10, 12);
    g.SetCaption(2, "Line");
    std::vector<CDC::TextRecord> texts;
    Draw3D(g, order, false, &texts);
    const CRect f = g.GetFrontRect();
    std::vector<CDC::TextRecord> right;
    for (const auto& t : texts)
        if (t.at.x() > f.right && t.text != "X" && t.text != "Line") right.push_back(t);
    std::sort(right.begin(), right.end(),
              [](const auto& a, const auto& b) { return a.at.y() > b.at.y(); });
    std::vector<QString> labels;
    for (const auto& t : right) labels.push_back(t.text);
    return labels;
}

TEST(Graph3DModel, ZLabelsFollowTheOrderFlag) {
    EXPECT_EQ(ZLabels(0), (std::vector<QString>{"3", "2", "1"}));
    EXPECT_EQ(ZLabels(1), (std::vector<QString>{"11", "12", "13"}));
}

// Two lines: the front one (order 0: the last added) flat at 30, the back one at 0 on its first
// half and 30 on its second half, highlighted so its pixels can be told apart.
struct HiddenLineGraph {
    HiddenLineGraph() {
        g.AddLine(Seq(101), [] {
            std::vector<double> y(101, 0.0);
            for (int i = 51; i <= 100; ++i) y[static_cast<std::size_t>(i)] = 30.0;
            return y;
        }());
        g.AddLine(Seq(101), Const(101, 30.0));
        g.SetAutoScale(1, 0);
        g.SetDisplayRange(1, 0, 30);
        g.highlightOn = 1;
        g.highlightIndex = 0;
        g.referenceIndex = -1;
    }
    CGraph3D g;
};

TEST(Graph3DModel, BackLineHiddenBehindTheFrontLine) {
    HiddenLineGraph h;
    CGraph3D& g = h.g;
    const QImage img = Draw3D(g, 0);
    const double zBack = 1.0;
    // The back line's low half projects below the front line: none of it is drawn.
    const int lowA = g.ToPoint(8, 0, zBack).x(), lowB = g.ToPoint(45, 0, zBack).x();
    EXPECT_EQ(CountColor(img, 0x0000FF, lowA, 0, lowB, k3dH), 0);
    // Its high half rises above it.
    const int highA = g.ToPoint(60, 30, zBack).x(), highB = g.ToPoint(95, 30, zBack).x();
    EXPECT_GT(CountColor(img, 0x0000FF, highA, 0, highB, k3dH), (highB - highA) / 2);
    EXPECT_EQ(PixelAt(img, g.ToPoint(70, 30, zBack).x(), g.ToPoint(70, 30, zBack).y()), 0x0000FFu);
    // The front line is drawn in full in the line colour.
    const QPoint front = g.ToPoint(20, 30, 0);
    EXPECT_EQ(PixelAt(img, front.x(), front.y()), 0xFF0000u);
}

TEST(Graph3DModel, HighlightStemOnScreenLineColourOnPrinter) {
    HiddenLineGraph h;
    CGraph3D& g = h.g;
    QImage img = Draw3D(g, 0);
    const QPoint top = g.ToPoint(0, 30, 1.0);
    const int w = EvenMarkSize(QFontMetrics(GraphScreenFont(), &img).horizontalAdvance("W"));
    // The stem rises 2w above the box top at the line's left edge, with its square.
    EXPECT_EQ(PixelAt(img, top.x(), top.y() - w), 0x0000FFu);
    EXPECT_EQ(PixelAt(img, top.x() - 1, top.y() - 2 * w + 1), 0x0000FFu);

    img = Draw3D(g, 0, true);
    EXPECT_EQ(CountColor(img, 0x0000FF, 0, 0, k3dW, k3dH), 0);
    EXPECT_EQ(PixelAt(img, top.x(), top.y() - w), 0xFF0000u);  // the stem in the line colour
    EXPECT_EQ(PixelAt(img, k3dW - 1, k3dH - 1), 0x030201u);    // the printer's page is not filled

    // An index outside the lines draws no highlight.
    g.highlightIndex = 7;
    img = Draw3D(g, 0);
    EXPECT_EQ(CountColor(img, 0x0000FF, 0, 0, k3dW, k3dH), 0);
}

TEST(Graph3DModel, ReferenceTrackAndMarks) {
    CGraph3D g;
    for (int l = 0; l < 5; ++l) g.AddLine(Seq(50), Const(50, 20.0 + l));
    g.SetAutoScale(1, 0);
    g.SetDisplayRange(1, 0, 30);
    g.referenceIndex = 25;
    g.referenceColor = 0x00FF00;
    QImage img = Draw3D(g, 1);
    // The front line's reference line stands on the floor under point 25.
    const QPoint floor = g.ToPoint(25, 10, 0);
    EXPECT_EQ(PixelAt(img, floor.x(), floor.y()), 0x00FF00u);
    // The track joins the reference points of the lines.
    const QPoint a = g.ToPoint(25, 21, 1), b = g.ToPoint(25, 22, 2);
    EXPECT_GT(CountColor(img, 0x00FF00, std::min(a.x(), b.x()), std::min(a.y(), b.y()),
                         std::max(a.x(), b.x()) + 1, std::max(a.y(), b.y()) + 1),
              2);
    // On the printer the track is in the line colour.
    img = Draw3D(g, 1, true);
    EXPECT_EQ(CountColor(img, 0x00FF00, 0, 0, k3dW, k3dH), 0);

    // Marks: drawn only for existing lines and points; shapes 0 and 15 draw nothing.
    g.referenceIndex = -1;
    for (int shape : {0, 15}) {
        CGraph3D m;
        for (int l = 0; l < 3; ++l) m.AddLine(Seq(50), Const(50, 10.0 + l));
        const int i = m.AddMark(20, 1, shape, 1);
        m.SetMarkColors(i, 0x00FF00, 0x00FFFF);
        m.SetMarkColors(m.AddMark(99, 1, 1, 1), 0x00FF00, 0x00FFFF);  // no such point
        m.SetMarkColors(m.AddMark(20, 5, 1, 1), 0x00FF00, 0x00FFFF);  // no such line
        img = Draw3D(m, 0);
        EXPECT_EQ(CountColor(img, 0x00FF00, 0, 0, k3dW, k3dH), 0) << shape;
        EXPECT_EQ(CountColor(img, 0x00FFFF, 0, 0, k3dW, k3dH), 0) << shape;
    }
}

struct ShapeCase {
    int shape;
    int dx, dy;        // a pixel inside the shape, from the anchor, in units of s/4
    int outDx, outDy;  // a pixel outside it
};

class Graph3DShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Graph3DShapes, DrawnAtTheAnchor) {
    const ShapeCase& c = GetParam();
    CGraph3D g;
    for (int l = 0; l < 2; ++l) g.AddLine(Seq(50), Const(50, 10.0));
    g.SetAutoScale(1, 0);
    g.SetDisplayRange(1, 0, 100);
    g.referenceIndex = -1;
    g.SetMarkColors(g.AddMark(20, 0, c.shape, 1), 0x000000, 0x00FFFF);
    for (bool printing : {false, true}) {
        const QImage img = Draw3D(g, 1, printing);
        QPoint anchor = g.ToPoint(20, 100, 0);
        const int s = EvenMarkSize(QFontMetrics(GraphScreenFont(), &img).horizontalAdvance("W"));
        if (printing) {
            // The printer keeps its own font; only the fill colour is checked there.
            EXPECT_EQ(CountColor(img, 0x00FFFF, 0, 0, k3dW, k3dH), 0);
            continue;
        }
        anchor.ry() -= s / 2;
        const QPoint in = anchor + QPoint(c.dx * s / 4, c.dy * s / 4);
        const QPoint out = anchor + QPoint(c.outDx * s / 4, c.outDy * s / 4);
        EXPECT_EQ(PixelAt(img, in.x(), in.y()), 0x00FFFFu) << c.shape;
        EXPECT_NE(PixelAt(img, out.x(), out.y()), 0x00FFFFu) << c.shape;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Graph3DShapes,
    ::testing::Values(ShapeCase{1, 0, -1, 0, -5},   // up triangle: above the anchor
                      ShapeCase{2, -1, -1, 1, -1},  // left half
                      ShapeCase{3, 1, -1, -1, -1},  // right half
                      ShapeCase{4, 0, -3, 0, 1},    // down triangle
                      ShapeCase{5, -1, -3, 1, -3}, ShapeCase{6, 1, -3, -1, -3},
                      ShapeCase{7, 0, -2, 0, -5},  // diamond
                      ShapeCase{8, -1, -2, 1, -2}, ShapeCase{9, 1, -2, -1, -2},
                      ShapeCase{10, -1, -1, 0, -5},  // rectangle
                      ShapeCase{11, -1, -1, 1, -1}, ShapeCase{12, 1, -1, -1, -1},
                      ShapeCase{13, -2, -2, 2, -2},  // square left of x
                      ShapeCase{14, 2, -2, -2, -2}),
    [](const auto& info) { return "Shape" + std::to_string(info.param.shape); });

TEST(Graph3DModel, SmallWindowsAndNarrowRangesEndPromptly) {
    CGraph3D g;
    std::vector<double> x, y;
    for (int i = 0; i < 4000; ++i) {
        x.push_back(i * 2500.0);
        y.push_back((i % 7) * 1e6);
    }
    for (int l = 0; l < 8; ++l) g.AddLine(x, y);
    g.highlightOn = 1;
    g.highlightIndex = 3;
    g.referenceIndex = 2000;
    g.AddMark(100, 2, 4, 1);
    // Too small for a plot: only the background.
    for (const QSize size : {QSize(100, 60), QSize(300, 60), QSize(1, 1)}) {
        const QImage img = Draw3D(g, 0, false, nullptr, size.width(), size.height());
        EXPECT_EQ(CountColor(img, 0xFFFFFF, 0, 0, size.width(), size.height()),
                  size.width() * size.height());
    }
    // A display range much narrower than the data.
    const auto start = std::chrono::steady_clock::now();
    g.SetAutoScale(0, 0);
    g.SetAutoScale(1, 0);
    g.SetDisplayRange(0, 100, 101);
    g.SetDisplayRange(1, 5e5, 5e5 + 1);
    const QImage img = Draw3D(g, 0);
    g.SetDisplayRange(0, -1e300, 1e300);  // wider than doubles can measure
    Draw3D(g, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_GT(CountColor(img, 0xFF0000, 0, 0, k3dW, k3dH), 0);
}

// ---- The windows

TEST(GraphWnd3D, SavedPictureStandsInTheOppositeDepthOrder) {
    CGraphWnd3D wnd;
    CGraph3D* g = wnd.GetGraph();
    EXPECT_EQ(g->highlightOn, 1);
    for (int l = 0; l < 6; ++l) g->AddLine(Seq(40), Const(40, 5.0 + (l % 2)));
    g->highlightIndex = 0;  // the first line added
    g->referenceIndex = -1;
    const QImage screen =
        Render(k3dW, k3dH, false, [&](CDC* dc) { wnd.Draw(dc, 0, 0, k3dW, k3dH); });
    const QImage picture = wnd.RenderPicture(k3dW, k3dH);
    // Mean row of the highlighted line: at the back (high) on the screen, in front (low) in the
    // picture.
    const auto meanRow = [](const QImage& img) {
        double sum = 0;
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (PixelAt(img, x, y) == 0x0000FF) {
                    sum += y;
                    ++n;
                }
        return n ? sum / n : -1.0;
    };
    ASSERT_GT(meanRow(screen), 0);
    EXPECT_LT(meanRow(screen) + 20, meanRow(picture));

    wnd.SetXCaption("Pixel");
    wnd.SetYCaption("ADU");
    wnd.SetZCaption("Line");
    wnd.SetTitle("Y Line = 4");
    g->titleShown = 1;
    std::vector<CDC::TextRecord> texts;
    Render(k3dW, k3dH, true, [&](CDC* dc) {
        dc->SetTextLog(&texts);
        wnd.Draw(dc, 0, 0, k3dW, k3dH);
    });
    std::vector<QString> all;
    for (const auto& t : texts) all.push_back(t.text);
    for (const char* want : {"Pixel", "ADU", "Line", "Y Line = 4"})
        EXPECT_NE(std::find(all.begin(), all.end(), QString(want)), all.end()) << want;
    // The window prints with the last line in front: its Z label 6 stands lowest.
    const auto six =
        std::find_if(texts.begin(), texts.end(), [](const auto& t) { return t.text == "6"; });
    const auto one =
        std::find_if(texts.begin(), texts.end(), [](const auto& t) { return t.text == "1"; });
    ASSERT_NE(six, texts.end());
    ASSERT_NE(one, texts.end());
    EXPECT_GT(six->at.y(), one->at.y());
}

TEST(GraphWnd3D, CacheClipboardPicturesAndPrinting) {
    CGraphWnd3D wnd;
    wnd.GetGraph()->AddLine(Seq(30), Seq(30));
    wnd.GetGraph()->AddLine(Seq(30), Seq(30, 2));
    const auto paint = [&](int w) {
        Render(w, k3dH, false, [&](CDC* dc) { wnd.Draw(dc, 0, 0, w, k3dH); });
    };
    paint(k3dW);
    paint(k3dW);
    EXPECT_EQ(wnd.GetCacheBuilds(), 1);
    paint(k3dW - 50);
    EXPECT_EQ(wnd.GetCacheBuilds(), 2);
    wnd.GetGraph()->AddMark(3, 1, 1, 1);  // marks do not make the model dirty
    paint(k3dW - 50);
    EXPECT_EQ(wnd.GetCacheBuilds(), 2);

    EXPECT_EQ(wnd.CopyToClipboard(), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(600, 200));
    QTemporaryDir dir;
    EXPECT_EQ(wnd.SavePicture(dir.filePath("w.bmp").toStdString().c_str(), 0, 320, 200), 1);
    EXPECT_EQ(QFileInfo(dir.filePath("w.bmp")).size(), 14 + 40 + 320 * 3 * 200);
    EXPECT_EQ(wnd.SavePicture(dir.filePath("w.tif").toStdString().c_str(), 1, 320, 200), 1);
    EXPECT_EQ(wnd.SavePicture(dir.filePath("no/w.tif").toStdString().c_str(), 1, 320, 200), 0);

    EXPECT_GT(PrintToPdf(dir.filePath("w.pdf"),
                         [&](CDC* dc, QSize page) {
                             wnd.Draw(dc, 0, 0, page.width(), page.height() / 2);
                         }),
              1000);
}

// The 3D windows draw into their cache and pictures without erasing them first: the graph's own
// background covers every pixel, of a plot, of a window too small for one, and of a picture.
template <class Window>
void ExpectEveryPixelPainted(Window& wnd) {
    for (int l = 0; l < 3; ++l) wnd.GetGraph()->AddLine(Seq(30), Seq(30, l + 1));
    for (const QSize size : {QSize(k3dW, k3dH), QSize(40, 12), QSize(3, 2)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        const QImage screen = Render(size.width(), size.height(), false, [&](CDC* dc) {
            wnd.Draw(dc, 0, 0, size.width(), size.height());
        });
        EXPECT_EQ(CountColor(screen, 0x030201, 0, 0, size.width(), size.height()), 0);
        EXPECT_EQ(screen.pixel(0, 0), 0xFFFFFFFFu);
        EXPECT_EQ(screen.pixel(size.width() - 1, size.height() - 1), 0xFFFFFFFFu);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("p.bmp");
    ASSERT_EQ(wnd.SavePicture(path.toStdString().c_str(), 0, 320, 200), 1);
    const QImage picture(path);
    ASSERT_EQ(picture.size(), QSize(320, 200));
    EXPECT_EQ(picture.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(picture.pixel(319, 199), 0xFFFFFFFFu);
}

TEST(GraphWnd3D, EveryPixelOfTheCacheAndThePicturesIsPainted) {
    CGraphWnd3D graph;
    ExpectEveryPixelPainted(graph);
    CImageWnd3D image;
    ExpectEveryPixelPainted(image);
}

TEST(ImageWnd3D, PrintsAndSavesWithTheFirstLineInFront) {
    CImageWnd3D wnd;
    CGraph3D* g = wnd.GetGraph();
    EXPECT_EQ(g->highlightOn, 0);
    for (int l = 0; l < 3; ++l) g->AddLine(Seq(20), Const(20, 1.0 + l));
    wnd.SetZRange(4, 6);
    wnd.SetXCaption("Pixel");
    wnd.SetYCaption("ADU");
    wnd.SetZCaption("Frame");
    const auto zLabels = [&](bool printing) {
        std::vector<CDC::TextRecord> texts;
        Render(k3dW, k3dH, printing, [&](CDC* dc) {
            dc->SetTextLog(&texts);
            wnd.Draw(dc, 0, 0, k3dW, k3dH);
        });
        std::vector<QString> labels;
        for (const auto& t : texts)
            if (t.text == "1" || t.text == "3" || t.text == "5" || t.text == "7")
                labels.push_back(t.text);
        return labels;
    };
    const auto printed = zLabels(true);
    EXPECT_NE(std::find(printed.begin(), printed.end(), "5"), printed.end());  // 4 + 1
    EXPECT_NE(std::find(printed.begin(), printed.end(), "7"), printed.end());
    EXPECT_EQ(std::find(printed.begin(), printed.end(), "3"), printed.end());

    // Two paints without a change draw once.
    Render(k3dW, k3dH, false, [&](CDC* dc) { wnd.Draw(dc, 0, 0, k3dW, k3dH); });
    const int builds = wnd.GetCacheBuilds();
    Render(k3dW, k3dH, false, [&](CDC* dc) { wnd.Draw(dc, 0, 0, k3dW, k3dH); });
    EXPECT_EQ(wnd.GetCacheBuilds(), builds);
    QTemporaryDir dir;
    EXPECT_EQ(wnd.SavePicture(dir.filePath("i.bmp").toStdString().c_str(), 0, 200, 100), 1);
    EXPECT_EQ(QFileInfo(dir.filePath("i.bmp")).size(), 14 + 40 + 200 * 3 * 100);

    EXPECT_GT(PrintToPdf(dir.filePath("i.pdf"),
                         [&](CDC* dc, QSize page) {
                             wnd.Draw(dc, 0, 0, page.width(), page.height() / 2);
                         }),
              1000);
}

TEST(Graph3DModel, BoxEdgesOfOneAndSeveralLines) {
    CGraph3D one;
    one.AddLine(Seq(20), Const(20, 3.0));
    one.SetAutoScale(1, 0);
    one.SetDisplayRange(1, 0, 10);
    one.referenceIndex = -1;
    QImage img = Draw3D(one, 0);
    // One line: only the front-left and front-bottom edges; the left one stands up to Y max.
    const QPoint c3 = one.ToPoint(0, 10, 0);
    EXPECT_EQ(PixelAt(img, c3.x(), c3.y() + 2), 0x808080u);
    EXPECT_EQ(CountColor(img, 0x808080, c3.x() + 2, 0, k3dW, c3.y() + 1), 0);

    CGraph3D two;
    two.AddLine(Seq(20, 5), Const(20, 3.0));  // no point on the back-left edge's column
    two.AddLine(Seq(20, 5), Const(20, 3.0));
    two.SetAutoScale(0, 0);
    two.SetDisplayRange(0, 0, 30);
    two.SetAutoScale(1, 0);
    two.SetDisplayRange(1, 0, 10);
    two.referenceIndex = -1;
    img = Draw3D(two, 0);
    // The back-left edge runs from the top back corner down to its floor corner.
    const QPoint c2 = two.ToPoint(0, 10, 1), c1 = two.ToPoint(0, 0, 1);
    EXPECT_EQ(PixelAt(img, c2.x(), (c2.y() + c1.y()) / 2), 0x808080u);
    EXPECT_EQ(PixelAt(img, c1.x(), c1.y() - 2), 0x808080u);
    EXPECT_EQ(CountColor(img, 0x808080, c2.x(), 0, c2.x() + 1, c2.y() - 2), 0);
}

// The back-left edge ends where the line standing at the back crosses its column: the first
// line added with order 0, the last with order 1.
TEST(Graph3DModel, BackLeftEdgeEndsAtTheBackLineInEitherOrder) {
    for (int order : {0, 1}) {
        SCOPED_TRACE("order " + std::to_string(order));
        CGraph3D g;
        g.AddLine(Seq(20), Const(20, 8.0));  // both lines start at X min, on the edge's column
        g.AddLine(Seq(20), Const(20, 2.0));
        g.SetAutoScale(1, 0);
        g.SetDisplayRange(1, 0, 10);
        g.referenceIndex = -1;
        const QImage img = Draw3D(g, order);
        const double backY = order == 0 ? 8.0 : 2.0;
        const QPoint c2 = g.ToPoint(0, 10, 1), end = g.ToPoint(0, backY, 1);
        const QPoint high = g.ToPoint(0, 8, 1), low = g.ToPoint(0, 2, 1);
        ASSERT_EQ(c2.x(), end.x());
        ASSERT_LT(high.y() + 4, low.y());
        // Drawn from the top back corner down to the back line's first point, and no further.
        EXPECT_EQ(PixelAt(img, c2.x(), (c2.y() + high.y()) / 2), 0x808080u);
        EXPECT_EQ(PixelAt(img, c2.x(), (high.y() + low.y()) / 2),
                  order == 1 ? 0x808080u : 0xFFFFFFu);
        EXPECT_EQ(CountColor(img, 0x808080, c2.x(), end.y() + 2, c2.x() + 1, low.y() + 30), 0);
    }
}

// Waterfalls of random lines as the views show them: many lines, points closer than a pixel
// column, values past the displayed range, with the track, a highlighted line and marks.
struct RandomWaterfallCase {
    int lines, points, width, height, order;
    bool clippedY;
};

// The track at a third of the points, the middle line highlighted and a mark on a third line.
void AddTrackHighlightAndMark(CGraph3D& g, int points, int lines) {
    g.referenceIndex = points / 3;
    g.highlightOn = 1;
    g.highlightIndex = lines / 2;
    g.AddMark(points / 2, lines / 3, 1, 0);
}

void FillRandomWaterfall(CGraph3D& g, const RandomWaterfallCase& c) {
    std::mt19937 random(static_cast<unsigned>(c.lines * 7919 + c.points));
    std::uniform_real_distribution<double> value(0.0, 1000.0);
    for (int l = 0; l < c.lines; ++l) {
        std::vector<double> y(static_cast<std::size_t>(c.points));
        for (double& v : y) v = value(random);
        g.AddLine(Seq(c.points), y);
    }
    if (c.clippedY) {
        g.SetAutoScale(1, 0);
        g.SetDisplayRange(1, 200, 700);
    }
    AddTrackHighlightAndMark(g, c.points, c.lines);
}

// The lines' pixels are written straight into a screen image; a painter that clips (or any
// device but a plain image) takes them as points. Both give the same picture.
TEST(Graph3DModel, RandomWaterfallsPaintTheSamePixelsIntoAnImageAsThroughThePainter) {
    const RandomWaterfallCase cases[] = {
        {3, 190, 600, 400, 0, false},    {40, 190, 900, 700, 1, false},
        {250, 2118, 900, 700, 0, false}, {200, 2118, 420, 300, 1, true},
        {120, 500, 1300, 900, 0, true},  {2, 5, 300, 200, 1, false},
    };
    for (const RandomWaterfallCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines of " + std::to_string(c.points) + " in " +
                     std::to_string(c.width) + "x" + std::to_string(c.height));
        CGraph3D g;
        FillRandomWaterfall(g, c);
        const QImage direct = Draw3D(g, c.order, false, nullptr, c.width, c.height);
        const QImage painted = Render(c.width, c.height, false, [&](CDC* dc) {
            dc->Painter()->setClipRect(QRect(0, 0, c.width, c.height));
            g.Draw(dc, 0, 0, c.width, c.height, c.order);
        });
        EXPECT_GT(CountColor(direct, 0xFF0000, 0, 0, c.width, c.height), c.width / 4);
        EXPECT_TRUE(direct == painted);
    }
}

// The shortcuts of the line drawing (segments passed over below the horizon of the lines in
// front, steep segments drawn as runs of rows and cut at that horizon, the vector paths of the
// projection) against stepping every segment pixel by pixel: the same picture on the screen,
// through a clipping painter and on the printer, for lines that are random values (spikes
// across the whole range), random walks (segments of a few pixels) or a few points far apart
// (segments across many columns), with values outside the displayed range, NaN and infinities.
struct ShortcutCase {
    int lines, points, width, height, order;
    // 0 random values, 1 random walk, 2 random values with NaN and infinities, 3 random values
    // with every other line rising far past the displayed range in its middle third, 4 steep
    // saw teeth (each row of a tooth drawn by one segment)
    int kind;
    bool clipped;  // X and Y display ranges inside the data
    int shift;     // the graph's area starts this far left of and above the image's corner
};

void FillShortcutCase(CGraph3D& g, const ShortcutCase& c) {
    std::mt19937 random(static_cast<unsigned>(c.lines * 131 + c.points * 17 + c.kind));
    std::uniform_real_distribution<double> value(0.0, 1000.0);
    std::normal_distribution<double> step(0.0, 4.0);
    std::uniform_int_distribution<int> pick(0, 199);
    const double special[] = {std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), 1.0e300, -1.0e300};
    for (int l = 0; l < c.lines; ++l) {
        std::vector<double> x = Seq(c.points);
        std::vector<double> y(static_cast<std::size_t>(c.points));
        double walk = value(random);
        for (std::size_t i = 0; i < y.size(); ++i) {
            walk += step(random);
            y[i] = c.kind == 1 ? walk : value(random);
            if (c.kind == 2 && pick(random) == 0) y[i] = special[pick(random) % 5];
            if (c.kind == 2 && pick(random) == 0) x[i] = special[pick(random) % 5];
            if (c.kind == 3 && l % 2 == 0 && i >= y.size() / 3 && i < y.size() * 2 / 3)
                y[i] = 5000.0 + value(random);
            if (c.kind == 4)
                y[i] = static_cast<double>((i * 37 + static_cast<std::size_t>(l) * 11) % 1000);
        }
        g.AddLine(x, y);
    }
    // Infinite data has no range of its own: the displayed ranges are set.
    if (c.clipped || c.kind >= 2) {
        g.SetAutoScale(0, 0);
        g.SetDisplayRange(0, c.points * 0.2, c.points * 0.9);
        g.SetAutoScale(1, 0);
        g.SetDisplayRange(1, 200, 700);
    }
    AddTrackHighlightAndMark(g, c.points, c.lines);
    g.AddMark(c.points - 1, c.lines - 1, 4, 0);
}

TEST(Graph3DModel, LineShortcutsDrawTheSamePixelsAsSteppingEverySegment) {
    const ShortcutCase cases[] = {
        {2, 5, 300, 200, 0, 0, false, 0},       {3, 5, 900, 700, 1, 0, true, 0},
        {12, 40, 600, 400, 0, 2, false, 0},     {40, 190, 900, 700, 1, 0, false, 0},
        {40, 190, 900, 700, 0, 1, true, 0},     {90, 700, 600, 400, 1, 2, true, 0},
        {250, 2118, 900, 700, 0, 0, false, 0},  {250, 2118, 900, 700, 1, 1, false, 0},
        {120, 2118, 1300, 900, 0, 1, true, 0},  {120, 2118, 300, 200, 0, 2, false, 0},
        {200, 60, 1300, 900, 1, 0, false, 0},   {8, 2118, 600, 400, 0, 0, true, 0},
        {60, 400, 600, 400, 0, 3, false, 0},    {60, 2118, 900, 700, 1, 3, false, 0},
        {100, 700, 900, 700, 0, 0, false, 450}, {40, 190, 900, 700, 1, 3, true, 300},
        {20, 700, 900, 700, 0, 4, false, 450},  {20, 700, 900, 700, 1, 4, false, 0},
    };
    const plat::VectorPath widest = plat::KernelPaths().back();
    for (const ShortcutCase& c : cases) {
        CGraph3D g;
        FillShortcutCase(g, c);
        for (const bool printing : {false, true}) {
            const auto draw = [&](bool clip) {
                return Render(c.width, c.height, printing, [&](CDC* dc) {
                    if (clip) dc->Painter()->setClipRect(QRect(0, 0, c.width, c.height));
                    g.Draw(dc, -c.shift, -c.shift, c.width - c.shift, c.height - c.shift, c.order);
                });
            };
            g.SetReferenceDrawing(true);
            const QImage reference = draw(printing);
            g.SetReferenceDrawing(false);
            // The screen's pixels go straight into the image unless the painter clips; the
            // vector paths change the projection only.
            struct Variant {
                bool clip;
                plat::VectorPath path;
            };
            const Variant variants[] = {
                {printing, plat::VectorPath::Sse2}, {printing, widest}, {true, widest}};
            for (const Variant& v : variants) {
                if (printing && &v == &variants[2]) break;  // the printer clips anyway
                SCOPED_TRACE(std::to_string(c.lines) + " lines of " + std::to_string(c.points) +
                             " (kind " + std::to_string(c.kind) + ") in " +
                             std::to_string(c.width) + "x" + std::to_string(c.height) +
                             " shifted " + std::to_string(c.shift) +
                             (printing ? ", printer"
                              : v.clip ? ", clipping painter"
                                       : ", screen") +
                             ", " + plat::VectorPathName(v.path));
                plat::LimitKernelPath(v.path);
                const QImage drawn = draw(v.clip);
                plat::LimitKernelPath(plat::VectorPath::Avx512);
                EXPECT_GT(CountColor(drawn, 0xFF0000, 0, 0, c.width, c.height), c.width / 8);
                EXPECT_TRUE(drawn == reference);
            }
        }
    }
}

// The runs found in integers hold, row for row, the columns that ColumnOf gives, from any first
// row to any last: segments of every direction, steepness and size up to the bound, among them
// those whose rows meet whole columns often (dy a multiple of dx, or a large common divisor) and
// those at the bound's corners, where ColumnOf's rounding errors are largest.
TEST(Graph3DModel, SteepRunsHoldTheColumnsOfColumnOf) {
    std::mt19937 rng(91);
    const auto pick = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    constexpr int kBound = SteepRuns::kBound;
    int segments = 0, wholeRows = 0;
    for (int n = 0; n < 60000; ++n) {
        QPoint a, b;
        const int kind = n % 6;
        const int reach = kind == 0 ? 8 : kind == 1 ? 64 : kind == 2 ? 600 : kBound;
        a = QPoint(pick(-reach, reach), pick(-reach, reach));
        if (kind == 3) a = QPoint(pick(0, 1) ? kBound : -kBound, pick(0, 1) ? kBound : -kBound);
        int dx = pick(1, kind == 0 ? 7 : 40);
        int dy = kind == 4   ? dx * pick(2, 30)
                 : kind == 5 ? dx * pick(2, 9) + pick(0, 1) * dx / 2
                             : pick(dx + 1, dx * 40);
        if (pick(0, 1)) dx = -dx;
        if (pick(0, 1)) dy = -dy;
        b = QPoint(std::clamp(a.x() + dx, -kBound, kBound),
                   std::clamp(a.y() + dy, -kBound, kBound));
        if (!SteepRuns::Applies(a, b)) continue;
        ++segments;
        const SegmentLine line(a, b);
        const int top = std::min(a.y(), b.y()), bottom = std::max(a.y(), b.y());
        const int first = pick(0, 2) == 0 ? pick(top, bottom) : top;
        const int last = pick(0, 2) == 0 ? pick(first, bottom) : bottom;
        SteepRuns runs(line, a, b, first);
        ASSERT_EQ(runs.Column(), line.ColumnOf(first))
            << a.x() << "," << a.y() << " " << b.x() << "," << b.y() << " from " << first;
        int column = runs.Column();
        for (int y = first; y <= last;) {
            int after = 0;
            const int end = runs.RunEnd(last, &after);
            ASSERT_GE(end, y);
            ASSERT_LE(end, last);
            for (int r = y; r <= end; ++r) {
                ASSERT_EQ(line.ColumnOf(r), column)
                    << a.x() << "," << a.y() << " " << b.x() << "," << b.y() << " row " << r;
            }
            ASSERT_EQ(after, end < last ? line.ColumnOf(end + 1) : column);
            if (end < last) {
                ASSERT_NE(after, column);
            }
            y = end + 1;
            column = after;
        }
        for (int r = top; r <= bottom; r += std::max(1, (bottom - top) / 50))
            if (static_cast<long long>(r - a.y()) * (b.x() - a.x()) % (b.y() - a.y()) == 0)
                ++wholeRows;
    }
    EXPECT_GT(segments, 40000);
    EXPECT_GT(wholeRows, segments);  // besides the ends, rows that meet whole columns were met
}

}  // namespace
