// Binary-record cameras: the request framing, the value store and the family code tables.
#include "camsim/bincam.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "camsim/camsim.h"
#include "camsim/textcam.h"

namespace camsim {

namespace {

constexpr std::uint8_t kAck = 6;
constexpr std::uint8_t kNak = 21;

// Value stores of the identification, apart from the command codes (0..255).
enum : int {
    kCpn1 = 0x1000,  // letter, product number (16 bit)
    kCpn2,           // fifth digit (10: none), '-' or 0, suffix number
    kCpn3,           // letter after the product number, or 0
    kCsn1,           // prefix number, letter, letter
    kCsn2,           // serial number (32 bit)
    kCfv1,           // three digits of the "C" firmware version
    kCfv2,           // three digits of the "F" firmware version (also the user version)
    kCuv6,           // the sixth identification value
};

using Op = BinaryCamera::Op;
using CodeDef = BinaryCamera::CodeDef;

CodeDef A(int code) { return {std::uint8_t(code), Op::Action, code, 0, false, 2}; }
CodeDef S(int code, int keyLen = 0) {
    return {std::uint8_t(code), Op::Set, code, std::uint8_t(keyLen), false, 2};
}
CodeDef Si(int code, int store) { return {std::uint8_t(code), Op::Set, store, 0, false, 2}; }
// A query answering the value of `store` with the given count byte.
CodeDef G(int code, int store, int count) {
    return {std::uint8_t(code), Op::Get, store, 0, false, std::uint8_t(count)};
}
// An indexed query: keyLen index bytes, repeated in the answer when echo is set.
CodeDef Gk(int code, int store, int keyLen, bool echo, int count) {
    return {std::uint8_t(code), Op::Get, store, std::uint8_t(keyLen), echo, std::uint8_t(count)};
}
// A read-only query: its value is the camera's own (SetReadOnly), zero until set.
CodeDef R(int code, int count) {
    return {std::uint8_t(code), Op::Get, code, 0, false, std::uint8_t(count)};
}

// Identification queries every family answers: the product number is read with them before
// the camera's family is known.
void AddIdentQueries(std::vector<CodeDef>& v) {
    for (CodeDef d : {G(144, kCpn1, 5), G(254, kCpn2, 5), G(251, kCpn3, 5), G(253, kCsn1, 5),
                      G(145, kCsn2, 5), G(146, kCfv1, 5), G(147, kCfv2, 5)})
        v.push_back(d);
}

std::vector<CodeDef> Codes1001(bool withUmd) {
    std::vector<CodeDef> v = {
        A(8),
        A(11),
        A(13),
        A(14),
        A(20),
        S(1, 1),
        S(3),
        S(4),
        S(5),
        S(6),
        S(7),
        S(9, 1),
        S(10),
        S(12),
        S(22),
        S(23),
        S(24),
        Si(16, kCpn1),
        Si(126, kCpn2),
        Si(17, kCsn2),
        Si(125, kCsn1),
        Si(18, kCfv1),
        Si(19, kCfv2),
        Si(124, kCuv6),
        Gk(129, 1, 1, false, 5),
        G(131, 3, 3),
        G(132, 4, 3),
        G(133, 5, 3),
        G(134, 6, 3),
        G(135, 7, 3),
        Gk(137, 9, 1, false, 5),
        G(138, 10, 5),
        G(140, 12, 4),
        G(149, 22, 3),
        R(150, 3),
        G(151, 23, 3),
        G(152, 24, 3),
        G(252, kCuv6, 5),
    };
    if (withUmd) {
        v.push_back(S(21));
        v.push_back(G(148, 21, 3));
    }
    AddIdentQueries(v);
    return v;
}

std::vector<CodeDef> Codes2001() {
    std::vector<CodeDef> v = {
        A(51),          A(115),
        A(116),         A(117),
        S(1, 1),        S(2),
        S(3),           S(4),
        S(5),           S(6),
        S(7, 1),        S(8),
        S(9),           S(10),
        S(11),          S(12),
        S(13),          S(14),
        S(15),          S(48),
        S(49),          S(50),
        S(52),          S(53),
        S(54),          S(65),
        S(66),          S(67),
        S(119),         Si(118, kCsn2),
        Si(125, kCsn1), Gk(129, 1, 1, false, 5),
        G(130, 2, 3),   G(131, 3, 3),
        G(132, 4, 3),   G(133, 5, 3),
        G(134, 6, 3),   Gk(135, 7, 1, false, 5),
        G(136, 8, 8),   G(137, 9, 4),
        G(138, 10, 3),  G(139, 11, 3),
        G(140, 12, 7),  R(141, 3),
        G(142, 14, 4),  G(143, 15, 8),
        G(176, 48, 4),  G(177, 49, 4),
        G(178, 50, 3),  R(179, 9),
        R(180, 4),      G(181, 53, 4),
        G(182, 54, 4),  R(183, 3),
        R(191, 5),      R(148, 2),
        R(149, 2),      R(150, 3),
        G(245, 119, 5),
    };
    AddIdentQueries(v);
    return v;
}

std::vector<CodeDef> Codes2002() {
    std::vector<CodeDef> v = {
        A(115),
        A(116),
        A(117),
        S(1, 1),
        S(2),
        S(3),
        S(4),
        S(5),
        S(6),
        S(7),
        S(8),
        S(9, 1),
        S(10),
        S(11),
        S(12),
        S(13),
        S(22),
        S(24),
        S(25),
        S(26),
        S(27),
        S(37),
        S(48),
        S(65),
        S(66),
        S(119),
        Si(118, kCsn2),
        Si(125, kCsn1),
        Gk(129, 1, 1, false, 5),
        G(130, 2, 7),
        G(131, 3, 3),
        G(132, 4, 3),
        G(133, 5, 3),
        G(134, 6, 3),
        G(135, 7, 3),
        G(136, 8, 4),
        Gk(137, 9, 1, false, 5),
        G(138, 10, 8),
        G(139, 11, 8),
        G(140, 12, 4),
        R(141, 3),
        R(142, 3),
        R(143, 3),
        G(149, 22, 3),
        G(152, 24, 3),
        R(150, 3),
        G(245, 119, 5),
        G(153, 25, 4),
        G(154, 26, 3),
        G(155, 27, 5),
        G(165, 37, 3),
        R(166, 6),
        G(176, 48, 4),
    };
    AddIdentQueries(v);
    return v;
}

// The two newest families share most codes; `oas` selects the 0x20006 set.
std::vector<CodeDef> Codes20007(bool oas) {
    std::vector<CodeDef> v = {
        A(115),
        A(116),
        A(117),
        S(1, 1),
        S(2),
        S(3),
        S(4),
        S(5),
        S(6),
        S(7),
        S(8),
        S(9, 1),
        S(10),
        S(11),
        S(12),
        S(13),
        S(22),
        S(24),
        S(25),
        S(26),
        S(27),
        S(28),
        S(29),
        S(30, 2),
        S(31),
        S(32, 2),
        S(33),
        S(34),
        S(35),
        S(37),
        {40, Op::Echo, 40, 0, false, 7},
        S(41),
        S(65),
        S(66),
        S(119),
        Si(118, kCsn2),
        Si(125, kCsn1),
        Gk(129, 1, 1, false, 5),
        G(130, 2, 4),
        G(131, 3, 3),
        G(132, 4, 3),
        G(133, 5, 4),
        G(134, 6, 3),
        G(135, 7, 3),
        G(136, 8, 4),
        Gk(137, 9, 1, false, 5),
        G(138, 10, 4),
        G(139, 11, 8),
        G(140, 12, 4),
        R(141, 5),
        R(143, 4),
        G(149, 22, oas ? 4 : 3),
        G(152, 24, 3),
        G(153, 25, 3),
        G(154, 26, 3),
        G(155, 27, 5),
        G(156, 28, 5),
        G(157, 29, 3),
        Gk(158, 30, 2, true, 6),
        G(159, 31, 5),
        Gk(160, 32, 2, true, 5),
        G(161, 33, 5),
        G(162, 34, 5),
        G(163, 35, 5),
        R(164, 5),
        G(165, 37, 3),
        R(166, 6),
        R(167, 3),
        G(169, 41, 3),
        R(150, 3),
        G(245, 119, 5),
    };
    if (oas) {
        for (CodeDef d :
             {S(44), S(45, 1), S(47), G(172, 44, 3), Gk(173, 45, 1, false, 3), R(174, 4)})
            v.push_back(d);
    } else {
        for (CodeDef d : {S(42), S(43), S(46, 1), S(49), G(170, 42, 3), G(171, 43, 5),
                          Gk(174, 46, 1, false, 6), G(177, 49, 3)})
            v.push_back(d);
    }
    AddIdentQueries(v);
    return v;
}

// The camera of the camera control library: each setting's query answers the setting's bytes
// in the request's own layout (so the byte positions of both directions agree).
std::vector<CodeDef> CodesUsbcam() {
    std::vector<CodeDef> v = {
        A(115),         A(116),
        A(117),         S(1, 1),
        S(2),           S(3),
        S(4),           S(5),
        S(6),           S(7),
        S(8),           S(9, 1),
        S(10),          S(11),
        S(12),          S(13),
        S(22),          S(24),
        S(25),          S(26),
        S(27),          S(28),
        S(33),          S(34),
        S(35),          S(37),
        S(42),          S(43),
        S(45),          S(48),
        S(119),         Si(118, kCsn2),
        Si(125, kCsn1), Gk(129, 1, 1, false, 4),
        G(130, 2, 7),   G(131, 3, 3),
        G(132, 4, 3),   G(133, 5, 4),
        G(134, 6, 3),   G(135, 7, 3),
        G(136, 8, 4),   Gk(137, 9, 1, false, 4),
        G(138, 10, 8),  G(139, 11, 8),
        G(140, 12, 4),  R(141, 3),
        G(149, 22, 3),  R(150, 3),
        G(152, 24, 3),  G(153, 25, 4),
        G(154, 26, 3),  G(155, 27, 5),
        G(156, 28, 5),  G(161, 33, 5),
        G(162, 34, 5),  G(163, 35, 5),
        G(165, 37, 3),  R(166, 6),
        G(170, 42, 3),  G(171, 43, 5),
        G(172, 45, 3),  G(176, 48, 4),
        G(245, 119, 5),
    };
    AddIdentQueries(v);
    return v;
}

std::vector<std::uint8_t> Le32(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

// Digits of a version text "V1.23C" / "1.23C": the characters at 0, 2 and 3 after the "V".
std::vector<std::uint8_t> VersionDigits(const std::string& text) {
    std::string t = text;
    if (!t.empty() && (t[0] == 'V' || t[0] == 'v')) t.erase(0, 1);
    std::vector<std::uint8_t> d;
    for (std::size_t i : {std::size_t(0), std::size_t(2), std::size_t(3)})
        d.push_back(i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))
                        ? std::uint8_t(t[i] - '0')
                        : 0);
    return d;
}

int DefaultSensorId(BinFamily family, const std::string& model) {
    switch (family) {
        case BinFamily::F20007:
            return model.rfind("K21327", 0) == 0 ? 8 : 12;
        case BinFamily::F20006:
            if (model.rfind("K21684", 0) == 0) return 26;
            if (model.rfind("K21685", 0) == 0) return 14;
            return 10;
        default:
            return 0;
    }
}

bool Begins(const std::string& model, const char* prefix) { return model.rfind(prefix, 0) == 0; }

// The key of a value stored without index bytes. Its empty index is moved in: GCC 12, optimising,
// takes the copy of an empty vector for a copy from a null pointer.
BinaryCamera::ValueMap::key_type Unindexed(int code) { return {code, std::vector<std::uint8_t>()}; }

// What a camera of the older families holds at power-up, as its setting records carry it: gain 1
// and vertical clock count 10 (their codes: "GAN" 3 and "VCF" 9 in family 0x2001, 4 and 12 in
// the others), each inside what the application's fields for it take. Values not listed start
// at 0, which every field for them takes.
void PowerUpValuesOlder(BinFamily family, BinaryCamera::ValueMap& values) {
    const bool f2001 = family == BinFamily::F2001;
    values[Unindexed(f2001 ? 3 : 4)] = {1};       // GAN: gain 1
    values[Unindexed(f2001 ? 9 : 12)] = {10, 0};  // VCF: vertical clock count 10
}

// What a camera of the two newest families holds at power-up, as its setting records carry it
// (bytes 2.. of the record after the index bytes, little-endian): the values a camera of the
// kind works with, each inside what the application's fields for it take. Values not listed
// start at 0, which every field for them takes.
void PowerUpValues20007(BinFamily family, const std::string& model,
                        BinaryCamera::ValueMap& values) {
    const bool f20006 = family == BinFamily::F20006;
    values[Unindexed(4)] = {1};                // GAN: gain 1
    values[Unindexed(12)] = {10, 0};           // VCF: vertical clock count 10
    values[Unindexed(28)] = {10, 0, 0, 0};     // OVC
    values[Unindexed(34)] = {10, 0, 0};        // EPM_WID: 10
    values[Unindexed(35)] = {0xE8, 0x03, 0};   // TGM_EXP: 1000
    values[Unindexed(119)] = {0, 1, 25};       // CDT:SGN: +1.25
    values[Unindexed(141)] = {1, 0xC0, 0x5D};  // ?BCK: 1,24000
    values[Unindexed(143)] = {0xE8, 0x03};     // ?FPH: 1000 kHz
    // DAC outputs: a whole number of volts inside the offset voltages' 0.2 to 4.8 V; on the
    // InGaAs cameras the four outputs of DACs 1 and 2 hold 12-bit codes of their bias and
    // offset voltages (1638: 2.000 V).
    for (std::uint8_t d = 1; d <= 8; ++d)
        for (std::uint8_t c = 1; c <= 8; ++c)
            values[{30, {d, c}}] = f20006 && d <= 2 && c <= 4
                                       ? std::vector<std::uint8_t>{0x66, 0x06}
                                       : std::vector<std::uint8_t>{2, 0};
    if (f20006) {
        values[Unindexed(44)] = {4};                               // ICP: capacitance 4
        values[Unindexed(174)] = {100, 0};                         // ?STC
        if (Begins(model, "K21684")) values[Unindexed(47)] = {1};  // SHF: read out at 1 MHz
        return;
    }
    values[Unindexed(43)] = {100, 0, 0, 0};  // LRT: 100
    // SSW:0, the TG pulse width: 2 microseconds as the first value of the line cameras with
    // the width in microseconds, 12 clock counts as the second on the one that counts clocks.
    if (Begins(model, "K21372-01X")) values[{46, {0}}] = {2, 0, 0, 0};
    else if (Begins(model, "K21372-01")) values[{46, {0}}] = {0, 0, 12, 0};
    else if (Begins(model, "K21372")) values[{46, {0}}] = {2, 0, 0, 0};
}

// Never destroyed: the cameras of the simulator that lives for the whole process may look
// themselves up while the process exits.
std::mutex& RegistryMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::map<Camera*, BinaryCamera*>& Registry() {
    static auto* r = new std::map<Camera*, BinaryCamera*>;
    return *r;
}

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

int ParseInt(const std::string& text, int fallback) {
    try {
        std::size_t used = 0;
        const long v = std::stol(text, &used, 0);
        return used == text.size() ? int(v) : fallback;
    } catch (...) {
        return fallback;
    }
}

// The simulator INI keys of a binary camera (see bincam.h).
void ApplyKeys(BinaryCamera& engine, const std::map<std::string, std::string>& keys) {
    for (const auto& [key, value] : keys) {
        if (key == "serial") {
            engine.SetSerialNumber(value);
        } else if (key == "firmware") {
            const std::size_t bar = value.find('_');
            engine.SetFirmwareVersions(value.substr(0, bar),
                                       bar == std::string::npos ? "" : value.substr(bar + 1));
        } else if (key == "sensor_id") {
            engine.SetSensorId(ParseInt(value, engine.SensorId()));
        } else if (key.rfind("bin_fault.", 0) == 0) {
            const int code = ParseInt(key.substr(10), -1);
            const std::string v = Lower(value);
            BinFault fault = BinFault::None;
            if (v == "nak") fault = BinFault::Nak;
            else if (v == "missing") fault = BinFault::Missing;
            else if (v == "short") fault = BinFault::Short;
            else if (v == "wrong_count") fault = BinFault::WrongCount;
            if (code >= 0 && code <= 255) engine.SetFault(code, fault);
        }
    }
}

// The protocol object a camsim::Camera drives: feeds each transfer to the engine and queues
// its answers.
class BinaryProtocol : public Protocol {
public:
    BinaryProtocol(Camera& camera, BinFamily family)
        : camera_(camera), engine_(family, camera.Config().model) {
        ApplyKeys(engine_, camera.Config().keys);
        std::lock_guard<std::mutex> lock(RegistryMutex());
        Registry()[&camera_] = &engine_;
    }
    ~BinaryProtocol() override {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        auto it = Registry().find(&camera_);
        if (it != Registry().end() && it->second == &engine_) Registry().erase(it);
    }
    void OnBytes(Camera& camera, const std::uint8_t* data, std::size_t size) override {
        // The connection check (9 zero bytes for the usbcam camera, else 5): answered as the
        // camera is configured to answer the probe.
        const std::size_t probeSize = engine_.Family() == BinFamily::Usbcam ? 9 : 5;
        if (size == probeSize && engine_.Idle() &&
            std::all_of(data, data + size, [](std::uint8_t b) { return b == 0; })) {
            camera.AnswerProbe();
            return;
        }
        std::vector<std::uint8_t> out = engine_.Exchange(data, size);
        if (!out.empty()) camera.QueueReply(std::string(out.begin(), out.end()));
    }
    void Reset() override { engine_.Reset(); }

private:
    Camera& camera_;
    BinaryCamera engine_;
};

struct Registration {
    Registration() {
        static const std::pair<const char*, BinFamily> kinds[] = {
            {"bin1001", BinFamily::F1001},   {"bin1002", BinFamily::F1002},
            {"bin2001", BinFamily::F2001},   {"bin2002", BinFamily::F2002},
            {"bin20007", BinFamily::F20007}, {"bin20006", BinFamily::F20006},
            {"usbcam", BinFamily::Usbcam},
        };
        for (const auto& [name, family] : kinds) {
            BinFamily f = family;
            ProtocolRegistrar(name, [f](Camera& camera) -> std::unique_ptr<Protocol> {
                return std::make_unique<BinaryProtocol>(camera, f);
            });
        }
    }
};
const Registration kRegistration;

}  // namespace

