/*
 * Paints the visible part of an image at the current zoom, with scroll bars and optional cursor
 * lines. Draw asks BeginScreenDraw for the sizes, fills the area round the picture, scales the
 * frame into an off-screen image, has DrawOverlays add the lines there and copies the result to
 * the target in one go. The offsets in m_scroll serve both the scaling and the overlay geometry,
 * so lines and picture move together.
 */
#include "Simple2DImage.h"

#include <QPainter>
#include <algorithm>

#include "AppServices.h"
#include "Dc.h"
#include "VornAPLDoc.h"

CSimple2DImage::CSimple2DImage(QWidget* parent) : CImageWndBase(parent, 0) {
    SetPalette(PALETTE_GRAY);
}

CSimple2DImage::~CSimple2DImage() = default;

int CSimple2DImage::SetZoom(int percent, int hpos, int vpos) {
    return ApplyZoom(percent, hpos, vpos);
}

// Positions run to extent - 1: an extent of 100 scrolls from 0 to 99.
void CSimple2DImage::BarGeometry(int extent, int visible, int* maximum, int* page) const {
    *maximum = extent - 1;
    *page = visible;
}

void CSimple2DImage::Draw(CDC* dc, int left, int top, int right, int bottom) {
    int sw = 0, sh = 0, dw = 0, dh = 0;
    if (BeginScreenDraw(dc, left, top, right, bottom, &sw, &sh, &dw, &dh) != DrawStart::Image)
        return;
    QPainter& target = *dc->Painter();
    FillOutside(target, left, top, right - left, bottom - top, dw, dh,
                GetSysColor(COLOR_ACTIVEBORDER));
    QImage work(dw, dh, QImage::Format_RGB32);
    if (work.isNull()) return;
    {
        QPainter painter(&work);
        StretchImage(painter, QRect(0, 0, dw, dh), QRect(m_scroll[0], m_scroll[1], sw, sh), m_zoom);
        tagIMAGE_GEOMETRY g;
        g.zoom = m_zoom;
        g.hs = m_scroll[0];
        g.vs = m_scroll[1];
        g.right = dw;
        g.bottom = dh;
        DrawOverlays(painter, g, false);
    }
    target.drawImage(QPoint(left, top), work);
    m_drawnWidth = dw;
    m_drawnHeight = dh;
}

void CSimple2DImage::DrawOverlays(QPainter& painter, const tagIMAGE_GEOMETRY& geometry,
                                  bool /*printing*/) {
    CVornAPLDoc* doc = DocumentAccess().CurrentDocument();
    if (doc == nullptr) return;
    if (!doc->AreProfileLinesShown(2) && !doc->AreProfileLinesShown(1)) return;
    DrawCursorLines(painter, geometry);
}
