// The key and focus rules of the spin edit and its in-place edit.
#include "SpinEditKeyPolicy.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QVariant>
#include <QWidget>

namespace {

// Windows virtual-key codes of the keys that end an in-place edit with Ctrl held.
constexpr int kVkPrior = 33;
constexpr int kVkNext = 34;
constexpr int kVkLeft = 37;
constexpr int kVkUp = 38;
constexpr int kVkRight = 39;
constexpr int kVkDown = 40;

// The end key of a navigation key that ends the typing with Ctrl held; 0 for others.
int NavigationEndKey(int qtKey) {
    switch (qtKey) {
        case Qt::Key_PageUp:
            return kVkPrior;
        case Qt::Key_PageDown:
            return kVkNext;
        case Qt::Key_Left:
            return kVkLeft;
        case Qt::Key_Up:
            return kVkUp;
        case Qt::Key_Right:
            return kVkRight;
        case Qt::Key_Down:
            return kVkDown;
        default:
            return 0;
    }
}

bool IsEnterKey(int qtKey) { return qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter; }
bool IsTab(int qtKey) { return qtKey == Qt::Key_Tab || qtKey == Qt::Key_Backtab; }

// Eats the mouse press under way and the release that ends it; the watch ends with that
// release, with the next press (the release was taken by the modal box) or once the events
// queued now have been handled.
class CClickSwallower final : public QObject {
public:
    CClickSwallower() : QObject(QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        QTimer::singleShot(0, this, [this] { Stop(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType()) return false;
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                if (m_pressEaten) {
                    Stop();  // a new click: the release of the eaten one was lost
                    return false;
                }
                m_pressEaten = true;
                return true;
            case QEvent::MouseButtonRelease:
                Stop();
                return true;
            default:
                return false;
        }
    }

private:
    void Stop() {
        QCoreApplication::instance()->removeEventFilter(this);
        deleteLater();
    }
    bool m_pressEaten = false;
};

}  // namespace

// ============================================================================ the typing

CSpinEditKeyPolicy::Opening CSpinEditKeyPolicy::OpeningOf(int key) {
    switch (key) {
        case SE_KEY_ENTER:
        case 1:
        case 32:
        case 35:
            return Opening::SelectAll;
        case 8:
            return Opening::Backspace;
        default:
            return Opening::TypeOver;
    }
}

bool CSpinEditKeyPolicy::IsRejected(unsigned char radix, char32_t ch) {
    const bool letter = (ch >= U'a' && ch <= U'z') || (ch >= U'A' && ch <= U'Z');
    const bool hexLetter = (ch >= U'a' && ch <= U'f') || (ch >= U'A' && ch <= U'F');
    static const char32_t kPunctuation[] = U"[]=\\;',/~!#$%^&*()_|}{:\"?><@";
    bool punctuation = false;
    for (const char32_t* p = kPunctuation; *p != 0; ++p)
        if (*p == ch) punctuation = true;
    const bool signOrPoint = ch == U'.' || ch == U'-' || ch == U'+';
    switch (radix) {
        case 2:
            return letter || punctuation || (ch >= U'2' && ch <= U'9') || signOrPoint;
        case 16:
            return (letter && !hexLetter) || punctuation || signOrPoint;
        default:
            return letter || punctuation;
    }
}

bool CSpinEditKeyPolicy::OwnsShortcut(const QKeyEvent& key) {
    const int k = key.key();
    return (k == Qt::Key_Escape || IsEnterKey(k) || IsTab(k)) &&
           (key.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == Qt::NoModifier;
}

bool CSpinEditKeyPolicy::IsTabKey(const QKeyEvent& key) { return IsTab(key.key()); }

unsigned CSpinEditKeyPolicy::EndKeyBit(int qtKey) {
    if (IsTab(qtKey)) return 1u;
    if (IsEnterKey(qtKey)) return 2u;
    if (qtKey == Qt::Key_Escape) return 4u;
    return 0u;
}

CSpinEditKeyPolicy::EditKey CSpinEditKeyPolicy::OnEditPress(const QKeyEvent& e, unsigned passedKeys,
                                                            unsigned char radix) {
    const int key = e.key();
    m_keysPressed |= EndKeyBit(key);
    const bool plain = (e.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const unsigned passed = plain ? passedKeys : 0u;
    EditKey out;
    if (key == Qt::Key_Escape) {
        // Passed on, the key moves the focus back from the spin edit.
        out.action = EditAction::Restore;
        out.endKey = SE_KEY_ESC;
        out.passOn = (passed & SE_PASS_ESC) != 0 ? PassOn::Always : PassOn::Never;
        return out;
    }
    if (IsEnterKey(key) && (passed & SE_PASS_ENTER) != 0) {
        // The typed value is taken now and the key goes on to move the focus, unless the value
        // was refused: the focus stays on the field to be typed again.
        out.action = EditAction::End;
        out.endKey = SE_KEY_ENTER;
        out.passOn = PassOn::WhenTaken;
        return out;
    }
    if (IsTab(key) || IsEnterKey(key)) {
        // Handled on release; the press must not reach the dialog's default button.
        out.action = EditAction::Swallow;
        return out;
    }
    if ((e.modifiers() & Qt::ControlModifier) != 0) {
        const int vk = NavigationEndKey(key);
        if (vk != 0) {
            out.action = EditAction::End;
            out.endKey = vk;
            return out;
        }
    }
    // A character the radix rejects is dropped; Ctrl with a letter is an editing command (Ctrl+A
    // selects all), whatever text the key carries.
    const QString text = e.text();
    if ((e.modifiers() & Qt::ControlModifier) == 0 && text.size() == 1 &&
        text.at(0).unicode() >= 32 && IsRejected(radix, text.at(0).unicode()))
        out.action = EditAction::Swallow;
    return out;
}

CSpinEditKeyPolicy::EditKey CSpinEditKeyPolicy::OnEditRelease(const QKeyEvent& e) {
    // Only the release of a key pressed here ends the edit, and only once: the release of a key
    // whose press closed a box or a menu (Esc, Enter) or moved the focus here comes to the edit
    // when its window is active again, and does nothing. A held key's repeats end nothing.
    EditKey out;
    const int key = e.key();
    const unsigned bit = EndKeyBit(key);
    if (bit == 0) return out;
    const bool pressedHere = (m_keysPressed & bit) != 0;
    if (!e.isAutoRepeat()) m_keysPressed &= ~bit;
    if (!pressedHere || e.isAutoRepeat()) {
        out.action = EditAction::Swallow;
        return out;
    }
    out.action = EditAction::End;
    if (IsTab(key)) {
        out.endKey = SE_KEY_TAB;
        out.tabBackward = key == Qt::Key_Backtab || (e.modifiers() & Qt::ShiftModifier) != 0;
    } else {
        out.endKey = IsEnterKey(key) ? SE_KEY_ENTER : SE_KEY_ESC;
    }
    return out;
}

CSpinEditKeyPolicy::FocusLoss CSpinEditKeyPolicy::OnEditFocusOut(Qt::FocusReason reason,
                                                                 const QWidget* gainingFocus) {
    // A menu opening (by the mouse, or by Alt and the keyboard, which focuses the menu bar) or
    // another window taking the focus (a box, a dialog, another program) leaves the typing open:
    // it goes on when the focus comes back, and a command that reads the settings takes it.
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason ||
        reason == Qt::MenuBarFocusReason)
        return FocusLoss::KeepOpen;
    // A click on a dialog's Cancel gives the typing up: nothing is checked or taken, and the
    // click goes on to close the dialog.
    if (reason == Qt::MouseFocusReason && IsSpinEditCancelButton(gainingFocus))
        return FocusLoss::GiveUp;
    return FocusLoss::Finish;
}

void CSpinEditKeyPolicy::SwallowClick() { new CClickSwallower(); }

// ============================================================================ the spin edit

CSpinEditKeyPolicy::SpinKey CSpinEditKeyPolicy::OnSpinEvent(const QKeyEvent& key) {
    SpinKey out;
    if (IsTab(key.key()) && (key.modifiers() & Qt::ControlModifier) == 0) {
        out.action = SpinAction::MoveFocus;
        out.previous = key.key() == Qt::Key_Backtab || (key.modifiers() & Qt::ShiftModifier) != 0;
    }
    return out;
}

CSpinEditKeyPolicy::SpinKey CSpinEditKeyPolicy::OnSpinPress(const QKeyEvent& e) {
    SpinKey out;
    switch (e.key()) {
        case Qt::Key_Up:
            out.action = SpinAction::StepUp;
            return out;
        case Qt::Key_Down:
            out.action = SpinAction::StepDown;
            return out;
        default:
            break;
    }
    // Characters open the edit; Enter and Esc stay with the dialog.
    const QString text = e.text();
    if ((e.modifiers() & Qt::ControlModifier) == 0 && text.size() == 1 &&
        (text.at(0).unicode() >= 32 || text.at(0).unicode() == 8) && text.at(0).unicode() != 127) {
        out.action = SpinAction::OpenEdit;
        out.character = text.at(0).unicode();
    }
    return out;
}

CSpinEditKeyPolicy::SpinKey CSpinEditKeyPolicy::OnSpinRelease(const QKeyEvent& e) {
    SpinKey out;
    if (e.key() == Qt::Key_Up) out.action = SpinAction::StepUp;
    else if (e.key() == Qt::Key_Down) out.action = SpinAction::StepDown;
    return out;
}

// ============================================================================ window marks

void SetSpinEditPassedKeys(QWidget* window, unsigned keys) {
    if (window != nullptr) window->setProperty("spinEditPassedKeys", keys);
}

unsigned GetSpinEditPassedKeys(const QWidget* window) {
    return window != nullptr ? window->property("spinEditPassedKeys").toUInt() : 0u;
}

void SetSpinEditCancelButton(QWidget* button) {
    if (button != nullptr) button->setProperty("spinEditCancel", true);
}

bool IsSpinEditCancelButton(const QWidget* widget) {
    return widget != nullptr && widget->property("spinEditCancel").toBool();
}
