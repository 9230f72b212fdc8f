// The capture layer of the device object: one frame at a time transferred by the driver into
// the caller's memory (or into an intermediate buffer whose lines are then reversed into it),
// watched by one worker thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

#include "UsbCameraDevice.h"

namespace camlib {

// Copies `bytes` bytes of frames of `height` lines of `lineBytes` bytes from src to dst with the
// lines of each frame in reverse order (the last frame may be partial: only lines that lie
// wholly within `bytes` at both ends are copied). One line per frame is a plain copy.
void ReverseFrameLines(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes,
                       std::size_t lineBytes, std::size_t height);

class CUsbCaptureDevice : public CUsbCameraDevice {
public:
    CUsbCaptureDevice();
    ~CUsbCaptureDevice() override;

    int Capture(void* buffer, int bytes);
    int CaptureReverseX(void* buffer, int bytes);
    int Wait(int* busy, int milliseconds);
    int Stop();
    int Uninitialize() override;

    int IsWorkerRunning();
    int PrepareReverseBuffer(int bytes, int kind);
    void ReverseLines();

private:
    static void CaptureWorker(CUsbCaptureDevice* device);
    static void ReverseCaptureWorker(CUsbCaptureDevice* device);
    int StartCapture(void* buffer, int bytes, bool reverse);
    // Waits for the completion or the stop event until the transfer is over; true when a frame
    // (or, for the reverse form, the stop) ended it.
    bool WaitForTransfer(bool stopEnds);
    void FinishWorker(bool reorder);
    // Asks a running worker to end and waits until it has.
    void AbortAndJoinWorker();

    std::atomic<int> m_abort{0};
    std::atomic<void*> m_buffer{nullptr};
    plat::Handle m_completionEvent = 0;
    int m_reorderKind = 0;
    int m_width = 0;
    int m_height = 0;
    int m_bytesPerPixel = 0;
    int m_bytes = 0;
    void* m_intermediate = nullptr;
    std::thread m_worker;
    plat::Handle m_workerDone = 0;  // manual reset: set when the worker has ended
    plat::Handle m_stopEvent = 0;
};

}  // namespace camlib
