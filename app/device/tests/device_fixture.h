// A simulated camera with a text camera behind it, a device object connected to it, temporary
// Windows and program folders, a fake clock and a message service that records the boxes.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "AppServices.h"
#include "MessageService.h"
#include "VornDevice.h"
#include "camsim/camsim.h"
#include "camsim/textcam.h"
#include "plat/win.h"

// Time moves only when someone sleeps.
class CFakeClock : public plat::Clock {
public:
    std::uint64_t NowMs() override { return m_now.load(); }
    void SleepMs(std::uint32_t ms) override {
        m_now += ms;
        std::this_thread::yield();
    }
    std::atomic<std::uint64_t> m_now{100000};
};

// VORN_WINDIR and VORN_PROGDIR point at fresh temporary folders for the life of the object.
// The program folder holds the command library of the build (a link to it) unless told not to.
class CDeviceTempFolders {
public:
    explicit CDeviceTempFolders(bool withCommandLibrary = true) {
        m_base = std::filesystem::temp_directory_path() /
                 ("vorn_device_" + std::to_string(::getpid()) + "_" + std::to_string(s_count++));
        std::filesystem::remove_all(m_base);
        std::filesystem::create_directories(m_base / "win");
        std::filesystem::create_directories(m_base / "prog");
        Save("VORN_WINDIR", m_oldWin, m_hadWin);
        Save("VORN_PROGDIR", m_oldProg, m_hadProg);
        setenv("VORN_WINDIR", (m_base / "win").c_str(), 1);
        setenv("VORN_PROGDIR", (m_base / "prog").c_str(), 1);
        const std::filesystem::path library =
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libVornUSBCmd.so";
        if (withCommandLibrary && std::filesystem::exists(library))
            std::filesystem::create_symlink(library, m_base / "prog" / "libVornUSBCmd.so");
    }
    ~CDeviceTempFolders() {
        Restore("VORN_WINDIR", m_oldWin, m_hadWin);
        Restore("VORN_PROGDIR", m_oldProg, m_hadProg);
        std::error_code ec;
        std::filesystem::remove_all(m_base, ec);
    }
    std::filesystem::path Prog() const { return m_base / "prog"; }

    void WriteProgFile(const std::string& name, const std::string& text) const {
        std::ofstream(Prog() / name, std::ios::binary) << text;
    }
    std::string ReadProgFile(const std::string& name) const {
        std::ifstream in(Prog() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    static void Save(const char* name, std::string& old, bool& had) {
        const char* v = std::getenv(name);
        had = v != nullptr;
        if (had) old = v;
    }
    static void Restore(const char* name, const std::string& old, bool had) {
        if (had) setenv(name, old.c_str(), 1);
        else unsetenv(name);
    }
    static inline int s_count = 0;
    std::filesystem::path m_base;
    std::string m_oldWin, m_oldProg;
    bool m_hadWin = false, m_hadProg = false;
};

// One simulated camera ("usb0" or "board0") and a device object, not yet connected.
class DeviceTest : public ::testing::Test {
protected:
    // keys: the camera section's keys (model, text.com, ...).
    void MakeCamera(const std::map<std::string, std::string>& keys = {},
                    camsim::Bus bus = camsim::Bus::Usb) {
        camsim::CameraConfig config = camsim::DefaultCamera(bus, 0);
        for (const auto& [k, v] : keys) {
            std::string error;
            ASSERT_TRUE(config.Apply(k, v, &error)) << k << ": " << error;
        }
        m_sim = std::make_unique<camsim::Simulator>();
        m_sim->SetClock(&m_clock);
        m_camera = &m_sim->AddCamera(config);
        m_sim->Attach();
        m_text = camsim::TextCameraOf(*m_camera);
        ASSERT_NE(m_text, nullptr);
    }

    // Builds the device (loading the command library) and connects it to the camera; with
    // cameraType nonzero the command library is told that type.
    void Connect(int cameraType = 0) {
        m_device = std::make_unique<CVornDevice>();
        m_device->SetClock(&m_clock);
        const int kind = m_camera->Config().bus == camsim::Bus::Usb ? CONNECT_USB : CONNECT_PCI_BOARD;
        ASSERT_EQ(m_device->Connect(kind, m_camera->Config().DevicePath().c_str(), "", 0), 1);
        if (cameraType != 0) {
            ASSERT_TRUE(m_device->CamConvert().IsLoaded());
            ASSERT_EQ(m_device->CamConvert().SelectCamara(cameraType), 1);
            ASSERT_EQ(m_device->GetCameraType(), cameraType);
        }
        m_text->ClearReceivedLines();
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

    CDeviceTempFolders m_folders;
    CFakeClock m_clock;
    CTestMessageService m_boxes;
    CScopedMessageService m_boxScope{&m_boxes};
    CPlainAppServices m_app;
    CScopedAppServices m_appScope{&m_app};
    std::unique_ptr<camsim::Simulator> m_sim;
    camsim::Camera* m_camera = nullptr;
    std::shared_ptr<camsim::TextCamera> m_text;
    std::unique_ptr<CVornDevice> m_device;
    std::size_t m_mark = 0;
};
