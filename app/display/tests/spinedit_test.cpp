// The numeric spin-edit control: configuration, display texts, stepping, the in-place edit, the
// range message, notifications, focus movement, binding to a dialog item and painting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "MessageService.h"
#include "SpinEdit.h"

namespace {

// A parent window that records the notifications and commands it gets.
class RecordingParent : public QWidget, public INotifyReceiver, public ICommandReceiver {
public:
    std::vector<unsigned> codes;
    std::vector<QWidget*> senders;
    std::vector<unsigned> commands;

    int Count(unsigned code) const {
        int n = 0;
        for (unsigned c : codes) n += c == code ? 1 : 0;
        return n;
    }
    long OnNotify(std::uintptr_t, const NMHDR& header) override {
        codes.push_back(header.code);
        senders.push_back(header.hwndFrom);
        return 0;
    }
    void OnCommand(std::uintptr_t wParam, QWidget*) override {
        commands.push_back(static_cast<unsigned>(wParam & 0xFFFF));
    }
};

class SpinEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent.resize(300, 200);
        spin = new CSpinEdit(&parent);
        spin->setObjectName("1234");
        spin->setGeometry(10, 10, 100, 24);
        ASSERT_EQ(1, spin->SubclassControl(spin));
        messages.SetAnswer(IDOK);
    }

    void ClickUp() { QTest::mouseClick(spin, Qt::LeftButton, {}, spin->UpButtonRect().center()); }
    // Types into the control: the first character opens the edit, the rest go to the edit,
    // then the key that ends it.
    void Type(const std::string& text, Qt::Key end = Qt::Key_Return) {
        QTest::keyClick(spin, text[0]);
        ASSERT_TRUE(spin->IsEditOpen());
        QTest::keyClicks(spin->GetEdit(), QString::fromStdString(text.substr(1)));
        QTest::keyClick(spin->GetEdit(), end);
    }

    CTestMessageService messages;
    CScopedMessageService scopedMessages{&messages};
    RecordingParent parent;
    CSpinEdit* spin = nullptr;
};

TEST_F(SpinEditTest, NewControlStepsUpToOneWithOneNotification) {
    EXPECT_EQ(SE_TYPE_INT, spin->GetType());
    EXPECT_EQ(0.0, spin->GetValue());
    double lo = -1, hi = -1;
    spin->GetRange(lo, hi);
    EXPECT_EQ(0.0, lo);
    EXPECT_EQ(65535.0, hi);
    EXPECT_EQ(1.0, spin->GetStep());
    EXPECT_TRUE(CSpinEdit::IsWindowClassRegistered());

    ClickUp();
    EXPECT_EQ(1.0, spin->GetValue());
    EXPECT_EQ("1", spin->FormatText(true));
    EXPECT_EQ(1, parent.Count(SEN_VALUECHANGE));
    EXPECT_EQ(spin, parent.senders.at(0));
    // The release posts the control's command to the parent.
    QCoreApplication::sendPostedEvents(&parent, QEvent::MetaCall);
    ASSERT_EQ(1u, parent.commands.size());
    EXPECT_EQ(1234u, parent.commands[0]);
}

TEST_F(SpinEditTest, ConfigureOrdersTheRangeAndBoundsTheStep) {
    EXPECT_EQ(1, spin->Configure(SE_TYPE_INT, 0, 7, 0, 10, 5, -3, 1, ""));
    double lo = 0, hi = 0;
    spin->GetRange(lo, hi);
    EXPECT_EQ(5.0, lo);
    EXPECT_EQ(10.0, hi);
    EXPECT_EQ(3.0, spin->GetStep());
    EXPECT_EQ(7.0, spin->GetValue());
    EXPECT_EQ(1, spin->Configure(SE_TYPE_INT, 0, 7, 0, 5, 10, 20, 1, ""));
    EXPECT_EQ(5.0, spin->GetStep());
    // Clamped into the range, truncated toward zero by type.
    EXPECT_EQ(1, spin->Configure(SE_TYPE_INT, 3, -7.9, 99, -5.5, 10, 1, 1, ""));
    EXPECT_EQ(-5.0, spin->GetValue());
    EXPECT_EQ(10.0, spin->GetSecondValue());
    EXPECT_EQ(0, spin->GetDigits());
    EXPECT_EQ(0, spin->Configure(6, 0, 0, 0, 0, 1, 1, 1, ""));
    EXPECT_EQ(SE_TYPE_INT, spin->GetType());
    // Unsigned values never go below zero.
    spin->Configure(SE_TYPE_UINT, 0, -3, 0, -10, 10, 1, 1, "");
    spin->GetRange(lo, hi);
    EXPECT_EQ(0.0, lo);
    EXPECT_EQ(0.0, spin->GetValue());
}

struct FormatCase {
    unsigned char type;
    unsigned char digits;
    double value;
    double step;
    const char* unit;
    int plus;
    const char* shown;
    const char* valueText;
};

