// The spin edit's key and focus rules on their own, key by key: what a press or a release does
// to the typing (with the window's passed keys and the radix), what the opening key does to the
// text, which characters a radix rejects, which keys belong to the typing, what the focus leaving
// it does, and what a key does to the control itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QKeyEvent>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "SpinEditKeyPolicy.h"

namespace {

using KeyPolicy = CSpinEditKeyPolicy;
using KeyPolicyAction = CSpinEditKeyPolicy::EditAction;
using KeyPolicyPassOn = CSpinEditKeyPolicy::PassOn;

// Builds the key event by hand, with no widget and no delivery, so a test can give the policy
// combinations a keyboard seldom sends. The text is empty unless a case gives one, so a case about
// a typed character has to pass it. Latin-1 keeps each byte's code: "\x01" arrives as character 1.
QKeyEvent KeyPolicyEvent(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                         const char* text = "", bool autoRepeat = false) {
    return QKeyEvent(type, key, modifiers, QString::fromLatin1(text), autoRepeat);
}

// One press on a freshly reset policy and the answer expected for it. There is no column for
// tabBackward because the test expects false for every press.
struct KeyPolicyPressCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    // What the key types, empty for a key that types nothing. With no modifier an "a" in radix 10
    // is swallowed, while Ctrl+Z with the text "z" is still an edit: the radix must not block the
    // edit's own Ctrl shortcuts.
    const char* text;
    // SE_PASS_ bits of the window; 0 passes nothing on. The bit for Enter also changes when the
    // key acts: Return with SE_PASS_ENTER ends the typing on the press, but with SE_PASS_ESC alone
    // the press is swallowed and the release has to end it.
    unsigned passedKeys;
    unsigned char radix;
    KeyPolicyAction action;
    // The key code reported as the reason the typing ends, 0 while it goes on. A press of Esc
    // reports SE_KEY_ESC already with Restore, before the release that ends the typing.
    int endKey;
    KeyPolicyPassOn passOn;
};

