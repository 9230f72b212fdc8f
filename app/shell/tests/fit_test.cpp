// Nothing that the program shows is clipped: every dialog and dock that the menus open (through
// the main window's menu actions, against the simulator), the measurement views after an
// acquisition and the status panes with their widest texts. Each label, button, check box, radio
// button and group title is as wide as its text in its font, each control lies inside its
// parent and each window fits its controls (fit_check.h); the setup dialogs, shown whole over
// cameras whose types offer every page, keep each page inside the sheet and its controls apart.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>

#include <functional>
#include <set>
#include <sstream>

#include "AppIcons.h"
#include "CoolingCtlDocWin.h"
#include "CustomCmdDialog.h"
#include "ExposurOptDocWin.h"
#include "GainOffsetCtlDocWin.h"
#include "MainFrameTestAccess.h"
#include "MeasureCtlDocWin.h"
#include "MenuData.h"
#include "OutPulseCtlDocWin.h"
#include "Resource.h"
#include "SensorCtlDocWin.h"
#include "SetupDialog.h"
#include "SetupSheet.h"
#include "SystemGainDlg.h"
#include "TimeAcqrDlg.h"
#include "VornAPLDoc.h"
#include "fit_check.h"
#include "shell_fixture.h"

namespace {

// A command that opens a modal dialog, the view whose menu carries it (0: any) and, for a
// dialog that opens another from a button, that button's id.
struct DialogRow {
    const char* name;
    int command;
    int viewId;
    int nestedButton;
};

class FitTest : public ShellTest {
protected:
    // Records the faults of a window under `name`.
    void Check(const std::string& name, const QWidget* window) {
        m_checked.insert(name);
        for (const std::string& fault : fit::Problems(window)) m_faults.push_back(name + fault);
    }
    void Fault(const std::string& name, const std::string& what) {
        m_faults.push_back(name + ": " + what);
    }

    // Opens a setup dialog through its menu action, shows it as the modal loop would, and checks
    // it whole: the sheet and the buttons inside the dialog and the buttons below the sheet;
    // each page, brought up by its tab, lies inside the sheet and holds its controls (every one
    // inside the page, none over another, no text clipped). A dialog that arrives without its
    // sheet is built through Create, as its openers do. Answers the page captions.
    std::vector<std::string> CheckSetupDialog(const std::string& name, int command,
                                              int viewId = 0) {
        SCOPED_TRACE(name);
        Activate(viewId);
        std::vector<std::string> tabs;
        m_dialogs.QueueHandler([&](QDialog& d) {
            auto* setup = dynamic_cast<CSetupDialog*>(&d);
            EXPECT_NE(setup, nullptr);
            if (setup == nullptr) return int(QDialog::Rejected);
            if (setup->Sheet() == nullptr) {
                EXPECT_NE(setup->Create(), 0);
            }
            CSetupSheet* sheet = setup->Sheet();
            EXPECT_NE(sheet, nullptr);
            if (sheet == nullptr) return int(QDialog::Rejected);
            d.show();
            Pump();
            Check(name, &d);
            for (QPushButton* b : {setup->OkButton(), setup->CancelButton(), setup->ApplyButton()})
                if (b->geometry().top() <= sheet->geometry().bottom())
                    Fault(name, b->text().toStdString() + " reaches into the sheet");
            // Every page's tab is in view without scrolling the tabs.
            const QTabBar* bar = sheet->tabBar();
            for (int i = 0; i < sheet->count(); ++i)
                if (!bar->rect().contains(bar->tabRect(i)) ||
                    !sheet->rect().contains(bar->geometry()))
                    Fault(name,
                          "the tab \"" + sheet->tabText(i).toStdString() + "\" is out of view");
            for (int i = 0; i < sheet->count(); ++i) {
                sheet->setCurrentIndex(i);
                Pump();
                const std::string pageName = name + " [" + sheet->tabText(i).toStdString() + "]";
                tabs.push_back(sheet->tabText(i).toStdString());
                QWidget* page = sheet->widget(i);
                const QRect onSheet(page->mapTo(sheet, QPoint(0, 0)), page->size());
                if (!sheet->rect().contains(onSheet))
                    Fault(pageName, "the page reaches out of its sheet");
                Check(pageName, page);
                for (const std::string& overlap : fit::Overlaps(page)) Fault(pageName, overlap);
            }
            d.hide();
            return int(QDialog::Rejected);
        });
        Trigger(command);
        EXPECT_FALSE(tabs.empty()) << "no page was built";
        return tabs;
    }

