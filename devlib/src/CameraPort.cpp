// Device object: driver requests, last state, connection and enumeration.
#include "CameraPort.h"
#include "camio/InterfaceEnum.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "camio/DriverIo.h"

namespace devlib {

using namespace camio;

namespace {

// Not owned; null selects the system clock. It is a plain pointer without a lock, so it should be
// switched only while no other thread is asking for the time.
plat::Clock* g_clock = nullptr;

constexpr const char* kCameraInterfaceGuid = "{8E4FD20C-48DD-4485-BB71-C5847A8F582B}";
constexpr const char* kBoardPrefix = "\\\\.\\brenhold_";

// Index 3 gives "\\.\brenhold_3", the form that BoardIndexOf takes apart again.
std::string BoardPath(int index) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%d", kBoardPrefix, index);
    return text;
}

// The decimal number after the board prefix; 0 for other paths.
int BoardIndexOf(const std::string& path) {
    const std::size_t n = std::strlen(kBoardPrefix);
    if (path.compare(0, n, kBoardPrefix) != 0) return 0;
    int value = 0;
    for (std::size_t i = n; i < path.size() && path[i] >= '0' && path[i] <= '9'; ++i) {
        value = value * 10 + (path[i] - '0');
        // Stops a long run of digits before the int can overflow: the value is at most 1000000
        // before the next multiplication by ten.
        if (value > 1000000) break;
    }
    return value;
}

// The board function number of an image or I/O function; 0 when it has none.
std::uint32_t BoardFunction(std::uint32_t function) {
    switch (function) {
        case 0x101:
            return 0x021;
        case 0x102:
            return 0x022;
        case 0x112:
            return 0x023;
        case 0x10E:
            return 0x02F;
        case 0x10F:
            return 0x030;
        case 0x201:
            return 0x041;
        case 0x202:
            return 0x042;
        default:
            break;
    }
    // This range keeps its order and is only shifted: 0x103 becomes 0x024, 0x105 becomes 0x026 and
    // 0x10C becomes 0x02D.
    if (function >= 0x103 && function <= 0x10C) return 0x024 + (function - 0x103);
    return 0;
}

}  // namespace

plat::Clock& LibClock() { return g_clock ? *g_clock : plat::SystemClock(); }
// The library keeps only the pointer, so the caller's clock must live until SetClock is called
// again with another clock or null.
void SetClock(plat::Clock* clock) { g_clock = clock; }

// Turns the status word at the start of a driver reply into a last-state code. Only 0 gives
// LASTSTATE_SUCCESS, so callers can test the result against that alone; a status outside the
// table, positive ones included, becomes LASTSTATE_UNKNOWN_ERROR.
std::uint32_t MapDriverStatus(std::int32_t status) {
    switch (status) {
        case 0:
            return LASTSTATE_SUCCESS;
        case -1:
            return LASTSTATE_SIO_FRAMING_ERROR;
        case -2:
            return LASTSTATE_SIO_PARITY_ERROR;
        case -3:
            return LASTSTATE_SIO_OVERRUN_ERROR;
        case -4:
            return LASTSTATE_DRIVER_STATUS_4;
        case -11:
            return LASTSTATE_DEVICE_ANOMALY;
        case -12:
            return LASTSTATE_DRIVER_ANOMALY;
        case -21:
            return LASTSTATE_SIO_BAUDRATE_ERROR;
        case -22:
            return LASTSTATE_SIO_BYTESIZE_ERROR;
        case -23:
            return LASTSTATE_SIO_PARITY_PARAM_ERROR;
        case -24:
            return LASTSTATE_SIO_STOPBITS_ERROR;
        case -31:
            return LASTSTATE_IMG_FRAME_SIZE_ERROR;
        case -32:
            return LASTSTATE_IMG_FRAME_AREA_ERROR;
        case -33:
            return LASTSTATE_IMG_FRAME_BUFFER_ERROR;
        case -34:
            return LASTSTATE_IMG_ALREADY_START;
        case -99:
            return LASTSTATE_REQUEST_ERROR;
        default:
            return LASTSTATE_UNKNOWN_ERROR;
    }
}

const char* BoardModelName(std::int32_t typeCode) {
    switch (typeCode) {
        case 0:
            return "K3605";
        case 1:
            return "K3605-01";
        case 2:
            return "K3605@";
        case 3:
            return "K3605-01@";
        default:
            return "";
    }
}

