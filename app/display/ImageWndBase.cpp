/*
 * Keeps an 8-bit image with palette, zoom and scroll state, and turns them into screen or printed
 * drawings. Changes of image size, zoom or widget size run through UpdateScrollBars, which settles
 * the bars and refreshes m_scroll, the image pixel where FitExtents starts the visible part.
 * Painting enters at paintEvent, which calls the derived Draw; BeginScreenDraw splits off printing
 * and the cases with nothing to show. Printing renders the whole image and its overlays into an
 * intermediate bitmap, whatever the scroll position.
 */
#include "ImageWndBase.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "AppServices.h"
#include "Dc.h"
#include "DisplayCommon.h"

namespace {

// The rainbow: blue rising, green rising, blue falling, red rising, green falling.
QRgb RainbowEntry(int i) {
    // Five ramps in steps of 5 that meet without a jump: entries 51 and 52 are both pure blue, 153
    // and 154 both pure green, and 255 ends at pure red.
    if (i <= 51) return qRgb(0, 0, 5 * i);
    if (i <= 102) return qRgb(0, 5 * (i - 52), 255);
    if (i <= 153) return qRgb(0, 255, 250 - 5 * (i - 103));
    if (i <= 204) return qRgb(5 * (i - 154), 255, 0);
    return qRgb(255, 250 - 5 * (i - 205), 0);
}

// Printed pictures are rendered into a bitmap first (the overlays need raster operations that
// printers lack); above this many pixels the bitmap is rendered smaller and stretched.
constexpr double kMaxPrintPixels = 16.0 * 1024 * 1024;

}  // namespace

// The palette starts black and the kind at -1, so the first SetPalette with a known kind fills the
// entries.
CImageWndBase::CImageWndBase(QWidget* parent, int margin)
    : QWidget(parent), m_palette(256, qRgb(0, 0, 0)), m_margin(margin) {
    // Everything is painted from the work bitmap; nothing is erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    for (int axis = 0; axis < 2; ++axis) {
        m_bars[axis] = new QScrollBar(axis == 0 ? Qt::Horizontal : Qt::Vertical, this);
        m_bars[axis]->setRange(0, 0);
        m_bars[axis]->setSingleStep(1);
        m_bars[axis]->hide();
        // actionTriggered reports user actions, not setValue, so positions set by ApplyZoom or
        // UpdateScrollBars send no scroll notification.
        connect(m_bars[axis], &QAbstractSlider::actionTriggered, this,
                [this, axis](int action) { OnScrollAction(axis, action); });
    }
}

// The scroll bars are child widgets, so QWidget's destructor deletes them.
CImageWndBase::~CImageWndBase() = default;

// An unchanged size keeps the scroll state and at most copies pixels.
int CImageWndBase::SetImage(int width, int height, const std::uint8_t* pixels) {
    if (width != m_width || height != m_height) {
        QImage image;
        if (width > 0 && height > 0) {
            // Zeroed; the extraction writes every pixel before the window shows it.
            image = MappedImage(width, height, QImage::Format_Indexed8);
            // Checked before any member changes, so a failed allocation leaves image, size and
            // bars as they were.
            if (image.isNull()) return 0;
            image.setColorTable(m_palette);
        }
        m_scroll[0] = m_scroll[1] = 0;
        for (QScrollBar* bar : m_bars) {
            bar->setRange(0, 0);
            bar->setPageStep(0);
        }
        m_barMaximum[0] = m_barMaximum[1] = 0;
        m_barPage[0] = m_barPage[1] = 0;
        m_image = image;
        m_width = image.isNull() ? 0 : width;
        m_height = image.isNull() ? 0 : height;
        UpdateScrollBars();
    }
    // The local image above is out of scope by now, so bits() does not have to detach from it.
    if (pixels != nullptr && HasImage())
        std::memcpy(m_image.bits(), pixels, static_cast<std::size_t>(m_image.sizeInBytes()));
    return 1;
}

int CImageWndBase::SetImage(int width, int height, const std::uint8_t* pixels, std::size_t bytes) {
    if (pixels != nullptr && width > 0 && height > 0) {
        // Rows are padded to 4 bytes: width 5 gives a stride of 8, so 3 rows need 24 bytes. Null
        // pixels or an empty size skip the test because nothing is copied then.
        const std::size_t stride = (static_cast<std::size_t>(width) + 3) / 4 * 4;
        if (bytes < stride * static_cast<std::size_t>(height)) return 0;
    }
    return SetImage(width, height, pixels);
}

