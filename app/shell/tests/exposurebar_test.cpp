// The Exposure Timebase bar: trigger lists, the commands of the four camera-type families with
// their read-back on camera errors, the part-number drive modes, readouts and ranges.
#include <QRadioButton>
#include <QTest>

#include "ExposurOptDocWin.h"
#include "MeasureCtlDocWin.h"
#include "bar_fixture.h"
#include "plat/win.h"

namespace {

class ExposureBarTest : public BarTest {
protected:
    CExposurOptDocWin& Bar() { return *Frame().ExposureBar(); }
    QComboBox* Trigger() { return Find<QComboBox>(&Bar(), IDC_EXP_TRIGGER); }
    CSpinEdit* Spin(int id) { return Find<CSpinEdit>(&Bar(), id); }
    QRadioButton* Radio(int id) { return Find<QRadioButton>(&Bar(), id); }
    std::string Text(int id) { return Find<QLineEdit>(&Bar(), id)->text().toStdString(); }
    static camsim::TextFault Fault(camsim::TextFaultKind kind) {
        camsim::TextFault f;
        f.kind = kind;
        f.errorNumber = 2;
        return f;
    }
    // The name of each trigger entry, in list order.
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (const auto& t : Bar().TriggerList()) out.push_back(t.displayName);
        return out;
    }
    const std::vector<std::string> kDefaultModes = {
        "Int. (Shutter)",        "Ext. (Sync. Start)",        "Ext. (Async. Start)",
        "Ext. (Sync. Level)",    "Ext. (Async. Liner Array)", "Data Collection Mode 0",
        "Data Collection Mode 1"};
};

TEST_F(ExposureBarTest, WithoutTheCommandLibraryTheSevenDefaultModesAreOffered) {
    plat::SetLibraryAvailable("VornUSBCmd", false);
    Start();
    plat::SetLibraryAvailable("VornUSBCmd", true);
    AddCamera({{"model", "K4712"}});
    ASSERT_EQ(
        m_app->GetDevice().Connect(CONNECT_USB, m_camera->Config().DevicePath().c_str(), "", 0), 1);
    ASSERT_EQ(Bar().LoadTriggerList(), 1);
    EXPECT_EQ(Items(Trigger()), kDefaultModes);
    EXPECT_EQ(Names(), kDefaultModes);

    // The data collection modes are refused without the part-number flag, the external ones
    // with it; the selection goes back to the last applied one.
    m_boxes.Clear();
    Pick(Trigger(), 5);
    EXPECT_EQ(m_boxes.Texts(),
              std::vector<std::string>{"The camera does not support the selected mode."});
    EXPECT_EQ(m_boxes.Boxes()[0].type, unsigned(MB_OK | MB_ICONWARNING));
    EXPECT_EQ(Trigger()->currentIndex(), 0);
    m_app->SetPartNumberFlag(1);
    m_boxes.Clear();
    Pick(Trigger(), 2);
    EXPECT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(Trigger()->currentIndex(), 0);
}

