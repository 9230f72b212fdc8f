// Frames written into bound memory: acquisition, ring monitoring, events, stop and close.
#include "sim_test_util.h"

#include "../src/camsim_internal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace frames_test {
using namespace simtest;
using camsim::Bus;

namespace {

// Expected bytes of a frame: value (p + f) & mask per pixel, little-endian.
std::vector<std::uint8_t> Expected(std::size_t bytes, std::uint64_t f, std::uint32_t bpp) {
    std::vector<std::uint8_t> v(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        const std::uint32_t value = camsim::Camera::PixelValue(i / bpp, f, bpp);
        const std::size_t b = i % bpp;
        v[i] = b < 4 ? static_cast<std::uint8_t>(value >> (8 * b)) : 0;
    }
    return v;
}

class SimFrames : public ::testing::Test {
protected:
    void Make(camsim::CameraConfig cfg) {
        sim = std::make_unique<camsim::Simulator>();
        cam = &sim->AddCamera(cfg);
        sim->Attach();
        h = plat::OpenDevicePath(cfg.DevicePath());
        ASSERT_TRUE(plat::IsValid(h));
    }
    void MakeStalled(Bus bus = Bus::Usb, std::uint32_t bpp = 2) {
        auto c = camsim::DefaultCamera(bus, 0);
        c.frames = camsim::FrameMode::Stall;
        c.bytesPerPixel = bpp;
        Make(c);
    }
    void TearDown() override {
        if (plat::IsValid(h)) plat::CloseHandle(h);
        for (auto e : events) plat::CloseHandle(e);
        plat::ResetOsVersion();
    }
    plat::Handle Event() {
        events.push_back(plat::CreateEvent(false, false));
        return events.back();
    }
    bool Signalled(plat::Handle e) {
        return plat::WaitForSingleObject(e, 0) == plat::WAIT_OBJECT_0;
    }
    std::int32_t LastFrame() { return Field(Ioctl(h, kLastFrame, {}, 8).out, 4); }
    std::int32_t RingIndex() { return Field(Ioctl(h, kFrameIndex, {}, 8).out, 4); }
    bool Bind(std::vector<std::uint8_t>& buf) {
        std::uint32_t n = 0;
        return plat::DeviceIoControl(h, kBind, nullptr, 0, buf.data(),
                                     static_cast<std::uint32_t>(buf.size()), &n);
    }

    std::unique_ptr<camsim::Simulator> sim;
    camsim::Camera* cam = nullptr;
    plat::Handle h = plat::kInvalidHandle;
    std::vector<plat::Handle> events;
};

}  // namespace

TEST_F(SimFrames, AcquisitionFillsFramesInOrderAndSignalsEndOnceAfterTheLast) {
    MakeStalled();
    plat::Handle end = Event(), trig = Event(), pulse = Event();
    ASSERT_EQ(Field(Ioctl(h, kArmAcquire, Le({100, 3, end, 1, trig, pulse}), 4).out, 0), 0);
    EXPECT_EQ(LastFrame(), -1);
    std::vector<std::uint8_t> buf(300, 0xAA);
    ASSERT_TRUE(Bind(buf));
    EXPECT_EQ(LastFrame(), -1);
    for (std::int32_t k = 0; k < 3; ++k) {
        ASSERT_EQ(cam->StepFrames(1), 1u);
        EXPECT_EQ(LastFrame(), k);
        EXPECT_TRUE(Signalled(trig)) << k;
        EXPECT_TRUE(Signalled(pulse)) << k;
        EXPECT_EQ(Signalled(end), k == 2) << k;
        EXPECT_EQ(std::vector<std::uint8_t>(buf.begin() + 100 * k, buf.begin() + 100 * (k + 1)),
                  Expected(100, static_cast<std::uint64_t>(k), 2))
            << k;
    }
    EXPECT_EQ(cam->StepFrames(5), 0u);  // all frames are in: nothing more is written
    EXPECT_EQ(LastFrame(), 2);
    EXPECT_EQ(Field(Ioctl(h, kStop, {}, 4).out, 0), 0);
}

