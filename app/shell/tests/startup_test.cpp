// Start-up through the program's entry on the offscreen platform: the window, its menus, panes,
// toolbars and bars; no document from the command line; the missing-library box after the
// window exists.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include <memory>
#include <string>
#include <vector>

#include "DialogSupport.h"
#include "MainFrame.h"
#include "MessageService.h"
#include "VornAPLApp.h"
#include "VornMain.h"
#include "camsim/camsim.h"
#include "test_application.h"
#include "test_support.h"

namespace {

// Ids of a menu's visible entries in order: 0 a separator, -1 a popup.
std::vector<int> VisibleIds(const QMenu* menu) {
    std::vector<int> ids;
    for (QAction* a : menu->actions()) {
        if (!a->isVisible()) continue;
        // The order of the tests matters: an action without data answers 0 from toInt(), so
        // separators are settled first and a popup gets its -1 before its data is read.
        ids.push_back(a->isSeparator() ? 0 : a->menu() != nullptr ? -1 : a->data().toInt());
    }
    return ids;
}

// Ids of a toolbar's actions in order, 0 for a separator. Unlike VisibleIds it keeps hidden
// actions and gives a popup no mark of its own.
std::vector<int> ToolIds(const QToolBar* bar) {
    std::vector<int> ids;
    for (QAction* a : bar->actions()) ids.push_back(a->isSeparator() ? 0 : a->data().toInt());
    return ids;
}

// The first button with this id, or nullptr. Separators are passed over because their missing data
// would read as id 0.
QAction* ToolAction(const QToolBar* bar, int id) {
    for (QAction* a : bar->actions())
        if (!a->isSeparator() && a->data().toInt() == id) return a;
    return nullptr;
}

// Keeps a simulator attached for the whole test and drives the program through VornMain. The frame
// and application are reached from the hooks.run callback, so the checks on them stand inside it,
// and its return value is compared with what Run gives back.
class StartupTest : public ::testing::Test {
protected:
    StartupTest() {
        m_sim.Attach();  // no cameras
    }
    ~StartupTest() override { m_sim.Detach(); }
    // Calls VornMain with a C-style argument vector. `args` is taken by value so that the strings
    // are writable and outlive the call; the vector must not change once the pointers into it are
    // taken.
    int Run(std::vector<std::string> args, const tagVORN_MAIN_HOOKS& hooks) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        // argv[argc] is null, as for main, and is not counted: {"Vorn-USB", file} gives argc 2 and
        // three pointers.
        argv.push_back(nullptr);
        return VornMain(static_cast<int>(args.size()), argv.data(), hooks);
    }
    camsim::Simulator m_sim;
};

