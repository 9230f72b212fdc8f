// The temperature controller ("@" lines) and the camera's cooling commands.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <map>

#include "camsim/bincam.h"
#include "camsim/camsim.h"
#include "camsim/iic.h"
#include "camsim/tempctl.h"

namespace camsim {

namespace {

const char* kOk = "OK";
const char* kErrUnknown = "ERR001";
const char* kErrParameter = "ERR002";

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Any of the four separators ends a token. Empty tokens in the middle are kept but a trailing one
// is dropped: "A,,B" gives three tokens, "A," one.
std::vector<std::string> Split(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == ',' || c == '/' || c == ':' || c == ';') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// The whole token has to be a number: "+5" gives 5, while "5C" and an empty token fail. The plus
// is skipped by hand because from_chars does not take it. *v may be changed even on failure, so
// test the result first.
bool ParseInt(const std::string& t, long long* v) {
    const char* b = t.data();
    const char* e = b + t.size();
    if (b != e && *b == '+') ++b;
    auto [p, ec] = std::from_chars(b, e, *v);
    return ec == std::errc() && p == e && b != e;
}

bool ParseReal(const std::string& t, double* v) {
    const char* b = t.data();
    const char* e = b + t.size();
    if (b != e && *b == '+') ++b;
    auto [p, ec] = std::from_chars(b, e, *v);
    return ec == std::errc() && p == e && b != e;
}

std::string Fmt(const char* format, double a) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, a);
    return buf;
}

// The signs are always written, as in "+1.20,+0.35,+0.05".
std::string Pid(double p, double i, double d) {
    return Fmt("%+.2f", p) + "," + Fmt("%+.2f", i) + "," + Fmt("%+.2f", d);
}

// Guards the map below, which AttachCooling changes and CoolingOf searches.
std::mutex g_registryMutex;
// Never destroyed: the cameras of the simulator that lives for the whole process may look
// themselves up while the process exits.
std::map<const Camera*, std::weak_ptr<CoolingSim>>& Registry() {
    static auto* registry = new std::map<const Camera*, std::weak_ptr<CoolingSim>>;
    return *registry;
}

}  // namespace

// stored_ starts as a copy of the initial parameters, so RTP or RST before any WTP brings those
// back. No lock is needed yet, as no other thread can know the object.
CoolingSim::CoolingSim(const CoolingOptions& options) : options_(options) {
    if (options_.iic) iic_ = std::make_unique<IicBus>(*this);
    stored_ = params_;
    UpdateCoolingLocked();
}

CoolingSim::~CoolingSim() = default;

void CoolingSim::Remember(const std::string& line) {
    // A long-running simulation keeps the recent lines only.
    if (lines_.size() >= kKeptLines) lines_.erase(lines_.begin(), lines_.begin() + kKeptLines / 2);
    lines_.push_back(line);
}

// Derives the model's state from all the switches, so it has to run after each change to one of
// them, with mutex_ held. Either the controller or the IIC side can ask for cooling, but neither
// gets it while plt_ is off. Where there is an IIC bus, its set-point replaces the controller's.
void CoolingSim::UpdateCoolingLocked() {
    bool cooling = false;
    double setpoint = params_.setpoint;
    if (options_.controller && powered_ && ccl_) cooling = true;
    if (iic_) {
        setpoint = iic_->SetpointC();
        if (iic_->CoolingOn()) cooling = true;
    }
    model_.SetSetpointC(setpoint);
    model_.SetCooling(cooling && plt_);
}

// The result has two levels: an empty outer optional means the line is not for this object and
// other handlers may have it, while an empty inner one means it was taken but gets no answer. The
// line is upper-cased first, so commands work in any case and stored text comes back in capitals.
std::optional<std::optional<std::string>> CoolingSim::HandleLine(const std::string& raw) {
    std::lock_guard lock(mutex_);
    const std::string line = Upper(raw);
    if (!line.empty() && line[0] == '@') {
        if (!options_.controller) return std::nullopt;
        Remember(line);
        // An unpowered controller still takes its lines, and they are recorded, but it stays
        // silent instead of letting another handler answer with an error.
        if (!powered_) return std::optional<std::string>{};
        auto reply = Controller(line.substr(1));
        UpdateCoolingLocked();
        return std::optional<std::string>{reply};
    }
    // The bus is asked before the plain camera commands, and what it declines goes on to
    // CameraLine.
    if (iic_) {
        if (auto reply = iic_->HandleLine(line)) {
            Remember(line);
            UpdateCoolingLocked();
            return std::optional<std::string>{*reply};
        }
    }
    bool taken = false;
    auto reply = CameraLine(line, &taken);
    if (!taken) return std::nullopt;
    Remember(line);
    UpdateCoolingLocked();
    return std::optional<std::string>{reply};
}

