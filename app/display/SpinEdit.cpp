// CSpinEdit and its in-place edit CSEEdit.
#include "SpinEdit.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

#include <locale.h>
#include <stdlib.h>

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QTimerEvent>
#include <QWheelEvent>

#include "MessageService.h"

namespace {

// Set by RegisterWindowClass, which the CSpinEdit constructor calls; once set it stays set.
bool g_classRegistered = false;

// Truncation toward zero into 64-bit integers without undefined conversions.
std::int64_t ToInt64(double value) {
    if (std::isnan(value)) return 0;
    // As a double this literal is 2^63, one past the largest 64-bit integer, so the test needs >=:
    // a value equal to it would already overflow the cast.
    if (value >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// Negative values and not-a-number become 0 here, so Normalise turns -5 into 0 for an unsigned
// field.
std::uint64_t ToUInt64(double value) {
    if (std::isnan(value) || value <= 0.0) return 0;
    if (value >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

// The bit pattern a negative value shows in binary and hexadecimal: 32-bit two's complement
// while it fits, as the 32-bit system showed it.
std::uint64_t PatternOf(double value) {
    const std::int64_t n = ToInt64(value);
    if (n >= 0) return static_cast<std::uint64_t>(n);
    // -1 gives the 32-bit pattern FFFFFFFF, while -2147483649 no longer fits and gives the 64-bit
    // FFFFFFFF7FFFFFFF.
    if (n >= std::numeric_limits<std::int32_t>::min())
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(n));
    return static_cast<std::uint64_t>(n);
}

// Fixed-point text in the C locale ("%.*f").
std::string Fixed(double value, int decimals) {
    // Large enough for any double: a sign, 309 digits, the point and the 255 decimals an unsigned
    // char can ask for come to 566 characters.
    char buffer[1100];
    const auto result =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return "0";
    return std::string(buffer, result.ptr);
}

// The width is a minimum: a longer text comes back whole, never cut.
std::string PadLeft(std::string text, unsigned width, char fill) {
    if (text.size() < width) text.insert(0, width - text.size(), fill);
    return text;
}

// to_chars writes lower-case digits, so only the upper-case form needs a second pass. With width 4
// and fill '0', 255 becomes 00FF.
std::string Hex(double value, unsigned width, bool upper, char fill) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), PatternOf(value), 16);
    std::string text(buffer, result.ptr);
    if (upper)
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return PadLeft(text, width, fill);
}

// strtod in the C locale, whatever the user's locale; not-a-number counts as 0.
double ParseDecimal(const std::string& text) {
    // Created on the first call and kept for the life of the process, so later calls pay nothing
    // for it.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    const double value = strtod_l(text.c_str(), nullptr, cLocale);
    return std::isnan(value) ? 0.0 : value;
}

// strtoll stops at the first character that is no digit of the base, gives 0 when there is none
// and stops at the 64-bit limits on overflow. Typed text is therefore checked with IsNumberText
// first.
double ParseInteger(const std::string& text, int base) {
    const long long value = std::strtoll(text.c_str(), nullptr, base);
    return static_cast<double>(value);
}

// The colour of a disabled control's background.
QColor ScrollBarColour() { return ToQColor(GetSysColor(COLOR_SCROLLBAR)); }

// A three-dimensional edge of two pixels: raised (light above and left) or sunken.
void DrawEdge(QPainter& painter, const QRect& r, bool sunken) {
    const QPalette& pal = QGuiApplication::palette();
    const QColor light = pal.color(QPalette::Light);
    const QColor midlight = pal.color(QPalette::Midlight);
    const QColor dark = pal.color(QPalette::Dark);
    const QColor shadow = pal.color(QPalette::Shadow);
    // The bottom and right lines are drawn last, so the top right and bottom left corner pixels
    // take their colour.
    auto frame = [&painter](const QRect& box, const QColor& topLeft, const QColor& bottomRight) {
        if (box.width() < 1 || box.height() < 1) return;
        painter.setPen(topLeft);
        painter.drawLine(box.left(), box.top(), box.right(), box.top());
        painter.drawLine(box.left(), box.top(), box.left(), box.bottom());
        painter.setPen(bottomRight);
        painter.drawLine(box.left(), box.bottom(), box.right(), box.bottom());
        painter.drawLine(box.right(), box.top(), box.right(), box.bottom());
    };
    if (sunken) {
        frame(r, dark, light);
        frame(r.adjusted(1, 1, -1, -1), shadow, midlight);
    } else {
        frame(r, midlight, shadow);
        frame(r.adjusted(1, 1, -1, -1), light, dark);
    }
}

}  // namespace

// ============================================================================ CSEEdit

CSEEdit::CSEEdit(CSpinEdit* owner) : QLineEdit(owner), m_owner(owner) {
    setObjectName(QStringLiteral("1"));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setFrame(false);
    // Keeps the edit out of the Tab order; BeginEdit gives it the focus itself.
    setFocusPolicy(Qt::ClickFocus);
    hide();
}

// Any other radix is ignored and the one in force stays.
void CSEEdit::SetRadix(unsigned char radix) {
    if (radix == 2 || radix == 10 || radix == 16) m_radix = radix;
}

bool CSEEdit::IsRejected(unsigned char radix, char32_t ch) {
    return CSpinEditKeyPolicy::IsRejected(radix, ch);
}

// Clears what the previous edit left behind before the edit is shown. m_oldText has two uses:
// Escape puts it back, and OnEditEnd compares the final text with it to tell whether anything was
// typed. m_idle = 0 marks the edit as running, which Finish, EndWithKey and Discard test before
// they act.
void CSEEdit::BeginEdit(const QRect& rect, const std::string& text, int key) {
    m_endKey = 0;
    m_oldText = text;
    m_idle = 0;
    m_tabBackward = false;
    m_keys.Reset();
    setGeometry(rect);
    show();
    setText(QString::fromStdString(text));
    setFocus(Qt::OtherFocusReason);
    switch (CSpinEditKeyPolicy::OpeningOf(key)) {
        case CSpinEditKeyPolicy::Opening::SelectAll:
            selectAll();
            break;
        case CSpinEditKeyPolicy::Opening::Backspace:
            // Puts the cursor at the end with nothing selected, so that the backspace removes one
            // character only: "125" becomes "12".
            end(false);
            backspace();
            break;
        case CSpinEditKeyPolicy::Opening::TypeOver:
            // With everything selected the first accepted character replaces the old text. A
            // rejected one is never inserted, so the old text stays, still selected.
            selectAll();
            TypeCharacter(QString::fromUcs4(reinterpret_cast<const char32_t*>(&key), 1));
            break;
    }
}

void CSEEdit::TypeCharacter(const QString& text) {
    // Whole code points rather than UTF-16 units, so a character outside the basic plane is judged
    // once and not as two halves.
    const QList<uint> chars = text.toUcs4();
    for (uint ch : chars) {
        if (ch < 32 || IsRejected(m_radix, static_cast<char32_t>(ch))) continue;
        insert(QString::fromUcs4(reinterpret_cast<const char32_t*>(&ch), 1));
    }
}

