/*
 * Paints a zoomed frame with its overlays and turns mouse input into edits of the cursor, the ROI
 * and the select rectangle. Draw records the work size that hit testing depends on, so no drag can
 * start before a paint. A press stores a hit code in m_dragKind, each move changes just the
 * coordinates that code stands for, and OnCaptureChanged closes the drag and sends the code on.
 * Between press and end, SetCursorPoint and SetRoi leave the dragged values alone. Saving and
 * copying work from the unzoomed picture and bypass the painting path.
 */
#include "ImageWnd2D.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "AppServices.h"
#include "Dc.h"
#include "DibData.h"
#include "GraphWnd2D.h"
#include "TifData.h"

namespace {

// PixelX and PixelY in the header contain this margin as 1000, which is 100 times 10, so the
// numbers must change together.
constexpr int kMargin = 10;

bool HasCurrentDocument() { return DocumentAccess().HasCurrentDocument() != 0; }

// Whether p lies in the zone [x0, x1] x [y0, y1] grown by t on every side.
bool InZone(int px, int py, int x0, int y0, int x1, int y1, int t) {
    // The ends are ordered first because an ROI can run backwards until it is normalised.
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    return px >= x0 - t && px <= x1 + t && py >= y0 - t && py <= y1 + t;
}

// Opposite corners share one diagonal shape; a miss gets the plain arrow.
Qt::CursorShape CursorOf(int hit) {
    switch (hit) {
        case IMAGE_HIT_CROSS:
            return Qt::SizeAllCursor;
        case IMAGE_HIT_VLINE:
        case IMAGE_HIT_ROI_LEFT:
        case IMAGE_HIT_ROI_RIGHT:
            return Qt::SizeHorCursor;
        case IMAGE_HIT_HLINE:
        case IMAGE_HIT_ROI_TOP:
        case IMAGE_HIT_ROI_BOTTOM:
            return Qt::SizeVerCursor;
        case IMAGE_HIT_ROI_TOPLEFT:
        case IMAGE_HIT_ROI_BOTTOMRIGHT:
            return Qt::SizeFDiagCursor;
        case IMAGE_HIT_ROI_TOPRIGHT:
        case IMAGE_HIT_ROI_BOTTOMLEFT:
            return Qt::SizeBDiagCursor;
        default:
            return Qt::ArrowCursor;
    }
}

// Width 0 makes the pen cosmetic in Qt: its lines stay one device pixel wide whatever the
// painter's scale.
QPen CosmeticPen(const QColor& color) {
    QPen pen(color);
    pen.setWidth(0);
    return pen;
}

}  // namespace

const QImage& RoiDimPattern() {
    // Built at the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QImage pattern = [] {
        QImage p(8, 8, QImage::Format_RGB32);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                p.setPixel(x, y, (x + y) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        return p;
    }();
    return pattern;
}

CImageWnd2D::CImageWnd2D(QWidget* parent) : CImageWndBase(parent, kMargin) {
    // Without tracking Qt reports moves only while a button is down, and the pointer shape could
    // not follow the hit zones.
    setMouseTracking(true);
    SetPalette(PALETTE_GRAY);
    m_tipTimer = new QTimer(this);
    m_tipTimer->setSingleShot(true);
    m_tipTimer->setInterval(kToolTipAutoPopMs);
    QObject::connect(m_tipTimer, &QTimer::timeout, this, [this] { HideToolTip(); });
}

CImageWnd2D::~CImageWnd2D() = default;

int CImageWnd2D::SetZoom(int percent, int hpos, int vpos) { return ApplyZoom(percent, hpos, vpos); }

int CImageWnd2D::SetCursorPoint(int x, int y) {
    if (m_dragKind != 0) return 1;
    return CImageWndBase::SetCursorPoint(x, y);
}

int CImageWnd2D::SetRoi(int left, int top, int right, int bottom) {
    // Stored as given, even with swapped sides: DrawRoi normalises a copy, and the end of the next
    // drag normalises the member.
    if (m_dragKind == 0) m_roi = CRect{left, top, right, bottom};
    return 1;
}

void CImageWnd2D::SetMaxMark(int visible, int x, int y) { m_maxMark = Mark{visible, x, y}; }

