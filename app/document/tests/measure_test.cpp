// Measurement control end to end: the document starts acquisitions and monitoring on simulated
// binary cameras through the real device library; a stand-in main frame answers the
// measurement messages on the test's main thread, which runs a Qt event loop.
#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "VornAPLDoc.h"
#include "camsim/bincam.h"
#include "cooling_fixture.h"
#include "doc_fixture.h"
#include "event_wait.h"
#include "plat/win.h"

namespace {

bool WaitFor(const std::function<bool()>& done) { return PumpEventsUntil(done); }

// Lets a stretch of real time pass with events being handled. The tests use it to show that
// something does not happen, such as a late stop or another restart. To wait for something that
// should happen, WaitFor is the right choice.
void ProcessFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The document's test clock, which also keeps the pauses slept on it: a test waits for a
// callback's pause itself (the event), never for a span of real time that should cover it.
class CPauseClock : public CFakeClock {
public:
    // The pause is recorded only after the base clock has finished it, so a test that sees the
    // entry knows the sleep is over. The lock is needed because callbacks sleep on a worker thread
    // while the test thread counts.
    void SleepMs(std::uint32_t ms) override {
        CFakeClock::SleepMs(ms);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pauses.push_back(ms);
    }
    // The number of pauses of `ms` slept so far.
    int Pauses(std::uint32_t ms) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(std::count(m_pauses.begin(), m_pauses.end(), ms));
    }
    // The number of pauses slept after the n-th pause of `ms` (-1 before it).
    int PausesAfter(std::uint32_t ms, int n) {
        // The && makes n count down only at pauses of the wanted length. For pauses 5, 9, 5, 2,
        // asking for the second 5 stops at index 2 and returns 4 - 2 - 1 = 1. The result 0 means
        // that the pause was slept but nothing has followed it yet.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (std::size_t i = 0; i < m_pauses.size(); ++i)
            if (m_pauses[i] == ms && --n == 0) return static_cast<int>(m_pauses.size() - i - 1);
        return -1;
    }

private:
    std::mutex m_mutex;
    std::vector<std::uint32_t> m_pauses;
};

// Drives a real document and device against a simulated camera. The worker's messages reach Frame,
// which plays the main window and calls back into the document. A test then judges a run by the
// recorded states, the lists kept here and the stored frames.
class MeasureTest : public CoolingTest {
protected:
    MeasureTest() {
        m_app.messenger.mainWindow = 1;
        m_app.settings.scanningMode = 2;
        // The default is a run started by the Acquire command, which ends by itself. Tests that
        // need endless monitoring or repeating acquisitions set the flag to 0 before they start.
        m_app.barState.acquireFlag = 1;
        m_app.messenger.frameHandler = [this](unsigned int msg, std::uintptr_t w, std::intptr_t l) {
            return Frame(msg, w, l);
        };
    }

    // The document goes first because it works with the device, which the base fixture looks
    // after. One test also calls this by hand between two cameras, so it has to cope with being
    // called before any document exists and more than once.
    void TearDown() override {
        m_doc.reset();  // waits for a running measurement's end
        CoolingTest::TearDown();
    }

    // A camera of the protocol and model, connected and identified, with a document.
    void Open(const std::string& protocol, const std::string& model,
              std::map<std::string, std::string> keys = {}) {
        // Protocol and model are written last and so override entries of the same name in keys.
        // The other keys shape the camera's behaviour, such as "frames" = "stall", with which
        // frames come only when the test steps them.
        keys["protocol"] = protocol;
        keys["model"] = model;
        MakeCamera(keys);
        Connect();
        // A failed ASSERT returns from this helper only, not from the calling test. A test that
        // would go on to use the document relies on this having passed.
        ASSERT_EQ(m_device->IdentifyCamera(), 1);
        m_app.settings.device = m_device.get();
        m_doc = std::make_unique<CVornAPLDoc>();
        m_doc->SetClock(&m_docClock);
        m_doc->AddView(&m_view);
        // Drops any boxes shown while the camera was being opened, so a test's list holds just
        // those that its own steps caused.
        m_boxes.Clear();
    }
    // Dereferences the lookup without a check, so it may be called only after Open has made a
    // camera of one of the binary protocols.
    camsim::BinaryCamera& Engine() { return *camsim::FindBinaryCamera(*m_camera); }

    void SetCount(int count) {
        ASSERT_EQ(m_device->SetAcquisitionMode(static_cast<unsigned int>(count), 0, 1, "D", "D", 1),
                  1);
        ASSERT_EQ(m_device->SetAcquisitionCount(count, 1), 1);
    }

