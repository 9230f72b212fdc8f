// The main window at its first-start place on a 1280 x 1024 screen (a frame 1203 pixels wide):
// the control bars show whole without scroll bars, the console floats at its size, new
// measurement windows lie inside the work area and the progress bar has room while monitoring;
// at its smallest size and filling the screen the bars and the status panes read whole too.
#include <QDialog>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <fstream>

#include "CoolingCtlDocWin.h"
#include "CustomCmdDialog.h"
#include "DialogSupport.h"
#include "MainFrameTestAccess.h"
#include "MenuData.h"
#include "ExposurOptDocWin.h"
#include "GainOffsetCtlDocWin.h"
#include "MeasureCtlDocWin.h"
#include "OutPulseCtlDocWin.h"
#include "ProfileIO.h"
#include "ProgressBar.h"
#include "Resource.h"
#include "SensorCtlDocWin.h"
#include "VornAPLDoc.h"
#include "event_wait.h"
#include "fit_check.h"
#include "shell_fixture.h"

namespace {

const QRect kScreen(0, 0, 1280, 1024);

// Runs before main, so the application that the test main creates sees the screen.
struct OneScreen {
    OneScreen() {
        const std::string path = m_dir.filePath("screen.json").toStdString();
        std::ofstream(path) << R"({"screens": [{"name": "Screen", "x": 0, "y": 0, )"
                            << R"("width": 1280, "height": 1024}]})";
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).c_str(), 1);
    }
    QTemporaryDir m_dir;
} const g_screen;

class DefaultFrameTest : public ShellTest {
protected:
    // The program started at its first-start place with a camera of the model connected
    // through the Connection dialog (which opens a new document).
    void StartConnected(const std::string& model) {
        AddCamera({{"model", model}});
        Start();
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), kScreen);
        ASSERT_EQ(Frame().geometry(), CMainFrame::DefaultPlacement(kScreen));
        ASSERT_EQ(Frame().width(), 1203);
        ConnectThroughTheMenu();
        if (HasFatalFailure()) return;
        Pump();
    }

    std::vector<std::pair<std::string, CDialogBar*>> Bars() {
        return {{"Camera Command", Frame().ConsoleBar()},
                {"Gain & Offset", Frame().GainOffsetBar()},
                {"Exposure Timebase", Frame().ExposureBar()},
                {"Measurement Control", Frame().MeasureBar()},
                {"Cooling Control", Frame().CoolingBar()},
                {"Pulse Out", Frame().PulseOutBar()},
                {"Sensor Control", Frame().SensorBar()}};
    }

    // Every fault of a shown bar: a scroll bar, a body smaller than its controls need, a text
    // that does not fit, a floating bar off the screen.
    std::vector<std::string> BarFaults(const std::string& name, CDialogBar* bar) {
        std::vector<std::string> faults;
        auto fault = [&](const std::string& what) { faults.push_back(name + ": " + what); };
        auto* scroller = qobject_cast<QScrollArea*>(bar->widget());
        if (scroller == nullptr) {
            fault("no scroll area");
            return faults;
        }
        if (scroller->verticalScrollBar()->isVisible()) fault("vertical scroll bar");
        if (scroller->horizontalScrollBar()->isVisible()) fault("horizontal scroll bar");
        const QWidget* body = bar->Body();
        const QPoint corner = body->childrenRect().bottomRight() + QPoint(1, 1);
        const QSize need = body->sizeHint().expandedTo(QSize(corner.x(), corner.y()));
        if (body->width() < need.width() || body->height() < need.height())
            fault("body " + std::to_string(body->width()) + "x" + std::to_string(body->height()) +
                  " of " + std::to_string(need.width()) + "x" + std::to_string(need.height()));
        if (scroller->viewport()->height() < body->height()) fault("viewport lower than the body");
        for (const std::string& f : fit::Problems(body)) fault(f);
        if (bar->isFloating() && !kScreen.contains(bar->frameGeometry()))
            fault("floats off the screen");
        return faults;
    }

    // Every fault of the status bar: a pane shown whose text does not fit, panes over one
    // another or out of the bar, the message pane hidden, a pane hidden while one that gives
    // way before it is shown. `gaveWay` is set when a pane was hidden.
    std::vector<std::string> PaneFaults(bool* gaveWay) {
        std::vector<std::string> faults;
        QStatusBar* bar = Frame().statusBar();
        for (const std::string& f : fit::Problems(bar)) faults.push_back("status bar" + f);
        const auto& panes = StatusPanes();
        int lowestHidden = 1 << 30;
        int highestShown = 0;
        const QLabel* previous = nullptr;
        for (std::size_t i = 0; i < panes.size(); ++i) {
            const QLabel* pane = Frame().Pane(static_cast<int>(i));
            const std::string name = "pane " + std::to_string(i);
            if (pane->isHidden()) {
                *gaveWay = true;
                if (panes[i].giveWay == 0) faults.push_back(name + " is hidden");
                lowestHidden = std::min(lowestHidden, panes[i].giveWay);
                continue;
            }
            highestShown = std::max(highestShown, panes[i].giveWay);
            if (pane->x() < 0 || pane->geometry().right() >= bar->width())
                faults.push_back(name + " reaches out of the bar");
            if (previous != nullptr && pane->x() <= previous->geometry().right())
                faults.push_back(name + " lies over the pane before it");
            previous = pane;
        }
        if (highestShown >= lowestHidden) faults.push_back("a pane gave way out of its order");
        return faults;
    }

    // The program ended and the simulator without cameras, for the next start.
    void Restart() {
        m_app->CurrentDocument()->AbortMeasurementAndWait();
        m_app->ExitInstance();
        m_app->GetDevice().Connect(CONNECT_NONE, "", "", 0);
        m_app.reset();
        std::string profile;
        CVornAPLApp().GetProfilePath(profile);
        std::filesystem::remove(profile);
        m_sim->Detach();
        NewSimulator();
    }

    // The rectangle of the MDI client's area in which frames lie.
    QRect WorkArea() { return QRect(QPoint(0, 0), Frame().MdiClient()->viewport()->size()); }
};

