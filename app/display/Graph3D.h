// CGraph3D: many profile lines of one measurement drawn as a waterfall. Every line is a curve
// of y over x; the lines stand one behind the other along Z (the line number) in an oblique
// projection of a box, drawn front to back with hidden-line removal. The model also draws the
// axes, the box edges, a reference point carried through all lines (a track), a highlighted
// line, marks on single points and a title. Axis 0 is X, 1 is Y (value), 2 is Z (line index).
#pragma once

#include <QPoint>
#include <cstddef>
#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

#include "DisplayCommon.h"

class CDC;

// A line's x or y values, placed where the graph's lines keep theirs
// (CGraph3D::ReserveLineValues).
using CGraph3DValues = std::pmr::vector<double>;

class CGraph3DData {
public:
    CGraph3DData() = default;
    explicit CGraph3DData(std::pmr::memory_resource* values) : y(values) {}
    virtual ~CGraph3DData();
    // The x values. A line whose x values are the same bit for bit as those of the line before
    // it, or of the last line given any, holds them with that line (the views' lines all stand
    // on the same positions).
    const CGraph3DValues& X() const;
    CGraph3DValues y;

private:
    friend class CGraph3D;
    std::shared_ptr<const CGraph3DValues> x_;
};

class CGraph3DMark {
public:
    virtual ~CGraph3DMark();
    int pointIndex = 0;
    int lineIndex = 0;
    int shape = 0;  // 1 to 14; other values draw nothing
    int flag = 0;
    COLORREF outline = 0x000000;
    COLORREF fill = 0x0000FF;
};

class CGraph3D {
public:
    CGraph3D();
    ~CGraph3D();
    CGraph3D(const CGraph3D&) = delete;
    CGraph3D& operator=(const CGraph3D&) = delete;

    // Appends a line (values copied); its index, -1 when the sizes differ or it cannot be
    // allocated. Dirty.
    int AddLine(const std::vector<double>& x, const std::vector<double>& y);
    // Replaces a line's values: with exactly one line, or with the first points of any line,
    // the data ranges are recomputed, else widened by this line (an empty line widens only the
    // line axis). 0 for a bad index or different sizes.
    int SetLine(int index, const std::vector<double>& x, const std::vector<double>& y);
    // The line's own arrays; 0 for a bad index.
    int GetLine(int index, const CGraph3DValues** x, const CGraph3DValues** y) const;
    int GetLineCount() const { return static_cast<int>(lines_.size()); }
    // Deletes every line; data ranges back to X -10..10, Y -10..10, Z 1..1. Dirty; 1.
    int RemoveAllLines();
    // With no line held: the x and y values of the lines added next, `values` of them
    // together, go into one block that they fill whole, mapped for huge pages, so that building
    // many lines takes a page fault every 2 MiB, not every 4 KiB, and a rebuild of the same size
    // writes over the pages it already has. Values past the block go to the heap.
    void ReserveLineValues(std::size_t values);

    int GetAutoScale(int axis) const;
    void SetAutoScale(int axis, int flag);
    void GetDataRange(int axis, double* min, double* max) const;
    void GetDisplayRange(int axis, double* min, double* max) const;
    // Stores the display range of axis 0, 1 or 2 unchecked; dirty.
    void SetDisplayRange(int axis, double min, double max);
    // Stores the Z display range; not dirty.
    void SetZDisplayRange(double min, double max);
    void SetCaption(int axis, const char* text);
    void SetDecimals(int axis, int decimals);
    // The highlight colour; the views also use it as the fill of the marks they add.
    int SetMarkColor(COLORREF color);
    COLORREF GetMarkColor() const { return highlightColor_; }
    // Appends a mark (outline 0x000000, fill 0x0000FF); its index, -1 when it cannot be
    // allocated. Not dirty.
    int AddMark(int pointIndex, int lineIndex, int shape, int flag);
    int SetMarkColors(int index, COLORREF outline, COLORREF fill);
    int RemoveAllMarks();
    int GetMarkCount() const { return static_cast<int>(marks_.size()); }
    // The mark at the index; null for a bad index.
    const CGraph3DMark* GetMark(int index) const {
        return index >= 0 && index < GetMarkCount() ? marks_[static_cast<std::size_t>(index)].get()
                                                    : nullptr;
    }
    // The title drawn while titleShown is 1; not dirty.
    void SetTitle(const char* text);
    const std::string& GetTitle() const { return title_; }

