// Shared test fixture: a simulator with cameras, a fast library clock and a recorder of the
// frame callback's events.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <camsim/camsim.h>
#include <plat/win.h>

#include "CameraPort.h"
#include "VornUSBDrv.h"

namespace devtest {

// Library time runs 100 times faster than real time and sleeps take none, so waits of seconds
// (the serial file receive window, capture timeouts, settle times) cost milliseconds.
class FastClock : public plat::Clock {
public:
    std::uint64_t NowMs() override {
        const auto real = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(real).count() / 10);
    }
    void SleepMs(std::uint32_t) override {}
};

// One callback event as the receiver saw it during the call.
struct Event {
    int event = 0;
    const void* data = nullptr;
    int intValue = 0;              // int events (acquisition frame, end, progress, USB pulse)
    double value = 0.0;            // IMG_NOTIFY_STATUS
    std::uint32_t firstPixel = 0;  // monitoring frame: the little-endian 16-bit value at its start
};

class Recorder {
public:
    bool monitor = false;

    static int Callback(int event, const void* data, void* user) {
        static_cast<Recorder*>(user)->Add(event, data);
        return 0;
    }
    void Add(int event, const void* data) {
        Event e;
        e.event = event;
        e.data = data;
        if (event == IMG_NOTIFY_STATUS && data) e.value = *static_cast<const double*>(data);
        else if (event == IMG_NOTIFY_FRAME && monitor && data) {
            const auto* p = static_cast<const std::uint8_t*>(data);
            e.firstPixel = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
        } else if (data) {
            e.intValue = *static_cast<const int*>(data);
        }
        // Notified under the lock: a waiter that saw the last event may destroy the recorder as
        // soon as the lock is free, so nothing of it is touched after that.
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(e);
        cv_.notify_all();
    }
    std::vector<Event> Events() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    std::size_t Count(int event) const {
        std::size_t n = 0;
        for (const auto& e : Events()) n += e.event == event ? 1 : 0;
        return n;
    }
    // Waits (a safety limit only; the events normally come at once) until pred holds.
    bool WaitFor(const std::function<bool(const std::vector<Event>&)>& pred, int limitMs = 5000) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::milliseconds(limitMs),
                            [&] { return pred(events_); });
    }
    bool WaitCount(int event, std::size_t n, int limitMs = 5000) {
        return WaitFor(
            [&](const std::vector<Event>& ev) {
                std::size_t c = 0;
                for (const auto& e : ev) c += e.event == event ? 1 : 0;
                return c >= n;
            },
            limitMs);
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Event> events_;
};

inline camsim::CameraConfig Usb(int index = 0) {
    return camsim::DefaultCamera(camsim::Bus::Usb, index);
}
inline camsim::CameraConfig Board(int index, int com = 0) {
    auto c = camsim::DefaultCamera(camsim::Bus::Board, index);
    c.com = com;
    return c;
}
inline std::string BoardPath(int index) { return "\\\\.\\brenhold_" + std::to_string(index); }

// The requests the driver received, in order, from the simulator's log lines
// "<camera> REQ 0x<code> <NAME> ...": code and name.
struct Request {
    std::uint32_t code;
    std::string name;
    std::string in;  // the request bytes as upper-case hex, separated by blanks
};
inline std::vector<Request> Requests(const camsim::Simulator& sim) {
    std::vector<Request> out;
    for (const auto& line : sim.Log()) {
        const auto at = line.find(" REQ 0x");
        if (at == std::string::npos) continue;
        Request r;
        r.code = static_cast<std::uint32_t>(std::stoul(line.substr(at + 7, 8), nullptr, 16));
        const auto nameStart = at + 7 + 8 + 1;
        const auto nameEnd = line.find(' ', nameStart);
        r.name = nameStart < line.size()
                     ? line.substr(nameStart, nameEnd == std::string::npos ? std::string::npos
                                                                           : nameEnd - nameStart)
                     : "";
        const auto inAt = line.find(" in=");
        if (inAt != std::string::npos) r.in = line.substr(inAt + 4);
        out.push_back(r);
    }
    return out;
}
inline bool Received(const camsim::Simulator& sim, const std::string& name) {
    for (const auto& r : Requests(sim))
        if (r.name == name) return true;
    return false;
}

class DevlibTest : public ::testing::Test {
protected:
    void SetUp() override { devlib::SetClock(&clock_); }
    void TearDown() override {
        VornImgAbortMeasure();
        for (int i = 0; i < 5000 && VornImgGetMeasureState() != IMG_STATE_IDLE; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        VornConnectDevice(CONNECT_NONE, nullptr, nullptr);
        sim_.reset();
        devlib::SetClock(nullptr);
    }
    // Attaches a simulator with these cameras (replacing one made before).
    camsim::Simulator& Attach(const std::vector<camsim::CameraConfig>& cameras) {
        VornConnectDevice(CONNECT_NONE, nullptr, nullptr);
        sim_.reset();
        sim_ = std::make_unique<camsim::Simulator>(cameras);
        sim_->Attach();
        return *sim_;
    }
    camsim::Camera& Cam(const std::string& name) {
        camsim::Camera* c = sim_->Find(name);
        EXPECT_NE(c, nullptr) << name;
        return *c;
    }
    // Attaches one camera and connects to it.
    camsim::Camera& Open(const camsim::CameraConfig& config, int kind) {
        Attach({config});
        camsim::Camera& cam = Cam(config.Name());
        const std::string path = config.DevicePath();
        EXPECT_EQ(VornConnectDevice(kind, path.c_str(), nullptr), 1) << path;
        // The library keeps its trigger cache across connections and sends it to a board at
        // every start: begin each board test from the default, free-running mode.
        if (kind != CONNECT_USB) {
            EXPECT_EQ(VornImgSetTriggerMode(0, 0, 1, 1, 0, 0), 1);
        }
        return cam;
    }

    FastClock clock_;
    std::unique_ptr<camsim::Simulator> sim_;
};

}  // namespace devtest