// Handles a line without its "@". Only the first colon parts mnemonic from arguments. A setting
// without a colon matches none of the branches that need hasArgs and ends as ERR001, whereas
// "CCL:" is recognised, has no tokens and gives ERR002.
std::optional<std::string> CoolingSim::Controller(const std::string& cmd) {
    const auto colon = cmd.find(':');
    const std::string mnemonic = cmd.substr(0, colon);
    const std::string args = colon == std::string::npos ? std::string() : cmd.substr(colon + 1);
    const auto tokens = Split(args);
    const bool hasArgs = colon != std::string::npos;
    auto onOff = [&](bool* flag) -> std::string {
        if (tokens.size() != 1) return kErrParameter;
        if (tokens[0] == "ON") *flag = true;
        else if (tokens[0] == "OFF") *flag = false;
        else return kErrParameter;
        return kOk;
    };

    if (mnemonic == "?TIF") return params_.version;
    if (mnemonic == "?TPR") {
        std::string r = params_.averaging ? "E" : "D";
        for (auto t : params_.times) r += "," + std::to_string(t);
        return r;
    }
    if (mnemonic == "?PID") return Pid(params_.p, params_.i, params_.d);
    if (mnemonic == "?PAT") {
        if (!params_.autoPid) return std::string("D");
        // The automatic tuning's result: a fixed set for this controller.
        return "E," + Pid(1.20, 0.35, 0.05);
    }
    if (mnemonic == "?TBV") return Fmt("%+.1f", params_.tbv);
    if (mnemonic == "?CCL") return std::string(ccl_ ? "ON" : "OFF");
    if (mnemonic == "?CTP") return std::to_string(params_.setpoint);
    if (mnemonic == "?FAN") return std::string(fan_ ? "ON" : "OFF");

    if (mnemonic == "TIF" && hasArgs) {
        if (args.empty()) return kErrParameter;
        params_.version = args;
        return kOk;
    }
    if (mnemonic == "TPR" && hasArgs) {
        if (tokens.size() != 6 || (tokens[0] != "E" && tokens[0] != "D")) return kErrParameter;
        // Parsed into a local array first, so one bad value out of five leaves the averaging flag
        // and the times as they were. "TPR:E,10,20,30,40,50" is a complete command of six tokens.
        std::array<std::uint32_t, 5> times{};
        for (int k = 0; k < 5; ++k) {
            long long v = 0;
            if (!ParseInt(tokens[k + 1], &v) || v < 0 || v > 65535) return kErrParameter;
            times[k] = static_cast<std::uint32_t>(v);
        }
        params_.averaging = tokens[0] == "E";
        params_.times = times;
        return kOk;
    }
    if (mnemonic == "PID" && hasArgs) {
        double v[3];
        if (tokens.size() != 3) return kErrParameter;
        // All three values must parse before any is stored, so a failed command never leaves a
        // mixed set.
        for (int k = 0; k < 3; ++k)
            if (!ParseReal(tokens[k], &v[k])) return kErrParameter;
        params_.p = v[0];
        params_.i = v[1];
        params_.d = v[2];
        return kOk;
    }
    if (mnemonic == "PAT" && hasArgs) {
        if (tokens.size() != 1 || (tokens[0] != "E" && tokens[0] != "D")) return kErrParameter;
        params_.autoPid = tokens[0] == "E";
        return kOk;
    }
    if (mnemonic == "TBV" && hasArgs) {
        double v = 0;
        if (tokens.size() != 1 || !ParseReal(tokens[0], &v) || v < 0.0 || v > 12.0)
            return kErrParameter;
        params_.tbv = v;
        return kOk;
    }
    if (mnemonic == "CCL" && hasArgs) return onOff(&ccl_);
    if (mnemonic == "FAN" && hasArgs) return onOff(&fan_);
    if (mnemonic == "CTP" && hasArgs) {
        long long v = 0;
        // Whole degrees from -80 to 40, both included. HandleLine passes the new value to the
        // model after this returns.
        if (tokens.size() != 1 || !ParseInt(tokens[0], &v) || v < -80 || v > 40)
            return kErrParameter;
        params_.setpoint = static_cast<int>(v);
        return kOk;
    }
    if (hasArgs) return kErrUnknown;
    if (mnemonic == "STP") {
        // Same effect as CCL:OFF; the set-point is kept for the next CCL:ON.
        ccl_ = false;
        return kOk;
    }
    if (mnemonic == "WTP") {
        stored_ = params_;
        return kOk;
    }
    if (mnemonic == "RTP") {
        // Restores the parameters only; cooling and fan keep running as they are, which is the
        // difference from RST below.
        params_ = stored_;
        return kOk;
    }
    if (mnemonic == "RST") {
        params_ = stored_;
        ccl_ = false;
        fan_ = false;
        return kOk;
    }
    return kErrUnknown;
}

