// Thermal model of the cooled sensor and the A/D conversions of its readings.
#include "camsim/tempctl.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace camsim {

namespace {

double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Rounds halves up and limits to the 12-bit range before the cast, so a reading off the scale
// sticks at 0 or 4095 instead of wrapping.
std::uint16_t ClampCode(double code) {
    const double rounded = std::floor(code + 0.5);
    return static_cast<std::uint16_t>(std::clamp(rounded, 0.0, 4095.0));
}

}  // namespace

ThermalModel::ThermalModel() : source_(SteadySeconds) { lastTime_ = source_(); }

// Time up to now is settled on the old source, then lastTime_ restarts on the new one, as their
// zero points are unrelated. With a null source only Advance moves time.
void ThermalModel::SetTimeSource(TimeSource source) {
    CatchUp();
    source_ = std::move(source);
    if (source_) lastTime_ = source_();
}

// Brings the temperature up to the present. A clock that went back causes no step but becomes the
// new starting point.
void ThermalModel::CatchUp() {
    if (!source_) return;
    const double now = source_();
    if (now > lastTime_) Step(now - lastTime_);
    lastTime_ = now;
}

void ThermalModel::Step(double seconds) {
    if (seconds <= 0.0) return;
    const double target = cooling_ ? setpointC_ : ambientC_;
    const double tau = cooling_ ? coolTau : driftTau;
    // Exact exponential approach, so many short steps give the same as one long one. From 20
    // toward -10 degrees, one tau leaves -10 + 30 * 0.368, about 1.
    sensorC_ = target + (sensorC_ - target) * std::exp(-seconds / tau);
}

void ThermalModel::Advance(double seconds) {
    CatchUp();
    Step(seconds);
}

double ThermalModel::SensorC() {
    CatchUp();
    return sensorC_;
}

void ThermalModel::SetSensorC(double c) {
    CatchUp();
    sensorC_ = c;
}

void ThermalModel::SetSetpointC(double c) {
    CatchUp();  // the time before the change ran toward the old set-point
    setpointC_ = c;
}

void ThermalModel::SetCooling(bool on) {
    CatchUp();
    cooling_ = on;
}

double ThermalModel::TecCurrentA() {
    if (!cooling_) return 0.0;
    // 25 degrees below ambient gives 0.20 + 1.00 = 1.20 A; the limit is reached at 30.
    return std::clamp(0.20 + 0.04 * (ambientC_ - SensorC()), 0.0, 1.40);
}

double ThermalModel::PeltierCurrentA() {
    if (!cooling_) return 0.0;
    return std::clamp(0.50 + 0.10 * (ambientC_ - SensorC()), 0.0, 3.0);
}

std::uint16_t TemperatureToCode(double celsius, double bConstant, double r25) {
    // The code falls as the temperature rises. At 25 degrees the exponent is 0 and r equals r25;
    // with r25 = 10 that gives 1.125 V and code 1843.
    const double r = r25 * std::exp(bConstant * (1.0 / (celsius + 273.0) - 1.0 / 298.0));
    const double volts = 2.25 / (10.0 / r + 1.0);
    return ClampCode(volts * 4095.0 / 2.5);
}

std::uint16_t TecCurrentToCode(double amperes) {
    return ClampCode(amperes * 0.022 / 7.631257631257631e-6);
}

std::uint16_t PeltierCurrentToCode(double amperes) {
    // Runs downward: 1 A gives (1.5 - 0.176) / 0.000407, code 3253, and more current a lower one.
    return ClampCode((1.5 - amperes * 0.022 / 0.125) / 0.000407000407000407);
}

std::uint16_t SensorThermistorToCode(double celsius) {
    const double r = 10.0 * std::exp(3450.0 * (1.0 / (celsius + 273.0) - 1.0 / 298.0));
    return ClampCode(2.5 * r / (r + 100.0) * 4095.0 / 2.5);
}

std::uint16_t HeatSideThermistorToCode(double celsius) {
    const double r = std::exp(3182.0 * (1.0 / (celsius + 273.0) - 1.0 / 298.0));
    return ClampCode(2.5 * r / (r + 1.0) * 4095.0 / 2.5);
}

}  // namespace camsim