    // The stand-in main frame.
    std::intptr_t Frame(unsigned int msg, std::uintptr_t w, std::intptr_t l) {
        // Each document call is guarded because messages can arrive with no document.
        // unique_ptr::reset clears the pointer before it destroys the object, so a message handled
        // while the document waits in its destructor already finds m_doc null.
        switch (msg) {
            case WM_MEAS_UPDATE:
                // Runs before the views are updated and while the worker is still waiting for this
                // send to return, which lets a test stop the measurement at exactly that point.
                if (m_onUpdate) m_onUpdate();
                return m_doc ? m_doc->RunViewUpdate(static_cast<std::uint32_t>(w)) : 0;
            case WM_MEAS_RATE:
                // Here l is the address of an int belonging to the sender, so the value is copied
                // at once. Kind 2 is the lost frame lamp; the other kinds are only counted,
                // through the messenger's own list.
                if (w == 2) m_lamp.push_back(*reinterpret_cast<const int*>(l));
                return 0;
            case WM_MEAS_STOP:
                // Counted before the stop is passed on. StepMonitorFrame adds this counter to the
                // progress messages, so a frame whose callback answers with a stop also counts as
                // reported.
                ++m_measStops;
                if (m_doc) m_doc->StopMeasurement();
                return 0;
            case WM_COMMAND:
                // The timer posts its stop with the number of the measurement it was set for. A
                // message that arrives after the next start carries an old number and is dropped,
                // so it can't end the wrong run.
                if (w == ID_MEASURE_STOP && m_doc &&
                    m_doc->IsCurrentMeasurement(static_cast<unsigned int>(l))) {
                    m_timerStops.push_back(static_cast<unsigned int>(l));
                    m_doc->StopMeasurement();
                }
                return 0;
            case WM_MONITOR_AGAIN:
                // Three conditions guard a restart: the test wants repeats, the message belongs to
                // the current measurement, and no stop was requested since it began. The last one
                // covers a stop that comes while the repeat message is already in the queue.
                if (m_repeat && m_doc &&
                    m_doc->IsCurrentMeasurement(static_cast<unsigned int>(l)) &&
                    !m_doc->WasStopRequestedSince(static_cast<unsigned int>(l))) {
                    ++m_restarts;
                    m_doc->StartAcquisition();
                }
                return 0;
            default:
                return 0;
        }
    }

    std::vector<int> States() {
        // The worker may be adding messages at the same moment, so the list is read under the
        // messenger's mutex. The states come back in the order in which they were sent.
        std::lock_guard<std::mutex> lock(m_app.messenger.mutex);
        std::vector<int> out;
        for (const auto& m : m_app.messenger.frameMessages)
            if (m.msg == WM_MEAS_STATE) out.push_back(static_cast<int>(m.wParam));
        return out;
    }
    // Counts messages over the whole test, since the list isn't cleared between measurements.
    // Callers that want the effect of one step take a count before it and compare. The default
    // wParam, with all bits set, means any value.
    int Count(unsigned int msg, std::uintptr_t wParam = ~std::uintptr_t(0)) {
        std::lock_guard<std::mutex> lock(m_app.messenger.mutex);
        int n = 0;
        for (const auto& m : m_app.messenger.frameMessages)
            if (m.msg == msg && (wParam == ~std::uintptr_t(0) || m.wParam == wParam)) ++n;
        return n;
    }
    // Values of the acquisition control records (code 13): 0 STP, 1 MON, 2 ACQ.
    std::vector<int> ControlRecords() {
        std::vector<int> out;
        // The size test comes first because a shorter request has no byte 2 to read. An
        // acquisition that completes gives 0, 2, 0, and a running monitor leaves 1 as the last
        // entry.
        for (const auto& r : Engine().Requests())
            if (r.size() >= 3 && r[1] == 13) out.push_back(r[2]);
        return out;
    }
    bool WaitEnd() {
        return WaitFor([this] { return !m_doc->IsMeasurementActive(); });
    }
    // Writes one frame and waits until the monitoring callback has reported it.
    void StepMonitorFrame() {
        // The exposure's trigger event first, apart from the frame's end event.
        const int rates = Count(WM_MEAS_RATE, 1);
        // Needs a camera opened with stalled frames, or frames would arrive that the test didn't
        // step. Waiting for the rate message keeps the trigger event and the frame's end event
        // apart, so the worker handles them as two.
        ASSERT_TRUE(m_camera->BeginFrame());
        ASSERT_TRUE(WaitFor([&] { return Count(WM_MEAS_RATE, 1) > rates; }));
        // Taken before the frame is written, so a callback that reports at once can't be missed.
        // The sum covers both outcomes of a frame: a progress message, or the stop sent when the
        // count is reached.
        const int before = Count(WM_MEAS_PROGRESS, 2) + m_measStops;
        m_camera->StepFrames(1);
        ASSERT_TRUE(WaitFor([&] { return Count(WM_MEAS_PROGRESS, 2) + m_measStops > before; }));
    }
    // Pixel p of a stored frame (2 bytes per pixel).
    static std::uint32_t Pixel(const void* frame, std::size_t p) {
        // Copying the two bytes avoids reading through a cast pointer, which would need suitable
        // alignment. The index counts pixels, so pixel 3 starts at byte 6.
        std::uint16_t v = 0;
        std::memcpy(&v, static_cast<const std::uint8_t*>(frame) + 2 * p, 2);
        return v;
    }

    // The document keeps using the clock and the view, so both are declared before it. Members are
    // destroyed in reverse order, which lets them outlive the document even if TearDown didn't
    // run.
    CPauseClock m_docClock;
    CRecordingView m_view;
    std::unique_ptr<CVornAPLDoc> m_doc;
    std::function<void()> m_onUpdate;
    std::vector<int> m_lamp;
    std::vector<unsigned int> m_timerStops;
    int m_measStops = 0;
    int m_restarts = 0;
    // Off by default, so a repeat message is ignored unless the test asks for restarts.
    bool m_repeat = false;
};

}  // namespace