TEST_F(ExposureBarTest, SingleCommandCameraSendsTheWholeTriggerRecord) {
    // Type 0x103, the external modes; the camera holds a mode of no entry.
    StartWith("K3158", {{"text.state.?tgm", "N,1000,P,0,S"}});
    ASSERT_EQ(Names()[1], "Ext. (Sync. Start)");
    // The camera's mode "N" is in no entry: no selection, and a write without one sends nothing.
    EXPECT_EQ(Trigger()->currentIndex(), -1);
    EXPECT_EQ(Bar().WriteToCamera(), 0);
    EXPECT_TRUE(TakeSettings().empty());

    Pick(Trigger(), 1);
    EXPECT_EQ(TakeSettings(), std::vector<std::string>{"TGM:ESST,1000,P,0,S"});
    EXPECT_EQ(Radio(IDC_EXP_POLARITY_0)->text(), "Leading");
    EXPECT_EQ(Radio(IDC_EXP_POLARITY_1)->text(), "Trailing");
    Pick(Trigger(), 3);
    EXPECT_EQ(TakeSettings(), std::vector<std::string>{"TGM:EALV,1000,P,0,S"});
    EXPECT_EQ(Radio(IDC_EXP_POLARITY_0)->text(), "Pos.");
    EXPECT_EQ(Radio(IDC_EXP_POLARITY_1)->text(), "Neg.");
    Pick(Trigger(), 1);
    TakeSettings();

    Change(Spin(IDC_EXP_EXPOSURE), 2500);
    EXPECT_EQ(TakeSettings(), std::vector<std::string>{"TGM:ESST,2500,P,0,S"});
    Radio(IDC_EXP_POLARITY_1)->click();
    EXPECT_EQ(TakeSettings(), std::vector<std::string>{"TGM:ESST,2500,N,0,S"});
    Change(Spin(IDC_EXP_WAIT), 7);
    EXPECT_EQ(TakeSettings(), std::vector<std::string>{"TGM:ESST,2500,N,7,S"});

    // A refused or unanswered write shows the error and the bar shows what the camera holds:
    // the refused camera kept its value, the silent one took the new one.
    struct Fail {
        camsim::TextFaultKind kind;
        double held;
    };
    for (const Fail& f :
         {Fail{camsim::TextFaultKind::Refused, 2500}, Fail{camsim::TextFaultKind::Silence, 9000}}) {
        m_text->InjectFault("TGM", Fault(f.kind));
        m_boxes.Clear();
        Change(Spin(IDC_EXP_EXPOSURE), 9000);
        EXPECT_EQ(m_boxes.Texts().size(), 1u);
        EXPECT_EQ(*m_text->State("TGM"), f.held == 2500 ? "ESST,2500,N,7,S" : "ESST,9000,N,7,S");
        EXPECT_EQ(Spin(IDC_EXP_EXPOSURE)->GetValue(), f.held);
        EXPECT_EQ(Spin(IDC_EXP_WAIT)->GetValue(), 7);
        EXPECT_EQ(Trigger()->currentIndex(), 1);
        Spin(IDC_EXP_EXPOSURE)->SetValue(f.held);
    }
}

TEST_F(ExposureBarTest, PartNumberCameraUsesTheDriveModeCommands) {
    StartWith("K4857", {{"text.state.?dcm", "2,1500"}});  // type 0x102, list "2", "0", "1"
    m_app->SetPartNumberFlag(2);
    TakeLines();
    Bar().Refresh();
    // Drive mode 2 is the shutter entry; the bar sends mode and time back.
    EXPECT_EQ(Trigger()->currentIndex(), 0);
    EXPECT_EQ(Spin(IDC_EXP_EXPOSURE)->GetValue(), 1500);
    const auto lines = TakeLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "DCM:2,1500"), lines.end());
    EXPECT_EQ(Bar().GetTriggerKind(), 10);
    struct Case {
        int index;
        std::vector<std::string> sent;
    };
    for (const Case& c : {Case{1, {"DCM:0"}}, Case{2, {"DCM:1"}}, Case{0, {"DCM:2,1500"}}}) {
        Pick(Trigger(), c.index);
        EXPECT_EQ(TakeSettings(), c.sent) << c.index;
    }
    Change(Spin(IDC_EXP_EXPOSURE), 1800);
    EXPECT_EQ(TakeSettings(), std::vector<std::string>{"DCM:2,1800"});
    // The polarity and wait flags count as 0.
    Bar().UpdateControlStates();
    EXPECT_FALSE(Radio(IDC_EXP_POLARITY_0)->isEnabled());
    EXPECT_FALSE(Spin(IDC_EXP_WAIT)->isEnabled());
}

