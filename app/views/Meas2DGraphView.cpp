/*
 * Shows one row or column of the current image as a graph with its statistics, and lets the user
 * move the cursor and the ROI from it. LoadProfile copies the line from the document, converts it
 * to the axis units and keeps the results in members; ShowStatistics and OnPrint format those
 * members without reading the frames again. In the other direction, OnNotify turns dragged marker
 * lines back into pixels with the scale LoadProfile kept, and HandleKey steps the cursor and the
 * ROI; both write to the document. Auto scale and manual ranges are held by the graph window,
 * while axis scales, units and marks are held by the document.
 */
#include "Meas2DGraphView.h"

#include <QKeyEvent>
#include <QPointer>
#include <QLabel>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "AppServices.h"
#include "GraphSettingDlg.h"
#include "GraphWnd2D.h"
#include "ViewCommands.h"
#include "ViewPrint.h"
#include "ViewStatistics.h"
#include "ViewStrings.h"
#include "VornAPLDoc.h"

namespace {
// With these values the graph starts out 620 - 16 = 604 wide and 420 - 112 - 8 = 300 high. The top
// of 112 clears the three field rows, the last of which ends at 68 + 22 = 90.
constexpr int kFormWidth = 620;
constexpr int kFormHeight = 420;
constexpr int kGraphLeft = 8;
constexpr int kGraphTop = 112;
}  // namespace

// Derives the one value of the scale that the mode leaves open, so that n points, which span n - 1
// steps, fit start, end and ratio together. For n = 101 and ratio 0.5, mode 0 with end 100 gives
// start 50, and mode 1 with start 10 gives end 60. Mode 2 with 0 to 200 gives ratio 2. Other modes
// leave the three values as they are.
void CompleteXScale(int mode, int n, double* start, double* end, double* ratio) {
    switch (mode) {
        case 0:
            *start = *end - (n - 1) * *ratio;
            break;
        case 1:
            *end = *start + (n - 1) * *ratio;
            break;
        // A single point has no step to divide by, so the ratio becomes the whole span.
        case 2:
            *ratio = n > 1 ? (*end - *start) / (n - 1) : *end - *start;
            break;
        default:
            break;
    }
}