BinaryCamera::BinaryCamera(BinFamily family, const std::string& model) : family_(family) {
    switch (family) {
        case BinFamily::F1001:
            codes_ = Codes1001(true);
            PowerUpValuesOlder(family, values_);
            break;
        case BinFamily::F1002:
            codes_ = Codes1001(false);
            PowerUpValuesOlder(family, values_);
            break;
        case BinFamily::F2001:
            codes_ = Codes2001();
            sensorStore_ = 6;
            PowerUpValuesOlder(family, values_);
            break;
        case BinFamily::F2002:
            codes_ = Codes2002();
            PowerUpValuesOlder(family, values_);
            break;
        case BinFamily::F20007:
            codes_ = Codes20007(false);
            PowerUpValues20007(family, model, values_);
            break;
        case BinFamily::F20006:
            codes_ = Codes20007(true);
            PowerUpValues20007(family, model, values_);
            break;
        case BinFamily::Usbcam:
            codes_ = CodesUsbcam();
            values_[Unindexed(150)] = {1};  // high-speed transfer
            break;
    }
    SetProductNumber(model);
    SetSerialNumber("12AB34567");
    SetFirmwareVersions("V1.23C", "V4.56F");
    SetSensorId(DefaultSensorId(family, model));
}

int BinaryCamera::RecordSize() const {
    return family_ == BinFamily::F1001 || family_ == BinFamily::F1002 ? 5 : 9;
}

