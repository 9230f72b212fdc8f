// CUserSetupPPPulse: the "Pulse Out" page of Camera Setup (template 121). It shows and sets the
// camera's pulse output ("EPM"): off, on or automatic, its polarity, and its delay and width in
// the unit that the camera's standard time unit gives. The output terminal is kept in a hidden
// list: it is read and written back but never shown.
#pragma once

#include <QString>

#include "SpinEditPage.h"

class CVornDevice;
class QButtonGroup;
class QComboBox;

class CUserSetupPPPulse : public CSpinEditPage {
public:
    enum : int {
        IDD = 121,
        IDC_POSITIVE = 1039,
        IDC_NEGATIVE = 1017,
        IDC_DELAY_UNIT = 1186,
        IDC_WIDTH_UNIT = 1187,
        IDC_OFF = 1020,
        IDC_ON = 1040,
        IDC_ON_AUTO = 1021,
        IDC_TERMINAL = 1256,
        IDC_DELAY = 1018,
        IDC_WIDTH = 1019,
    };
    // Output control radio indexes.
    enum : int { OUTPUT_OFF = 0, OUTPUT_ON = 1, OUTPUT_AUTO = 2 };

    explicit CUserSetupPPPulse(CVornDevice& device);

    int ReadFromCamera() override;
    int WriteToCamera() override;
    bool UpdateData(bool take) override;
    void MarkReadOnShow() override { m_readOnShow = 1; }

    // The unit of the pulse-out times: "msec", "usec", "clock", or "????" when unknown.
    static QString UnitText(CVornDevice& device);

    int m_polarity = 0;  // 0 positive, 1 negative
    QString m_delayUnit = "????";
    QString m_widthUnit = "????";
    int m_output = -1;   // OUTPUT_*, -1 none
    int m_terminal = 0;  // 0 single-end, 1 differential, 2 both
    int m_lastPolarity = 0;
    int m_lastOutput = -1;
    int m_lastTerminal = 0;
    int m_readOnShow = 0;

protected:
    void OnInitDialog() override;
    void showEvent(QShowEvent* event) override;

private:
    void OnGroupChanged();

    CVornDevice& m_device;
    QButtonGroup* m_polarityGroup;
    QButtonGroup* m_outputGroup;
    QComboBox* m_terminalCombo;
};
