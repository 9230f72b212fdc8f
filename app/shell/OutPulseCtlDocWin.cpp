/*
 * Shows the camera's pulse output settings and lets the user change the mode, the one value that
 * can be edited here. Reads and writes go through the cached index and texts, which ShowValues
 * then copies into the controls, so a refilled list can be restored without asking the camera
 * again. The combo lists Off before On while the device numbers them the other way round, so each
 * crossing between the two goes through ModeOfIndex or IndexOfMode.
 */
#include "OutPulseCtlDocWin.h"

#include <QComboBox>
#include <QLabel>

#include "BarSupport.h"
#include "PermissionItem.h"
#include "Resource.h"
#include "VornAPLApp.h"

COutPulseCtlDocWin::COutPulseCtlDocWin(QWidget* parent)
    : CDialogBar(IDD_PULSE_OUT_BAR, QStringLiteral("[ Pulse Out Control ]"), parent) {
    QWidget* body = Body();
    SetBodySize(250, 80);
    using namespace bar;
    Label(body, 1471, "Output Control", 8, 8, 96, 18);
    m_mode = Combo(body, IDC_PULSE_MODE, 108, 6, 90, 22);
    Label(body, 0, "Polarity", 8, 32, 96, 16);
    m_polarity = Label(body, IDC_PULSE_POLARITY, QString(), 108, 32, 120, 16);
    Label(body, 0, "Delay", 8, 48, 96, 16);
    m_delay = Label(body, IDC_PULSE_DELAY, QString(), 108, 48, 120, 16);
    Label(body, 0, "Width", 8, 64, 96, 16);
    m_width = Label(body, IDC_PULSE_WIDTH, QString(), 108, 64, 120, 16);
    // The activated signal comes only from a user's choice, so filling the list or selecting an
    // item in code never writes to the camera.
    QObject::connect(m_mode, &QComboBox::activated, this, [this] { OnModeChange(); });
}

int COutPulseCtlDocWin::ModeOfIndex(int index) {
    switch (index) {
        case 0:
            return 1;
        case 1:
            return 0;
        case 2:
            return 2;
        default:
            return -1;
    }
}

int COutPulseCtlDocWin::IndexOfMode(int mode) {
    switch (mode) {
        case 1:
            return 0;
        case 0:
            return 1;
        case 2:
            return 2;
        default:
            return -1;
    }
}

void COutPulseCtlDocWin::ShowValues() {
    // A cached Auto (index 2) in a list of only Off and On (count 2) leaves the combo without a
    // selection.
    m_mode->setCurrentIndex(m_outputIndex < m_mode->count() ? m_outputIndex : -1);
    m_polarity->setText(m_polarityText);
    m_delay->setText(m_delayText);
    m_width->setText(m_widthText);
}

// The caller must have checked the device for null. On an empty unit text the previous texts stay.
bool COutPulseCtlDocWin::TakeTimes(int delay, int width) {
    const std::string unit = bar::Device()->GetExposureTimeUnitText();
    if (unit.empty()) return false;
    // Unsigned 32-bit numbers, as the Pulse Out setup page shows the same values.
    m_delayText = QString::fromStdString(bar::Format("%u", static_cast<unsigned>(delay)) + unit);
    m_widthText = QString::fromStdString(bar::Format("%u", static_cast<unsigned>(width)) + unit);
    return true;
}

void COutPulseCtlDocWin::Refresh() {
    CountRefresh();
    ReadFromCamera();
    UpdateControlStates();
    FillModeList();
    ShowValues();
}

int COutPulseCtlDocWin::ReadFromCamera() {
    CVornDevice* dev = bar::Device();
    if (dev == nullptr || !dev->IsPulseOutControl()) return 0;
    int mode = 0, positive = 0, delay = 0, width = 0;
    std::string terminal;
    if (!dev->GetPulseOut(&mode, &positive, &delay, &width, terminal, 0)) return 0;
    // Mode and polarity are taken before the times, so they are updated even when an empty unit
    // text makes the result 0.
    m_outputIndex = IndexOfMode(mode);
    m_polarityText = positive ? "Pos." : "Neg.";
    const bool timesTaken = TakeTimes(delay, width);
    ShowValues();
    return timesTaken ? 1 : 0;
}

int COutPulseCtlDocWin::WriteToCamera() {
    CVornDevice* dev = bar::Device();
    if (dev == nullptr) return 0;
    int mode = 0, positive = 0, delay = 0, width = 0;
    std::string terminal;
    if (!dev->GetPulseOut(&mode, &positive, &delay, &width, terminal, 0)) return 0;
    if (!dev->IsPulseOutControl()) return 0;
    // SetPulseOut takes the whole set, so the values just read go back unchanged except the mode;
    // with no index cached (-1) the mode is kept too.
    if (m_outputIndex != -1) mode = ModeOfIndex(m_outputIndex);
    if (!dev->SetPulseOut(mode, positive, static_cast<std::uint32_t>(delay),
                          static_cast<std::uint32_t>(width), terminal, 0))
        return 0;
    const bool timesTaken = TakeTimes(delay, width);
    ShowValues();
    return timesTaken ? 1 : 0;
}

bool COutPulseCtlDocWin::Usable() const {
    CVornDevice* dev = bar::Device();
    return bar::Usable(PERM_PULSE_OUT_BAR) && bar::PartNumberFlag() == 0 && dev != nullptr &&
           dev->IsPulseOutControl() != 0;
}

void COutPulseCtlDocWin::UpdateControlStates() { m_mode->setEnabled(Usable()); }

void COutPulseCtlDocWin::FillModeList() {
    m_mode->clear();
    m_mode->addItem("Off");
    m_mode->addItem("On");
    // Usable() comes first because it also rules out a null device.
    if (Usable() && bar::Device()->HasPulseOutAutoMode()) m_mode->addItem("Auto");
    // Adding to an empty combo selects its first item; this clears that, and ShowValues must
    // follow to select the real mode.
    m_mode->setCurrentIndex(-1);
}

// Shown, the bar shows what the camera held at the last read: the list is filled first, so
// that the mode's item can be selected in it.
void COutPulseCtlDocWin::showEvent(QShowEvent* event) {
    CDialogBar::showEvent(event);
    UpdateControlStates();
    FillModeList();
    ShowValues();
}

void COutPulseCtlDocWin::OnModeChange() {
    m_outputIndex = m_mode->currentIndex();
    // On failure the camera's own mode replaces the choice in the combo, if it can be read.
    if (!WriteToCamera()) {
        ReadFromCamera();
        ShowValues();
    }
    UpdateControlStates();
}
