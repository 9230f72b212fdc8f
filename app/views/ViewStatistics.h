// The statistics conventions of the measurement views: the bit-depth mask applied before a raw
// value is converted, the statistics over the region of interest (first of equal extremes,
// sample deviation), the validity rule and the field texts with the dashes shown for a missing
// value.
#pragma once

#include <cstdint>
#include <string>

class CVornAPLDoc;
namespace pic {
struct PictureInput;
}

// 10 bits 0x3FF, 12 bits 0xFFF, 14 bits 0x3FFF, 16 bits 0xFFFF, any other depth no mask.
std::uint32_t ViewBitMask(int bits);

// The picture unit's input for the shown frame of the document: the image window's levels at
// the format's bit depth, the ROI, the sums' mask of that depth and the shown orientation.
// False (the input then incomplete) when the shown orientation is out of range.
bool ReadPictureInput(const CVornAPLDoc& doc, pic::PictureInput* in);

// Statistics over points [first, last] of a series (inclusive).
struct tagVIEW_STATISTICS {
    int count = 0;
    int maxIndex = 0;  // the first point with the maximum
    int minIndex = 0;  // the first point with the minimum
    double maximum = 0.0;
    double minimum = 0.0;
    double mean = 0.0;
    double stdDev = 0.0;  // sample deviation; 0 for one point
};

// Over y[first..last], clamped to [0, n - 1]; count 0 (all fields 0) when the range is empty.
tagVIEW_STATISTICS ComputeViewStatistics(const double* y, int n, int first, int last);

// Data is valid when the shown slot holds frames and either the frame position is below the
// frame count or averaging is on.
int IsViewDataValid(CVornAPLDoc& doc, int averaging);

// Field texts. A value that is not finite (NaN or infinite) gives the field's dashes.
std::string FormatReal(double value);   // "%9.2f"
std::string FormatAdu(double value);    // "%6.0f"
std::string FormatPixel(int value);     // "%6d"
std::string FormatPixel(double value);  // "%6d" of the value truncated toward zero
// A value in whole units toward zero, right-aligned in `width` (0: as wide as its digits), all
// its digits kept past the int range; the dashes when it is not finite.
std::string FormatTruncated(double value, int width);
std::string FormatPosition(double value);  // "%8.1f"
// A value in the unit: "%9.2f" for a unit other than ADU (id != 0), else "%6.0f".
std::string FormatValue(double value, int unitId);
std::string DashesInteger();   // "------"
std::string DashesReal();      // "------.--"
std::string DashesPosition();  // "------.-"
// The dashes shown for a missing value in the unit: "------.--" for a unit other than ADU,
// else "------".
std::string DashesValue(int unitId);
// A fixed-point number right-aligned in `width` characters, always in the C locale
// ("%9.2f" = FormatFixed(v, 9, 2)).
std::string FormatFixed(double value, int width, int decimals);
// printf-style formatting of an integer.
std::string FormatC(const char* format, int value);

// Truncates toward zero to hundredths (-3.456 -> -3.45).
double TruncateHundredths(double value);
