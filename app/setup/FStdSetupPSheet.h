// CFStdSetupPSheet: the sheet of "Factory Setup 1" with its single page, "Camera Information",
// enabled while the camera is idle.
#pragma once

#include "SetupSheet.h"

class CFStdSetupPSheet : public CSetupSheet {
public:
    enum Slot : int { PAGE_INFO, PAGE_SLOT_COUNT };
    enum : unsigned { IDS_CAPTION = 301 };

    CFStdSetupPSheet(CSetupDialog& dialog, CVornDevice& device);

    int BuildPages() override;

protected:
    // Cursor 185 over the page while it is disabled.
    int DisabledPageCursor(int /*slot*/) const override { return 185; }
};
