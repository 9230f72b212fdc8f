// CFStdSetupDialog: "Factory Setup 1", the camera's identity and composition. Its "&Parameter"
// menu loads the camera's registers from its EEPROM (then shows them again) and saves the
// written page into it; type 0x20006 moves its on-board user parameters along.
#pragma once

#include "FStdSetupPSheet.h"
#include "SetupDialog.h"

class CFStdSetupDialog : public CSetupDialog {
public:
    enum : int { IDD = 196 };

    explicit CFStdSetupDialog(CVornDevice& device, QWidget* parent = nullptr);

    int EndCode() const override { return IDD; }
    CFStdSetupPSheet* StdSheet() const;

    void OnLoad();
    void OnSave();

protected:
    std::unique_ptr<CSetupSheet> MakeSheet() override;
    void OnMenuCommand(int id) override;
    void UpdateMenuItems() override;
};
