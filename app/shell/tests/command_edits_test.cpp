// Every command of the menus and toolbars with a refused text left open in a bar field (typed,
// no Enter), through the main window, offscreen, against the simulator. A command that reads
// settings shows the field's range message and runs not at all: nothing reaches the camera and
// nothing opens. Every other command runs on the first click: Stop stops a running Monitor, the
// windows' commands show, hide, arrange or close, and quitting quits with the field's
// confirmed value kept.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolBar>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "CustomCmdDialog.h"
#include "Graph2D.h"
#include "Graph3D.h"
#include "GraphWnd2D.h"
#include "Meas2DGraphView.h"
#include "MenuData.h"
#include "MeasureCtlDocWin.h"
#include "ProfileIO.h"
#include "SpinEdit.h"
#include "SpreadSheetGrid.h"
#include "SpreadSheetView.h"
#include "WaterfallView.h"
#include "StringTable.h"
#include "event_wait.h"
#include "shell_fixture.h"

namespace {

const char* const kRangePrefix = "an input range is from ";

// The command ids of a menu resource in menu order (popups walked, separators and the recent
// files left out); only the popups at the positions given, when some are.
void CollectIds(const tagMENU_ITEM_INFO& item, std::vector<int>& ids) {
    if (item.isPopup) {
        for (const tagMENU_ITEM_INFO& child : item.items) CollectIds(child, ids);
    } else if (item.id != 0 && item.id != ID_FILE_MRU_FILE1) {
        ids.push_back(item.id);
    }
}
std::vector<int> MenuIds(int menuId, const std::set<int>& popups = {}) {
    std::vector<int> ids;
    const MenuResource& menu = *FindMenuResource(menuId);
    for (std::size_t i = 0; i < menu.size(); ++i)
        if (popups.empty() || popups.count(static_cast<int>(i)) != 0) CollectIds(menu[i], ids);
    return ids;
}

// Commands of which one item of a group is ticked: each runs while another is ticked.
const std::vector<std::vector<int>> kRadioGroups = {
    {ID_ZOOM_25, ID_ZOOM_50, ID_ZOOM_100, ID_ZOOM_200, ID_ZOOM_400, ID_ZOOM_AUTO},
    {ID_ROTATE_NONE, ID_ROTATE_90, ID_ROTATE_180, ID_ROTATE_270},
    {ID_FLIP_NONE, ID_FLIP_VERTICAL, ID_FLIP_HORIZONTAL},
    {ID_IMAGE_BW, ID_IMAGE_RGB},
    {ID_SHEET_DEC, ID_SHEET_HEX},
    {ID_SHEET_IMAGE_DATA, ID_SHEET_X_PROFILE, ID_SHEET_Y_PROFILE},
};

class CommandEditsTest : public ShellTest {
protected:
    // K20946 in factory mode, connected through the menu, one line acquired; every dialog that
    // opens is noted and cancelled, the file dialog cancelled.
    void StartK20946() {
        StartK20946WithALine();
        if (HasFatalFailure()) return;
        m_dialogs.SetHandler([](QDialog&) { return int(QDialog::Rejected); });
        Frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    }

    CSpinEdit* CursorX() {
        return Frame().MeasureBar()->findChild<CSpinEdit*>(QString::number(IDC_MEAS_CURSOR_X));
    }

    // Cursor X gives up what was typed into it.
    void CloseTyping() {
        if (CursorX()->IsEditOpen()) CursorX()->DiscardInput();
    }

    // Cursor X holds the refused text "--5", typed and left open, with the focus.
    void LeaveRefusedTextOpen() {
        CSpinEdit* spin = CursorX();
        ASSERT_NE(spin, nullptr);
        CloseTyping();
        Frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
        spin->setFocus();
        QTest::mouseClick(spin, Qt::LeftButton, {}, spin->TextRect().center());
        ASSERT_TRUE(spin->IsEditOpen());
        QTest::keyClicks(spin->GetEdit(), "--5");
        ASSERT_TRUE(spin->IsEditOpen());
    }

    std::vector<std::string> RangeMessages() const {
        std::vector<std::string> out;
        for (const std::string& text : m_boxes.Texts())
            if (text.rfind(kRangePrefix, 0) == 0) out.push_back(text);
        return out;
    }

    // Clicks the command's toolbar button when it has one, else its menu item.
    void Click(int id) {
        bool found = false;
        ClickToolbarButton(id, &found);
        if (!found && !HasFatalFailure()) Trigger(id);
    }

