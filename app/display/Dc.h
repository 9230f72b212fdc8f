// CDC: the drawing context the graph and image models draw into. It is a QPainter plus a
// printing flag; the flag is set for a QPrinter device and can be set by hand, so
// a test can render the printed form into a QImage. Coordinates are device pixels; rectangles
// are (left, top, right, bottom) with the right and bottom edges excluded unless said otherwise.
#pragma once

#include <QFont>
#include <QPainter>
#include <QSize>
#include <QString>
#include <vector>

#include "DisplayCommon.h"

class CDC {
public:
    // A text drawn by TextOut: its top-left corner and the text (for tests that read labels).
    struct TextRecord {
        QPoint at;
        QString text;
    };

    // The printing flag follows the painter's device.
    explicit CDC(QPainter* painter);
    CDC(QPainter* painter, bool printing);

    QPainter* Painter() const { return painter_; }
    bool IsPrinting() const { return printing_; }
    void SetPrinting(bool printing) { printing_ = printing; }

    // A solid or dotted 1-pixel pen; no pen.
    void SetPen(COLORREF color, Qt::PenStyle style = Qt::SolidLine);
    void SetNullPen();
    // A solid brush; no brush.
    void SetBrush(COLORREF color);
    void SetNullBrush();
    void SetTextColor(COLORREF color) { textColor_ = color; }
    COLORREF GetTextColor() const { return textColor_; }
    // The background colour of opaque text (kept for the control-colour answers).
    void SetBkColor(COLORREF color) { backColor_ = color; }
    COLORREF GetBkColor() const { return backColor_; }

    void MoveTo(int x, int y);
    // A line from the current position to (x, y), both end points drawn; (x, y) becomes the
    // current position.
    void LineTo(int x, int y);
    void Line(int x0, int y0, int x1, int y1);
    // Fills [left, right) x [top, bottom) with the colour; pen and brush stay.
    void FillSolidRect(int left, int top, int right, int bottom, COLORREF color);
    // A closed polygon, outlined with the pen and filled with the brush.
    void Polygon(const QPoint* points, int count);
    void SetPixel(int x, int y, COLORREF color);

    // Text with its top-left corner at (x, y), in the text colour, transparent background.
    void TextOut(int x, int y, const QString& text);
    QSize GetTextExtent(const QString& text) const;

    // Clips drawing to [left, right) x [top, bottom); RemoveClip lifts it.
    void SetClip(int left, int top, int right, int bottom);
    void RemoveClip();

    // Records every TextOut into the log while one is set (null: none).
    void SetTextLog(std::vector<TextRecord>* log) { textLog_ = log; }

    void SetFont(const QFont& font) { painter_->setFont(font); }
    QFont GetFont() const { return painter_->font(); }

private:
    QPainter* painter_;
    bool printing_;
    COLORREF textColor_ = 0;
    COLORREF backColor_ = 0xFFFFFF;
    QPoint pos_;
    std::vector<TextRecord>* textLog_ = nullptr;
};

// The font of the screen drawings: "face" at `points`, measured for the context's device.
QFont MakeScreenFont(const char* face, int points);
