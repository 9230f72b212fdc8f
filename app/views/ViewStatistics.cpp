/*
 * Gathers the picture input from the document, computes extremes, mean and deviation over a
 * clamped index range, and turns numbers into fixed-width field texts. The formatters share one
 * path: a finiteness test first, then FormatFixed for the digits or a Dashes function for the
 * placeholder. The dashes come from the string table through ViewString. Nothing is kept between
 * calls.
 */
#include "ViewStatistics.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstdio>

#include "FramePicture.h"
#include "ViewStrings.h"
#include "VornAPLDoc.h"

std::uint32_t ViewBitMask(int bits) {
    switch (bits) {
        case 10:
            return 0x3FF;
        case 12:
            return 0xFFF;
        case 14:
            return 0x3FFF;
        case 16:
            return 0xFFFF;
        default:
            return 0xFFFFFFFFu;
    }
}

bool ReadPictureInput(const CVornAPLDoc& doc, pic::PictureInput* in) {
    in->levels.bits = doc.GetImageFormat().bitsPerPixel;
    doc.GetLevelCorrection(&in->levels.mode, &in->levels.manualMinimum, &in->levels.manualMaximum,
                           &in->levels.roiFlag);
    const DocRect roi = doc.GetROI();
    in->roi = tagLEVEL_RECT{roi.left, roi.top, roi.right, roi.bottom};
    // Needs the bit depth stored above, so it must follow that assignment.
    in->sumMask = ViewBitMask(in->levels.bits);
    return doc.GetOrientation(-1, -1, &in->shown);
}

tagVIEW_STATISTICS ComputeViewStatistics(const double* y, int n, int first, int last) {
    tagVIEW_STATISTICS s;
    first = std::max(first, 0);
    last = std::min(last, n - 1);
    // A null series or an empty range returns the zeroed record, so callers can test count before
    // using the other fields.
    if (y == nullptr || first > last) return s;
    double sum = 0.0;
    s.maxIndex = s.minIndex = first;
    s.maximum = s.minimum = y[first];
    // Strict comparisons keep the first of equal extremes: 5, 9, 9 gives maxIndex 1.
    for (int j = first; j <= last; ++j) {
        if (y[j] > s.maximum) {
            s.maximum = y[j];
            s.maxIndex = j;
        }
        if (y[j] < s.minimum) {
            s.minimum = y[j];
            s.minIndex = j;
        }
        sum += y[j];
    }
    s.count = last - first + 1;
    s.mean = sum / s.count;
    // One point would make the divisor count - 1 zero, so its deviation stays 0.
    if (s.count > 1) {
        double squares = 0.0;
        for (int j = first; j <= last; ++j) squares += (y[j] - s.mean) * (y[j] - s.mean);
        s.stdDev = std::sqrt(squares / (s.count - 1));
    }
    return s;
}

int IsViewDataValid(CVornAPLDoc& doc, int averaging) {
    const int frames = doc.GetFrameCount();
    if (frames < 1) return 0;
    // A position at or past the frame count is accepted only while averaging is 1.
    return (doc.GetFramePosition() < frames || averaging == 1) ? 1 : 0;
}

std::string FormatFixed(double value, int width, int decimals) {
    // Room for the longest double in fixed notation (309 integer digits) plus sign, point and a
    // few decimals.
    char text[400];
    const auto r =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    std::string out(text, r.ec == std::errc() ? r.ptr : text);
    // The width is a minimum: longer numbers are kept whole and widen the field.
    if (static_cast<int>(out.size()) < width) out.insert(0, width - out.size(), ' ');
    return out;
}

std::string FormatC(const char* format, int value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A value that is no number (a file's scale may make one NaN or infinite) shows the field's
// dashes, as a missing one does: one text in every view and print, as wide as the field.
std::string FormatReal(double value) {
    return std::isfinite(value) ? FormatFixed(value, 9, 2) : DashesReal();
}
std::string FormatAdu(double value) {
    return std::isfinite(value) ? FormatFixed(value, 6, 0) : DashesInteger();
}
std::string FormatPixel(int value) { return FormatC("%6d", value); }
std::string FormatPixel(double value) { return FormatTruncated(value, 6); }
std::string FormatTruncated(double value, int width) {
    // Adding 0.0 turns negative zero into plain zero, so -0.4 shows as "0" and not "-0".
    return std::isfinite(value) ? FormatFixed(std::trunc(value) + 0.0, width, 0) : DashesInteger();
}
std::string FormatPosition(double value) {
    return std::isfinite(value) ? FormatFixed(value, 8, 1) : DashesPosition();
}
std::string FormatValue(double value, int unitId) {
    return unitId != 0 ? FormatReal(value) : FormatAdu(value);
}

std::string DashesInteger() { return ViewString(IDS_VIEW_DASHES); }
std::string DashesReal() { return ViewString(IDS_VIEW_DASHES_REAL); }
// Dropping the last of the nine characters matches the 8-wide, one-decimal field of
// FormatPosition.
std::string DashesPosition() { return DashesReal().substr(0, 8); }
std::string DashesValue(int unitId) { return unitId != 0 ? DashesReal() : DashesInteger(); }

double TruncateHundredths(double value) { return std::trunc(value * 100.0) / 100.0; }
