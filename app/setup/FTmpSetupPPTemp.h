// CFTmpSetupPPTemp: "Available Cooling Temperature" (template 239) of "Factory Setup 3" on types
// 0x20011 and 0x20012: the camera's cooling range ("CTP", -50 to 100 deg C). The page has no
// enabled flag and stays even when the camera does not answer its query.
#pragma once

#include <optional>
#include <utility>

#include "SpinEditPage.h"

class CVornDevice;

class CFTmpSetupPPTemp : public CSpinEditPage {
public:
    enum : int { IDD = 239, IDC_UPPER = 1494, IDC_LOWER = 1050 };

    explicit CFTmpSetupPPTemp(CVornDevice& device);

    int ReadFromCamera() override;
    // A range whose upper temperature lies below its lower one, and that is not the range the
    // camera holds, is refused here, before the pass sends anything: a "Parameter Error" box
    // and the focus on the upper value.
    bool TakeForWrite() override;
    int WriteToCamera() override;

private:
    CVornDevice& m_device;
    std::optional<std::pair<int, int>> m_held;  // lower and upper as the camera holds them
};
