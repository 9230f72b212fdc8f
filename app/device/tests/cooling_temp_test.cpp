// Temperature controller ("@" lines) and the camera's cooling commands against the simulated
// controller: the exact lines, the values read back, the refusals and the controller flag.
#include <chrono>
#include <functional>
#include <thread>

#include "cooling_fixture.h"

namespace {

// Tests of the temperature controller operations on a simulated K3158 camera. m_cooling is the
// simulator's own side of the same camera, so a setting can be checked twice: by the line the
// device sent and by the state the simulated controller reached. A test that needs an odd reply
// puts it in with Answer; the others let the simulation reply by itself.
class TempControllerTest : public CoolingTest {
protected:
    void SetUp() override {
        MakeCamera({{"model", "K3158"}});
        // Checked before Connect, because GoogleTest does not run the test body after a fatal
        // failure in SetUp. No test therefore has to check m_cooling for null.
        m_cooling = camsim::CoolingOf(*m_camera);
        ASSERT_NE(m_cooling, nullptr);
        Connect();
    }
    // Answers lines that begin with `prefix` with `reply` (ahead of every other handler).
    void Answer(const std::string& prefix, const std::string& reply) {
        m_camera->AddLineHandler(
            [prefix, reply](const std::string& line) -> std::optional<std::string> {
                // rfind from position 0 can match only at the start, which makes this a prefix
                // test. Lines that merely begin alike match too: the prefix "?TMP:7" takes
                // "?TMP:70" but leaves "?TMP:1" to the other handlers.
                if (line.rfind(prefix, 0) != 0) return std::nullopt;
                return reply;
            });
    }
    std::shared_ptr<camsim::CoolingSim> m_cooling;
};

TEST_F(TempControllerTest, SettingsSendTheirLinesAndReadBack) {
    struct Case {
        std::function<int(CVornDevice&)> op;
        const char* line;
    };
    const float p = 2.5f, i = -0.25f, d = 0.1f;
    // The rows run in this order on one device and the checks after the loop build on them.
    // SaveTecParameters has to follow SetCoolingTemperature(-35), or another set point would be
    // stored. The state 5 shows that a value other than 1 also goes out as ON and reads back as 1.
    const Case cases[] = {
        {[](CVornDevice& v) { return v.SetTecInfo("TEC-2 REV B", 1); }, "@TIF:TEC-2 REV B\r\n"},
        {[](CVornDevice& v) { return v.SetTecTimeParameters(1, 1, 2, 3, 4, 5, 1); },
         "@TPR:E,1,2,3,4,5\r\n"},
        {[&](CVornDevice& v) { return v.SetPidParameters(p, i, d, 1); },
         "@PID:+2.50,-0.25,+0.10\r\n"},
        {[](CVornDevice& v) { return v.SetPidAutoMode(0, 1); }, "@PAT:D\r\n"},
        {[](CVornDevice& v) { return v.SetTecVoltage(7.5f, 1); }, "@TBV:+7.5\r\n"},
        {[](CVornDevice& v) { return v.SetCoolingState(5, 1); }, "@CCL:ON\r\n"},
        {[](CVornDevice& v) { return v.SetCoolingTemperature(-35, 1); }, "@CTP:-35\r\n"},
        {[](CVornDevice& v) { return v.SetFanState(1, 1); }, "@FAN:ON\r\n"},
        {[](CVornDevice& v) { return v.SaveTecParameters(1); }, "@WTP\r\n"},
        {[](CVornDevice& v) { return v.SetPeltierPower(1, 1); }, "PLT:1\r\n"},
        {[](CVornDevice& v) { return v.SetCoolingTempRange(-30, 20, 1); }, "CTP:-30,20\r\n"},
    };
    for (const auto& c : cases) {
        Mark();
        EXPECT_EQ(c.op(*m_device), 1) << c.line;
        EXPECT_EQ(Sent(), c.line);
    }
    EXPECT_TRUE(m_boxes.Texts().empty());

    std::string info;
    ASSERT_EQ(m_device->GetTecInfo(info, 1), 1);
    EXPECT_EQ(info, "TEC-2 REV B");
    int flag = 0, t[5] = {};
    ASSERT_EQ(m_device->GetTecTimeParameters(&flag, &t[0], &t[1], &t[2], &t[3], &t[4], 1), 1);
    EXPECT_EQ(flag, 1);
    // Gives each value its own decimal digit: 1 + 20 + 300 + 4000 + 50000 = 54321. Two swapped
    // outputs would change the number.
    EXPECT_EQ(t[0] + 10 * t[1] + 100 * t[2] + 1000 * t[3] + 10000 * t[4], 54321);
    float gp = 0, gi = 0, gd = 0;
    ASSERT_EQ(m_device->GetPidParameters(&gp, &gi, &gd, 1), 1);
    EXPECT_FLOAT_EQ(gp, 2.5f);
    EXPECT_FLOAT_EQ(gi, -0.25f);
    EXPECT_FLOAT_EQ(gd, 0.1f);
    float volts = 0;
    ASSERT_EQ(m_device->GetTecVoltage(&volts, 1), 1);
    EXPECT_FLOAT_EQ(volts, 7.5f);
    int on = 0, degrees = 0, fan = 0;
    ASSERT_EQ(m_device->GetCoolingState(&on, 1), 1);
    EXPECT_EQ(on, 1);
    ASSERT_EQ(m_device->GetCoolingTemperature(&degrees, 1), 1);
    EXPECT_EQ(degrees, -35);
    ASSERT_EQ(m_device->GetFanState(&fan, 1), 1);
    EXPECT_EQ(fan, 1);
    EXPECT_EQ(m_cooling->StoredParameters().setpoint, -35);  // @WTP stored them
    int lo = 0, hi = 0;
    ASSERT_EQ(m_device->GetCoolingTempRange(&lo, &hi, 1), 1);
    EXPECT_EQ(lo, -30);
    EXPECT_EQ(hi, 20);

    // The actions reach the controller.
    ASSERT_EQ(m_device->StopTecController(1), 1);
    EXPECT_FALSE(m_cooling->ControllerCooling());
    // Moves the working set point away from -35, so that the -35 found after LoadTecParameters
    // must come from the stored parameters.
    m_device->SetCoolingTemperature(0, 1);
    ASSERT_EQ(m_device->LoadTecParameters(1), 1);
    EXPECT_EQ(m_cooling->Parameters().setpoint, -35);
    ASSERT_EQ(m_device->ResetTecController(1), 1);
    EXPECT_FALSE(m_cooling->Fan());
}

TEST_F(TempControllerTest, PidAutoModeReplies) {
    // Presets that differ from the expected results, so an output that was not written is noticed.
    // Left alone, the three floats would add up to 27 and not to 0.
    int flag = 7;
    float p = 9, i = 9, d = 9;
    ASSERT_EQ(m_device->GetPidAutoMode(&flag, &p, &i, &d, 1), 1);  // the controller answers D
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(p + i + d, 0.0f);

    ASSERT_EQ(m_device->SetPidAutoMode(1, 1), 1);
    // Sent() still holds the query made before this setting, so only the last 8 characters are
    // compared: 6 for "@PAT:E" and 2 for the line end.
    EXPECT_EQ(Sent().substr(Sent().size() - 8), "@PAT:E\r\n");
    ASSERT_EQ(m_device->GetPidAutoMode(&flag, &p, &i, &d, 1), 1);
    EXPECT_EQ(flag, 1);
    EXPECT_FLOAT_EQ(p, 1.2f);
    EXPECT_FLOAT_EQ(i, 0.35f);
    EXPECT_FLOAT_EQ(d, 0.05f);

    Answer("@?PAT", "E\r\n");  // auto on without its values: fails and writes nothing
    flag = 7;
    p = 9;
    EXPECT_EQ(m_device->GetPidAutoMode(&flag, &p, &i, &d, 1), 0);
    EXPECT_EQ(flag, 7);
    EXPECT_EQ(p, 9.0f);
}

TEST_F(TempControllerTest, EdgeRepliesAndRefusals) {
    Answer("@?TIF", "\r\n");
    // An empty reply is a valid text: the call succeeds and has to clear the old content.
    std::string info = "old";
    EXPECT_EQ(m_device->GetTecInfo(info, 1), 1);
    EXPECT_EQ(info, "");

    Mark();
    // The value 2 is refused by the device itself, before a line goes out; 0 and 1 are accepted in
    // other tests.
    EXPECT_EQ(m_device->SetPeltierPower(2, 1), 0);
    EXPECT_EQ(Sent(), "");
    // A text that holds a line end cannot add a second controller line.
    EXPECT_EQ(m_device->SetTecInfo("A\r\n@WTP", 0), 0);
    EXPECT_EQ(Sent(), "");

    Answer("?CTP", "-20,300\r\n");
    int lo = 0, hi = 0;
    ASSERT_EQ(m_device->GetCoolingTempRange(&lo, &hi, 1), 1);
    EXPECT_EQ(lo, -20);
    // 300 is 0x12C and its low byte 0x2C is 44, below 128 and so still positive. The -20 fits into
    // a signed byte and comes through unchanged.
    EXPECT_EQ(hi, 44);  // 300 cut to a signed byte

    int code = 123;
    // This reply repeats the number asked for but has no code after it, so the read fails and code
    // keeps 123. The query for number 1 below does not match the prefix and gets the simulation's
    // own reading.
    Answer("?TMP:7", "7\r\n");
    EXPECT_EQ(m_device->ReadTemperatureCode(7, &code, 1), 0);
    EXPECT_EQ(code, 123);
    ASSERT_EQ(m_device->ReadTemperatureCode(1, &code, 1), 1);
    EXPECT_EQ(code, camsim::TemperatureToCode(m_cooling->SensorC()));

    // A refused setting shows the camera's error.
    EXPECT_EQ(m_device->SetCoolingTemperature(99, 1), 0);
    // The refused SetPeltierPower and the failed ReadTemperatureCode above passed 1 as their last
    // argument too, yet added no box. The one text here belongs to the set point of 99.
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
}

// One unanswered query clears the controller flag, and from then on the device refuses controller
// commands without sending them. The flag lasts until the next Connect, whatever the controller
// does meanwhile.
TEST_F(TempControllerTest, SilentControllerSilencesEveryControllerCommand) {
    m_cooling->SetControllerPowered(false);
    int on = 5;
    EXPECT_EQ(m_device->GetCoolingState(&on, 0), 0);  // times out (the fake clock runs)
    EXPECT_EQ(on, 5);
    EXPECT_EQ(m_device->GetControllerFlag(), 0);
    // Power returns before the next commands, so their failure can only come from the flag kept in
    // the device and not from a controller that is still silent.
    m_cooling->SetControllerPowered(true);
    Mark();
    EXPECT_EQ(m_device->SetFanState(1, 1), 0);
    EXPECT_EQ(m_device->GetCoolingState(&on, 1), 0);
    EXPECT_EQ(Sent(), "");  // nothing sent at all
    EXPECT_TRUE(m_boxes.Texts().empty());
    // Camera cooling commands are not controller commands.
    EXPECT_EQ(m_device->SetPeltierPower(0, 1), 1);
    EXPECT_FALSE(m_cooling->PeltierPower());
    // The next connection lets them through again.
    Connect();
    EXPECT_EQ(m_device->GetControllerFlag(), 1);
    EXPECT_EQ(m_device->SetFanState(1, 1), 1);
    EXPECT_TRUE(m_cooling->Fan());
}

TEST_F(TempControllerTest, CoolingQueryRefusedBeforeSendingKeepsTheController) {
    // While monitoring under the temperature restriction the line never goes out: the
    // controller was not asked, so it is not silenced.
    m_device->SetRestrictions(tagRESTRICT_INFO{0, 0, 1, 0, 0});
    ASSERT_EQ(StartIdleMonitor(), 1);
    // The query has to fall within monitoring, since the refusal depends on the measuring state.
    // Likewise the test waits for the idle state below before it expects SetFanState to go
    // through.
    ASSERT_TRUE(WaitForMeasureState(IMG_STATE_MONITOR));
    int on = 5;
    EXPECT_EQ(m_device->GetCoolingState(&on, 1), 0);
    EXPECT_EQ(Sent(), "");
    m_device->AbortMeasure();
    ASSERT_TRUE(WaitForMeasureState(IMG_STATE_IDLE));
    EXPECT_EQ(m_device->GetControllerFlag(), 1);
    EXPECT_EQ(m_device->SetFanState(1, 1), 1);
    EXPECT_TRUE(m_cooling->Fan());

    // Without a connection nothing is sent either.
    m_device->Connect(CONNECT_NONE, "", "", 0);
    EXPECT_EQ(m_device->GetCoolingState(&on, 1), 0);
    EXPECT_EQ(m_device->GetControllerFlag(), 1);
}

TEST_F(TempControllerTest, CoolingReadingsFollowTheThermalModel) {
    // Without a time source the model moves on through Advance, so a long cooling run takes no
    // real time and the readings do not depend on how fast the test runs.
    m_cooling->SetTimeSource(nullptr);
    m_cooling->SetSensorC(25.0);
    ASSERT_EQ(m_device->SetCoolingTemperature(-20, 1), 1);
    ASSERT_EQ(m_device->SetCoolingState(1, 1), 1);
    m_cooling->Advance(500.0);
    double celsius = 0, tec = 0, peltier = 0;
    ASSERT_EQ(m_device->ReadCoolingValue(0, &celsius, 1), 1);
    EXPECT_NEAR(celsius, -20.0, 0.2);
    ASSERT_EQ(m_device->ReadCoolingValue(1, &tec, 1), 1);
    // From 25 down to -20 is a difference of 45, so the formula gives 2.00 and the limit decides
    // the reading.
    EXPECT_NEAR(tec, 1.40, 0.01);  // 0.20 + 0.04 x 45, limited to 1.40 A
    ASSERT_EQ(m_device->ReadCoolingValue(2, &peltier, 1), 1);
    EXPECT_NEAR(peltier, 3.0, 0.02);
    EXPECT_EQ(m_device->ReadCoolingValue(3, &celsius, 1), 0);
}

}  // namespace
