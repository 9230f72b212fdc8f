// What the two image windows share: the 8-bit image with its 256-entry palette (grey or
// rainbow), the zoom, the scroll bars with their positions, the cursor point and the drawn size,
// the painting into one work bitmap, the printed form and the scroll notifications.
#pragma once

#include <QImage>
#include <QList>
#include <QRgb>
#include <QWidget>
#include <cstddef>
#include <cstdint>

#include "DisplayCommon.h"

class CDC;
class QPainter;
class QScrollBar;

enum : int {
    PALETTE_RAINBOW = 0,
    PALETTE_GRAY = 1,
};

// Scroll notification codes (WM_NOTIFY to the parent).
enum : unsigned int {
    IMAGE_NOTIFY_HSCROLL = 20,
    IMAGE_NOTIFY_VSCROLL = 21,
};

// Where image pixels land in a drawing: pixel (ix, iy) at (ox + (ix - hs) x zoom / 100,
// oy + (iy - vs) x zoom / 100); the drawn image covers [left, right) x [top, bottom).
struct tagIMAGE_GEOMETRY {
    int ox = 0, oy = 0;
    int zoom = 100;
    int hs = 0, vs = 0;
    int left = 0, top = 0, right = 0, bottom = 0;

    int ScreenX(int ix) const { return ox + (ix - hs) * zoom / 100; }
    int ScreenY(int iy) const { return oy + (iy - vs) * zoom / 100; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

class CImageWndBase : public QWidget {
public:
    ~CImageWndBase() override;

    // A new size empties the scroll state (positions 0, bars hidden) and makes a new image with
    // the current palette; the pixels (rows top-down, stride bytes each) are copied when given.
    // A size of 0 or less leaves no image. 1; 0 when the image cannot be allocated (the old one
    // stays). The second form refuses (0, nothing changed) a buffer shorter than stride x
    // height bytes.
    int SetImage(int width, int height, const std::uint8_t* pixels);
    int SetImage(int width, int height, const std::uint8_t* pixels, std::size_t bytes);
    // PALETTE_GRAY or PALETTE_RAINBOW fills the palette; another kind is stored and leaves the
    // entries. The pixels are kept. 1.
    int SetPalette(int kind);
    // size[0] = width, size[1] = height; 1.
    int GetImageSize(int size[2]) const;
    // The cursor point (image pixels); the image window ignores it during a drag. 1.
    virtual int SetCursorPoint(int x, int y);

    // The drawing: the screen form into a rectangle at the client origin, or the printed form
    // when the context is printing.
    virtual void Draw(CDC* dc, int left, int top, int right, int bottom) = 0;

    // ---- Readable state
    int GetZoom() const { return m_zoom; }
    int GetHScroll() const { return m_scroll[0]; }
    int GetVScroll() const { return m_scroll[1]; }
    int GetPaletteKind() const { return m_paletteKind; }
    int GetCursorX() const { return m_cursorX; }
    int GetCursorY() const { return m_cursorY; }
    int GetDrawnWidth() const { return m_drawnWidth; }
    int GetDrawnHeight() const { return m_drawnHeight; }
    int GetImageWidth() const { return m_width; }
    int GetImageHeight() const { return m_height; }
    // The entry as a colour value (red, green, blue); 0 outside 0..255.
    QRgb GetPaletteEntry(int index) const;
    // The pixel rows (8 bits a pixel, top row first, GetStride() bytes each, stride = (width +
    // 3) / 4 x 4); null without an image. The views write their pixels straight into them.
    std::uint8_t* GetBits();
    int GetStride() const;
    // The image (an Indexed8 image over the rows, with the palette as colour table).
    const QImage& GetImage() const { return m_image; }
    // The client extents: the window less the shown scroll bars.
    int ClientWidth() const;
    int ClientHeight() const;
    // The scroll bars (0 horizontal, 1 vertical) with their range maximum and page: the bar's
    // own range ends at maximum - page + 1.
    QScrollBar* ScrollBar(int axis) const { return m_bars[axis & 1]; }
    int GetBarMaximum(int axis) const { return m_barMaximum[axis & 1]; }
    int GetBarPage(int axis) const { return m_barPage[axis & 1]; }

protected:
    // margin: the pixels around the image on each side (10 for the image window, 0 for the
    // overview); the visible extent is (client - 2 x margin) x 100 / zoom.
    CImageWndBase(QWidget* parent, int margin);

    // The bar of an image extent with v image pixels visible: its range maximum and page.
    virtual void BarGeometry(int extent, int visible, int* maximum, int* page) const = 0;
    // The overlays of a drawing; `printing` for the printed form.
    virtual void DrawOverlays(QPainter& painter, const tagIMAGE_GEOMETRY& geometry,
                              bool printing) = 0;

    // Limits the percent to 1..3000, updates the bars, then applies each position other than
    // -1 to its bar when that bar is shown and reads it back. 1.
    int ApplyZoom(int percent, int hpos, int vpos);
    void UpdateScrollBars();
    // The printed form: the whole image fitted into the rectangle, the overlays at the printed
    // scale; the drawn size is the printed size.
    void DrawPrinted(CDC* dc, int left, int top, int right, int bottom);
    // Stretches the source part onto the target rectangle (smooth below 100 %).
    void StretchImage(QPainter& painter, const QRect& target, const QRect& source, int zoom) const;
    // The cursor lines: vertical at cursor x down to image row `bottomRow`'s end, horizontal at
    // cursor y, inside the drawn image; grey palette red and blue, else inverting.
    void DrawCursorLines(QPainter& painter, const tagIMAGE_GEOMETRY& geometry) const;
    // The source part (sw x sh image pixels from the scroll position) and its zoomed extents
    // (dw x dh) that fit a client of W x H: cut to the client, then, with margins, so that the
    // image and both margins fit.
    void FitExtents(int W, int H, int* sw, int* sh, int* dw, int* dh) const;
    // The first steps of drawing on screen, alike for every image window: a printing context
    // gets the printed form, an empty box nothing, and a box without an image (or without room
    // for it) the border colour. Otherwise the fitted extents of FitExtents.
    enum class DrawStart { Done, Background, Image };
    DrawStart BeginScreenDraw(CDC* dc, int left, int top, int right, int bottom, int* sw, int* sh,
                              int* dw, int* dh);
    // Fills the rectangle outside [0, w) x [0, h) of an extent of W x H at (left, top).
    static void FillOutside(QPainter& painter, int left, int top, int W, int H, int w, int h,
                            COLORREF color);
    bool HasImage() const { return m_width > 0 && m_height > 0 && !m_image.isNull(); }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    QImage m_image;
    int m_width = 0;
    int m_height = 0;
    int m_paletteKind = -1;
    QList<QRgb> m_palette;
    int m_zoom = 100;
    int m_scroll[2] = {0, 0};
    int m_cursorX = 0;
    int m_cursorY = 0;
    int m_drawnWidth = 0;
    int m_drawnHeight = 0;

private:
    void OnScrollAction(int axis, int action);
    void LayoutBars();

    int m_margin;
    QScrollBar* m_bars[2];
    int m_barMaximum[2] = {0, 0};
    int m_barPage[2] = {0, 0};
};
