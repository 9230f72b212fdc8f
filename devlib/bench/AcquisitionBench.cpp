// Frames and bytes per second of acquisition and skip monitoring with 1 MiB and 8 MiB frames,
// the simulator at full speed (frame period 0, no noise), beside a baseline that only writes
// the same bytes (a memcpy of each frame into a buffer). The library adds no copy of frame
// data on its way to the callback, so its rates should stay close to the baseline's.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <camsim/camsim.h>
#include <plat/win.h>

#include "CameraPort.h"
#include "VornUSBDrv.h"

namespace {

// Library time without the start's settle sleeps.
class NoSleepClock : public plat::Clock {
public:
    // Time itself still comes from the system clock, so intervals the library measures with NowMs
    // stay real; only the waits asked for through SleepMs vanish.
    std::uint64_t NowMs() override { return plat::SystemClock().NowMs(); }
    void SleepMs(std::uint32_t) override {}
};

// Receiver side of one measurement. The callback fills it on the library's worker thread while the
// benchmark thread waits on cv, so a Sink has to outlive the measurement it was passed to.
struct Sink {
    std::mutex mutex;
    std::condition_variable cv;
    std::atomic<std::uint64_t> frames{0};
    bool ended = false;
    std::uint64_t checksum = 0;

    // The user value is the Sink given at the start call. A monitoring frame event carries the
    // newest frame's first byte, which is what the checksum reads; the end event only sets the
    // flag.
    static int Callback(int event, const void* data, void* user) {
        auto* s = static_cast<Sink*>(user);
        if (event == IMG_NOTIFY_FRAME) {
            // Touch the frame as a receiver would, without copying it.
            s->checksum += *static_cast<const std::uint8_t*>(data);
            s->frames.fetch_add(1);
            s->cv.notify_all();
        } else if (event == IMG_NOTIFY_END) {
            // The lock stays held across notify_all, so a waiter cannot leave its wait, and
            // destroy the Sink, before the notification is finished.
            std::lock_guard<std::mutex> lock(s->mutex);
            s->ended = true;
            s->cv.notify_all();
        }
        return 0;
    }
};

// Ties one simulated USB camera and the library's clock to a scope. The constructor sets clock,
// simulator and connection in that order, and the destructor undoes them in reverse after ending
// any measurement.
class Session {
public:
    explicit Session(std::uint32_t frameBytes) {
        devlib::SetClock(&clock_);
        auto config = camsim::DefaultCamera(camsim::Bus::Usb, 0);
        config.framePeriodMs = 0;
        config.noise = 0;
        // One line of frameBytes / 2 pixels at two bytes each makes up the frame: 1 MiB gives a
        // width of 524288. Odd sizes would lose a byte, so frameBytes must be even.
        config.width = frameBytes / 2;
        config.height = 1;
        // The cast comes before the shift because shifting a 32-bit value by 32 is undefined; the
        // result is 4 GiB.
        config.maxMemory = std::uint64_t(1) << 32;
        sim_ = std::make_unique<camsim::Simulator>(std::vector<camsim::CameraConfig>{config});
        sim_->Attach();
        // The connection is made only after Attach, since the path belongs to the simulated
        // camera. A failure is kept in ok, which each benchmark has to check before it starts a
        // measurement.
        ok = VornConnectDevice(CONNECT_USB, config.DevicePath().c_str(), nullptr) == 1;
    }
    // The abort only asks the measurement to end, so the loop waits for the idle state before the
    // device is closed. The simulator goes next, and the library drops its pointer to clock_
    // before that member is destroyed.
    ~Session() {
        VornImgAbortMeasure();
        while (VornImgGetMeasureState() != IMG_STATE_IDLE) std::this_thread::yield();
        VornConnectDevice(CONNECT_NONE, nullptr, nullptr);
        sim_.reset();
        devlib::SetClock(nullptr);
    }
    bool ok = false;

private:
    NoSleepClock clock_;
    std::unique_ptr<camsim::Simulator> sim_;
};

constexpr int kFramesPerAcquisition = 16;

// Times whole acquisitions, from the start call to the end event, with a new Sink for each
// iteration so that the ended flag starts out false.
void BM_Acquire(benchmark::State& state) {
    const auto frameBytes = static_cast<std::uint32_t>(state.range(0));
    Session session(frameBytes);
    if (!session.ok) {
        state.SkipWithError("no camera");
        return;
    }
    // Allocated once, outside the timed loop, and reused by every acquisition: 16 frames of 8 MiB
    // take 128 MiB.
    std::vector<std::uint8_t> buffer(std::size_t(frameBytes) * kFramesPerAcquisition);
    std::uint64_t frames = 0;
    for (auto _ : state) {
        Sink sink;
        if (VornImgStartAcquire(static_cast<int>(frameBytes), kFramesPerAcquisition, buffer.data(),
                                &Sink::Callback, &sink, 0, 0) != 1) {
            state.SkipWithError("start refused");
            break;
        }
        std::unique_lock<std::mutex> lock(sink.mutex);
        // The predicate also covers an end event that arrived before this thread took the lock;
        // the wait then returns at once.
        sink.cv.wait(lock, [&] { return sink.ended; });
        frames += kFramesPerAcquisition;
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(frames * frameBytes));
}

// Starts monitoring once and times the stream of frames, so start and stop costs stay outside the
// loop, unlike in BM_Acquire.
void BM_SkipMonitor(benchmark::State& state) {
    const auto frameBytes = static_cast<std::uint32_t>(state.range(0));
    Session session(frameBytes);
    if (!session.ok) {
        state.SkipWithError("no camera");
        return;
    }
    Sink sink;
    if (VornImgStartSkipMonitor(static_cast<int>(frameBytes), &Sink::Callback, &sink, 0, 0) != 1) {
        state.SkipWithError("start refused");
        return;
    }
    // Frames reported before the loop are subtracted later, so they do not raise the rate.
    const std::uint64_t first = sink.frames.load();
    for (auto _ : state) {
        // One reported frame per iteration.
        const std::uint64_t target = sink.frames.load() + 1;
        std::unique_lock<std::mutex> lock(sink.mutex);
        sink.cv.wait(lock, [&] { return sink.frames.load() >= target; });
    }
    // Counts the frames that really arrived rather than the iterations, because several can come
    // in during one iteration.
    const std::uint64_t frames = sink.frames.load() - first;
    VornImgAbortMeasure();
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(frames * frameBytes));
}