TEST_F(SimFrames, PixelPatternWrapsByPixelSize) {
    for (std::uint32_t bpp : {1u, 2u, 3u}) {
        MakeStalled(Bus::Usb, bpp);
        ASSERT_EQ(Field(Ioctl(h, kArmAcquire, Le({1000, 2, 0, 0, 0, 0}), 4).out, 0), 0);
        std::vector<std::uint8_t> buf(2000);
        ASSERT_TRUE(Bind(buf));
        ASSERT_EQ(cam->StepFrames(2), 2u);
        EXPECT_EQ(std::vector<std::uint8_t>(buf.begin() + 1000, buf.end()), Expected(1000, 1, bpp))
            << bpp;
        plat::CloseHandle(h);
        h = plat::kInvalidHandle;
    }
    EXPECT_EQ(camsim::Camera::PixelValue(255, 1, 1), 0u);
    EXPECT_EQ(camsim::Camera::PixelValue(65535, 2, 2), 1u);
}

TEST_F(SimFrames, MonitorRingAdvancesIndexSignalsEveryFrameAndSkipsSlots) {
    MakeStalled();
    cam->SetSkipSlots({2, 3});
    plat::Handle end = Event();
    ASSERT_EQ(Field(Ioctl(h, kArmMonitor, Le({16, 5, 1, end, 0, 0, 0}), 4).out, 0), 0);
    EXPECT_EQ(cam->State().ringArgument, 1);
    std::vector<std::uint8_t> ring(80, 0xAA);
    ASSERT_TRUE(Bind(ring));
    EXPECT_EQ(RingIndex(), -1);
    // Slots 0 1 (2 3 lost) 4 0 1 4 ...: frame numbers count the lost frames too.
    struct Step {
        std::int32_t index, frame;
    } steps[] = {{0, 0}, {1, 1}, {4, 4}, {0, 5}, {1, 6}, {4, 9}};
    for (const auto& s : steps) {
        ASSERT_EQ(cam->StepFrames(1), 1u);
        EXPECT_EQ(RingIndex(), s.index);
        EXPECT_EQ(LastFrame(), s.frame);
        EXPECT_TRUE(Signalled(end));
        EXPECT_EQ(std::vector<std::uint8_t>(ring.begin() + 16 * s.index,
                                            ring.begin() + 16 * (s.index + 1)),
                  Expected(16, static_cast<std::uint64_t>(s.frame), 2));
    }
    EXPECT_EQ(std::vector<std::uint8_t>(ring.begin() + 32, ring.begin() + 64),
              std::vector<std::uint8_t>(32, 0xAA));  // skipped slots never written
}

TEST_F(SimFrames, BindRequiresArmingAndRoomAndRefusesASecondStart) {
    MakeStalled();
    std::vector<std::uint8_t> buf(64);
    std::uint32_t n = 0;
    EXPECT_FALSE(plat::DeviceIoControl(h, kBind, nullptr, 0, buf.data(), 64, &n));
    ASSERT_EQ(Field(Ioctl(h, kArmAcquire, Le({32, 4, 0, 0, 0, 0}), 4).out, 0), 0);
    EXPECT_FALSE(plat::DeviceIoControl(h, kBind, nullptr, 0, buf.data(), 64, &n));
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_INSUFFICIENT_BUFFER);
    std::vector<std::uint8_t> big(128);
    ASSERT_TRUE(Bind(big));
    EXPECT_EQ(Field(Ioctl(h, kArmAcquire, Le({32, 4, 0, 0, 0, 0}), 4).out, 0), -34);
    EXPECT_FALSE(Bind(big));
}

TEST_F(SimFrames, MemoryThatCannotBeTakenReadsMinusTwo) {
    auto c = camsim::DefaultCamera(Bus::Usb, 0);
    c.maxMemory = 1000;
    Make(c);
    ASSERT_EQ(Field(Ioctl(h, kArmAcquire, Le({600, 2, 0, 0, 0, 0}), 4).out, 0), 0);
    std::vector<std::uint8_t> buf(1200, 0xAA);
    ASSERT_TRUE(Bind(buf));
    EXPECT_EQ(LastFrame(), -2);
    EXPECT_EQ(cam->StepFrames(1), 0u);
    EXPECT_EQ(buf, std::vector<std::uint8_t>(1200, 0xAA));
    Ioctl(h, kStop, {}, 4);
    cam->SetMemoryFailure(true);
    ASSERT_EQ(Field(Ioctl(h, kArmAcquire, Le({100, 2, 0, 0, 0, 0}), 4).out, 0), 0);
    ASSERT_TRUE(Bind(buf));
    EXPECT_EQ(LastFrame(), -2);
}