void CImageWnd2D::SetMinMark(int visible, int x, int y) { m_minMark = Mark{visible, x, y}; }

void CImageWnd2D::SetCursorMark(int visible, int x, int y) { m_cursorMark = Mark{visible, x, y}; }

int CImageWnd2D::SetSelectRect(int x0, int y0, int x1, int y1) {
    m_select = CRect{x0, y0, x1, y1};
    return 1;
}

// Adds the two 10-pixel margins, converted to image pixels, to the range: 20 at 100 %, 5 at 400 %,
// 0 above 2000 %. The page is one less than the visible size below 1000 % and gains one for each
// full 1000 %. The zoom must not be 0.
void CImageWnd2D::BarGeometry(int extent, int visible, int* maximum, int* page) const {
    *maximum = extent + 2000 / m_zoom;
    *page = visible + static_cast<int>(m_zoom * 0.001) - 1;
}

void CImageWnd2D::Draw(CDC* dc, int left, int top, int right, int bottom) {
    int sw = 0, sh = 0, dw = 0, dh = 0;
    const DrawStart start = BeginScreenDraw(dc, left, top, right, bottom, &sw, &sh, &dw, &dh);
    // Without an image, or a client under the margins, only the background shows.
    if (start == DrawStart::Background) m_workWidth = m_workHeight = 0;
    // With a Background start the work size is already 0, so HitTest finds nothing and presses are
    // ignored.
    if (start != DrawStart::Image) return;
    QPainter& target = *dc->Painter();
    const int W = right - left;
    const int H = bottom - top;
    m_workWidth = dw + 2 * kMargin;
    m_workHeight = dh + 2 * kMargin;
    // The picture is composed off screen and copied over in one step, so the overlays that invert
    // or mask pixels work on fresh image content and not on what an earlier paint left.
    QImage work(m_workWidth, m_workHeight, QImage::Format_RGB32);
    if (work.isNull()) return;
    work.fill(ToQColor(GetSysColor(COLOR_SCROLLBAR)));
    {
        // The inner block ends this painter before the finished picture is drawn to the target.
        QPainter painter(&work);
        // DrawMark sizes the marks by the painter's font, so the work painter needs the target's.
        painter.setFont(target.font());
        StretchImage(painter, QRect(kMargin, kMargin, dw, dh),
                     QRect(m_scroll[0], m_scroll[1], sw, sh), m_zoom);
        // The right and bottom of the geometry are exclusive: a drawn width of 640 gives 10 to
        // 650.
        tagIMAGE_GEOMETRY g;
        g.ox = g.oy = kMargin;
        g.zoom = m_zoom;
        g.hs = m_scroll[0];
        g.vs = m_scroll[1];
        g.left = g.top = kMargin;
        g.right = kMargin + dw;
        g.bottom = kMargin + dh;
        DrawOverlays(painter, g, false);
    }
    FillOutside(target, left, top, W, H, m_workWidth, m_workHeight,
                GetSysColor(COLOR_ACTIVEBORDER));
    target.drawImage(QPoint(left, top), work);
    m_drawnWidth = dw;
    m_drawnHeight = dh;
}

// The order matters: the cross lines come before the ROI and are dimmed outside it, while the
// marks come after and keep their full colour.
void CImageWnd2D::DrawOverlays(QPainter& painter, const tagIMAGE_GEOMETRY& g, bool printing) {
    if (HasCurrentDocument()) DrawCursorLines(painter, g);
    DrawRoi(painter, g, printing);
    DrawMark(painter, g, m_maxMark, 0);
    DrawMark(painter, g, m_minMark, 1);
    DrawMark(painter, g, m_cursorMark, 2);
    // The rubber band shows only while one is being dragged; a rectangle staged through
    // SetSelectRect is not drawn.
    if (!printing && m_dragKind == IMAGE_HIT_NONE) {
        CRect band = m_select;
        band.NormalizeRect();
        // Taking the start of the next image pixel less one makes the band cover its last column
        // and row completely when zoomed in.
        DrawInvertedRect(&painter,
                         CRect{g.ScreenX(band.left), g.ScreenY(band.top),
                               g.ScreenX(band.right + 1) - 1, g.ScreenY(band.bottom + 1) - 1});
    }
}

