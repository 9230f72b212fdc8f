// The rotatable 2D graph: the X profile (horizontal) and Y profile (vertical) beside the image.
// It repeats the 2D graph with an orientation that swaps the screen roles of the axes, a plot
// rectangle the view can fix so the profile lines up with the image pixels, an inset of 10
// pixels along the data axis on the screen, three line records, two mark records, rotated
// fonts in the vertical orientation and a title. Axis 0 is the data axis in both orientations:
// horizontal it runs left to right with values growing upward; vertical it runs top to bottom
// with values growing toward the left.
#pragma once

#include <string>

#include "Graph2DData.h"
#include "Graph2DGrid.h"
#include "Graph2DInfo.h"
#include "Graph2DModel.h"

class CDC;

class CGraph2DInfoVH : public CGraph2DInfo {
public:
    ~CGraph2DInfoVH() override;
    // Horizontal: as CGraph2DInfo. Vertical: X runs from top to bottom, Y from right (minimum)
    // to left. Returns 1.
    int SetTransform(int left, int top, int right, int bottom);
    // Ticks of X with target 1 and of Y with target 3.
    void CalcTicks();

    int orientation = 0;  // 0 horizontal, 1 vertical
};

class CGraph2DDataVH : public CGraph2DData {
public:
    ~CGraph2DDataVH() override;
    // The polyline; vertical draws a point (x, y) at (pixel of y, pixel of x).
    void Draw(CDC* dc, const CGraph2DInfoVH& info) const;
};

class CGraph2DGridVH : public CGraph2DGrid {
public:
    CGraph2DGridVH();
    ~CGraph2DGridVH() override;
    // The frame work around the framed plot: frame is F, c the inset along the data axis.
    void Draw(CDC* dc, const CRect& area, const CRect& frame, const CGraph2DInfoVH& info,
              int inset) const;
};

struct tagGRAPH_LINE_INFO {
    int visible = 0;
    double position = 0.0;
    COLORREF color = 0xFFFFFF;
};

struct tagGRAPH_MARK_INFO {
    double x = 0.0;
    double y = 0.0;
    int visible = 0;
};

class CGraph2DVH : public TGraph2DModel<CGraph2DInfoVH, CGraph2DGridVH, CGraph2DDataVH> {
public:
    CGraph2DVH() = default;
    ~CGraph2DVH() override;

    void SetCursorLine(double position, int visible);
    double GetCursorLine() const { return cursor_.position; }
    void SetRangeStartLine(double position, int visible);
    double GetRangeStartLine() const { return rangeStart_.position; }
    void SetRangeEndLine(double position, int visible);
    double GetRangeEndLine() const { return rangeEnd_.position; }
    // Line colours: 1; not dirty.
    int SetCursorLineColor(COLORREF color);
    int SetRangeStartLineColor(COLORREF color);
    int SetRangeEndLineColor(COLORREF color);
    const tagGRAPH_LINE_INFO& GetCursorLineInfo() const { return cursor_; }
    const tagGRAPH_LINE_INFO& GetRangeStartLineInfo() const { return rangeStart_; }
    const tagGRAPH_LINE_INFO& GetRangeEndLineInfo() const { return rangeEnd_; }
    // Mark records: 1; not dirty.
    int SetMaxMark(double x, double y, int visible);
    int SetMinMark(double x, double y, int visible);
    const tagGRAPH_MARK_INFO& GetMaxMark() const { return maxMark_; }
    const tagGRAPH_MARK_INFO& GetMinMark() const { return minMark_; }

    // Fixes the plot rectangle (used while it has a width and a height); not dirty.
    void SetFixedPlotRect(int left, int top, int right, int bottom);
    // The title drawn while titleShown is 1; dirty when the text changes.
    void SetTitle(const char* text);
    const std::string& GetTitle() const { return title_; }

    // Draws everything into the area and clears the dirty flag.
    void Draw(CDC* dc, int left, int top, int right, int bottom);

    int scaleYOnce = 1;  // the next drawing scales Y to the data even with Y auto scale off
    int marksUnclipped = 0;
    int titleShown = 0;

private:
    CRect fixedPlot_;
    int fixed_ = 0;
    tagGRAPH_LINE_INFO cursor_;
    tagGRAPH_LINE_INFO rangeStart_;
    tagGRAPH_LINE_INFO rangeEnd_;
    COLORREF markColor_ = 0x0000FF;
    tagGRAPH_MARK_INFO maxMark_;
    tagGRAPH_MARK_INFO minMark_;
    std::string title_;
};

// Text turned by 90 degrees so that it reads upward. `align` places the reference point
// (x, y): Qt::AlignLeft at the text's start (its bottom end), Qt::AlignRight at its end (top
// end), Qt::AlignHCenter at its middle; the text's top faces left, at column x.
void TextOutRotated(CDC* dc, int x, int y, const QString& text, Qt::Alignment align);
