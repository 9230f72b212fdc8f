// The clock-count arithmetic of the rate cameras (IsRateType): clock counts to microseconds, the
// exposure and line count ranges of type 0x20006, the line period and the line or frame rate the
// rate pane shows. The exposure bar and the main frame take every such figure from here; which
// type runs which clock is a rule of CameraTypeGroups.h.
#pragma once

#include <cstdint>

// The largest exposure, line or wait count the cameras take.
constexpr std::int64_t kClockCountMax = 16777215;
// The clock counts a line of type 0x20006 takes besides its exposure and line time.
constexpr std::int64_t kLineOverheadClocks = 69719;
// The clock counts of a line's readout (type 0x20006's factory readout time).
constexpr std::uint32_t kReadoutClocks = 38786;

// The horizontal frequency answer ("?FPH", in kHz) in MHz.
double FphMegahertz(int fphKilohertz);

// The camera's clock in MHz from its horizontal frequency answer: 8 x the answer on a camera of
// HasEightTimesClock, else the answer.
double ClockMegahertz(int type, int fphKilohertz);

// The microseconds of `count` clock counts of a clock; 0 for a clock of 0 MHz or less (no answer).
double ClockCountMicroseconds(std::int64_t count, double megahertz);

// The upper bound of type 0x20006's exposure count beside a line count, or of its line count
// beside an exposure count: the two add up to at most kClockCountMax - kLineOverheadClocks. May
// be negative; the caller keeps its lower bound.
std::int64_t CountRoomBeside(std::int64_t otherCount);

// The clock counts of one line or frame: exposure + "?STC" value + kReadoutClocks; a camera of
// ReadsOutWithinStc reads out within the "?STC" value, so its line is exposure + "?STC" value.
std::int64_t LineClocks(int type, std::int64_t exposure, std::int64_t stc);

// 10^6 / value, 0 for 0: a period in microseconds to its rate per second, and a rate per second
// to its period in microseconds.
double InvertMicroseconds(double value);

// The rate pane's figure of a line period in microseconds: unit 1 the period, else the rate per
// second (0 for a period of 0).
double RateOrPeriod(double periodMicroseconds, int unit);
