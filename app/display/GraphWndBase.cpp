/*
 * Draws a graph model into a bitmap and copies that to the widget, so a repaint costs a model
 * drawing only after a change of model or size. paintEvent wraps the widget's painter and calls
 * Draw, which reaches the subclass through ModelDirty, DrawModel and DrawOverlay. Prints and
 * pictures bypass the bitmap and mark it stale if they consume a pending change. The drag helpers
 * keep mouse state as pixels and values, apart from the window.
 */
#include "GraphWndBase.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <utility>

#include "Dc.h"
#include "DibData.h"
#include "DisplayCommon.h"
#include "TifData.h"

CGraphWndBase::CGraphWndBase(QWidget* parent) : QWidget(parent) {
    // Owner-drawn: every pixel comes from the cache, nothing is erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

CGraphWndBase::~CGraphWndBase() = default;

void CGraphWndBase::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    CDC dc(&painter, false);
    Draw(&dc, 0, 0, width(), height());
}

void CGraphWndBase::Draw(CDC* dc, int left, int top, int right, int bottom) {
    if (dc == nullptr) return;
    const CRect rect{left, top, right, bottom};
    if (dc->IsPrinting()) {
        // The model's drawing clears its dirty flag; a change not yet in the cache must still
        // reach the screen.
        if (ModelDirty()) cacheStale_ = true;
        DrawModel(dc, rect, Purpose::Printer);
        return;
    }
    // A null cache is tested too, so a failed allocation is tried again at the next paint.
    if (cacheStale_ || ModelDirty() || cachedWidth_ != right - left ||
        cachedHeight_ != bottom - top || cache_.isNull()) {
        // The bitmap reaches from the origin to the rectangle's far corner, so both use the same
        // coordinates: 10, 20, 110, 70 needs 110 x 70 pixels, of which 100 x 50 are copied.
        cache_ = QImage();
        // Kept by the platform when let go, for the next cache of this size.
        if (right > 0 && bottom > 0) cache_ = MappedImage(right, bottom, QImage::Format_RGB32);
        if (!cache_.isNull()) {
            if (!ModelFillsRect()) cache_.fill(Qt::white);
            QPainter memory(&cache_);
            CDC memoryDc(&memory, false);
            DrawModel(&memoryDc, rect, Purpose::Screen);
        }
        cachedWidth_ = right - left;
        cachedHeight_ = bottom - top;
        cacheStale_ = false;
        ++cacheBuilds_;
    }
    if (!cache_.isNull() && right > left && bottom > top) {
        dc->Painter()->drawImage(QPoint(left, top), cache_,
                                 QRect(left, top, right - left, bottom - top));
    }
    // Stays out of the cache, so a moving outline needs no new model drawing.
    DrawOverlay(dc->Painter());
}

QImage CGraphWndBase::RenderPicture(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    QImage picture(width, height, QImage::Format_RGB32);
    if (picture.isNull()) return {};
    if (!ModelFillsRect()) picture.fill(Qt::white);
    // Must be read before DrawModel, which clears the dirty flag.
    if (ModelDirty()) cacheStale_ = true;
    QPainter painter(&picture);
    CDC dc(&painter, false);
    DrawModel(&dc, CRect{0, 0, width, height}, Purpose::Picture);
    painter.end();
    return picture;
}

int CGraphWndBase::SavePicture(const char* path, int tiff, int width, int height) {
    const QImage picture = RenderPicture(width, height);
    if (picture.isNull()) return 0;
    if (tiff == 1) {
        CTifData writer;
        return writer.SaveBitmap(path, &picture, nullptr);
    }
    CDibData writer;
    return writer.SaveBitmap(path, &picture, nullptr);
}

int CGraphWndBase::CopyToClipboard() {
    const QImage picture = RenderPicture(600, 200);
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(picture);
    return 1;
}

// The pen colour does not matter, since the mode only inverts the destination. A polygon through
// the corners also works for a rectangle that is not yet normalised.
void DrawInvertedRect(QPainter* painter, const CRect& rect) {
    painter->save();
    painter->setCompositionMode(QPainter::RasterOp_NotDestination);
    QPen pen(Qt::white);
    pen.setWidth(0);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    const QPoint corners[4] = {{rect.left, rect.top},
                               {rect.right, rect.top},
                               {rect.right, rect.bottom},
                               {rect.left, rect.bottom}};
    painter->drawPolygon(corners, 4);
    painter->restore();
}

void CGraphDrag::Start(int dragKind, QPoint point, double x, double y) {
    kind = dragKind;
    rect = CRect{point.x(), point.y(), point.x(), point.y()};
    startX = endX = x;
    startY = endY = y;
}

// Left and top keep the start point, so the rectangle is reversed while dragging up or left.
void CGraphDrag::MoveTo(QPoint point, double x, double y) {
    rect.right = point.x();
    rect.bottom = point.y();
    endX = x;
    endY = y;
}

// Each axis is ordered by itself: a drag from (5, 2) to (3, 8) ends as start (3, 2) and end (5,
// 8).
int CGraphDrag::Finish() {
    const int ended = kind;
    kind = idle;
    rect.NormalizeRect();
    if (startX > endX) std::swap(startX, endX);
    if (startY > endY) std::swap(startY, endY);
    return ended;
}

void CGraphDrag::GetValues(double* x0, double* y0, double* x1, double* y1) const {
    if (x0 != nullptr) *x0 = startX;
    if (y0 != nullptr) *y0 = startY;
    if (x1 != nullptr) *x1 = endX;
    if (y1 != nullptr) *y1 = endY;
}
