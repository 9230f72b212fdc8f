/*
 * Decides which Camera Setup pages exist for the connected camera and how they affect each other.
 * The constructor registers a factory for each slot, and BuildPages then offers slots by open
 * mode, camera type and application state, each with its permission row. After a write, the sheet
 * brings the pulse-out page up to date when the time unit was the page written. Page messages pass
 * through a filter, so what goes on to the base class agrees with the state of all pages together.
 */
#include "UserSetupPSheet.h"

#include "AppServices.h"
#include "PermissionItem.h"
#include "SetupPage.h"
#include "UserSetupPPCalib.h"
#include "UserSetupPPCcdOp.h"
#include "UserSetupPPCoolCtl.h"
#include "UserSetupPPIntegrationCap.h"
#include "UserSetupPPLEDOp.h"
#include "UserSetupPPPCLK.h"
#include "UserSetupPPPixel.h"
#include "UserSetupPPPulse.h"
#include "UserSetupPPStdTimeUnit.h"
#include "VornDevice.h"

CUserSetupPSheet::PageFactory CUserSetupPSheet::DefaultPageFactory(int slot) {
    switch (slot) {
        case PAGE_BINNING:
            return [](CVornDevice& device) -> CSetupPage* { return new CUserSetupPPPixel(device); };
        case PAGE_CCD_MODE:
            return [](CVornDevice& device) -> CSetupPage* { return new CUserSetupPPCcdOp(device); };
        case PAGE_PULSE_OUT:
            return [](CVornDevice& device) -> CSetupPage* { return new CUserSetupPPPulse(device); };
        case PAGE_PCLK:
            return [](CVornDevice& device) -> CSetupPage* { return new CUserSetupPPPCLK(device); };
        case PAGE_CALIBRATION:
            return [](CVornDevice& device) -> CSetupPage* { return new CUserSetupPPCalib(device); };
        case PAGE_LED:
            return [](CVornDevice& device) -> CSetupPage* { return new CUserSetupPPLEDOp(device); };
        case PAGE_COOLING:
            return
                [](CVornDevice& device) -> CSetupPage* { return new CUserSetupPPCoolCtl(device); };
        case PAGE_TIME_UNIT:
            return [](CVornDevice& device) -> CSetupPage* {
                return new CUserSetupPPStdTimeUnit(device);
            };
        case PAGE_INTEGRATION:
            return [](CVornDevice& device) -> CSetupPage* {
                return new CUserSetupPPIntegrationCap(device);
            };
        default:
            return nullptr;
    }
}

int CUserSetupPSheet::PermissionRow(int slot) {
    // Indexed by slot, so the rows must stay in the order of the Slot enum. A slot outside the
    // table gives -1.
    static const int rows[PAGE_SLOT_COUNT] = {
        PERM_BINNING_PAGE, PERM_CCD_MODE_PAGE,    PERM_PULSE_OUT_PAGE,
        PERM_PCLK_PAGE,    PERM_CALIBRATION_PAGE, PERM_LED_PAGE,
        PERM_COOLING_PAGE, PERM_TIME_UNIT_PAGE,   PERM_LED_PAGE};
    return slot >= 0 && slot < PAGE_SLOT_COUNT ? rows[slot] : -1;
}

CUserSetupPSheet::CUserSetupPSheet(CSetupDialog& dialog, CVornDevice& device, int openMode,
                                   const tagSETUP_RECT& rect)
    : CSetupSheet(dialog, device, PAGE_SLOT_COUNT), m_openMode(openMode), m_rect(rect) {
    // The factories must be in place before BuildPages offers a slot, since the pages are created
    // through them.
    for (int slot = 0; slot < PAGE_SLOT_COUNT; ++slot)
        SetPageFactory(slot, DefaultPageFactory(slot));
}

int CUserSetupPSheet::BuildPages() {
    // Starts from an empty sheet, so a repeated call does not build on the pages of an earlier
    // one.
    RemoveAllPages();
    const int type = Device().GetCameraType();
    const bool hasDocument = DocumentAccess().HasCurrentDocument() != 0;

    if (m_openMode == 1) {
        // Without a current document the binning page could never be written.
        if (hasDocument && Offer(PAGE_BINNING) && m_rect.left >= 0 && m_rect.top >= 0 &&
            m_rect.right >= 0 && m_rect.bottom >= 0) {
            // The default rectangle is -1 on all sides and fails the test above, leaving the
            // page's extraction alone. The cast gives null for a page of another class, and the
            // rectangle is then ignored.
            if (auto* pixel = dynamic_cast<CUserSetupPPPixel*>(Page(PAGE_BINNING)))
                pixel->SetExtractionFromRectangle(m_rect.left, m_rect.top, m_rect.right,
                                                  m_rect.bottom);
        }
    } else {
        // Rate types get neither the binning page nor the CCD mode page, whatever the document
        // state.
        if (!IsRateType(type)) {
            if (hasDocument) Offer(PAGE_BINNING);
            Offer(PAGE_CCD_MODE);
        }
        Offer(PAGE_PULSE_OUT);
        if (OffersPixelClockSetup(type)) {
            Offer(PAGE_PCLK);
            if (AppSettings().GetPartNumberFlag() == 1) Offer(PAGE_CALIBRATION);
            else DropPage(PAGE_CALIBRATION);
        }
        Offer(PAGE_LED);
        // The two pages exclude each other: a camera with an on-board cooler is not offered the
        // time-unit page.
        Offer(HasOnBoardCooler(type) ? PAGE_COOLING : PAGE_TIME_UNIT);
    }
    // Stands outside both branches, so these camera types get the page in open mode 1 as well.
    if (IsInGaAsLineType(type)) Offer(PAGE_INTEGRATION);

    ActivateFirstPage();
    return 1;
}

// The pulse-out slot comes before the time-unit slot in write order, so its page still shows the
// old unit at this point. With a window it is read again at once, if enabled; without one it is
// only marked, and reads when first shown.
int CUserSetupPSheet::AfterPageWritten(int slot) {
    if (slot != PAGE_TIME_UNIT) return 1;
    CSetupPage* pulse = Page(PAGE_PULSE_OUT);
    if (pulse != nullptr) {
        if (!pulse->HasWindow()) pulse->MarkReadOnShow();
        else if (pulse->m_enabled == 1 && pulse->ReadFromCamera() != 0) pulse->UpdateData(false);
    }
    return 1;
}

int CUserSetupPSheet::OnPageMessage(unsigned message) {
    // Drops a message that contradicts the sheet's overall state. If one page reports itself
    // unchanged while another is still modified, the message ends here with 0.
    if (message == WM_PAGE_MODIFIED && AnyPageModified() == 0) return 0;
    if (message == WM_PAGE_UNCHANGED && AnyPageModified() != 0) return 0;
    return CSetupSheet::OnPageMessage(message);
}
