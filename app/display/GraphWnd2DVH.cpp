/*
 * Handles line and rectangle dragging for a profile graph that can run across or down the window.
 * Axis 0 follows the data and axis 1 the values, and Vertical() decides which screen coordinate
 * feeds each, so hit-testing, limiting and conversion all branch on it. A press starts drag_,
 * moves limit the point and update the grabbed line, and a release or lost capture goes through
 * OnCaptureChanged() to the notification.
 */
#include "GraphWnd2DVH.h"

#include <QEvent>
#include <QMouseEvent>
#include <algorithm>
#include <utility>

#include "Dc.h"
#include "GraphWnd2D.h"

CGraphWnd2DVH::CGraphWnd2DVH(QWidget* parent) : CGraphWndBase(parent), graph_(new CGraph2DVH) {
    setMouseTracking(true);
    graph_->AddSeries();
    graph_->SetSeriesName(0, "PSY");
    graph_->SetSeriesColor(0, 0xFF0000);
}

CGraphWnd2DVH::~CGraphWnd2DVH() { delete graph_; }

void CGraphWnd2DVH::DrawModel(CDC* dc, const CRect& rect, Purpose /*purpose*/) {
    graph_->Draw(dc, rect.left, rect.top, rect.right, rect.bottom);
}

void CGraphWnd2DVH::DrawOverlay(QPainter* painter) {
    if (drag_.kind == GRAPHVH_HIT_PLOT) DrawInvertedRect(painter, drag_.rect);
}

int CGraphWnd2DVH::HitTest(int x, int y) const {
    const CRect& plot = graph_->GetPlotRect();
    if (x < plot.left || x > plot.right || y < plot.top || y > plot.bottom)
        return GRAPHVH_HIT_OUTSIDE;
    // Order is priority: where lines overlap, the cursor is grabbed before the range start, and
    // that before the range end.
    const std::pair<double, int> lines[] = {{graph_->GetCursorLine(), GRAPHVH_HIT_CURSOR},
                                            {graph_->GetRangeStartLine(), GRAPHVH_HIT_RANGE_START},
                                            {graph_->GetRangeEndLine(), GRAPHVH_HIT_RANGE_END}};
    for (const auto& [position, code] : lines) {
        const int p = graph_->info.ToPixel(0, position);
        // A vertical graph has its lines lying across the window, so the 3-pixel band is tested in
        // y and the plot extent in x. A line at pixel 100 is hit from 97 to 102.
        const bool hit = Vertical() ? (y >= p - 3 && y < p + 3 && x >= plot.left && x < plot.right)
                                    : (x >= p - 3 && x < p + 3 && y >= plot.top && y < plot.bottom);
        if (hit) return code;
    }
    return GRAPHVH_HIT_PLOT;
}

void CGraphWnd2DVH::SetPlotRect(int left, int top, int right, int bottom) {
    graph_->SetFixedPlotRect(left, top, right, bottom);
}

void CGraphWnd2DVH::SetMaxMarkPos(double x, double y) {
    maxX_ = x;
    maxY_ = y;
    // The position goes to the graph with the current flag, so a hidden mark moves without
    // appearing.
    graph_->SetMaxMark(x, y, maxMarkOn_);
}

void CGraphWnd2DVH::SetMinMarkPos(double x, double y) {
    minX_ = x;
    minY_ = y;
    graph_->SetMinMark(x, y, minMarkOn_);
}

void CGraphWnd2DVH::ShowMaxMark(int on) {
    maxMarkOn_ = on;
    graph_->SetMaxMark(maxX_, maxY_, on);
    graph_->marksUnclipped = maxMarkOn_ || minMarkOn_;
}

void CGraphWnd2DVH::ShowMinMark(int on) {
    minMarkOn_ = on;
    graph_->SetMinMark(minX_, minY_, on);
    graph_->marksUnclipped = maxMarkOn_ || minMarkOn_;
}

void CGraphWnd2DVH::SetSeriesColor(COLORREF color) { graph_->SetSeriesColor(0, color); }

void CGraphWnd2DVH::SetTitle(const char* text) { graph_->SetTitle(text); }