TEST_F(SimFrames, WriterRunsByItselfAndStopEndsWritingBeforeItReturns) {
    auto c = camsim::DefaultCamera(Bus::Usb, 0);
    c.framePeriodMs = 0;
    Make(c);
    plat::Handle end = Event();
    ASSERT_EQ(Field(Ioctl(h, kArmMonitor, Le({4096, 4, 1, end, 0, 0, 0}), 4).out, 0), 0);
    std::vector<std::uint8_t> ring(4 * 4096);
    ASSERT_TRUE(Bind(ring));
    ASSERT_TRUE(cam->WaitFramesWritten(50, 5000));
    EXPECT_EQ(plat::WaitForSingleObject(end, 1000), plat::WAIT_OBJECT_0);
    ASSERT_EQ(Field(Ioctl(h, kStop, {}, 4).out, 0), 0);
    const auto written = cam->State().framesWritten;
    const auto snapshot = ring;
    plat::Sleep(20);
    EXPECT_EQ(cam->State().framesWritten, written);
    EXPECT_EQ(ring, snapshot);
    // Armed and bound again on the same handle, frames come again, from frame 0.
    plat::ResetEvent(end);
    ASSERT_EQ(Field(Ioctl(h, kArmAcquire, Le({4096, 3, end, 0, 0, 0}), 4).out, 0), 0);
    std::vector<std::uint8_t> buffer(3 * 4096);
    ASSERT_TRUE(Bind(buffer));
    EXPECT_EQ(plat::WaitForSingleObject(end, 5000), plat::WAIT_OBJECT_0);
    EXPECT_EQ(LastFrame(), 2);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 4096),
              Expected(4096, 0, 2));
    ASSERT_EQ(Field(Ioctl(h, kStop, {}, 4).out, 0), 0);
}

TEST_F(SimFrames, ClosingTheHandleStopsWritingBeforeItReturns) {
    auto c = camsim::DefaultCamera(Bus::Usb, 0);
    c.framePeriodMs = 0;
    Make(c);
    ASSERT_EQ(Field(Ioctl(h, kArmMonitor, Le({65536, 3, 1, 0, 0, 0, 0}), 4).out, 0), 0);
    // Freed right after the close: any later write is a use after free for the sanitizer.
    auto ring = std::make_unique<std::vector<std::uint8_t>>(3 * 65536);
    ASSERT_TRUE(Bind(*ring));
    ASSERT_TRUE(cam->WaitFramesWritten(5, 5000));
    ASSERT_TRUE(plat::CloseHandle(h));
    h = plat::kInvalidHandle;
    ring.reset();
    const auto written = cam->State().framesWritten;
    plat::Sleep(20);
    EXPECT_EQ(cam->State().framesWritten, written);
    EXPECT_FALSE(cam->State().bound);
}

TEST_F(SimFrames, CloseStopsWritingEvenWhileAnotherThreadPolls) {
    auto c = camsim::DefaultCamera(Bus::Usb, 0);
    c.framePeriodMs = 0;
    Make(c);
    ASSERT_EQ(Field(Ioctl(h, kArmMonitor, Le({65536, 16, 1, 0, 0, 0, 0}), 4).out, 0), 0);
    auto buf = std::make_unique<std::vector<std::uint8_t>>(std::size_t{65536} * 16);
    ASSERT_TRUE(Bind(*buf));
    std::atomic<bool> stop{false};
    const plat::Handle polled = h;
    std::thread poller([&] {
        while (!stop.load()) Ioctl(polled, kLastFrame, {}, 8);  // fails once the handle is gone
    });
    ASSERT_TRUE(cam->WaitFramesWritten(3, 5000));
    ASSERT_TRUE(plat::CloseHandle(h));
    h = plat::kInvalidHandle;
    buf.reset();  // a write after the close would be a use after free
    const auto written = cam->State().framesWritten;
    plat::Sleep(20);
    stop = true;
    poller.join();
    EXPECT_EQ(cam->State().framesWritten, written);
}

