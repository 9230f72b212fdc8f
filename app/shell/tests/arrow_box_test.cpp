// A message box that opens while a spin edit's arrow is held ends the press: raised by the step
// itself (the exposure over the line time, the range message at a limit, a refused write, an
// error reply) or by the cooling range alarm while the arrow repeats. Through the main window
// and a setup dialog against the simulator, the arrow pressed with the mouse as the window
// system delivers it, and boxes that are modal for the mouse: one box per press, the box takes
// the mouse (no grab behind it, its button answers the click), nothing repeats after it and the
// camera receives nothing after the box but what the one step sent.
#include <QCheckBox>
#include <QTest>
#include <QWindow>

#include <map>
#include <string>
#include <vector>

#include "CoolingCtlDocWin.h"
#include "ExposurOptDocWin.h"
#include "GainOffsetCtlDocWin.h"
#include "MeasureCtlDocWin.h"
#include "ModalBoxService.h"
#include "SetupDialog.h"
#include "SetupPage.h"
#include "SetupSheet.h"
#include "SpinEdit.h"
#include "UserSetupPSheet.h"
#include "camsim/tempctl.h"
#include "camsim/textcam.h"
#include "shell_fixture.h"

namespace {

enum class Place { ExposureBar, GainBar, MeasureBar, CoolingBar, PulseOutPage };

struct ArrowCase {
    const char* name;
    const char* model;
    const char* settings;  // further lines of the program's settings file
    Place place;
    int spin;
    bool up;
    const char* hold;   // a line the camera holds first ("" none)
    const char* fault;  // the command the camera refuses ("" none)
    bool alarm;         // the box is the cooling range alarm, raised while the arrow repeats
    const char* box;    // the box's text ("" a device error's, whatever its words)
    std::vector<const char*> sent;  // every setting line the press sends
};

void PrintTo(const ArrowCase& c, std::ostream* os) { *os << c.name; }

// What one press of an arrow did.
struct Pressed {
    std::vector<CModalBoxService::Shown> boxes;
    bool heldAfter = true;     // the press went on after the box: grab, pressed flag or repeat
    std::size_t logAtBox = 0;  // the simulator's log when the (last) box was up
    std::size_t logAfter = 0;  // ... when the press had been handled
    std::size_t logLater = 0;  // ... once the events after it had run
};

class ArrowBoxTest : public ShellTest, public ::testing::WithParamInterface<ArrowCase> {
protected:
    void SetUp() override {
        const ArrowCase& c = GetParam();
        m_folders.WriteProgFile(
            "Vorn-USB.ini", std::string("[Temp.Status]\r\nTemp.Status.Enabled=0\r\n") + c.settings);
        Start();
        if (HasFatalFailure()) return;
        Frame().SetClock(&m_clock);
        // The test runs the temperature monitor's cycles itself.
        Frame().StopTemperatureThread();
        AddCamera({{"model", c.model}});
        m_text = camsim::TextCameraOf(*m_camera);
        m_cooling = camsim::CoolingOf(*m_camera);
        if (m_cooling) m_cooling->SetTimeSource(nullptr);
        ASSERT_NE(m_text, nullptr);
        ConnectThroughTheMenu();
        if (HasFatalFailure()) return;
        if (*c.hold != 0) {
            ASSERT_TRUE(m_text->HandleLine(c.hold).has_value()) << c.hold;
            Frame().RefreshBars(CMainFrame::BAR_ALL);
        }
        Pump();
    }

    // The bar's field, the bar shown from the View menu when it is not.
    CSpinEdit* BarSpin(const ArrowCase& c) {
        QWidget* bar = nullptr;
        int view = 0;
        switch (c.place) {
            case Place::ExposureBar:
                bar = Frame().ExposureBar();
                view = ID_VIEW_EXPOSURE_BAR;
                break;
            case Place::GainBar:
                bar = Frame().GainOffsetBar();
                view = ID_VIEW_GAIN_OFFSET_BAR;
                break;
            case Place::MeasureBar:
                bar = Frame().MeasureBar();
                view = ID_VIEW_MEASURE_BAR;
                break;
            case Place::CoolingBar:
                bar = Frame().CoolingBar();
                view = ID_VIEW_COOLING_BAR;
                break;
            case Place::PulseOutPage:
                return nullptr;
        }
        auto* spin = bar != nullptr ? bar->findChild<CSpinEdit*>(QString::number(c.spin)) : nullptr;
        if (spin != nullptr && !spin->isVisible()) Trigger(view);
        return spin;
    }

