// The acquisition engine: every way to measure with its callback events, arming refusals,
// stalled frames, abort, the trigger cache and the board's signals.
#include <time.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "Support.h"

namespace devtest {
namespace {

constexpr int kProgress9of10 = (9 << 16) | 10;

bool IsIdle() {
    for (int i = 0; i < 5000; ++i) {
        if (VornImgGetMeasureState() == IMG_STATE_IDLE) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Frame k of an acquisition holds the simulator's pattern for frame number k.
void ExpectFrames(const std::vector<std::uint8_t>& buffer, int frameBytes, int frames,
                  std::uint32_t bpp) {
    for (int k = 0; k < frames; ++k) {
        for (int p : {0, 1, frameBytes / 2 / static_cast<int>(bpp) - 1}) {
            const std::size_t at =
                static_cast<std::size_t>(k) * frameBytes + static_cast<std::size_t>(p) * bpp;
            const std::uint32_t got = bpp == 1 ? buffer[at] : (buffer[at] | buffer[at + 1] << 8);
            ASSERT_EQ(got, camsim::Camera::PixelValue(static_cast<std::uint64_t>(p),
                                                      static_cast<std::uint64_t>(k), bpp))
                << "frame " << k << " pixel " << p;
        }
    }
}

class DevlibAcquisitionTest : public DevlibTest {
protected:
    camsim::Camera& OpenStalled(camsim::CameraConfig config, int kind) {
        config.frames = camsim::FrameMode::Stall;
        return Open(config, kind);
    }
    Recorder rec_;
};

TEST_F(DevlibAcquisitionTest, TenFramesReportProgressThenTheFrameThenTheEnd) {
    camsim::Camera& cam = OpenStalled(Usb(), CONNECT_USB);
    const int frameBytes = 2048;
    std::vector<std::uint8_t> buffer(frameBytes * 10, 0xEE);
    ASSERT_EQ(VornImgStartAcquire(frameBytes, 10, buffer.data(), &Recorder::Callback, &rec_, 0, 0),
              1);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_SUCCESS);
    EXPECT_EQ(cam.State().eachFrame, 0u);
    EXPECT_EQ(cam.State().triggerEvent, 0u);
    EXPECT_EQ(cam.State().pulseEvent, 0u);

    // Frames 0..3 first: progress reports 3 of 10 while the acquisition goes on.
    ASSERT_EQ(cam.StepFrames(4), 4u);
    ASSERT_TRUE(rec_.WaitFor([](const std::vector<Event>& ev) {
        return !ev.empty() && ev.back().event == IMG_NOTIFY_PROGRESS &&
               ev.back().intValue == ((3 << 16) | 10);
    }));
    EXPECT_EQ(VornImgGetMeasureState(), IMG_STATE_ACQUIRE);
    ASSERT_EQ(cam.StepFrames(6), 6u);
    ASSERT_TRUE(rec_.WaitCount(IMG_NOTIFY_END, 1));
    EXPECT_TRUE(IsIdle());

    const auto ev = rec_.Events();
    ASSERT_GE(ev.size(), 4u);
    int previous = -1;
    for (std::size_t i = 0; i + 2 < ev.size(); ++i) {
        ASSERT_EQ(ev[i].event, IMG_NOTIFY_PROGRESS);
        EXPECT_EQ(ev[i].intValue & 0xFFFF, 10);
        EXPECT_GE(ev[i].intValue >> 16, previous);
        previous = ev[i].intValue >> 16;
    }
    // Completion reports 9 once more (after the pass that saw it, when that pass came before
    // the end event).
    EXPECT_EQ(ev[ev.size() - 3].intValue, kProgress9of10);
    std::size_t nines = 0;
    for (const auto& e : ev)
        nines += e.event == IMG_NOTIFY_PROGRESS && e.intValue == kProgress9of10 ? 1 : 0;
    EXPECT_LE(nines, 2u);
    EXPECT_EQ(ev[ev.size() - 2].event, IMG_NOTIFY_FRAME);
    EXPECT_EQ(ev[ev.size() - 2].intValue, 9);
    EXPECT_EQ(ev.back().event, IMG_NOTIFY_END);
    EXPECT_EQ(ev.back().intValue, 1);
    EXPECT_FALSE(cam.State().armed);  // stopped
    ExpectFrames(buffer, frameBytes, 10, 2);
}

TEST_F(DevlibAcquisitionTest, NotifyModesReportTheMeasuredValueAndPulses) {
    const struct {
        int notifyMode;
        int pulse;
        std::uint32_t eachFrame;
        bool trigger;
    } table[] = {{1, 0, 1, false}, {2, 0, 1, true}, {2, 1, 1, true}, {0, 1, 0, false}};
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << "mode " << row.notifyMode << " pulse " << row.pulse);
        Recorder rec;
        auto config = Usb();
        config.measuredValue = 1234;
        camsim::Camera& cam = OpenStalled(config, CONNECT_USB);
        std::vector<std::uint8_t> buffer(512 * 3);
        ASSERT_EQ(VornImgStartAcquire(512, 3, buffer.data(), &Recorder::Callback, &rec,
                                      row.notifyMode, row.pulse),
                  1);
        const auto state = cam.State();
        EXPECT_EQ(state.eachFrame, row.eachFrame);
        EXPECT_EQ(state.triggerEvent != 0, row.trigger);
        EXPECT_EQ(state.pulseEvent != 0, row.pulse != 0);
        for (std::int32_t k = 0; k < 3; ++k) {
            if (row.trigger) {  // the trigger comes as the frame's exposure begins
                ASSERT_TRUE(cam.BeginFrame());
                ASSERT_TRUE(rec.WaitCount(IMG_NOTIFY_STATUS, static_cast<std::size_t>(k) + 1)) << k;
            }
            ASSERT_EQ(cam.StepFrames(1), 1u);
        }
        ASSERT_TRUE(rec.WaitCount(IMG_NOTIFY_END, 1));
        const auto ev = rec.Events();
        std::size_t frameAt = 0;
        for (std::size_t i = 0; i < ev.size(); ++i)
            if (ev[i].event == IMG_NOTIFY_FRAME) frameAt = i;
        ASSERT_EQ(rec.Count(IMG_NOTIFY_FRAME), 1u);  // once, at completion
        EXPECT_EQ(ev[frameAt].intValue, 2);
        if (row.notifyMode == 1) {
            EXPECT_EQ(rec.Count(IMG_NOTIFY_STATUS), 1u);
            ASSERT_GE(frameAt, 1u);
            EXPECT_EQ(ev[frameAt - 1].event, IMG_NOTIFY_STATUS);  // with the frame, just before it
            EXPECT_DOUBLE_EQ(ev[frameAt - 1].value, 12.34);
        }
        if (row.trigger) {
            EXPECT_EQ(rec.Count(IMG_NOTIFY_STATUS), 3u);  // one for each frame's trigger
            for (const auto& e : ev) {
                if (e.event == IMG_NOTIFY_STATUS) {
                    EXPECT_DOUBLE_EQ(e.value, 12.34);
                }
            }
        }
        if (row.pulse) {
            ASSERT_GE(rec.Count(IMG_NOTIFY_PULSE), 1u);
            for (const auto& e : ev) {
                if (e.event == IMG_NOTIFY_PULSE) {
                    EXPECT_EQ(e.data, nullptr);
                }
            }
        } else {
            EXPECT_EQ(rec.Count(IMG_NOTIFY_PULSE), 0u);
        }
        EXPECT_EQ(ev.back().event, IMG_NOTIFY_END);
        EXPECT_EQ(ev.back().intValue, 1);
        ASSERT_TRUE(IsIdle());
    }
}

TEST_F(DevlibAcquisitionTest, UnreadableMeasuredValueIsPassedOnAsMinusOne) {
    camsim::Camera& cam = OpenStalled(Usb(), CONNECT_USB);
    cam.SetStatus("IMG_GET_VALUE", -12);
    std::vector<std::uint8_t> buffer(256);
    ASSERT_EQ(VornImgStartAcquire(256, 1, buffer.data(), &Recorder::Callback, &rec_, 1, 0), 1);
    cam.StepFrames(1);
    ASSERT_TRUE(rec_.WaitCount(IMG_NOTIFY_END, 1));
    ASSERT_EQ(rec_.Count(IMG_NOTIFY_STATUS), 1u);
    for (const auto& e : rec_.Events()) {
        if (e.event == IMG_NOTIFY_STATUS) {
            EXPECT_DOUBLE_EQ(e.value, -1.0);
        }
    }
}

TEST_F(DevlibAcquisitionTest, AbortAfterFrameThreeEndsWithoutTheFrame) {
    camsim::Camera& cam = OpenStalled(Usb(), CONNECT_USB);
    std::vector<std::uint8_t> buffer(1024 * 10);
    ASSERT_EQ(VornImgStartAcquire(1024, 10, buffer.data(), &Recorder::Callback, &rec_, 0, 0), 1);
    // A second start while it runs is refused.
    std::vector<std::uint8_t> other(1024);
    EXPECT_EQ(VornImgStartAcquire(1024, 1, other.data(), nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(VornGetLastState(), 0xA0010258u);
    EXPECT_EQ(VornImgStartSkipMonitor(1024, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_IMG_ALREADY_START);
    EXPECT_EQ(VornImgCapture(1024, 1, other.data(), 0), 0);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_IMG_ALREADY_START);

    cam.StepFrames(4);
    ASSERT_TRUE(rec_.WaitFor([](const std::vector<Event>& ev) {
        return !ev.empty() && ev.back().intValue == ((3 << 16) | 10);
    }));
    EXPECT_EQ(VornImgAbortMeasure(), 1);
    ASSERT_TRUE(rec_.WaitCount(IMG_NOTIFY_END, 1));
    EXPECT_EQ(rec_.Count(IMG_NOTIFY_FRAME), 0u);
    EXPECT_EQ(rec_.Events().back().intValue, 0);
    EXPECT_TRUE(IsIdle());
    EXPECT_FALSE(cam.State().armed);
    // Idle again: a new acquisition starts.
    Recorder again;
    ASSERT_EQ(VornImgStartAcquire(1024, 1, other.data(), &Recorder::Callback, &again, 0, 0), 1);
    cam.StepFrames(1);
    ASSERT_TRUE(again.WaitCount(IMG_NOTIFY_END, 1));
    EXPECT_EQ(again.Events().back().intValue, 1);
}

TEST_F(DevlibAcquisitionTest, StalledFramesKeepTheAcquisitionRunningUntilAborted) {
    Open(
        [] {
            auto c = Usb();
            c.frames = camsim::FrameMode::Stall;
            return c;
        }(),
        CONNECT_USB);
    std::vector<std::uint8_t> buffer(4096);
    ASSERT_EQ(VornImgStartAcquire(4096, 1, buffer.data(), &Recorder::Callback, &rec_, 0, 0), 1);
    for (int i = 0; i < 1000 && VornImgGetMeasureState() != IMG_STATE_ACQUIRE; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(VornImgGetMeasureState(), IMG_STATE_ACQUIRE);
    int frameNo = 7;
    EXPECT_EQ(VornImgGetLastFrameNo(&frameNo), 0);  // no frame complete
    EXPECT_EQ(frameNo, -1);
    EXPECT_EQ(rec_.Count(IMG_NOTIFY_PROGRESS), 0u);
    VornImgAbortMeasure();
    ASSERT_TRUE(rec_.WaitCount(IMG_NOTIFY_END, 1));
    EXPECT_EQ(rec_.Events().back().intValue, 0);
}

// The ids of the process's threads.
std::set<int> ThreadIds() {
    std::set<int> ids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(std::stoi(task.path().filename().string()));
    return ids;
}

// The processor time one thread of the process has used, on the kernel's clock of that thread
// (the clock id that pthread_getcpuclockid gives, made from the thread id); 0 once it has ended.
double ThreadCpuSeconds(int tid) {
    const auto clock = static_cast<clockid_t>(~static_cast<unsigned>(tid) << 3 | 6u);
    timespec t{};
    if (clock_gettime(clock, &t) != 0) return 0.0;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// How often the thread has gone to sleep so far (its voluntary context switches).
long ThreadSleepCount(int tid) {
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, key.size(), key) == 0) return std::stol(line.substr(key.size()));
    return 0;
}

double CpuSeconds(const std::set<int>& tids) {
    double sum = 0.0;
    for (int tid : tids) sum += ThreadCpuSeconds(tid);
    return sum;
}

// A measurement waiting for frames that do not come sleeps on the driver's events: over a
// second and a half its threads (the library's worker, and for a capture the caller's thread)
// use a small part of one processor (polling took nearly all of it on an idle machine), and an
// abort still ends it at once. Monitoring wakes for events only; acquisition and capture also
// read the frame number every few milliseconds. The count starts once each of those threads
// has gone to sleep, so that their start-up is not counted, and leaves out every other thread.
TEST_F(DevlibAcquisitionTest, WaitingForAStalledCameraCostsLittleProcessorTime) {
    std::vector<std::uint8_t> buffer(4096 * 4);
    constexpr double kEventsOnly = 0.01, kPolling = 0.1;  // seconds of processor time
    const struct {
        const char* name;
        camsim::CameraConfig config;
        int kind;
        double limit;
        std::function<int(Recorder&)> start;  // -1: capture, run on a thread of its own
    } table[] = {
        {"acquisition, notify mode 0", Usb(), CONNECT_USB, kPolling,
         [&](Recorder& r) {
             return VornImgStartAcquire(4096, 4, buffer.data(), &Recorder::Callback, &r, 0, 0);
         }},
        {"acquisition, trigger and pulse events", Board(0), CONNECT_PCI_BOARD, kPolling,
         [&](Recorder& r) {
             return VornImgStartAcquire(4096, 4, buffer.data(), &Recorder::Callback, &r, 2, 1);
         }},
        {"skip monitoring", Usb(), CONNECT_USB, kEventsOnly,
         [](Recorder& r) { return VornImgStartSkipMonitor(4096, &Recorder::Callback, &r, 1, 1); }},
        {"continuous monitoring", Board(0), CONNECT_PCI_BOARD, kEventsOnly,
         [](Recorder& r) {
             return VornImgStartContMonitor(4096, 1, &Recorder::Callback, &r, 2, 1);
         }},
        {"capture", Usb(), CONNECT_USB, kPolling, [](Recorder&) { return -1; }},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        OpenStalled(row.config, row.kind);
        Recorder rec;
        rec.monitor = true;
        std::thread capture;
        std::atomic<int> captured{0};
        const std::set<int> others = ThreadIds();
        const int started = row.start(rec);
        if (started == -1) {
            capture = std::thread([&] { captured = VornImgCapture(4096, 4, buffer.data(), 0); });
        } else {
            ASSERT_EQ(started, 1);
        }
        for (int i = 0; i < 5000 && VornImgGetMeasureState() == IMG_STATE_IDLE; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::set<int> measuring;
        for (int tid : ThreadIds())
            if (others.count(tid) == 0) measuring.insert(tid);
        ASSERT_FALSE(measuring.empty());
        auto asleep = [&] {
            for (int tid : measuring)
                if (ThreadSleepCount(tid) == 0) return false;
            return true;
        };
        for (int i = 0; i < 5000 && !asleep(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double before = CpuSeconds(measuring);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const double used = CpuSeconds(measuring) - before;
        EXPECT_LT(used, row.limit) << "seconds of processor time";
        EXPECT_NE(VornImgGetMeasureState(), IMG_STATE_IDLE);
        VornImgAbortMeasure();
        if (capture.joinable()) {
            capture.join();
            EXPECT_EQ(captured.load(), IMG_CAPTURE_ABORTED);
        } else {
            ASSERT_TRUE(rec.WaitCount(IMG_NOTIFY_END, 1));
            EXPECT_EQ(rec.Count(IMG_NOTIFY_FRAME), 0u);
        }
        EXPECT_TRUE(IsIdle());
    }
}

TEST_F(DevlibAcquisitionTest, ArmingRefusalsReleaseEverythingAndReportTheReason) {
    const struct {
        const char* name;
        std::function<void(camsim::Camera&)> fault;
        unsigned state;
        bool stopSent;
    } table[] = {
        {"arm refused", [](camsim::Camera& c) { c.SetStatus("IMG_ARM_ACQUIRE", -34); },
         LASTSTATE_UNKNOWN_ERROR, true},
        {"arm call failed",
         [](camsim::Camera& c) { c.SetFail("IMG_ARM_ACQUIRE", plat::ERROR_IO_DEVICE); },
         plat::ERROR_IO_DEVICE, true},
        {"bind failed",
         [](camsim::Camera& c) { c.SetFail("IMG_BIND_BUFFER", plat::ERROR_NOT_ENOUGH_MEMORY); },
         LASTSTATE_IMG_PHYSICAL_MEMORY, true},
        {"memory not taken", [](camsim::Camera& c) { c.SetMemoryFailure(true); },
         LASTSTATE_IMG_PHYSICAL_MEMORY, true},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        camsim::Camera& cam = Open(Usb(), CONNECT_USB);
        row.fault(cam);
        sim_->ClearLog();
        std::vector<std::uint8_t> buffer(1024 * 2);
        EXPECT_EQ(VornImgStartAcquire(1024, 2, buffer.data(), &Recorder::Callback, &rec_, 2, 1), 0);
        EXPECT_EQ(VornGetLastState(), row.state);
        EXPECT_EQ(Received(*sim_, "IMG_STOP"), row.stopSent);
        EXPECT_EQ(VornImgGetMeasureState(), IMG_STATE_IDLE);
        EXPECT_EQ(VornImgCapture(1024, 2, buffer.data(), 0), 0);
        EXPECT_EQ(VornGetLastState(), row.state);
        // Refused starts leave nothing running: the next start is not "already started".
        cam.ClearFaults();
        cam.SetMemoryFailure(false);
        ASSERT_EQ(VornImgStartAcquire(1024, 2, buffer.data(), nullptr, nullptr, 0, 0), 1);
        VornImgAbortMeasure();
        ASSERT_TRUE(IsIdle());
    }
    EXPECT_EQ(rec_.Events().size(), 0u);

    std::vector<std::uint8_t> buffer(64);
    const struct {
        int bytes, frames;
        void* buffer;
        int mode;
    } bad[] = {{0, 1, buffer.data(), 0},   {64, 0, buffer.data(), 0},
               {64, 1, nullptr, 0},        {64, 1, buffer.data(), 3},
               {64, 1, buffer.data(), -1}, {0x10000, 0x10000, buffer.data(), 0}};
    for (const auto& row : bad) {
        EXPECT_EQ(
            VornImgStartAcquire(row.bytes, row.frames, row.buffer, nullptr, nullptr, row.mode, 0),
            0);
        EXPECT_EQ(VornGetLastState(), LASTSTATE_PARAMETER_ERROR);
    }
    EXPECT_EQ(VornImgCapture(64, 1, buffer.data(), -1), 0);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_PARAMETER_ERROR);
    EXPECT_EQ(VornImgStartSkipMonitor(64, nullptr, nullptr, 5, 0), 0);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_PARAMETER_ERROR);
}

TEST_F(DevlibAcquisitionTest, BoardStartsResendTheTriggerAndCheckTheMemory) {
    camsim::Camera& cam = OpenStalled(Board(1), CONNECT_PCI_BOARD);
    ASSERT_EQ(VornImgSetTriggerMode(0, 1, 0, 1, 0, 1), 1);
    std::vector<std::uint8_t> buffer(256);

    cam.SetStatus("IMG_GET_MAX_MEMORY", -12);
    EXPECT_EQ(VornImgStartAcquire(256, 1, buffer.data(), nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_IMG_PHYSICAL_MEMORY);
    cam.ClearFaults();

    cam.SetStatus("IMG_SET_TRIGGER", -99);
    EXPECT_EQ(VornImgStartAcquire(256, 1, buffer.data(), nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_REQUEST_ERROR);
    EXPECT_EQ(VornImgCapture(256, 1, buffer.data(), 0), 0);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_REQUEST_ERROR);
    EXPECT_FALSE(Received(*sim_, "IMG_ARM_ACQUIRE"));
    cam.ClearFaults();

    // The driver was changed behind the library's back: a start sends the cached mode again.
    sim_->ClearLog();
    ASSERT_EQ(VornImgStartAcquire(256, 1, buffer.data(), &Recorder::Callback, &rec_, 0, 0), 1);
    const auto state = cam.State();
    const auto& trigger = state.trigger;
    EXPECT_EQ(trigger[0], 0);
    EXPECT_EQ(trigger[1], 1);
    EXPECT_EQ(trigger[2], 0);
    EXPECT_EQ(trigger[3], 1);
    EXPECT_EQ(trigger[4], 1);
    EXPECT_TRUE(Received(*sim_, "IMG_GET_MAX_MEMORY"));
    EXPECT_FALSE(Received(*sim_, "IMG_SOFT_START"));
    cam.StepFrames(1);
    ASSERT_TRUE(rec_.WaitCount(IMG_NOTIFY_END, 1));
}

TEST_F(DevlibAcquisitionTest, BoardSoftStartStartsTheArmedFrames) {
    auto config = Board(0);
    config.framePeriodMs = 0;
    camsim::Camera& cam = Open(config, CONNECT_PCI_BOARD);
    std::vector<std::uint8_t> buffer(512 * 4);
    // Trigger mode 1 waits for a start; the cached soft-start flag sends it.
    ASSERT_EQ(VornImgSetTriggerMode(1, 0, 1, 1, 1, 0), 1);
    ASSERT_EQ(VornImgStartAcquire(512, 4, buffer.data(), &Recorder::Callback, &rec_, 0, 0), 1);
    EXPECT_TRUE(cam.State().softStarted);
    ASSERT_TRUE(rec_.WaitCount(IMG_NOTIFY_END, 1));
    EXPECT_EQ(rec_.Events().back().intValue, 1);
    ExpectFrames(buffer, 512, 4, 2);

    ASSERT_EQ(VornImgSetTriggerMode(1, 0, 1, 1, 0, 0), 1);
    sim_->ClearLog();
    EXPECT_EQ(VornImgCapture(512, 4, buffer.data(), 50), IMG_CAPTURE_TIMEOUT);
    EXPECT_FALSE(Received(*sim_, "IMG_SOFT_START"));
    EXPECT_EQ(VornImgGetMeasureState(), IMG_STATE_IDLE);
}

TEST_F(DevlibAcquisitionTest, CaptureCompletesTimesOutAndAborts) {
    auto config = Usb();
    config.framePeriodMs = 0;
    config.bytesPerPixel = 1;
    camsim::Camera& cam = Open(config, CONNECT_USB);
    std::vector<std::uint8_t> buffer(300 * 5);
    EXPECT_EQ(VornImgCapture(300, 5, buffer.data(), 0), IMG_CAPTURE_COMPLETE);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_SUCCESS);
    EXPECT_EQ(VornImgGetMeasureState(), IMG_STATE_IDLE);
    EXPECT_FALSE(cam.State().armed);
    ExpectFrames(buffer, 300, 5, 1);

    // Nothing arrives: -1 once the timeout has passed without progress.
    cam.SetFrameMode(camsim::FrameMode::Stall);
    const std::uint64_t start = clock_.NowMs();
    EXPECT_EQ(VornImgCapture(300, 5, buffer.data(), 500), IMG_CAPTURE_TIMEOUT);
    EXPECT_GT(clock_.NowMs() - start, 500u);
    EXPECT_EQ(VornImgGetMeasureState(), IMG_STATE_IDLE);

    // Progress keeps the timeout from running out: on a clock that moves only when the
    // feeder says, 5 frames 200 ms apart take 1000 ms in all but never 500 without progress.
    struct ManualClock : plat::Clock {
        std::atomic<std::uint64_t> now{1000};
        std::uint64_t NowMs() override { return now.load(); }
        void SleepMs(std::uint32_t) override {}
    } manual;
    devlib::SetClock(&manual);
    std::atomic<bool> done{false};
    std::thread feeder([&] {
        while (!done.load() && VornImgGetMeasureState() != IMG_STATE_CAPTURE)
            std::this_thread::yield();
        for (int k = 0; k < 5 && !done.load(); ++k) {
            cam.StepFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            manual.now += 200;
        }
    });
    EXPECT_EQ(VornImgCapture(300, 5, buffer.data(), 500), IMG_CAPTURE_COMPLETE);
    done = true;
    feeder.join();
    EXPECT_GE(manual.now.load(), 1000u + 800u);
    devlib::SetClock(&clock_);

    // Aborted from another thread before the last frame: 2.
    std::thread aborter([&] {
        while (VornImgGetMeasureState() != IMG_STATE_CAPTURE) std::this_thread::yield();
        cam.StepFrames(2);
        VornImgAbortMeasure();
    });
    EXPECT_EQ(VornImgCapture(300, 5, buffer.data(), 0), IMG_CAPTURE_ABORTED);
    aborter.join();
    EXPECT_EQ(VornImgGetMeasureState(), IMG_STATE_IDLE);
}

// Has the camera write n frames (lost slots not counted) and waits for a frame report.
void StepOne(camsim::Camera& cam, Recorder& rec, std::uint32_t n) {
    const std::size_t before = rec.Count(IMG_NOTIFY_FRAME);
    cam.StepFrames(n);
    ASSERT_TRUE(rec.WaitCount(IMG_NOTIFY_FRAME, before + 1));
}

// The monitoring frames ("F" and the frame's first pixel) and gap reports ("P" and the index)
// in the order they came.
std::vector<std::string> FramesAndGaps(const Recorder& rec) {
    std::vector<std::string> got;
    for (const auto& e : rec.Events()) {
        if (e.event == IMG_NOTIFY_FRAME) got.push_back("F" + std::to_string(e.firstPixel));
        if (e.event == IMG_NOTIFY_PULSE) got.push_back("P" + std::to_string(e.intValue));
    }
    return got;
}

class DevlibMonitorTest : public DevlibAcquisitionTest {
protected:
    void SetUp() override {
        DevlibAcquisitionTest::SetUp();
        rec_.monitor = true;
    }
};

TEST_F(DevlibMonitorTest, ContinuousMonitoringIsForBoardsOnly) {
    Open(Usb(), CONNECT_USB);
    EXPECT_EQ(VornImgStartContMonitor(1024, 1, &Recorder::Callback, &rec_, 0, 0), 0);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_WRONG_KIND);
    EXPECT_EQ(VornImgGetMeasureState(), IMG_STATE_IDLE);
}

TEST_F(DevlibMonitorTest, RingSizeFollowsTheFrameSize) {
    const struct {
        int frameBytes, ringArg;
        std::uint32_t ringFrames;
    } table[] = {{614400, 1, 5}, {32768, 3, 5}, {32767, 1, 15}, {1024, 4, 60}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.frameBytes);
        camsim::Camera& cam = OpenStalled(Board(0), CONNECT_PCI_BOARD);
        ASSERT_EQ(
            VornImgStartContMonitor(row.frameBytes, row.ringArg, &Recorder::Callback, &rec_, 0, 0),
            1);
        const auto state = cam.State();
        EXPECT_TRUE(state.monitor);
        EXPECT_EQ(state.frameSize, static_cast<std::uint32_t>(row.frameBytes));
        EXPECT_EQ(state.frameCount, row.ringFrames);
        EXPECT_EQ(state.ringArgument, row.ringArg);
        VornImgAbortMeasure();
        ASSERT_TRUE(IsIdle());
    }
    // Skip monitoring passes a ring argument of 1.
    camsim::Camera& cam = OpenStalled(Board(0), CONNECT_PCI_BOARD);
    ASSERT_EQ(VornImgStartSkipMonitor(1024, &Recorder::Callback, &rec_, 0, 0), 1);
    EXPECT_EQ(cam.State().frameCount, 15u);
    EXPECT_EQ(cam.State().ringArgument, 1);
}

TEST_F(DevlibMonitorTest, TriggerModeReportsTheValueAndThenTheFrameOfEveryTrigger) {
    auto config = Board(4);
    config.measuredValue = 777;
    camsim::Camera& cam = OpenStalled(config, CONNECT_PCI_BOARD);
    ASSERT_EQ(VornImgStartContMonitor(2048, 1, &Recorder::Callback, &rec_, 2, 0), 1);
    EXPECT_NE(cam.State().triggerEvent, 0u);
    EXPECT_EQ(cam.State().pulseEvent, 0u);
    EXPECT_EQ(cam.State().eachFrame, 1u);
    // Each frame: the trigger (its exposure begins) gives the measured value, the frame's end
    // then gives the frame.
    for (std::size_t k = 0; k < 4; ++k) {
        ASSERT_TRUE(cam.BeginFrame());
        ASSERT_TRUE(rec_.WaitCount(IMG_NOTIFY_STATUS, k + 1)) << k;
        ASSERT_EQ(cam.StepFrames(1), 1u);
        ASSERT_TRUE(rec_.WaitCount(IMG_NOTIFY_FRAME, k + 1)) << k;
    }
    const auto ev = rec_.Events();
    ASSERT_EQ(ev.size(), 8u);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(ev[2 * k].event, IMG_NOTIFY_STATUS) << k;
        EXPECT_DOUBLE_EQ(ev[2 * k].value, 7.77) << k;
        EXPECT_EQ(ev[2 * k + 1].event, IMG_NOTIFY_FRAME) << k;
        EXPECT_EQ(ev[2 * k + 1].firstPixel, camsim::Camera::PixelValue(0, k, 2)) << k;
    }
}

// A free-running camera in the triggered notify mode: the measured values and the newest frames
// are reported, a frame never older than the one before it. How many frames come and in which
// order against the values depends on the scheduling: the worker drops a frame whose end it has
// not taken when the next trigger comes (taking the trigger clears a pending end), so a worker
// held up for half a frame period loses one. The stepped test above shows the order and that
// every frame taken in time is reported.
TEST_F(DevlibMonitorTest, RunningCameraReportsItsNewestFramesInTriggerMode) {
    auto config = Board(1);
    config.framePeriodMs = 100;
    config.measuredValue = 250;
    Open(config, CONNECT_PCI_BOARD);
    ASSERT_EQ(VornImgStartContMonitor(4096, 1, &Recorder::Callback, &rec_, 2, 0), 1);
    ASSERT_TRUE(rec_.WaitCount(IMG_NOTIFY_FRAME, 4));
    VornImgAbortMeasure();
    ASSERT_TRUE(rec_.WaitCount(IMG_NOTIFY_END, 1));
    std::size_t reports = 0, values = 0;
    std::uint32_t previous = 0;
    for (const auto& e : rec_.Events()) {
        if (e.event == IMG_NOTIFY_STATUS) {
            ++values;
            EXPECT_DOUBLE_EQ(e.value, 2.5);
        } else if (e.event == IMG_NOTIFY_FRAME) {
            // The pattern of frame f starts with f: the frame numbers of the reports.
            if (reports > 0) {
                EXPECT_GE(e.firstPixel, previous) << "frame report " << reports;
            }
            previous = e.firstPixel;
            ++reports;
        }
    }
    EXPECT_GE(reports, 4u);
    EXPECT_GE(values, 1u);
    EXPECT_EQ(rec_.Events().back().event, IMG_NOTIFY_END);
}

TEST_F(DevlibMonitorTest, EachFrameIsReportedFromItsRingSlotUntilAborted) {
    auto config = Board(2);
    config.measuredValue = -50;
    camsim::Camera& cam = OpenStalled(config, CONNECT_PCI_BOARD);
    const int frameBytes = 4096;  // 15 slots
    ASSERT_EQ(VornImgStartContMonitor(frameBytes, 1, &Recorder::Callback, &rec_, 1, 1), 1);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_SUCCESS);
    EXPECT_NE(cam.State().pulseEvent, 0u);  // boards report output pulses
    for (std::uint32_t f = 0; f < 17; ++f) {
        ASSERT_EQ(cam.StepFrames(1), 1u);
        ASSERT_TRUE(rec_.WaitCount(IMG_NOTIFY_FRAME, f + 1)) << f;
    }
    EXPECT_EQ(VornImgGetMeasureState(), IMG_STATE_MONITOR);
    const auto ev = rec_.Events();
    std::vector<const Event*> frames;
    for (const auto& e : ev)
        if (e.event == IMG_NOTIFY_FRAME) frames.push_back(&e);
    const auto* ring = static_cast<const std::uint8_t*>(frames[0]->data);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        // Frame f lies in slot f mod 15 and holds that frame's pattern.
        EXPECT_EQ(static_cast<const std::uint8_t*>(frames[f]->data) - ring,
                  static_cast<std::ptrdiff_t>((f % 15) * frameBytes));
        EXPECT_EQ(frames[f]->firstPixel, camsim::Camera::PixelValue(0, f, 2));
    }
    EXPECT_GE(rec_.Count(IMG_NOTIFY_STATUS), frames.size());
    for (const auto& e : ev) {
        if (e.event == IMG_NOTIFY_STATUS) {
            EXPECT_DOUBLE_EQ(e.value, -0.5);
        }
    }
    EXPECT_GE(rec_.Count(IMG_NOTIFY_PULSE), 1u);
    EXPECT_EQ(rec_.Count(IMG_NOTIFY_END), 0u);

    VornImgAbortMeasure();
    ASSERT_TRUE(rec_.WaitCount(IMG_NOTIFY_END, 1));
    EXPECT_EQ(rec_.Events().back().data, nullptr);
    EXPECT_TRUE(IsIdle());
    EXPECT_FALSE(cam.State().armed);
}

