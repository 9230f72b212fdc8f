// The library's one device object: connection state, command channel and acquisition engine.
#pragma once

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <memory>
#include <optional>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include <plat/win.h>

#include "VornUSBDrv.h"

namespace devlib {

// The clock that every wait of the library uses (start settle times, the capture timeout, the
// COM port file-receive window). Tests replace it so that no test waits seconds.
plat::Clock& LibClock();
void SetClock(plat::Clock* clock);  // null restores the system clock

std::uint32_t MapDriverStatus(std::int32_t status);

// Board model name of a BoardTypeCode; empty for an unknown code.
const char* BoardModelName(std::int32_t typeCode);

// The code sent to the driver for `code`, by connection kind, board index and system version.
std::uint32_t RemapCode(std::uint32_t code, int kind, int boardIndex, bool win98me);

// Where a request goes: the device handle and what RemapCode needs.
struct Target {
    plat::Handle handle = plat::kInvalidHandle;
    int kind = CONNECT_NONE;
    int boardIndex = 0;
};

struct BoardInquiry {
    std::int32_t values[3] = {0, 0, 0};
    std::int32_t versionWord = 0;
    std::int32_t typeCode = 0;
    std::int32_t boardNumber = 0;
};

class CCameraPort {
public:
    CCameraPort();
    virtual ~CCameraPort();
    CCameraPort(const CCameraPort&) = delete;
    CCameraPort& operator=(const CCameraPort&) = delete;

    std::uint32_t LastState() const { return lastState_.load(std::memory_order_relaxed); }
    void SetLastState(std::uint32_t s) { lastState_.store(s, std::memory_order_relaxed); }

    bool IsConnected() const { return plat::IsValid(deviceHandle_); }
    int Kind() const { return kind_; }
    bool IsBoardKind() const { return kind_ == CONNECT_PCI_SERIAL || kind_ == CONNECT_PCI_BOARD; }
    bool Win98Me() const { return win98me_; }
    bool Win9xPlatform() const { return osVersion_.platformId == plat::VER_PLATFORM_WIN32_WINDOWS; }
    bool WinNt4() const {
        return osVersion_.platformId == plat::VER_PLATFORM_WIN32_NT && osVersion_.major == 4;
    }
    int SystemVersionFlag() const { return versionFlag_; }
    Target CurrentTarget() const { return Target{deviceHandle_, kind_, boardIndex_}; }
    plat::Handle ComHandle() const { return comHandle_; }

    // One driver request on the open device (ControlDevice). Sets the last state to success or
    // to the Windows error of a failed call; true on success.
    bool ControlDevice(std::uint32_t code, const void* in, std::uint32_t inLen, void* out,
                       std::uint32_t outLen, std::uint32_t* returned = nullptr);
    // The same on an explicit target; `lastState` receives the outcome (null: not recorded).
    bool ControlTarget(const Target& t, std::uint32_t code, const void* in, std::uint32_t inLen,
                       void* out, std::uint32_t outLen, std::uint32_t* returned,
                       std::atomic<std::uint32_t>* lastState) const;
    // A request whose reply begins with a DriverStatus: the last state becomes the mapped status.
    bool StatusRequest(std::uint32_t code, const void* in, std::uint32_t inLen, void* out,
                       std::uint32_t outLen, std::uint32_t* returned = nullptr);
    // A request whose whole reply is a DriverStatus.
    bool SimpleRequest(std::uint32_t code, const void* in = nullptr, std::uint32_t inLen = 0);
    // A request answered by {DriverStatus, value}.
    bool ValueRequest(std::uint32_t code, std::int32_t* value);

    // Connection and enumeration.
    int Connect(int kind, const char* path, const char* comName);
    std::vector<std::string> ListDevices(int kind, int flag);
    int ConnectCounts(int kind, int flag);
    std::string ConnectSymbol(int kind, int index, int flag);
    std::string ConnectInfo(int kind, int index, int what);
    std::string DeviceSymbol(int which) const;
    int Initialize();
    int Terminate();
    int CheckConnect();
    int InquiryDriver(int* v1, int* v2, int* v3);
    int GetDeviceInfo(int what, char* buffer, int length);

