// The System Gain dialog against the simulator: the gain from I1 and the average, the average
// over the document's frames (old and new), its refusals, the gain written to and read from the
// camera and its EEPROM, the [SystemGain] settings, Enter, and the document closed while the
// average is armed.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <functional>

#include "ColorStatic.h"
#include "MeasureMessages.h"
#include "ProfileIO.h"
#include "Resource.h"
#include "SpinEdit.h"
#include "SystemGainDlg.h"
#include "VornAPLDoc.h"
#include "camsim/textcam.h"
#include "shell_fixture.h"

namespace {

// A 64 x 8 area camera whose whole frame is the effective area; 16-bit pixels.
const std::map<std::string, std::string> kAreaCamera = {
    {"width", "64"},          {"height", "8"},         {"frame_period_ms", "1"},
    {"text.pxf.h", "0,64,0"}, {"text.pxf.v", "0,8,0"}, {"text.bpf", "LPB/N&N"},
};

// Mean of the simulator's pixel values (p + f) over the 512 pixels of frames 0 .. n - 1.
double PatternMean(int frames) {
    double sum = 0.0;
    for (int f = 0; f < frames; ++f)
        for (int p = 0; p < 64 * 8; ++p) sum += p + f;
    return sum / (frames * 64.0 * 8.0);
}

class SystemGainTest : public ShellTest {
protected:
    // A started application connected to the area camera, with a new document.
    void Open(const std::map<std::string, std::string>& keys = kAreaCamera) {
        Start();
        AddCamera(keys);
        Connect();
        m_app->OnFileNew();
        ASSERT_NE(Doc(), nullptr);
        Doc()->SetClock(&m_clock);
        m_text = camsim::TextCameraOf(*m_camera);
        ASSERT_NE(m_text, nullptr);
        m_boxes.Clear();
    }

    // Setup ▸ System Gain.
    CSystemGainDlg& Show() {
        Frame().OnSystemGain();
        QApplication::processEvents();
        auto* dlg = Frame().findChild<CSystemGainDlg*>("253");
        EXPECT_NE(dlg, nullptr);
        return *dlg;
    }
    CSystemGainDlg& Dlg() { return *Frame().SystemGainDlg(); }
    CSpinEdit* Spin(int id) { return Dlg().findChild<CSpinEdit*>(QString::number(id)); }
    QAbstractButton* Button(int id) {
        return Dlg().findChild<QAbstractButton*>(QString::number(id));
    }
    // A value typed into a spin edit: the control reports the change to the dialog.
    void Type(int id, double value) {
        Spin(id)->SetValue(value);
        Spin(id)->NotifyOwner();
    }
    std::string Ini(const char* key) {
        std::string path;
        GetSettingsIniPath(path);
        CProfileIO::SetFile(path);
        std::string v;
        return CProfileIO::ReadString("SystemGain", key, v) ? v : "<missing>";
    }
    void SetCount(int count) {
        ASSERT_EQ(m_app->GetDevice().SetAcquisitionMode(static_cast<unsigned int>(count), 0, 1, "D",
                                                        "D", 1),
                  1);
    }
    bool WaitIdle() {
        return Waited([&] {
            return m_app->GetDevice().GetMeasureState() == 0 && !Doc()->IsMeasurementActive();
        });
    }
    // The Acquire command with `count` frames, to its end.
    void AcquireFrames(int count) {
        SetCount(count);
        ASSERT_TRUE(Frame().ExecuteCommand(ID_ACQUIRE));
        ASSERT_TRUE(WaitIdle());
        ASSERT_TRUE(Waited([&] { return Doc()->GetValidFrameCount() == count; }));
    }
    // The controls the dialog disables while it averages or a measurement runs.
    bool ControlsEnabled() {
        return Button(1605)->isEnabled() && Button(1607)->isEnabled() && Button(1)->isEnabled() &&
               Button(1418)->isEnabled() && Button(1419)->isEnabled() &&
               Spin(1601)->IsEnabledFlag() && Spin(1603)->IsEnabledFlag() &&
               Spin(1608)->IsEnabledFlag();
    }

