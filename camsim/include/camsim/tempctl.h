// The cooling side of a simulated camera: a thermal model of the cooled sensor, the camera's
// temperature controller (the command lines that begin with "@") and the camera's own cooling
// commands (Peltier switch, raw temperature readings, available cooling range).
//
// Thermal model
//   The sensor temperature T follows a target with a first-order lag: while cooling is on the
//   target is the set-point and T moves toward it with time constant coolTau seconds; while
//   cooling is off the target is the ambient temperature and T drifts there with driftTau.
//   Time comes from a time source (seconds, default the steady clock); tests use manual time
//   (SetTimeSource(nullptr)) and move it with Advance().
//   Currents while cooling: TEC current = min(1.40, 0.20 + 0.04 x (ambient - T)) A and
//   Peltier current = min(3.0, 0.50 + 0.10 x (ambient - T)) A, never below 0; both 0 while off.
//
// Raw readings (12-bit codes of the camera's A/D converter, 2.5 V full scale):
//   temperature: R = R25 x e^(B x (1/(T + 273) - 1/298)) kilo-ohm (B 3350, R25 9.0), the
//     thermistor in a divider read as V = 2.25 / (10 / R + 1), code = V x 4095 / 2.5;
//   TEC current I through 0.022 ohm: code = I x 0.022 / 7.631257631257631e-6;
//   Peltier current I through 0.022 ohm: code = (1.5 - I x 0.022 / 0.125) / 0.000407000407;
//   codes are rounded and limited to 0..4095.
// Thermistor cameras (the "thermistors" option) read two thermistor dividers on ?TMP:1 and
//   ?TMP:2 instead, each against 2.5 V, code = V x 4095 / 2.5:
//   1 the sensor: R = 10 x e^(3450 x (1/(T + 273) - 1/298)) kilo-ohm over 100 kilo-ohm,
//     V = 2.5 x R / (R + 100);
//   2 the Peltier's heat side at Th = ambient + 2 x Peltier current (deg C per A):
//     R = e^(3182 x (1/(Th + 273) - 1/298)) kilo-ohm over 1 kilo-ohm, V = 2.5 x R / (R + 1).
//
// Temperature controller lines (replies without CR LF; the camera adds CR LF):
//   @?TIF -> version text            @TIF:text        -> OK
//   @?TPR -> E|D,u,u,u,u,u            @TPR:E|D,u,u,u,u,u (each 0..65535)
//   @?PID -> %+.2f,%+.2f,%+.2f        @PID:p,i,d (reals)
//   @?PAT -> D, or E,p,i,d (the automatic values, %+.2f)   @PAT:E|D
//   @?TBV -> %+.1f                    @TBV:v (0 to 12 V)
//   @?CCL -> ON|OFF                   @CCL:ON|OFF
//   @?CTP -> %d                       @CTP:d (-80 to 40)
//   @?FAN -> ON|OFF                   @FAN:ON|OFF
//   @STP  cooling off                 @WTP store parameters, @RTP reload them,
//   @RST  reload the stored parameters, cooling and fan off.
//   The stored parameters are the version text, TPR, PID, PAT, TBV and CTP.
//   Unknown "@" lines answer ERR001, bad arguments ERR002. A controller switched off answers
//   nothing at all (the host times out).
// Camera cooling lines:
//   ?TMP:n -> n,code for channel n: 0 ambient temperature, 1 sensor temperature, 2 TEC
//     current, 3 Peltier current (other channels ERR002).
//   PLT:0|1 -> OK (Peltier power; cooling needs it on, it is on at power-up); ?PLT -> 0|1.
//   ?CTP -> lo,hi (available cooling range as set, -20,30 at power-up, so that the sensor at
//     room temperature lies inside it)   CTP:lo,hi -> OK (any two integers).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace camsim {

class Camera;
class IicBus;

class ThermalModel {
public:
    using TimeSource = std::function<double()>;  // seconds, monotonic

    ThermalModel();

    // nullptr: manual time, moved only by Advance().
    void SetTimeSource(TimeSource source);
    // Moves the model's time forward by `seconds` (manual time or on top of the source).
    void Advance(double seconds);

    double SensorC();  // brought up to the time source first
    void SetSensorC(double c);
    double AmbientC() const { return ambientC_; }
    void SetAmbientC(double c) { ambientC_ = c; }
    double SetpointC() const { return setpointC_; }
    void SetSetpointC(double c);
    bool Cooling() const { return cooling_; }
    void SetCooling(bool on);
    double TecCurrentA();
    double PeltierCurrentA();

    double coolTau = 20.0;
    double driftTau = 60.0;

private:
    void CatchUp();
    void Step(double seconds);

    TimeSource source_;
    double lastTime_ = 0.0;
    double sensorC_ = 25.0;
    double ambientC_ = 25.0;
    double setpointC_ = 25.0;
    bool cooling_ = false;
};