TEST_F(DefaultFrameTest, EveryShownBarShowsAllItsControlsWithoutScrollBars) {
    for (const char* model : {"K20946", "K22031", "K51517"}) {
        SCOPED_TRACE(model);
        StartConnected(model);
        // The first-start layout: four bars in the column at the right, the less used ones
        // and the console shown through the View menu, floating.
        for (CDialogBar* bar : {static_cast<CDialogBar*>(Frame().GainOffsetBar()),
                                static_cast<CDialogBar*>(Frame().ExposureBar()),
                                static_cast<CDialogBar*>(Frame().MeasureBar()),
                                static_cast<CDialogBar*>(Frame().CoolingBar())}) {
            EXPECT_TRUE(bar->isVisible()) << bar->windowTitle().toStdString();
            EXPECT_FALSE(bar->isFloating()) << bar->windowTitle().toStdString();
            EXPECT_EQ(Frame().dockWidgetArea(bar), Qt::RightDockWidgetArea);
        }
        for (int command : {ID_VIEW_PULSE_OUT_BAR, ID_VIEW_SENSOR_BAR, ID_VIEW_CONSOLE}) {
            EXPECT_FALSE(Checked(command)) << command;
            Trigger(command);
            EXPECT_TRUE(Checked(command)) << command;
        }
        std::vector<std::string> faults;
        for (const auto& [name, bar] : Bars()) {
            EXPECT_TRUE(bar->isVisible()) << name;
            for (const std::string& f : BarFaults(name, bar)) faults.push_back(f);
        }
        // The floating bars lie inside the frame, clear of the column.
        for (CDialogBar* bar : {static_cast<CDialogBar*>(Frame().PulseOutBar()),
                                static_cast<CDialogBar*>(Frame().SensorBar())}) {
            EXPECT_TRUE(bar->isFloating());
            EXPECT_TRUE(Frame().geometry().contains(bar->frameGeometry()));
            const QRect column(Frame().MeasureBar()->mapToGlobal(QPoint(0, 0)),
                               Frame().MeasureBar()->size());
            EXPECT_LT(bar->frameGeometry().right(), column.left());
        }
        EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
        Restart();
    }
}