// The hot side warms by 2 degrees per ampere: at 25 degrees ambient and 3 A it is at 31, and
// without cooling it equals the ambient.
double CoolingSim::HeatSideC() {
    std::lock_guard lock(mutex_);
    return model_.AmbientC() + 2.0 * model_.PeltierCurrentA();
}

// CameraLine gets here with mutex_ already held by HandleLine, so this relies on a mutex that the
// same thread may lock again. The binary records call it directly.
std::optional<std::uint16_t> CoolingSim::ReadCode(int channel) {
    std::lock_guard lock(mutex_);
    // With thermistors fitted, channels 1 and 2 use other curves, and 2 carries the heat side's
    // temperature instead of the TEC current. Channels 0 and 3 are the same in both cases.
    if (options_.thermistors && channel == 1) return SensorThermistorToCode(model_.SensorC());
    if (options_.thermistors && channel == 2) return HeatSideThermistorToCode(HeatSideC());
    switch (channel) {
        case 0:
            return TemperatureToCode(model_.AmbientC());
        case 1:
            return TemperatureToCode(model_.SensorC());
        case 2:
            return TecCurrentToCode(model_.TecCurrentA());
        case 3:
            return PeltierCurrentToCode(model_.PeltierCurrentA());
        default:
            return std::nullopt;
    }
}

// Sets the same flag as the PLT line, for cameras that switch it by a binary record.
void CoolingSim::SetPeltierPower(bool on) {
    std::lock_guard lock(mutex_);
    plt_ = on;
    UpdateCoolingLocked();
}

// Sets *taken as soon as the mnemonic is known, even if the arguments are bad, so the sender gets
// ERR002 rather than whatever a later handler says. The caller holds mutex_ and updates the model
// afterwards.
std::optional<std::string> CoolingSim::CameraLine(const std::string& line, bool* taken) {
    const auto tokens = Split(line);
    if (tokens.empty()) return std::nullopt;
    const std::string& m = tokens[0];
    if (m == "?TMP") {
        *taken = true;
        long long ch = 0;
        if (tokens.size() != 2 || !ParseInt(tokens[1], &ch) || ch < 0 || ch > 3)
            return kErrParameter;
        const auto code = ReadCode(static_cast<int>(ch));
        if (!code) return kErrParameter;
        // Answers with channel and code: "?TMP,1" gives "1," followed by the sensor's reading.
        return std::to_string(ch) + "," + std::to_string(*code);
    }
    if (m == "PLT") {
        *taken = true;
        if (tokens.size() != 2 || (tokens[1] != "0" && tokens[1] != "1")) return kErrParameter;
        plt_ = tokens[1] == "1";
        return kOk;
    }
    if (m == "?PLT") {
        *taken = true;
        return std::string(plt_ ? "1" : "0");
    }
    // Not the controller's "@?CTP": without the "@" it reports the two ends of a range, not the
    // set-point.
    if (m == "?CTP") {
        *taken = true;
        return std::to_string(rangeLo_) + "," + std::to_string(rangeHi_);
    }
    if (m == "CTP") {
        *taken = true;
        long long lo = 0, hi = 0;
        if (tokens.size() != 3 || !ParseInt(tokens[1], &lo) || !ParseInt(tokens[2], &hi))
            return kErrParameter;
        // Kept for ?CTP and CoolingRange; the set-point is not moved by it.
        rangeLo_ = static_cast<int>(lo);
        rangeHi_ = static_cast<int>(hi);
        return kOk;
    }
    return std::nullopt;
}