void CImageWnd2D::DrawRoi(QPainter& painter, const tagIMAGE_GEOMETRY& g, bool printing) const {
    // Normalised as a copy, since during a drag the member may have its sides swapped.
    CRect roi = m_roi;
    roi.NormalizeRect();
    // The ROI's pixels on the screen, inclusive; the printed outline runs 1 pixel outside.
    int l = g.ScreenX(roi.left);
    int t = g.ScreenY(roi.top);
    // Zoomed out, several image pixels can share one screen pixel and the far edge could fall
    // before the near one; the maximum keeps the ROI at least one pixel wide.
    int r = std::max(l, g.ScreenX(roi.right + 1) - 1);
    int b = std::max(t, g.ScreenY(roi.bottom + 1) - 1);
    const int grow = printing ? 1 : 0;
    l -= grow;
    t -= grow;
    r += grow;
    b += grow;
    // The dimmed image: the printed one enlarged by a pixel.
    const QRect image(g.left - grow, g.top - grow, g.right - g.left + 2 * grow,
                      g.bottom - g.top + 2 * grow);
    const int il = std::max(l, image.left()), ir = std::min(r, image.right());
    const int it = std::max(t, image.top()), ib = std::min(b, image.bottom());
    // Only the overlap with the ROI is cut out, so an ROI scrolled out of view leaves the whole
    // image dimmed. QRect built from two points includes both, which fits the inclusive edges.
    QRegion dim(image);
    if (il <= ir && it <= ib) dim -= QRegion(QRect(QPoint(il, it), QPoint(ir, ib)));
    painter.save();
    painter.setClipRegion(dim);
    // Under a bitwise AND the white pattern pixels keep the image and the black ones clear it, so
    // every second pixel goes dark.
    painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    painter.fillRect(image, QBrush(RoiDimPattern()));
    painter.setPen(CosmeticPen(QColor(192, 192, 192)));
    painter.setBrush(Qt::NoBrush);
    // The frame is drawn in the same AND mode, so its grey masks what lies below: 255 becomes 192
    // and 63 becomes 0. The rectangle is one smaller because a thin outline reaches one pixel past
    // the rectangle's size.
    painter.drawRect(image.adjusted(0, 0, -1, -1));
    painter.restore();

    // The outline, each edge only where it lies inside the image.
    painter.save();
    painter.setClipRect(image);
    // The lines are cut to the image, but an edge that itself lies outside is skipped and not
    // moved to the border, where it would look like a real ROI edge.
    const int xl = std::max(l, image.left()), xr = std::min(r, image.right());
    const int yt = std::max(t, image.top()), yb = std::min(b, image.bottom());
    painter.setPen(CosmeticPen(QColor(255, 153, 0)));
    if (xl <= xr) {
        if (t >= image.top() && t <= image.bottom()) painter.drawLine(xl, t, xr, t);
        if (b >= image.top() && b <= image.bottom()) painter.drawLine(xl, b, xr, b);
    }
    // The left and right edges have their own colour, apart from the top and bottom ones.
    painter.setPen(CosmeticPen(QColor(0, 255, 204)));
    if (yt <= yb) {
        if (l >= image.left() && l <= image.right()) painter.drawLine(l, yt, l, yb);
        if (r >= image.left() && r <= image.right()) painter.drawLine(r, yt, r, yb);
    }
    painter.restore();
}

