// The keyboard with a text typed into a bar field and left open (no Enter), through the main
// window, offscreen, against the simulator; every key is a press and a release sent to the
// widget that has the focus at that moment (the open menu when one is open).
// - Alt with a menu's letter opens the menu whatever the field holds; Stop chosen from it stops a
//   running Monitor on the first key; the accelerators run their commands as the menu items do.
// - A box or dialog closed with Esc or Enter (or the mouse) while the field holds its text: the
//   key's release then comes to the field and ends nothing, so nothing is sent and no message
//   shows; the typing goes on, and Esc in it gives it up.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ExposurOptDocWin.h"
#include "MeasureCtlDocWin.h"
#include "MenuData.h"
#include "SpinEdit.h"
#include "ViewPrint.h"
#include "event_wait.h"
#include "shell_fixture.h"

// Named, not anonymous: the tests of the folder are compiled together in batches.
namespace keyboard_edits {

const char* const kRangePrefix = "an input range is from ";

// The letter Qt underlines in a menu text; 0 when none.
char MnemonicOf(const QString& text) {
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toUpper().toLatin1();
    }
    return 0;
}

Qt::Key KeyOfLetter(char letter) {
    if (letter >= '0' && letter <= '9') return static_cast<Qt::Key>(Qt::Key_0 + (letter - '0'));
    return static_cast<Qt::Key>(Qt::Key_A + (letter - 'A'));
}

// A bar field and what is typed into it.
struct Typed {
    const char* name;
    bool exposureBar;  // else the Measurement Control bar
    int id;
    const char* text;
    bool refused;
};

const Typed kRefusedCursor{"refused text in Cursor X", false, IDC_MEAS_CURSOR_X, "--5", true};
const Typed kValidCursor{"valid text in Cursor X", false, IDC_MEAS_CURSOR_X, "7", false};
const Typed kValidExposure{"valid text in Exposure Time", true, IDC_EXP_EXPOSURE, "500", false};

class KeyboardEditsTest : public ShellTest {
protected:
    ~KeyboardEditsTest() override { SetPrintService(m_previousPrinter); }

    // K20946 in factory mode, connected through the menu, one line acquired; every dialog that
    // opens is cancelled unless a case answers it, the file dialog cancelled, the print dialog
    // declined.
    void StartK20946() {
        m_printer.accept = false;
        m_previousPrinter = SetPrintService(&m_printer);
        StartK20946WithALine();
        if (HasFatalFailure()) return;
        m_dialogs.SetHandler([](QDialog&) { return int(QDialog::Rejected); });
        Activate();
    }

    void Activate() {
        if (QApplication::activeWindow() == &Frame()) return;
        Frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    }

    CSpinEdit* Field(const Typed& t) {
        QWidget* bar = t.exposureBar ? static_cast<QWidget*>(Frame().ExposureBar())
                                     : static_cast<QWidget*>(Frame().MeasureBar());
        return bar->findChild<CSpinEdit*>(QString::number(t.id));
    }

    // The field holds the text typed and left open, with the focus.
    void LeaveOpen(const Typed& t) {
        CSpinEdit* spin = Field(t);
        ASSERT_NE(spin, nullptr);
        if (spin->IsEditOpen()) spin->DiscardInput();
        Activate();
        QTest::mouseClick(spin, Qt::LeftButton, {}, spin->TextRect().center());
        ASSERT_TRUE(spin->IsEditOpen());
        QTest::keyClicks(spin->GetEdit(), QString::fromLatin1(t.text));
        ASSERT_EQ(QApplication::focusWidget(), spin->GetEdit());
    }

    // Where a key goes: the open menu, else the focus.
    static QWidget* KeyTarget() {
        if (QWidget* popup = QApplication::activePopupWidget()) return popup;
        return QApplication::focusWidget();
    }

