// CGraphWnd2D: the window of a single-line profile graph. It owns a CGraph2D, paints it through
// a cached bitmap, lets the user drag the three X marker lines (0 range start, 1 range end,
// 2 cursor) and a zoom rectangle, reports each finished drag to its parent with a
// notification, places the maximum and minimum marks, prints, saves and copies its picture.
#pragma once

#include "Graph2D.h"
#include "GraphWndBase.h"

// Hit and drag codes, also the notification codes.
enum : int {
    GRAPH_HIT_OUTSIDE = 0,
    GRAPH_HIT_PLOT = 1,
    GRAPH_HIT_RANGE_START = 2,
    GRAPH_HIT_RANGE_END = 3,
    GRAPH_HIT_CURSOR = 4,
};

class CGraphWnd2D : public CGraphWndBase {
public:
    explicit CGraphWnd2D(QWidget* parent = nullptr);
    ~CGraphWnd2D() override;

    CGraph2D* GetGraph() const { return graph_; }

    // Draws the graph into a width x height bitmap and writes it as TIFF (1) or BMP (0).
    using CGraphWndBase::SavePicture;
    // Draws the graph into a 600 x 200 bitmap and puts it on the clipboard; 1.
    using CGraphWndBase::CopyToClipboard;

    // The hit code of a client point: outside the last plot rectangle, on marker line 2, 0 or 1
    // (within 3 pixels, in that order), else in the plot.
    int HitTest(int x, int y) const;

    void SetMaxMarkPos(double x, double y);
    void SetMinMarkPos(double x, double y);
    void ShowMaxMark(int on);
    void ShowMinMark(int on);
    // Moves the first mark of the type to (x, y), or adds one.
    void PlaceMark(double x, double y, int type);
    // Deletes the first mark of the type, if any.
    void RemoveMark(int type);

    // The current drag kind (GRAPH_HIT_OUTSIDE when none).
    int GetDragKind() const { return drag_.kind; }
    // The drag rectangle in client pixels (normalised once the drag has ended).
    const CRect& GetDragRect() const { return drag_.rect; }
    // The drag's start and end values; ordered (start <= end on both axes) once it has ended.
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
    void UpdateCursor(const QPoint& point);

    CGraph2D* graph_;
    CGraphDrag drag_{GRAPH_HIT_OUTSIDE};
    int maxMarkOn_ = 0;
    int minMarkOn_ = 0;
    double maxX_ = 0.0, maxY_ = 0.0;
    double minX_ = 0.0, minY_ = 0.0;
};

// True for the events that end a mouse capture without a button release: the window is hidden
// or disabled, loses the mouse grab or its window is deactivated.
bool IsCaptureLoss(const QEvent* event, const QWidget* window);
