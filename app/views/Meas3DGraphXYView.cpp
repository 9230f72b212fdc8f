#include "Meas3DGraphXYView.h"

#include <QLabel>
#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "AppServices.h"
#include "DialogSupport.h"
#include "GraphWnd3D.h"
#include "LevelMap.h"
#include "Meas2DGraphView.h"
#include "OverviewImage.h"
#include "ViewStatistics.h"
#include "ViewStrings.h"
#include "VornAPLDoc.h"

const tagMULTI_XY_KIND kMultiXKind = {
    VIEWID_MULTI_X, 145, GRAPH_MULTI_X, 1484, 0, 1, 0xFF0000, 0x0000FF, "Y Line = %d",
    IDS_VIEW_TITLE_MULTI_X, 378, 196, 127};
const tagMULTI_XY_KIND kMultiYKind = {
    VIEWID_MULTI_Y, 144, GRAPH_MULTI_Y, 1485, 1, 2, 0x0000FF, 0xFF0000, "X Line = %d",
    IDS_VIEW_TITLE_MULTI_Y, 378, 192, 123};

namespace {
// Form 210's panel columns; form 211 is narrower.
constexpr tagPANEL_COLUMNS kColumns210 = {3,   31,  35,  44,  34,  79, 88, 34, 123,
                                          132, 33,  168, 15,  184, 194, 15, 212, 219,
                                          59,  278, 281, 33,  314, 15,  328};
constexpr tagPANEL_COLUMNS kColumns211 = {3,   31,  35,  44,  30,  76, 84, 30, 116,
                                          124, 30,  156, 15,  172, 180, 15, 196, 206,
                                          55,  268, 275, 30,  307, 13,  321};

std::string Printf(const char* format, int value) { return FormatC(format, value); }
}  // namespace

CMeas3DGraphXYView::CMeas3DGraphXYView(const tagMULTI_XY_KIND& kind)
    : CWaterfallView(kind.viewId, kind.menuId, kind.graphType, DluX(kind.formWidth),
                     DluY(kind.formHeight)),
      m_kind(kind),
      m_overview(CreateOverviewImage(Form())) {
    BuildPanel(kind.direction == 0 ? kColumns210 : kColumns211, true, ", f:");
    PlaceGraph(3, 64, 324, kind.graphHeight);
    PlaceControl(m_overview->Widget(), kind.overviewId, 337, 0, 33, 33);
    // The other view's coordinate fields are hidden in the form.
    for (const tagPANEL_BLOCK_IDS& block : kPanelBlocks)
        for (const tagPANEL_ROW_IDS* row : {&block.max, &block.min})
            ShowField(OtherCoordinate(*row), false);
}

CMeas3DGraphXYView::~CMeas3DGraphXYView() = default;

int CMeas3DGraphXYView::OwnCoordinate(const tagPANEL_ROW_IDS& row) const {
    return m_kind.direction == 0 ? row.x : row.y;
}

int CMeas3DGraphXYView::OtherCoordinate(const tagPANEL_ROW_IDS& row) const {
    return m_kind.direction == 0 ? row.y : row.x;
}

int CMeas3DGraphXYView::CursorPixel() const {
    CVornAPLDoc* doc = GetDoc();
    return m_kind.direction == 0 ? doc->GetCursorX() : doc->GetCursorY();
}