TEST_F(DevlibMonitorTest, UsbSkipMonitoringReportsGaps) {
    auto config = Usb();
    config.skipSlots = {2, 3};
    config.width = 16;  // 32-byte frames: 15 slots
    camsim::Camera& cam = OpenStalled(config, CONNECT_USB);
    sim_->ClearLog();
    ASSERT_EQ(VornImgStartSkipMonitor(32, &Recorder::Callback, &rec_, 0, 1), 1);
    EXPECT_EQ(cam.State().pulseEvent, 0u);  // on USB the flag asks for gap detection
    EXPECT_TRUE(Received(*sim_, "IMG_ARM_MONITOR"));

    // Slots 0, 1, (2, 3 lost), 4, 5, 6: one gap report with 4 after slot 4's frame, one with
    // -1 after slot 5's. (A step writes one frame; the frames of lost slots do not count.)
    StepOne(cam, rec_, 1);
    StepOne(cam, rec_, 1);
    StepOne(cam, rec_, 1);
    StepOne(cam, rec_, 1);
    StepOne(cam, rec_, 1);
    ASSERT_TRUE(rec_.WaitCount(IMG_NOTIFY_PULSE, 2));
    const std::vector<std::string> got = FramesAndGaps(rec_);
    // First pixel of frame f is f: frames 0, 1, 4, 5, 6 in slots 0, 1, 4, 5, 6.
    EXPECT_EQ(got, (std::vector<std::string>{"F0", "F1", "F4", "P4", "F5", "P-1", "F6"}));

    // Frames 7..14 fill slots 7..14, frames 15 and 16 slots 0 and 1: slot 0 after slot 14 is
    // no gap.
    for (int f = 7; f <= 16; ++f) StepOne(cam, rec_, 1);
    std::size_t pulses = 0;
    for (const auto& e : rec_.Events()) pulses += e.event == IMG_NOTIFY_PULSE ? 1 : 0;
    EXPECT_EQ(pulses, 2u);
}