CMeas2DGraphView::CMeas2DGraphView()
    : CMeasFormView(VIEWID_SINGLE_LINE, 132, kFormWidth, kFormHeight),
      m_graphWnd(new CGraphWnd2D(Form())) {
    // The statistics fields: x, y and unit of maximum, minimum and cursor on the left; standard
    // deviation and average on the right.
    struct Row {
        const char* label;
        int x, y, unit;
    };
    const Row rows[] = {{"Maximum", IDC_SLP_MAX_X, IDC_SLP_MAX_Y, IDC_SLP_MAX_UNIT},
                        {"Minimum", IDC_SLP_MIN_X, IDC_SLP_MIN_Y, IDC_SLP_MIN_UNIT},
                        {"Cursor", IDC_SLP_CURSOR_X, IDC_SLP_CURSOR_VALUE, IDC_SLP_CURSOR_UNIT}};
    // The rows sit at 8, 38 and 68. The deviation and the average on the right use 8 and 38 too,
    // so they stand level with the maximum and the minimum.
    int top = 8;
    for (const Row& r : rows) {
        AddLabel(r.label, 8, top, 70, 22);
        AddField(r.x, 80, top, 80, 22);
        AddField(r.y, 166, top, 80, 22);
        AddField(r.unit, 252, top, 50, 22)->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        top += 30;
    }
    AddLabel("Standard deviation", 320, 8, 120, 22);
    AddField(IDC_SLP_STD_DEV, 440, 8, 90, 22);
    AddField(IDC_SLP_STD_DEV_UNIT, 536, 8, 50, 22)->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    AddLabel("Average", 320, 38, 120, 22);
    AddField(IDC_SLP_AVERAGE, 440, 38, 90, 22);
    AddField(IDC_SLP_AVERAGE_UNIT, 536, 38, 50, 22)->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_graphWnd->setObjectName(QString::number(IDC_SLP_GRAPH));
    m_graphWnd->setGeometry(kGraphLeft, kGraphTop, kFormWidth - 2 * kGraphLeft,
                            kFormHeight - kGraphTop - kGraphLeft);
    // The view must be able to take the focus by click and by Tab, or keyPressEvent would not
    // receive the cursor and ROI keys.
    setFocusPolicy(Qt::StrongFocus);

    MapCommand(IDV_GRAPH_ADJUST, [this] { OnAdjust(); });
    MapCommand(IDV_AUTO_FIT, [this] { OnAdjust(); });
    MapCommand(IDV_GRAPH_AUTO_X, [this] { ToggleAutoScale(0); });
    // The check mark is read from the graph each time, so it stays right when a zoom drag or the
    // property dialog changes the flag.
    MapUpdate(IDV_GRAPH_AUTO_X, [this](CCmdUI& ui) {
        ui.Enable();
        ui.SetCheck(m_graphWnd->GetGraph()->GetAutoScale(0) != 0 ? 1 : 0);
    });
    MapCommand(IDV_GRAPH_AUTO_Y, [this] { ToggleAutoScale(1); });
    MapUpdate(IDV_GRAPH_AUTO_Y, [this](CCmdUI& ui) {
        ui.Enable();
        ui.SetCheck(m_graphWnd->GetGraph()->GetAutoScale(1) != 0 ? 1 : 0);
    });
    MapCommand(IDV_COPY_PROFILE_IMAGE, [this] { CopyPicture(); });
    MapCommand(IDV_GRAPH_PROPERTY, [this] { OnProperty(); });
    MapUpdate(IDV_GRAPH_PROPERTY, [](CCmdUI& ui) { ui.Enable(); });
    MapCommand(IDV_HISTOGRAM, [this] { OnHistogram(); });
}

CMeas2DGraphView::~CMeas2DGraphView() = default;

// Takes the size the constructor gave the graph as its minimum. Until this has run, LayoutGraph
// does nothing, so resizes before it cannot spoil that size. The statistics come last, since they
// print what LoadProfile has stored.
void CMeas2DGraphView::DoInitialUpdate() {
    m_minWidth = m_graphWnd->width();
    m_minHeight = m_graphWnd->height();
    LoadProfile();
    ShowStatistics();
}

// Any bit of HINT_ANY_CHANGE leads to a full reload: the line, scale, ROI, cursor and marks are
// fetched together, so the graph and the fields agree.
void CMeas2DGraphView::DoUpdate(unsigned int hint) {
    if ((hint & HINT_ANY_CHANGE) == 0) return;
    LoadProfile();
    ShowStatistics();
}