// Every row stands alone: what a press answers is checked here, and what it leaves behind for the
// release is checked by the next test. Neighbouring rows mostly differ in one input, so a failure
// points at the modifier, the passed keys or the radix.
TEST(SpinEditKeyPolicy, EachPressInTheTypingActsByKeyModifiersPassedKeysAndRadix) {
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const KeyPolicyPressCase cases[] = {
        {"Esc kept", Qt::Key_Escape, none, "", 0, 10, KeyPolicyAction::Restore, SE_KEY_ESC,
         KeyPolicyPassOn::Never},
        {"Esc passed on", Qt::Key_Escape, none, "", SE_PASS_ESC, 10, KeyPolicyAction::Restore,
         SE_KEY_ESC, KeyPolicyPassOn::Always},
        {"Ctrl+Esc never passed on", Qt::Key_Escape, ctrl, "", SE_PASS_ESC, 10,
         KeyPolicyAction::Restore, SE_KEY_ESC, KeyPolicyPassOn::Never},
        {"Enter kept: acts on its release", Qt::Key_Return, none, "", SE_PASS_ESC, 10,
         KeyPolicyAction::Swallow, 0, KeyPolicyPassOn::Never},
        {"Enter passed on once taken", Qt::Key_Return, none, "", SE_PASS_ENTER, 10,
         KeyPolicyAction::End, SE_KEY_ENTER, KeyPolicyPassOn::WhenTaken},
        {"keypad Enter passed on once taken", Qt::Key_Enter, Qt::KeypadModifier, "", SE_PASS_ENTER,
         10, KeyPolicyAction::End, SE_KEY_ENTER, KeyPolicyPassOn::WhenTaken},
        {"Shift+Enter acts on its release", Qt::Key_Return, shift, "", SE_PASS_ENTER, 10,
         KeyPolicyAction::Swallow, 0, KeyPolicyPassOn::Never},
        {"Tab acts on its release", Qt::Key_Tab, none, "", 0, 10, KeyPolicyAction::Swallow, 0,
         KeyPolicyPassOn::Never},
        {"Shift+Tab acts on its release", Qt::Key_Backtab, shift, "", 0, 10,
         KeyPolicyAction::Swallow, 0, KeyPolicyPassOn::Never},
        {"Ctrl+Page Up", Qt::Key_PageUp, ctrl, "", 0, 10, KeyPolicyAction::End, 33,
         KeyPolicyPassOn::Never},
        {"Ctrl+Page Down", Qt::Key_PageDown, ctrl, "", 0, 10, KeyPolicyAction::End, 34,
         KeyPolicyPassOn::Never},
        {"Ctrl+Left", Qt::Key_Left, ctrl, "", 0, 10, KeyPolicyAction::End, 37,
         KeyPolicyPassOn::Never},
        {"Ctrl+Up", Qt::Key_Up, ctrl, "", 0, 10, KeyPolicyAction::End, 38, KeyPolicyPassOn::Never},
        {"Ctrl+Right", Qt::Key_Right, ctrl, "", 0, 10, KeyPolicyAction::End, 39,
         KeyPolicyPassOn::Never},
        {"Ctrl+Down", Qt::Key_Down, ctrl, "", 0, 10, KeyPolicyAction::End, 40,
         KeyPolicyPassOn::Never},
        {"Left moves the cursor", Qt::Key_Left, none, "", 0, 10, KeyPolicyAction::Edit, 0,
         KeyPolicyPassOn::Never},
        {"a digit", Qt::Key_5, none, "5", 0, 10, KeyPolicyAction::Edit, 0, KeyPolicyPassOn::Never},
        {"a letter in decimal", Qt::Key_A, none, "a", 0, 10, KeyPolicyAction::Swallow, 0,
         KeyPolicyPassOn::Never},
        {"Ctrl+A selects all", Qt::Key_A, ctrl, "\x01", 0, 10, KeyPolicyAction::Edit, 0,
         KeyPolicyPassOn::Never},
        {"Ctrl with a letter's text", Qt::Key_Z, ctrl, "z", 0, 10, KeyPolicyAction::Edit, 0,
         KeyPolicyPassOn::Never},
        {"a hex letter in hex", Qt::Key_F, none, "f", 0, 16, KeyPolicyAction::Edit, 0,
         KeyPolicyPassOn::Never},
        {"a letter past F in hex", Qt::Key_G, none, "g", 0, 16, KeyPolicyAction::Swallow, 0,
         KeyPolicyPassOn::Never},
        {"a minus in decimal", Qt::Key_Minus, none, "-", 0, 10, KeyPolicyAction::Edit, 0,
         KeyPolicyPassOn::Never},
        {"a minus in binary", Qt::Key_Minus, none, "-", 0, 2, KeyPolicyAction::Swallow, 0,
         KeyPolicyPassOn::Never},
        {"a 2 in binary", Qt::Key_2, none, "2", 0, 2, KeyPolicyAction::Swallow, 0,
         KeyPolicyPassOn::Never},
    };
    for (const KeyPolicyPressCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new policy for each row, because a press is remembered for the release that follows
        // it; one shared policy would let an earlier row's Enter or Tab reach the next.
        KeyPolicy policy;
        policy.Reset();
        const QKeyEvent e = KeyPolicyEvent(QEvent::KeyPress, c.key, c.modifiers, c.text);
        const KeyPolicy::EditKey out = policy.OnEditPress(e, c.passedKeys, c.radix);
        EXPECT_EQ(out.action, c.action);
        EXPECT_EQ(out.endKey, c.endKey);
        EXPECT_EQ(out.passOn, c.passOn);
        // Even Shift+Tab's press does not report a direction: a press of Tab or Backtab is only
        // swallowed, and the direction comes with the release.
        EXPECT_FALSE(out.tabBackward);
    }
}

// One step of a typing: a key pressed or released, or the typing opened again.
struct KeyPolicyStroke {
    // Reopen stands for the typing being closed and opened again; it is replayed as a Reset, and
    // its key and modifiers are ignored.
    enum Kind { Press, Release, Reopen } kind;
    int key;
    Qt::KeyboardModifiers modifiers;
    // True for the releases and presses a held key generates while it stays down; only the last
    // release, when the finger lifts, has it false.
    bool autoRepeat;
};

