// The Cooling Control bar against the simulated cameras: the command lines per camera type,
// failed writes read back, the clamped on-board set-point, and the set-point ramp of type
// 0x20006 in fake time.
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "CoolingCtlDocWin.h"
#include "SpinEdit.h"
#include "VornAPLDoc.h"
#include "shell_fixture.h"

namespace {

class CoolingBarTest : public ShellTest {
protected:
    void SetUp() override {
        // The monitor's worker stays off: only the bar talks to the camera.
        m_folders.WriteProgFile("Vorn-USB.ini", "[Temp.Status]\r\nTemp.Status.Enabled=0\r\n");
        Start();
        Bar().SetClock(&m_rampClock);
    }
    void AddAndConnect(const char* model) {
        AddCamera({{"model", model}});
        m_cooling = camsim::CoolingOf(*m_camera);
        ASSERT_NE(m_cooling, nullptr);
        m_cooling->SetTimeSource(nullptr);
        Connect();
    }
    CCoolingCtlDocWin& Bar() { return *Frame().CoolingBar(); }
    QCheckBox* Check(int id) { return Bar().findChild<QCheckBox*>(QString::number(id)); }
    CSpinEdit* Spin() { return Bar().findChild<CSpinEdit*>("1060"); }
    QPushButton* StopButton() { return Bar().findChild<QPushButton*>("1400"); }
    void SetTarget(int degrees) {
        Spin()->SetValue(degrees);
        Spin()->NotifyOwner();
    }
    std::vector<std::string> Lines() {
        auto lines = m_cooling->Lines();
        m_cooling->ClearLines();
        return lines;
    }
    void FailLines(const std::string& prefix) {
        m_camera->AddLineHandler([prefix](const std::string& line) -> std::optional<std::string> {
            if (line.rfind(prefix, 0) != 0) return std::nullopt;
            return std::string("ERR005\r\n");
        });
    }
    int SetPoint() {
        int degrees = -99;
        m_app->GetDevice().GetOnBoardCoolingTemperature(&degrees, 0);
        return degrees;
    }
    // Lets the ramp's clock run on by `ms` (the ramp moves it with its own waits).
    bool RampTimePassed(std::uint64_t ms) {
        const std::uint64_t until = m_rampClock.m_now + ms;
        return Waited([&] { return m_rampClock.m_now >= until; });
    }

    CFakeClock m_rampClock;
    std::shared_ptr<camsim::CoolingSim> m_cooling;
};

TEST_F(CoolingBarTest, ControllerCameraLines) {
    AddAndConnect("K3158");
    Bar().Refresh();
    EXPECT_EQ(Spin()->GetValue(), -10);
    EXPECT_TRUE(Spin()->isEnabled());
    EXPECT_TRUE(StopButton()->isEnabled());
    EXPECT_FALSE(Check(1075)->isEnabled());  // the fan waits for the cooling
    EXPECT_FALSE(Check(1074)->isEnabled());
    EXPECT_FALSE(Check(1076)->isEnabled());

    m_cooling->ClearLines();
    SetTarget(-15);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"@CCL:OFF", "@CTP:-15"}));

    ASSERT_EQ(m_app->GetDevice().SetCoolingState(1, 0), 1);
    Bar().Refresh();
    EXPECT_TRUE(Check(1074)->isChecked());
    ASSERT_TRUE(Check(1075)->isEnabled());
    m_cooling->ClearLines();
    Check(1075)->click();
    EXPECT_EQ(Lines(), std::vector<std::string>{"@FAN:ON"});
    EXPECT_TRUE(m_cooling->Fan());

    StopButton()->click();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"@STP", "@?CCL", "@?CTP", "@?FAN"}));
    EXPECT_FALSE(Check(1074)->isChecked());
    EXPECT_TRUE(m_boxes.Texts().empty());

    // A refused write shows the camera's error and the bar shows what the camera holds.
    FailLines("@FAN:");
    Check(1075)->click();
    EXPECT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_TRUE(Check(1075)->isChecked());
    EXPECT_TRUE(m_cooling->Fan());
}