void CImageWnd2D::DrawMark(QPainter& painter, const tagIMAGE_GEOMETRY& g, const Mark& mark,
                           int shape) const {
    // Marks are accepted at any position by the setters; one that falls outside the visible image
    // is dropped here.
    if (!mark.visible) return;
    const int x = g.ScreenX(mark.x);
    const int y = g.ScreenY(mark.y);
    if (!g.Contains(x, y)) return;
    // The mark's size follows the width of a letter in the current font and not the zoom, with 1
    // as the minimum.
    const int r = std::max(1, QFontMetrics(painter.font()).horizontalAdvance(QStringLiteral("W")));
    const bool grey = m_paletteKind == PALETTE_GRAY;
    painter.save();
    // Keeps a mark near the border from running into the margin.
    painter.setClipRect(QRect(g.left, g.top, g.right - g.left, g.bottom - g.top));
    const QColor color = grey ? QColor(255, 0, 0) : QColor(Qt::white);
    // On other palettes red could vanish among the image colours, so the pixels under the mark are
    // inverted instead; this mode ignores the pen and brush colours.
    if (!grey) painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    if (shape == 2) {
        const int d = (r + 1) / 2;
        painter.setPen(CosmeticPen(color));
        painter.drawLine(x - d, y - d, x + d, y + d);
        painter.drawLine(x - d, y + d, x + d, y - d);
    } else {
        // The tip sits on the marked pixel, with the base above it for the maximum and below it
        // for the minimum.
        const int base = shape == 0 ? y - r : y + r;
        // The base is r wide also for odd sizes: with r 11 it runs from x - 5 to x + 6.
        const QPoint triangle[3] = {{x, y}, {x - r / 2, base}, {x - r / 2 + r, base}};
        // Inverting, an outline over the fill would invert its pixels back.
        if (grey) painter.setPen(CosmeticPen(color));
        else painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPolygon(triangle, 3);
    }
    painter.restore();
}

// Zones are tested in order of precedence, and the first match wins.
int CImageWnd2D::HitTest(int x, int y) const {
    // On the right and bottom the margin still counts, so an edge on the last pixels can be caught
    // from just outside the image.
    if (x < kMargin || y < kMargin || x >= m_workWidth || y >= m_workHeight) return IMAGE_HIT_NONE;
    const int px = PixelX(x);
    const int py = PixelY(y);
    // The tolerance is in image pixels and falls as the zoom rises, for example 5 below 100 %, 4
    // from 100 % and 3 from 200 %.
    const int t = m_zoom / 100 < 6 ? 5 - m_zoom / 100 : 1;
    // The cross is drawn only with a current document, so it can be caught only then.
    if (HasCurrentDocument()) {
        // Ten screen pixels in image pixels, 10 at 100 % and 2 at 500 %; the line zones end this
        // far from the image border before the tolerance is added.
        const int m = 1000 / m_zoom;
        // The crossing lies on both lines and must be tested before them.
        if (InZone(px, py, m_cursorX, m_cursorY, m_cursorX, m_cursorY, t)) return IMAGE_HIT_CROSS;
        if (InZone(px, py, m_cursorX, m, m_cursorX, m_height - m, t)) return IMAGE_HIT_VLINE;
        if (InZone(px, py, m, m_cursorY, m_width - m, m_cursorY, t)) return IMAGE_HIT_HLINE;
    }
    const CRect& r = m_roi;
    // Corners come before edges, since each corner also lies in the zones of two edges and would
    // otherwise never be reached.
    if (InZone(px, py, r.left, r.top, r.left, r.top, t)) return IMAGE_HIT_ROI_TOPLEFT;
    if (InZone(px, py, r.right, r.top, r.right, r.top, t)) return IMAGE_HIT_ROI_TOPRIGHT;
    if (InZone(px, py, r.left, r.bottom, r.left, r.bottom, t)) return IMAGE_HIT_ROI_BOTTOMLEFT;
    if (InZone(px, py, r.right, r.bottom, r.right, r.bottom, t)) return IMAGE_HIT_ROI_BOTTOMRIGHT;
    if (InZone(px, py, r.left, r.top, r.left, r.bottom, t)) return IMAGE_HIT_ROI_LEFT;
    if (InZone(px, py, r.right, r.top, r.right, r.bottom, t)) return IMAGE_HIT_ROI_RIGHT;
    if (InZone(px, py, r.left, r.top, r.right, r.top, t)) return IMAGE_HIT_ROI_TOP;
    if (InZone(px, py, r.left, r.bottom, r.right, r.bottom, t)) return IMAGE_HIT_ROI_BOTTOM;
    return IMAGE_HIT_NONE;
}