// A history of strokes and the one release that is judged. The answers to the history are not
// checked, so a wrong press answer shows up in the press test and not here.
struct KeyPolicyReleaseCase {
    const char* name;
    // Empty means that the press went to some other window, such as a message box closed with
    // Enter, and only its release arrives in the typing.
    std::vector<KeyPolicyStroke> before;
    KeyPolicyStroke release;
    KeyPolicyAction action;
    int endKey;
    bool tabBackward;
};

// The policy must remember which ending key went down. A release ends the typing if it matches
// that key, with Return and the keypad's Enter counted as one; it then uses the press up, so a
// second release is swallowed. A repeat's release is swallowed without using the press up, or a
// held Enter would never end the typing.
TEST(SpinEditKeyPolicy, OnlyTheReleaseOfAnEndingKeyPressedInTheTypingEndsItAndOnlyOnce) {
    using S = KeyPolicyStroke;
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const KeyPolicyReleaseCase cases[] = {
        {"Tab",
         {{S::Press, Qt::Key_Tab, none, false}},
         {S::Release, Qt::Key_Tab, none, false},
         KeyPolicyAction::End,
         SE_KEY_TAB,
         false},
        {"Shift+Tab ends backward",
         {{S::Press, Qt::Key_Backtab, shift, false}},
         {S::Release, Qt::Key_Backtab, shift, false},
         KeyPolicyAction::End,
         SE_KEY_TAB,
         true},
        {"Tab released with Shift ends backward",
         {{S::Press, Qt::Key_Tab, none, false}},
         {S::Release, Qt::Key_Tab, shift, false},
         KeyPolicyAction::End,
         SE_KEY_TAB,
         true},
        {"Enter",
         {{S::Press, Qt::Key_Return, none, false}},
         {S::Release, Qt::Key_Return, none, false},
         KeyPolicyAction::End,
         SE_KEY_ENTER,
         false},
        {"a keypad Enter pressed, a Return released",
         {{S::Press, Qt::Key_Enter, Qt::KeypadModifier, false}},
         {S::Release, Qt::Key_Return, none, false},
         KeyPolicyAction::End,
         SE_KEY_ENTER,
         false},
        {"Esc",
         {{S::Press, Qt::Key_Escape, none, false}},
         {S::Release, Qt::Key_Escape, none, false},
         KeyPolicyAction::End,
         SE_KEY_ESC,
         false},
        {"Enter whose press closed a box elsewhere",
         {},
         {S::Release, Qt::Key_Return, none, false},
         KeyPolicyAction::Swallow,
         0,
         false},
        {"Esc released after Enter was pressed",
         {{S::Press, Qt::Key_Return, none, false}},
         {S::Release, Qt::Key_Escape, none, false},
         KeyPolicyAction::Swallow,
         0,
         false},
        {"a held Enter's repeat",
         {{S::Press, Qt::Key_Return, none, false}},
         {S::Release, Qt::Key_Return, none, true},
         KeyPolicyAction::Swallow,
         0,
         false},
        {"the last release after a held Enter's repeats",
         {{S::Press, Qt::Key_Return, none, false},
          {S::Release, Qt::Key_Return, none, true},
          {S::Press, Qt::Key_Return, none, true}},
         {S::Release, Qt::Key_Return, none, false},
         KeyPolicyAction::End,
         SE_KEY_ENTER,
         false},
        {"a second release",
         {{S::Press, Qt::Key_Tab, none, false}, {S::Release, Qt::Key_Tab, none, false}},
         {S::Release, Qt::Key_Tab, none, false},
         KeyPolicyAction::Swallow,
         0,
         false},
        {"a Tab pressed before the typing opened again",
         {{S::Press, Qt::Key_Tab, none, false}, {S::Reopen, 0, none, false}},
         {S::Release, Qt::Key_Tab, none, false},
         KeyPolicyAction::Swallow,
         0,
         false},
        {"a letter",
         {{S::Press, Qt::Key_A, none, false}},
         {S::Release, Qt::Key_A, none, false},
         KeyPolicyAction::Edit,
         0,
         false},
    };
    for (const KeyPolicyReleaseCase& c : cases) {
        SCOPED_TRACE(c.name);
        KeyPolicy policy;
        policy.Reset();
        for (const KeyPolicyStroke& s : c.before) {
            if (s.kind == S::Reopen) {
                // Reset must forget the pressed key. Otherwise a Tab pressed in the earlier typing
                // would end the new one on its release, before the user has typed anything.
                policy.Reset();
            } else if (s.kind == S::Press) {
                // No passed keys here, so that Enter's press is swallowed and waits for its
                // release. With SE_PASS_ENTER the press itself would answer End and the release
                // rule would not be what is tested. Radix 10 has no effect, as these strokes carry
                // no text.
                policy.OnEditPress(
                    KeyPolicyEvent(QEvent::KeyPress, s.key, s.modifiers, "", s.autoRepeat), 0, 10);
            } else {
                // Earlier releases are replayed too because they change the state: in "a second
                // release" this one takes the press, which leaves nothing for the judged release.
                policy.OnEditRelease(
                    KeyPolicyEvent(QEvent::KeyRelease, s.key, s.modifiers, "", s.autoRepeat));
            }
        }
        const KeyPolicy::EditKey out = policy.OnEditRelease(KeyPolicyEvent(
            QEvent::KeyRelease, c.release.key, c.release.modifiers, "", c.release.autoRepeat));
        EXPECT_EQ(out.action, c.action);
        EXPECT_EQ(out.endKey, c.endKey);
        // The direction follows the modifiers at the release, not at the press: Tab pressed alone
        // and released with Shift held gives true.
        EXPECT_EQ(out.tabBackward, c.tabBackward);
        // Passing a key on is decided at its press; no release in the table is handed to the
        // window.
        EXPECT_EQ(out.passOn, KeyPolicyPassOn::Never);
    }
}