    // What the windows' commands change, taken before and after one runs.
    struct Shown {
        std::size_t dialogs = 0;
        std::size_t fileRequests = 0;
        std::map<int, int> checks;  // every menu command's tick
        std::map<std::string, bool> bars;
        QMdiSubWindow* active = nullptr;
        int windows = 0;
    };
    Shown Take() {
        Shown s;
        s.dialogs = m_dialogs.Shown().size();
        s.fileRequests = m_files.Requests().size();
        for (int menuId : MenuResourceIds())
            for (int id : MenuIds(menuId)) s.checks[id] = Frame().CommandState(id).m_checked;
        for (QWidget* bar : Frame().findChildren<QWidget*>())
            if (!bar->windowTitle().isEmpty() && bar->parentWidget() == &Frame())
                s.bars[bar->objectName().toStdString()] = bar->isHidden();
        s.active = Frame().MdiClient()->activeSubWindow();
        s.windows = static_cast<int>(Frame().MdiClient()->subWindowList().size());
        return s;
    }

    // Runs `id` with the refused text left open and checks the outcome by its kind.
    void RunWithRefusedText(int id) {
        SCOPED_TRACE("command " + std::to_string(id));
        Frame().UpdateCommandUI();
        if (!Frame().CommandState(id).m_enabled) return;
        m_ran.insert(id);
        // A ticked item of a group runs while another is ticked.
        for (const std::vector<int>& group : kRadioGroups) {
            if (std::find(group.begin(), group.end(), id) == group.end()) continue;
            if (Checked(id)) Trigger(id == group.front() ? group.back() : group.front());
        }
        // Tile: the windows overlap first.
        if (id == ID_WINDOW_TILE_HORZ)
            for (QMdiSubWindow* w : Frame().MdiClient()->subWindowList()) {
                w->showNormal();
                w->setGeometry(0, 0, 200, 150);
            }
        // Adjust: the graph's ranges set apart from its data first; Select All: one cell.
        QWidget* view = Frame().MdiClient()->activeSubWindow()->widget();
        if (id == ID_GRAPH_ADJUST) SetRangesApart(view);
        if (id == ID_SELECT_ALL) {
            auto* sheet = dynamic_cast<CSpreadSheetView*>(view);
            ASSERT_NE(sheet, nullptr);
            sheet->GetGrid()->SelectBlock(QRect(0, 0, 1, 1));
        }
        LeaveRefusedTextOpen();
        if (HasFatalFailure()) return;
        m_sim->ClearLog();
        m_boxes.Clear();
        const Shown before = Take();
        Click(id);
        if (HasFatalFailure()) return;
        const Shown after = Take();
        if (CommandReadsSettings(id)) {
            EXPECT_EQ(RangeMessages().size(), 1u) << testing::PrintToString(m_boxes.Texts());
            EXPECT_EQ(m_boxes.Texts().size(), 1u) << testing::PrintToString(m_boxes.Texts());
            EXPECT_EQ(Sent(), std::vector<std::string>{});
            EXPECT_EQ(after.dialogs, before.dialogs) << "a dialog opened";
            EXPECT_EQ(after.fileRequests, before.fileRequests) << "the file dialog opened";
            EXPECT_EQ(after.windows, before.windows);
            EXPECT_FALSE(CursorX()->IsEditOpen());
            EXPECT_EQ(QApplication::focusWidget(), CursorX());
            return;
        }
        ExpectRan(id, before, after);
    }