// The console floats in mode 0 at its size (255 x 230 template pixels) with its controls in
// their places, at the first start and after Mode Change round to mode 0 again.
TEST_F(DefaultFrameTest, TheConsoleFloatsAtItsSizeWithItsControlsInside) {
    StartConnected("K20946");
    Trigger(ID_VIEW_CONSOLE);
    CCustomCmdDialog* console = Frame().ConsoleBar();
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(console->GetRecvMode(), 0);
        EXPECT_TRUE(console->isFloating());
        EXPECT_EQ(console->Body()->size(), QSize(TemplateX(255), TemplateY(230)));
        EXPECT_EQ(console->widget()->size(), console->Body()->size());
        const QRect inside(QPoint(0, 0), console->Body()->size());
        for (int id :
             {IDC_CMD_COMMAND, IDC_CMD_SEND, IDC_CMD_HISTORY, IDC_CMD_MODE, IDC_CMD_CLEAR}) {
            QWidget* control = console->Body()->findChild<QWidget*>(QString::number(id));
            ASSERT_NE(control, nullptr) << id;
            EXPECT_TRUE(control->isVisible()) << id;
            EXPECT_TRUE(inside.contains(control->geometry())) << id;
        }
        QWidget* history = console->Body()->findChild<QWidget*>(QString::number(IDC_CMD_HISTORY));
        EXPECT_EQ(history->geometry(),
                  QRect(TemplateX(10), TemplateY(62), TemplateX(235), TemplateY(140)));
        EXPECT_TRUE(fit::Problems(console->Body()).empty());
        EXPECT_TRUE(kScreen.contains(console->frameGeometry()));
    };
    check("first start");
    auto* mode = console->Body()->findChild<QPushButton*>(QString::number(IDC_CMD_MODE));
    mode->click();  // 1: last reply
    Pump();
    EXPECT_EQ(console->size(), QSize(TemplateX(255), TemplateY(87)));
    mode->click();  // 2: command line
    mode->click();  // 0 again
    Pump();
    check("after Mode Change");
}