TEST_F(MeasureTest, AcquisitionOfFiveFramesCompletesWithTheCamerasFrames) {
    Open("bin20006", "K21683");
    SetCount(5);
    ASSERT_EQ(m_doc->StartAcquisition(), 1);
    ASSERT_TRUE(WaitEnd());
    EXPECT_EQ(States(), (std::vector<int>{MEAS_STATE_ACQUIRE, MEAS_STATE_COMPLETED}));
    EXPECT_EQ(ControlRecords(), (std::vector<int>{0, 2, 0}));  // STP, ACQ, STP
    EXPECT_EQ(m_doc->GetAcquiringSlot(), -1);

    const CMeasureData* store = m_doc->GetSlotInfo(SLOT_SAMPLE).store;
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetValidFrameCount(), 5);
    const std::size_t pixels = store->GetPixels();
    // Makes pixels 0, 1 and the last one three different positions, and keeps pixels - 1 from
    // wrapping around on an empty store.
    ASSERT_GT(pixels, 2u);
    for (int k = 0; k < 5; ++k) {
        const void* frame = store->GetStoredFrame(k);
        ASSERT_NE(frame, nullptr);
        for (std::size_t p : {std::size_t(0), std::size_t(1), pixels - 1})
            EXPECT_EQ(Pixel(frame, p), camsim::Camera::PixelValue(p, k, 2)) << k << " " << p;
    }
    // Positions count from zero, so after five frames the view stands on the last one, 4.
    EXPECT_EQ(m_doc->GetFramePosition(), 4);
    EXPECT_TRUE(m_boxes.Texts().empty());
    // The Acquire command's measurement does not repeat.
    ProcessFor(20);
    EXPECT_EQ(m_restarts, 0);
}

TEST_F(MeasureTest, StoppedAcquisitionKeepsNoFrameAndAStartWhileAcquiringIsRefused) {
    Open("bin20006", "K21683", {{"frames", "stall"}});
    SetCount(5);
    ASSERT_EQ(m_doc->StartAcquisition(), 1);
    CMeasureData* running = m_doc->GetSlotInfo(SLOT_SAMPLE).store;
    // A second start changes neither slot.
    EXPECT_EQ(m_doc->StartAcquisition(), 0);
    EXPECT_EQ(m_doc->StartMonitor(), 0);
    EXPECT_EQ(m_doc->GetSlotInfo(SLOT_SAMPLE).store, running);
    EXPECT_EQ(m_doc->GetSlotInfo(SLOT_REFERENCE).store, nullptr);

    // The stop has to meet a running acquisition, so the test waits for state 1 of the device;
    // monitoring shows as 2. Two of the five frames are then stepped, which leaves the acquisition
    // incomplete.
    ASSERT_TRUE(WaitFor([&] { return m_device->GetMeasureState() == 1; }));
    m_camera->StepFrames(2);
    EXPECT_EQ(m_doc->StopMeasurement(), 1);
    ASSERT_TRUE(WaitEnd());
    EXPECT_EQ(States().back(), MEAS_STATE_STOPPED);
    ASSERT_NE(m_doc->GetSlotInfo(SLOT_SAMPLE).store, nullptr);
    // The new store stays in the slot, but the two frames that did arrive are not counted as
    // valid. Monitoring differs here: the frames it has stored remain after a stop.
    EXPECT_EQ(m_doc->GetSlotInfo(SLOT_SAMPLE).store->GetValidFrameCount(), 0);
}

TEST_F(MeasureTest, InsufficientMemoryKeepsTheSlotsOldData) {
    Open("bin20006", "K21683");
    SetCount(2);
    ASSERT_EQ(m_doc->StartAcquisition(), 1);
    ASSERT_TRUE(WaitEnd());
    CMeasureData* old = m_doc->GetSlotInfo(SLOT_SAMPLE).store;
    ASSERT_NE(old, nullptr);
    // Noted before the refused start. The same number afterwards shows that the main frame was
    // never told of a measurement that didn't begin.
    const int states = static_cast<int>(States().size());

    SetCount(200);
    plat::SetMappedBlockLimit(4096);
    EXPECT_EQ(m_doc->StartAcquisition(), 0);
    // The limit applies outside this document, so it is lifted straight after the one call that
    // should fail; otherwise later allocations would meet it too.
    plat::SetMappedBlockLimit(0);
    EXPECT_EQ(m_boxes.Texts(), (std::vector<std::string>{"Insufficient Memory "}));
    // The same pointer shows that the new store is obtained before the old one is given up. A
    // document that freed the slot first would have lost the two frames.
    EXPECT_EQ(m_doc->GetSlotInfo(SLOT_SAMPLE).store, old);
    EXPECT_EQ(old->GetValidFrameCount(), 2);
    EXPECT_EQ(m_doc->GetAcquiringSlot(), -1);
    EXPECT_EQ(static_cast<int>(States().size()), states);
}