// Losing power ends the controller's cooling but leaves ccl_ alone, so cooling resumes when power
// returns.
void CoolingSim::SetControllerPowered(bool on) {
    std::lock_guard lock(mutex_);
    powered_ = on;
    UpdateCoolingLocked();
}

TecParameters CoolingSim::Parameters() {
    std::lock_guard lock(mutex_);
    return params_;
}

TecParameters CoolingSim::StoredParameters() {
    std::lock_guard lock(mutex_);
    return stored_;
}

// The CCL switch alone, which may be on while the controller is unpowered or the Peltier is off.
// CoolingActive tells what the model really does.
bool CoolingSim::ControllerCooling() {
    std::lock_guard lock(mutex_);
    return ccl_;
}

bool CoolingSim::Fan() {
    std::lock_guard lock(mutex_);
    return fan_;
}

bool CoolingSim::PeltierPower() {
    std::lock_guard lock(mutex_);
    return plt_;
}

std::pair<int, int> CoolingSim::CoolingRange() {
    std::lock_guard lock(mutex_);
    return {rangeLo_, rangeHi_};
}

double CoolingSim::SensorC() {
    std::lock_guard lock(mutex_);
    return model_.SensorC();
}

void CoolingSim::SetTimeSource(ThermalModel::TimeSource source) {
    std::lock_guard lock(mutex_);
    model_.SetTimeSource(std::move(source));
}

void CoolingSim::Advance(double seconds) {
    std::lock_guard lock(mutex_);
    model_.Advance(seconds);
}

void CoolingSim::SetAmbientC(double c) {
    std::lock_guard lock(mutex_);
    model_.SetAmbientC(c);
}

void CoolingSim::SetSensorC(double c) {
    std::lock_guard lock(mutex_);
    model_.SetSensorC(c);
}

bool CoolingSim::CoolingActive() {
    std::lock_guard lock(mutex_);
    return model_.Cooling();
}

// The set-point in force in the model, which on a camera with an IIC bus is not the one in
// Parameters().
double CoolingSim::SetpointC() {
    std::lock_guard lock(mutex_);
    return model_.SetpointC();
}

std::vector<std::string> CoolingSim::Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
}

void CoolingSim::ClearLines() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

// The line handler shares ownership of the simulation, so it lives on when the caller drops the
// result. Replies get their line ending here and carry none inside the class.
std::shared_ptr<CoolingSim> AttachCooling(Camera& camera, const CoolingOptions& options) {
    auto sim = std::make_shared<CoolingSim>(options);
    camera.AddLineHandler([sim](const std::string& line) -> std::optional<std::string> {
        auto taken = sim->HandleLine(line);
        if (!taken) return std::nullopt;
        if (!*taken) return std::string();  // silence: nothing is queued
        return **taken + "\r\n";
    });
    std::lock_guard lock(g_registryMutex);
    auto& registry = Registry();
    // Entries of cameras that are gone are dropped on each attach, which keeps the map from
    // growing and from answering for a new camera at an old address.
    for (auto it = registry.begin(); it != registry.end();)
        it = it->second.expired() ? registry.erase(it) : std::next(it);
    registry[&camera] = sim;
    return sim;
}

// Null if the camera never had cooling attached or its simulation has ended.
std::shared_ptr<CoolingSim> CoolingOf(const Camera& camera) {
    std::lock_guard lock(g_registryMutex);
    auto it = Registry().find(&camera);
    return it == Registry().end() ? nullptr : it->second.lock();
}

std::optional<CoolingOptions> CoolingForModel(const std::string& model) {
    const std::string m = Upper(model);
    // Only the start of the name counts, so any suffix after the model number is accepted.
    auto begins = [&](const char* p) { return m.rfind(p, 0) == 0; };
    if (begins("K3158")) return CoolingOptions{true, false};
    if (begins("K22031") || begins("K22032")) return CoolingOptions{true, false, true};
    if (begins("K51517") || begins("K21683") || begins("K21684") || begins("K21685"))
        return CoolingOptions{false, true};
    return std::nullopt;
}

