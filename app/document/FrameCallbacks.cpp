// The frame callbacks of an acquisition and of monitoring, on the device library's worker.
// They reach the document only through its frame steps (IFrameSteps) and the application's
// services; every message to the frame, camera command and pause comes after a store step has
// released the frame-store lock.
#include <cstdint>

#include "AppServices.h"
#include "FrameSteps.h"
#include "MeasureMessages.h"
#include "VornDevice.h"
#include "VornUSBDrv.h"
#include "plat/win.h"

namespace {

// IMG_NOTIFY_STATUS of both callbacks: the measured value to the frame and the System Gain
// dialog.
void ReportMeasuredValue(IFrameSteps& doc, const void* data) {
    if (data != nullptr) {
        // The address of this local is passed on, which holds because the frame message is
        // synchronous: the receiver is done with it before the call returns.
        const double value = *static_cast<const double*>(data);
        doc.NotifyRate(1, static_cast<const void*>(&value));
    }
    FrameMessenger().SendSysGainMessage(WM_SYSGAIN_STATUS);
}

}  // namespace

int AcquireFrameCallback(int event, const void* data, void* user) {
    auto* record = static_cast<tagMEAS_CALLBACK_INFO*>(user);
    if (record == nullptr || record->document == nullptr) return 0;
    IFrameSteps* doc = record->document;
    // Fetched up front because the pause after the switch still needs it when IMG_NOTIFY_END has
    // let the document go.
    plat::Clock& clock = doc->Clock();  // outlives the document
    CAppSettings& settings = AppSettings();
    CFrameMessenger& messenger = FrameMessenger();
    CMeasureBarState& bars = MeasureBarState();
    CFrameOperations& operations = FrameOperations();

    switch (event) {
        case IMG_NOTIFY_FRAME: {
            bool shown = false;
            if (data != nullptr) {
                // Without the storage flag the data holds the zero-based index of the newest
                // frame, so 4 means 5 frames (0 to 4); with it, the record gives the number of
                // lines.
                const int count =
                    record->storageFlag ? record->frames : *static_cast<const int*>(data) + 1;
                shown = doc->StoreAcquiredFrames(*record, count).shown;
            }
            if (shown) doc->UpdateViews(HINT_NEW_FRAMES);
            messenger.SendSysGainMessage(WM_SYSGAIN_FRAME);
            break;
        }
        case IMG_NOTIFY_STATUS:
            ReportMeasuredValue(*doc, data);
            break;
        case IMG_NOTIFY_END: {
            // Null data, or any value but 1, counts as stopped.
            const int complete = data != nullptr && *static_cast<const int*>(data) == 1;
            doc->DisarmStopTimer();  // an ended measurement's timer stops nothing
            CVornDevice* device = settings.Device();
            if (device != nullptr) device->StopCamera(0);
            doc->EndAcquiring();
            // With either flag set the end is reported as a state; with both 0, the post after
            // MeasurementEnded asks for monitoring again instead.
            if (bars.GetAcquireFlag() != 0 || bars.GetRepeatStopFlag() != 0)
                doc->NotifyMeasureState(complete ? MEAS_STATE_COMPLETED : MEAS_STATE_STOPPED);
            if (device != nullptr) device->AbortMeasure();
            operations.ResumeTemperatureThread();
            messenger.SendSysGainMessage(WM_SYSGAIN_END);
            // Copied out because the record is freed before the message that carries the number is
            // posted.
            const unsigned int number = record->number;
            delete record;
            doc->MeasurementEnded();  // the document may go from here on
            // From here on only the bar state, the messenger, the copied number and the clock are
            // used, neither the document nor the record.
            if (bars.GetAcquireFlag() == 0 && bars.GetRepeatStopFlag() == 0)
                messenger.PostFrameMessage(WM_MONITOR_AGAIN, 0, static_cast<std::intptr_t>(number));
            break;
        }
        case IMG_NOTIFY_PROGRESS:
            // The upper 16 bits are reported: 0x00030005 gives 3. The unsigned cast makes the
            // shift bring in zeros even for a negative value.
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
    IFrameSteps* doc = record->document;
    plat::Clock& clock = doc->Clock();
    CAppSettings& settings = AppSettings();
    CFrameMessenger& messenger = FrameMessenger();
    CMeasureBarState& bars = MeasureBarState();

    switch (event) {
        case IMG_NOTIFY_FRAME: {
            // Starts as not stored, so that null data skips the counting and the re-arming below
            // but still takes the pauses.
            IFrameSteps::StoredFrames stored;
            if (data != nullptr)
                stored = doc->StoreMonitorFrame(*record, static_cast<const std::uint8_t*>(data));
            const bool counted = stored.stored;
            if (counted && stored.shown) doc->CountMonitorFrame(stored.averaging);
            clock.SleepMs(kDisplayPauseMs);
            // StoreMonitorFrame armed the timer before the display pause; arming it again here
            // keeps those 100 ms from using up the timeout.
            if (counted) doc->RearmStopTimer(*record, kCallbackPauseMs);  // its last pause to come
            // The && keeps the counter still unless the acquire flag is 1. With 10 frames
            // requested, the stop is sent once the counter returns 10 or more.
            if (bars.GetAcquireFlag() == 1 &&
                bars.IncrementFrameCounter() >= static_cast<int>(doc->GetMonitorRequestedCount()))
                messenger.SendFrameMessage(WM_MEAS_STOP, 0, 0);
            break;
        }
        case IMG_NOTIFY_STATUS:
            ReportMeasuredValue(*doc, data);
            break;
        case IMG_NOTIFY_END: {
            clock.SleepMs(kMonitorEndPauseMs);
            doc->DisarmStopTimer();
            if (CVornDevice* device = settings.Device()) device->StopCamera(0);
            // Has to be asked before EndAcquiring, after which there is no acquiring slot and the
            // answer is 0. With averaging, CountMonitorFrame updates the views only at the
            // requested count, so a run that ends earlier needs this update to show its last
            // state.
            if (doc->AcquiringAveraging() == 1) doc->UpdateViews(HINT_NEW_FRAMES);
            doc->EndAcquiring();
            doc->NotifyMeasureState(MEAS_STATE_STOPPED);
            // The literal 0 is an int and picks the lamp overload, not a null value pointer.
            doc->NotifyRate(2, 0);
            delete record;
            messenger.SendSysGainMessage(WM_SYSGAIN_END);
            doc->MeasurementEnded();  // the document may go from here on
            break;
        }
        case IMG_NOTIFY_PULSE:
            // Only -1 turns the lamp state to 0; any other value gives 1.
            if (data != nullptr) doc->NotifyRate(2, *static_cast<const int*>(data) == -1 ? 0 : 1);
            break;
        default:
            break;
    }
    clock.SleepMs(kCallbackPauseMs);
    return 0;
}
