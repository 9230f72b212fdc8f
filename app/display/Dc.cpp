/*
 * Turns drawing calls with COLORREF colours and edge-based rectangles into calls on a QPainter
 * that the context uses but doesn't own. Pen, brush, font and clip live in the painter. The
 * current position and the text colour live in the context, so LineTo depends on the last MoveTo
 * or LineTo, and TextOut on the last SetTextColor.
 */
#include "Dc.h"

#include <QPaintDevice>
#include <QPen>

namespace {

// A null painter, or one without a device, counts as not printing.
bool IsPrinterDevice(const QPainter* painter) {
    const QPaintDevice* device = painter != nullptr ? painter->device() : nullptr;
    if (device == nullptr) return false;
    const int type = device->devType();
    return type == QInternal::Printer;
}

}  // namespace

CDC::CDC(QPainter* painter) : CDC(painter, IsPrinterDevice(painter)) {}

CDC::CDC(QPainter* painter, bool printing) : painter_(painter), printing_(printing) {}

void CDC::SetPen(COLORREF color, Qt::PenStyle style) {
    QPen pen(ToQColor(color));
    pen.setWidth(0);  // cosmetic: one device pixel
    pen.setStyle(style);
    painter_->setPen(pen);
}

void CDC::SetNullPen() { painter_->setPen(Qt::NoPen); }

void CDC::SetBrush(COLORREF color) { painter_->setBrush(QBrush(ToQColor(color))); }

void CDC::SetNullBrush() { painter_->setBrush(Qt::NoBrush); }

void CDC::MoveTo(int x, int y) { pos_ = QPoint(x, y); }

void CDC::LineTo(int x, int y) {
    const QPoint to(x, y);
    painter_->drawLine(pos_, to);
    pos_ = to;
}

// Leaves the current position at (x1, y1), so a following LineTo continues from there.
void CDC::Line(int x0, int y0, int x1, int y1) {
    MoveTo(x0, y0);
    LineTo(x1, y1);
}

void CDC::FillSolidRect(int left, int top, int right, int bottom, COLORREF color) {
    if (right <= left || bottom <= top) return;
    // QRect takes a width and a height: edges 10 and 15 give 5 columns, pixels 10 to 14.
    painter_->fillRect(QRect(left, top, right - left, bottom - top), ToQColor(color));
}

void CDC::Polygon(const QPoint* points, int count) {
    if (points == nullptr || count < 2) return;
    painter_->drawPolygon(points, count);
}

void CDC::SetPixel(int x, int y, COLORREF color) {
    painter_->fillRect(QRect(x, y, 1, 1), ToQColor(color));
}

void CDC::TextOut(int x, int y, const QString& text) {
    if (text.isEmpty()) return;
    // The log gets the position after the painter's transform, while the drawing below passes the
    // untransformed one.
    if (textLog_ != nullptr) textLog_->push_back({painter_->transform().map(QPoint(x, y)), text});
    // QPainter draws text with its pen, so the caller's pen is kept here and put back afterwards.
    const QPen saved = painter_->pen();
    painter_->setPen(ToQColor(textColor_));
    const QFontMetrics metrics = painter_->fontMetrics();
    // drawText expects the baseline, so the ascent moves the given top edge down to it.
    painter_->drawText(QPoint(x, y + metrics.ascent()), text);
    painter_->setPen(saved);
}

QSize CDC::GetTextExtent(const QString& text) const {
    const QFontMetrics metrics = painter_->fontMetrics();
    return QSize(metrics.horizontalAdvance(text), metrics.height());
}

void CDC::SetClip(int left, int top, int right, int bottom) {
    painter_->setClipRect(QRect(left, top, std::max(0, right - left), std::max(0, bottom - top)));
}

void CDC::RemoveClip() { painter_->setClipping(false); }

QFont MakeScreenFont(const char* face, int points) {
    QFont font(QString::fromLatin1(face));
    font.setPointSize(points);
    font.setStyleHint(QFont::SansSerif);
    return font;
}