    // Presses the arrow with the left button where the window system delivers it, never
    // releasing it behind a box (the release of the press that raised one goes to the box).
    // Without a box from the step, the cooling range alarm comes while the arrow repeats.
    Pressed PressArrow(CSpinEdit& spin, const ArrowCase& c) {
        Pressed out;
        CModalBoxService boxes;
        CScopedMessageService scope(&boxes);
        boxes.SetWhileShown([&] { out.logAtBox = m_sim->Log().size(); });
        QWidget* window = spin.window();
        const QRect button = c.up ? spin.UpButtonRect() : spin.DownButtonRect();
        QTest::mousePress(window->windowHandle(), Qt::LeftButton, {},
                          spin.mapTo(window, button.center()));
        if (c.alarm) {
            // The arrow is held and repeats; the monitor finds the sensor out of range.
            EXPECT_TRUE(spin.IsRepeatTimerRunning());
            EXPECT_EQ(QWidget::mouseGrabber(), &spin);
            for (int i = 0; i < 4 && boxes.Boxes().empty(); ++i) {
                Frame().RunTemperatureCycle();
                QApplication::processEvents();
            }
        }
        out.logAfter = m_sim->Log().size();
        out.heldAfter = QWidget::mouseGrabber() != nullptr || spin.IsUpPressed() ||
                        spin.IsDownPressed() || spin.IsRepeatTimerRunning();
        Pump();
        out.logLater = m_sim->Log().size();
        out.boxes = boxes.Boxes();
        return out;
    }

    // The setting lines sent since the log was cleared, the on-board chips' bus transfers aside.
    std::vector<std::string> Settings() const {
        std::vector<std::string> out;
        for (const std::string& line : SettingLines())
            if (line.rfind("@?", 0) != 0 && line.rfind("IIC:", 0) != 0) out.push_back(line);
        return out;
    }

    void Check(const Pressed& p, const char* which) {
        const ArrowCase& c = GetParam();
        SCOPED_TRACE(which);
        ASSERT_EQ(p.boxes.size(), 1u);
        if (*c.box != 0) {
            EXPECT_EQ(p.boxes[0].text, c.box);
        }
        EXPECT_EQ(p.boxes[0].grabber, nullptr) << "the mouse was held behind the box";
        EXPECT_TRUE(p.boxes[0].clicked) << "the box's button did not answer the mouse";
        EXPECT_FALSE(p.heldAfter) << "the press went on after the box";
        EXPECT_EQ(p.logAfter, p.logLater) << "sent after the press was handled";
    }