// Runs in three stages: scale and captions from the document, then the raw line copied under the
// frame-store lock, then conversion, statistics and graph from that copy. Without a document
// nothing changes.
void CMeas2DGraphView::LoadProfile() {
    CVornAPLDoc* doc = GetDoc();
    if (doc == nullptr) return;
    CGraph2D* graph = m_graphWnd->GetGraph();

    int mode = 0;
    double start = 0.0, end = 0.0, ratio = 1.0;
    std::string xUnit;
    doc->GetXAxisScale(GRAPH_SINGLE_LINE, &mode, &start, &end, &ratio, &xUnit);
    int unitId = 0;
    double yRatio = 1.0;
    std::string yUnit;
    doc->GetYAxisScale(GRAPH_SINGLE_LINE, &unitId, &yRatio, &yUnit);
    graph->SetCaption(0, xUnit.c_str());
    graph->SetCaption(1, (" " + yUnit).c_str());
    graph->SetDecimals(1, 0);
    m_yUnitId = unitId;
    m_yUnit = yUnit;

    // Cleared before the line is read, so the path without data needs no clean-up of its own and
    // ShowStatistics then prints dashes.
    m_valid = 0;
    m_maxX = m_maxY = m_minX = m_minY = 0.0;
    m_stdDev = m_mean = 0.0;
    m_rangeStartX = m_rangeEndX = 0.0;
    m_cursorX = m_cursorValue = 0.0;

    // Direction 1 runs down a column and has one point per image row; every other value runs along
    // a row. The ROI edges and the cursor coordinate below are picked by the same test and must
    // stay in step with it.
    const int direction = doc->GetProfileDirection();
    int width = 0, height = 0;
    doc->GetImageSize(-1, &width, &height);
    const int n = direction == 1 ? height : width;
    // During a drag the marker lines belong to the user: a new frame may replace the curve but
    // must not pull the line back to the document's position.
    const bool dragging = m_graphWnd->GetDragKind() != GRAPH_HIT_OUTSIDE;

    auto showNoData = [&] {
        m_graphWnd->SetMaxMarkPos(0.0, 0.0);
        m_graphWnd->SetMinMarkPos(0.0, 0.0);
        if (!dragging)
            for (int line = 0; line < 3; ++line) graph->SetMarkerLine(0, line, 0.0);
        // The old series would show a line that is no longer there.
        graph->RemoveAllSeries();
        // Series 0 has to exist again at once, because the next load and OnAdjust address it by
        // that number. Its name and colour are set anew with it.
        graph->AddSeries();
        graph->SetSeriesName(0, "PSY");
        graph->SetSeriesColor(0, 0xFF0000);
        m_graphWnd->update();
    };

    std::vector<std::uint16_t> raw;
    std::vector<double> xs, ys;
    int frames = 0;
    int extracted = 0;
    {
        // The frame count and the line are read under one lock, so the store cannot change between
        // the check and the copy. The scope ends before the conversion and the drawing, which work
        // on the copy and so do not hold up the camera's side.
        CFrameStoreGuard guard(doc->FrameStoreLock());
        frames = doc->GetFrameCount();
        if (n >= 1 && frames >= 1) {
            try {
                raw.assign(static_cast<std::size_t>(n), 0);
                xs.resize(static_cast<std::size_t>(n));
                ys.resize(static_cast<std::size_t>(n));
            } catch (const std::bad_alloc&) {
                return;  // the previous graph and statistics stay
            }
            extracted = doc->ExtractLine(raw.data(), -1, -1, -1, -1, -1, 1);
        }
    }
    if (n < 1 || frames < 1) {
        showNoData();
        return;
    }
    // A failed extraction leaves zeros, shown as no valid data.
    m_valid = extracted != 0 && IsViewDataValid(*doc, AppSettings().GetAveragingFlag()) != 0;

    const DocRect roi = doc->GetROI();
    const int first = direction == 1 ? roi.top : roi.left;
    const int last = direction == 1 ? roi.bottom : roi.right;
    const int c = direction == 1 ? doc->GetCursorY() : doc->GetCursorX();

    // Has to come before any pixel is converted, since the scale from the document can leave one
    // value open. The start and ratio are kept for PixelOf, which needs the same scale to turn a
    // marker line back into a pixel.
    CompleteXScale(mode, n, &start, &end, &ratio);
    m_xStart = start;
    m_xRatio = ratio;
    // Bits outside the mask for the image's pixel depth are dropped before the conversion, here
    // and for the cursor value below, so both give the same number for the same pixel.
    const std::uint32_t mask = ViewBitMask(doc->GetImageFormat().bitsPerPixel);
    // Point j lies at j * ratio + start: with start 10 and ratio 0.5, pixel 4 is drawn at 12.
    for (int j = 0; j < n; ++j) {
        xs[static_cast<std::size_t>(j)] = j * ratio + start;
        ys[static_cast<std::size_t>(j)] = ConvertAdu(
            static_cast<double>(raw[static_cast<std::size_t>(j)] & mask), unitId, yRatio);
    }
    // The statistics cover the ROI's part of the line, but the two indexes count from the start of
    // the whole line and so can be used on xs directly. With a count of 0 the zeros set above
    // remain.
    const tagVIEW_STATISTICS s = ComputeViewStatistics(ys.data(), n, first, last);
    if (s.count > 0) {
        m_maxX = xs[static_cast<std::size_t>(s.maxIndex)];
        m_maxY = s.maximum;
        m_minX = xs[static_cast<std::size_t>(s.minIndex)];
        m_minY = s.minimum;
        m_mean = s.mean;
        m_stdDev = s.stdDev;
    }
    // Computed from the pixel numbers and not looked up in xs, so an edge or cursor outside the
    // line still gets a position. The cursor value does need an element of raw, hence the range
    // test; outside the line it stays 0.
    m_rangeStartX = first * ratio + start;
    m_rangeEndX = last * ratio + start;
    m_cursorX = c * ratio + start;
    if (c >= 0 && c < n)
        m_cursorValue = ConvertAdu(static_cast<double>(raw[static_cast<std::size_t>(c)] & mask),
                                   unitId, yRatio);

    graph->SetSeriesData(0, xs.data(), ys.data(), n);
    int maxFlag = 0, minFlag = 0;
    doc->GetGraphMarks(GRAPH_SINGLE_LINE, 0, &maxFlag, &minFlag);
    m_graphWnd->SetMaxMarkPos(m_maxX, m_maxY);
    m_graphWnd->SetMinMarkPos(m_minX, m_minY);
    m_graphWnd->ShowMaxMark(maxFlag);
    m_graphWnd->ShowMinMark(minFlag);
    if (!dragging) {
        graph->SetMarkerLine(0, 0, m_rangeStartX);
        graph->SetMarkerLine(0, 1, m_rangeEndX);
        graph->SetMarkerLine(0, 2, m_cursorX);
    }
    m_graphWnd->update();
}

