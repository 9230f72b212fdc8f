// Measurement control: the starts of an acquisition and of monitoring, the stop, the frame
// callbacks on the device library's worker and the stop timer.
//
// The frame-store lock is held by the callbacks only while they change a store or the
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
constexpr unsigned int kDisplayPauseMs = 100;    // monitoring shows at most ten frames a second
constexpr unsigned int kMonitorEndPauseMs = 200;
constexpr unsigned int kCallbackPauseMs = 1;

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
    CVornDevice* device = AppServices().Device();
    if (format == nullptr || area == nullptr || device == nullptr) return 0;
    if (m_acquiringSlot.load() != -1) return 0;
    *format = m_imageFormat;
    if (!device->QueryCameraConfig(format, area)) return 0;

    const int scanning = AppServices().GetScanningMode();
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
    if (m_slots[0].store == nullptr && m_slots[1].store == nullptr &&
        format->width == doc.width && format->height == doc.height &&
        format->sensorId == doc.sensorId && prepared == scanning)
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

int CVornAPLDoc::StartMeasurement(bool monitor) {
    CAppServices& app = AppServices();
    CVornDevice* device = app.Device();
    if (device == nullptr || m_acquiringSlot.load() != -1) return 0;

    // Asked here, on the user-interface thread: the callbacks keep the answers.
    const int useFrameTimeout = app.UseFrameTimeout();
    double periodUs = 0.0;
    if (useFrameTimeout) app.CalcLineRate(&periodUs, 1);

    int useType = 0;
    device->GetStorageLineUseType(&useType);
    int count = 0, multi = 0, number = 0;
    std::string mode1, mode2;
    auto readCount = [&]() -> int {
        return monitor ? device->GetAcquisitionCount(&count, 1)
                       : device->GetAcquisitionMode(&count, &multi, &number, mode1, mode2, 1);
    };
    if (!readCount()) count = 0;
    tagIMAGE_FORMAT_INFO format;
    tagMEAS_AREA_INFO area;
    if (!PrepareFrameFormat(&format, &area, count)) return 0;
    if (!readCount()) return 0;
    if (count <= 0) return 0;  // the query failed and has been reported

    const int scanning = app.GetScanningMode();
    const int dataMode = app.GetMonitorDataMode();
    const int maxLines = device->GetMaxStorageLines();
    const bool oneLine = area.bottom == area.top;
    const int noStorageBit = monitor ? 4 : 2;
    if (dataMode == 1 && scanning == 1 && count > 1 && maxLines > 0 && oneLine &&
        count > maxLines && (useType & noStorageBit) == 0) {
        const std::string text =
            FormatCount("The Line Number to exceed %d cannot be specified in the current "
                        "setting condition.",
                        maxLines) +
            "\n" + FormatCount("May I set the Line Number to %d?", maxLines);
        if (AppMessageBox(text, MB_OKCANCEL) != IDOK) return 0;
        count = maxLines;
        if (monitor) {
            if (!device->GetAcquisitionMode(&count, &multi, &number, mode1, mode2, 1)) return 0;
            count = maxLines;
            if (!device->SetAcquisitionMode(static_cast<unsigned int>(count), multi,
                                            static_cast<unsigned int>(number), mode1, mode2, 1))
                return 0;
            if (!device->SetAcquisitionCount(count, 1)) return 0;
        } else if (!device->SetAcquisitionMode(static_cast<unsigned int>(count), multi,
                                               static_cast<unsigned int>(number), mode1, mode2,
                                               1)) {
            return 0;
        }
        UpdateViews(0);
    }

    // Types whose lines form one image in area scanning.
    int frames = count;
    const int cameraType = device->GetCameraType();
    const int oldWidth = m_imageFormat.width;
    const int oldHeight = m_imageFormat.height;
    bool sizeChanged = false;
    if ((cameraType == 0x20009 || cameraType == 0x20010) && scanning == 2) {
        format.height = count;
        format.v2 = count;
        area.bottom = count - 1;
        frames = 1;
        SetImageSize(format.width, count);
        sizeChanged = true;
    }
    auto restoreSize = [&] {
        if (sizeChanged) SetImageSize(oldWidth, oldHeight);
    };

    // The record and the store. Sizes in 64 bits; the library takes ints.
    const long long pixelBytes = format.bytesPerPixel;
    const long long pixels =
        (static_cast<long long>(area.right) - area.left + 1) *
        (static_cast<long long>(area.bottom) - area.top + 1);
    const long long frameBytes = pixels * pixelBytes;
    if (pixelBytes <= 0 || pixels <= 0) {
        restoreSize();
        return 0;
    }
    auto insufficientMemory = [&] {
        AppMessageBox("Insufficient Memory ", MB_OK);
        restoreSize();
        return 0;
    };
    const long long blockBytes = frameBytes * (monitor ? 1 : frames);
    std::unique_ptr<tagMEAS_CALLBACK_INFO> record(new (std::nothrow) tagMEAS_CALLBACK_INFO);
    std::unique_ptr<CMeasureData> store;
    if (record && blockBytes <= INT_MAX)
        store.reset(new (std::nothrow) CMeasureData(static_cast<unsigned int>(pixelBytes),
                                                    static_cast<unsigned int>(frameBytes),
                                                    frames, monitor ? 1u : 0u));
    if (!record || !store || store->GetFrameBlock() == nullptr) return insufficientMemory();
    record->document = this;

    device->StopCamera(1);
    app.UpdateAveraging();

    store->m_averaging = app.GetAveragingFlag();
    store->m_statMode = scanning == 1 || cameraType == 0x20006 ? 2 : store->m_averaging ? 1 : 0;
    store->m_elementSize = static_cast<int>(pixelBytes);
    store->m_pixelCount = static_cast<unsigned int>(pixels);
    store->m_bits = format.bitsPerPixel;
    if (monitor) store->m_keepNewest = app.GetFactoryMode();

    // Transfer: frames of frameBytes, or storage lines in one transfer.
    long long transferBytes = frameBytes;
    int transferFrames = frames;
    bool storage = false;
    bool ok = true;
    auto useStorage = [&](int lines, long long bytes) {
        // A camera may answer more lines than asked for: a transfer never holds more lines
        // than the store takes (acquisition), and a ring slot is copied only as far as it
        // holds lines (monitoring).
        const int used = std::min(lines, frames);
        record->storageFlag = 1;
        record->frames = used;
        record->frameBytes = static_cast<unsigned int>(frameBytes);
        record->transferFrames = 1;
        record->transferBytes = static_cast<unsigned int>(std::min<long long>(
            static_cast<long long>(used) * frameBytes, UINT_MAX));
        transferBytes = bytes;
        transferFrames = 1;
        storage = true;
    };
    auto dropStorageLines = [&] {
        int lines = 0;
        ok = device->GetStorageLines(&lines, 1) != 0;
        if (ok && lines > 1) ok = device->SetStorageLines(1, 1) != 0;
    };
    if (!monitor) {
        if ((scanning == 1 && maxLines > 0 && frames > 1 && oneLine && (useType & 2) == 0) ||
            (cameraType == 0x20006 && frames > 1 && app.IsMultiLine())) {
            int lines = 0;
            ok = device->SetStorageLines(frames, 1) && device->GetStorageLines(&lines, 1);
            if (ok && lines > 1) {
                useStorage(lines, static_cast<long long>(std::min(lines, frames)) * frameBytes);
            } else if (ok) {
                transferFrames = std::max(lines, 1);  // the camera keeps no storage lines
            }
        } else if (cameraType == 0x20009 && count > 1 && app.IsMultiLine()) {
            int lines = 0;
            ok = device->SetStorageLines(count, 1) && device->GetStorageLines(&lines, 1);
        } else if (maxLines > 0 && (scanning == 2 || (scanning == 1 && frames == 1 && oneLine) ||
                                    (useType & 2) != 0)) {
            dropStorageLines();
        }
    } else {
        if (dataMode == 1 && scanning == 1 && maxLines > 0 && frames > 1 && oneLine &&
            (useType & 4) == 0) {
            int lines = 0;
            ok = device->SetStorageLines(frames, 1) && device->GetStorageLines(&lines, 1);
            if (ok && lines > 1) useStorage(lines, static_cast<long long>(lines) * frameBytes);
        } else if (maxLines > 0 &&
                   (scanning == 2 || (scanning == 1 && frames == 1 && oneLine) || dataMode == 0 ||
                    (useType & 4) != 0)) {
            dropStorageLines();
        }
    }
    if (!ok) {
        restoreSize();
        return 0;
    }
    if (transferBytes > INT_MAX) return insufficientMemory();

    // Monitoring: notification mode by the frame-rate restriction, monitoring kind, pulse flag.
    int notifyMode = 2;
    int pulseFlag = 0;
    bool continuous = false;
    const int kind = VornGetDeviceTypeID();
    if (monitor) {
        std::string trigger, polarity, terminal;
        int exposure = 0, lineTime = 0;
        const int triggerExposure =
            device->GetTriggerMode(trigger, &exposure, polarity, &lineTime, terminal, 0) ? exposure
                                                                                         : 0;
        device->SetMonitorExposure(triggerExposure);
        const tagRESTRICT_INFO& restrict = device->Restrictions();
        if (restrict.frameRateMode == 1 ||
            (restrict.frameRateMode == 2 && restrict.frameRateExposure != 0 &&
             triggerExposure < restrict.frameRateExposure))
            notifyMode = 0;
        continuous = (kind == CONNECT_PCI_SERIAL || kind == CONNECT_PCI_BOARD) && dataMode == 1 &&
                     !storage;
        if (kind == CONNECT_USB && app.GetFactoryMode()) {
            pulseFlag = 1;
            NotifyRate(2, 0);  // lamp off
        }
        m_monitorFrameCounter.store(0);
        m_monitorRequestedCount.store(static_cast<unsigned int>(frames));
    }

    // Slot, store, record and dark data are in place before the library's worker can call
    // back; the old store is kept aside until the start has succeeded.
    const int slot = m_shownSlot;
    const int measurement = static_cast<int>(m_measurementNumber.load() + 1);
    record->useStopTimer = useFrameTimeout && periodUs > 0.0 ? 1 : 0;
    record->framePeriodUs = periodUs;
    record->number = static_cast<unsigned int>(measurement);
    CMeasureData* newStore = store.release();
    tagMEAS_CALLBACK_INFO* context = record.release();
    tagVIEW_SLOT_INFO saved;
    {
        CFrameStoreGuard guard(m_frameStoreLock);
        tagVIEW_SLOT_INFO& s = m_slots[slot];
        saved = s;
        s.store = newStore;
        s.framePosition = newStore->m_averaging ? 0 : frames - 1;
        if (!(s.measureArea == area)) {
            s.measureArea = area;
            PlaceCursor(s, area, scanning == 1);
            if (!monitor) s.roi = area;
        }
        ApplyDarkToStore(slot);
        m_acquiringSlot.store(slot);
    }
    m_activeMeasurements.fetch_add(1);
    m_measurementNumber.store(static_cast<unsigned int>(measurement));
    if (context->useStopTimer) StartStopTimer();

    int started = 0;
    if (!monitor)
        started = device->StartAcquire(static_cast<int>(transferBytes), transferFrames,
                                       newStore->GetFrameBlock(), AcquireFrameCallback, context,
                                       2, 0);
    else if (continuous)
        started = device->StartContMonitor(static_cast<int>(transferBytes), 1,
                                           MonitorFrameCallback, context, notifyMode, pulseFlag);
    else
        started = device->StartSkipMonitor(static_cast<int>(transferBytes), MonitorFrameCallback,
                                           context, notifyMode, pulseFlag);
    if (!started) {
        m_stopTimer->Cancel();
        {
            CFrameStoreGuard guard(m_frameStoreLock);
            m_slots[slot] = saved;
            ApplyDarkToStore(slot);
            m_acquiringSlot.store(-1);
        }
        m_activeMeasurements.fetch_sub(1);
        delete newStore;
        delete context;
        restoreSize();
        return 0;
    }
    delete saved.store;

    NotifyMeasureState(monitor ? MEAS_STATE_MONITOR : MEAS_STATE_ACQUIRE);
    UpdateViews(HINT_ALL);

    if (monitor) {
        Clock().SleepMs(kCallbackPauseMs);
        device->StartCameraMonitor(1);
    } else if (kind == CONNECT_PCI_SERIAL || kind == CONNECT_PCI_BOARD) {
        int trigger = 0, through = 0, input = 0, output = 0, softStart = 0, pulse = 0;
        device->GetImgTriggerMode(&trigger, &through, &input, &output, &softStart, &pulse);
        if (trigger == 0) device->StartCameraAcquire(1);
        else device->StartCameraMonitor(1);
    } else {
        device->StartCameraAcquire(1);
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Stop and end

int CVornAPLDoc::StopMeasurement() {
    m_stopRequestNumber.store(m_measurementNumber.load());
    // Frames that still arrive before the end do not set the timer again.
    m_stopTimer->Disable();
    if (AppServices().UseFrameTimeout()) CancelStopTimer();
    if (m_acquiringSlot.load() != -1) {
        if (CVornDevice* device = AppServices().Device()) device->AbortMeasure();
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
            if (CVornDevice* device = AppServices().Device()) device->AbortMeasure();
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
        !m_stopTimerThread.Start([](void* doc) { return StopTimerThreadProc(doc); }, this, 0))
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

unsigned int StopTimerThreadProc(void* param) {
    auto* doc = static_cast<CVornAPLDoc*>(param);
    const std::shared_ptr<CStopTimer> timer = doc->m_stopTimer;
    CThread& thread = doc->m_stopTimerThread;
    while (!thread.ShouldStop(0)) {
        unsigned int number = 0;
        if (timer->Wait(&number, 20)) {
            doc->m_stopTimerArmed.store(0);
            AppServices().PostFrameMessage(WM_COMMAND, ID_MEASURE_STOP,
                                           static_cast<std::intptr_t>(number));
        }
    }
    thread.ResetStop();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Frame callbacks (device library worker)

namespace {

// IMG_NOTIFY_STATUS of both callbacks: the measured value to the frame and the System Gain
// dialog.
void ReportMeasuredValue(CVornAPLDoc& doc, const void* data) {
    if (data != nullptr) {
        const double value = *static_cast<const double*>(data);
        doc.NotifyRate(1, static_cast<const void*>(&value));
    }
    AppServices().SendSysGainMessage(WM_SYSGAIN_STATUS);
}

}  // namespace

int AcquireFrameCallback(int event, const void* data, void* user) {
    auto* record = static_cast<tagMEAS_CALLBACK_INFO*>(user);
    if (record == nullptr || record->document == nullptr) return 0;
    CVornAPLDoc* doc = record->document;
    plat::Clock& clock = doc->Clock();  // outlives the document
    CAppServices& app = AppServices();

    switch (event) {
    case IMG_NOTIFY_FRAME: {
        bool shown = false;
        if (data != nullptr) {
            CFrameStoreGuard guard(doc->m_frameStoreLock);
            const int slot = doc->m_acquiringSlot.load();
            CMeasureData* store = slot >= 0 ? doc->m_slots[slot].store : nullptr;
            if (store != nullptr) {
                doc->RearmStopTimer(*record, 0);
                const int mode = store->m_statMode;
                store->m_statMode = 0;  // statistics once for the whole callback
                const int count = record->storageFlag ? record->frames
                                                      : *static_cast<const int*>(data) + 1;
                const int limit = std::min(count, store->GetFrameCountCreated());
                for (int k = 0; k < limit; ++k) store->AddFrame(k, -1);
                store->m_statMode = mode;
                store->Accumulate();
                shown = slot == doc->m_shownSlot;
            }
        }
        if (shown) doc->UpdateViews(HINT_NEW_FRAMES);
        app.SendSysGainMessage(WM_SYSGAIN_FRAME);
        break;
    }
    case IMG_NOTIFY_STATUS:
        ReportMeasuredValue(*doc, data);
        break;
    case IMG_NOTIFY_END: {
        const int complete = data != nullptr && *static_cast<const int*>(data) == 1;
        doc->m_stopTimer->Cancel();  // an ended measurement's timer stops nothing
        CVornDevice* device = app.Device();
        if (device != nullptr) device->StopCamera(0);
        {
            CFrameStoreGuard guard(doc->m_frameStoreLock);
            doc->m_acquiringSlot.store(-1);
        }
        if (app.GetAcquireFlag() != 0 || app.GetFrameCounter() != 0)
            doc->NotifyMeasureState(complete ? MEAS_STATE_COMPLETED : MEAS_STATE_STOPPED);
        if (device != nullptr) device->AbortMeasure();
        app.ResumeTemperatureThread();
        app.SendSysGainMessage(WM_SYSGAIN_END);
        const unsigned int number = record->number;
        delete record;
        doc->MeasurementEnded();  // the document may go from here on
        if (app.GetAcquireFlag() == 0 && app.GetFrameCounter() == 0)
            app.PostFrameMessage(WM_MONITOR_AGAIN, 0, static_cast<std::intptr_t>(number));
        break;
    }
    case IMG_NOTIFY_PROGRESS:
        if (data != nullptr)
            doc->NotifyProgress(
                1, static_cast<int>(static_cast<unsigned int>(*static_cast<const int*>(data)) >>
                                    16));
        break;
    default:
        break;
    }
    clock.SleepMs(kCallbackPauseMs);
    return 0;
}

int MonitorFrameCallback(int event, const void* data, void* user) {
    auto* record = static_cast<tagMEAS_CALLBACK_INFO*>(user);
    if (record == nullptr || record->document == nullptr) return 0;
    CVornAPLDoc* doc = record->document;
    plat::Clock& clock = doc->Clock();
    CAppServices& app = AppServices();

    switch (event) {
    case IMG_NOTIFY_FRAME: {
        bool counted = false;
        bool shown = false;
        int averaging = 0;
        if (data != nullptr) {
            CFrameStoreGuard guard(doc->m_frameStoreLock);
            const int slot = doc->m_acquiringSlot.load();
            CMeasureData* store = slot >= 0 ? doc->m_slots[slot].store : nullptr;
            auto* block = store != nullptr ? static_cast<std::uint8_t*>(store->GetFrameBlock())
                                           : nullptr;
            if (block != nullptr) {
                doc->RearmStopTimer(*record, kDisplayPauseMs);
                const auto* source = static_cast<const std::uint8_t*>(data);
                const unsigned int bytes = store->GetFrameBytes();
                averaging = store->m_averaging;
                const int mode = store->m_statMode;
                if (!record->storageFlag) {
                    std::memcpy(block, source, bytes);
                    if (averaging == 1 && doc->m_monitorFrameCounter.load() + 1 <
                                              doc->m_monitorRequestedCount.load())
                        store->m_statMode = 0;
                    store->AddFrame(0, -1);
                    store->m_statMode = mode;
                } else {
                    // All lines of the transfer, then the statistics once.
                    const unsigned int lineBytes = std::min(bytes, record->frameBytes);
                    store->m_statMode = 0;
                    for (int k = 0; k < record->frames; ++k) {
                        std::memcpy(block,
                                    source + static_cast<std::size_t>(k) * record->frameBytes,
                                    lineBytes);
                        store->AddFrame(0, -1);
                    }
                    store->m_statMode = mode;
                    store->Accumulate();
                }
                counted = true;
                shown = slot == doc->m_shownSlot;
            }
        }
        if (counted && shown) {
            const unsigned int requested = doc->m_monitorRequestedCount.load();
            unsigned int counter = doc->m_monitorFrameCounter.load() + 1;
            if (counter > requested) counter -= requested;
            doc->m_monitorFrameCounter.store(counter);
            if (averaging) {
                if (counter == requested) doc->UpdateViews(HINT_NEW_FRAMES);
                doc->NotifyProgress(2, static_cast<int>(counter) - 1);
            } else {
                doc->NotifyProgress(2, static_cast<int>(counter) - 1);
                doc->UpdateViews(HINT_NEW_FRAMES);
            }
        }
        clock.SleepMs(kDisplayPauseMs);
        if (counted) doc->RearmStopTimer(*record, kCallbackPauseMs);  // its last pause to come
        if (app.GetAcquireFlag() == 1 &&
            app.IncrementFrameCounter() >= static_cast<int>(doc->m_monitorRequestedCount.load()))
            app.SendFrameMessage(WM_MEAS_STOP, 0, reinterpret_cast<std::intptr_t>(doc));
        break;
    }
    case IMG_NOTIFY_STATUS:
        ReportMeasuredValue(*doc, data);
        break;
    case IMG_NOTIFY_END: {
        clock.SleepMs(kMonitorEndPauseMs);
        doc->m_stopTimer->Cancel();
        if (CVornDevice* device = app.Device()) device->StopCamera(0);
        int averaging = 0;
        {
            CFrameStoreGuard guard(doc->m_frameStoreLock);
            const int slot = doc->m_acquiringSlot.load();
            if (slot >= 0 && doc->m_slots[slot].store != nullptr)
                averaging = doc->m_slots[slot].store->m_averaging;
        }
        if (averaging == 1) doc->UpdateViews(HINT_NEW_FRAMES);
        {
            CFrameStoreGuard guard(doc->m_frameStoreLock);
            doc->m_acquiringSlot.store(-1);
        }
        doc->NotifyMeasureState(MEAS_STATE_STOPPED);
        doc->NotifyRate(2, 0);
        delete record;
        app.SendSysGainMessage(WM_SYSGAIN_END);
        doc->MeasurementEnded();  // the document may go from here on
        break;
    }
    case IMG_NOTIFY_PULSE:
        if (data != nullptr) doc->NotifyRate(2, *static_cast<const int*>(data) == -1 ? 0 : 1);
        break;
    default:
        break;
    }
    clock.SleepMs(kCallbackPauseMs);
    return 0;
}
