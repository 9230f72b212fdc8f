// CVornDevice: construction, connection, the ASCII command transport and the error report.
#include "VornDevice.h"

#include <QCoreApplication>
#include <QThread>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <set>

#include "DialogSupport.h"
#include "MessageService.h"
#include "StringTable.h"
#include "Thread.h"
#include "UiThreadCall.h"
#include "plat/win.h"

namespace vorncmd {

namespace {

// Stops at end for an empty or all-blank token, so callers must compare with end before they read
// a character. The cast matters because std::isspace is undefined for negative char values, which
// garbled bytes above 0x7F can produce.
const char* SkipSpace(const char* p, const char* end) {
    while (p != end && std::isspace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// Digits after white space and a sign; the magnitude saturates at 2^32 - 1.
std::uint64_t ParseMagnitude(const std::string& token, bool& negative) {
    const char* p = SkipSpace(token.data(), token.data() + token.size());
    const char* end = token.data() + token.size();
    negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    std::uint64_t value = 0;
    for (; p != end && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<std::uint64_t>(*p - '0');
        // Pinning the value at 2^32 on each digit also keeps the arithmetic in range: the next
        // step reaches at most 10 * 2^32 + 9, so the 64-bit value cannot wrap however many digits
        // a garbled token holds.
        if (value > 0xFFFFFFFFull) value = 0x100000000ull;  // stays above every 32-bit value
    }
    return value;
}

}  // namespace

// A minus sign wraps modulo 2^32, so "-5" gives 4294967291, which ToSigned turns back into -5.
// Parsing ends at the first non-digit, so "12AB" gives 12, and a token without digits gives 0 with
// no sign of failure. A magnitude beyond 32 bits gives 0xFFFFFFFF whatever its sign.
std::uint32_t ToUnsigned(const std::string& token) {
    bool negative = false;
    std::uint64_t m = ParseMagnitude(token, negative);
    if (m > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    const auto v = static_cast<std::uint32_t>(m);
    return negative ? static_cast<std::uint32_t>(0u - v) : v;
}

// The 32-bit value itself, read as signed: "4294967295" and "-1" are the same value.
std::int32_t ToSigned(const std::string& token) {
    return static_cast<std::int32_t>(ToUnsigned(token));
}

// Reads the number with '.' as the decimal point whatever the locale, and accepts an exponent, so
// "1.5E3" is 1500. std::from_chars neither skips white space nor takes a plus sign, hence the two
// steps before it. Unreadable and out-of-range tokens both give 0.0, which callers can't tell from
// a real zero.
double ToReal(const std::string& token) {
    const char* end = token.data() + token.size();
    const char* p = SkipSpace(token.data(), end);
    if (p != end && *p == '+') ++p;
    // Only a decimal number: from_chars would also take "inf" and "nan".
    const char* digits = p != end && *p == '-' ? p + 1 : p;
    if (digits == end || !(std::isdigit(static_cast<unsigned char>(*digits)) || *digits == '.'))
        return 0.0;
    double value = 0.0;
    auto [q, ec] = std::from_chars(p, end, value, std::chars_format::general);
    if (ec != std::errc() || q == p) return 0.0;
    return value;
}

// Formats in two passes: the first only measures, the second writes. The first pass uses a copy
// because vsnprintf consumes its argument list, and reading args again afterwards would be
// undefined. A formatting error (negative length) and an empty result both return an empty string.
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0) {
        // The extra character makes room for the terminator vsnprintf writes; the second resize
        // drops it again so that it does not count as text.
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(args);
    return text;
}

// Uses '.' as the decimal point whatever the locale. With sign set, anything that does not start
// with '-' gets a plus, zero included: 0.5 with one decimal becomes "+0.5" and 0.0 becomes "+0.0".
// A number whose fixed notation does not fit the 64 characters comes back as a plain "0", without
// a sign.
std::string FormatReal(double value, int decimals, bool sign) {
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return "0";
    std::string text(buf, p);
    if (sign && !text.empty() && text[0] != '-') text.insert(text.begin(), '+');
    return text;
}

std::string Upper(const std::string& text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace vorncmd

using vorncmd::Format;
using vorncmd::Upper;

// ============================================================================ lifetime

CVornDevice::CVornDevice() {
    m_history = std::make_unique<CHistoryList>(200);
    m_history->SetSendPrefix("<-- : ");
    m_history->SetReceivePrefix(" -->: ");
    m_history->m_prefix = true;
    m_history->m_separator = true;
    BuildHistoryExcludeList(0);
    m_binaryMode = 0;
    // Initialize is paired with Terminated in the destructor, and both run only when the converter
    // is loaded.
    if (m_conv.IsLoaded()) m_conv.Initialize();
}

CVornDevice::~CVornDevice() {
    if (m_conv.IsLoaded()) m_conv.Terminated();
    m_history.reset();
}

// Only the pointer is kept, so the clock must outlive its use here. Passing null returns the
// device to the system clock.
void CVornDevice::SetClock(plat::Clock* clock) { m_clock = clock; }

plat::Clock& CVornDevice::Clock() const {
    return m_clock != nullptr ? *m_clock : plat::SystemClock();
}

// ============================================================================ connection

int CVornDevice::Connect(int kind, const char* path, const char* comPath, int saveFlag) {
    if (kind != CONNECT_NONE) {
        ReadDebugSwitches();
    } else if (saveFlag != 0) {
        // The type of the open connection has to be asked, and its board settings saved, before
        // VornConnectDevice below replaces that connection. This happens only on a request for
        // CONNECT_NONE with saveFlag set.
        const int open = VornGetDeviceTypeID();
        if (open == CONNECT_PCI_SERIAL || open == CONNECT_PCI_BOARD) SaveBoardSettings();
    }
    const int result = VornConnectDevice(kind, path, comPath);
    m_userParamKnown = 0;  // the area belongs to the camera of this connection
    if (result != 0) {
        // Opens the gate in SendTempCtrlCommand, which refuses its commands while this flag is
        // zero. The error reset and the two buffer clears that follow drop whatever the port still
        // held, so the first command starts on an empty channel.
        m_controllerFlag = 1;
        VornInitializeDevice();
        VornSioErrorReset();
        VornSioClearBuffer(SIO_BUFFER_TX);
        VornSioClearBuffer(SIO_BUFFER_RX);
    } else {
        ReportError(VornGetLastState());
    }
    // The restrictions are reloaded and the sensor id is set back to -1 after a failed connection
    // too, so neither carries over from the previous camera. The on-board chips are switched only
    // on success, since the choice needs the camera type.
    ReloadRestrictions();
    m_connectSensorId = -1;
    if (result != 0) {
        const int type = GetCameraType();
        EnableOnBoardChips(&type);
    }
    return result;
}

int CVornDevice::GetConnectCounts(int kind, int flag) {
    const int count = VornGetConnectCounts(kind, flag);
    if (count == -1) ReportError(VornGetLastState());
    return count;
}

// Turns a driver string into a std::string and treats null and empty alike as a failure: the
// driver's last state is reported and the caller gets an empty string.
std::string CVornDevice::DriverText(const char* text) {
    std::string result = text != nullptr ? text : "";
    if (result.empty()) ReportError(VornGetLastState());
    return result;
}

std::string CVornDevice::GetConnectSymbol(int kind, int index, int flag) {
    return DriverText(VornGetConnectSymbol(kind, index, flag));
}

std::string CVornDevice::GetConnectInfo(int kind, int index, int what) {
    return DriverText(VornGetConnectInfo(kind, index, what));
}

int CVornDevice::WaitConnect(int wait) { return WaitConnect(wait, nullptr); }

// With wait zero this is a single poll. Otherwise it polls about every 250 ms until the driver
// connects, keepWaiting returns false, or more than 30 s have passed. Connection and time-out both
// add a closing 500 ms step; a cancel by keepWaiting returns at once. keepWaiting is asked after
// each step, so a cancel can take 250 ms to be noticed.
int CVornDevice::WaitConnect(int wait, const std::function<bool()>& keepWaiting) {
    if (wait == 0) return VornCheckConnect();
    CCameraWait waiting(Clock());
    const std::uint64_t start = Clock().NowMs();
    while (VornCheckConnect() == 0) {
        waiting.Step(250);
        if (keepWaiting && !keepWaiting()) return 0;
        if (Clock().NowMs() - start > 30000) {
            waiting.Step(500);
            return 0;
        }
    }
    waiting.Step(500);
    return 1;
}

namespace {

// Any token other than the four named ones counts as 16 bits, so a garbled depth is not refused
// here.
int BitsFromToken(const std::string& token) {
    if (token == "8B") return 8;
    if (token == "10B") return 10;
    if (token == "12B") return 12;
    if (token == "14B") return 14;
    return 16;
}

// The sum of a direction's three pixel counts; false when a count is negative or the sum does not
// fit an int (a garbled reply must not become a frame size).
bool PixelTotal(int first, int second, int third, std::int32_t& total) {
    if (first < 0 || second < 0 || third < 0) return false;
    // The first operand is widened before the addition; three large int counts would otherwise
    // overflow before the range check could see it.
    const long long sum = static_cast<long long>(first) + second + third;
    if (sum > INT32_MAX) return false;
    total = static_cast<std::int32_t>(sum);
    return true;
}

// A coordinate of an extracted area plus the dummy pixels; false when it leaves the int range.
bool AreaEdge(std::int32_t value, int dummies, std::int32_t& edge) {
    const long long sum = static_cast<long long>(value) + dummies;
    if (sum > INT32_MAX || sum < INT32_MIN) return false;
    edge = static_cast<std::int32_t>(sum);
    return true;
}

}  // namespace

// Either pointer may be null when that value is not wanted. On failure neither is written.
int CVornDevice::GetMeasureModeAndBits(int* mode, int* bits) {
    std::string t[6];
    if (!GetComposition(t[0], t[1], t[2], t[3], t[4], t[5], 1)) return 0;
    if (mode != nullptr) *mode = t[3] == "IMG" ? 2 : 1;
    if (bits != nullptr) *bits = BitsFromToken(t[5]);
    return 1;
}

// Builds the frame format and the measured area from a series of camera queries: composition,
// pixel counts of both directions, sensor and binning. The first one that fails returns 0. Because
// f starts as a copy, any field not set here keeps the caller's value.
int CVornDevice::QueryCameraConfig(tagIMAGE_FORMAT_INFO* format, tagMEAS_AREA_INFO* area) {
    if (format == nullptr || area == nullptr) return 0;
    // Work on copies: the caller's records change only when the whole format was read.
    tagIMAGE_FORMAT_INFO f = *format;
    tagMEAS_AREA_INFO a;

    std::string com[6];
    if (!GetComposition(com[0], com[1], com[2], com[3], com[4], com[5], 1)) return 0;
    f.measureMode = com[3] == "IMG" ? 2 : 1;
    f.bitsPerPixel = BitsFromToken(com[5]);

    const int kind = VornGetDeviceTypeID();
    // Board connections use 4 bytes per pixel whatever the depth. For the others the depth is
    // rounded up to whole bytes: 8 bits take 1 byte, while 10, 12, 14 and 16 bits take 2.
    if (kind == CONNECT_NONE) f.bytesPerPixel = 0;
    else if (kind == CONNECT_PCI_SERIAL || kind == CONNECT_PCI_BOARD) f.bytesPerPixel = 4;
    else f.bytesPerPixel = (f.bitsPerPixel + 7) / 8;

    if (!GetPixelFormat("h", &f.h1, &f.h2, &f.h3, 1)) return 0;
    if (!PixelTotal(f.h1, f.h2, f.h3, f.width)) return 0;
    if (!GetPixelFormat("v", &f.v1, &f.v2, &f.v3, 1)) return 0;
    if (!PixelTotal(f.v1, f.v2, f.v3, f.height)) return 0;

    f.sensorId = -1;
    if (HasSensorList()) {
        int id = -1;
        if (!GetSensorType(&id, 0)) return 0;
        f.sensorId = id;
    }

    std::string type, value;
    if (!GetBinningFormat(type, value, 1)) return 0;

    // The area starts as the full frame.
    a.left = 0;
    a.top = 0;
    // Edges are inclusive, so a frame 1400 pixels wide runs from 0 to 1399. Types not handled
    // below keep this full frame.
    a.right = f.width - 1;
    a.bottom = f.height - 1;
    // The dummy pixels lie on both sides of the effective count h2 or v2. These sums cannot
    // overflow, because PixelTotal has already accepted the larger totals that contain them.
    const int outerH = f.h1 + f.h3;
    const int outerV = f.v1 + f.v3;

    // Zero means that the token names no factor, and the callers test for it before dividing. Both
    // callers also map one token to zero themselves: "1X" for LPB, where it falls through to the
    // token count, and "N" for AB, where it refuses the format.
    auto divisorOf = [](const std::string& token) -> int {
        if (token == "1X" || token == "N") return 1;
        if (token == "2X") return 2;
        if (token == "4X") return 4;
        if (token == "8X") return 8;
        if (token == "16X") return 16;
        return 0;
    };

    // Edges and sizes are worked out in 64 bits: a garbled reply whose counts and dummy pixels
    // do not fit an int refuses the format instead of wrapping.
    long long right = a.right;
    long long bottom = a.bottom;
    if (type == "LPB") {
        // Without "&" the value names no vertical and horizontal parts: the full frame stays.
        const std::size_t amp = value.find('&');
        const std::string halves[2] = {amp == std::string::npos ? "" : value.substr(0, amp),
                                       amp == std::string::npos ? "" : value.substr(amp + 1)};
        for (int dir = 0; dir < 2; ++dir) {  // 0 vertical, 1 horizontal
            std::vector<std::string> tokens;
            // An empty half leaves its direction at the full frame.
            if (vorncmd::SplitTokens(halves[dir], tokens) < 1) continue;
            const int effective = dir == 0 ? f.v2 : f.h2;
            const std::string& first = tokens.front();
            long long count = 0;
            const int divisor = first == "1X" ? 0 : divisorOf(first);
            if (divisor > 0) {
                // With 1040 effective lines, the token "2X" gives a count of 520. If the last
                // token is "DM" the bottom edge is 519; otherwise the dummy lines are added, and
                // with 12 of them it becomes 531.
                count = effective / divisor;
            } else if (first == "F" && effective != 0) {
                count = 1;
            } else {
                // Without a factor or a full-range "F", each token stands for one line of output.
                // Tokens ending in 'M', such as the closing "DM", are not counted, so three
                // numbers followed by "DM" give 3.
                for (const std::string& t : tokens)
                    if (t.empty() || t.back() != 'M') ++count;
            }
            const bool dummies = tokens.back() != "DM";
            if (dir == 0) {
                a.top = 0;
                bottom = count - 1 + (dummies ? outerV : 0);
            } else {
                a.left = 0;
                right = count - 1 + (dummies ? outerH : 0);
            }
        }
    } else if (type == "AB") {
        std::vector<std::string> tokens;
        if (vorncmd::SplitTokens(value, tokens) < 1) return 0;
        const std::string& first = tokens.front();
        const int divisor = first == "N" ? 0 : divisorOf(first);
        if (divisor == 0) return 0;  // a binning factor this camera type does not name
        a.left = 0;
        a.top = 0;
        // The 1LL carries the sum into 64 bits before the dummy pixels are added. With 1344
        // effective pixels and divisor 4, right is 335; 56 dummy pixels make it 391, and the width
        // worked out below is 392.
        right = f.h2 / divisor - 1LL;
        bottom = f.v2 / divisor - 1LL;
        if (tokens.back() != "DM") {
            right += outerH;
            bottom += outerV;
        }
    }
    if (type == "LPB" || type == "AB") {
        const long long width = right - a.left + 1;
        const long long height = bottom - a.top + 1;
        // Width and height are checked as well as the edges because they are one larger for an
        // area starting at 0: a right edge of exactly INT32_MAX fits an int, but its width of 2^31
        // does not.
        if (right > INT32_MAX || bottom > INT32_MAX || width > INT32_MAX || height > INT32_MAX)
            return 0;
        a.right = static_cast<std::int32_t>(right);
        a.bottom = static_cast<std::int32_t>(bottom);
        f.width = static_cast<std::int32_t>(width);
        f.height = static_cast<std::int32_t>(height);
    } else if (type == "AE") {
        std::vector<std::string> tokens;
        if (vorncmd::SplitTokens(value, tokens) < 4) return 0;  // not an area
        // The reply gives both horizontal edges first, then both vertical ones, so the tokens are
        // not in left, top, right, bottom order.
        a.left = vorncmd::ToSigned(tokens[0]);
        a.right = vorncmd::ToSigned(tokens[1]);
        a.top = vorncmd::ToSigned(tokens[2]);
        a.bottom = vorncmd::ToSigned(tokens[3]);
        // The frame size is not cut down to the area here. With dummy pixels the far edges move
        // out and the frame keeps its full size, which already includes them. With "DM" the edges
        // stay and the frame loses them: 1400 pixels in total with 56 dummies leave 1344.
        if (tokens.back() != "DM") {
            if (!AreaEdge(a.right, outerH, a.right) || !AreaEdge(a.bottom, outerV, a.bottom))
                return 0;
        } else {
            f.width -= outerH;
            f.height -= outerV;
        }
    }
    *format = f;
    *area = a;
    return 1;
}

// ---------------------------------------------------------------------------- VornUSBDrv wrappers

int CVornDevice::SetImgTriggerMode(int mode, int through, int inputLevel, int outputLevel,
                                   int softStart, int outputPulse) {
    // This wrapper and those after it hand the driver's result back unchanged and report the
    // driver's last state on failure, so callers need not show a message of their own.
    const int r =
        VornImgSetTriggerMode(mode, through, inputLevel, outputLevel, softStart, outputPulse);
    if (r == 0) ReportError(VornGetLastState());
    return r;
}

int CVornDevice::GetImgTriggerMode(int* mode, int* through, int* inputLevel, int* outputLevel,
                                   int* softStart, int* outputPulse) {
    const int r =
        VornImgGetTriggerMode(mode, through, inputLevel, outputLevel, softStart, outputPulse);
    if (r == 0) ReportError(VornGetLastState());
    return r;
}

int CVornDevice::StartAcquire(int frameBytes, int frames, void* buffer, ImgNotifyCallback callback,
                              void* context, int notifyMode, int pulseFlag) {
    const int r =
        VornImgStartAcquire(frameBytes, frames, buffer, callback, context, notifyMode, pulseFlag);
    if (r == 0) ReportError(VornGetLastState());
    return r;
}

int CVornDevice::StartContMonitor(int frameBytes, int ringFrames, ImgNotifyCallback callback,
                                  void* context, int notifyMode, int pulseFlag) {
    const int r =
        VornImgStartContMonitor(frameBytes, ringFrames, callback, context, notifyMode, pulseFlag);
    if (r == 0) ReportError(VornGetLastState());
    return r;
}

int CVornDevice::StartSkipMonitor(int frameBytes, ImgNotifyCallback callback, void* context,
                                  int notifyMode, int pulseFlag) {
    const int r = VornImgStartSkipMonitor(frameBytes, callback, context, notifyMode, pulseFlag);
    if (r == 0) ReportError(VornGetLastState());
    return r;
}

int CVornDevice::AbortMeasure() {
    const int r = VornImgAbortMeasure();
    if (r == 0) ReportError(VornGetLastState());
    return r;
}

int CVornDevice::SetSioParameter(int baud, unsigned char byteSize, unsigned char parity,
                                 unsigned char stopBits, int fifth) {
    const int r = VornSioSetParameter(baud, byteSize, parity, stopBits, fifth);
    if (r == 0) ReportError(VornGetLastState());
    return r;
}

int CVornDevice::GetSioParameter(int* baud, unsigned char* byteSize, unsigned char* parity,
                                 unsigned char* stopBits, int* fifth) {
    const int r = VornSioGetParameter(baud, byteSize, parity, stopBits, fifth);
    if (r == 0) ReportError(VornGetLastState());
    return r;
}

int CVornDevice::SetIoSignal(int out1, int out2, int out3) {
    const int r = VornEtcSetIoSignal(out1, out2, out3);
    // Only 1 counts as success here, so any other result is reported, unlike the neighbouring
    // wrappers, which test for 0.
    if (r != 1) ReportError(VornGetLastState());
    return r;
}

int CVornDevice::GetIoSignal(int* input, int* out1, int* out2, int* out3) {
    const int r = VornEtcGetIoSignal(input, out1, out2, out3);
    if (r == 0) ReportError(VornGetLastState());
    return r;
}

// The driver's own state wins. The state set through SetBusyState shows only while the driver
// returns 0, so both kinds of activity reach callers through one value.
int CVornDevice::GetMeasureState() {
    const int state = VornImgGetMeasureState();
    return state != 0 ? state : m_busyState;
}

// Only 0 and 99 can be set, and only while the present state is one of those two. A measurement
// the driver is running therefore refuses the change and m_busyState stays as it was. Setting 99
// again succeeds, so the return value does not show who set it first.
int CVornDevice::SetBusyState(int state) {
    const int current = GetMeasureState();
    if ((current != 0 && current != 99) || (state != 0 && state != 99)) return 0;
    m_busyState = state;
    return 1;
}

// Brings the board's image mode into line with the camera's composition. Other connection kinds
// have nothing to match and count as success. The mode is 1 for "IMG" and 0 for the rest, not the
// 2 and 1 of GetMeasureModeAndBits, and it is written only when it differs.
int CVornDevice::SyncImageMode(int report) {
    const int kind = VornGetDeviceTypeID();
    if (kind != CONNECT_PCI_SERIAL && kind != CONNECT_PCI_BOARD) return 1;
    int mode = 0;
    if (!VornGetImageMode(&mode)) {
        if (report) ReportError(VornGetLastState());
        return 0;
    }
    std::string t[6];
    if (!GetComposition(t[0], t[1], t[2], t[3], t[4], t[5], 0)) return 0;
    const int wanted = t[3] == "IMG" ? 1 : 0;
    if (wanted != mode && !VornSetImageMode(wanted)) {
        if (report) ReportError(VornGetLastState());
        return 0;
    }
    return 1;
}

// ============================================================================ transport

namespace {

// The command sequence of this thread (see CVornDevice::CCommandSequence).
struct SequenceState {
    bool silent = false;    // a command of the sequence met a reply time-out
    bool reported = false;  // the time-out has been reported
};
// One pointer per thread, so a time-out met by a worker does not silence commands sent from
// another thread. The outermost CCommandSequence owns the object behind it.
thread_local SequenceState* t_sequence = nullptr;

}  // namespace

CVornDevice::CCommandSequence::CCommandSequence() {
    // Nested sequences share the state of the outermost one, so a silent camera met in an inner
    // helper also ends the commands of its caller. Only the outermost object frees the state, and
    // it has to be destroyed on the thread that created it, since the pointer is per thread.
    if (t_sequence == nullptr) {
        t_sequence = new SequenceState;
        m_outermost = true;
    }
}

CVornDevice::CCommandSequence::~CCommandSequence() {
    if (!m_outermost) return;
    delete t_sequence;
    t_sequence = nullptr;
}

// Whether this is the user-interface thread is settled once, here, so the object should be used
// only on the thread that creates it.
CCameraWait::CCameraWait(plat::Clock& clock) : m_clock(clock), m_ui(IsUiThread() != 0) {}

CCameraWait::~CCameraWait() = default;

void CCameraWait::Step(std::uint32_t ms) {
    m_clock.SleepMs(ms);
    if (!m_ui || QCoreApplication::instance() == nullptr) return;
    // The window keeps painting while the camera is waited for, under the wait cursor; no other
    // event runs meanwhile, so nothing else reaches the camera or the state the wait belongs to.
    if (!m_cursor) m_cursor = std::make_unique<CWaitCursor>();
    // Delivers only the pending repaint requests, for all receivers. Running a full event loop
    // here would let a click or a timer start another command in the middle of an exchange.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

int CVornDevice::SendCommand(const std::string& line, std::string& reply, int report, int wait) {
    return ExecuteCommand(line, reply, report, wait);
}

int CVornDevice::SendTempCtrlCommand(const std::string& line, std::string& reply, int report,
                                     int wait) {
    // Without the controller flag the command fails quietly: nothing is sent or reported, and
    // reply keeps its old content.
    if (!m_controllerFlag) return 0;
    return ExecuteCommand(line, reply, report, wait);
}

// Turns an error answer into a state code; a state that already failed passes through unchanged.
// "ERR005" gives LASTSTATE_CAMERA_ERROR + 5, and a bare "ERR" gives the base code itself. The
// comparison expects capitals, so callers pass the reply through Upper first.
unsigned int CVornDevice::ApplyErrorReply(const std::string& reply, unsigned int state) {
    if (state != LASTSTATE_SUCCESS || reply.compare(0, 3, "ERR") != 0) return state;
    // The three characters after "ERR" as a decimal number (digits up to the first other one).
    return LASTSTATE_CAMERA_ERROR + vorncmd::ToUnsigned(reply.substr(3, 3));
}

void CVornDevice::RecordExchange(const std::string& line, const std::string& reply) {
    std::string sent = line;
    if (sent.size() >= 2 && sent.compare(sent.size() - 2, 2, "\r\n") == 0)
        sent.resize(sent.size() - 2);
    m_history->AddExchange(sent, reply);
}

void CVornDevice::ReportIfFailed(unsigned int state, int report) {
    if (report && state != LASTSTATE_SUCCESS) ReportError(state);
}

int CVornDevice::FinishExchange(unsigned int state, int report) {
    // Within a sequence only the first reported time-out shows a message; later ones still return
    // 0 but stay quiet. A time-out met with report off does not use up that message, so the next
    // command that wants a report still shows it.
    if (t_sequence != nullptr && state == LASTSTATE_COMMAND_TIMEOUT) {
        t_sequence->silent = true;
        if (t_sequence->reported) report = 0;
        if (report) t_sequence->reported = true;
    }
    ReportIfFailed(state, report);
    return state == LASTSTATE_SUCCESS ? 1 : 0;
}

// Drops bytes left from an earlier exchange, such as a reply arriving after its time-out; they
// would otherwise be read as the answer to the next command. Both callers hold m_transportLock, so
// the bytes of another thread's running exchange are not thrown away.
void CVornDevice::ClearChannel() {
    VornSioClearBuffer(SIO_BUFFER_TX);
    VornSioClearBuffer(SIO_BUFFER_RX);
    VornSioErrorReset();
}

// Expects the line in capitals. A refused command makes ExecuteCommand return 0 without a message
// and without touching reply.
bool CVornDevice::RefusedBeforeSending(const std::string& upperLine) {
    if (VornGetDeviceTypeID() == CONNECT_NONE) return true;
    // While monitoring under the temperature restriction only STP and MON go out.
    return GetMeasureState() == IMG_STATE_MONITOR && Restrictions().temperatureMode == 1 &&
           upperLine.compare(0, 3, "STP") != 0 && upperLine.compare(0, 3, "MON") != 0;
}

// Appends to reply, so the caller has to clear it first. Success with ended still false means that
// no line end came in time or the worker was stopped; each caller decides whether that is a
// failure. A negative count from receive returns the driver's last state.
unsigned int CVornDevice::ReceiveReplyLine(const std::function<int(char*, int)>& receive,
                                           std::string& reply, bool& ended) {
    plat::Clock& clock = Clock();
    CCameraWait waiting(clock);
    char buf[1024];
    const std::uint64_t start = clock.NowMs();
    ended = false;
    while (!ended) {
        // The division drops the fraction, so the wait ends at 4 s: 3999 ms gives 3 and goes on,
        // 4000 ms gives 4 and stops. Received bytes do not restart the time.
        if ((clock.NowMs() - start) / 1000 > 3) break;
        // A worker being stopped gives up the wait at once (as a time-out), so that its owner
        // need not wait for a silent camera.
        if (CThread::CurrentWorkerStopRequested()) break;
        const int count = receive(buf, sizeof buf);
        if (count < 0) return VornGetLastState();
        if (count == 0) {
            waiting.Step(50);
            continue;
        }
        // The second bound keeps the loop inside buf even if a count larger than the buffer comes
        // back. Anything after the line end in the same block is dropped, since an exchange takes
        // one line.
        for (int i = 0; i < count && i < static_cast<int>(sizeof buf); ++i) {
            const char c = buf[i];
            if (c == '\r') continue;
            if (c == '\n' || c == '\0') {
                ended = true;
                break;
            }
            reply += c;
        }
    }
    return LASTSTATE_SUCCESS;
}

// The checks before the lock run from the cheapest refusal to the choice of transport, and nothing
// is sent until they have passed. Both early time-outs go through FinishExchange, so a surrounding
// sequence is marked silent there too.
int CVornDevice::ExecuteCommand(const std::string& line, std::string& reply, int report, int wait) {
    unsigned int state = LASTSTATE_SUCCESS;
    const std::string upper = Upper(line);
    if (RefusedBeforeSending(upper)) return 0;
    // A worker being stopped asks the camera nothing more: the command fails as unanswered.
    if (CThread::CurrentWorkerStopRequested()) {
        reply.clear();
        return FinishExchange(LASTSTATE_COMMAND_TIMEOUT, 0);
    }
    if (t_sequence != nullptr && t_sequence->silent) {
        // The camera stopped answering earlier in this sequence: this command cannot succeed.
        reply.clear();
        return FinishExchange(LASTSTATE_COMMAND_TIMEOUT, report);
    }
    // The binary path branches off before m_transportLock is taken below, so it does not run under
    // this function's lock.
    if (m_conv.IsLoaded() && m_binaryMode) return SendBinaryCommand(line, reply, report);

    {
        // The lock covers the whole exchange, from clearing the channel to the history entry, so
        // commands of two threads cannot mix their bytes or replies. It is released before
        // FinishExchange, whose message box may stay open for as long as the user likes.
        std::lock_guard<std::mutex> lock(m_transportLock);
        reply.clear();
        ClearChannel();

        if (!VornSioSendData(upper.data(), static_cast<int>(upper.size())))
            state = VornGetLastState();

        if (state == LASTSTATE_SUCCESS && wait) {
            bool ended = false;
            state = ReceiveReplyLine([](char* b, int n) { return VornSioRecvData(b, n); }, reply,
                                     ended);
            if (state == LASTSTATE_SUCCESS && !ended) state = LASTSTATE_COMMAND_TIMEOUT;
        } else if (state == LASTSTATE_SUCCESS) {
            // Without wait the reply is not read and the command succeeds once it is sent. If an
            // answer still arrives, the ClearChannel of the next exchange discards it.
            Clock().SleepMs(50);
        }

        reply = Upper(reply);
        state = ApplyErrorReply(reply, state);
        RecordExchange(upper, reply);
    }
    return FinishExchange(state, report);
}

// Unlike ExecuteCommand, this sends the data exactly as given, since capitalising would change the
// content. It also skips the checks made before sending and adds no history entry.
int CVornDevice::ExecuteFileTransfer(const std::string& line, std::string& reply, int report,
                                     int wait) {
    unsigned int state = LASTSTATE_SUCCESS;
    {
        std::lock_guard<std::mutex> lock(m_transportLock);
        reply.clear();
        ClearChannel();
        if (!VornSioSendFileData(line.data(), static_cast<int>(line.size())))
            state = VornGetLastState();
        if (state == LASTSTATE_SUCCESS && wait) {
            // A reply may come a little after the data: wait for its line as a command does.
            // Silence for the whole wait is no failure here.
            bool ended = false;
            // The value of ended is not looked at afterwards, which is what makes silence count as
            // success; only a driver error or an "ERR" reply fails the transfer.
            state = ReceiveReplyLine([](char* b, int n) { return VornSioRecvFileData(b, n); },
                                     reply, ended);
        } else if (state == LASTSTATE_SUCCESS) {
            Clock().SleepMs(50);
        }
        reply = Upper(reply);
        state = ApplyErrorReply(reply, state);
    }
    return FinishExchange(state, report);
}

// ============================================================================ error report

std::string CVornDevice::ErrorText(unsigned int code) {
    if (code == LASTSTATE_SUCCESS) return {};
    // Codes sharing the upper 16 bits of LASTSTATE_BASE are the device's own, and their offset
    // from the base selects the string: base + 3 loads IDS_DEVICE_ERROR_BASE + 3. Other codes get
    // the platform's message text.
    if ((code & 0xFFFF0000u) == LASTSTATE_BASE) {
        std::string text;
        vornres::LoadString(vornres::IDS_DEVICE_ERROR_BASE + (code - LASTSTATE_BASE), text);
        return text;
    }
    return plat::ErrorMessageText(code);
}

bool CVornDevice::OnUserInterfaceThread() {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no thread to queue to, so the caller counts as the
    // user-interface thread and ShowWarning goes straight to the message service.
    return app == nullptr || QThread::currentThread() == app->thread();
}

namespace {

// Texts of boxes queued from workers and not yet closed: a worker that fails the same way again
// and again (a poll against a camera that refuses) adds no second box while one is pending or
// shown.
std::mutex g_queuedMutex;
std::set<std::string> g_queuedTexts;

}  // namespace

void CVornDevice::ShowWarning(const std::string& text) {
    if (!OnUserInterfaceThread()) {
        // From a worker: queue the box to the user-interface thread and go on, so the worker
        // never waits for the user (it may hold a lock the user-interface thread needs).
        {
            // The lock ends with this block because the deleter below takes the same mutex. If the
            // queued call were dropped while it was still held here, the thread would block on
            // itself.
            std::lock_guard<std::mutex> lock(g_queuedMutex);
            if (!g_queuedTexts.insert(text).second) return;
        }
        // The text is free again once the queued call is gone: after its box was closed, or
        // when the call was dropped undelivered with the application object.
        std::shared_ptr<void> pending(nullptr, [text](void*) {
            // A shared_ptr given a deleter runs it even for a null pointer, once the last copy is
            // gone. The copies are the local one, which ends on return, and the one captured by
            // the queued call, so the text stays blocked for as long as that call exists.
            std::lock_guard<std::mutex> lock(g_queuedMutex);
            g_queuedTexts.erase(text);
        });
        PostToUiThread(QCoreApplication::instance(), [text, pending] {
            GetMessageService().MessageBox(text, "", MB_OK | MB_ICONWARNING);
        });
        return;
    }
    GetMessageService().MessageBox(text, "", MB_OK | MB_ICONWARNING);
}

void CVornDevice::ReportError(unsigned int code) {
    if (code == LASTSTATE_SUCCESS) return;
    ShowWarning(ErrorText(code));
}

// ============================================================================ on-board chips

int CVornDevice::EnableOnBoardChips(const int* cameraType) {
    // A null pointer counts as type 0. All five chips are switched together, so a camera that is
    // not an InGaAs type also turns off what an earlier connection had enabled.
    const int t = cameraType != nullptr ? *cameraType : 0;
    const int enable = IsInGaAsType(t) ? 1 : 0;
    m_dpot.SetEnable(&enable);
    m_dac.SetEnable(&enable);
    m_adc12.SetEnable(&enable);
    m_adc8.SetEnable(&enable);
    m_portExpander.SetEnable(&enable);
    return 1;
}

// ============================================================================ typed helpers

bool CVornDevice::IsSingleLine(const std::string& line, int report) {
    // A text argument holding a line end would make the camera take a second command.
    const std::size_t end = line.find_first_of("\r\n");
    // Accepts only a line whose first line-end character starts its closing "\r\n", so a missing
    // ending is refused as well as an embedded one. The size test must come first: for a single
    // character, size() - 2 wraps to npos, which equals the result of a failed search, and compare
    // would then throw.
    if (line.size() >= 2 && end == line.size() - 2 && line.compare(end, 2, "\r\n") == 0)
        return true;
    if (report) ReportError(LASTSTATE_PARAMETER_ERROR);
    return false;
}

// The typed helpers below all pass through here, so the single-line rule holds for both senders.
// The last argument makes the sender wait for the reply.
int CVornDevice::SendLine(Sender send, const std::string& line, std::string& reply, int report) {
    if (!IsSingleLine(line, report)) return 0;
    return (this->*send)(line, reply, report, 1);
}

int CVornDevice::QueryLine(Sender send, const std::string& line, int needs,
                           std::vector<std::string>& tokens, int report) {
    std::string reply;
    tokens.clear();
    if (!SendLine(send, line, reply, report)) return 0;
    // A reply with too few tokens returns 0 without a message, even when report is set, and the
    // tokens found stay in the vector. Callers may index up to needs - 1 only after a result of 1.
    return vorncmd::SplitTokens(reply, tokens) >= needs ? 1 : 0;
}

int CVornDevice::SetCmd(const std::string& line, int report) {
    std::string reply;
    return SendLine(&CVornDevice::SendCommand, line, reply, report);
}

int CVornDevice::QueryCmd(const std::string& line, int needs, std::vector<std::string>& tokens,
                          int report) {
    return QueryLine(&CVornDevice::SendCommand, line, needs, tokens, report);
}

// Writes value only on success. A reply token that is not a number still succeeds and gives 0,
// because ToUnsigned has no failure result.
int CVornDevice::QueryIntCmd(const std::string& line, int* value, int report) {
    std::vector<std::string> tokens;
    if (!QueryCmd(line, 1, tokens, report)) return 0;
    *value = static_cast<int>(vorncmd::ToUnsigned(tokens[0]));
    return 1;
}

int CVornDevice::QuerySignedCmd(const std::string& line, int* value, int report) {
    std::vector<std::string> tokens;
    if (!QueryCmd(line, 1, tokens, report)) return 0;
    *value = vorncmd::ToSigned(tokens[0]);
    return 1;
}

// Differs from SetCmd only in the sender, which adds the controller flag check. The reply text is
// dropped, but an "ERR" answer still makes the result 0.
int CVornDevice::SetTempCmd(const std::string& line, int report) {
    std::string reply;
    return SendLine(&CVornDevice::SendTempCtrlCommand, line, reply, report);
}

int CVornDevice::QueryTempCmd(const std::string& line, int needs, std::vector<std::string>& tokens,
                              int report) {
    return QueryLine(&CVornDevice::SendTempCtrlCommand, line, needs, tokens, report);
}