    // Serial command channel.
    int SioSetParameter(int baud, std::uint8_t size, std::uint8_t parity, std::uint8_t stop,
                        int fifth);
    int SioGetParameter(int* baud, std::uint8_t* size, std::uint8_t* parity, std::uint8_t* stop,
                        int* fifth);
    int SioSend(const void* data, int length);
    int SioRecv(void* buffer, int length);
    int SioCheckBuffer(int which);
    int SioClearBuffer(int which);
    int SioErrorReset();
    int SioSetLineState(int state, int second);
    int SioGetLineState(int* s1, int* s2, int* s3, int* s4);
    int SioSetTimeout(int first, int ms);
    int SioGetTimeout(int* first, int* ms);
    int SioSendFile(const void* data, int length);
    int SioRecvFile(char* buffer, int length);

protected:
    bool ReadPendingByte(std::uint8_t* byte, std::uint32_t* done);
    bool RequireConnection();
    // False with LASTSTATE_WRONG_KIND unless the open connection is of this kind.
    bool RequireKind(int kind);
    // False with LASTSTATE_PARAMETER_ERROR when an output pointer is null.
    template <typename... T>
    bool OutputsGiven(T*... outputs) {
        if (((outputs != nullptr) && ...)) return true;
        SetLastState(LASTSTATE_PARAMETER_ERROR);
        return false;
    }
    // The outcome of a COM port call as the last state: the system's error, or success.
    bool ComResult(bool ok);
    // Reads a {DriverStatus, value} reply into *out: connection and output checked first.
    bool ReadValue(std::uint32_t code, int* out);
    // The board-form inquiry on a target; nullopt when the request or its status failed.
    std::optional<BoardInquiry> InquireBoard(const Target& t, bool record);
    void CloseAll();
    int RecvThroughDriver(void* buffer, int length);
    // Line state requests are for the board's own serial channel only.
    bool LineStateAvailable();

    std::atomic<std::uint32_t> lastState_{LASTSTATE_SUCCESS};
    int kind_ = CONNECT_NONE;
    plat::Handle deviceHandle_ = plat::kInvalidHandle;
    std::string devicePath_;
    int boardIndex_ = 0;
    plat::Handle comHandle_ = plat::kInvalidHandle;
    std::string comName_;
    std::mutex connectionLock_;
    plat::OsVersion osVersion_{};
    int versionFlag_ = 0;
    bool win98me_ = false;
};

// Per-measurement state handed to a worker thread.
struct Measurement {
    int mode = 0;  // IMG_STATE_ACQUIRE, IMG_STATE_MONITOR or IMG_STATE_CAPTURE
    Target target;
    int frameBytes = 0;
    int frames = 0;                  // frames asked for, or ring frames
    std::uint8_t* buffer = nullptr;  // caller's buffer or the ring
    ImgNotifyCallback callback = nullptr;
    void* user = nullptr;
    int notifyMode = 0;
    bool boardPulse = false;
    bool gapDetect = false;
    plat::Handle endEvent = 0;
    plat::Handle triggerEvent = 0;
    plat::Handle pulseEvent = 0;
    void* ring = nullptr;  // monitoring: the ring the worker releases when it ends
    int timeoutMs = 0;
    plat::Handle waitEvent = 0;  // capture: signalled when the worker has finished
};

class CCameraPortCapture : public CCameraPort {
public:
    CCameraPortCapture();
    ~CCameraPortCapture() override;

    int StartAcquire(int frameBytes, int frames, void* buffer, ImgNotifyCallback cb, void* user,
                     int notifyMode, int pulseFlag);
    int StartMonitor(bool skip, int frameBytes, int ringArg, ImgNotifyCallback cb, void* user,
                     int notifyMode, int pulseFlag);
    int Capture(int frameBytes, int frames, void* buffer, int timeoutMs);
    int Abort();
    int MeasureState() const { return measureState_.load(); }

