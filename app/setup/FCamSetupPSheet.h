// CFCamSetupPSheet: the sheet of "Factory Setup 2", the register-level setup of the camera's
// analog front end and timing generator. Its nine page slots are offered by camera type (and,
// for type 0x20007, by its sensor), enabled by the permission table with the measurement state
// at opening, and written in slot order.
#pragma once

#include "SetupSheet.h"

class CFCamSetupPSheet : public CSetupSheet {
public:
    // The page slots, in candidate and write order.
    enum Slot : int {
        PAGE_IC_DATA,      // 131 "CCD Signal Processor"
        PAGE_AD9826,       // 273 "Signal Processor"
        PAGE_PULSE,        // 203 "Pulse timing"
        PAGE_CLK_DELAY,    // 231 "Pulse timing" (clock delays)
        PAGE_DAC_SETTING,  // 236 "Bias && Offset"
        PAGE_CLOCK,        // 132 "CLK Frequency" (clock synthesizer)
        PAGE_DAC_VOL,      // 127 "Offset Voltage"
        PAGE_TEMP,         // 224 "CLK Frequency" (clock frequencies)
        PAGE_TG_WIDTH,     // 240 "TG Pulse Width"
        PAGE_SLOT_COUNT
    };
    // The page class of a slot (null for slots whose page is not available).
    static PageFactory DefaultPageFactory(int slot);
    // The permission row of a slot; -1 for the pages that are always enabled.
    static int PermissionRow(int slot);

    CFCamSetupPSheet(CSetupDialog& dialog, CVornDevice& device);

    int BuildPages() override;
    // WM_GAIN_SELECT: a gain chosen on the "CCD Signal Processor" page (template 131) has that
    // entry's code loaded into its VGA gain register; other pages are ignored.
    int OnGainSelect(int templateId);
    // The dialog closes: the AD9826 page's registers are synchronised as for its deletion.
    void OnClose();

protected:
    // The AD9826 page's register synchronisation runs when its object is made and deleted.
    void OnPageCreated(int slot) override;
    void OnPageDeleting(int slot) override;
    // The clock-frequency page shows the frequencies of what it wrote.
    int AfterPageWritten(int slot) override;
    // Cursor 185 over a disabled page, except "TG Pulse Width".
    int DisabledPageCursor(int slot) const override;

private:
    bool Offer(int slot) { return CSetupSheet::Offer(slot, PermissionRow(slot)); }
    // Pages that show the same outputs of the camera show one value.
    void LinkSharedOutputs();
    // The two signal processor pages write the same gain, offset, registers and gain table.
    void LinkSignalProcessors();
};
