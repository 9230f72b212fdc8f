// CSpinEdit: the numeric entry control. A sunken box shows a value (optionally followed by a
// unit text) with a strip of up and down buttons at its right. The value is stepped with the
// buttons (auto-repeating while held), the arrow keys and the mouse wheel, or typed into an
// in-place edit (CSEEdit) opened over the text; a typed text that is not one number of the
// control's type, or a value outside the range, is refused with the range message. Every change is
// reported to the owner (else the parent) as SEN_VALUECHANGE.
//
// Dialogs place a plain widget whose object name is the control id and bind it with
// DDX_SpinEdit, which puts the control in its place.
//
// Which key does what, and what the focus leaving the typing does, is decided by
// CSpinEditKeyPolicy (SpinEditKeyPolicy.h); the classes here carry it out.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "DataExchange.h"
#include "DisplayCommon.h"
#include "SpinEditKeyPolicy.h"

// Value types.
enum : unsigned char {
    SE_TYPE_INT = 0,
    SE_TYPE_UINT = 1,
    SE_TYPE_REAL = 2,
    SE_TYPE_BIN = 3,
    SE_TYPE_HEX = 4,
    SE_TYPE_HEXLOWER = 5,
};

// Notification codes.
enum : unsigned int {
    SEN_EDITEND = 3024,
    SEN_VALUECHANGE = 3029,
};

// Sent with SEN_EDITEND by the in-place edit to the control.
struct tagSEEDIT_NOTIFY_INFO {
    NMHDR hdr;                       // the edit, its id 1, SEN_EDITEND
    std::string text;                // the typed text
    int endKey = 0;                  // 9 Tab, 13 Enter, 27 Esc, or the navigation key
    QWidget* focusWindow = nullptr;  // the window that receives the focus
};

class CSpinEdit;

// The in-place edit of a spin edit: a right-aligned child line edit with id 1 that filters the
// characters its radix rejects.
class CSEEdit : public QLineEdit {
public:
    explicit CSEEdit(CSpinEdit* owner);

    void SetRadix(unsigned char radix);
    unsigned char GetRadix() const { return m_radix; }
    int GetEndKey() const { return m_endKey; }
    bool IsIdle() const { return m_idle != 0; }

    // Shows the edit over `rect` with `text` and takes the focus; `key` is the key that opened
    // it (13, 1, 32 or 35 select all; 8 deletes; any other is typed over the selection).
    void BeginEdit(const QRect& rect, const std::string& text, int key);
    // Ends the edit as if Enter were pressed.
    void EndEdit();
    // Closes the edit without reporting it: what was typed is dropped.
    void Discard();
    // True when the radix rejects the character.
    static bool IsRejected(unsigned char radix, char32_t ch);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Ends with `key` and gives the focus back to the spin edit.
    void EndWithKey(int key);
    // The kill-focus work: hides the edit and reports SEN_EDITEND to the spin edit.
    void Finish(QWidget* focusWindow);
    // Types one character through the radix filter.
    void TypeCharacter(const QString& text);
    // Carries out what the key rules decided for a key: false when the key is ordinary editing;
    // `passOn` tells whether the key goes on to the window (one to be passed on once the typed
    // value is taken stays here when it was refused).
    bool ActOn(const CSpinEditKeyPolicy::EditKey& key, bool* passOn);

    CSpinEdit* m_owner;
    int m_endKey = 0;
    std::string m_oldText;
    unsigned char m_radix = 10;
    int m_idle = 1;
    bool m_tabBackward = false;  // the edit ended with Shift+Tab
    CSpinEditKeyPolicy m_keys;   // the keys pressed in this typing

    friend class CSpinEdit;
};

class CSpinEdit : public QWidget {
public:
    static constexpr int kRepeatTimerId = 513;
    static constexpr int kButtonStripWidth = 15;

    explicit CSpinEdit(QWidget* parent = nullptr);
    ~CSpinEdit() override;
    CSpinEdit(const CSpinEdit&) = delete;
    CSpinEdit& operator=(const CSpinEdit&) = delete;

    // Sets the flag that the spin edit's class is registered (every new control calls it; Qt
    // needs no window class, so nothing else is done); 1. IsWindowClassRegistered reads the flag.
    static int RegisterWindowClass();
    static bool IsWindowClassRegistered();

