// CGraphWnd2DVH: the window of a rotatable profile graph beside the image. It owns a
// CGraph2DVH and works as the 2D graph window with its own hit codes: drags move the line
// records (made visible as they move) or draw a rectangle, and each finished drag is reported
// to the parent. The lines keep their order as dragged.
#pragma once

#include "Graph2DVH.h"
#include "GraphWndBase.h"

// Hit and drag codes, also the notification codes.
enum : int {
    GRAPHVH_HIT_OUTSIDE = 100,
    GRAPHVH_HIT_PLOT = 101,
    GRAPHVH_HIT_RANGE_START = 102,
    GRAPHVH_HIT_RANGE_END = 103,
    GRAPHVH_HIT_CURSOR = 104,
};

class CGraphWnd2DVH : public CGraphWndBase {
public:
    explicit CGraphWnd2DVH(QWidget* parent = nullptr);
    ~CGraphWnd2DVH() override;

    CGraph2DVH* GetGraph() const { return graph_; }

    // The hit code of a client point: outside the last plot rectangle, within 3 pixels of the
    // cursor, range-start or range-end line (in that order) along the data axis, else the plot.
    int HitTest(int x, int y) const;
    // Fixes the model's plot rectangle (client pixels); takes effect at the next drawing.
    void SetPlotRect(int left, int top, int right, int bottom);
    void SetMaxMarkPos(double x, double y);
    void SetMinMarkPos(double x, double y);
    void ShowMaxMark(int on);
    void ShowMinMark(int on);
    // Colour of series 0.
    void SetSeriesColor(COLORREF color);
    // The model's title.
    void SetTitle(const char* text);

    // The current drag kind (GRAPHVH_HIT_OUTSIDE when none).
    int GetDragKind() const { return drag_.kind; }
    // The drag rectangle in client pixels (normalised once the drag has ended).
    const CRect& GetDragRect() const { return drag_.rect; }
    // The drag's start and end values (axis 0 is the data axis); ordered once it has ended.
    void GetDragValues(double* startX, double* startY, double* endX, double* endY) const {
        drag_.GetValues(startX, startY, endX, endY);
    }

    // The end of a drag: the mouse was released or the window lost the mouse.
    void OnCaptureChanged();

protected:
    void DrawModel(CDC* dc, const CRect& rect, Purpose purpose) override;
    bool ModelDirty() const override { return graph_->IsDirty() != 0; }
    void DrawOverlay(QPainter* painter) override;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool Vertical() const { return graph_->info.orientation != 0; }
    // Limits a point to series 0's data: along the data axis not past the pixel of its largest
    // x, along the value axis not past the pixel of its smallest y.
    QPoint LimitToSeries(QPoint point) const;
    // The values of a point: (data axis, value axis).
    void PointValues(const QPoint& point, double* x, double* y) const;

    CGraph2DVH* graph_;
    CGraphDrag drag_{GRAPHVH_HIT_OUTSIDE};
    int maxMarkOn_ = 0;
    int minMarkOn_ = 0;
    double maxX_ = 0.0, maxY_ = 0.0;
    double minX_ = 0.0, minY_ = 0.0;
};