int CImageWndBase::SetPalette(int kind) {
    // An unknown kind keeps the old colours but still counts as not grey, so DrawCursorLines
    // inverts.
    if (kind == m_paletteKind) return 1;
    m_paletteKind = kind;
    if (kind == PALETTE_GRAY) {
        for (int i = 0; i < 256; ++i) m_palette[i] = qRgb(i, i, i);
    } else if (kind == PALETTE_RAINBOW) {
        for (int i = 0; i < 256; ++i) m_palette[i] = RainbowEntry(i);
    }
    // The colour table is the image's own: the pixels stay as they are.
    if (!m_image.isNull()) m_image.setColorTable(m_palette);
    return 1;
}

int CImageWndBase::GetImageSize(int size[2]) const {
    size[0] = m_width;
    size[1] = m_height;
    return 1;
}

// Stores the point without a range check or a repaint; DrawCursorLines leaves out a line that
// falls outside the drawn area.
int CImageWndBase::SetCursorPoint(int x, int y) {
    m_cursorX = x;
    m_cursorY = y;
    return 1;
}

QRgb CImageWndBase::GetPaletteEntry(int index) const {
    if (index < 0 || index > 255) return 0;
    // qRgb sets alpha to 255; the mask removes it, so black reads as 0, like an index out of
    // range.
    return m_palette[index] & 0xFFFFFF;
}

std::uint8_t* CImageWndBase::GetBits() { return HasImage() ? m_image.bits() : nullptr; }

int CImageWndBase::GetStride() const { return m_width > 0 ? (m_width + 3) / 4 * 4 : 0; }

// isHidden tells whether the bar was hidden explicitly, so it also works before the window itself
// is shown, when isVisible would be false for both bars.
int CImageWndBase::ClientWidth() const {
    return width() - (m_bars[1]->isHidden() ? 0 : m_bars[1]->sizeHint().width());
}

int CImageWndBase::ClientHeight() const {
    return height() - (m_bars[0]->isHidden() ? 0 : m_bars[0]->sizeHint().height());
}

void CImageWndBase::LayoutBars() {
    const int vw = m_bars[1]->sizeHint().width();
    const int hh = m_bars[0]->sizeHint().height();
    const bool vShown = !m_bars[1]->isHidden();
    const bool hShown = !m_bars[0]->isHidden();
    // Each bar stops short of the other when both are shown, which leaves the corner free.
    m_bars[0]->setGeometry(0, height() - hh, width() - (vShown ? vw : 0), hh);
    m_bars[1]->setGeometry(width() - vw, 0, vw, height() - (hShown ? hh : 0));
}

void CImageWndBase::UpdateScrollBars() {
    // Showing one bar narrows the client of the other axis: settle in a few passes.
    for (int pass = 0; pass < 3; ++pass) {
        bool changed = false;
        for (int axis = 0; axis < 2; ++axis) {
            QScrollBar* bar = m_bars[axis];
            const int client = axis == 0 ? ClientWidth() : ClientHeight();
            const int extent = axis == 0 ? m_width : m_height;
            // Image pixels that fit between the margins: a client of 220 with margin 10 at 200 %
            // shows 100. At 0 or less there is no room to scroll, and the bar is hidden.
            const int visible = (client - 2 * m_margin) * 100 / m_zoom;
            const bool needed = HasImage() && visible > 0 && visible < extent;
            if (needed) {
                int maximum = 0, page = 0;
                BarGeometry(extent, visible, &maximum, &page);
                page = std::max(page, 0);
                m_barMaximum[axis] = maximum;
                m_barPage[axis] = page;
                bar->setPageStep(page);
                // Converts to Qt's range, which ends at the last position: maximum 299 and page
                // 100 give 200. A page of 0 counts as 1.
                bar->setRange(0, std::max(0, maximum - std::max(page, 1) + 1));
                if (bar->isHidden()) {
                    bar->show();
                    changed = true;
                }
            } else {
                m_barMaximum[axis] = 0;
                m_barPage[axis] = 0;
                bar->setValue(0);
                if (!bar->isHidden()) {
                    bar->hide();
                    changed = true;
                }
            }
            // Read back because setRange may have pulled the value into a smaller range.
            m_scroll[axis] = bar->isHidden() ? 0 : bar->value();
        }
        LayoutBars();
        if (!changed) break;
    }
}

// The bars are updated first, so the requested positions are limited by the ranges of the new zoom
// and not the old one.
int CImageWndBase::ApplyZoom(int percent, int hpos, int vpos) {
    m_zoom = std::clamp(percent, 1, 3000);
    UpdateScrollBars();
    const int positions[2] = {hpos, vpos};
    for (int axis = 0; axis < 2; ++axis) {
        if (positions[axis] == -1 || m_bars[axis]->isHidden()) continue;
        m_bars[axis]->setValue(positions[axis]);
        m_scroll[axis] = m_bars[axis]->value();
    }
    return 1;
}

