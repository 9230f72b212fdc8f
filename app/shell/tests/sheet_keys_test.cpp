// The keys of a property sheet, opened from the Setup menu against the simulator: Ctrl+Tab,
// Ctrl+PageDown, Ctrl+Shift+Tab and Ctrl+PageUp turn the page from a field of a page (its typing
// open or not), round the ends; one Esc on the tab bar closes the dialog and sends nothing. (Esc
// in a field moves the focus back and never closes: keyboard_edits_test and setup_frame_test.)
#include <QApplication>
#include <QAbstractButton>
#include <QTabBar>
#include <QTest>

#include <iterator>
#include <string>
#include <vector>

#include "PageKeys.h"
#include "SetupDialog.h"
#include "SetupPage.h"
#include "SetupSheet.h"
#include "SpinEdit.h"
#include "shell_fixture.h"

namespace {

struct SheetCase {
    const char* model;
    int command;
    const char* name;
};

void PrintTo(const SheetCase& c, std::ostream* os) { *os << c.name << " on " << c.model; }

class SheetKeysTest : public ShellTest, public ::testing::WithParamInterface<SheetCase> {
protected:
    void SetUp() override {
        Start();
        if (HasFatalFailure()) return;
        AddCamera({{"model", GetParam().model}});
        ConnectThroughTheMenu();
        if (HasFatalFailure()) return;
        m_app->SetFactoryMode(1);
        Frame().ApplyFactoryMenus();
    }
};

// The first field of the current page that takes the focus by Tab: a spin edit when the page
// has one, else any control.
QWidget* FirstField(CSetupSheet& sheet) {
    QWidget* page = sheet.currentWidget();
    // (CSpinEdit has no meta-object of its own: findChildren would take any widget for one.)
    for (auto* w : page->findChildren<QWidget*>())
        if (auto* spin = dynamic_cast<CSpinEdit*>(w))
            if (spin->isVisible() && spin->isEnabled() && spin->IsEnabledFlag() != 0) return spin;
    for (auto* w : page->findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) != 0 && w->isVisible() && w->isEnabled()) return w;
    return nullptr;
}

// The setup dialog that a handler is given, made the active window; null for another dialog.
CSetupDialog* ActiveSetupDialog(QDialog& d) {
    auto* dialog = dynamic_cast<CSetupDialog*>(&d);
    if (dialog == nullptr) return nullptr;
    dialog->activateWindow();
    QApplication::setActiveWindow(dialog);
    return dialog;
}

void Press(int key, Qt::KeyboardModifiers mods) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, static_cast<Qt::Key>(key), mods);
    QApplication::processEvents();
}

