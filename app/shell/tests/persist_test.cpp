// The main frame's placement, bar layout and console mode in Vorn-USBWin.ini, and the question
// before quitting (ConfirmQuit) against the simulator's cooling, fan and pulse output.
#include <QAbstractButton>
#include <QDialog>
#include <QDockWidget>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>

#include <fstream>
#include <sstream>

#include "CoolingCtlDocWin.h"
#include "OutPulseCtlDocWin.h"
#include "CustomCmdDialog.h"
#include "MeasureCtlDocWin.h"
#include "Resource.h"
#include "ViewPrint.h"
#include "ProfileIO.h"
#include "camsim/tempctl.h"
#include "camsim/textcam.h"
#include "shell_fixture.h"

namespace {

// Checks what the main frame writes on closing and takes back on the next start, and which
// question is asked before quitting. A test either seeds the profile with WriteProfile and then
// calls Start, or starts first and looks at the file through Read. A restart is ExitInstance, then
// m_app.reset(), then Start again, so the second application knows only what the profile holds.
// Questions go to m_boxes, which gives the answer set beforehand and keeps each text for
// comparison.
class PersistTest : public ShellTest {
protected:
    // Goes through m_app, so Start must have run and the application must not have been reset yet.
    std::string ProfilePath() {
        std::string path;
        m_app->GetProfilePath(path);
        return path;
    }
    // Writes the profile before the application starts.
    void WriteProfile(const std::string& text) {
        // m_app does not exist before Start, so a short-lived application supplies the path. It is
        // gone when this function returns, ahead of the one that Start creates.
        CVornAPLApp probe;
        std::string path;
        probe.GetProfilePath(path);
        // Binary mode keeps the \r\n line ends as given. The stream is a temporary that closes at
        // the end of the statement, so the text is on disk before Start reads it, and earlier
        // content is replaced.
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string Read(const char* section, const char* key) {
        // The file is set on the class, not on an object, so each read names it again. A key that
        // cannot be read gives "<missing>", which keeps it apart from a key with an empty value.
        CProfileIO::SetFile(ProfilePath());
        std::string value;
        return CProfileIO::ReadString(section, key, value) ? value : "<missing>";
    }
    QRect Desk() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    QRect Default() { return CMainFrame::DefaultPlacement(Desk()); }
};

TEST_F(PersistTest, CloseWritesThePlacementTheLayoutAndTheConsoleMode) {
    Start();
    Frame().setGeometry(QRect(100, 80, 640, 480));
    Frame().ConsoleBar()->SetRecvMode(1);
    // The answer has to be in place before close(), which asks its question and returns only when
    // that is settled.
    m_boxes.SetAnswer(IDYES);
    ASSERT_TRUE(Frame().close());
    // Offline nothing is on: the question whether to disconnect.
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0], "This operation will disconnect the hardware.\nIs it Ok?");
    EXPECT_EQ(Read("Management", "Version"), "4");
    // Left, top, then right and bottom exclusive: 100 + 640 = 740 and 80 + 480 = 560.
    EXPECT_EQ(Read("Window.Main.Frame", "Frame.Rect"), "100,80,740,560,0,0,0,0");
    EXPECT_EQ(Read("Window.Main.Frame", "Frame.Flag"), "0");
    EXPECT_EQ(Read("Window.Main.Frame", "Frame.CmdShow"), "1");
    EXPECT_EQ(Read("Frame.ControlBar.Show.State", "CustomCmd.RecvMode"), "1");
    // The value is Qt's own encoded layout, so only its presence is checked.
    EXPECT_NE(Read("Frame.ControlBar", "State"), "<missing>");

    // The next start takes it all back.
    m_app->ExitInstance();
    m_app.reset();
    Start();
    EXPECT_EQ(Frame().geometry(), QRect(100, 80, 640, 480));
    EXPECT_EQ(Frame().ConsoleBar()->GetRecvMode(), 1);
}

TEST_F(PersistTest, DecliningTheQuestionKeepsTheFrameOpenAndWritesNothing) {
    Start();
    m_boxes.SetAnswer(IDNO);
    EXPECT_FALSE(Frame().close());
    EXPECT_TRUE(Frame().isVisible());
    // Version is written along with the placement on a confirmed close, so its absence stands for
    // nothing having been saved.
    EXPECT_EQ(Read("Management", "Version"), "<missing>");
}