    std::shared_ptr<camsim::TextCamera> m_text;
};

TEST_F(SystemGainTest, GainFromCurrentAndAverage) {
    Open();
    Show();
    struct Case {
        double i1, average;
        double gain;         // the System Gain spin edit afterwards
        const char* status;  // the status line
    } cases[] = {
        {-44.0, 10000.0, 110.0, ""},  // the sign of the current does not matter
        {44.0, 10000.0, 110.0, ""},
        {1.0, 0.0, 255.99, "Value Out of Range"},       // 0 taken as 0.01: 2 500 000
        {-44.0, 1000.0, 255.99, "Value Out of Range"},  // 1100
        {1.0, 123.4567, 25000.0 / 123.456, ""},         // the average cut to three decimals
        {1.0, -123.4567, 25000.0 / 123.456, ""},
        {0.0, 500.0, 0.0, ""},
    };
    for (const Case& c : cases) {
        Type(1601, c.i1);
        Button(1600)->setEnabled(false);
        Type(1603, c.average);
        EXPECT_NEAR(Spin(1608)->GetValue(), c.gain, 1e-9) << c.i1 << " " << c.average;
        EXPECT_EQ(Dlg().GetStatusText(), c.status) << c.i1 << " " << c.average;
        EXPECT_TRUE(Button(1600)->isEnabled());
    }
    EXPECT_NEAR(CSystemGainDlg::ComputeGain(-44.0, 10000.0), 110.0, 1e-9);
    EXPECT_NEAR(CSystemGainDlg::ComputeGain(1.0, 0.0), 2500000.0, 1e-6);
}

TEST_F(SystemGainTest, StatusLineColoursAndVisibility) {
    Open();
    Show();
    auto* status = Dlg().findChild<QWidget*>("1476");
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->isVisible());
    Type(1601, 1.0);
    Type(1603, 0.0);
    EXPECT_TRUE(status->isVisible());
    const auto* color = dynamic_cast<CColorStatic*>(status);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->GetBkColor(), 0xC0C0C0u);
    EXPECT_EQ(color->GetTextColor(), 0x0000FFu);
    Type(1603, 10000.0);
    EXPECT_FALSE(status->isVisible());
}

TEST_F(SystemGainTest, ShowingReadsTheSettingsAndTheCamerasGain) {
    Open();
    m_text->SetState("CDT:SGN", "SGN,3.25");
    CSystemGainDlg& dlg = Show();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_DOUBLE_EQ(Spin(1601)->GetValue(), -44.0);  // no settings yet
    EXPECT_DOUBLE_EQ(Spin(1603)->GetValue(), 0.0);
    EXPECT_DOUBLE_EQ(Spin(1608)->GetValue(), 3.25);
    EXPECT_FALSE(Button(1600)->isEnabled());
    EXPECT_TRUE(Button(1418)->isChecked());
    EXPECT_EQ(dlg.GetMode(), 0);
    // The spin edits' formats and ranges.
    EXPECT_EQ(Spin(1601)->GetValueText(), "-44.000");
    double lo = 0, hi = 0;
    Spin(1601)->GetRange(lo, hi);
    EXPECT_EQ(lo, -100.0);
    EXPECT_EQ(hi, 100.0);
    Spin(1603)->GetRange(lo, hi);
    EXPECT_EQ(lo, -99999.99);
    EXPECT_EQ(hi, 99999.99);
    Spin(1608)->GetRange(lo, hi);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 255.99);

    // Hidden and shown again: the same window, values from the settings file.
    Button(2)->click();
    EXPECT_FALSE(dlg.isVisible());
    m_folders.WriteProgFile("Vorn-USB.ini", "[SystemGain]\r\nCurrent=-12.5\r\nAverage=2500\r\n");
    EXPECT_EQ(&Show(), &dlg);
    EXPECT_EQ(Frame().findChildren<CSystemGainDlg*>().size(), 1u);
    EXPECT_DOUBLE_EQ(Spin(1601)->GetValue(), -12.5);
    EXPECT_DOUBLE_EQ(Spin(1603)->GetValue(), 2500.0);
}