const BinaryCamera::CodeDef* BinaryCamera::Find(int code) const {
    for (const CodeDef& d : codes_)
        if (d.code == code) return &d;
    return nullptr;
}

void BinaryCamera::Reset() {
    std::lock_guard lock(mutex_);
    pending_.clear();
    skip_ = 0;
}

void BinaryCamera::KeepRequest(std::vector<std::uint8_t> request) {
    if (requests_.size() >= kKeptRequests)
        requests_.erase(requests_.begin(), requests_.begin() + kKeptRequests / 2);
    requests_.push_back(std::move(request));
}

std::vector<std::uint8_t> BinaryCamera::Exchange(const std::uint8_t* data, std::size_t size) {
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> out;
    const std::size_t rec = std::size_t(RecordSize());
    for (std::size_t i = 0; i < size; ++i) {
        if (skip_ > 0) {  // rest of a refused record
            --skip_;
            continue;
        }
        pending_.push_back(data[i]);
        const std::size_t count = pending_[0];
        if (count < 2 || count > rec) {
            // Not a request (the all-zero record, a bad count): refused as one record.
            KeepRequest(pending_);
            Answer(out, -1, {2, kNak});
            pending_.clear();
            skip_ = rec - 1;
            continue;
        }
        if (pending_.size() == rec) {
            std::vector<std::uint8_t> record;
            record.swap(pending_);
            Handle(record.data(), record.size(), out);
        }
    }
    // A transfer ends a record: a request whose count bytes came is answered without waiting
    // for the rest of its record (the 7-byte probe, 5-byte records sent to a 9-byte camera);
    // a shorter one waits for the next transfer.
    skip_ = 0;
    if (!pending_.empty() && pending_.size() >= pending_[0]) {
        std::vector<std::uint8_t> record;
        record.swap(pending_);
        Handle(record.data(), record.size(), out);
    }
    return out;
}