// Counts from m_scroll, because Qt has already moved the slider by its own step when this signal
// arrives. A page is a fixed 20 image pixels, whatever the bar's page step.
void CImageWndBase::OnScrollAction(int axis, int action) {
    QScrollBar* bar = m_bars[axis];
    int position = m_scroll[axis];
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
        case QAbstractSlider::SliderToMinimum:
            position -= 1;
            break;
        case QAbstractSlider::SliderSingleStepAdd:
        case QAbstractSlider::SliderToMaximum:
            position += 1;
            break;
        case QAbstractSlider::SliderPageStepSub:
            position -= 20;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            position += 20;
            break;
        case QAbstractSlider::SliderMove:
            position = bar->sliderPosition();
            break;
        default:
            break;
    }
    // The last position is the range maximum - page + 1: the bar's own maximum.
    position = std::clamp(position, 0, bar->maximum());
    // Qt takes the bar's value from the slider position after the signal, so this replaces its own
    // step. At 195 with maximum 200, a page forward gives 215, limited to 200.
    bar->setSliderPosition(position);
    m_scroll[axis] = position;
    update();
    SendNotify(this, axis == 0 ? IMAGE_NOTIFY_HSCROLL : IMAGE_NOTIFY_VSCROLL);
}

void CImageWndBase::StretchImage(QPainter& painter, const QRect& target, const QRect& source,
                                 int zoom) const {
    // From 100 % up, pixels are repeated and stay sharp squares. DrawPrinted passes 99 or 100 just
    // to pick the mode.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, zoom < 100);
    painter.drawImage(target, m_image, source);
}

void CImageWndBase::DrawCursorLines(QPainter& painter, const tagIMAGE_GEOMETRY& g) const {
    const int x = g.ScreenX(m_cursorX);
    const int y = g.ScreenY(m_cursorY);
    // The last row covered by both the image and the drawing area, so the line does not run into
    // the surroundings.
    const int bottom = std::min(g.ScreenY(m_height), g.bottom) - 1;
    const int right = std::min(g.ScreenX(m_width), g.right) - 1;
    painter.save();
    const bool grey = m_paletteKind == PALETTE_GRAY;
    // Inverting ignores the pen colour and stands out on the coloured palette. The pixel where
    // both lines cross is inverted twice and keeps its colour.
    if (!grey) painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    QPen pen(grey ? QColor(255, 0, 0) : QColor(Qt::white));
    // Width 0 is a cosmetic pen: one pixel wide under any painter scale.
    pen.setWidth(0);
    if (x >= g.left && x < g.right && bottom >= g.top) {
        painter.setPen(pen);
        painter.drawLine(x, g.top, x, bottom);
    }
    if (y >= g.top && y < g.bottom && right >= g.left) {
        pen.setColor(grey ? QColor(0, 0, 255) : QColor(Qt::white));
        painter.setPen(pen);
        painter.drawLine(g.left, y, right, y);
    }
    painter.restore();
}

// Each axis is cut in whole image pixels. With 1000 pixels left at 200 % and a client of 301, s
// becomes 150 and d 300; a margin of 10 then cuts them to 140 and 280. A client no larger than its
// margins gives 0 or less, which BeginScreenDraw treats as no room.
void CImageWndBase::FitExtents(int W, int H, int* sw, int* sh, int* dw, int* dh) const {
    const int client[2] = {W, H};
    const int extent[2] = {m_width, m_height};
    int* source[2] = {sw, sh};
    int* shown[2] = {dw, dh};
    for (int axis = 0; axis < 2; ++axis) {
        int s = std::max(1, extent[axis] - m_scroll[axis]);
        int d = static_cast<int>(m_zoom * s * 0.01);
        if (d > client[axis]) {
            s = static_cast<int>(client[axis] * 100.0 / m_zoom);
            d = static_cast<int>(m_zoom * s * 0.01);
        }
        if (m_margin > 0 && d + 2 * m_margin >= client[axis]) {
            s = static_cast<int>((client[axis] - 2 * m_margin) * 100.0 / m_zoom);
            d = static_cast<int>(m_zoom * s * 0.01);
        }
        *source[axis] = s;
        *shown[axis] = d;
    }
}

