// Camera identification and the binary command path: text and binary cameras of each family
// against the simulator, through the real command library and device access library.
#include <cstring>
#include <vector>

#include "cooling_fixture.h"

namespace {

const std::string kProbe("\x02\x00\x00\x00\x00\x00\x0D", 7);

std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

class BinaryPathTest : public CoolingTest {
protected:
    void Identify(const std::string& protocol, const std::string& model) {
        MakeCamera({{"protocol", protocol}, {"model", model}});
        Connect();
        ASSERT_TRUE(m_device->CamConvert().IsLoaded());
        ASSERT_EQ(m_device->IdentifyCamera(), 1);
        m_boxes.Clear();
        Mark();
    }
    camsim::BinaryCamera& Engine() { return *camsim::FindBinaryCamera(*m_camera); }
};

TEST_F(BinaryPathTest, IdentifiesTextAndBinaryCamerasOfEachFamily) {
    struct Case {
        const char* protocol;
        const char* model;
        int binary;
        int type;
    };
    const Case cases[] = {
        {"text", "K20946", 0, 0x2003},
        {"text", "K3158", 0, 0x103},
        {"bin1001", "K4390", 1, 0x1001},
        {"bin1002", "K5151", 1, 0x1002},
        // The product number records cannot carry this model text: only the mode is settled.
        {"bin2001", "USB-CAMERA", 1, -1},
        {"bin2002", "K51516", 1, 0x2002},
        {"bin2002", "K21450", 1, 0x2005},
        {"bin20007", "K21327", 1, 0x20007},
        {"bin20007", "K21372-01X", 1, 0x20014},
        {"bin20006", "K21683", 1, 0x20006},
        {"bin20006", "K21685", 1, 0x20010},
        {"text", "X9999", 0, 0},  // a model nobody knows still settles (type 0)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.protocol) + " " + c.model);
        TearDown();
        Identify(c.protocol, c.model);
        EXPECT_EQ(m_device->GetBinaryMode(), c.binary);
        if (c.type >= 0) {
            EXPECT_EQ(m_device->GetCameraType(), c.type);
        }
        // The probe went first; then the product number.
        EXPECT_EQ(m_camera->ReceivedBytes().substr(0, 7), kProbe);
    }
}

TEST_F(BinaryPathTest, ProbeOfASilentCameraIsMadeAndFindsNoBinaryCamera) {
    MakeCamera({{"model", "K20946"}, {"channel", "silent"}});
    Connect();
    int binary = 7;
    ASSERT_EQ(m_device->ProbeBinaryMode(&binary), 1);  // the missing answer reads as zeros
    EXPECT_EQ(binary, 0);
    EXPECT_EQ(m_camera->ReceivedBytes(), kProbe);
}

// A probe whose receive fails got no answer: a text camera, and the identification goes on.
TEST_F(BinaryPathTest, ProbeWhoseReceiveFailsSettlesATextCamera) {
    MakeCamera({{"model", "K20946"}});
    Connect();
    m_camera->SetFail("SIO_RECV", 31, 1);
    int binary = 7;
    ASSERT_EQ(m_device->ProbeBinaryMode(&binary), 1);
    EXPECT_EQ(binary, 0);

    m_camera->SetFail("SIO_RECV", 31, 1);
    EXPECT_EQ(m_device->IdentifyCamera(), 1);
    EXPECT_EQ(m_device->GetBinaryMode(), 0);
    EXPECT_EQ(m_device->GetCameraType(), 0x2003);
}

TEST_F(BinaryPathTest, BinaryIdentificationSendsTheProductNumberRecords) {
    Identify("bin20006", "K21683");
    const std::string records = Bytes({2, 0x90, 0, 0, 0, 2, 0xFE, 0, 0, 0, 2, 0xFB, 0, 0, 0});
    EXPECT_EQ(m_camera->ReceivedBytes().substr(0, 7 + 30), kProbe + records + records);
    // The on-board chips belong to this type: the port read goes out as one IIC record.
    std::uint8_t reg = 0;
    m_device->ReadControlRegister(&reg, 0);
    ASSERT_FALSE(Engine().Requests().empty());
    EXPECT_EQ(Engine().Requests().back(), (std::vector<std::uint8_t>{7, 0x28, 65, 0, 0, 0, 0}));
}

TEST_F(BinaryPathTest, OnBoardCoolingWorksThroughBinaryRecords) {
    Identify("bin20006", "K21684");  // type 0x20009
    auto cooling = camsim::CoolingOf(*m_camera);
    ASSERT_NE(cooling, nullptr);
    cooling->SetTimeSource(nullptr);
    ASSERT_EQ(m_device->SetOnBoardCoolingTemperature(10, 1), 1);
    EXPECT_NEAR(cooling->SetpointC(), 10.0, 0.3);
    int degrees = 0;
    ASSERT_EQ(m_device->GetOnBoardCoolingTemperature(&degrees, 1), 1);
    EXPECT_EQ(degrees, 10);
    ASSERT_EQ(m_device->SetOnBoardCoolingState(1, 1), 1);
    EXPECT_TRUE(cooling->CoolingActive());
    cooling->Advance(500.0);
    double celsius = 0;
    ASSERT_EQ(m_device->ReadCoolingValue(0, &celsius, 1), 1);
    EXPECT_NEAR(celsius, cooling->SetpointC(), 0.1);
    ASSERT_EQ(m_device->SetPeltierPower(0, 1), 1);
    EXPECT_FALSE(cooling->PeltierPower());
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(BinaryPathTest, CommandsGoOutAsRecordsAndComeBackAsText) {
    Identify("bin2002", "K51516");
    ASSERT_EQ(m_device->SetLedMode(1, 0, 1), 1);
    ASSERT_FALSE(Engine().Requests().empty());
    const std::vector<std::uint8_t> led = Engine().Requests().back();
    ASSERT_GE(led.size(), 3u);
    EXPECT_EQ(led[0], 3);  // count 3: code and the mode byte
    EXPECT_EQ(led[2], 1);
    EXPECT_EQ(Sent().size(), 9u);  // one 9-byte record
    int mode = 0, level = 0;
    ASSERT_EQ(m_device->GetLedMode(&mode, &level, 1), 1);
    EXPECT_EQ(mode, 1);

    // A record that gets no answer fails the command with a failure code, never success.
    Engine().SetFault(led[1], camsim::BinFault::Missing);
    std::string reply;
    EXPECT_EQ(m_device->SendCommand("LED:OFF\r\n", reply, 1, 1), 0);
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0], CVornDevice::ErrorText(LASTSTATE_COMMAND_TIMEOUT));
    ASSERT_GT(m_device->History().GetCount(), 0);
    EXPECT_EQ(m_device->History().GetLine(0).rfind("LED:OFF", 0), 0u);  // newest first
}

