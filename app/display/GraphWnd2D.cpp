/*
 * Turns mouse input on a profile graph into moves of its marker lines or a zoom rectangle, and
 * keeps its maximum and minimum marks. A press hit-tests the point and starts drag_, moves update
 * it and the grabbed line in graph_, and both a release and a lost capture end in
 * OnCaptureChanged(), which orders the range lines and notifies with the hit code. Hit-testing and
 * value conversion use the graph's current plot rectangle and axis mapping.
 */
#include "GraphWnd2D.h"

#include <QEvent>
#include <QMouseEvent>
#include <algorithm>
#include <utility>

#include "Dc.h"

CGraphWnd2D::CGraphWnd2D(QWidget* parent) : CGraphWndBase(parent), graph_(new CGraph2D) {
    // Without tracking, Qt sends moves only while a button is down, and the cursor shape over a
    // line would not update.
    setMouseTracking(true);
    graph_->AddSeries();
    graph_->SetSeriesName(0, "PSY");
    graph_->SetSeriesColor(0, 0xFF0000);
    graph_->ShowMarkerLines(0, 1);
    graph_->SetMarkerLineColor(0xCCFF00);
    // The order of these calls matters: HitTest() and the drag code address the lines by index,
    // with start at 100, end at 200 and cursor at 150.
    graph_->AddMarkerLine(0, 100);
    graph_->AddMarkerLine(0, 200);
    graph_->SetMarkerLineColor(0x0000FF);
    graph_->AddMarkerLine(0, 150);
    graph_->SetMarkerLineColor(0xFF00FF);
    graph_->ShowMarks(0);
}

CGraphWnd2D::~CGraphWnd2D() { delete graph_; }

void CGraphWnd2D::DrawModel(CDC* dc, const CRect& rect, Purpose /*purpose*/) {
    graph_->Draw(dc, rect.left, rect.top, rect.right, rect.bottom);
}

void CGraphWnd2D::DrawOverlay(QPainter* painter) {
    if (drag_.kind == GRAPH_HIT_PLOT) DrawInvertedRect(painter, drag_.rect);
}

int CGraphWnd2D::HitTest(int x, int y) const {
    const CRect& plot = graph_->GetPlotRect();
    if (x < plot.left || x > plot.right || y < plot.top || y > plot.bottom)
        return GRAPH_HIT_OUTSIDE;
    // The cursor line comes first so that it wins where it overlaps a range line.
    static constexpr std::pair<int, int> kLines[] = {
        {2, GRAPH_HIT_CURSOR}, {0, GRAPH_HIT_RANGE_START}, {1, GRAPH_HIT_RANGE_END}};
    for (const auto& [line, code] : kLines) {
        const int xl = graph_->info.ToPixel(0, graph_->GetMarkerLine(0, line));
        // The band is half open: a line at pixel 100 is hit from 97 to 102.
        if (x >= xl - 3 && x < xl + 3 && y >= plot.top && y < plot.bottom) return code;
    }
    return GRAPH_HIT_PLOT;
}

// The position is remembered even while the mark is off, so ShowMaxMark() can place it later.
void CGraphWnd2D::SetMaxMarkPos(double x, double y) {
    maxX_ = x;
    maxY_ = y;
    if (maxMarkOn_) {
        PlaceMark(x, y, 0);
    } else {
        RemoveMark(0);
    }
}

void CGraphWnd2D::SetMinMarkPos(double x, double y) {
    minX_ = x;
    minY_ = y;
    if (minMarkOn_) {
        PlaceMark(x, y, 1);
    } else {
        RemoveMark(1);
    }
}

void CGraphWnd2D::ShowMaxMark(int on) {
    maxMarkOn_ = on;
    SetMaxMarkPos(maxX_, maxY_);
    // One switch covers both marks, so it stays on while either is wanted.
    graph_->ShowMarks(maxMarkOn_ || minMarkOn_);
    graph_->marksUnclipped = maxMarkOn_ || minMarkOn_;
}

void CGraphWnd2D::ShowMinMark(int on) {
    minMarkOn_ = on;
    SetMinMarkPos(minX_, minY_);
    graph_->ShowMarks(maxMarkOn_ || minMarkOn_);
    graph_->marksUnclipped = maxMarkOn_ || minMarkOn_;
}