void BinaryCamera::Handle(const std::uint8_t* record, std::size_t size,
                          std::vector<std::uint8_t>& out) {
    const std::size_t count = record[0];
    KeepRequest(std::vector<std::uint8_t>(record, record + count));
    const int code = record[1];
    auto fault = faults_.find(code);
    if (fault != faults_.end() && fault->second == BinFault::Nak) {
        Answer(out, code, {2, kNak});
        return;
    }
    if (auto h = handlers_.find(code); h != handlers_.end()) {
        std::optional<std::vector<std::uint8_t>> answer = h->second(record, size);
        if (answer && answer->size() >= 2) Answer(out, code, *answer);
        else Answer(out, code, {2, kNak});
        return;
    }
    const CodeDef* def = Find(code);
    if (!def) {
        Answer(out, code, {2, kNak});
        return;
    }
    // Parameters as sent: every byte of the record after the code (the layouts put a few
    // values beyond the count byte), the part that did not come as zero.
    std::vector<std::uint8_t> params(record + 2, record + size);
    params.resize(std::size_t(RecordSize() - 2), 0);
    const std::size_t keyLen = std::min<std::size_t>(def->keyLen, params.size());
    std::vector<std::uint8_t> key(params.begin(), params.begin() + std::ptrdiff_t(keyLen));
    switch (def->op) {
        case Op::Action:
            Answer(out, code, {2, kAck});
            return;
        case Op::Set:
            values_[{def->store, key}] =
                std::vector<std::uint8_t>(params.begin() + std::ptrdiff_t(keyLen), params.end());
            Answer(out, code, {2, kAck});
            return;
        case Op::Echo: {
            std::vector<std::uint8_t> a = {def->answerCount, kAck};
            a.insert(a.end(), params.begin(), params.end());
            Answer(out, code, a);
            return;
        }
        case Op::Get: {
            std::vector<std::uint8_t> a = {def->answerCount, kAck};
            if (def->echoKey) a.insert(a.end(), key.begin(), key.end());
            auto it = values_.find({def->store, key});
            if (it != values_.end()) a.insert(a.end(), it->second.begin(), it->second.end());
            Answer(out, code, a);
            return;
        }
    }
}