void CImageWnd2D::mousePressEvent(QMouseEvent* event) {
    // A drag in progress is not restarted by another press.
    if (event->button() != Qt::LeftButton || m_dragKind != 0) return;
    // Without an image (or before the first paint) there is nothing to drag over.
    if (!HasImage() || m_workWidth <= 0) return;
    const QPoint p = event->position().toPoint();
    // HitTest never returns 0, so the drag is active from here; a miss gives IMAGE_HIT_NONE, which
    // starts a rubber band.
    m_dragKind = HitTest(p.x(), p.y());
    // A press in the left margin is moved to the first visible column. At 100 % and scroll 50, x =
    // 4 would otherwise give column 44, which is scrolled out of view.
    const int sx = std::clamp(PixelX(std::max(p.x(), kMargin)), 0, m_width - 1);
    const int sy = std::clamp(PixelY(std::max(p.y(), kMargin)), 0, m_height - 1);
    // The anchor pixel is set for every kind of drag, so any press replaces the previous select
    // rectangle.
    m_select = CRect{sx, sy, sx, sy};
}

void CImageWnd2D::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    // Called without a drag as well, so that a tip left over from one goes away.
    UpdateToolTip(point, event->globalPosition().toPoint());
    if (m_dragKind == 0) {
        setCursor(CursorOf(HitTest(point.x(), point.y())));
        return;
    }
    // Dragged lines and edges stop at the image border however far the pointer goes.
    const int px = std::clamp(PixelX(point.x()), 0, m_width - 1);
    const int py = std::clamp(PixelY(point.y()), 0, m_height - 1);
    switch (m_dragKind) {
        case IMAGE_HIT_NONE: {
            // The band is held to the visible part of the image. The upper bound is one past the
            // last drawn pixel, hence the second clamp to the image size.
            const int x = std::clamp(point.x(), kMargin, m_workWidth - kMargin);
            const int y = std::clamp(point.y(), kMargin, m_workHeight - kMargin);
            m_select.right = std::clamp(PixelX(x), 0, m_width - 1);
            m_select.bottom = std::clamp(PixelY(y), 0, m_height - 1);
            break;
        }
        case IMAGE_HIT_CROSS:
            m_cursorX = px;
            m_cursorY = py;
            break;
        case IMAGE_HIT_VLINE:
            m_cursorX = px;
            break;
        case IMAGE_HIT_HLINE:
            m_cursorY = py;
            break;
        // A corner may be pulled across the opposite one. The hit code stays the same and the
        // sides are put in order only when the drag ends.
        case IMAGE_HIT_ROI_TOPLEFT:
            m_roi.left = px;
            m_roi.top = py;
            break;
        case IMAGE_HIT_ROI_TOPRIGHT:
            m_roi.right = px;
            m_roi.top = py;
            break;
        case IMAGE_HIT_ROI_BOTTOMLEFT:
            m_roi.left = px;
            m_roi.bottom = py;
            break;
        case IMAGE_HIT_ROI_BOTTOMRIGHT:
            m_roi.right = px;
            m_roi.bottom = py;
            break;
        case IMAGE_HIT_ROI_LEFT:
            m_roi.left = px;
            break;
        case IMAGE_HIT_ROI_RIGHT:
            m_roi.right = px;
            break;
        case IMAGE_HIT_ROI_TOP:
            m_roi.top = py;
            break;
        case IMAGE_HIT_ROI_BOTTOM:
            m_roi.bottom = py;
            break;
        default:
            break;
    }
    update();
}

void CImageWnd2D::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_dragKind != 0) OnCaptureChanged();
}

bool CImageWnd2D::event(QEvent* event) {
    // Ends the drag also when no release will come; the event still goes on to the base class.
    if (m_dragKind != 0 && IsCaptureLoss(event, this)) OnCaptureChanged();
    return CImageWndBase::event(event);
}

void CImageWnd2D::OnCaptureChanged() {
    // A release and a loss of the mouse may both arrive for one drag; only the first has an
    // effect, so one notification goes out.
    if (m_dragKind == 0) return;
    const unsigned int code = static_cast<unsigned int>(m_dragKind);
    // Cleared before the notification, because SetRoi and SetCursorPoint ignore a receiver's calls
    // while a drag is marked as running.
    m_dragKind = 0;
    m_roi.NormalizeRect();
    m_select.NormalizeRect();
    m_tipActive = false;
    m_tipText.clear();
    HideToolTip();
    update();
    // Sent last, so that the receiver finds ordered rectangles and no tip state left over. The
    // code was saved above, before the drag kind was reset.
    SendNotify(this, code);
}

