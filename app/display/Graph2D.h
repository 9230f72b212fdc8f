// CGraph2D: the model behind a single-line profile graph. It holds the series, the axis ranges
// and their automatic scaling, ticks, captions, vertical and horizontal marker lines and small
// triangle marks, and draws itself into any drawing context and rectangle.
#pragma once

#include <QFont>
#include <vector>

#include "Graph2DData.h"
#include "Graph2DGrid.h"
#include "Graph2DInfo.h"
#include "Graph2DModel.h"

class CDC;

class CGraph2D : public TGraph2DModel<CGraph2DInfo, CGraph2DGrid, CGraph2DData> {
public:
    CGraph2D() = default;
    ~CGraph2D() override;

    // Axis 0: the X lines' shown flag; any other axis: the Y lines'.
    void ShowMarkerLines(int axis, int show);
    // Appends a line (axis 0: X, else Y) in the current marker-line colour.
    void AddMarkerLine(int axis, double position);
    // 0 for an index outside that axis's lines; else moves the line, dirty, 1.
    int SetMarkerLine(int axis, int index, double position);
    // The position; 0.0 for a bad index.
    double GetMarkerLine(int axis, int index) const;
    int GetMarkerLineCount(int axis) const;
    // The colour the next added line receives; lines already added keep theirs. Not dirty.
    int SetMarkerLineColor(COLORREF color);

    void ShowMarks(int show);
    void AddMark(double x, double y, int type);
    int DeleteMark(int index);
    int SetMark(int index, double x, double y, int type);
    int GetMark(int index, double* x, double* y, int* type) const;
    // 0 when the mark arrays differ in length; else the count and 1.
    int GetMarkCount(int* count) const;

    // Draws everything into the area (left, top, right, bottom) and clears the dirty flag.
    void Draw(CDC* dc, int left, int top, int right, int bottom);

    // While 1, marks are drawn even when no series has points, and outside the plot clip.
    int marksUnclipped = 0;

private:
    // True when the index lies inside all three mark arrays.
    bool ValidMark(int index) const;
    std::vector<double>& Lines(int axis) { return axis == 0 ? xLines_ : yLines_; }
    const std::vector<double>& Lines(int axis) const { return axis == 0 ? xLines_ : yLines_; }

    int xLinesShown_ = 0;
    std::vector<double> xLines_;
    int yLinesShown_ = 0;
    std::vector<double> yLines_;
    std::vector<int> markTypes_;
    COLORREF lineColor_ = 0xFF00FF;
    std::vector<COLORREF> xLineColors_;
    std::vector<COLORREF> yLineColors_;
    int marksShown_ = 0;
    std::vector<double> markX_;
    std::vector<double> markY_;
    COLORREF markColor_ = 0x0000FF;
};

// The screen font of the 2D graphs and the 3D graph: "MS Sans Serif" at 9 points for a
// Japanese user interface, else 8.
QFont GraphScreenFont();
// Even size of the marks: the width of "W" rounded up to an even number.
int EvenMarkSize(int width);