    // One key as the user presses it: the press to where keys go, then the release to where
    // they go once the press has been handled.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = KeyTarget();
        ASSERT_NE(target, nullptr);
        QTest::keyPress(target, key, modifiers);
        Pump();
        target = KeyTarget();
        if (target != nullptr) QTest::keyRelease(target, key, modifiers);
        Pump();
    }

    std::vector<std::string> RangeMessages() const {
        std::vector<std::string> out;
        for (const std::string& text : m_boxes.Texts())
            if (text.rfind(kRangePrefix, 0) == 0) out.push_back(text);
        return out;
    }

    // What reached the camera that is not a query: settings and measurement requests.
    std::vector<std::string> Settings() const {
        std::vector<std::string> out;
        for (const std::string& line : Sent())
            if (line.find(" CMD ?") == std::string::npos) out.push_back(line);
        return out;
    }

    bool Logged(const std::string& what) const {
        for (const std::string& line : m_sim->Log())
            if (line.find(what) != std::string::npos) return true;
        return false;
    }

    // The typing is still open with its text, and Esc in it gives it up: the value shown before,
    // nothing sent, no message.
    void ExpectTypingGoesOnAndEscGivesItUp(const Typed& t, double before) {
        CSpinEdit* spin = Field(t);
        ASSERT_TRUE(spin->IsEditOpen());
        EXPECT_EQ(spin->GetEdit()->text().toStdString(), t.text);
        Activate();
        ASSERT_EQ(QApplication::focusWidget(), spin->GetEdit());
        m_sim->ClearLog();
        const std::size_t boxes = m_boxes.Texts().size();
        Key(Qt::Key_Escape);
        EXPECT_FALSE(spin->IsEditOpen());
        EXPECT_EQ(spin->GetValue(), before);
        EXPECT_EQ(Settings(), std::vector<std::string>{});
        EXPECT_EQ(m_boxes.Texts().size(), boxes);
    }

    // Closes the open menus with Esc, as many as are open, and the menu bar's keyboard mode.
    void CloseMenusWithEsc() {
        for (int i = 0; i < 4; ++i) {
            QWidget* target = KeyTarget();
            if (QApplication::activePopupWidget() == nullptr && target != Frame().menuBar()) return;
            Key(Qt::Key_Escape);
        }
        ADD_FAILURE() << "the menus did not close";
    }

    CTestPrintService m_printer;
    IPrintService* m_previousPrinter = nullptr;
};

// Alt with the letter of each menu of the menu bar opens that menu at the first key, whatever
// the field holds: no message, nothing sent. Esc closes it and the typing goes on.
TEST_F(KeyboardEditsTest, AltWithAMenusLetterOpensItWhateverAFieldHolds) {
    StartK20946();
    ASSERT_FALSE(HasFatalFailure());
    // The menu bar of the view shown, then of the spreadsheet.
    for (int kind : {0, int(ID_VIEW_SPREADSHEET)}) {
        if (kind != 0) Trigger(kind);
        ASSERT_FALSE(HasFatalFailure());
        for (const Typed& t : {kRefusedCursor, kValidCursor}) {
            for (QAction* item : Frame().menuBar()->actions()) {
                QMenu* menu = item->menu();
                if (menu == nullptr || !item->isVisible() || !item->isEnabled()) continue;
                const char letter = MnemonicOf(menu->title());
                SCOPED_TRACE(std::string(t.name) + ", Alt+" + letter + " for " +
                             menu->title().toStdString());
                ASSERT_NE(letter, 0);
                const double before = Field(t)->GetValue();
                LeaveOpen(t);
                ASSERT_FALSE(HasFatalFailure());
                m_sim->ClearLog();
                m_boxes.Clear();
                Key(KeyOfLetter(letter), Qt::AltModifier);
                EXPECT_EQ(QApplication::activePopupWidget(), menu);
                EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
                EXPECT_EQ(Settings(), std::vector<std::string>{});
                CloseMenusWithEsc();
                EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
                ExpectTypingGoesOnAndEscGivesItUp(t, before);
            }
        }
    }
}

