// Acquisition engine: arming, the worker threads and the frame callback; trigger cache, I/O
// signals, image mode, maximum memory and last frame number.
#include <chrono>
#include <cstring>
#include <memory>
#include <semaphore>
#include <system_error>

#include "CameraPort.h"
#include "camio/DriverIo.h"

namespace devlib {

using namespace camio;

namespace {

constexpr std::uint32_t kSettleMs = 100;
// Acquisition and capture also look at the last frame number between the driver's events: the
// driver need not signal anything until the end (notify modes 0 and 1), while progress is
// reported and the capture's timeout counts on what the frame number shows.
constexpr std::uint32_t kFramePollMs = 20;

bool Signalled(plat::Handle event) {
    return event != 0 && plat::WaitForSingleObject(event, 0) == plat::WAIT_OBJECT_0;
}

// The events that a worker sleeps on between its passes: the measurement's end, trigger and
// pulse events (signalled by the driver) and the abort request's wake. A wait consumes the
// signal of the event that ends it, so the pass that follows takes that event from here; an
// event signalled meanwhile stays signalled, and the pass that follows sees it too.
class WorkerWait {
public:
    WorkerWait(plat::Handle abortWake, const Measurement& m) {
        for (plat::Handle h : {abortWake, m.endEvent, m.triggerEvent, m.pulseEvent})
            if (h != 0) handles_[count_++] = h;
    }
    // Sleeps until one of the events is signalled or `ms` have passed (INFINITE: no limit).
    void Wait(std::uint32_t ms) {
        taken_ = 0;
        const std::uint32_t r = plat::WaitForMultipleObjects(count_, handles_, false, ms);
        if (r < count_) taken_ = handles_[r];
        // A wait that cannot be made (never with open events) must not turn into a spin.
        else if (r == plat::WAIT_FAILED) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Whether the event was signalled, taking its signal.
    bool Take(plat::Handle event) {
        if (event != 0 && event == taken_) {
            taken_ = 0;
            return true;
        }
        return Signalled(event);
    }
    // Clears the event's signal, the one the wait took included.
    void Clear(plat::Handle event) {
        if (event == taken_) taken_ = 0;
        plat::ResetEvent(event);
    }

private:
    plat::Handle handles_[4] = {};
    std::uint32_t count_ = 0;
    plat::Handle taken_ = 0;
};

void Notify(const Measurement& m, int event, const void* data) {
    if (m.callback) m.callback(event, data, m.user);
}

// (last completed frame << 16) | low 16 bits of the frame count, computed without overflow.
int ProgressValue(std::int32_t frameNo, int frames) {
    const std::uint32_t v = (static_cast<std::uint32_t>(frameNo) << 16) |
                            (static_cast<std::uint32_t>(frames) & 0xFFFFu);
    return static_cast<int>(v);
}

}  // namespace

// The abort request's wake: an auto-reset event, so a wake that comes after the worker has
// already seen the request costs one extra pass at most. Without it (creation failed) the
// workers wait in bounded steps.
CCameraPortCapture::CCameraPortCapture() : abortWake_(plat::CreateEvent(false, false)) {}

CCameraPortCapture::~CCameraPortCapture() {
    // The worker must not outlive the object: ask it to end, then wait for it.
    RequestAbort();
    ReapWorkers(true);
    if (abortWake_ != 0) plat::CloseHandle(abortWake_);
}

void CCameraPortCapture::RequestAbort() {
    if (!running_.load()) return;
    abort_.store(true);
    // After the flag: a worker woken by this sees the request.
    if (abortWake_ != 0) plat::SetEvent(abortWake_);
}

void CCameraPortCapture::ReapWorkers(bool all) {
    // The workers are taken off the list and joined without its lock: a worker that is still to
    // end may call into the library from its callback (closing the device, for one), which looks
    // at the list.
    std::list<Worker> reaped;
    {
        std::lock_guard<std::mutex> lock(workersLock_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            const auto next = std::next(it);
            if (all || it->exited.load()) reaped.splice(reaped.end(), workers_, it);
            it = next;
        }
    }
    for (Worker& w : reaped) {
        if (!w.thread.joinable()) continue;
        if (w.thread.get_id() == std::this_thread::get_id())
            w.thread.detach();  // unloaded from inside its own callback
        else w.thread.join();
    }
}

std::int32_t CCameraPortCapture::ReadLastFrame(const Target& t) const {
    std::uint8_t reply[kStatusValueReply] = {};
    if (!ControlTarget(t, IOCTL_CAMERA_IMG_GET_LAST_FRAME, nullptr, 0, reply, sizeof reply, nullptr,
                       nullptr) ||
        GetI32(reply, 0) != 0)
        return -1;
    return GetI32(reply, 4);
}

double CCameraPortCapture::ReadMeasuredValue(const Target& t) const {
    std::uint8_t reply[kMeasuredValueReply] = {};
    if (!ControlTarget(t, IOCTL_CAMERA_IMG_GET_VALUE, nullptr, 0, reply, sizeof reply, nullptr,
                       nullptr) ||
        GetI32(reply, 0) != 0)
        return -1.0;
    return GetI32(reply, 8) * 0.01;
}

void CCameraPortCapture::StopTransfer(const Target& t) {
    std::uint8_t reply[kStatusReply] = {};
    ControlTarget(t, IOCTL_CAMERA_IMG_STOP, nullptr, 0, reply, sizeof reply, nullptr, nullptr);
}

bool CCameraPortCapture::SettleAndCheck(const Target& t) {
    LibClock().SleepMs(kSettleMs);
    const std::int32_t n = ReadLastFrame(t);
    LibClock().SleepMs(kSettleMs);
    return n != -2;
}

bool CCameraPortCapture::ResendTrigger() {
    std::uint8_t record[kTriggerRecord];
    PutI32(record, 0, trigger_[0]);
    PutI32(record, 4, trigger_[1]);
    PutI32(record, 8, trigger_[2]);
    PutI32(record, 12, trigger_[3]);
    PutI32(record, 16, trigger_[5]);
    return SimpleRequest(IOCTL_CAMERA_IMG_SET_TRIGGER, record, sizeof record);
}

bool CCameraPortCapture::MakeEvents(Measurement& m, bool trigger, bool pulse) {
    m.endEvent = plat::CreateEvent(false, false);
    if (trigger) m.triggerEvent = plat::CreateEvent(false, false);
    if (pulse) m.pulseEvent = plat::CreateEvent(false, false);
    if (m.endEvent == 0 || (trigger && m.triggerEvent == 0) || (pulse && m.pulseEvent == 0)) {
        CloseEvents(m);
        return false;
    }
    return true;
}

void CCameraPortCapture::CloseEvents(Measurement& m) {
    for (plat::Handle* h : {&m.endEvent, &m.triggerEvent, &m.pulseEvent}) {
        if (*h != 0) plat::CloseHandle(*h);
        *h = 0;
    }
}

bool CCameraPortCapture::RecordHandle(plat::Handle event, std::int32_t* value) {
    *value = static_cast<std::int32_t>(event);
    if (event == 0 || !IsBoardKind() || !Win9xPlatform()) return true;
    // The Windows 95/98/ME board driver takes kernel handles of the events.
    void* kernel = plat::LoadLibrary("KERNEL32");
    if (kernel == nullptr) return false;
    using OpenVxD = std::uint32_t (*)(plat::Handle);
    auto open = reinterpret_cast<OpenVxD>(plat::GetProcAddress(kernel, "OpenVxDHandle"));
    bool ok = false;
    if (open != nullptr) {
        const std::uint32_t vxd = open(event);
        ok = vxd != 0;
        *value = static_cast<std::int32_t>(vxd);
    }
    plat::FreeLibrary(kernel);
    return ok;
}

bool CCameraPortCapture::Launch(Measurement m) {
    auto gate = std::make_shared<std::binary_semaphore>(0);
    std::lock_guard<std::mutex> lock(workersLock_);
    Worker& w = workers_.emplace_back();
    try {
        w.thread = std::thread([this, m, gate, &w]() mutable {
            gate->acquire();
            switch (m.mode) {
                case IMG_STATE_ACQUIRE:
                    AcquireWorker(m);
                    break;
                case IMG_STATE_MONITOR:
                    MonitorWorker(m);
                    break;
                default:
                    CaptureWorker(m);
                    break;
            }
            {
                std::lock_guard<std::mutex> idle(idleLock_);
                w.exited.store(true);
            }
            idle_.notify_all();
        });
    } catch (const std::system_error&) {
        workers_.pop_back();
        return false;
    }
    gate_ = gate;
    // The measurement counts as running from here, not only once the worker has begun, so a
    // caller that polls the state never sees idle while a start is under way.
    measureState_.store(m.mode);
    return true;
}

void CCameraPortCapture::Resume() {
    if (gate_) gate_->release();
    gate_.reset();
}

// ---------------------------------------------------------------------------------------------
// Workers

void CCameraPortCapture::EndMeasurement(Measurement& m) {
    StopTransfer(m.target);
    CloseEvents(m);
    abort_.store(false);
    std::lock_guard<std::mutex> lock(endLock_);
    running_.store(false);
    measureState_.store(IMG_STATE_IDLE);
}

std::uint32_t CCameraPortCapture::IdleWaitMs() const {
    return abortWake_ != 0 ? plat::INFINITE : kFramePollMs;
}

void CCameraPortCapture::AcquireWorker(Measurement m) {
    measureState_.store(IMG_STATE_ACQUIRE);
    const int last = m.frames - 1;
    WorkerWait wait(abortWake_, m);
    for (;;) {
        const std::int32_t n = ReadLastFrame(m.target);
        if (m.callback && n >= 0 && n < m.frames) {
            const int progress = ProgressValue(n, m.frames);
            Notify(m, IMG_NOTIFY_PROGRESS, &progress);
        }
        if (m.notifyMode == IMG_NOTIFY_MODE_TRIGGER && wait.Take(m.triggerEvent)) {
            wait.Clear(m.endEvent);
            if (m.callback) {
                const double value = ReadMeasuredValue(m.target);
                Notify(m, IMG_NOTIFY_STATUS, &value);
            }
        }
        if (m.pulseEvent != 0 && wait.Take(m.pulseEvent)) Notify(m, IMG_NOTIFY_PULSE, nullptr);
        if (n >= last || wait.Take(m.endEvent)) {
            wait.Clear(m.endEvent);
            if (m.callback) {
                const std::int32_t again = ReadLastFrame(m.target);
                if (again >= 0 && again < m.frames) {
                    const int progress = ProgressValue(again, m.frames);
                    Notify(m, IMG_NOTIFY_PROGRESS, &progress);
                }
                if (m.notifyMode == IMG_NOTIFY_MODE_EACH) {
                    const double value = ReadMeasuredValue(m.target);
                    Notify(m, IMG_NOTIFY_STATUS, &value);
                }
                Notify(m, IMG_NOTIFY_FRAME, &last);
            }
            break;
        }
        if (abort_.load()) break;
        wait.Wait(kFramePollMs);
    }
    const std::int32_t final = ReadLastFrame(m.target);
    EndMeasurement(m);
    const int complete = final >= last ? 1 : 0;
    Notify(m, IMG_NOTIFY_END, &complete);
}

void CCameraPortCapture::MonitorWorker(Measurement m) {
    measureState_.store(IMG_STATE_MONITOR);
    std::int32_t previous = m.frames - 1;
    bool inGap = false;
    // Everything the worker reports follows an event of the driver: it sleeps until one comes.
    WorkerWait wait(abortWake_, m);
    for (;;) {
        if (m.notifyMode == IMG_NOTIFY_MODE_TRIGGER && wait.Take(m.triggerEvent)) {
            wait.Clear(m.endEvent);
            if (m.callback) {
                const double value = ReadMeasuredValue(m.target);
                Notify(m, IMG_NOTIFY_STATUS, &value);
            }
        }
        if (wait.Take(m.endEvent)) {
            wait.Clear(m.endEvent);
            if (m.callback) {
                if (m.notifyMode == IMG_NOTIFY_MODE_EACH) {
                    const double value = ReadMeasuredValue(m.target);
                    Notify(m, IMG_NOTIFY_STATUS, &value);
                }
                std::uint8_t reply[kStatusValueReply] = {};
                std::int32_t i = -1;
                if (ControlTarget(m.target, IOCTL_CAMERA_IMG_GET_FRAME_INDEX, nullptr, 0, reply,
                                  sizeof reply, nullptr, nullptr) &&
                    GetI32(reply, 0) == 0)
                    i = GetI32(reply, 4);
                // An index outside the ring would point past it: such a report is skipped.
                if (i >= 0 && i < m.frames) {
                    Notify(m, IMG_NOTIFY_FRAME,
                           m.buffer + static_cast<std::size_t>(i) *
                                          static_cast<std::size_t>(m.frameBytes));
                    if (m.gapDetect) {
                        const std::int32_t expected = previous + 1 == m.frames ? 0 : previous + 1;
                        if (i != expected) {
                            if (!inGap) {
                                const int index = i;
                                Notify(m, IMG_NOTIFY_PULSE, &index);
                                inGap = true;
                            }
                        } else if (inGap) {
                            const int index = -1;
                            Notify(m, IMG_NOTIFY_PULSE, &index);
                            inGap = false;
                        }
                    }
                    previous = i;
                }
            }
        }
        if (m.boardPulse && wait.Take(m.pulseEvent)) Notify(m, IMG_NOTIFY_PULSE, nullptr);
        if (abort_.load()) break;
        wait.Wait(IdleWaitMs());
    }
    EndMeasurement(m);
    Notify(m, IMG_NOTIFY_END, nullptr);
    plat::VirtualFree(m.ring);
}

void CCameraPortCapture::CaptureWorker(Measurement m) {
    plat::Clock& clock = LibClock();
    std::uint64_t noted = clock.NowMs();
    measureState_.store(IMG_STATE_CAPTURE);
    started_.store(true);
    std::int32_t best = -1;
    std::int32_t n = -1;
    const int last = m.frames - 1;
    // The pulse event of each frame wakes the worker too: its frame number is progress.
    WorkerWait wait(abortWake_, m);
    for (;;) {
        n = ReadLastFrame(m.target);
        if (m.timeoutMs > 0) {
            if (n > best) {
                noted = clock.NowMs();
                best = n;
            } else if (clock.NowMs() - noted > static_cast<std::uint64_t>(m.timeoutMs)) {
                captureResult_.store(IMG_CAPTURE_TIMEOUT);
                break;
            }
        }
        if (wait.Take(m.triggerEvent)) {
            wait.Clear(m.endEvent);
            lastValue_ = ReadMeasuredValue(m.target);
        }
        if (n >= last || wait.Take(m.endEvent)) {
            wait.Clear(m.endEvent);
            n = ReadLastFrame(m.target);
            break;
        }
        if (abort_.load()) break;
        wait.Wait(kFramePollMs);
    }
    if (abort_.load() && n < last) captureResult_.store(IMG_CAPTURE_ABORTED);
    const plat::Handle finished = m.waitEvent;
    EndMeasurement(m);
    plat::SetEvent(finished);
}

// ---------------------------------------------------------------------------------------------
// Starts

bool CCameraPortCapture::ClaimStart() {
    std::lock_guard<std::mutex> lock(endLock_);
    bool idle = false;
    if (!running_.compare_exchange_strong(idle, true)) {
        SetLastState(LASTSTATE_IMG_ALREADY_START);
        return false;
    }
    abort_.store(false);
    // A wake left from an abort that came as the last measurement ended.
    if (abortWake_ != 0) plat::ResetEvent(abortWake_);
    return true;
}

int CCameraPortCapture::FailStart(std::uint32_t state) {
    running_.store(false);
    SetLastState(state);
    return 0;
}

bool CCameraPortCapture::RecordHandles(const Measurement& m, std::int32_t values[3]) {
    return RecordHandle(m.endEvent, &values[0]) && RecordHandle(m.triggerEvent, &values[1]) &&
           RecordHandle(m.pulseEvent, &values[2]);
}

std::uint32_t CCameraPortCapture::ArmAcquisition(Measurement& m, int eachFrame,
                                                 const std::int32_t handles[3]) {
    std::uint8_t record[kArmAcquireRecord];
    PutI32(record, 0, m.frameBytes);
    PutI32(record, 4, m.frames);
    PutI32(record, 8, handles[0]);
    PutI32(record, 12, eachFrame);
    PutI32(record, 16, handles[1]);
    PutI32(record, 20, handles[2]);
    std::uint8_t reply[kStatusReply] = {};
    std::uint32_t state = LASTSTATE_SUCCESS;
    const auto total = static_cast<std::uint32_t>(static_cast<std::uint64_t>(m.frameBytes) *
                                                  static_cast<std::uint64_t>(m.frames));
    if (!ControlDevice(IOCTL_CAMERA_IMG_ARM_ACQUIRE, record, sizeof record, reply, sizeof reply))
        state = LastState();
    else if (GetI32(reply, 0) != 0) state = LASTSTATE_UNKNOWN_ERROR;
    else if (!ControlDevice(IOCTL_CAMERA_IMG_BIND_BUFFER, nullptr, 0, m.buffer, total) ||
             !SettleAndCheck(m.target))
        state = LASTSTATE_IMG_PHYSICAL_MEMORY;
    if (state != LASTSTATE_SUCCESS) {
        // The driver may hold the buffer: let it settle and stop it.
        LibClock().SleepMs(kSettleMs);
        StopTransfer(m.target);
        CloseEvents(m);
    }
    return state;
}

int CCameraPortCapture::StartAcquire(int frameBytes, int frames, void* buffer, ImgNotifyCallback cb,
                                     void* user, int notifyMode, int pulseFlag) {
    if (!RequireConnection() || !ClaimStart()) return 0;
    const std::uint64_t total =
        static_cast<std::uint64_t>(frameBytes) * static_cast<std::uint64_t>(frames);
    if (frameBytes <= 0 || frames <= 0 || buffer == nullptr || notifyMode < 0 || notifyMode > 2 ||
        total > 0xFFFFFFFFu)
        return FailStart(LASTSTATE_PARAMETER_ERROR);
    ReapWorkers(false);
    const bool board = IsBoardKind();
    if (board && !ResendTrigger()) return FailStart(LastState());

    Measurement m;
    m.mode = IMG_STATE_ACQUIRE;
    m.target = CurrentTarget();
    m.frameBytes = frameBytes;
    m.frames = frames;
    m.buffer = static_cast<std::uint8_t*>(buffer);
    m.callback = cb;
    m.user = user;
    m.notifyMode = notifyMode;
    if (!MakeEvents(m, notifyMode == IMG_NOTIFY_MODE_TRIGGER, pulseFlag != 0))
        return FailStart(LASTSTATE_UNKNOWN_ERROR);
    if (board) {
        std::int32_t memory = 0;
        if (!ValueRequest(IOCTL_CAMERA_IMG_GET_MAX_MEMORY, &memory)) {
            CloseEvents(m);
            return FailStart(LASTSTATE_IMG_PHYSICAL_MEMORY);
        }
    }
    std::int32_t handles[3] = {};
    if (!RecordHandles(m, handles)) {
        CloseEvents(m);
        return FailStart(LASTSTATE_UNKNOWN_ERROR);
    }
    const std::uint32_t armed =
        ArmAcquisition(m, notifyMode == IMG_NOTIFY_MODE_END ? 0 : 1, handles);
    if (armed != LASTSTATE_SUCCESS) return FailStart(armed);
    if (!Launch(m)) {
        // The driver holds the caller's buffer: stop it before giving up.
        StopTransfer(m.target);
        CloseEvents(m);
        return FailStart(LASTSTATE_IMG_BEGIN_THREAD);
    }
    if (board && trigger_[4] != 0) {
        std::uint8_t r[kStatusReply] = {};
        ControlDevice(IOCTL_CAMERA_IMG_SOFT_START, nullptr, 0, r, sizeof r);
    }
    SetLastState(LASTSTATE_SUCCESS);
    Resume();
    return 1;
}

int CCameraPortCapture::StartMonitor(bool skip, int frameBytes, int ringArg, ImgNotifyCallback cb,
                                     void* user, int notifyMode, int pulseFlag) {
    if (!RequireConnection()) return 0;
    if (!skip && Kind() == CONNECT_USB) {
        SetLastState(LASTSTATE_WRONG_KIND);
        return 0;
    }
    if (!ClaimStart()) return 0;
    if (frameBytes <= 0 || ringArg <= 0 || ringArg > 0x10000 || notifyMode < 0 || notifyMode > 2)
        return FailStart(LASTSTATE_PARAMETER_ERROR);
    const int ringFrames = frameBytes >= 32768 ? 5 : 15 * ringArg;
    const std::uint64_t total =
        static_cast<std::uint64_t>(frameBytes) * static_cast<std::uint64_t>(ringFrames);
    if (total > 0xFFFFFFFFu) return FailStart(LASTSTATE_PARAMETER_ERROR);
    ReapWorkers(false);
    const bool board = IsBoardKind();
    if (board) ResendTrigger();

    Measurement m;
    m.mode = IMG_STATE_MONITOR;
    m.target = CurrentTarget();
    m.frameBytes = frameBytes;
    m.frames = ringFrames;
    m.callback = cb;
    m.user = user;
    m.notifyMode = notifyMode;
    // The ring is filled whole by the camera, frame after frame.
    m.ring = plat::VirtualAlloc(static_cast<std::size_t>(total), plat::BlockFill::Whole);
    if (m.ring == nullptr) return FailStart(LASTSTATE_IMG_PHYSICAL_MEMORY);
    m.buffer = static_cast<std::uint8_t*>(m.ring);
    m.boardPulse = board && pulseFlag != 0;
    m.gapDetect = !board && pulseFlag != 0;
    const auto release = [&](std::uint32_t state) {
        CloseEvents(m);
        plat::VirtualFree(m.ring);
        return FailStart(state);
    };
    if (!MakeEvents(m, notifyMode == IMG_NOTIFY_MODE_TRIGGER, m.boardPulse))
        return release(LASTSTATE_UNKNOWN_ERROR);
    std::int32_t handles[3] = {};
    if (!RecordHandles(m, handles)) return release(LASTSTATE_UNKNOWN_ERROR);
    std::uint8_t record[kArmMonitorRecord];
    PutI32(record, 0, frameBytes);
    PutI32(record, 4, ringFrames);
    PutI32(record, 8, skip ? 1 : ringArg);
    PutI32(record, 12, handles[0]);
    PutI32(record, 16, notifyMode == IMG_NOTIFY_MODE_END ? 0 : 1);
    PutI32(record, 20, handles[1]);
    PutI32(record, 24, handles[2]);
    std::uint8_t reply[kStatusReply] = {};
    const std::uint32_t code =
        skip ? IOCTL_CAMERA_IMG_ARM_SKIP_MONITOR : IOCTL_CAMERA_IMG_ARM_MONITOR;
    if (!ControlDevice(code, record, sizeof record, reply, sizeof reply))
        return release(LastState());
    if (GetI32(reply, 0) != 0) return release(LASTSTATE_UNKNOWN_ERROR);
    if (!ControlDevice(IOCTL_CAMERA_IMG_BIND_BUFFER, nullptr, 0, m.ring,
                       static_cast<std::uint32_t>(total)))
        return release(LASTSTATE_IMG_PHYSICAL_MEMORY);
    if (!SettleAndCheck(m.target)) {
        StopTransfer(m.target);
        return release(LASTSTATE_IMG_PHYSICAL_MEMORY);
    }
    if (!Launch(m)) {
        // The driver writes into the ring: stop it before the ring goes.
        StopTransfer(m.target);
        return release(LASTSTATE_IMG_BEGIN_THREAD);
    }
    SetLastState(LASTSTATE_SUCCESS);
    Resume();
    return 1;
}

int CCameraPortCapture::Capture(int frameBytes, int frames, void* buffer, int timeoutMs) {
    if (!RequireConnection() || !ClaimStart()) return 0;
    const std::uint64_t total =
        static_cast<std::uint64_t>(frameBytes) * static_cast<std::uint64_t>(frames);
    if (timeoutMs < 0 || frameBytes <= 0 || frames <= 0 || buffer == nullptr || total > 0xFFFFFFFFu)
        return FailStart(LASTSTATE_PARAMETER_ERROR);
    ReapWorkers(false);
    const bool board = IsBoardKind();
    if (board && !ResendTrigger()) return FailStart(LastState());

    Measurement m;
    m.mode = IMG_STATE_CAPTURE;
    m.target = CurrentTarget();
    m.frameBytes = frameBytes;
    m.frames = frames;
    m.buffer = static_cast<std::uint8_t*>(buffer);
    m.notifyMode = IMG_NOTIFY_MODE_TRIGGER;
    m.timeoutMs = timeoutMs;
    if (!MakeEvents(m, true, true)) return FailStart(LASTSTATE_UNKNOWN_ERROR);
    std::int32_t handles[3] = {};
    if (!RecordHandles(m, handles)) {
        CloseEvents(m);
        return FailStart(LASTSTATE_UNKNOWN_ERROR);
    }
    const std::uint32_t armed = ArmAcquisition(m, 1, handles);
    if (armed != LASTSTATE_SUCCESS) return FailStart(armed);
    m.waitEvent = plat::CreateEvent(true, false);
    if (m.waitEvent == 0) {
        StopTransfer(m.target);
        CloseEvents(m);
        return FailStart(LASTSTATE_IMG_BEGIN_THREAD);
    }
    const plat::Handle wait = m.waitEvent;
    captureResult_.store(IMG_CAPTURE_COMPLETE);
    started_.store(false);
    if (!Launch(m)) {
        StopTransfer(m.target);
        CloseEvents(m);
        plat::CloseHandle(wait);
        return FailStart(LASTSTATE_IMG_BEGIN_THREAD);
    }
    if (board && trigger_[4] != 0) {
        std::uint8_t r[kStatusReply] = {};
        ControlDevice(IOCTL_CAMERA_IMG_SOFT_START, nullptr, 0, r, sizeof r);
    }
    Resume();
    plat::WaitForSingleObject(wait, plat::INFINITE);
    plat::CloseHandle(wait);
    ReapWorkers(false);
    SetLastState(LASTSTATE_SUCCESS);
    return captureResult_.load();
}

int CCameraPortCapture::Abort() {
    RequestAbort();
    return 1;
}

bool CCameraPortCapture::WorkerActive() {
    std::lock_guard<std::mutex> lock(workersLock_);
    for (const auto& w : workers_)
        if (!w.exited.load()) return true;
    return false;
}

bool CCameraPortCapture::OnWorkerThread() {
    std::lock_guard<std::mutex> lock(workersLock_);
    for (const auto& w : workers_)
        if (w.thread.get_id() == std::this_thread::get_id()) return true;
    return false;
}

int CCameraPortCapture::ConnectDevice(int kind, const char* path, const char* comName) {
    // A measurement on the device being closed ends first: its worker stops the transfer on
    // the open handle (the driver must not keep writing into memory that is released) and
    // sends its end report before the handle goes. The wait keeps the caller's message queue
    // moving, so a callback that waits for the caller's thread can finish. From inside a
    // callback the worker cannot be waited for: it is only asked to end. A worker whose end
    // report is still in progress (the running flag is clear by then) is waited for too: the
    // report may still use the device.
    if (running_.load() || WorkerActive()) {
        RequestAbort();
        if (!OnWorkerThread()) {
            // Until the worker has sent its end report and left (a monitor worker releases its
            // ring last). It wakes the wait as it leaves; the time limit keeps the messages
            // moving.
            std::unique_lock<std::mutex> lock(idleLock_);
            while (WorkerActive()) {
                lock.unlock();
                plat::PumpOneMessage();
                lock.lock();
                idle_.wait_for(lock, std::chrono::milliseconds(1),
                               [this] { return !WorkerActive(); });
            }
        }
    }
    // The ended workers are joined with the device they measured, not left to the next start.
    ReapWorkers(false);
    return Connect(kind, path, comName);
}

// ---------------------------------------------------------------------------------------------
// Trigger cache, I/O signals, image mode, memory, last frame

int CCameraPortCapture::SetTriggerMode(int mode, int through, int inLevel, int outLevel,
                                       int softStart, int outPulse) {
    if (!RequireConnection()) return 0;
    std::uint8_t record[kTriggerRecord];
    PutI32(record, 0, mode);
    PutI32(record, 4, through);
    PutI32(record, 8, inLevel);
    PutI32(record, 12, outLevel);
    PutI32(record, 16, outPulse);
    if (!SimpleRequest(IOCTL_CAMERA_IMG_SET_TRIGGER, record, sizeof record)) return 0;
    const int values[6] = {mode, through, inLevel, outLevel, softStart, outPulse};
    std::memcpy(trigger_, values, sizeof trigger_);
    return 1;
}

int CCameraPortCapture::GetTriggerMode(int* mode, int* through, int* inLevel, int* outLevel,
                                       int* softStart, int* outPulse) {
    if (!RequireConnection() ||
        !OutputsGiven(mode, through, inLevel, outLevel, softStart, outPulse))
        return 0;
    std::uint8_t reply[kTriggerReply];
    // Only a reply the driver marks good replaces the cache.
    if (!StatusRequest(IOCTL_CAMERA_IMG_GET_TRIGGER, nullptr, 0, reply, sizeof reply)) return 0;
    trigger_[0] = GetI32(reply, 4);
    trigger_[1] = GetI32(reply, 8);
    trigger_[2] = GetI32(reply, 12);
    trigger_[3] = GetI32(reply, 16);
    trigger_[5] = GetI32(reply, 20);
    *mode = trigger_[0];
    *through = trigger_[1];
    *inLevel = trigger_[2];
    *outLevel = trigger_[3];
    *softStart = trigger_[4];
    *outPulse = trigger_[5];
    return 1;
}

int CCameraPortCapture::SetIoSignal(int o1, int o2, int o3) {
    if (!RequireConnection()) return 0;
    std::uint8_t record[4];
    PutI32(record, 0, (o1 ? 1 : 0) | (o2 ? 2 : 0) | (o3 ? 4 : 0));
    return SimpleRequest(IOCTL_CAMERA_ETC_SET_IO_SIGNAL, record, sizeof record) ? 1 : 0;
}

int CCameraPortCapture::GetIoSignal(int* in, int* o1, int* o2, int* o3) {
    if (!RequireConnection() || !OutputsGiven(in, o1, o2, o3)) return 0;
    std::uint8_t reply[kIoSignalReply];
    if (!StatusRequest(IOCTL_CAMERA_ETC_GET_IO_SIGNAL, nullptr, 0, reply, sizeof reply)) return 0;
    const std::int32_t input = GetI32(reply, 4);
    const std::int32_t output = GetI32(reply, 8);
    *in = input & 1;
    *o1 = output & 1;
    *o2 = (output >> 1) & 1;
    *o3 = (output >> 2) & 1;
    return 1;
}

int CCameraPortCapture::SetImageMode(int mode) {
    if (!RequireConnection()) return 0;
    std::uint8_t record[4];
    PutI32(record, 0, mode);
    return SimpleRequest(IOCTL_CAMERA_SET_IMAGE_MODE, record, sizeof record) ? 1 : 0;
}

int CCameraPortCapture::GetImageMode(int* mode) {
    return ReadValue(IOCTL_CAMERA_GET_IMAGE_MODE, mode) ? 1 : 0;
}

int CCameraPortCapture::GetMaxMemory(int* value) {
    return ReadValue(IOCTL_CAMERA_IMG_GET_MAX_MEMORY, value) ? 1 : 0;
}

int CCameraPortCapture::GetLastFrameNo(int* frameNo) {
    // -1: no frame is complete yet.
    return ReadValue(IOCTL_CAMERA_IMG_GET_LAST_FRAME, frameNo) && *frameNo != -1 ? 1 : 0;
}

}  // namespace devlib