    // Draws the whole graph into the area. Order flag 0 puts the last line added in front, 1
    // the first; the Z labels follow. A null context or an empty area draws nothing.
    void Draw(CDC* dc, int left, int top, int right, int bottom, int order);

    int IsDirty() const { return dirty_; }
    void SetDirty() { dirty_ = 1; }
    // The projection of a value point to pixels, valid after a drawing.
    QPoint ToPoint(double x, double y, double z) const;
    // The front rectangle and plot rectangle of the last drawing.
    const CRect& GetFrontRect() const { return front_; }
    // For tests of the drawing: on, every segment of every line is stepped pixel by pixel, none
    // passed over as hidden, and every point is projected one by one; the picture is the same.
    void SetReferenceDrawing(bool on) { reference_ = on; }

    int highlightOn = 0;
    int highlightIndex = -1;
    int referenceIndex = 0;
    COLORREF referenceColor = 0xFF00FF;
    COLORREF lineColor = 0xFF0000;
    int titleShown = 0;

private:
    struct Ranges {
        double xMin, xMax, yMin, yMax, zMin, zMax;
    };
    struct Horizon;
    class LinePainter;
    class ValueBlock;

    void SetViewAngles(double alpha, double beta, double gamma);
    // Value point to projected box coordinates (X', Y').
    void Rotate(double x, double y, double z, double* px, double* py) const;
    void RotatePoints(int count, double* x, double* y, double* z) const;
    bool SetTransform(const CRect& plot, const Ranges& r);
    int ToPixel(int axis, double projected) const;
    void RecalcRanges();
    // Widens the ranges by the line's values (by its y values alone when its x values are
    // known to lie in them).
    void ExtendRanges(const CGraph3DData& line, bool xKnown = false);
    const CGraph3DData* LineAt(int position, int order) const;
    int LineIndexAt(int position, int order) const;
    void DrawBox(CDC* dc, const Ranges& r, int order);
    void DrawLines(CDC* dc, const CRect& area, const Ranges& r, const Ranges& box, int order);
    void DrawAxes(CDC* dc, const Ranges& r, int order);
    void DrawMark(CDC* dc, int x, int y, int shape, COLORREF outline, COLORREF fill);

    // Before the lines, which hand their values back to it as they go.
    std::unique_ptr<ValueBlock> values_;
    std::vector<std::unique_ptr<CGraph3DData>> lines_;
    std::shared_ptr<const CGraph3DValues> lastX_;  // the x values last given
    double alpha_ = 0, beta_ = 0, gamma_ = 0;
    double sinA_ = 0, cosA_ = 1, sinB_ = 0, cosB_ = 1, sinG_ = 0, cosG_ = 1;
    double kx_ = 1.0, ky_ = 1.0, kz_ = 1.0;
    double sx_ = 1.0, sy_ = 1.0;
    int ox_ = 0, oy_ = 0;
    int dirty_ = 1;
    bool ranged_ = false;  // the x and y data ranges come from a point of a line
    int xAuto_ = 1, yAuto_ = 1;
    double dataMin_[3] = {-10, -10, 1};
    double dataMax_[3] = {10, 10, 1};
    double displayMin_[3] = {-10, -10, 1};
    double displayMax_[3] = {10, 10, 1};
    std::string caption_[3] = {"X", "Y", "Z"};
    COLORREF backColor_ = 0xFFFFFF;
    COLORREF textColor_ = 0x000000;
    COLORREF axisColor_ = 0x000000;
    COLORREF boxColor_ = 0x808080;
    COLORREF highlightColor_ = 0x0000FF;
    int decimals_[3] = {1, 2, 0};
    std::string title_;
    std::vector<std::unique_ptr<CGraph3DMark>> marks_;
    double dz_ = 1.0;  // value step between depth positions
    CRect front_;
    bool reference_ = false;
};