TEST_F(SystemGainTest, ApplyWritesTheCameraAndTheSettingsAndCancelReadsThemAgain) {
    Open();
    CSystemGainDlg& dlg = Show();
    Type(1601, -44.0);
    Type(1603, 10000.0);
    m_text->ClearReceivedLines();
    Button(1600)->click();
    const auto lines = m_text->ReceivedLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "CDT:SGN,110.00"), lines.end());
    EXPECT_EQ(m_text->State("CDT:SGN").value_or(""), "SGN,110.00");
    EXPECT_DOUBLE_EQ(Spin(1608)->GetValue(), 110.0);  // read back
    EXPECT_FALSE(Button(1600)->isEnabled());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(Ini("Current"), "-44.000000");
    EXPECT_EQ(Ini("Average"), "10000.000000");

    // Cancel writes nothing and reads the settings and the camera again.
    Type(1601, 5.0);
    Type(1603, 20.0);
    m_text->SetState("CDT:SGN", "SGN,7.50");
    Button(2)->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(Ini("Current"), "-44.000000");
    EXPECT_DOUBLE_EQ(Spin(1601)->GetValue(), -44.0);
    EXPECT_DOUBLE_EQ(Spin(1603)->GetValue(), 10000.0);
    EXPECT_DOUBLE_EQ(Spin(1608)->GetValue(), 7.5);
    EXPECT_EQ(m_text->State("CDT:SGN").value_or(""), "SGN,7.50");

    // OK writes and hides.
    Show();
    Type(1601, 22.0);
    Type(1603, 10000.0);
    Button(1)->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(m_text->State("CDT:SGN").value_or(""), "SGN,55.00");
    EXPECT_EQ(Ini("Current"), "22.000000");
}