// Ends the edit from code exactly as the Enter key would, with the typed text checked and taken by
// the owner.
void CSEEdit::EndEdit() { EndWithKey(SE_KEY_ENTER); }

// Ends the edit without a call to OnEditEnd, so no text is checked and no message or notification
// follows. The owner's m_editOpen is left to CSpinEdit::DiscardInput, which is the way to call
// this.
void CSEEdit::Discard() {
    if (m_idle) return;
    m_idle = 1;  // first, so the focus leaving the hidden edit reports nothing
    m_endKey = SE_KEY_ESC;
    setText(QString::fromStdString(m_oldText));
    // Read before hide(), because hiding a widget takes the focus from it.
    const bool focused = hasFocus();
    hide();
    if (focused && m_owner->isVisible()) m_owner->setFocus(Qt::OtherFocusReason);
}

// m_endKey is stored before the focus moves, since the focus change can run Finish at once through
// focusOutEvent, and Finish hands the key to the owner. The direct call to Finish then finds
// m_idle set and does nothing, so the owner hears of one end only.
void CSEEdit::EndWithKey(int key) {
    if (m_idle) return;
    m_endKey = key;
    // The focus goes back to the spin edit; the edit ends here rather than on the focus event,
    // which an inactive window never gets.
    m_owner->setFocus(Qt::OtherFocusReason);
    Finish(m_owner);
}

// The single place where an edit is reported to the owner. m_idle is set before hide(), because
// hiding a focused edit raises a focus-out event that would come back in here. The end key is
// still 0 when a loss of focus and not a key ended the edit.
void CSEEdit::Finish(QWidget* focusWindow) {
    if (m_idle) return;
    m_idle = 1;
    hide();
    tagSEEDIT_NOTIFY_INFO info;
    info.hdr.hwndFrom = this;
    info.hdr.idFrom = 1;
    info.hdr.code = SEN_EDITEND;
    info.text = text().toStdString();
    info.endKey = m_endKey;
    info.focusWindow = focusWindow;
    m_owner->OnEditEnd(info);
    m_owner->update();
}

bool CSEEdit::event(QEvent* e) {
    // Accepting the override makes Qt deliver the key as an ordinary key press instead of
    // triggering a shortcut of the window.
    if (e->type() == QEvent::ShortcutOverride &&
        CSpinEditKeyPolicy::OwnsShortcut(*static_cast<QKeyEvent*>(e))) {
        e->accept();
        return true;
    }
    // Tab ends the edit (on its release) instead of moving the focus from here.
    if (e->type() == QEvent::KeyPress &&
        CSpinEditKeyPolicy::IsTabKey(*static_cast<QKeyEvent*>(e))) {
        keyPressEvent(static_cast<QKeyEvent*>(e));
        return true;
    }
    return QLineEdit::event(e);
}

// The policy object decides and ActOn carries it out: false from ActOn leaves the key to
// QLineEdit, while an ignored event travels on to the parent widget.
void CSEEdit::keyPressEvent(QKeyEvent* e) {
    bool passOn = false;
    if (!ActOn(m_keys.OnEditPress(*e, GetSpinEditPassedKeys(window()), m_radix), &passOn))
        QLineEdit::keyPressEvent(e);
    else if (passOn) e->ignore();
    else e->accept();
}

void CSEEdit::keyReleaseEvent(QKeyEvent* e) {
    bool passOn = false;
    if (!ActOn(m_keys.OnEditRelease(*e), &passOn)) QLineEdit::keyReleaseEvent(e);
    else e->accept();
}

// Returns false only for Edit, where the line edit must handle the key itself. Restore and End
// both finish the edit; the difference is the text they finish with.
bool CSEEdit::ActOn(const CSpinEditKeyPolicy::EditKey& key, bool* passOn) {
    using Action = CSpinEditKeyPolicy::EditAction;
    using PassOn = CSpinEditKeyPolicy::PassOn;
    switch (key.action) {
        case Action::Edit:
            return false;
        case Action::Swallow:
            return true;
        case Action::Restore:
            // With the opening text back in place, OnEditEnd finds it equal to m_oldText and
            // leaves the value alone, so no separate path for a cancelled edit is needed.
            setText(QString::fromStdString(m_oldText));
            break;
        case Action::End:
            break;
    }
    // Must be set before EndWithKey, since OnEditEnd reads it from there to choose the direction
    // of the focus.
    if (key.endKey == SE_KEY_TAB) m_tabBackward = key.tabBackward;
    // Ending the edit can notify the control's owner, whose code may destroy the spin edit; the
    // guarded pointer tells whether it is still there to be asked for its error.
    QPointer<CSpinEdit> owner = m_owner;
    EndWithKey(key.endKey);
    *passOn = key.passOn == PassOn::Always ||
              (key.passOn == PassOn::WhenTaken && owner && owner->HasInputError() == 0);
    return true;
}

void CSEEdit::focusOutEvent(QFocusEvent* e) {
    // The base class handles the event first, as Finish below may open a message box and hide this
    // edit.
    QLineEdit::focusOutEvent(e);
    const Qt::FocusReason reason = e->reason();
    const CSpinEditKeyPolicy::FocusLoss loss =
        CSpinEditKeyPolicy::OnEditFocusOut(reason, QApplication::focusWidget());
    // m_idle is already set when EndWithKey or Discard ended the edit and this event is only the
    // consequence.
    if (loss == CSpinEditKeyPolicy::FocusLoss::KeepOpen || m_idle) return;
    QPointer<CSpinEdit> owner = m_owner;
    if (loss == CSpinEditKeyPolicy::FocusLoss::GiveUp) {
        owner->DiscardInput();
        return;
    }
    Finish(QApplication::focusWidget());
    // The click that took the focus away has been answered by the refusal message, so it is not to
    // act on its target too, and the focus returns to the field with the refused text.
    if (CSpinEditKeyPolicy::ClickAnswersRefusal(reason) && owner && owner->HasInputError() != 0) {
        CSpinEditKeyPolicy::SwallowClick();
        if (owner->isVisible()) owner->setFocus(Qt::OtherFocusReason);
    }
}

// ============================================================================ CSpinEdit

