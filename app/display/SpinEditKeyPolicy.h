// The key and focus rules of a spin edit and of its in-place edit, in one place: which key ends
// the typing and with which end key, which of those keys the window receives afterwards, which
// characters a radix rejects, which keys the control itself steps with, opens the typing with or
// moves the focus with, and what the focus leaving the typing does. The rules decide and the spin
// edit and its in-place edit carry the decisions out, but for three acts kept beside the rules
// they serve: SwallowClick installs a filter on the whole application that drops the click under
// way, and SetSpinEditPassedKeys and SetSpinEditCancelButton mark their window or button with a
// property that the rules read back.
#pragma once

#include <QString>
#include <Qt>

class QKeyEvent;
class QWidget;

// Keys that end an in-place edit (besides the navigation keys, reported by their key codes).
enum : int {
    SE_KEY_TAB = 9,
    SE_KEY_ENTER = 13,
    SE_KEY_ESC = 27,
};

// The keys an in-place edit of a spin edit inside `window` passes on to the window once it has
// ended the typing (Enter with the typed value taken, when it was not refused; Esc with the
// typing given up): a window whose Enter and Esc move the focus on or back sets them, so one
// press ends the typing and moves the focus. Without them an in-place edit keeps both keys.
enum : unsigned { SE_PASS_ENTER = 1, SE_PASS_ESC = 2 };
void SetSpinEditPassedKeys(QWidget* window, unsigned keys);
unsigned GetSpinEditPassedKeys(const QWidget* window);

// A dialog's Cancel: a click on it gives up the typing of a spin edit (what was typed is dropped
// with no check and no message) and goes on to press the button, so Cancel closes at the first
// click whatever a field holds.
void SetSpinEditCancelButton(QWidget* button);
bool IsSpinEditCancelButton(const QWidget* widget);

class CSpinEditKeyPolicy {
public:
    // ------------------------------------------------------------------ the in-place edit

    // What the in-place edit does with a key press or release.
    enum class EditAction {
        Edit,     // ordinary editing by the line edit
        Swallow,  // taken and dropped (a rejected character, a key that acts on its release, a
                  // release of a key not pressed in this typing)
        End,      // the typing ends with `endKey`, the text as it stands
        Restore,  // the text goes back to the one the typing opened with, then ends with Esc
    };
    // Whether the key goes on to the window after the typing ended.
    enum class PassOn {
        Never,
        Always,
        WhenTaken,  // unless the typed text was refused: the focus stays on the field
    };
    struct EditKey {
        EditAction action = EditAction::Edit;
        int endKey = 0;            // with End and Restore
        bool tabBackward = false;  // a Tab that ends the typing with Shift (or Backtab)
        PassOn passOn = PassOn::Never;
    };

    // What the opening key does to the text the typing opens with.
    enum class Opening {
        SelectAll,  // Enter, a click (1), space, 35
        Backspace,  // the last character goes
        TypeOver,   // the key is typed over the selected text
    };
    static Opening OpeningOf(int key);

    // The typing opens: no key has been pressed in it yet.
    void Reset() { m_keysPressed = 0; }
    // A key press in the typing; `passedKeys` are the window's SE_PASS_* keys.
    EditKey OnEditPress(const QKeyEvent& key, unsigned passedKeys, unsigned char radix);
    // A key release in the typing: only the release of an ending key pressed in it ends it, and
    // only once.
    EditKey OnEditRelease(const QKeyEvent& key);
    // The keys that end the typing belong to it, not to a shortcut of the window (Esc would else
    // run a command instead of restoring the text).
    static bool OwnsShortcut(const QKeyEvent& key);
    // Tab and Backtab go to the typing's key handler instead of moving the focus from it.
    static bool IsTabKey(const QKeyEvent& key);
    // True when the radix rejects the character.
    static bool IsRejected(unsigned char radix, char32_t ch);

    // What the focus leaving the typing does.
    enum class FocusLoss {
        KeepOpen,  // a menu or another window took it: the typing goes on when it comes back
        GiveUp,    // a click on a dialog's Cancel: nothing is checked or taken
        Finish,    // the typing ends and its text is taken
    };
    static FocusLoss OnEditFocusOut(Qt::FocusReason reason, const QWidget* gainingFocus);
    // The click that ended a refused typing is the one its range message answers: it does not go
    // on to press what it was aimed at, and the field keeps the focus to be typed again.
    static bool ClickAnswersRefusal(Qt::FocusReason reason) {
        return reason == Qt::MouseFocusReason;
    }
    // Eats the mouse click under way (its press and release): installs an event filter on the
    // application that drops them and then removes itself.
    static void SwallowClick();

    // ------------------------------------------------------------------ the spin edit itself

    enum class SpinAction {
        PassOn,     // the key is the window's (Enter and Esc stay with the dialog)
        StepUp,     // the up arrow: pressed (the button drawn pressed) or released
        StepDown,   // the down arrow likewise
        OpenEdit,   // a character opens the typing with it as the opening key
        MoveFocus,  // Tab moves on to the next control, Shift+Tab back
    };
    struct SpinKey {
        SpinAction action = SpinAction::PassOn;
        int character = 0;      // with OpenEdit
        bool previous = false;  // with MoveFocus
    };
    // A key press that reaches the control's general event handler: only Tab (without Ctrl) is
    // taken there, before the window could move the focus itself.
    static SpinKey OnSpinEvent(const QKeyEvent& key);
    static SpinKey OnSpinPress(const QKeyEvent& key);
    static SpinKey OnSpinRelease(const QKeyEvent& key);

private:
    // The bit of an edit-ending key (Tab, Enter, Esc) among the keys pressed in the typing; 0 for
    // others.
    static unsigned EndKeyBit(int qtKey);

    // The edit-ending keys whose press the typing received: a release acts only for them (the
    // release of a key that closed a box or a menu elsewhere arrives here afterwards).
    unsigned m_keysPressed = 0;
};