// Caps the point at the pixels of the highest data position and the lowest value; the opposite
// sides are left alone. In a horizontal graph with these at x 300 and y 180, (350, 200) becomes
// (300, 180). A vertical graph caps y by the data limit and x by the value limit.
QPoint CGraphWnd2DVH::LimitToSeries(QPoint point) const {
    double xLo = 0.0, xHi = 0.0, yLo = 0.0, yHi = 0.0;
    graph_->GetSeriesRange(0, 0, &xLo, &xHi);
    graph_->GetSeriesRange(0, 1, &yLo, &yHi);
    const int dataLimit = graph_->info.ToPixel(0, xHi);
    const int valueLimit = graph_->info.ToPixel(1, yLo);
    if (Vertical()) {
        point.setY(std::min(point.y(), dataLimit));
        point.setX(std::min(point.x(), valueLimit));
    } else {
        point.setX(std::min(point.x(), dataLimit));
        point.setY(std::min(point.y(), valueLimit));
    }
    return point;
}

void CGraphWnd2DVH::PointValues(const QPoint& point, double* x, double* y) const {
    const int along = Vertical() ? point.y() : point.x();
    const int across = Vertical() ? point.x() : point.y();
    *x = graph_->info.ToValue(0, along);
    *y = graph_->info.ToValue(1, across);
}

void CGraphWnd2DVH::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || drag_.Active()) return;
    const QPoint p = event->position().toPoint();
    const int kind = HitTest(p.x(), p.y());
    if (kind == GRAPHVH_HIT_OUTSIDE) return;
    // The hit was decided on the raw point, so limiting the start cannot change what was grabbed.
    const QPoint start = LimitToSeries(p);
    double x = 0.0, y = 0.0;
    PointValues(start, &x, &y);
    drag_.Start(kind, start, x, y);
}

void CGraphWnd2DVH::mouseMoveEvent(QMouseEvent* event) {
    QPoint p = event->position().toPoint();
    if (!drag_.Active()) {
        const int code = HitTest(p.x(), p.y());
        const bool onLine = code >= GRAPHVH_HIT_RANGE_START && code <= GRAPHVH_HIT_CURSOR;
        setCursor(onLine ? (Vertical() ? Qt::SizeVerCursor : Qt::SizeHorCursor) : Qt::ArrowCursor);
        return;
    }
    const CRect& plot = graph_->GetPlotRect();
    p.setX(std::min(std::max(p.x(), plot.left), plot.right));
    p.setY(std::min(std::max(p.y(), plot.top), plot.bottom));
    // Keeps the drag at least 10 pixels inside the plot's start along the data axis: with a left
    // edge of 40, x is at least 50. LimitToSeries() runs afterwards, so a series ending at 45
    // still wins.
    if (Vertical()) {
        p.setY(std::max(p.y(), plot.top + 10));
    } else {
        p.setX(std::max(p.x(), plot.left + 10));
    }
    p = LimitToSeries(p);
    double x = 0.0, y = 0.0;
    PointValues(p, &x, &y);
    drag_.MoveTo(p, x, y);
    if (drag_.kind >= GRAPHVH_HIT_RANGE_START && drag_.kind <= GRAPHVH_HIT_CURSOR) {
        double lo = 0.0, hi = 0.0;
        graph_->GetSeriesRange(0, 0, &lo, &hi);
        // LimitToSeries() caps only the upper data end, so the value is clamped again here to
        // cover the lower one.
        const double position = std::clamp(drag_.endX, lo, hi);
        if (drag_.kind == GRAPHVH_HIT_RANGE_START) graph_->SetRangeStartLine(position, 1);
        if (drag_.kind == GRAPHVH_HIT_RANGE_END) graph_->SetRangeEndLine(position, 1);
        if (drag_.kind == GRAPHVH_HIT_CURSOR) graph_->SetCursorLine(position, 1);
    }
    update();
}

void CGraphWnd2DVH::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (drag_.Active()) {
        OnCaptureChanged();
    } else {
        // With no drag running, a release only repaints and sends no notification.
        update();
    }
}

bool CGraphWnd2DVH::event(QEvent* event) {
    // The drag ends before the base class handles the event, which it still receives.
    if (drag_.Active() && IsCaptureLoss(event, this)) OnCaptureChanged();
    return CGraphWndBase::event(event);
}

void CGraphWnd2DVH::OnCaptureChanged() {
    // Lets a release and a lost capture for the same drag produce one notification.
    if (!drag_.Active()) return;
    const unsigned int code = static_cast<unsigned int>(drag_.Finish());
    update();
    // Sent after Finish(), so the receiver finds the drag already completed.
    SendNotify(this, code);
}
