// The frame callbacks against a fake document: which frame steps each event of an acquisition
// and of monitoring runs, in which order, and what reaches the frame; then the document's own
// monitoring store step, reached through its test access, with the frame contents it keeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "AppServices.h"
#include "FrameSteps.h"
#include "PlainAppServices.h"
#include "VornAPLDoc.h"
#include "VornAPLDocTestAccess.h"
#include "VornUSBDrv.h"
#include "test_support.h"

namespace {

// Records every step as a text, and answers the store steps as configured.
class CFakeFrameSteps : public IFrameSteps {
public:
    // Returns the fake clock from a const method, which is why the member is mutable. The
    // callbacks sleep on this clock, so their pauses cost the test no real time.
    plat::Clock& Clock() const override { return clock; }
    // Only the count is logged, because the count is what the callback works out. For a plain
    // frame it is the frame index plus one, so data 4 logs "StoreAcquired 5". For storage lines it
    // is the record's own frame count, so data 0 with 8 lines logs "StoreAcquired 8".
    StoredFrames StoreAcquiredFrames(const tagMEAS_CALLBACK_INFO&, int count) override {
        Log("StoreAcquired " + std::to_string(count));
        return answer;
    }
    // The text tells only whether a frame pointer arrived, since its address differs from run to
    // run. The answer then steers the callback: stored and shown leads to the count step, stored
    // but not shown skips it, and not stored skips the rearm as well.
    StoredFrames StoreMonitorFrame(const tagMEAS_CALLBACK_INFO&,
                                   const std::uint8_t* frame) override {
        Log(std::string("StoreMonitor ") + (frame != nullptr ? "frame" : "null"));
        return answer;
    }
    void CountMonitorFrame(int averaging) override {
        Log("CountMonitor " + std::to_string(averaging));
    }
    // Hands back the averaging value of the configured answer, so one field of a case drives both
    // the frame event and the end event. At the end, a value of 1 brings a last view update before
    // EndAcquiring, and 0 brings none.
    int AcquiringAveraging() override {
        Log("AcquiringAveraging");
        return answer.averaging;
    }
    void EndAcquiring() override { Log("EndAcquiring"); }
    void DisarmStopTimer() override { Log("Disarm"); }
    void RearmStopTimer(const tagMEAS_CALLBACK_INFO&, unsigned int pauseMs) override {
        Log("Rearm " + std::to_string(pauseMs));
    }
    void MeasurementEnded() override { Log("Ended"); }
    unsigned int GetMonitorRequestedCount() const override { return requested; }
    int UpdateViews(std::uint32_t hints) override {
        Log("UpdateViews " + std::to_string(hints));
        return 1;
    }
    int NotifyMeasureState(int state) override {
        Log("State " + std::to_string(state));
        return 1;
    }
    // The pointer must lead to a double, as the status event's data does. std::to_string writes
    // six decimals, so 12.5 is logged as "12.500000", and the expected text has to be built with
    // the same function.
    int NotifyRate(int kind, const void* value) override {
        Log("Rate " + std::to_string(kind) + " " +
            std::to_string(*static_cast<const double*>(value)));
        return 1;
    }
    // The overload taking an int carries the lamp state by value and logs "Lamp" instead of
    // "Rate", so a step list shows which of the two overloads the callback chose.
    int NotifyRate(int kind, int lampState) override {
        Log("Lamp " + std::to_string(kind) + " " + std::to_string(lampState));
        return 1;
    }
    int NotifyProgress(int kind, int frameIndex) override {
        Log("Progress " + std::to_string(kind) + " " + std::to_string(frameIndex));
        return 1;
    }

    void Log(const std::string& step) { steps.push_back(step); }