// Closing while a view's print preview is shown ends the preview only: no question, nothing
// saved, the frame stays; the next close asks and closes.
TEST_F(PersistTest, CloseDuringAPrintPreviewEndsThePreviewAndKeepsTheFrame) {
    Start();
    m_app->OnFileNew();
    ASSERT_NE(m_app->CurrentDocument(), nullptr);
    CTestPrintService printer;
    printer.pdfPath = (m_folders.Base() / "preview.pdf").string();
    IPrintService* previous = SetPrintService(&printer);
    // Both flags start at the value that fails the checks below, so the test cannot pass if the
    // callback never runs.
    bool closed = true;
    bool shownDuringClose = false;
    // Runs inside ExecuteCommand while the preview is up. The answer is Yes on purpose: were the
    // question asked, the close would go through, so a refused close must come from the preview
    // and not from a No.
    printer.whileShown = [&] {
        shownDuringClose = IsPrintPreviewShown();
        m_boxes.SetAnswer(IDYES);
        closed = Frame().close();
    };
    ASSERT_TRUE(Frame().ExecuteCommand(ID_FILE_PRINT_PREVIEW));
    SetPrintService(previous);
    EXPECT_EQ(printer.previews, 1);
    EXPECT_TRUE(shownDuringClose);
    EXPECT_FALSE(closed);
    EXPECT_EQ(printer.endedPreviews, 1);
    EXPECT_FALSE(IsPrintPreviewShown());
    EXPECT_TRUE(m_boxes.Texts().empty());
    EXPECT_TRUE(Frame().isVisible());
    EXPECT_EQ(Read("Management", "Version"), "<missing>");

    // The Yes set in the callback still holds, so this close is asked once and accepted.
    EXPECT_TRUE(Frame().close());
    EXPECT_EQ(m_boxes.Texts(),
              std::vector<std::string>{"This operation will disconnect the hardware.\nIs it Ok?"});
    EXPECT_EQ(Read("Management", "Version"), "4");
}

TEST_F(PersistTest, FirstStartCoversTheDesktopAndFloatsTheConsoleNearTheCentre) {
    Start();
    const QRect frame = Frame().geometry();
    EXPECT_EQ(frame, Default());
    const QRect desk = Desk();
    // The edges are percentages in integer arithmetic. A desktop of 1280 x 1024 at the origin
    // gives left 38, top 20, right 1241 and bottom 983, a frame of 1203 x 963. The far edges are
    // taken as left + width because QRect::right() is one less.
    EXPECT_EQ(frame.left(), desk.left() + 3 * desk.width() / 100);
    EXPECT_EQ(frame.top(), desk.top() + 2 * desk.height() / 100);
    EXPECT_EQ(frame.left() + frame.width(), desk.left() + 97 * desk.width() / 100);
    EXPECT_EQ(frame.top() + frame.height(), desk.top() + 96 * desk.height() / 100);
    CCustomCmdDialog* console = Frame().ConsoleBar();
    EXPECT_TRUE(console->isFloating());
    EXPECT_TRUE(console->isHidden());
    // With that same frame the console stands at 38 + 601 - 127 = 512 across and 20 + 481 - 115 =
    // 386 down.
    EXPECT_EQ(console->pos(), QPoint(frame.left() + frame.width() / 2 - 127,
                                     frame.top() + frame.height() / 2 - 115));
}

TEST_F(PersistTest, StoredRectanglesAreKeptUnlessAnOlderVersionOrOffTheDesktop) {
    const QRect desk = Desk();
    // QRect::right() and bottom() name the last pixel inside, so one is added to get the exclusive
    // edge.
    const int r = desk.right() + 1;
    const int b = desk.bottom() + 1;
    struct Case {
        int version;
        QRect stored;  // left, top, right, bottom as stored (right and bottom exclusive)
        bool kept;
    } cases[] = {
        {4, QRect(20, 30, 600, 480), true},
        {3, QRect(20, 30, 600, 480), false},
        {4, QRect(r - 100, 30, 600, 480), true},        // past the right edge only
        {4, QRect(20, b - 100, 600, 480), true},        // past the bottom edge only
        {4, QRect(r - 100, b - 100, 600, 480), false},  // past both
        {4, QRect(-3000, -2000, 600, 480), false},      // nowhere on the desktop
    };
    for (const auto& c : cases) {
        std::ostringstream text;
        // The QRect holds a position and a size, and the exclusive edges are worked out here:
        // QRect(20, 30, 600, 480) is written as 20,30,620,510.
        text << "[Management]\r\nVersion=" << c.version
             << "\r\n[Window.Main.Frame]\r\nFrame.Rect=" << c.stored.left() << "," << c.stored.top()
             << "," << c.stored.right() + 1 << "," << c.stored.bottom() + 1
             << ",0,0,0,0\r\nFrame.CmdShow=1\r\n";
        WriteProfile(text.str());
        Start();
        EXPECT_EQ(Frame().geometry(), c.kept ? c.stored : Default())
            << c.version << " " << c.stored.left() << "," << c.stored.top();
        // The running application must be gone before the next round writes its profile and starts
        // afresh.
        m_app->ExitInstance();
        m_app.reset();
    }
}