    // Makes the view's window the active one, so that the menu is the view's.
    void Activate(int viewId) {
        if (viewId == 0) return;
        CVornAPLDoc* doc = m_app->CurrentDocument();
        ASSERT_NE(doc, nullptr);
        QMdiSubWindow* frame = doc->FindViewFrame(viewId);
        ASSERT_NE(frame, nullptr) << viewId;
        Frame().MdiClient()->setActiveSubWindow(frame);
        Pump();
    }

    // Opens the row's dialog through its menu action, checks it (and the dialog that its
    // button opens) and cancels it.
    void CheckDialog(const DialogRow& row) {
        SCOPED_TRACE(row.name);
        Activate(row.viewId);
        int shown = 0;
        m_dialogs.QueueHandler([&, row](QDialog& d) {
            ++shown;
            Check(row.name, &d);
            if (row.nestedButton != 0) {
                m_dialogs.QueueHandler([&, row](QDialog& nested) {
                    ++shown;
                    Check(std::string(row.name) + " > " + nested.objectName().toStdString(),
                          &nested);
                    return int(QDialog::Rejected);
                });
                auto* button = d.findChild<QPushButton*>(QString::number(row.nestedButton));
                EXPECT_NE(button, nullptr);
                if (button != nullptr) button->click();
            }
            return int(QDialog::Rejected);
        });
        Trigger(row.command);
        EXPECT_EQ(shown, row.nestedButton != 0 ? 2 : 1) << "the dialog did not open";
        m_dialogs.SetHandler({});
    }

    // Connects to the camera through the Connection dialog (checked on the way) and so opens
    // a document.
    void ConnectThroughTheMenu() {
        m_dialogs.QueueHandler([this](QDialog& d) {
            Check("Connection", &d);
            for (const std::string& overlap : fit::Overlaps(&d)) Fault("Connection", overlap);
            d.findChild<QPushButton*>("1")->click();
            return d.result();
        });
        Trigger(ID_CONNECTION);
        ASSERT_NE(VornGetDeviceTypeID(), 0);
        ASSERT_NE(m_app->CurrentDocument(), nullptr);
    }