// A command chosen from a menu opened with Alt runs as it does from a click: Stop stops a
// running Monitor at once and About opens, with the text left as typed; Acquire takes a valid
// text first and a refused one ends it with the message.
TEST_F(KeyboardEditsTest, CommandsChosenWithTheKeyboardRunAtTheFirstKey) {
    StartK20946();
    ASSERT_FALSE(HasFatalFailure());
    const auto choose = [this](int id) {
        QAction* item = Frame().MenuAction(id);
        ASSERT_NE(item, nullptr);
        QMenu* menu = nullptr;
        for (QAction* top : Frame().menuBar()->actions())
            if (top->menu() != nullptr && top->menu()->actions().contains(item)) menu = top->menu();
        ASSERT_NE(menu, nullptr);
        Key(KeyOfLetter(MnemonicOf(menu->title())), Qt::AltModifier);
        ASSERT_EQ(QApplication::activePopupWidget(), menu);
        Key(KeyOfLetter(MnemonicOf(item->text())));
    };
    for (const Typed& t : {kRefusedCursor, kValidCursor}) {
        SCOPED_TRACE(t.name);
        const double before = Field(t)->GetValue();

        // Stop, while monitoring.
        Trigger(ID_MONITOR);
        ASSERT_TRUE(PumpEventsUntil([&] { return m_app->GetDevice().GetMeasureState() == 2; }));
        LeaveOpen(t);
        ASSERT_FALSE(HasFatalFailure());
        m_sim->ClearLog();
        m_boxes.Clear();
        choose(ID_STOP);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(WaitIdle());
        EXPECT_TRUE(Logged(" IMG_STOP"));
        EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
        m_sim->ClearLog();
        for (int i = 0; i < 10; ++i) {
            Pump();
            QTest::qWait(10);
        }
        EXPECT_EQ(Sent(), std::vector<std::string>{}) << "monitoring went on";
        ExpectTypingGoesOnAndEscGivesItUp(t, before);

        // About.
        LeaveOpen(t);
        const std::size_t dialogs = m_dialogs.Shown().size();
        m_boxes.Clear();
        choose(ID_APP_ABOUT);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(m_dialogs.Shown().size(), dialogs + 1);
        EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
        ExpectTypingGoesOnAndEscGivesItUp(t, before);

        // Acquire.
        LeaveOpen(t);
        m_sim->ClearLog();
        m_boxes.Clear();
        choose(ID_ACQUIRE);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(WaitIdle());
        if (t.refused) {
            EXPECT_EQ(RangeMessages().size(), 1u);
            EXPECT_EQ(Settings(), std::vector<std::string>{});
            EXPECT_EQ(Field(t)->GetValue(), before);
        } else {
            EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
            EXPECT_TRUE(Logged(" IMG_"));
            EXPECT_EQ(Doc()->GetCursorX(), 7);
            Doc()->SetCursorX(static_cast<int>(before), 1);
            Pump();
        }
        EXPECT_FALSE(Field(t)->IsEditOpen());
    }
}

