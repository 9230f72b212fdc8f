// A simulated camera with its cooling (temperature controller or on-board IIC chips) and a device
// object connected to it.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "camsim/bincam.h"
#include "camsim/camsim.h"
#include "camsim/iic.h"
#include "camsim/tempctl.h"
#include "sim_device_test.h"

class CoolingTest : public SimDeviceTest {
protected:
    CoolingTest() : SimDeviceTest("cooling") {}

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
        ConnectDevice(cameraType);
        if (HasFatalFailure()) return;
        if (cameraType != 0) m_device->EnableOnBoardChips(&cameraType);
        m_boxes.Clear();
        Mark();
    }
};
