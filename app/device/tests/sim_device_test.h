// Base of the device and cooling fixtures: one simulator with its cameras, a device object,
// temporary folders whose program folder holds the command library, a fake clock and a message
// service that records the boxes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "AppServices.h"
#include "PlainAppServices.h"
#include "MessageService.h"
#include "VornDevice.h"
#include "camsim/camsim.h"
#include "test_support.h"

class SimDeviceTest : public ::testing::Test {
protected:
    // tag names the temporary folders.
    explicit SimDeviceTest(const std::string& tag) : m_folders(tag, true) {}

    // Connects m_device to m_camera; with cameraType nonzero the command library is then told
    // that type.
    void ConnectDevice(int cameraType) {
        const int kind =
            m_camera->Config().bus == camsim::Bus::Usb ? CONNECT_USB : CONNECT_PCI_BOARD;
        ASSERT_EQ(m_device->Connect(kind, m_camera->Config().DevicePath().c_str(), "", 0), 1);
        if (cameraType != 0) {
            ASSERT_TRUE(m_device->CamConvert().IsLoaded());
            ASSERT_EQ(m_device->CamConvert().SelectCamara(cameraType), 1);
        }
    }

    void TearDown() override {
        if (m_device) m_device->Connect(CONNECT_NONE, "", "", 0);
        m_device.reset();
        if (m_sim) m_sim->Detach();
        m_sim.reset();
    }

    // Skip monitoring of the camera's lines that nobody takes (the device library's worker
    // then reports the monitoring state); the start's result.
    int StartIdleMonitor() {
        const int frameBytes =
            static_cast<int>(m_camera->Config().width * m_camera->Config().bytesPerPixel);
        return m_device->StartSkipMonitor(
            frameBytes, [](int, const void*, void*) { return 0; }, nullptr, 2, 0);
    }
    // Waits (up to 2 s) until the library's worker reports the measure state.
    bool WaitForMeasureState(int state) {
        for (int i = 0; i < 2000 && m_device->GetMeasureState() != state; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return m_device->GetMeasureState() == state;
    }

    // The bytes the camera received since the last Mark().
    void Mark() { m_mark = m_camera->ReceivedBytes().size(); }
    std::string Sent() const { return m_camera->ReceivedBytes().substr(m_mark); }

    CTempFolders m_folders;
    CFakeClock m_clock;
    CTestMessageService m_boxes;
    CScopedMessageService m_boxScope{&m_boxes};
    CPlainAppServices m_app;
    CScopedAppServices m_appScope{m_app.Parts()};
    std::unique_ptr<camsim::Simulator> m_sim;
    camsim::Camera* m_camera = nullptr;
    std::unique_ptr<CVornDevice> m_device;
    std::size_t m_mark = 0;
};