TEST_F(CoolingBarTest, ThermistorCameraSwitchesThePeltierPower) {
    AddAndConnect("K22031");
    Bar().Refresh();
    EXPECT_TRUE(Check(1074)->isEnabled());
    EXPECT_TRUE(Check(1076)->isEnabled());
    EXPECT_TRUE(StopButton()->isHidden());
    m_cooling->SetPeltierPower(false);
    m_cooling->ClearLines();
    Check(1074)->click();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"@CCL:ON", "@CTP:-10", "PLT:1"}));
    EXPECT_TRUE(m_cooling->CoolingActive());
    Check(1074)->click();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"@CCL:OFF", "@CTP:-10", "PLT:0"}));
    EXPECT_FALSE(m_cooling->PeltierPower());

    // The "Temperature Monitor" check switches the frame's display.
    Check(1076)->click();
    EXPECT_EQ(Frame().TemperatureDisplay(), Check(1076)->isChecked() ? 1 : 0);
}

TEST_F(CoolingBarTest, RefreshClampsAStoredSetPointOutsideTheLimits) {
    AddAndConnect("K51517");
    CVornDevice& dev = m_app->GetDevice();
    ASSERT_EQ(dev.SetMinCoolingTemperature(-5), 1);
    ASSERT_EQ(dev.SetMaxCoolingTemperature(20), 1);
    ASSERT_EQ(dev.SetOnBoardCoolingTemperature(30, 0), 1);
    Bar().Refresh();
    EXPECT_EQ(Spin()->GetValue(), 20);
    EXPECT_EQ(SetPoint(), 20);
    double low = 0, high = 0;
    Spin()->GetRange(low, high);
    EXPECT_EQ(low, -5);
    EXPECT_EQ(high, 20);
}

TEST_F(CoolingBarTest, RampStepsTowardTheTargetAndFollowsItsChange) {
    AddAndConnect("K51517");
    CVornDevice& dev = m_app->GetDevice();
    ASSERT_EQ(dev.SetMinCoolingTemperature(-10), 1);
    ASSERT_EQ(dev.SetMaxCoolingTemperature(30), 1);
    CVornAPLDoc* doc = m_app->CreateScratchDocument();
    ASSERT_EQ(m_app->GetFirstDocument(), doc);
    doc->SetRampStep(2);
    doc->SetRampTolerance(1);
    doc->SetRampInterval(1);
    m_cooling->SetSensorC(20.4);
    Bar().Refresh();
    Spin()->SetValue(10);
    Check(1074)->click();
    ASSERT_EQ(Bar().IsRampRunning(), 1);
    EXPECT_EQ(Bar().GetTarget(), 10);
    EXPECT_TRUE(m_cooling->Iic()->CoolingOn());

    // Each step waits until the sensor is within 1 deg C of the set-point.
    for (int expected : {18, 16, 14}) {
        ASSERT_TRUE(Waited([&] { return SetPoint() == expected; })) << expected;
        ASSERT_TRUE(RampTimePassed(2000));
        EXPECT_EQ(SetPoint(), expected);
        if (expected != 14) m_cooling->SetSensorC(expected + 0.4);
    }
    // A new target while the ramp waits: it heads there and settles.
    SetTarget(13);
    EXPECT_EQ(Bar().GetTarget(), 13);
    ASSERT_TRUE(Waited([&] { return SetPoint() == 13; }));
    m_cooling->SetSensorC(13.4);
    ASSERT_TRUE(RampTimePassed(3000));
    EXPECT_EQ(SetPoint(), 13);

    // Unchecking ends the ramp: cooling off, the set-point at the target.
    Check(1074)->click();
    EXPECT_EQ(Bar().IsRampRunning(), 0);
    EXPECT_FALSE(m_cooling->Iic()->CoolingOn());
    EXPECT_EQ(SetPoint(), 13);
    m_app->DeleteScratchDocument(doc);
}

