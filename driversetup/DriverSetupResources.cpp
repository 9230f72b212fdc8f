// Icon 128 and bitmap 129, drawn: a camera body with a lens, on a blue band.
#include "DriverSetupResources.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

// A camera symbol in the square at (x, y) with side s.
void DrawCamera(QPainter& p, qreal x, qreal y, qreal s) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 30, 60), s / 24));
    p.setBrush(QColor(70, 80, 95));
    p.drawRoundedRect(QRectF(x + s * 0.08, y + s * 0.28, s * 0.84, s * 0.56), s * 0.08, s * 0.08);
    p.drawRect(QRectF(x + s * 0.30, y + s * 0.16, s * 0.30, s * 0.14));
    p.setBrush(QColor(150, 190, 235));
    p.drawEllipse(QPointF(x + s * 0.5, y + s * 0.56), s * 0.20, s * 0.20);
    p.setBrush(QColor(30, 60, 120));
    p.drawEllipse(QPointF(x + s * 0.5, y + s * 0.56), s * 0.10, s * 0.10);
}

}  // namespace

QIcon ProgramIcon128() {
    QIcon icon;
    for (int size : {16, 32, 48}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        DrawCamera(p, 0, 0, size);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

QPixmap WizardBitmap129() {
    QPixmap pm(120, 240);
    QPainter p(&pm);
    QLinearGradient band(0, 0, 0, 240);
    band.setColorAt(0, QColor(20, 60, 140));
    band.setColorAt(1, QColor(120, 170, 230));
    p.fillRect(pm.rect(), band);
    DrawCamera(p, 20, 30, 80);
    p.end();
    return pm;
}
