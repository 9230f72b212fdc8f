/*
 * Reads and writes the controller's averaging flag and five times with a single device call each
 * way, so a failed read leaves the whole page as it was.
 */
#include "FTmpSetupPPTime.h"

#include <QCheckBox>

#include "DialogSupport.h"
#include "VornDevice.h"

CFTmpSetupPPTime::CFTmpSetupPPTime(CVornDevice& device)
    : CSpinEditPage(IDD, "Time"), m_device(device) {
    resize(DluX(215), DluY(112));
    m_average = new QCheckBox("Average of temperature", this);
    PlaceControl(m_average, IDC_AVERAGE, 8, 8, 120, 10);
    // clicked is emitted for user actions and not for setChecked, so a read does not mark the page
    // modified.
    connect(m_average, &QCheckBox::clicked, this, [this] { SendToSheet(WM_PAGE_MODIFIED); });
    const struct {
        int id;
        const char* label;
        int low, high;
    } rows[] = {{IDC_INTERVAL, "Time interval for reading temp.", 10, 60},
                {IDC_INCLINATION, "Inclination of time vs. 1 deg C", 10, 60},
                {IDC_TEC_DELAY, "Delay time of TEC power-off", 10, 60},
                {IDC_FAN_IDLE, "Idling time of fan", 5, 30},
                {IDC_FAN_DELAY, "Delay time of fan power-off", 60, 300}};
    // The rows start at 24, below the check box, and step by 16, which puts the fifth at 88.
    int y = 24;
    for (const auto& r : rows) {
        AddLabel(r.label, 8, y + 2, 130);
        AddSpin(r.id, 140, y, 44, 12, SE_TYPE_INT, 0, r.low, r.high);
        AddLabel("Sec.", 188, y + 2, 20);
        y += 16;
    }
}

int CFTmpSetupPPTime::ReadFromCamera() {
    int averaging = 0, v[5] = {};
    if (m_device.GetTecTimeParameters(&averaging, &v[0], &v[1], &v[2], &v[3], &v[4], 0) == 0)
        return 0;
    m_average->setChecked(averaging != 0);
    // The ids stand in the order in which the device call fills v, so v[3] is the fan's idling
    // time. Changing one order without the other would show times in the wrong fields.
    const int ids[5] = {IDC_INTERVAL, IDC_INCLINATION, IDC_TEC_DELAY, IDC_FAN_IDLE, IDC_FAN_DELAY};
    for (int i = 0; i < 5; ++i) ShowHeld(ids[i], v[i]);
    return 1;
}

int CFTmpSetupPPTime::WriteToCamera() {
    if (m_enabled == 0) return 1;
    auto value = [this](int id) { return static_cast<unsigned int>(SpinInt(id)); };
    return m_device.SetTecTimeParameters(m_average->isChecked() ? 1 : 0, value(IDC_INTERVAL),
                                         value(IDC_INCLINATION), value(IDC_TEC_DELAY),
                                         value(IDC_FAN_IDLE), value(IDC_FAN_DELAY), 1);
}
