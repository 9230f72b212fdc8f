// CFCamSetupPPDacVol: "Offset Voltage" (template 127), the voltages of the eight outputs of each
// of eight DACs, one DAC shown at a time. The page keeps all 64 values; Apply writes every
// channel that answered its first read.
#pragma once

#include <array>

#include "SpinEditPage.h"

class CVornDevice;

class CFCamSetupPPDacVol : public CSpinEditPage {
public:
    enum : int { IDD = 127, IDC_DAC_NO = 1037 };
    // The spin edits of channels 1 to 8.
    static const int kChannelIds[8];

    explicit CFCamSetupPPDacVol(CVornDevice& device);

    int ReadFromCamera() override;
    int WriteToCamera() override;

    // Volts by DAC and channel (0-based); whether the channel answered the first read.
    std::array<std::array<float, 8>, 8> m_volts{};
    std::array<std::array<bool, 8>, 8> m_answered{};

protected:
    void OnInitDialog() override;
    void OnSpinChanged(int id) override;

private:
    // Shows the row of the DAC the number spin edit names.
    void ShowDac();

    CVornDevice& m_device;
};