void CGraphWnd2D::PlaceMark(double x, double y, int type) {
    int count = 0;
    if (!graph_->GetMarkCount(&count)) return;
    for (int i = 0; i < count; ++i) {
        int t = 0;
        if (graph_->GetMark(i, nullptr, nullptr, &t) && t == type) {
            graph_->SetMark(i, x, y, type);
            return;
        }
    }
    graph_->AddMark(x, y, type);
}

void CGraphWnd2D::RemoveMark(int type) {
    int count = 0;
    if (!graph_->GetMarkCount(&count)) return;
    for (int i = 0; i < count; ++i) {
        int t = 0;
        if (graph_->GetMark(i, nullptr, nullptr, &t) && t == type) {
            // Deleting makes the count and the indices stale, so the loop must stop here.
            graph_->DeleteMark(i);
            return;
        }
    }
}

void CGraphWnd2D::UpdateCursor(const QPoint& point) {
    const int code = HitTest(point.x(), point.y());
    const bool onLine = code >= GRAPH_HIT_RANGE_START && code <= GRAPH_HIT_CURSOR;
    setCursor(onLine ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

void CGraphWnd2D::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || drag_.Active()) return;
    const QPoint p = event->position().toPoint();
    const int kind = HitTest(p.x(), p.y());
    if (kind == GRAPH_HIT_OUTSIDE) return;
    drag_.Start(kind, p, graph_->info.ToValue(0, p.x()), graph_->info.ToValue(1, p.y()));
}

void CGraphWnd2D::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (!drag_.Active()) {
        UpdateCursor(p);
        return;
    }
    const CRect& plot = graph_->GetPlotRect();
    // Outside the plot the drag sticks to the edge: with a right edge of 400, a mouse at 450
    // counts as 400.
    int x = std::max(p.x(), plot.left);
    int y = std::max(p.y(), plot.top);
    x = std::min(x, plot.right);
    y = std::min(y, plot.bottom);
    drag_.MoveTo(QPoint(x, y), graph_->info.ToValue(0, x), graph_->info.ToValue(1, y));
    if (drag_.kind >= GRAPH_HIT_RANGE_START && drag_.kind <= GRAPH_HIT_CURSOR) {
        double lo = 0.0, hi = 0.0;
        graph_->GetSeriesRange(0, 0, &lo, &hi);
        const int line = drag_.kind == GRAPH_HIT_CURSOR ? 2 : drag_.kind - GRAPH_HIT_RANGE_START;
        // Keeps the line within the series' X range; std::clamp needs lo <= hi.
        graph_->SetMarkerLine(0, line, std::clamp(drag_.endX, lo, hi));
    }
    update();
}

void CGraphWnd2D::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (drag_.Active()) OnCaptureChanged();
}

bool CGraphWnd2D::event(QEvent* event) {
    if (drag_.Active() && IsCaptureLoss(event, this)) OnCaptureChanged();
    return CGraphWndBase::event(event);
}

void CGraphWnd2D::OnCaptureChanged() {
    // A release and a lost capture can both follow one drag; only the first may report it.
    if (!drag_.Active()) return;
    const unsigned int code = static_cast<unsigned int>(drag_.Finish());
    const double line0 = graph_->GetMarkerLine(0, 0);
    const double line1 = graph_->GetMarkerLine(0, 1);
    // A start line dragged from 100 to 260 past an end at 200 leaves them at 200 and 260. The swap
    // precedes the notification, so the receiver reads an ordered range, while the code still
    // names the line that was grabbed.
    if (line0 > line1) {
        graph_->SetMarkerLine(0, 0, line1);
        graph_->SetMarkerLine(0, 1, line0);
    }
    update();
    SendNotify(this, code);
}

bool IsCaptureLoss(const QEvent* event, const QWidget* window) {
    switch (event->type()) {
        case QEvent::Hide:
        case QEvent::UngrabMouse:
        case QEvent::WindowDeactivate:
            return true;
        case QEvent::EnabledChange:
            // This event comes for enabling too, and only disabling ends a drag.
            return !window->isEnabled();
        default:
            return false;
    }
}