CSpinEdit::CSpinEdit(QWidget* parent) : QWidget(parent) {
    RegisterWindowClass();
    // The setting belongs to QApplication; without one m_wheelLines keeps its initial value.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
        m_wheelLines = QApplication::wheelScrollLines();
    setFocusPolicy(Qt::StrongFocus);
    // The control paints every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The edit is deleted while this object is still whole, as it holds a pointer back to it. Deleting
// a child removes it from the parent's list, so QWidget does not delete it a second time.
CSpinEdit::~CSpinEdit() {
    StopRepeatTimer();
    delete m_edit;
}

int CSpinEdit::RegisterWindowClass() {
    g_classRegistered = true;
    return 1;
}

bool CSpinEdit::IsWindowClassRegistered() { return g_classRegistered; }

// An owner set explicitly comes before the parent. The result can be null for a control that has
// neither.
QWidget* CSpinEdit::GetOwner() const {
    if (m_owner) return m_owner.data();
    return parentWidget();
}

// Puts this control in the place of a placeholder widget, or attaches it as it stands when item is
// the control itself, as CreateChild does. It works once: a second call returns 0 and changes
// nothing. Before it has run there is no in-place edit, and sizing and OnEditEnd do nothing.
int CSpinEdit::SubclassControl(QWidget* item) {
    if (item == nullptr || m_attached) return 0;
    try {
        if (item != this) {
            QWidget* parent = item->parentWidget();
            setParent(parent);
            setObjectName(item->objectName());
            setGeometry(item->geometry());
            setFont(item->font());
            setEnabled(item->isEnabled());
            m_enabled = item->isEnabled() ? 1 : 0;
            // replaceWidget returns the layout item of the replaced widget, which then belongs to
            // the caller, hence the delete. It returns null when the widget was not in the layout.
            if (parent != nullptr && parent->layout() != nullptr)
                delete parent->layout()->replaceWidget(item, this);
            // Qt orders only focusable widgets: the placeholder takes part until it goes.
            if (item->focusPolicy() == Qt::NoFocus) item->setFocusPolicy(Qt::TabFocus);
            // Places this control directly behind the placeholder in the Tab order, so it inherits
            // the position once the placeholder is gone.
            QWidget::setTabOrder(item, this);
            // isHidden() rather than isVisible(): in a dialog not yet shown no child is visible,
            // and the control would be hidden for good.
            setVisible(!item->isHidden());
            // The placeholder lives until the event loop runs deleteLater. Without its name, a
            // search by control id finds this control and not the old one.
            item->setObjectName(QString());
            item->hide();
            item->deleteLater();
        }
        // The full size, taken before ApplySizing can narrow the control.
        m_initialClient = rect();
        if (m_edit == nullptr) {
            m_edit = new CSEEdit(this);
            m_edit->setFont(font());
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    m_edit->SetRadix(m_type == SE_TYPE_BIN                                   ? 2
                     : (m_type == SE_TYPE_HEX || m_type == SE_TYPE_HEXLOWER) ? 16
                                                                             : 10);
    // Set before ApplySizing, which does nothing for a control not attached.
    m_attached = true;
    ApplySizing();
    update();
    return 1;
}

// The caller gets a pointer to a child that the parent owns and deletes. The id becomes the object
// name, the form in which DDX_SpinEdit looks for controls.
CSpinEdit* CSpinEdit::CreateChild(QWidget* parent, int id, const QRect& geometry) {
    auto* spin = new CSpinEdit(parent);
    spin->setObjectName(QString::number(id));
    spin->setGeometry(geometry);
    spin->SubclassControl(spin);
    return spin;
}

double CSpinEdit::Normalise(double value) const {
    switch (m_type) {
        case SE_TYPE_REAL:
            return value;
        case SE_TYPE_UINT:
            return static_cast<double>(ToUInt64(value));
        default:
            // Adding zero turns a negative zero into zero.
            return static_cast<double>(ToInt64(value)) + 0.0;
    }
}

// The setters for format, value, range, step and unit end here, so the rules are kept in one
// place: minimum not above maximum, step not negative and not wider than a non-zero range, value
// and second inside the range unless the value is held. An unknown type returns 0 with nothing
// changed. The owner is not notified.
int CSpinEdit::Configure(unsigned char type, unsigned char digits, double value, double second,
                         double minimum, double maximum, double step, int unitShown,
                         const std::string& unit) {
    if (type > SE_TYPE_HEXLOWER) return 0;
    // A held value outside the range stays as it is through a change of format, range or step.
    const bool keepHeld = m_heldOutside && value == m_value;
    // Stored before the calls of Normalise below, which read m_type.
    m_type = type;
    m_unit = unit;
    m_unitShown = unitShown;
    // Integer types have no decimals, so their digit count is stored as 0 whatever was passed.
    m_digits = (type == SE_TYPE_INT || type == SE_TYPE_UINT) ? 0 : digits;
    value = Normalise(value);
    second = Normalise(second);
    minimum = Normalise(minimum);
    maximum = Normalise(maximum);
    step = Normalise(step);
    if (m_edit != nullptr)
        m_edit->SetRadix(type == SE_TYPE_BIN                                 ? 2
                         : (type == SE_TYPE_HEX || type == SE_TYPE_HEXLOWER) ? 16
                                                                             : 10);

    if (minimum > maximum) std::swap(minimum, maximum);
    step = std::fabs(step);
    // With a range of 0 to 5 a step of 8 becomes 5. A range of zero width is left out, as it would
    // turn the step into 0.
    if (maximum - minimum != 0.0 && maximum - minimum < step) step = maximum - minimum;
    if (keepHeld) value = m_value;
    else value = std::clamp(value, minimum, maximum);
    second = std::clamp(second, minimum, maximum);
    // A held value that the new range includes becomes an ordinary one again.
    m_heldOutside = keepHeld && (value < minimum || value > maximum);

    m_value = value;
    m_second = second;
    m_min = minimum;
    m_max = maximum;
    m_step = step;

    if (m_attached) {
        update();
        if (m_unitShown) setWindowTitle(QString::fromStdString(m_unit));
    }
    return 1;
}

int CSpinEdit::SetFormat(unsigned char type, unsigned char digits) {
    if (type == m_type && digits == m_digits) return 1;
    return Configure(type, digits, m_value, m_second, m_min, m_max, m_step, m_unitShown, m_unit);
}

// Clamps silently: with a range of 0 to 100, 150 is stored as 100. SetHeldValue is the way to show
// a number outside the range.
int CSpinEdit::SetValue(double value) {
    if (value == m_value) return 1;
    return Configure(m_type, m_digits, value, m_second, m_min, m_max, m_step, m_unitShown, m_unit);
}

// The value is read first because SetRange may clamp it. With 150 held and a new range of 0 to
// 100, or 150 clamped to 100 by it, the last call brings 150 back and marks it as outside.
void CSpinEdit::SetRangeHolding(double minimum, double maximum) {
    const double value = GetValue();
    SetRange(minimum, maximum);
    SetHeldValue(value);
}

int CSpinEdit::SetHeldValue(double value) {
    // A camera keeps its numbers in 32 bits: an unsigned field shows one handed over negative
    // (read as a signed 32-bit number) as its unsigned value, 2147483648 for -2147483648; a
    // signed field keeps the sign.
    double held = m_type == SE_TYPE_REAL ? value : static_cast<double>(ToInt64(value)) + 0.0;
    if (m_type == SE_TYPE_UINT && held < 0.0 &&
        held >= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        held += 4294967296.0;
    if (m_min <= held && held <= m_max) {
        // Cleared here because SetValue returns at once when the number equals m_value, and the
        // mark would survive.
        m_heldOutside = false;
        return SetValue(held);
    }
    // Written directly, since Configure would clamp a new number to the range.
    m_value = held;
    m_heldOutside = true;
    if (m_attached) update();
    return 1;
}

// Beside the value this can shrink the step: a step of 5 becomes 2 when the range narrows to 0 to
// 2, and widening the range again does not bring the 5 back.
int CSpinEdit::SetRange(double minimum, double maximum) {
    if (minimum == m_min && maximum == m_max) return 1;
    return Configure(m_type, m_digits, m_value, m_second, minimum, maximum, m_step, m_unitShown,
                     m_unit);
}

void CSpinEdit::GetRange(double& minimum, double& maximum) const {
    minimum = m_min;
    maximum = m_max;
}

int CSpinEdit::SetStep(double step) {
    if (step == m_step) return 1;
    const double range = m_max - m_min;
    // With a range of 10 a step of 25 leaves the remainder 5 and steps by 5, while a step of 20
    // leaves 0 and steps by the whole 10.
    if (step > range) {
        const double remainder = StepRemainder(step, range, m_digits);
        // A step that is a multiple of the range steps over the whole range.
        step = remainder == 0.0 ? range : remainder;
    }
    return Configure(m_type, m_digits, m_value, m_second, m_min, m_max, step, m_unitShown, m_unit);
}

// The text is not checked as typed text is: "12abc" reads as 12 in a decimal field, and a text
// without a number as 0.
int CSpinEdit::SetValueText(const std::string& text) { return SetValue(ParseByType(m_type, text)); }

int CSpinEdit::SetUnit(const std::string& unit, int shown) {
    return Configure(m_type, m_digits, m_value, m_second, m_min, m_max, m_step, shown, unit);
}

// Affects the text only; FormatText adds the sign.
void CSpinEdit::SetPlusSign(int flag) {
    m_plusSign = flag != 0 ? 1 : 0;
    update();
}

// The value as plain text for other code, unlike FormatText: no plus sign and no unit, decimals
// taken from the step and not from m_digits, and hexadecimal padded with spaces.
std::string CSpinEdit::GetValueText() const {
    switch (m_type) {
        case SE_TYPE_INT:
        case SE_TYPE_UINT: {
            std::string text = Fixed(m_value, 6);
            const auto point = text.find('.');
            if (point != std::string::npos) text.resize(point);
            return text;
        }
        case SE_TYPE_REAL: {
            // As many decimals as the step has (12.25 with step 0.25 keeps two); six for a step
            // of 0 or one too small to show.
            const std::string stepText = Fixed(m_step, 6);
            const auto stepPoint = stepText.find('.');
            std::size_t decimals = 6;
            if (stepText.find_first_of("123456789") != std::string::npos &&
                stepPoint != std::string::npos) {
                // For a step of 0.25 the text is "0.250000": the last non-zero digit is at index 3
                // and the point at 1, which gives 2 decimals. For a step of 5, "5.000000", the
                // search ends at the point itself and gives 0.
                const auto lastNonZero = stepText.find_last_not_of('0');
                decimals = lastNonZero > stepPoint ? lastNonZero - stepPoint : 0;
            }
            // The text is cut, not rounded: 1.99 with a step of 0.5 gives "1.9".
            std::string text = Fixed(m_value, 6);
            const auto point = text.find('.');
            if (point != std::string::npos)
                text.resize(decimals == 0 ? point : std::min(text.size(), point + 1 + decimals));
            return text;
        }
        case SE_TYPE_BIN:
            return BinaryText();
        case SE_TYPE_HEX:
            return Hex(m_value, m_digits, true, ' ');
        default:
            return Hex(m_value, m_digits, false, ' ');
    }
}

// The text the control paints, and without the unit the text an in-place edit opens with. A real
// is rounded to m_digits here, while m_value keeps its full precision.
std::string CSpinEdit::FormatText(bool withUnit) const {
    std::string text;
    switch (m_type) {
        case SE_TYPE_INT:
            text = std::to_string(ToInt64(m_value));
            break;
        case SE_TYPE_UINT:
            // Negative only when held so.
            text = m_value < 0.0 ? std::to_string(ToInt64(m_value))
                                 : std::to_string(ToUInt64(m_value));
            break;
        case SE_TYPE_REAL:
            text = Fixed(m_value, m_digits);
            break;
        case SE_TYPE_BIN:
            text = BinaryText();
            break;
        case SE_TYPE_HEX:
            text = Hex(m_value, m_digits, true, '0');
            break;
        default:
            text = Hex(m_value, m_digits, false, '0');
            break;
    }
    // Relies on the decimal types having the lowest type numbers, up to SE_TYPE_REAL. Zero gets no
    // sign.
    if (m_plusSign && m_type <= SE_TYPE_REAL && m_value > 0.0) text = std::string(1, '+') + text;
    if (withUnit && m_unitShown) text += m_unit;
    return text;
}

// Formats a range end as the field would show it, without sign option or unit. It takes the number
// as an argument because FormatText reads m_value.
std::string CSpinEdit::FormatLimit(double value) const {
    switch (m_type) {
        case SE_TYPE_INT:
            return std::to_string(ToInt64(value));
        case SE_TYPE_UINT:
            return std::to_string(ToUInt64(value));
        case SE_TYPE_REAL:
            return Fixed(value, m_digits);
        case SE_TYPE_BIN:
            return FormatBinary(value, m_digits);
        case SE_TYPE_HEX:
            return Hex(value, m_digits, true, '0');
        default:
            return Hex(value, m_digits, false, '0');
    }
}

// "-1234567.89" becomes "-1,234,567.89". The sign and the decimals are set aside first, and a text
// with any other character, such as a unit, comes back unchanged.
std::string CSpinEdit::GroupThousands(const std::string& text) {
    if (text.empty() || text.find_first_not_of("1234567890.+- ") != std::string::npos) return text;
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos) return text;
    std::string result = text.substr(0, i);
    if (text[i] == '+' || text[i] == '-') result += text[i++];
    const std::size_t point = text.find('.', i);
    const std::size_t end = point == std::string::npos ? text.size() : point;
    const std::string integer = text.substr(i, end - i);
    for (std::size_t k = 0; k < integer.size(); ++k) {
        // A comma goes in where the digits left are a multiple of three: in 1234567 before index 1
        // with six left and before index 4 with three left, but not before the first digit.
        if (k > 0 && (integer.size() - k) % 3 == 0) result += ',';
        result += integer[k];
    }
    result += text.substr(end);
    return result;
}

// FormatBinary limits a number to the digits it is given, which would misstate a held one. With 4
// digits a held 20 shows as 10100 instead of 1111.
std::string CSpinEdit::BinaryText() const {
    if (!m_heldOutside) return FormatBinary(m_value, m_digits);
    return PadLeft(FormatBinary(m_value, 0), m_digits, '0');
}

std::string CSpinEdit::FormatBinary(double value, unsigned char digits) {
    std::uint64_t pattern = PatternOf(value);
    // With 4 digits the largest pattern is 15, shown as 1111, and anything above is shown as that.
    // Counts of 0 and of 64 or more set no limit; a shift by 64 would be undefined.
    if (digits > 0 && digits < 64) {
        const std::uint64_t limit = (std::uint64_t{1} << digits) - 1;
        if (pattern > limit) pattern = limit;
    }
    char buffer[70];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), pattern, 2);
    return PadLeft(std::string(buffer, result.ptr), digits, '0');
}

// Remainder of a by b, computed on integers so that decimal fractions do not leave rounding
// residue: 0.75 by 0.5 with 2 digits is 75 % 50 = 25, which returns 0.25. Digits beyond those
// given are dropped, and when b scales to 0 the result is a itself.
double CSpinEdit::StepRemainder(double a, double b, unsigned char digits) {
    double scale = 1.0;
    for (unsigned i = 0; i < digits; ++i) scale *= 10.0;
    const std::int64_t ai = ToInt64(a * scale);
    const std::int64_t bi = ToInt64(b * scale);
    std::int64_t remainder = ai;
    // The remainder by -1 is always 0, yet computing it for the smallest 64-bit integer would
    // overflow.
    if (bi == -1) remainder = 0;
    else if (bi != 0) remainder = ai % bi;
    double result = static_cast<double>(remainder);
    for (unsigned i = 0; i < digits; ++i) result /= 10.0;
    return result;
}

double CSpinEdit::ParseByType(unsigned char type, const std::string& text) {
    switch (type) {
        case SE_TYPE_BIN:
            return ParseInteger(text, 2);
        case SE_TYPE_HEX:
        case SE_TYPE_HEXLOWER:
            return ParseInteger(text, 16);
        default:
            return ParseDecimal(text);
    }
}

// Accepts spaces at either end but not inside, a sign for decimal types only, one point for reals
// only, and at least one digit. ParseByType is lenient and stops at the first odd character, so
// this check must come before it for typed text.
bool CSpinEdit::IsNumberText(unsigned char type, unsigned char digits, const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return false;
    const std::size_t end = text.find_last_not_of(' ') + 1;
    const auto isDigit = [type](char c) {
        const auto u = static_cast<unsigned char>(c);
        switch (type) {
            case SE_TYPE_BIN:
                return c == '0' || c == '1';
            case SE_TYPE_HEX:
            case SE_TYPE_HEXLOWER:
                return std::isxdigit(u) != 0;
            default:
                return std::isdigit(u) != 0;
        }
    };
    std::size_t i = first;
    if (type <= SE_TYPE_REAL && (text[i] == '+' || text[i] == '-')) ++i;
    bool anyDigit = false;
    std::size_t point = std::string::npos;
    for (; i < end; ++i) {
        if (isDigit(text[i])) anyDigit = true;
        else if (type == SE_TYPE_REAL && text[i] == '.' && point == std::string::npos) point = i;
        else return false;
    }
    // Catches a lone sign or point, which pass the loop without a digit.
    if (!anyDigit) return false;
    if (point == std::string::npos) return true;
    // Zeros at the end do not count as decimals: "1.2500" passes with 2 digits, since its last
    // non-zero digit is two places behind the point, while "1.251" does not. For "3.0" the search
    // ends at the point.
    const std::size_t lastDecimal = text.find_last_not_of('0', end - 1);
    return lastDecimal <= point || lastDecimal - point <= digits;
}

void CSpinEdit::SetSpinButtons(int buttons, int sizing) {
    if (buttons != 0 && buttons != 1) return;
    m_buttons = buttons;
    m_sizing = sizing;
    ApplySizing();
    update();
}

// Measured from the size at attachment and not from the current one, so repeated calls do not
// narrow the control again and leaving sizing 1 restores the full width.
void CSpinEdit::ApplySizing() {
    if (!m_attached) return;
    QSize size = m_initialClient.size();
    if (m_sizing == 1) size.setWidth(std::max(0, size.width() - kButtonStripWidth));
    if (size != this->size()) resize(size);
}

// A flag other than 0 or 1 causes a repaint and nothing else. m_enabled is kept beside Qt's own
// state because DrawControl takes the background colour from it.
void CSpinEdit::Enable(int flag) {
    if (flag == 0 || flag == 1) {
        m_enabled = flag;
        setEnabled(flag != 0);
    }
    update();
}

bool CSpinEdit::StepIntoRange() {
    // From a held value outside the range any step, up or down, lands on the range's nearer end:
    // the value nobody typed is not refused, and the step never goes further out.
    if (!m_heldOutside) return false;
    // With a range of 0 to 100 a held 150 goes to 100, even on a step up.
    m_value = m_value < m_min ? m_min : m_max;
    m_heldOutside = false;
    update();
    return true;
}

// Changes the value without telling the owner, which is left to StepAndNotify and OnMouseWheel. It
// returns 0 without buttons or when the value already stands at the maximum, and only the latter
// shows the range message.
int CSpinEdit::StepUp(unsigned int count) {
    if (!m_buttons) return 0;
    if (StepIntoRange()) return 1;
    const double next = m_value + static_cast<double>(count) * m_step;
    if (m_min <= next && next <= m_max) {
        m_value = next;
        update();
        return 1;
    }
    if (m_value == m_max) {
        // Released before the message box opens, so the button is not drawn pressed behind it and
        // PressAt and OnTimer see that the press is over.
        m_upPressed = 0;
        update();
        ShowRangeError();
        return 0;
    }
    // A step past the end normally leaves the value where it is: from 8 with step 3 in 0 to 10,
    // next is 11, the remainder 1, and 8 stays. Only an overshoot by whole ranges lands on the
    // end: from 0 with two steps of 10, next is 20, the remainder 0, and the value becomes 10.
    if (StepRemainder(next - m_min, m_max - m_min, m_digits) == 0.0) m_value = m_max;
    update();
    return 1;
}

// The mirror of StepUp, with distances measured from the maximum: from 2 with step 3 in 0 to 10,
// next is -1, 11 by 10 leaves 1, and 2 stays.
int CSpinEdit::StepDown(unsigned int count) {
    if (!m_buttons) return 0;
    if (StepIntoRange()) return 1;
    const double next = m_value - static_cast<double>(count) * m_step;
    if (m_min <= next && next <= m_max) {
        m_value = next;
        update();
        return 1;
    }
    if (m_value == m_min) {
        m_downPressed = 0;
        update();
        ShowRangeError();
        return 0;
    }
    if (StepRemainder(m_max - next, m_max - m_min, m_digits) == 0.0) m_value = m_min;
    update();
    return 1;
}

int CSpinEdit::IsInRange(double value) const { return (m_min <= value && value <= m_max) ? 1 : 0; }

// The error is cleared first, so that what HasInputError reports afterwards comes from this edit
// alone. EndEdit runs OnEditEnd before it returns, message box and notification included. The
// result tells whether an edit was open, not whether its text was accepted.
int CSpinEdit::CommitEdit() {
    m_inputError = 0;
    if (!m_editOpen || m_edit == nullptr) return 0;
    m_edit->EndEdit();
    return 1;
}

// True also when no edit was open, since there was nothing to refuse.
bool CSpinEdit::TakeTypedValue() {
    CommitEdit();
    return m_inputError == 0;
}

// The open flag is cleared here because CSEEdit::Discard does not report its end. An error from an
// earlier refusal goes too, even when no edit is open.
void CSpinEdit::DiscardInput() {
    if (m_editOpen && m_edit != nullptr) m_edit->Discard();
    m_editOpen = 0;
    m_inputError = 0;
    update();
}

namespace {

// The spin edits inside a window (the control has no meta-object of its own: a plain cast).
std::vector<CSpinEdit*> SpinEditsIn(QWidget* root) {
    std::vector<CSpinEdit*> spins;
    if (root == nullptr) return spins;
    // Searches all levels below root but does not include root itself.
    for (QWidget* w : root->findChildren<QWidget*>())
        if (auto* spin = dynamic_cast<CSpinEdit*>(w)) spins.push_back(spin);
    return spins;
}

}  // namespace

// Takes the text of each open edit under the given windows and returns false if one was refused.
// The list is complete before the first commit, because a commit moves the focus and can open a
// message box. Roots may overlap: an edit found twice is entered once.
bool TakeOpenSpinEdits(const std::vector<QWidget*>& roots) {
    std::vector<CSpinEdit*> open;
    for (QWidget* root : roots)
        for (CSpinEdit* spin : SpinEditsIn(root))
            if (spin->IsEditOpen() && std::find(open.begin(), open.end(), spin) == open.end())
                open.push_back(spin);
    CSpinEdit* refused = nullptr;
    for (CSpinEdit* spin : open) {
        spin->CommitEdit();
        // The first refusal is remembered for the focus, and the remaining edits are still taken.
        if (spin->HasInputError() != 0 && refused == nullptr) refused = spin;
    }
    if (refused != nullptr && refused->isVisible()) refused->setFocus(Qt::OtherFocusReason);
    return refused == nullptr;
}

void DiscardSpinEditInput(QWidget* root) {
    for (CSpinEdit* spin : SpinEditsIn(root)) spin->DiscardInput();
}

// Goes through the whole list even after a refusal, so one message may appear for each refused
// field; the focus then goes to the first of them. The pointers must not be null.
bool TakeSpinEdits(std::initializer_list<CSpinEdit*> spins) {
    CSpinEdit* refused = nullptr;
    for (CSpinEdit* spin : spins)
        if (!spin->TakeTypedValue() && refused == nullptr) refused = spin;
    if (refused != nullptr) refused->setFocus(Qt::OtherFocusReason);
    return refused == nullptr;
}

// Sent after the new value is stored, so an owner that reads the control in its handler gets the
// new number.
long CSpinEdit::NotifyOwner() { return SendNotifyTo(GetOwner(), this, SEN_VALUECHANGE); }

void CSpinEdit::ShowRefusal(const std::string& typed) {
    // A fraction in an integer field lies inside the range it is refused for: the message
    // names what the field's command carries instead.
    if (m_fractionRefusal.empty() || m_type > SE_TYPE_UINT ||
        !IsNumberText(SE_TYPE_REAL, 6, typed)) {
        ShowRangeError();
        return;
    }
    // The box takes the focus. The guarded pointer gives it back afterwards, unless that widget
    // was destroyed meanwhile.
    QPointer<QWidget> focus = QApplication::focusWidget();
    AppMessageBox(m_fractionRefusal, MB_OK);
    if (focus) focus->setFocus(Qt::OtherFocusReason);
}

void CSpinEdit::ShowRangeError() {
    std::string low = FormatLimit(m_min);
    std::string high = FormatLimit(m_max);
    // Hexadecimal and binary limits can consist of decimal digits alone, as 00001000, and must not
    // be given commas.
    if (m_type <= SE_TYPE_REAL) {
        low = GroupThousands(low);
        high = GroupThousands(high);
    }
    QPointer<QWidget> focus = QApplication::focusWidget();
    AppMessageBox("an input range is from " + low + " to " + high, MB_OK);
    if (focus) focus->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------- geometry

QRect CSpinEdit::UpButtonRect() const {
    // Inside the sunken edge of two pixels. QRect::right() is the last column inside, hence the +
    // 1 when the left side is worked out.
    const QRect inner = rect().adjusted(2, 2, -2, -2);
    const int left = inner.right() + 1 - kButtonStripWidth;
    const int middle = inner.top() + inner.height() / 2;
    return QRect(QPoint(left, inner.top()), QPoint(inner.right(), middle - 1));
}

QRect CSpinEdit::DownButtonRect() const {
    const QRect inner = rect().adjusted(2, 2, -2, -2);
    const int left = inner.right() + 1 - kButtonStripWidth;
    // Of an odd height the lower button gets the extra row: 17 rows from 2 give a middle of 10, so
    // 8 rows above and 9 from there to 18.
    const int middle = inner.top() + inner.height() / 2;
    return QRect(QPoint(left, middle), QPoint(inner.right(), inner.bottom()));
}

// Used for painting, for the click that opens the edit and for the edit's geometry. An empty
// rectangle means there is no room for text, and BeginEdit then opens nothing.
QRect CSpinEdit::TextRect() const {
    if (width() <= kButtonStripWidth) return QRect();
    QRect area = rect();
    if (m_buttons && m_sizing == 0) area.setRight(UpButtonRect().left() - 1);
    area.adjust(3, 3, -3, -3);
    return area.isValid() ? area : QRect();
}

CSpinEdit::Button CSpinEdit::HitButton(const QPoint& pos) const {
    if (!m_buttons) return Button::None;
    if (UpButtonRect().contains(pos)) return Button::Up;
    if (DownButtonRect().contains(pos)) return Button::Down;
    return Button::None;
}

// ---------------------------------------------------------------------------- user input

bool CSpinEdit::TakeEditBeforeStep() {
    // A step while the in-place edit is open takes what was typed first, as Enter does, and
    // steps from it; a refused text is not stepped from.
    return !m_editOpen || TakeTypedValue();
}

bool CSpinEdit::StepAndNotify(bool up) {
    if (!TakeEditBeforeStep()) return false;
    // Read after an open edit has been taken, since that step has already notified the owner of
    // the typed value; only the change made by the step counts here.
    const double before = m_value;
    const int stepped = up ? StepUp(1) : StepDown(1);
    if (stepped && m_value != before) {
        m_inputError = 0;  // the user has set a value since the refusal
        NotifyOwner();
    }
    return stepped != 0;
}

// A Qt timer fires until it is killed, so the old one is stopped first; its id would otherwise be
// overwritten and it could not be stopped any more.
void CSpinEdit::StartRepeatTimer() {
    StopRepeatTimer();
    m_repeatTimer = startTimer(m_repeatDelay);
}

void CSpinEdit::StopRepeatTimer() {
    if (m_repeatTimer != 0) killTimer(m_repeatTimer);
    m_repeatTimer = 0;
}

// Takes the control's own timer number, which timerEvent passes in place of Qt's id. Once a step
// at the range end has cleared the pressed flag, a tick does nothing.
void CSpinEdit::OnTimer(int id) {
    if (id != kRepeatTimerId) return;
    if (m_upPressed) StepAndNotify(true);
    else if (m_downPressed) StepAndNotify(false);
}

// The common end of a press: no repeat and both buttons up. It may run twice for one press, as
// releasing the mouse can raise UngrabMouse, and the second run changes nothing.
void CSpinEdit::OnCaptureChanged() {
    StopRepeatTimer();
    m_upPressed = 0;
    m_downPressed = 0;
    update();
}

void CSpinEdit::EndPress() {
    if (QWidget::mouseGrabber() == this) releaseMouse();
    OnCaptureChanged();
}

void CSpinEdit::OnMouseWheel(int delta) {
    // A full notch is a delta of 120. A smaller movement does not close an open edit.
    if (delta / 120 != 0 && !TakeEditBeforeStep()) return;
    // A notch from a held value outside the range lands on the range's nearer end, and there the
    // turn ends.
    if (delta / 120 != 0 && m_buttons && StepIntoRange()) {
        NotifyOwner();
        return;
    }
    long long steps = 0;
    unsigned int count = 1;
    // Here a notch makes a single call with the largest count in place of several single steps.
    if (m_wheelLines == -1) {
        steps = delta / 120;
        count = std::numeric_limits<std::uint32_t>::max();
    } else {
        // Multiplied before the division, so part notches count where they reach a whole step:
        // with 3 lines a delta of 240 makes 6 steps, 40 makes 1 and 30 makes none.
        steps = static_cast<long long>(m_wheelLines) * delta / 120;
    }
    bool changed = false;
    for (long long i = 0; i < std::llabs(steps); ++i) {
        // The first refused step ends the turn; going on would show the range message again for
        // each step left.
        if (!(steps > 0 ? StepUp(count) : StepDown(count))) break;
        changed = true;
    }
    // One notification for the whole turn, however many steps it made.
    if (changed) NotifyOwner();
}

void CSpinEdit::MoveFocusOn(bool previous) { focusNextPrevChild(!previous); }

// Opens the in-place edit, with key deciding what happens to the present text. Tab never opens it
// but moves the focus, backwards with Shift. The result is 1 even when there was no room for an
// edit.
int CSpinEdit::BeginEdit(int key) {
    if (!m_editOpen && key != SE_KEY_TAB) {
        const std::string text = FormatText(false);
        // The value as the text shows it, 1.23 for 1.234 with 2 digits; OnEditEnd sets it after a
        // refusal.
        m_savedValue = ParseByType(m_type, text);
        const QRect area = TextRect();
        if (!area.isEmpty() && m_edit != nullptr) {
            // Set before the edit opens, since that moves the focus and leads to repaints, and the
            // text under the edit is not painted while the flag is set.
            m_editOpen = 1;
            m_edit->BeginEdit(area, text, key);
            update();
        }
        return 1;
    }
    if (key == SE_KEY_TAB)
        MoveFocusOn((QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) != 0);
    return 1;
}

// Called by CSEEdit::Finish at the end of an edit that was not discarded. Three outcomes are
// possible: text untouched, refused with m_inputError set, or taken. The owner is notified only
// when the value really changed.
int CSpinEdit::OnEditEnd(const tagSEEDIT_NOTIFY_INFO& info) {
    if (!m_attached) return 0;
    // Cleared before any message box or notification, so that code running inside them no longer
    // finds an edit to take.
    m_editOpen = 0;
    m_inputError = 0;  // an edit ended stands in place of an earlier refusal
    // The text left as the edit opened with is no typing: the value stays as it is, also a held
    // one outside the range or one changed while the edit was open.
    if (m_edit != nullptr && info.text == m_edit->m_oldText) {
        if (info.endKey == SE_KEY_TAB) MoveFocusOn(m_edit->m_tabBackward);
        update();
        return 0;
    }
    // A text that is not wholly one number of the type ("--5", "1-2", "3.7" in an integer field,
    // more decimals than a real shows) would read as 0, its first digits or a number not shown:
    // it is refused as a value outside the range is.
    const bool number = IsNumberText(m_type, m_digits, info.text);
    const double typed = number ? ParseByType(m_type, info.text) : m_value;
    // A number equal to the present value passes even outside the range: with 150 held in a range
    // of 0 to 100, typing "0150" is neither refused nor reported as a change.
    if (!number || (typed != m_value && (typed < m_min || typed > m_max))) {
        // Refused: the value shown before the edit stays, and the owner hears of no change.
        m_inputError = 1;
        // The error is already marked by now, so code that runs while the box is open can see the
        // refusal.
        ShowRefusal(info.text);
        SetValue(m_savedValue);
    } else if (typed != m_value) {
        SetValue(typed);
        NotifyOwner();
    }
    // Comes last, after a message box has handed the focus back, or that would undo the move.
    if (info.endKey == SE_KEY_TAB) MoveFocusOn(m_edit != nullptr && m_edit->m_tabBackward);
    update();
    return 0;
}

void CSpinEdit::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    // Remembered before setFocus, because the focus change can end the edit and clear m_editOpen;
    // the test below needs to know that this very press did it.
    const bool editing = m_editOpen != 0;
    setFocus(Qt::MouseFocusReason);
    // The press that ended a refused typing is the one the range message answers: it steps
    // nothing. (A window without the focus sends no focus change: the step takes the typing.)
    if (editing && m_editOpen == 0 && m_inputError != 0) return;
    // With the grab the release arrives even when the mouse has left the control, and
    // mouseGrabber() tells the other handlers that a press is running.
    if (isVisible()) grabMouse();
    PressAt(e->position().toPoint(), true);
}

void CSpinEdit::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    if (QWidget::mouseGrabber() == this) releaseMouse();
    StopRepeatTimer();
    m_upPressed = 0;
    m_downPressed = 0;
    update();
    // Posted after every release of the left button, whether or not the press changed the value.
    PostCommand(GetOwner(), ControlId(this) & 0xFFFFu, this);
}

