/*
 * Draws one image line, the row or the column through the cursor, from every stored frame as a
 * waterfall, and shows the results beside an overview picture of the current frame. The two kinds
 * differ by a constant table entry, whose direction decides which cursor coordinate selects the
 * line and which one is the pixel along it. BuildLines hands the base class a reader that extracts
 * the line of a given frame; UpdateStatistics and OnPrint only format m_results. UpdateOverview
 * needs the frame-store lock, which DoInitialUpdate takes itself and DoUpdate leaves to its
 * caller.
 */
#include "Meas3DGraphXYView.h"

#include <QLabel>
#include <algorithm>
#include <cstdio>

#include "AppServices.h"
#include "DialogSupport.h"
#include "GraphWnd3D.h"
#include "FramePicture.h"
#include "Meas2DGraphView.h"
#include "Simple2DImage.h"
#include "ViewPrint.h"
#include "ViewStatistics.h"
#include "ViewStrings.h"
#include "VornAPLDoc.h"

// The views keep a reference to their entry, so these must stay objects of static lifetime. The
// line and trace colours are swapped between the two kinds, and the profile bits 1 and 2 are
// distinct so that each view can show and hide its own line in the document.
const tagMULTI_XY_KIND kMultiXKind = {
    VIEWID_MULTI_X, 145,           GRAPH_MULTI_X,          1484, 0,   1,  0xFF0000,
    0x0000FF,       "Y Line = %d", IDS_VIEW_TITLE_MULTI_X, 378,  196, 127};
const tagMULTI_XY_KIND kMultiYKind = {
    VIEWID_MULTI_Y, 144,           GRAPH_MULTI_Y,          1485, 1,   2,  0x0000FF,
    0xFF0000,       "X Line = %d", IDS_VIEW_TITLE_MULTI_Y, 378,  192, 123};

namespace {
// Form 210's panel columns; form 211 is narrower.
constexpr tagPANEL_COLUMNS kColumns210 = {3,   31,  35,  44, 34,  79,  88, 34,  123,
                                          132, 33,  168, 15, 184, 194, 15, 212, 219,
                                          59,  278, 281, 33, 314, 15,  328};
constexpr tagPANEL_COLUMNS kColumns211 = {3,   31,  35,  44, 30,  76,  84, 30,  116,
                                          124, 30,  156, 15, 172, 180, 15, 196, 206,
                                          55,  268, 275, 30, 307, 13,  321};

std::string Printf(const char* format, int value) { return FormatC(format, value); }
}  // namespace

// Form sizes are given in dialog units and converted to pixels for the base class. The kind is
// held by reference and has to outlive the view.
CMeas3DGraphXYView::CMeas3DGraphXYView(const tagMULTI_XY_KIND& kind)
    : CWaterfallView(kind.viewId, kind.menuId, kind.graphType, DluX(kind.formWidth),
                     DluY(kind.formHeight)),
      m_kind(kind),
      m_overview(new CSimple2DImage(Form())) {
    const int panelRight =
        BuildPanel(kind.direction == 0 ? kColumns210 : kColumns211, true, ", f:");
    PlaceGraph(3, 64, 324, kind.graphHeight);
    PlaceControl(m_overview, kind.overviewId, 337, 0, 33, 33);
    // The overview stays right of the panel, whose rows may have grown to their texts.
    const int gap = DluX(4);
    // Both sides are pixels here, because the panel's right edge is only known after BuildPanel
    // has laid it out. When the overview has to move, the form is widened too, so that it keeps 8
    // dialog units of space to its right.
    if (m_overview->x() < panelRight + gap) {
        m_overview->move(panelRight + gap, m_overview->y());
        GrowFormWidth(m_overview->x() + m_overview->width() + DluX(8));
    }
    // The other view's coordinate fields are hidden in the form.
    for (const tagPANEL_BLOCK_IDS& block : kPanelBlocks)
        for (const tagPANEL_ROW_IDS* row : {&block.max, &block.min})
            ShowField(OtherCoordinate(*row), false);
}

CMeas3DGraphXYView::~CMeas3DGraphXYView() = default;

// A row runs along x, so the position of its maximum or minimum is an x; for a column it is a y.
int CMeas3DGraphXYView::OwnCoordinate(const tagPANEL_ROW_IDS& row) const {
    return m_kind.direction == 0 ? row.x : row.y;
}

