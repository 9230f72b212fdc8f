// CUserSetupDialog: "Camera Setup", the user-level setup of the connected camera. Open mode 0
// offers every page the camera has; open mode 1 (from a view) offers the binning page only,
// with a rectangle drawn on an image turned into an extraction and Apply enabled. It has no
// menu; OK and Cancel both end it with 135.
#pragma once

#include "SetupDialog.h"
#include "UserSetupPSheet.h"

class CUserSetupDialog : public CSetupDialog {
public:
    enum : int { IDD = 135 };

    // openMode: 0 normal, 1 binning only; rect: a rectangle in image pixels, or null.
    CUserSetupDialog(CVornDevice& device, int openMode, const tagSETUP_RECT* rect,
                     QWidget* parent = nullptr);

    int EndCode() const override { return IDD; }
    CUserSetupPSheet* UserSheet() const;

    int m_openMode;
    tagSETUP_RECT m_rect;

protected:
    std::unique_ptr<CSetupSheet> MakeSheet() override;
    void OnApplyResult(int result) override;
    void OnInitDone() override;
};