TEST_F(SpinEditTest, DisplayAndValueTextsByType) {
    const FormatCase cases[] = {
        {SE_TYPE_HEX, 4, 255, 1, "", 0, "00FF", "  FF"},
        {SE_TYPE_HEXLOWER, 4, 255, 1, "", 0, "00ff", "  ff"},
        {SE_TYPE_BIN, 4, 5, 1, "", 0, "0101", "0101"},
        {SE_TYPE_BIN, 4, 20, 1, "", 0, "1111", "1111"},
        {SE_TYPE_BIN, 0, 5, 1, "", 0, "101", "101"},  // no digits: no limit
        {SE_TYPE_BIN, 40, 1099511627775.0, 1, "", 0, "1111111111111111111111111111111111111111",
         "1111111111111111111111111111111111111111"},
        {SE_TYPE_REAL, 2, 1.5, 0.01, " mV", 0, "1.50 mV", "1.50"},
        {SE_TYPE_REAL, 2, 1234.56, 0.01, "", 0, "1234.56", "1234.56"},
        {SE_TYPE_REAL, 0, 123, 1, "", 0, "123", "123"},
        {SE_TYPE_REAL, 1, 12.5, 0.5, "", 0, "12.5", "12.5"},
        {SE_TYPE_REAL, 1, 12.5, 0, "", 0, "12.5", "12.500000"},
        // Every decimal of the step is kept, not only those up to its first nonzero digit.
        {SE_TYPE_REAL, 2, 12.25, 0.25, "", 0, "12.25", "12.25"},
        {SE_TYPE_REAL, 3, 0.125, 0.125, "", 0, "0.125", "0.125"},
        {SE_TYPE_REAL, 1, 7.5, 2.5, "", 0, "7.5", "7.5"},
        {SE_TYPE_REAL, 2, -3.75, 0.05, "", 0, "-3.75", "-3.75"},
        {SE_TYPE_REAL, 0, 40, 20, "", 0, "40", "40"},
        {SE_TYPE_REAL, 2, 2.5, 0.01, "", 1, "+2.50", "2.50"},
        {SE_TYPE_INT, 0, -42, 1, "ms", 0, "-42ms", "-42"},
        {SE_TYPE_INT, 0, 42, 1, "", 1, "+42", "42"},
        {SE_TYPE_UINT, 0, 4000000000.0, 1, " e-", 0, "4000000000 e-", "4000000000"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(std::string(c.shown));
        ASSERT_EQ(1, spin->Configure(c.type, c.digits, c.value, 0, -1e13, 1e13, c.step, 1, c.unit));
        spin->SetPlusSign(c.plus);
        EXPECT_EQ(c.shown, spin->FormatText(true));
        EXPECT_EQ(c.valueText, spin->GetValueText());
    }
    // The unit is left out when it is not shown.
    spin->Configure(SE_TYPE_REAL, 2, 1.5, 0, 0, 10, 0.01, 0, " mV");
    spin->SetPlusSign(0);
    EXPECT_EQ("1.50", spin->FormatText(true));
}

TEST_F(SpinEditTest, ValueTextParsesByType) {
    spin->Configure(SE_TYPE_HEX, 4, 0, 0, 0, 65535, 1, 1, "");
    EXPECT_EQ(1, spin->SetValueText("FF"));
    EXPECT_EQ(255.0, spin->GetValue());
    spin->Configure(SE_TYPE_BIN, 8, 0, 0, 0, 255, 1, 1, "");
    spin->SetValueText("1010");
    EXPECT_EQ(10.0, spin->GetValue());
    spin->Configure(SE_TYPE_REAL, 3, 0, 0, -100, 100, 0.001, 1, "");
    spin->SetValueText(" -12.125 mV");
    EXPECT_EQ(-12.125, spin->GetValue());
    spin->SetValueText("1e9");  // clamped
    EXPECT_EQ(100.0, spin->GetValue());
}

TEST_F(SpinEditTest, SteppingNearTheLimits) {
    spin->Configure(SE_TYPE_INT, 0, 9, 0, 0, 10, 3, 1, "");
    EXPECT_EQ(1, spin->StepUp(1));
    EXPECT_EQ(9.0, spin->GetValue());
    EXPECT_TRUE(messages.Texts().empty());
    spin->SetValue(10);
    EXPECT_EQ(0, spin->StepUp(1));
    EXPECT_EQ(10.0, spin->GetValue());
    ASSERT_EQ(1u, messages.Texts().size());
    EXPECT_EQ("an input range is from 0 to 10", messages.Texts()[0]);
    // A step that lands exactly a range past the start stops at the limit.
    spin->Configure(SE_TYPE_INT, 0, 8, 0, 0, 10, 4, 1, "");
    EXPECT_EQ(1, spin->StepUp(3));
    EXPECT_EQ(10.0, spin->GetValue());
    // Down mirrors up.
    spin->Configure(SE_TYPE_INT, 0, 1, 0, 0, 10, 3, 1, "");
    EXPECT_EQ(1, spin->StepDown(1));
    EXPECT_EQ(1.0, spin->GetValue());
    spin->SetValue(0);
    EXPECT_EQ(0, spin->StepDown(1));
    EXPECT_EQ(2u, messages.Texts().size());
    // Without buttons nothing steps.
    spin->SetSpinButtons(0, 0);
    EXPECT_EQ(0, spin->StepUp(1));
}

TEST_F(SpinEditTest, StepRemainderAndSetStep) {
    EXPECT_EQ(2.0, CSpinEdit::StepRemainder(12, 10, 0));
    EXPECT_DOUBLE_EQ(0.2, CSpinEdit::StepRemainder(1.2, 0.5, 1));
    // A zero divisor gives the dividend; large counts do not overflow.
    EXPECT_EQ(7.0, CSpinEdit::StepRemainder(7, 0.5, 0));
    EXPECT_EQ(0.0, CSpinEdit::StepRemainder(4294967295.0, 65535, 0));
    EXPECT_EQ(4294967295.0 - 100 * 42949672.0, CSpinEdit::StepRemainder(4294967295.0, 100, 0));

    spin->Configure(SE_TYPE_INT, 0, 0, 0, 0, 10, 1, 1, "");
    EXPECT_EQ(1, spin->SetStep(25));
    EXPECT_EQ(5.0, spin->GetStep());
    EXPECT_EQ(1, spin->SetStep(30));  // a multiple of the range steps over it
    EXPECT_EQ(10.0, spin->GetStep());
    EXPECT_EQ(1, spin->SetStep(10));
    EXPECT_EQ(10.0, spin->GetStep());
}

TEST_F(SpinEditTest, TypedValueOutsideTheRangeIsRefused) {
    spin->SetValue(5);
    Type("70000");
    EXPECT_FALSE(spin->IsEditOpen());
    EXPECT_EQ(5.0, spin->GetValue());
    ASSERT_EQ(1u, messages.Texts().size());
    EXPECT_EQ("an input range is from 0 to 65,535", messages.Texts()[0]);
    EXPECT_EQ(1, spin->HasInputError());
    EXPECT_EQ(0, parent.Count(SEN_VALUECHANGE));  // nothing changed: the owner sends nothing
    // The flag stays until the next commit, edit open or not.
    EXPECT_EQ(1, spin->HasInputError());
    EXPECT_EQ(0, spin->CommitEdit());
    EXPECT_EQ(0, spin->HasInputError());

    Type("123");
    EXPECT_EQ(123.0, spin->GetValue());
    EXPECT_EQ(0, spin->HasInputError());
}

// A typed text that is not wholly one number of the type reads as 0, its first digits or a
// number the field cannot show: it is refused as an out-of-range value is, even where that
// reading equals the value shown.
TEST_F(SpinEditTest, TypedTextThatIsNotOneNumberIsRefused) {
    struct Case {
        unsigned char type;
        unsigned char digits;
        double minimum, maximum, value;
        const char* typed;
        bool number;
    } cases[] = {
        {SE_TYPE_INT, 0, -50, 100, 1, "--5", false},
        {SE_TYPE_INT, 0, -50, 100, 1, "-", false},
        {SE_TYPE_INT, 0, -50, 100, 1, "+-2", false},
        {SE_TYPE_INT, 0, -50, 100, 1, "1-2", false},  // reads as the value shown
        {SE_TYPE_INT, 0, -50, 100, 1, "3.7", false},
        {SE_TYPE_INT, 0, -50, 100, 1, "", false},
        {SE_TYPE_INT, 0, -50, 100, 1, "5 5", false},
        {SE_TYPE_INT, 0, -50, 100, 1, " -5 ", true},
        {SE_TYPE_INT, 0, -50, 100, 1, "+7", true},
        {SE_TYPE_UINT, 0, 0, 100, 1, "7.", false},
        {SE_TYPE_UINT, 0, 0, 100, 1, "07", true},
        {SE_TYPE_REAL, 2, -10, 10, 1, "1.2.3", false},
        {SE_TYPE_REAL, 2, -10, 10, 1, ".", false},
        {SE_TYPE_REAL, 2, -10, 10, 1, "-.", false},
        {SE_TYPE_REAL, 2, -10, 10, 1, "1.-5", false},
        {SE_TYPE_REAL, 2, -10, 10, 1, "-.5", true},
        {SE_TYPE_REAL, 2, -10, 10, 1, "2.", true},
        {SE_TYPE_REAL, 2, -10, 10, 1, "1.555", false},  // shown as 1.55 or 1.56
        {SE_TYPE_REAL, 2, -10, 10, 1, "1.2500", true},
        {SE_TYPE_REAL, 0, -10, 10, 1, "2.5", false},
        {SE_TYPE_REAL, 0, -10, 10, 1, "3.0", true},
        {SE_TYPE_BIN, 4, 0, 15, 1, "1 0", false},
        {SE_TYPE_BIN, 4, 0, 15, 1, "`1", false},
        {SE_TYPE_BIN, 4, 0, 15, 1, "0110", true},
        {SE_TYPE_HEX, 4, 0, 255, 1, "f f", false},
        {SE_TYPE_HEX, 4, 0, 255, 1, "`", false},
        {SE_TYPE_HEX, 4, 0, 255, 1, "fE", true},
        {SE_TYPE_HEXLOWER, 2, 0, 255, 1, "", false},
        {SE_TYPE_HEXLOWER, 2, 0, 255, 1, "0a", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\" type " + std::to_string(c.type));
        spin->Configure(c.type, c.digits, c.value, 0, c.minimum, c.maximum, 1, 1, "");
        messages.Clear();
        parent.codes.clear();
        QTest::keyClick(spin, Qt::Key_Space);  // opens the edit with the text selected
        ASSERT_TRUE(spin->IsEditOpen());
        if (*c.typed == '\0') QTest::keyClick(spin->GetEdit(), Qt::Key_Backspace);
        else QTest::keyClicks(spin->GetEdit(), QString::fromLatin1(c.typed));
        EXPECT_EQ(spin->GetEdit()->text().toStdString(), c.typed);  // the filter let it through
        QTest::keyClick(spin->GetEdit(), Qt::Key_Return);
        EXPECT_FALSE(spin->IsEditOpen());
        EXPECT_EQ(spin->HasInputError(), c.number ? 0 : 1);
        if (c.number) {
            EXPECT_TRUE(messages.Texts().empty());
            EXPECT_EQ(spin->GetValue(), CSpinEdit::ParseByType(c.type, c.typed));
            EXPECT_EQ(parent.Count(SEN_VALUECHANGE), 1);
        } else {
            ASSERT_EQ(messages.Texts().size(), 1u);
            EXPECT_EQ(messages.Texts()[0].rfind("an input range is from ", 0), 0u);
            EXPECT_EQ(spin->GetValue(), c.value);
            EXPECT_EQ(parent.Count(SEN_VALUECHANGE), 0);
        }
    }
}

TEST_F(SpinEditTest, CommitEditAppliesAnOpenEditAtOnce) {
    QTest::keyClick(spin, '4');
    QTest::keyClicks(spin->GetEdit(), "2");
    ASSERT_TRUE(spin->IsEditOpen());
    EXPECT_EQ(1, spin->CommitEdit());
    EXPECT_FALSE(spin->IsEditOpen());
    EXPECT_EQ(42.0, spin->GetValue());
    EXPECT_EQ(13, spin->GetEdit()->GetEndKey());
    EXPECT_TRUE(spin->GetEdit()->IsIdle());
    EXPECT_EQ(1, parent.Count(SEN_VALUECHANGE));
    // A refused entry sets the flag; a later good commit clears it.
    QTest::keyClick(spin, '9');
    QTest::keyClicks(spin->GetEdit(), "99999");
    EXPECT_EQ(1, spin->CommitEdit());
    EXPECT_EQ(1, spin->HasInputError());
    EXPECT_EQ(42.0, spin->GetValue());
    QTest::keyClick(spin, '7');
    EXPECT_EQ(1, spin->CommitEdit());
    EXPECT_EQ(0, spin->HasInputError());
    EXPECT_EQ(7.0, spin->GetValue());
}

TEST_F(SpinEditTest, EscapeRestoresTheShownText) {
    spin->SetValue(12);
    QTest::keyClick(spin, '3');
    EXPECT_EQ("3", spin->GetEdit()->text().toStdString());
    QTest::keyClick(spin->GetEdit(), Qt::Key_Escape);
    EXPECT_FALSE(spin->IsEditOpen());
    EXPECT_EQ(27, spin->GetEdit()->GetEndKey());
    EXPECT_EQ(12.0, spin->GetValue());
    EXPECT_EQ(0, parent.Count(SEN_VALUECHANGE));
}

// The keys that end an edit belong to it: a window shortcut on Esc or Enter does not run while
// an edit is open, and Esc still restores the text.
TEST_F(SpinEditTest, KeysThatEndTheEditAreNotTakenByWindowShortcuts) {
    int fired = 0;
    QAction escape(&parent), enter(&parent);
    escape.setShortcut(Qt::Key_Escape);
    enter.setShortcut(Qt::Key_Return);
    for (QAction* a : {&escape, &enter}) {
        a->setShortcutContext(Qt::WindowShortcut);
        parent.addAction(a);
        QObject::connect(a, &QAction::triggered, [&fired] { ++fired; });
    }
    parent.show();
    parent.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
    spin->SetValue(12);
    QTest::keyClick(spin, '3');
    QTest::keyClick(spin->GetEdit(), Qt::Key_Escape);
    EXPECT_FALSE(spin->IsEditOpen());
    EXPECT_EQ(12.0, spin->GetValue());
    QTest::keyClick(spin, '4');
    QTest::keyClick(spin->GetEdit(), Qt::Key_Return);
    EXPECT_EQ(4.0, spin->GetValue());
    EXPECT_EQ(0, fired);
}

// A key whose press went to another window (a box closed with Esc or Enter, a menu, a field
// left with Tab) is released where the focus is then: that release ends nothing. Only a key
// pressed in the edit ends it, once, and a held key's repeated releases end nothing.
TEST_F(SpinEditTest, OnlyTheReleaseOfAKeyPressedInTheEditEndsIt) {
    spin->SetRange(0, 1000);
    spin->SetValue(12);
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab}) {
        for (const char* typed : {"500", "--5"}) {
            SCOPED_TRACE(std::string(typed) + " then the release of key " + std::to_string(key));
            messages.Clear();
            parent.codes.clear();
            QTest::keyClick(spin, typed[0]);
            QTest::keyClicks(spin->GetEdit(), QString::fromLatin1(typed + 1));
            QTest::keyRelease(spin->GetEdit(), key);
            EXPECT_TRUE(spin->IsEditOpen());
            EXPECT_EQ(spin->GetEdit()->text().toStdString(), typed);
            EXPECT_EQ(spin->GetValue(), 12.0);
            EXPECT_TRUE(messages.Texts().empty());
            EXPECT_EQ(parent.Count(SEN_VALUECHANGE), 0);
            QTest::keyClick(spin->GetEdit(), Qt::Key_Escape);  // the typing given up
            EXPECT_FALSE(spin->IsEditOpen());
            EXPECT_EQ(spin->GetValue(), 12.0);
            EXPECT_TRUE(messages.Texts().empty());
        }
    }
    // Held in the edit: the repeats' releases end nothing, the last release does.
    QTest::keyClick(spin, '7');
    QTest::keyPress(spin->GetEdit(), Qt::Key_Return);
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(spin->GetEdit(), &repeat);
    EXPECT_TRUE(spin->IsEditOpen());
    QTest::keyRelease(spin->GetEdit(), Qt::Key_Return);
    EXPECT_FALSE(spin->IsEditOpen());
    EXPECT_EQ(spin->GetValue(), 7.0);
    // A press in an earlier edit (ended another way) does not count for the next one.
    QTest::keyClick(spin, '8');
    QTest::keyPress(spin->GetEdit(), Qt::Key_Return);
    EXPECT_EQ(spin->CommitEdit(), 1);
    EXPECT_EQ(spin->GetValue(), 8.0);
    QTest::keyClick(spin, '9');
    QTest::keyRelease(spin->GetEdit(), Qt::Key_Return);
    EXPECT_TRUE(spin->IsEditOpen());
    QTest::keyClick(spin->GetEdit(), Qt::Key_Escape);
    EXPECT_EQ(spin->GetValue(), 8.0);
}