TEST_F(MeasureTest, LineCountAboveTheStorageLinesAsksOnce) {
    struct Case {
        int answer;
        int started;
    };
    for (const Case c : {Case{IDCANCEL, 0}, Case{IDOK, 1}}) {
        SCOPED_TRACE(c.answer);
        // Each answer needs a new camera and document. On the first pass this takes down a fixture
        // that has no document yet, and on the second it removes the one from the cancelled start.
        TearDown();
        Open("bin20007", "K21327");  // 0x20007 line camera: 100 storage lines, use type 5
        m_app.settings.scanningMode = 1;
        m_app.settings.monitorDataMode = 1;
        SetCount(150);
        // The answer is queued before the start because the question is asked inside
        // StartAcquisition, which waits for it. With Cancel the start returns 0; with OK the count
        // drops from 150 to 100 and the acquisition runs.
        m_boxes.QueueAnswer(c.answer);
        EXPECT_EQ(m_doc->StartAcquisition(), c.started);
        ASSERT_EQ(m_boxes.Texts().size(), 1u);
        EXPECT_EQ(m_boxes.Texts()[0],
                  "The Line Number to exceed 100 cannot be specified in the current setting "
                  "condition.\nMay I set the Line Number to 100?");
        EXPECT_EQ(m_boxes.Boxes()[0].type & MB_TYPEMASK, static_cast<unsigned int>(MB_OKCANCEL));
        if (c.started) {
            ASSERT_TRUE(WaitEnd());
            EXPECT_EQ(States().back(), MEAS_STATE_COMPLETED);
            // Lines in one transfer of the camera's storage lines, split in order.
            const CMeasureData* store = m_doc->GetSlotInfo(SLOT_SAMPLE).store;
            ASSERT_NE(store, nullptr);
            EXPECT_EQ(store->GetValidFrameCount(), 100);
            const std::size_t width = store->GetPixels();
            for (int k : {0, 1, 99})
                EXPECT_EQ(Pixel(store->GetStoredFrame(k), 3),
                          camsim::Camera::PixelValue(k * width + 3, 0, 2));
        }
    }
}

TEST_F(MeasureTest, StorageLinesBeyondTheRequestOverrunNothing) {
    Open("bin20006", "K21684");  // 0x20009 line camera with 1024 storage lines
    m_app.settings.scanningMode = 1;
    // The camera holds 40 lines whatever it is asked.
    Engine().SetCodeHandler(149, [](const std::uint8_t*, std::size_t) {
        return std::optional<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{4, 6, 40, 0});
    });
    SetCount(10);
    ASSERT_EQ(m_doc->StartAcquisition(), 1);
    ASSERT_TRUE(WaitEnd());
    EXPECT_EQ(States().back(), MEAS_STATE_COMPLETED);
    const CMeasureData* store = m_doc->GetSlotInfo(SLOT_SAMPLE).store;
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetValidFrameCount(), 10);
    const std::size_t width = store->GetPixels();
    EXPECT_EQ(Pixel(store->GetStoredFrame(9), 0), camsim::Camera::PixelValue(9 * width, 0, 2));
}

TEST_F(MeasureTest, MonitoringWithAveragingUpdatesTheViewsOncePerCount) {
    Open("bin20006", "K21683", {{"frames", "stall"}});
    m_app.barState.acquireFlag = 0;
    m_app.settings.averagingFlag = 1;
    SetCount(4);
    ASSERT_EQ(m_doc->StartMonitor(), 1);
    EXPECT_EQ(States(), (std::vector<int>{MEAS_STATE_MONITOR}));
    ASSERT_TRUE(WaitFor([&] { return m_device->GetMeasureState() == 2; }));
    // The start itself may already have updated the views, so updates are counted from here.
    const int updates = Count(WM_MEAS_UPDATE);
    std::vector<int> updatesAfter;
    for (int frame = 1; frame <= 8; ++frame) {
        StepMonitorFrame();
        // An ASSERT inside StepMonitorFrame leaves only that helper. Without this check the loop
        // would go on stepping a camera that no longer answers.
        if (HasFatalFailure()) return;
        updatesAfter.push_back(Count(WM_MEAS_UPDATE) - updates);
    }
    // With a count of 4, the views change after frames 4 and 8 and stay as they are in between.
    // Progress is still reported for each of the eight frames, so averaging holds back the drawing
    // and not the counting.
    EXPECT_EQ(updatesAfter, (std::vector<int>{0, 0, 0, 1, 1, 1, 1, 2}));
    EXPECT_EQ(Count(WM_MEAS_PROGRESS, 2), 8);
    EXPECT_EQ(ControlRecords().back(), 1);  // MON
    m_doc->StopMeasurement();
    ASSERT_TRUE(WaitEnd());
    EXPECT_EQ(States().back(), MEAS_STATE_STOPPED);
    EXPECT_EQ(m_measStops, 0);
}

TEST_F(MeasureTest, SkippedRingSlotsSwitchTheLostFrameLamp) {
    // Factory mode on USB: gap detection; slot 2 of the ring is never written.
    // The frames come one at a time, each once the one before was reported: a worker held up
    // meets no gap that the camera did not make.
    Open("bin20006", "K21683", {{"frames", "stall"}, {"skip_slots", "2"}});
    m_app.barState.acquireFlag = 0;
    m_app.settings.factoryMode = 1;
    SetCount(1);
    ASSERT_EQ(m_doc->StartMonitor(), 1);
    ASSERT_TRUE(WaitFor([&] { return m_device->GetMeasureState() == 2; }));
    const std::uint32_t ring = m_camera->State().frameCount;
    // Slot 2 exists only in a ring of at least three frames; in a smaller one no gap could occur.
    ASSERT_GT(ring, 2u);
    // Two trips round the ring and two frames more are enough to pass the gap twice. With a ring
    // of 4, the loop ends at 10 frames, and frames 2 and 6 are the lost ones. It stops earlier
    // once three lamp changes have been seen.
    for (std::uint32_t frame = 0; frame < 2 * ring + 2 && m_lamp.size() < 3; ++frame) {
        if (frame % ring == 2) {
            // The lost frame: no trigger, nothing written.
            ASSERT_TRUE(m_camera->BeginFrame());
            // StepFrames answers 0 because nothing was written. No callback will report this
            // frame, so StepMonitorFrame would wait in vain here, and the camera is stepped
            // directly.
            ASSERT_EQ(m_camera->StepFrames(1), 0u);
            continue;
        }
        StepMonitorFrame();
        if (HasFatalFailure()) return;
    }
    ASSERT_TRUE(WaitFor([&] { return m_lamp.size() >= 3; }));
    // Off at the start, on at a gap, off when frames follow each other again.
    EXPECT_EQ(std::vector<int>(m_lamp.begin(), m_lamp.begin() + 3), (std::vector<int>{0, 1, 0}));
    m_doc->StopMeasurement();
    ASSERT_TRUE(WaitEnd());
    EXPECT_EQ(m_lamp.back(), 0);
}