TEST_F(DevlibMonitorTest, FirstFrameOutsideSlotZeroIsAGap) {
    auto config = Usb();
    config.skipSlots = {0};
    config.width = 16;
    camsim::Camera& cam = OpenStalled(config, CONNECT_USB);
    ASSERT_EQ(VornImgStartSkipMonitor(32, &Recorder::Callback, &rec_, 0, 1), 1);
    StepOne(cam, rec_, 1);
    StepOne(cam, rec_, 1);
    ASSERT_TRUE(rec_.WaitCount(IMG_NOTIFY_PULSE, 2));
    const std::vector<std::string> got = FramesAndGaps(rec_);
    EXPECT_EQ(got, (std::vector<std::string>{"F1", "P1", "F2", "P-1"}));
}

TEST_F(DevlibMonitorTest, SkipMonitoringWithoutGapDetectionReportsNoPulses) {
    auto config = Usb();
    config.skipSlots = {1};
    camsim::Camera& cam = OpenStalled(config, CONNECT_USB);
    ASSERT_EQ(VornImgStartSkipMonitor(2048, &Recorder::Callback, &rec_, 0, 0), 1);
    StepOne(cam, rec_, 1);
    StepOne(cam, rec_, 1);
    EXPECT_EQ(rec_.Count(IMG_NOTIFY_PULSE), 0u);
}

