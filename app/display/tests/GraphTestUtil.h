// Helpers of the display tests: rendering into images, pixel colours as COLORREF values, a
// parent window that records the notifications of its child, and a file's bytes.
#pragma once

#include <QFileInfo>
#include <QImage>
#include <QPrinter>
#include <QPainter>
#include <QWidget>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Dc.h"
#include "DisplayCommon.h"

// A file's bytes (none where it cannot be read).
inline std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline COLORREF PixelAt(const QImage& image, int x, int y) {
    return FromQColor(QColor(image.pixel(x, y)));
}

// Renders with `draw` into a fresh image of the size, in the screen or the printed form.
inline QImage Render(int width, int height, bool printing, const std::function<void(CDC*)>& draw) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(1, 2, 3));  // a colour no graph uses: shows what was left unpainted
    QPainter painter(&image);
    CDC dc(&painter, printing);
    draw(&dc);
    painter.end();
    return image;
}

// Prints through a QPrinter into a PDF file; the drawing gets the printing context and the
// page's size. The size of the file written.
inline qint64 PrintToPdf(const QString& path, const std::function<void(CDC*, QSize)>& draw) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    {
        QPainter painter(&printer);
        CDC dc(&painter);
        if (!dc.IsPrinting()) return -1;
        draw(&dc, painter.viewport().size());
    }
    return QFileInfo(path).size();
}

// Counts the pixels of a colour in a rectangle [x0, x1) x [y0, y1).
inline int CountColor(const QImage& image, COLORREF color, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(image.height(), y1); ++y)
        for (int x = std::max(0, x0); x < std::min(image.width(), x1); ++x)
            if (PixelAt(image, x, y) == color) ++n;
    return n;
}

// A parent window that records every notification; `onNotify` runs inside the call, while
// the child's state is that of the notification.
class RecordingParent : public QWidget, public INotifyReceiver {
public:
    long OnNotify(std::uintptr_t wParam, const NMHDR& header) override {
        wParams.push_back(wParam);
        headers.push_back(header);
        if (onNotify) onNotify(header);
        return 0;
    }
    std::vector<std::uintptr_t> wParams;
    std::vector<NMHDR> headers;
    std::function<void(const NMHDR&)> onNotify;
};
