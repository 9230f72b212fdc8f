#include "Graph2DData.h"

#include <QPoint>
#include <algorithm>
#include <new>

#include "Dc.h"

CGraph2DData::~CGraph2DData() = default;

int CGraph2DData::SetData(const double* x, const double* y, int count) {
    if (count <= 0 || x == nullptr || y == nullptr) return 0;
    try {
        if (count != count_ || x_.size() != static_cast<std::size_t>(count)) {
            count_ = 0;
            x_.clear();
            y_.clear();
            x_.resize(static_cast<std::size_t>(count));
            y_.resize(static_cast<std::size_t>(count));
        }
    } catch (const std::bad_alloc&) {
        x_ = {};
        y_ = {};
        count_ = 0;
        return 0;
    }
    std::copy(x, x + count, x_.begin());
    std::copy(y, y + count, y_.begin());
    count_ = count;
    const auto [xLo, xHi] = std::minmax_element(x_.begin(), x_.end());
    const auto [yLo, yHi] = std::minmax_element(y_.begin(), y_.end());
    xMin_ = *xLo;
    xMax_ = *xHi;
    yMin_ = *yLo;
    yMax_ = *yHi;
    return 1;
}

void CGraph2DData::SetName(const char* name) { name_ = name != nullptr ? name : ""; }

int CGraph2DData::GetRange(int axis, double* min, double* max) const {
    if (min != nullptr) *min = 0.0;
    if (max != nullptr) *max = 0.0;
    if (count_ <= 0 || (axis != 0 && axis != 1)) return 0;
    if (min != nullptr) *min = axis == 0 ? xMin_ : yMin_;
    if (max != nullptr) *max = axis == 0 ? xMax_ : yMax_;
    return 1;
}

void CGraph2DData::Draw(CDC* dc, const CRect& /*plot*/, const CGraph2DInfo& info) const {
    DrawPoints(dc, info, false);
}

void CGraph2DData::DrawPoints(CDC* dc, const CGraph2DInfo& info, bool swapAxes) const {
    if (dc == nullptr || count_ <= 0) return;
    // Consecutive points that land in the same pixel column of the data axis are drawn as that
    // column's first, lowest, highest and last point, in the order they come: the polyline looks
    // the same, and a profile of any width costs a few points per pixel of the window.
    std::vector<QPoint> points;
    int column = 0, first = 0, last = 0;
    FirstExtremes<int> extremes;
    int run = 0;  // points in the current column
    const auto flush = [&] {
        if (run == 0) return;
        const auto put = [&](int value) {
            const QPoint p = swapAxes ? QPoint(value, column) : QPoint(column, value);
            if (points.empty() || points.back() != p) points.push_back(p);
        };
        put(first);
        if (extremes.lowAt <= extremes.highAt) {
            put(extremes.low);
            put(extremes.high);
        } else {
            put(extremes.high);
            put(extremes.low);
        }
        put(last);
        run = 0;
    };
    for (int i = 0; i < count_; ++i) {
        const int px = info.ToPixel(0, x_[static_cast<std::size_t>(i)]);
        const int py = info.ToPixel(1, y_[static_cast<std::size_t>(i)]);
        if (run > 0 && px != column) flush();
        if (run == 0) {
            column = px;
            first = py;
            extremes.Start(py, i);
        }
        extremes.Take(py, i);
        last = py;
        ++run;
    }
    flush();
    if (count_ < 2) return;  // a line from the only point to itself draws nothing
    if (points.size() < 2) points.push_back(points.front());  // a whole series in one pixel
    dc->SetPen(color_);
    dc->Painter()->drawPolyline(points.data(), static_cast<int>(points.size()));
}
