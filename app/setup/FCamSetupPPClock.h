// CFCamSetupPPClock: "CLK Frequency" (template 132), the camera's clock synthesizer ("MCF":
// the words F, TTL, C, S, R, V in reply order) and the vertical clock divider ("VCF"), with the
// horizontal and vertical transfer frequencies FPH and FPV they give, in kHz.
#pragma once

#include "SpinEditPage.h"

class CVornDevice;

class CFCamSetupPPClock : public CSpinEditPage {
public:
    enum : int {
        IDD = 132,
        IDC_V = 1046,
        IDC_R = 1047,
        IDC_S = 1048,
        IDC_DIVIDE = 1049,
        IDC_F = 1050,
        IDC_TTL = 1051,
        IDC_C = 1052,
        IDC_FPH = 1088,
        IDC_FPV = 1087,
    };

    explicit CFCamSetupPPClock(CVornDevice& device);

    int ReadFromCamera() override;
    // Shows a vertical clock count set on the sheet's other page that writes it.
    void ShowVerticalCount(int count);
    int WriteToCamera() override;

    // FPH and FPV in Hz for the synthesizer words, the divider-table row and the clock divide.
    static void Frequencies(int v, int r, int s, int row, int divide, double& fph, double& fpv);

    int m_dividerRow = 0;  // 1 unless the camera reports the "HS" speed (or cannot say)

protected:
    void OnInitDialog() override;
    void OnSpinChanged(int id) override;

private:
    void ShowFrequencies();

    CVornDevice& m_device;
};