TEST_F(SystemGainTest, TheGainGoesThroughABinaryRecordCamera) {
    Start();
    AddCamera({{"protocol", "bin2002"}, {"model", "K51516"}});
    Connect();
    m_app->OnFileNew();
    Show();
    EXPECT_DOUBLE_EQ(Spin(1608)->GetValue(), 0.0);
    Type(1601, -44.0);
    Type(1603, 10000.0);
    Button(1600)->click();
    EXPECT_NEAR(Spin(1608)->GetValue(), 110.0, 1e-4);
    float stored = 0.0f;
    ASSERT_EQ(m_app->GetDevice().GetCameraDataValue("SGN", &stored, 0), 1);
    EXPECT_FLOAT_EQ(stored, 110.0f);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(SystemGainTest, ParameterMenuSavesToAndLoadsFromTheEeprom) {
    Open();
    Show();
    QAction* load = Dlg().MenuAction(32835);
    QAction* save = Dlg().MenuAction(32836);
    ASSERT_NE(load, nullptr);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(load->text(), "&Load (EEPROM->Register)");
    EXPECT_EQ(save->text(), "&Save (Register->EEPROM)");

    Spin(1608)->SetValue(12.34);
    Spin(1608)->NotifyOwner();
    EXPECT_TRUE(Button(1600)->isEnabled());
    save->trigger();
    EXPECT_EQ(m_text->State("CDT:SGN").value_or(""), "SGN,12.34");
    EXPECT_EQ(m_text->ActionCount("WCP"), 1);
    EXPECT_FALSE(Button(1600)->isEnabled());

    // The register changes; Load brings the EEPROM's value back.
    m_text->SetState("CDT:SGN", "SGN,1.00");
    Button(1600)->setEnabled(true);
    load->trigger();
    EXPECT_EQ(m_text->ActionCount("RCP"), 1);
    EXPECT_DOUBLE_EQ(Spin(1608)->GetValue(), static_cast<double>(12.34f));
    EXPECT_FALSE(Button(1600)->isEnabled());

    // A failed gain write stops before the EEPROM command.
    m_text->InjectFault("CDT", camsim::TextFault{camsim::TextFaultKind::Refused, 2}, 1);
    save->trigger();
    EXPECT_EQ(m_text->ActionCount("WCP"), 1);
}

TEST_F(SystemGainTest, AverageOverTheDocumentsFrames) {
    Open();
    m_folders.WriteProgFile("Vorn-USB.ini", "[SystemGain]\r\nCurrent=1\r\n");
    AcquireFrames(2);
    CSystemGainDlg& dlg = Show();
    Button(1419)->click();
    EXPECT_EQ(dlg.GetMode(), 1);
    Button(1605)->click();
    EXPECT_DOUBLE_EQ(Spin(1603)->GetValue(), PatternMean(2));
    EXPECT_NEAR(Spin(1608)->GetValue(), 25000.0 / PatternMean(2), 1e-9);
    EXPECT_EQ(dlg.GetStatusText(), "");
    EXPECT_EQ(dlg.GetAveragingState(), -1);
    EXPECT_TRUE(ControlsEnabled());
    EXPECT_TRUE(Button(1600)->isEnabled());
    // The views show the averaged area as the ROI.
    EXPECT_EQ(Doc()->GetROI(), (DocRect{0, 0, 63, 7}));
}

TEST_F(SystemGainTest, OneBytePixelsAreAveragedWithinTheirFrameBuffer) {
    auto keys = kAreaCamera;
    keys["bytes_per_pixel"] = "1";
    keys["text.com"] = "FFT,2P,HS,IMG,1,8B";
    Open(keys);
    ASSERT_EQ(Doc()->GetImageFormat().bytesPerPixel, 1);
    AcquireFrames(1);
    CSystemGainDlg& dlg = Show();
    Button(1419)->click();
    Type(1601, 1.0);
    Button(1605)->click();
    EXPECT_EQ(dlg.GetStatusText(), "");
    double sum = 0.0;
    for (int p = 0; p < 64 * 8; ++p) sum += p & 0xFF;
    EXPECT_DOUBLE_EQ(Spin(1603)->GetValue(), sum / 512.0);
}

TEST_F(SystemGainTest, AverageOfANewAcquisition) {
    Open();
    m_folders.WriteProgFile("Vorn-USB.ini", "[SystemGain]\r\nCurrent=1\r\n");
    SetCount(1);
    CSystemGainDlg& dlg = Show();
    ASSERT_EQ(dlg.GetMode(), 0);
    // After a Monitor command the acquire flag is 0: the dialog's acquisition must not turn
    // into monitoring at its end.
    MeasureBarState().SetAcquireFlag(0);
    Button(1605)->click();
    EXPECT_EQ(dlg.GetAveragingState(), 0);
    ASSERT_TRUE(Waited([&] { return dlg.GetAveragingState() == -1; }));
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(Waited([&] { return ControlsEnabled(); }));
    EXPECT_DOUBLE_EQ(Spin(1603)->GetValue(), PatternMean(1));
    EXPECT_NEAR(Spin(1608)->GetValue(), 25000.0 / PatternMean(1), 1e-9);
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(m_app->GetDevice().GetMeasureState(), 0);
    EXPECT_EQ(m_text->ActionCount("MON"), 0);
}

TEST_F(SystemGainTest, AverageRefusals) {
    Open();
    CSystemGainDlg& dlg = Show();
    Button(1419)->click();
    Type(1603, 1234.5);
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* status;
    } cases[] = {
        {"no frames", [] {}, "Invalid Data Size"},
        {"2 x 2 binning", [&] { m_text->SetState("BPF", "AB/2X"); }, "Invalid Binning Type"},
        {"extraction binning", [&] { m_text->SetState("BPF", "AE/1X"); }, "Invalid Binning Type"},
        {"pixel format refused",
         [&] {
             m_text->InjectFault("PXF", camsim::TextFault{camsim::TextFaultKind::Error, 2}, 1);
         },
         "PXF Command Failed "},
        {"area beyond the image", [&] { m_text->SetState("PXF:V", "V/0,9,0"); },
         "Invalid Data Size"},
    };
    for (const Case& c : cases) {
        m_text->SetState("BPF", "LPB/N&N");
        m_text->SetState("PXF:V", "V/0,8,0");
        c.prepare();
        Button(1605)->click();
        EXPECT_EQ(dlg.GetStatusText(), c.status) << c.name;
        EXPECT_DOUBLE_EQ(Spin(1603)->GetValue(), 1234.5) << c.name;
        EXPECT_EQ(dlg.GetAveragingState(), 0) << c.name;  // still armed
        EXPECT_TRUE(ControlsEnabled()) << c.name;
    }
    m_text->SetState("BPF", "AB/1X");
    m_text->SetState("PXF:V", "V/0,8,0");
    AcquireFrames(1);
    Type(1601, 1.0);
    Button(1605)->click();
    EXPECT_EQ(dlg.GetStatusText(), "");
    EXPECT_DOUBLE_EQ(Spin(1603)->GetValue(), PatternMean(1));
}