// Typing in a bar that has less height than its controls (one floating, made short by the
// user) scrolls it down, never sideways.
TEST_F(DefaultFrameTest, ABarNeverScrollsSideways) {
    StartConnected("K20946");
    CMeasureCtlDocWin* bar = Frame().MeasureBar();
    bar->setFloating(true);
    Pump();
    bar->resize(bar->width(), 200);
    Pump();
    auto* scroller = qobject_cast<QScrollArea*>(bar->widget());
    ASSERT_NE(scroller, nullptr);
    ASSERT_TRUE(scroller->verticalScrollBar()->isVisible());
    // The control at the right edge of the bar takes the focus, as a click or Tab gives it.
    QWidget* rightmost = nullptr;
    for (QWidget* w : bar->Body()->findChildren<QWidget*>())
        if (w->isVisible() && w->focusPolicy() != Qt::NoFocus &&
            (rightmost == nullptr ||
             w->mapTo(bar->Body(), QPoint(w->width(), 0)).x() >
                 rightmost->mapTo(bar->Body(), QPoint(rightmost->width(), 0)).x()))
            rightmost = w;
    ASSERT_NE(rightmost, nullptr);
    scroller->ensureWidgetVisible(rightmost);
    Pump();
    EXPECT_FALSE(scroller->horizontalScrollBar()->isVisible());
    EXPECT_EQ(scroller->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(bar->Body()->x(), 0);
    EXPECT_GE(scroller->viewport()->width(), bar->Body()->sizeHint().width());
}

// The bar layout the user leaves is the one the next start shows.
TEST_F(DefaultFrameTest, TheLayoutIsKeptAcrossARestart) {
    StartConnected("K20946");
    Trigger(ID_VIEW_PULSE_OUT_BAR);
    Frame().PulseOutBar()->setFloating(false);  // the user docks it
    Trigger(ID_VIEW_GAIN_OFFSET_BAR);           // and hides Gain & Offset
    Pump();
    ASSERT_TRUE(Frame().GainOffsetBar()->isHidden());
    m_boxes.QueueAnswer(IDYES);
    Frame().close();
    Pump();
    m_app->ExitInstance();
    m_app.reset();
    Start();
    EXPECT_FALSE(Frame().PulseOutBar()->isHidden());
    EXPECT_FALSE(Frame().PulseOutBar()->isFloating());
    EXPECT_TRUE(Frame().GainOffsetBar()->isHidden());
    EXPECT_TRUE(Frame().SensorBar()->isHidden());
}

// Views from the View menu and the window of a file opened while another document is open lie
// inside the work area, cascaded; a frame the user left half outside is stored, and comes back,
// inside.
TEST_F(DefaultFrameTest, NewFramesLieInsideTheWorkAreaWithTheirTitleBars) {
    StartConnected("K20946");
    const QRect work = WorkArea();
    ASSERT_GT(work.width(), 700);
    auto inside = [&](const char* what) {
        for (QMdiSubWindow* frame : Frame().MdiClient()->subWindowList())
            EXPECT_TRUE(work.contains(frame->geometry()))
                << what << " " << frame->windowTitle().toStdString() << " at "
                << frame->geometry().x() << "," << frame->geometry().y() << " "
                << frame->geometry().width() << "x" << frame->geometry().height();
    };
    inside("first view");
    std::vector<QPoint> places;
    for (int command : {ID_VIEW_MULTI_X, ID_VIEW_MULTI_Y, ID_VIEW_SPREADSHEET}) {
        Trigger(command);
        QMdiSubWindow* active = Frame().MdiClient()->activeSubWindow();
        ASSERT_NE(active, nullptr);
        places.push_back(active->pos());
        inside("a view from the View menu");
    }
    // Cascaded: each new frame below and right of the one before.
    for (std::size_t i = 1; i < places.size(); ++i) {
        EXPECT_GT(places[i].x(), places[i - 1].x());
        EXPECT_GT(places[i].y(), places[i - 1].y());
    }

    // A file opened while a document is open.
    const std::filesystem::path file = m_folders.Win() / "run.bin";
    m_files.QueueFile({file.string(), 1});
    Trigger(ID_FILE_SAVE_AS);
    ASSERT_TRUE(std::filesystem::exists(file));
    m_files.QueueFile({file.string(), 1});
    Trigger(ID_FILE_OPEN);
    ASSERT_EQ(m_app->CurrentDocument()->GetTitle(), file.string());
    inside("the window of an opened file");

    // The user drags the image window half out of the work area and closes the document: the
    // place stored is inside, and so is the window the next New opens.
    QMdiSubWindow* image = m_app->CurrentDocument()->FindViewFrame(VIEWID_IMAGE);
    ASSERT_NE(image, nullptr);
    image->move(work.width() - image->width() / 2, -10);
    Trigger(ID_FILE_CLOSE);
    ASSERT_EQ(m_app->CurrentDocument(), nullptr);
    std::string profile;
    m_app->GetProfilePath(profile);
    CProfileIO::SetFile(profile);
    std::string stored;
    ASSERT_TRUE(CProfileIO::ReadString("Measure.Frame.Position", "Frame.Image", stored));
    int l = 0, t = 0, r = 0, b = 0;
    ASSERT_EQ(std::sscanf(stored.c_str(), "%d,%d,%d,%d", &l, &t, &r, &b), 4) << stored;
    EXPECT_TRUE(work.contains(QRect(QPoint(l, t), QPoint(r - 1, b - 1)))) << stored;
    Trigger(ID_FILE_NEW);
    inside("the window of New");
}

// Monitoring five frames at the first-start width: pane 0 shows "n / 5" and the bar beside it.
TEST_F(DefaultFrameTest, TheProgressBarHasRoomWhileMonitoring) {
    StartConnected("K20946");
    ASSERT_EQ(m_app->GetDevice().SetAcquisitionMode(5, 0, 1, "D", "D", 1), 1);
    ASSERT_EQ(m_app->GetDevice().SetAcquisitionCount(5, 1), 1);
    Trigger(ID_MONITOR);
    ASSERT_TRUE(PumpEventsUntil([&] {
        return Frame().GetProgressBar() != nullptr && Frame().GetProgressBar()->isVisible();
    }));
    CProgressBar* bar = Frame().GetProgressBar();
    QLabel* pane = Frame().Pane(0);
    EXPECT_NE(Frame().GetPaneText(0).find(" / 5"), std::string::npos) << Frame().GetPaneText(0);
    EXPECT_GT(bar->width(), 0);
    EXPECT_GT(bar->height(), 0);
    const QRect paneRect(pane->mapTo(Frame().statusBar(), QPoint(0, 0)), pane->size());
    EXPECT_TRUE(paneRect.contains(bar->geometry()));
    // The panes fit the status bar side by side.
    EXPECT_LE(Frame().Pane(15)->geometry().right(), Frame().statusBar()->width());
    for (int i = 1; i < 16; ++i)
        EXPECT_GT(Frame().Pane(i)->x(), Frame().Pane(i - 1)->geometry().right()) << i;
    const std::vector<std::string> faults = fit::Problems(Frame().statusBar());
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
    Trigger(ID_STOP);
    ASSERT_TRUE(PumpEventsUntil([&] { return m_app->GetDevice().GetMeasureState() == 0; }));
    // The widest texts of the panes fit at this width too.
    Frame().SetTemperatures(-100.0f, -100.0f, -100.0f, 1);
    CMainFrameTestAccess::PaneValues(Frame()).SetLineFrequencies(65432.125f, 65432.125f);
    Frame().OnLineFrequencyV();
    Frame().OnLineFrequencyH();
    Pump();
    const std::vector<std::string> widest = fit::Problems(Frame().statusBar());
    EXPECT_TRUE(widest.empty()) << ::testing::PrintToString(widest);
}

// The window at its smallest size, at its first-start size and filling the screen, in both
// scanning modes, for a line camera and cooled ones: each docked bar shows all its controls
// without scrolling, the bars lie apart inside the frame, and the status panes that the width
// leaves shown read whole side by side, the others having given way by rank.
TEST_F(DefaultFrameTest, EveryBarAndPaneReadsWholeAtEverySizeInBothScanningModes) {
    const QRect first = CMainFrame::DefaultPlacement(kScreen);
    struct Size {
        const char* name;
        QSize size;  // the smallest: the frame refuses anything smaller
    };
    const Size sizes[] = {{"smallest", QSize(100, 100)},
                          {"first start", first.size()},
                          {"1280 x 1024", kScreen.size()}};
    std::set<int> modesSeen;
    bool paneGaveWay = false;
    for (const char* model : {"K20946", "K22031", "K51517"}) {
        SCOPED_TRACE(model);
        StartConnected(model);
        if (HasFatalFailure()) return;
        // The widest texts of the panes.
        Frame().SetTemperatures(-100.0f, -100.0f, -100.0f, 1);
        CMainFrameTestAccess::PaneValues(Frame()).SetLineFrequencies(65432.125f, 65432.125f);
        Frame().OnLineFrequencyV();
        Frame().OnLineFrequencyH();
        std::vector<int> modes = {m_app->MeasureMode()};
        if (Enabled(ID_LINE_SCANNING_MODE)) modes = {1, 2};
        for (int mode : modes) {
            SCOPED_TRACE(mode == 1 ? "line mode" : "area mode");
            if (m_app->MeasureMode() != mode)
                Trigger(mode == 1 ? ID_LINE_SCANNING_MODE : ID_AREA_SCANNING_MODE);
            ASSERT_EQ(m_app->MeasureMode(), mode);
            modesSeen.insert(mode);
            for (const Size& size : sizes) {
                SCOPED_TRACE(size.name);
                Frame().resize(size.size);
                Pump();
                if (size.size == QSize(100, 100)) {
                    EXPECT_EQ(Frame().size(), Frame().minimumSize());
                    EXPECT_GT(Frame().width(), 100);
                    EXPECT_GT(Frame().height(), 100);
                    // A frame of its smallest size fits the screen.
                    EXPECT_LE(Frame().width(), kScreen.width());
                    EXPECT_LE(Frame().height(), kScreen.height());
                } else {
                    EXPECT_EQ(Frame().size(), size.size);
                }
                std::vector<std::string> faults;
                std::vector<QRect> docked;
                for (const auto& [name, bar] : Bars()) {
                    if (!bar->isVisible()) continue;
                    for (const std::string& f : BarFaults(name, bar)) faults.push_back(f);
                    if (bar->isFloating()) continue;
                    const QRect place = bar->geometry();
                    if (!Frame().rect().contains(place))
                        faults.push_back(name + ": out of the frame");
                    for (const QRect& other : docked)
                        if (other.intersects(place)) faults.push_back(name + ": over another bar");
                    docked.push_back(place);
                }
                EXPECT_EQ(docked.size(), 4u);
                for (const std::string& f : PaneFaults(&paneGaveWay)) faults.push_back(f);
                EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
            }
        }
        Restart();
    }
    EXPECT_EQ(modesSeen, (std::set<int>{1, 2}));
    EXPECT_TRUE(paneGaveWay) << "no size was narrow enough for a pane to give way";
}

}  // namespace
