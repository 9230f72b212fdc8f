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
    std::vector<QPoint> points;
    points.reserve(static_cast<std::size_t>(count_));
    for (int i = 0; i < count_; ++i) {
        const int px = info.ToPixel(0, x_[static_cast<std::size_t>(i)]);
        const int py = info.ToPixel(1, y_[static_cast<std::size_t>(i)]);
        points.emplace_back(swapAxes ? QPoint(py, px) : QPoint(px, py));
    }
    if (points.size() < 2) return;  // a line from the only point to itself draws nothing
    dc->SetPen(color_);
    dc->Painter()->drawPolyline(points.data(), static_cast<int>(points.size()));
}