// The menu bar taking the focus for the keyboard (Alt) leaves the typing open, as a menu opened
// with the mouse and another window taking the focus do; another control taking it ends it.
TEST_F(SpinEditTest, TheMenuBarTakingTheFocusLeavesTheTypingOpen) {
    auto* other = new QLineEdit(&parent);
    other->setGeometry(10, 60, 100, 24);
    parent.show();
    parent.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
    spin->SetRange(0, 100);
    for (Qt::FocusReason reason : {Qt::MenuBarFocusReason, Qt::PopupFocusReason}) {
        QTest::mouseClick(spin, Qt::LeftButton, {}, spin->TextRect().center());
        QTest::keyClicks(spin->GetEdit(), "--5");
        other->setFocus(reason);
        EXPECT_TRUE(spin->IsEditOpen()) << reason;
        EXPECT_TRUE(messages.Texts().empty()) << reason;
        spin->GetEdit()->setFocus(reason);
        EXPECT_EQ(spin->GetEdit()->text().toStdString(), "--5");
        spin->DiscardInput();
    }
    QTest::mouseClick(spin, Qt::LeftButton, {}, spin->TextRect().center());
    QTest::keyClicks(spin->GetEdit(), "--5");
    other->setFocus(Qt::OtherFocusReason);
    EXPECT_FALSE(spin->IsEditOpen());
    EXPECT_EQ(messages.Texts().size(), 1u);
}

