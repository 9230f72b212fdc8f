// On-board cooling over the IIC command against the simulated chips: the exact IIC lines of
// each sequence, the values read back, the user parameter area and the failure paths.
#include <cmath>
#include <functional>
#include <thread>

#include <QCoreApplication>

#include "cooling_fixture.h"

namespace {

class OnBoardTest : public CoolingTest {
protected:
    void SetUp() override {
        MakeCamera({{"model", "K51517"}});
        m_cooling = camsim::CoolingOf(*m_camera);
        ASSERT_NE(m_cooling, nullptr);
        ASSERT_NE(m_cooling->Iic(), nullptr);
        m_cooling->SetTimeSource(nullptr);
        Connect(0x20006);
        // Cooling off, potentiometer write enable low: what a running camera holds.
        ASSERT_EQ(m_device->WriteControlRegister(0xBF, 0), 1);
        Mark();
    }
    void FailLines(const std::string& prefix) {
        m_camera->AddLineHandler([prefix](const std::string& line) -> std::optional<std::string> {
            if (line.rfind(prefix, 0) != 0) return std::nullopt;
            return std::string("ERR005\r\n");
        });
    }
    camsim::IicBus& Bus() { return *m_cooling->Iic(); }
    std::uint8_t Slot(int n) {
        std::uint8_t v = 0;
        EXPECT_EQ(m_device->GetUserParamSlot(&v, n), 1);
        return v;
    }
    std::shared_ptr<camsim::CoolingSim> m_cooling;
};

TEST_F(OnBoardTest, SwitchAndDriveSequences) {
    int on = 7;
    ASSERT_EQ(m_device->GetOnBoardCoolingState(&on, 0), 1);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(Sent(), "IIC:65,0,0,0,0\r\n");

    Mark();
    ASSERT_EQ(m_device->SetPeltierCurrent(100, 0), 1);
    EXPECT_EQ(Sent(),
              "IIC:65,0,0,0,0\r\nIIC:64,255,0,0,0\r\nIIC:88,0,100,0,0\r\nIIC:64,191,0,0,0\r\n");
    EXPECT_EQ(Bus().Setting(0), 100);
    EXPECT_EQ(Slot(0), 100);
    EXPECT_EQ(Bus().Latch(), 0xBF);  // write enable lowered again

    Mark();
    ASSERT_EQ(m_device->SetPeltierVoltage(60, 0), 1);
    EXPECT_EQ(Bus().Setting(1), 60);
    std::uint8_t code = 0;
    ASSERT_EQ(m_device->GetPeltierVoltage(&code, 0), 1);
    EXPECT_EQ(code, 60);

    Mark();
    ASSERT_EQ(m_device->SetOnBoardCoolingState(1, 0), 1);
    EXPECT_EQ(Sent(), "IIC:65,0,0,0,0\r\nIIC:64,159,0,0,0\r\n");
    EXPECT_TRUE(m_cooling->CoolingActive());
    std::uint8_t reg = 0;
    ASSERT_EQ(m_device->ReadControlRegister(&reg, 0), 1);
    EXPECT_EQ(CVornDevice::IsCoolingOnBit(&reg), 1);
    EXPECT_EQ(CVornDevice::IsCoolingStatusBit0Low(&reg), 1);
    EXPECT_EQ(CVornDevice::IsThermistorError(&reg), 0);
    Bus().SetThermistorError(true);
    ASSERT_EQ(m_device->ReadControlRegister(&reg, 0), 1);
    EXPECT_EQ(CVornDevice::IsThermistorError(&reg), 1);

    unsigned adc = 0;
    Mark();
    ASSERT_EQ(m_device->ReadAdc8Channel(0, &adc, 0), 1);  // channel 0 is register 4
    EXPECT_EQ(Sent(), "IIC:53,4,0,0,0\r\n");
    EXPECT_EQ(adc, 0x50u);
    Mark();
    EXPECT_EQ(m_device->ReadAdc8Channel(7, &adc, 0), 0);
    EXPECT_EQ(Sent(), "");
}

TEST_F(OnBoardTest, CoolingSetpointThroughThePotentiometer) {
    Mark();
    EXPECT_EQ(m_device->SetOnBoardCoolingTemperature(41, 0), 0);
    EXPECT_EQ(Sent(), "");
    EXPECT_TRUE(m_boxes.Texts().empty());
    // A set-point the chips cannot take is reported as a bad parameter when asked to.
    EXPECT_EQ(m_device->SetOnBoardCoolingTemperature(-11, 1), 0);
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(m_boxes.Texts(),
              std::vector<std::string>{CVornDevice::ErrorText(LASTSTATE_PARAMETER_ERROR)});
    ASSERT_EQ(m_device->SetOnBoardCoolingTemperature(25, 0), 1);
    EXPECT_EQ(Sent(),
              "IIC:65,0,0,0,0\r\nIIC:64,255,0,0,0\r\nIIC:88,2,255,0,0\r\nIIC:88,3,44,0,0\r\n"
              "IIC:64,191,0,0,0\r\n");
    EXPECT_EQ(Slot(2), 255);
    EXPECT_EQ(Slot(3), 44);

    ASSERT_EQ(m_device->SetOnBoardCoolingTemperature(-5, 0), 1);
    int degrees = 0;
    std::uint8_t a = 0, b = 0;
    Mark();
    ASSERT_EQ(m_device->ReadOnBoardCoolingTemperature(&degrees, 0, &a, &b), 1);
    EXPECT_EQ(Sent(), "IIC:89,2,0,0,0\r\nIIC:89,3,0,0,0\r\n");
    EXPECT_EQ(degrees, -5);
    EXPECT_EQ(a, 255);
    EXPECT_EQ(b, Bus().Setting(3));
    EXPECT_NEAR(m_cooling->SetpointC(), -5.0, 0.3);

    // Cooling on: the sensor settles at the set-point and the device reads it back.
    ASSERT_EQ(m_device->SetOnBoardCoolingState(1, 0), 1);
    m_cooling->Advance(300.0);
    double celsius = 0;
    ASSERT_EQ(m_device->ReadCoolingValue(0, &celsius, 0), 1);
    EXPECT_NEAR(celsius, m_cooling->SetpointC(), 0.1);

    // Saved into the memory, changed, then loaded back.
    ASSERT_EQ(m_device->SaveOnBoardCoolingTemperature(10, 0), 1);
    EXPECT_EQ(Bus().Memory(3), Bus().Setting(3));
    ASSERT_EQ(m_device->SetOnBoardCoolingTemperature(30, 0), 1);
    ASSERT_EQ(m_device->LoadOnBoardCoolingTemperature(&degrees, 0), 1);
    EXPECT_EQ(degrees, 10);
    EXPECT_EQ(Bus().Latch(), 0x9F);  // cooling on, write enable low
}

TEST_F(OnBoardTest, TolerancesMakeTheSetpointTrue) {
    Bus().SetTolerance(3, 5.0);
    Bus().SetTolerance(1, -3.25);
    double percent = 0;
    Mark();
    ASSERT_EQ(m_device->GetRdacTolerance(1, &percent, 0), 1);
    EXPECT_EQ(Sent(), "IIC:89,58,0,0,0\r\nIIC:89,59,0,0,0\r\n");
    EXPECT_DOUBLE_EQ(percent, -3.25);

    ASSERT_EQ(m_device->SetOnBoardCoolingTemperature(0, 0), 1);
    const double untrue = m_cooling->SetpointC();
    EXPECT_GT(std::fabs(untrue), 1.0);  // the 5 % deviation is not known yet
    ASSERT_EQ(m_device->LoadRdacTolerances(0), 1);
    ASSERT_EQ(m_device->SetOnBoardCoolingTemperature(0, 0), 1);
    EXPECT_NEAR(m_cooling->SetpointC(), 0.0, 0.3);

    const double current = m_device->PeltierCurrentFromCode(128);
    Bus().SetTolerance(0, 25.0);  // implausible: read, but not taken
    ASSERT_EQ(m_device->LoadRdacTolerances(0), 1);
    EXPECT_EQ(m_device->PeltierCurrentFromCode(128), current);
    Bus().SetTolerance(0, 10.0);
    ASSERT_EQ(m_device->LoadRdacTolerances(0), 1);
    EXPECT_NE(m_device->PeltierCurrentFromCode(128), current);
}

TEST_F(OnBoardTest, UserParametersSaveAndLoadThroughTheMemory) {
    ASSERT_EQ(m_device->SetCoolingRampStep(2), 1);
    ASSERT_EQ(m_device->SetCoolingRampTime(30), 1);
    ASSERT_EQ(m_device->SetCoolingTolerance(1), 1);
    ASSERT_EQ(m_device->SetTecResistor(0.0225), 1);
    ASSERT_EQ(m_device->SetPeltierResistor(0.022), 1);
    ASSERT_EQ(m_device->SetMinCoolingTemperature(-20), 1);
    ASSERT_EQ(m_device->SetMaxCoolingTemperature(30), 1);
    ASSERT_EQ(m_device->SetThermistorBConstant(3350.7), 1);
    ASSERT_EQ(m_device->SetThermistorR25(9.0), 1);
    Mark();
    ASSERT_EQ(m_device->SaveUserParameters(0), 1);
    EXPECT_EQ(Sent(),
              "IIC:65,0,0,0,0\r\nIIC:64,255,0,0,0\r\n"
              "IIC:88,144,0,0,0\r\nIIC:88,145,0,0,0\r\nIIC:88,146,0,0,0\r\nIIC:88,147,0,0,0\r\n"
              "IIC:88,36,2,0,0\r\nIIC:88,37,30,0,0\r\nIIC:88,38,1,0,0\r\nIIC:88,39,23,0,0\r\n"
              "IIC:88,40,22,0,0\r\nIIC:88,41,236,0,0\r\nIIC:88,42,30,0,0\r\nIIC:88,43,33,0,0\r\n"
              "IIC:88,44,50,0,0\r\nIIC:88,45,90,0,0\r\nIIC:88,47,1,0,0\r\nIIC:64,191,0,0,0\r\n");
    EXPECT_EQ(Bus().Memory(15), 1);

    // A new device object knows nothing until it loads the camera's parameters.
    m_device->Connect(CONNECT_NONE, "", "", 0);
    m_device.reset();
    Connect(0x20006);
    std::uint8_t stored = 7;
    ASSERT_EQ(m_device->IsUserParameterStored(&stored, 0), 1);
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(Slot(11), 0);
    Bus().SetSetting(2, 9);
    Mark();
    ASSERT_EQ(m_device->LoadUserParameters(0), 1);
    EXPECT_EQ(Sent().rfind("IIC:65,0,0,0,0\r\nIIC:64,255,0,0,0\r\nIIC:88,136,0,0,0\r\n"
                           "IIC:88,137,0,0,0\r\nIIC:88,138,0,0,0\r\nIIC:88,139,0,0,0\r\n"
                           "IIC:89,36,0,0,0\r\n",
                           0),
              0u);
    EXPECT_EQ(Bus().Setting(2), 255);  // restored from its memory
    // Items 0 to 3 restore the settings themselves; the other slots come from the memory.
    const int expected[16] = {0, 0, 0, 0, 2, 30, 1, 23, 22, 236, 30, 33, 50, 90, 0, 1};
    for (int n = 0; n < 16; ++n) EXPECT_EQ(Slot(n), expected[n]) << n;
    EXPECT_EQ(Bus().Latch(), 0xBF);  // the value read before is written back

    ASSERT_EQ(m_device->RestoreThermistorBConstant(), 1);
    EXPECT_EQ(m_device->GetThermistorBConstant(), 3350.0);
    ASSERT_EQ(m_device->RestoreTecResistor(), 1);
    double ohm = 0;
    ASSERT_EQ(m_device->GetTecResistor(&ohm), 1);
    EXPECT_DOUBLE_EQ(ohm, 0.023);
    ASSERT_EQ(m_device->RestoreThermistorR25(), 1);
    EXPECT_DOUBLE_EQ(m_device->GetThermistorR25(), 9.0);
    int degrees = 0;
    ASSERT_EQ(m_device->GetMinCoolingTemperature(&degrees), 1);
    EXPECT_EQ(degrees, -20);
}

TEST_F(OnBoardTest, SaveRefusedUntilTheWholeAreaIsKnown) {
    // Only the ramp step is known: storing the rest would put zeros over the calibration.
    ASSERT_EQ(m_device->SetCoolingRampStep(2), 1);
    Mark();
    EXPECT_EQ(m_device->SaveUserParameters(1), 0);
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(m_boxes.Texts(), (std::vector<std::string>{"Parameter Error"}));
    // Once the camera's area is loaded it can be stored again.
    ASSERT_EQ(m_device->LoadUserParameters(0), 1);
    ASSERT_EQ(m_device->IsUserParamAreaKnown(), 1);
    EXPECT_EQ(m_device->SaveUserParameters(0), 1);
    // A new connection knows nothing of the area.
    m_device->Connect(CONNECT_NONE, "", "", 0);
    EXPECT_EQ(m_device->IsUserParamAreaKnown(), 0);
}

TEST_F(OnBoardTest, FailuresRestoreTheWriteEnableAndKeepTheSlots) {
    // Every potentiometer write refused: the save stops at the first item and lowers the
    // write enable again.
    FailLines("IIC:88");
    for (int slot = 4; slot <= 13; ++slot) ASSERT_EQ(m_device->SetUserParamSlot(5, slot), 1);
    Mark();
    EXPECT_EQ(m_device->SaveUserParameters(0), 0);
    EXPECT_EQ(Sent(),
              "IIC:65,0,0,0,0\r\nIIC:64,255,0,0,0\r\nIIC:88,144,0,0,0\r\nIIC:64,191,0,0,0\r\n");
    EXPECT_EQ(Bus().Latch(), 0xBF);
    EXPECT_EQ(Slot(15), 0);
    EXPECT_EQ(m_boxes.Texts().size(), 1u);  // chip errors are reported whatever the flag

    Mark();
    EXPECT_EQ(m_device->SetOnBoardCoolingTemperature(20, 0), 0);
    EXPECT_EQ(Bus().Latch(), 0xBF);
    EXPECT_EQ(Slot(2), 0);  // nothing written, nothing mirrored

    // A failed read leaves the slot as it was.
    FailLines("IIC:89");
    ASSERT_EQ(m_device->SetUserParamSlot(77, 0), 1);
    std::uint8_t code = 5;
    EXPECT_EQ(m_device->GetPeltierCurrent(&code, 0), 0);
    EXPECT_EQ(code, 5);
    EXPECT_EQ(Slot(0), 77);
    EXPECT_EQ(m_device->RecallUserParamItem(4, 0), 0);
    EXPECT_EQ(Slot(4), 5);

    // A failed read of the control register writes nothing.
    FailLines("IIC:65");
    Mark();
    EXPECT_EQ(m_device->SetOnBoardCoolingState(1, 0), 0);
    EXPECT_EQ(Sent(), "IIC:65,0,0,0,0\r\n");
    EXPECT_FALSE(m_cooling->CoolingActive());
}

// The temperature monitor polls the control register and the 8-bit converter on its worker
// about once a second with the report flag 0: a camera that refuses the bus must not queue a
// box per poll. With the flag set, one box per text is pending at a time.
TEST_F(OnBoardTest, MonitorWorkerAgainstARefusingBusQueuesAtMostOneBox) {
    FailLines("IIC:");
    const auto poll = [&](int report) {
        std::thread worker([&] {
            for (int cycle = 0; cycle < 10; ++cycle) {
                std::uint8_t reg = 0;
                unsigned int value = 0;
                EXPECT_EQ(m_device->ReadControlRegister(&reg, report), 0);
                EXPECT_EQ(m_device->ReadAdc8Channel(0, &value, report), 0);
            }
        });
        worker.join();
        QCoreApplication::processEvents();
    };
    poll(0);
    EXPECT_TRUE(m_boxes.Texts().empty());
    poll(1);
    EXPECT_EQ(m_boxes.Texts(), (std::vector<std::string>{"Return Value = [Err005]"}));
    // Once the box is closed the same failure may be shown again.
    poll(1);
    EXPECT_EQ(m_boxes.Texts().size(), 2u);
    // On the user-interface thread chip errors are shown whatever the flag.
    std::uint8_t reg = 0;
    EXPECT_EQ(m_device->ReadControlRegister(&reg, 0), 0);
    EXPECT_EQ(m_boxes.Texts().size(), 3u);
}

TEST_F(OnBoardTest, ShortReplyIsAFailure) {
    Bus().SetShortReplies(true);
    const std::uint8_t request[4] = {0, 0, 0, 0};
    std::uint8_t reply[4] = {9, 9, 9, 9};
    EXPECT_EQ(m_device->IicTransfer(0x41, request, reply, 0), 0);
    EXPECT_EQ(reply[0], 9);
    int on = 3;
    EXPECT_EQ(m_device->GetOnBoardCoolingState(&on, 0), 0);
    EXPECT_EQ(on, 3);
}

TEST_F(OnBoardTest, OtherCameraTypesSendNothing) {
    const int type = 0x2003;
    m_device->EnableOnBoardChips(&type);
    Mark();
    std::uint8_t v = 0;
    int on = 0;
    EXPECT_EQ(m_device->ReadControlRegister(&v, 1), 0);
    EXPECT_EQ(m_device->GetOnBoardCoolingState(&on, 1), 0);
    EXPECT_EQ(m_device->SetOnBoardCoolingState(1, 1), 0);
    EXPECT_EQ(m_device->SetPeltierCurrent(1, 1), 0);
    EXPECT_EQ(m_device->SetOnBoardCoolingTemperature(10, 1), 0);
    EXPECT_EQ(m_device->SaveUserParameters(1), 0);
    EXPECT_EQ(m_device->LoadUserParameters(1), 0);
    EXPECT_EQ(m_device->StoreUserParamItem(4, 1), 0);
    double percent = 0;
    EXPECT_EQ(m_device->GetRdacTolerance(0, &percent, 1), 0);
    EXPECT_EQ(Sent(), "");
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST(OnBoardSlots, CalibrationValuesThatTheirByteCannotHoldAreRefused) {
    CVornDevice device;
    ASSERT_EQ(device.SetTecResistor(0.0225), 1);
    std::uint8_t v = 0;
    device.GetUserParamSlot(&v, 7);
    EXPECT_EQ(v, 23);
    plat::SetLastError(0);
    EXPECT_EQ(device.SetTecResistor(0.3), 0);  // 300 milliohm: no wrap to 44
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_PARAMETER);
    device.GetUserParamSlot(&v, 7);
    EXPECT_EQ(v, 23);
    double ohm = 0;
    device.GetTecResistor(&ohm);
    EXPECT_DOUBLE_EQ(ohm, 0.0225);

    ASSERT_EQ(device.SetThermistorBConstant(3350.7), 1);
    device.GetUserParamSlot(&v, 11);
    EXPECT_EQ(v, 33);
    device.GetUserParamSlot(&v, 12);
    EXPECT_EQ(v, 50);
    // Each refusal leaves the invalid-parameter error.
    const std::function<int()> refused[] = {
        [&] { return device.SetTecResistor(0.0); },  // the item takes only values above 0
        [&] { return device.SetPeltierResistor(-0.1); },
        [&] { return device.SetPeltierResistor(0.3); },
        [&] { return device.SetThermistorBConstant(25600.0); },
        [&] { return device.SetThermistorR25(25.6); },
        [&] { return device.SetMinCoolingTemperature(-129); },
        [&] { return device.SetMaxCoolingTemperature(128); },
    };
    for (std::size_t i = 0; i < std::size(refused); ++i) {
        plat::SetLastError(0);
        EXPECT_EQ(refused[i](), 0) << i;
        EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_PARAMETER) << i;
    }
    EXPECT_EQ(device.GetThermistorR25(), 9.0);