void CMeas3DGraphXYView::DoInitialUpdate() {
    CVornAPLDoc* doc = GetDoc();
    {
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
    CVornAPLDoc* doc = GetDoc();
    // Leave the document first, so that the notification reaches only the live views; none
    // is sent while the document closes its views.
    CWaterfallView::OnDestroy();
    if (doc != nullptr) doc->HideProfileLines(m_kind.profileBit, doc->IsClosing() ? 0 : 1);
}

void CMeas3DGraphXYView::DoUpdate(unsigned int hint) {
    UpdateOverview();
    if ((hint & 0x07FFu) != 0) {
        BuildLines();
        UpdateStatistics();
    }
}

void CMeas3DGraphXYView::BuildLines() {
    CVornAPLDoc* doc = GetDoc();
    if (doc == nullptr) return;
    CGraph3D* graph = GetGraph();
    Scales s = BeginBuild();
    const int title = m_kind.direction == 0 ? doc->GetCursorY() : doc->GetCursorX();
    m_graphWnd->SetTitle(Printf(m_kind.titleFormat, title).c_str());
    graph->titleShown = 1;

    int width = 0, height = 0;
    doc->GetImageSize(-1, &width, &height);
    const int n = m_kind.direction == 0 ? width : height;
    const int frames = doc->GetFrameCount();
    int p = 0;
    if (!CheckBuild(n, frames, &p)) return;
    const DocRect roi = doc->GetROI();
    int first = 0, last = n - 1;
    if (m_roiPortion != 0) {
        first = m_kind.direction == 0 ? roi.left : roi.top;
        last = m_kind.direction == 0 ? roi.right : roi.bottom;
    }
    const int c = CursorPixel();
    CompleteXScale(s.xMode, n, &s.xStart, &s.xEnd, &s.xRatio);
    graph->lineColor = m_kind.lineColor;
    const int direction = m_kind.direction;
    FinishBuild(s, BuildRange{n, frames, first, last, p, c, static_cast<std::size_t>(n)},
                m_kind.traceColor, [doc, direction](std::uint16_t* buffer, int frame) {
                    doc->ExtractLine(buffer, frame, direction, -1, -1, -1, 1);
                });
}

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
    const std::string lineTitle = Printf("Single Line ( Frame Position : %d )", p + 1);
    const std::string pixelTitle = Printf("Single Pixel ( Pixel Position : %d )", c);
    if (L) SetText(b1.title, lineTitle);
    else if (P) SetText(b1.title, pixelTitle);
    if (both) SetText(b2.title, pixelTitle);

    if (L || P) {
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
    for (const tagPANEL_ROW_IDS* row : {&b2.max, &b2.min}) ShowField(OwnCoordinate(*row), false);

    const tagWATERFALL_RESULTS& r = m_results;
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
        ShowDashes(b1, coordinate, &tagPANEL_ROW_IDS::value);
        if (both) ShowDashes(b2, coordinate, &tagPANEL_ROW_IDS::value);
    }
    for (const tagPANEL_BLOCK_IDS* b : {&b1, &b2})
        for (int id : {b->max.unit, b->min.unit, b->sd.unit, b->ave.unit}) SetText(id, m_yUnit);
}

void CMeas3DGraphXYView::UpdateOverview() {
    CVornAPLDoc* doc = GetDoc();
    if (doc == nullptr) return;
    int w = 0, h = 0;
    doc->GetImageSize(-1, &w, &h);
    const int frames = doc->GetFrameCount();
    if (w <= 0 || h <= 0 || frames < 1) {
        m_overview->SetImage(w, h, nullptr);
        if (std::uint8_t* rows = m_overview->PixelRows())
            std::fill_n(rows, static_cast<std::size_t>((w + 3) / 4 * 4) * static_cast<std::size_t>(h),
                        std::uint8_t{0});
        m_overview->SetCursorPoint(doc->GetCursorX(), doc->GetCursorY());
        m_overview->Widget()->update();
    } else {
        const int p = doc->GetFramePosition();
        m_results.valid = (p < frames || AppServices().GetAveragingFlag() != 0) ? 1 : 0;
        std::vector<std::uint16_t> values;
        try {
            values.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
        } catch (const std::bad_alloc&) {
            return;  // the overview keeps its last image
        }
        doc->ExtractFrame(values.data(), -1, -1, -1, 1);
        m_overview->SetImage(w, h, nullptr);
        int mode = 0, minimum = 0, maximum = 0, roiFlag = 0;
        doc->GetLevelCorrection(&mode, &minimum, &maximum, &roiFlag);
        const DocRect roi = doc->GetROI();
        tagLEVEL_RECT rect;
        rect.left = roi.left;
        rect.top = roi.top;
        rect.right = roi.right;
        rect.bottom = roi.bottom;
        if (std::uint8_t* rows = m_overview->PixelRows())
            MapLevels(values.data(), w, h, doc->GetImageFormat().bitsPerPixel, mode, minimum,
                      maximum, roiFlag, rect, rows, (w + 3) / 4 * 4);
        m_overview->SetCursorPoint(doc->GetCursorX(), doc->GetCursorY());
        m_overview->Widget()->update();
    }
    int iw = 0, ih = 0;
    m_overview->GetImageSize(&iw, &ih);
    if (iw > 0 && ih > 0) {
        QWidget* window = m_overview->Widget();
        const int zx = static_cast<int>(static_cast<double>(window->width()) / iw * 100.0);
        const int zy = static_cast<int>(static_cast<double>(window->height()) / ih * 100.0);
        m_overview->SetZoom(std::min(zx, zy), -1, -1);
    }
}