// The ramp stopped part-way, after its first step, by each way the user stops it: unticking
// Cooling, and File > Exit answered Yes. Its end reaches the camera either way: the on-board
// cooling is off and the set-point is the target typed, not the step the ramp had reached.
TEST_F(CoolingBarTest, RampStoppedPartWaySwitchesTheCoolingOffAtTheTarget) {
    for (const bool exit : {false, true}) {
        SCOPED_TRACE(exit ? "File > Exit, Yes" : "Cooling unticked");
        if (exit) {
            TearDown();
            NewSimulator();
            Start();
            Bar().SetClock(&m_rampClock);
        }
        AddAndConnect("K51517");
        CVornDevice& dev = m_app->GetDevice();
        ASSERT_EQ(dev.SetMinCoolingTemperature(-10), 1);
        ASSERT_EQ(dev.SetMaxCoolingTemperature(30), 1);
        CVornAPLDoc* doc = m_app->CreateScratchDocument();
        doc->SetRampStep(2);
        doc->SetRampTolerance(1);
        doc->SetRampInterval(1);
        m_cooling->SetSensorC(24.4);
        Bar().Refresh();
        ASSERT_TRUE(TypeOverHeld(*Spin(), "15"));
        QTest::mouseClick(Check(1074), Qt::LeftButton);
        ASSERT_EQ(Bar().IsRampRunning(), 1);
        // The first step: 24 (the sensor) down to 22; the sensor stays, so the ramp waits.
        ASSERT_TRUE(Waited([&] { return SetPoint() == 22; }));
        ASSERT_TRUE(m_cooling->Iic()->CoolingOn());
        m_boxes.Clear();
        if (exit) {
            m_boxes.SetAnswer(IDYES);
            Trigger(ID_APP_EXIT);
            EXPECT_FALSE(Frame().isVisible());
        } else {
            QTest::mouseClick(Check(1074), Qt::LeftButton);
        }
        EXPECT_EQ(Bar().IsRampRunning(), 0);
        EXPECT_FALSE(m_cooling->Iic()->CoolingOn());
        EXPECT_EQ(SetPoint(), 15);
        // The Exit question only: no write failed.
        EXPECT_EQ(m_boxes.Texts().size(), exit ? 1u : 0u);
        m_app->DeleteScratchDocument(doc);
    }
}

TEST_F(CoolingBarTest, RampWithoutADocumentOnlyPollsAndAFailedReadEndsIt) {
    AddAndConnect("K51517");
    CVornDevice& dev = m_app->GetDevice();
    ASSERT_EQ(dev.SetMinCoolingTemperature(-10), 1);
    ASSERT_EQ(dev.SetMaxCoolingTemperature(30), 1);
    m_cooling->SetSensorC(20.4);
    Bar().Refresh();
    Spin()->SetValue(10);
    Check(1074)->click();
    ASSERT_EQ(Bar().IsRampRunning(), 1);
    ASSERT_TRUE(Waited([&] { return SetPoint() == 20; }));
    m_cooling->ClearLines();
    const std::uint64_t start = m_rampClock.m_now;
    ASSERT_TRUE(RampTimePassed(3000));
    const auto lines = m_cooling->Lines();
    const auto reads = std::count(lines.begin(), lines.end(), "?TMP:1");
    const std::uint64_t elapsed = m_rampClock.m_now - start;
    // At most two reads per 100 ms pass.
    EXPECT_LE(static_cast<std::uint64_t>(reads), 2 * elapsed / 100 + 4);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(SetPoint(), 20);

    // A failed temperature read ends the ramp and leaves the cooling on.
    FailLines("?TMP");
    ASSERT_TRUE(Waited([&] { return Bar().IsRampRunning() == 0; }));
    EXPECT_TRUE(m_cooling->Iic()->CoolingOn());
}

}  // namespace