void CImageWnd2D::UpdateToolTip(const QPoint& point, const QPoint& global) {
    if (m_dragKind == 0) {
        if (m_tipActive) HideToolTip();
        m_tipActive = false;
        return;
    }
    m_tipActive = true;
    // Not clamped, unlike the dragged values: outside the image the text is empty and the tip
    // hides while the drag goes on.
    const int x = PixelX(point.x());
    const int y = PixelY(point.y());
    if (x >= 0 && y >= 0 && x < m_width && y < m_height)
        m_tipText = QString::asprintf("x:%d y:%d", x, y);
    else m_tipText.clear();
    if (m_tipText.isEmpty()) {
        HideToolTip();
        return;
    }
    // No initial or reshow delay: the tip shows with this move; Qt's own expiry is the
    // auto-pop time, which the window's timer mirrors.
    QToolTip::showText(global, m_tipText, this, QRect(), kToolTipAutoPopMs);
    m_tipShown = true;
    // Starting a running timer begins its interval again, so the time counts from the latest move.
    m_tipTimer->start();
}

void CImageWnd2D::HideToolTip() {
    m_tipTimer->stop();
    // Qt has a single tooltip for the whole application; the flag avoids hiding one that another
    // widget has shown.
    if (m_tipShown) QToolTip::hideText();
    m_tipShown = false;
}

int CImageWnd2D::SavePicture(const char* path, int tiff) {
    if (!HasImage() || path == nullptr) return 0;
    const std::size_t stride = static_cast<std::size_t>(GetStride());
    const std::size_t rows = stride * static_cast<std::size_t>(m_height);
    PackedDib dib;
    try {
        // Room for the header, 256 palette entries of 4 bytes and the rows. The zero fill supplies
        // the header fields not written below and each entry's fourth byte.
        dib.assign(kDibHeaderSize + 1024 + rows, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::uint8_t* h = dib.data();
    PutLe32(h + 0, 40);
    PutLe32(h + 4, static_cast<std::uint32_t>(m_width));
    PutLe32(h + 8, static_cast<std::uint32_t>(m_height));  // positive: rows bottom-up
    PutLe16(h + 12, 1);
    PutLe16(h + 14, 8);
    PutLe32(h + 16, BI_RGB);
    PutLe32(h + 20, static_cast<std::uint32_t>(rows));
    PutLe32(h + 32, 256);
    for (int i = 0; i < 256; ++i) {
        std::uint8_t* e = h + kDibHeaderSize + 4 * i;
        // A DIB palette entry is stored as blue, green, red and a zero byte.
        e[0] = static_cast<std::uint8_t>(qBlue(m_palette[i]));
        e[1] = static_cast<std::uint8_t>(qGreen(m_palette[i]));
        e[2] = static_cast<std::uint8_t>(qRed(m_palette[i]));
    }
    std::uint8_t* out = h + kDibHeaderSize + 1024;
    // Flips the rows to match the positive height: of 480 rows, row 0 goes to position 479. Each
    // is copied with its padding, so GetStride has to equal the scan line length.
    for (int y = 0; y < m_height; ++y)
        std::memcpy(out + static_cast<std::size_t>(m_height - 1 - y) * stride,
                    m_image.constScanLine(y), stride);
    if (tiff == 1) {
        CTifData writer;
        return writer.WriteFile(path, &dib);
    }
    CDibData writer;
    writer.SetDib(&dib);
    return writer.WriteFile(path);
}

int CImageWnd2D::CopyToClipboard() {
    if (!HasImage()) return 0;
    // The conversion replaces the palette indices with real colours, so the receiving program
    // needs no palette.
    const QImage picture = m_image.convertToFormat(QImage::Format_RGB32);
    if (picture.isNull()) return 0;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(picture);
    return 1;
}