// Conversions of the camera's A/D converter, as documented above.
std::uint16_t TemperatureToCode(double celsius, double bConstant = 3350.0, double r25 = 9.0);
std::uint16_t TecCurrentToCode(double amperes);
std::uint16_t PeltierCurrentToCode(double amperes);
// The two thermistor dividers of the thermistor cameras.
std::uint16_t SensorThermistorToCode(double celsius);
std::uint16_t HeatSideThermistorToCode(double celsius);

struct TecParameters {
    std::string version = "VORN TEC VER 1.02";
    bool averaging = true;
    std::array<std::uint32_t, 5> times = {10, 20, 30, 10, 60};
    double p = 1.50, i = 0.20, d = 0.00;
    bool autoPid = false;
    double tbv = 1.5;
    int setpoint = -10;
};

struct CoolingOptions {
    bool controller = true;    // the "@" temperature controller
    bool iic = false;          // the on-board IIC chips (see iic.h)
    bool thermistors = false;  // ?TMP:1 and ?TMP:2 read the two thermistor dividers
};

// The cooling of one camera. All members are safe to call from any thread.
class CoolingSim {
public:
    explicit CoolingSim(const CoolingOptions& options = {});
    ~CoolingSim();

    // One received command line without CR LF. nullopt: not a cooling line (others may take
    // it). A value: the line was taken; the reply text without CR LF, or nullopt for silence.
    std::optional<std::optional<std::string>> HandleLine(const std::string& line);

    // For binary cameras that carry these commands in their own records: the raw code of a
    // "?TMP" channel (nullopt for an unknown channel) and the Peltier switch.
    std::optional<std::uint16_t> ReadCode(int channel);
    void SetPeltierPower(bool on);

    // The heat side of the Peltier element, deg C.
    double HeatSideC();

    // Controller on/off: off means it answers nothing.
    void SetControllerPowered(bool on);
    TecParameters Parameters();
    TecParameters StoredParameters();
    bool ControllerCooling();
    bool Fan();
    bool PeltierPower();
    std::pair<int, int> CoolingRange();

    // The thermal model (lock with Lock() while touching it from a test is not needed: the
    // model is guarded by the same lock inside every call below).
    double SensorC();
    void SetTimeSource(ThermalModel::TimeSource source);
    void Advance(double seconds);
    void SetAmbientC(double c);
    void SetSensorC(double c);
    bool CoolingActive();
    double SetpointC();

    // The on-board chips, when present (null otherwise).
    IicBus* Iic() { return iic_.get(); }

    // The lines handled, in order (the most recent few thousand).
    std::vector<std::string> Lines();
    void ClearLines();

    // Used by the IIC bus: the thermal model under the cooling lock.
    std::recursive_mutex& Mutex() { return mutex_; }
    ThermalModel& Model() { return model_; }
    void UpdateCoolingLocked();

private:
    static constexpr std::size_t kKeptLines = 4096;
    void Remember(const std::string& line);
    std::optional<std::string> Controller(const std::string& line);
    std::optional<std::string> CameraLine(const std::string& line, bool* taken);

    std::recursive_mutex mutex_;
    CoolingOptions options_;
    ThermalModel model_;
    TecParameters params_;
    TecParameters stored_;
    bool powered_ = true;
    bool ccl_ = false;
    bool fan_ = false;
    bool plt_ = true;
    // Wide enough for a sensor at room temperature: a camera fresh from the box may be cooled.
    int rangeLo_ = -20, rangeHi_ = 30;
    std::unique_ptr<IicBus> iic_;
    std::vector<std::string> lines_;
};

// Builds a CoolingSim and hooks it into the camera's command channel (asked before the
// handlers added earlier; replies get CR LF). The camera's handler keeps it alive.
std::shared_ptr<CoolingSim> AttachCooling(Camera& camera, const CoolingOptions& options = {});
// The CoolingSim attached to a camera (by AttachCooling or for its model), or null.
std::shared_ptr<CoolingSim> CoolingOf(const Camera& camera);

// Cooling models by model text (used for the cameras a Simulator creates): K3158 gets the "@"
// controller; K51517, K21683, K21684 and K21685 the on-board IIC chips (and no controller);
// K22031 and K22032 the controller and the thermistor dividers; other models nothing. The INI
// key cooling = none | controller | iic | controller+iic (+thermistors) sets the
// cooling of a camera whatever its model; ambient = degrees sets the ambient (and starting
// sensor) temperature. On a binary-record camera the cooling answers the records of code 40
// (IIC: bytes 2..6 = address and four bytes; answer count 7 with the address and the four reply
// bytes, NAK when no chip acknowledges), 166 (?TMP: 16-bit channel; answer count 6 with the
// channel and the code), 37 (PLT: byte 2 = 0 or 1) and 165 (?PLT: answer count 3, byte 2).
std::optional<CoolingOptions> CoolingForModel(const std::string& model);

}  // namespace camsim