// These rules depend on their arguments alone, so they are called on the class without a policy
// object and need no Reset.
TEST(SpinEditKeyPolicy, OpeningKeysRejectedCharactersAndTheTypingsOwnKeys) {
    // What the opening key does to the text the typing opens with.
    const struct {
        // A character code or an SE_KEY_ value, not a Qt::Key: Backspace is 8 here. It is the same
        // kind of number that OnSpinPress returns as its character when a key opens the typing.
        int key;
        KeyPolicy::Opening opening;
    } openings[] = {
        {SE_KEY_ENTER, KeyPolicy::Opening::SelectAll},
        {1, KeyPolicy::Opening::SelectAll},
        {32, KeyPolicy::Opening::SelectAll},
        {35, KeyPolicy::Opening::SelectAll},
        {8, KeyPolicy::Opening::Backspace},
        {'5', KeyPolicy::Opening::TypeOver},
        {'a', KeyPolicy::Opening::TypeOver},
        {36, KeyPolicy::Opening::TypeOver},
    };
    // The codes 35 and 36 pin a boundary: 35 still selects the whole text, 36 already replaces it.
    // A change to the comparison by one fails here.
    for (const auto& o : openings)
        EXPECT_EQ(KeyPolicy::OpeningOf(o.key), o.opening) << "key " << o.key;

    // The characters each radix rejects.
    const struct {
        unsigned char radix;
        char32_t ch;
        bool rejected;
    } characters[] = {
        {10, U'5', false}, {10, U'.', false}, {10, U'-', false}, {10, U'+', false},
        {10, U' ', false}, {10, U'a', true},  {10, U'Z', true},  {10, U'#', true},
        {10, U'"', true},  {10, U'\\', true}, {2, U'0', false},  {2, U'1', false},
        {2, U'2', true},   {2, U'9', true},   {2, U'.', true},   {2, U'+', true},
        {16, U'9', false}, {16, U'a', false}, {16, U'F', false}, {16, U'g', true},
        {16, U'-', true},  {16, U'@', true},
    };
    // Both values are cast for the failure message: an unsigned char radix of 10 would print as a
    // line feed, and the character is clearer as its code than as a quote or a space.
    for (const auto& c : characters)
        EXPECT_EQ(KeyPolicy::IsRejected(c.radix, c.ch), c.rejected)
            << "radix " << int(c.radix) << ", character " << static_cast<unsigned>(c.ch);

    // The keys that end the typing are its own, not the window's shortcuts; Tab and Backtab go to
    // its key handler.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        // Whether the typing claims the key before a window shortcut can take it. Shift and the
        // keypad flag do not matter; Ctrl or Alt leaves the key to the window.
        bool owned;
        // Judged apart from owned and by the key alone: Ctrl+Tab is a Tab key although the typing
        // does not own it.
        bool tab;
    } keys[] = {
        {Qt::Key_Escape, Qt::NoModifier, true, false},
        {Qt::Key_Return, Qt::ShiftModifier, true, false},
        {Qt::Key_Enter, Qt::KeypadModifier, true, false},
        {Qt::Key_Tab, Qt::NoModifier, true, true},
        {Qt::Key_Backtab, Qt::ShiftModifier, true, true},
        {Qt::Key_Escape, Qt::ControlModifier, false, false},
        {Qt::Key_Return, Qt::AltModifier, false, false},
        {Qt::Key_Tab, Qt::ControlModifier, false, true},
        {Qt::Key_A, Qt::NoModifier, false, false},
    };
    for (const auto& k : keys) {
        const QKeyEvent e = KeyPolicyEvent(QEvent::KeyPress, k.key, k.modifiers);
        EXPECT_EQ(KeyPolicy::OwnsShortcut(e), k.owned)
            << std::hex << k.key << " " << k.modifiers.toInt();
        EXPECT_EQ(KeyPolicy::IsTabKey(e), k.tab) << std::hex << k.key;
    }
}