TEST_F(MeasureTest, AcquireStartedMonitoringStopsWhenTheCounterReachesTheCount) {
    Open("bin20006", "K21683", {{"frames", "stall"}});
    m_app.barState.acquireFlag = 1;
    SetCount(3);
    ASSERT_EQ(m_doc->StartMonitor(), 1);
    ASSERT_TRUE(WaitFor([&] { return m_device->GetMeasureState() == 2; }));
    for (int i = 0; i < 3; ++i) {
        StepMonitorFrame();
        if (HasFatalFailure()) return;
    }
    ASSERT_TRUE(WaitEnd());
    EXPECT_EQ(m_measStops, 1);
    EXPECT_EQ(States().back(), MEAS_STATE_STOPPED);
    // The three frames stay valid although the run ends in the stopped state. This is how
    // monitoring started by Acquire delivers its result.
    EXPECT_EQ(m_doc->GetSlotInfo(SLOT_SAMPLE).store->GetValidFrameCount(), 3);
}

TEST_F(MeasureTest, StopTimerEndsMonitoringTwentyPeriodsAfterTheLastFrame) {
    Open("bin20006", "K21683", {{"frames", "stall"}});
    m_app.barState.acquireFlag = 0;
    m_app.barState.frameTimeout = 1;
    m_app.barState.lineRate = 1000.0;  // microseconds: 20 periods are 20 ms
    SetCount(1);
    ASSERT_EQ(m_doc->StartMonitor(), 1);
    // Kept so that the timer's stop can be matched to this run, and so that an old stop can be
    // sent to the next one.
    const unsigned int number = m_doc->GetMeasurementNumber();
    ASSERT_TRUE(WaitFor([&] { return m_device->GetMeasureState() == 2; }));
    // Display pauses slept so far. The wait below looks for the third one after this point, so
    // earlier pauses on the same clock don't shift the count.
    const int shown = m_docClock.Pauses(kDisplayPauseMs);
    for (int i = 0; i < 3; ++i) {
        StepMonitorFrame();
        if (HasFatalFailure()) return;
    }
    ASSERT_TRUE(WaitFor([&] { return Count(WM_MEAS_PROGRESS, 2) == 3; }));
    // The third frame's callback has rearmed the timer after its display pause and slept its
    // own last pause: from here only the test moves the clock.
    ASSERT_TRUE(WaitFor([&] { return m_docClock.PausesAfter(kDisplayPauseMs, shown + 3) >= 1; }));
    // The timer measures on the test clock, in milliseconds. At 19 of the 20 ms it must stay
    // quiet, and one more makes it expire. The real time spent in ProcessFor only gives the timer
    // thread a chance to look at the clock.
    m_docClock.m_now += 19;
    ProcessFor(60);
    EXPECT_TRUE(m_timerStops.empty());
    m_docClock.m_now += 1;
    ASSERT_TRUE(WaitEnd());
    ProcessFor(60);
    EXPECT_EQ(m_timerStops, (std::vector<unsigned int>{number}));
    {
        std::lock_guard<std::mutex> lock(m_app.messenger.mutex);
        int posted = 0;
        for (const auto& m : m_app.messenger.postedMessages)
            if (m.msg == WM_COMMAND && m.wParam == ID_MEASURE_STOP) ++posted;
        // The handler's list shows the stops that were accepted; this list shows those that were
        // posted. Checking both rules out further posts that were merely dropped as stale.
        EXPECT_EQ(posted, 1);
    }

    // A stale Stop does not stop the next measurement.
    ASSERT_EQ(m_doc->StartMonitor(), 1);
    EXPECT_EQ(m_doc->IsCurrentMeasurement(number), 0);
    m_app.messenger.PostFrameMessage(WM_COMMAND, ID_MEASURE_STOP,
                                     static_cast<std::intptr_t>(number));
    ProcessFor(60);
    EXPECT_NE(m_doc->GetAcquiringSlot(), -1);
    m_doc->StopMeasurement();
    ASSERT_TRUE(WaitEnd());
}

TEST_F(MeasureTest, CompletedAcquisitionLeavesNoStopAndAPeriodOfZeroNoTimer) {
    Open("bin20006", "K21683");
    m_app.barState.frameTimeout = 1;
    m_app.barState.lineRate = 1000.0;
    SetCount(3);
    ASSERT_EQ(m_doc->StartAcquisition(), 1);
    ASSERT_TRUE(WaitEnd());
    // Far beyond the 20 ms the timer was set to, so a timer still armed after the completed run
    // would expire and post its stop during the pumping that follows.
    m_docClock.m_now += 5000;
    ProcessFor(80);
    EXPECT_TRUE(m_timerStops.empty());
    EXPECT_EQ(States().back(), MEAS_STATE_COMPLETED);
    m_doc->StopMeasurement();  // the frame's Stop ends the timer thread

    m_app.barState.lineRate = 0.0;  // no frame period: the timer would expire after every frame
    ASSERT_EQ(m_doc->StartAcquisition(), 1);
    ASSERT_TRUE(WaitEnd());
    // A period of zero must leave the timer thread without work. Checking that it is idle shows
    // this directly, rather than only through the stop that doesn't come.
    EXPECT_EQ(m_doc->StopTimerThread().IsIdle(), 1);
    m_docClock.m_now += 5000;
    ProcessFor(40);
    EXPECT_TRUE(m_timerStops.empty());
}