// Callers use one set of request codes for every kind of connection, and this picks the code that
// is really sent. With no connection kind the code passes unchanged.
std::uint32_t RemapCode(std::uint32_t code, int kind, int boardIndex, bool win98me) {
    if (kind <= CONNECT_NONE) return code;
    if (kind == CONNECT_PCI_SERIAL || kind == CONNECT_PCI_BOARD) {
        const std::uint32_t function = FunctionOf(code);
        std::uint32_t sent = code;
        // Functions up to 0x01A are sent to boards as they are. A higher function without a board
        // number also goes out unchanged.
        if (function > 0x01A) {
            const std::uint32_t board = BoardFunction(function);
            if (board != 0) sent = CameraCode(board);
        }
        // On Windows 98 and ME the board is selected by the code itself: board 2 adds 0x800, which
        // raises the function field of a Windows control code by 0x200. Board 0 adds nothing.
        if (win98me) sent += static_cast<std::uint32_t>(boardIndex) * 0x400u;
        return sent;
    }
    // Over USB, skip monitoring is armed with the same request as normal monitoring, so the driver
    // sees no difference between the two here.
    if (kind == CONNECT_USB && code == IOCTL_CAMERA_IMG_ARM_SKIP_MONITOR)
        return IOCTL_CAMERA_IMG_ARM_MONITOR;
    return code;
}

// ---------------------------------------------------------------------------------------------

CCameraPort::CCameraPort() {
    // The system version is read once and fixes win98me_ for the life of the object. Flag 1 means
    // platform Windows with minor version 10 or 90, which is 98 or ME; flag 2 means NT with major
    // version 5 or 6. Other systems keep the flag's initial value.
    osVersion_ = plat::GetOsVersion();
    if (osVersion_.platformId == plat::VER_PLATFORM_WIN32_WINDOWS &&
        (osVersion_.minor == 10 || osVersion_.minor == 90)) {
        versionFlag_ = 1;
    } else if (osVersion_.platformId == plat::VER_PLATFORM_WIN32_NT &&
               (osVersion_.major == 5 || osVersion_.major == 6)) {
        versionFlag_ = 2;
    }
    win98me_ = versionFlag_ == 1;
}

CCameraPort::~CCameraPort() {
    if (plat::IsValid(deviceHandle_)) plat::CloseHandle(deviceHandle_);
    if (plat::IsValid(comHandle_)) plat::CloseHandle(comHandle_);
}

// The one place where a request reaches the driver. Handle, kind and board index come from the
// target rather than from the members, so a device opened only for a probe can be asked without
// becoming the current connection.
bool CCameraPort::ControlTarget(const Target& t, std::uint32_t code, const void* in,
                                std::uint32_t inLen, void* out, std::uint32_t outLen,
                                std::uint32_t* returned,
                                std::atomic<std::uint32_t>* lastState) const {
    std::uint32_t count = 0;
    const std::uint32_t sent = RemapCode(code, t.kind, t.boardIndex, win98me_);
    const bool ok = plat::DeviceIoControl(t.handle, sent, in, inLen, out, outLen, &count);
    // After a failed call the count is forced to 0, so callers may compare it with a reply size
    // without looking at the result first.
    if (returned) *returned = ok ? count : 0;
    // The system error is read directly after the request, before another call can replace it. A
    // null lastState leaves the result unrecorded.
    if (lastState) lastState->store(ok ? LASTSTATE_SUCCESS : plat::GetLastError());
    return ok;
}

bool CCameraPort::ControlDevice(std::uint32_t code, const void* in, std::uint32_t inLen, void* out,
                                std::uint32_t outLen, std::uint32_t* returned) {
    return ControlTarget(CurrentTarget(), code, in, inLen, out, outLen, returned, &lastState_);
}

// A request can fail on two levels: the system call, which leaves a Windows error code as last
// state, or the driver, which reports a status in the first four reply bytes. True means that both
// succeeded. The out buffer is required and must hold at least those four bytes.
bool CCameraPort::StatusRequest(std::uint32_t code, const void* in, std::uint32_t inLen, void* out,
                                std::uint32_t outLen, std::uint32_t* returned) {
    // Bytes the driver does not write then read as zero instead of leftovers from the caller's
    // stack.
    std::memset(out, 0, outLen);
    if (!ControlDevice(code, in, inLen, out, outLen, returned)) return false;
    const std::uint32_t state = MapDriverStatus(GetI32(static_cast<const std::uint8_t*>(out), 0));
    SetLastState(state);
    return state == LASTSTATE_SUCCESS;
}