TEST_F(DevlibMonitorTest, MonitorArmingFailuresReleaseTheRing) {
    const struct {
        const char* name;
        std::function<void(camsim::Camera&)> fault;
        unsigned state;
    } table[] = {
        {"arm refused", [](camsim::Camera& c) { c.SetStatus("IMG_ARM_MONITOR", -31); },
         LASTSTATE_UNKNOWN_ERROR},
        {"bind failed",
         [](camsim::Camera& c) { c.SetFail("IMG_BIND_BUFFER", plat::ERROR_GEN_FAILURE); },
         LASTSTATE_IMG_PHYSICAL_MEMORY},
        {"memory not taken", [](camsim::Camera& c) { c.SetMemoryFailure(true); },
         LASTSTATE_IMG_PHYSICAL_MEMORY},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        camsim::Camera& cam = Open(Board(0), CONNECT_PCI_BOARD);
        row.fault(cam);
        EXPECT_EQ(VornImgStartContMonitor(1024, 1, &Recorder::Callback, &rec_, 0, 0), 0);
        EXPECT_EQ(VornGetLastState(), row.state);
        EXPECT_EQ(VornImgGetMeasureState(), IMG_STATE_IDLE);
    }
    // No memory for the ring.
    Open(Board(0), CONNECT_PCI_BOARD);
    plat::SetMappedBlockLimit(1024 * 15);
    EXPECT_EQ(VornImgStartContMonitor(1024, 1, &Recorder::Callback, &rec_, 0, 0), 0);
    plat::SetMappedBlockLimit(0);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_IMG_PHYSICAL_MEMORY);
    EXPECT_TRUE(rec_.Events().empty());
}