TEST_F(ExposureBarTest, LineTimeFamilyReadoutsAndTheLineCommand) {
    StartWith("K21327", {{"text.trigger", "split"},
                         {"text.sensorid", "8"},
                         {"text.state.?lrt", "300"},
                         {"text.state.?fph", "2000"}});
    ASSERT_EQ(m_app->GetDevice().GetCameraType(), 0x20007);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Internal", "External Edge", "External Level"}));
    EXPECT_EQ(Spin(IDC_EXP_LINE)->GetValue(), 300);
    EXPECT_EQ(Text(IDC_EXP_EXPOSURE_US), "500.00");  // 1000 / (2000 x 0.001)
    EXPECT_EQ(Text(IDC_EXP_LINE_US), "150.00");
    EXPECT_TRUE(Spin(IDC_EXP_LINE)->isEnabled());

    Pick(Trigger(), 1);
    EXPECT_EQ(TakeSettings(),
              (std::vector<std::string>{"LRT:300", "TGM:EAEG,P,", "TGM_EXP:1000,"}));
    Change(Spin(IDC_EXP_LINE), 400);
    EXPECT_EQ(TakeSettings(),
              (std::vector<std::string>{"LRT:400", "TGM:EAEG,P,", "TGM_EXP:1000,"}));
    EXPECT_EQ(Text(IDC_EXP_LINE_US), "200.00");

    // ?FPH answering 0 gives 0 microseconds, never a division by zero.
    m_text->SetState("FPH", "0");
    Bar().Refresh();
    EXPECT_EQ(Text(IDC_EXP_EXPOSURE_US), "0.00");
    EXPECT_EQ(Text(IDC_EXP_LINE_US), "0.00");

    // Sensor 34: no line time at all.
    m_text->SetState("CCD", "34");
    m_text->SetState("FPH", "2000");
    Bar().Refresh();
    EXPECT_FALSE(Spin(IDC_EXP_LINE)->isEnabled());
    EXPECT_EQ(Spin(IDC_EXP_LINE)->GetValue(), 0);
    EXPECT_EQ(Text(IDC_EXP_LINE_US), "");
    TakeSettings();
    Change(Spin(IDC_EXP_EXPOSURE), 1200);
    EXPECT_EQ(TakeSettings(), (std::vector<std::string>{"TGM:EAEG,P,", "TGM_EXP:1200,"}));
}

// A typed exposure outside the spin edit's range is refused with its range and nothing reaches
// the camera; a typed value inside it is sent.
TEST_F(ExposureBarTest, ARefusedExposureTimeSendsNothing) {
    StartWith("K3158", {{"text.state.?tgm", "INSH,1000,P,0,S"}});
    CSpinEdit* spin = Spin(IDC_EXP_EXPOSURE);
    ASSERT_TRUE(spin->isEnabled());
    ASSERT_EQ(spin->GetValue(), 1000);
    auto type = [spin](const std::string& text) {
        QTest::keyClick(spin, text[0]);
        ASSERT_TRUE(spin->IsEditOpen());
        QTest::keyClicks(spin->GetEdit(), QString::fromStdString(text.substr(1)));
        QTest::keyClick(spin->GetEdit(), Qt::Key_Return);
    };
    double low = 0, high = 0;
    spin->GetRange(low, high);
    char above[32];
    std::snprintf(above, sizeof above, "%.0f", high + 1);
    type(above);
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0].rfind("an input range is from 0 to ", 0), 0u)
        << m_boxes.Texts()[0];
    EXPECT_EQ(spin->GetValue(), 1000);
    EXPECT_TRUE(TakeLines().empty());
    m_boxes.Clear();
    type("2500");
    EXPECT_TRUE(m_boxes.Texts().empty());
    EXPECT_EQ(TakeSettings(), std::vector<std::string>{"TGM:INSH,2500,P,0,S"});
}

TEST_F(ExposureBarTest, ExposureAboveTheLineTimeIsRefused) {
    StartWith(
        "K21372-01",
        {{"text.trigger", "split"}, {"text.state.?lrt", "300"}, {"text.state.?tgm", "INSH,P,S"}});
    ASSERT_EQ(m_app->GetDevice().GetCameraType(), 0x20013);
    Change(Spin(IDC_EXP_EXPOSURE), 500);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"EXPOSURE TIME > LINE TIME"});
    EXPECT_TRUE(TakeSettings().empty());
    EXPECT_EQ(Spin(IDC_EXP_EXPOSURE)->GetValue(), 1000);
    m_boxes.Clear();
    Change(Spin(IDC_EXP_EXPOSURE), 200);
    EXPECT_TRUE(m_boxes.Texts().empty());
    EXPECT_EQ(TakeSettings(), (std::vector<std::string>{"LRT:300", "TGM:INSH,P,", "TGM_EXP:200,"}));
}

