// CFCamSetupDialog: "Factory Setup 2". Its "&Parameter" menu loads the camera's registers from
// its EEPROM (then shows the new values) and saves the written pages into it. Apply on a camera
// of type 0x20009 also updates the main window's line frequencies.
#pragma once

#include "FCamSetupPSheet.h"
#include "SetupDialog.h"

class CFCamSetupDialog : public CSetupDialog {
public:
    enum : int { IDD = 136 };

    explicit CFCamSetupDialog(CVornDevice& device, QWidget* parent = nullptr);

    int EndCode() const override { return 135; }
    CFCamSetupPSheet* FCamSheet() const;

    void OnLoad();
    void OnSave();
    // Ends the dialog; the sheet's closing work runs first.
    void done(int code) override;

protected:
    std::unique_ptr<CSetupSheet> MakeSheet() override;
    void OnApplyResult(int result) override;
    void OnMenuCommand(int id) override;
    void UpdateMenuItems() override;
};