TEST_F(MeasureTest, RepeatedAcquisitionsRestartUntilStopped) {
    Open("bin20006", "K21683");
    m_app.barState.acquireFlag = 0;  // the Monitor command: acquisitions repeat
    m_repeat = true;
    SetCount(2);
    ASSERT_EQ(m_doc->StartAcquisition(), 1);
    ASSERT_TRUE(WaitFor([&] { return m_restarts >= 3; }));
    m_doc->StopMeasurement();
    ASSERT_TRUE(WaitEnd());
    // Read after the end, when a repeat message may still be waiting in the queue. Another 100 ms
    // of pumping would deliver it, and the unchanged number shows that it started nothing.
    const int restarts = m_restarts;
    ProcessFor(100);
    EXPECT_EQ(m_restarts, restarts);
    EXPECT_FALSE(m_doc->IsMeasurementActive());
    // The repeating measurement reports no end state of its own.
    EXPECT_EQ(Count(WM_MEAS_STATE, MEAS_STATE_COMPLETED), 0);
}

TEST_F(MeasureTest, StopInsideAViewUpdateAndCloseWhileMonitoringFinish) {
    Open("bin20006", "K21683", {{"frame_period_ms", "1"}});
    m_app.barState.acquireFlag = 0;
    SetCount(1);
    // The frame stops the measurement from inside the worker's update send.
    ASSERT_EQ(m_doc->StartMonitor(), 1);
    // The stop runs on the test thread while the worker is held in its update send. If stopping
    // waited for the worker to finish, the two would block each other, so reaching WaitEnd and its
    // end is the point of the test.
    m_onUpdate = [this] {
        if (Count(WM_MEAS_PROGRESS, 2) >= 2) m_doc->StopMeasurement();
    };
    ASSERT_TRUE(WaitEnd());
    EXPECT_EQ(States().back(), MEAS_STATE_STOPPED);
    // The second run has to continue until the document is closed, so the hook that stops it goes
    // first.
    m_onUpdate = nullptr;

    // Closed while the worker is blocked in a send: the document waits for the end first.
    ASSERT_EQ(m_doc->StartMonitor(), 1);
    ASSERT_TRUE(WaitFor([&] { return Count(WM_MEAS_PROGRESS, 2) >= 4; }));
    m_doc->OnCloseDocument();
    EXPECT_FALSE(m_doc->IsMeasurementActive());
    m_doc.reset();
    // Delivers messages still queued for the destroyed document. Frame finds m_doc null and does
    // nothing with them.
    ProcessFor(20);
}

TEST_F(MeasureTest, LinesFormingOneImageRestoreTheFormatWhenTheStartFails) {
    Open("bin20006", "K21684");  // 0x20009: in area scanning the lines form one image
    m_app.settings.scanningMode = 2;
    SetCount(8);
    // The failure is placed at arming, after the format has already been changed to one image of 8
    // lines. The checks below cover each thing the start must take back: the height, the store,
    // the acquiring slot and the active state.
    m_camera->SetFail("IMG_ARM_ACQUIRE", 31);
    EXPECT_EQ(m_doc->StartAcquisition(), 0);
    EXPECT_EQ(m_doc->GetImageFormat().height, 1);
    EXPECT_EQ(m_doc->GetSlotInfo(SLOT_SAMPLE).store, nullptr);
    EXPECT_EQ(m_doc->GetAcquiringSlot(), -1);
    EXPECT_FALSE(m_doc->IsMeasurementActive());
    EXPECT_TRUE(States().empty());

    m_camera->ClearFaults();
    ASSERT_EQ(m_doc->StartAcquisition(), 1);
    ASSERT_TRUE(WaitEnd());
    EXPECT_EQ(m_doc->GetImageFormat().height, 8);
    const CMeasureData* store = m_doc->GetSlotInfo(SLOT_SAMPLE).store;
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetValidFrameCount(), 1);
    // The eight lines are now a single frame, so its pixel number is the width times 8 and only
    // one frame is valid.
    EXPECT_EQ(store->GetPixels(), static_cast<std::size_t>(m_doc->GetImageFormat().width) * 8);
}

// Acquired from the simulator, saved as a binary and as a text measurement file and reopened
// into a fresh document: the same frames, settings and dark frame, and in line scanning the
// same statistics (the binary file holds them exactly, the text file to six decimals).
class MeasurementRoundTripTest : public MeasureTest {
protected:
    // Settings a user changes between acquisition and saving, every one away from its default.
    void ChangeSettings() {
        // Values that kept their defaults would compare equal even if the file had lost them. The
        // ASSERTs leave only this helper, so callers check HasFatalFailure before they save.
        ASSERT_EQ(m_doc->SetImageScale(1, 2.5, "mV", 0), 1);
        ASSERT_EQ(m_doc->SetXAxisScale(GRAPH_SINGLE_LINE, 2, 1.0, 99.0, 0.5, "um", 0), 1);
        ASSERT_EQ(m_doc->SetYAxisScale(GRAPH_MULTI_Y, 2, 4.0, "e-", 0), 1);
        ASSERT_EQ(m_doc->SetGraphCalculation(GRAPH_MULTI_X, 0, 1, 0), 1);
        ASSERT_EQ(m_doc->SetImageMarks(1, 1, 0), 1);
        ASSERT_EQ(m_doc->SetNumberBase(1), 1);
        // These values have exact binary forms, so they can be compared for equality after
        // reading.
        m_app.operations.temperatures[0] = 21.5f;
        m_app.operations.temperatures[1] = -10.25f;
        m_app.operations.temperatures[2] = 30.0f;
    }