// Qt sends the second press of a quick pair as a double click. Without this handler every other
// fast click on a button would be lost.
void CSpinEdit::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(e);
        return;
    }
    // A second press without capture or repeat.
    PressAt(e->position().toPoint(), false);
}

void CSpinEdit::PressAt(const QPoint& pos, bool repeat) {
    const Button button = HitButton(pos);
    if (button == Button::None) {
        if (TextRect().contains(pos)) BeginEdit(1);
        return;
    }
    const bool up = button == Button::Up;
    // A reference, not a copy: StepUp, StepDown and EndPress clear the member while the step runs,
    // and the last test here must see that.
    int& pressed = up ? m_upPressed : m_downPressed;
    pressed = 1;
    update();
    // A box the step raised (a range message, a refused write, a check of the owner's) ended
    // the press: nothing repeats after it.
    if (StepAndNotify(up) && repeat && pressed != 0) StartRepeatTimer();
}

void CSpinEdit::keyPressEvent(QKeyEvent* e) {
    const CSpinEditKeyPolicy::SpinKey key = CSpinEditKeyPolicy::OnSpinPress(*e);
    switch (key.action) {
        case CSpinEditKeyPolicy::SpinAction::StepUp:
        case CSpinEditKeyPolicy::SpinAction::StepDown: {
            const bool up = key.action == CSpinEditKeyPolicy::SpinAction::StepUp;
            (up ? m_upPressed : m_downPressed) = 1;
            // Shows the button pressed while the key is down; keyReleaseEvent lets it up again. No
            // timer is started here.
            update();
            StepAndNotify(up);
            break;
        }
        case CSpinEditKeyPolicy::SpinAction::OpenEdit:
            BeginEdit(key.character);
            break;
        case CSpinEditKeyPolicy::SpinAction::MoveFocus:
            MoveFocusOn(key.previous);
            break;
        case CSpinEditKeyPolicy::SpinAction::PassOn:
            // An ignored event goes on to the parent widget, so keys the control has no use for
            // still reach the dialog.
            e->ignore();
            return;
    }
    e->accept();
}