    // The command ran: what it shows, hides, arranges or ticks changed as it says.
    void ExpectRan(int id, const Shown& before, const Shown& after) {
        const auto viewKind = [](QMdiSubWindow* w) {
            return w != nullptr ? w->widget()->objectName().toStdString() : std::string();
        };
        switch (id) {
            case ID_FILE_OPEN:
                EXPECT_EQ(after.fileRequests, before.fileRequests + 1);
                return;
            case ID_FILE_PRINT_SETUP:
            case ID_APP_ABOUT:
            case ID_COMMAND_HISTORY:
            case ID_HISTOGRAM:
                EXPECT_EQ(after.dialogs, before.dialogs + 1);
                EXPECT_EQ(RangeMessages(), std::vector<std::string>{});
                return;
            case ID_ONLINE_HELP:
                ASSERT_FALSE(m_boxes.Texts().empty());
                EXPECT_EQ(m_boxes.Texts().front(), vornres::LoadString(30014));  // no manual found
                return;
            case ID_CAMERA_COMMAND:
                EXPECT_TRUE(Frame().ConsoleBar()->isAncestorOf(QApplication::focusWidget()));
                return;
            case ID_VIEW_IMAGE:
            case ID_VIEW_SINGLE_LINE:
            case ID_VIEW_MULTI_LINE:
            case ID_VIEW_MULTI_X:
            case ID_VIEW_MULTI_Y:
            case ID_VIEW_SPREADSHEET: {
                const std::map<int, int> views = {{ID_VIEW_IMAGE, VIEWID_IMAGE},
                                                  {ID_VIEW_SINGLE_LINE, VIEWID_SINGLE_LINE},
                                                  {ID_VIEW_MULTI_LINE, VIEWID_MULTI_LINE},
                                                  {ID_VIEW_MULTI_X, VIEWID_MULTI_X},
                                                  {ID_VIEW_MULTI_Y, VIEWID_MULTI_Y},
                                                  {ID_VIEW_SPREADSHEET, VIEWID_SPREADSHEET}};
                QMdiSubWindow* frame = Doc()->FindViewFrame(views.at(id));
                ASSERT_NE(frame, nullptr);
                EXPECT_EQ(after.active, frame) << viewKind(after.active);
                return;
            }
            case ID_GRAPH_ADJUST:
                EXPECT_FALSE(RangesApart(Frame().MdiClient()->activeSubWindow()->widget()));
                return;
            case ID_SELECT_ALL: {
                auto* sheet = dynamic_cast<CSpreadSheetView*>(
                    Frame().MdiClient()->activeSubWindow()->widget());
                ASSERT_NE(sheet, nullptr);
                EXPECT_GT(sheet->GetGrid()->GetSelectedBlock().width(), 1);
                return;
            }
            case ID_WINDOW_TILE_HORZ: {
                const QList<QMdiSubWindow*> windows = Frame().MdiClient()->subWindowList();
                for (QMdiSubWindow* a : windows)
                    for (QMdiSubWindow* b : windows)
                        if (a != b) {
                            EXPECT_FALSE(a->geometry().intersects(b->geometry()));
                        }
                return;
            }
            default:
                break;
        }
        if (Frame().CommandState(id).m_checkSet || before.checks.at(id) != after.checks.at(id)) {
            // A tick: a bar shown or hidden, a view's setting switched.
            EXPECT_NE(after.checks.at(id), before.checks.at(id));
            // A bar hidden is shown again for the commands after it.
            if (before.bars != after.bars) Trigger(id);
            return;
        }
        ADD_FAILURE() << "no check for the command";
    }

    // The range of a profile graph's X axis set apart from its data, and whether it is.
    static void SetRangesApart(QWidget* view) {
        if (auto* single = dynamic_cast<CMeas2DGraphView*>(view)) {
            CGraph2D* graph = single->GetGraphWnd()->GetGraph();
            graph->SetAutoScale(0, 0);
            graph->SetRange(0, -500.0, -400.0);
        } else if (auto* lines = dynamic_cast<CWaterfallView*>(view)) {
            lines->GetGraph()->SetAutoScale(0, 0);
            lines->GetGraph()->SetDisplayRange(0, -500.0, -400.0);
        } else {
            ADD_FAILURE() << "no profile graph";
        }
    }
    static bool RangesApart(QWidget* view) {
        double lo = 0.0, hi = 0.0;
        if (auto* single = dynamic_cast<CMeas2DGraphView*>(view))
            single->GetGraphWnd()->GetGraph()->GetRange(0, &lo, &hi);
        else if (auto* lines = dynamic_cast<CWaterfallView*>(view))
            lines->GetGraph()->GetDisplayRange(0, &lo, &hi);
        return lo == -500.0 && hi == -400.0;
    }