// Fills the fields from the last load. The values turn to dashes when it was not valid, while the
// unit is shown either way. The unit id also chooses the form of the y values and of their dashes.
void CMeas2DGraphView::ShowStatistics() {
    const std::string real = DashesReal();
    if (m_valid != 0) {
        SetFieldText(IDC_SLP_MAX_X, FormatPosition(m_maxX));
        SetFieldText(IDC_SLP_MIN_X, FormatPosition(m_minX));
        SetFieldText(IDC_SLP_CURSOR_X, FormatPosition(m_cursorX));
        SetFieldText(IDC_SLP_MAX_Y, FormatValue(m_maxY, m_yUnitId));
        SetFieldText(IDC_SLP_MIN_Y, FormatValue(m_minY, m_yUnitId));
        SetFieldText(IDC_SLP_CURSOR_VALUE, FormatValue(m_cursorValue, m_yUnitId));
        SetFieldText(IDC_SLP_STD_DEV, FormatReal(m_stdDev));
        SetFieldText(IDC_SLP_AVERAGE, FormatReal(m_mean));
    } else {
        for (int id : {IDC_SLP_MAX_X, IDC_SLP_MIN_X, IDC_SLP_CURSOR_X})
            SetFieldText(id, DashesPosition());
        for (int id : {IDC_SLP_MAX_Y, IDC_SLP_MIN_Y, IDC_SLP_CURSOR_VALUE})
            SetFieldText(id, DashesValue(m_yUnitId));
        SetFieldText(IDC_SLP_STD_DEV, real);
        SetFieldText(IDC_SLP_AVERAGE, real);
    }
    for (int id : {IDC_SLP_MAX_UNIT, IDC_SLP_MIN_UNIT, IDC_SLP_CURSOR_UNIT, IDC_SLP_STD_DEV_UNIT,
                   IDC_SLP_AVERAGE_UNIT})
        SetFieldText(id, m_yUnit);
}