void CSpinEdit::keyReleaseEvent(QKeyEvent* e) {
    switch (CSpinEditKeyPolicy::OnSpinRelease(*e).action) {
        case CSpinEditKeyPolicy::SpinAction::StepUp:
            m_upPressed = 0;
            break;
        case CSpinEditKeyPolicy::SpinAction::StepDown:
            m_downPressed = 0;
            break;
        default:
            e->ignore();
            return;
    }
    update();
    e->accept();
}

void CSpinEdit::wheelEvent(QWheelEvent* e) {
    // Only the vertical part counts. The event is accepted even if no step was made, so a
    // scrolling parent does not move instead.
    OnMouseWheel(e->angleDelta().y());
    e->accept();
}

void CSpinEdit::timerEvent(QTimerEvent* e) {
    // Compares with the id Qt handed out and leaves other timers to QWidget.
    if (e->timerId() == m_repeatTimer && m_repeatTimer != 0) OnTimer(kRepeatTimerId);
    else QWidget::timerEvent(e);
}

void CSpinEdit::focusInEvent(QFocusEvent* e) {
    // The dotted focus rectangle is part of the painting, so gaining the focus needs a repaint,
    // and so does losing it.
    QWidget::focusInEvent(e);
    update();
}

void CSpinEdit::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