// Every accelerator of the main window with the text left open. The keys the open typing uses
// itself (Esc gives it up, Home moves to its start, Ctrl+A selects its text) stay with it; every
// other accelerator runs its command at the first key as its menu item does: a command that
// reads the settings takes a valid text first and ends with the message on a refused one, any
// other runs and leaves the typing open.
TEST_F(KeyboardEditsTest, EveryAcceleratorActsAsItsMenuItemWhateverAFieldHolds) {
    StartK20946();
    ASSERT_FALSE(HasFatalFailure());
    // New last: it replaces the document (and its line) the others act on.
    std::vector<tagACCELERATOR_INFO> accelerators = MainAccelerators();
    std::stable_partition(accelerators.begin(), accelerators.end(),
                          [](const tagACCELERATOR_INFO& a) { return a.id != ID_FILE_NEW; });
    for (const Typed& t : {kRefusedCursor, kValidCursor}) {
        for (const tagACCELERATOR_INFO& acc : accelerators) {
            const QKeySequence sequence(QKeyCombination::fromCombined(acc.key | acc.modifiers));
            SCOPED_TRACE(std::string(t.name) + ", " + sequence.toString().toStdString());
            CSpinEdit* spin = Field(t);
            const double before = spin->GetValue();
            LeaveOpen(t);
            ASSERT_FALSE(HasFatalFailure());
            m_sim->ClearLog();
            m_boxes.Clear();
            const std::size_t dialogs = m_dialogs.Shown().size();
            const std::size_t files = m_files.Requests().size();
            const int printed = m_printer.dialogs;
            const auto windows = Frame().MdiClient()->subWindowList().size();
            // New replaces the window it was typed in: the old window goes (a new document may
            // take the old one's address, so the pointers alone cannot tell).
            std::vector<QPointer<QMdiSubWindow>> oldWindows;
            for (QMdiSubWindow* w : Frame().MdiClient()->subWindowList())
                oldWindows.emplace_back(w);
            Frame().UpdateCommandUI();
            Key(static_cast<Qt::Key>(acc.key), Qt::KeyboardModifiers(acc.modifiers));
            ASSERT_TRUE(WaitIdle());
            Pump();
            const bool windowReplaced =
                std::any_of(oldWindows.begin(), oldWindows.end(),
                            [](const QPointer<QMdiSubWindow>& w) { return w.isNull(); });
            const bool somethingOpened =
                m_dialogs.Shown().size() > dialogs || m_files.Requests().size() > files ||
                m_printer.dialogs > printed ||
                Frame().MdiClient()->subWindowList().size() > windows || windowReplaced;
            if (acc.key == Qt::Key_Escape) {
                EXPECT_FALSE(spin->IsEditOpen());
                EXPECT_EQ(spin->GetValue(), before);
                EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
                continue;
            }
            if (acc.key == Qt::Key_Home || acc.id == ID_SELECT_ALL) {
                ASSERT_TRUE(spin->IsEditOpen());
                EXPECT_EQ(spin->GetEdit()->text().toStdString(), t.text);
                if (acc.key == Qt::Key_Home) {
                    EXPECT_EQ(spin->GetEdit()->cursorPosition(), 0);
                } else {
                    EXPECT_EQ(spin->GetEdit()->selectedText().toStdString(), t.text);
                }
                EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
                ExpectTypingGoesOnAndEscGivesItUp(t, before);
                continue;
            }
            if (CommandReadsSettings(acc.id)) {
                EXPECT_FALSE(spin->IsEditOpen());
                if (t.refused) {
                    EXPECT_EQ(RangeMessages().size(), 1u);
                    EXPECT_FALSE(somethingOpened);
                    EXPECT_EQ(Settings(), std::vector<std::string>{});
                    EXPECT_EQ(spin->GetValue(), before);
                } else {
                    EXPECT_EQ(RangeMessages(), std::vector<std::string>{});
                    EXPECT_TRUE(somethingOpened);
                    // Taken into the document it was typed for (New replaces it).
                    if (acc.id != ID_FILE_NEW) {
                        EXPECT_EQ(Doc()->GetCursorX(), 7);
                        Doc()->SetCursorX(static_cast<int>(before), 1);
                    }
                }
                // A window the command opened goes, so the next key reaches the bars.
                while (Frame().MdiClient()->subWindowList().size() > windows) {
                    Frame().MdiClient()->subWindowList().back()->close();
                    Pump();
                }
                continue;
            }
            EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
            if (acc.id == ID_FILE_OPEN) {
                EXPECT_EQ(m_files.Requests().size(), files + 1);
            }
            ExpectTypingGoesOnAndEscGivesItUp(t, before);
        }
    }
}

// How a box or dialog is closed: the key pressed in it (its release comes to the field), or a
// click with the mouse.
enum class Close { Esc, Enter, Mouse };

const char* NameOf(Close c) {
    return c == Close::Esc ? "Esc" : c == Close::Enter ? "Enter" : "the mouse";
}