TEST_F(BinaryPathTest, LinesTheLibraryCannotConvertFailWithItsCodes) {
    Identify("bin20007", "K21327");
    std::string reply;
    Mark();
    EXPECT_EQ(m_device->SendCommand("XYZ:1\r\n", reply, 1, 1), 0);
    EXPECT_EQ(reply, "ERR000");
    EXPECT_EQ(m_device->SendCommand("BPF:AB:2X\r\n", reply, 1, 1), 0);
    EXPECT_EQ(reply, "ERR001");
    EXPECT_EQ(Sent(), "");  // nothing reached the camera
    ASSERT_EQ(m_boxes.Texts().size(), 2u);
    EXPECT_EQ(m_boxes.Texts()[0], CVornDevice::ErrorText(LASTSTATE_CAMERA_ERROR));
    EXPECT_EQ(m_boxes.Texts()[1], CVornDevice::ErrorText(LASTSTATE_CAMERA_ERROR + 1));

    // "?COM" of a type that does not answer it: the type's text, no exchange.
    TearDown();
    Identify("bin20006", "K21683");
    ASSERT_EQ(m_device->SendCommand("?COM\r\n", reply, 1, 1), 1);
    EXPECT_EQ(reply, "FFT,4P,HS,IMG,2,16B");
    EXPECT_EQ(Sent(), "");
}

TEST_F(BinaryPathTest, ProductNumberIsDecodedFromWhatCame) {
    Identify("bin20007", "K21327");
    Engine().SetFault(0xFE, camsim::BinFault::Missing);
    Engine().SetFault(0xFB, camsim::BinFault::Missing);
    std::string model;
    ASSERT_EQ(m_device->GetCameraInfo("CPN", model, 1), 1);
    EXPECT_TRUE(m_boxes.Texts().empty());
    // The record without an answer ends the exchange; the reply is decoded from the first.
    EXPECT_EQ(Sent().size(), 18u);
}

TEST_F(BinaryPathTest, FailedIdentificationRestoresModeAndType) {
    MakeCamera({{"model", "K20946"}});
    MakeDevice();
    ASSERT_EQ(m_device->CamConvert().SelectCamara(0x2004), 1);
    EXPECT_EQ(m_device->IdentifyCamera(), 0);  // not connected: the probe cannot be made
    EXPECT_EQ(m_device->GetCameraType(), 0x2004);
    EXPECT_EQ(m_device->GetBinaryMode(), 0);

    // Connected, but the camera never tells its model.
    Connect();
    ASSERT_EQ(m_device->CamConvert().SelectCamara(0x2004), 1);
    m_camera->AddLineHandler([](const std::string& line) -> std::optional<std::string> {
        if (line.rfind("?CIF", 0) == 0) return std::string("ERR001\r\n");
        return std::nullopt;
    });
    EXPECT_EQ(m_device->IdentifyCamera(), 0);
    EXPECT_EQ(m_device->GetCameraType(), 0x2004);
    EXPECT_EQ(m_device->GetBinaryMode(), 0);

    // Without binary mode the binary path refuses rather than pretending success.
    std::string reply;
    EXPECT_EQ(m_device->ExecuteBinaryCommand("?COM\r\n", reply, 0), 0);
}

}  // namespace
