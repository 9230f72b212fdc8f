/*
 * Gives the caller an overview widget, from the installed factory or, without one, a plain Qt
 * widget. The plain widget holds an 8-bit image, a cursor point and a zoom; its setters change
 * that state and schedule a repaint, and painting scales picture and cursor by the same
 * percentage. Pixels written through PixelRows schedule no repaint, so the writer has to follow up
 * with a setter or an update of the widget.
 */
#include "OverviewImage.h"

#include <QPainter>
#include <algorithm>
#include <cstring>
#include <utility>

namespace {
// The plain overview: a grey Indexed8 image drawn at the zoom from the window's top-left
// corner, with the cursor lines; no scrolling and no mouse input.
class CPlainOverview final : public QWidget, public IOverviewImage {
public:
    explicit CPlainOverview(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    QWidget* Widget() override { return this; }
    int SetImage(int width, int height, const std::uint8_t* pixels) override {
        // With an unchanged size the old pixels stay, so a call with null pixels then leaves the
        // picture as it is.
        if (width != m_image.width() || height != m_image.height()) {
            m_image = width > 0 && height > 0 ? QImage(width, height, QImage::Format_Indexed8)
                                              : QImage();
            if (!m_image.isNull()) {
                QList<QRgb> grey(256);
                for (int i = 0; i < 256; ++i) grey[i] = qRgb(i, i, i);
                m_image.setColorTable(grey);
                m_image.fill(0);
            }
        }
        // The source rows must be padded to 4 bytes like those of QImage: a width of 5 takes 8
        // bytes a row.
        if (pixels != nullptr && !m_image.isNull())
            std::memcpy(m_image.bits(), pixels,
                        static_cast<std::size_t>(m_image.bytesPerLine()) * m_image.height());
        update();
        return 1;
    }
    std::uint8_t* PixelRows() override { return m_image.isNull() ? nullptr : m_image.bits(); }
    int SetCursorPoint(int x, int y) override {
        m_cursor = QPoint(x, y);
        update();
        return 1;
    }
    int SetZoom(int percent, int /*horizontal*/, int /*vertical*/) override {
        m_zoom = std::clamp(percent, 1, 3000);
        update();
        return 1;
    }
    int GetImageSize(int* width, int* height) const override {
        *width = m_image.width();
        *height = m_image.height();
        return 1;
    }
    int GetZoom() const override { return m_zoom; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        if (m_image.isNull()) return;
        // Integer division rounds down: 333 pixels at 50 percent become 166.
        const int w = m_image.width() * m_zoom / 100;
        const int h = m_image.height() * m_zoom / 100;
        painter.drawImage(QRect(0, 0, w, h), m_image);
        const int cx = m_cursor.x() * m_zoom / 100;
        const int cy = m_cursor.y() * m_zoom / 100;
        painter.setPen(QColor(255, 0, 0));
        painter.drawLine(cx, 0, cx, h);
        painter.setPen(QColor(0, 0, 255));
        painter.drawLine(0, cy, w, cy);
    }

private:
    QImage m_image;
    QPoint m_cursor;
    int m_zoom = 100;
};

OverviewFactory& Factory() {
    static OverviewFactory factory;
    return factory;
}
}  // namespace

// Handing the returned factory back in restores the earlier state.
OverviewFactory SetOverviewFactory(OverviewFactory factory) {
    return std::exchange(Factory(), std::move(factory));
}

std::unique_ptr<IOverviewImage> CreateOverviewImage(QWidget* parent) {
    if (Factory()) return Factory()(parent);
    return std::make_unique<CPlainOverview>(parent);
}