    // The factory mode through Ctrl+Shift+S and the access code dialog (checked on the way).
    void EnterFactoryMode() {
        m_dialogs.QueueHandler([this](QDialog& d) {
            Check("Password", &d);
            d.findChild<QLineEdit*>(QString::number(IDC_PASSWORD_EDIT))->setText("wmt#58");
            d.findChild<QPushButton*>("1")->click();
            return d.result();
        });
        QKeyEvent press(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QApplication::sendEvent(&Frame(), &press);
        Pump();
        ASSERT_EQ(m_app->FactoryMode(), 1);
    }

    // Every dock of the main window, as it is docked in a frame of the given size.
    void CheckDocks() {
        Trigger(ID_VIEW_CONSOLE);
        ASSERT_FALSE(Frame().ConsoleBar()->isHidden());
        const std::pair<const char*, CDialogBar*> bars[] = {
            {"Camera Command", Frame().ConsoleBar()},
            {"Gain & Offset", Frame().GainOffsetBar()},
            {"Exposure Timebase", Frame().ExposureBar()},
            {"Measurement Control", Frame().MeasureBar()},
            {"Cooling Control", Frame().CoolingBar()},
            {"Pulse Out", Frame().PulseOutBar()},
            {"Sensor Control", Frame().SensorBar()}};
        for (const auto& [name, bar] : bars) {
            Check(std::string("dock ") + name, bar->Body());
            // The dock shows its controls or scrolls to them: none lies out of reach.
            const QWidget* body = bar->Body();
            EXPECT_TRUE(body->rect().contains(body->childrenRect())) << name;
        }
        Trigger(ID_VIEW_CONSOLE);
    }

    // The views of the document after an acquisition, each opened through its View menu
    // command and checked maximised.
    struct ViewRow {
        const char* name;
        int command;
        int viewId;
    };
    void CheckViewsAfterAcquiring(const std::vector<ViewRow>& views) {
        for (const ViewRow& v : views) Trigger(v.command);
        Trigger(ID_ACQUIRE);
        ASSERT_TRUE(Waited([this] {
            return m_app->GetDevice().GetMeasureState() == 0 &&
                   !m_app->CurrentDocument()->IsMeasurementActive();
        }));
        Pump();
        for (const ViewRow& v : views) {
            QMdiSubWindow* frame = m_app->CurrentDocument()->FindViewFrame(v.viewId);
            ASSERT_NE(frame, nullptr) << v.name;
            Frame().MdiClient()->setActiveSubWindow(frame);
            frame->showMaximized();
            Pump();
            Check(std::string("view ") + v.name, frame->widget());
            // Each kind of measurement window carries its own icon.
            const int menuId = frame->property("menuId").toInt();
            EXPECT_EQ(frame->windowIcon().cacheKey(),
                      vornres::SvgIcon(QString::fromUtf8(ViewIconName(menuId))).cacheKey())
                << v.name;
            frame->showNormal();
        }
    }

    std::string Faults() const {
        std::ostringstream out;
        for (const std::string& f : m_faults) out << "\n  " << f;
        return out.str();
    }

    std::set<std::string> m_checked;
    std::vector<std::string> m_faults;
};

// A frame of 1300 x 850: small enough that docks laid out without room for their lower groups
// would lose them.
void SizeFrame(CMainFrame& frame) {
    frame.showNormal();
    frame.resize(1300, 850);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

TEST_F(FitTest, EveryDialogDockAndViewOfAnAreaCameraFitsItsTexts) {
    AddCamera({{"model", "K20946"}, {"frame_period_ms", "3"}});
    Start();
    SizeFrame(Frame());
    ConnectThroughTheMenu();
    CheckDocks();

    // Area mode: the image view and its menu, then the multi X and Y views with theirs.
    // The setup dialogs from the Setup menu are checked over several cameras below.
    CheckSetupDialog("Binning (Camera Setup)", ID_BINNING, VIEWID_IMAGE);
    const DialogRow areaRows[] = {
        {"Image Setup", ID_IMAGE_PROPERTY, VIEWID_IMAGE, 0},
        {"About", ID_APP_ABOUT, 0, 0},
    };
    for (const DialogRow& row : areaRows) CheckDialog(row);
    CheckViewsAfterAcquiring({{"Image", ID_VIEW_IMAGE, VIEWID_IMAGE},
                              {"Multi X", ID_VIEW_MULTI_X, VIEWID_MULTI_X},
                              {"Multi Y", ID_VIEW_MULTI_Y, VIEWID_MULTI_Y},
                              {"Spread Sheet", ID_VIEW_SPREADSHEET, VIEWID_SPREADSHEET}});
    const DialogRow profileRows[] = {
        {"Multi X graph setup", ID_GRAPH_PROPERTY, VIEWID_MULTI_X, 0},
        {"Multi Y graph setup", ID_GRAPH_PROPERTY, VIEWID_MULTI_Y, 0},
    };
    for (const DialogRow& row : profileRows) CheckDialog(row);

    // The factory mode's commands.
    EnterFactoryMode();
    const DialogRow factoryRows[] = {
        {"Histogram", ID_HISTOGRAM, VIEWID_IMAGE, 0},
        {"Restriction Setup", ID_RESTRICTION_SETUP, 0, 0},
        {"Timer Acquire", ID_TIMER_ACQUIRE, 0, IDC_TA_FILE_SETTING},
        {"Save File Info", ID_SAVE_FILE_INFO, 0, 0},
        {"Command History", ID_COMMAND_HISTORY, 0, 0},
    };
    for (const DialogRow& row : factoryRows) CheckDialog(row);
    // System Gain is modeless.
    Trigger(ID_SYSTEM_GAIN);
    CSystemGainDlg* gain = nullptr;
    for (QDialog* d : Frame().findChildren<QDialog*>())
        if (auto* g = dynamic_cast<CSystemGainDlg*>(d)) gain = g;
    ASSERT_NE(gain, nullptr);
    ASSERT_TRUE(gain->isVisible());
    Check("System Gain", gain);
    gain->close();

    // The status panes with the widest texts they show.
    Frame().SetTemperatures(-100.0f, -100.0f, -100.0f, 1);
    CMainFrameTestAccess::PaneValues(Frame()).SetLineFrequencies(65432.125f, 65432.125f);
    Frame().OnLineFrequencyV();
    Frame().OnLineFrequencyH();
    EXPECT_EQ(Frame().GetPaneText(10), "\t\t65,432.125 KHz");
    Check("status bar", Frame().statusBar());

    // Line mode: the single and multi line views and their menus.
    Trigger(ID_LINE_SCANNING_MODE);
    CheckViewsAfterAcquiring({{"Single Line", ID_VIEW_SINGLE_LINE, VIEWID_SINGLE_LINE},
                              {"Multi Line", ID_VIEW_MULTI_LINE, VIEWID_MULTI_LINE}});
    const DialogRow lineRows[] = {
        {"Single line graph setup", ID_GRAPH_PROPERTY, VIEWID_SINGLE_LINE, 0},
        {"Multi line graph setup", ID_GRAPH_PROPERTY, VIEWID_MULTI_LINE, 0},
        {"Single line histogram", ID_HISTOGRAM, VIEWID_SINGLE_LINE, 0},
    };
    for (const DialogRow& row : lineRows) CheckDialog(row);

    EXPECT_TRUE(m_faults.empty()) << m_faults.size() << " faults:" << Faults();
}

TEST_F(FitTest, TheDocksOfACooledCameraFitTheirTexts) {
    AddCamera({{"model", "K22031"}});
    Start();
    SizeFrame(Frame());
    ConnectThroughTheMenu();
    CheckDocks();
    EXPECT_TRUE(m_faults.empty()) << m_faults.size() << " faults:" << Faults();
}

// Every page of Camera Setup and Factory Setup 1, 2 and 3 on cameras whose types offer the
// different page sets; each row names the pages it is there to reach.
struct SetupFitCase {
    const char* model;
    std::vector<std::string> pages;
};

void PrintTo(const SetupFitCase& c, std::ostream* out) { *out << c.model; }

class SetupPagesFitTest : public FitTest, public ::testing::WithParamInterface<SetupFitCase> {};

TEST_P(SetupPagesFitTest, EveryPageOfTheSetupDialogsFits) {
    const SetupFitCase& c = GetParam();
    AddCamera({{"model", c.model}});
    Start();
    ConnectThroughTheMenu();
    EnterFactoryMode();
    std::set<std::string> seen;
    auto note = [&](const std::vector<std::string>& tabs) {
        seen.insert(tabs.begin(), tabs.end());
    };
    // The Calibration page is offered to the cameras of one part number.
    m_app->SetPartNumberFlag(1);
    note(CheckSetupDialog("Camera Setup", ID_CAMERA_SETUP));
    m_app->SetPartNumberFlag(0);
    note(CheckSetupDialog("Factory Setup 1", ID_FACTORY_SETUP1));
    note(CheckSetupDialog("Factory Setup 2", ID_FACTORY_SETUP2));
    if (Enabled(ID_FACTORY_SETUP3)) note(CheckSetupDialog("Factory Setup 3", ID_FACTORY_SETUP3));
    for (const std::string& page : c.pages) EXPECT_EQ(seen.count(page), 1u) << page;
    EXPECT_TRUE(m_faults.empty()) << m_faults.size() << " faults:" << Faults();
}

INSTANTIATE_TEST_SUITE_P(
    Models, SetupPagesFitTest,
    ::testing::Values(SetupFitCase{"K20946",
                                   {"Binning Format", "CCD Operating Mode", "Pulse Out", "PCLK",
                                    "Calibration", "LED Operation Setup", "Standard Time Unit",
                                    "Camera Information", "CCD Signal Processor", "Pulse timing",
                                    "CLK Frequency", "Offset Voltage"}},
                      SetupFitCase{"K22031",
                                   {"Time", "PID Parameter", "TEC Voltage", "TEC Cont. Information",
                                    "Available Cooling Temperature"}},
                      SetupFitCase{"K51517",
                                   {"Cooling Control", "Signal Processor", "TEC Controller",
                                    "TEC Parameter", "DPOT Tolerance"}},
                      SetupFitCase{"K21684", {"Integration Capacity", "Bias && Offset"}},
                      SetupFitCase{"K21372", {"TG Pulse Width", "Pulse timing"}}),
    [](const auto& info) { return std::string(info.param.model); });

}  // namespace
