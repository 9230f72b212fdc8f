// Connecting and disconnecting, and the enumeration wrappers with their reports.
#include "StringTable.h"
#include "device_fixture.h"

namespace {

// Checks connecting, disconnecting and enumerating against one simulated K4712 camera. SetUp
// builds the camera alone, so a test chooses when the device object appears: through the fixture's
// Connect(), which also clears the message boxes, or as a bare CVornDevice that has no connection
// yet. Outcomes are read from the device object, the simulator's state, the library's global
// device type and the collected boxes.
class ConnectionTest : public DeviceTest {
protected:
    void SetUp() override {
        vornres::SetForcedLanguage(vornres::Language::English);
        MakeCamera({{"model", "K4712"}});
    }
};

TEST_F(ConnectionTest, ConnectInitialisesTheDeviceAndReadsItsSettings) {
    // Written before Connect(), because the restrictions are read at connection. Unused keys are
    // given as 0, since a file with a key missing reads as no restriction at all.
    m_folders.WriteProgFile("Restrict.ini",
                            "[Restrict.FrameRate]\r\nMode=2\r\nExposureTime=40\r\n"
                            "[Restrict.Temperature]\r\nMode=0\r\nIntervalTime=0\r\n"
                            "ExposureTime=0\r\n");
    m_folders.WriteProgFile("Vorn-USB.ini", "[Debug]\r\nAQM.Enabled=1\r\n");
    Connect();
    EXPECT_TRUE(m_camera->State().initialized);
    EXPECT_EQ(VornGetDeviceTypeID(), CONNECT_USB);
    EXPECT_EQ(m_device->Restrictions().frameRateMode, 2);
    EXPECT_EQ(m_device->Restrictions().frameRateExposure, 40);
    EXPECT_EQ(m_device->GetAqmEnabled(), 1);
    EXPECT_EQ(m_device->GetControllerFlag(), 1);
    EXPECT_EQ(m_device->GetConnectSensorId(), -1);
    EXPECT_TRUE(m_boxes.Texts().empty());

    EXPECT_EQ(m_device->Connect(CONNECT_NONE, "", "", 0), 1);
    EXPECT_EQ(VornGetDeviceTypeID(), CONNECT_NONE);
}

TEST_F(ConnectionTest, FailedConnectIsReported) {
    m_device = std::make_unique<CVornDevice>();
    m_boxes.Clear();
    // A failed connect leaves the global type at CONNECT_NONE, not at the requested CONNECT_USB.
    EXPECT_EQ(m_device->Connect(CONNECT_USB, "\\\\?\\usb#nothing#here", "", 0), 0);
    EXPECT_EQ(m_boxes.Texts(), (std::vector<std::string>{"No Device"}));
    EXPECT_EQ(VornGetDeviceTypeID(), CONNECT_NONE);
}

TEST_F(ConnectionTest, EnumerationWrappers) {
    m_device = std::make_unique<CVornDevice>();
    m_boxes.Clear();
    EXPECT_EQ(m_device->GetConnectCounts(CONNECT_USB, 0), 1);
    EXPECT_EQ(m_device->GetConnectSymbol(CONNECT_USB, 0, 0), m_camera->Config().DevicePath());
    EXPECT_TRUE(m_boxes.Texts().empty());
    // Past the end: an empty text, reported with the library's state (nothing for success).
    EXPECT_EQ(m_device->GetConnectSymbol(CONNECT_USB, 5, 0), "");
    const unsigned state = VornGetLastState();
    EXPECT_EQ(m_boxes.Texts().size(), state == LASTSTATE_SUCCESS ? 0u : 1u);
    m_boxes.Clear();
    EXPECT_EQ(m_device->GetConnectInfo(CONNECT_USB, 5, 0), "");
    EXPECT_EQ(m_boxes.Texts().size(), VornGetLastState() == LASTSTATE_SUCCESS ? 0u : 1u);

    // Enumeration is refused while connected.
    Connect();
    // The refusal is -1, so it cannot be mistaken for a count of zero cameras.
    EXPECT_EQ(m_device->GetConnectCounts(CONNECT_USB, 0), -1);
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0], CVornDevice::ErrorText(VornGetLastState()));
}

}  // namespace