bool CSpinEdit::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::KeyPress: {
            // Tab is taken here, before the window could move the focus itself.
            const CSpinEditKeyPolicy::SpinKey key =
                CSpinEditKeyPolicy::OnSpinEvent(*static_cast<QKeyEvent*>(e));
            if (key.action == CSpinEditKeyPolicy::SpinAction::MoveFocus) {
                MoveFocusOn(key.previous);
                return true;
            }
            // Other keys go on to QWidget::event, which calls keyPressEvent.
            break;
        }
        case QEvent::UngrabMouse:
            // Tested first, so that losing a grab with no press running causes no repaint.
            if (m_repeatTimer != 0 || m_upPressed || m_downPressed) OnCaptureChanged();
            break;
        case QEvent::WindowBlocked:
            // A modal window opened (a message box, whoever raised it) takes the mouse as it
            // takes the capture: the press ends, the mouse is the box's and nothing repeats.
            if (QWidget::mouseGrabber() == this || m_repeatTimer != 0 || m_upPressed ||
                m_downPressed)
                EndPress();
            break;
        default:
            break;
    }
    return QWidget::event(e);
}

// ---------------------------------------------------------------------------- painting

void CSpinEdit::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawControl(painter);
}

void CSpinEdit::DrawControl(QPainter& painter) {
    const QRect client = rect();
    const QColor background = m_enabled ? QColor(Qt::white) : ScrollBarColour();
    DrawEdge(painter, client, true);
    painter.fillRect(client.adjusted(2, 2, -2, -2), background);

    // The part to be repainted, or the whole control when the painter has no clipping. Buttons
    // outside it are skipped.
    const QRect clip = painter.hasClipping() ? painter.clipBoundingRect().toAlignedRect() : client;
    if (m_buttons) {
        const QColor face = QGuiApplication::palette().color(QPalette::Button);
        auto drawButton = [&](const QRect& box, bool pressed, bool up) {
            if (!box.isValid() || !box.intersects(clip)) return;
            painter.fillRect(box, face);
            DrawEdge(painter, box, pressed);
            // Too small for the arrow, which is five pixels wide and three high; the button stays
            // blank.
            if (box.width() < 7 || box.height() < 7) return;
            const QPoint c = box.center();
            QPolygon triangle;
            if (up)
                triangle << QPoint(c.x(), c.y() - 1) << QPoint(c.x() - 2, c.y() + 1)
                         << QPoint(c.x() + 2, c.y() + 1);
            else
                triangle << QPoint(c.x(), c.y() + 1) << QPoint(c.x() - 2, c.y() - 1)
                         << QPoint(c.x() + 2, c.y() - 1);
            painter.setPen(Qt::black);
            painter.setBrush(Qt::black);
            painter.drawPolygon(triangle);
            // Resets the brush so that it does not fill shapes drawn later with the same painter.
            painter.setBrush(Qt::NoBrush);
        };
        drawButton(UpButtonRect(), m_upPressed != 0, true);
        drawButton(DownButtonRect(), m_downPressed != 0, false);
    }

    const QRect text = TextRect();
    // While the in-place edit is open it covers this area and shows the text itself.
    if (!m_editOpen && !text.isEmpty()) {
        // Before the control is attached there is no edit to take the font from.
        QFont font = m_edit != nullptr ? m_edit->font() : QFont(QStringLiteral("MS Sans Serif"), 8);
        painter.setFont(font);
        const QRect area = text.adjusted(2, 0, -2, 0);
        painter.fillRect(area, background);
        const QString shown = QString::fromStdString(FormatText(true));
        // A text too long for the field loses its end to an ellipsis, so the unit goes before the
        // digits do.
        const QString elided =
            QFontMetrics(font).elidedText(shown, Qt::ElideRight, std::max(0, area.width()));
        painter.setPen(Qt::black);
        painter.drawText(area, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, elided);
    }
    if (hasFocus()) {
        const QRect focus = text.isEmpty() ? client.adjusted(2, 2, -2, -2) : text;
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // With a pen one pixel wide drawRect covers one column and one row more than the
        // rectangle's size, hence the reduction.
        painter.drawRect(focus.adjusted(0, 0, -1, -1));
    }
}

// ---------------------------------------------------------------------------- data exchange

void DDX_SpinEdit(CDataExchange* pDX, int id, CSpinEdit& control) {
    // SubclassControl returns 0 for a control already attached, which would count as a failure
    // below, so a control that has its window is passed over first.
    if (pDX == nullptr || control.HasWindow()) return;
    QWidget* item = pDX->m_pDlgWnd != nullptr
                        ? pDX->m_pDlgWnd->findChild<QWidget*>(QString::number(id))
                        : nullptr;
    // A missing dialog window, a missing placeholder and a failed attachment all end the exchange
    // the same way.
    if (item == nullptr || !control.SubclassControl(item)) pDX->Fail();
}
