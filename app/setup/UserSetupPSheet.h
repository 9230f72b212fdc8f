// CUserSetupPSheet: the sheet of "Camera Setup". Its nine page slots are offered by open mode,
// camera type, current document and part-number flag, enabled by the permission table with the
// measurement state at opening, and written in slot order. Open mode 1 offers the binning page
// only (plus "Integration Capacity" for the types that have it), with a rectangle drawn on an
// image as its extraction.
#pragma once

#include "SetupSheet.h"

// A rectangle in image pixels (left, top, right, bottom); -1 everywhere for none.
struct tagSETUP_RECT {
    int left = -1;
    int top = -1;
    int right = -1;
    int bottom = -1;
};

class CUserSetupPSheet : public CSetupSheet {
public:
    // The page slots in tab and write order.
    enum Slot : int {
        PAGE_BINNING,      // "Binning Format"
        PAGE_CCD_MODE,     // "CCD Operating Mode"
        PAGE_PULSE_OUT,    // "Pulse Out"
        PAGE_PCLK,         // "PCLK"
        PAGE_CALIBRATION,  // "Calibration"
        PAGE_LED,          // "LED Operation Setup"
        PAGE_COOLING,      // "Cooling Control"
        PAGE_TIME_UNIT,    // "Standard Time Unit"
        PAGE_INTEGRATION,  // "Integration Capacity"
        PAGE_SLOT_COUNT
    };
    // The page class of a slot (null for slots whose page is not available).
    static PageFactory DefaultPageFactory(int slot);
    // The permission row of a slot.
    static int PermissionRow(int slot);

    CUserSetupPSheet(CSetupDialog& dialog, CVornDevice& device, int openMode,
                     const tagSETUP_RECT& rect);

    int BuildPages() override;
    int OnPageMessage(unsigned message) override;

    int m_openMode = 0;
    tagSETUP_RECT m_rect;

protected:
    // The pulse-out units follow a written standard time unit.
    int AfterPageWritten(int slot) override;

private:
    bool Offer(int slot) { return CSetupSheet::Offer(slot, PermissionRow(slot)); }
};