TEST_P(SheetKeysTest, CtrlTabTurnsThePageFromAFieldAndOneEscOnTheTabsCloses) {
    int pages = 0;
    std::vector<int> turned;  // the page index after each key
    std::vector<int> turnedFromTyping;
    bool fieldFocused = false;
    int typingPage = -1;
    bool typingOpened = false, typingClosed = false;
    bool fieldFound = false, closedByEsc = false, focusLeftPage = false;
    std::size_t sentAtEsc = 0;
    m_dialogs.QueueHandler([&](QDialog& d) {
        CSetupDialog* dialog = ActiveSetupDialog(d);
        if (dialog == nullptr) return int(QDialog::Rejected);
        CSetupSheet& sheet = *dialog->Sheet();
        pages = sheet.count();
        if (pages < 1) return int(QDialog::Rejected);
        sheet.setCurrentIndex(0);
        QWidget* field = FirstField(sheet);
        fieldFound = field != nullptr;
        if (field == nullptr) return int(QDialog::Rejected);
        field->setFocus(Qt::TabFocusReason);
        fieldFocused = QApplication::focusWidget() == field;
        // Each page key in turn, then Ctrl+Shift+Tab once more.
        std::vector<PageKey> keys(std::begin(kPageKeys), std::end(kPageKeys));
        keys.push_back(kPageKeys[2]);
        for (const PageKey& k : keys) {
            Press(k.key, k.mods);
            turned.push_back(sheet.currentIndex());
            // The focus is on the page now shown (or its tab), not left on the hidden one.
            QWidget* focus = QApplication::focusWidget();
            if (focus == nullptr || !focus->isVisible() ||
                !(sheet.currentWidget()->isAncestorOf(focus) || focus == sheet.tabBar()))
                focusLeftPage = true;
        }
        // From a spin edit whose typing is open (on the first page that has one): the typing
        // ends and the page turns; the steps are counted from that page.
        for (int i = 0; i < pages && typingPage < 0; ++i) {
            sheet.setCurrentIndex(i);
            auto* spin = dynamic_cast<CSpinEdit*>(FirstField(sheet));
            if (spin == nullptr) continue;
            typingPage = i;
            QTest::mouseClick(spin, Qt::LeftButton, {}, spin->TextRect().center());
            typingOpened = spin->IsEditOpen();
            Press(Qt::Key_Tab, Qt::ControlModifier);
            turnedFromTyping.push_back((sheet.currentIndex() - i + pages) % pages);
            typingClosed = !spin->IsEditOpen();
            Press(Qt::Key_PageUp, Qt::ControlModifier);
            turnedFromTyping.push_back((sheet.currentIndex() - i + pages) % pages);
        }
        // One Esc with the tab bar focused cancels.
        sheet.tabBar()->setFocus(Qt::TabFocusReason);
        m_sim->ClearLog();
        Press(Qt::Key_Escape, Qt::NoModifier);
        closedByEsc = !d.isVisible();
        sentAtEsc = SettingLines().size();
        if (d.isVisible()) QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
        return d.result();
    });
    Trigger(GetParam().command);
    ASSERT_GE(pages, 1);
    ASSERT_TRUE(fieldFound);
    EXPECT_TRUE(fieldFocused);
    // Next, next, previous, previous, previous, previous: round the ends (a sheet of one page
    // stays on it).
    std::vector<int> expected;
    int at = 0;
    for (int step : {1, 1, -1, -1, -1, -1}) {
        at = ((at + step) % pages + pages) % pages;
        expected.push_back(at);
    }
    EXPECT_EQ(turned, expected);
    EXPECT_FALSE(focusLeftPage);
    // Every sheet but Factory Setup 1 (one page of other controls) has a spin edit.
    if (GetParam().command != ID_FACTORY_SETUP1) {
        ASSERT_GE(typingPage, 0);
        EXPECT_TRUE(typingOpened);
        EXPECT_TRUE(typingClosed);
        EXPECT_EQ(turnedFromTyping, (std::vector<int>{1 % pages, 0}));
    }
    EXPECT_TRUE(closedByEsc);
    EXPECT_EQ(sentAtEsc, 0u);
}

// Every control of every multi-page sheet: each page's fields, the tab bar and the dialog's OK,
// Cancel and Apply (enabled by a step of a field, as a change of the user's enables it) turn the
// page by each key, round the ends; from a page's control the focus goes on to the new page,
// from the tab bar or a button it stays where it was, and none is left on a hidden page.
class SheetKeysEveryControlTest : public SheetKeysTest {};

std::string Describe(QWidget* w) {
    std::string name = w->metaObject()->className();
    if (dynamic_cast<CSpinEdit*>(w) != nullptr) name = "CSpinEdit";
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        name += " \"" + button->text().toStdString() + "\"";
    return name + " #" + w->objectName().toStdString();
}