TEST_F(SystemGainTest, MessagesOfTheMeasurementsReachTheDialog) {
    Open();
    // Without the dialog's window nothing is delivered.
    EXPECT_EQ(FrameMessenger().SendSysGainMessage(WM_SYSGAIN_STATUS), 0);
    CSystemGainDlg& dlg = Show();
    EXPECT_EQ(FrameMessenger().SendSysGainMessage(WM_SYSGAIN_STATUS), 1);
    EXPECT_FALSE(ControlsEnabled());
    EXPECT_FALSE(Button(1600)->isEnabled());
    EXPECT_TRUE(Button(2)->isEnabled());
    EXPECT_EQ(FrameMessenger().SendSysGainMessage(WM_SYSGAIN_END), 1);
    EXPECT_TRUE(ControlsEnabled());
    EXPECT_FALSE(Button(1600)->isEnabled());  // Apply unchanged
    // A frame while not armed only recomputes the gain.
    Type(1601, -44.0);
    Spin(1603)->SetValue(10000.0);
    EXPECT_EQ(FrameMessenger().SendSysGainMessage(WM_SYSGAIN_FRAME), 1);
    EXPECT_NEAR(Spin(1608)->GetValue(), 110.0, 1e-9);
    EXPECT_DOUBLE_EQ(Spin(1603)->GetValue(), 10000.0);
    EXPECT_TRUE(Button(1600)->isEnabled());
    EXPECT_EQ(dlg.GetAveragingState(), -1);
}

TEST_F(SystemGainTest, ClosingTheArmedDocumentDisarms) {
    Open();
    CSystemGainDlg& dlg = Show();
    Button(1419)->click();
    Button(1605)->click();  // no frames: stays armed
    ASSERT_EQ(dlg.GetAveragingState(), 0);
    ASSERT_EQ(dlg.GetDocument(), Doc());
    ASSERT_EQ(m_app->OnFileClose(), 1);
    EXPECT_EQ(dlg.GetAveragingState(), -1);
    EXPECT_EQ(dlg.GetDocument(), nullptr);
    EXPECT_EQ(Frame().SystemGainDocument(), nullptr);
    // A later frame message finds no document to read.
    Type(1601, -44.0);
    Spin(1603)->SetValue(10000.0);
    EXPECT_EQ(FrameMessenger().SendSysGainMessage(WM_SYSGAIN_FRAME), 1);
    EXPECT_NEAR(Spin(1608)->GetValue(), 110.0, 1e-9);
    // Without a document "Set Ave 1" does nothing.
    Button(1605)->click();
    EXPECT_EQ(dlg.GetAveragingState(), -1);
    EXPECT_TRUE(ControlsEnabled());
}

