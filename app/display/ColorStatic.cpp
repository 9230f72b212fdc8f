/*
 * Fills a label with its background colour before the text goes on top: the setters store a colour
 * and repaint, and the paint handler fills the widget with the brush CtlColor returns, if there is
 * one, then hands over to QLabel.
 */
#include "ColorStatic.h"

#include <QPainter>
#include <QPalette>

#include "Dc.h"

CColorStatic::CColorStatic(QWidget* parent) : QLabel(parent) {}

CColorStatic::~CColorStatic() = default;

void CColorStatic::SetTextColor(COLORREF color) {
    textColor_ = color;
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, ToQColor(color));
    setPalette(palette);
    repaint();
}

void CColorStatic::SetBkColor(COLORREF color) {
    backColor_ = color;
    brush_ = QBrush(ToQColor(color), Qt::SolidPattern);
    repaint();
}

const QBrush* CColorStatic::CtlColor(CDC* dc, unsigned int /*controlType*/) {
    if (dc != nullptr) {
        dc->SetBkColor(backColor_);
        dc->SetTextColor(textColor_);
    }
    return brush_ ? &*brush_ : nullptr;
}

void CColorStatic::paintEvent(QPaintEvent* event) {
    {
        // This painter must end with its block, because QLabel::paintEvent opens its own and Qt
        // allows one active painter per widget.
        QPainter painter(this);
        CDC dc(&painter, false);
        if (const QBrush* brush = CtlColor(&dc, 0)) painter.fillRect(rect(), *brush);
    }
    QLabel::paintEvent(event);
}