// A click on a dialog's Cancel gives up what a field holds typed, refused or not: no message,
// nothing taken, and the click presses Cancel. Another button's click ends the typing and a
// refused text's message takes the click.
TEST_F(SpinEditTest, AClickOnCancelGivesUpTheTypingAndGoesOn) {
    auto* cancel = new QPushButton("Cancel", &parent);
    cancel->setGeometry(10, 60, 80, 24);
    auto* other = new QPushButton("Other", &parent);
    other->setGeometry(100, 60, 80, 24);
    SetSpinEditCancelButton(cancel);
    int cancelled = 0, pressed = 0;
    QObject::connect(cancel, &QPushButton::clicked, [&cancelled] { ++cancelled; });
    QObject::connect(other, &QPushButton::clicked, [&pressed] { ++pressed; });
    parent.show();
    parent.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
    spin->SetRange(0, 100);
    spin->SetValue(12);
    for (const char* typed : {"--5", "500", "40"}) {
        SCOPED_TRACE(typed);
        messages.Clear();
        parent.codes.clear();
        QTest::mouseClick(spin, Qt::LeftButton, {}, spin->TextRect().center());
        QTest::keyClicks(spin->GetEdit(), QString::fromLatin1(typed));
        const int before = cancelled;
        QTest::mouseClick(cancel, Qt::LeftButton);
        EXPECT_EQ(cancelled, before + 1);
        EXPECT_FALSE(spin->IsEditOpen());
        EXPECT_EQ(spin->HasInputError(), 0);
        EXPECT_EQ(spin->GetValue(), 12.0);
        EXPECT_TRUE(messages.Texts().empty());
        EXPECT_EQ(parent.Count(SEN_VALUECHANGE), 0);
    }
    QTest::mouseClick(spin, Qt::LeftButton, {}, spin->TextRect().center());
    QTest::keyClicks(spin->GetEdit(), "--5");
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(spin->HasInputError(), 1);
    EXPECT_FALSE(IsSpinEditCancelButton(other));
}

// Before an action every open edit of a window is taken as Enter does; a refusal (with its
// message) makes the take fail, while a refusal shown earlier does not; dropping the input
// leaves the shown value and no refusal pending.
TEST_F(SpinEditTest, OpenEditsAreTakenOrDroppedForAWholeWindow) {
    auto* other = new CSpinEdit(&parent);
    other->setGeometry(10, 40, 100, 24);
    ASSERT_EQ(1, other->SubclassControl(other));
    spin->SetRange(0, 100);
    other->SetRange(0, 100);
    QTest::keyClick(spin, '4');
    QTest::keyClick(other, '5');
    ASSERT_TRUE(spin->IsEditOpen());
    ASSERT_TRUE(other->IsEditOpen());
    EXPECT_TRUE(TakeOpenSpinEdits({&parent}));
    EXPECT_EQ(4.0, spin->GetValue());
    EXPECT_EQ(5.0, other->GetValue());
    EXPECT_TRUE(messages.Texts().empty());

    QTest::keyClick(spin, '7');
    QTest::keyClicks(spin->GetEdit(), "77");
    QTest::keyClick(other, '6');
    EXPECT_FALSE(TakeOpenSpinEdits({&parent}));
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"an input range is from 0 to 100"});
    EXPECT_EQ(4.0, spin->GetValue());
    EXPECT_EQ(6.0, other->GetValue());
    EXPECT_FALSE(spin->IsEditOpen());
    // The refusal was shown and the field shows its value: the next take goes through.
    EXPECT_TRUE(TakeOpenSpinEdits({&parent}));

    Type("500");  // refused, pending
    ASSERT_EQ(1, spin->HasInputError());
    QTest::keyClick(other, '9');
    DiscardSpinEditInput(&parent);
    EXPECT_EQ(0, spin->HasInputError());
    EXPECT_FALSE(other->IsEditOpen());
    EXPECT_TRUE(other->GetEdit()->IsIdle());
    EXPECT_EQ(6.0, other->GetValue());
    EXPECT_TRUE(spin->TakeTypedValue());
}

