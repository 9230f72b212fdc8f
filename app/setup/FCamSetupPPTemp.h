// CFCamSetupPPTemp: "CLK Frequency" (template 224), the vertical clock frequency count ("VCF")
// and, by the camera's frequency-calculation kind, the horizontal clock ("HCF") or basic
// frequency, with type 0x20009's readout frequency ("SHF"); FPH and FPV shown in kHz.
#pragma once

#include "SpinEditPage.h"

class CVornDevice;
class QComboBox;

class CFCamSetupPPTemp : public CSpinEditPage {
public:
    enum : int {
        IDD = 224,
        IDC_HCLOCK = 1453,
        IDC_READOUT = 1454,
        IDC_HCLOCK_LABEL = 1458,
        IDC_BASIC_LABEL = 1459,
        IDC_READOUT_LABEL = 1460,
        IDC_VCF = 1452,
        IDC_FPH = 1088,
        IDC_FPV = 1087,
    };

    explicit CFCamSetupPPTemp(CVornDevice& device);

    int ReadFromCamera() override;
    int WriteToCamera() override;
    bool UpdateData(bool take) override;
    int RefreshAfterWrite() override;
    // Shows a vertical clock count set on the sheet's other page that writes it.
    void ShowVerticalCount(int count);

    // FPH and FPV in Hz for a kind, the VCF count and the horizontal clock selection; false
    // (values untouched) for a selection outside the list or an FPH the camera cannot give.
    bool Frequencies(int kind, int vcf, int selection, double& fph, double& fpv);

    int m_kind = -1;
    int m_hSel = -1;
    int m_readoutSel = -1;

protected:
    void OnInitDialog() override;
    void OnSpinChanged(int id) override;

private:
    bool ShowFrequencies();
    void FillBasicFrequency(int kiloHertz);
    void OnChange();

    CVornDevice& m_device;
    QComboBox* m_hClock = nullptr;
    QComboBox* m_readout = nullptr;
    bool m_updating = false;
};
