/*
 * Holds the pixel clock mode and polarity as radio indexes and converts them on the way from and
 * to the device. Both radio groups share one click handler, which takes both and notifies the
 * sheet when either has moved.
 */
#include "UserSetupPPPCLK.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>

#include "DialogSupport.h"
#include "SetupRadios.h"
#include "VornDevice.h"

CUserSetupPPPCLK::CUserSetupPPPCLK(CVornDevice& device)
    : CSetupPage(IDD, "PCLK"),
      m_device(device),
      m_modeGroup(new QButtonGroup(this)),
      m_polarityGroup(new QButtonGroup(this)) {
    auto* modeBox = new QGroupBox("PCLK Mode", this);
    modeBox->setGeometry(DluX(7), DluY(4), DluX(150), DluY(46));
    auto* polarityBox = new QGroupBox("PCLK Polarity", this);
    polarityBox->setGeometry(DluX(7), DluY(54), DluX(150), DluY(46));
    AddSetupRadio(this, m_modeGroup, IDC_BURST, "Burst", 17, 18, 80);
    AddSetupRadio(this, m_modeGroup, IDC_CONTINUOUS, "Continuous", 17, 34, 80);
    AddSetupRadio(this, m_polarityGroup, IDC_POSITIVE, "Positive", 17, 68, 80);
    AddSetupRadio(this, m_polarityGroup, IDC_NEGATIVE, "Negative", 17, 84, 80);
    connect(m_modeGroup, &QButtonGroup::idClicked, this, [this](int) { OnClicked(); });
    connect(m_polarityGroup, &QButtonGroup::idClicked, this, [this](int) { OnClicked(); });
    resize(DluX(164), DluY(107));
}

int CUserSetupPPPCLK::ReadFromCamera() {
    std::string mode;
    int positive = 0;
    if (m_device.GetPixelClockOutput(mode, &positive, 0) == 0) return 0;
    // Another word leaves m_mode at its former value, and the read still succeeds. The write sends
    // these codes in lower case.
    if (mode == "B") m_mode = 0;
    else if (mode == "C") m_mode = 1;
    // The index runs against the flag: positive 1 gives index 0, positive 0 gives index 1.
    // WriteToCamera inverts it again, so the two must change together.
    m_polarity = positive == 0 ? 1 : 0;
    m_lastMode = m_mode;
    m_lastPolarity = m_polarity;
    return 1;
}

bool CUserSetupPPPCLK::UpdateData(bool take) {
    if (take) {
        m_mode = CheckedSetupRadio(m_modeGroup);
        m_polarity = CheckedSetupRadio(m_polarityGroup);
    } else {
        CheckSetupRadio(m_modeGroup, m_mode);
        CheckSetupRadio(m_polarityGroup, m_polarity);
    }
    return true;
}

void CUserSetupPPPCLK::OnInitDialog() {
    CSetupPage::OnInitDialog();
    for (QButtonGroup* group : {m_modeGroup, m_polarityGroup})
        for (QAbstractButton* radio : group->buttons()) radio->setEnabled(m_enabled != 0);
}

void CUserSetupPPPCLK::OnClicked() {
    UpdateData(true);
    bool changed = false;
    if (m_mode != m_lastMode) {
        // The last value follows the clicks and not the camera. Burst, Continuous, Burst is
        // therefore two changes, and m_modified stays 1.
        m_lastMode = m_mode;
        changed = true;
    }
    if (m_polarity != m_lastPolarity) {
        m_lastPolarity = m_polarity;
        changed = true;
    }
    if (!changed) return;
    m_modified = 1;
    SendToSheet(WM_PAGE_MODIFIED);
}

int CUserSetupPPPCLK::WriteToCamera() {
    if (m_enabled == 0) return 1;
    // Mode index 0 alone goes out as burst; another value is sent as continuous.
    return m_device.SetPixelClockOutput(m_mode == 0 ? "b" : "c", m_polarity == 0 ? 1 : 0, 1);
}
