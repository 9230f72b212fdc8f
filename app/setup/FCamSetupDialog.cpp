/*
 * Hosts the property sheet of the second factory setup dialog. MakeSheet builds the sheet and
 * hands it over as a unique_ptr; the other methods reach it again through FCamSheet. Menu commands
 * lead to the register load and save, where the camera type decides whether the user parameters go
 * along.
 */
#include "FCamSetupDialog.h"

#include <QAction>

#include "AppServices.h"
#include "CameraTypeGroups.h"
#include "DialogSupport.h"
#include "PermissionItem.h"
#include "VornDevice.h"

namespace {

// Camera types whose on-board user parameters follow the EEPROM.
bool HasUserParameters(int type) { return IsInGaAsType(type); }

}  // namespace

CFCamSetupDialog::CFCamSetupDialog(CVornDevice& device, QWidget* parent)
    : CSetupDialog(device, IDD, "Factory Setup 2", parent) {
    AddParameterMenu(false);
}

// The cast is unchecked and relies on MakeSheet returning a CFCamSetupPSheet; a null sheet stays
// null.
CFCamSetupPSheet* CFCamSetupDialog::FCamSheet() const {
    return static_cast<CFCamSetupPSheet*>(Sheet());
}

std::unique_ptr<CSetupSheet> CFCamSetupDialog::MakeSheet() {
    auto sheet = std::make_unique<CFCamSetupPSheet>(*this, Device());
    ApplyPageFactories(*sheet);
    sheet->m_measureState = Device().GetMeasureState();
    sheet->m_cooling = 0;
    return sheet;
}

void CFCamSetupDialog::OnApplyResult(int result) {
    CSetupDialog::OnApplyResult(result);
    if (!HasReadoutFrequencyChoice(Device().GetCameraType())) return;
    // The main window's FPV and FPH panes follow the written clocks and readout frequency, also
    // after a failed pass.
    double vertical = 0.0, horizontal = 0.0;
    // Both results are scaled by 0.001, so 15000 is handed on as 15. A failed calculation sends
    // zeros instead of leaving earlier figures standing.
    if (Device().CalcTransferFrequencies(&vertical, &horizontal))
        FrameMessenger().SetLineFrequencies(vertical * 0.001, horizontal * 0.001);
    else FrameMessenger().SetLineFrequencies(0.0, 0.0);
}

void CFCamSetupDialog::OnMenuCommand(int id) {
    if (IsLocked()) return;
    if (id == ID_PARAM_LOAD) OnLoad();
    else if (id == ID_PARAM_SAVE) OnSave();
}

void CFCamSetupDialog::UpdateMenuItems() { EnableParameterMenu(PERM_CAMERA_PARAM_MENU); }

void CFCamSetupDialog::done(int code) {
    // Testing for visibility keeps a second done() on the hidden dialog from repeating the closing
    // work.
    if (isVisible() && FCamSheet() != nullptr) FCamSheet()->OnClose();
    CSetupDialog::done(code);
}

void CFCamSetupDialog::OnLoad() {
    LoadCameraRegisters(HasUserParameters(Device().GetCameraType()));
}

void CFCamSetupDialog::OnSave() {
    SaveCameraRegisters(HasUserParameters(Device().GetCameraType()));
}
