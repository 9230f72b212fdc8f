// CFTmpSetupPSheet: the sheet of "Factory Setup 3", the camera's temperature control: the
// temperature controller's pages ("@" commands), the on-board cooling chips' pages and, on types
// 0x20011 and 0x20012, the available cooling range. The enabled flags follow the measurement
// state and whether the controller reported cooling on when the dialog opened.
#pragma once

#include "SetupSheet.h"

class CFTmpSetupPSheet : public CSetupSheet {
public:
    // The page slots in write order; pages are added in the order of AddOrder.
    enum Slot : int {
        PAGE_TIME,            // 143 "Time"
        PAGE_PID,             // 144 "PID Parameter"
        PAGE_TEC_VOLTAGE,     // 105 "TEC Voltage"
        PAGE_TEC_INFO,        // 106 "TEC Cont. Information"
        PAGE_TEC_CONTROLLER,  // 234 "TEC Controller"
        PAGE_TEC_PARAMETER,   // 274 "TEC Parameter" (types other than 0x20011 and 0x20012)
        PAGE_DPOT,            // 275 "DPOT Tolerance"
        PAGE_COOLING_RANGE,   // 239 "Available Cooling Temperature" (0x20011, 0x20012)
        PAGE_SLOT_COUNT
    };
    enum : unsigned { IDS_CAPTION = 303 };

    static PageFactory DefaultPageFactory(int slot);
    // The permission row of a slot; -1 for the cooling range, which has no enabled flag.
    static int PermissionRow(int slot);

    CFTmpSetupPSheet(CSetupDialog& dialog, CVornDevice& device);

    int BuildPages() override;
    // The controller and chip pages in slot order, the TEC Controller's texts recomputed, then
    // the cooling range whatever its flag. DPOT Tolerance is never written.
    int ApplyPages() override;
    // Deletes every page but TEC Parameter and DPOT Tolerance, which the next build reads again.
    void DeletePages() override;
    // Stores the on-board user parameters when the TEC Controller or the TEC Parameter page was
    // opened and is enabled; 1 when there was nothing to store.
    int SaveOnBoardParameters();

protected:
    int DisabledPageCursor(int slot) const override { return slot == PAGE_COOLING_RANGE ? 0 : 185; }

private:
    bool Offer(int slot) { return CSetupSheet::Offer(slot, PermissionRow(slot)); }
};
