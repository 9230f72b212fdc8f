/*
 * Draws one line per stored frame as a waterfall and gives the figures of a single line and a
 * single pixel, on the panel and on the printed page. BuildLines works out the range and scales
 * and hands the base class a callback that pulls each line from the document. UpdateStatistics and
 * OnPrint then only format m_results, so both update paths build first and show the figures
 * afterwards.
 */
#include "Meas3DGraphView.h"

#include <QLabel>
#include <algorithm>

#include "AppServices.h"
#include "DialogSupport.h"
#include "GraphWnd3D.h"
#include "Meas2DGraphView.h"
#include "ViewPrint.h"
#include "ViewStatistics.h"
#include "ViewStrings.h"
#include "VornAPLDoc.h"

namespace {
// Form 146's panel columns: no z column; the value stands in the y field.
constexpr tagPANEL_COLUMNS kColumns146 = {3,  31,  35,  44, 34,  79,  88, 34,  0,
                                          0,  0,   123, 15, 139, 149, 15, 167, 175,
                                          59, 236, 239, 33, 273, 15,  289};
}  // namespace

CMeas3DGraphView::CMeas3DGraphView()
    : CWaterfallView(VIEWID_MULTI_LINE, 133, GRAPH_MULTI_LINE, DluX(378), DluY(196)) {
    BuildPanel(kColumns146, false, ", l:");
    PlaceGraph(3, 64, 324, 127);
}

CMeas3DGraphView::~CMeas3DGraphView() = default;

int CMeas3DGraphView::LineNumber() const {
    if (AppSettings().GetAveragingFlag() != 0) return 1;
    return GetDoc()->GetFramePosition() + 1;
}

void CMeas3DGraphView::DoInitialUpdate() {
    CVornAPLDoc* doc = GetDoc();
    {
        // The inner block limits the guard to the build and the statistics; this method's lock is
        // released before ShowProfileLines calls into the document.
        CFrameStoreGuard guard(doc->FrameStoreLock());
        RecordMinimumSize();
        BuildLines();
        UpdateStatistics();
        m_graphWnd->SetZCaption("Line");
    }
    doc->ShowProfileLines(1, 0);
}

void CMeas3DGraphView::OnDestroy() {
    // Fetched before the base class runs, because that call detaches the view and the document is
    // still needed afterwards.
    CVornAPLDoc* doc = GetDoc();
    // Leave the document first, so that the notification reaches only the live views; none
    // is sent while the document closes its views.
    CWaterfallView::OnDestroy();
    if (doc != nullptr) doc->HideProfileLines(1, doc->IsClosing() ? 0 : 1);
}

void CMeas3DGraphView::DoUpdate(unsigned int hint) {
    if ((hint & HINT_ANY_CHANGE) == 0) return;
    BuildLines();
    UpdateStatistics();
}

void CMeas3DGraphView::BuildLines() {
    CVornAPLDoc* doc = GetDoc();
    if (doc == nullptr) return;
    // The scales are filled in stages: BeginBuild starts them, CompleteXScale finishes the x range
    // once the line length is known, and FinishBuild uses the result.
    Scales s = BeginBuild();
    m_graphWnd->SetZCaption("Line");

    int width = 0, height = 0;
    doc->GetImageSize(-1, &width, &height);
    const int direction = doc->GetProfileDirection();
    // Direction 1 takes the line length from the image height, any other from the width: a 640 x
    // 480 image gives 480 or 640 points.
    const int n = direction == 1 ? height : width;
    const int frames = doc->GetFrameCount();
    int p = 0;
    // p is set here and passed on to FinishBuild; a refused build leaves before the x scale is
    // completed.
    if (!CheckBuild(n, frames, &p)) return;
    // Both ends are inclusive, so the whole line is 0 to n - 1; the region of interest narrows it
    // along the same axis that gave n.
    int first = 0, last = n - 1;
    if (m_roiPortion != 0) {
        const DocRect roi = doc->GetROI();
        first = direction == 1 ? roi.top : roi.left;
        last = direction == 1 ? roi.bottom : roi.right;
    }
    CompleteXScale(s.xMode, n, &s.xStart, &s.xEnd, &s.xRatio);
    const int c = doc->GetCursorX();
    // The values always come from row 0: the buffer holds at least one displayed row, and
    // points past the row (a column longer than the row) read 0.
    FinishBuild(
        s, BuildRange{n, frames, first, last, p, c, static_cast<std::size_t>(std::max(n, width))},
        0x0000FF, [doc](std::uint16_t* buffer, int frame, int ahead) {
            // For an image 480 wide and 640 high in direction 1, n is 640, so the buffer is sized
            // for 640 values although a row has only 480.
            return doc->ExtractLine(buffer, frame, 0, 0, -1, -1, 1, ahead);
        });
}

