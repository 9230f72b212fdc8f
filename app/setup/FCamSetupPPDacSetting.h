// CFCamSetupPPDacSetting: "Bias && Offset" (template 236), the raw 12-bit codes of the outputs
// VOUTA to VOUTD of the two on-board DACs, with their voltages and, by camera type, the signal
// each output drives and its nominal voltage. Its reads and writes report failures.
#pragma once

#include <functional>

#include "SpinEditPage.h"

class CVornDevice;

class CFCamSetupPPDacSetting : public CSpinEditPage {
public:
    enum : int { IDD = 236 };
    // One output: its DAC and number, and the ids of its row.
    struct Output {
        unsigned int dac;
        unsigned int output;
        int nameId, signalId, codeId, voltsId, nominalId;
    };
    static const Output kOutputs[8];

    explicit CFCamSetupPPDacSetting(CVornDevice& device);

    int ReadFromCamera() override;
    int WriteToCamera() override;
    // "%0.3fV" of the output voltage of a code.
    static QString VoltsText(int code);
    // The voltage of the code an output (DAC 1 or 2, output 1 to 4) shows; false for another.
    bool OutputVolts(unsigned int dac, unsigned int output, double* volts) const;
    // Called after the user changed a code (another page shows the same outputs).
    void SetCodesChanged(std::function<void()> changed) { m_codesChanged = std::move(changed); }

protected:
    void OnInitDialog() override;
    void OnSpinChanged(int id) override;

private:
    void ShowVolts();

    CVornDevice& m_device;
    std::function<void()> m_codesChanged;
};
