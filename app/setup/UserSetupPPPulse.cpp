/*
 * Carries the camera's pulse-out setting into two radio groups, two spin edits and a hidden list,
 * and back again. A read fills the members and a matching set of last values, and
 * UpdateData(false) then puts the members into the controls. User choices come back through one
 * shared handler, which compares them with the last values and tells the sheet only when something
 * differs. A read can also be postponed by a mark, which is used up by whichever comes first, the
 * window's initialisation or a later showing. Writing converts the page's indexes back into the
 * camera's codes.
 */
#include "UserSetupPPPulse.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

#include "DialogSupport.h"
#include "SetupRadios.h"
#include "VornDevice.h"

namespace {

// Indexed by m_terminal, so the order must match the list entries and the indexes ReadFromCamera
// assigns. The texts are sent in lower case but compared in upper case when read: index 2 goes out
// as "b0" and is recognised as "B0".
const char* const kTerminalTexts[3] = {"s", "d", "b0"};

}  // namespace

CUserSetupPPPulse::CUserSetupPPPulse(CVornDevice& device)
    : CSpinEditPage(IDD, "Pulse Out"),
      m_device(device),
      m_polarityGroup(new QButtonGroup(this)),
      m_outputGroup(new QButtonGroup(this)),
      m_terminalCombo(new QComboBox(this)) {
    resize(DluX(212), DluY(111));
    auto* outputBox = new QGroupBox("Output Control", this);
    outputBox->setGeometry(DluX(7), DluY(4), DluX(198), DluY(30));
    // The three radios are added in the order of the OUTPUT_* values, which is not the order of
    // the camera's mode codes.
    AddSetupRadio(this, m_outputGroup, IDC_OFF, "Off", 17, 17, 50);
    AddSetupRadio(this, m_outputGroup, IDC_ON, "On", 77, 17, 50);
    AddSetupRadio(this, m_outputGroup, IDC_ON_AUTO, "On(Auto)", 137, 17, 60);

    auto* polarityBox = new QGroupBox("Polarity", this);
    polarityBox->setGeometry(DluX(7), DluY(38), DluX(198), DluY(30));
    AddSetupRadio(this, m_polarityGroup, IDC_POSITIVE, "Positive", 17, 51, 60);
    AddSetupRadio(this, m_polarityGroup, IDC_NEGATIVE, "Negative", 77, 51, 60);

    AddLabel("Delay Time", 8, 76, 60);
    // This range holds only until OnInitDialog replaces it with the maximum the camera reports.
    AddSpin(IDC_DELAY, 72, 74, 70, 12, SE_TYPE_UINT, 0, 0, 16777215);
    AddLabel(m_delayUnit, 146, 76, 30, IDC_DELAY_UNIT);
    AddLabel("Pulse Width", 8, 94, 60);
    AddSpin(IDC_WIDTH, 72, 92, 70, 12, SE_TYPE_UINT, 0, 0, 16777215);
    AddLabel(m_widthUnit, 146, 94, 30, IDC_WIDTH_UNIT);

    // The terminal list is kept for its value only: the page never shows it.
    auto* terminalLabel = new QLabel("Output terminal", this);
    terminalLabel->hide();
    m_terminalCombo->setObjectName(QString::number(IDC_TERMINAL));
    m_terminalCombo->addItems({"Single-end", "Differential", "Both"});
    m_terminalCombo->setCurrentIndex(0);
    m_terminalCombo->hide();

    // idClicked and activated report user choices, not selections made by code, so filling the
    // controls from the members does not mark the page as modified.
    connect(m_polarityGroup, &QButtonGroup::idClicked, this, [this](int) { OnGroupChanged(); });
    connect(m_outputGroup, &QButtonGroup::idClicked, this, [this](int) { OnGroupChanged(); });
    connect(m_terminalCombo, &QComboBox::activated, this, [this](int) { OnGroupChanged(); });
}

QString CUserSetupPPPulse::UnitText(CVornDevice& device) {
    // The device's exposure unit text, without the blank it leads the time-unit forms with.
    return QString::fromStdString(device.GetExposureTimeUnitText()).trimmed();
}

// Returns 1 only when the camera has pulse-out control and its setting was read; callers refresh
// the controls only then. The unit texts are taken first, so they follow the device even when the
// rest is not read.
int CUserSetupPPPulse::ReadFromCamera() {
    m_delayUnit = m_widthUnit = UnitText(m_device);
    if (m_device.IsPulseOutControl() != 1) return 0;
    int mode = 0, positive = 0, delay = 0, width = 0;
    std::string terminal;
    if (m_device.GetPulseOut(&mode, &positive, &delay, &width, terminal, 0) == 0) return 0;
    ShowHeld(IDC_DELAY, delay);
    ShowHeld(IDC_WIDTH, width);
    // The camera counts on as 0 and off as 1, the reverse of the radio indexes; only automatic is
    // 2 in both. Any other code leaves m_output as it was, so a page still at -1 keeps no radio
    // selected.
    if (mode == 0) m_output = OUTPUT_ON;
    else if (mode == 1) m_output = OUTPUT_OFF;
    else if (mode == 2) m_output = OUTPUT_AUTO;
    // The last values follow the read, so clicking the radio that is already selected does not
    // count as a change.
    m_lastOutput = m_output;
    // The camera's flag is 1 for positive, while radio index 0 is positive; WriteToCamera inverts
    // it again.
    m_polarity = positive == 0 ? 1 : 0;
    m_lastPolarity = m_polarity;
    if (terminal == "S") m_terminal = 0;
    else if (terminal == "D") m_terminal = 1;
    else if (terminal == "B0") m_terminal = 2;
    m_lastTerminal = m_terminal;
    return 1;
}

