/*
 * Hosts the sheet for the camera's identity and adds the parameter menu to its dialog. Loading and
 * saving go to the base class, which is told whether the camera type has an on-board cooler.
 */
#include "FStdSetupDialog.h"

#include "PermissionItem.h"
#include "VornDevice.h"

CFStdSetupDialog::CFStdSetupDialog(CVornDevice& device, QWidget* parent)
    : CSetupDialog(device, IDD, "Factory Setup 1", parent) {
    AddParameterMenu(false);
}

CFStdSetupPSheet* CFStdSetupDialog::StdSheet() const {
    // The cast relies on MakeSheet creating no other class of sheet.
    return static_cast<CFStdSetupPSheet*>(Sheet());
}

std::unique_ptr<CSetupSheet> CFStdSetupDialog::MakeSheet() {
    auto sheet = std::make_unique<CFStdSetupPSheet>(*this, Device());
    ApplyPageFactories(*sheet);
    sheet->m_measureState = Device().GetMeasureState();
    sheet->m_cooling = 0;
    return sheet;
}

void CFStdSetupDialog::OnMenuCommand(int id) {
    // Menu commands are dropped while the dialog is locked.
    if (IsLocked()) return;
    if (id == ID_PARAM_LOAD) OnLoad();
    else if (id == ID_PARAM_SAVE) OnSave();
}

void CFStdSetupDialog::UpdateMenuItems() { EnableParameterMenu(PERM_CAMERA_PARAM_MENU); }

void CFStdSetupDialog::OnLoad() { LoadCameraRegisters(HasOnBoardCooler(Device().GetCameraType())); }

void CFStdSetupDialog::OnSave() { SaveCameraRegisters(HasOnBoardCooler(Device().GetCameraType())); }