void CMeas3DGraphView::UpdateStatistics() {
    CVornAPLDoc* doc = GetDoc();
    if (doc == nullptr) return;
    int line = 1, pixel = 0;
    GetCalculation(&line, &pixel);
    // The first block takes the line results when they are on, else the pixel results; the second
    // is used only when both are on, and then for the pixel.
    const bool L = line != 0, P = pixel != 0, both = L && P;
    const tagPANEL_BLOCK_IDS& b1 = kPanelBlocks[0];
    const tagPANEL_BLOCK_IDS& b2 = kPanelBlocks[1];

    ArrangeSecondBlock(both, {b2.max.x, b2.max.y, b2.min.x, b2.min.y});

    // A block of the line results shows positions; one of the pixel results line numbers.
    auto arrange = [this](const tagPANEL_BLOCK_IDS& b, bool lineBlock) {
        for (const tagPANEL_ROW_IDS* row : {&b.max, &b.min}) {
            SetText(row->xOpen, lineBlock ? "[ x:" : "");
            ShowField(row->x, lineBlock);
            ShowField(row->fSep, !lineBlock);
            ShowField(row->frame, !lineBlock);
        }
    };
    const std::string pixelTitle =
        FormatC("Single Pixel ( Pixel Position : %d )", doc->GetCursorX());
    if (L) {
        SetText(b1.title, FormatC("Single Line ( Line Position : %d )", LineNumber()));
        arrange(b1, true);
    } else if (P) {
        SetText(b1.title, pixelTitle);
        arrange(b1, false);
    }
    if (both) {
        SetText(b2.title, pixelTitle);
        arrange(b2, false);
    }

    const tagWATERFALL_RESULTS& r = m_results;
    // The line number also goes into the frame fields, although arrange hides them in a line
    // block.
    auto lineBlock = [&](const tagPANEL_BLOCK_IDS& b) {
        SetText(b.max.x, FormatPosition(r.lineMaxPos));
        SetText(b.max.y, FormatValue(r.lineMaxValue, m_yUnitId));
        SetText(b.min.x, FormatPosition(r.lineMinPos));
        SetText(b.min.y, FormatValue(r.lineMinValue, m_yUnitId));
        SetText(b.max.frame, FormatC("%4d", LineNumber()));
        SetText(b.min.frame, FormatC("%4d", LineNumber()));
        SetText(b.sd.value, FormatReal(r.lineStdDev));
        SetText(b.ave.value, FormatReal(r.lineAverage));
    };
    if (r.valid != 0) {
        if (L) lineBlock(b1);
        else if (P) ShowPixelResults(b1, &tagPANEL_ROW_IDS::y);
        if (both) ShowPixelResults(b2, &tagPANEL_ROW_IDS::y);
    } else {
        // Without valid results both blocks get dashes, whichever calculation is chosen, so no
        // figures of an earlier build stay on the panel.
        ShowDashes(b1, &tagPANEL_ROW_IDS::x, &tagPANEL_ROW_IDS::y);
        ShowDashes(b2, &tagPANEL_ROW_IDS::x, &tagPANEL_ROW_IDS::y);
    }
    // Units are written in both cases, so they follow m_yUnit even beside dashes.
    for (const tagPANEL_BLOCK_IDS* b : {&b1, &b2})
        for (int id : {b->max.unit, b->min.unit, b->sd.unit, b->ave.unit}) SetText(id, m_yUnit);
}

