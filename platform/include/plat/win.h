// Small stand-ins for the Windows services that the libraries and the application call.
// Names follow the Windows services they stand in for, so that a caller reads the same on
// either system; every declaration here is our own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plat/mapped_block.h"

namespace plat {

// ---------------------------------------------------------------------------------------------
// Handles and error codes

// A handle is a 32-bit value: driver records carry event handles as 32-bit fields.
// 0 is never a valid handle; kInvalidHandle is what a failed open returns.
using Handle = std::uint32_t;
constexpr Handle kInvalidHandle = 0xFFFFFFFFu;
constexpr bool IsValid(Handle h) { return h != 0 && h != kInvalidHandle; }

// Win32-style error codes a failed platform call leaves behind.
enum : std::uint32_t {
    ERROR_SUCCESS = 0,
    ERROR_INVALID_FUNCTION = 1,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_PATH_NOT_FOUND = 3,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_GEN_FAILURE = 31,
    ERROR_SHARING_VIOLATION = 32,
    ERROR_NOT_SUPPORTED = 50,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_INSUFFICIENT_BUFFER = 122,
    ERROR_MOD_NOT_FOUND = 126,
    ERROR_PROC_NOT_FOUND = 127,
    ERROR_ALREADY_EXISTS = 183,
    ERROR_NO_MORE_ITEMS = 259,
    ERROR_IO_DEVICE = 1117,
    ERROR_TIMEOUT = 1460,
};

// Per-thread last error, as the Windows services keep it.
std::uint32_t GetLastError();
void SetLastError(std::uint32_t code);
// The system's message text for a Windows error code ("The system cannot find the file
// specified." for 2, ...); a generic text for codes it does not know.
std::string ErrorMessageText(std::uint32_t code);
// The Windows error of the same cause as a failed system call's errno, for code that calls the
// system itself: ENOSPC is ERROR_DISK_FULL (112), EROFS ERROR_WRITE_PROTECT (19), ENAMETOOLONG
// ERROR_FILENAME_EXCED_RANGE (206), ELOOP ERROR_CANT_RESOLVE_FILENAME (1921), and every other
// errno that a file, lock or device call gives has its own; only others are ERROR_GEN_FAILURE.
std::uint32_t ErrorFromErrno(int err);

// Closes any handle made here (device, COM port, event, semaphore). False and
// ERROR_INVALID_HANDLE for a handle that is not open.
bool CloseHandle(Handle h);

// ---------------------------------------------------------------------------------------------
// Devices and device I/O control

// One open device as a driver sees it. Control() is a synchronous METHOD_NEITHER request: the
// driver works on the caller's buffers directly and may keep `out` (the frame buffer binding)
// until it is told to stop. Returning false makes DeviceIoControl fail with *error.
class DeviceFile {
public:
    virtual ~DeviceFile() = default;
    virtual bool Control(std::uint32_t code, const void* in, std::uint32_t inLen, void* out,
                         std::uint32_t outLen, std::uint32_t* returned, std::uint32_t* error) = 0;
    // CloseHandle calls this before it returns, even while another thread's request still
    // holds the file (the file itself is destroyed when that request ends): the driver stops
    // using the caller's memory here. Requests that arrive afterwards should fail.
    virtual void Close() {}
};

// A driver answers the device paths it owns. Open() returns null with *error set when the
// path is its own but cannot be opened (ERROR_SHARING_VIOLATION for a second open, ...), and
// null with *error = ERROR_FILE_NOT_FOUND when the path is not its own.
class DeviceDriver {
public:
    virtual ~DeviceDriver() = default;
    virtual std::unique_ptr<DeviceFile> Open(const std::string& path, std::uint32_t* error) = 0;
    // Device interface paths this driver exposes for an interface class GUID
    // ("{8E4FD20C-48DD-4485-BB71-C5847A8F582B}" form, compared case-insensitively).
    virtual std::vector<std::string> InterfacePaths(const std::string& guid) = 0;
};

// Drivers are asked in the order they were registered. Registering returns a token for
// UnregisterDeviceDriver. Open handles keep their DeviceFile alive after unregistering.
int RegisterDeviceDriver(std::shared_ptr<DeviceDriver> driver);
void UnregisterDeviceDriver(int token);

// Opens a device path with read/write access, no sharing, open-existing. kInvalidHandle and
// the last error on failure (ERROR_FILE_NOT_FOUND when no driver owns the path).
Handle OpenDevicePath(const std::string& path);

// Device calls (OpenDevicePath, EnumerateDeviceInterfaces, OpenComPort) attach the camera
// simulator on first use when no driver was ever registered in the process (camsim/camsim.h;
// VORN_CAMSIM=none turns it off). Tests of the platform itself switch it off here.
void SetSimulatorAutoAttach(bool allowed);

// Synchronous device I/O control. On failure returns false with the last error set; *returned
// is the byte count the driver reports.
bool DeviceIoControl(Handle h, std::uint32_t code, const void* in, std::uint32_t inLen, void* out,
                     std::uint32_t outLen, std::uint32_t* returned);

// Device interface enumeration (in place of "SetupApi.dll"): the paths of present devices
// exposing the interface class, in driver registration order.
std::vector<std::string> EnumerateDeviceInterfaces(const std::string& guid);

// The "SetupApi.dll" stand-in, bound by name through LoadLibrary/GetProcAddress, so that the
// callers' load-and-bind path and its failures stay as the system has them.
// Signatures of the four entry points (C linkage inside the platform library):
//   Handle SetupDiGetClassDevsA(const char* guid, const char* enumerator, void* parent, uint32_t
//   flags) int    SetupDiEnumDeviceInterfaces(Handle set, void* devInfo, const char* guid,
//                                      uint32_t index, SpDeviceInterfaceData* data)
//   int    SetupDiGetDeviceInterfaceDetailA(Handle set, SpDeviceInterfaceData* data,
//                                           SpDeviceInterfaceDetailData* detail,
//                                           uint32_t detailSize, uint32_t* requiredSize, void*)
//   int    SetupDiDestroyDeviceInfoList(Handle set)
// As on Windows, SetupDiEnumDeviceInterfaces and SetupDiGetDeviceInterfaceDetailA require
// SpDeviceInterfaceData::cbSize = sizeof(SpDeviceInterfaceData) (else error 1784,
// ERROR_INVALID_USER_BUFFER). The detail call with a null detail and size 0 fails with
// ERROR_INSUFFICIENT_BUFFER and gives the required size (4 + path length + 1); the set handle
// is closed by SetupDiDestroyDeviceInfoList. Running out of members gives ERROR_NO_MORE_ITEMS.
struct SpDeviceInterfaceData {
    std::uint32_t cbSize;
    std::uint32_t index;  // member index within its set
    std::uint32_t flags;
};
struct SpDeviceInterfaceDetailData {
    std::uint32_t cbSize;  // callers set 5, as on 32-bit Windows
    char DevicePath[1];    // variable length, zero-terminated
};
constexpr std::uint32_t DIGCF_PRESENT = 0x02;
constexpr std::uint32_t DIGCF_DEVICEINTERFACE = 0x10;

// ---------------------------------------------------------------------------------------------
// Events, semaphores and waits

constexpr std::uint32_t WAIT_OBJECT_0 = 0;
constexpr std::uint32_t WAIT_TIMEOUT = 258;
constexpr std::uint32_t WAIT_FAILED = 0xFFFFFFFFu;
constexpr std::uint32_t INFINITE = 0xFFFFFFFFu;

// Auto-reset (manualReset false) or manual-reset event. 0 and the last error on failure.
Handle CreateEvent(bool manualReset, bool initialState);
bool SetEvent(Handle h);
bool ResetEvent(Handle h);
Handle CreateSemaphore(long initialCount, long maximumCount);
bool ReleaseSemaphore(Handle h, long count, long* previous);
// WAIT_OBJECT_0 + index, WAIT_TIMEOUT or WAIT_FAILED. A satisfied wait consumes an auto-reset
// event's signal or one semaphore count.
std::uint32_t WaitForSingleObject(Handle h, std::uint32_t milliseconds);
std::uint32_t WaitForMultipleObjects(std::uint32_t count, const Handle* handles, bool waitAll,
                                     std::uint32_t milliseconds);

// ---------------------------------------------------------------------------------------------
// System version

constexpr std::uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;  // Windows 95/98/ME line
constexpr std::uint32_t VER_PLATFORM_WIN32_NT = 2;

struct OsVersion {
    std::uint32_t platformId;
    std::uint32_t major;
    std::uint32_t minor;
};
// NT 5.1 (XP) unless set otherwise: VORN_OSVERSION (98, me, nt4, 2000, xp, vista, vista64
// = NT 6.0 under 64-bit Windows, 7 = NT 6.1) or a test.
OsVersion GetOsVersion();
void SetOsVersion(const OsVersion& v);  // tests; the system then counts as 32-bit
void ResetOsVersion();                  // back to VORN_OSVERSION or the default

// True when 32-bit programs run under 64-bit Windows (VORN_OSVERSION "vista64").
bool IsWow64System();
// The current process's pseudo handle, as the kernel's GetCurrentProcess gives it.
constexpr Handle kCurrentProcess = 0xFFFFFFFFu;
Handle GetCurrentProcess();
// The kernel's IsWow64Process: *wow64 nonzero under 64-bit Windows. Only the current process
// can be asked (ERROR_INVALID_HANDLE otherwise). Reached through LoadLibrary("KERNEL32") +
// GetProcAddress("IsWow64Process"), signature int (*)(Handle process, int* wow64).
bool IsWow64Process(Handle process, int* wow64);

// The kernel's OpenVxDHandle: turns an event handle into the value a Windows 95/98/ME driver
// takes. Reached through LoadLibrary("KERNEL32") + GetProcAddress("OpenVxDHandle"), signature
// uint32_t (*)(Handle); VxdHandleToEvent gives the event back for a driver.
std::uint32_t OpenVxDHandle(Handle event);
Handle VxdHandleToEvent(std::uint32_t vxd);

// ---------------------------------------------------------------------------------------------
// Libraries

// Loads a library by name ("VornUSBCmd" or "VornUSBCmd.dll" means libVornUSBCmd.so), looking
// in the program folder first. "SetupApi.dll" and "KERNEL32" resolve to built-in stand-ins.
// Null and the last error (ERROR_MOD_NOT_FOUND) on failure.
void* LoadLibrary(const std::string& name);
void* GetProcAddress(void* module, const char* name);  // null + ERROR_PROC_NOT_FOUND
bool FreeLibrary(void* module);
// Tests: make a built-in stand-in or a library on disk unavailable ("SetupApi.dll",
// "VornUSB") or one entry point of a stand-in missing.
// `name` is a module ("SetupApi.dll", "KERNEL32") or an entry point
// ("SetupDiEnumDeviceInterfaces").
void SetBuiltinLibraryAvailable(const std::string& name, bool available);
// Tests: make any library unavailable by name ("VornUSBCmd", "VornUSBCmd.dll" and
// "libVornUSBCmd.so" are the same library): LoadLibrary then fails with ERROR_MOD_NOT_FOUND
// wherever the file lies, so a test of the absent library never finds the real one.
void SetLibraryAvailable(const std::string& name, bool available);

// The FileVersion text of the module (shared library or program) that holds `addressInModule`,
// as the build gives it ("1.0.0.1"); empty when it has none. A library or program gets one with
// the CMake function vorn_set_file_version(target [VERSION text]) (VORN_FILE_VERSION by
// default), which adds an ELF note that this function finds in memory.
std::string ModuleFileVersion(const void* addressInModule);

// ---------------------------------------------------------------------------------------------
// Memory

// Zero-filled, page-aligned, writable memory that stays in place until freed (VirtualAlloc
// with commit; the no-cache attribute has no meaning here): a plat::MappedBlock
// (plat/mapped_block.h) mapped for the way the caller will fill it. A fresh block's pages are
// committed as they are first written; a block filled whole may be one freed before and kept,
// zeroed whole when it is given again, so that its pages are all committed. Null +
// ERROR_NOT_ENOUGH_MEMORY (ERROR_INVALID_PARAMETER for 0 bytes); plat::SetMappedBlockLimit
// makes it fail in tests.
void* VirtualAlloc(std::size_t bytes, BlockFill fill);
// Frees a block of VirtualAlloc (kept for the next of its size when filled whole); false +
// ERROR_INVALID_PARAMETER for another pointer.
bool VirtualFree(void* p);

// ---------------------------------------------------------------------------------------------
// Message queue

// The one-message look at the calling thread's queue after a device is closed: when a message
// is waiting, remove, translate and dispatch that one message. The application installs a hook
// that does it on its user-interface thread; without one it does nothing.
void PumpOneMessage();
void SetMessagePumpHook(std::function<void()> hook);

// Calls sent and posted to the user-interface thread from other threads (the cross-thread send
// and the post of a window message). They wait in one queue, in order; a descriptor (an event
// counter) is readable while calls wait: the user-interface thread watches it in its event loop
// and calls RunSentCalls. The senders touch nothing of the toolkit's, and every call and its
// completion pass through the queue's lock, which a thread checker sees.
//
// The descriptor to watch for queued calls (made on the first use; it stays open).
int SentCallsEvent();
// Queues fn and waits until it has run on the receiving thread: true. False when that thread
// takes no calls (AcceptSentCalls(false)), now or before fn was taken; fn then never runs.
bool SendCall(const std::function<void()>& fn);
// The same for a receiving thread that does not watch the descriptor: wake must make that thread
// call RunSentCalls and return once it has, or once it never will (a toolkit's blocking queued
// call). False when wake returned without anyone having taken fn.
bool SendCall(const std::function<void()>& fn, const std::function<void()>& wake);
// Queues fn behind the calls sent and posted before it and returns at once; dropped when the
// receiving thread takes no calls.
void PostCall(std::function<void()> fn);
// Whether a thread takes the queued calls (at first it does). When it stops (its event loop has
// gone), every posted call waiting is dropped and every sender waiting is answered false.
void AcceptSentCalls(bool accept);
// On the user-interface thread: runs every call sent or posted so far, in order, each outside
// the lock (a call may itself run a modal loop that runs sent calls).
void RunSentCalls();

// ---------------------------------------------------------------------------------------------
// COM ports

// "COMn" opens the serial port n: a port that the simulator provides (RegisterComPort) takes
// precedence; else the serial device node that PLAT_COM_DEVICE_n names in the environment, else
// /dev/ttyS(n-1). Opened with termios, raw, 8N1. kInvalidHandle + last error on failure.
Handle OpenComPort(const std::string& name);
void RegisterComPort(int number, const std::string& deviceNode);  // a pseudo-terminal path
void UnregisterComPort(int number);

struct CommState {
    std::uint32_t baudRate;
    std::uint8_t byteSize;
    std::uint8_t parity;    // 0 none, 1 odd, 2 even
    std::uint8_t stopBits;  // 0 one, 2 two
};
bool GetCommState(Handle h, CommState* s);
// Queue sizes: kept and reported by GetCommProperties (the kernel's tty buffers themselves are
// fixed). Sizes of 0 are refused with ERROR_INVALID_PARAMETER.
bool SetupComm(Handle h, std::uint32_t inQueue, std::uint32_t outQueue);
struct CommProperties {
    std::uint32_t currentTxQueue;  // output queue size set by SetupComm, 0 before
    std::uint32_t currentRxQueue;  // input queue size set by SetupComm, 0 before
};
bool GetCommProperties(Handle h, CommProperties* p);
bool SetCommState(Handle h, const CommState& s);
// Read/write with the port's timeouts (the Windows rules: read interval 0xFFFFFFFF with both
// read totals 0 returns at once with what has arrived); *done is the byte count moved. A write
// that runs out of time fails with ERROR_TIMEOUT; a read that times out succeeds with fewer
// bytes. A COM port opens once at a time (ERROR_ACCESS_DENIED for a second open).
bool WriteFile(Handle h, const void* data, std::uint32_t bytes, std::uint32_t* done);
bool ReadFile(Handle h, void* data, std::uint32_t bytes, std::uint32_t* done);
struct CommTimeouts {
    std::uint32_t readIntervalTimeout;
    std::uint32_t readTotalTimeoutMultiplier;
    std::uint32_t readTotalTimeoutConstant;
    std::uint32_t writeTotalTimeoutMultiplier;
    std::uint32_t writeTotalTimeoutConstant;
};
bool SetCommTimeouts(Handle h, const CommTimeouts& t);
bool GetCommTimeouts(Handle h, CommTimeouts* t);
constexpr std::uint32_t PURGE_TXCLEAR = 0x4;
constexpr std::uint32_t PURGE_RXCLEAR = 0x8;
bool PurgeComm(Handle h, std::uint32_t flags);
// Bytes waiting: *rx in the input queue, *tx in the output queue; *errors the error bits.
bool ClearCommError(Handle h, std::uint32_t* errors, std::uint32_t* rx, std::uint32_t* tx);

// ---------------------------------------------------------------------------------------------
// Time

// A clock source for code that waits seconds (reply timeouts, connection waits, ramps, timers),
// so tests can replace real time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint64_t NowMs() = 0;  // monotonic milliseconds
    virtual void SleepMs(std::uint32_t ms) = 0;
};
Clock& SystemClock();
std::uint32_t GetTickCount();  // monotonic ms, wraps at 2^32
void Sleep(std::uint32_t ms);

}  // namespace plat
