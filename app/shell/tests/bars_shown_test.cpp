// Every control bar the View menu shows, on every model the simulator stands in for (as a text
// camera and as the binary-record camera of its family) and in both scanning modes where the
// camera has them: the moment a bar appears it shows what the camera holds and what the current
// measurement shows, exactly as it did before it was hidden.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <cctype>

#include "CoolingCtlDocWin.h"
#include "CustomCmdDialog.h"
#include "ExposurOptDocWin.h"
#include "GainOffsetCtlDocWin.h"
#include "MeasureCtlDocWin.h"
#include "OutPulseCtlDocWin.h"
#include "SensorCtlDocWin.h"
#include "SpinEdit.h"
#include "camsim/bincam.h"
#include "shell_fixture.h"

namespace {

class BarsShownTest : public ShellTest, public ::testing::WithParamInterface<std::string> {
protected:
    struct BarItem {
        int command;
        CDialogBar* bar;
    };
    std::vector<BarItem> Bars() {
        return {{ID_VIEW_MEASURE_BAR, Frame().MeasureBar()},
                {ID_VIEW_EXPOSURE_BAR, Frame().ExposureBar()},
                {ID_VIEW_COOLING_BAR, Frame().CoolingBar()},
                {ID_VIEW_GAIN_OFFSET_BAR, Frame().GainOffsetBar()},
                {ID_VIEW_PULSE_OUT_BAR, Frame().PulseOutBar()},
                {ID_VIEW_SENSOR_BAR, Frame().SensorBar()},
                {ID_VIEW_CONSOLE, Frame().ConsoleBar()}};
    }

    // What the bar shows: every control in view with its id, its value and its enabling.
    static std::vector<std::string> Shows(CDialogBar* bar) {
        std::vector<std::string> out;
        for (QWidget* w : bar->Body()->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(bar) || dynamic_cast<CSpinEdit*>(w->parentWidget()) != nullptr)
                continue;
            std::string item = w->objectName().toStdString() + (w->isEnabled() ? " " : " (off) ");
            if (auto* spin = dynamic_cast<CSpinEdit*>(w)) {
                double lo = 0.0, hi = 0.0;
                spin->GetRange(lo, hi);
                item += "spin " + spin->GetValueText() + spin->GetUnit() + " in " +
                        std::to_string(lo) + ".." + std::to_string(hi) +
                        (spin->IsEnabledFlag() ? "" : " disabled");
            } else if (auto* label = qobject_cast<QLabel*>(w)) {
                item += "label " + label->text().toStdString();
            } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
                item += "combo " + std::to_string(combo->currentIndex()) + " " +
                        combo->currentText().toStdString() + " of " +
                        std::to_string(combo->count());
            } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                item += "button " + button->text().toStdString() +
                        (button->isCheckable() ? (button->isChecked() ? " [x]" : " [ ]") : "");
            } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                item += "edit " + edit->text().toStdString();
            } else if (auto* text = qobject_cast<QTextEdit*>(w)) {
                item += "text " + text->toPlainText().toStdString();
            } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
                item += "text " + plain->toPlainText().toStdString();
            } else {
                continue;
            }
            out.push_back(item);
        }
        return out;
    }

    // Each bar shown and read again as after connecting; then each, hidden and shown again
    // through the View menu, shows what it showed.
    void CheckEveryBarShowsItsValuesWhenShown(const char* mode) {
        SCOPED_TRACE(mode);
        for (const BarItem& b : Bars())
            if (b.bar->isHidden()) Trigger(b.command);
        Frame().RefreshBars(CMainFrame::BAR_ALL);
        Pump();
        CVornDevice& dev = m_app->GetDevice();
        for (const BarItem& b : Bars()) {
            SCOPED_TRACE(b.bar->windowTitle().toStdString());
            ASSERT_TRUE(b.bar->isVisible());
            const std::vector<std::string> before = Shows(b.bar);
            Trigger(b.command);
            ASSERT_TRUE(b.bar->isHidden());
            Trigger(b.command);
            ASSERT_TRUE(b.bar->isVisible());
            EXPECT_EQ(Shows(b.bar), before);
        }
        // The values compared are the camera's and the measurement's, not empty fields.
        auto* pulseMode =
            Frame().PulseOutBar()->findChild<QComboBox*>(QString::number(IDC_PULSE_MODE));
        ASSERT_NE(pulseMode, nullptr);
        if (dev.IsPulseOutControl() == 1) {
            std::string mode0;
            int mode = 0, positive = 0, delay = 0, width = 0;
            ASSERT_TRUE(dev.GetPulseOut(&mode, &positive, &delay, &width, mode0, 0));
            EXPECT_GE(pulseMode->currentIndex(), 0);
            for (int id : {IDC_PULSE_POLARITY, IDC_PULSE_DELAY, IDC_PULSE_WIDTH})
                EXPECT_FALSE(Frame()
                                 .PulseOutBar()
                                 ->findChild<QLabel*>(QString::number(id))
                                 ->text()
                                 .isEmpty())
                    << id;
        }
        if (dev.HasSensorList() == 1 && Frame().SensorBar()->GetSelectedSensorId() >= 0) {
            auto* list =
                Frame().SensorBar()->findChild<QComboBox*>(QString::number(IDC_SENSOR_LIST));
            ASSERT_NE(list, nullptr);
            EXPECT_GE(list->currentIndex(), 0);
        }
        auto* cursorX =
            Frame().MeasureBar()->findChild<CSpinEdit*>(QString::number(IDC_MEAS_CURSOR_X));
        auto* roiX2 = Frame().MeasureBar()->findChild<CSpinEdit*>(QString::number(IDC_MEAS_ROI_X2));
        ASSERT_NE(cursorX, nullptr);
        ASSERT_NE(roiX2, nullptr);
        EXPECT_EQ(cursorX->GetValue(), Doc()->GetCursorX());
        EXPECT_EQ(roiX2->GetValue(), Doc()->GetROI().right);
    }
};