TEST_F(SpinEditTest, HexadecimalEditFiltersAndParsesBase16) {
    spin->Configure(SE_TYPE_HEX, 4, 0, 0, 0, 255, 1, 1, "");
    QTest::keyClick(spin, 'F');
    QTest::keyClicks(spin->GetEdit(), "g.f");
    EXPECT_EQ("Ff", spin->GetEdit()->text().toStdString());
    QTest::keyClick(spin->GetEdit(), Qt::Key_Return);
    EXPECT_EQ(255.0, spin->GetValue());
    EXPECT_EQ(1, parent.Count(SEN_VALUECHANGE));
    // A refused entry restores the shown value, read in base 16.
    Type("1FF");
    EXPECT_EQ(255.0, spin->GetValue());
    EXPECT_EQ(1, spin->HasInputError());
    EXPECT_EQ("an input range is from 0000 to 00FF", messages.Texts().at(0));
}

TEST(SpinEditRejectSets, ByRadix) {
    struct Case {
        unsigned char radix;
        char32_t ch;
        bool rejected;
    };
    const Case cases[] = {
        {10, U'5', false}, {10, U'.', false}, {10, U'-', false}, {10, U'+', false},
        {10, U' ', false}, {10, U'a', true},  {10, U'Z', true},  {10, U'@', true},
        {10, U'[', true},  {10, U'"', true},  {10, U'\\', true}, {10, U'~', true},
        {2, U'1', false},  {2, U'2', true},   {2, U'9', true},   {2, U'.', true},
        {2, U'-', true},   {2, U'+', true},   {16, U'a', false}, {16, U'F', false},
        {16, U'9', false}, {16, U'g', true},  {16, U'.', true},  {16, U'-', true},
        {16, U'+', true},  {16, U'#', true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rejected, CSEEdit::IsRejected(c.radix, c.ch))
            << int(c.radix) << " " << static_cast<char>(c.ch);
}

TEST(SpinEditGrouping, ThousandsAndBinary) {
    const std::pair<const char*, const char*> groups[] = {
        {"65535", "65,535"},
        {"0", "0"},
        {"1000000", "1,000,000"},
        {"-1234567.25", "-1,234,567.25"},
        {"+1000", "+1,000"},
        {"  12345", "  12,345"},
        {"100.12345", "100.12345"},
        {"00FF", "00FF"},
        {"", ""},
    };
    for (const auto& [in, out] : groups) EXPECT_EQ(out, CSpinEdit::GroupThousands(in)) << in;
    EXPECT_EQ("0000", CSpinEdit::FormatBinary(0, 4));
    EXPECT_EQ("0", CSpinEdit::FormatBinary(0, 0));
    EXPECT_EQ("11111111", CSpinEdit::FormatBinary(1e12, 8));
}

TEST_F(SpinEditTest, RangeMessageFormatsByType) {
    struct Case {
        unsigned char type;
        unsigned char digits;
        double lo, hi;
        const char* text;
    };
    const Case cases[] = {
        {SE_TYPE_INT, 0, -20000, 1000000, "an input range is from -20,000 to 1,000,000"},
        {SE_TYPE_REAL, 1, 0, 99999999999.9, "an input range is from 0.0 to 99,999,999,999.9"},
        {SE_TYPE_BIN, 4, 0, 15, "an input range is from 0000 to 1111"},
        {SE_TYPE_HEXLOWER, 2, 0, 255, "an input range is from 00 to ff"},
    };
    for (const Case& c : cases) {
        messages.Clear();
        spin->Configure(c.type, c.digits, c.lo, 0, c.lo, c.hi, 1, 1, "");
        spin->ShowRangeError();
        ASSERT_EQ(1u, messages.Texts().size());
        EXPECT_EQ(c.text, messages.Texts()[0]);
        EXPECT_EQ(static_cast<unsigned>(MB_OK), messages.Boxes()[0].type);
    }
}

// A value set from outside (one a camera holds) is shown as it is, also outside the range, and
// the range stays the one the user may type and step to: a typed value between the range and
// the held value is refused with the field's own range, a step either way lands on the range's
// nearer end, and a change of format or range leaves the held value alone. An unsigned field
// shows a negative 32-bit value handed over as the unsigned one of the same bits, above its range.
TEST_F(SpinEditTest, HeldValueOutsideTheRangeKeepsTheRange) {
    struct Case {
        unsigned char type;
        unsigned char digits;
        double lo, hi, held;
        double kept;  // the value the field keeps of it
        const char* shown;
        const char* typed;  // outside the range, nearer to it than the held value
        const char* message;
        double stepped;  // after one step toward the range
    };
    const Case cases[] = {
        {SE_TYPE_INT, 0, 1, 1023, 1200, 1200, "1200", "1100", "an input range is from 1 to 1,023",
         1023},
        {SE_TYPE_INT, 0, 1, 1023, -1, -1, "-1", "0", "an input range is from 1 to 1,023", 1},
        {SE_TYPE_UINT, 0, 0, 255, -1, 4294967295.0, "4294967295", "256",
         "an input range is from 0 to 255", 255},
        {SE_TYPE_UINT, 0, 0, 16777215, -2147483648.0, 2147483648.0, "2147483648", "16777216",
         "an input range is from 0 to 16,777,215", 16777215},
        {SE_TYPE_UINT, 0, 0, 16777215, 2147483648.0, 2147483648.0, "2147483648", "16777216",
         "an input range is from 0 to 16,777,215", 16777215},
        {SE_TYPE_UINT, 0, 0, 16777215, 4294967295.0, 4294967295.0, "4294967295", "16777216",
         "an input range is from 0 to 16,777,215", 16777215},
        {SE_TYPE_UINT, 0, 0, 255, 300, 300, "300", "256", "an input range is from 0 to 255", 255},
        {SE_TYPE_BIN, 11, 0, 2047, 4095, 4095, "111111111111", "100000000000",
         "an input range is from 00000000000 to 11111111111", 2047},
        {SE_TYPE_BIN, 6, 0, 63, 100, 100, "1100100", "1000000",
         "an input range is from 000000 to 111111", 63},
        {SE_TYPE_REAL, 2, -1000, 1000, 1500.25, 1500.25, "1500.25", "1200",
         "an input range is from -1,000.00 to 1,000.00", 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        spin->Configure(c.type, c.digits, c.lo, 0, c.lo, c.hi, 1, 1, "");
        ASSERT_EQ(1, spin->SetHeldValue(c.held));
        EXPECT_EQ(c.kept, spin->GetValue());
        EXPECT_TRUE(spin->IsHeldOutside());
        EXPECT_EQ(c.shown, spin->FormatText(false));
        double lo = 0, hi = 0;
        spin->GetRange(lo, hi);
        EXPECT_EQ(c.lo, lo);
        EXPECT_EQ(c.hi, hi);
        // Format, range and step changes keep it; the range message names the field's range.
        spin->SetStep(1);
        spin->SetRange(c.lo, c.hi + 1);
        spin->SetRange(c.lo, c.hi);
        spin->SetFormat(c.type, c.digits);
        EXPECT_EQ(c.kept, spin->GetValue());
        // The held value typed back is no change; a value outside the range is refused.
        parent.codes.clear();
        messages.Clear();
        spin->setFocus();
        QTest::mouseClick(spin, Qt::LeftButton, {}, spin->TextRect().center());
        ASSERT_TRUE(spin->IsEditOpen());
        EXPECT_EQ(QString(c.shown), spin->GetEdit()->text());
        QTest::keyClick(spin->GetEdit(), Qt::Key_Return);
        EXPECT_EQ(c.kept, spin->GetValue());
        EXPECT_EQ(0, parent.Count(SEN_VALUECHANGE));
        EXPECT_TRUE(messages.Texts().empty());
        QTest::mouseClick(spin, Qt::LeftButton, {}, spin->TextRect().center());
        ASSERT_TRUE(spin->IsEditOpen());
        spin->GetEdit()->setText(c.typed);
        QTest::keyClick(spin->GetEdit(), Qt::Key_Return);
        EXPECT_EQ(std::vector<std::string>{c.message}, messages.Texts());
        EXPECT_EQ(c.kept, spin->GetValue());
        EXPECT_EQ(c.shown, spin->FormatText(false));
        EXPECT_EQ(0, parent.Count(SEN_VALUECHANGE));
        // A step either way, by a key or a notch of the wheel (three lines or a page), lands on
        // the range's nearer end, with no message.
        const struct {
            const char* name;
            Qt::Key key;
            int wheelLines, delta;
        } ways[] = {{"Up", Qt::Key_Up, 0, 0},
                    {"Down", Qt::Key_Down, 0, 0},
                    {"wheel up", Qt::Key_unknown, 3, 120},
                    {"wheel down", Qt::Key_unknown, 3, -120},
                    {"page up", Qt::Key_unknown, -1, 120},
                    {"page down", Qt::Key_unknown, -1, -120}};
        for (const auto& way : ways) {
            SCOPED_TRACE(way.name);
            spin->SetHeldValue(c.held);
            parent.codes.clear();
            messages.Clear();
            if (way.delta == 0) {
                QTest::keyClick(spin, way.key);
            } else {
                spin->SetWheelLines(way.wheelLines);
                spin->OnMouseWheel(way.delta);
            }
            EXPECT_EQ(c.stepped, spin->GetValue());
            EXPECT_FALSE(spin->IsHeldOutside());
            EXPECT_EQ(1, parent.Count(SEN_VALUECHANGE));
            EXPECT_TRUE(messages.Texts().empty());
        }
    }
    // Within the range a held value is a plain value.
    spin->Configure(SE_TYPE_INT, 0, 0, 0, 0, 10, 1, 1, "");
    spin->SetHeldValue(7);
    EXPECT_FALSE(spin->IsHeldOutside());
    EXPECT_EQ(7.0, spin->GetValue());
    // A value set by the program after it is clamped again.
    spin->SetHeldValue(20);
    spin->SetValue(30);
    EXPECT_EQ(10.0, spin->GetValue());
    EXPECT_FALSE(spin->IsHeldOutside());
}

// A step while the in-place edit is open (the arrow keys and the wheel reach the control through
// the edit, a click on a button takes the focus from it) takes what was typed first and steps
// from it; a refused text is not stepped from, and the range message is the only one shown.
TEST_F(SpinEditTest, StepWhileTypingStepsFromTheTypedValue) {
    enum class Way { UpKey, DownKey, WheelUp, WheelDown, UpButton, DownButton };
    struct Case {
        Way way;
        const char* typed;  // empty: nothing typed
        double expected;
        int messages;  // the range message for a refused text
        int notices;   // the typed value taken, then the step
    };
    const Case cases[] = {
        {Way::UpKey, "50", 51, 0, 2},      {Way::DownKey, "50", 49, 0, 2},
        {Way::WheelUp, "50", 51, 0, 2},    {Way::WheelDown, "50", 49, 0, 2},
        {Way::UpButton, "50", 51, 0, 2},   {Way::DownButton, "50", 49, 0, 2},
        {Way::UpKey, "500", 10, 1, 0},     {Way::DownKey, "500", 10, 1, 0},
        {Way::WheelDown, "500", 10, 1, 0}, {Way::DownButton, "500", 10, 1, 0},
        {Way::UpButton, "--5", 10, 1, 0},  {Way::DownKey, "", 9, 0, 1},
        {Way::WheelUp, "", 11, 0, 1},      {Way::UpButton, "", 11, 0, 1},
    };
    spin->SetWheelLines(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.way)) + " " + c.typed);
        spin->Configure(SE_TYPE_INT, 0, 10, 0, 0, 100, 1, 1, "");
        parent.codes.clear();
        messages.Clear();
        QTest::mouseClick(spin, Qt::LeftButton, {}, spin->TextRect().center());
        ASSERT_TRUE(spin->IsEditOpen());
        if (*c.typed != 0) spin->GetEdit()->setText(c.typed);
        CSEEdit* edit = spin->GetEdit();
        const QPointF at = spin->TextRect().center();
        // The wheel turned over the edit reaches the control (the edit passes it on).
        auto wheel = [&](int delta) {
            QWheelEvent e(at, spin->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(spin, &e);
        };
        // The key is pressed in the edit; its release reaches the control, which has the focus
        // once the typing has ended.
        auto key = [&](Qt::Key k) {
            QTest::keyPress(edit, k);
            QTest::keyRelease(spin->IsEditOpen() ? static_cast<QWidget*>(edit) : spin, k);
        };
        switch (c.way) {
            case Way::UpKey:
                key(Qt::Key_Up);
                break;
            case Way::DownKey:
                key(Qt::Key_Down);
                break;
            case Way::WheelUp:
                wheel(120);
                break;
            case Way::WheelDown:
                wheel(-120);
                break;
            case Way::UpButton:
                ClickUp();
                break;
            case Way::DownButton:
                QTest::mouseClick(spin, Qt::LeftButton, {}, spin->DownButtonRect().center());
                break;
        }
        QApplication::processEvents();
        EXPECT_FALSE(spin->IsEditOpen());
        EXPECT_EQ(c.expected, spin->GetValue());
        EXPECT_EQ(static_cast<std::size_t>(c.messages), messages.Texts().size());
        EXPECT_EQ(c.notices, parent.Count(SEN_VALUECHANGE));
        EXPECT_FALSE(spin->IsUpPressed() || spin->IsDownPressed() || spin->IsRepeatTimerRunning());
    }
}