TEST_F(StartupTest, WindowShowsMenusPanesToolbarsAndBars) {
    CTempFolders folders("startup", true);
    CTestMessageService boxes;
    CScopedMessageService useBoxes(&boxes);
    tagVORN_MAIN_HOOKS hooks;
    hooks.run = [&](CVornAPLApp& app) {
        CMainFrame& frame = *app.MainFrame();
        EXPECT_TRUE(frame.isVisible());
        EXPECT_EQ(frame.windowTitle(), "Vorn-USB");
        // Runs the update handlers by hand, since no menu is opened here; the greyed states
        // checked below are read after it.
        frame.UpdateCommandUI();

        // The frame menu.
        std::vector<std::string> titles;
        std::vector<QMenu*> popups;
        for (QAction* a : frame.menuBar()->actions()) {
            titles.push_back(a->text().toStdString());
            popups.push_back(a->menu());
        }
        EXPECT_EQ(titles,
                  (std::vector<std::string>{"&File", "&Setup", "&Measure", "&View", "&Help"}));
        // The indexing below needs five popups. An ASSERT cannot stand here, because its plain
        // return does not compile in a lambda that returns int; the 1 makes the check on Run's
        // result fail instead.
        if (popups.size() != 5) return 1;
        EXPECT_EQ(VisibleIds(popups[0]),
                  (std::vector<int>{32890, 32891, 57606, 0, 57616, 0, 57665}));
        EXPECT_EQ(VisibleIds(popups[1]),
                  (std::vector<int>{32808, 32809, 0, 32946, 32947, 0, 32810, 0, 32929, 32930, -1}));
        EXPECT_EQ(VisibleIds(popups[2]), (std::vector<int>{32815, 32814, 32816}));
        EXPECT_EQ(VisibleIds(popups[3]), (std::vector<int>{32895, 32896, 59393, 0, 32897, 32922,
                                                           32865, 32862, 32927, 32972, 32924}));
        EXPECT_EQ(VisibleIds(popups[4]), (std::vector<int>{57664, 32822}));
        QAction* newItem = frame.MenuAction(32890);
        EXPECT_EQ(newItem->text(), "&New\tCtrl+N");
        EXPECT_FALSE(newItem->isEnabled());  // offline
        QAction* recent = frame.MenuAction(57616);
        EXPECT_EQ(recent->text(), "Recent File");
        EXPECT_FALSE(recent->isEnabled());

        // Sixteen panes: id, width, text without tabs, alignment, greyed.
        struct Pane {
            // `id` is the label's object name. `width` is in template units, converted by
            // TemplateX before comparing; -1 leaves the width unchecked.
            const char* id;
            int width;
            const char* text;
            Qt::Alignment align;
            bool enabled;
        };
        // A row's position is the pane's index: row 14, "59231", is the pane that GetPaneText(14)
        // reads further down. A row added or removed also changes the loop's bound of 16.
        const Pane panes[] = {
            {"0", -1, "Ready", Qt::AlignLeft, true},
            {"59199", 40, "", Qt::AlignLeft, false},
            {"59200", 30, "TMP =", Qt::AlignLeft, true},
            {"59213", 15, "X", Qt::AlignLeft, false},
            {"59201", 65, "C:+00.000deg.C", Qt::AlignLeft, true},
            {"59202", 65, "H:+00.000deg.C", Qt::AlignLeft, true},
            {"59203", 65, "A:+00.000deg.C", Qt::AlignLeft, true},
            {"59257", 45, "0", Qt::AlignLeft, true},
            {"59258", 45, "0", Qt::AlignLeft, true},
            {"59240", 30, "FPV =", Qt::AlignLeft, true},
            {"59241", 80, "0.000 KHz", Qt::AlignRight, true},
            {"59250", 30, "FPH =", Qt::AlignLeft, true},
            {"59251", 80, "0.000 KHz", Qt::AlignRight, true},
            {"59230", 30, "Rate =", Qt::AlignLeft, true},
            {"59231", 70, "0.00fps", Qt::AlignRight, true},
            {"59256", 3, "L", Qt::AlignLeft, false},
        };
        EXPECT_EQ(frame.statusBar()->objectName(), "59393");
        for (int i = 0; i < 16; ++i) {
            QLabel* label = frame.Pane(i);
            if (label == nullptr) return 1;
            EXPECT_EQ(label->objectName(), panes[i].id);
            // A pane is as wide as its text with its frame, and an icon pane as its icon.
            if (panes[i].width >= 0) {
                // Only a lower bound, since the font in use may need more room than the template
                // width gives.
                EXPECT_GE(label->width(), TemplateX(panes[i].width)) << i;
                const QFontMetrics metrics(label->font());
                // The frame is drawn on both the left and right side, hence twice its width.
                EXPECT_GE(label->width(),
                          metrics.horizontalAdvance(QString::fromUtf8(panes[i].text)) +
                              2 * label->frameWidth())
                    << i;
            }
            EXPECT_EQ(label->text(), panes[i].text) << i;
            // The mask drops the vertical flags, which the table does not list.
            EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, panes[i].align) << i;
            EXPECT_EQ(label->isEnabled(), panes[i].enabled) << i;
        }
        // The pane's text keeps its leading tabs while the label shows the rest: two tabs align
        // right, as in row 14, and one tab centres, as "\tmiddle" does next.
        EXPECT_EQ(frame.GetPaneText(14), "\t\t0.00fps");
        frame.SetPaneText(0, "\tmiddle");
        EXPECT_EQ(frame.Pane(0)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        EXPECT_EQ(frame.Pane(0)->text(), "middle");

        // Toolbars in order.
        EXPECT_EQ(frame.StandardToolBar()->objectName(), "128");
        EXPECT_EQ(ToolIds(frame.StandardToolBar()),
                  (std::vector<int>{32890, 32891, 32893, 32894, 57607, 0, 32808, 32809, 32810}));
        EXPECT_EQ(frame.MeasureToolBar()->objectName(), "188");
        EXPECT_EQ(ToolIds(frame.MeasureToolBar()),
                  (std::vector<int>{32815, 32814, 32816, 0, 32881, 32885, 32883, 32932, 32933, 0,
                                    32884}));

        // Pictures on the buttons, the words as tooltip and fly-by help; the words are not
        // drawn, so both bars fit beside each other.
        for (QToolBar* bar : {frame.StandardToolBar(), frame.MeasureToolBar()}) {
            EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
            for (QAction* a : bar->actions()) {
                if (a->isSeparator()) continue;
                SCOPED_TRACE(a->data().toInt());
                // Keeps what stands before the tab and drops the mnemonic mark: "&New\tCtrl+N"
                // becomes "New".
                const QString words = a->text().section('\t', 0, 0).remove('&');
                EXPECT_EQ(a->toolTip(), words);
                EXPECT_EQ(a->statusTip(), words);
                EXPECT_FALSE(a->icon().isNull());
                // Something is drawn: not a transparent square.
                const QImage picture = a->icon().pixmap(24, 24).toImage();
                // Counts the pixels with any alpha at all. An icon can be non-null and still
                // blank, so more than 144 (a quarter of 24 x 24) must be drawn.
                int opaque = 0;
                for (int y = 0; y < picture.height(); ++y)
                    for (int x = 0; x < picture.width(); ++x)
                        opaque += qAlpha(picture.pixel(x, y)) > 0;
                EXPECT_GT(opaque, 24 * 24 / 4);
            }
        }
        EXPECT_LE(frame.StandardToolBar()->sizeHint().width() +
                      frame.MeasureToolBar()->sizeHint().width(),
                  1024);
        EXPECT_FALSE(frame.windowIcon().isNull());
        // Hovering a button shows its words in the message pane.
        QAction* acquire = ToolAction(frame.MeasureToolBar(), 32815);
        EXPECT_NE(acquire, nullptr);
        if (acquire == nullptr) return 1;
        // Sends the frame the status tip event that hovering would, so no mouse has to be moved.
        // It replaces the "middle" set in pane 0 above.
        acquire->showStatusText(&frame);
        EXPECT_EQ(frame.GetPaneText(0), "Acquire");

        // Seven bars in creation order, the console hidden.
        std::vector<std::string> docks;
        // Children are listed in the order they were added to the frame, which is what makes the
        // creation order visible; docks nested deeper are left out.
        for (QDockWidget* d : frame.findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly))
            docks.push_back(d->objectName().toStdString());
        EXPECT_EQ(docks,
                  (std::vector<std::string>{"138", "199", "103", "179", "102", "205", "255"}));
        // isHidden() tells that the dock itself is hidden; isVisible() would also be false if
        // merely its parent were not shown.
        EXPECT_TRUE(frame.findChild<QDockWidget*>("138")->isHidden());
        EXPECT_TRUE(frame.findChild<QDockWidget*>("179")->isVisible());
        EXPECT_TRUE(boxes.Texts().empty());
        // Differs from the 1 of the early returns and from a plain 0, so Run giving 7 shows that
        // the callback ran to its end and that its result came through VornMain.
        return 7;
    };
    EXPECT_EQ(Run({"Vorn-USB"}, hooks), 7);
}