int CMeas3DGraphXYView::OtherCoordinate(const tagPANEL_ROW_IDS& row) const {
    return m_kind.direction == 0 ? row.y : row.x;
}

// This is the index along the line, not the coordinate that selects the line. With the cursor at x
// 120, y 40, multi X draws row 40 and its cursor pixel is 120, while multi Y draws column 120 and
// its cursor pixel is 40.
int CMeas3DGraphXYView::CursorPixel() const {
    CVornAPLDoc* doc = GetDoc();
    return m_kind.direction == 0 ? doc->GetCursorX() : doc->GetCursorY();
}

void CMeas3DGraphXYView::DoInitialUpdate() {
    CVornAPLDoc* doc = GetDoc();
    {
        // One lock covers the overview, the lines and the results, so all three describe the same
        // stored frames. UpdateStatistics comes last because it only formats what m_results holds
        // by then. The scope ends before ShowProfileLines, which is called without this guard.
        CFrameStoreGuard guard(doc->FrameStoreLock());
        UpdateOverview();
        RecordMinimumSize();
        BuildLines();
        UpdateStatistics();
        m_graphWnd->SetZCaption("Frame");
    }
    doc->ShowProfileLines(m_kind.profileBit, 0);
}

void CMeas3DGraphXYView::OnDestroy() {
    // Fetched before the base class call, because the view may no longer have a document after it.
    CVornAPLDoc* doc = GetDoc();
    // Leave the document first, so that the notification reaches only the live views; none
    // is sent while the document closes its views.
    CWaterfallView::OnDestroy();
    if (doc != nullptr) doc->HideProfileLines(m_kind.profileBit, doc->IsClosing() ? 0 : 1);
}

// The overview follows every hint, but the costlier waterfall and its results are rebuilt only
// when a HINT_ANY_CHANGE bit is set.
void CMeas3DGraphXYView::DoUpdate(unsigned int hint) {
    UpdateOverview();
    if ((hint & HINT_ANY_CHANGE) != 0) {
        BuildLines();
        UpdateStatistics();
    }
}

void CMeas3DGraphXYView::BuildLines() {
    CVornAPLDoc* doc = GetDoc();
    if (doc == nullptr) return;
    CGraph3D* graph = GetGraph();
    Scales s = BeginBuild();
    // The title names the coordinate that selects the line, the opposite one to CursorPixel. It is
    // set before CheckBuild, so it follows the cursor even when there is nothing to draw.
    const int title = m_kind.direction == 0 ? doc->GetCursorY() : doc->GetCursorX();
    m_graphWnd->SetTitle(Printf(m_kind.titleFormat, title).c_str());
    graph->titleShown = 1;

    int width = 0, height = 0;
    doc->GetImageSize(-1, &width, &height);
    // The line length: an image of 640 x 480 gives 640 pixels for a row and 480 for a column.
    const int n = m_kind.direction == 0 ? width : height;
    const int frames = doc->GetFrameCount();
    int p = 0;
    if (!CheckBuild(n, frames, &p)) return;
    const DocRect roi = doc->GetROI();
    // Both ends are pixel indexes and inclusive: a line of 640 pixels runs from 0 to 639. With the
    // ROI portion on, the ROI edges along the line's direction replace them.
    int first = 0, last = n - 1;
    if (m_roiPortion != 0) {
        first = m_kind.direction == 0 ? roi.left : roi.top;
        last = m_kind.direction == 0 ? roi.right : roi.bottom;
    }
    const int c = CursorPixel();
    // Writes the scale values back into s, so it has to come before FinishBuild receives s.
    CompleteXScale(s.xMode, n, &s.xStart, &s.xEnd, &s.xRatio);
    graph->lineColor = m_kind.lineColor;
    const int direction = m_kind.direction;
    // The reader captures the document pointer and the direction by value, not the view, and
    // fetches the line for whichever frame FinishBuild asks for.
    FinishBuild(s, BuildRange{n, frames, first, last, p, c, static_cast<std::size_t>(n)},
                m_kind.traceColor, [doc, direction](std::uint16_t* buffer, int frame, int ahead) {
                    return doc->ExtractLine(buffer, frame, direction, -1, -1, -1, 1, ahead);
                });
}