void CMeas3DGraphView::OnPrint(CViewPrintPage& page) {
    CVornAPLDoc* doc = GetDoc();
    if (doc == nullptr) return;
    const std::string labelColumn = ViewString(IDS_VIEW_MEASURE_DATA_TYPE);
    const std::string sdLabel = ViewString(IDS_VIEW_STD_DEV);
    const std::string number = ViewString(IDS_VIEW_NUMBER_WIDTH);
    const std::string lineWidth = ViewString(IDS_VIEW_FRAME_WIDTH);
    const std::string open = ViewString(IDS_VIEW_OPEN);
    const std::string close = ViewString(IDS_VIEW_CLOSE);
    const char* lSep = ", l:";
    auto w = [&page](const std::string& text) { return page.TextWidth(text); };
    // The widest rows: a maximum or minimum row and a deviation or average row.
    auto rowWidth = [&] {
        return w(ViewString(IDS_VIEW_X_OPEN)) + 2 * w(number) + w(ViewString(IDS_VIEW_Y_SEP)) +
               w(lSep) + w(lineWidth) + w(close);
    };
    auto sideWidth = [&] { return w(open) + w(number) + w(close); };
    // The width is passed as a function because the text widths depend on the font being fitted.
    // Everything measured below, such as h and x2, must therefore come after this call.
    page.FitFont([&] {
        return 2 * page.Margin() + w(labelColumn) + 2 * w(sdLabel) + rowWidth() + sideWidth();
    });
    page.PrintHeader(ViewString(IDS_VIEW_TITLE_MULTI_LINE));
    const int h = page.TextHeight();
    int x = page.x;
    int y = page.y;
    page.TextOut(x, y, ViewString(IDS_VIEW_LINE_NO));
    page.TextOut(x + w(labelColumn), y, FormatC("[ %d ]", LineNumber()));
    y += 2 * h;

    int line = 1, pixel = 0;
    GetCalculation(&line, &pixel);
    const tagWATERFALL_RESULTS& r = m_results;
    const std::string maximum = ViewString(IDS_VIEW_MAXIMUM);
    const std::string minimum = ViewString(IDS_VIEW_MINIMUM);
    const std::string average = ViewString(IDS_VIEW_AVERAGE);
    // The deviation and average column starts right of the widest row, with room for a unit and a
    // gap of one W.
    const int x2 = x + w(labelColumn) + rowWidth() + w(" ADU") + w("W");
    const int indent = w("W");
    // Advances the shared y by four text heights. With h = 20 and y = 100, the title stands at
    // 100, the maximum at 120, the minimum at 140, and the next group starts at 180.
    auto group = [&](bool lineGroup) {
        page.TextOut(x, y,
                     lineGroup
                         ? FormatC("Single Line ( Line Position : %d )", LineNumber())
                         : FormatC("Single Pixel ( Pixel Position : %d )", doc->GetCursorX()));
        y += h;
        if (lineGroup) {
            PrintLineRow(page, x + indent, y, maximum, r.lineMaxPos, r.lineMaxValue, lSep);
            PrintSideRow(page, x2, y, sdLabel, r.lineStdDev);
            y += h;
            PrintLineRow(page, x + indent, y, minimum, r.lineMinPos, r.lineMinValue, lSep);
            PrintSideRow(page, x2, y, average, r.lineAverage);
        } else {
            // The pixel rows take the value first and then the frame, whereas the line rows above
            // take the position first and then the value.
            PrintPixelRow(page, x + indent, y, maximum, r.pixelMaxValue, r.pixelMaxFrame, lSep);
            PrintSideRow(page, x2, y, sdLabel, r.pixelStdDev);
            y += h;
            PrintPixelRow(page, x + indent, y, minimum, r.pixelMinValue, r.pixelMinFrame, lSep);
            PrintSideRow(page, x2, y, average, r.pixelAverage);
        }
        y += 2 * h;
    };
    if (line != 0) group(true);
    if (pixel != 0) group(false);
    // y already stands below the last printed group, or below the line number when neither is on,
    // so the graph moves up to fill the space.
    PrintGraph(page, y + h);
}