    std::shared_ptr<camsim::TextCamera> m_text;
    std::shared_ptr<camsim::CoolingSim> m_cooling;
};

TEST_P(ArrowBoxTest, OneBoxEndsThePressAndNothingRepeats) {
    const ArrowCase& c = GetParam();
    // The camera refuses the next line of the command, the step's write.
    const auto arm = [&] {
        if (*c.fault == 0) return;
        camsim::TextFault refused;
        refused.kind = camsim::TextFaultKind::Refused;
        refused.errorNumber = 2;
        m_text->InjectFault(c.fault, refused);
    };
    std::vector<std::string> expected(c.sent.begin(), c.sent.end());
    if (c.place != Place::PulseOutPage) {
        CSpinEdit* spin = BarSpin(c);
        ASSERT_NE(spin, nullptr);
        ASSERT_TRUE(spin->isVisible() && spin->isEnabled());
        if (c.alarm) {
            auto* cooling = Frame().CoolingBar()->findChild<QCheckBox*>("1074");
            ASSERT_NE(cooling, nullptr);
            cooling->click();
            ASSERT_EQ(Frame().CoolingBar()->IsCoolingOn(), 1);
            Frame().SetTemperatureDisplay(1);
            m_cooling->SetSensorC(35.0);
        }
        m_sim->ClearLog();
        arm();
        const Pressed first = PressArrow(*spin, c);
        Check(first, "first press");
        EXPECT_EQ(Settings(), expected);
        // The next press is a press of its own, with its own one box.
        if (c.alarm) return;
        arm();
        const Pressed second = PressArrow(*spin, c);
        Check(second, "second press");
        return;
    }
    // A page of Camera Setup, opened from the menu.
    bool reached = false;
    Pressed first, second;
    std::vector<std::string> sent;
    m_dialogs.QueueHandler([&](QDialog& d) {
        auto* dialog = dynamic_cast<CSetupDialog*>(&d);
        CSetupPage* page =
            dialog != nullptr ? dialog->Sheet()->Page(CUserSetupPSheet::PAGE_PULSE_OUT) : nullptr;
        if (page == nullptr) return int(QDialog::Rejected);
        dialog->Sheet()->setCurrentWidget(page);
        auto* stepped = page->Control<CSpinEdit>(c.spin);
        if (stepped == nullptr || !stepped->isVisible() || !stepped->isEnabled())
            return int(QDialog::Rejected);
        reached = true;
        m_sim->ClearLog();
        arm();
        first = PressArrow(*stepped, c);
        arm();
        second = PressArrow(*stepped, c);
        sent = Settings();
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
        return d.result();
    });
    Trigger(ID_CAMERA_SETUP);
    ASSERT_TRUE(reached);
    Check(first, "first press");
    Check(second, "second press");
    EXPECT_EQ(sent, expected);
}

const char* const kAqm = "[Debug]\r\nAQM.Enabled=1\r\n";

INSTANTIATE_TEST_SUITE_P(
    Fields, ArrowBoxTest,
    ::testing::Values(
        // K21372-01X as the simulator starts it: exposure 1000 over the line time 100.
        ArrowCase{"ExposureUpOverTheLine",
                  "K21372-01X",
                  "",
                  Place::ExposureBar,
                  IDC_EXP_EXPOSURE,
                  true,
                  "",
                  "",
                  false,
                  "EXPOSURE TIME > LINE TIME",
                  {}},
        ArrowCase{"ExposureDownOverTheLine",
                  "K21372-01X",
                  "",
                  Place::ExposureBar,
                  IDC_EXP_EXPOSURE,
                  false,
                  "",
                  "",
                  false,
                  "EXPOSURE TIME > LINE TIME",
                  {}},
        ArrowCase{"LineDownUnderTheExposure",
                  "K21372-01X",
                  "",
                  Place::ExposureBar,
                  IDC_EXP_LINE,
                  false,
                  "",
                  "",
                  false,
                  "EXPOSURE TIME > LINE TIME",
                  {}},
        // The range message at each limit.
        ArrowCase{"GainUpAtTheTop",
                  "K20946",
                  "",
                  Place::GainBar,
                  IDC_GAIN_SPIN,
                  true,
                  "GAN:10",
                  "",
                  false,
                  "an input range is from 1 to 10",
                  {}},
        ArrowCase{"GainDownAtTheBottom",
                  "K20946",
                  "",
                  Place::GainBar,
                  IDC_GAIN_SPIN,
                  false,
                  "GAN:1",
                  "",
                  false,
                  "an input range is from 1 to 10",
                  {}},
        ArrowCase{"PulseOutDelayDownAtZero",
                  "K20946",
                  "",
                  Place::PulseOutPage,
                  1018,
                  false,
                  "EPM:E,P,0,10,S",
                  "",
                  false,
                  "an input range is from 0 to 255",
                  {}},
        // A refused write's error box: the one write of the step, the bar reads back.
        ArrowCase{"GainUpRefused",
                  "K20946",
                  "",
                  Place::GainBar,
                  IDC_GAIN_SPIN,
                  true,
                  "GAN:5",
                  "GAN",
                  false,
                  "",
                  {"GAN:6"}},
        ArrowCase{"FrameCountUpRefused",
                  "K20946",
                  kAqm,
                  Place::MeasureBar,
                  IDC_MEAS_COUNT,
                  true,
                  "",
                  "AQM",
                  false,
                  "",
                  {"AQM:2,D/1,,"}},
        // The cooling range alarm while the exposure's arrow repeats: the one step's write, and
        // the alarm's switching off.
        ArrowCase{"CoolingAlarmWhileTheArrowRepeats",
                  "K22031",
                  "[Temperature.Range.K22031]\r\nUngrantable.count=1\r\n",
                  Place::ExposureBar,
                  IDC_EXP_EXPOSURE,
                  true,
                  "",
                  "",
                  true,
                  "Sensor temperature is out of range.\nCooling is stopped now.\nPlease click "
                  "\"OK\" button and check the hardware.",
                  {"TGM:INSH,1001,P,0,S", "PLT:0"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