// Fills the panel from m_results without calculating anything. Block 1 holds the line results when
// they are selected, otherwise the pixel results; block 2 is used only when both are selected, and
// then holds the pixel results.
void CMeas3DGraphXYView::UpdateStatistics() {
    CVornAPLDoc* doc = GetDoc();
    if (doc == nullptr) return;
    int line = 1, pixel = 0;
    GetCalculation(&line, &pixel);
    const bool L = line != 0, P = pixel != 0;
    const tagPANEL_BLOCK_IDS& b1 = kPanelBlocks[0];
    const tagPANEL_BLOCK_IDS& b2 = kPanelBlocks[1];
    const bool multiX = m_kind.direction == 0;

    const bool both = L && P;
    ArrangeSecondBlock(both, {b2.max.zSep, b2.max.value, b2.min.zSep, b2.min.value,
                              OwnCoordinate(b2.max), OwnCoordinate(b2.min)});

    const int p = doc->GetFramePosition();
    const int c = CursorPixel();
    // The frame position counts from 0 and is shown from 1, so position 0 reads "Frame Position :
    // 1". The pixel position is shown as it is, from 0.
    const std::string lineTitle = Printf("Single Line ( Frame Position : %d )", p + 1);
    const std::string pixelTitle = Printf("Single Pixel ( Pixel Position : %d )", c);
    if (L) SetText(b1.title, lineTitle);
    else if (P) SetText(b1.title, pixelTitle);
    if (both) SetText(b2.title, pixelTitle);

    if (L || P) {
        // The text around the fields has to match what block 1 shows. Line results read "[ x:" in
        // multi X and ", y:" in multi Y; pixel results have a frame instead of a coordinate, so
        // both views use the plain "[" and ",".
        for (const tagPANEL_ROW_IDS* row : {&b1.max, &b1.min}) {
            SetText(row->xOpen, multiX ? (L ? "[ x:" : "[") : "[");
            SetText(row->ySep, multiX ? "," : (L ? ", y:" : ","));
        }
    }
    for (const tagPANEL_ROW_IDS* row : {&b2.max, &b2.min}) {
        if (both) SetText(row->xOpen, "[");
        if (multiX || both) SetText(row->ySep, ",");
    }

    // Block 1: the coordinate fields with the line results, the frames with the pixel's.
    if (L || P) {
        for (const tagPANEL_ROW_IDS* row : {&b1.max, &b1.min}) {
            ShowField(OwnCoordinate(*row), L);
            ShowField(row->fSep, !L);
            ShowField(row->frame, !L);
        }
    }
    // Block 2 only ever carries pixel results, which are located by frame, so its coordinate
    // fields stay hidden even while the block is shown.
    for (const tagPANEL_ROW_IDS* row : {&b2.max, &b2.min}) ShowField(OwnCoordinate(*row), false);

    const tagWATERFALL_RESULTS& r = m_results;
    // A member pointer lets ShowDashes address the view's own coordinate field in either block
    // without a branch for each kind.
    int tagPANEL_ROW_IDS::*coordinate = multiX ? &tagPANEL_ROW_IDS::x : &tagPANEL_ROW_IDS::y;
    if (r.valid != 0) {
        if (L) {
            SetText(OwnCoordinate(b1.max), FormatPosition(r.lineMaxPos));
            SetText(b1.max.value, FormatValue(r.lineMaxValue, m_yUnitId));
            SetText(OwnCoordinate(b1.min), FormatPosition(r.lineMinPos));
            SetText(b1.min.value, FormatValue(r.lineMinValue, m_yUnitId));
            SetText(b1.sd.value, FormatReal(r.lineStdDev));
            SetText(b1.ave.value, FormatReal(r.lineAverage));
        } else if (P) {
            ShowPixelResults(b1, &tagPANEL_ROW_IDS::value);
        }
        if (both) ShowPixelResults(b2, &tagPANEL_ROW_IDS::value);
    } else {
        // Dashes replace the numbers so that results of an earlier frame do not remain on the
        // panel.
        ShowDashes(b1, coordinate, &tagPANEL_ROW_IDS::value);
        if (both) ShowDashes(b2, coordinate, &tagPANEL_ROW_IDS::value);
    }
    for (const tagPANEL_BLOCK_IDS* b : {&b1, &b2})
        for (int id : {b->max.unit, b->min.unit, b->sd.unit, b->ave.unit}) SetText(id, m_yUnit);
}

