// CGraph2DData: one data series of a 2D graph with its extremes and colour.
#pragma once

#include <string>
#include <vector>

#include "DisplayCommon.h"
#include "Graph2DInfo.h"

class CDC;

class CGraph2DData {
public:
    CGraph2DData() = default;
    virtual ~CGraph2DData();

    // Copies count points and recomputes the extremes. 0 for count <= 0 or a failed allocation
    // (the series is then left without points), else 1.
    int SetData(const double* x, const double* y, int count);
    void SetName(const char* name);
    // The x (axis 0) or y (axis 1) extremes and 1; 0 (outputs 0.0) without points or for
    // another axis.
    int GetRange(int axis, double* min, double* max) const;
    void SetColor(COLORREF color) { color_ = color; }
    COLORREF GetColor() const { return color_; }
    int GetCount() const { return count_; }
    const std::string& GetName() const { return name_; }

    // A polyline through the series in its colour, clipped by the caller: at most four points
    // (first, lowest, highest, last) for each pixel column of the data axis.
    void Draw(CDC* dc, const CRect& plot, const CGraph2DInfo& info) const;

protected:
    // The polyline; with swapAxes the value axis runs along x and the data axis along y.
    void DrawPoints(CDC* dc, const CGraph2DInfo& info, bool swapAxes) const;

private:
    std::vector<double> x_;
    std::vector<double> y_;
    int count_ = 0;
    std::string name_;
    double xMin_ = 0.0, xMax_ = 0.0, yMin_ = 0.0, yMax_ = 0.0;
    COLORREF color_ = 0;
};
