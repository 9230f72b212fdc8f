/*
 * Decides which temperature pages the sheet offers, writes them in a set order and stores the
 * on-board parameters. Each slot has a default factory that makes its page. BuildPages offers six
 * slots for every camera and a seventh by camera type: the cooling range for thermistor types, the
 * TEC parameters for the others.
 */
#include "FTmpSetupPSheet.h"

#include "FPLTSetUpPPPeltierCtl.h"
#include "FTmpSetupPPDpodTolerance.h"
#include "FTmpSetupPPInfo.h"
#include "FTmpSetupPPPeltierParam.h"
#include "FTmpSetupPPPid.h"
#include "FTmpSetupPPTecVol.h"
#include "FTmpSetupPPTemp.h"
#include "FTmpSetupPPTime.h"
#include "PermissionItem.h"
#include "SetupPage.h"
#include "VornDevice.h"

CSetupSheet::PageFactory CFTmpSetupPSheet::DefaultPageFactory(int slot) {
    switch (slot) {
        case PAGE_TIME:
            return [](CVornDevice& d) -> CSetupPage* { return new CFTmpSetupPPTime(d); };
        case PAGE_PID:
            return [](CVornDevice& d) -> CSetupPage* { return new CFTmpSetupPPPid(d); };
        case PAGE_TEC_VOLTAGE:
            return [](CVornDevice& d) -> CSetupPage* { return new CFTmpSetupPPTecVol(d); };
        case PAGE_TEC_INFO:
            return [](CVornDevice& d) -> CSetupPage* { return new CFTmpSetupPPInfo(d); };
        case PAGE_TEC_CONTROLLER:
            return [](CVornDevice& d) -> CSetupPage* { return new CFPLTSetUpPPPeltierCtl(d); };
        case PAGE_TEC_PARAMETER:
            return [](CVornDevice& d) -> CSetupPage* { return new CFTmpSetupPPPeltierParam(d); };
        case PAGE_DPOT:
            return [](CVornDevice& d) -> CSetupPage* { return new CFTmpSetupPPDpodTolerance(d); };
        case PAGE_COOLING_RANGE:
            return [](CVornDevice& d) -> CSetupPage* { return new CFTmpSetupPPTemp(d); };
        default:
            return nullptr;
    }
}

int CFTmpSetupPSheet::PermissionRow(int slot) {
    // The table is indexed by slot, so its order has to follow the slot numbers. An entry of -1,
    // like a slot out of range, means that there is no permission row.
    static const int rows[PAGE_SLOT_COUNT] = {
        PERM_TEC_TIME_PAGE, PERM_PID_PAGE,     PERM_TEC_VOLTAGE_PAGE, PERM_TEC_INFO_PAGE,
        PERM_FACTORY_PAGE,  PERM_FACTORY_PAGE, PERM_FACTORY_PAGE,     -1};
    return slot >= 0 && slot < PAGE_SLOT_COUNT ? rows[slot] : -1;
}

CFTmpSetupPSheet::CFTmpSetupPSheet(CSetupDialog& dialog, CVornDevice& device)
    : CSetupSheet(dialog, device, PAGE_SLOT_COUNT) {
    for (int slot = 0; slot < PAGE_SLOT_COUNT; ++slot)
        SetPageFactory(slot, DefaultPageFactory(slot));
}

int CFTmpSetupPSheet::BuildPages() {
    RemoveAllPages();
    const int type = Device().GetCameraType();
    for (int slot :
         {PAGE_TIME, PAGE_PID, PAGE_TEC_VOLTAGE, PAGE_TEC_INFO, PAGE_TEC_CONTROLLER, PAGE_DPOT})
        Offer(slot);
    if (IsThermistorType(type)) Offer(PAGE_COOLING_RANGE);
    else Offer(PAGE_TEC_PARAMETER);
    ActivateFirstPage();
    return 1;
}

int CFTmpSetupPSheet::ApplyPages() {
    // Taking comes before the first write, so when it returns 0 nothing has been sent.
    if (TakePages() == 0) return 0;
    // PAGE_DPOT is absent because its page only reads. The first refusal ends the pass, with the
    // pages before it already written.
    for (int slot : {PAGE_TIME, PAGE_PID, PAGE_TEC_VOLTAGE, PAGE_TEC_INFO, PAGE_TEC_CONTROLLER,
                     PAGE_TEC_PARAMETER})
        if (WritePage(slot) == 0) return 0;
    // The current and voltage follow the resistors just written.
    CSetupPage* controller = Page(PAGE_TEC_CONTROLLER);
    // This has to wait for the end of the loop, since the controller page is written before the
    // parameter page that holds the resistors.
    if (controller != nullptr && controller->HasWindow()) controller->RefreshAfterWrite();
    return WritePage(PAGE_COOLING_RANGE, true);
}

void CFTmpSetupPSheet::DeletePages() {
    RemoveAllPages();
    // The parameter and potentiometer pages are exempt here: they are removed with the others but
    // not dropped.
    for (int slot = 0; slot < PAGE_SLOT_COUNT; ++slot)
        if (slot != PAGE_TEC_PARAMETER && slot != PAGE_DPOT) DropPage(slot);
}

int CFTmpSetupPSheet::SaveOnBoardParameters() {
    bool store = false;
    for (int slot : {PAGE_TEC_CONTROLLER, PAGE_TEC_PARAMETER}) {
        CSetupPage* page = Page(slot);
        if (page == nullptr || !page->HasWindow()) continue;
        page->UpdateData(true);
        // One enabled page of the two is enough, and the store call is made once for both.
        if (page->m_enabled == 1) store = true;
    }
    // Having nothing to store gives 1 and is no failure.
    return store ? Device().SaveUserParameters(1) : 1;
}