TEST_F(SpinEditTest, WheelStepsByTheUsersLinesAndNotifiesOnce) {
    spin->SetWheelLines(3);
    QWheelEvent up(QPointF(20, 10), spin->mapToGlobal(QPointF(20, 10)), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(spin, &up);
    EXPECT_EQ(3.0, spin->GetValue());
    EXPECT_EQ(1, parent.Count(SEN_VALUECHANGE));
    spin->OnMouseWheel(-240);
    EXPECT_EQ(0.0, spin->GetValue());  // stops at the first failure
    EXPECT_EQ(2, parent.Count(SEN_VALUECHANGE));
    EXPECT_EQ(1u, messages.Texts().size());  // the fourth step down failed at 0
}

TEST_F(SpinEditTest, WheelPageScrollingJumpsByThePage) {
    spin->SetWheelLines(-1);
    spin->OnMouseWheel(120);
    // 4294967295 steps overshoot by an exact multiple of the range: the maximum.
    EXPECT_EQ(65535.0, spin->GetValue());
    EXPECT_EQ(1, parent.Count(SEN_VALUECHANGE));
    spin->OnMouseWheel(120);  // at the maximum: the range message, no notification
    EXPECT_EQ(1, parent.Count(SEN_VALUECHANGE));
    EXPECT_EQ(1u, messages.Texts().size());
}

TEST_F(SpinEditTest, HeldButtonRepeatsUntilReleaseOrCaptureLoss) {
    QTest::mousePress(spin, Qt::LeftButton, {}, spin->DownButtonRect().center());
    // At the minimum: refused, the button springs back and nothing repeats.
    EXPECT_FALSE(spin->IsDownPressed());
    EXPECT_FALSE(spin->IsRepeatTimerRunning());
    EXPECT_EQ(1u, messages.Texts().size());
    QTest::mouseRelease(spin, Qt::LeftButton, {}, spin->DownButtonRect().center());

    QTest::mousePress(spin, Qt::LeftButton, {}, spin->UpButtonRect().center());
    EXPECT_TRUE(spin->IsUpPressed());
    EXPECT_TRUE(spin->IsRepeatTimerRunning());
    spin->OnTimer(CSpinEdit::kRepeatTimerId);
    spin->OnTimer(CSpinEdit::kRepeatTimerId);
    spin->OnTimer(1);  // not the repeat timer
    EXPECT_EQ(3.0, spin->GetValue());
    EXPECT_EQ(3, parent.Count(SEN_VALUECHANGE));
    QTest::mouseRelease(spin, Qt::LeftButton, {}, spin->UpButtonRect().center());
    EXPECT_FALSE(spin->IsRepeatTimerRunning());
    EXPECT_FALSE(spin->IsUpPressed());
    spin->OnTimer(CSpinEdit::kRepeatTimerId);
    EXPECT_EQ(3.0, spin->GetValue());

    QTest::mousePress(spin, Qt::LeftButton, {}, spin->UpButtonRect().center());
    ASSERT_TRUE(spin->IsRepeatTimerRunning());
    spin->OnCaptureChanged();
    EXPECT_FALSE(spin->IsRepeatTimerRunning());
    EXPECT_FALSE(spin->IsUpPressed());
    QTest::mouseRelease(spin, Qt::LeftButton, {}, spin->UpButtonRect().center());
}

// A modal window that opens while a button is held (a message box, whoever raised it) takes the
// mouse as it takes the capture: the grab goes, the button springs back and nothing repeats.
TEST_F(SpinEditTest, AModalWindowOpeningWhileAButtonIsHeldEndsThePress) {
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    QTest::mousePress(parent.windowHandle(), Qt::LeftButton, {},
                      spin->mapTo(&parent, spin->UpButtonRect().center()));
    ASSERT_TRUE(spin->IsRepeatTimerRunning());
    EXPECT_EQ(QWidget::mouseGrabber(), spin);
    {
        QWidget modal;
        modal.setWindowModality(Qt::ApplicationModal);
        modal.show();
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        EXPECT_FALSE(spin->IsRepeatTimerRunning());
        EXPECT_FALSE(spin->IsUpPressed());
        // The button's release goes to the window on top.
        QTest::mouseRelease(modal.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    }
    EXPECT_FALSE(spin->IsRepeatTimerRunning());
    EXPECT_EQ(1.0, spin->GetValue());
    EXPECT_EQ(1, parent.Count(SEN_VALUECHANGE));
}

TEST_F(SpinEditTest, DoubleClickStepsAgainWithoutRepeatOrOpensTheEdit) {
    auto doubleClick = [this](const QPoint& at) {
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(at), spin->mapToGlobal(QPointF(at)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(spin, &e);
    };
    doubleClick(spin->UpButtonRect().center());
    EXPECT_EQ(1.0, spin->GetValue());
    EXPECT_TRUE(spin->IsUpPressed());
    EXPECT_FALSE(spin->IsRepeatTimerRunning());
    EXPECT_EQ(1, parent.Count(SEN_VALUECHANGE));
    doubleClick(spin->TextRect().center());
    EXPECT_TRUE(spin->IsEditOpen());
    EXPECT_EQ("1", spin->GetEdit()->selectedText().toStdString());
    spin->CommitEdit();
    EXPECT_EQ(1, parent.Count(SEN_VALUECHANGE));  // unchanged text: no notification
}

TEST_F(SpinEditTest, ArrowKeysStepAndClearOnRelease) {
    QTest::keyPress(spin, Qt::Key_Up);
    EXPECT_TRUE(spin->IsUpPressed());
    EXPECT_EQ(1.0, spin->GetValue());
    QTest::keyRelease(spin, Qt::Key_Up);
    EXPECT_FALSE(spin->IsUpPressed());
    QTest::keyClick(spin, Qt::Key_Down);
    EXPECT_EQ(0.0, spin->GetValue());
    EXPECT_EQ(2, parent.Count(SEN_VALUECHANGE));
}

TEST_F(SpinEditTest, OwnerGetsTheNotificationBeforeTheParent) {
    RecordingParent owner;
    spin->SetOwner(&owner);
    EXPECT_EQ(&owner, spin->GetOwner());
    spin->NotifyOwner();
    EXPECT_EQ(1, owner.Count(SEN_VALUECHANGE));
    EXPECT_EQ(0, parent.Count(SEN_VALUECHANGE));
}

// A dialog with a default button, a line edit before and after the spin edit's placeholder.
class SpinDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialog.resize(300, 200);
        before = new QLineEdit(&dialog);
        before->setGeometry(10, 10, 80, 20);
        auto* placeholder = new QWidget(&dialog);
        placeholder->setObjectName("1040");
        placeholder->setGeometry(10, 40, 90, 22);
        after = new QLineEdit(&dialog);
        after->setGeometry(10, 70, 80, 20);
        ok = new QPushButton("OK", &dialog);
        ok->setGeometry(10, 100, 60, 20);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, [this] { ++okClicks; });
        messages.SetAnswer(IDOK);
    }

    CTestMessageService messages;
    CScopedMessageService scopedMessages{&messages};
    QDialog dialog;
    QLineEdit* before = nullptr;
    QLineEdit* after = nullptr;
    QPushButton* ok = nullptr;
    int okClicks = 0;
    CSpinEdit spin;  // destroyed before the dialog, like a dialog's member
};

