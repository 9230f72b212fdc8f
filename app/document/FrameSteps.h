// IFrameSteps: what the frame callbacks of an acquisition and of monitoring ask of their
// document, and the callbacks themselves (FrameCallbacks.cpp). The document implements it; the
// callbacks know nothing else of the document, so that a test can run them against a fake.
//
// Threads: every step is called on the device library's worker, inside a callback. The store
// steps (StoreAcquiredFrames, StoreMonitorFrame, AcquiringAveraging, EndAcquiring) take the
// document's frame-store lock themselves; the others take no lock of the document. The notify
// steps send synchronous frame messages, so they are never called while a lock is held.
#pragma once

#include <cstdint>

namespace plat {
class Clock;
}

class IFrameSteps;

// The context of one measurement, handed to the device library as the frame callback's user
// value: created by the start, freed by the callback's IMG_NOTIFY_END.
struct tagMEAS_CALLBACK_INFO {
    IFrameSteps* document = nullptr;
    int storageFlag = 0;             // 1: one transfer holds several lines (storage lines)
    int frames = 0;                  // lines of one transfer (storage flag 1)
    unsigned int frameBytes = 0;     // bytes of one line (frame) of the store
    int transferFrames = 0;          // 1 with the storage flag
    unsigned int transferBytes = 0;  // bytes of one transfer with the storage flag
    // Taken on the user-interface thread at the start, so that the worker asks nothing of it.
    int useStopTimer = 0;  // the frame timeout is used and the frame period is known
    double framePeriodUs = 0.0;
    unsigned int number = 0;  // the measurement number
};

// Pauses of the callbacks, on the document's clock.
constexpr unsigned int kDisplayPauseMs = 100;  // monitoring shows at most ten frames a second
constexpr unsigned int kMonitorEndPauseMs = 200;
constexpr unsigned int kCallbackPauseMs = 1;

class IFrameSteps {
public:
    struct StoredFrames {
        bool stored = false;  // the acquiring slot's store took the frames
        bool shown = false;   // that slot is the shown one
        int averaging = 0;    // the store's averaging flag
    };

    // The clock of the callbacks' pauses; it outlives the document.
    virtual plat::Clock& Clock() const = 0;
    // Acquisition: frames 0..count-1 of the store's block join its window in order (no more
    // than it holds), the statistics once; the stop timer is re-armed. Without an acquiring
    // slot (an ended or replaced measurement) nothing is stored.
    virtual StoredFrames StoreAcquiredFrames(const tagMEAS_CALLBACK_INFO& record, int count) = 0;
    // Monitoring: the newest frame in the library's ring, or with storage lines every line of
    // the transfer, is added to the store; the stop timer is re-armed.
    virtual StoredFrames StoreMonitorFrame(const tagMEAS_CALLBACK_INFO& record,
                                           const std::uint8_t* frame) = 0;
    // Counts a stored monitoring frame of the shown slot and hands it on: progress and the
    // views' update (with averaging, the update only when the requested count is reached).
    virtual void CountMonitorFrame(int averaging) = 0;
    // The averaging flag of the acquiring slot's store (0 without one).
    virtual int AcquiringAveraging() = 0;
    // At a measurement's end: no slot is being acquired any more.
    virtual void EndAcquiring() = 0;
    // At a measurement's end: its timer stops nothing more.
    virtual void DisarmStopTimer() = 0;
    // Re-arms the stop timer for a callback's record (pauseMs added to the 20 periods).
    virtual void RearmStopTimer(const tagMEAS_CALLBACK_INFO& record, unsigned int pauseMs) = 0;
    // The end of a measurement's last callback: no document access after it.
    virtual void MeasurementEnded() = 0;
    // The monitoring count that ends a monitoring acquisition.
    virtual unsigned int GetMonitorRequestedCount() const = 0;

    // The frame messages (WM_MEAS_UPDATE, WM_MEAS_STATE, WM_MEAS_RATE, WM_MEAS_PROGRESS).
    virtual int UpdateViews(std::uint32_t hints) = 0;
    virtual int NotifyMeasureState(int state) = 0;
    virtual int NotifyRate(int kind, const void* value) = 0;
    virtual int NotifyRate(int kind, int lampState) = 0;
    virtual int NotifyProgress(int kind, int frameIndex) = 0;

    virtual ~IFrameSteps() = default;
};

// The frame callbacks of an acquisition and of monitoring (ImgNotifyCallback): the user value
// is the measurement's tagMEAS_CALLBACK_INFO.
int AcquireFrameCallback(int event, const void* data, void* user);
int MonitorFrameCallback(int event, const void* data, void* user);