namespace {

// A binary-record camera carries the cooling commands in its own records: the IIC bytes (code
// 40), the raw readings (code 166) and the Peltier switch (code 37, read back by code 165).
void RouteBinaryCodes(BinaryCamera& engine, const std::shared_ptr<CoolingSim>& sim) {
    using Answer = std::optional<std::vector<std::uint8_t>>;
    constexpr std::uint8_t kAck = 6;
    // The engine's handlers hold the simulation weakly and decline once it is gone, so they don't
    // keep it alive.
    std::weak_ptr<CoolingSim> weak = sim;
    if (sim->Iic() != nullptr) {
        engine.SetCodeHandler(40, [weak](const std::uint8_t* r, std::size_t size) -> Answer {
            auto s = weak.lock();
            // Seven bytes are needed because r[6] is read below. Too short a record is declined,
            // as in the other handlers.
            if (!s || size < 7) return std::nullopt;
            auto reply = s->Iic()->Exchange(r[2], {r[3], r[4], r[5], r[6]});
            if (!reply) return std::nullopt;
            // The first byte of each answer is its own length: 7 here for the length, the
            // acknowledge, r[2] and four reply bytes.
            return std::vector<std::uint8_t>{7,           kAck,        r[2],       (*reply)[0],
                                             (*reply)[1], (*reply)[2], (*reply)[3]};
        });
    }
    engine.SetCodeHandler(166, [weak](const std::uint8_t* r, std::size_t size) -> Answer {
        auto s = weak.lock();
        if (!s || size < 4) return std::nullopt;
        // Channel and code both travel low byte first: code 1843 is 0x0733 and goes out as 33 07.
        const auto code = s->ReadCode(r[2] | (r[3] << 8));
        if (!code) return std::nullopt;
        return std::vector<std::uint8_t>{6,
                                         kAck,
                                         r[2],
                                         r[3],
                                         static_cast<std::uint8_t>(*code & 0xFF),
                                         static_cast<std::uint8_t>(*code >> 8)};
    });
    engine.SetCodeHandler(37, [weak](const std::uint8_t* r, std::size_t size) -> Answer {
        auto s = weak.lock();
        if (!s || size < 3 || r[2] > 1) return std::nullopt;
        s->SetPeltierPower(r[2] == 1);
        return std::vector<std::uint8_t>{2, kAck};
    });
    engine.SetCodeHandler(165, [weak](const std::uint8_t*, std::size_t) -> Answer {
        auto s = weak.lock();
        if (!s) return std::nullopt;
        return std::vector<std::uint8_t>{3, kAck, static_cast<std::uint8_t>(s->PeltierPower())};
    });
}

// The INI keys "cooling" (none, controller, iic or controller+iic) and "ambient" (degrees).
std::optional<CoolingOptions> CoolingForCamera(const CameraConfig& config) {
    auto options = CoolingForModel(config.model);
    // The key replaces the model's options instead of adding to them: "iic" on a K3158 leaves it
    // without the controller, and "none" removes cooling altogether. The words are searched for,
    // so they may be joined in any order, and "thermistors" is understood as well.
    if (auto it = config.keys.find("cooling"); it != config.keys.end()) {
        const std::string v = Upper(it->second);
        if (v == "NONE") return std::nullopt;
        options = CoolingOptions{v.find("CONTROLLER") != std::string::npos,
                                 v.find("IIC") != std::string::npos,
                                 v.find("THERMISTORS") != std::string::npos};
    }
    return options;
}

// Registered during static initialisation and run by AddCamera through RunSetupHooks, before the
// camera can be found by the driver.
const CameraSetupRegistrar g_coolingSetup([](Camera& camera) {
    auto options = CoolingForCamera(camera.Config());
    if (!options) return;
    auto sim = AttachCooling(camera, *options);
    if (auto it = camera.Config().keys.find("ambient"); it != camera.Config().keys.end()) {
        double c = 0;
        if (ParseReal(it->second, &c)) {
            sim->SetAmbientC(c);
            // The sensor starts at the ambient temperature too; otherwise the first readings would
            // show it drifting there. A value that is not a number leaves both unchanged.
            sim->SetSensorC(c);
        }
    }
    if (BinaryCamera* engine = FindBinaryCamera(camera)) RouteBinaryCodes(*engine, sim);
});

}  // namespace

}  // namespace camsim
