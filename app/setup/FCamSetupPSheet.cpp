/*
 * Puts together the camera setup sheet for the connected camera and ties together the pages that
 * show the same camera value. The constructor registers one page factory per slot. BuildPages then
 * clears the old pages, offers those that fit the camera type and sensor in slot order, links them
 * and activates the first. The links are callbacks that hold guarded page pointers, so a callback
 * that outlives its page does nothing. The overrides at the end react to pages being created,
 * deleted and written.
 */
#include "FCamSetupPSheet.h"

#include <array>
#include <memory>

#include <QPointer>

#include "CameraTypeGroups.h"
#include "FCamSetupPPClkDelay.h"
#include "FCamSetupPPClock.h"
#include "FCamSetupPPDacSetting.h"
#include "FCamSetupPPDacVol.h"
#include "FCamSetupPPIcData.h"
#include "FCamSetupPPIcDataAD9826.h"
#include "FCamSetupPPPulse.h"
#include "FCamSetupPPTGWidth.h"
#include "FCamSetupPPTemp.h"
#include "PermissionItem.h"
#include "SetupPage.h"
#include "VornDevice.h"

CSetupSheet::PageFactory CFCamSetupPSheet::DefaultPageFactory(int slot) {
    switch (slot) {
        case PAGE_IC_DATA:
            return [](CVornDevice& d) -> CSetupPage* { return new CFCamSetupPPIcData(d); };
        case PAGE_AD9826:
            return [](CVornDevice& d) -> CSetupPage* { return new CFCamSetupPPIcDataAD9826(d); };
        case PAGE_PULSE:
            return [](CVornDevice& d) -> CSetupPage* { return new CFCamSetupPPPulse(d); };
        case PAGE_CLK_DELAY:
            return [](CVornDevice& d) -> CSetupPage* { return new CFCamSetupPPClkDelay(d); };
        case PAGE_DAC_SETTING:
            return [](CVornDevice& d) -> CSetupPage* { return new CFCamSetupPPDacSetting(d); };
        case PAGE_CLOCK:
            return [](CVornDevice& d) -> CSetupPage* { return new CFCamSetupPPClock(d); };
        case PAGE_DAC_VOL:
            return [](CVornDevice& d) -> CSetupPage* { return new CFCamSetupPPDacVol(d); };
        case PAGE_TEMP:
            return [](CVornDevice& d) -> CSetupPage* { return new CFCamSetupPPTemp(d); };
        case PAGE_TG_WIDTH:
            // The camera type is read when the page is made, not when the factory is registered.
            return [](CVornDevice& d) -> CSetupPage* {
                return new CFCamSetupPPTGWidth(d, d.GetCameraType());
            };
        default:
            return nullptr;
    }
}

// The table is indexed by slot, so its entries must stay in the order of enum Slot: slot 7,
// PAGE_TEMP, gives PERM_CLK_FREQ_PAGE. A new slot needs its entry at the same position. A slot out
// of range gives -1, like the pages without a row.
int CFCamSetupPSheet::PermissionRow(int slot) {
    static const int rows[PAGE_SLOT_COUNT] = {
        PERM_FACTORY_PAGE, PERM_FACTORY_PAGE,        PERM_PULSE_TIMING_PAGE, -1, -1,
        PERM_CLOCK_PAGE,   PERM_OFFSET_VOLTAGE_PAGE, PERM_CLK_FREQ_PAGE,     -1};
    return slot >= 0 && slot < PAGE_SLOT_COUNT ? rows[slot] : -1;
}

CFCamSetupPSheet::CFCamSetupPSheet(CSetupDialog& dialog, CVornDevice& device)
    : CSetupSheet(dialog, device, PAGE_SLOT_COUNT) {
    for (int slot = 0; slot < PAGE_SLOT_COUNT; ++slot)
        SetPageFactory(slot, DefaultPageFactory(slot));
}