TEST_F(ExposureBarTest, OnBoardCoolingFamilyReadoutsAndRanges) {
    StartWith("K51517", {{"text.trigger", "split"}, {"text.state.?fph", "1000"}});
    ASSERT_EQ(m_app->GetDevice().GetCameraType(), 0x20006);
    // x 8 for this type: 1000 / (8000 x 0.001).
    EXPECT_EQ(Text(IDC_EXP_EXPOSURE_US), "125.00");
    EXPECT_FALSE(Spin(IDC_EXP_LINE)->isEnabled());
    const double limit = 16777215 - 69719;
    for (double exposure : {1000.0, 16000000.0, 16777215.0}) {
        Spin(IDC_EXP_EXPOSURE)->SetValue(exposure);
        Bar().UpdateControlStates();
        double lo = 0, expMax = 0, lineMax = 0;
        Spin(IDC_EXP_EXPOSURE)->GetRange(lo, expMax);
        EXPECT_EQ(lo, 10);
        Spin(IDC_EXP_LINE)->GetRange(lo, lineMax);
        EXPECT_EQ(lo, 0);
        EXPECT_LE(Spin(IDC_EXP_EXPOSURE)->GetValue() + lineMax,
                  std::max(limit, Spin(IDC_EXP_EXPOSURE)->GetValue()))
            << exposure;
        EXPECT_LE(Spin(IDC_EXP_LINE)->GetValue() + expMax, limit) << exposure;
        EXPECT_GE(lineMax, 0);
    }
    Spin(IDC_EXP_EXPOSURE)->SetValue(2000);
    Pick(Trigger(), 1);
    EXPECT_EQ(TakeSettings(), (std::vector<std::string>{"OVC:0", "TGM:EAEG1,P,", "TGM_EXP:2000,"}));
}

TEST_F(ExposureBarTest, EdgeThreeModeForcesTheMeasurementBarsMultiline) {
    StartWith("K21684", {{"text.trigger", "split"}, {"text.sensorid", "27"}});
    ASSERT_EQ(m_app->GetDevice().GetCameraType(), 0x20009);
    ASSERT_EQ(Names().size(), 7u);
    ASSERT_EQ(Bar().TriggerList()[3].commandToken, "EAEG3");
    CMeasureCtlDocWin& measure = *Frame().MeasureBar();
    Change(Find<CSpinEdit>(&measure, IDC_MEAS_COUNT), 100);
    TakeSettings();

    Pick(Trigger(), 3);
    EXPECT_EQ(TakeSettings(), (std::vector<std::string>{"TGM:EAEG3,P,", "TGM_EXP:1000,",
                                                        "TGM_EXP:1000", "OVC:10"}));
    EXPECT_EQ(Bar().IsMultiLineTrigger(), 1);
    EXPECT_EQ(measure.IsMultiLine(), 1);
    EXPECT_FALSE(Find<QCheckBox>(&measure, IDC_MEAS_MULTILINE)->isEnabled());

    Pick(Trigger(), 1);
    EXPECT_TRUE(Find<QCheckBox>(&measure, IDC_MEAS_MULTILINE)->isEnabled());

    // More lines than sensor 27 stores: the write fails with the line-number message and the
    // camera's mode is read back.
    Find<CSpinEdit>(&measure, IDC_MEAS_COUNT)->SetValue(600);
    m_boxes.Clear();
    TakeSettings();
    Pick(Trigger(), 3);
    EXPECT_EQ(m_boxes.Texts(),
              std::vector<std::string>{"The Line Number to exceed 512 cannot be specified in "
                                       "the current setting condition."});
    EXPECT_EQ(Trigger()->currentIndex(), 3);  // the camera took the mode before the refusal
}

}  // namespace
