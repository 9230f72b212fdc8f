// CFCamSetupPPDacVol: "Offset Voltage" (template 127), the voltages of the eight outputs of each
// of eight DACs, one DAC shown at a time. The page keeps all 64 values; Apply writes every
// channel that answered its first read. A camera that takes its commands in binary records
// carries whole volts only, so there the channels take whole numbers. Outputs that another page
// of the sheet sets ("Bias && Offset") are shown as that page's voltage, greyed, and neither
// taken nor written here.
#pragma once

#include <array>
#include <functional>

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

    // The outputs (DAC and channel, from 1) another page sets: true with their voltage.
    using SharedOutputs = std::function<bool(unsigned int dac, unsigned int channel, double*)>;
    void ShareOutputs(SharedOutputs shared);
    // Shows the row of the DAC the number spin edit names.
    void ShowDac();

    // Volts by DAC and channel (0-based); whether the channel answered the first read.
    std::array<std::array<float, 8>, 8> m_volts{};
    std::array<std::array<bool, 8>, 8> m_answered{};

protected:
    void OnInitDialog() override;
    void OnSpinChanged(int id) override;

private:
    bool IsShared(unsigned int dac, unsigned int channel) const;

    CVornDevice& m_device;
    SharedOutputs m_shared;
    // The channels' own format: two decimals from 0.2 to 4.8 V, or whole volts.
    unsigned char m_type;
    unsigned char m_digits;
    double m_low, m_high;
};
