#include "FCamSetupPPDacVol.h"

#include <cmath>

#include "DialogSupport.h"
#include "VornDevice.h"

const int CFCamSetupPPDacVol::kChannelIds[8] = {1038, 1042, 1039, 1043, 1040, 1044, 1041, 1045};

CFCamSetupPPDacVol::CFCamSetupPPDacVol(CVornDevice& device)
    : CSpinEditPage(IDD, "Offset Voltage"), m_device(device) {
    // The binary command carries a whole number: 1 to 4 V lie inside 0.2 to 4.8 V.
    const bool whole = device.GetBinaryMode() != 0;
    m_type = whole ? SE_TYPE_INT : SE_TYPE_REAL;
    m_digits = whole ? 0 : 2;
    m_low = whole ? 1.0 : 0.2;
    m_high = whole ? 4.0 : 4.8;
    resize(DluX(205), DluY(104));
    AddLabel("DAC No.", 8, 10, 36);
    AddSpin(IDC_DAC_NO, 48, 8, 36, 12, SE_TYPE_INT, 0, 1, 8);
    for (int c = 0; c < 8; ++c) {
        const int x = c % 2 == 0 ? 8 : 110;
        const int y = 30 + (c / 2) * 18;
        AddLabel(QString("Vo%1").arg(c + 1), x, y + 2, 20);
        CSpinEdit* spin =
            AddSpin(kChannelIds[c], x + 24, y, 50, 12, m_type, m_digits, m_low, m_high);
        spin->SetStep(whole ? 1.0 : 0.01);
        if (whole) spin->SetFractionRefusal("the camera's DAC command carries whole volts only");
        AddLabel("V", x + 78, y + 2, 10);
    }
}

void CFCamSetupPPDacVol::OnInitDialog() {
    ShowDac();
    CSpinEditPage::OnInitDialog();
}

void CFCamSetupPPDacVol::ShareOutputs(SharedOutputs shared) {
    m_shared = std::move(shared);
    ShowDac();
}

bool CFCamSetupPPDacVol::IsShared(unsigned int dac, unsigned int channel) const {
    double volts = 0.0;
    return m_shared && m_shared(dac, channel, &volts);
}

void CFCamSetupPPDacVol::ShowDac() {
    const int dac = SpinInt(IDC_DAC_NO);
    if (dac < 1 || dac > 8) return;
    const auto d = static_cast<std::size_t>(dac - 1);
    for (std::size_t c = 0; c < 8; ++c) {
        CSpinEdit* spin = Spin(kChannelIds[c]);
        double shared = 0.0;
        if (m_shared &&
            m_shared(static_cast<unsigned int>(dac), static_cast<unsigned int>(c + 1), &shared)) {
            // The other page's value as it stands, whatever this page's range.
            spin->SetFormat(SE_TYPE_REAL, 2);
            spin->SetRange(0.0, 5.0);
            spin->SetValue(std::round(shared * 100.0) / 100.0);
            spin->Enable(0);
            continue;
        }
        spin->SetFormat(m_type, m_digits);
        spin->SetRange(m_low, m_high);
        // The table keeps 32-bit floats; shown as the two-decimal value they stand for, a value
        // outside the range as it is held.
        ShowHeld(spin, std::round(static_cast<double>(m_volts[d][c]) * 100.0) / 100.0);
        // A channel that never answered is neither shown as a value nor written.
        spin->Enable(m_answered[d][c] ? 1 : 0);
    }
}

void CFCamSetupPPDacVol::OnSpinChanged(int id) {
    if (id == IDC_DAC_NO) {
        ShowDac();  // switching the DAC changes nothing
        return;
    }
    const int dac = SpinInt(IDC_DAC_NO);
    for (std::size_t c = 0; c < 8; ++c) {
        if (kChannelIds[c] != id || dac < 1 || dac > 8) continue;
        // The channel that changed, whichever has the focus.
        m_volts[static_cast<std::size_t>(dac - 1)][c] = static_cast<float>(Spin(id)->GetValue());
    }
    CSpinEditPage::OnSpinChanged(id);
}

int CFCamSetupPPDacVol::ReadFromCamera() {
    for (unsigned int d = 1; d <= 8; ++d) {
        for (unsigned int c = 1; c <= 8; ++c) {
            float volts = 0.0f;
            if (m_device.GetDacVoltage(d, c, &volts, 0) == 0) {
                if (c == 1) return 0;
                break;  // the later channels of this DAC stay unread
            }
            m_volts[d - 1][c - 1] = volts;
            m_answered[d - 1][c - 1] = true;
        }
    }
    Spin(IDC_DAC_NO)->SetValue(1);
    ShowDac();
    return 1;
}

int CFCamSetupPPDacVol::WriteToCamera() {
    if (m_enabled == 0) return 1;
    for (unsigned int d = 1; d <= 8; ++d) {
        for (unsigned int c = 1; c <= 8; ++c) {
            if (!m_answered[d - 1][c - 1] || IsShared(d, c)) continue;
            if (m_device.SetDacVoltage(d, c, m_volts[d - 1][c - 1], 1) == 0) {
                if (c == 1) return 0;
                break;  // on with the next DAC
            }
        }
    }
    return 1;
}