void BinaryCamera::Answer(std::vector<std::uint8_t>& out, int code,
                          std::vector<std::uint8_t> record) {
    const std::size_t rec = std::size_t(RecordSize());
    record.resize(rec, 0);
    BinFault fault = BinFault::None;
    if (auto it = faults_.find(code); code >= 0 && it != faults_.end()) fault = it->second;
    switch (fault) {
        case BinFault::Missing:
            return;
        case BinFault::Short:
            record.resize(3);
            break;
        case BinFault::WrongCount:
            record[0] = std::uint8_t(record[0] >= rec ? record[0] - 1 : record[0] + 1);
            break;
        default:
            break;
    }
    out.insert(out.end(), record.begin(), record.end());
}

void BinaryCamera::SetProductNumber(const std::string& text) {
    std::lock_guard lock(mutex_);
    std::string t;
    for (char c : text) t += char(std::toupper(static_cast<unsigned char>(c)));
    std::size_t i = 0;
    std::uint8_t letter = 0;
    if (i < t.size() && std::isalpha(static_cast<unsigned char>(t[i])))
        letter = std::uint8_t(t[i++]);
    unsigned number = 0;
    for (int n = 0; n < 4 && i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++n)
        number = number * 10 + unsigned(t[i++] - '0');
    std::uint8_t fifth = 10, dash = 0, suffix = 0, tail = 0;
    if (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])))
        fifth = std::uint8_t(t[i++] - '0');
    if (i + 1 < t.size() && t[i] == '-' && std::isdigit(static_cast<unsigned char>(t[i + 1]))) {
        dash = '-';
        ++i;
        unsigned s = 0;
        for (int n = 0; n < 2 && i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]));
             ++n)
            s = s * 10 + unsigned(t[i++] - '0');
        suffix = std::uint8_t(s);
    }
    if (i < t.size() && t[i] >= 'A' && t[i] <= 'Z') tail = std::uint8_t(t[i]);
    values_[Unindexed(kCpn1)] = {letter, std::uint8_t(number), std::uint8_t(number >> 8)};
    values_[Unindexed(kCpn2)] = {fifth, dash, suffix};
    values_[Unindexed(kCpn3)] = {tail, 0, 0};
}

