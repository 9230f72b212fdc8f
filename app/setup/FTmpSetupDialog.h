// CFTmpSetupDialog: "Factory Setup 3", the camera's temperature control. Its "&Parameter" menu
// has the controller load its stored parameters (Load, "@RTP"), store them (Save, "@WTP", with
// the on-board user parameters on type 0x20006) and reset (Reset, "@RST").
#pragma once

#include "FTmpSetupPSheet.h"
#include "SetupDialog.h"

class CFTmpSetupDialog : public CSetupDialog {
public:
    enum : int { IDD = 137 };

    explicit CFTmpSetupDialog(CVornDevice& device, QWidget* parent = nullptr);

    int EndCode() const override { return IDD; }
    CFTmpSetupPSheet* TmpSheet() const;

    void OnLoad();
    void OnSave();
    void OnReset();

protected:
    std::unique_ptr<CSetupSheet> MakeSheet() override;
    void OnMenuCommand(int id) override;
    void UpdateMenuItems() override;

private:
    void Rebuild();
};