// Handles the radios, the terminal and the unit labels itself and leaves the rest to the base
// class, whose result it returns.
bool CUserSetupPPPulse::UpdateData(bool take) {
    if (take) {
        m_polarity = CheckedSetupRadio(m_polarityGroup);
        m_output = CheckedSetupRadio(m_outputGroup);
        m_terminal = m_terminalCombo->currentIndex();
        return CSpinEditPage::UpdateData(true);
    }
    CheckSetupRadio(m_polarityGroup, m_polarity);
    CheckSetupRadio(m_outputGroup, m_output);
    m_terminalCombo->setCurrentIndex(m_terminal);
    SetText(IDC_DELAY_UNIT, m_delayUnit);
    SetText(IDC_WIDTH_UNIT, m_widthUnit);
    return CSpinEditPage::UpdateData(false);
}

void CUserSetupPPPulse::OnInitDialog() {
    CSpinEditPage::OnInitDialog();
    if (m_enabled == 0) {
        for (QAbstractButton* radio : m_polarityGroup->buttons()) radio->setEnabled(false);
        for (QAbstractButton* radio : m_outputGroup->buttons()) radio->setEnabled(false);
        m_terminalCombo->setEnabled(false);
        Spin(IDC_DELAY)->Enable(0);
        Spin(IDC_WIDTH)->Enable(0);
    }
    if (m_device.IsPulseOutControl() != 1) return;
    // A camera without the automatic mode hides its radio; a camera reporting it keeps it
    // selected all the same.
    Control<QWidget>(IDC_ON_AUTO)->setVisible(m_device.HasPulseOutAutoMode() == 1);
    // When a query fails, the range set in the constructor stays.
    unsigned int maximum = 0;
    if (m_device.GetPulseOutDelayMax(&maximum) != 0) SetRangeHolding(Spin(IDC_DELAY), 0, maximum);
    if (m_device.GetPulseOutWidthMax(&maximum) != 0) SetRangeHolding(Spin(IDC_WIDTH), 0, maximum);
    if (m_device.HasPulseOutTerminal() == 0) m_terminalCombo->setEnabled(false);
    // Marked before its first showing: the page is being shown now.
    if (m_readOnShow != 0) {
        // Cleared before the read, so a failed read is not repeated at the next showing and
        // showEvent does not read a second time.
        m_readOnShow = 0;
        if (ReadFromCamera() != 0) UpdateData(false);
    }
}

void CUserSetupPPPulse::showEvent(QShowEvent* event) {
    CSpinEditPage::showEvent(event);
    // Before the first showing the window's initialisation does the read.
    if (m_readOnShow == 0 || !HasWindow()) return;
    m_readOnShow = 0;
    if (ReadFromCamera() != 0) UpdateData(false);
}

// Compares with the last choice, not with what the camera holds. After reading Off, a click on On
// and then one on Off are two changes, and the page stays modified although it is back at its
// first state.
void CUserSetupPPPulse::OnGroupChanged() {
    m_polarity = CheckedSetupRadio(m_polarityGroup);
    m_output = CheckedSetupRadio(m_outputGroup);
    m_terminal = m_terminalCombo->currentIndex();
    bool changed = false;
    if (m_polarity != m_lastPolarity) {
        m_lastPolarity = m_polarity;
        changed = true;
    }
    if (m_output != m_lastOutput) {
        m_lastOutput = m_output;
        changed = true;
    }
    if (m_terminal != m_lastTerminal) {
        m_lastTerminal = m_terminal;
        changed = true;
    }
    if (!changed) return;
    m_modified = 1;
    SendToSheet(WM_PAGE_MODIFIED);
}

// Returns 1 without sending anything when the page is disabled or no output mode is selected, so
// neither case counts as a failure; a camera without pulse-out control gives 0.
int CUserSetupPPPulse::WriteToCamera() {
    if (m_enabled == 0) return 1;
    // A value held past the range goes back as the same 32 bits.
    const int delay = SpinInt(IDC_DELAY);
    const int width = SpinInt(IDC_WIDTH);
    if (m_device.IsPulseOutControl() != 1) return 0;
    // No output radio selected (a mode the page does not know): nothing to send.
    if (m_output < OUTPUT_OFF || m_output > OUTPUT_AUTO) return 1;
    // Reverses the mapping of ReadFromCamera: On (index 1) is sent as 0, Off (index 0) as 1,
    // automatic as 2.
    const int mode = m_output == OUTPUT_OFF ? 1 : m_output == OUTPUT_ON ? 0 : 2;
    const int positive = m_polarity == 0 ? 1 : 0;
    // The list's index can be -1 when nothing is selected, so it is checked before it indexes the
    // table.
    const char* terminal = m_terminal >= 0 && m_terminal < 3 ? kTerminalTexts[m_terminal] : "";
    return m_device.SetPulseOut(mode, positive, delay, width, terminal, 1);
}
