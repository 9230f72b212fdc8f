/*
 * Gives the sheet a factory for its one page and, on each build, removes the old pages, offers
 * that page under its permission and activates it.
 */
#include "FStdSetupPSheet.h"

#include "FStdSetupPPInfo.h"
#include "PermissionItem.h"
#include "SetupPage.h"

CFStdSetupPSheet::CFStdSetupPSheet(CSetupDialog& dialog, CVornDevice& device)
    : CSetupSheet(dialog, device, PAGE_SLOT_COUNT) {
    SetPageFactory(PAGE_INFO,
                   [](CVornDevice& d) -> CSetupPage* { return new CFStdSetupPPInfo(d); });
}

int CFStdSetupPSheet::BuildPages() {
    RemoveAllPages();
    Offer(PAGE_INFO, PERM_CAMERA_INFO_PAGE);
    ActivateFirstPage();
    return 1;
}
