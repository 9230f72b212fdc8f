// The main frame: factory mode by its key, the access code, the factory menu items and the
// history exclusions; enabling without a document; Tile.
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

#include <fstream>

#include "ExposurOptDocWin.h"
#include "Resource.h"
#include "SensorCtlDocWin.h"
#include "shell_fixture.h"

namespace {

// Every test calls Start() before it touches Frame(). Input goes in as keys, commands or direct
// calls. Results are read from the app, the menu actions, and the message boxes and dialogs
// recorded by m_boxes and m_dialogs.
class FrameTest : public ShellTest {
protected:
    // The same key enters and leaves factory mode: with the mode off it brings up the password
    // dialog, with it on a confirmation box. What answers them must therefore be queued before the
    // call.
    void PressFactoryKey() {
        QTest::keyClick(&Frame(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    }
    // Answers the password dialog with the typed codes in turn, each confirmed with OK.
    void AnswerPassword(std::vector<std::string> codes, bool* stayedOpenAfterFirst = nullptr) {
        // The handler runs later, when the dialog opens, so the codes are captured by value. The
        // flag is captured as a pointer and must outlive the key press.
        m_dialogs.QueueHandler([codes, stayedOpenAfterFirst](QDialog& d) {
            auto* edit = d.findChild<QLineEdit*>("1153");
            auto* ok = d.findChild<QPushButton*>("1");
            EXPECT_NE(edit, nullptr);
            EXPECT_NE(ok, nullptr);
            // EXPECT_NE lets the handler run on, and ASSERT_NE cannot be used in a lambda that
            // returns a value, so this return keeps null pointers from being used below.
            if (edit == nullptr || ok == nullptr) return int(QDialog::Rejected);
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
            for (std::size_t i = 0; i < codes.size(); ++i) {
                edit->clear();
                QTest::keyClicks(edit, QString::fromStdString(codes[i]));
                ok->click();
                if (i == 0 && stayedOpenAfterFirst != nullptr)
                    *stayedOpenAfterFirst = d.isVisible();
            }
            // Rejected is returned even after a right code, yet the tests then expect the mode to
            // be on: acceptance has to come from the OK click, not from this value.
            return int(QDialog::Rejected);
        });
    }
    // An id without an action counts as not visible, the same as a hidden item.
    bool MenuItemVisible(int id) {
        QAction* a = Frame().MenuAction(id);
        return a != nullptr && a->isVisible();
    }
};

// The order matters: the first test pairs these ids by index with its table of menu texts.
const int kFactoryItems[] = {ID_FACTORY_SETUP1,    ID_FACTORY_SETUP2, ID_FACTORY_SETUP3,
                             ID_RESTRICTION_SETUP, ID_SYSTEM_GAIN,    ID_TIMER_ACQUIRE,
                             ID_SAVE_FILE_INFO};

TEST_F(FrameTest, FactoryModeNeedsTheAccessCodeAndTurnsTheFactoryItemsOnAndOff) {
    Start();
    AddCamera({{"model", "K20946"}});
    Connect();
    CVornDevice& dev = m_app->GetDevice();
    dev.BuildHistoryExcludeList(0);
    for (int id : kFactoryItems) EXPECT_FALSE(MenuItemVisible(id)) << id;
    EXPECT_FALSE(MenuItemVisible(ID_COMMAND_HISTORY));
    // The counts are taken after connecting and compared as differences later, so refreshes made
    // up to here do not matter.
    const int exposureRefreshes = Frame().ExposureBar()->RefreshCount();
    const int sensorRefreshes = Frame().SensorBar()->RefreshCount();

    // A wrong code keeps the dialog open with the warning; the code in capitals is lower-cased.
    bool stayedOpen = false;
    AnswerPassword({"abc", "WMT#58"}, &stayedOpen);
    PressFactoryKey();
    EXPECT_TRUE(stayedOpen);
    // Stops the test here when no box came up, since the next lines index the first one.
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, "Password error.");
    EXPECT_EQ(m_boxes.Boxes()[0].type, unsigned(MB_OK | MB_ICONWARNING));
    // A single entry for two typed codes shows that the second try went into the same dialog.
    EXPECT_EQ(m_dialogs.Shown(), std::vector<std::string>{"178"});
    EXPECT_EQ(m_app->FactoryMode(), 1);

    const char* texts[] = {"Factory Setup &1",   "Factory Setup &2", "Factory Setup &3",
                           "&Restriction Setup", "System &Gain...",  "&Timer Acquire...",
                           "Save &File Info..."};
    for (int i = 0; i < 7; ++i) {
        EXPECT_TRUE(MenuItemVisible(kFactoryItems[i])) << kFactoryItems[i];
        EXPECT_EQ(Frame().MenuAction(kFactoryItems[i])->text().toStdString(), texts[i]);
    }
    EXPECT_TRUE(MenuItemVisible(ID_COMMAND_HISTORY));
    // Factory mode lifts the exclusion of ?COM but not that of @TMP. Leaving the mode puts ?COM
    // back on the list, as checked at the end.
    EXPECT_FALSE(dev.History().IsExcluded("?COM"));
    EXPECT_TRUE(dev.History().IsExcluded("@TMP"));
    EXPECT_EQ(Frame().ExposureBar()->RefreshCount(), exposureRefreshes + 1);
    // The exposure bar is refreshed exactly once by the mode change, the sensor bar only when the
    // device has a sensor list, so its expected increase is 1 or 0.
    EXPECT_EQ(Frame().SensorBar()->RefreshCount(),
              sensorRefreshes + (dev.HasSensorList() == 1 ? 1 : 0));

    // Cancel in the box keeps the mode; OK leaves it.
    m_boxes.Clear();
    // The answer is queued first because the box opens and closes within the key press.
    m_boxes.QueueAnswer(IDCANCEL);
    PressFactoryKey();
    ASSERT_EQ(m_boxes.Texts(), std::vector<std::string>{"Do you remove a factory setting mode?"});
    EXPECT_EQ(m_app->FactoryMode(), 1);
    m_boxes.QueueAnswer(IDOK);
    PressFactoryKey();
    EXPECT_EQ(m_app->FactoryMode(), 0);
    for (int id : kFactoryItems) EXPECT_FALSE(MenuItemVisible(id)) << id;
    EXPECT_TRUE(dev.History().IsExcluded("?COM"));
    EXPECT_EQ(m_dialogs.Shown().size(), 1u);  // no second password dialog
}

TEST_F(FrameTest, CancelledPasswordLeavesTheModeOff) {
    Start();
    m_dialogs.QueueHandler([](QDialog& d) {
        d.findChild<QPushButton*>("2")->click();
        // The reverse of AnswerPassword: Accepted is returned after a click on Cancel, and the
        // mode must still stay off.
        return int(QDialog::Accepted);
    });
    PressFactoryKey();
    EXPECT_EQ(m_app->FactoryMode(), 0);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(FrameTest, ConfiguredAccessCodeReplacesTheDefault) {
    {
        // Written before Start() so that the setting is there whenever the program reads it. The
        // inner block closes the stream, which flushes the text to disk.
        std::ofstream ini(m_folders.Prog() / "Vorn-USB.ini");
        ini << "[Factory.Mode]\r\nAccess.Code=Secret9\r\n";
    }
    Start();
    // The default code now counts as the wrong one and gives the single error box. The configured
    // code is typed without its capital, so the case of the file's value must not matter either.
    AnswerPassword({"wmt#58", "secret9"});
    PressFactoryKey();
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"Password error."});
    EXPECT_EQ(m_app->FactoryMode(), 1);
}

TEST_F(FrameTest, LineRateCameraTypesGreyFactorySetup3RestrictionAndSystemGain) {
    Start();
    AddCamera({{"model", "K20946"}});
    Connect();
    // Sets the mode directly, without the password dialog; the frame's menus are then brought in
    // line by a separate call.
    m_app->SetFactoryMode(1);
    Frame().ApplyFactoryMenus();
    struct Case {
        int type;
        bool setup3;
        bool restriction;
    } cases[] = {{0x20009, false, false},
                 {0x20006, true, false},
                 {0x20011, true, true},
                 {0x2003, false, true}};
    for (const auto& c : cases) {
        // Only the selected type changes; the connected camera stays the same. A type that is not
        // accepted ends the test, as the row would otherwise be checked against the previous type.
        ASSERT_EQ(m_app->GetDevice().CamConvert().SelectCamara(c.type), 1) << c.type;
        EXPECT_EQ(Enabled(ID_FACTORY_SETUP3), c.setup3) << std::hex << c.type;
        EXPECT_EQ(Enabled(ID_RESTRICTION_SETUP), c.restriction) << std::hex << c.type;
        EXPECT_FALSE(Enabled(ID_SYSTEM_GAIN)) << std::hex << c.type;  // no document either
        // Enabled in each row, which shows that the type greys single items and not the factory
        // menu as a whole.
        EXPECT_TRUE(Enabled(ID_FACTORY_SETUP1));
    }
}

TEST_F(FrameTest, EnablingWithoutADocumentFollowsTheConnection) {
    Start();
    // One table serves both passes. ID_FILE_NEW goes from false to true with the connection, while
    // ID_ACQUIRE stays false in both because there is still no document.
    struct Case {
        int id;
        bool offline;
        bool connected;
    } cases[] = {
        {ID_FILE_NEW, false, true},          {ID_FILE_OPEN, true, true},
        {ID_FILE_CLOSE, false, false},       {ID_FILE_SAVE_AS, false, false},
        {ID_CONNECTION, true, true},         {ID_CAMERA_SETUP, false, true},
        {ID_CAMERA_PARAM_LOAD, false, true}, {ID_CAMERA_PARAM_SAVE, false, true},
        {ID_CAMERA_COMMAND, true, true},     {ID_ACQUIRE, false, false},
        {ID_MONITOR, false, false},          {ID_STOP, false, false},
        {ID_VIEW_IMAGE, false, false},       {ID_VIEW_SPREADSHEET, false, false},
        {ID_TIMER_ACQUIRE, false, false},    {ID_SAVE_FILE_INFO, true, true},
        {ID_APP_ABOUT, true, true},          {ID_ONLINE_HELP, true, true},
        {ID_COMMAND_HISTORY, true, true},    {ID_FILE_PRINT_SETUP, true, true},
        {ID_WINDOW_TILE_HORZ, true, true},   {ID_RATE_PER_SECOND, false, false},
        {ID_VIEW_MEASURE_BAR, true, true},   {ID_VIEW_STATUS_BAR, true, true},
    };
    for (const auto& c : cases) EXPECT_EQ(Enabled(c.id), c.offline) << "offline " << c.id;
    // The monitor modes and their popup need a connection.
    Frame().UpdateCommandUI();
    QMenu* monitorModes = Frame().findChild<QMenu*>("33508");
    ASSERT_NE(monitorModes, nullptr);
    // A popup's enabled state is carried by its menuAction(), the entry that opens it.
    EXPECT_FALSE(monitorModes->menuAction()->isEnabled());
    AddCamera({{"model", "K20946"}});
    Connect();
    for (const auto& c : cases) EXPECT_EQ(Enabled(c.id), c.connected) << "connected " << c.id;
}

TEST_F(FrameTest, WhileTheCameraMonitorsOnlyTheDocumentAndViewCommandsStay) {
    Start();
    AddCamera({{"model", "K20946"}});
    Connect();
    m_app->OnFileNew();
    ASSERT_NE(m_app->CurrentDocument(), nullptr);
    // Monitoring that the document did not start: the camera is busy, no slot is acquired.
    CVornDevice& dev = m_app->GetDevice();
    auto ignore = [](int, const void*, void*) { return 1; };
    ASSERT_EQ(dev.StartSkipMonitor(2048, ignore, nullptr, 0, 0), 1);
    // Makes sure the table below is checked during monitoring; on an idle camera it would test
    // another situation.
    ASSERT_EQ(dev.GetMeasureState(), 2);
    // ID_STOP is expected to be greyed although the camera runs, since the document did not start
    // this monitoring.
    struct Case {
        int id;
        bool enabled;
    } cases[] = {
        {ID_FILE_NEW, false},          {ID_FILE_OPEN, false},   {ID_CONNECTION, false},
        {ID_CAMERA_PARAM_LOAD, false}, {ID_ONLINE_HELP, false}, {ID_ACQUIRE, false},
        {ID_MONITOR, false},           {ID_STOP, false},        {ID_SYSTEM_GAIN, false},
        {ID_FILE_CLOSE, true},         {ID_FILE_SAVE_AS, true}, {ID_CAMERA_SETUP, true},
        {ID_VIEW_SPREADSHEET, true},   {ID_APP_ABOUT, true},    {ID_TIMER_ACQUIRE, true},
    };
    for (const auto& c : cases) EXPECT_EQ(Enabled(c.id), c.enabled) << c.id;
    // New called directly keeps the document too.
    CVornAPLDoc* doc = m_app->CurrentDocument();
    // The direct call bypasses the greyed menu item, so the handler itself has to refuse. The
    // unchanged pointer shows that the document was not replaced.
    m_app->OnFileNew();
    EXPECT_EQ(m_app->CurrentDocument(), doc);
    EXPECT_EQ(dev.AbortMeasure(), 1);
}

TEST_F(FrameTest, ScanningAndMonitorModesFollowTheCameraTypeAndCarryTheirChecks) {
    Start();
    AddCamera({{"model", "K20946"}});
    Connect();
    m_app->OnFileNew();
    ASSERT_NE(m_app->CurrentDocument(), nullptr);
    struct Case {
        int type;
        int partNumber;
        bool scanning;
        bool skipping;
    } cases[] = {
        {0x2003, 0, true, false},  {0x20009, 0, true, false},  {0x2003, 1, false, false},
        {0x2002, 0, false, false}, {0x20007, 0, false, false}, {0x101, 0, false, true},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(m_app->GetDevice().CamConvert().SelectCamara(c.type), 1) << c.type;
        // Set for each row, so that the 1 of the third row does not carry over to the rows after
        // it. With type 0x2003 the flag alone decides: 0 enables the scanning modes, 1 greys them.
        m_app->SetPartNumberFlag(c.partNumber);
        EXPECT_EQ(Enabled(ID_LINE_SCANNING_MODE), c.scanning) << std::hex << c.type;
        EXPECT_EQ(Enabled(ID_AREA_SCANNING_MODE), c.scanning) << std::hex << c.type;
        EXPECT_EQ(Enabled(ID_DATA_SKIPPING_MODE), c.skipping) << std::hex << c.type;
        if (!c.skipping) {
            EXPECT_FALSE(Enabled(ID_CONTINUOUS_DATA_MODE)) << std::hex << c.type;
        }
    }
    // The last row left type 0x101 selected, where both scanning items are greyed; their check
    // marks follow the measure mode all the same, 2 for area and 1 for line.
    m_app->SetMeasureMode(2);
    m_app->SetMonitorType(1);
    EXPECT_TRUE(Checked(ID_AREA_SCANNING_MODE));
    EXPECT_FALSE(Checked(ID_LINE_SCANNING_MODE));
    EXPECT_TRUE(Checked(ID_CONTINUOUS_DATA_MODE));
    EXPECT_FALSE(Checked(ID_DATA_SKIPPING_MODE));
    m_app->SetMeasureMode(1);
    EXPECT_TRUE(Checked(ID_LINE_SCANNING_MODE));
    // The rate units: enabled with a document, the current unit checked.
    EXPECT_TRUE(Enabled(ID_RATE_PER_SECOND));
    EXPECT_TRUE(Checked(ID_RATE_PER_SECOND));
    EXPECT_FALSE(Checked(ID_RATE_MICROSECONDS));
}

TEST_F(FrameTest, BarItemsShowHideAndCarryTheirCheckMarks) {
    Start();
    EXPECT_TRUE(Checked(ID_VIEW_MEASURE_BAR));
    EXPECT_FALSE(Checked(ID_VIEW_CONSOLE));
    EXPECT_TRUE(Frame().ExecuteCommand(ID_VIEW_MEASURE_BAR));
    EXPECT_FALSE(Checked(ID_VIEW_MEASURE_BAR));
    // isHidden() tells whether the bar itself was hidden, whatever the visibility of its parents.
    EXPECT_TRUE(Frame().findChild<QWidget*>("179")->isHidden());
    EXPECT_TRUE(Frame().ExecuteCommand(ID_VIEW_CONSOLE));
    EXPECT_TRUE(Checked(ID_VIEW_CONSOLE));
    EXPECT_TRUE(Frame().ExecuteCommand(ID_VIEW_STATUS_BAR));
    EXPECT_FALSE(Checked(ID_VIEW_STATUS_BAR));
}

TEST_F(FrameTest, TilePlacesTheActiveChildFirstAtFullWidth) {
    Start();
    QMdiArea* mdi = Frame().MdiClient();
    Frame().OnTile();  // no children: nothing happens
    EXPECT_TRUE(mdi->subWindowList().isEmpty());

    auto add = [&](const char* name) {
        // The MDI area takes over the widget and its subwindow, so nothing is deleted here. The
        // subwindow is returned because tiling sets its geometry, not the inner widget's.
        auto* w = new QWidget;
        w->setObjectName(name);
        QMdiSubWindow* child = mdi->addSubWindow(w);
        child->show();
        return child;
    };
    QMdiSubWindow* a = add("a");
    Frame().OnTile();
    const QSize client = mdi->viewport()->size();
    EXPECT_EQ(a->geometry(), QRect(0, 0, client.width(), client.height()));

    QMdiSubWindow* b = add("b");
    QMdiSubWindow* c = add("c");
    mdi->setActiveSubWindow(b);  // activation history: a, c, b
    // Tile has to restore a maximized child before placing it. b is activated again afterwards
    // because showing c can take the activation.
    c->showMaximized();
    mdi->setActiveSubWindow(b);
    Frame().OnTile();
    // Whole-number division: a client height of 500 gives strips of 166 starting at 0, 166 and
    // 332, with 2 pixels left at the bottom. The active b comes first, then a and c in their
    // history order.
    const int h = client.height() / 3;
    EXPECT_FALSE(c->isMaximized());
    EXPECT_EQ(b->geometry(), QRect(0, 0, client.width(), h));
    EXPECT_EQ(a->geometry(), QRect(0, h, client.width(), h));
    EXPECT_EQ(c->geometry(), QRect(0, 2 * h, client.width(), h));
}

TEST_F(FrameTest, PrintSetupRunsThePageSetupDialog) {
    Start();
    EXPECT_TRUE(Frame().ExecuteCommand(ID_FILE_PRINT_SETUP));
    EXPECT_EQ(m_dialogs.Shown(), std::vector<std::string>{"57606"});
}

TEST_F(FrameTest, FirstPlacementCoversTheScreenFromThreeToNinetySevenPercent) {
    Start();
    const QRect desk = QGuiApplication::primaryScreen()->availableGeometry();
    const int w = desk.width();
    const int h = desk.height();
    // QRect built from two points includes both corners, hence the -1. On a 1920 by 1080 area at
    // the origin the corners are (57, 21) and (1861, 1035), a size of 1805 by 1015. Vertically the
    // percentages are 2 and 96.
    const QRect expected(QPoint(desk.left() + 3 * w / 100, desk.top() + 2 * h / 100),
                         QPoint(desk.left() + 97 * w / 100 - 1, desk.top() + 96 * h / 100 - 1));
    EXPECT_EQ(Frame().geometry(), expected);
    EXPECT_FALSE(Frame().isMaximized());
}

TEST_F(FrameTest, AcceleratorsRunTheirCommandsWhenEnabled) {
    Start();
    QTest::keyClick(&Frame(), Qt::Key_N, Qt::ControlModifier);  // offline: New is disabled
    EXPECT_EQ(m_app->CurrentDocument(), nullptr);
    AddCamera({{"model", "K20946"}});
    Connect();
    Frame().UpdateCommandUI();
    // Qt does not fire the shortcut of a disabled action, so the command states are updated after
    // connecting and before this key.
    QTest::keyClick(&Frame(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_NE(m_app->CurrentDocument(), nullptr);
    // F6 and Shift+F6 have nothing to move between.
    QTest::keyClick(&Frame(), Qt::Key_F6);
    EXPECT_TRUE(Frame().ExecuteCommand(ID_PREV_PANE));
}

}  // namespace
