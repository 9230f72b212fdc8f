#include "Graph2DInfo.h"

#include <algorithm>
#include <cmath>

namespace {

// Candidate steps per decade, closed by the terminator.
constexpr double kStepTable[] = {0.1, 0.2, 0.25, 0.5, -1.0};

int StepCount() {
    int n = 0;
    while (kStepTable[n] > 0.0) ++n;
    return n;
}

double LargestMagnitude(double min, double max) {
    return std::max({1.0, std::fabs(min), std::fabs(max)});
}

}  // namespace

double FirstMultipleAtOrAbove(double min, double step) {
    double k = std::ceil(min / step);
    // The quotient may be rounded by one unit either way.
    for (int n = 0; n < 2 && k * step < min; ++n) k += 1.0;
    for (int n = 0; n < 2 && (k - 1.0) * step >= min; ++n) k -= 1.0;
    return k * step + 0.0;  // no negative zero
}

long long TickCount(double start, double step, double max) {
    if (!(start <= max)) return 0;
    if (!(step > 0.0) || !std::isfinite(step) || !(start + step > start)) return 1;
    const double span = std::floor((max - start) / step);
    if (!(span < static_cast<double>(kMaxTicks))) return kMaxTicks;
    long long n = static_cast<long long>(span) + 1;
    for (int i = 0; i < 2 && n > 1 && start + static_cast<double>(n - 1) * step > max; ++i) --n;
    for (int i = 0; i < 2 && n < kMaxTicks && start + static_cast<double>(n) * step <= max; ++i)
        ++n;
    return n;
}

CGraph2DInfo::~CGraph2DInfo() = default;

int ClampPixel(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::clamp(value, -32768.0, 32767.0));
}

int CGraph2DInfo::SetTransform(int left, int top, int right, int bottom) {
    const double xRange = std::fabs(xMax - xMin);
    const double yRange = std::fabs(yMax - yMin);
    xScale = xRange != 0.0 ? (right - left) / xRange : 0.0;
    yScale = yRange != 0.0 ? (bottom - top) / yRange : 0.0;
    xOffset = left - xMin * xScale;
    yOffset = bottom + yMin * yScale;
    return 1;
}

int CGraph2DInfo::ToPixel(int axis, double value) const {
    if (axis == 0) return ClampPixel(value * xScale + xOffset);
    if (axis == 1) return ClampPixel(yOffset - value * yScale);
    return 0;
}

double CGraph2DInfo::ToValue(int axis, int pixel) const {
    if (axis == 0) return xScale != 0.0 ? (pixel - xOffset) / xScale : xMin;
    if (axis == 1) return yScale != 0.0 ? (yOffset - pixel) / yScale : yMin;
    return 0.0;
}

void CGraph2DInfo::CalcTicks() {
    CalcNiceScale(xMin, xMax, 5, &xTickStart, &xTickStep);
    CalcNiceScale(yMin, yMax, 3, &yTickStart, &yTickStep);
}

void CGraph2DInfo::CalcNiceScale(double min, double max, int target, double* start, double* step) {
    // An empty, reversed or unordered range, and one too wide to measure (an infinite bound or
    // an overflowing difference): the minimum and a step as large as the values.
    double range = max - min;
    if (!(min < max) || !std::isfinite(range)) {
        *start = min;
        *step = LargestMagnitude(min, max);
        return;
    }
    const int n = StepCount();
    const double wanted = target + 1.0;
    int e = 0;
    int i = 0;
    if (range / kStepTable[0] < wanted) {
        // Toward smaller steps; a tie keeps the smaller step.
        double countLo = range / kStepTable[0];
        double countHi = 0.0;
        for (bool found = false; !found;) {
            range *= 10.0;
            --e;
            for (i = n - 1; i >= 0; --i) {
                const double count = range / kStepTable[i];
                if (count >= wanted) {
                    countHi = count;
                    found = true;
                    break;
                }
                countLo = count;
            }
        }
        if (countHi - wanted > wanted - countLo) {
            if (++i == n) {
                i = 0;
                ++e;
            }
        }
    } else {
        // Toward larger steps; a tie keeps the larger step.
        double countLo = 0.0;
        double countHi = range / kStepTable[0];
        for (bool found = false; !found;) {
            for (i = 0; i < n; ++i) {
                const double count = range / kStepTable[i];
                if (count < wanted) {
                    countLo = count;
                    found = true;
                    break;
                }
                countHi = count;
            }
            if (!found) {
                range *= 0.1;
                ++e;
            }
        }
        if (wanted - countLo > countHi - wanted) {
            if (--i < 0) {
                i = n - 1;
                --e;
            }
        }
    }
    const double s = std::pow(10.0, e) * kStepTable[i];
    if (!(s > 0.0) || !std::isfinite(s)) {
        // A range so narrow that its step underflows: counting steps would never end.
        *start = min;
        *step = LargestMagnitude(min, max);
        return;
    }
    *step = s;

    // The first tick is the first multiple of the step at or above the minimum (0 itself when
    // the range holds it). It is computed, not counted out step by step, so a range far from
    // zero costs no more than one near it.
    if (!(min <= 0.0 && 0.0 <= max)) {
        int minExp = 0;
        int stepExp = 0;
        std::frexp(min, &minExp);
        std::frexp(s, &stepExp);
        if (minExp - stepExp > 40) {
            // The range lies too far from zero to count steps to it.
            *start = min;
            *step = LargestMagnitude(min, max);
            return;
        }
    }
    *start = FirstMultipleAtOrAbove(min, s);
}