// The boxes and dialogs the program opens while a bar field holds a typed text, each closed with
// Esc, Enter and the mouse: nothing is sent once it is closed, no message shows, and a text left
// open stays open (Esc in it then gives it up). Dialogs are closed by the key pressed in them;
// message boxes and the file dialog by their answer, after which the key's release comes.
TEST_F(KeyboardEditsTest, ClosingABoxWithAKeyNeverEndsTheTypingInTheBar) {
    StartK20946();
    ASSERT_FALSE(HasFatalFailure());
    struct Opener {
        const char* name;
        int id;
        bool dialog;                  // else a message box or the file dialog
        std::function<void()> ready;  // readies the answer of a box or the file dialog
    };
    const std::vector<Opener> openers = {
        {"About", ID_APP_ABOUT, true, nullptr},
        {"Command History", ID_COMMAND_HISTORY, true, nullptr},
        {"Camera Setup", ID_CAMERA_SETUP, true, nullptr},
        {"the quit question (No)", ID_APP_EXIT, false, [this] { m_boxes.QueueAnswer(IDNO); }},
        {"the no-manual message of Online Help", ID_ONLINE_HELP, false, nullptr},
        {"the file dialog of Open (cancelled)", ID_FILE_OPEN, false,
         [this] {
             m_files.QueueFile({std::string(), 0});
         }},
    };
    for (const Opener& opener : openers) {
        for (const Typed& t : {kValidExposure, kRefusedCursor}) {
            const bool reads = CommandReadsSettings(opener.id);
            if (reads && t.refused) continue;  // the message ends it: nothing opens
            for (Close close : {Close::Esc, Close::Enter, Close::Mouse}) {
                SCOPED_TRACE(std::string(opener.name) + ", " + t.name + ", closed with " +
                             NameOf(close));
                CSpinEdit* spin = Field(t);
                const double before = spin->GetValue();
                LeaveOpen(t);
                ASSERT_FALSE(HasFatalFailure());
                m_boxes.Clear();
                const std::size_t shown = m_dialogs.Shown().size();
                bool closedByIt = false;
                if (opener.dialog) {
                    m_dialogs.QueueHandler([&](QDialog& d) {
                        d.activateWindow();
                        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
                        // The button that closes it: Cancel of a sheet, else OK or Close.
                        QPushButton* button = nullptr;
                        for (QPushButton* b : d.findChildren<QPushButton*>()) {
                            const QString text = b->text().remove(QLatin1Char('&'));
                            if (!b->isVisible()) continue;
                            if (text == QLatin1String("Cancel") ||
                                ((text == QLatin1String("OK") || text == QLatin1String("Close")) &&
                                 button == nullptr))
                                button = b;
                        }
                        EXPECT_NE(button, nullptr);
                        if (button == nullptr) return int(QDialog::Rejected);
                        m_sim->ClearLog();
                        if (close == Close::Mouse) {
                            QTest::mouseClick(button, Qt::LeftButton);
                        } else {
                            button->setFocus();
                            QTest::keyPress(QApplication::focusWidget(),
                                            close == Close::Esc ? Qt::Key_Escape : Qt::Key_Return);
                        }
                        closedByIt = !d.isVisible();
                        return d.result();
                    });
                } else if (opener.ready) {
                    opener.ready();
                }
                Trigger(opener.id);
                if (opener.dialog) {
                    EXPECT_EQ(m_dialogs.Shown().size(), shown + 1);
                    EXPECT_TRUE(closedByIt);
                } else {
                    m_sim->ClearLog();
                }
                EXPECT_TRUE(Frame().isVisible());
                Activate();
                // The key's release comes where the focus is now.
                if (close != Close::Mouse) {
                    QTest::keyRelease(QApplication::focusWidget(),
                                      close == Close::Esc ? Qt::Key_Escape : Qt::Key_Return);
                    Pump();
                }
                EXPECT_EQ(Settings(), std::vector<std::string>{});
                EXPECT_EQ(RangeMessages(), std::vector<std::string>{});
                if (reads) {
                    // The command took the text before it opened.
                    EXPECT_FALSE(spin->IsEditOpen());
                    EXPECT_EQ(spin->GetValue(), std::stod(t.text));
                    continue;
                }
                EXPECT_EQ(spin->GetValue(), before);
                ExpectTypingGoesOnAndEscGivesItUp(t, before);
            }
        }
    }
}

}  // namespace keyboard_edits
