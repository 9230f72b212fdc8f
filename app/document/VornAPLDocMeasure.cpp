// Measurement control: the starts of an acquisition and of monitoring, the stop, the frame
// steps that the callbacks (FrameCallbacks.cpp) run on the device library's worker and the
// stop timer.
//
// The frame-store lock is held by the frame steps only while they change a store or the
// acquiring-slot state; every message to the frame, camera command and pause comes after it
// is released. What the callbacks need of the user-interface thread (whether the frame
// timeout is used, the frame period) is taken at the start and kept in the callback record.
#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "AppServices.h"
#include "MessageService.h"
#include "StringTable.h"
#include "UiThreadCall.h"
#include "VornAPLDoc.h"
#include "VornDevice.h"
#include "VornUSBDrv.h"
#include "plat/process_clock.h"

namespace {

constexpr unsigned int IDS_CANCEL_DATA = 40002;  // "Camera setting was changed and does ..."

std::string FormatCount(const char* format, int value) {
    char text[160];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Cursor of a new measure area: the middle, kept within the area; row `top` in line scanning.
void PlaceCursor(tagVIEW_SLOT_INFO& slot, const DocRect& area, bool lineMode) {
    slot.cursorX = std::clamp(area.left + (area.right - area.left + 1) / 2, area.left,
                              std::max(area.left, area.right));
    slot.cursorY = lineMode ? area.top
                            : std::clamp(area.top + (area.bottom - area.top + 1) / 2, area.top,
                                         std::max(area.top, area.bottom));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Format

int CVornAPLDoc::PrepareFrameFormat(tagIMAGE_FORMAT_INFO* format, tagMEAS_AREA_INFO* area,
                                    int lines) {
    CVornDevice* device = AppSettings().Device();
    if (format == nullptr || area == nullptr || device == nullptr) return 0;
    if (m_acquiringSlot.load() != -1) return 0;
    *format = m_imageFormat;
    if (!device->QueryCameraConfig(format, area)) return 0;

    const int scanning = AppSettings().GetScanningMode();
    int height = format->height;
    if (scanning == 2 && format->measureMode == 1 && height == 1 &&
        m_preparedScanningMode == scanning)
        height = lines;  // a line camera builds an image of N lines
    const int prepared = m_preparedScanningMode;
    m_preparedScanningMode = scanning;

    const tagIMAGE_FORMAT_INFO& doc = m_imageFormat;
    if (format->measureMode == doc.measureMode && format->width == doc.width &&
        format->bitsPerPixel == doc.bitsPerPixel && format->bytesPerPixel == doc.bytesPerPixel &&
        format->sensorId == doc.sensorId && height == doc.height && prepared == scanning)
        return 1;
    if (m_slots[0].store == nullptr && m_slots[1].store == nullptr && format->width == doc.width &&
        format->height == doc.height && format->sensorId == doc.sensorId && prepared == scanning)
        return 1;
    if (format->measureMode != 1 && scanning != 2 &&
        AppMessageBox(vornres::LoadString(IDS_CANCEL_DATA), MB_OKCANCEL) != IDOK) {
        m_preparedScanningMode = prepared;  // nothing changed
        return 0;
    }

    m_imageFormat = *format;
    ResetSlots(*area, scanning == 1 ? 1 : 0);
    if (scanning == 2 && format->height == 1) {
        CFrameStoreGuard guard(m_frameStoreLock);
        for (tagVIEW_SLOT_INFO& slot : m_slots) slot.roi.bottom = lines - 1;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Starts

int CVornAPLDoc::StartAcquisition() { return StartMeasurement(false); }

int CVornAPLDoc::StartMonitor() { return StartMeasurement(true); }

// What one start finds out and decides, step by step.
struct CVornAPLDoc::StartPlan {
    bool monitor = false;
    CVornDevice* device = nullptr;
    // Asked on the user-interface thread: the callbacks keep the answers.
    int useFrameTimeout = 0;
    double periodUs = 0.0;
    // The camera's acquisition count and mode, and its storage-line use type.
    int useType = 0;
    int count = 0, multi = 0, number = 0;
    std::string mode1, mode2;
    tagIMAGE_FORMAT_INFO format;
    tagMEAS_AREA_INFO area;
    int scanning = 0;
    int dataMode = 0;
    int maxLines = 0;
    bool oneLine = false;
    int cameraType = 0;
    // Frames of the store; the image size to restore when a start that changed it fails.
    int frames = 0;
    bool sizeChanged = false;
    int oldWidth = 0, oldHeight = 0;
    // Sizes in 64 bits; the library takes ints.
    long long pixelBytes = 0;
    long long pixels = 0;
    long long frameBytes = 0;
    // The transfer: frames of frameBytes, or storage lines in one transfer.
    long long transferBytes = 0;
    int transferFrames = 0;
    bool storage = false;
    // Monitoring: notification mode, pulse flag and the monitoring kind.
    int kind = 0;
    int notifyMode = 2;
    int pulseFlag = 0;
    bool continuous = false;
    int slot = 0;

    int ReadCount() {
        return monitor ? device->GetAcquisitionCount(&count, 1)
                       : device->GetAcquisitionMode(&count, &multi, &number, mode1, mode2, 1);
    }
};

int CVornAPLDoc::StartMeasurement(bool monitor) {
    CAppSettings& settings = AppSettings();
    CMeasureBarState& bars = MeasureBarState();
    StartPlan plan;
    plan.monitor = monitor;
    plan.device = settings.Device();
    if (plan.device == nullptr || m_acquiringSlot.load() != -1) return 0;
    plan.useFrameTimeout = bars.UseFrameTimeout();
    if (plan.useFrameTimeout) bars.CalcLineRate(&plan.periodUs, 1);

    if (!ReadFrameFormat(plan) || !ConfirmLineCount(plan)) return 0;
    FormImageFromLines(plan);
    const auto fail = [&] {
        RestoreImageSize(plan);
        return 0;
    };
    const auto insufficientMemory = [&] {
        AppMessageBox("Insufficient Memory ", MB_OK);
        return fail();
    };

    // The record and the store, owned here until the library has accepted the start.
    plan.pixelBytes = plan.format.bytesPerPixel;
    plan.pixels = (static_cast<long long>(plan.area.right) - plan.area.left + 1) *
                  (static_cast<long long>(plan.area.bottom) - plan.area.top + 1);
    plan.frameBytes = plan.pixels * plan.pixelBytes;
    if (plan.pixelBytes <= 0 || plan.pixels <= 0) return fail();
    const long long blockBytes = plan.frameBytes * (monitor ? 1 : plan.frames);
    std::unique_ptr<tagMEAS_CALLBACK_INFO> record(new (std::nothrow) tagMEAS_CALLBACK_INFO);
    std::unique_ptr<CMeasureData> store;
    if (record && blockBytes <= INT_MAX)
        store.reset(new (std::nothrow) CMeasureData(
            static_cast<unsigned int>(plan.pixelBytes), static_cast<unsigned int>(plan.frameBytes),
            plan.frames, monitor ? 1u : 0u, plat::BlockFill::Whole));
    if (!record || !store || store->GetFrameBlock() == nullptr) return insufficientMemory();
    record->document = this;

    plan.device->StopCamera(1);
    bars.UpdateAveraging();
    store->SetAveraging(settings.GetAveragingFlag());
    store->SetStatMode(plan.scanning == 1 || MeasuresFrameSequences(plan.cameraType) ? 2
                       : store->GetAveraging()                                       ? 1
                                                                                     : 0);
    store->SetElementSize(static_cast<int>(plan.pixelBytes));
    store->SetPixelCount(static_cast<unsigned int>(plan.pixels));
    store->SetBits(plan.format.bitsPerPixel);
    if (monitor) store->SetKeepNewest(settings.GetFactoryMode());

    if (!PlanTransfer(plan, *record)) return fail();
    if (plan.transferBytes > INT_MAX) return insufficientMemory();
    PlanMonitoring(plan);

    // Slot, store, record and dark data are in place before the library's worker can call
    // back; the old store is kept aside until the start has succeeded.
    const tagVIEW_SLOT_INFO saved = InstallStore(plan, store.get());
    const unsigned int measurement = m_measurementNumber.load() + 1;
    record->useStopTimer = plan.useFrameTimeout && plan.periodUs > 0.0 ? 1 : 0;
    record->framePeriodUs = plan.periodUs;
    record->number = measurement;
    m_activeMeasurements.fetch_add(1);
    m_measurementNumber.store(measurement);
    if (record->useStopTimer) StartStopTimer();
    if (!StartInLibrary(plan, *store, record.get())) {
        m_stopTimer->Cancel();
        RestoreSlot(plan, saved);
        m_activeMeasurements.fetch_sub(1);
        return fail();
    }
    // The library owns the record until its end event, the slot the store.
    record.release();
    store.release();
    delete saved.store;

    NotifyMeasureState(monitor ? MEAS_STATE_MONITOR : MEAS_STATE_ACQUIRE);
    UpdateViews(HINT_ALL);
    StartCamera(plan);
    return 1;
}

int CVornAPLDoc::ReadFrameFormat(StartPlan& plan) {
    CAppSettings& settings = AppSettings();
    plan.device->GetStorageLineUseType(&plan.useType);
    if (!plan.ReadCount()) plan.count = 0;
    if (!PrepareFrameFormat(&plan.format, &plan.area, plan.count)) return 0;
    if (!plan.ReadCount()) return 0;
    if (plan.count <= 0) return 0;  // the query failed and has been reported
    plan.scanning = settings.GetScanningMode();
    plan.dataMode = settings.GetMonitorDataMode();
    plan.maxLines = plan.device->GetMaxStorageLines();
    plan.oneLine = plan.area.bottom == plan.area.top;
    return 1;
}

// More lines than the camera stores cannot be asked for with continuous line data: the user
// may take the camera's maximum instead.
int CVornAPLDoc::ConfirmLineCount(StartPlan& plan) {
    const int noStorageBit = plan.monitor ? 4 : 2;
    const int maxLines = plan.maxLines;
    if (!(plan.dataMode == 1 && plan.scanning == 1 && plan.count > 1 && maxLines > 0 &&
          plan.oneLine && plan.count > maxLines && (plan.useType & noStorageBit) == 0))
        return 1;
    const std::string text = FormatCount(
                                 "The Line Number to exceed %d cannot be specified in the current "
                                 "setting condition.",
                                 maxLines) +
                             "\n" + FormatCount("May I set the Line Number to %d?", maxLines);
    if (AppMessageBox(text, MB_OKCANCEL) != IDOK) return 0;
    CVornDevice* device = plan.device;
    plan.count = maxLines;
    if (plan.monitor) {
        if (!device->GetAcquisitionMode(&plan.count, &plan.multi, &plan.number, plan.mode1,
                                        plan.mode2, 1))
            return 0;
        plan.count = maxLines;
    }
    if (!device->SetAcquisitionMode(static_cast<unsigned int>(plan.count), plan.multi,
                                    static_cast<unsigned int>(plan.number), plan.mode1, plan.mode2,
                                    1))
        return 0;
    if (plan.monitor && !device->SetAcquisitionCount(plan.count, 1)) return 0;
    UpdateViews(0);
    return 1;
}

// Types whose lines form one image in area scanning: one frame of count lines.
void CVornAPLDoc::FormImageFromLines(StartPlan& plan) {
    plan.frames = plan.count;
    plan.cameraType = plan.device->GetCameraType();
    plan.oldWidth = m_imageFormat.width;
    plan.oldHeight = m_imageFormat.height;
    if (IsInGaAsLineType(plan.cameraType) && plan.scanning == 2) {
        plan.format.height = plan.count;
        plan.format.v2 = plan.count;
        plan.area.bottom = plan.count - 1;
        plan.frames = 1;
        SetImageSize(plan.format.width, plan.count);
        plan.sizeChanged = true;
    }
}

void CVornAPLDoc::RestoreImageSize(const StartPlan& plan) {
    if (plan.sizeChanged) SetImageSize(plan.oldWidth, plan.oldHeight);
}

// The transfer: frames of the frame size, or the camera's storage lines in one transfer (the
// record then describes the lines). 0 when a device call fails.
int CVornAPLDoc::PlanTransfer(StartPlan& plan, tagMEAS_CALLBACK_INFO& record) const {
    CMeasureBarState& bars = MeasureBarState();
    CVornDevice* device = plan.device;
    const int frames = plan.frames;
    const int scanning = plan.scanning;
    const int useType = plan.useType;
    plan.transferBytes = plan.frameBytes;
    plan.transferFrames = frames;
    auto useStorage = [&](int lines, long long bytes) {
        // A camera may answer more lines than asked for: a transfer never holds more lines
        // than the store takes (acquisition), and a ring slot is copied only as far as it
        // holds lines (monitoring).
        const int used = std::min(lines, frames);
        record.storageFlag = 1;
        record.frames = used;
        record.frameBytes = static_cast<unsigned int>(plan.frameBytes);
        record.transferFrames = 1;
        record.transferBytes = static_cast<unsigned int>(
            std::min<long long>(static_cast<long long>(used) * plan.frameBytes, UINT_MAX));
        plan.transferBytes = bytes;
        plan.transferFrames = 1;
        plan.storage = true;
    };
    auto dropStorageLines = [&] {
        int lines = 0;
        if (!device->GetStorageLines(&lines, 1)) return false;
        return lines <= 1 || device->SetStorageLines(1, 1) != 0;
    };
    const bool oneLine = plan.oneLine;
    const int maxLines = plan.maxLines;
    if (!plan.monitor) {
        if ((scanning == 1 && maxLines > 0 && frames > 1 && oneLine && (useType & 2) == 0) ||
            (MeasuresFrameSequences(plan.cameraType) && frames > 1 && bars.IsMultiLine())) {
            int lines = 0;
            if (!device->SetStorageLines(frames, 1) || !device->GetStorageLines(&lines, 1))
                return 0;
            if (lines > 1)
                useStorage(lines,
                           static_cast<long long>(std::min(lines, frames)) * plan.frameBytes);
            else plan.transferFrames = std::max(lines, 1);  // the camera keeps no storage lines
        } else if (HasLineStorageCount(plan.cameraType) && plan.count > 1 && bars.IsMultiLine()) {
            int lines = 0;
            if (!device->SetStorageLines(plan.count, 1) || !device->GetStorageLines(&lines, 1))
                return 0;
        } else if (maxLines > 0 && (scanning == 2 || (scanning == 1 && frames == 1 && oneLine) ||
                                    (useType & 2) != 0)) {
            if (!dropStorageLines()) return 0;
        }
    } else {
        if (plan.dataMode == 1 && scanning == 1 && maxLines > 0 && frames > 1 && oneLine &&
            (useType & 4) == 0) {
            int lines = 0;
            if (!device->SetStorageLines(frames, 1) || !device->GetStorageLines(&lines, 1))
                return 0;
            if (lines > 1) useStorage(lines, static_cast<long long>(lines) * plan.frameBytes);
        } else if (maxLines > 0 && (scanning == 2 || (scanning == 1 && frames == 1 && oneLine) ||
                                    plan.dataMode == 0 || (useType & 4) != 0)) {
            if (!dropStorageLines()) return 0;
        }
    }
    return 1;
}

// Monitoring: the notification mode by the frame-rate restriction, the monitoring kind and the
// pulse flag; the monitor frame counter starts again.
void CVornAPLDoc::PlanMonitoring(StartPlan& plan) {
    CAppSettings& settings = AppSettings();
    plan.kind = VornGetDeviceTypeID();
    if (!plan.monitor) return;
    CVornDevice* device = plan.device;
    std::string trigger, polarity, terminal;
    int exposure = 0, lineTime = 0;
    const int triggerExposure =
        device->GetTriggerMode(trigger, &exposure, polarity, &lineTime, terminal, 0) ? exposure : 0;
    device->SetMonitorExposure(triggerExposure);
    const tagRESTRICT_INFO restrict = device->Restrictions();
    if (restrict.frameRateMode == 1 ||
        (restrict.frameRateMode == 2 && restrict.frameRateExposure != 0 &&
         triggerExposure < restrict.frameRateExposure))
        plan.notifyMode = 0;
    plan.continuous = (plan.kind == CONNECT_PCI_SERIAL || plan.kind == CONNECT_PCI_BOARD) &&
                      plan.dataMode == 1 && !plan.storage;
    if (plan.kind == CONNECT_USB && settings.GetFactoryMode()) {
        plan.pulseFlag = 1;
        NotifyRate(2, 0);  // lamp off
    }
    m_monitorFrameCounter.store(0);
    m_monitorRequestedCount.store(static_cast<unsigned int>(plan.frames));
}

// The shown slot takes the new store (and, for a new area, the area, cursor and ROI) and becomes
// the acquiring slot; returns the slot as it was.
tagVIEW_SLOT_INFO CVornAPLDoc::InstallStore(StartPlan& plan, CMeasureData* store) {
    CFrameStoreGuard guard(m_frameStoreLock);
    const int slot = m_shownSlot;
    plan.slot = slot;
    tagVIEW_SLOT_INFO& s = m_slots[slot];
    const tagVIEW_SLOT_INFO saved = s;
    s.store = store;
    s.framePosition = store->GetAveraging() ? 0 : plan.frames - 1;
    if (!(s.measureArea == plan.area)) {
        s.measureArea = plan.area;
        PlaceCursor(s, plan.area, plan.scanning == 1);
        if (!plan.monitor) s.roi = plan.area;
    }
    ApplyDarkToStore(slot);
    m_acquiringSlot.store(slot);
    return saved;
}

void CVornAPLDoc::RestoreSlot(const StartPlan& plan, const tagVIEW_SLOT_INFO& saved) {
    CFrameStoreGuard guard(m_frameStoreLock);
    m_slots[plan.slot] = saved;
    ApplyDarkToStore(plan.slot);
    m_acquiringSlot.store(-1);
}

int CVornAPLDoc::StartInLibrary(const StartPlan& plan, CMeasureData& store,
                                tagMEAS_CALLBACK_INFO* record) {
    const int bytes = static_cast<int>(plan.transferBytes);
    if (!plan.monitor)
        return plan.device->StartAcquire(bytes, plan.transferFrames, store.GetFrameBlock(),
                                         AcquireFrameCallback, record, 2, 0);
    if (plan.continuous)
        return plan.device->StartContMonitor(bytes, 1, MonitorFrameCallback, record,
                                             plan.notifyMode, plan.pulseFlag);
    return plan.device->StartSkipMonitor(bytes, MonitorFrameCallback, record, plan.notifyMode,
                                         plan.pulseFlag);
}

// The camera starts: monitoring always as a monitor; an acquisition through a PCI board by the
// board's trigger mode.
void CVornAPLDoc::StartCamera(const StartPlan& plan) {
    CVornDevice* device = plan.device;
    if (plan.monitor) {
        Clock().SleepMs(kCallbackPauseMs);
        device->StartCameraMonitor(1);
    } else if (plan.kind == CONNECT_PCI_SERIAL || plan.kind == CONNECT_PCI_BOARD) {
        int trigger = 0, through = 0, input = 0, output = 0, softStart = 0, pulse = 0;
        device->GetImgTriggerMode(&trigger, &through, &input, &output, &softStart, &pulse);
        if (trigger == 0) device->StartCameraAcquire(1);
        else device->StartCameraMonitor(1);
    } else {
        device->StartCameraAcquire(1);
    }
}

// ---------------------------------------------------------------------------------------------
// Stop and end

int CVornAPLDoc::StopMeasurement() {
    m_stopRequestNumber.store(m_measurementNumber.load());
    // Frames that still arrive before the end do not set the timer again.
    m_stopTimer->Disable();
    if (MeasureBarState().UseFrameTimeout()) CancelStopTimer();
    if (m_acquiringSlot.load() != -1) {
        if (CVornDevice* device = AppSettings().Device()) device->AbortMeasure();
    }
    return 1;
}

int CVornAPLDoc::IsCurrentMeasurement(unsigned int number) const {
    return number != 0 && number == m_measurementNumber.load() ? 1 : 0;
}

int CVornAPLDoc::WasStopRequestedSince(unsigned int number) const {
    return number != 0 && m_stopRequestNumber.load() >= number ? 1 : 0;
}

void CVornAPLDoc::AbortMeasurementAndWait() {
    CancelStopTimer();
    if (m_activeMeasurements.load() <= 0) return;
    m_stopRequestNumber.store(m_measurementNumber.load());
    const bool pump = QCoreApplication::instance() != nullptr && IsUiThread();
    auto lastAbort = std::chrono::steady_clock::time_point();
    while (m_activeMeasurements.load() > 0) {
        // Asked again now and then: an abort made before the library's worker began is lost.
        const auto now = std::chrono::steady_clock::now();
        if (now - lastAbort > std::chrono::milliseconds(20)) {
            if (CVornDevice* device = AppSettings().Device()) device->AbortMeasure();
            lastAbort = now;
        }
        if (pump) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void CVornAPLDoc::SetClock(plat::Clock* clock) {
    m_clock.store(clock);
    m_stopTimer->SetClock(clock);
}

plat::Clock& CVornAPLDoc::Clock() const {
    plat::Clock* clock = m_clock.load();
    return clock != nullptr ? *clock : plat::ProcessClock();
}

// ---------------------------------------------------------------------------------------------
// Stop timer

void CVornAPLDoc::StartStopTimer() {
    m_stopTimer->Reopen();
    m_stopTimer->Cancel();
    m_stopTimer->Enable();
    if (m_stopTimerThread.IsIdle() &&
        !m_stopTimerThread.Start(
            [](void* doc) { return static_cast<CVornAPLDoc*>(doc)->RunStopTimer(); }, this, 0))
        return;
    m_stopTimerArmed.store(1);
}

void CVornAPLDoc::CancelStopTimer() {
    if (m_cancellingTimer.exchange(true)) return;  // re-entered from the wait's events
    m_stopTimer->Cancel();
    m_stopTimerArmed.store(0);
    if (!m_stopTimerThread.IsIdle()) {
        m_stopTimer->Close();  // wakes the thread at once
        m_stopTimerThread.Stop(0xFFFFFFFFu);
        Clock().SleepMs(100);
        m_stopTimer->Reopen();
    }
    m_cancellingTimer.store(false);
}

void CVornAPLDoc::RearmStopTimer(const tagMEAS_CALLBACK_INFO& record, unsigned int pauseMs) {
    if (!record.useStopTimer) return;
    // 20 frame periods in 100 ns units, as the timer is set; the callback's own pause does not
    // count as frames missing.
    const std::int64_t due = static_cast<std::int64_t>(record.framePeriodUs * 100.0) * 2 +
                             static_cast<std::int64_t>(pauseMs) * 10000;
    m_stopTimer->Set(due, record.number);
    m_stopTimerArmed.store(1);
}

unsigned int CVornAPLDoc::RunStopTimer() {
    const std::shared_ptr<CStopTimer> timer = m_stopTimer;
    CThread& thread = m_stopTimerThread;
    while (!thread.ShouldStop(0)) {
        unsigned int number = 0;
        if (timer->Wait(&number, 20)) {
            m_stopTimerArmed.store(0);
            FrameMessenger().PostFrameMessage(WM_COMMAND, ID_MEASURE_STOP,
                                              static_cast<std::intptr_t>(number));
        }
    }
    thread.ResetStop();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Frame hand-over: the steps of the frame callbacks, on the device library's worker

IFrameSteps::StoredFrames CVornAPLDoc::StoreAcquiredFrames(const tagMEAS_CALLBACK_INFO& record,
                                                           int count) {
    StoredFrames result;
    CFrameStoreGuard guard(m_frameStoreLock);
    const int slot = m_acquiringSlot.load();
    CMeasureData* store = slot >= 0 ? m_slots[slot].store : nullptr;
    if (store == nullptr) return result;
    RearmStopTimer(record, 0);
    const int limit = std::min(count, store->GetFrameCountCreated());
    // Statistics once for the whole callback.
    for (int k = 0; k < limit; ++k) store->AddFrame(k, -1, CMeasureData::Stats::Later);
    store->Accumulate();
    result.stored = true;
    result.shown = slot == m_shownSlot;
    result.averaging = store->GetAveraging();
    return result;
}

IFrameSteps::StoredFrames CVornAPLDoc::StoreMonitorFrame(const tagMEAS_CALLBACK_INFO& record,
                                                         const std::uint8_t* frame) {
    StoredFrames result;
    CFrameStoreGuard guard(m_frameStoreLock);
    const int slot = m_acquiringSlot.load();
    CMeasureData* store = slot >= 0 ? m_slots[slot].store : nullptr;
    if (store == nullptr || store->GetFrameBlock() == nullptr) return result;
    RearmStopTimer(record, kDisplayPauseMs);
    // Monitoring's store is in copy mode: each frame is copied from the ring straight into its
    // window entry. A store in pointer mode takes it through its block (entries point there).
    const unsigned int bytes = store->GetFrameBytes();
    const auto add = [store, bytes](const std::uint8_t* source, unsigned int length,
                                    CMeasureData::Stats stats) {
        if (store->GetCopyCount() > 0) return store->AddFrameCopy(source, length, stats);
        auto* block = static_cast<std::uint8_t*>(store->GetFrameBlock());
        std::memcpy(block, source, length);
        std::memset(block + length, 0, bytes - length);
        return store->AddFrame(0, -1, stats);
    };
    if (!record.storageFlag) {
        // Averaging: the statistics only with the last frame of the requested count.
        const bool later = store->GetAveraging() == 1 &&
                           m_monitorFrameCounter.load() + 1 < m_monitorRequestedCount.load();
        add(frame, bytes, later ? CMeasureData::Stats::Later : CMeasureData::Stats::Now);
    } else {
        // All lines of the transfer, then the statistics once.
        const unsigned int lineBytes = std::min(bytes, record.frameBytes);
        for (int k = 0; k < record.frames; ++k)
            add(frame + static_cast<std::size_t>(k) * record.frameBytes, lineBytes,
                CMeasureData::Stats::Later);
        store->Accumulate();
    }
    result.stored = true;
    result.shown = slot == m_shownSlot;
    result.averaging = store->GetAveraging();
    return result;
}

void CVornAPLDoc::CountMonitorFrame(int averaging) {
    const unsigned int requested = m_monitorRequestedCount.load();
    unsigned int counter = m_monitorFrameCounter.load() + 1;
    if (counter > requested) counter -= requested;
    m_monitorFrameCounter.store(counter);
    if (averaging) {
        if (counter == requested) UpdateViews(HINT_NEW_FRAMES);
        NotifyProgress(2, static_cast<int>(counter) - 1);
    } else {
        NotifyProgress(2, static_cast<int>(counter) - 1);
        UpdateViews(HINT_NEW_FRAMES);
    }
}

int CVornAPLDoc::AcquiringAveraging() {
    CFrameStoreGuard guard(m_frameStoreLock);
    const int slot = m_acquiringSlot.load();
    const CMeasureData* store = slot >= 0 ? m_slots[slot].store : nullptr;
    return store != nullptr ? store->GetAveraging() : 0;
}

void CVornAPLDoc::EndAcquiring() {
    CFrameStoreGuard guard(m_frameStoreLock);
    m_acquiringSlot.store(-1);
}

void CVornAPLDoc::DisarmStopTimer() { m_stopTimer->Cancel(); }