// For requests whose reply holds nothing but the status word; the reply is dropped once
// StatusRequest has mapped it.
bool CCameraPort::SimpleRequest(std::uint32_t code, const void* in, std::uint32_t inLen) {
    std::uint8_t reply[kStatusReply];
    return StatusRequest(code, in, inLen, reply, sizeof reply);
}

// The reply is the status word followed by the value at offset 4. The caller's value is written
// only on success.
bool CCameraPort::ValueRequest(std::uint32_t code, std::int32_t* value) {
    std::uint8_t reply[kStatusValueReply];
    if (!StatusRequest(code, nullptr, 0, reply, sizeof reply)) return false;
    *value = GetI32(reply, 4);
    return true;
}

// Entry check of the public operations: it records LASTSTATE_NO_CONNECTION itself, so a caller can
// simply return its failure value.
bool CCameraPort::RequireConnection() {
    if (IsConnected()) return true;
    SetLastState(LASTSTATE_NO_CONNECTION);
    return false;
}

bool CCameraPort::RequireKind(int kind) {
    if (kind_ == kind) return true;
    SetLastState(LASTSTATE_WRONG_KIND);
    return false;
}

// Call this directly after the COM port function whose result it takes, because GetLastError
// reports only the latest error of the thread.
bool CCameraPort::ComResult(bool ok) {
    SetLastState(ok ? LASTSTATE_SUCCESS : plat::GetLastError());
    return ok;
}