void BinaryCamera::SetSerialNumber(const std::string& text) {
    std::lock_guard lock(mutex_);
    std::size_t i = 0;
    unsigned prefix = 0;
    std::uint8_t l1 = 0, l2 = 0;
    std::size_t digits = 0;
    while (digits < 2 && i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        prefix = prefix * 10 + unsigned(text[i++] - '0');
        ++digits;
    }
    if (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) {
        l1 = std::uint8_t(std::toupper(static_cast<unsigned char>(text[i++])));
        if (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])))
            l2 = std::uint8_t(std::toupper(static_cast<unsigned char>(text[i++])));
    } else {
        // No letter: the digits belong to the number.
        i = 0;
        prefix = 0;
    }
    std::uint32_t number = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        number = number * 10 + std::uint32_t(text[i] - '0');
    values_[Unindexed(kCsn1)] = {std::uint8_t(prefix), l1, l2};
    values_[Unindexed(kCsn2)] = Le32(number);
}

void BinaryCamera::SetFirmwareVersions(const std::string& c, const std::string& f) {
    std::lock_guard lock(mutex_);
    values_[Unindexed(kCfv1)] = VersionDigits(c);
    values_[Unindexed(kCfv2)] = VersionDigits(f);
}

void BinaryCamera::SetSensorId(int id) {
    std::lock_guard lock(mutex_);
    values_[Unindexed(sensorStore_)] = {std::uint8_t(id)};
}