    mutable CFakeClock clock;
    StoredFrames answer;
    // With one requested frame, a single monitor frame reaches the count. The stop message then
    // depends on the acquire flag alone: the case with flag 1 sends WM_MEAS_STOP, and the same
    // frame with flag 0 sends nothing.
    unsigned int requested = 1;
    std::vector<std::string> steps;
};

// Runs the callbacks against the fake steps and a recording messenger. What the callback asks of
// the document lands in m_steps.steps, and what it sends itself lands in the messenger's lists, so
// a test can check the two paths apart.
class FrameStepsTest : public ::testing::Test {
protected:
    FrameStepsTest() {
        m_app.messenger.mainWindow = 1;
        m_app.messenger.sysGainWindow = 1;
    }

    // A record of the fake as the start makes it (the callback frees it at the end).
    tagMEAS_CALLBACK_INFO* Record(int storageFlag = 0) {
        // The record is allocated with new because the end event deletes it. After any other event
        // the test still owns it and must delete it. The number 7 has no meaning beyond being
        // recognisable when it comes back as the lParam of a posted message.
        auto* record = new tagMEAS_CALLBACK_INFO;
        record->document = &m_steps;
        record->storageFlag = storageFlag;
        record->frames = storageFlag ? 8 : 1;
        record->number = 7;
        return record;
    }
    // Reduces recorded messages to their identifiers, in order, so that the case table can list
    // plain numbers. Parameters that matter, such as the measurement number, are checked
    // separately.
    std::vector<unsigned int> FrameMessages(
        const std::vector<CPlainFrameMessenger::FrameMessage>& messages) {
        std::vector<unsigned int> out;
        for (const auto& m : messages) out.push_back(m.msg);
        return out;
    }