TEST_F(DevlibMonitorTest, WorkerRequestsDoNotReplaceTheCallersLastState) {
    auto config = Board(0);
    config.framePeriodMs = 1;
    Open(config, CONNECT_PCI_BOARD);
    ASSERT_EQ(VornImgStartContMonitor(1024, 1, &Recorder::Callback, &rec_, 1, 0), 1);
    ASSERT_EQ(VornSioSetTimeout(1, 1), 0);
    const std::size_t seen = rec_.Count(IMG_NOTIFY_FRAME);
    ASSERT_TRUE(rec_.WaitCount(IMG_NOTIFY_FRAME, seen + 3));
    EXPECT_EQ(VornGetLastState(), LASTSTATE_WRONG_KIND);
}

TEST_F(DevlibMonitorTest, ClosingTheDeviceEndsARunningMeasurement) {
    auto config = Board(0);
    config.framePeriodMs = 1;
    camsim::Camera& cam = Open(config, CONNECT_PCI_BOARD);
    ASSERT_EQ(VornImgStartContMonitor(1024, 1, &Recorder::Callback, &rec_, 0, 0), 1);
    ASSERT_TRUE(rec_.WaitCount(IMG_NOTIFY_FRAME, 1));
    ASSERT_EQ(VornConnectDevice(CONNECT_NONE, nullptr, nullptr), 1);
    // The worker ended (and stopped the transfer) before the handle was closed.
    EXPECT_EQ(rec_.Count(IMG_NOTIFY_END), 1u);
    EXPECT_EQ(VornImgGetMeasureState(), IMG_STATE_IDLE);
    EXPECT_FALSE(cam.State().armed);
    EXPECT_FALSE(cam.State().open);
}

