// CGraph2DInfo: the axis ranges, the value-to-pixel transform and the tick scale of a 2D graph.
// Axis 0 is X (the data axis), axis 1 is Y (the value axis).
#pragma once

class CGraph2DInfo {
public:
    CGraph2DInfo() = default;
    virtual ~CGraph2DInfo();

    // Scales and offsets for the plot rectangle: X scale = (right - left) / |X max - X min|
    // (0 for a zero range), Y scale likewise with the height; X offset puts X min at left, Y
    // offset puts Y min at bottom. Returns 1.
    int SetTransform(int left, int top, int right, int bottom);
    // The pixel of a value on axis 0 or 1 (0 for another axis), clamped to [-32768, 32767] and
    // truncated toward zero; a NaN gives 0.
    int ToPixel(int axis, double value) const;
    // The value of a pixel on axis 0 or 1 (0.0 for another axis); with a zero scale (before the
    // first drawing, or a plot without extent) the axis minimum.
    double ToValue(int axis, int pixel) const;
    // Ticks of X with target 5 and of Y with target 3.
    void CalcTicks();

    // The tick scale: the first tick at or above min and a step of 1, 2, 2.5 or 5 times a power
    // of ten that gives about target + 1 intervals over [min, max].
    static void CalcNiceScale(double min, double max, int target, double* start, double* step);

    double xScale = 0.0;
    double yScale = 0.0;
    double xOffset = 0.0;
    double yOffset = 0.0;
    double xTickStart = 0.0;
    double xTickStep = 0.0;
    double yTickStart = 0.0;
    double yTickStep = 0.0;
    int xAutoScale = 1;
    double xMin = -10.0;
    double xMax = 10.0;
    int yAutoScale = 1;
    double yMin = -10.0;
    double yMax = 10.0;
};

// A double pixel coordinate clamped to [-32768, 32767] and truncated toward zero; NaN gives 0.
int ClampPixel(double value);

// The most ticks an axis draws, so that no range can stall a drawing.
inline constexpr long long kMaxTicks = 10000;

// The first multiple of `step` (> 0) at or above `min`.
double FirstMultipleAtOrAbove(double min, double step);

// How many of start, start + step, start + 2 step, ... lie at or below max (at most kMaxTicks;
// 1 for a step that is not positive, not finite or too small to move from the start).
long long TickCount(double start, double step, double max);

// Calls tick(v) for v = start + k step, k = 0, 1, ..., for every such value at or below max.
// Each tick is computed from its index, so the ticks do not drift as a running sum would.
template <class F>
void ForEachTick(double start, double step, double max, F&& tick) {
    const long long count = TickCount(start, step, max);
    for (long long k = 0; k < count; ++k)
        tick(k == 0 ? start : start + static_cast<double>(k) * step);
}
