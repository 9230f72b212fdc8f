// The multi X, multi Y and multi line profile views on a document with three known frames: the
// lines and results of a build, the panel for the four calculation combinations, the overview,
// keys, the profile line bit, the setup dialog and the commands.
#include <QLabel>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "CmdTarget.h"
#include "DialogService.h"
#include "GraphWnd3D.h"
#include "LevelMap.h"
#include "Meas3DGraphHrzView.h"
#include "Meas3DGraphView.h"
#include "Meas3DGraphVrtView.h"
#include "Meas2DGraphView.h"
#include "Meas2DImageView.h"
#include "SpreadSheetView.h"
#include "Simple2DImage.h"
#include "ViewCommands.h"
#include "ViewPrint.h"
#include "VornDevice.h"
#include "frames_fixture.h"
#include "page_flags.h"
#include "view_fixture.h"

namespace {

// Frame f's pixel (x, y) = 10x + y + 100f, on 12 bits with the high nibble to be masked away.
std::uint16_t MaskedPattern(int f, int x, int y) {
    // The largest value, 10 * 23 + 3 + 200 = 433, stays below bit 12, so the OR leaves the pattern
    // whole. The results expected below carry no trace of 0xF000, which proves that the views read
    // 12 bits.
    return static_cast<std::uint16_t>(0xF000 | (10 * x + y + 100 * f));
}

// Keeps one open view at a time on the base fixture's document. A test first puts the document
// into the state it needs, then calls Open, and reads the view back through the helpers here.
class WaterfallTest : public ViewTest {
protected:
    // Every expected number in this suite derives from these settings, so a change here moves
    // results in most of the tests below.
    void SetUp() override {
        m_doc.SetFormat(24, 4, 12, 2);
        StoreFrames(m_doc, 3, MaskedPattern);
        for (int type : {GRAPH_MULTI_X, GRAPH_MULTI_Y, GRAPH_MULTI_LINE}) {
            // Puts pixel i at 100 + 0.5 * i: pixel 2 stands at 101.0 and pixel 5 at 102.5. The
            // value scale is left at factor 1, so results read as raw pixel values.
            m_doc.SetXAxisScale(type, 1, 100.0, 0.0, 0.5, "nm", 0);
            m_doc.SetYAxisScale(type, 0, 1.0, "ADU", 0);
        }
        // The edges belong to the ROI: x 2..5 gives 4 points and y 0..3 all 4 rows. The cursor
        // pixel (3, 1) lies inside it and holds 31, 131 and 231 in the three frames.
        m_doc.SetROI(DocRect{2, 0, 5, 3}, 0);
        m_doc.SetCursorX(3, 0);
        m_doc.SetCursorY(1, 0);
    }
    // Ends the view while the document, the application services and the test dialogs of the base
    // fixture are still in place.
    void TearDown() override { m_view.reset(); }

    template <class View>
    View* Open() {
        // The fixture owns the view and the returned pointer is just for calls on its own type.
        // Resetting m_view first destroys a view opened earlier in the same test, so loops may
        // call Open again. The initial update builds the first lines, hence document settings are
        // made before this call or followed by an update.
        auto* view = new View;
        m_view.reset(view);
        m_doc.AddView(view);
        view->OnInitialUpdate();
        return view;
    }
    std::string Text(int id) { return m_view->GetFieldText(id); }
    bool Shown(int id) {
        // The form's children are named by their numeric ids. isHidden tells whether the field
        // itself was hidden, whereas isVisible would be false for all fields as long as the window
        // is not on screen. An unknown id fails the test and counts as not shown.
        auto* w = m_view->Form()->findChild<QWidget*>(QString::number(id));
        EXPECT_NE(w, nullptr) << id;
        return w != nullptr && !w->isHidden();
    }
    CGraph3D* Graph() { return m_view->GetGraph(); }
    // Returns a copy, so that the values can be kept across a rebuild of the graph. A missing line
    // fails the test and gives an empty vector instead of reading through null.
    std::vector<double> LineX(int line) {
        const CGraph3DValues* x = nullptr;
        const CGraph3DValues* y = nullptr;
        EXPECT_EQ(Graph()->GetLine(line, &x, &y), 1);
        return x != nullptr ? std::vector<double>(x->begin(), x->end()) : std::vector<double>();
    }
    // Lets the view set the state of a command as it would for a menu. A view that does not handle
    // the id fails the test here, before the caller looks at m_checked.
    CCmdUI Update(int id) {
        CCmdUI ui(id);
        EXPECT_TRUE(m_view->OnUpdateCmdMsg(ui));
        return ui;
    }

    // Declared in the derived fixture, so even without TearDown it would be destroyed before the
    // document in the base.
    std::unique_ptr<CWaterfallView> m_view;
};

// Every view paints every pixel of its area, though neither the view nor its viewport paints a
// background: rendered over a colour no view uses, larger and smaller than its form (the scroll
// bars and their corner shown), nothing of that colour is left.
TEST_F(WaterfallTest, EveryViewKindPaintsEveryPixelOfItsArea) {
    struct Kind {
        const char* name;
        int scanningMode;
        std::function<CMeasFormView*()> make;
    };
    // The scanning mode beside each factory is put into the settings before the view is made. The
    // line views run with mode 1, the image views with mode 2.
    const Kind kinds[] = {
        {"image", 2, [] { return new CMeas2DImageView; }},
        {"multi X", 2, [] { return new CMeas3DGraphHrzView; }},
        {"multi Y", 2, [] { return new CMeas3DGraphVrtView; }},
        {"single line", 1, [] { return new CMeas2DGraphView; }},
        {"multi line", 1, [] { return new CMeas3DGraphView; }},
        {"spreadsheet", 2, [] { return new CSpreadSheetView; }},
    };
    // Format_RGB32 stores 8 bits per channel, so the colour reads back exactly and an untouched
    // pixel compares equal.
    const QColor unused(1, 2, 3);
    for (const Kind& kind : kinds) {
        m_app.settings.scanningMode = kind.scanningMode;
        std::unique_ptr<CMeasFormView> view(kind.make());
        m_doc.AddView(view.get());
        view->OnInitialUpdate();
        for (const QSize size : {QSize(1100, 900), QSize(200, 150)}) {
            SCOPED_TRACE(std::string(kind.name) + " at " + std::to_string(size.width()) + "x" +
                         std::to_string(size.height()));
            view->resize(size);
            QImage image(size, QImage::Format_RGB32);
            image.fill(unused);
            view->render(&image);
            // The pixels are counted and checked once, since a check per pixel could report up to
            // 1100 * 900 = 990000 failures for one view.
            int left = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixelColor(x, y) == unused) ++left;
            EXPECT_EQ(left, 0);
        }
        // The view is destroyed at the end of this pass, while the document goes on to the next
        // one, so it is taken off the document first.
        m_doc.RemoveView(view.get());
    }
    m_app.settings.scanningMode = 2;
}

// ---------------------------------------------------------------------------- building lines

struct KindCase {
    // One row per view kind: the same fixture data seen along x and along y, with the results
    // worked out by hand.
    const char* name;
    int viewId;
    // The shown line within the ROI and the cursor pixel across the three frames.
    double lineMax, lineMin, lineMaxPos, lineMinPos, lineAverage, lineStdDev;
    double pixelMax, pixelMin;
    // COLORREF holds the bytes as 0xBBGGRR, so 0xFF0000 is blue and 0x0000FF red. The two views
    // use the same pair with the roles swapped.
    COLORREF lineColor, traceColor;
    int referenceIndex;  // the cursor pixel less the first point
    int points;          // per line
};

class WaterfallKindTest : public WaterfallTest, public ::testing::WithParamInterface<KindCase> {};