TEST_F(PersistTest, AStoredLayoutNamingAMissingBarIsTolerated) {
    Start();
    auto* extra = new QDockWidget(&Frame());
    // Qt records dock widgets in a saved layout by object name, and no bar of this name exists
    // after the restart.
    extra->setObjectName("999");
    Frame().addDockWidget(Qt::LeftDockWidgetArea, extra);
    Frame().MeasureBar()->hide();
    Frame().SaveBarState();
    m_app->ExitInstance();
    m_app.reset();
    Start();
    EXPECT_EQ(Frame().findChild<QDockWidget*>("999"), nullptr);
    // The hidden measure bar shows that the rest of the layout was still applied despite the
    // unknown entry.
    EXPECT_TRUE(Frame().MeasureBar()->isHidden());
    EXPECT_FALSE(Frame().CoolingBar()->isHidden());
}

// A layout stored before the bars were laid out to show whole is not used: the first-start
// layout stands in for it.
TEST_F(PersistTest, ALayoutOfTheEarlierArrangementIsNotRestored) {
    Start();
    // Each change is the opposite of the first-start layout, where the measure bar shows and the
    // pulse bar floats hidden. Had the stored state been applied, all three checks at the end
    // would fail.
    Frame().MeasureBar()->hide();
    Frame().PulseOutBar()->setFloating(false);
    Frame().PulseOutBar()->show();
    // Called without an argument, saveState marks the layout with version 0, and Qt's restoreState
    // refuses a layout whose version differs from the one asked for. Base64 keeps the bytes on one
    // line of the profile.
    const std::string state = Frame().saveState().toBase64().toStdString();
    m_app->ExitInstance();
    m_app.reset();
    WriteProfile("[Management]\r\nVersion=4\r\n[Frame.ControlBar]\r\nState=" + state + "\r\n");
    Start();
    EXPECT_FALSE(Frame().MeasureBar()->isHidden());
    EXPECT_TRUE(Frame().PulseOutBar()->isHidden());
    EXPECT_TRUE(Frame().PulseOutBar()->isFloating());
}

// ConfirmQuit by what the camera reports on: a text camera with the temperature controller,
// as a type with the automatic pulse mode (0x2003: on unless "d") and as one without (on only
// when "e").
TEST_F(PersistTest, ConfirmQuitNamesWhatIsSwitchedOn) {
    Start();
    AddCamera({{"model", "K20946"}});
    camsim::AttachCooling(*m_camera);
    Connect();
    CVornDevice& dev = m_app->GetDevice();
    auto text = camsim::TextCameraOf(*m_camera);
    const char* kPulseAuto =
        "Now the switch is in \"Enable(Auto)\" state.\n\n    PULSE OUT\n\nDo you want to quit?";
    const char* kPulse =
        "Now the switch is in \"Enable\" state.\n\n    PULSE OUT\n\nDo you want to quit?";
    struct Case {
        bool cooling, fan;
        const char* pulse;  // the pulse output's mode token
        bool autoMode;
        const char* question;  // null: the pulse output's own text
    } cases[] = {
        {false, false, "D", true, "This operation will disconnect the hardware.\nIs it Ok?"},
        {true, false, "D", true,
         "Now the switch is in \"ON\" state.\n\n    Cooling control\n\nDo you want to quit?"},
        {false, true, "D", true,
         "Now the switch is in \"ON\" state.\n\n    Fan control\n\nDo you want to quit?"},
        {true, true, "D", true,
         "Now the switch is in \"ON\" state.\n\n    Cooling control, Fan control\n\nDo you want to "
         "quit?"},
        {false, false, "A", true, nullptr},
        {false, false, "E", true, nullptr},
        {true, false, "A", true,
         "Now the switch is in \"ON\" or \"Enable\" state.\n\n    Cooling control, PULSE OUT\n\nDo "
         "you want to quit?"},
        {false, true, "E", true,
         "Now the switch is in \"ON\" or \"Enable\" state.\n\n    Fan control, PULSE OUT\n\nDo you "
         "want to quit?"},
        {true, true, "A", true,
         "Now the switch is in \"ON\" or \"Enable\" state.\n\n    Cooling control, Fan control, "
         "PULSE OUT\n\nDo you want to quit?"},
        {false, false, "E", false, nullptr},
        {false, false, "A", false, "This operation will disconnect the hardware.\nIs it Ok?"},
        {false, false, "D", false, "This operation will disconnect the hardware.\nIs it Ok?"},
    };
    // A type whose pulse output has no automatic mode.
    int plainType = 0;
    // Takes the first type that has a pulse output but no automatic mode. Zero means none was
    // found, which the assertion after the loop catches.
    for (int type : {0x2002, 0x2004, 0x2005, 0x1002, 0x2001, 0x1001, 0x101, 0x102, 0x103, 0x20006,
                     0x20007, 0x20008, 0x20009, 0x20010, 0x20011, 0x20012, 0x20013, 0x20014}) {
        ASSERT_EQ(dev.CamConvert().SelectCamara(type), 1);
        if (dev.IsPulseOutControl() == 1 && dev.HasPulseOutAutoMode() == 0) {
            plainType = type;
            break;
        }
    }
    ASSERT_NE(plainType, 0);
    for (const auto& c : cases) {
        // Only the selected type changes from case to case; the simulated camera stays connected
        // throughout.
        ASSERT_EQ(dev.CamConvert().SelectCamara(c.autoMode ? 0x2003 : plainType), 1);
        ASSERT_EQ(dev.HasPulseOutAutoMode(), c.autoMode ? 1 : 0);
        // Cooling and fan are set in every round, off as well as on, because the camera keeps its
        // state: the case with both on is followed by one with both off.
        ASSERT_EQ(dev.SetCoolingState(c.cooling ? 1 : 0, 1), 1);
        ASSERT_EQ(dev.SetFanState(c.fan ? 1 : 0, 1), 1);
        // Only the first token varies. "E" counts as on for both kinds of type, while "A" counts
        // for the automatic type alone and gives the plain disconnect question on the other.
        text->SetState("EPM", std::string(c.pulse) + ",P,0,10,S");
        m_boxes.Clear();
        m_boxes.SetAnswer(IDNO);
        EXPECT_EQ(Frame().ConfirmQuit(0), 0);
        m_boxes.SetAnswer(IDYES);
        EXPECT_EQ(Frame().ConfirmQuit(0), 1);
        // One text for the No and one for the Yes, which shows that each call asked exactly once.
        ASSERT_EQ(m_boxes.Texts().size(), 2u);
        const char* expected = c.question != nullptr ? c.question
                               : c.autoMode          ? kPulseAuto
                                                     : kPulse;
        EXPECT_EQ(m_boxes.Texts()[0], expected) << c.cooling << c.fan << c.pulse << c.autoMode;
    }
}

