// CFCamSetupPPTGWidth: "TG Pulse Width" (template 240), the width of the transfer gate pulse
// ("SSW"), which must not exceed the exposure time. Type 0x20013 sets it in clock counts (its
// time shown), types 0x20008 and 0x20014 in microseconds.
#pragma once

#include "CameraTypeGroups.h"
#include "SpinEditPage.h"

class CVornDevice;

class CFCamSetupPPTGWidth : public CSpinEditPage {
public:
    enum : int {
        IDD = 240,
        IDC_TIME = 1495,
        IDC_WIDTH_UNIT = 1497,
        IDC_TIME_UNIT = 1498,
        IDC_WIDTH = 1487,
    };

    CFCamSetupPPTGWidth(CVornDevice& device, int cameraType);

    int ReadFromCamera() override;
    // A width the user set is checked against the camera's exposure time before the pass sends
    // anything (the one the camera holds goes back as held): a width longer than the exposure
    // shows "TG PULSE WIDTH > EXPOSURE TIME", a trigger mode the camera does not answer stops
    // the pass without a message; either sets the width back to the last one the camera
    // confirmed.
    bool TakeForWrite() override;
    // Sends the width (a refusal is not reported, stops the pass and sets the width back).
    int WriteToCamera() override;

    int m_lastWidth = 0;   // the width the camera last confirmed
    int m_otherValue = 0;  // the command's other value as the camera holds it, written back

protected:
    void OnInitDialog() override;
    void OnSpinChanged(int id) override;

private:
    bool InClocks() const { return SetsTgWidthInClocks(m_type); }
    void ShowTime();
    void RestoreLastWidth();

    CVornDevice& m_device;
    int m_type;
};