    int SetTriggerMode(int mode, int through, int inLevel, int outLevel, int softStart,
                       int outPulse);
    int GetTriggerMode(int* mode, int* through, int* inLevel, int* outLevel, int* softStart,
                       int* outPulse);
    int SetIoSignal(int o1, int o2, int o3);
    int GetIoSignal(int* in, int* o1, int* o2, int* o3);
    int SetImageMode(int mode);
    int GetImageMode(int* mode);
    int GetMaxMemory(int* value);
    int GetLastFrameNo(int* frameNo);

    // Closing the device while a measurement runs first asks the worker to end.
    int ConnectDevice(int kind, const char* path, const char* comName);

private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> exited{false};
    };

    // Start bookkeeping: claims the running flag (false with LASTSTATE_IMG_ALREADY_START), and
    // gives it back with the reason of a failed start (result 0).
    bool ClaimStart();
    int FailStart(std::uint32_t state);
    // The end, trigger and pulse event values of an arming record.
    bool RecordHandles(const Measurement& m, std::int32_t values[3]);
    // Arms an acquisition of m's frames into m.buffer, binds the buffer and lets it settle.
    // LASTSTATE_SUCCESS, or the reason of the failure after the transfer was stopped and the
    // events closed.
    std::uint32_t ArmAcquisition(Measurement& m, int eachFrame, const std::int32_t handles[3]);
    bool ResendTrigger();
    bool MakeEvents(Measurement& m, bool trigger, bool pulse);
    static void CloseEvents(Measurement& m);
    // Event values placed into arming records (OpenVxDHandle on the Windows 95/98/ME line).
    bool RecordHandle(plat::Handle event, std::int32_t* value);
    void StopTransfer(const Target& t);
    // Reads the last frame number around the settle waits; true when the driver took the memory.
    bool SettleAndCheck(const Target& t);
    // Creates the worker held at its start gate; Resume() lets it run.
    bool Launch(Measurement m);
    void Resume();
    void ReapWorkers(bool all);
    bool OnWorkerThread();
    bool WorkerActive();  // a worker thread has not left yet

    // Sets the abort request of a running measurement and wakes its worker.
    void RequestAbort();
    // The wait of a worker that only answers events: no limit, or bounded steps when there is
    // no abort wake to end it.
    std::uint32_t IdleWaitMs() const;
    void AcquireWorker(Measurement m);
    void MonitorWorker(Measurement m);
    void CaptureWorker(Measurement m);
    void EndMeasurement(Measurement& m);
    std::int32_t ReadLastFrame(const Target& t) const;
    double ReadMeasuredValue(const Target& t) const;

    std::atomic<int> measureState_{0};
    std::atomic<bool> running_{false};
    std::atomic<bool> abort_{false};
    const plat::Handle abortWake_;  // signalled with each abort request (0: none could be made)
    std::atomic<bool> started_{false};
    std::atomic<int> captureResult_{0};
    // Held while a worker clears the running flag and the measure state, and while a start claims
    // the flag: a start that follows an ending worker never has its measure state overwritten.
    std::mutex endLock_;
    double lastValue_ = 0.0;  // capture: kept measured value (worker only)

    // Notified when a worker thread leaves (closing the device waits for it).
    std::mutex idleLock_;
    std::condition_variable idle_;

    std::shared_ptr<std::binary_semaphore> gate_;
    std::mutex workersLock_;
    std::list<Worker> workers_;

    // Trigger cache: mode, through, input level, output level, soft start, output pulse.
    int trigger_[6] = {0, 0, 1, 1, 0, 0};
};

// The library's application object: one static instance holding the device object and the
// storage of the three text results. The device object is declared last so that it is destroyed
// first: the end report of a worker that its destructor ends may still ask for a text.
class CCameraPortApp {
public:
    // Each text result has one buffer for the library's life, made with room for the longest
    // path a device is opened by, so that every call of its export returns the same address.
    CCameraPortApp() {
        for (std::string* text : {&deviceSymbol, &connectSymbol, &connectInfo})
            text->reserve(PATH_MAX);
    }

    std::string deviceSymbol;
    std::string connectSymbol;
    std::string connectInfo;
    CCameraPortCapture port;
};

CCameraPortApp& TheApp();

}  // namespace devlib