TEST_F(SimFrames, BoardWithTriggerModeWaitsForSoftStart) {
    auto c = camsim::DefaultCamera(Bus::Board, 0);
    c.framePeriodMs = 0;
    Make(c);
    ASSERT_EQ(Field(Ioctl(h, 0x2200A7, Le({1, 0, 1, 1, 0}), 4).out, 0), 0);  // trigger mode 1
    ASSERT_EQ(Field(Ioctl(h, 0x220087, Le({64, 4, 0, 0, 0, 0}), 4).out, 0), 0);
    std::vector<std::uint8_t> buf(256);
    std::uint32_t n = 0;
    ASSERT_TRUE(plat::DeviceIoControl(h, 0x220093, nullptr, 0, buf.data(), 256, &n));
    EXPECT_EQ(cam->StepFrames(1), 0u);
    EXPECT_EQ(Field(Ioctl(h, 0x220097, {}, 8).out, 4), -1);
    ASSERT_EQ(Field(Ioctl(h, 0x2200AF, {}, 4).out, 0), 0);  // soft start
    ASSERT_TRUE(cam->WaitFramesWritten(4, 5000));
    EXPECT_EQ(Field(Ioctl(h, 0x220097, {}, 8).out, 4), 3);
}

TEST_F(SimFrames, Windows98BoardSignalsTheVxdValuesOnly) {
    plat::SetOsVersion({plat::VER_PLATFORM_WIN32_WINDOWS, 4, 10});
    MakeStalled(Bus::Board);
    plat::Handle converted = Event(), plain = Event();
    ASSERT_EQ(
        Field(Ioctl(h, 0x220087, Le({8, 2, plat::OpenVxDHandle(converted), 0, plain, 0}), 4).out,
              0),
        0);
    std::vector<std::uint8_t> buf(16);
    std::uint32_t n = 0;
    ASSERT_TRUE(plat::DeviceIoControl(h, 0x220093, nullptr, 0, buf.data(), 16, &n));
    ASSERT_EQ(cam->StepFrames(2), 2u);
    EXPECT_TRUE(Signalled(converted));
    EXPECT_FALSE(Signalled(plain));  // a plain handle is nothing to a Windows 98 driver
}

TEST_F(SimFrames, NoiseStaysWithinItsAmplitude) {
    MakeStalled(Bus::Usb, 2);
    cam->SetNoise(3);
    ASSERT_EQ(Field(Ioctl(h, kArmAcquire, Le({2000, 1, 0, 0, 0, 0}), 4).out, 0), 0);
    std::vector<std::uint8_t> buf(2000);
    ASSERT_TRUE(Bind(buf));
    ASSERT_EQ(cam->StepFrames(1), 1u);
    bool differs = false;
    for (std::size_t p = 0; p < 1000; ++p) {
        const std::uint32_t v = buf[2 * p] | buf[2 * p + 1] << 8;
        const std::uint32_t base = camsim::Camera::PixelValue(p, 0, 2);
        ASSERT_LE(v - base, 3u) << p;
        differs = differs || v != base;
    }
    EXPECT_TRUE(differs);
}

// A stop request from the library's worker and a close from another thread can arrive at once:
// both must return, and the writer thread must end. Each stopper here takes the driver's lock
// the moment it comes free, so the second stopper runs before the writer thread wakes up to the
// first one's end (a second stopper that undid the end left the first one joining a writer that
// never saw it).
TEST_F(SimFrames, StopsFromSeveralThreadsAtOnceAllReturn) {
    MakeStalled();  // the writer waits for work, so only a stop can end it
    camsim::Camera::Impl& driver = cam->impl();
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(Field(Ioctl(h, kArmMonitor, Le({64, 4, 1, 0, 0, 0, 0}), 4).out, 0), 0);
        std::vector<std::uint8_t> ring(256);
        ASSERT_TRUE(Bind(ring));
        std::atomic<int> finished{0};
        std::vector<std::thread> stoppers;
        {
            std::unique_lock hold(driver.mutex);
            for (int i = 0; i < 3; ++i) {
                stoppers.emplace_back([&] {
                    std::unique_lock lock(driver.mutex, std::defer_lock);
                    while (!lock.try_lock()) {
                    }
                    driver.StopWriter(lock);       // IMG_STOP
                    driver.EndWriterThread(lock);  // the close that follows it
                    finished.fetch_add(1);
                });
            }
            plat::Sleep(5);
        }
        for (int waited = 0; finished.load() < 3 && waited < 5000; ++waited) plat::Sleep(1);
        if (finished.load() < 3) {
            // A stopper is stuck joining the writer: nothing can end this process cleanly.
            ADD_FAILURE() << "the stops did not all return in round " << round;
            std::fflush(stdout);
            std::_Exit(1);
        }
        for (auto& t : stoppers) t.join();
        EXPECT_FALSE(cam->State().bound);
        EXPECT_FALSE(driver.writer.joinable());
        EXPECT_EQ(Field(Ioctl(h, kStop, {}, 4).out, 0), 0);  // and a later stop still returns
    }
}

