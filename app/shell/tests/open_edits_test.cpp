// Values typed into the control bars and left open (no Enter) are taken before every action
// that reads the settings, through the main window, offscreen, against the simulator: a valid
// text reaches the camera (or the acquisition) before the action's first step, a refused one
// ends the action with its range message and nothing sent, and every bar is usable afterwards.
// Dialogs kept between openings start each opening clean after a refusal and a cancel.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolBar>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ExposurOptDocWin.h"
#include "FileSettingDlg.h"
#include "MeasureCtlDocWin.h"
#include "SpinEdit.h"
#include "SystemGainDlg.h"
#include "TimeAcqrDlg.h"
#include "event_wait.h"
#include "shell_fixture.h"

namespace {

const char* const kRangeMessagePrefix = "an input range is from ";

// A bar field the user types into.
struct FieldCase {
    const char* name;
    bool exposureBar;  // else the Measurement Control bar
    int id;
    // A valid text other than the field's value (from the value), and a refused text.
    std::function<std::string(double value)> valid;
    const char* refused;
};

// How the user starts an action; `opened` is set by what the action opens (a dialog, the file
// dialog), so the test can see what had reached the camera by then.
enum class Way {
    ToolbarAcquire,
    MenuAcquire,
    ToolbarMonitor,
    TimerAcquire,
    CameraSetup,
    SystemGain,
    SaveAsKey,
    DarkSet
};

struct ActionCase {
    const char* name;
    Way start;
};

class OpenEditsTest : public ShellTest {
protected:
    // K20946 in factory mode (System Gain is a factory item), connected through the menu, with
    // one acquired line in the document, the window active.
    void StartK20946() {
        StartK20946WithALine();
        if (HasFatalFailure()) return;
        // Every later dialog is noted (what the camera had received when it opened) and
        // cancelled.
        m_dialogs.SetHandler([this](QDialog& d) {
            m_openedAt = static_cast<int>(Log().size());
            if (dynamic_cast<CTimeAcqrDlg*>(&d) != nullptr)
                m_timerLines = d.findChild<QLineEdit*>(QString::number(IDC_TA_LINE_COUNT))
                                   ->text()
                                   .toStdString();
            return int(QDialog::Rejected);
        });
        Frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    }

    CSpinEdit* Field(bool exposureBar, int id) {
        QWidget* bar = exposureBar ? static_cast<QWidget*>(Frame().ExposureBar())
                                   : static_cast<QWidget*>(Frame().MeasureBar());
        return bar->findChild<CSpinEdit*>(QString::number(id));
    }

    // Clicks into the field's text and types, leaving the edit open.
    static void TypeOpen(CSpinEdit* spin, const std::string& text) {
        QTest::mouseClick(spin, Qt::LeftButton, {}, spin->TextRect().center());
        ASSERT_TRUE(spin->IsEditOpen());
        QTest::keyClicks(spin->GetEdit(), QString::fromStdString(text));
        ASSERT_TRUE(spin->IsEditOpen());
    }

    // Clicks the toolbar button of the command.
    void ClickToolbar(int id) {
        bool found = false;
        ClickToolbarButton(id, &found);
        if (!found && !HasFatalFailure()) FAIL() << "no toolbar button " << id;
    }

    std::vector<std::string> Log() const { return m_sim->Log(); }

    // The first log line at or after `from` that holds `what`; -1 when none.
    static int IndexOf(const std::vector<std::string>& log, const std::string& what,
                       std::size_t from = 0) {
        for (std::size_t i = from; i < log.size(); ++i)
            if (log[i].find(what) != std::string::npos) return static_cast<int>(i);
        return -1;
    }

