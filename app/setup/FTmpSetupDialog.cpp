/*
 * Creates the temperature sheet with the device's current measuring and cooling state, and routes
 * the three parameter menu commands, which are ignored while the dialog is locked. Load and Reset
 * have the pages rebuilt afterwards, while Save applies the pages first and then has the
 * controller store the result.
 */
#include "FTmpSetupDialog.h"

#include <QPushButton>

#include "DialogSupport.h"
#include "PermissionItem.h"
#include "VornDevice.h"

CFTmpSetupDialog::CFTmpSetupDialog(CVornDevice& device, QWidget* parent)
    : CSetupDialog(device, IDD, "Factory Setup 3", parent) {
    AddParameterMenu(true);
}

CFTmpSetupPSheet* CFTmpSetupDialog::TmpSheet() const {
    // The cast holds because MakeSheet creates nothing but a CFTmpSetupPSheet; a null sheet stays
    // null.
    return static_cast<CFTmpSetupPSheet*>(Sheet());
}

std::unique_ptr<CSetupSheet> CFTmpSetupDialog::MakeSheet() {
    auto sheet = std::make_unique<CFTmpSetupPSheet>(*this, Device());
    ApplyPageFactories(*sheet);
    sheet->m_measureState = Device().GetMeasureState();
    // A controller that does not answer is silenced by the device for this connection.
    int on = 0;
    // Cooling counts as on only when the query succeeds and reports exactly 1; a failed query
    // gives 0.
    sheet->m_cooling = Device().GetCoolingState(&on, 0) != 0 && on == 1 ? 1 : 0;
    return sheet;
}

void CFTmpSetupDialog::OnMenuCommand(int id) {
    if (IsLocked()) return;
    if (id == ID_PARAM_LOAD) OnLoad();
    else if (id == ID_PARAM_SAVE) OnSave();
    else if (id == ID_PARAM_RESET) OnReset();
}

void CFTmpSetupDialog::UpdateMenuItems() { EnableParameterMenu(PERM_TEC_PARAM_MENU); }

void CFTmpSetupDialog::Rebuild() {
    ApplyButton()->setEnabled(false);
    RebuildPages();
}

void CFTmpSetupDialog::OnLoad() {
    if (Sheet() == nullptr) return;
    CWaitCursor wait;
    // The chip pages of the on-board cooler show the chips' values again even without a
    // controller.
    if (Device().LoadTecParameters(1) != 0 || HasOnBoardCooler(Device().GetCameraType())) Rebuild();
}

void CFTmpSetupDialog::OnSave() {
    if (Sheet() == nullptr) return;
    CWaitCursor wait;
    // Applying first makes the controller store what the pages show; if it fails, nothing is
    // stored.
    if (Sheet()->ApplyPages() != 1) return;
    ApplyButton()->setEnabled(false);
    Device().SaveTecParameters(1);
    if (HasOnBoardCooler(Device().GetCameraType())) TmpSheet()->SaveOnBoardParameters();
}

void CFTmpSetupDialog::OnReset() {
    if (Sheet() == nullptr) return;
    CWaitCursor wait;
    if (Device().ResetTecController(1) != 0) Rebuild();
}