int BinaryCamera::SensorId() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(Unindexed(sensorStore_));
    return it == values_.end() || it->second.empty() ? 0 : it->second[0];
}

std::vector<std::uint8_t> BinaryCamera::Stored(int code,
                                               const std::vector<std::uint8_t>& index) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find({code, index});
    return it == values_.end() ? std::vector<std::uint8_t>{} : it->second;
}

BinaryCamera::ValueMap BinaryCamera::Values() const {
    std::lock_guard lock(mutex_);
    return values_;
}

void BinaryCamera::SetReadOnly(int queryCode, const std::vector<std::uint8_t>& bytes) {
    std::lock_guard lock(mutex_);
    values_[Unindexed(queryCode)] = bytes;
}

void BinaryCamera::SetCodeHandler(int code, CodeHandler handler) {
    std::lock_guard lock(mutex_);
    if (handler) handlers_[code] = std::move(handler);
    else handlers_.erase(code);
}

void BinaryCamera::SetFault(int code, BinFault fault) {
    std::lock_guard lock(mutex_);
    if (fault == BinFault::None) faults_.erase(code);
    else faults_[code] = fault;
}

void BinaryCamera::ClearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

bool BinaryCamera::Idle() const {
    std::lock_guard lock(mutex_);
    return pending_.empty();
}