    // The exposure write carrying `value` ("TGM_EXP:<value>," or "TGM:<mode>,<value>,...").
    static int IndexOfExposure(const std::vector<std::string>& log, const std::string& value) {
        for (std::size_t i = 0; i < log.size(); ++i) {
            const std::size_t at = log[i].find(" CMD TGM");
            if (at == std::string::npos) continue;
            const std::string line = log[i].substr(at + 5);
            if (line.find(":" + value + ",") != std::string::npos ||
                line.find("," + value + ",") != std::string::npos)
                return static_cast<int>(i);
        }
        return -1;
    }

    // The bar fields that must be usable while the program is idle.
    void ExpectBarsUsable() {
        for (auto [exposure, id] :
             {std::pair{true, int(IDC_EXP_EXPOSURE)}, std::pair{false, int(IDC_MEAS_COUNT)},
              std::pair{false, int(IDC_MEAS_FRAME_POS)},
              std::pair{false, int(IDC_MEAS_CURSOR_X)}}) {
            CSpinEdit* spin = Field(exposure, id);
            ASSERT_NE(spin, nullptr) << id;
            EXPECT_TRUE(spin->isEnabled()) << id;
            EXPECT_EQ(spin->IsEnabledFlag(), 1) << id;
            EXPECT_FALSE(spin->IsEditOpen()) << id;
        }
    }

    // Runs the action; returns the log's length when the action opened what it opens (a dialog,
    // the file dialog) or began measuring, or -1 when it opened nothing.
    int RunAction(Way start, CSpinEdit* /*focused*/) {
        int openedAt = -1;
        switch (start) {
            case Way::ToolbarAcquire:
            case Way::ToolbarMonitor:
                ClickToolbar(start == Way::ToolbarAcquire ? ID_ACQUIRE : ID_MONITOR);
                break;
            case Way::MenuAcquire:
                Trigger(ID_ACQUIRE);
                break;
            case Way::TimerAcquire:
            case Way::CameraSetup:
                m_openedAt = -1;
                Trigger(start == Way::TimerAcquire ? ID_TIMER_ACQUIRE : ID_CAMERA_SETUP);
                openedAt = m_openedAt;
                break;
            case Way::SystemGain: {
                Trigger(ID_SYSTEM_GAIN);
                CSystemGainDlg* gain = Frame().SystemGainDlg();
                if (gain != nullptr && gain->isVisible()) {
                    const std::vector<std::string> log = Log();
                    const int query = IndexOf(log, "?CDT");
                    openedAt = query >= 0 ? query : static_cast<int>(log.size());
                    gain->findChild<QAbstractButton*>("2")->click();  // Cancel
                    Pump();
                }
                break;
            }
            case Way::SaveAsKey:
                m_files.QueueFile({std::string(), 0});  // cancelled
                ClickToolbar(ID_FILE_SAVE_AS);
                if (!m_files.Requests().empty()) openedAt = static_cast<int>(Log().size());
                break;
            case Way::DarkSet: {
                auto* set = Frame().MeasureBar()->findChild<QAbstractButton*>(
                    QString::number(IDC_MEAS_SET));
                QTest::mouseClick(set, Qt::LeftButton);
                Pump();
                break;
            }
        }
        if (start == Way::ToolbarAcquire || start == Way::ToolbarMonitor ||
            start == Way::MenuAcquire) {
            const std::vector<std::string> log = Log();
            // The start's first step stops the camera.
            const int stop = IndexOf(log, " CMD STP");
            openedAt = stop;
            if (start == Way::ToolbarMonitor && stop >= 0) ClickToolbar(ID_STOP);
            EXPECT_TRUE(WaitIdle());
        }
        return openedAt;
    }

