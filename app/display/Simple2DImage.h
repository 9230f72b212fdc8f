// CSimple2DImage: the small overview picture of the 3-D graph views. The current frame as an
// 8-bit grey image with scroll bars, without margins, with the cursor lines drawn while the
// current document shows a profile line; no ROI, marks or mouse interaction.
#pragma once

#include "ImageWndBase.h"

class CSimple2DImage : public CImageWndBase {
public:
    explicit CSimple2DImage(QWidget* parent = nullptr);
    ~CSimple2DImage() override;

    // Zoom 1..3000 %, then each position other than -1 on an axis whose bar is shown. 1.
    int SetZoom(int percent, int hpos, int vpos);

    void Draw(CDC* dc, int left, int top, int right, int bottom) override;

protected:
    void BarGeometry(int extent, int visible, int* maximum, int* page) const override;
    void DrawOverlays(QPainter& painter, const tagIMAGE_GEOMETRY& geometry, bool printing) override;
};