// Shows the current frame in the small picture and marks the cursor on it. It also sets
// m_results.valid, which decides between numbers and dashes in UpdateStatistics. The caller must
// hold the frame-store lock.
void CMeas3DGraphXYView::UpdateOverview() {
    CVornAPLDoc* doc = GetDoc();
    if (doc == nullptr) return;
    int w = 0, h = 0;
    doc->GetImageSize(-1, &w, &h);
    const int frames = doc->GetFrameCount();
    if (w <= 0 || h <= 0 || frames < 1) {
        m_overview->SetImage(w, h, nullptr);
        // With no picture to show, the buffer is blanked rather than left with old pixels. The
        // height is clamped at 0 because a negative one would become a huge size in the conversion
        // to size_t.
        if (std::uint8_t* rows = m_overview->GetBits())
            std::fill_n(rows,
                        static_cast<std::size_t>(m_overview->GetStride()) *
                            static_cast<std::size_t>(std::max(h, 0)),
                        std::uint8_t{0});
        m_overview->SetCursorPoint(doc->GetCursorX(), doc->GetCursorY());
        m_overview->update();
    } else {
        const int p = doc->GetFramePosition();
        // With 3 stored frames, positions 0 to 2 are valid and position 3 is not, unless averaging
        // is on, when the position does not matter.
        m_results.valid = (p < frames || AppSettings().GetAveragingFlag() != 0) ? 1 : 0;
        // The picture unit maps the shown frame (less the dark frame as the document's switch
        // says) with the image window's levels, under the frame-store lock the caller holds.
        pic::PictureInput in;
        if (!ReadPictureInput(*doc, &in)) return;
        pic::PicturePass pass(in, m_pictureBuffers);
        if (!pass.Reserve()) return;  // the overview keeps its last image
        // Called without pixels to set the size; the pass then writes straight into the image's
        // own rows. It has to follow Reserve, whose failure must leave the previous image
        // untouched.
        m_overview->SetImage(w, h, nullptr);
        if (std::uint8_t* rows = m_overview->GetBits()) {
            pic::StoredFrame frame;
            if (!doc->GetStoredFrame(-1, 1, &frame)) frame.data = nullptr;
            pass.AttachRows(rows, m_overview->GetStride());
            pass.Read(frame);
            pass.Map();
        }
        m_overview->SetCursorPoint(doc->GetCursorX(), doc->GetCursorY());
        m_overview->update();
    }
    int size[2] = {0, 0};
    m_overview->GetImageSize(size);
    if (size[0] > 0 && size[1] > 0) {
        // Whole percent, truncated so that the picture never exceeds the control. A 640 x 480
        // image in a control of 100 x 66 pixels gives 15 and 13, and the smaller, 13, fits both
        // ways.
        const int zx = static_cast<int>(static_cast<double>(m_overview->width()) / size[0] * 100.0);
        const int zy =
            static_cast<int>(static_cast<double>(m_overview->height()) / size[1] * 100.0);
        m_overview->SetZoom(std::min(zx, zy), -1, -1);
    }
}

