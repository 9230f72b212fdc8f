// CGraph2DGrid: the decoration of a 2D graph: background, plot area, ticks with labels,
// captions, the dotted grid and the plot frame. Its colours are fixed.
#pragma once

#include <string>

#include "DisplayCommon.h"
#include "Graph2DInfo.h"

class CDC;

class CGraph2DGrid {
public:
    CGraph2DGrid() = default;
    virtual ~CGraph2DGrid();

    // Caption of axis 0 or 1: 1; 0 for another axis.
    int SetCaption(int axis, const char* text);
    // Label decimals of axis 0 or 1.
    void SetDecimals(int axis, int decimals);

    // Draws the frame work into the area around the plot rectangle.
    void Draw(CDC* dc, const CRect& area, const CRect& plot, const CGraph2DInfo& info) const;

    std::string xCaption = "Scale X";
    std::string yCaption = "Scale Y";
    COLORREF backColor = 0xFFFFFF;
    COLORREF textColor = 0x000000;
    COLORREF frameColor = 0x000000;
    COLORREF gridColor = 0x808080;
    COLORREF plotColor = 0xFFFFFF;
    int xDecimals = 0;
    int yDecimals = 2;
};

// A value formatted with "%.*lf" and the decimals (C locale).
QString FormatLabel(double value, int decimals);