    // Takes the place of `item` (a dialog's placeholder control: its parent, geometry, object
    // name, font, tab position, visibility and enabled state; the placeholder is removed) or,
    // for the control itself, attaches in place. Stores the client rectangle as the initial one
    // and creates the in-place edit once. 0 without an item or when already attached.
    int SubclassControl(QWidget* item);
    // A control made in code: a child of `parent` named `id`, at `geometry` (pixels), attached.
    static CSpinEdit* CreateChild(QWidget* parent, int id, const QRect& geometry);
    // The control's window exists (it was subclassed).
    bool HasWindow() const { return m_attached; }

    // The window that receives the notifications: the owner when set, else the parent.
    void SetOwner(QWidget* owner) { m_owner = owner; }
    QWidget* GetOwner() const;

    int Configure(unsigned char type, unsigned char digits, double value, double second,
                  double minimum, double maximum, double step, int unitShown,
                  const std::string& unit);
    int SetFormat(unsigned char type, unsigned char digits);
    unsigned char GetType() const { return m_type; }
    unsigned char GetDigits() const { return m_digits; }
    int SetValue(double value);
    double GetValue() const { return m_value; }
    // Shows a value set from outside (one the camera holds) as it is, also one outside the range
    // or past a binary field's digits; the range stays what the user may type and step to. An
    // unsigned field shows a negative 32-bit value as the unsigned one of the same 32 bits
    // (-1 as 4294967295). Within the range it is SetValue.
    int SetHeldValue(double value);
    // The value shown is a held one outside the range, not changed since.
    bool IsHeldOutside() const { return m_heldOutside; }
    double GetSecondValue() const { return m_second; }
    int SetRange(double minimum, double maximum);
    // Sets the range; the value shown (one the camera holds, or the user's) stays shown, also
    // outside the new range, as held.
    void SetRangeHolding(double minimum, double maximum);
    void GetRange(double& minimum, double& maximum) const;
    int SetStep(double step);
    double GetStep() const { return m_step; }
    int SetValueText(const std::string& text);
    std::string GetValueText() const;
    int SetUnit(const std::string& unit, int shown);
    const std::string& GetUnit() const { return m_unit; }
    // Positive values of the decimal types show a leading "+".
    void SetPlusSign(int flag);

    // buttons 0 or 1 (other values change nothing); the sizing flag 1 narrows the window by the
    // button strip.
    void SetSpinButtons(int buttons, int sizing);
    int GetSpinButtons() const { return m_buttons; }
    void Enable(int flag);
    int IsEnabledFlag() const { return m_enabled; }

    int StepUp(unsigned int count);
    int StepDown(unsigned int count);
    int IsInRange(double value) const;
    // Ends an open in-place edit as Enter does (1), or 0 without one; clears the refusal flag
    // first, so afterwards it tells whether this commit refused a value.
    int CommitEdit();
    // Ends an open in-place edit as CommitEdit does; false when this commit refused the typed
    // text. A refusal reported before (its message shown, the value before the edit kept) does
    // not count: what the field shows is what is taken.
    bool TakeTypedValue();
    // Drops an open in-place edit without taking what was typed, and any refusal pending: the
    // control shows its value as at a new opening.
    void DiscardInput();
    // A typed text was refused (not a number of the type, or out of range): set until the next
    // commit, the next ended edit or a step.
    int HasInputError() const { return m_inputError; }
    bool IsEditOpen() const { return m_editOpen != 0; }
    long NotifyOwner();
    void ShowRangeError();
    // The message for a fraction typed into an integer field whose command carries whole
    // numbers only (empty, as at construction: the range message).
    void SetFractionRefusal(const std::string& text) { m_fractionRefusal = text; }

    // The user's wheel setting: lines per notch, -1 for page scrolling.
    void SetWheelLines(int lines) { m_wheelLines = lines; }
    int GetWheelLines() const { return m_wheelLines; }
    bool IsRepeatTimerRunning() const { return m_repeatTimer != 0; }
    bool IsUpPressed() const { return m_upPressed != 0; }
    bool IsDownPressed() const { return m_downPressed != 0; }
    CSEEdit* GetEdit() const { return m_edit; }

    // The repeat timer's tick (id 513; other ids are ignored).
    void OnTimer(int id);
    // The mouse capture went to another window.
    void OnCaptureChanged();
    // Ends a press of a button: lets the mouse go and stops the repeat, as a lost capture does
    // (a modal window opening over the control ends it so).
    void EndPress();
    // One wheel turn of `delta` (120 per notch).
    void OnMouseWheel(int delta);
    // Opens the in-place edit (key 1 for a click) or, for Tab, moves the focus on.
    int BeginEdit(int key);
    // SEN_EDITEND from the in-place edit.
    int OnEditEnd(const tagSEEDIT_NOTIFY_INFO& info);