    // Reopens the file into a fresh document and compares it with the acquiring one.
    void ExpectReopened(const std::string& path, int type) {
        SCOPED_TRACE(path);
        const float temperatures[3] = {m_app.operations.temperatures[0],
                                       m_app.operations.temperatures[1],
                                       m_app.operations.temperatures[2]};
        // The temperatures live in the shared services and not in the document. Zeroing them first
        // means that matching values afterwards can only have come from the file.
        m_app.operations.temperatures[0] = m_app.operations.temperatures[1] =
            m_app.operations.temperatures[2] = 0.0f;
        CVornAPLDoc reopened;
        ASSERT_EQ(reopened.OpenFile(path, type), 1) << reopened.GetFileError();
        const CVornAPLDoc& a = *m_doc;
        const CVornAPLDoc& b = reopened;
        if (type == 1) {
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(m_app.operations.temperatures[i], temperatures[i]) << i;
        }
        // Puts the values back for whatever follows, since the binary and the text file are
        // checked one after the other with the same services.
        for (int i = 0; i < 3; ++i) m_app.operations.temperatures[i] = temperatures[i];

        const tagIMAGE_FORMAT_INFO& fa = a.GetImageFormat();
        const tagIMAGE_FORMAT_INFO& fb = b.GetImageFormat();
        EXPECT_EQ(fb.measureMode, fa.measureMode);
        EXPECT_EQ(fb.width, fa.width);
        EXPECT_EQ(fb.height, fa.height);
        EXPECT_EQ(fb.bitsPerPixel, fa.bitsPerPixel);
        EXPECT_EQ(fb.bytesPerPixel, fa.bytesPerPixel);
        EXPECT_EQ(b.GetPreparedScanningMode(), a.GetPreparedScanningMode());
        EXPECT_EQ(b.GetSheetDataMode(), a.GetSheetDataMode());
        if (type == 2) {
            EXPECT_EQ(b.GetNumberBase(), a.GetNumberBase());
        }

        const tagVIEW_SLOT_INFO& sa = a.GetSlotInfo(SLOT_SAMPLE);
        const tagVIEW_SLOT_INFO& sb = b.GetSlotInfo(SLOT_SAMPLE);
        EXPECT_EQ(sb.measureArea, sa.measureArea);
        EXPECT_EQ(sb.roi, sa.roi);
        EXPECT_EQ(sb.cursorX, sa.cursorX);
        EXPECT_EQ(sb.cursorY, sa.cursorY);
        EXPECT_EQ(sb.rotateType, sa.rotateType);
        EXPECT_EQ(sb.reverseType, sa.reverseType);

        const tagIMAGE_WIN_INFO& ia = a.GetImageWinInfo();
        const tagIMAGE_WIN_INFO& ib = b.GetImageWinInfo();
        EXPECT_EQ(ib.unitId, ia.unitId);
        EXPECT_EQ(ib.unitRatio, ia.unitRatio);
        EXPECT_EQ(ib.unitText, ia.unitText);
        EXPECT_EQ(ib.imageMaxMark, ia.imageMaxMark);
        EXPECT_EQ(ib.imageMinMark, ia.imageMinMark);
        for (int g : {GRAPH_SINGLE_LINE, GRAPH_MULTI_LINE, GRAPH_MULTI_X, GRAPH_MULTI_Y}) {
            SCOPED_TRACE(g);
            const tagGRAPH_WIN_INFO& ga = a.GetGraphWinInfo(g);
            const tagGRAPH_WIN_INFO& gb = b.GetGraphWinInfo(g);
            EXPECT_EQ(gb.xScaleMode, ga.xScaleMode);
            EXPECT_EQ(gb.xStart, ga.xStart);
            EXPECT_EQ(gb.xEnd, ga.xEnd);
            EXPECT_EQ(gb.xRatio, ga.xRatio);
            EXPECT_EQ(gb.xUnitText, ga.xUnitText);
            EXPECT_EQ(gb.yUnitId, ga.yUnitId);
            EXPECT_EQ(gb.yRatio, ga.yRatio);
            EXPECT_EQ(gb.yUnitText, ga.yUnitText);
            EXPECT_EQ(gb.lineCalculation, ga.lineCalculation);
            EXPECT_EQ(gb.pixelCalculation, ga.pixelCalculation);
        }

        const std::uint16_t* da = a.GetDarkFrame();
        const std::uint16_t* db = b.GetDarkFrame();
        // Both documents have a dark frame or neither does. It has to be an ASSERT, because the
        // comparison below reads db whenever da is set.
        ASSERT_EQ(db != nullptr, da != nullptr);
        if (da != nullptr) {
            const std::size_t n = static_cast<std::size_t>(fa.width) * fa.height;
            // Finds the first differing pixel, so the message can name its position and both
            // values. When nothing differs the iterators stand at the end, and the conditions in
            // the message keep them from being read.
            const auto diff = std::mismatch(da, da + n, db);
            EXPECT_EQ(diff.first, da + n) << "dark pixel " << diff.first - da << ": "
                                          << (diff.first != da + n ? *diff.first : 0) << " read as "
                                          << (diff.first != da + n ? *diff.second : 0);
            EXPECT_EQ(b.IsDarkSubtraction(), a.IsDarkSubtraction());
        }

        const CMeasureData* ma = sa.store;
        const CMeasureData* mb = sb.store;
        ASSERT_NE(ma, nullptr);
        ASSERT_NE(mb, nullptr);
        // Equal frame counts and sizes are required before the loop, which reads both stores with
        // the indices and the byte count of the first.
        ASSERT_EQ(mb->GetStoredFrameCount(), ma->GetStoredFrameCount());
        ASSERT_EQ(mb->GetPixels(), ma->GetPixels());
        const std::size_t bytes = ma->GetPixels() * static_cast<std::size_t>(fa.bytesPerPixel);
        for (int k = 0; k < ma->GetStoredFrameCount(); ++k) {
            ASSERT_NE(mb->GetStoredFrame(k), nullptr) << k;
            EXPECT_EQ(std::memcmp(mb->GetStoredFrame(k), ma->GetStoredFrame(k), bytes), 0) << k;
        }
        // Scanning mode 1 is line scanning. An area measurement has been compared in full by now,
        // as the statistics are checked for lines only.
        if (a.GetPreparedScanningMode() != 1) return;
        // The null tests turn a missing statistic into a failed expectation instead of a crash in
        // memcmp.
        const auto same = [&](const void* x, const void* y) {
            return x != nullptr && y != nullptr && std::memcmp(x, y, bytes) == 0;
        };
        EXPECT_TRUE(same(mb->GetAverage(), ma->GetAverage()));
        EXPECT_TRUE(same(mb->GetMaximum(), ma->GetMaximum()));
        EXPECT_TRUE(same(mb->GetMinimum(), ma->GetMinimum()));
        EXPECT_TRUE(same(mb->GetPeakToPeak(), ma->GetPeakToPeak()));
        // Rounding to six decimals moves a value by at most half of 0.000001, which is 5e-7:
        // 1.2345678 is written as 1.234568 and differs by 2e-7. For the binary file, 0.0 demands
        // equality.
        const double tolerance = type == 1 ? 0.0 : 5e-7;
        for (std::size_t p = 0; p < ma->GetPixels(); ++p)
            ASSERT_NEAR(mb->GetStdDev()[p], ma->GetStdDev()[p], tolerance) << p;
    }