TEST_F(SpinDialogTest, DataExchangeTakesThePlaceholdersPlace) {
    CDataExchange dx(&dialog, false);
    DDX_SpinEdit(&dx, 1040, spin);
    ASSERT_FALSE(dx.Failed());
    EXPECT_TRUE(spin.HasWindow());
    EXPECT_EQ(&dialog, spin.parentWidget());
    EXPECT_EQ(QRect(10, 40, 90, 22), spin.geometry());
    EXPECT_EQ(QSize(90, 22), spin.InitialClientSize());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(&spin, dialog.findChild<QWidget*>("1040"));
    ASSERT_NE(nullptr, spin.GetEdit());
    EXPECT_EQ("1", spin.GetEdit()->objectName().toStdString());
    // A second exchange leaves the bound control alone.
    DDX_SpinEdit(&dx, 1040, spin);
    EXPECT_FALSE(dx.Failed());

    CSpinEdit other;
    CDataExchange missing(&dialog, false);
    DDX_SpinEdit(&missing, 9999, other);
    EXPECT_TRUE(missing.Failed());
    EXPECT_FALSE(other.HasWindow());
}

TEST_F(SpinDialogTest, TabMovesTheFocusAndEnterStaysInTheEdit) {
    CDataExchange dx(&dialog, false);
    DDX_SpinEdit(&dx, 1040, spin);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    spin.setFocus();
    QTest::keyClick(&spin, Qt::Key_Tab);
    EXPECT_EQ(after, dialog.focusWidget());
    spin.setFocus();
    QTest::keyClick(&spin, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(before, dialog.focusWidget());

    // Enter ends the edit without pressing the default button; Tab ends it and moves on.
    spin.setFocus();
    QTest::keyClick(&spin, '5');
    QTest::keyClick(spin.GetEdit(), Qt::Key_Return);
    EXPECT_EQ(5.0, spin.GetValue());
    EXPECT_EQ(0, okClicks);
    EXPECT_EQ(&spin, dialog.focusWidget());
    QTest::keyClick(&spin, '6');
    QTest::keyClick(spin.GetEdit(), Qt::Key_Tab);
    EXPECT_EQ(6.0, spin.GetValue());
    EXPECT_EQ(9, spin.GetEdit()->GetEndKey());
    EXPECT_EQ(after, dialog.focusWidget());
    // A click elsewhere ends the edit through the focus loss.
    spin.setFocus();
    QTest::keyClick(&spin, '7');
    after->setFocus();
    EXPECT_FALSE(spin.IsEditOpen());
    EXPECT_EQ(7.0, spin.GetValue());
    dialog.hide();
}

TEST_F(SpinEditTest, SizingFlagNarrowsTheWindowByTheStrip) {
    EXPECT_EQ(100, spin->width());
    EXPECT_EQ(QRect(3, 3, 100 - 2 - 15 - 6, 24 - 6), spin->TextRect());
    spin->SetSpinButtons(0, 1);
    EXPECT_EQ(85, spin->width());
    EXPECT_EQ(QRect(3, 3, 85 - 6, 18), spin->TextRect());
    spin->SetSpinButtons(5, 0);  // not 0 or 1: nothing changes
    EXPECT_EQ(85, spin->width());
    spin->SetSpinButtons(1, 0);
    EXPECT_EQ(100, spin->width());
    spin->resize(15, 24);
    EXPECT_TRUE(spin->TextRect().isEmpty());
}

TEST_F(SpinEditTest, PaintsBackgroundButtonsAndTriangles) {
    spin->resize(100, 30);
    QImage image(spin->size(), QImage::Format_RGB32);
    image.fill(Qt::red);
    {
        QPainter painter(&image);
        spin->DrawControl(painter);
    }
    EXPECT_EQ(QColor(Qt::white).rgb(), image.pixel(6, 4));  // background inside the edge
    const QRect up = spin->UpButtonRect();
    EXPECT_EQ(QColor(Qt::black).rgb(), image.pixel(up.center().x(), up.center().y() + 1));
    const QRect down = spin->DownButtonRect();
    EXPECT_EQ(QColor(Qt::black).rgb(), image.pixel(down.center().x(), down.center().y() - 1));
    // No red left: every pixel is painted.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_NE(QColor(Qt::red).rgb(), image.pixel(x, y)) << x << "," << y;

    spin->Enable(0);
    EXPECT_FALSE(spin->isEnabled());
    image.fill(Qt::red);
    {
        QPainter painter(&image);
        spin->DrawControl(painter);
    }
    EXPECT_EQ(ToQColor(GetSysColor(COLOR_SCROLLBAR)).rgb(), image.pixel(6, 4));

    // Buttons under 7 pixels high carry no triangle.
    spin->Enable(1);
    spin->resize(100, 14);
    QImage small(spin->size(), QImage::Format_RGB32);
    {
        QPainter painter(&small);
        spin->DrawControl(painter);
    }
    const QRect box = spin->UpButtonRect().adjusted(2, 2, -2, -2);
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            EXPECT_NE(QColor(Qt::black).rgb(), small.pixel(x, y)) << x << "," << y;
}

}  // namespace
