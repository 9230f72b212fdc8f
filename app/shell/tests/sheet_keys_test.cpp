// The keys of a property sheet, opened from the Setup menu against the simulator: Ctrl+Tab,
// Ctrl+PageDown, Ctrl+Shift+Tab and Ctrl+PageUp turn the page from a field of a page (its typing
// open or not), round the ends; one Esc on the tab bar closes the dialog and sends nothing. (Esc
// in a field moves the focus back and never closes: keyboard_edits_test and setup_frame_test.)
#include <QApplication>
#include <QTabBar>
#include <QTest>

#include <string>
#include <vector>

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
        auto* dialog = dynamic_cast<CSetupDialog*>(&d);
        if (dialog == nullptr) return int(QDialog::Rejected);
        dialog->activateWindow();
        QApplication::setActiveWindow(dialog);
        CSetupSheet& sheet = *dialog->Sheet();
        pages = sheet.count();
        if (pages < 1) return int(QDialog::Rejected);
        sheet.setCurrentIndex(0);
        QWidget* field = FirstField(sheet);
        fieldFound = field != nullptr;
        if (field == nullptr) return int(QDialog::Rejected);
        field->setFocus(Qt::TabFocusReason);
        fieldFocused = QApplication::focusWidget() == field;
        const struct {
            int key;
            Qt::KeyboardModifiers mods;
        } keys[] = {{Qt::Key_Tab, Qt::ControlModifier},
                    {Qt::Key_PageDown, Qt::ControlModifier},
                    {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier},
                    {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
                    {Qt::Key_PageUp, Qt::ControlModifier},
                    {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier}};
        for (const auto& k : keys) {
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

INSTANTIATE_TEST_SUITE_P(Sheets, SheetKeysTest,
                         ::testing::Values(SheetCase{"K20946", ID_CAMERA_SETUP, "CameraSetup"},
                                           SheetCase{"K20946", ID_FACTORY_SETUP1, "FactorySetup1"},
                                           SheetCase{"K20946", ID_FACTORY_SETUP2, "FactorySetup2"},
                                           SheetCase{"K22031", ID_FACTORY_SETUP3, "FactorySetup3"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