// The four extents are written by FitExtents, after the last return of Done, so a caller that gets
// Done must not read them. The drawn size is reset to 0 and left for the caller to set when Image
// comes back.
CImageWndBase::DrawStart CImageWndBase::BeginScreenDraw(CDC* dc, int left, int top, int right,
                                                        int bottom, int* sw, int* sh, int* dw,
                                                        int* dh) {
    if (dc == nullptr) return DrawStart::Done;
    if (dc->IsPrinting()) {
        DrawPrinted(dc, left, top, right, bottom);
        return DrawStart::Done;
    }
    const int W = right - left;
    const int H = bottom - top;
    m_drawnWidth = m_drawnHeight = 0;
    if (W <= 0 || H <= 0) return DrawStart::Done;
    FitExtents(W, H, sw, sh, dw, dh);
    if (!HasImage() || *dw <= 0 || *dh <= 0) {
        dc->Painter()->fillRect(QRect(left, top, W, H), ToQColor(GetSysColor(COLOR_ACTIVEBORDER)));
        return DrawStart::Background;
    }
    return DrawStart::Image;
}

// The two strips do not overlap: for 100 x 80 with 60 x 50 covered, the right one is 40 x 80 and
// the lower one 60 x 30. With w at 0 the right strip is the whole area.
void CImageWndBase::FillOutside(QPainter& painter, int left, int top, int W, int H, int w, int h,
                                COLORREF color) {
    const QColor c = ToQColor(color);
    w = std::clamp(w, 0, W);
    h = std::clamp(h, 0, H);
    if (W > w) painter.fillRect(QRect(left + w, top, W - w, H), c);
    if (H > h && w > 0) painter.fillRect(QRect(left, top + h, w, H - h), c);
}

void CImageWndBase::DrawPrinted(CDC* dc, int left, int top, int right, int bottom) {
    m_drawnWidth = m_drawnHeight = 0;
    if (!HasImage()) return;
    // An image size of 0 counts as 1.
    const double s = std::min(static_cast<double>(right - left) / std::max(1, m_width),
                              static_cast<double>(bottom - top) / std::max(1, m_height));
    // One scale for both axes keeps the proportions: 1000 x 500 in a box of 2000 x 2000 gets scale
    // 2 and prints 2000 x 1000.
    const int pw = static_cast<int>(m_width * s);
    const int ph = static_cast<int>(m_height * s);
    if (pw <= 0 || ph <= 0) return;
    // The bitmap holds a 1-pixel border for the outlines drawn just outside the image.
    double k = 1.0;
    const double pixels = static_cast<double>(pw + 2) * (ph + 2);
    // Dividing both sides by k cuts the pixels by k squared: 8192 x 8192 is four times the limit,
    // so k is 2.
    if (pixels > kMaxPrintPixels) k = std::ceil(std::sqrt(pixels / kMaxPrintPixels));
    const double bs = s / k;
    const int bw = std::max(1, static_cast<int>(m_width * bs));
    const int bh = std::max(1, static_cast<int>(m_height * bs));
    QImage picture(bw + 2, bh + 2, QImage::Format_RGB32);
    if (picture.isNull()) return;
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        // Overlay text takes the font of the target context, since a new painter on the bitmap
        // would start with its own.
        painter.setFont(dc->Painter()->font());
        StretchImage(painter, QRect(1, 1, bw, bh), QRect(0, 0, m_width, m_height),
                     bs >= 1.0 ? 100 : 99);
        tagIMAGE_GEOMETRY g;
        // Image pixel (0, 0) lands inside the border. The scroll offsets stay 0 because the whole
        // image is printed.
        g.ox = g.oy = 1;
        // The overlay zoom is a whole percent, cut down: a scale of 0.756 gives 75.
        g.zoom = std::max(1, static_cast<int>(100.0 * bs));
        g.left = g.top = 1;
        g.right = 1 + bw;
        g.bottom = 1 + bh;
        DrawOverlays(painter, g, true);
    }
    QPainter* target = dc->Painter();
    target->save();
    target->setRenderHint(QPainter::SmoothPixmapTransform, k > 1.0);
    if (k > 1.0) {
        const double fx = static_cast<double>(pw) / bw;
        const double fy = static_cast<double>(ph) / bh;
        // The border is stretched too, so the bitmap starts one scaled pixel outside. With pw 8190
        // and bw 4095, fx is 2: drawing starts at left - 2 and the image itself at left.
        target->drawImage(QRectF(left - fx, top - fy, (bw + 2) * fx, (bh + 2) * fy), picture);
    } else {
        target->drawImage(QPoint(left - 1, top - 1), picture);
    }
    target->restore();
    m_drawnWidth = pw;
    m_drawnHeight = ph;
}

void CImageWndBase::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    CDC dc(&painter, false);
    Draw(&dc, 0, 0, ClientWidth(), ClientHeight());
}

// The bars are placed by hand, and a new size can show or hide one or shorten its range.
void CImageWndBase::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    UpdateScrollBars();
}