int CFCamSetupPSheet::BuildPages() {
    RemoveAllPages();
    const int type = Device().GetCameraType();
    int sensor = -1;
    // Types whose pages do not depend on the sensor skip this read and pass -1 to the group tests
    // below.
    if (DependsOnSensor(type)) Device().GetSensorType(&sensor, 1);
    const bool lineGroup = IsTimingGeneratorLine(type, sensor);
    const bool sensor3435 = IsSensor34or35(type, sensor);

    if (OffersSignalProcessorPage(type)) Offer(PAGE_IC_DATA);
    if (IsInGaAsType(type) || lineGroup || sensor3435) Offer(PAGE_AD9826);
    bool pulseAdded = false;
    if (!lineGroup) {
        pulseAdded = Offer(PAGE_PULSE);
        // These two types take the clock delays instead, whatever the read gave.
        if (HasClockDelayTiming(type)) {
            DropPage(PAGE_PULSE);
            pulseAdded = false;
        }
    }
    // The clock delay page stands in for the pulse page in two cases: a line group camera, which
    // was never offered the pulse page, and a clock delay type, whose pulse page was just dropped.
    // For other types a pulse page that could not be added leaves both out.
    if (!pulseAdded && (lineGroup || HasClockDelayTiming(type))) Offer(PAGE_CLK_DELAY);
    if (IsInGaAsType(type)) Offer(PAGE_DAC_SETTING);
    Offer(PAGE_CLOCK);
    Offer(PAGE_DAC_VOL);
    Offer(PAGE_TEMP);
    if (IsK21372Type(type)) Offer(PAGE_TG_WIDTH);
    // Linking has to follow the last Offer and DropPage, because it looks the pages up by slot and
    // skips a pair when one of the two is absent.
    LinkSharedOutputs();

    ActivateFirstPage();
    return 1;
}

void CFCamSetupPSheet::LinkSharedOutputs() {
    // Both clock pages write the vertical clock count (VCF): a count the user sets on one is
    // shown on the other, so both show the count the camera will keep.
    auto* clock = dynamic_cast<CFCamSetupPPClock*>(Page(PAGE_CLOCK));
    auto* temp = dynamic_cast<CFCamSetupPPTemp*>(Page(PAGE_TEMP));
    if (clock != nullptr && temp != nullptr) {
        // QPointer becomes null when its page is deleted. Pages can go one at a time, so each hook
        // tests both pointers before it uses them.
        QPointer<CFCamSetupPPClock> c(clock);
        QPointer<CFCamSetupPPTemp> t(temp);
        clock->SetSpinChangedHook([c, t](int id) {
            if (id == CFCamSetupPPClock::IDC_DIVIDE && c != nullptr && t != nullptr)
                t->ShowVerticalCount(c->SpinInt(CFCamSetupPPClock::IDC_DIVIDE));
        });
        temp->SetSpinChangedHook([c, t](int id) {
            if (id == CFCamSetupPPTemp::IDC_VCF && c != nullptr && t != nullptr)
                c->ShowVerticalCount(t->SpinInt(CFCamSetupPPTemp::IDC_VCF));
        });
    }
    // This comes before the DAC pages are looked up, since the return below would otherwise skip
    // it on cameras without the "Bias && Offset" page.
    LinkSignalProcessors();
    auto* setting = dynamic_cast<CFCamSetupPPDacSetting*>(Page(PAGE_DAC_SETTING));
    auto* volts = dynamic_cast<CFCamSetupPPDacVol*>(Page(PAGE_DAC_VOL));
    if (setting == nullptr || volts == nullptr) return;
    // The outputs of "Bias && Offset" are its own: "Offset Voltage" shows their voltage as the
    // codes stand and leaves them to that page's write, so the camera keeps the code typed.
    QPointer<CFCamSetupPPDacSetting> from(setting);
    QPointer<CFCamSetupPPDacVol> to(volts);
    // Once the "Bias && Offset" page is gone the callback answers false, so no voltage is taken
    // from a deleted page.
    volts->ShareOutputs([from](unsigned int dac, unsigned int channel, double* v) {
        return from != nullptr && from->OutputVolts(dac, channel, v);
    });
    setting->SetCodesChanged([to] {
        if (to != nullptr) to->ShowDac();
    });
}

