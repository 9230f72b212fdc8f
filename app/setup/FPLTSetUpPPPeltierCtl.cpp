/*
 * Edits five byte-sized settings of the cooling controller, moving them between the spin fields
 * and the camera. Reading and writing go through the fields in the same order and stop at the
 * first call that fails. The current and voltage codes have a text beside them with the converted
 * value, renewed when the page opens, when either code changes and after a write. The three ramp
 * settings are also copied to the first document, so without that document reading and writing
 * fail.
 */
#include "FPLTSetUpPPPeltierCtl.h"

#include <cstdint>

#include "AppServices.h"
#include "DialogSupport.h"
#include "VornDevice.h"

CFPLTSetUpPPPeltierCtl::CFPLTSetUpPPPeltierCtl(CVornDevice& device)
    : CSpinEditPage(IDD, "TEC Controller"), m_device(device) {
    resize(DluX(281), DluY(92));
    const struct {
        int id;
        const char* label;
        int low, high;
        const char* unit;
    } rows[] = {{IDC_CURRENT, "Peltier Control Current", 0, 255, nullptr},
                {IDC_VOLTAGE, "Peltier Control Voltage", 0, 255, nullptr},
                {IDC_RAMP_STEP, "Once Changed Temperature", 0, 255, "deg.C"},
                {IDC_RAMP_TIME, "Inclination of Time vs. 1 deg C", 0, 255, "sec"},
                {IDC_TOLERANCE, "Allowable temperature range for temperature", 1, 10, "deg.C"}};
    int y = 8;
    for (const auto& r : rows) {
        AddLabel(r.label, 8, y + 2, 180);
        AddSpin(r.id, 190, y, 40, 12, SE_TYPE_INT, 0, r.low, r.high);
        if (r.unit != nullptr) AddLabel(r.unit, 234, y + 2, 30);
        y += 16;
    }
    // These texts sit beside the first two rows: rows start at 8 and are 16 apart, and labels are
    // 2 lower, which gives 10 and 26.
    AddLabel("0.000 A", 234, 10, 40, IDC_CURRENT_TEXT);
    AddLabel("0.000 V", 234, 26, 40, IDC_VOLTAGE_TEXT);
}

void CFPLTSetUpPPPeltierCtl::ShowTexts() {
    const auto current = static_cast<std::uint8_t>(SpinInt(IDC_CURRENT) & 0xFF);
    const auto voltage = static_cast<std::uint8_t>(SpinInt(IDC_VOLTAGE) & 0xFF);
    SetText(IDC_CURRENT_TEXT,
            QString::asprintf("%0.3fA", m_device.PeltierCurrentFromCode(current)));
    SetText(IDC_VOLTAGE_TEXT,
            QString::asprintf("%0.3fV", m_device.PeltierVoltageFromCode(voltage)));
}

// A failure part way leaves the fields read before it already showing the camera's values.
int CFPLTSetUpPPPeltierCtl::ReadFromCamera() {
    if (DocumentAccess().HasFirstDocument() == 0) return 0;
    // Each byte is shown as it is held, also one outside its field's range (a tolerance of 0
    // or above 10), so that an OK or a Save without a change keeps it.
    std::uint8_t code = 0;
    if (m_device.GetPeltierCurrent(&code, 1) == 0) return 0;
    ShowHeld(IDC_CURRENT, code);
    if (m_device.GetPeltierVoltage(&code, 1) == 0) return 0;
    ShowHeld(IDC_VOLTAGE, code);
    if (m_device.GetCoolingRampStep(&code) == 0) return 0;
    ShowHeld(IDC_RAMP_STEP, code);
    if (m_device.GetCoolingRampTime(&code) == 0) return 0;
    ShowHeld(IDC_RAMP_TIME, code);
    if (m_device.GetCoolingTolerance(&code) == 0) return 0;
    ShowHeld(IDC_TOLERANCE, code);
    return 1;
}

void CFPLTSetUpPPPeltierCtl::OnInitDialog() {
    ShowTexts();
    // The ramp fields can be edited only when IsTempControl answers exactly 1. Disabling them
    // affects input alone: they are still read and written with the others.
    const int ramp = m_device.IsTempControl() == 1 ? 1 : 0;
    for (int id : {int(IDC_RAMP_STEP), int(IDC_RAMP_TIME), int(IDC_TOLERANCE)})
        Spin(id)->Enable(ramp);
    CSpinEditPage::OnInitDialog();
}

void CFPLTSetUpPPPeltierCtl::OnSpinChanged(int id) {
    if (id == IDC_CURRENT || id == IDC_VOLTAGE) ShowTexts();
    CSpinEditPage::OnSpinChanged(id);
}

int CFPLTSetUpPPPeltierCtl::RefreshAfterWrite() {
    ShowTexts();
    return 1;
}

// A disabled page sends nothing and reports success, so it does not count as a failed write.
int CFPLTSetUpPPPeltierCtl::WriteToCamera() {
    if (m_enabled == 0) return 1;
    if (DocumentAccess().HasFirstDocument() == 0) return 0;
    auto byte = [this](int id) { return static_cast<std::uint8_t>(SpinInt(id) & 0xFF); };
    if (m_device.SetPeltierCurrent(byte(IDC_CURRENT), 1) == 0) return 0;
    if (m_device.SetPeltierVoltage(byte(IDC_VOLTAGE), 1) == 0) return 0;
    // The document keeps its ramp bytes even when a later step fails.
    DocumentAccess().SetFirstDocumentRamp(0, byte(IDC_RAMP_STEP));
    if (m_device.SetCoolingRampStep(byte(IDC_RAMP_STEP)) == 0) return 0;
    DocumentAccess().SetFirstDocumentRamp(1, byte(IDC_RAMP_TIME));
    if (m_device.SetCoolingRampTime(byte(IDC_RAMP_TIME)) == 0) return 0;
    // Index 0 is the step, 1 the time and 2 the tolerance. The result of the last call below is
    // the result of the whole write.
    DocumentAccess().SetFirstDocumentRamp(2, byte(IDC_TOLERANCE));
    return m_device.SetCoolingTolerance(byte(IDC_TOLERANCE));
}