// A frame's trigger comes as its exposure begins, before the frame is written and before its
// end event; never together with an end event.
TEST_F(SimFrames, TriggerComesWhenTheFrameBeginsAndApartFromEndEvents) {
    MakeStalled();
    plat::Handle end = Event(), trig = Event();
    ASSERT_EQ(Field(Ioctl(h, kArmMonitor, Le({64, 3, 1, end, 1, trig, 0}), 4).out, 0), 0);
    std::vector<std::uint8_t> ring(192);
    EXPECT_FALSE(cam->BeginFrame());  // nothing bound yet
    ASSERT_TRUE(Bind(ring));
    ASSERT_TRUE(cam->BeginFrame());
    EXPECT_FALSE(cam->BeginFrame());  // that frame has begun already
    EXPECT_TRUE(Signalled(trig));
    EXPECT_FALSE(Signalled(end));
    EXPECT_EQ(LastFrame(), -1);
    ASSERT_EQ(cam->StepFrames(1), 1u);
    EXPECT_FALSE(Signalled(trig));  // written without a second trigger
    EXPECT_TRUE(Signalled(end));
    EXPECT_EQ(LastFrame(), 0);
    // Without a begin, a step begins and writes the frame at once.
    ASSERT_EQ(cam->StepFrames(1), 1u);
    EXPECT_TRUE(Signalled(trig));
    EXPECT_TRUE(Signalled(end));
    // A lost frame (skipped slot) begins without a trigger.
    cam->SetSkipSlots({2});
    ASSERT_TRUE(cam->BeginFrame());
    EXPECT_FALSE(Signalled(trig));
    EXPECT_EQ(cam->StepFrames(1), 0u);  // slot 2 lost: its step ends there
    EXPECT_FALSE(Signalled(trig));
    EXPECT_FALSE(Signalled(end));
    // The next frame begins apart from its write.
    ASSERT_TRUE(cam->BeginFrame());
    EXPECT_TRUE(Signalled(trig));
    EXPECT_FALSE(Signalled(end));
    ASSERT_EQ(cam->StepFrames(1), 1u);
    EXPECT_FALSE(Signalled(trig));
    EXPECT_TRUE(Signalled(end));
    EXPECT_EQ(RingIndex(), 0);

    // Running: half a period separates each trigger from the end events around it. The period
    // is long enough that a test thread delayed by a loaded machine still sees the order.
    plat::CloseHandle(h);
    auto c = camsim::DefaultCamera(Bus::Usb, 0);
    c.framePeriodMs = 600;
    Make(c);
    ASSERT_EQ(Field(Ioctl(h, kArmMonitor, Le({64, 3, 1, end, 1, trig, 0}), 4).out, 0), 0);
    ASSERT_TRUE(Bind(ring));
    for (std::int32_t f = 0; f < 2; ++f) {
        ASSERT_EQ(plat::WaitForSingleObject(trig, 2000), plat::WAIT_OBJECT_0) << f;
        EXPECT_FALSE(Signalled(end)) << f;
        EXPECT_EQ(LastFrame(), f - 1) << f;
        ASSERT_EQ(plat::WaitForSingleObject(end, 2000), plat::WAIT_OBJECT_0) << f;
        EXPECT_FALSE(Signalled(trig)) << f;
        EXPECT_EQ(LastFrame(), f) << f;
    }
}

}  // namespace frames_test
