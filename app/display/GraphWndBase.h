// The behaviour that the owner-drawn graph windows share: painting through a cached bitmap that
// is redrawn only when the model is dirty or the size changed, erasing nothing, drawing straight
// into a printing context, and rendering pictures for files and the clipboard.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

#include "DisplayCommon.h"

class CDC;

class CGraphWndBase : public QWidget {
public:
    // What a model drawing is for; the 3D windows choose their depth order by it.
    enum class Purpose { Screen, Printer, Picture };

    explicit CGraphWndBase(QWidget* parent = nullptr);
    ~CGraphWndBase() override;

    // Paints the graph into the rectangle: a printing context gets the model's drawing
    // directly; otherwise the cache is redrawn when the model is dirty or the size changed, and
    // the rectangle is copied from it.
    void Draw(CDC* dc, int left, int top, int right, int bottom);
    // The model drawn for a picture file or the clipboard into a width x height bitmap.
    QImage RenderPicture(int width, int height);

    // How many times the cache has been redrawn (for tests of the redraw rule).
    int GetCacheBuilds() const { return cacheBuilds_; }

protected:
    // Writes the picture as TIFF (tiff 1) or BMP (0); the writer's result (0 for failure or a
    // size of 0 or less). The windows that save pictures make it public.
    int SavePicture(const char* path, int tiff, int width, int height);
    // Puts a 600 x 200 picture on the clipboard; 1. Made public by the windows that copy.
    int CopyToClipboard();

    virtual void DrawModel(CDC* dc, const CRect& rect, Purpose purpose) = 0;
    virtual bool ModelDirty() const = 0;
    // Whether the model's drawing for the screen or a picture paints every pixel of its
    // rectangle, so that a bitmap drawn into needs no erasing first.
    virtual bool ModelFillsRect() const { return false; }
    // Drawn over the copied cache on the screen (the drag outline).
    virtual void DrawOverlay(QPainter* /*painter*/) {}

    void paintEvent(QPaintEvent* event) override;

private:
    QImage cache_;
    int cachedWidth_ = 0;
    int cachedHeight_ = 0;
    int cacheBuilds_ = 0;
    bool cacheStale_ = false;  // a print or picture drew a change that the cache lacks
};

// The state of a mouse drag in a graph window: its kind (the idle kind when none runs), the
// rectangle from the start point to the current point, and both points as values.
struct CGraphDrag {
    explicit CGraphDrag(int idleKind) : idle(idleKind), kind(idleKind) {}
    bool Active() const { return kind != idle; }
    void Start(int dragKind, QPoint point, double x, double y);
    void MoveTo(QPoint point, double x, double y);
    // Ends the drag: back to the idle kind, the rectangle normalised and the values ordered
    // (start <= end on both axes). Returns the kind that ended.
    int Finish();
    void GetValues(double* x0, double* y0, double* x1, double* y1) const;

    int idle;
    int kind;
    CRect rect;
    double startX = 0.0, startY = 0.0;
    double endX = 0.0, endY = 0.0;
};

// Draws a closed outline through the rectangle's corners, inverting the pixels under it.
void DrawInvertedRect(QPainter* painter, const CRect& rect);