std::vector<std::vector<std::uint8_t>> BinaryCamera::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> EveryModelAndProtocol() {
    std::vector<std::string> models = TextCameraModels();
    for (const char* m : {"K51517", "K21683", "K21684", "K21685"})
        models.push_back(std::string(m) + " bin20006");
    for (const char* m : {"K21327", "K21372-01X", "K21372-01", "K21372"})
        models.push_back(std::string(m) + " bin20007");
    for (const char* m : {"K51516", "K20946", "K21449", "K21450", "K22031", "K22032"})
        models.push_back(std::string(m) + " bin2002");
    for (const char* m : {"K4390 bin1001", "K5151 bin1002"}) models.push_back(m);
    return models;
}

std::map<std::string, std::string> KeysOfModelAndProtocol(const std::string& modelAndProtocol) {
    const std::size_t blank = modelAndProtocol.find(' ');
    std::map<std::string, std::string> keys{{"model", modelAndProtocol.substr(0, blank)}};
    if (blank != std::string::npos) keys["protocol"] = modelAndProtocol.substr(blank + 1);
    return keys;
}

bool BinFamilyFromProtocol(const std::string& protocol, BinFamily* family) {
    static const std::pair<const char*, BinFamily> kinds[] = {
        {"bin1001", BinFamily::F1001},   {"bin1002", BinFamily::F1002},
        {"bin2001", BinFamily::F2001},   {"bin2002", BinFamily::F2002},
        {"bin20007", BinFamily::F20007}, {"bin20006", BinFamily::F20006},
        {"usbcam", BinFamily::Usbcam},
    };
    for (const auto& [name, f] : kinds) {
        if (protocol == name) {
            if (family) *family = f;
            return true;
        }
    }
    return false;
}

BinaryCamera* FindBinaryCamera(Camera& camera) {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto it = Registry().find(&camera);
    return it == Registry().end() ? nullptr : it->second;
}

}  // namespace camsim

// A standalone binary camera for clients that load the simulator by name (tests of the
// command library drive it record by record without the device layers).
extern "C" {

__attribute__((visibility("default"))) void* vorn_bincam_create(const char* protocol,
                                                                const char* model) {
    camsim::BinFamily family;
    if (!protocol || !camsim::BinFamilyFromProtocol(protocol, &family)) return nullptr;
    return new camsim::BinaryCamera(family, model ? model : "");
}

// Feeds one transfer; copies the answer bytes (cut to outSize) and returns their number.
__attribute__((visibility("default"))) int vorn_bincam_exchange(void* camera,
                                                                const unsigned char* data, int size,
                                                                unsigned char* out, int outSize) {
    if (!camera || !data || size < 0 || !out || outSize < 0) return -1;
    auto* cam = static_cast<camsim::BinaryCamera*>(camera);
    const std::vector<std::uint8_t> answer = cam->Exchange(data, std::size_t(size));
    const std::size_t n = std::min(answer.size(), std::size_t(outSize));
    std::copy(answer.begin(), answer.begin() + std::ptrdiff_t(n), out);
    return int(n);
}

__attribute__((visibility("default"))) void vorn_bincam_destroy(void* camera) {
    delete static_cast<camsim::BinaryCamera*>(camera);
}

}  // extern "C"
