/*
 * Stateless arithmetic that turns camera counts and frequency answers into times and rates; a
 * divisor of 0 gives 0, so a missing frequency answer yields 0, not infinity.
 */
#include "ClockTiming.h"

#include "CameraTypeGroups.h"

double FphMegahertz(int fphKilohertz) { return fphKilohertz * 0.001; }

double ClockMegahertz(int type, int fphKilohertz) {
    return fphKilohertz * (HasEightTimesClock(type) ? 8.0 : 1.0) * 0.001;
}

double ClockCountMicroseconds(std::int64_t count, double megahertz) {
    return megahertz > 0.0 ? static_cast<double>(count) / megahertz : 0.0;
}

// Beside an otherCount of 0 the room is 16777215 - 69719 = 16707496; a larger otherCount than that
// makes it negative.
std::int64_t CountRoomBeside(std::int64_t otherCount) {
    return kClockCountMax - otherCount - kLineOverheadClocks;
}

std::int64_t LineClocks(int type, std::int64_t exposure, std::int64_t stc) {
    return exposure + stc + (ReadsOutWithinStc(type) ? 0 : kReadoutClocks);
}

double InvertMicroseconds(double value) { return value != 0.0 ? 1.0e6 / value : 0.0; }

double RateOrPeriod(double periodMicroseconds, int unit) {
    return unit == 1 ? periodMicroseconds : InvertMicroseconds(periodMicroseconds);
}
