/*
 * Builds a page's controls and carries their values between the user and the derived page. AddSpin
 * records each spin edit in m_spins, and UpdateData walks that list when a write takes the values.
 * A user's change arrives at OnNotify, goes through the virtual OnSpinChanged, which marks the
 * page modified and tells the sheet, and ends at the hook. ShowHeld and SetRangeHolding serve
 * values that come from the camera and may lie outside a field's range.
 */
#include "SpinEditPage.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <QLabel>
#include <QLineEdit>

#include "DialogSupport.h"
#include "SetupSheet.h"

CSpinEditPage::CSpinEditPage(int templateId, const QString& caption)
    : CSetupPage(templateId, caption) {}

// The format and range are set before the first value, so a new field starts at its minimum. The
// page is the Qt parent and deletes the control; m_spins only refers to it.
CSpinEdit* CSpinEditPage::AddSpin(int id, int x, int y, int cx, int cy, unsigned char type,
                                  unsigned char digits, double minimum, double maximum) {
    auto* spin = new CSpinEdit(this);
    PlaceControl(spin, id, x, y, cx, cy);
    spin->SubclassControl(spin);
    spin->SetFormat(type, digits);
    spin->SetRange(minimum, maximum);
    spin->SetValue(minimum);
    m_spins.push_back(spin);
    return spin;
}

void CSpinEditPage::AddLabel(const QString& text, int x, int y, int cx, int id) {
    auto* label = new QLabel(text, this);
    label->setGeometry(DluX(x), DluY(y), DluX(cx), DluY(8));
    if (id != 0) label->setObjectName(QString::number(id));
}

QLineEdit* CSpinEditPage::AddReadOnly(int id, int x, int y, int cx) {
    auto* edit = new QLineEdit(this);
    PlaceControl(edit, id, x, y, cx, 12);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    return edit;
}

void CSpinEditPage::AddKilohertzReadout(const char* name, int id, int x, int y) {
    AddLabel(name, x, y + 2, 20);
    AddReadOnly(id, x + 22, y, 60);
    AddLabel("KHz", x + 86, y + 2, 20);
}

// The id is tried as an edit box first, then as a label; when neither exists, nothing changes.
void CSpinEditPage::SetText(int id, const QString& text) {
    if (auto* edit = Control<QLineEdit>(id)) edit->setText(text);
    else if (auto* label = Control<QLabel>(id)) label->setText(text);
}

QString CSpinEditPage::Text(int id) const {
    if (auto* edit = Control<QLineEdit>(id)) return edit->text();
    if (auto* label = Control<QLabel>(id)) return label->text();
    return QString();
}

// In an unsigned field 3000000000 reads as -1294967296, the int with the same 32 bits; in any
// other field it reads as 2147483647.
int CSpinEditPage::SpinInt(int id) const {
    const CSpinEdit* spin = Spin(id);
    if (spin == nullptr) return 0;
    const double value = spin->GetValue();
    // An unsigned field's value past an int is the camera's 32 bits: it reads as the int of the
    // same bits, which a write sends back as they are.
    if (spin->GetType() == SE_TYPE_UINT && value > double(std::numeric_limits<int>::max()) &&
        value <= double(std::numeric_limits<std::uint32_t>::max()))
        return static_cast<int>(static_cast<std::uint32_t>(value));
    // Any other held value past an int reads as the nearer end.
    return static_cast<int>(std::clamp(value, double(std::numeric_limits<int>::min()),
                                       double(std::numeric_limits<int>::max())));
}

void CSpinEditPage::ShowHeld(CSpinEdit* spin, double value) {
    if (spin != nullptr) spin->SetHeldValue(value);
}

void CSpinEditPage::SetRangeHolding(CSpinEdit* spin, double minimum, double maximum) {
    if (spin != nullptr) spin->SetRangeHolding(minimum, maximum);
}

bool CSpinEditPage::UpdateData(bool take) {
    if (!take) return true;
    bool ok = true;
    // The loop goes on after a refusal, so every open edit is ended, but only the first refused
    // field gets the focus.
    for (CSpinEdit* spin : m_spins)
        if (!TakeSpin(spin) && ok) {
            ok = false;
            FocusRefused(spin);
        }
    return ok;
}

bool CSpinEditPage::TakeSpin(CSpinEdit* spin) { return spin->TakeTypedValue(); }

void CSpinEditPage::FocusRefused(CSpinEdit* spin) {
    // The sheet turns to this page first, so that the field is on the visible page when it takes
    // the focus.
    if (CSetupSheet* sheet = Sheet()) sheet->setCurrentWidget(this);
    spin->setFocus(Qt::OtherFocusReason);
}

void CSpinEditPage::OnSpinChanged(int /*id*/) {
    m_modified = 1;
    SendToSheet(WM_PAGE_MODIFIED);
}

long CSpinEditPage::OnNotify(std::uintptr_t /*wParam*/, const NMHDR& header) {
    if (header.code != SEN_VALUECHANGE) return 0;
    // The page's own handling runs before the hook, so the hook finds the page already marked
    // modified.
    OnSpinChanged(static_cast<int>(header.idFrom));
    if (m_spinChangedHook) m_spinChangedHook(static_cast<int>(header.idFrom));
    return 0;
}
