#include "FCamSetupPPTGWidth.h"

#include <cstdint>
#include <string>

#include <QLineEdit>

#include "DialogSupport.h"
#include "MessageService.h"
#include "VornDevice.h"

CFCamSetupPPTGWidth::CFCamSetupPPTGWidth(CVornDevice& device, int cameraType)
    : CSpinEditPage(IDD, "TG Pulse Width"), m_device(device), m_type(cameraType) {
    resize(DluX(225), DluY(30));
    AddLabel("TG Pulse Width", 8, 12, 60);
    const bool clocks = InClocks();
    AddSpin(IDC_WIDTH, 70, 10, 50, 12, SE_TYPE_UINT, 0, clocks ? 12 : 2, clocks ? 3000 : 500);
    AddLabel(clocks ? "clock" : "usec", 124, 12, 24, IDC_WIDTH_UNIT);
    AddReadOnly(IDC_TIME, 150, 10, 40);
    AddLabel(clocks ? "usec" : "", 194, 12, 24, IDC_TIME_UNIT);
    SetText(IDC_TIME, "2.00");
    m_lastWidth = SpinInt(IDC_WIDTH);
}

void CFCamSetupPPTGWidth::ShowTime() {
    SetText(IDC_TIME, QString::asprintf(
                          "%.2lf", ClockCountToTime(
                                       m_device, static_cast<std::uint32_t>(SpinInt(IDC_WIDTH)))));
}

void CFCamSetupPPTGWidth::OnInitDialog() {
    CSpinEditPage::OnInitDialog();
    // Opening the page is enough for Apply to rewrite the width.
    SendToSheet(WM_PAGE_MODIFIED);
    if (!InClocks()) Control<QWidget>(IDC_TIME)->hide();
}

void CFCamSetupPPTGWidth::OnSpinChanged(int /*id*/) {
    if (SpinInt(IDC_WIDTH) == m_lastWidth) return;
    if (InClocks()) ShowTime();
    SendToSheet(WM_PAGE_MODIFIED);
}

int CFCamSetupPPTGWidth::ReadFromCamera() {
    int first = 0, second = 0;
    if (m_device.GetTgPulseWidth(0, &first, &second, 0) == 0) return 0;
    ShowHeld(IDC_WIDTH, InClocks() ? second : first);
    m_otherValue = InClocks() ? first : second;
    m_lastWidth = SpinInt(IDC_WIDTH);
    if (InClocks()) ShowTime();
    return 1;
}

void CFCamSetupPPTGWidth::RestoreLastWidth() {
    ShowHeld(IDC_WIDTH, m_lastWidth);
    if (InClocks()) ShowTime();
}

bool CFCamSetupPPTGWidth::TakeForWrite() {
    if (!CSpinEditPage::TakeForWrite()) return false;
    if (m_enabled == 0) return true;
    std::string mode, polarity, terminal;
    int exposure = 0, lineTime = 0;
    if (m_device.GetTriggerMode(mode, &exposure, polarity, &lineTime, terminal, 0) == 0) {
        RestoreLastWidth();
        return false;
    }
    const int width = SpinInt(IDC_WIDTH);
    // The width the camera holds goes back as held, whatever the exposure: only a width the
    // user set is held against it.
    if (width == m_lastWidth) return true;
    // The width in clock counts: microseconds times the camera's FPH in MHz, its fraction kept,
    // since a whole number of MHz would pass a pulse longer than the exposure (at 1.5 MHz, 10
    // microseconds are 15 counts, not 10). An FPH the camera cannot give leaves the width to
    // the camera's own check.
    double clocks = width;
    if (!InClocks()) {
        int fph = 0;
        clocks = m_device.GetHorizontalFrequency(&fph, 0) != 0 ? width * (fph / 1000.0) : 0.0;
    }
    if (static_cast<double>(static_cast<std::uint32_t>(exposure)) < clocks) {
        AppMessageBox("TG PULSE WIDTH > EXPOSURE TIME", MB_OK);
        RestoreLastWidth();
        return false;
    }
    return true;
}

int CFCamSetupPPTGWidth::WriteToCamera() {
    if (m_enabled == 0) return 1;
    const int width = SpinInt(IDC_WIDTH);
    const int ok = InClocks() ? m_device.SetTgPulseWidth(0, m_otherValue, width, 0)
                              : m_device.SetTgPulseWidth(0, width, m_otherValue, 0);
    if (ok == 0) {
        RestoreLastWidth();
        return 0;
    }
    m_lastWidth = width;
    return 1;
}
