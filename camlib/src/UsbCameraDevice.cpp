// The connection layer of the device object: enumeration, opening and closing, the driver
// calls with their status mapping, and the connection and version exports.
#include "UsbCameraDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <plat/named_mutex.h>
#include <plat/process_clock.h>

#include "camio/DriverIo.h"
#include "camio/InterfaceEnum.h"
#include "VornUSB.h"

namespace camlib {

using namespace camio;

// Implements the connection side of the device object: finding camera interfaces, opening one,
// sending driver requests and releasing it again. Requests pass through ControlDevice, which turns
// a system failure into the last error; StatusCall adds the translation of the status at the head
// of the reply. Methods return 1 or 0, or -1 where the result is itself a number, and the reason
// for a failure is read from the last error. m_handle and m_handleLost together form the open
// state, so a device that was unplugged still counts as open until ReleaseHandle resets both.
const char* const kCameraInterfaceGuid = "{8E4FD20C-48DD-4485-BB71-C5847A8F582B}";

namespace {
// Initialize uses the existence of this name to detect another user of the library, so every
// process has to use the same spelling.
constexpr const char* kCoolingMutexName = "VORN_PCF8574";
}  // namespace

std::vector<SensorGeometry> BuildGeometryTable();

// Reads the system version once, for EnumerateInterfaces, and opens no device.
CUsbCameraDevice::CUsbCameraDevice()
    : m_osVersion(plat::GetOsVersion()), m_geometry(BuildGeometryTable()) {}

// Virtual dispatch in a destructor stops at this class, so this runs the base Uninitialize even
// for a derived object.
CUsbCameraDevice::~CUsbCameraDevice() { Uninitialize(); }

// ---------------------------------------------------------------------------------------------
// Enumeration and opening

int CUsbCameraDevice::EnumerateInterfaces(std::vector<std::string>& paths) {
    paths.clear();
    // Windows NT 4.0 has no device interface enumeration, so the list stays empty there. The
    // platform test is needed too, because Windows 98 also reports major version 4.
    if (m_osVersion.platformId == plat::VER_PLATFORM_WIN32_NT && m_osVersion.major == 4) return 0;
    paths = EnumDeviceInterfaces(kCameraInterfaceGuid);
    return static_cast<int>(paths.size());
}

// -1 means that a device is already open, which differs from 0, no camera found.
int CUsbCameraDevice::GetInterfaceCount() {
    if (IsOpen()) return -1;
    std::vector<std::string> paths;
    return EnumerateInterfaces(paths);
}

std::string CUsbCameraDevice::GetInterfacePath(int index) {
    if (IsOpen() || index < 0) return std::string();
    std::vector<std::string> paths;
    // The list is read afresh on each call, so an index that was valid for an earlier count can be
    // out of range by now and then gives an empty path.
    if (index >= EnumerateInterfaces(paths)) return std::string();
    return paths[static_cast<std::size_t>(index)];
}

// Does not check for a device that is already open; the caller does that, since a second call
// would overwrite the stored handle. On failure the state is untouched and the last error is not
// set here.
int CUsbCameraDevice::OpenInterface(const std::string& path) {
    const plat::Handle h = plat::OpenDevicePath(path);
    if (!plat::IsValid(h)) return 0;
    m_handle.store(h);
    m_devicePath = path;
    m_handleLost.store(0);
    return 1;
}

// Takes m_commandLock, which is not recursive, so a caller must not hold it. Returns 1 when
// nothing was open. The state is reset even if closing the handle fails, so the device then counts
// as closed although the result is 0.
int CUsbCameraDevice::ReleaseHandle() {
    int result = 1;
    {
        // Never while an exchange uses the handle.
        std::lock_guard lock(m_commandLock);
        if (IsOpen()) {
            // A lost device had its handle closed by GetDeviceState, so only the flags are reset
            // here; closing again could hit an unrelated handle that has reused the value.
            if (m_handleLost.load() == 0) result = plat::CloseHandle(m_handle.load()) ? 1 : 0;
            m_handle.store(plat::kInvalidHandle);
            m_devicePath.clear();
            m_handleLost.store(0);
        }
    }
    plat::PumpOneMessage();
    return result;
}

// ---------------------------------------------------------------------------------------------
// Driver calls

int CUsbCameraDevice::ControlDevice(std::uint32_t code, const void* in, std::uint32_t inSize,
                                    void* out, std::uint32_t outSize, std::uint32_t* returned) {
    // m_handle no longer holds a usable value after a loss, so the call is refused with the
    // system's own code. The last error can therefore hold system codes as well as CAMERR values.
    if (m_handleLost.load() != 0) return Fail(static_cast<int>(plat::ERROR_INVALID_HANDLE));
    std::uint32_t count = 0;
    if (!plat::DeviceIoControl(m_handle.load(), code, in, inSize, out, outSize, &count))
        return Fail(static_cast<int>(plat::GetLastError()));
    if (returned) *returned = count;
    SetLastError(CAMERR_NONE);
    return 1;
}

// Statuses not listed, positive ones included, become CAMERR_FAILED, and the raw number is not
// kept.
int CUsbCameraDevice::MapDriverStatus(std::int32_t status) {
    switch (status) {
        case 0:
            return CAMERR_NONE;
        case -3:
            return CAMERR_DRIVER_OVERRUN;
        case -4:
            return CAMERR_DRIVER_STATUS_4;
        case -11:
            return CAMERR_NO_ANSWER;
        case -31:
        case -32:
            return CAMERR_BAD_ARGUMENT;
        case -34:
            return CAMERR_BUSY;
        default:
            return CAMERR_FAILED;
    }
}

namespace {

// One request whose reply begins with a DriverStatus: not open, refused, or the mapped status.
int StatusCall(CUsbCameraDevice& d, std::uint32_t code, const void* in, std::uint32_t inSize,
               std::uint8_t* out, std::uint32_t outSize) {
    if (!d.IsOpen()) return d.Fail(CAMERR_NOT_OPEN);
    // Reply bytes that the driver leaves unwritten read as 0 instead of stale stack contents.
    std::memset(out, 0, outSize);
    if (!d.ControlDevice(code, in, inSize, out, outSize, nullptr)) return 0;
    const int mapped = CUsbCameraDevice::MapDriverStatus(GetI32(out, 0));
    d.SetLastError(mapped);
    return mapped == CAMERR_NONE ? 1 : 0;
}

}  // namespace

int CUsbCameraDevice::InitializeDriver() {
    std::uint8_t out[kStatusReply];
    return StatusCall(*this, IOCTL_CAMERA_INITIALIZE, nullptr, 0, out, sizeof out);
}

int CUsbCameraDevice::SendBytes(const void* data, int length) {
    std::uint8_t out[kStatusReply];
    return StatusCall(*this, IOCTL_CAMERA_SIO_SEND, data, static_cast<std::uint32_t>(length), out,
                      sizeof out);
}

int CUsbCameraDevice::ReceiveBytes(void* buffer, int size) {
    if (!IsOpen()) return Fail(CAMERR_NOT_OPEN), -1;
    if (buffer == nullptr || size < 0) return Fail(CAMERR_BAD_ARGUMENT), -1;
    // The driver puts its status ahead of the data, so the area is larger than the caller's buffer
    // by that header.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size) + kStatusReply, 0);
    std::uint32_t returned = 0;
    if (!ControlDevice(IOCTL_CAMERA_SIO_RECV, nullptr, 0, out.data(),
                       static_cast<std::uint32_t>(out.size()), &returned))
        return -1;
    const int mapped = MapDriverStatus(GetI32(out.data(), 0));
    if (mapped != CAMERR_NONE) return Fail(mapped), -1;
    // A count shorter than the status, or one beyond the area the driver was given, is no reply.
    if (returned < kStatusReply || returned > out.size()) return Fail(CAMERR_FAILED), -1;
    // The check above limits returned to size + kStatusReply, so n never exceeds the caller's
    // size. A reply holding the status alone gives 0, which is a valid result and not a failure.
    const std::uint32_t n = returned - kStatusReply;
    std::memcpy(buffer, out.data() + kStatusReply, n);
    SetLastError(CAMERR_NONE);
    return static_cast<int>(n);
}

int CUsbCameraDevice::ClearChannel(std::uint32_t code) {
    // The code goes straight to the driver, so only the two clear requests are let through.
    if (code != IOCTL_CAMERA_SIO_CLEAR_TX && code != IOCTL_CAMERA_SIO_CLEAR_RX)
        return Fail(CAMERR_BAD_ARGUMENT);
    std::uint8_t out[kStatusReply];
    return StatusCall(*this, code, nullptr, 0, out, sizeof out);
}

int CUsbCameraDevice::ResetChannelErrors() {
    std::uint8_t out[kStatusReply];
    return StatusCall(*this, IOCTL_CAMERA_SIO_ERROR_RESET, nullptr, 0, out, sizeof out);
}

int CUsbCameraDevice::SetDriverTimeout(std::int32_t a, std::int32_t ms) {
    std::uint8_t in[kTimeoutRecord];
    PutI32(in, 0, a);
    PutI32(in, 4, ms);
    std::uint8_t out[kStatusReply];
    return StatusCall(*this, IOCTL_CAMERA_SET_TIMEOUT, in, sizeof in, out, sizeof out);
}

// The reply holds the pair that SetDriverTimeout sends, moved up by 4 bytes to make room for the
// status. The outputs are written only on success.
int CUsbCameraDevice::GetDriverTimeout(std::int32_t* a, std::int32_t* ms) {
    std::uint8_t out[kTimeoutReply];
    if (!StatusCall(*this, IOCTL_CAMERA_GET_TIMEOUT, nullptr, 0, out, sizeof out)) return 0;
    *a = GetI32(out, 4);
    *ms = GetI32(out, 8);
    return 1;
}

int CUsbCameraDevice::InquireDriver(std::int32_t* x, std::int32_t* y, std::int32_t* version) {
    std::uint8_t out[kInquiryUsbReply];
    if (!StatusCall(*this, IOCTL_CAMERA_INQUIRY, nullptr, 0, out, sizeof out)) return 0;
    *x = GetI32(out, 4);
    *y = GetI32(out, 8);
    *version = GetI32(out, 12);
    return 1;
}

// Works in two steps: the first announces frame size, frame count and event, the second hands over
// the buffer. The buffer and event must outlive the transfer.
int CUsbCameraDevice::ArmTransfer(int frameBytes, int frames, plat::Handle event, void* buffer) {
    std::uint8_t in[kArmAcquireRecord] = {};
    PutI32(in, 0, frameBytes);
    PutI32(in, 4, frames);
    PutI32(in, 8, event);
    std::uint8_t out[kStatusReply];
    if (!StatusCall(*this, IOCTL_CAMERA_IMG_ARM_ACQUIRE, in, sizeof in, out, sizeof out)) return 0;
    const auto bytes = static_cast<std::uint32_t>(static_cast<std::uint64_t>(frameBytes) *
                                                  static_cast<std::uint64_t>(frames));
    // The caller's buffer is itself the output area here, so no status leads the reply and success
    // rests on the driver call alone. For 1000 byte frames and 3 frames, 3000 bytes are passed.
    return ControlDevice(IOCTL_CAMERA_IMG_BIND_BUFFER, nullptr, 0, buffer, bytes, nullptr);
}

int CUsbCameraDevice::EndTransfer() {
    std::uint8_t out[kStatusReply];
    return StatusCall(*this, IOCTL_CAMERA_IMG_STOP, nullptr, 0, out, sizeof out);
}

// -1 stands for a failed request; the last error tells why.
int CUsbCameraDevice::GetFrameIndex() {
    std::uint8_t out[kStatusValueReply];
    if (!StatusCall(*this, IOCTL_CAMERA_IMG_GET_FRAME_INDEX, nullptr, 0, out, sizeof out))
        return -1;
    return GetI32(out, 4);
}

// ---------------------------------------------------------------------------------------------
// Connection exports

int CUsbCameraDevice::Initialize() {
    if (IsOpen()) return Fail(CAMERR_IN_USE);
    SetLastError(CAMERR_NONE);
    m_handle.store(plat::kInvalidHandle);
    m_devicePath.clear();
    m_handleLost.store(0);
    bool existed = false;
    const plat::Handle mutex = plat::CreateNamedMutex(kCoolingMutexName, &existed);
    if (!plat::IsValid(mutex)) return Fail(CAMERR_RESOURCE);
    // One mutex object at a time: the new one replaces a previous one (after it was made, so
    // that the name still lives when this process initialised before).
    if (plat::IsValid(m_coolingMutex)) plat::CloseHandle(m_coolingMutex);
    m_coolingMutex = mutex;
    // The new mutex handle is kept even on this failure, and Uninitialize closes it. A second
    // Initialize without Uninitialize in between also ends here, since this process's own mutex
    // still carries the name.
    if (existed) return Fail(CAMERR_IN_USE);
    return 1;
}

int CUsbCameraDevice::Uninitialize() {
    if (IsOpen()) {
        // Must come before ReleaseHandle, as the stop command needs the open handle. Its result is
        // ignored so that a silent camera cannot prevent the release.
        SendMeasurementStop();
        if (!ReleaseHandle()) return Fail(CAMERR_FAILED);
    }
    SetLastError(CAMERR_NONE);
    m_handle.store(plat::kInvalidHandle);
    m_devicePath.clear();
    m_handleLost.store(0);
    if (plat::IsValid(m_coolingMutex)) plat::CloseHandle(m_coolingMutex);
    m_coolingMutex = 0;
    return 1;
}

int CUsbCameraDevice::OpenAndInitialize() {
    if (IsOpen()) return Fail(CAMERR_IN_USE);
    const int n = GetInterfaceCount();
    bool opened = false;
    // With no interface the loop does not run and the result is CAMERR_NOT_FOUND; a single one is
    // opened without asking the user.
    if (n < 2) {
        for (int i = 0; i < n && !opened; ++i) {
            const std::string path = GetInterfacePath(i);
            opened = !path.empty() && OpenInterface(path);
        }
    } else {
        const int selection = SelectDevice();
        if (selection == kNoDisplaySelection) return Fail(CAMERR_NO_DISPLAY);
        // A cancelled dialog gives -1, fails this test and is reported as CAMERR_NOT_FOUND.
        if (selection >= 0 && selection < n) {
            const std::string path = GetInterfacePath(selection);
            opened = !path.empty() && OpenInterface(path);
        }
    }
    if (!opened) return Fail(CAMERR_NOT_FOUND);
    if (!InitializeDriver()) return 0;  // stays open for VornClose
    ClearChannel(IOCTL_CAMERA_SIO_CLEAR_TX);
    ClearChannel(IOCTL_CAMERA_SIO_CLEAR_RX);
    return 1;
}

// A failure after OpenAndInitialize leaves the device open, so the caller still has to close it.
int CUsbCameraDevice::Open() {
    if (!OpenAndInitialize()) return 0;
    plat::Clock& clock = plat::ProcessClock();
    // Wait for the camera's answer: more than 30 s of whole seconds since before the first ping.
    const std::uint64_t startSeconds = clock.NowMs() / 1000;
    int acknowledged = 0;
    bool answered = false;
    for (;;) {
        answered = Ping(&acknowledged) != 0;
        if (answered) break;
        clock.SleepMs(250);
        // Both times are cut to whole seconds, so the limit varies by up to a second: a start at
        // 5.9 s counts as 5 and the loop ends from 36.0 s, after 30.1 s; a start at 5.0 s waits 31
        // s.
        if (clock.NowMs() / 1000 - startSeconds > 30) break;
    }
    clock.SleepMs(500);
    if (!answered) return Fail(CAMERR_NO_ANSWER);
    int mode = 0;
    // Only a drive mode read as 0 is switched to 1; if the read fails, opening goes on with the
    // mode unchanged.
    if (GetDriveMode(&mode) && mode == 0) {
        if (!SetDriveMode(1, 30000)) return Fail(CAMERR_NO_ANSWER);
    }
    SetUpChips(1);
    // Type 10 is the fallback when the sensor type cannot be read; that failure does not fail the
    // opening, and the last error is cleared below.
    m_sensorType.store(10);
    int type = 0;
    if (ReadSensorType(&type)) m_sensorType.store(type);
    SetLastError(CAMERR_NONE);
    return 1;
}

// Sends no ping and reads no sensor type, so it can succeed with a camera that does not answer.
int CUsbCameraDevice::OpenDriverOnly() {
    if (!OpenAndInitialize()) return 0;
    SetUpChips(1);
    SetLastError(CAMERR_NONE);
    return 1;
}

int CUsbCameraDevice::Close() {
    if (!IsOpen()) return Fail(CAMERR_NOT_OPEN);
    // A running capture still uses the handle, so closing is refused until it has ended.
    if (m_captureBusy.load() != 0) return Fail(CAMERR_BUSY);
    SendMeasurementStop();
    if (!ReleaseHandle()) return Fail(CAMERR_FAILED);
    SetLastError(CAMERR_NONE);
    return 1;
}

// States: 0 no camera, 1 present but not open, 2 open but unplugged, 3 open and answering, 4 open
// but not answering. A return of 1 says only that *state was set.
int CUsbCameraDevice::GetDeviceState(int* state) {
    if (state == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    std::vector<std::string> paths;
    EnumerateInterfaces(paths);
    if (!IsOpen()) {
        *state = paths.empty() ? 0 : 1;
        return 1;
    }
    // A lost device whose path is back is present; its ping fails (error 6, the handle is
    // closed), so it reads 4 until it is released.
    if (std::find(paths.begin(), paths.end(), m_devicePath) != paths.end()) {
        int acknowledged = 0;
        *state = Ping(&acknowledged) ? 3 : 4;
        return 1;
    }
    {
        // Unplugged while open: the handle is closed once; the device counts as open (lost)
        // until VornClose or VornUninitialize releases it.
        std::lock_guard lock(m_commandLock);
        // Tested under the lock so that, of several callers noticing the loss, one closes the
        // handle, and not during an exchange that holds the lock.
        if (m_handleLost.load() == 0 && plat::IsValid(m_handle.load())) {
            plat::CloseHandle(m_handle.load());
            m_handle.store(plat::kInvalidHandle);
            m_handleLost.store(1);
        }
    }
    *state = 2;
    return 1;
}

int CUsbCameraDevice::GetVersion(char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return Fail(CAMERR_BAD_ARGUMENT);
    // The address of an object in this library tells ModuleFileVersion which module to read.
    std::string text =
        plat::ModuleFileVersion(reinterpret_cast<const void*>(&kCameraInterfaceGuid));
    if (text.empty()) return Fail(CAMERR_FAILED);
    if (text.size() > 99) text.resize(99);  // read into a 100-byte area
    std::replace(text.begin(), text.end(), ',', '.');
    if (static_cast<int>(text.size()) >= size) return Fail(CAMERR_RESOURCE);
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    std::memcpy(buffer, text.data(), text.size());
    SetLastError(CAMERR_NONE);
    return 1;
}

int CUsbCameraDevice::GetDriverVersion(char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return Fail(CAMERR_BAD_ARGUMENT);
    std::int32_t x = 0, y = 0, version = 0;
    if (!InquireDriver(&x, &y, &version)) return 0;
    // Unsigned, so that the shift brings in no sign bits when the top byte is 0x80 or more.
    // 0x01020304 becomes "1. 2. 3. 4", with a blank after each dot.
    const auto v = static_cast<std::uint32_t>(version);
    char text[64];
    std::snprintf(text, sizeof text, "%ld. %ld. %ld. %ld", static_cast<long>(v >> 24),
                  static_cast<long>((v >> 16) & 0xFF), static_cast<long>((v >> 8) & 0xFF),
                  static_cast<long>(v & 0xFF));
    return CopyText(*this, text, buffer, size);
}

// Accepts a text exactly as long as the buffer, unlike GetVersion: 10 characters fit a size of 10,
// and the caller must then rely on the size and not on a terminator. Callers check buffer and size
// beforehand.
int CUsbCameraDevice::CopyText(CUsbCameraDevice& d, const std::string& text, char* buffer,
                               int size) {
    if (size < static_cast<int>(text.size())) return d.Fail(CAMERR_RESOURCE);
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    std::memcpy(buffer, text.data(), text.size());  // no terminator when the text fills it
    d.SetLastError(CAMERR_NONE);
    return 1;
}

}  // namespace camlib