// The inverse of the conversion in LoadProfile, cut toward zero. With start 10 and ratio 0.5, x =
// 12.3 gives 4.6 and so pixel 4, and x = 9.8 gives -0.4 and so pixel 0. On false the caller's
// pixel is left untouched.
bool CMeas2DGraphView::PixelOf(double x, int* pixel) const {
    if (m_xRatio == 0.0 || !std::isfinite(m_xRatio)) return false;
    const double p = std::trunc((x - m_xStart) / m_xRatio);
    // Written as a negated test so that NaN, which fails every comparison, is refused too.
    // Converting a double outside the int range would be undefined behaviour.
    if (!(p > -2147483648.0 && p < 2147483647.0)) return false;
    *pixel = static_cast<int>(p);
    return true;
}

// The graph window reports the user's action through the header's code, which names the part of
// the graph that was hit. Messages from other senders are ignored, and the answer is 0 in every
// case.
long CMeas2DGraphView::OnNotify(std::uintptr_t /*wParam*/, const NMHDR& header) {
    CVornAPLDoc* doc = GetDoc();
    if (header.hwndFrom != m_graphWnd) return 0;
    CGraph2D* graph = m_graphWnd->GetGraph();
    switch (header.code) {
        case GRAPH_HIT_PLOT: {
            double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
            m_graphWnd->GetDragValues(&x0, &y0, &x1, &y1);
            x0 = TruncateHundredths(x0);
            x1 = TruncateHundredths(x1);
            y0 = TruncateHundredths(y0);
            y1 = TruncateHundredths(y1);
            // Each axis is zoomed on its own. Ends that are equal after the truncation leave the
            // axis alone, so a purely horizontal drag changes x but not y. Auto scale goes off
            // first, because a manual range counts only without it.
            if (x0 != x1) {
                graph->SetAutoScale(0, 0);
                graph->SetRange(0, x0, x1);
            }
            if (y0 != y1) {
                graph->SetAutoScale(1, 0);
                graph->SetRange(1, y0, y1);
            }
            m_graphWnd->update();
            break;
        }
        // The dragged line holds an axis position, while the document keeps the cursor as a pixel,
        // so it is converted first. The profile direction decides which of the two coordinates it
        // belongs to.
        case GRAPH_HIT_CURSOR: {
            int p = 0;
            if (doc == nullptr || !PixelOf(graph->GetMarkerLine(0, 2), &p)) break;
            if (doc->GetProfileDirection() == 1) doc->SetCursorY(p, 1);
            else doc->SetCursorX(p, 1);
            break;
        }
        // Both ends are read whichever one moved, and the ROI is written as a whole. The sides
        // across the profile keep the values just fetched, and if either end cannot be converted
        // nothing is written.
        case GRAPH_HIT_RANGE_START:
        case GRAPH_HIT_RANGE_END: {
            int p0 = 0, p1 = 0;
            if (doc == nullptr || !PixelOf(graph->GetMarkerLine(0, 0), &p0) ||
                !PixelOf(graph->GetMarkerLine(0, 1), &p1))
                break;
            DocRect roi = doc->GetROI();
            if (doc->GetProfileDirection() == 1) {
                roi.top = p0;
                roi.bottom = p1;
            } else {
                roi.left = p0;
                roi.right = p1;
            }
            doc->SetROI(roi, 1);
            break;
        }
        default:
            break;
    }
    return 0;
}