    CPlainAppServices m_app;
    // Built from m_app, so it has to be declared after it. Members are destroyed in reverse order,
    // which ends the scope while the services it refers to still exist.
    CScopedAppServices m_scope{m_app.Parts()};
    CFakeFrameSteps m_steps;
};

using Steps = std::vector<std::string>;

// One event with its inputs and everything it should cause. The inputs are the callback to call,
// the event and its data, the store step's answer and the acquire flag. The rest are the expected
// results, and an empty list there is a check too: it demands that nothing was logged or sent.
struct EventCase {
    const char* name;
    bool monitor;
    int storageFlag;
    int event;
    bool hasData;
    // Its meaning depends on the event: the frame index for a frame, 1 for complete or 0 for
    // stopped at an acquisition's end, and the pulse value for a pulse. For progress the index
    // sits in the upper 16 bits, so (3 << 16) | 10 reports 3.
    int data;
    IFrameSteps::StoredFrames answer;
    // Copied to the bar state before the call. At an acquisition's end, 1 reports a final state,
    // while 0 means that acquisitions repeat, so WM_MONITOR_AGAIN is posted in place of the state.
    int acquireFlag;
    Steps steps;
    std::vector<unsigned int> sent;    // frame messages sent by the callback (not by the steps)
    std::vector<unsigned int> posted;  // frame messages posted
    std::vector<unsigned int> sysGain;
};

TEST_F(FrameStepsTest, EachEventRunsItsStepsInOrder) {
    const std::string update = "UpdateViews " + std::to_string(HINT_NEW_FRAMES);
    const std::string rearmPause = "Rearm " + std::to_string(kCallbackPauseMs);
    const EventCase cases[] = {
        // Acquisition
        {"acquire frame shown",
         false,
         0,
         IMG_NOTIFY_FRAME,
         true,
         4,
         {true, true, 0},
         1,
         {"StoreAcquired 5", update},
         {},
         {},
         {WM_SYSGAIN_FRAME}},
        {"acquire storage lines",
         false,
         1,
         IMG_NOTIFY_FRAME,
         true,
         0,
         {true, true, 0},
         1,
         {"StoreAcquired 8", update},
         {},
         {},
         {WM_SYSGAIN_FRAME}},
        {"acquire frame of a hidden slot",
         false,
         0,
         IMG_NOTIFY_FRAME,
         true,
         0,
         {true, false, 0},
         1,
         {"StoreAcquired 1"},
         {},
         {},
         {WM_SYSGAIN_FRAME}},
        {"acquire frame without data",
         false,
         0,
         IMG_NOTIFY_FRAME,
         false,
         0,
         {true, true, 0},
         1,
         {},
         {},
         {},
         {WM_SYSGAIN_FRAME}},
        {"acquire complete end",
         false,
         0,
         IMG_NOTIFY_END,
         true,
         1,
         {},
         1,
         {"Disarm", "EndAcquiring", "State " + std::to_string(MEAS_STATE_COMPLETED), "Ended"},
         {},
         {},
         {WM_SYSGAIN_END}},
        {"acquire stopped end",
         false,
         0,
         IMG_NOTIFY_END,
         true,
         0,
         {},
         1,
         {"Disarm", "EndAcquiring", "State " + std::to_string(MEAS_STATE_STOPPED), "Ended"},
         {},
         {},
         {WM_SYSGAIN_END}},
        {"acquire end of a repeating monitor",
         false,
         0,
         IMG_NOTIFY_END,
         true,
         1,
         {},
         0,
         {"Disarm", "EndAcquiring", "Ended"},
         {},
         {WM_MONITOR_AGAIN},
         {WM_SYSGAIN_END}},
        {"acquire progress",
         false,
         0,
         IMG_NOTIFY_PROGRESS,
         true,
         (3 << 16) | 10,
         {},
         1,
         {"Progress 1 3"},
         {},
         {},
         {}},
        // Monitoring
        {"monitor frame shown",
         true,
         0,
         IMG_NOTIFY_FRAME,
         true,
         0,
         {true, true, 0},
         0,
         {"StoreMonitor frame", "CountMonitor 0", rearmPause},
         {},
         {},
         {}},
        {"monitor frame averaged",
         true,
         0,
         IMG_NOTIFY_FRAME,
         true,
         0,
         {true, true, 1},
         0,
         {"StoreMonitor frame", "CountMonitor 1", rearmPause},
         {},
         {},
         {}},
        {"monitor frame of a hidden slot",
         true,
         0,
         IMG_NOTIFY_FRAME,
         true,
         0,
         {true, false, 0},
         0,
         {"StoreMonitor frame", rearmPause},
         {},
         {},
         {}},
        {"monitor frame not stored",
         true,
         0,
         IMG_NOTIFY_FRAME,
         true,
         0,
         {false, false, 0},
         0,
         {"StoreMonitor frame"},
         {},
         {},
         {}},
        {"monitor frame reaching the count",
         true,
         0,
         IMG_NOTIFY_FRAME,
         true,
         0,
         {true, true, 0},
         1,
         {"StoreMonitor frame", "CountMonitor 0", rearmPause},
         {WM_MEAS_STOP},
         {},
         {}},
        {"monitor end",
         true,
         0,
         IMG_NOTIFY_END,
         false,
         0,
         {true, true, 0},
         0,
         {"Disarm", "AcquiringAveraging", "EndAcquiring",
          "State " + std::to_string(MEAS_STATE_STOPPED), "Lamp 2 0", "Ended"},
         {},
         {},
         {WM_SYSGAIN_END}},
        {"monitor end averaged",
         true,
         0,
         IMG_NOTIFY_END,
         false,
         0,
         {true, true, 1},
         0,
         {"Disarm", "AcquiringAveraging", update, "EndAcquiring",
          "State " + std::to_string(MEAS_STATE_STOPPED), "Lamp 2 0", "Ended"},
         {},
         {},
         {WM_SYSGAIN_END}},
        {"monitor pulse on", true, 0, IMG_NOTIFY_PULSE, true, 5, {}, 0, {"Lamp 2 1"}, {}, {}, {}},
        {"monitor pulse off", true, 0, IMG_NOTIFY_PULSE, true, -1, {}, 0, {"Lamp 2 0"}, {}, {}, {}},
    };
    // The cases share one fixture, so the step log, the message lists and the bar state are set
    // afresh each time. Without that, the exact list comparisons would also see what earlier cases
    // left behind.
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_steps.steps.clear();
        m_steps.answer = c.answer;
        m_app.messenger.frameMessages.clear();
        m_app.messenger.postedMessages.clear();
        m_app.messenger.sysGainMessages.clear();
        m_app.barState.acquireFlag = c.acquireFlag;
        // Each case counts from zero, so no count carries over from the case before and only the
        // acquire flag decides whether a monitor frame stops the measurement.
        m_app.barState.frameCounter = 0;
        tagMEAS_CALLBACK_INFO* record = Record(c.storageFlag);
        const int value = c.data;
        // A null pointer is a valid input here: an acquisition frame without data stores nothing
        // but still sends its system gain message, and the monitor's end event comes without data.
        const void* data = c.hasData ? &value : nullptr;
        const int answer = c.monitor ? MonitorFrameCallback(c.event, data, record)
                                     : AcquireFrameCallback(c.event, data, record);
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(m_steps.steps, c.steps);
        EXPECT_EQ(FrameMessages(m_app.messenger.frameMessages), c.sent);
        EXPECT_EQ(FrameMessages(m_app.messenger.postedMessages), c.posted);
        EXPECT_EQ(m_app.messenger.sysGainMessages, c.sysGain);
        // The measurement's number, for the frame to drop a stale one.
        if (!c.posted.empty()) {
            EXPECT_EQ(m_app.messenger.postedMessages[0].lParam, 7);
        }
        // The end event has already deleted the record inside the callback, so deleting it here as
        // well would free it twice. After the other events it would leak without this line.
        if (c.event != IMG_NOTIFY_END) delete record;
    }
}