// Checks a whole build at once: the number of lines and points, the figures of the shown line, the
// cursor pixel's figures across the frames, and what the graph was told to highlight.
TEST_P(WaterfallKindTest, BuildsOneLinePerFrameWithTheResults) {
    const KindCase& k = GetParam();
    if (k.viewId == VIEWID_MULTI_X) Open<CMeas3DGraphHrzView>();
    else Open<CMeas3DGraphVrtView>();
    ASSERT_EQ(Graph()->GetLineCount(), 3);
    EXPECT_EQ(LineX(0).size(), static_cast<std::size_t>(k.points));
    const tagWATERFALL_RESULTS& r = m_view->GetResults();
    EXPECT_EQ(r.valid, 1);
    EXPECT_DOUBLE_EQ(r.lineMaxValue, k.lineMax);
    EXPECT_DOUBLE_EQ(r.lineMinValue, k.lineMin);
    // Positions are in axis units, not pixels: for multi X the maximum at x 5 is 100 + 5 * 0.5 =
    // 102.5 and the minimum at x 2 is 101.0. For multi Y the ends are y 3 at 101.5 and y 0 at
    // 100.0.
    EXPECT_DOUBLE_EQ(r.lineMaxPos, k.lineMaxPos);
    EXPECT_DOUBLE_EQ(r.lineMinPos, k.lineMinPos);
    EXPECT_DOUBLE_EQ(r.lineAverage, k.lineAverage);
    // Sample deviation, divided by n - 1. For 21 31 41 51 the mean is 36, the squares add up to
    // 500, and sqrt(500 / 3) = 12.9099. The root is why this one is compared with a tolerance.
    EXPECT_NEAR(r.lineStdDev, k.lineStdDev, 1e-9);
    EXPECT_DOUBLE_EQ(r.pixelMaxValue, k.pixelMax);
    EXPECT_DOUBLE_EQ(r.pixelMinValue, k.pixelMin);
    // Result frames count from 1, while line indices in the graph count from 0. Each frame adds
    // 100 to the pixel, so the last of the three holds the maximum and the first the minimum.
    EXPECT_EQ(r.pixelMaxFrame, 3);
    EXPECT_EQ(r.pixelMinFrame, 1);
    EXPECT_DOUBLE_EQ(r.pixelAverage, k.pixelMin + 100.0);
    EXPECT_DOUBLE_EQ(r.pixelStdDev, 100.0);  // sample deviation of v, v + 100, v + 200
    EXPECT_EQ(Graph()->highlightIndex, 0);
    // An index into the line's points, not a pixel number: cursor x 3 less the ROI's left edge 2
    // gives 1, and cursor y 1 less the top edge 0 gives 1 as well.
    EXPECT_EQ(Graph()->referenceIndex, k.referenceIndex);
    EXPECT_EQ(Graph()->lineColor, k.lineColor);
    EXPECT_EQ(Graph()->referenceColor, k.traceColor);
    EXPECT_EQ(Graph()->GetMarkColor(), 0xFF00FFu);
    EXPECT_EQ(Graph()->titleShown, 1);
    // The title names the coordinate that stays fixed. A multi X line runs along x at the cursor's
    // row 1, and a multi Y line runs along y at the cursor's column 3.
    EXPECT_EQ(Graph()->GetTitle(), k.viewId == VIEWID_MULTI_X ? "Y Line = 1" : "X Line = 3");
}