    std::set<int> m_ran;  // the commands run
};

// Each window kind's menu with its own popup, the toolbars' buttons among them: the refused text
// keeps every command that reads settings from running, and no other one.
TEST_F(CommandEditsTest, ARefusedTextStopsTheCommandsThatReadSettingsAndNoOther) {
    StartK20946();
    ASSERT_FALSE(HasFatalFailure());
    struct Kind {
        int menuId;
        int viewCommand;
        int mode;  // 1 line, 2 area
    };
    bool commonDone = false;
    std::set<int> tried;
    for (const Kind& kind :
         {Kind{IDR_SINGLE_LINE_TYPE, ID_VIEW_SINGLE_LINE, 1},
          Kind{IDR_MULTI_LINE_TYPE, ID_VIEW_MULTI_LINE, 1},
          Kind{IDR_SPREADSHEET_TYPE, ID_VIEW_SPREADSHEET, 1},
          Kind{IDR_SPREADSHEET_TYPE, ID_VIEW_SPREADSHEET, 2},
          Kind{IDR_IMAGE_TYPE, ID_VIEW_IMAGE, 2}, Kind{IDR_MULTI_X_TYPE, ID_VIEW_MULTI_X, 2},
          Kind{IDR_MULTI_Y_TYPE, ID_VIEW_MULTI_Y, 2}}) {
        SCOPED_TRACE("menu " + std::to_string(kind.menuId));
        if (kind.mode != m_app->MeasureMode()) {
            Trigger(kind.mode == 2 ? ID_AREA_SCANNING_MODE : ID_LINE_SCANNING_MODE);
            ASSERT_EQ(m_app->MeasureMode(), kind.mode);
            Trigger(ID_ACQUIRE);
            ASSERT_TRUE(WaitIdle());
        }
        Trigger(kind.viewCommand);
        ASSERT_EQ(Frame().ActiveMenu(), kind.menuId);
        // The File, Setup, Measure, Window and Help popups once; each view's own popup and the
        // View menu (its view kinds by the scanning mode) in each.
        std::vector<int> ids =
            MenuIds(kind.menuId, commonDone ? std::set<int>{3, 4} : std::set<int>{});
        commonDone = true;
        for (int id : ids) {
            // Stop, Close and Exit have tests of their own.
            if (id == ID_STOP || id == ID_FILE_CLOSE || id == ID_APP_EXIT) continue;
            // Every command is known to the table that decides.
            EXPECT_NE(FindCommandInfo(id), nullptr) << id;
            tried.insert(id);
            RunWithRefusedText(id);
            if (HasFatalFailure()) return;
            CloseTyping();
            ASSERT_TRUE(WaitIdle());
            if (Frame().ActiveMenu() != kind.menuId) Trigger(kind.viewCommand);
        }
    }
    // Only the commands that this camera does not allow stayed greyed throughout.
    std::set<int> neverRan;
    for (int id : tried)
        if (m_ran.count(id) == 0) neverRan.insert(id);
    EXPECT_EQ(neverRan,
              (std::set<int>{ID_FACTORY_SETUP3, ID_DATA_SKIPPING_MODE, ID_CONTINUOUS_DATA_MODE}));
    for (int toolbarId : {IDR_MAINFRAME, IDR_MEASURE_TOOLBAR})
        for (int id : ToolbarButtons(toolbarId))
            if (id != 0) {
                EXPECT_NE(FindCommandInfo(id), nullptr) << id;
            }
}

// Stop with a refused text left open stops a running Monitor at the first click, from the
// toolbar and from the menu: the camera receives the stop, and no more frames are asked for.
TEST_F(CommandEditsTest, StopStopsARunningMonitorWhateverAFieldHolds) {
    StartK20946();
    ASSERT_FALSE(HasFatalFailure());
    for (bool toolbar : {true, false}) {
        SCOPED_TRACE(toolbar ? "toolbar" : "menu");
        CloseTyping();
        Trigger(ID_MONITOR);
        ASSERT_TRUE(PumpEventsUntil([&] { return m_app->GetDevice().GetMeasureState() == 2; }));
        LeaveRefusedTextOpen();
        ASSERT_FALSE(HasFatalFailure());
        m_sim->ClearLog();
        m_boxes.Clear();
        if (toolbar) Click(ID_STOP);
        else Trigger(ID_STOP);
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
        const std::vector<std::string> log = Sent();
        bool stopped = false;
        for (const std::string& line : log)
            if (line.find(" IMG_STOP") != std::string::npos) stopped = true;
        EXPECT_TRUE(stopped) << testing::PrintToString(log);
        // Monitoring has ended: nothing more is asked of the camera.
        m_sim->ClearLog();
        for (int i = 0; i < 20; ++i) {
            Pump();
            QTest::qWait(10);
        }
        EXPECT_EQ(Sent(), std::vector<std::string>{});
        EXPECT_TRUE(CursorX()->IsEditOpen());
    }
}

// File > Exit and the window's close button quit with a refused text left open: no message,
// and what the field confirmed before is what stays.
class QuitWithRefusedTextTest : public CommandEditsTest,
                                public ::testing::WithParamInterface<bool> {};

TEST_P(QuitWithRefusedTextTest, Quits) {
    StartK20946();
    ASSERT_FALSE(HasFatalFailure());
    const double confirmed = CursorX()->GetValue();
    LeaveRefusedTextOpen();
    ASSERT_FALSE(HasFatalFailure());
    m_boxes.Clear();
    m_boxes.SetAnswer(IDYES);  // the quit's question
    if (GetParam()) Trigger(ID_APP_EXIT);
    else Frame().close();
    Pump();
    EXPECT_FALSE(Frame().isVisible());
    EXPECT_EQ(RangeMessages(), std::vector<std::string>{});
    EXPECT_EQ(CursorX()->GetValue(), confirmed);
}

INSTANTIATE_TEST_SUITE_P(ExitItemAndCloseButton, QuitWithRefusedTextTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("FileExit")
                                               : std::string("WindowClosed");
                         });

}  // namespace