// True means the key is used up, even when a limit stops the move; false leaves it to the base
// class. Plain Left and Right step the x cursor, Shift with Left and Right steps the ROI's left
// edge, and Shift with Up and Down its right edge. Modifiers other than Shift and Ctrl are not
// looked at, so an arrow on the keypad works like the others.
bool CMeas2DGraphView::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
    CVornAPLDoc* doc = GetDoc();
    if (doc == nullptr) return false;
    const bool shift = (modifiers & Qt::ShiftModifier) != 0;
    const bool ctrl = (modifiers & Qt::ControlModifier) != 0;
    int width = 0, height = 0;
    doc->GetImageSize(-1, &width, &height);
    DocRect roi = doc->GetROI();
    // Shift+Home sets the ROI back to the measure area. It is tested before Ctrl is ruled out, so
    // it also works with Ctrl held.
    if (key == Qt::Key_Home && shift) {
        doc->SetROI(doc->GetMeasureArea(-1, -1), 1);
        return true;
    }
    if (!shift && !ctrl && (key == Qt::Key_Left || key == Qt::Key_Right)) {
        const int x = doc->GetCursorX() + (key == Qt::Key_Left ? -1 : 1);
        if (key == Qt::Key_Left ? x >= 0 : x <= width) doc->SetCursorX(x, 1);
        return true;
    }
    if (!shift || ctrl) return false;
    switch (key) {
        case Qt::Key_Left:
            if (roi.left - 1 >= 0) {
                --roi.left;
                doc->SetROI(roi, 1);
            }
            return true;
        case Qt::Key_Right:
            // The left edge may meet the right one but not pass it: at left = right = 50 the key
            // does nothing and still counts as handled. Key_Down keeps the same order from the
            // other side.
            if (roi.left + 1 <= width && roi.left + 1 <= roi.right) {
                ++roi.left;
                doc->SetROI(roi, 1);
            }
            return true;
        case Qt::Key_Up:
            if (roi.right + 1 <= width) {
                ++roi.right;
                doc->SetROI(roi, 1);
            }
            return true;
        case Qt::Key_Down:
            if (roi.right - 1 >= 0 && roi.right - 1 >= roi.left) {
                --roi.right;
                doc->SetROI(roi, 1);
            }
            return true;
        default:
            return false;
    }
}