// Both pages write the same settings, so the one the user changed last has to win. All four
// callbacks share one array of marks, which starts at 0. If the user changes a setting on the
// AD9826 page, its mark becomes 2: the CCD page's writes then answers false and the AD9826 page's
// answers true. With the mark at 0 both answer true.
void CFCamSetupPSheet::LinkSignalProcessors() {
    auto* ic = dynamic_cast<CFCamSetupPPIcData*>(Page(PAGE_IC_DATA));
    auto* ad = dynamic_cast<CFCamSetupPPIcDataAD9826*>(Page(PAGE_AD9826));
    if (ic == nullptr || ad == nullptr) return;
    // The page the user changed each setting on last: 0 neither, 1 the CCD signal processor
    // page, 2 the AD9826 page.
    auto last = std::make_shared<std::array<int, CSharedSettings::COUNT>>();
    QPointer<CFCamSetupPPIcData> i(ic);
    QPointer<CFCamSetupPPIcDataAD9826> a(ad);
    // The mark is set before the other page shows the value. ShowShared must not report that as a
    // change of its own, or the other page would take the setting over and call back here.
    ic->m_shared.changed = [last, a](int setting, double value) {
        (*last)[static_cast<std::size_t>(setting)] = 1;
        if (a != nullptr) a->ShowShared(setting, value);
    };
    ad->m_shared.changed = [last, i](int setting, double value) {
        (*last)[static_cast<std::size_t>(setting)] = 2;
        if (i != nullptr) i->ShowShared(setting, value);
    };
    ic->m_shared.writes = [last](int setting) {
        return (*last)[static_cast<std::size_t>(setting)] != 2;
    };
    ad->m_shared.writes = [last](int setting) {
        return (*last)[static_cast<std::size_t>(setting)] != 1;
    };
    // The spin's id is ignored: after each spin change the page itself works out which shared
    // settings differ and reports them through m_shared.changed.
    ic->SetSpinChangedHook([i](int) {
        if (i != nullptr) i->NoteSharedChanges();
    });
    ad->SetSpinChangedHook([a](int) {
        if (a != nullptr) a->NoteSharedChanges();
    });
}

// A notice from another template is ignored, as is one that arrives when the slot holds no such
// page. The result is 0 in each case.
int CFCamSetupPSheet::OnGainSelect(int templateId) {
    if (templateId != CFCamSetupPPIcData::IDD) return 0;
    if (auto* page = dynamic_cast<CFCamSetupPPIcData*>(Page(PAGE_IC_DATA)))
        page->LoadSelectedGainEntry();
    return 0;
}

void CFCamSetupPSheet::OnPageCreated(int slot) {
    if (slot == PAGE_AD9826) CFCamSetupPPIcDataAD9826::SynchroniseRegisters(Device());
}

void CFCamSetupPSheet::OnPageDeleting(int slot) {
    if (slot == PAGE_AD9826) CFCamSetupPPIcDataAD9826::SynchroniseRegisters(Device());
}

void CFCamSetupPSheet::OnClose() {
    // The synchronisation is static and needs only the device. The page is looked up just to learn
    // whether this camera was offered it.
    if (Page(PAGE_AD9826) != nullptr) CFCamSetupPPIcDataAD9826::SynchroniseRegisters(Device());
}

// Returns 1 to let the write pass go on and 0 to stop it. Slots other than PAGE_TEMP have nothing
// to refresh here.
int CFCamSetupPSheet::AfterPageWritten(int slot) {
    if (slot != PAGE_TEMP) return 1;
    CSetupPage* page = Page(PAGE_TEMP);
    if (page == nullptr) return 1;
    // The page's display after the write; a display that cannot be computed stops the pass.
    if (page->RefreshAfterWrite() == 0) return 0;
    return 1;
}

int CFCamSetupPSheet::DisabledPageCursor(int slot) const { return slot == PAGE_TG_WIDTH ? 0 : 185; }
