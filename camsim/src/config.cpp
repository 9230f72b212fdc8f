// Camera configuration, the INI reader, control code names and the extension registries.
#include "camsim_internal.h"

#include <charconv>
#include <cstdio>

namespace camsim {

// ---------------------------------------------------------------------------------------------
// Control codes: function numbers of the USB driver and of the board driver.

// Constant data: a request that arrives while the process exits (a library's unload stopping
// its camera) still finds its name.
namespace {
// Both bus columns sit side by side because the same request has a different number on each:
// IMG_BIND_BUFFER is 0x103 on USB and 0x024 on a board. The names double as the vocabulary of the
// "status." and "fail." keys, so renaming a row changes which configuration files are accepted.
constexpr RequestInfo kRequests[] = {
    {"INITIALIZE", 0x001, 0x001},
    {"TERMINATE", 0x002, 0x002},
    {"INQUIRY", 0x003, 0x003},
    {"SIO_SET_PARAMETER", 0x011, 0x011},
    {"SIO_GET_PARAMETER", 0x012, 0x012},
    {"SIO_SEND", 0x013, 0x013},
    {"SIO_CLEAR_TX", 0x014, 0x014},
    {"SIO_RECV", 0x015, 0x015},
    {"SIO_CLEAR_RX", 0x016, 0x016},
    {"SIO_CHECK_BUFFER", 0x017, 0x017},
    {"SIO_ERROR_RESET", 0x018, 0x018},
    {"SIO_GET_LINE_STATE", 0x019, 0x019},
    {"SIO_SET_LINE_STATE", 0x01A, 0x01A},
    {"IMG_ARM_ACQUIRE", 0x101, 0x021},
    {"IMG_ARM_MONITOR", 0x102, 0x022},
    {"IMG_BIND_BUFFER", 0x103, 0x024},
    {"IMG_GET_LAST_FRAME", 0x104, 0x025},
    {"IMG_STOP", 0x105, 0x026},
    {"IMG_GET_FRAME_INDEX", 0x106, 0x027},
    {"IMG_GET_STATUS", 0x107, 0x028},
    {"IMG_SET_TRIGGER", 0x108, 0x029},
    {"IMG_GET_VALUE", 0x109, 0x02A},
    {"IMG_SOFT_START", 0x10A, 0x02B},
    {"SET_IMAGE_MODE", 0x10B, 0x02C},
    {"GET_IMAGE_MODE", 0x10C, 0x02D},
    {"GET_VERSION", 0x10D, 0},
    {"IMG_GET_TRIGGER", 0x10E, 0x02F},
    {"IMG_GET_MAX_MEMORY", 0x10F, 0x030},
    {"IMG_ARM_SKIP_MONITOR", 0, 0x023},  // USB skip monitoring arrives as IMG_ARM_MONITOR
    {"ETC_SET_IO_SIGNAL", 0x201, 0x041},
    {"ETC_GET_IO_SIGNAL", 0x202, 0x042},
    {"SET_TIMEOUT", 0x801, 0},
    {"GET_TIMEOUT", 0x802, 0},
};
}  // namespace

std::span<const RequestInfo> Requests() { return kRequests; }

// Undoes Code() and looks the function number up in the column of the given bus. Code(0x103) is
// 0x22040F, which decodes back to 0x103 and gives IMG_BIND_BUFFER on USB, but an empty string on a
// board, where no row has that number.
std::string RequestName(std::uint32_t code, Bus bus) {
    // The function number fills bits 2 to 13. Bits 14 and 15 must be clear, or 0x22440F would pass
    // for 0x22040F once the mask below has cut them off.
    if ((code >> 16) != 0x22 || (code & 3) != 3 || ((code >> 14) & 3) != 0) return {};
    const std::uint32_t fn = (code >> 2) & 0xFFF;
    for (const auto& r : Requests()) {
        const std::uint32_t f = bus == Bus::Usb ? r.usbFunction : r.boardFunction;
        // Zero marks a request the bus lacks. Without the test for it, code 0x220003 (function 0)
        // would match the first row that has a zero in this column.
        if (f != 0 && f == fn) return r.name;
    }
    return {};
}

// Looks at names only, not at the bus, so a board section may name a request that only USB has.
// OPEN is accepted although it is not a control code, because opening the device can be made to
// fail too.
static bool KnownRequestName(const std::string& name) {
    for (const auto& r : Requests())
        if (name == r.name) return true;
    return name == "OPEN";
}

// ---------------------------------------------------------------------------------------------
// Configuration

static std::string Trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r\n");
    // An all-blank string must leave here: substr with npos as its start would throw.
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Changes only the letters A to Z, whatever the locale is; other bytes pass through unchanged.
static std::string LowerAscii(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

static std::string UpperAscii(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Decimal (optionally signed) or 0x hexadecimal.
static bool ParseNumber(const std::string& text, std::int64_t* value) {
    std::string s = Trim(text);
    bool neg = false;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        neg = s[i] == '-';
        ++i;
    }
    int base = 10;
    // At least one character must follow the prefix. A bare "0x" stays decimal and is then refused
    // at the 'x'.
    if (s.size() - i > 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= s.size()) return false;
    // The magnitude is read as unsigned, for which from_chars takes no minus sign, so "--5" is
    // refused after the first sign has been skipped.
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data() + i, s.data() + s.size(), v, base);
    // The number must reach the end of the text, so "12ms" fails. Capping the magnitude at
    // INT64_MAX keeps the negation below from overflowing; the smallest 64-bit value is therefore
    // out of reach.
    if (ec != std::errc{} || p != s.data() + s.size() || v > static_cast<std::uint64_t>(INT64_MAX))
        return false;
    *value = neg ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
    return true;
}

// Matches the key without regard to case and checks the value before storing it, so a refused
// value leaves the configuration as it was. An accepted pair is also kept as text in `keys`, known
// key or not, with the value's case preserved. An unknown key is no error.
bool CameraConfig::Apply(const std::string& rawKey, const std::string& rawValue,
                         std::string* error) {
    const std::string key = LowerAscii(Trim(rawKey));
    const std::string value = Trim(rawValue);
    // Builds the message and returns false, so a branch can refuse and leave in one statement. A
    // port of 300 for usb0 gives "[usb0] com: bad port number '300'".
    auto bad = [&](const char* what) {
        if (error) {
            std::string e = Name();
            e.insert(0, 1, '[');
            e.append("] ").append(key).append(": ").append(what).append(" '").append(value);
            e.push_back('\'');
            *error = std::move(e);
        }
        return false;
    };
    std::int64_t n = 0;
    // Both bounds are inclusive. n may be overwritten even when the check fails, so it is read
    // only after a true result.
    auto number = [&](std::int64_t lo, std::int64_t hi) {
        return ParseNumber(value, &n) && n >= lo && n <= hi;
    };
    if (key == "com") {
        if (!number(0, 255)) return bad("bad port number");
        com = static_cast<int>(n);
    } else if (key == "width" || key == "height") {
        if (!number(1, 1 << 20)) return bad("bad size");
        (key == "width" ? width : height) = static_cast<std::uint32_t>(n);
    } else if (key == "bytes_per_pixel") {
        if (!number(1, 4)) return bad("bad pixel size");
        bytesPerPixel = static_cast<std::uint32_t>(n);
    } else if (key == "frame_period_ms") {
        if (!number(0, 3600000)) return bad("bad period");
        framePeriodMs = static_cast<std::uint32_t>(n);
    } else if (key == "driver_version") {
        // The upper bound is the largest 32-bit value, so the cast below loses nothing and a word
        // such as 0xFFFFFFFF can be written in full.
        if (!number(0, 0xFFFFFFFF)) return bad("bad version word");
        driverVersion = static_cast<std::uint32_t>(n);
    } else if (key == "board_type") {
        if (!number(INT32_MIN, INT32_MAX)) return bad("bad number");
        boardType = static_cast<std::int32_t>(n);
    } else if (key == "board_number") {
        if (!number(INT32_MIN, INT32_MAX)) return bad("bad number");
        boardNumber = static_cast<std::int32_t>(n);
    } else if (key == "probe") {
        std::string v = LowerAscii(value);
        if (v == "nak") probe = ProbeAnswer::Nak;
        else if (v == "ack") probe = ProbeAnswer::Ack;
        else if (v == "none") probe = ProbeAnswer::None;
        else return bad("expected nak, ack or none");
    } else if (key == "frames") {
        std::string v = LowerAscii(value);
        if (v == "run") frames = FrameMode::Run;
        else if (v == "stall") frames = FrameMode::Stall;
        else return bad("expected run or stall");
    } else if (key == "skip_slots") {
        // Slots are gathered in a local list and replace skipSlots only once the whole text has
        // parsed. An empty value skips the loop and clears the list.
        std::vector<std::uint32_t> slots;
        std::size_t start = 0;
        // start may equal the size so that a trailing comma is noticed: "3," leaves an empty
        // second part, which ParseNumber refuses. "3,7" takes "3", moves start to 2, takes "7" and
        // stops because no comma follows.
        while (start <= value.size() && !value.empty()) {
            std::size_t comma = value.find(',', start);
            std::string part =
                value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (!ParseNumber(part, &n) || n < 0 || n > 0xFFFFFF) return bad("bad slot list");
            slots.push_back(static_cast<std::uint32_t>(n));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        skipSlots = std::move(slots);
    } else if (key.rfind("status.", 0) == 0 || key.rfind("fail.", 0) == 0) {
        const bool isStatus = key[0] == 's';
        // The key was lowercased above, while the request table is in capitals: "status.img_stop"
        // has its 7-character prefix cut and becomes IMG_STOP.
        std::string name = UpperAscii(key.substr(isStatus ? 7 : 5));
        // OPEN may be given an error code but no status value.
        if (!KnownRequestName(name) || (isStatus && name == "OPEN")) return bad("unknown request");
        if (isStatus) {
            if (!number(INT32_MIN, INT32_MAX)) return bad("bad status");
            status[name] = static_cast<std::int32_t>(n);
        } else {
            // Zero is refused, so an entry stored here carries a nonzero error code.
            if (!number(1, 0xFFFFFFFF)) return bad("bad error code");
            fail[name] = static_cast<std::uint32_t>(n);
        }
    } else if (key == "protocol") {
        std::string v = LowerAscii(value);
        // The name is checked against the registry as it stands now, so a protocol must be
        // registered before a configuration naming it is read.
        if (!ProtocolKnown(v)) return bad("unknown protocol");
        protocol = v;
    } else if (key == "model") {
        model = value;
    } else if (key == "noise") {
        if (!number(0, 0xFFFF)) return bad("bad amplitude");
        noise = static_cast<std::uint32_t>(n);
    } else if (key == "measured_value") {
        if (!number(INT32_MIN, INT32_MAX)) return bad("bad number");
        measuredValue = static_cast<std::int32_t>(n);
    } else if (key == "max_memory") {
        if (!number(0, INT64_MAX)) return bad("bad size");
        maxMemory = static_cast<std::uint64_t>(n);
    } else if (key == "input_bits") {
        if (!number(0, 0xFFFFFFFF)) return bad("bad bits");
        inputBits = static_cast<std::uint32_t>(n);
    } else if (key == "reply_delay_ms") {
        if (!number(0, 3600000)) return bad("bad delay");
        replyDelayMs = static_cast<std::uint32_t>(n);
    } else if (key == "channel") {
        std::string v = LowerAscii(value);
        if (v == "normal") channel = ChannelFault::Normal;
        else if (v == "silent") channel = ChannelFault::Silent;
        else if (v == "short") channel = ChannelFault::Short;
        else if (v == "garbled") channel = ChannelFault::Garbled;
        else return bad("expected normal, silent, short or garbled");
    }
    // Other keys belong to the camera models that other simulator files add; they read them
    // from `keys`.
    keys[key] = value;
    return true;
}

// Gives the section name in its plain form: a camera read from [usb007] has index 7 and is called
// "usb7".
std::string CameraConfig::Name() const {
    return (bus == Bus::Usb ? "usb" : "board") + std::to_string(index);
}

// The index is part of both path forms, which keeps the paths of cameras on one bus apart.
std::string CameraConfig::DevicePath() const {
    char buf[160];
    if (bus == Bus::Usb)
        std::snprintf(buf, sizeof buf,
                      "\\\\?\\usb#vid_ffff&pid_4712#usb%d#{8e4fd20c-48dd-4485-bb71-c5847a8f582b}",
                      index);
    else std::snprintf(buf, sizeof buf, "\\\\.\\brenhold_%d", index);
    return buf;
}

// A board's number follows its index until a board_number key replaces it; a USB camera starts
// with 0.
CameraConfig DefaultCamera(Bus bus, int index) {
    CameraConfig c;
    c.bus = bus;
    c.index = index;
    c.boardNumber = bus == Bus::Board ? index : 0;
    return c;
}

// Reads the text line by line, opening a camera at each section line and passing each key line to
// that camera's Apply. The first error ends the reading and empties *cameras, so callers never get
// a partial list. Text without sections succeeds with an empty list. `cameras` must not be null;
// `error` may be.
bool ParseConfig(const std::string& iniText, std::vector<CameraConfig>* cameras,
                 std::string* error) {
    std::vector<CameraConfig> out;
    CameraConfig* current = nullptr;
    std::size_t lineNo = 0, pos = 0;
    auto fail = [&](const std::string& what) {
        if (error) *error = "line " + std::to_string(lineNo) + ": " + what;
        cameras->clear();
        return false;
    };
    while (pos < iniText.size()) {
        std::size_t nl = iniText.find('\n', pos);
        std::string line =
            Trim(iniText.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
        // A last line without a newline moves pos to the end, which stops the loop. Trim has
        // already removed the carriage return of a CRLF line.
        pos = nl == std::string::npos ? iniText.size() : nl + 1;
        ++lineNo;
        // Only whole-line comments exist; a ';' or '#' further along belongs to the value.
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            // This also catches a lone "[", for which size() - 2 below would wrap around.
            if (line.back() != ']') return fail("bad section line");
            std::string name = LowerAscii(Trim(line.substr(1, line.size() - 2)));
            Bus bus;
            std::string digits;
            if (name.rfind("usb", 0) == 0) {
                bus = Bus::Usb;
                digits = name.substr(3);
            } else if (name.rfind("board", 0) == 0) {
                bus = Bus::Board;
                digits = name.substr(5);
            } else {
                return fail("unknown section [" + name + "]");
            }
            std::int64_t idx = -1;
            // ParseNumber alone would let signs, blanks and hexadecimal through, so the digits are
            // checked first. Indexes run from 0 to 9 for boards and 0 to 99 for USB.
            if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
                !ParseNumber(digits, &idx) || idx > (bus == Bus::Board ? 9 : 99))
                return fail("bad section number [" + name + "]");
            // Compares parsed numbers, not text, so [usb1] and [usb01] count as the same section.
            // The same index on the other bus is allowed.
            for (const auto& c : out)
                if (c.bus == bus && c.index == idx) return fail("section [" + name + "] twice");
            out.push_back(DefaultCamera(bus, static_cast<int>(idx)));
            // Must be taken again after each push_back, which may move the cameras and leave the
            // old pointer dangling.
            current = &out.back();
            continue;
        }
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) return fail("expected key = value");
        if (!current) return fail("key outside a section");
        std::string err;
        // The split is at the first '=', so a value may contain more of them. Apply's message then
        // gets the line number in front.
        if (!current->Apply(line.substr(0, eq), line.substr(eq + 1), &err)) return fail(err);
    }
    *cameras = std::move(out);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Registries

namespace {
// The registries are never destroyed: cameras made by the simulator that lives for the whole
// process may still use them while the process exits.
std::map<std::string, ProtocolFactory>& protocols() {
    // Created on the first call, so a registrar that runs during static initialization finds the
    // map whatever order the source files are initialized in.
    static auto* m = new std::map<std::string, ProtocolFactory>;
    return *m;
}
std::vector<std::function<void(Camera&)>>& setupHooks() {
    static auto* v = new std::vector<std::function<void(Camera&)>>;
    return *v;
}
}  // namespace

// Names are stored in lowercase, which makes lookups ignore case. Registering a name again
// replaces the earlier factory.
ProtocolRegistrar::ProtocolRegistrar(const std::string& name, ProtocolFactory factory) {
    protocols()[LowerAscii(name)] = std::move(factory);
}

// The names come out sorted, because the registry is a map.
std::vector<std::string> ProtocolNames() {
    std::vector<std::string> v;
    for (auto& p : protocols()) v.push_back(p.first);
    return v;
}

bool ProtocolKnown(const std::string& name) { return protocols().count(LowerAscii(name)) != 0; }

// An unregistered name falls back to the "text" protocol. The result is null when that one is not
// registered either, so callers must allow for it.
std::unique_ptr<Protocol> MakeProtocol(const std::string& name, Camera& camera) {
    auto it = protocols().find(LowerAscii(name));
    if (it == protocols().end()) it = protocols().find("text");
    return it == protocols().end() ? nullptr : it->second(camera);
}

CameraSetupRegistrar::CameraSetupRegistrar(std::function<void(Camera&)> setup) {
    setupHooks().push_back(std::move(setup));
}

// Hooks run in the order they were registered. A hook must not register another one, since growing
// the vector would invalidate this loop.
void RunSetupHooks(Camera& camera) {
    for (auto& h : setupHooks()) h(camera);
}

}  // namespace camsim