TEST_F(StartupTest, FileOnTheCommandLineOpensNothing) {
    CTempFolders folders("startup", true);
    CTestMessageService boxes;
    CScopedMessageService useBoxes(&boxes);
    tagVORN_MAIN_HOOKS hooks;
    hooks.run = [&](CVornAPLApp& app) {
        EXPECT_EQ(app.CurrentDocument(), nullptr);
        EXPECT_TRUE(app.MainFrame()->MdiClient()->subWindowList().isEmpty());
        return 0;
    };
    const std::string file = (folders.Base() / "data.bin").string();
    EXPECT_EQ(Run({"Vorn-USB", file}, hooks), 0);
    // Checked after Run, so a box raised before or after the callback counts too.
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(StartupTest, MissingCommandLibraryIsReportedOnceTheWindowExists) {
    // The box is asked for before the program has made its application object.
    if (RerunWithoutApplication()) return;
    CTempFolders folders("startup", false);     // no command library beside the program
    CScopedLibraryAbsent absent("VornUSBCmd");  // nor one the loader could find elsewhere
    CTestMessageService boxes;
    // Written by the recorder through a pointer, because a local class cannot use the function's
    // local variables directly.
    bool windowAtBox = false;
    // Notes whether the main window is up at the moment of the box, then passes the call on to the
    // test service, which keeps the text and gives the answer.
    struct Recorder : IMessageService {
        CTestMessageService* inner;
        bool* windowAtBox;
        int MessageBox(const std::string& text, const std::string& caption,
                       unsigned int type) override {
            *windowAtBox = TheApp() != nullptr && TheApp()->MainFrame() != nullptr &&
                           TheApp()->MainFrame()->isVisible();
            return inner->MessageBox(text, caption, type);
        }
    } recorder;
    recorder.inner = &boxes;
    recorder.windowAtBox = &windowAtBox;
    tagVORN_MAIN_HOOKS hooks;
    // Until the QApplication exists the box waits; the test answers it from then on.
    hooks.afterQApplication = [&] { SetMessageService(&recorder); };
    hooks.run = [&](CVornAPLApp&) { return 0; };
    EXPECT_EQ(Run({"Vorn-USB"}, hooks), 0);
    // The recorder is a local object, so it is taken out of service before it goes out of scope.
    SetMessageService(nullptr);
    // Comparing the whole list also proves that the box came exactly once, so windowAtBox speaks
    // of that one box.
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Error: Not found DLL File.[VornUSBCmd]"});
    EXPECT_TRUE(windowAtBox);
}

}  // namespace