// Prints the results in two columns, positions and values on the left, deviation and average on
// the right, with the graph below. The left column is written first and its height decides where
// the graph starts.
void CMeas3DGraphXYView::OnPrint(CViewPrintPage& page) {
    CVornAPLDoc* doc = GetDoc();
    if (doc == nullptr) return;
    const std::string labelColumn = ViewString(IDS_VIEW_MEASURE_DATA_TYPE);
    const std::string sdLabel = ViewString(IDS_VIEW_STD_DEV);
    const std::string number = ViewString(IDS_VIEW_NUMBER_WIDTH);
    const std::string frameWidth = ViewString(IDS_VIEW_FRAME_WIDTH);
    const std::string xOpen = ViewString(IDS_VIEW_X_OPEN);
    const std::string ySep = ViewString(IDS_VIEW_Y_SEP);
    const std::string fSep = ViewString(IDS_VIEW_F_SEP);
    const std::string open = ViewString(IDS_VIEW_OPEN);
    const std::string close = ViewString(IDS_VIEW_CLOSE);
    auto w = [&page](const std::string& text) { return page.TextWidth(text); };
    // Passed as a callable because the text widths depend on the page's font and have to be
    // measured again when it changes.
    page.FitFont([&] {
        return 2 * page.Margin() + w(labelColumn) + 3 * w(number) + w(sdLabel) + w(frameWidth) +
               w(xOpen) + w(ySep) + w(fSep) + w(open) + 2 * w(close);
    });
    page.PrintHeader(ViewString(m_kind.printTitleId));
    // Read only after FitFont and PrintHeader, since the text height depends on the chosen font.
    const int h = page.TextHeight();
    int x = page.x;
    int y = page.y;
    const int p = doc->GetFramePosition();
    page.TextOut(x, y, ViewString(IDS_VIEW_FRAME_NO));
    page.TextOut(x + w(labelColumn), y, FormatC("[ %d ]", p + 1));
    y += 2 * h;

    int line = 1, pixel = 0;
    GetCalculation(&line, &pixel);
    const bool L = line != 0, P = pixel != 0;
    // Remembers the first result row, so that the right column can be lined up with the left one
    // after y has moved on.
    const int y0 = y;
    const int indent = w("W");
    const tagWATERFALL_RESULTS& r = m_results;
    const std::string maximum = ViewString(IDS_VIEW_MAXIMUM);
    const std::string minimum = ViewString(IDS_VIEW_MINIMUM);
    const std::string lineTitle = FormatC("Single Line ( Frame Position : %d )", p + 1);
    const std::string pixelTitle = FormatC("Single Pixel ( Pixel Position : %d )", CursorPixel());
    // Works on the x and y of the enclosing function: it moves y down three rows and restores x.
    auto pixelBlock = [&] {
        page.TextOut(x, y, pixelTitle);
        y += h;
        x += indent;
        PrintPixelRow(page, x, y, maximum, r.pixelMaxValue, r.pixelMaxFrame, fSep.c_str());
        y += h;
        PrintPixelRow(page, x, y, minimum, r.pixelMinValue, r.pixelMinFrame, fSep.c_str());
        y += h;
        x -= indent;
    };
    if (L) {
        page.TextOut(x, y, lineTitle);
        y += h;
        x += indent;
        PrintLineRow(page, x, y, maximum, r.lineMaxPos, r.lineMaxValue, fSep.c_str());
        y += h;
        PrintLineRow(page, x, y, minimum, r.lineMinPos, r.lineMinValue, fSep.c_str());
        y += h;
        x -= indent;
        if (P) {
            y += h;
            pixelBlock();
        }
    } else if (P) {
        pixelBlock();
    }

    // The right column is placed from the page's origin, not from the left column's end.
    const int x2 = w(labelColumn) + 2 * page.Margin() + 2 * w(number) + w(frameWidth) + w(xOpen) +
                   w(ySep) + w(close);
    // Counted in rows from y0, deviation and average land on rows 1 and 2, beside the line's
    // maximum and minimum. With both results the pixel title is on row 4, and the second pair
    // lands on rows 5 and 6, beside the pixel's maximum and minimum.
    int y2 = y0;
    int graphTop = y;
    const std::string average = ViewString(IDS_VIEW_AVERAGE);
    if (L || P) {
        y2 += h;
        PrintSideRow(page, x2, y2, sdLabel, L ? r.lineStdDev : r.pixelStdDev);
        y2 += h;
        PrintSideRow(page, x2, y2, average, L ? r.lineAverage : r.pixelAverage);
        // Here y is already below the left column: a single block ends at row 3, so the graph
        // starts at row 7. With both blocks the column ends at row 7 and the graph starts at row
        // 16. With neither it starts at y0.
        graphTop = y + 4 * h;
        if (L && P) {
            y2 += 3 * h;
            PrintSideRow(page, x2, y2, sdLabel, r.pixelStdDev);
            y2 += h;
            PrintSideRow(page, x2, y2, average, r.pixelAverage);
            graphTop = y + 9 * h;
        }
    }
    PrintGraph(page, graphTop);
}