INSTANTIATE_TEST_SUITE_P(Kinds, WaterfallKindTest,
                         ::testing::Values(
                             // Row 1 over x 2..5: 21 31 41 51; the pixel x 3: 31 131 231.
                             KindCase{"MultiX", VIEWID_MULTI_X, 51, 21, 102.5, 101.0, 36.0,
                                      12.909944487358056, 231, 31, 0xFF0000, 0x0000FF, 1, 4},
                             // Column 3 over y 0..3: 30 31 32 33; the pixel y 1: 31 131 231.
                             KindCase{"MultiY", VIEWID_MULTI_Y, 33, 30, 101.5, 100.0, 31.5,
                                      1.2909944487358056, 231, 31, 0x0000FF, 0xFF0000, 1, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// With one frame the sample deviation would divide by n - 1 = 0, so 0 is the required result.
// Equal values check that a later tie does not replace the point or frame found first.
TEST_F(WaterfallTest, OneFrameAndEqualValuesKeepTheFirstPointAndFrame) {
    StoreFrames(m_doc, 1, [](int, int, int) { return std::uint16_t{7}; });
    Open<CMeas3DGraphHrzView>();
    const tagWATERFALL_RESULTS& r = m_view->GetResults();
    // An index in the full row, not in the ROI's points: the ROI starts at x 2, so its first point
    // reports 2 and not 0.
    EXPECT_EQ(r.lineMaxIndex, 2);  // the ROI's first point
    EXPECT_EQ(r.lineMinIndex, 2);
    EXPECT_DOUBLE_EQ(r.lineStdDev, 0.0);
    EXPECT_EQ(r.pixelMaxFrame, 1);
    EXPECT_EQ(r.pixelMinFrame, 1);
    EXPECT_DOUBLE_EQ(r.pixelStdDev, 0.0);

    // The same equal values over three frames, reached by an update of the open view rather than
    // by a new one.
    StoreFrames(m_doc, 3, [](int, int, int) { return std::uint16_t{7}; });
    m_doc.UpdateViews(HINT_NEW_FRAMES);
    EXPECT_EQ(m_view->GetResults().pixelMaxFrame, 1);  // ties keep the earliest frame
    EXPECT_EQ(m_view->GetResults().pixelMinFrame, 1);
}

// Switching the ROI portion off must widen the line to the full row without shifting any point.
// Pixel 10 stands at 105.0 because positions count from pixel 0 and not from the ROI's edge.
TEST_F(WaterfallTest, RoiPortionChoosesThePointsButNotTheirPositions) {
    m_doc.SetROI(DocRect{10, 0, 19, 3}, 0);
    auto* view = Open<CMeas3DGraphHrzView>();
    std::vector<double> x = LineX(0);
    ASSERT_EQ(x.size(), 10u);
    EXPECT_DOUBLE_EQ(x.front(), 10 * 0.5 + 100.0);
    EXPECT_DOUBLE_EQ(x.back(), 19 * 0.5 + 100.0);
    EXPECT_EQ(Update(IDV_GRAPH_ROI_PORTION).m_checked, 1);

    // The command rebuilds the lines itself, since the graph is read right afterwards with no
    // update call. With 24 points the line starts at pixel 0, so the cursor at x 3 becomes point
    // 3.
    ASSERT_TRUE(view->OnCmdMsg(IDV_GRAPH_ROI_PORTION));
    EXPECT_EQ(view->GetRoiPortion(), 0);
    EXPECT_EQ(Update(IDV_GRAPH_ROI_PORTION).m_checked, 0);
    x = LineX(2);
    ASSERT_EQ(x.size(), 24u);
    EXPECT_DOUBLE_EQ(x.front(), 100.0);
    EXPECT_EQ(Graph()->referenceIndex, 3);
}

// Here the cursor at x 9 lies outside the ROI's 2..5, so there is no pixel to follow across the
// frames. The results are still valid, with zeros and a count of 0, unlike a missing frame, which
// shows dashes.
TEST_F(WaterfallTest, CursorOutsideThePortionGivesZerosAndNoPixelMarks) {
    // The second argument picks the marks, 0 for the shown line and 1 for the cursor pixel. Both
    // pairs are switched on, so the two marks found below show that the pixel's were left out.
    m_doc.SetGraphMarks(GRAPH_MULTI_X, 0, 1, 1, 0);
    m_doc.SetGraphMarks(GRAPH_MULTI_X, 1, 1, 1, 0);
    // With the line calculation off and the pixel calculation on, the pixel moves into block 1, so
    // fields 1363 and 1324 show the pixel's maximum and its frame.
    m_doc.SetGraphCalculation(GRAPH_MULTI_X, 0, 1, 0);
    m_doc.SetCursorX(9, 0);
    Open<CMeas3DGraphHrzView>();
    const tagWATERFALL_RESULTS& r = m_view->GetResults();
    EXPECT_EQ(r.pixelCount, 0);
    EXPECT_EQ(r.pixelMaxFrame, 0);
    EXPECT_DOUBLE_EQ(r.pixelAverage, 0.0);
    EXPECT_EQ(Graph()->GetMarkCount(), 2);  // the line's marks only
    // 9 - 2 = 7 is passed on as it is, although the lines have points 0..3.
    EXPECT_EQ(Graph()->referenceIndex, 7);  // past the 4 points: no trace
    EXPECT_EQ(Text(1363), "     0");        // numbers, not dashes
    EXPECT_EQ(Text(1324), "   0");
}

// The line's two marks come first and the pixel's two after them, in each pair the maximum before
// the minimum. Tests that count or index marks depend on this order.
TEST_F(WaterfallTest, MarksOnTheShownLineAndOnTheCursorPixel) {
    m_doc.SetGraphMarks(GRAPH_MULTI_Y, 0, 1, 1, 0);
    m_doc.SetGraphMarks(GRAPH_MULTI_Y, 1, 1, 1, 0);
    m_doc.SetFramePosition(1, 0);
    Open<CMeas3DGraphVrtView>();
    ASSERT_EQ(Graph()->GetMarkCount(), 4);
    struct Expect {
        int point, line, shape;
        COLORREF fill;
    };
    // Column 3 of frame 1 over y 0..3: maximum at y 3, minimum at y 0; pixel y 1: frames 3, 1.
    const Expect expect[] = {
        {3, 1, 4, 0xFF00FF}, {0, 1, 1, 0xFF00FF}, {1, 2, 4, 0xFF0000}, {1, 0, 1, 0xFF0000}};
    for (int i = 0; i < 4; ++i) {
        const CGraph3DMark* m = Graph()->GetMark(i);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->pointIndex, expect[i].point) << i;
        EXPECT_EQ(m->lineIndex, expect[i].line) << i;
        EXPECT_EQ(m->shape, expect[i].shape) << i;
        EXPECT_EQ(m->fill, expect[i].fill) << i;
        EXPECT_EQ(m->outline, 0u) << i;
    }
    EXPECT_EQ(Graph()->highlightIndex, 1);
}

// Scale type 2 gives the positions of both ends, 3.0 and 7.0, in place of a step. One point leaves
// n - 1 = 0 steps between them, so the point has to land on the first end instead of becoming a
// division by zero.
TEST_F(WaterfallTest, SinglePointLineTakesTheRatioFromBothEnds) {
    m_doc.SetFormat(1, 4, 12, 2);
    StoreFrames(m_doc, 2, MaskedPattern);
    m_doc.SetXAxisScale(GRAPH_MULTI_X, 2, 3.0, 7.0, 0.0, "nm", 0);
    Open<CMeas3DGraphHrzView>();
    ASSERT_EQ(LineX(0).size(), 1u);
    EXPECT_DOUBLE_EQ(LineX(0)[0], 3.0);
    EXPECT_DOUBLE_EQ(m_view->GetResults().lineMaxPos, 3.0);
}

// The position has to be set while three frames are stored, because the setter refuses one past
// the stored frames. Exchanging the store for two frames then leaves position 2 without a frame.
TEST_F(WaterfallTest, FramePositionPastTheFramesShowsDashes) {
    m_doc.SetFramePosition(2, 0);
    StoreFrames(m_doc, 2, MaskedPattern);
    Open<CMeas3DGraphHrzView>();
    // The lines of the stored frames are still drawn. What fails is the statistics, as there is no
    // shown line to take them from.
    EXPECT_EQ(Graph()->GetLineCount(), 2);
    EXPECT_EQ(m_view->IsStatisticsValid(), 0);
    EXPECT_EQ(m_view->GetResults().lineCount, 0);
    EXPECT_EQ(Text(1320), "------.-");
    EXPECT_EQ(Text(1363), "------");
    EXPECT_EQ(Text(1326), "------.--");
    // The unit comes from the axis scale and not from the frame, so it stays while the numbers
    // turn to dashes.
    EXPECT_EQ(Text(1365), "ADU");

    m_app.settings.averagingFlag = 1;  // averaging shows numbers again
    m_doc.UpdateViews(HINT_NEW_FRAMES);
    EXPECT_EQ(m_view->IsStatisticsValid(), 1);
}

// Taking the store away empties the graph and blanks the panel. The marks stay in the graph, and
// the small frame picture keeps its size with all pixels 0.
TEST_F(WaterfallTest, EmptySlotDrawsNothingAndKeepsTheMarks) {
    m_doc.SetGraphMarks(GRAPH_MULTI_X, 0, 1, 1, 0);
    Open<CMeas3DGraphHrzView>();
    ASSERT_EQ(Graph()->GetMarkCount(), 2);
    m_doc.ReplaceStore(0, nullptr);
    m_doc.UpdateViews(HINT_NEW_FRAMES);
    EXPECT_EQ(Graph()->GetLineCount(), 0);
    EXPECT_EQ(Graph()->GetMarkCount(), 2);
    EXPECT_EQ(Text(1363), "------");
    auto* view = static_cast<CMeas3DGraphXYView*>(m_view.get());
    // Starts at -1 so that a call that fills in nothing cannot pass for a size.
    int size[2] = {-1, -1};
    view->GetOverview()->GetImageSize(size);
    ASSERT_EQ(size[0], 24);
    const std::uint8_t* rows = view->GetOverview()->GetBits();
    ASSERT_NE(rows, nullptr);
    for (int i = 0; i < 24 * 4; ++i) ASSERT_EQ(rows[i], 0) << i;
}

// Lines whose points together pass the graph's budget keep each chunk's extremes and the
// cursor point exactly; a frame that the store does not hold is an empty line that counts in
// no result. Cases: lines kept whole, reduced with the cursor inside, reduced without it.
TEST(WaterfallBuildTest, WideLinesKeepTheirExtremesAndTheCursorAndUnheldFramesCostNothing) {
    // The first case holds 10 * 300 = 3000 points and stays whole. The other two hold 1000 * 4096
    // = 4096000 and must be reduced. In the last one c is 5000, past the 4096 points of a line.
    struct Case {
        int n, frames, c;
        bool whole;
    };
    for (const Case& k :
         {Case{300, 20, 17, true}, Case{4096, 2000, 1234, false}, Case{4096, 2000, 5000, false}}) {
        SCOPED_TRACE(k.n);
        // Odd frames are not held; frame f's point i is a saw with a spike, so that every
        // chunk's extremes differ from its ends.
        const auto value = [](int f, int i) {
            // The saw stays below 1000, so the single point at 2500 is the line's maximum: for f 0
            // it is 92500 % 1000 + 3000 = 3500. A reduction that simply took points at a fixed
            // distance would lose it. Lines of 300 points do not reach the spike.
            return static_cast<std::uint16_t>((i * 37 + f * 11) % 1000 + (i == 2500 ? 3000 : 0));
        };
        tagWATERFALL_SOURCE s;
        s.n = k.n;
        s.frames = k.frames;
        // Matches the extractor below, which delivers the even frames. The frame counts in the
        // cases are even, so half of them is exact.
        s.held = k.frames / 2;
        s.bufferSize = static_cast<std::size_t>(k.n);
        s.first = 0;
        s.last = k.n - 1;
        s.p = 4;
        s.c = k.c;
        // Returns 0 and leaves the buffer alone for a frame that is not held. The lambda refers to
        // k and value by reference, so the source must not be used beyond this pass of the loop.
        s.extract = [&](std::uint16_t* buffer, int f, int) {
            if (f % 2 != 0) return 0;
            for (int i = 0; i < k.n; ++i) buffer[i] = value(f, i);
            return 1;
        };
        CGraph3D graph;
        tagWATERFALL_RESULTS r;
        ASSERT_EQ(BuildWaterfallLines(graph, s, &r), 1);
        // Unheld frames count here too, which keeps a line's index equal to its frame's index.
        ASSERT_EQ(graph.GetLineCount(), k.frames);
        std::size_t points = 0;
        std::vector<std::pair<const double*, std::size_t>> arrays;  // the held lines' own
        const double* lastX = nullptr;
        for (int f = 0; f < k.frames; ++f) {
            const CGraph3DValues* x = nullptr;
            const CGraph3DValues* y = nullptr;
            ASSERT_EQ(graph.GetLine(f, &x, &y), 1);
            if (f % 2 != 0) {
                ASSERT_TRUE(y->empty()) << f;
                continue;
            }
            points += y->size();
            // Whole lines share one array of x values, and it is noted once. Listed again for each
            // line it would break the check for adjacent arrays further down, where two entries
            // would start at the same address.
            if (x->data() != lastX) arrays.emplace_back(x->data(), x->size());
            lastX = x->data();
            arrays.emplace_back(y->data(), y->size());
            if (k.whole) {
                ASSERT_EQ(y->size(), static_cast<std::size_t>(k.n));
            }
            // The extremes of every kept line are the line's own.
            double lo = 1e9, hi = -1e9;
            // The extremes are taken from the source values over all n points, not from the points
            // that were kept, so the two checks below really test the reduction.
            for (int i = 0; i < k.n; ++i) {
                lo = std::min<double>(lo, value(f, i));
                hi = std::max<double>(hi, value(f, i));
            }
            EXPECT_EQ(*std::min_element(y->begin(), y->end()), lo) << f;
            EXPECT_EQ(*std::max_element(y->begin(), y->end()), hi) << f;
            // The points stay in their order along the line.
            EXPECT_TRUE(std::is_sorted(x->begin(), x->end())) << f;
            if (k.c < k.n) {
                // cursorPoint indexes the kept points, which in a reduced line differs from the
                // pixel number k.c. One index is used for all lines, so the cursor point must sit
                // at the same place in each of them.
                EXPECT_EQ((*y)[static_cast<std::size_t>(r.cursorPoint)], value(f, k.c)) << f;
                EXPECT_EQ((*x)[static_cast<std::size_t>(r.cursorPoint)], k.c) << f;
            }
        }
        if (!k.whole) {
            // The limit applies to all lines together and allows one point per frame on top of the
            // budget, so at most 2000 more in these cases.
            EXPECT_LE(points, kWaterfallPoints + static_cast<std::size_t>(k.frames));
        }
        // The held lines' values lie one after the other in one block mapped for huge pages,
        // the x values of whole lines once: the block was sized for all of them.
        std::sort(arrays.begin(), arrays.end());
        // Sorted by address, each array must begin exactly where the one before it ends. A gap
        // would mean separate blocks or unused room between the lines.
        for (std::size_t i = 1; i < arrays.size(); ++i)
            ASSERT_EQ(arrays[i].first, arrays[i - 1].first + arrays[i - 1].second) << i;
        // Checked just where the kernel has huge pages to offer, so that the test also passes on a
        // machine without them. The flag hg is Linux's mark on a mapping that was advised for huge
        // pages.
        if (KernelOffersHugePages()) {
            EXPECT_TRUE(HasMappingFlag(arrays.front().first, "hg"));
        }
        // The shown line's figures come from its whole points; its marks sit on them.
        const CGraph3DValues* x = nullptr;
        const CGraph3DValues* y = nullptr;
        ASSERT_EQ(graph.GetLine(s.p, &x, &y), 1);
        EXPECT_EQ((*y)[static_cast<std::size_t>(r.lineMaxPoint)], r.lineMaxValue);
        EXPECT_EQ((*x)[static_cast<std::size_t>(r.lineMaxPoint)], r.lineMaxIndex);
        EXPECT_EQ((*y)[static_cast<std::size_t>(r.lineMinPoint)], r.lineMinValue);
        EXPECT_EQ((*x)[static_cast<std::size_t>(r.lineMinPoint)], r.lineMinIndex);
        // Counts the points the figures were computed from, 4096 in the wide cases, however few of
        // them the graph kept.
        EXPECT_EQ(r.lineCount, k.n);
        // The cursor pixel across the held frames only.
        if (k.c < k.n) {
            EXPECT_EQ(r.pixelCount, k.frames / 2);
            EXPECT_EQ(r.pixelMaxFrame % 2, 1);  // frames counted from 1: held frames are odd
            EXPECT_EQ(r.pixelMinFrame % 2, 1);
        } else {
            EXPECT_EQ(r.pixelCount, 0);
        }
    }
}

// ---------------------------------------------------------------------------------- the panel

struct PanelCase {
    // The two calculation flags, followed by what the panel has to show for them. Block 1 holds
    // the line if it is calculated and otherwise the pixel, and block 2 is needed when both are.
    int line, pixel;
    const char* title1;
    bool block2;
    bool coordinate1, frame1;
    const char* value1;  // block 1's maximum value
    const char* xOpen1;
};

class WaterfallPanelTest : public WaterfallTest, public ::testing::WithParamInterface<PanelCase> {};

// The view is opened before the calculation is set, so this tests the change of a live panel. That
// matters for the case with neither flag, where block 1 must keep the content it already had.
TEST_P(WaterfallPanelTest, MultiXPanelFollowsTheCalculations) {
    const PanelCase& k = GetParam();
    Open<CMeas3DGraphHrzView>();
    m_doc.SetGraphCalculation(GRAPH_MULTI_X, k.line, k.pixel, 1);
    EXPECT_EQ(Text(1414), k.title1);
    EXPECT_EQ(Shown(1416), k.block2);
    EXPECT_EQ(Shown(1393), k.block2);
    EXPECT_FALSE(Shown(1370));  // block 2's coordinates stay hidden
    EXPECT_FALSE(Shown(1322));  // the other view's coordinate fields
    EXPECT_FALSE(Shown(1371));
    EXPECT_EQ(Shown(1320), k.coordinate1);
    EXPECT_EQ(Shown(1324), k.frame1);
    EXPECT_EQ(Shown(1334), k.frame1);
    EXPECT_EQ(Text(1363), k.value1);
    EXPECT_EQ(Text(1330), k.xOpen1);
    EXPECT_EQ(Text(1332), ",");
    QWidget* graph = m_view->GetGraphWnd();
    auto* minimum2 = m_view->Form()->findChild<QWidget*>("1367");
    auto* title2 = m_view->Form()->findChild<QWidget*>("1416");
    // The graph takes up the room of an unused block: with one block it starts where block 2's
    // title stands, with two it starts right below block 2's last row.
    EXPECT_EQ(graph->y(), k.block2 ? minimum2->y() + minimum2->height() : title2->y());
    if (k.block2) {
        // Block 2 shows the cursor pixel x 3 across the frames: the maximum 231 in frame 3 and the
        // deviation 100.00 of 31, 131 and 231.
        EXPECT_EQ(Text(1416), "Single Pixel ( Pixel Position : 3 )");
        EXPECT_EQ(Text(1393), "   231");
        EXPECT_EQ(Text(1374), "   3");
        EXPECT_EQ(Text(1384), "   100.00");
        EXPECT_EQ(Text(1372), "[");
    }
}

INSTANTIATE_TEST_SUITE_P(Calculations, WaterfallPanelTest,
                         ::testing::Values(PanelCase{1, 0, "Single Line ( Frame Position : 1 )",
                                                     false, true, false, "    51", "[ x:"},
                                           PanelCase{0, 1, "Single Pixel ( Pixel Position : 3 )",
                                                     false, false, true, "   231", "["},
                                           PanelCase{1, 1, "Single Line ( Frame Position : 1 )",
                                                     true, true, false, "    51", "[ x:"},
                                           // Neither: block 1 keeps what the initial update showed.
                                           PanelCase{0, 0, "Single Line ( Frame Position : 1 )",
                                                     false, true, false, "    51", "[ x:"}));

// The factor 2.0 shows in the texts: the line's maximum 33 becomes 66.00 and the pixel's 231
// becomes 462.00. Scaled values get two decimals, while the unscaled ones in the multi X panel are
// printed as integers.
TEST_F(WaterfallTest, MultiYPanelUsesItsYFieldsAndLabels) {
    m_doc.SetYAxisScale(GRAPH_MULTI_Y, 1, 2.0, "mV", 0);
    Open<CMeas3DGraphVrtView>();
    EXPECT_TRUE(Shown(1322));
    EXPECT_FALSE(Shown(1320));
    EXPECT_EQ(Text(1322), "   101.5");  // the maximum at y 3
    EXPECT_EQ(Text(1363), "    66.00");
    EXPECT_EQ(Text(1330), "[");
    EXPECT_EQ(Text(1332), ", y:");
    EXPECT_EQ(Text(1365), "mV");
    // Block 1 changes from the line to the pixel, so its label changes with it: a pixel's maximum
    // has a frame but no y coordinate, and the separator falls back to a plain comma.
    m_doc.SetGraphCalculation(GRAPH_MULTI_Y, 0, 1, 1);
    EXPECT_EQ(Text(1332), ",");
    EXPECT_EQ(Text(1414), "Single Pixel ( Pixel Position : 1 )");
    EXPECT_EQ(Text(1363), "   462.00");
}

// The panel reads as a table in both views: within a row every shown text keeps a gap from the
// next, and the texts of one column stand at one x on every row, whatever the labels' lengths
// ("Standard deviation" against "Average").
TEST_F(WaterfallTest, PanelRowsKeepGapsAndShareTheirColumns) {
    // The horizontal pixels that a text really covers, both ends included. Widget rectangles would
    // not do, since a label may be wider or narrower than its text.
    struct Extent {
        int id, left, right;
    };
    auto extentOf = [this](int id) {
        auto* label = m_view->Form()->findChild<QLabel*>(QString::number(id));
        const int advance = QFontMetrics(label->font()).horizontalAdvance(label->text());
        const QRect r = label->contentsRect().translated(label->pos());
        // A right-aligned text is measured back from the right edge: with r.right() at 99 and an
        // advance of 30 it covers 70..99. Other texts are measured forward from the left edge.
        return (label->alignment() & Qt::AlignRight)
                   ? Extent{id, r.right() + 1 - advance, r.right()}
                   : Extent{id, r.left(), r.left() + advance - 1};
    };
    auto x = [this](int id) {
        return m_view->Form()->findChild<QWidget*>(QString::number(id))->x();
    };
    for (int kind : {VIEWID_MULTI_X, VIEWID_MULTI_Y}) {
        for (const auto& [line, pixel] : {std::pair{1, 0}, {0, 1}, {1, 1}}) {
            SCOPED_TRACE(testing::Message() << kind << " L " << line << " P " << pixel);
            const int type = kind == VIEWID_MULTI_X ? GRAPH_MULTI_X : GRAPH_MULTI_Y;
            // Set before Open, so that each pass checks the layout of a freshly made panel. Open
            // destroys the view of the pass before.
            m_doc.SetGraphCalculation(type, line, pixel, 0);
            if (kind == VIEWID_MULTI_X) Open<CMeas3DGraphHrzView>();
            else Open<CMeas3DGraphVrtView>();
            for (const tagPANEL_BLOCK_IDS& block : kPanelBlocks) {
                if (!Shown(block.title)) continue;
                // One visual row joins a row of the left group with one of the right: the maximum
                // stands beside the standard deviation and the minimum beside the average.
                for (const auto& [row, side] :
                     {std::pair{&block.max, &block.sd}, std::pair{&block.min, &block.ave}}) {
                    std::vector<Extent> texts;
                    for (int id : {row->label, row->xOpen, row->x, row->ySep, row->y, row->zSep,
                                   row->value, row->unit, row->fSep, row->frame, row->close,
                                   side->label, side->open, side->value, side->unit, side->close})
                        if (Shown(id)) texts.push_back(extentOf(id));
                    // Sorting by the left end gives the reading order on screen, so an overlap
                    // shows between neighbours even if a text stands out of its intended order.
                    std::sort(texts.begin(), texts.end(),
                              [](const Extent& a, const Extent& b) { return a.left < b.left; });
                    // Both ends are inclusive, so a difference of 3 leaves two empty pixels: a
                    // text ending at 99 and the next starting at 102 have 100 and 101 between
                    // them.
                    for (std::size_t i = 1; i < texts.size(); ++i)
                        EXPECT_GE(texts[i].left - texts[i - 1].right, 3)
                            << texts[i - 1].id << " then " << texts[i].id;
                }
            }
            // Every row's column against the first row's.
            const tagPANEL_BLOCK_IDS& b1 = kPanelBlocks[0];
            // Hidden blocks are compared as well: their fields have positions too, and the columns
            // must agree before a block is shown.
            for (const tagPANEL_BLOCK_IDS& block : kPanelBlocks) {
                for (const auto* row : {&block.max, &block.min}) {
                    EXPECT_EQ(x(row->xOpen), x(b1.max.xOpen));
                    EXPECT_EQ(x(row->unit), x(b1.max.unit));
                    EXPECT_EQ(x(row->close), x(b1.max.close));
                }
                for (const auto* side : {&block.sd, &block.ave}) {
                    EXPECT_EQ(x(side->label), x(b1.sd.label));
                    EXPECT_EQ(x(side->open), x(b1.sd.open));
                    EXPECT_EQ(x(side->value), x(b1.sd.value));
                    EXPECT_EQ(x(side->unit), x(b1.sd.unit));
                    EXPECT_EQ(x(side->close), x(b1.sd.close));
                }
            }
        }
    }
}

// ------------------------------------------------------------------------------- the overview

TEST_F(WaterfallTest, OverviewMapsTheShownFrameByTheLevelMode) {
    // Fixed mode drops the low 4 of 12 bits: 100 gives 6 and 233 gives 14. Manual 100..355 spans
    // 255 steps, so a value maps to itself less 100 and lower ones to 0. The automatic figures
    // agree with 234 levels stretched to 4096: 100 * 4096 / 234 = 1750 and 1750 >> 4 = 109, while
    // 233 gives 4078 and then 254, not 255.
    struct Case {
        int mode, minimum, maximum;
        std::uint8_t at0, at100, at233;  // pixels (0, 0), (10, 0), (23, 3) of frame 0
    } const cases[] = {
        {LEVEL_FIXED, 0, 0, 0, 100 >> 4, 233 >> 4},
        {LEVEL_MANUAL, 100, 355, 0, 0, 133},
        {LEVEL_AUTO, 0, 0, 0, 109, 254},  // 0 .. 233 stretched to 4096 levels
    };
    auto* view = Open<CMeas3DGraphHrzView>();
    for (const Case& c : cases) {
        m_doc.SetLevelCorrection(c.mode, c.minimum, c.maximum, 0, 1);
        const std::uint8_t* rows = view->GetOverview()->GetBits();
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(rows[0], c.at0) << c.mode;
        EXPECT_EQ(rows[10], c.at100) << c.mode;
        EXPECT_EQ(rows[3 * 24 + 23], c.at233) << c.mode;
    }
    // Fitted into the 33 x 33 dialog-unit window.
    QWidget* window = view->GetOverview();
    // The zoom is in percent, and the smaller of the two ratios lets the whole frame fit. For a
    // window of 66 x 66 pixels the width decides: min(6600 / 24, 6600 / 4) = 275.
    EXPECT_EQ(view->GetOverview()->GetZoom(),
              std::min(window->width() * 100 / 24, window->height() * 100 / 4));
}

// The overview against its reference, the shown frame extracted by the document and mapped by
// the level map, in every orientation, for each level mode, with and without the dark frame
// (some dark values above the frame's, which give 0).
TEST_F(WaterfallTest, OverviewIsTheShownFrameMappedInEveryOrientation) {
    // The manual cases include one with the minimum 300 above the maximum 50, and the automatic
    // mode runs with and without the ROI flag.
    struct Levels {
        int mode, minimum, maximum, roiFlag;
    } const levels[] = {
        {LEVEL_FIXED, 0, 0, 0}, {LEVEL_MANUAL, 100, 355, 0}, {LEVEL_MANUAL, 300, 50, 0},
        {LEVEL_AUTO, 0, 0, 0},  {LEVEL_AUTO, 0, 0, 1},
    };
    auto* view = Open<CMeas3DGraphVrtView>();
    m_doc.SetFramePosition(2, 0);
    ASSERT_EQ(m_doc.CaptureDarkFrame(0, 0), 1);
    // Puts values from 4095 down to 4075 on the pixels (0, 0), (5, 1), (10, 2), (15, 3) and (20,
    // 0). The frame's own values end at 433, so subtraction there would go below zero.
    for (int x = 0; x < 24; x += 5) m_doc.SetDarkPixel(0xFFF - x, x, x % 4, 0, 0);
    for (int rotate = 0; rotate < 4; ++rotate)
        for (int reverse = 0; reverse < 3; ++reverse)
            for (int dark : {0, 1})
                for (const Levels& lv : levels) {
                    SCOPED_TRACE(testing::Message()
                                 << "rotate " << rotate << " reverse " << reverse << " dark "
                                 << dark << " mode " << lv.mode << " roi " << lv.roiFlag);
                    // The first three setters pass 0 as their last argument and the level setter
                    // passes 1. The picture is read after it with no update call, so the level
                    // setter has to come last.
                    m_doc.SetRotateType(rotate, 0);
                    m_doc.SetReverseType(reverse, 0);
                    m_doc.EnableDarkSubtraction(dark, 0);
                    m_doc.SetLevelCorrection(lv.mode, lv.minimum, lv.maximum, lv.roiFlag, 1);
                    int w = 0, h = 0;
                    // Asked for anew in each pass, because a quarter turn makes the 24 x 4 image 4
                    // x 24.
                    m_doc.GetImageSize(-1, &w, &h);
                    std::vector<std::uint16_t> values(static_cast<std::size_t>(w * h), 0);
                    {
                        // The store is locked for the extraction alone. The inner braces release
                        // it before the mapping and before the setters of the next pass.
                        CFrameStoreGuard guard(m_doc.FrameStoreLock());
                        ASSERT_EQ(m_doc.ExtractFrame(values.data(), -1, -1, -1, 1), 1);
                    }
                    const DocRect roi = m_doc.GetROI();
                    // The reference is laid out with the control's own stride, so that rows can be
                    // compared at equal offsets. Bytes between the width and the stride take no
                    // part in the comparison.
                    const int stride = view->GetOverview()->GetStride();
                    std::vector<std::uint8_t> want(static_cast<std::size_t>(stride * h), 0);
                    ASSERT_TRUE(MapLevels(values.data(), w, h, 12, lv.mode, lv.minimum, lv.maximum,
                                          lv.roiFlag,
                                          tagLEVEL_RECT{roi.left, roi.top, roi.right, roi.bottom},
                                          want.data(), stride));
                    int size[2] = {0, 0};
                    view->GetOverview()->GetImageSize(size);
                    ASSERT_EQ(size[0], w);
                    ASSERT_EQ(size[1], h);
                    const std::uint8_t* rows = view->GetOverview()->GetBits();
                    ASSERT_NE(rows, nullptr);
                    for (int y = 0; y < h; ++y)
                        EXPECT_TRUE(std::equal(rows + y * stride, rows + y * stride + w,
                                               want.begin() + y * stride))
                            << "row " << y;
                }
}

// ----------------------------------------------------------------------------- keys and bits

TEST_F(WaterfallTest, KeysStepCursorAndFrameWithinTheEdges) {
    // A key at an edge is still taken as handled and simply leaves the position alone, so it does
    // not travel on to another handler.
    auto* view = Open<CMeas3DGraphHrzView>();
    m_doc.SetCursorX(23, 0);
    EXPECT_TRUE(view->HandleKey(Qt::Key_Right, Qt::NoModifier));
    EXPECT_EQ(m_doc.GetCursorX(), 23);
    EXPECT_TRUE(view->HandleKey(Qt::Key_Left, Qt::NoModifier));
    EXPECT_EQ(m_doc.GetCursorX(), 22);
    // 22 - 2 = 20, the cursor's place counted from the ROI's left edge, even though the line has 4
    // points.
    EXPECT_EQ(Graph()->referenceIndex, 20);  // the rebuild came back through the update
    m_doc.SetCursorX(0, 0);
    view->HandleKey(Qt::Key_Left, Qt::NoModifier);
    EXPECT_EQ(m_doc.GetCursorX(), 0);
    view->HandleKey(Qt::Key_Up, Qt::NoModifier);
    EXPECT_EQ(m_doc.GetFramePosition(), 0);
    // Three steps down from frame 0 with three frames stored: the third has nowhere to go and the
    // position stays at 2.
    view->HandleKey(Qt::Key_Down, Qt::NoModifier);
    view->HandleKey(Qt::Key_Down, Qt::NoModifier);
    view->HandleKey(Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(m_doc.GetFramePosition(), 2);
    EXPECT_EQ(Graph()->highlightIndex, 2);
    // Keys with a modifier are not the view's, so they are reported as not handled.
    EXPECT_FALSE(view->HandleKey(Qt::Key_Left, Qt::ShiftModifier));

    // While the frames play only the cursor steps.
    m_doc.SetPlaybackFlag(1);
    // Without playback this key would step from frame 2 to frame 1.
    view->HandleKey(Qt::Key_Up, Qt::NoModifier);
    EXPECT_EQ(m_doc.GetFramePosition(), 2);
    view->HandleKey(Qt::Key_Right, Qt::NoModifier);
    EXPECT_EQ(m_doc.GetCursorX(), 1);
}

TEST_F(WaterfallTest, MultiYStepsTheCursorY) {
    // Left and right move along the view's own line, which here runs along y. The cursor's x keeps
    // the fixture's 3.
    auto* view = Open<CMeas3DGraphVrtView>();
    m_doc.SetCursorY(3, 0);
    view->HandleKey(Qt::Key_Right, Qt::NoModifier);
    EXPECT_EQ(m_doc.GetCursorY(), 3);
    view->HandleKey(Qt::Key_Left, Qt::NoModifier);
    EXPECT_EQ(m_doc.GetCursorY(), 2);
    EXPECT_EQ(m_doc.GetCursorX(), 3);
}

TEST_F(WaterfallTest, ProfileLineBitIsShownWhileTheViewLives) {
    for (int viewId : {VIEWID_MULTI_X, VIEWID_MULTI_Y, VIEWID_MULTI_LINE}) {
        // Multi X and multi line share bit 1, and multi Y has bit 2. The views are opened one
        // after another, so a bit left behind by one would disturb the next.
        const int bit = viewId == VIEWID_MULTI_Y ? 2 : 1;
        if (viewId == VIEWID_MULTI_X) Open<CMeas3DGraphHrzView>();
        else if (viewId == VIEWID_MULTI_Y) Open<CMeas3DGraphVrtView>();
        else Open<CMeas3DGraphView>();
        EXPECT_EQ(m_doc.AreProfileLinesShown(bit), 1) << viewId;
        // Drops the messages sent while the view was opened, so that the single one counted below
        // comes from OnDestroy.
        m_app.messenger.frameMessages.clear();
        m_view->OnDestroy();
        EXPECT_EQ(m_doc.AreProfileLinesShown(bit), 0) << viewId;
        ASSERT_EQ(m_app.messenger.frameMessages.size(), 1u)
            << viewId;  // the update of the live views
        m_view.reset();
    }
}

// --------------------------------------------------------------------------- scale commands

TEST_F(WaterfallTest, PropertyCancelledStillAppliesTheRecord) {
    CVornDevice device;
    m_app.settings.device = &device;
    m_app.documents.hasDocument = 1;
    m_app.documents.currentDocument = &m_doc;
    CTestDialogService dialogs;  // no handler: the dialog is cancelled
    IDialogService* previous = SetDialogService(&dialogs);
    Open<CMeas3DGraphHrzView>();
    // Both ranges are moved off the data first. Otherwise a command that did nothing would look
    // the same as one that applied the scales.
    Graph()->SetDisplayRange(0, -5.0, -4.0);  // auto scale on: replaced by the data range
    Graph()->SetAutoScale(1, 0);
    Graph()->SetDisplayRange(1, 5.0, 6.0);  // manual: kept
    ASSERT_TRUE(m_view->OnCmdMsg(IDV_GRAPH_PROPERTY));
    SetDialogService(previous);
    // The device is a local of this test, so the settings let go of its address before it goes out
    // of scope.
    m_app.settings.device = nullptr;
    EXPECT_EQ(dialogs.Shown().size(), 1u);
    double lo = 0, hi = 0, dlo = 0, dhi = 0;
    Graph()->GetDisplayRange(0, &lo, &hi);
    Graph()->GetDataRange(0, &dlo, &dhi);
    EXPECT_DOUBLE_EQ(lo, dlo);
    EXPECT_DOUBLE_EQ(hi, dhi);
    Graph()->GetDisplayRange(1, &lo, &hi);
    EXPECT_DOUBLE_EQ(lo, 5.0);
    EXPECT_DOUBLE_EQ(hi, 6.0);
    EXPECT_EQ(Graph()->GetAutoScale(1), 0);
}

TEST_F(WaterfallTest, AutoScaleAndAdjustSetTheDisplayRangeToTheData) {
    Open<CMeas3DGraphHrzView>();
    EXPECT_EQ(Update(IDV_GRAPH_AUTO_Y).m_checked, 1);
    Graph()->SetDisplayRange(1, 0.0, 1.0);
    // The command turns automatic scaling off, and the display range is still set to the data: 21
    // is the lowest value of frame 0 and 51 + 200 = 251 the highest of frame 2.
    ASSERT_TRUE(m_view->OnCmdMsg(IDV_GRAPH_AUTO_Y));
    EXPECT_EQ(Graph()->GetAutoScale(1), 0);
    EXPECT_EQ(Update(IDV_GRAPH_AUTO_Y).m_checked, 0);
    double lo = 0, hi = 0;
    Graph()->GetDisplayRange(1, &lo, &hi);
    EXPECT_DOUBLE_EQ(lo, 21.0);  // the value range of the three lines
    EXPECT_DOUBLE_EQ(hi, 251.0);

    // Both axes are moved away from the data again. Automatic scaling of axis 1 is now off, and
    // fitting must bring back just axis 0, to the ROI's 101.0..102.5.
    Graph()->SetDisplayRange(0, 0.0, 1.0);
    Graph()->SetDisplayRange(1, 0.0, 1.0);
    ASSERT_TRUE(m_view->OnCmdMsg(IDV_AUTO_FIT));
    Graph()->GetDisplayRange(0, &lo, &hi);
    EXPECT_DOUBLE_EQ(lo, 101.0);
    EXPECT_DOUBLE_EQ(hi, 102.5);
    Graph()->GetDisplayRange(1, &lo, &hi);  // the value axis keeps its range
    EXPECT_DOUBLE_EQ(hi, 1.0);
}

// ---------------------------------------------------------------------- the multi line view

TEST_F(WaterfallTest, MultiLineViewTakesRowZeroOfEveryFrame) {
    // Set before Open, so that the view is made and built in the line mode.
    m_app.settings.scanningMode = 1;
    m_doc.SetGraphCalculation(GRAPH_MULTI_LINE, 1, 1, 0);
    Open<CMeas3DGraphView>();
    ASSERT_EQ(Graph()->GetLineCount(), 3);
    const tagWATERFALL_RESULTS& r = m_view->GetResults();
    // Row 0 over x 2..5: 20 30 40 50; the cursor X 3 across the frames: 30 130 230.
    EXPECT_DOUBLE_EQ(r.lineMaxValue, 50.0);
    EXPECT_DOUBLE_EQ(r.lineMinValue, 20.0);
    EXPECT_DOUBLE_EQ(r.pixelMaxValue, 230.0);
    // The line position counts from 1, so position 0 reads as 1, while the pixel position is the
    // cursor's x as it stands.
    EXPECT_EQ(Text(1414), "Single Line ( Line Position : 1 )");
    EXPECT_EQ(Text(1416), "Single Pixel ( Pixel Position : 3 )");
    EXPECT_EQ(Text(1320), "   102.5");
    // This view uses the field for the maximum's value, where the multi Y view shows a coordinate
    // in it. The pixel's 230 is likewise found in 1371.
    EXPECT_EQ(Text(1322), "    50");
    EXPECT_FALSE(Shown(1324));
    EXPECT_EQ(Text(1334), ", l:");
    EXPECT_EQ(Text(1372), "");
    EXPECT_FALSE(Shown(1370));
    EXPECT_TRUE(Shown(1374));
    EXPECT_EQ(Text(1371), "   230");
    EXPECT_EQ(Text(1374), "   3");
    EXPECT_EQ(Graph()->referenceColor, 0x0000FFu);
    EXPECT_EQ(Graph()->lineColor, 0xFF0000u);

    m_app.settings.averagingFlag = 1;
    m_doc.UpdateViews(HINT_SETTINGS);
    EXPECT_EQ(Text(1414), "Single Line ( Line Position : 1 )");
}

TEST_F(WaterfallTest, MultiLineColumnDirectionReadsZerosPastTheRow) {
    // A column (4 points) longer than... the row is 2 wide: points 2 and 3 read 0.
    m_doc.SetFormat(2, 4, 12, 2);
    // The frames are stored again after the format changed, as those from SetUp were made for 24 x
    // 4.
    StoreFrames(m_doc, 2, MaskedPattern);
    m_doc.SetProfileDirection(1, 0);
    m_doc.SetROI(DocRect{0, 0, 1, 3}, 0);
    Open<CMeas3DGraphView>();
    ASSERT_EQ(Graph()->GetLineCount(), 2);
    const CGraph3DValues* x = nullptr;
    const CGraph3DValues* y = nullptr;
    ASSERT_EQ(Graph()->GetLine(1, &x, &y), 1);
    EXPECT_EQ(std::vector<double>(y->begin(), y->end()), (std::vector<double>{100, 110, 0, 0}));
}

TEST_F(WaterfallTest, MultiLineKeysAndPlayback) {
    auto* view = Open<CMeas3DGraphView>();
    m_doc.SetCursorX(23, 0);
    view->HandleKey(Qt::Key_Right, Qt::NoModifier);  // refused by the document
    EXPECT_EQ(m_doc.GetCursorX(), 23);
    view->HandleKey(Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(m_doc.GetFramePosition(), 1);
    // During playback the frame position belongs to the player, so Up is without effect while Left
    // still moves the cursor.
    m_doc.SetPlaybackFlag(1);
    view->HandleKey(Qt::Key_Up, Qt::NoModifier);
    EXPECT_EQ(m_doc.GetFramePosition(), 1);
    view->HandleKey(Qt::Key_Left, Qt::NoModifier);
    EXPECT_EQ(m_doc.GetCursorX(), 22);
}

// ------------------------------------------------------------------------------- printing

class WaterfallPrintTest : public WaterfallTest {
protected:
    // Sends printing to a PDF file. The process id in its name keeps test processes that run side
    // by side from writing to the same file.
    void SetUp() override {
        WaterfallTest::SetUp();
        m_pdf = (std::filesystem::temp_directory_path() /
                 ("views_waterfall_" + std::to_string(::getpid()) + ".pdf"))
                    .string();
        m_printer.pdfPath = m_pdf;
        m_prevPrint = SetPrintService(&m_printer);
    }
    void TearDown() override {
        // The view goes first, while the test's print service is still installed. The file is
        // removed last.
        WaterfallTest::TearDown();
        SetPrintService(m_prevPrint);
        std::filesystem::remove(m_pdf);
    }
    // Prints the open view; the recorder keeps the page.
    void Print(CPrintRecorder& recorder) {
        // An ASSERT in a helper leaves the helper alone and not the calling test, so after a
        // failure here the caller goes on to its own checks.
        ASSERT_TRUE(m_view->OnCmdMsg(IDV_PRINT));
        ASSERT_EQ(recorder.pages, 1);
        std::ifstream in(m_pdf, std::ios::binary);
        // Zeroed, so a missing or short file gives a clean mismatch. The length is passed to the
        // string below because the four bytes have no terminator.
        char magic[4] = {0, 0, 0, 0};
        in.read(magic, 4);
        EXPECT_EQ(std::string(magic, 4), "%PDF");
    }

    CTestPrintService m_printer;
    IPrintService* m_prevPrint = nullptr;
    std::string m_pdf;
};

TEST_F(WaterfallPrintTest, GraphTopFollowsTheCalculations) {
    // One block takes 7 text heights and two take 16. With neither calculation the page prints no
    // block at all and the graph moves to the top, unlike the panel, which keeps block 1.
    struct Case {
        int line, pixel;
        int rowsBelow;  // the graph's top in text heights below the first block row
    } const cases[] = {{1, 0, 7}, {0, 1, 7}, {1, 1, 16}, {0, 0, 0}};
    Open<CMeas3DGraphHrzView>();
    for (const Case& c : cases) {
        m_doc.SetGraphCalculation(GRAPH_MULTI_X, c.line, c.pixel, 1);
        // A new recorder for each page, as Print expects it to have seen exactly one.
        CPrintRecorder recorder;
        Print(recorder);
        const auto* title = recorder.Find("Multi X Line Profile");
        const auto* frameNo = recorder.Find("Frame No.");
        ASSERT_TRUE(title && frameNo);
        EXPECT_EQ(title->points, 10);
        const auto* date = &recorder.texts[1];
        // The date is the second text on the page and stands one line below the title, so the
        // distance between them is the text height in device units, whatever the resolution. With
        // h 20 and the frame number at 100, y0 is 140 and two blocks put the graph at 140 + 16 *
        // 20 = 460.
        const int h = date->y - title->y;
        const int y0 = frameNo->y + 2 * h;
        const auto* box = recorder.FindBox("graph");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->box.top(), y0 + c.rowsBelow * h) << c.line << c.pixel;
        EXPECT_EQ(box->box.left(), recorder.Find("Frame No.")->x);  // at the left margin
        EXPECT_EQ(recorder.Find("Single Line ( Frame Position : 1 )") != nullptr, c.line != 0);
        EXPECT_EQ(recorder.Find("Single Pixel ( Pixel Position : 3 )") != nullptr, c.pixel != 0);
        if (c.line != 0) {
            ASSERT_NE(recorder.Find("   102.5"), nullptr);  // the line's maximum position
            // 12.9099 rounded to two decimals. It stands one row below the block's first row.
            const auto* sd = recorder.Find("    12.91");
            ASSERT_NE(sd, nullptr);
            EXPECT_EQ(sd->y, y0 + h);
        }
        if (c.pixel != 0) {
            EXPECT_NE(recorder.Find("   3"), nullptr);  // the pixel's frame
        }
    }
}

TEST_F(WaterfallPrintTest, DashesWithoutDataAndSmallerFontsOnNarrowPages) {
    m_doc.SetGraphCalculation(GRAPH_MULTI_Y, 1, 1, 0);
    // The setter would refuse position 5 with three frames stored. On the page it counts from 1
    // and reads as 6.
    m_doc.ForceFramePosition(5);
    Open<CMeas3DGraphVrtView>();
    m_printer.pageMillimetres = QSize(40, 200);
    CPrintRecorder recorder;
    Print(recorder);
    ASSERT_NE(recorder.Find("Multi Y Line Profile"), nullptr);
    // The font shrinks from 10 points to fit a page 40 mm wide, but not below 4.
    EXPECT_LT(recorder.texts.front().points, 10);
    EXPECT_GE(recorder.texts.front().points, 4);
    EXPECT_NE(recorder.Find("[ 6 ]"), nullptr);
    EXPECT_NE(recorder.Find("------.-"), nullptr);
    EXPECT_NE(recorder.Find("------"), nullptr);
    EXPECT_NE(recorder.Find("----"), nullptr);
    EXPECT_NE(recorder.Find("------.--"), nullptr);
    // 33 is the maximum of column 3 in frame 0. It must not appear in place of the dashes.
    EXPECT_EQ(recorder.Find("    33"), nullptr);

    // A page too low for the graph prints no box.
    m_printer.pageMillimetres = QSize(200, 20);
    CPrintRecorder low;
    Print(low);
    EXPECT_EQ(low.FindBox("graph"), nullptr);
}

TEST_F(WaterfallPrintTest, MultiLinePagePrintsItsGroups) {
    m_doc.SetGraphCalculation(GRAPH_MULTI_LINE, 1, 1, 0);
    Open<CMeas3DGraphView>();
    CPrintRecorder recorder;
    Print(recorder);
    // Both calculations are on, so both groups are printed with the same titles as in the panel,
    // and the graph has to start below the second one.
    ASSERT_NE(recorder.Find("Multi Line Profile"), nullptr);
    ASSERT_NE(recorder.Find("Line No."), nullptr);
    ASSERT_NE(recorder.Find("Single Line ( Line Position : 1 )"), nullptr);
    const auto* pixel = recorder.Find("Single Pixel ( Pixel Position : 3 )");
    ASSERT_NE(pixel, nullptr);
    ASSERT_NE(recorder.Find(", l:"), nullptr);
    ASSERT_NE(recorder.Find("   230"), nullptr);  // the pixel's maximum over the lines
    const auto* box = recorder.FindBox("graph");
    ASSERT_NE(box, nullptr);
    EXPECT_GT(box->box.top(), pixel->y);
}

}  // namespace