    void SaveAndReopenBoth(const std::string& name) {
        const std::string bin = (m_folders.Base() / (name + ".bin")).string();
        const std::string txt = (m_folders.Base() / (name + ".txt")).string();
        // Both files are written before either is read, so they describe the same state of the
        // document. The empty box list shows that neither save had anything to ask or report.
        ASSERT_EQ(m_doc->SaveFile(bin, 1), 1) << m_doc->GetFileError();
        ASSERT_EQ(m_doc->SaveFile(txt, 2), 1) << m_doc->GetFileError();
        EXPECT_TRUE(m_boxes.Texts().empty());
        ExpectReopened(bin, 1);
        ExpectReopened(txt, 2);
    }
};

TEST_F(MeasurementRoundTripTest, AreaAcquisitionWithDarkFrameReopensFromBothFormats) {
    Open("bin20006", "K21683");
    SetCount(3);
    ASSERT_EQ(m_doc->StartAcquisition(), 1);
    ASSERT_TRUE(WaitEnd());
    ASSERT_EQ(States().back(), MEAS_STATE_COMPLETED);
    ASSERT_EQ(m_doc->CaptureDarkFrame(0, 0), 1);
    ASSERT_EQ(m_doc->SetCursorX(5, 0), 1);
    ASSERT_EQ(m_doc->SetCursorY(3, 0), 1);
    ChangeSettings();
    if (HasFatalFailure()) return;
    // The frames differ from each other, so a frame read into the wrong slot shows.
    const CMeasureData* store = m_doc->GetSlotInfo(SLOT_SAMPLE).store;
    ASSERT_EQ(store->GetValidFrameCount(), 3);
    // Compares the first 16 bytes, which are 8 pixels of 2 bytes.
    ASSERT_NE(std::memcmp(store->GetStoredFrame(0), store->GetStoredFrame(1), 16), 0);
    SaveAndReopenBoth("area");
}

TEST_F(MeasurementRoundTripTest, LineAcquisitionWithStatisticsReopensFromBothFormats) {
    Open("bin20006", "K21684");  // 0x20009 line camera
    m_app.settings.scanningMode = 1;
    SetCount(6);
    ASSERT_EQ(m_doc->StartAcquisition(), 1);
    ASSERT_TRUE(WaitEnd());
    ASSERT_EQ(States().back(), MEAS_STATE_COMPLETED);
    ChangeSettings();
    if (HasFatalFailure()) return;
    // Decimal: the text file's SD column keeps six decimals (hexadecimal keeps the integer part).
    ASSERT_EQ(m_doc->SetNumberBase(0), 1);
    const CMeasureData* store = m_doc->GetSlotInfo(SLOT_SAMPLE).store;
    ASSERT_EQ(store->GetValidFrameCount(), 6);
    // Statistics over lines that differ: a nonzero spread on every pixel.
    ASSERT_GT(store->GetStdDev()[0], 0.0);
    SaveAndReopenBoth("line");
}