TEST_F(SystemGainTest, ButtonsFollowTheConnectionAndTheMeasurementState) {
    Start();
    CSystemGainDlg& dlg = Show();  // offline
    EXPECT_FALSE(Button(1605)->isEnabled());
    EXPECT_FALSE(Button(1607)->isEnabled());
    EXPECT_FALSE(Button(1)->isEnabled());
    EXPECT_FALSE(Button(1600)->isEnabled());
    EXPECT_DOUBLE_EQ(Spin(1608)->GetValue(), 0.0);  // no camera, no gain
    Button(2)->click();

    AddCamera(kAreaCamera);
    Connect();
    m_app->OnFileNew();
    Doc()->SetClock(&m_clock);
    Show();
    EXPECT_TRUE(Button(1605)->isEnabled());
    EXPECT_TRUE(Button(1607)->isEnabled());
    EXPECT_TRUE(Button(1)->isEnabled());

    // Monitoring: the state change disables what needs an idle camera.
    SetCount(1);
    ASSERT_TRUE(Frame().ExecuteCommand(ID_MONITOR));
    ASSERT_TRUE(Waited([&] { return !Button(1605)->isEnabled(); }));
    EXPECT_FALSE(Button(1607)->isEnabled());
    ASSERT_TRUE(Frame().ExecuteCommand(ID_STOP));
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(Waited([&] { return Button(1605)->isEnabled(); }));
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(SystemGainTest, DataSaveRunsSaveMeasData) {
    Open();
    Show();
    m_files.QueueFile({std::string(), 0});  // cancelled
    Button(1607)->click();
    ASSERT_EQ(m_files.Requests().size(), 1u);
}

// The dialog's keys, typed as the user types: Enter while typing in a field takes the value and
// moves on to the next field in one press; Esc while typing gives the typing up and keeps the
// dialog; Enter on a control other than OK moves on; Enter on OK applies and closes.
TEST_F(SystemGainTest, EnterMovesTheFocusUnlessOnOk) {
    Open();
    CSystemGainDlg& dlg = Show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    const auto typeInto = [](CSpinEdit* spin, const char* text) {
        QTest::mouseClick(spin, Qt::LeftButton, {}, spin->TextRect().center());
        ASSERT_TRUE(spin->IsEditOpen());
        QTest::keyClicks(spin->GetEdit(), QString::fromLatin1(text));
    };
    CSpinEdit* i1 = Spin(1601);
    CSpinEdit* average = Spin(1603);
    const std::string held = m_text->State("CDT:SGN").value_or("");
    typeInto(i1, "-22");
    QTest::keyClick(i1->GetEdit(), Qt::Key_Return);
    EXPECT_FALSE(i1->IsEditOpen());
    EXPECT_EQ(i1->GetValue(), -22.0);
    EXPECT_EQ(dlg.focusWidget(), average);
    EXPECT_TRUE(dlg.isVisible());

    const double averageBefore = average->GetValue();
    typeInto(average, "999");
    QTest::keyClick(average->GetEdit(), Qt::Key_Escape);
    EXPECT_FALSE(average->IsEditOpen());
    EXPECT_EQ(average->GetValue(), averageBefore);
    EXPECT_EQ(dlg.focusWidget(), average);
    EXPECT_TRUE(dlg.isVisible());

    typeInto(average, "10000");
    QTest::keyClick(average->GetEdit(), Qt::Key_Enter);  // the keypad's Enter alike
    EXPECT_EQ(average->GetValue(), 10000.0);
    EXPECT_NE(dlg.focusWidget(), average);
    EXPECT_EQ(Spin(1608)->FormatText(false), "55.00");
    EXPECT_TRUE(dlg.isVisible());

    Spin(1601)->setFocus();
    QTest::keyClick(Spin(1601), Qt::Key_Return);
    EXPECT_EQ(dlg.focusWidget(), average);
    Button(1418)->setFocus();
    QTest::keyClick(Button(1418), Qt::Key_Return);
    EXPECT_NE(dlg.focusWidget(), Button(1418));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(m_text->State("CDT:SGN").value_or(""), held);

    Button(1)->setFocus();
    QTest::keyClick(Button(1), Qt::Key_Return);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(m_text->State("CDT:SGN").value_or(""), "SGN,55.00");
}

}  // namespace