// The baseline: writing the same frames into a buffer, nothing else.
void BM_BaselineMemcpy(benchmark::State& state) {
    const auto frameBytes = static_cast<std::size_t>(state.range(0));
    // Both vectors are filled before the loop, which keeps the cost of first touching their pages
    // out of the timing.
    std::vector<std::uint8_t> source(frameBytes, 0x5A);
    std::vector<std::uint8_t> buffer(frameBytes * kFramesPerAcquisition);
    std::uint64_t frames = 0;
    for (auto _ : state) {
        for (int k = 0; k < kFramesPerAcquisition; ++k)
            std::memcpy(buffer.data() + std::size_t(k) * frameBytes, source.data(), frameBytes);
        // Makes the buffer count as used and memory as changed, so the compiler cannot drop the
        // copies.
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
        frames += kFramesPerAcquisition;
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(frames * frameBytes));
}

constexpr std::int64_t kMiB = 1 << 20;

// Wall time is used because the library's work runs on another thread; the CPU time of the waiting
// benchmark thread would make the rates look far too high.
BENCHMARK(BM_BaselineMemcpy)->Arg(1 * kMiB)->Arg(8 * kMiB)->UseRealTime();
BENCHMARK(BM_Acquire)->Arg(1 * kMiB)->Arg(8 * kMiB)->UseRealTime();
BENCHMARK(BM_SkipMonitor)->Arg(1 * kMiB)->Arg(8 * kMiB)->UseRealTime();

}  // namespace
