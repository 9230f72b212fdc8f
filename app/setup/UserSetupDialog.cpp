/*
 * Creates the sheet for the chosen open mode and rectangle, and keeps the Apply button in step
 * with the pages' modified state.
 */
#include "UserSetupDialog.h"

#include <QPushButton>

#include "VornDevice.h"

CUserSetupDialog::CUserSetupDialog(CVornDevice& device, int openMode, const tagSETUP_RECT* rect,
                                   QWidget* parent)
    : CSetupDialog(device, IDD, "Camera Setup", parent), m_openMode(openMode) {
    if (rect != nullptr) m_rect = *rect;
}

// The cast holds because MakeSheet creates exactly this sheet class.
CUserSetupPSheet* CUserSetupDialog::UserSheet() const {
    return static_cast<CUserSetupPSheet*>(Sheet());
}

std::unique_ptr<CSetupSheet> CUserSetupDialog::MakeSheet() {
    auto sheet = std::make_unique<CUserSetupPSheet>(*this, Device(), m_openMode, m_rect);
    ApplyPageFactories(*sheet);
    sheet->m_measureState = Device().GetMeasureState();
    sheet->m_cooling = 0;
    return sheet;
}

void CUserSetupDialog::OnInitDone() {
    // One negative edge, such as left = -1, is enough to leave Apply as it is.
    if (m_rect.left >= 0 && m_rect.top >= 0 && m_rect.right >= 0 && m_rect.bottom >= 0 &&
        UserSheet()->AnyPageModified() == 1)
        ApplyButton()->setEnabled(true);
}

// After a failed pass Apply stays usable while a page is still modified.
void CUserSetupDialog::OnApplyResult(int result) {
    if (result == 1 || UserSheet()->AnyPageModified() == 0) ApplyButton()->setEnabled(false);
}