TEST_F(PersistTest, CoolingOnOfAnAutomaticSwitchIsAskedFirstAndSwitchedOff) {
    Start();
    AddCamera({{"model", "K22031"}});
    Connect();
    CVornDevice& dev = m_app->GetDevice();
    ASSERT_EQ(dev.GetCameraType(), 0x20011);
    // The switch is set on the cooling bar, not on the device, and the question that follows names
    // COOLING ON instead of Cooling control.
    Frame().CoolingBar()->SetCoolingOn(1);
    m_boxes.SetAnswer(IDNO);
    EXPECT_EQ(Frame().ConfirmQuit(0), 0);
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0],
              "Now the switch is in Enable(Auto) state.\n\n    COOLING ON\n\nDo you want to quit?");
    m_boxes.Clear();
    m_boxes.SetAnswer(IDYES);
    EXPECT_EQ(Frame().ConfirmQuit(0), 1);
    // After Yes a second question follows, whereas No ended the matter after the first.
    EXPECT_EQ(m_boxes.Texts().size(), 2u);
}

// Going offline in the Connection dialog asks the same question; No keeps the camera.
TEST_F(PersistTest, DecliningToGoOfflineKeepsTheConnection) {
    Start();
    AddCamera({{"model", "K20946"}});
    // Queued before the command because the dialog is run, and answered by this handler, inside
    // ExecuteCommand.
    m_dialogs.QueueHandler([](QDialog& d) {
        d.findChild<QPushButton*>("1")->click();
        return d.result();
    });
    ASSERT_TRUE(Frame().ExecuteCommand(ID_CONNECTION));
    CVornAPLDoc* doc = m_app->CurrentDocument();
    ASSERT_NE(doc, nullptr);
    const QString title = Frame().windowTitle();
    m_dialogs.QueueHandler([](QDialog& d) {
        d.findChild<QAbstractButton*>("1179")->click();
        d.findChild<QPushButton*>("1")->click();
        return d.result();
    });
    // The question comes up during the command too, so its answer is also set in advance.
    m_boxes.SetAnswer(IDNO);
    ASSERT_TRUE(Frame().ExecuteCommand(ID_CONNECTION));
    // A device type other than zero means the camera is still connected. The same document pointer
    // and title show that the view was not replaced either.
    EXPECT_NE(VornGetDeviceTypeID(), 0);
    EXPECT_EQ(m_app->CurrentDocument(), doc);
    EXPECT_EQ(Frame().windowTitle(), title);
}

}  // namespace
