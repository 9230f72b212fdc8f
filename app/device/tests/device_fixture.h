// A simulated camera with a text camera behind it and a device object connected to it.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "camsim/camsim.h"
#include "camsim/textcam.h"
#include "sim_device_test.h"

// One simulated camera ("usb0" or "board0") and a device object, not yet connected.
class DeviceTest : public SimDeviceTest {
protected:
    DeviceTest() : SimDeviceTest("device") {}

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
        ConnectDevice(cameraType);
        if (HasFatalFailure()) return;
        if (cameraType != 0) {
            ASSERT_EQ(m_device->GetCameraType(), cameraType);
        }
        m_text->ClearReceivedLines();
        m_boxes.Clear();
        Mark();
    }

    std::shared_ptr<camsim::TextCamera> m_text;
};