    // Geometry in client coordinates.
    QRect UpButtonRect() const;
    QRect DownButtonRect() const;
    // Empty when the control is 15 pixels wide or less.
    QRect TextRect() const;
    QSize InitialClientSize() const { return m_initialClient.size(); }

    // The display text, with the unit when asked and shown.
    std::string FormatText(bool withUnit) const;
    // Inserts "," between groups of three digits of the integer part of a plain number text.
    static std::string GroupThousands(const std::string& text);
    // Base 2, zero-padded to `digits`; values of 2^digits or more show 2^digits - 1. 0 digits
    // sets no limit.
    static std::string FormatBinary(double value, unsigned char digits);
    // The remainder of a by b, both scaled by 10 per digit; a zero divisor gives a.
    static double StepRemainder(double a, double b, unsigned char digits);
    // Parses typed text by `type`: decimal text for the decimal types, base 2 or 16 otherwise.
    static double ParseByType(unsigned char type, const std::string& text);
    // True when `text` is wholly one number of the type, blanks around it aside: an optional
    // sign and decimal digits for the integer types, with one decimal point for a real and no
    // more decimals than `digits` (trailing zeros aside), so the number is the one shown; the
    // digits of the radix alone for binary and hexadecimal.
    static bool IsNumberText(unsigned char type, unsigned char digits, const std::string& text);
    // Formats a range limit for the range message.
    std::string FormatLimit(double value) const;

    // The control's own painting into any painter (the paint handler calls it).
    virtual void DrawControl(QPainter& painter);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Shows why a typed text was refused.
    void ShowRefusal(const std::string& typed);
    friend class CSEEdit;
    enum class Button { None, Up, Down };
    Button HitButton(const QPoint& pos) const;
    // A press at `pos`: steps with a button (starting the repeat when asked) or opens the edit.
    void PressAt(const QPoint& pos, bool repeat);
    // Steps with the button (or arrow key) and notifies when the value changed; true on success.
    bool StepAndNotify(bool up);
    // A held value outside the range goes to the range's nearer end; false when none is held.
    bool StepIntoRange();
    // Ends an open in-place edit before a step; false when what was typed was refused.
    bool TakeEditBeforeStep();
    void StartRepeatTimer();
    void StopRepeatTimer();
    void MoveFocusOn(bool previous);
    void ApplySizing();
    // Truncates by type.
    double Normalise(double value) const;
    // The binary text of the value: padded to the digits and, for a value past them (only a held
    // one), all its digits.
    std::string BinaryText() const;

    int m_enabled = 1;
    double m_value = 0.0;
    double m_second = 0.0;
    double m_min = 0.0;
    double m_max = 65535.0;
    double m_step = 1.0;
    double m_savedValue = 0.0;
    int m_wheelLines = 3;
    int m_repeatTimer = 0;  // Qt's timer id while running
    int m_repeatDelay = 200;
    unsigned char m_type = SE_TYPE_INT;
    std::string m_unit;
    unsigned char m_digits = 0;
    int m_editOpen = 0;
    int m_downPressed = 0;
    int m_upPressed = 0;
    int m_unitShown = 1;
    int m_buttons = 1;
    CSEEdit* m_edit = nullptr;
    int m_sizing = 0;
    QRect m_initialClient;
    int m_inputError = 0;
    int m_plusSign = 0;
    std::string m_fractionRefusal;
    bool m_heldOutside = false;  // the value is a held one outside the range

    bool m_attached = false;
    QPointer<QWidget> m_owner;
};

// Takes the typed values of a dialog's spin edits before its OK or Apply writes them: ends
// every open edit; false when one of them was refused now, with the focus on the first refused,
// so the dialog stays open and writes nothing. A refusal reported before (the click on OK that
// ended an edit is swallowed with it) does not count: the next OK writes what the fields show.
bool TakeSpinEdits(std::initializer_list<CSpinEdit*> spins);

// Takes the typed values of every spin edit inside `roots` (their child windows included) before
// an action that reads them: ends every open edit as Enter does; false when one of them was
// refused (its range message shown), with the focus on the first refused, so the action ends.
// A refusal shown before, which left the value the field shows, does not count.
bool TakeOpenSpinEdits(const std::vector<QWidget*>& roots);
// Every spin edit inside `root` drops its open edit and any refusal pending (a kept dialog or bar
// opened again starts clean).
void DiscardSpinEditInput(QWidget* root);

// Binds `control` to the dialog item `id` (its object name) when the control has no window yet;
// fails the exchange when there is no such item or it cannot be taken over. Exchanges no value.
void DDX_SpinEdit(CDataExchange* pDX, int id, CSpinEdit& control);