TEST_P(SheetKeysEveryControlTest, TurnThePageFromEveryControlOfTheDialog) {
    int pages = 0;
    std::size_t tried = 0;
    bool applyTried = false, okTried = false, cancelTried = false;
    std::vector<std::string> faults;
    m_dialogs.QueueHandler([&](QDialog& d) {
        CSetupDialog* dialog = ActiveSetupDialog(d);
        if (dialog == nullptr) return int(QDialog::Rejected);
        CSetupSheet& sheet = *dialog->Sheet();
        pages = sheet.count();
        if (pages < 2) return int(QDialog::Rejected);
        // A step of the first field that steps enables Apply.
        for (int i = 0; i < pages && !dialog->ApplyButton()->isEnabled(); ++i) {
            sheet.setCurrentIndex(i);
            for (QWidget* w : FocusableControls(d)) {
                auto* spin = dynamic_cast<CSpinEdit*>(w);
                if (spin == nullptr || spin->IsEnabledFlag() == 0) continue;
                spin->setFocus(Qt::TabFocusReason);
                Press(Qt::Key_Up, Qt::NoModifier);
                Press(Qt::Key_Down, Qt::NoModifier);
                Press(Qt::Key_Down, Qt::NoModifier);
                if (dialog->ApplyButton()->isEnabled()) break;
            }
        }
        for (int p = 0; p < pages; ++p) {
            sheet.setCurrentIndex(p);
            for (QWidget* control : FocusableControls(d)) {
                ++tried;
                applyTried = applyTried || control == dialog->ApplyButton();
                okTried = okTried || control == dialog->OkButton();
                cancelTried = cancelTried || control == dialog->CancelButton();
                const bool onPage = sheet.widget(p)->isAncestorOf(control);
                for (const PageKey& k : kPageKeys) {
                    sheet.setCurrentIndex(p);
                    control->setFocus(Qt::TabFocusReason);
                    const std::string what =
                        "page " + std::to_string(p) + ", " + Describe(control) + ", " + k.name;
                    if (QApplication::focusWidget() != control) {
                        faults.push_back(what + ": takes no focus");
                        continue;
                    }
                    Press(k.key, k.mods);
                    if (sheet.currentIndex() != TurnedPage(p, k.direction, pages))
                        faults.push_back(what + ": page " + std::to_string(sheet.currentIndex()));
                    QWidget* focus = QApplication::focusWidget();
                    const bool shown = focus != nullptr && focus->isVisible();
                    // (a page without a control to take it, a greyed one, leaves it on the tabs)
                    const bool where = onPage ? sheet.currentWidget()->isAncestorOf(focus) ||
                                                    focus == sheet.tabBar()
                                              : focus == control;
                    if (!shown || !where)
                        faults.push_back(what + ": focus on " +
                                         (focus != nullptr ? Describe(focus) : "nothing"));
                }
            }
        }
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
        return d.result();
    });
    Trigger(GetParam().command);
    ASSERT_GE(pages, 2);
    EXPECT_GT(tried, 3u);
    EXPECT_TRUE(okTried);
    EXPECT_TRUE(cancelTried);
    EXPECT_TRUE(applyTried);
    EXPECT_EQ(faults, std::vector<std::string>{});
}

// The multi-page sheets of the four models (Factory Setup 1 has one page; Factory Setup 3 is
// offered to the temperature-controlled K21683 and K22031 only).
INSTANTIATE_TEST_SUITE_P(Sheets, SheetKeysEveryControlTest,
                         ::testing::Values(SheetCase{"K20946", ID_CAMERA_SETUP, "CameraSetup"},
                                           SheetCase{"K20946", ID_FACTORY_SETUP2, "FactorySetup2"},
                                           SheetCase{"K21327", ID_CAMERA_SETUP, "CameraSetup"},
                                           SheetCase{"K21327", ID_FACTORY_SETUP2, "FactorySetup2"},
                                           SheetCase{"K21683", ID_CAMERA_SETUP, "CameraSetup"},
                                           SheetCase{"K21683", ID_FACTORY_SETUP2, "FactorySetup2"},
                                           SheetCase{"K21683", ID_FACTORY_SETUP3, "FactorySetup3"},
                                           SheetCase{"K22031", ID_CAMERA_SETUP, "CameraSetup"},
                                           SheetCase{"K22031", ID_FACTORY_SETUP2, "FactorySetup2"},
                                           SheetCase{"K22031", ID_FACTORY_SETUP3, "FactorySetup3"}),
                         [](const auto& info) {
                             return std::string(info.param.name) + "_" + info.param.model;
                         });

INSTANTIATE_TEST_SUITE_P(Sheets, SheetKeysTest,
                         ::testing::Values(SheetCase{"K20946", ID_CAMERA_SETUP, "CameraSetup"},
                                           SheetCase{"K20946", ID_FACTORY_SETUP1, "FactorySetup1"},
                                           SheetCase{"K20946", ID_FACTORY_SETUP2, "FactorySetup2"},
                                           SheetCase{"K22031", ID_FACTORY_SETUP3, "FactorySetup3"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
