/*
 * Edits the codes of eight converter outputs and shows the voltage of each beside it. The table
 * kOutputs drives the whole page: layout, texts, reading, writing and the lookup by output number
 * walk the same eight rows. Another page can ask for a voltage through OutputVolts and hear of
 * user changes through the callback.
 */
#include "FCamSetupPPDacSetting.h"

#include <cstdint>

#include "DialogSupport.h"
#include "VornDevice.h"

// Each row holds DAC, output, then the ids in the order name, signal, code, volts, nominal.
// kTypeTexts is indexed by the same position, so the order of the rows must not change on its own.
const CFCamSetupPPDacSetting::Output CFCamSetupPPDacSetting::kOutputs[8] = {
    {1, 1, 1488, 1489, 1487, 1497, 1503}, {1, 2, 1496, 1495, 1492, 1500, 1504},
    {1, 3, 1490, 1498, 1493, 1501, 1505}, {1, 4, 1491, 1499, 1494, 1502, 1506},
    {2, 1, 1508, 1509, 1507, 1513, 1523}, {2, 2, 1512, 1519, 1516, 1520, 1524},
    {2, 3, 1510, 1514, 1517, 1521, 1525}, {2, 4, 1511, 1515, 1518, 1522, 1526},
};

namespace {

// Signal and nominal texts of the eight outputs, by camera type.
struct TypeTexts {
    int type;
    const char* texts[8][2];
};
const TypeTexts kTypeTexts[] = {
    {0x20006,
     {{"NC", "--"},
      {"NC", "--"},
      {"NC", "--"},
      {"NC", "--"},
      {"Preamp Offset", "1.10V"},
      {"PD_BIAS", "4.50V"},
      {"NC", "--"},
      {"NC", "--"}}},
    {0x20009,
     {{"FREV", "1.20V"},
      {"NC", "--"},
      {"NC", "--"},
      {"NC", "--"},
      {"Preamp Offset", "1.00V"},
      {"PDN", "4.00V"},
      {"INP", "4.00V"},
      {"VINP", "4.00V"}}},
    {0x20010,
     {{"FREV", "1.20V"},
      {"NC", "--"},
      {"NC", "--"},
      {"NC", "--"},
      {"Preamp Offset", "1.10V"},
      {"PDN(INP)", "4.50V"},
      {"NC", "--"},
      {"VINP", "4.50V"}}},
};

}  // namespace

CFCamSetupPPDacSetting::CFCamSetupPPDacSetting(CVornDevice& device)
    : CSpinEditPage(IDD, "Bias && Offset"), m_device(device) {
    resize(DluX(239), DluY(156));
    AddLabel("DAC1", 6, 4, 30);
    AddLabel("DAC2", 6, 78, 30);
    for (int i = 0; i < 8; ++i) {
        const Output& o = kOutputs[i];
        // The second DAC's rows start 10 units lower to leave room for its heading: the fifth row
        // lies at 14 + 64 + 10 = 88, below the label at 78.
        const int y = 14 + i * 16 + (i >= 4 ? 10 : 0);
        AddReadOnly(o.nameId, 6, y, 34);
        AddReadOnly(o.signalId, 44, y, 60);
        AddSpin(o.codeId, 108, y, 44, 12, SE_TYPE_UINT, 0, 0, 4095);
        AddReadOnly(o.voltsId, 156, y, 36);
        AddReadOnly(o.nominalId, 196, y, 36);
    }
}

void CFCamSetupPPDacSetting::OnInitDialog() {
    const int type = m_device.GetCameraType();
    for (int i = 0; i < 8; ++i) {
        const Output& o = kOutputs[i];
        SetText(o.nameId, QString("VOUT") + QChar('A' + static_cast<int>(o.output) - 1));
        // A camera type that is not in the table leaves the signal and nominal fields as they
        // were.
        for (const TypeTexts& t : kTypeTexts) {
            if (t.type != type) continue;
            SetText(o.signalId, t.texts[i][0]);
            SetText(o.nominalId, t.texts[i][1]);
        }
    }
    ShowVolts();
    CSpinEditPage::OnInitDialog();
}

QString CFCamSetupPPDacSetting::VoltsText(int code) {
    const std::uint16_t c = static_cast<std::uint16_t>(code);
    return QString::asprintf("%0.3fV", CVornDevice::DacCodeToVolts(&c));
}

void CFCamSetupPPDacSetting::ShowVolts() {
    for (const Output& o : kOutputs) SetText(o.voltsId, VoltsText(SpinInt(o.codeId)));
}

// Reads the code from the field, so the answer includes edits not yet written. When it returns
// false, *volts is left untouched.
bool CFCamSetupPPDacSetting::OutputVolts(unsigned int dac, unsigned int output,
                                         double* volts) const {
    for (const Output& o : kOutputs) {
        if (o.dac != dac || o.output != output) continue;
        const std::uint16_t code = static_cast<std::uint16_t>(SpinInt(o.codeId));
        *volts = CVornDevice::DacCodeToVolts(&code);
        return true;
    }
    return false;
}

void CFCamSetupPPDacSetting::OnSpinChanged(int id) {
    CSpinEditPage::OnSpinChanged(id);
    ShowVolts();
    // The callback is optional. It runs after the page's own voltages are up to date.
    if (m_codesChanged) m_codesChanged();
}

int CFCamSetupPPDacSetting::ReadFromCamera() {
    for (const Output& o : kOutputs) {
        // A reply without its code is a failed read (it would be written back as code 0).
        std::string reply;
        std::vector<std::string> tokens;
        if (m_device.SendCommand(vorncmd::Format("?DAC:%u,%u\r\n", o.dac, o.output), reply, 1, 1) ==
                0 ||
            vorncmd::SplitTokens(reply, tokens) < 3)
            return 0;
        // The code is cut to 16 bits, not to the field's 4095, and shown through ShowHeld, so a
        // larger code from the camera stays visible.
        ShowHeld(o.codeId, vorncmd::ToUnsigned(tokens[2]) & 0xFFFFu);
    }
    return 1;
}

int CFCamSetupPPDacSetting::WriteToCamera() {
    if (m_enabled == 0) return 1;
    // Writing stops at the first refusal: the outputs before it already have their new codes,
    // those after it keep the old ones.
    for (const Output& o : kOutputs)
        if (m_device.SetDacCode(o.dac, o.output, static_cast<unsigned int>(SpinInt(o.codeId)), 1) ==
            0)
            return 0;
    return 1;
}