// Both callbacks must treat a status event alike: the double behind the data pointer goes out as
// rate kind 1, and the system gain window is told. The record survives the event, so the test
// deletes it.
TEST_F(FrameStepsTest, StatusReportsTheMeasuredValueOfBothCallbacks) {
    for (const bool monitor : {false, true}) {
        SCOPED_TRACE(monitor ? "monitor" : "acquire");
        m_steps.steps.clear();
        m_app.messenger.sysGainMessages.clear();
        tagMEAS_CALLBACK_INFO* record = Record();
        const double value = 12.5;
        if (monitor) MonitorFrameCallback(IMG_NOTIFY_STATUS, &value, record);
        else AcquireFrameCallback(IMG_NOTIFY_STATUS, &value, record);
        EXPECT_EQ(m_steps.steps, Steps{"Rate 1 " + std::to_string(12.5)});
        EXPECT_EQ(m_app.messenger.sysGainMessages, std::vector<unsigned int>{WM_SYSGAIN_STATUS});
        delete record;
    }
}

// Stop while acquisitions repeat sets the repeat stop flag: the running acquisition's end reports
// the measurement's end and posts no further acquisition. The frame counter, which monitoring
// counts for Acquire, plays no part.
TEST_F(FrameStepsTest, AnAcquisitionsEndFollowsTheRepeatStopFlagNotTheFrameCounter) {
    const struct {
        const char* name;
        int repeatStopFlag;
        int frameCounter;
        Steps steps;
        std::vector<unsigned int> posted;
    } cases[] = {
        {"stopped repeats",
         1,
         0,
         {"Disarm", "EndAcquiring", "State " + std::to_string(MEAS_STATE_STOPPED), "Ended"},
         {}},
        {"repeats with frames counted",
         0,
         5,
         {"Disarm", "EndAcquiring", "Ended"},
         {WM_MONITOR_AGAIN}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_steps.steps.clear();
        m_app.messenger.postedMessages.clear();
        // Flag 0 puts both cases into repeating acquisition. The two other fields are then varied
        // against each other: stop flag 1 with counter 0, and stop flag 0 with counter 5.
        m_app.barState.acquireFlag = 0;
        m_app.barState.repeatStopFlag = c.repeatStopFlag;
        m_app.barState.frameCounter = c.frameCounter;
        const int stopped = 0;
        // The data says "stopped" in both cases, so it can't explain the different outcomes. The
        // second case still posts WM_MONITOR_AGAIN. The record is passed without keeping a
        // pointer, since the end event deletes it.
        EXPECT_EQ(AcquireFrameCallback(IMG_NOTIFY_END, &stopped, Record()), 0);
        EXPECT_EQ(m_steps.steps, c.steps);
        EXPECT_EQ(FrameMessages(m_app.messenger.postedMessages), c.posted);
    }
}

TEST_F(FrameStepsTest, ARecordWithoutADocumentIsIgnored) {
    // This record lives on the stack and has no document set. The end event, which normally
    // deletes its record, must therefore leave it alone: deleting a stack object would be
    // undefined behaviour. The last call covers a null record.
    tagMEAS_CALLBACK_INFO record;
    const int last = 0;
    EXPECT_EQ(AcquireFrameCallback(IMG_NOTIFY_FRAME, &last, &record), 0);
    EXPECT_EQ(MonitorFrameCallback(IMG_NOTIFY_END, nullptr, &record), 0);
    EXPECT_EQ(AcquireFrameCallback(IMG_NOTIFY_END, &last, nullptr), 0);
    EXPECT_TRUE(m_app.messenger.frameMessages.empty());
    EXPECT_TRUE(m_app.messenger.sysGainMessages.empty());
}

// ---- The document's monitoring store step

class MonitorStoreTest : public ::testing::Test {
protected:
    MonitorStoreTest() { m_app.messenger.mainWindow = 1; }

    // A copy-mode store of `entries` frames of `pixels` 16-bit pixels in slot 0, being
    // acquired; the format is pixels x 1.
    CMeasureData* MakeStore(int pixels, int entries, int keepNewest = 0) {
        // The format, the store and the record have to describe the same line: for 6 pixels that
        // is 12 bytes per stored frame. The document is given the format before the store that is
        // laid out for it.
        CVornAPLDocTestAccess::SetFormat(m_doc, pixels, 1, 16, 2, true);
        auto* store = new CMeasureData(2, static_cast<unsigned>(pixels * 2), entries, 1);
        store->SetElementSize(2);
        store->SetPixelCount(static_cast<unsigned>(pixels));
        store->SetBits(16);
        store->SetStatMode(2);
        store->SetKeepNewest(keepNewest);
        m_doc.ReplaceStore(0, store);
        // The monitoring step stores into the acquiring slot, so slot 0 has to be marked. With -1
        // nothing is stored, as the last test of this fixture shows.
        CVornAPLDocTestAccess::SetAcquiringSlot(m_doc, 0);
        m_doc.SetMonitorRequestedCount(1);
        return store;
    }
    // An entry without a frame comes back as zeros rather than stopping the test. The comparison
    // still fails, because every line the tests send contains nonzero pixels.
    static std::vector<std::uint16_t> Frame(const CMeasureData& store, int entry, int pixels) {
        std::vector<std::uint16_t> out(static_cast<std::size_t>(pixels));
        const void* frame = store.GetStoredFrame(entry);
        if (frame != nullptr) std::memcpy(out.data(), frame, out.size() * 2);
        return out;
    }
    IFrameSteps& Steps() { return CVornAPLDocTestAccess::FrameSteps(m_doc); }

    CPlainAppServices m_app;
    CScopedAppServices m_scope{m_app.Parts()};
    CVornAPLDoc m_doc;
};

// Six setups cover both transfer kinds, both window modes, and ring lines of 16 and 8 bytes
// against the store's 12. Extra ring bytes must not reach the store, and pixels that a short line
// doesn't bring must read as zero.
TEST_F(MonitorStoreTest, FramesAndStorageLinesLandInTheWindowWithTheirContents) {
    constexpr int kPixels = 6;
    struct Case {
        const char* name;
        int storageFlag;
        int lines;               // lines of one transfer
        unsigned int lineBytes;  // bytes of one line in the ring
        int keepNewest;
    };
    const Case cases[] = {
        {"area frame", 0, 1, kPixels * 2, 0},
        {"area frame, keep newest", 0, 1, kPixels * 2, 1},
        {"storage lines", 1, 3, kPixels * 2, 0},
        {"storage lines, keep newest", 1, 3, kPixels * 2, 1},
        {"storage lines longer than the store's", 1, 3, kPixels * 2 + 4, 0},
        {"storage lines shorter than the store's", 1, 3, kPixels * 2 - 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMeasureData* store = MakeStore(kPixels, 4, c.keepNewest);
        tagMEAS_CALLBACK_INFO record;
        record.storageFlag = c.storageFlag;
        record.frames = c.lines;
        record.frameBytes = c.lineBytes;
        // Two transfers: line k of transfer t holds 100 t + 10 k + pixel.
        std::vector<std::vector<std::uint16_t>> sent;
        for (int t = 0; t < 2; ++t) {
            std::vector<std::uint8_t> ring(static_cast<std::size_t>(c.lineBytes) * c.lines, 0xEE);
            for (int k = 0; k < c.lines; ++k) {
                std::vector<std::uint16_t> line(kPixels, 0);
                // The pixels that both the ring line and the store can hold: a 16-byte line has
                // room for 8 and gives 6, an 8-byte line gives 4. In the short case pixels 4 and 5
                // are expected to be zero.
                const int shown = std::min<int>(kPixels, static_cast<int>(c.lineBytes / 2));
                for (int p = 0; p < kPixels; ++p)
                    line[p] = p < shown ? static_cast<std::uint16_t>(100 * t + 10 * k + p) : 0;
                std::memcpy(ring.data() + static_cast<std::size_t>(k) * c.lineBytes, line.data(),
                            static_cast<std::size_t>(shown) * 2);
                sent.push_back(line);
            }
            const IFrameSteps::StoredFrames stored = Steps().StoreMonitorFrame(record, ring.data());
            EXPECT_TRUE(stored.stored);
            EXPECT_TRUE(stored.shown);
        }
        // The window holds the newest frames, oldest first (keep newest: the newest alone).
        const int held = c.keepNewest ? 1 : std::min<int>(4, static_cast<int>(sent.size()));
        EXPECT_EQ(store->GetValidFrameCount(), held);
        for (int e = 0; e < held; ++e)
            EXPECT_EQ(Frame(*store, 4 - held + e, kPixels), sent[sent.size() - held + e])
                << "entry " << 4 - held + e;
        // The statistics cover the stored frames: the maximum is the newest line's.
        std::vector<std::uint16_t> maximum(kPixels);
        // Values grow with each line, so the newest line is the maximum at every pixel: 100 to 105
        // after two area frames, 120 to 125 after two transfers of three full lines.
        std::memcpy(maximum.data(), store->GetMaximum(), kPixels * 2);
        EXPECT_EQ(maximum, sent.back());
        // Ends the acquiring state before the next case's MakeStore replaces the store in this
        // slot.
        CVornAPLDocTestAccess::SetAcquiringSlot(m_doc, -1);
    }
}

TEST_F(MonitorStoreTest, NothingIsStoredWithoutAnAcquiringSlot) {
    CMeasureData* store = MakeStore(4, 2);
    // Undoes the marking that MakeStore has just made and leaves everything else ready to store,
    // so the missing slot is the only reason for the refusal. The record and frame agree with the
    // store: 4 pixels of 2 bytes are 8 bytes.
    CVornAPLDocTestAccess::SetAcquiringSlot(m_doc, -1);
    tagMEAS_CALLBACK_INFO record;
    record.frames = 1;
    record.frameBytes = 8;
    const std::uint16_t frame[4] = {1, 2, 3, 4};
    const IFrameSteps::StoredFrames stored =
        Steps().StoreMonitorFrame(record, reinterpret_cast<const std::uint8_t*>(frame));
    EXPECT_FALSE(stored.stored);
    EXPECT_EQ(store->GetValidFrameCount(), 0);
}

}  // namespace
