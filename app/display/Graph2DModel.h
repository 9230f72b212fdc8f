// The part that the 2D graph and the rotatable 2D graph share: the series, the axis ranges with
// their automatic scaling, captions, decimals, the plot rectangle and the dirty flag. Every
// setter that changes what a drawing would show sets the dirty flag; the drawing clears it.
#pragma once

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "DisplayCommon.h"

template <class Info, class Grid, class Data>
class TGraph2DModel {
public:
    TGraph2DModel() = default;
    TGraph2DModel(const TGraph2DModel&) = delete;
    TGraph2DModel& operator=(const TGraph2DModel&) = delete;
    virtual ~TGraph2DModel() = default;

    // Appends an empty series; its index, -1 when it cannot be allocated.
    int AddSeries() {
        try {
            series_.push_back(std::make_unique<Data>());
        } catch (const std::bad_alloc&) {
            return -1;
        }
        dirty_ = 1;
        return static_cast<int>(series_.size()) - 1;
    }
    int RemoveAllSeries() {
        series_.clear();
        dirty_ = 1;
        return 1;
    }
    int SetSeriesData(int index, const double* x, const double* y, int count) {
        Data* s = Series(index);
        if (s == nullptr || count <= 0) return 0;
        const int result = s->SetData(x, y, count);
        dirty_ = 1;
        return result;
    }
    int SetSeriesName(int index, const char* name) {
        Data* s = Series(index);
        if (s == nullptr) return 0;
        s->SetName(name);
        dirty_ = 1;
        return 1;
    }
    // The series' extremes of axis 0 or 1 (0.0 and 0.0 without points) and 1; 0 (outputs 0.0)
    // for a bad index.
    int GetSeriesRange(int index, int axis, double* min, double* max) const {
        if (min != nullptr) *min = 0.0;
        if (max != nullptr) *max = 0.0;
        const Data* s = Series(index);
        if (s == nullptr) return 0;
        s->GetRange(axis, min, max);
        return 1;
    }
    int SetSeriesColor(int index, COLORREF color) {
        Data* s = Series(index);
        if (s == nullptr) return 0;
        s->SetColor(color);
        dirty_ = 1;
        return 1;
    }
    int SetCaption(int axis, const char* text) {
        dirty_ = 1;
        return grid.SetCaption(axis, text);
    }
    void SetDecimals(int axis, int decimals) {
        grid.SetDecimals(axis, decimals);
        dirty_ = 1;
    }
    void SetAutoScale(int axis, int flag) {
        if (axis == 0) info.xAutoScale = flag;
        if (axis == 1) info.yAutoScale = flag;
        dirty_ = 1;
    }
    int GetAutoScale(int axis) const {
        if (axis == 0) return info.xAutoScale;
        if (axis == 1) return info.yAutoScale;
        return 1;
    }
    // 0 when min >= max (or unordered) or for another axis; else stores the range, dirty, 1.
    int SetRange(int axis, double min, double max) {
        if (!(min < max) || (axis != 0 && axis != 1)) return 0;
        (axis == 0 ? info.xMin : info.yMin) = min;
        (axis == 0 ? info.xMax : info.yMax) = max;
        dirty_ = 1;
        return 1;
    }
    int GetRange(int axis, double* min, double* max) const {
        if (axis != 0 && axis != 1) return 0;
        if (min != nullptr) *min = axis == 0 ? info.xMin : info.yMin;
        if (max != nullptr) *max = axis == 0 ? info.xMax : info.yMax;
        return 1;
    }
    // 1 when some series has at least one point.
    int HasData() const {
        return std::any_of(series_.begin(), series_.end(),
                           [](const auto& s) { return s->GetCount() > 0; })
                   ? 1
                   : 0;
    }
    int GetSeriesCount() const { return static_cast<int>(series_.size()); }
    const Data* GetSeries(int index) const { return Series(index); }

    // The plot rectangle of the last drawing.
    const CRect& GetPlotRect() const { return plot_; }
    int IsDirty() const { return dirty_; }
    void SetDirty() { dirty_ = 1; }

    Info info;
    Grid grid;

protected:
    Data* Series(int index) const {
        if (index < 0 || index >= static_cast<int>(series_.size())) return nullptr;
        return series_[static_cast<std::size_t>(index)].get();
    }
    // Axis 0 or 1 takes the range of all series (a series without points counts as 0.0 to
    // 0.0), with 10 % head-room on the top end; equal ends are widened by 10 on each side.
    void ScaleToData(int axis) {
        if (series_.empty()) return;
        double lo = 0.0, hi = 0.0;
        for (std::size_t i = 0; i < series_.size(); ++i) {
            double mn = 0.0, mx = 0.0;
            series_[i]->GetRange(axis, &mn, &mx);
            lo = i == 0 ? mn : std::min(lo, mn);
            hi = i == 0 ? mx : std::max(hi, mx);
        }
        hi = hi + (hi - lo) * 0.1;
        if (lo == hi) {
            lo -= 10.0;
            hi += 10.0;
        }
        (axis == 0 ? info.xMin : info.yMin) = lo;
        (axis == 0 ? info.xMax : info.yMax) = hi;
    }

    std::vector<std::unique_ptr<Data>> series_;
    CRect plot_;
    int dirty_ = 1;
};
