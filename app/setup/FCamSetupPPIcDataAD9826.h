// CFCamSetupPPIcDataAD9826: "Signal Processor" (template 273), the eight registers of the AD9826
// three-channel front end ("SPC" 0 to 7: configuration, multiplexer, red, green and blue PGA,
// red, green and blue offset) with the PGA gains in V/V and the offsets in mV and ADC counts,
// the camera gain and offset ("GAN", "OFS"), the gain table of PGA codes ("BCG") and, on type
// 0x20009, the three offset-adjust values ("OAS").
//
// On types 0x20006, 0x20009 and 0x20010 with a sensor 26 to 33 the camera's front-end registers
// follow its gain and offset: the sheet synchronises them whenever it creates or deletes this
// page (SynchroniseRegisters).
#pragma once

#include <array>
#include <string>

#include "FCamSetupPPIcData.h"

class CVornDevice;

class CFCamSetupPPIcDataAD9826 : public CSpinEditPage {
public:
    enum : int {
        IDD = 273,
        IDC_GAIN_COMBO = 1412,
        IDC_GAIN = 1409,
        IDC_OFFSET = 1410,
        IDC_ENTRY1 = 1451,
        IDC_CONFIG = 1320,
        IDC_MUX = 1262,
        IDC_RED_PGA = 1263,
        IDC_GREEN_PGA = 1264,
        IDC_BLUE_PGA = 1265,
        IDC_RED_OFFSET = 1266,
        IDC_GREEN_OFFSET = 1333,
        IDC_BLUE_OFFSET = 1337,
        IDC_RED_ADJUST = 1350,
        IDC_GREEN_ADJUST = 1351,
        IDC_BLUE_ADJUST = 1352,
    };
    static constexpr int kRegisters = 8;
    static constexpr int kMaxEntries = 10;
    // Per register: spin edit, label, decimal text.
    static const int kRegisterIds[kRegisters];
    static const int kLabelIds[kRegisters];
    static const int kDecimalIds[kRegisters];
    // V/V texts of the PGA registers 2 to 4; mV and ADC texts of the offset registers 5 to 7.
    static const int kGainTextIds[3];
    static const int kMillivoltIds[3];
    static const int kAdcIds[3];
    static const int kAdjustIds[3];

    explicit CFCamSetupPPIcDataAD9826(CVornDevice& device);

    int ReadFromCamera() override;
    int WriteToCamera() override;

    // The PGA gain of a code in V/V, truncated to three decimals; 0 outside 0..63 or for a type
    // without this front end.
    static double Gain(int type, int code);
    // The decimal value of an offset register.
    static int OffsetValue(int type, int code);
    // The offset in mV (truncated to three decimals) of an offset value v (the adjust added);
    // 0 outside the type's range.
    static double OffsetMillivolts(int type, int v);
    // The offset in ADC counts of mV with the configuration register.
    static double OffsetAdc(double millivolts, int configuration);
    // The register synchronisation: gain g, then entry g's code into the PGA registers, then the
    // camera offset into the offset registers and back to the camera. Each step only after the
    // previous one succeeded; nothing for other types or sensors.
    static void SynchroniseRegisters(CVornDevice& device);

    int EntryCount() const { return m_entries; }
    int CurrentGain() const;
    // The shared settings as the page shows them; one set on the other page shown here.
    CSharedSettings::Values SharedValues() const;
    void ShowShared(int setting, double value);
    // Tells the sheet of the shared settings the user changed on this page.
    void NoteSharedChanges() { m_shared.Note(SharedValues()); }

    CSharedSettings m_shared;

    CGainControls m_gain;
    int m_sensor = -1;
    std::array<std::string, kMaxEntries> m_codes;  // entries' binary codes (entries 2 and on)
    std::array<double, kMaxEntries> m_gains{};

protected:
    void OnInitDialog() override;
    void OnSpinChanged(int id) override;

private:
    bool AdjustsOffsets() const;
    void ApplyChannelEnables();
    void FillTable();
    void ShowTable();
    void ShowRegisters();
    // The text a write sends of a register: the camera's own while the field shows it.
    std::string RegisterText(int reg) const;

    CVornDevice& m_device;
    int m_type = 0;
    int m_entries = kMaxEntries;
    double m_previousMux = 0;  // the MUX value before the last change (a held one as held)
};