TEST_P(BarsShownTest, EveryBarShowsTheCamerasValuesAsSoonAsItAppears) {
    Start();
    AddCamera(camsim::KeysOfModelAndProtocol(GetParam()));
    ConnectThroughTheMenu();
    ASSERT_FALSE(HasFatalFailure());
    // A measurement with the cursor and the region moved off their starting places.
    Trigger(ID_ACQUIRE);
    ASSERT_TRUE(WaitIdle());
    int width = 0, height = 0;
    Doc()->GetImageSize(-1, &width, &height);
    ASSERT_GT(width, 3);
    Doc()->SetCursorX(width / 2, 1);
    Doc()->SetROI(DocRect{1, 0, width - 2, height > 1 ? height - 1 : 0}, 1);
    Pump();
    CheckEveryBarShowsItsValuesWhenShown("line or the camera's own mode");
    Frame().UpdateCommandUI();
    if (Enabled(ID_AREA_SCANNING_MODE) && !Checked(ID_AREA_SCANNING_MODE)) {
        Trigger(ID_AREA_SCANNING_MODE);
        ASSERT_EQ(m_app->MeasureMode(), 2);
        CheckEveryBarShowsItsValuesWhenShown("area");
    }
}

// The models the application admits ("The camera is not permitted." for the others).
std::vector<std::string> AdmittedModels() {
    std::vector<std::string> out;
    for (const std::string& m : camsim::EveryModelAndProtocol()) {
        bool admitted = true;
        for (const char* refused : {"K4712", "K4857", "K3158", "K51516", "K4390", "K5151 "})
            admitted = admitted && m.rfind(refused, 0) != 0;
        if (admitted) out.push_back(m);
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Models, BarsShownTest, ::testing::ValuesIn(AdmittedModels()),
                         [](const auto& info) {
                             std::string name;
                             for (char c : info.param)
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

}  // namespace