    ASSERT_EQ(device.SetMaxCoolingTemperature(-128), 1);
    int degrees = 0;
    ASSERT_EQ(device.GetMaxCoolingTemperature(&degrees), 1);
    EXPECT_EQ(degrees, -128);
    EXPECT_EQ(device.SetUserParamSlot(1, 16), 0);
    EXPECT_EQ(device.GetUserParamSlot(&v, -1), 0);
}

TEST(OnBoardSlots, RestoreFromAnUncalibratedSlotKeepsTheItemAndSucceeds) {
    CVornDevice device;  // every slot 0: no sense resistor was ever stored
    EXPECT_EQ(device.RestoreTecResistor(), 1);
    EXPECT_EQ(device.RestorePeltierResistor(), 1);
    double ohm = 0;
    ASSERT_EQ(device.GetTecResistor(&ohm), 1);
    EXPECT_DOUBLE_EQ(ohm, 0.022);
    ASSERT_EQ(device.GetPeltierResistor(&ohm), 1);
    EXPECT_DOUBLE_EQ(ohm, 0.022);

    ASSERT_EQ(device.SetUserParamSlot(25, 8), 1);
    EXPECT_EQ(device.RestorePeltierResistor(), 1);
    ASSERT_EQ(device.GetPeltierResistor(&ohm), 1);
    EXPECT_DOUBLE_EQ(ohm, 0.025);
}

TEST(OnBoardConversions, CodesAndBits) {
    CVornDevice device;
    const std::uint16_t full = 4095, over = 4096;
    EXPECT_DOUBLE_EQ(CVornDevice::DacCodeToVolts(&full), 5.0);
    EXPECT_EQ(CVornDevice::DacCodeToVolts(&over), 0.0);
    EXPECT_GT(device.PeltierCurrentFromCode(128), 0.0);
    EXPECT_GT(device.PeltierVoltageFromCode(255), device.PeltierVoltageFromCode(0));
    const std::uint8_t status = 0x0C;  // cooling on, both status inputs low
    EXPECT_EQ(CVornDevice::IsCoolingOnBit(&status), 1);
    EXPECT_EQ(CVornDevice::IsCoolingStatusBit0Low(&status), 1);
    EXPECT_EQ(CVornDevice::IsCoolingStatusBit1Low(&status), 1);
    EXPECT_EQ(CVornDevice::IsThermistorOverflow(&status), 0);
}

}  // namespace