void CMeas2DGraphView::keyPressEvent(QKeyEvent* event) {
    if (HandleKey(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    CMeasFormView::keyPressEvent(event);
}

// Sets both axes to the range of the data with a tenth of the span added at the upper end, so 100
// to 600 becomes 100 to 650. The auto-scale flags are not touched.
void CMeas2DGraphView::OnAdjust() {
    CGraph2D* graph = m_graphWnd->GetGraph();
    for (int axis = 0; axis < 2; ++axis) {
        double lo = 0.0, hi = 0.0;
        graph->GetSeriesRange(0, axis, &lo, &hi);
        graph->SetRange(axis, lo, hi + (hi - lo) * 0.1);
    }
    m_graphWnd->update();
}

void CMeas2DGraphView::ToggleAutoScale(int axis) {
    CGraph2D* graph = m_graphWnd->GetGraph();
    graph->SetAutoScale(axis, graph->GetAutoScale(axis) != 0 ? 0 : 1);
    m_graphWnd->update();
}

int CMeas2DGraphView::SavePictureFile(const std::string& path, int tiff) {
    return m_graphWnd->SavePicture(path.c_str(), tiff, 600, 200);
}

void CMeas2DGraphView::CopyPicture() { m_graphWnd->CopyToClipboard(); }

void CMeas2DGraphView::InvalidatePicture() { m_graphWnd->update(); }

// Lets the graph grow with the viewport, using its left offset as the right and bottom margin as
// well, but not below its first size. From 8, 112 a viewport of 1000 x 700 gives 984 x 580. One of
// 500 x 300 keeps 604 x 300, and the form's minimum of 620 x 420 still holds the whole graph.
void CMeas2DGraphView::LayoutGraph() {
    if (m_minWidth <= 0) return;  // before the initial update the form keeps its size
    const int gl = m_graphWnd->x();
    const int gt = m_graphWnd->y();
    const QSize client = viewport()->size();
    m_graphWnd->resize(std::max(client.width() - 2 * gl, m_minWidth),
                       std::max(client.height() - gt - gl, m_minHeight));
    Form()->setMinimumSize(m_graphWnd->x() + m_graphWnd->width() + gl,
                           m_graphWnd->y() + m_graphWnd->height() + gl);
}

// The layout reads the viewport's size, so it runs after the base class has handled the event.
void CMeas2DGraphView::resizeEvent(QResizeEvent* event) {
    CMeasFormView::resizeEvent(event);
    LayoutGraph();
}

// Collects the present settings in one struct, lets the dialog edit it in place and applies it
// when DoModal returns 1. On any other result neither the graph nor the document is changed.
void CMeas2DGraphView::OnProperty() {
    CVornAPLDoc* doc = GetDoc();
    CVornDevice* device = AppSettings().Device();
    if (doc == nullptr || device == nullptr) return;
    CGraph2D* graph = m_graphWnd->GetGraph();
    tagGRAPH_SETTING_INFO info;
    // Per axis the auto-scale flag and the range shown: the data range while scaling
    // automatically, else the manual range.
    info.autoScaleX = graph->GetAutoScale(0);
    info.autoScaleY = graph->GetAutoScale(1);
    if (info.autoScaleX != 0) graph->GetSeriesRange(0, 0, &info.minimumX, &info.maximumX);
    else graph->GetRange(0, &info.minimumX, &info.maximumX);
    if (info.autoScaleY != 0) graph->GetSeriesRange(0, 1, &info.minimumY, &info.maximumY);
    else graph->GetRange(1, &info.minimumY, &info.maximumY);
    doc->GetXAxisScale(GRAPH_SINGLE_LINE, &info.xMode, &info.xStart, &info.xEnd, &info.xRatio,
                       &info.unitLabel);
    // The scale made consistent over the shown line's own length.
    int width = 0, height = 0;
    doc->GetImageSize(-1, &width, &height);
    const int n = doc->GetProfileDirection() == 1 ? height : width;
    CompleteXScale(info.xMode, n, &info.xStart, &info.xEnd, &info.xRatio);
    doc->GetYAxisScale(GRAPH_SINGLE_LINE, &info.yUnitId, &info.yRatio, &info.yUnitText);
    doc->GetGraphMarks(GRAPH_SINGLE_LINE, 0, &info.maximumMark, &info.minimumMark);

    // The dialog runs its own event loop, in which this view can be destroyed. The QPointer then
    // turns null, and it must be tested before any member, including the graph, is used again.
    QPointer<CMeas2DGraphView> self(this);
    CGraphSettingDlg dialog(&info, *device, this);
    if (dialog.DoModal() != 1 || self == nullptr) return;
    doc = GetDoc();
    if (doc == nullptr) return;  // the document went while the dialog was open
    graph->SetAutoScale(0, info.autoScaleX);
    graph->SetRange(0, info.minimumX, info.maximumX);
    graph->SetAutoScale(1, info.autoScaleY);
    graph->SetRange(1, info.minimumY, info.maximumY);
    // The scales and marks must go to the document, because LoadProfile fetches them from there on
    // each load and would otherwise put the old ones back.
    doc->SetXAxisScale(GRAPH_SINGLE_LINE, info.xMode, info.xStart, info.xEnd, info.xRatio,
                       info.unitLabel, 0);
    doc->SetYAxisScale(GRAPH_SINGLE_LINE, info.yUnitId, info.yRatio, info.yUnitText, 0);
    m_graphWnd->ShowMaxMark(info.maximumMark);
    m_graphWnd->ShowMinMark(info.minimumMark);
    doc->SetGraphMarks(GRAPH_SINGLE_LINE, 0, info.maximumMark, info.minimumMark, 1);
}

void CMeas2DGraphView::OnPrint(CViewPrintPage& page) {
    CVornAPLDoc* doc = GetDoc();
    if (doc == nullptr) return;
    const std::string labelColumn = ViewString(IDS_VIEW_MEASURE_DATA_TYPE);
    const std::string number = ViewString(IDS_VIEW_NUMBER_WIDTH);
    const std::string xOpen = ViewString(IDS_VIEW_X_OPEN);
    const std::string ySep = ViewString(IDS_VIEW_Y_SEP);
    const std::string close = ViewString(IDS_VIEW_CLOSE);
    const std::string sdLabel = ViewString(IDS_VIEW_STD_DEV);
    const std::string open = ViewString(IDS_VIEW_OPEN);
    // Used twice: FitFont chooses the font with it, and x2 below measures again with the chosen
    // font to place the right column.
    auto fitWidth = [&] {
        return page.TextWidth(labelColumn) +
               2 * (page.TextWidth(xOpen) + 2 * page.TextWidth(number) + page.TextWidth(ySep) +
                    page.TextWidth(close)) +
               page.TextWidth("Cursor (Right)") + static_cast<int>(page.Width() * 0.05) +
               page.Margin();
    };
    page.FitFont(fitWidth);
    page.PrintHeader(ViewString(IDS_VIEW_TITLE_SINGLE_LINE));
    const int h = page.TextHeight();
    const int x = page.x;

    // With averaging on, the number printed is 1; otherwise it is the frame position counted from
    // 1, so position 4 prints as [ 5 ].
    const int line = AppSettings().GetAveragingFlag() == 1 ? 1 : doc->GetFramePosition() + 1;
    page.TextOut(x, page.y, ViewString(IDS_VIEW_LINE_NO));
    page.TextOut(x + page.TextWidth(labelColumn), page.y, FormatC("[ %d ]", line));
    page.y += 2 * h;
    const int y0 = page.y;

    struct Row {
        unsigned label;
        double x, y;
    };
    // These are the members of the last load, so the page shows the same numbers as the fields on
    // the screen.
    const Row rows[] = {{IDS_VIEW_MAXIMUM, m_maxX, m_maxY},
                        {IDS_VIEW_MINIMUM, m_minX, m_minY},
                        {IDS_VIEW_CURSOR_LEFT, m_cursorX, m_cursorValue}};
    int y = y0;
    for (const Row& r : rows) {
        page.TextOut(x, y, ViewString(r.label));
        const std::string xs = m_valid != 0 ? FormatPosition(r.x) : DashesPosition();
        const std::string ys = m_valid != 0 ? FormatValue(r.y, m_yUnitId) : DashesValue(m_yUnitId);
        page.Cell(x + page.TextWidth(labelColumn), y, {{xOpen, number, xs}, {ySep, number, ys}},
                  &m_yUnit);
        y += h;
    }
    // Counted back from the fitted width by one label and one number cell, so the right column
    // ends where the fitted width ends.
    const int x2 = page.Left() + fitWidth() -
                   (page.TextWidth(number) + page.TextWidth(sdLabel) + page.TextWidth(open) +
                    page.TextWidth(close));
    const std::pair<unsigned, double> right[] = {{IDS_VIEW_STD_DEV, m_stdDev},
                                                 {IDS_VIEW_AVERAGE, m_mean}};
    y = y0;
    for (const auto& [label, value] : right) {
        page.TextOut(x2, y, ViewString(label));
        page.Cell(x2 + page.TextWidth(sdLabel), y,
                  {{open, number, m_valid != 0 ? FormatReal(value) : DashesReal()}}, &m_yUnit);
        y += h;
    }

    // Three rows of text and three empty ones lie above the graph. If no room is left, the page
    // keeps its text alone.
    const QRect box = page.GraphicBox(y0 + 6 * h, true);
    if (box.width() <= 0 || box.height() <= 0) return;
    page.NoteBox("graph", box);
    // Right and bottom are passed as left + width and top + height, since QRect's own right() and
    // bottom() are one less.
    m_graphWnd->Draw(&page.Dc(), box.left(), box.top(), box.left() + box.width(),
                     box.top() + box.height());
}