TEST(SpinEditKeyPolicy, TheFocusLeavingTheTypingKeepsItGivesItUpOrFinishesIt) {
    QWidget window;
    // The buttons are declared after their parent so that they are destroyed first and leave its
    // child list; in the other order the window would delete objects that live on the stack.
    QPushButton cancel(&window);
    QPushButton other(&window);
    SetSpinEditCancelButton(&cancel);
    // A null button must be ignored rather than taken as a request to clear the mark: the button
    // marked just before still answers true.
    SetSpinEditCancelButton(nullptr);  // nothing to mark
    EXPECT_TRUE(IsSpinEditCancelButton(&cancel));
    EXPECT_FALSE(IsSpinEditCancelButton(&other));
    EXPECT_FALSE(IsSpinEditCancelButton(nullptr));

    using Loss = KeyPolicy::FocusLoss;
    const struct {
        const char* name;
        Qt::FocusReason reason;
        // The widget that receives the focus, null when there is none to name, as when a menu or
        // another window takes it.
        const QWidget* gaining;
        Loss loss;
    } cases[] = {
        {"a menu opened by the mouse", Qt::PopupFocusReason, nullptr, Loss::KeepOpen},
        {"another window", Qt::ActiveWindowFocusReason, nullptr, Loss::KeepOpen},
        {"the menu bar by Alt", Qt::MenuBarFocusReason, nullptr, Loss::KeepOpen},
        {"a click on Cancel", Qt::MouseFocusReason, &cancel, Loss::GiveUp},
        {"a click elsewhere", Qt::MouseFocusReason, &other, Loss::Finish},
        {"a click on nothing", Qt::MouseFocusReason, nullptr, Loss::Finish},
        {"Tab to Cancel", Qt::TabFocusReason, &cancel, Loss::Finish},
        {"the program", Qt::OtherFocusReason, &other, Loss::Finish},
    };
    for (const auto& c : cases) {
        // Giving up takes both conditions, the mouse and the marked button. Tab to Cancel finishes
        // the typing like any other move, and so does a click on an unmarked button.
        EXPECT_EQ(KeyPolicy::OnEditFocusOut(c.reason, c.gaining), c.loss) << c.name;
        // Depends on the reason alone, so the three mouse rows expect true whichever widget gains
        // the focus, Cancel included.
        EXPECT_EQ(KeyPolicy::ClickAnswersRefusal(c.reason), c.reason == Qt::MouseFocusReason)
            << c.name;
    }

    // The keys a window has its in-place edits pass on.
    EXPECT_EQ(GetSpinEditPassedKeys(&window), 0u);
    SetSpinEditPassedKeys(&window, SE_PASS_ENTER | SE_PASS_ESC);
    EXPECT_EQ(GetSpinEditPassedKeys(&window), unsigned{SE_PASS_ENTER | SE_PASS_ESC});
    // Setting replaces the earlier bits and does not add to them: after Enter and Esc, setting Esc
    // alone must drop Enter.
    SetSpinEditPassedKeys(&window, SE_PASS_ESC);
    EXPECT_EQ(GetSpinEditPassedKeys(&window), unsigned{SE_PASS_ESC});
    EXPECT_EQ(GetSpinEditPassedKeys(nullptr), 0u);
}