// Checks the connection before the output pointer, so a call with both wrong reports the missing
// connection. The output stays untouched on every failure.
bool CCameraPort::ReadValue(std::uint32_t code, int* out) {
    if (!RequireConnection() || !OutputsGiven(out)) return false;
    std::int32_t v = 0;
    if (!ValueRequest(code, &v)) return false;
    *out = v;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Connection

void CCameraPort::CloseAll() {
    if (plat::IsValid(deviceHandle_)) {
        plat::CloseHandle(deviceHandle_);
        deviceHandle_ = plat::kInvalidHandle;
        kind_ = CONNECT_NONE;
        devicePath_.clear();
        boardIndex_ = 0;
        plat::PumpOneMessage();
    }
    if (plat::IsValid(comHandle_)) {
        plat::CloseHandle(comHandle_);
        comHandle_ = plat::kInvalidHandle;
        comName_.clear();
        plat::PumpOneMessage();
    }
}

// Closes what is open before it looks at the arguments, so even a call refused for a bad kind or
// path ends the earlier connection. Success is 1 and failure 0, with the reason in the last state.
int CCameraPort::Connect(int kind, const char* path, const char* comName) {
    CloseAll();
    // A closed device leaves nothing behind, not even a kind-1 connection without its board.
    kind_ = CONNECT_NONE;
    if (kind == CONNECT_NONE) {
        SetLastState(LASTSTATE_SUCCESS);
        return 1;
    }
    // CONNECT_1394 (4) ends up here as well: it is a known kind, but the library cannot open it.
    if (kind < CONNECT_NONE || kind > CONNECT_USB) {
        SetLastState(LASTSTATE_PARAMETER_ERROR);
        return 0;
    }
    if (path == nullptr) {
        SetLastState(LASTSTATE_NO_DEVICE);
        return 0;
    }
    const plat::Handle h = plat::OpenDevicePath(path);
    if (!plat::IsValid(h)) {
        SetLastState(LASTSTATE_NO_DEVICE);
        return 0;
    }
    deviceHandle_ = h;
    kind_ = kind;
    devicePath_ = path;
    // Taken from the path, so "\\.\brenhold_2" gives 2 and a USB path gives 0. RemapCode needs it
    // to address the board on Windows 98 and ME.
    boardIndex_ = BoardIndexOf(devicePath_);
    SetLastState(LASTSTATE_SUCCESS);
    // Without a port name the connection stays CONNECT_PCI_SERIAL with only the board open, and
    // the call succeeds.
    if (kind == CONNECT_PCI_SERIAL && comName != nullptr) {
        const plat::Handle com = plat::OpenComPort(comName);
        if (!plat::IsValid(com)) {
            // The board stays open although the call returns 0. Lowering the kind keeps the object
            // consistent, since a serial connection without its port could not carry commands.
            kind_ = CONNECT_PCI_BOARD;
            SetLastState(LASTSTATE_NO_DEVICE);
            return 0;
        }
        comHandle_ = com;
        comName_ = comName;
    }
    return 1;
}

std::string CCameraPort::DeviceSymbol(int which) const {
    if (which == 0) return devicePath_;
    if (which == 1) return comName_;
    return std::string();
}

// Returns nothing both when the request fails and when the driver reports an error status. With
// record false the last state is left alone, which lets the enumeration probe boards without
// leaving their errors behind.
std::optional<BoardInquiry> CCameraPort::InquireBoard(const Target& t, bool record) {
    std::uint8_t reply[kInquiryBoardReply] = {};
    // A local state takes the result first, so that recording it stays the caller's choice.
    std::atomic<std::uint32_t> state{LASTSTATE_SUCCESS};
    const bool ok =
        ControlTarget(t, IOCTL_CAMERA_INQUIRY, nullptr, 0, reply, sizeof reply, nullptr, &state);
    if (ok) state = MapDriverStatus(GetI32(reply, 0));
    if (record) SetLastState(state.load());
    if (!ok || state.load() != LASTSTATE_SUCCESS) return std::nullopt;
    BoardInquiry r;
    // Reply layout in 32-bit words: status at 0, three driver values at 4, 8 and 12, then the
    // version word, the type code and the board number at 16, 20 and 24.
    r.values[0] = GetI32(reply, 4);
    r.values[1] = GetI32(reply, 8);
    r.values[2] = GetI32(reply, 12);
    r.versionWord = GetI32(reply, 16);
    r.typeCode = GetI32(reply, 20);
    r.boardNumber = GetI32(reply, 24);
    return r;
}

// Builds the list afresh on every call by trying to open each candidate. Kinds it does not know
// give an empty list. ConnectCounts and ConnectSymbol both rely on it, so an index is only good
// while the attached devices stay the same.
std::vector<std::string> CCameraPort::ListDevices(int kind, int flag) {
    std::vector<std::string> list;
    if (kind == CONNECT_PCI_SERIAL && flag == 1) {
        for (int n = 1; n <= 9; ++n) {
            char name[16];
            std::snprintf(name, sizeof name, "COM%d", n);
            // A port is listed only if it can be opened now, so one held by another program is
            // left out.
            const plat::Handle h = plat::OpenComPort(name);
            if (plat::IsValid(h)) {
                plat::CloseHandle(h);
                list.emplace_back(name);
            }
        }
    } else if (kind == CONNECT_PCI_SERIAL || kind == CONNECT_PCI_BOARD) {
        for (int index = 0; index <= 9; ++index) {
            const std::string path = BoardPath(index);
            const plat::Handle h = plat::OpenDevicePath(path);
            if (!plat::IsValid(h)) continue;
            bool listed = true;
            // On Windows 98 and ME opening the path is not enough: the board must also answer an
            // inquiry, which has to happen before its handle is closed.
            if (win98me_) listed = InquireBoard(Target{h, kind, index}, false).has_value();
            plat::CloseHandle(h);
            if (listed) list.push_back(path);
        }
    } else if (kind == CONNECT_USB) {
        if (!WinNt4()) list = EnumDeviceInterfaces(kCameraInterfaceGuid);
    }
    return list;
}

// Returns -1 while a device is connected, which keeps that case apart from 0, an empty list.
int CCameraPort::ConnectCounts(int kind, int flag) {
    if (IsConnected()) {
        SetLastState(LASTSTATE_UNKNOWN_ERROR);
        return -1;
    }
    const auto list = ListDevices(kind, flag);
    SetLastState(LASTSTATE_SUCCESS);
    return static_cast<int>(list.size());
}

std::string CCameraPort::ConnectSymbol(int kind, int index, int flag) {
    if (IsConnected()) {
        SetLastState(LASTSTATE_UNKNOWN_ERROR);
        return std::string();
    }
    const auto list = ListDevices(kind, flag);
    SetLastState(LASTSTATE_SUCCESS);
    // The index is a position in the list, not a board number: with boards 0 and 2 present, index
    // 1 gives "\\.\brenhold_2". An index outside the list gives an empty text, and the last state
    // still says success.
    if (index < 0 || index >= static_cast<int>(list.size())) return std::string();
    return list[static_cast<std::size_t>(index)];
}

std::string CCameraPort::ConnectInfo(int kind, int index, int what) {
    if (IsConnected()) {
        SetLastState(LASTSTATE_UNKNOWN_ERROR);
        return std::string();
    }
    if (kind != CONNECT_PCI_SERIAL && kind != CONNECT_PCI_BOARD) {
        SetLastState(LASTSTATE_WRONG_KIND);
        return std::string();
    }
    // Each listed board keeps its own inquiry result, so that a board whose inquiry failed
    // shows no type and number rather than those of the next board.
    std::vector<std::optional<BoardInquiry>> boards;
    for (int b = 0; b <= 9; ++b) {
        const plat::Handle h = plat::OpenDevicePath(BoardPath(b));
        if (!plat::IsValid(h)) continue;
        auto info = InquireBoard(Target{h, kind, b}, false);
        plat::CloseHandle(h);
        // The same filter as in ListDevices, so that an index means the same board in both
        // functions. On other systems a silent board keeps its place with an empty entry.
        if (win98me_ && !info) continue;
        boards.push_back(info);
    }
    SetLastState(LASTSTATE_SUCCESS);
    if (index < 0 || index >= static_cast<int>(boards.size())) return std::string();
    const auto& info = boards[static_cast<std::size_t>(index)];
    if (!info) return std::string();
    const std::string name = BoardModelName(info->typeCode);
    const std::string number = std::to_string(info->boardNumber);
    switch (what) {
        case 0:
            return name;
        case 1:
            return number;
        case 2:
            // Type code 1 with board number 3 gives "K3605-01,3". An unknown type code has no
            // name, so the number stands alone without a comma.
            return name.empty() ? number : name + "," + number;
        default:
            return std::string();
    }
}

int CCameraPort::Initialize() {
    if (!RequireConnection()) return 0;
    std::uint8_t reply[kStatusReply] = {};
    // Only a failed system call ends the function here. The driver's own status in the reply is
    // judged at the end, after the image mode requests.
    if (!ControlDevice(IOCTL_CAMERA_INITIALIZE, nullptr, 0, reply, sizeof reply)) return 0;
    // Boards, and every kind on Windows 98 and ME, get image mode 0 set and read back after the
    // initialization. The results of both requests are ignored.
    if (kind_ != CONNECT_USB || win98me_) {
        std::uint8_t mode[4] = {};
        std::uint8_t r1[kStatusReply] = {};
        std::uint8_t r2[kStatusValueReply] = {};
        ControlDevice(IOCTL_CAMERA_SET_IMAGE_MODE, mode, sizeof mode, r1, sizeof r1);
        ControlDevice(IOCTL_CAMERA_GET_IMAGE_MODE, nullptr, 0, r2, sizeof r2);
    }
    // The mode requests have overwritten the last state, so it is set again from the saved
    // initialization reply, which alone decides the result.
    const std::uint32_t state = MapDriverStatus(GetI32(reply, 0));
    SetLastState(state);
    return state == LASTSTATE_SUCCESS ? 1 : 0;
}

int CCameraPort::Terminate() {
    if (!RequireConnection()) return 0;
    return SimpleRequest(IOCTL_CAMERA_TERMINATE) ? 1 : 0;
}

// Boards count as connected while their handle is open. A USB camera has to prove it by answering
// a probe on the command channel.
int CCameraPort::CheckConnect() {
    if (kind_ != CONNECT_USB || !IsConnected()) return IsConnected() ? 1 : 0;
    // Held for the whole exchange, so that two checks cannot clear or take each other's bytes.
    std::lock_guard<std::mutex> lock(connectionLock_);
    std::uint8_t status[kStatusReply];
    // Old bytes and errors are removed first, so that what is received afterwards can be taken as
    // the answer to this probe. The results of these three requests do not matter.
    ControlDevice(IOCTL_CAMERA_SIO_CLEAR_TX, nullptr, 0, status, sizeof status);
    ControlDevice(IOCTL_CAMERA_SIO_CLEAR_RX, nullptr, 0, status, sizeof status);
    ControlDevice(IOCTL_CAMERA_SIO_ERROR_RESET, nullptr, 0, status, sizeof status);
    const std::uint8_t probe[5] = {0, 0, 0, 0, 0};
    if (!SimpleRequest(IOCTL_CAMERA_SIO_SEND, probe, sizeof probe)) {
        SetLastState(LASTSTATE_UNKNOWN_ERROR);
        return 0;
    }
    // Four status bytes followed by room for five data bytes.
    std::uint8_t reply[4 + 5] = {};
    std::uint32_t returned = 0;
    if (!StatusRequest(IOCTL_CAMERA_SIO_RECV, nullptr, 0, reply, sizeof reply, &returned)) {
        SetLastState(LASTSTATE_UNKNOWN_ERROR);
        return 0;
    }
    // Only bytes the driver delivered count; the area beyond them stays zero.
    const std::uint8_t second = returned >= 4 + 2 ? reply[4 + 1] : 0;
    // The second data byte decides, and either of the two values counts as an answer. With fewer
    // than six bytes returned it is taken as 0, so the check fails.
    return second == 0x06 || second == 0x15 ? 1 : 0;
}

// Both kinds of device deliver the three values at the same reply offsets, but a board's reply is
// longer and goes through InquireBoard. Outputs passed as null are skipped, and none is written on
// failure.
int CCameraPort::InquiryDriver(int* v1, int* v2, int* v3) {
    if (!RequireConnection()) return 0;
    if (IsBoardKind()) {
        const auto info = InquireBoard(CurrentTarget(), true);
        if (!info) return 0;
        if (v1) *v1 = info->values[0];
        if (v2) *v2 = info->values[1];
        if (v3) *v3 = info->values[2];
        return 1;
    }
    std::uint8_t reply[kInquiryUsbReply];
    if (!StatusRequest(IOCTL_CAMERA_INQUIRY, nullptr, 0, reply, sizeof reply)) return 0;
    if (v1) *v1 = GetI32(reply, 4);
    if (v2) *v2 = GetI32(reply, 8);
    if (v3) *v3 = GetI32(reply, 12);
    return 1;
}

int CCameraPort::GetDeviceInfo(int what, char* buffer, int length) {
    if (!RequireConnection()) return 0;
    if (what < 0 || what > 3 || buffer == nullptr || length <= 0) {
        SetLastState(LASTSTATE_PARAMETER_ERROR);
        return 0;
    }
    BoardInquiry info;
    if (IsBoardKind()) {
        const auto r = InquireBoard(CurrentTarget(), true);
        if (!r) return 0;
        info = *r;
    } else {
        // USB has no board inquiry, so only the version word is filled in, from its own request.
        // That request is made for every what-value, so a dead device is still noticed.
        std::int32_t word = 0;
        if (!ValueRequest(IOCTL_CAMERA_GET_VERSION, &word)) return 0;
        info.versionWord = word;
        if (what >= 2) return 1;  // no board information on USB: the buffer stays as it is
    }
    const std::uint32_t word = static_cast<std::uint32_t>(info.versionWord);
    std::string text;
    switch (what) {
        case 0: {
            char v[48];
            // The digits come from separate bit fields: word 0x213 gives 2 from bits 8-9, 1 from
            // bits 4-7 and 3 from bits 0-3, thus "2.13".
            std::snprintf(v, sizeof v, "%ld.%ld%ld", static_cast<long>((word >> 8) & 0x3),
                          static_cast<long>((word >> 4) & 0xF), static_cast<long>(word & 0xF));
            text = v;
            break;
        }
        case 1:
            text = ((word >> 10) & 0x3) == 0 ? "K3605" : "";
            break;
        case 2:
            text = BoardModelName(info.typeCode);
            break;
        default:
            text = std::to_string(info.boardNumber);
            break;
    }
    // The buffer is cleared only here, once the text is ready, so a failed call leaves the
    // caller's content as it was. With length 3, "2.13" is cut to "2.1".
    std::memset(buffer, 0, static_cast<std::size_t>(length));
    std::memcpy(buffer, text.data(),
                std::min<std::size_t>(text.size(), static_cast<std::size_t>(length)));
    return 1;
}

}  // namespace devlib
