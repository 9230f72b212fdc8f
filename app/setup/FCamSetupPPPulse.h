// CFCamSetupPPPulse: "Pulse timing" (template 203), the delay and width of the reset gate pulse
// and of the four data processing pulses (field-through sample, data sample, A/D conversion,
// clamp) in clock counts. Cameras whose command type has bit 0 set take them in the two
// single-reply commands "RPTU" and "SPTU"; the others item by item ("RPT", "SPT").
#pragma once

#include <array>
#include <cstdint>

#include "SpinEditPage.h"

class CVornDevice;

class CFCamSetupPPPulse : public CSpinEditPage {
public:
    enum : int { IDD = 203, IDC_PORT = 1258, IDC_PORT_TEXT = 1284 };
    // The spin edits and range labels of the timing record's ten values.
    static const int kSpinIds[10];
    static const int kLabelIds[10];

    explicit CFCamSetupPPPulse(CVornDevice& device);

    int ReadFromCamera() override;
    int WriteToCamera() override;

    int m_cmdType = 0;
    std::uint32_t m_support = 0xFFFF;  // bit per item read item by item (0: it did not answer)

protected:
    void OnInitDialog() override;
    void OnSpinChanged(int id) override;

private:
    bool SingleReply() const { return (m_cmdType & 1) != 0; }
    void Narrow(int index, int maximum);

    CVornDevice& m_device;
};