// Each event is put to two functions, since the control meets a key in two places. Tab shows why:
// OnSpinPress passes it on, and only OnSpinEvent turns it into a focus move, because Qt handles
// Tab in a widget's event() before the key press handler.
TEST(SpinEditKeyPolicy, EachKeyOfTheControlItselfStepsOpensTheTypingMovesTheFocusOrPassesOn) {
    using Spin = KeyPolicy::SpinAction;
    const struct {
        const char* name;
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        // Having a text is not enough to open the typing: Delete, Enter and Esc carry the control
        // characters "\x7f", "\r" and "\x1b" and are passed on, while Backspace's "\b" does open
        // it.
        const char* text;
        Spin press;  // OnSpinPress, or OnSpinRelease for a release
        // The code the typing opens with, 0 when it does not open. Fed to OpeningOf, a space (32)
        // selects the whole text, Backspace (8) deletes, and a digit types over it.
        int character;
        Spin event;  // OnSpinEvent
        // True for going backward. Shift+Tab can arrive as Backtab or as Tab with Shift, and both
        // must give the same result.
        bool previous;
    } cases[] = {
        {"Up", QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, "", Spin::StepUp, 0, Spin::PassOn,
         false},
        {"Down", QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, "", Spin::StepDown, 0,
         Spin::PassOn, false},
        {"Up released", QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier, "", Spin::StepUp, 0,
         Spin::PassOn, false},
        {"Down released", QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier, "", Spin::StepDown, 0,
         Spin::PassOn, false},
        {"a digit released", QEvent::KeyRelease, Qt::Key_7, Qt::NoModifier, "7", Spin::PassOn, 0,
         Spin::PassOn, false},
        {"a digit", QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, "7", Spin::OpenEdit, '7',
         Spin::PassOn, false},
        {"space", QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", Spin::OpenEdit, ' ',
         Spin::PassOn, false},
        {"Backspace", QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, "\b", Spin::OpenEdit, 8,
         Spin::PassOn, false},
        {"Delete", QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, "\x7f", Spin::PassOn, 0,
         Spin::PassOn, false},
        {"Enter stays with the dialog", QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r",
         Spin::PassOn, 0, Spin::PassOn, false},
        {"Esc stays with the dialog", QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, "\x1b",
         Spin::PassOn, 0, Spin::PassOn, false},
        {"Ctrl with a letter", QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, "a", Spin::PassOn,
         0, Spin::PassOn, false},
        {"Tab", QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, "\t", Spin::PassOn, 0,
         Spin::MoveFocus, false},
        {"Backtab", QEvent::KeyPress, Qt::Key_Backtab, Qt::NoModifier, "", Spin::PassOn, 0,
         Spin::MoveFocus, true},
        {"Shift+Tab", QEvent::KeyPress, Qt::Key_Tab, Qt::ShiftModifier, "", Spin::PassOn, 0,
         Spin::MoveFocus, true},
        {"Ctrl+Tab is the window's", QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier, "",
         Spin::PassOn, 0, Spin::PassOn, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QKeyEvent e = KeyPolicyEvent(c.type, c.key, c.modifiers, c.text);
        // An arrow's release gives the same StepUp or StepDown as its press, so the answer names
        // the arrow and the caller must know which of the two it asked about. A digit's release is
        // passed on, or one keystroke would open the typing twice.
        const KeyPolicy::SpinKey key =
            c.type == QEvent::KeyPress ? KeyPolicy::OnSpinPress(e) : KeyPolicy::OnSpinRelease(e);
        EXPECT_EQ(key.action, c.press);
        EXPECT_EQ(key.character, c.character);
        // Releases go through here as well and must be passed on, so that a focus move is not made
        // a second time when the key comes up.
        const KeyPolicy::SpinKey event = KeyPolicy::OnSpinEvent(e);
        EXPECT_EQ(event.action, c.event);
        EXPECT_EQ(event.previous, c.previous);
    }
}

}  // namespace
