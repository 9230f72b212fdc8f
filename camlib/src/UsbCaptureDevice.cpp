/*
 * Moves one frame at a time from the driver into memory, with a worker thread watching each
 * transfer. StartCapture arms the transfer, releases the worker and sends the measurement start if
 * none is in force. The worker sleeps on the completion and stop events, then ends the transfer,
 * reverses the lines if asked, and signals m_workerDone. Callers steer it through m_abort and
 * m_stopEvent and learn its state from m_captureBusy. A finished thread must be joined before the
 * next one is started.
 */
#include "UsbCaptureDevice.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <system_error>

#include <plat/process_clock.h>

#include "VornUSB.h"

namespace camlib {

namespace {

// Longest single sleep of the worker. A slice that runs out only leads to another look at m_abort.
constexpr std::uint32_t kWorkerSliceMs = 5000;
constexpr int kInfinite = -1;  // VornWait without limit

// Measurement start (command 13 with 2).
int SendMeasurementStart(CUsbCameraDevice& device, CameraCommandRecord& r) {
    r.b1 = 2;
    r.code = 13;
    return device.ExecuteCommand(&r);
}

}  // namespace

void ReverseFrameLines(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes,
                       std::size_t lineBytes, std::size_t height) {
    // Also covers a height of 0, which would make frameBytes 0 and the loop below endless.
    // ReverseLines keeps out a line length of 0 for the same reason.
    if (height <= 1) {
        std::memcpy(dst, src, bytes);
        return;
    }
    const std::size_t frameBytes = lineBytes * height;
    for (std::size_t frame = 0; frame < bytes; frame += frameBytes) {
        for (std::size_t j = 0; j < height; ++j) {
            const std::size_t to = frame + j * lineBytes;
            const std::size_t from = frame + (height - 1 - j) * lineBytes;
            if (to + lineBytes <= bytes && from + lineBytes <= bytes)
                std::memcpy(dst + to, src + from, lineBytes);
        }
    }
}

CUsbCaptureDevice::CUsbCaptureDevice()
    : m_workerDone(plat::CreateEvent(true, true)), m_stopEvent(plat::CreateEvent(false, false)) {}

// The worker is joined before the intermediate buffer is freed, because it may still be copying
// from it. The events go last, since the steps before may signal or wait on them.
CUsbCaptureDevice::~CUsbCaptureDevice() {
    if (IsOpen()) Stop();
    AbortAndJoinWorker();
    if (m_intermediate) plat::VirtualFree(m_intermediate);
    m_intermediate = nullptr;
    Uninitialize();
    if (m_stopEvent) plat::CloseHandle(m_stopEvent);
    if (m_workerDone) plat::CloseHandle(m_workerDone);
}

void CUsbCaptureDevice::AbortAndJoinWorker() {
    if (!m_worker.joinable()) return;
    if (m_captureBusy.load() != 0) {
        m_abort.store(1);
        plat::SetEvent(m_stopEvent);
    }
    m_worker.join();
}

int CUsbCaptureDevice::IsWorkerRunning() {
    if (!m_worker.joinable()) return 0;
    // A zero timeout makes this a poll. The event is set as the worker's last step, so the join
    // that follows is brief.
    if (plat::WaitForSingleObject(m_workerDone, 0) == plat::WAIT_OBJECT_0) {
        m_worker.join();  // an ended worker is forgotten here
        return 0;
    }
    return 1;
}

int CUsbCaptureDevice::Capture(void* buffer, int bytes) {
    return StartCapture(buffer, bytes, false);
}

int CUsbCaptureDevice::CaptureReverseX(void* buffer, int bytes) {
    return StartCapture(buffer, bytes, true);
}

int CUsbCaptureDevice::StartCapture(void* buffer, int bytes, bool reverse) {
    if (buffer == nullptr || bytes <= 0) return Fail(CAMERR_BAD_ARGUMENT);
    // IsWorkerRunning also joins a worker that has ended. Assigning a new thread to m_worker while
    // it is still joinable would terminate the program.
    if (IsWorkerRunning() || m_captureBusy.load() != 0) return Fail(CAMERR_BUSY);
    if (!plat::IsValid(m_stopEvent)) return Fail(CAMERR_RESOURCE);
    // Stop sets this event even when no capture runs. A leftover signal would end a reversed
    // capture before its frame arrived.
    plat::ResetEvent(m_stopEvent);
    const plat::Handle completion = plat::CreateEvent(false, false);
    if (!plat::IsValid(completion)) return Fail(CAMERR_RESOURCE);
    void* target = buffer;
    if (reverse) {
        if (!PrepareReverseBuffer(bytes, 1)) {
            plat::CloseHandle(completion);
            return Fail(CAMERR_BAD_ARGUMENT);
        }
        if (m_intermediate) target = m_intermediate;
    }
    if (!ArmTransfer(bytes, 1, completion, target)) {
        // The last error is left as it stands here instead of being replaced through Fail.
        plat::CloseHandle(completion);
        return 0;
    }
    // The worker is made held at a gate and let go once the state it reads is in place.
    std::promise<void> gate;
    std::shared_future<void> go = gate.get_future().share();
    try {
        plat::ResetEvent(m_workerDone);
        m_worker = std::thread([this, go, reverse] {
            go.wait();
            if (reverse) ReverseCaptureWorker(this);
            else CaptureWorker(this);
        });
    } catch (const std::system_error&) {
        plat::SetEvent(m_workerDone);
        // The transfer is ended before its completion event is closed, so the driver is not left
        // with a closed handle.
        EndTransfer();
        plat::CloseHandle(completion);
        return Fail(CAMERR_FAILED);
    }
    // From here on the completion event belongs to the worker, which closes it in FinishWorker.
    m_completionEvent = completion;
    m_buffer.store(buffer);
    m_abort.store(0);
    m_captureBusy.store(1);
    gate.set_value();
    SetLastError(CAMERR_NONE);
    if (m_measurementStarted.load() != 0) return 1;
    CameraCommandRecord r;
    if (SendMeasurementStart(*this, r)) {
        m_measurementStarted.store(1);
        return 1;
    }
    // A refused start: the worker ends the transfer, and the caller's buffer is free again only
    // once it has.
    m_abort.store(1);
    plat::SetEvent(m_stopEvent);
    m_worker.join();
    return Fail(CAMERR_FAILED);
}

bool CUsbCaptureDevice::WaitForTransfer(bool stopEnds) {
    const plat::Handle events[2] = {m_completionEvent, m_stopEvent};
    // The flag is tested before the first wait too, so an abort raised early is not missed.
    while (m_abort.load() == 0) {
        const std::uint32_t r =
            plat::WaitForMultipleObjectsClocked(2, events, false, kWorkerSliceMs);
        // For a plain capture the stop event is only a wake-up: the loop turns and m_abort
        // decides. That is why Stop sets the flag before the event.
        if (r == plat::WAIT_OBJECT_0 || (stopEnds && r == plat::WAIT_OBJECT_0 + 1)) {
            plat::ResetEvent(m_completionEvent);
            GetFrameIndex();
            return true;
        }
        std::this_thread::yield();
    }
    return false;
}

// The order matters. The transfer ends before the lines are read, and the busy flag falls before
// m_workerDone is set, so a caller woken by that event finds busy at 0.
void CUsbCaptureDevice::FinishWorker(bool reorder) {
    EndTransfer();
    if (reorder) ReverseLines();
    m_buffer.store(nullptr);
    plat::CloseHandle(m_completionEvent);
    m_completionEvent = 0;
    m_abort.store(0);
    m_captureBusy.store(0);
    plat::SetEvent(m_workerDone);
}

void CUsbCaptureDevice::CaptureWorker(CUsbCaptureDevice* device) {
    device->WaitForTransfer(false);
    device->FinishWorker(false);
}

void CUsbCaptureDevice::ReverseCaptureWorker(CUsbCaptureDevice* device) {
    const bool done = device->WaitForTransfer(true);
    device->FinishWorker(done);
}

int CUsbCaptureDevice::PrepareReverseBuffer(int bytes, int kind) {
    int bpp = 0, width = 0, height = 0;
    if (!GetBytesPerPixel(&bpp) || !GetImageSize(&width, &height)) return 0;
    // The buffer is kept between captures of the same byte count and replaced when the count
    // changes. No worker may be using it at this point.
    if (m_intermediate && bytes != m_bytes) {
        plat::VirtualFree(m_intermediate);
        m_intermediate = nullptr;
    }
    if (!m_intermediate) {
        const std::size_t frame = static_cast<std::size_t>(width) *
                                  static_cast<std::size_t>(height) * static_cast<std::size_t>(bpp);
        // Holds at least a whole frame: for 2068 x 70 at 2 bytes, a request of 287452 bytes still
        // allocates 289520.
        m_intermediate = plat::VirtualAlloc(std::max(static_cast<std::size_t>(bytes), frame),
                                            plat::BlockFill::Whole);
    }
    m_bytes = bytes;
    m_reorderKind = kind;
    m_width = width;
    m_height = height;
    m_bytesPerPixel = bpp;
    return 1;
}

void CUsbCaptureDevice::ReverseLines() {
    auto* dst = static_cast<std::uint8_t*>(m_buffer.load());
    if (!dst || m_bytes <= 0 || m_bytesPerPixel <= 0 || m_width <= 0 || m_height <= 0) return;
    if (!m_intermediate) return;
    ReverseFrameLines(dst, static_cast<const std::uint8_t*>(m_intermediate),
                      static_cast<std::size_t>(m_bytes),
                      static_cast<std::size_t>(m_bytesPerPixel) * static_cast<std::size_t>(m_width),
                      static_cast<std::size_t>(m_height));
}

// Returns 1 even when the time runs out, so a caller with a limit has to look at busy to learn
// whether the capture is over.
int CUsbCaptureDevice::Wait(int* busy, int milliseconds) {
    if (milliseconds < 0 && milliseconds != kInfinite) return Fail(CAMERR_BAD_ARGUMENT);
    if (m_worker.joinable()) {
        plat::WaitForSingleObjectClocked(
            m_workerDone,
            milliseconds == kInfinite ? plat::INFINITE : static_cast<std::uint32_t>(milliseconds));
    }
    if (busy != nullptr && milliseconds != kInfinite) *busy = m_captureBusy.load();
    return 1;
}

// Does not join the worker. The buffer may still be in use on return, until Wait reports busy as
// 0.
int CUsbCaptureDevice::Stop() {
    if (m_captureBusy.load() != 0) m_abort.store(1);
    plat::SetEvent(m_stopEvent);
    const int ok = SendMeasurementStop();
    if (!ok) return Fail(CAMERR_FAILED);
    return 1;
}

int CUsbCaptureDevice::Uninitialize() {
    // The handle is released only after a running worker has ended its transfer.
    if (IsOpen() && m_worker.joinable()) {
        if (m_captureBusy.load() != 0) m_abort.store(1);
        plat::SetEvent(m_stopEvent);
        m_worker.join();
    }
    return CUsbCameraDevice::Uninitialize();
}

}  // namespace camlib
