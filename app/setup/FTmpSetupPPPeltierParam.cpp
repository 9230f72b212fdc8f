/*
 * Builds six spin fields from a table, fills them from the device and writes them back in a fixed
 * order. The minimum and maximum temperature fields bound each other: when either changes, both
 * ranges are recomputed from the current values, and a read first opens them to the full span
 * again. The resistors and temperature limits can fail a read or a write, whereas the B constant
 * and R25 take no part in the result.
 */
#include "FTmpSetupPPPeltierParam.h"

#include <algorithm>

#include "DialogSupport.h"
#include "VornDevice.h"

CFTmpSetupPPPeltierParam::CFTmpSetupPPPeltierParam(CVornDevice& device)
    : CSpinEditPage(IDD, "TEC Parameter"), m_device(device) {
    resize(DluX(231), DluY(104));
    const struct {
        int id;
        const char* label;
        unsigned char type, digits;
        double low, high, step, initial;
        const char* unit;
    } rows[] = {
        {IDC_TEC_RESISTOR, "Resistor1(TEC)", SE_TYPE_REAL, 3, 0.001, 0.255, 0.001, 0.022, "ohm"},
        {IDC_PELTIER_RESISTOR, "Resistor2(Peltier)", SE_TYPE_REAL, 3, 0.001, 0.255, 0.001, 0.022,
         "ohm"},
        {IDC_MINIMUM, "Minimum of cooling temperature", SE_TYPE_INT, 0, -10, 40, 1, -10, "deg.C"},
        {IDC_MAXIMUM, "Maximum of cooling temperature", SE_TYPE_INT, 0, -10, 40, 1, 40, "deg.C"},
        {IDC_B_CONSTANT, "B-Constant", SE_TYPE_INT, 0, 1, 9999, 1, 1, nullptr},
        {IDC_R25, "Resistor @Ta=25C", SE_TYPE_REAL, 1, 0.1, 25.5, 0.1, 0.1, "kohm"}};
    int y = 8;
    // Each row adds 16 units to y, which runs from 8 to 88. A row without a unit, here the B
    // constant, gets no unit label.
    for (const auto& r : rows) {
        AddLabel(r.label, 8, y + 2, 130);
        CSpinEdit* spin = AddSpin(r.id, 140, y, 50, 12, r.type, r.digits, r.low, r.high);
        spin->SetStep(r.step);
        spin->SetValue(r.initial);
        if (r.unit != nullptr) AddLabel(r.unit, 194, y + 2, 30);
        y += 16;
    }
}

void CFTmpSetupPPPeltierParam::SetLimitRanges(double minimumTop, double maximumBottom) {
    // Within the fields' own -10 to 40 degrees, whatever the other field holds.
    SetRangeHolding(Spin(IDC_MINIMUM), -10, std::clamp(minimumTop, -10.0, 40.0));
    // With a maximum of 30 and a minimum of 5, the minimum field is given the range -10 to 30 and
    // the maximum field 5 to 40.
    SetRangeHolding(Spin(IDC_MAXIMUM), std::clamp(maximumBottom, -10.0, 40.0), 40);
}

int CFTmpSetupPPPeltierParam::ReadFromCamera() {
    // A page read again keeps no coupling of the previous values: fresh limits are never
    // clamped by old ones.
    SetLimitRanges(40, -10);
    double ohm = 0.0;
    if (m_device.GetTecResistor(&ohm) == 0) return 0;
    ShowHeld(IDC_TEC_RESISTOR, ohm);
    if (m_device.GetPeltierResistor(&ohm) == 0) return 0;
    ShowHeld(IDC_PELTIER_RESISTOR, ohm);
    int degrees = 0;
    if (m_device.GetMaxCoolingTemperature(&degrees) == 0) return 0;
    ShowHeld(IDC_MAXIMUM, degrees);
    if (m_device.GetMinCoolingTemperature(&degrees) == 0) return 0;
    ShowHeld(IDC_MINIMUM, degrees);
    // The field holds whole numbers, so the cast drops any fraction: 3435.7 would be shown as
    // 3435.
    ShowHeld(IDC_B_CONSTANT, static_cast<int>(m_device.GetThermistorBConstant()));
    ShowHeld(IDC_R25, m_device.GetThermistorR25());
    return 1;
}

void CFTmpSetupPPPeltierParam::OnSpinChanged(int id) {
    // The minimum stays at or below the maximum.
    if (id == IDC_MAXIMUM || id == IDC_MINIMUM)
        SetLimitRanges(SpinInt(IDC_MAXIMUM), SpinInt(IDC_MINIMUM));
    // The base handler runs for every field, and only after the two temperature ranges have been
    // adjusted.
    CSpinEditPage::OnSpinChanged(id);
}

int CFTmpSetupPPPeltierParam::WriteToCamera() {
    if (m_enabled == 0) return 1;
    // The first refusal ends the write. Setters called before it have already been accepted, and
    // the B constant and R25, which come last, are then left untouched.
    if (m_device.SetTecResistor(Spin(IDC_TEC_RESISTOR)->GetValue()) == 0) return 0;
    if (m_device.SetPeltierResistor(Spin(IDC_PELTIER_RESISTOR)->GetValue()) == 0) return 0;
    if (m_device.SetMaxCoolingTemperature(SpinInt(IDC_MAXIMUM)) == 0) return 0;
    if (m_device.SetMinCoolingTemperature(SpinInt(IDC_MINIMUM)) == 0) return 0;
    const double b = SpinInt(IDC_B_CONSTANT);
    m_device.ApplyThermistorBConstant(b);
    m_device.SetThermistorBConstant(b);
    const double r25 = Spin(IDC_R25)->GetValue();
    m_device.ApplyThermistorR25(r25);
    m_device.SetThermistorR25(r25);
    return 1;
}