    int m_openedAt = -1;
    std::string m_timerLines;
};

const FieldCase kFields[] = {
    {"Line Number", false, IDC_MEAS_COUNT, [](double) { return std::string("3"); }, "--5"},
    {"Exposure Time", true, IDC_EXP_EXPOSURE,
     [](double v) { return std::to_string(static_cast<long long>(v) + 7); }, "3.7"},
    {"Cursor X", false, IDC_MEAS_CURSOR_X, [](double) { return std::string("7"); }, "--5"},
};

const ActionCase kActions[] = {
    {"Acquire (toolbar)", Way::ToolbarAcquire}, {"Acquire (menu)", Way::MenuAcquire},
    {"Monitor (toolbar)", Way::ToolbarMonitor}, {"Timer Acquire (menu)", Way::TimerAcquire},
    {"Camera Setup (menu)", Way::CameraSetup},  {"System Gain (menu)", Way::SystemGain},
    {"Save As (toolbar)", Way::SaveAsKey},      {"Dark Calibration Set (bar button)", Way::DarkSet},
};

// A valid text left open is taken before the action's first step: the exposure reaches the
// camera first, the line number sizes the acquisition, the cursor moves; the action then runs.
TEST_F(OpenEditsTest, AValidTextLeftOpenIsTakenBeforeEveryAction) {
    StartK20946();
    ASSERT_FALSE(HasFatalFailure());
    for (const ActionCase& action : kActions) {
        for (const FieldCase& field : kFields) {
            SCOPED_TRACE(std::string(action.name) + " after " + field.name);
            CSpinEdit* spin = Field(field.exposureBar, field.id);
            ASSERT_NE(spin, nullptr);
            // Each case starts from the same line number, so a typed 3 is a change.
            if (field.id == IDC_MEAS_COUNT && spin->GetValue() != 5) {
                TypeOpen(spin, "5");
                QTest::keyClick(spin->GetEdit(), Qt::Key_Return);
            }
            if (field.id == IDC_MEAS_CURSOR_X) Doc()->SetCursorX(0, 1);
            Pump();
            const std::string typed = field.valid(spin->GetValue());
            Doc()->ClearDarkFrame(1);
            m_sim->ClearLog();
            m_boxes.Clear();
            const std::size_t requestsBefore = m_files.Requests().size();
            TypeOpen(spin, typed);
            const int opened = RunAction(action.start, spin);
            const std::vector<std::string> log = Log();
            EXPECT_TRUE(m_boxes.Texts().empty());
            EXPECT_EQ(spin->GetValue(), std::stod(typed));
            if (action.start == Way::DarkSet) {
                EXPECT_NE(Doc()->GetDarkFrame(), nullptr);
            } else if (action.start == Way::SaveAsKey) {
                EXPECT_EQ(m_files.Requests().size(), requestsBefore + 1);
            } else {
                EXPECT_GE(opened, 0) << "the action did not run";
            }
            if (field.id == IDC_EXP_EXPOSURE) {
                const int write = IndexOfExposure(log, typed);
                EXPECT_GE(write, 0) << "the typed exposure was not sent";
                if (opened >= 0) {
                    EXPECT_LT(write, opened);
                }
            } else if (field.id == IDC_MEAS_COUNT) {
                if (action.start == Way::ToolbarAcquire || action.start == Way::MenuAcquire) {
                    EXPECT_EQ(Doc()->GetFrameCount(), 3);
                }
                if (action.start == Way::TimerAcquire) {
                    EXPECT_EQ(m_timerLines, "3");
                }
            } else {
                EXPECT_EQ(Doc()->GetCursorX(), 7);
            }
            ExpectBarsUsable();
            // The next value typed with Enter is taken too.
            CSpinEdit* exposure = Field(true, IDC_EXP_EXPOSURE);
            const std::string next =
                std::to_string(static_cast<long long>(exposure->GetValue()) + 3);
            m_sim->ClearLog();
            TypeOpen(exposure, next);
            QTest::keyClick(exposure->GetEdit(), Qt::Key_Return);
            EXPECT_GE(IndexOfExposure(Log(), next), 0);
        }
    }
}

// A refused text left open ends the action with its range message: nothing reaches the camera,
// nothing opens or starts, the field keeps its value and every bar stays usable.
TEST_F(OpenEditsTest, ARefusedTextLeftOpenEndsEveryActionAndSendsNothing) {
    StartK20946();
    ASSERT_FALSE(HasFatalFailure());
    for (const ActionCase& action : kActions) {
        for (const FieldCase& field : kFields) {
            SCOPED_TRACE(std::string(action.name) + " after " + field.name);
            CSpinEdit* spin = Field(field.exposureBar, field.id);
            ASSERT_NE(spin, nullptr);
            const double before = spin->GetValue();
            const bool darkBefore = Doc()->GetDarkFrame() != nullptr;
            const int framesBefore = Doc()->GetFrameCount();
            const std::size_t dialogsBefore = m_dialogs.Shown().size();
            const std::size_t requestsBefore = m_files.Requests().size();
            m_sim->ClearLog();
            m_boxes.Clear();
            TypeOpen(spin, field.refused);
            RunAction(action.start, spin);
            ASSERT_EQ(m_boxes.Texts().size(), 1u);
            EXPECT_EQ(m_boxes.Texts()[0].rfind(kRangeMessagePrefix, 0), 0u) << m_boxes.Texts()[0];
            EXPECT_EQ(Sent(), std::vector<std::string>{});
            EXPECT_EQ(m_dialogs.Shown().size(), dialogsBefore);
            EXPECT_EQ(m_files.Requests().size(), requestsBefore);
            if (CSystemGainDlg* gain = Frame().SystemGainDlg()) {
                EXPECT_FALSE(gain->isVisible());
            }
            EXPECT_EQ(Doc()->GetDarkFrame() != nullptr, darkBefore);
            EXPECT_EQ(Doc()->GetFrameCount(), framesBefore);
            EXPECT_EQ(spin->GetValue(), before);
            EXPECT_EQ(QApplication::focusWidget(), spin);
            ExpectBarsUsable();
        }
    }
}

// System Gain is kept between openings: after a refused text and a cancel (Esc, or Cancel with
// or without OK first), the next opening shows the camera's values with nothing pending, and its
// first OK sends what the fields show.
TEST_F(OpenEditsTest, SystemGainOpensCleanAfterARefusalAndACancel) {
    StartK20946();
    ASSERT_FALSE(HasFatalFailure());
    // A refusal when the focus left the field for another control (as when the range message
    // takes the click on OK) is still pending when the dialog closes.
    enum class Close {
        OkThenEsc,
        OkThenCancel,
        CancelLeftOpen,
        EscTwiceLeftOpen,
        ElsewhereThenEsc
    };
    for (int field : {1601, 1603, 1608}) {
        for (Close close : {Close::OkThenEsc, Close::OkThenCancel, Close::CancelLeftOpen,
                            Close::EscTwiceLeftOpen, Close::ElsewhereThenEsc}) {
            SCOPED_TRACE("field " + std::to_string(field) + ", closed " +
                         std::to_string(static_cast<int>(close)));
            CSystemGainDlg* dlg = nullptr;
            OpenSystemGain(&dlg);
            ASSERT_FALSE(HasFatalFailure());
            auto* spin = dlg->findChild<CSpinEdit*>(QString::number(field));
            auto* ok = dlg->findChild<QAbstractButton*>("1");
            auto* cancel = dlg->findChild<QAbstractButton*>("2");
            m_boxes.Clear();
            TypeOpen(spin, "--5");
            switch (close) {
                case Close::OkThenEsc:
                case Close::OkThenCancel:
                    QTest::mouseClick(ok, Qt::LeftButton);
                    EXPECT_TRUE(dlg->isVisible());
                    EXPECT_EQ(m_boxes.Texts().size(), 1u);
                    if (close == Close::OkThenEsc)
                        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                    else QTest::mouseClick(cancel, Qt::LeftButton);
                    break;
                case Close::CancelLeftOpen:
                    QTest::mouseClick(cancel, Qt::LeftButton);
                    break;
                case Close::ElsewhereThenEsc:
                    QTest::keyClick(spin->GetEdit(), Qt::Key_Tab);  // on to the next control
                    EXPECT_EQ(m_boxes.Texts().size(), 1u);
                    EXPECT_EQ(spin->HasInputError(), 1);
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                    break;
                case Close::EscTwiceLeftOpen:
                    QTest::keyClick(spin->GetEdit(), Qt::Key_Escape);  // the edit's text back
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                    break;
            }
            Pump();
            ASSERT_FALSE(dlg->isVisible());
            EXPECT_FALSE(spin->IsEditOpen());

            m_sim->ClearLog();
            m_boxes.Clear();
            Trigger(ID_SYSTEM_GAIN);
            ASSERT_TRUE(dlg->isVisible());
            dlg->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
            EXPECT_EQ(spin->HasInputError(), 0);
            EXPECT_FALSE(spin->IsEditOpen());
            const std::string shown = dlg->findChild<CSpinEdit*>("1608")->FormatText(false);
            m_sim->ClearLog();
            QTest::mouseClick(ok, Qt::LeftButton);
            Pump();
            EXPECT_FALSE(dlg->isVisible());
            EXPECT_TRUE(m_boxes.Texts().empty());
            EXPECT_GE(IndexOf(Log(), " CMD CDT:SGN," + shown), 0) << shown;
        }
    }
}

// Timer Acquire's acquisitions start on its clock, not on a user action: a value typed into a bar
// and left open while the run waits is taken before the acquisition's first command, and a
// refused one ends the run with its message, nothing sent and the dialog ready to start again.
// Both the first acquisition (after the start interval) and a later one (after the update
// interval) are covered, and a text left open when Start is clicked.
TEST_F(OpenEditsTest, TimerAcquireTakesAnOpenEditBeforeEachAcquisition) {
    StartK20946();
    ASSERT_FALSE(HasFatalFailure());
    int run = 0;
    for (const FieldCase& field : {kFields[0], kFields[1]}) {
        for (bool valid : {true, false}) {
            // 0: typed before Start; 1, 2: while the run waits for that acquisition.
            for (int acquisition : {0, 1, 2}) {
                SCOPED_TRACE(std::string(field.name) + (valid ? ", valid" : ", refused") +
                             ", before acquisition " + std::to_string(acquisition));
                CSpinEdit* spin = Field(field.exposureBar, field.id);
                ASSERT_NE(spin, nullptr);
                if (field.id == IDC_MEAS_COUNT && spin->GetValue() != 5) {
                    TypeOpen(spin, "5");
                    QTest::keyClick(spin->GetEdit(), Qt::Key_Return);
                }
                const double before = spin->GetValue();
                const std::string typed = valid ? field.valid(before) : field.refused;
                const std::filesystem::path dir =
                    m_folders.Base() / ("timer" + std::to_string(++run));
                std::filesystem::create_directories(dir);
                m_boxes.Clear();
                bool ran = false;
                m_dialogs.QueueHandler([&](QDialog& d) {
                    auto* dlg = dynamic_cast<CTimeAcqrDlg*>(&d);
                    if (dlg == nullptr) return int(QDialog::Rejected);
                    ran = true;
                    const auto find = [&](int id) {
                        return d.findChild<QWidget*>(QString::number(id));
                    };
                    m_dialogs.QueueHandler([&](QDialog& files) {
                        files.findChild<QLineEdit*>(QString::number(IDC_FS_FILE_NAME))
                            ->setText("t");
                        files.findChild<QLineEdit*>(QString::number(IDC_FS_DIRECTORY))
                            ->setText(QString::fromStdString(dir.string()));
                        files.findChild<QPushButton*>("1")->click();
                        return files.result();
                    });
                    static_cast<QPushButton*>(find(IDC_TA_FILE_SETTING))->click();
                    static_cast<QRadioButton*>(find(IDC_TA_SEC))->click();
                    static_cast<QLineEdit*>(find(IDC_TA_START_INTERVAL))->setText("10");
                    static_cast<QLineEdit*>(find(IDC_TA_UPDATE_INTERVAL))->setText("10");
                    static_cast<QLineEdit*>(find(IDC_TA_MAX_COUNT))->setText("0");
                    if (acquisition == 0) {
                        m_sim->ClearLog();
                        TypeOpen(spin, typed);
                    }
                    static_cast<QPushButton*>(find(IDC_TA_START))->click();
                    if (acquisition == 0 && !valid) {
                        // Refused at Start: the run does not begin.
                        EXPECT_EQ(m_boxes.Texts().size(), 1u);
                        EXPECT_EQ(Sent(), std::vector<std::string>{});
                        EXPECT_EQ(spin->GetValue(), before);
                        EXPECT_FALSE(dlg->IsWaiting());
                        EXPECT_EQ(dlg->LogLines(), std::vector<std::string>{});
                        EXPECT_TRUE(find(IDC_TA_START)->isEnabled());
                        return int(QDialog::Rejected);
                    }
                    EXPECT_TRUE(dlg->IsWaiting());
                    const auto tick = [&] {
                        m_clock.m_now += 10000;
                        dlg->PollWait();
                        EXPECT_TRUE(Waited([&] { return dlg->IsAcquiring() == 0; }));
                        Pump();
                    };
                    if (acquisition == 2) tick();
                    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
                    if (acquisition != 0) {
                        m_sim->ClearLog();
                        TypeOpen(spin, typed);
                    }
                    tick();
                    const std::vector<std::string> log = Log();
                    const int stop = IndexOf(log, " CMD STP");
                    if (valid) {
                        EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
                        EXPECT_EQ(spin->GetValue(), std::stod(typed));
                        EXPECT_GE(stop, 0) << "no acquisition";
                        EXPECT_GE(IndexOf(log, " IMG_ARM_ACQUIRE", std::max(stop, 0)), 0);
                        // A typed exposure reached the camera before the acquisition's first
                        // command (the line number is the program's own: taken, nothing sent).
                        if (field.exposureBar) {
                            const int write = IndexOfExposure(log, typed);
                            EXPECT_GE(write, 0) << "the typed exposure was not sent: "
                                                << testing::PrintToString(log);
                            EXPECT_LT(write, stop);
                        }
                        EXPECT_EQ(dlg->Counter(), std::max(acquisition, 1));
                        static_cast<QPushButton*>(find(IDC_TA_STOP))->click();
                        m_clock.m_now += 10000;
                        dlg->PollWait();
                    } else {
                        EXPECT_EQ(m_boxes.Texts().size(), 1u);
                        for (const std::string& text : m_boxes.Texts())
                            EXPECT_EQ(text.rfind(kRangeMessagePrefix, 0), 0u) << text;
                        EXPECT_EQ(Sent(), std::vector<std::string>{});
                        EXPECT_EQ(spin->GetValue(), before);
                        const std::vector<std::string> lines = dlg->LogLines();
                        EXPECT_GE(lines.size(), 2u);
                        if (lines.size() >= 2) {
                            EXPECT_EQ(lines[lines.size() - 2].rfind(" Aborted processing.", 0), 0u)
                                << lines[lines.size() - 2];
                            EXPECT_EQ(lines.back(),
                                      " (Count = " + std::to_string(acquisition - 1) + ")");
                        }
                    }
                    EXPECT_FALSE(dlg->IsWaiting());
                    EXPECT_EQ(dlg->IsAcquiring(), 0);
                    EXPECT_TRUE(find(IDC_TA_START)->isEnabled());
                    EXPECT_TRUE(find(2)->isEnabled());
                    return int(QDialog::Rejected);
                });
                Trigger(ID_TIMER_ACQUIRE);
                EXPECT_TRUE(ran);
                ExpectBarsUsable();
            }
        }
    }
}

// A bar hidden while one of its fields holds typed text, then shown again: hidden from the View
// menu, by the bar's own close button or from the bars' context menu, the text is taken as Enter
// would (a refused one with its message), and afterwards the field shows what the camera holds
// and what the next acquisition uses.
TEST_F(OpenEditsTest, ABarHiddenAndShownWithAnOpenEditShowsWhatTheCameraGets) {
    StartK20946();
    ASSERT_FALSE(HasFatalFailure());
    enum class Hide { ViewMenu, CloseButton, BarsContextMenu };
    for (const FieldCase& field : {kFields[0], kFields[1]}) {
        for (bool valid : {true, false}) {
            for (Hide hide : {Hide::ViewMenu, Hide::CloseButton, Hide::BarsContextMenu}) {
                SCOPED_TRACE(std::string(field.name) + (valid ? ", valid" : ", refused") +
                             (hide == Hide::ViewMenu      ? ", View menu"
                              : hide == Hide::CloseButton ? ", close button"
                                                          : ", the bars' context menu"));
                CSpinEdit* spin = Field(field.exposureBar, field.id);
                ASSERT_NE(spin, nullptr);
                if (field.id == IDC_MEAS_COUNT && spin->GetValue() != 5) {
                    TypeOpen(spin, "5");
                    QTest::keyClick(spin->GetEdit(), Qt::Key_Return);
                }
                QWidget* bar = field.exposureBar ? static_cast<QWidget*>(Frame().ExposureBar())
                                                 : static_cast<QWidget*>(Frame().MeasureBar());
                const int viewItem = field.exposureBar ? ID_VIEW_EXPOSURE_BAR : ID_VIEW_MEASURE_BAR;
                const double before = spin->GetValue();
                const std::string typed = valid ? field.valid(before) : field.refused;
                m_boxes.Clear();
                TypeOpen(spin, typed);
                if (hide == Hide::ViewMenu) {
                    Trigger(viewItem);
                } else if (hide == Hide::CloseButton) {
                    auto* close = bar->findChild<QAbstractButton*>("qt_dockwidget_closebutton");
                    ASSERT_NE(close, nullptr);
                    QTest::mouseClick(close, Qt::LeftButton);
                    Pump();
                } else {
                    // The menu a right click on the bars opens: an item per bar, ticked.
                    std::unique_ptr<QMenu> menu(Frame().createPopupMenu());
                    ASSERT_NE(menu, nullptr);
                    QAction* item = nullptr;
                    for (QAction* a : menu->actions())
                        if (a->text() == bar->windowTitle()) item = a;
                    ASSERT_NE(item, nullptr);
                    item->trigger();
                    Pump();
                }
                if (!bar->isHidden()) {
                    // Hiding was refused with the text: the field is usable and shows its value.
                    EXPECT_FALSE(valid) << "a valid text kept the bar from hiding";
                } else {
                    Trigger(viewItem);
                }
                ASSERT_FALSE(bar->isHidden());
                EXPECT_EQ(m_boxes.Texts().size(), valid ? 0u : 1u);
                if (!valid && !m_boxes.Texts().empty()) {
                    EXPECT_EQ(m_boxes.Texts()[0].rfind(kRangeMessagePrefix, 0), 0u)
                        << m_boxes.Texts()[0];
                }
                EXPECT_FALSE(spin->IsEditOpen());
                const double shown = spin->GetValue();
                EXPECT_EQ(shown, valid ? std::stod(typed) : before);
                // The next acquisition runs with what the field shows.
                Trigger(ID_ACQUIRE);
                ASSERT_TRUE(WaitIdle());
                if (field.id == IDC_MEAS_COUNT) {
                    EXPECT_EQ(Doc()->GetFrameCount(), static_cast<int>(shown));
                    Frame().MeasureBar()->RefreshFromCamera();
                } else {
                    Frame().ExposureBar()->Refresh();
                }
                // Read back from the camera, the field shows the same.
                EXPECT_EQ(spin->GetValue(), shown);
                ExpectBarsUsable();
            }
        }
    }
}

}  // namespace