// The end report may still use the device (the application stops the camera from it): a close
// that comes while the report is in progress waits for it, though the running flag is already
// clear.
TEST_F(DevlibAcquisitionTest, ClosingTheDeviceWaitsForAnEndReportInProgress) {
    OpenStalled(Usb(), CONNECT_USB);
    struct Context {
        std::atomic<bool> inEnd{false}, closing{false}, done{false};
        int sent = -1;
    } context;
    const auto callback = [](int event, const void*, void* user) -> int {
        auto* c = static_cast<Context*>(user);
        if (event != IMG_NOTIFY_END) return 0;
        c->inEnd = true;
        for (int i = 0; i < 5000 && !c->closing; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // well after the close began
        c->sent = VornSioSendData("?A\r\n", 4);
        c->done = true;
        return 0;
    };
    std::vector<std::uint8_t> buffer(512);
    ASSERT_EQ(VornImgStartAcquire(512, 1, buffer.data(), callback, &context, 0, 0), 1);
    ASSERT_EQ(Cam("usb0").StepFrames(1), 1u);
    for (int i = 0; i < 5000 && !context.inEnd; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(context.inEnd);
    context.closing = true;
    EXPECT_EQ(VornConnectDevice(CONNECT_NONE, nullptr, nullptr), 1);
    EXPECT_TRUE(context.done);
    EXPECT_EQ(context.sent, 1);
    for (int i = 0; i < 5000 && !context.done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(DevlibAcquisitionTest, TriggerCacheIoSignalsImageModeAndMemory) {
    camsim::Camera& cam = Open(Board(0), CONNECT_PCI_BOARD);
    int v[6] = {-9, -9, -9, -9, -9, -9};
    ASSERT_EQ(VornImgSetTriggerMode(2, 1, 0, 0, 1, 3), 1);
    EXPECT_EQ(cam.State().trigger[4], 3);
    ASSERT_EQ(VornImgGetTriggerMode(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), 1);
    EXPECT_EQ(std::vector<int>(v, v + 6), (std::vector<int>{2, 1, 0, 0, 1, 3}));

    // A refused setting leaves the cache (and its soft-start flag) as it was.
    cam.SetStatus("IMG_SET_TRIGGER", -99);
    EXPECT_EQ(VornImgSetTriggerMode(5, 5, 5, 5, 0, 5), 0);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_REQUEST_ERROR);
    cam.ClearFaults();
    ASSERT_EQ(VornImgGetTriggerMode(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), 1);
    EXPECT_EQ(std::vector<int>(v, v + 6), (std::vector<int>{2, 1, 0, 0, 1, 3}));
    cam.SetStatus("IMG_GET_TRIGGER", -12);
    int w[6] = {-9, -9, -9, -9, -9, -9};
    EXPECT_EQ(VornImgGetTriggerMode(&w[0], &w[1], &w[2], &w[3], &w[4], &w[5]), 0);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_DRIVER_ANOMALY);
    EXPECT_EQ(w[0], -9);
    cam.ClearFaults();

    ASSERT_EQ(VornEtcSetIoSignal(1, 0, 7), 1);
    EXPECT_EQ(cam.State().outputBits, 5u);
    cam.SetInputBits(0x3);
    int in = -1, o1 = -1, o2 = -1, o3 = -1;
    ASSERT_EQ(VornEtcGetIoSignal(&in, &o1, &o2, &o3), 1);
    EXPECT_EQ(in, 1);
    EXPECT_EQ(o1, 1);
    EXPECT_EQ(o2, 0);
    EXPECT_EQ(o3, 1);
    cam.SetStatus("ETC_GET_IO_SIGNAL", -11);
    in = o1 = o2 = o3 = -1;
    EXPECT_EQ(VornEtcGetIoSignal(&in, &o1, &o2, &o3), 0);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_DEVICE_ANOMALY);
    EXPECT_EQ(in, -1);
    cam.ClearFaults();

    ASSERT_EQ(VornSetImageMode(1), 1);
    int mode = -1;
    ASSERT_EQ(VornGetImageMode(&mode), 1);
    EXPECT_EQ(mode, 1);
    int memory = 0;
    ASSERT_EQ(VornImgGetMaxMemory(&memory), 1);
    EXPECT_EQ(memory, 256 << 20);
    cam.SetStatus("IMG_GET_MAX_MEMORY", -33);
    EXPECT_EQ(VornImgGetMaxMemory(&memory), 0);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_IMG_FRAME_BUFFER_ERROR);
}

TEST_F(DevlibAcquisitionTest, LastFrameNumberAfterFrames) {
    camsim::Camera& cam = OpenStalled(Usb(), CONNECT_USB);
    std::vector<std::uint8_t> buffer(128 * 3);
    ASSERT_EQ(VornImgStartAcquire(128, 3, buffer.data(), &Recorder::Callback, &rec_, 0, 0), 1);
    cam.StepFrames(2);
    int frameNo = -5;
    ASSERT_EQ(VornImgGetLastFrameNo(&frameNo), 1);
    EXPECT_EQ(frameNo, 1);
    cam.SetFail("IMG_GET_LAST_FRAME", plat::ERROR_GEN_FAILURE);
    EXPECT_EQ(VornImgGetLastFrameNo(&frameNo), 0);
    EXPECT_EQ(VornGetLastState(), plat::ERROR_GEN_FAILURE);
    cam.ClearFaults();
    VornImgAbortMeasure();
    ASSERT_TRUE(rec_.WaitCount(IMG_NOTIFY_END, 1));
}

}  // namespace
}  // namespace devtest
