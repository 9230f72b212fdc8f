// CImageWnd2D: the image window of the image view (control 1152 of its form). It shows one frame
// as 8-bit pixels through a grey or rainbow palette, zoomed 1 to 3000 % inside a 10-pixel
// margin with scroll bars, draws the cursor cross lines, the region of interest with the
// outside dimmed, the maximum, minimum and cursor marks and a rubber band, lets the user drag
// the cross, its lines, the ROI's corners and edges and a rectangle, and reports each finished
// drag and each scroll to its parent. It prints itself, saves the image as BMP or TIFF and copies
// it to the clipboard.
#pragma once

#include <QString>

class QTimer;

#include "ImageWndBase.h"

// Hit and drag codes, also the notification codes at the end of a drag.
enum : int {
    IMAGE_HIT_NONE = 1,
    IMAGE_HIT_CROSS = 2,
    IMAGE_HIT_VLINE = 3,
    IMAGE_HIT_HLINE = 4,
    IMAGE_HIT_ROI_TOPLEFT = 5,
    IMAGE_HIT_ROI_TOPRIGHT = 6,
    IMAGE_HIT_ROI_BOTTOMLEFT = 7,
    IMAGE_HIT_ROI_BOTTOMRIGHT = 8,
    IMAGE_HIT_ROI_LEFT = 9,
    IMAGE_HIT_ROI_RIGHT = 10,
    IMAGE_HIT_ROI_TOP = 11,
    IMAGE_HIT_ROI_BOTTOM = 12,
};

class CImageWnd2D : public CImageWndBase {
public:
    explicit CImageWnd2D(QWidget* parent = nullptr);
    ~CImageWnd2D() override;

    // Zoom 1..3000 %, then each position other than -1 on an axis whose bar is shown. 1.
    int SetZoom(int percent, int hpos, int vpos);
    // Ignored while a drag runs. 1.
    int SetCursorPoint(int x, int y) override;
    int SetRoi(int left, int top, int right, int bottom);
    void SetMaxMark(int visible, int x, int y);
    void SetMinMark(int visible, int x, int y);
    void SetCursorMark(int visible, int x, int y);
    // Always stored (the view stages a zoom rectangle there). 1.
    int SetSelectRect(int x0, int y0, int x1, int y1);

    void Draw(CDC* dc, int left, int top, int right, int bottom) override;
    // The image unzoomed without overlays as BMP (tiff 0) or TIFF (1): the writer's result; 0
    // without an image.
    int SavePicture(const char* path, int tiff);
    // The image unzoomed without overlays on the clipboard; 1, 0 without an image.
    int CopyToClipboard();
    // The IMAGE_HIT_* code of a client point; never 0.
    int HitTest(int x, int y) const;

    // ---- Readable state
    // 0 idle, else the hit code that started the drag.
    int GetDragKind() const { return m_dragKind; }
    // The ROI and the select rectangle (normalised once a drag has ended).
    CRect GetRoi() const { return m_roi; }
    CRect GetSelectRect() const { return m_select; }
    int GetMaxMarkVisible() const { return m_maxMark.visible; }
    int GetMinMarkVisible() const { return m_minMark.visible; }
    int GetCursorMarkVisible() const { return m_cursorMark.visible; }
    // The work area of the last screen paint: drawn size + 20 (0 before the first).
    int GetWorkWidth() const { return m_workWidth; }
    int GetWorkHeight() const { return m_workHeight; }
    // The drag tooltip's text, whether it is active (during a drag) and whether it shows.
    const QString& GetToolTipText() const { return m_tipText; }
    bool IsToolTipActive() const { return m_tipActive; }
    bool IsToolTipShown() const { return m_tipShown; }
    // The tooltip's timing: it shows at once on each move of a drag (initial and reshow
    // delays 0) and hides after kToolTipAutoPopMs without a move (the auto-pop timer).
    static constexpr int kToolTipAutoPopMs = 32767;
    QTimer* GetToolTipTimer() const { return m_tipTimer; }
    // The image pixel under a client point (not limited to the image).
    int PixelX(int x) const { return m_scroll[0] + (100 * x - 1000) / m_zoom; }
    int PixelY(int y) const { return m_scroll[1] + (100 * y - 1000) / m_zoom; }

    // The end of a drag: the mouse was released or the window lost it. The drag kind goes back
    // to 0, the ROI and the select rectangle are normalised and one notification goes out.
    void OnCaptureChanged();

protected:
    void BarGeometry(int extent, int visible, int* maximum, int* page) const override;
    void DrawOverlays(QPainter& painter, const tagIMAGE_GEOMETRY& geometry, bool printing) override;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Mark {
        int visible = 0;
        int x = 0;
        int y = 0;
    };
    void DrawRoi(QPainter& painter, const tagIMAGE_GEOMETRY& g, bool printing) const;
    // shape 0 maximum (pointing down), 1 minimum (pointing up), 2 cursor (an X).
    void DrawMark(QPainter& painter, const tagIMAGE_GEOMETRY& g, const Mark& mark, int shape) const;
    void UpdateToolTip(const QPoint& point, const QPoint& global);
    void HideToolTip();

    CRect m_roi;
    CRect m_select;
    Mark m_maxMark;
    Mark m_minMark;
    Mark m_cursorMark;
    int m_dragKind = 0;
    int m_workWidth = 0;
    int m_workHeight = 0;
    QString m_tipText;
    bool m_tipActive = false;
    bool m_tipShown = false;
    QTimer* m_tipTimer = nullptr;
};

// The checkerboard that dims the image outside the ROI: 8 x 8 pixels, black where x + y is
// odd, white elsewhere.
const QImage& RoiDimPattern();
