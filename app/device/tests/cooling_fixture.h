// A simulated camera with its cooling (temperature controller or on-board IIC chips), a device
// object connected to it, temporary folders, a fake clock and recorded message boxes.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "AppServices.h"
#include "MessageService.h"
#include "VornDevice.h"
#include "camsim/bincam.h"
#include "camsim/camsim.h"
#include "camsim/iic.h"
#include "camsim/tempctl.h"
#include "plat/win.h"

// Time moves only when someone sleeps, so reply timeouts pass at once.
class CCoolingClock : public plat::Clock {
public:
    std::uint64_t NowMs() override { return m_now.load(); }
    void SleepMs(std::uint32_t ms) override {
        m_now += ms;
        std::this_thread::yield();
    }
    std::atomic<std::uint64_t> m_now{100000};
};

// VORN_WINDIR and VORN_PROGDIR point at fresh temporary folders for the life of the object.
class CCoolingFolders {
public:
    CCoolingFolders() {
        m_base = std::filesystem::temp_directory_path() /
                 ("vorn_cooling_" + std::to_string(::getpid()) + "_" + std::to_string(s_count++));
        std::filesystem::remove_all(m_base);
        std::filesystem::create_directories(m_base / "win");
        std::filesystem::create_directories(m_base / "prog");
        Keep("VORN_WINDIR", m_oldWin, m_hadWin);
        Keep("VORN_PROGDIR", m_oldProg, m_hadProg);
        setenv("VORN_WINDIR", (m_base / "win").c_str(), 1);
        setenv("VORN_PROGDIR", (m_base / "prog").c_str(), 1);
        // The command library is looked up in the program folder: link the built one (beside
        // the test program) there.
        std::error_code ec;
        const std::filesystem::path built =
            std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "libVornUSBCmd.so";
        std::filesystem::create_symlink(built, m_base / "prog" / "libVornUSBCmd.so", ec);
    }
    ~CCoolingFolders() {
        Put("VORN_WINDIR", m_oldWin, m_hadWin);
        Put("VORN_PROGDIR", m_oldProg, m_hadProg);
        std::error_code ec;
        std::filesystem::remove_all(m_base, ec);
    }

private:
    static void Keep(const char* name, std::string& old, bool& had) {
        const char* v = std::getenv(name);
        had = v != nullptr;
        if (had) old = v;
    }
    static void Put(const char* name, const std::string& old, bool had) {
        if (had) setenv(name, old.c_str(), 1);
        else unsetenv(name);
    }
    static inline int s_count = 0;
    std::filesystem::path m_base;
    std::string m_oldWin, m_oldProg;
    bool m_hadWin = false, m_hadProg = false;
};

class CoolingTest : public ::testing::Test {
protected:
    // A camera with the INI keys given (model, protocol, ...), attached to a new simulator.
    camsim::Camera& MakeCamera(const std::map<std::string, std::string>& keys,
                               camsim::Bus bus = camsim::Bus::Usb) {
        camsim::CameraConfig config = camsim::DefaultCamera(bus, 0);
        for (const auto& [k, v] : keys) {
            std::string error;
            EXPECT_TRUE(config.Apply(k, v, &error)) << k << ": " << error;
        }
        if (!m_sim) {
            m_sim = std::make_unique<camsim::Simulator>();
            m_sim->SetClock(&m_clock);
        }
        m_camera = &m_sim->AddCamera(config);
        if (!m_sim->Attached()) m_sim->Attach();
        return *m_camera;
    }

    void MakeDevice() {
        m_device = std::make_unique<CVornDevice>();
        m_device->SetClock(&m_clock);
    }

    // Connects the device to the camera; the command library then holds `cameraType` (0 leaves
    // the type the connection found) and the chip items follow it.
    void Connect(int cameraType = 0) {
        if (!m_device) MakeDevice();
        const int kind =
            m_camera->Config().bus == camsim::Bus::Usb ? CONNECT_USB : CONNECT_PCI_BOARD;
        ASSERT_EQ(m_device->Connect(kind, m_camera->Config().DevicePath().c_str(), "", 0), 1);
        if (cameraType != 0) {
            ASSERT_TRUE(m_device->CamConvert().IsLoaded());
            ASSERT_EQ(m_device->CamConvert().SelectCamara(cameraType), 1);
            m_device->EnableOnBoardChips(&cameraType);
        }
        m_boxes.Clear();
        Mark();
    }

    void TearDown() override {
        if (m_device) m_device->Connect(CONNECT_NONE, "", "", 0);
        m_device.reset();
        if (m_sim) m_sim->Detach();
        m_sim.reset();
    }

    // The bytes the camera received since the last Mark().
    void Mark() { m_mark = m_camera->ReceivedBytes().size(); }
    std::string Sent() const { return m_camera->ReceivedBytes().substr(m_mark); }

    CCoolingFolders m_folders;
    CCoolingClock m_clock;
    CTestMessageService m_boxes;
    CScopedMessageService m_boxScope{&m_boxes};
    CPlainAppServices m_app;
    CScopedAppServices m_appScope{&m_app};
    std::unique_ptr<camsim::Simulator> m_sim;
    camsim::Camera* m_camera = nullptr;
    std::unique_ptr<CVornDevice> m_device;
    std::size_t m_mark = 0;
};
