/*
 * Drives the signal processor page on which registers 0 to 7, the gain table and the camera gain
 * and offset are edited. ReadFromCamera fills the spin edits and the table arrays, OnInitDialog
 * shows the values derived from them, OnSpinChanged keeps coupled fields in step, and
 * WriteToCamera sends the result. The spin edits hold the working register codes, while entries
 * after the first live in m_codes and m_gains. Settings shared with the other signal processor
 * page pass through m_shared, which decides what this page writes. SynchroniseRegisters works on
 * the device alone and needs no page.
 */
#include "FCamSetupPPIcDataAD9826.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <QComboBox>

#include "CameraTypeGroups.h"
#include "DialogSupport.h"
#include "FCamSetupPSheet.h"
#include "VornDevice.h"

using IcData = CFCamSetupPPIcData;

// Indexed by register number. The first five ids are also handed to CSharedSettings as registers 0
// to 4, and the code takes 2 to 4 as the red, green and blue PGAs and 5 to 7 as their offsets, so
// the order must not change.
const int CFCamSetupPPIcDataAD9826::kRegisterIds[kRegisters] = {1320, 1262, 1263, 1264,
                                                                1265, 1266, 1333, 1337};
const int CFCamSetupPPIcDataAD9826::kLabelIds[kRegisters] = {1272, 1267, 1268, 1269,
                                                             1270, 1271, 1332, 1336};
const int CFCamSetupPPIcDataAD9826::kDecimalIds[kRegisters] = {1343, 1344, 1278, 1317,
                                                               1318, 1319, 1335, 1339};
// The three-element arrays are indexed by channel, red, green, blue: register number less 2 for a
// PGA, less 5 for an offset.
const int CFCamSetupPPIcDataAD9826::kGainTextIds[3] = {1273, 1274, 1275};
const int CFCamSetupPPIcDataAD9826::kMillivoltIds[3] = {1276, 1334, 1338};
const int CFCamSetupPPIcDataAD9826::kAdcIds[3] = {1340, 1341, 1342};
const int CFCamSetupPPIcDataAD9826::kAdjustIds[3] = {1350, 1351, 1352};

namespace {

// The nearest double to 300/255: millivolts of one offset step.
constexpr double kMillivoltsPerStep = 1.1764705882352942;

bool AdjustedSensor(int sensor) { return sensor >= 26 && sensor <= 33; }

// A register's code for its bit tests: its low 16 bits (a held code may be wider).
int Low(double code) { return CFCamSetupPPIcData::LowBits(code, 16); }

// A register's code as a number for the readouts: -1, outside every readout's range, for one
// past an int.
int Fit(double code) { return code <= 2147483647.0 ? static_cast<int>(code) : -1; }

const char* const kLabels[CFCamSetupPPIcDataAD9826::kRegisters] = {
    "Configuration", "MUX Config", "Red PGA",      "Green PGA",
    "Blue PGA",      "Red Offset", "Green Offset", "Blue Offset"};

}  // namespace

// The gain runs from 1.000 at code 0 to 6.000 at code 63. Code 38 gives 6 / (1 + 125 / 63) =
// 2.010638, cut to 2.010. Another camera type or a code out of range gives 0, which ShowTable has
// to keep out of its division.
double CFCamSetupPPIcDataAD9826::Gain(int type, int c) {
    if (!IsRateType(type) || c < 0 || c > 63) return 0.0;
    return IcData::Truncated(6.0 / (1.0 + 5.0 * (63 - c) / 63.0), "%.6f", 3);
}

// For InGaAs types bit 8 is the sign and the low 8 bits the magnitude: 0x105 becomes -5. Other
// types get the raw code back, and OffsetMillivolts applies the sign for them.
int CFCamSetupPPIcDataAD9826::OffsetValue(int type, int code) {
    if (!IsInGaAsType(type)) return code;
    return (code & 0x100) != 0 ? -(code & 0xFF) : (code & 0xFF);
}

// Takes the result of OffsetValue, so the valid range depends on the type: -255 to 255 for InGaAs,
// 0 to 511 otherwise, where 256 and above are negative. Raw code 261 and InGaAs value -5 both give
// -5.882. Values out of range give 0.
double CFCamSetupPPIcDataAD9826::OffsetMillivolts(int type, int v) {
    double mv = 0.0;
    if (IsInGaAsType(type)) {
        if (v < -255 || v > 255) return 0.0;
        mv = v * kMillivoltsPerStep;
    } else {
        if (v < 0 || v > 511) return 0.0;
        mv = v <= 255 ? v * kMillivoltsPerStep : -(v & 0xFF) * kMillivoltsPerStep;
    }
    return IcData::Truncated(mv, "%.6f", 3);
}

// Bit 7 of the configuration register selects a 4000 mV range instead of 2000 mV, spread over
// 65536 steps: 300 mV is 4915.2 steps with the bit set and 9830.4 with it clear.
double CFCamSetupPPIcDataAD9826::OffsetAdc(double millivolts, int configuration) {
    const double range = (configuration & 0x80) != 0 ? 4000.0 : 2000.0;
    return millivolts / range * 65536.0;
}

// Copies the camera's current gain and offset into the registers: the gain's table code to all
// three PGAs, then the offset to all three offset registers. The first failed call ends the work,
// and registers already sent keep their new values.
void CFCamSetupPPIcDataAD9826::SynchroniseRegisters(CVornDevice& device) {
    // A disconnected device has no camera type, so nothing is sent.
    if (!IsInGaAsType(device.GetCameraType())) return;
    int sensor = -1;
    if (device.GetSensorType(&sensor, 0) == 0 || !AdjustedSensor(sensor)) return;
    int gain = 0;
    if (device.GetGain(&gain, 1) == 0) return;
    // Only gains with a table entry have a code; there is no entry 0.
    if (gain < 1 || gain > 6) return;
    std::string code;
    double codeGain = 0.0;
    if (device.GetGainCode(static_cast<unsigned int>(gain), code, &codeGain, 1) == 0) return;
    // The entry's code goes to the registers as the camera holds it, at any width.
    if (IcData::ParseCode(code) < 0) return;
    const std::string pga = IcData::CodeDigits(code);
    for (unsigned int reg = 2; reg <= 4; ++reg)
        if (device.SetSignalProcessorReg(reg, pga, 1) == 0) return;
    int offset = 0;
    if (device.GetOffset(&offset, 0) == 0) return;
    // The offset registers are sign and magnitude; an offset they cannot hold is left alone.
    if (std::abs(offset) > 255) return;
    // A negative offset gets the sign bit by adding its magnitude to 256: -5 becomes 261, sent as
    // 00100000101. OffsetValue reverses this.
    const std::string text = IcData::BinaryCode(offset < 0 ? 256 - offset : offset);
    for (unsigned int reg = 5; reg <= 7; ++reg)
        if (device.SetSignalProcessorReg(reg, text, 1) == 0) return;
    device.SetOffset(offset, 0);
}

// The type is read first because the table size and the offset's lower limit depend on it.
// Controls are created for the full kMaxEntries rows whatever the type; ShowTable blanks the
// unused ones.
CFCamSetupPPIcDataAD9826::CFCamSetupPPIcDataAD9826(CVornDevice& device)
    : CSpinEditPage(IDD, "Signal Processor"), m_device(device) {
    m_type = device.GetCameraType();
    m_entries = IsRateType(m_type) ? 6 : kMaxEntries;
    resize(DluX(485), DluY(172));
    const struct {
        int digits, maximum;
    } formats[kRegisters] = {{9, 511}, {9, 511}, {6, 63},  {6, 63},
                             {6, 63},  {9, 511}, {9, 511}, {9, 511}};
    for (int r = 0; r < kRegisters; ++r) {
        const int y = 8 + r * 16;
        AddLabel("", 8, y + 2, 56, kLabelIds[r]);
        AddSpin(kRegisterIds[r], 66, y, 64, 12, SE_TYPE_BIN,
                static_cast<unsigned char>(formats[r].digits), 0, formats[r].maximum);
        AddReadOnly(kDecimalIds[r], 134, y, 28);
        if (r >= 2 && r <= 4) AddReadOnly(kGainTextIds[r - 2], 166, y, 36);
        if (r >= 5) {
            AddReadOnly(kMillivoltIds[r - 5], 166, y, 36);
            AddReadOnly(kAdcIds[r - 5], 206, y, 40);
            AddSpin(kAdjustIds[r - 5], 250, y, 36, 12, SE_TYPE_INT, 0, -128, 127);
        }
    }
    Control<QWidget>(kDecimalIds[0])->hide();
    Control<QWidget>(kDecimalIds[1])->hide();
    const int y = 8 + kRegisters * 16;
    AddLabel("Gain", 8, y + 2, 30);
    AddSpin(IDC_GAIN, 40, y, 36, 12, SE_TYPE_INT, 0, 1, 10);
    m_gain.combo = new QComboBox(this);
    PlaceControl(m_gain.combo, IDC_GAIN_COMBO, 40, y, 36, 12);
    for (const char* t : {"1", "2", "4", "8"}) m_gain.combo->addItem(t);
    AddLabel("Offset", 84, y + 2, 30);
    AddSpin(IDC_OFFSET, 116, y, 40, 12, SE_TYPE_INT, 0,
            HasNonNegativeAd9826Offset(m_type) ? 0 : -255, 255);
    m_gain.gain = Spin(IDC_GAIN);
    m_gain.offset = Spin(IDC_OFFSET);
    for (int i = 0; i < kMaxEntries; ++i) {
        const int ey = 8 + i * 16;
        AddLabel(QString::number(i + 1), 296, ey + 2, 10);
        if (i == 0) AddSpin(IDC_ENTRY1, 308, ey, 64, 12, SE_TYPE_BIN, 11, 0, 63);
        else AddReadOnly(IcData::kCodeIds[i], 308, ey, 64);
        AddReadOnly(IcData::kDecimalIds[i], 376, ey, 26);
        AddReadOnly(IcData::kGainIds[i], 406, ey, 34);
        AddReadOnly(IcData::kRelativeIds[i], 444, ey, 34);
    }
    // Connected after the items are added, since adding the first item to an empty combo box
    // selects it and would emit this signal.
    connect(m_gain.combo, &QComboBox::currentIndexChanged, this, [this](int) {
        if (m_gain.updating) return;
        // The sheet ignores this page's choice: it takes effect with the next Apply.
        if (auto* sheet = dynamic_cast<CFCamSetupPSheet*>(Sheet())) sheet->OnGainSelect(IDD);
        SendToSheet(WM_PAGE_MODIFIED);
        NoteSharedChanges();
    });
}

int CFCamSetupPPIcDataAD9826::CurrentGain() const { return m_gain.Current(); }

CSharedSettings::Values CFCamSetupPPIcDataAD9826::SharedValues() const {
    return CSharedSettings::Read(*this, CurrentGain(), {IDC_OFFSET, kRegisterIds, IDC_ENTRY1});
}

// Shows a setting that came from the other page and refreshes what depends on it. The table is
// searched again only after entry 1 has its new value, because FillTable reads that field.
void CFCamSetupPPIcDataAD9826::ShowShared(int setting, double value) {
    if (setting == CSharedSettings::GAIN) {
        m_gain.ShowGain(static_cast<int>(value));
    } else {
        CSharedSettings::ShowIn(*this, {IDC_OFFSET, kRegisterIds, IDC_ENTRY1}, setting, value);
    }
    if (setting == CSharedSettings::TABLE) {
        FillTable();
        ShowTable();
    } else if (setting == CSharedSettings::REG0 + 1) {
        ApplyChannelEnables();
        // The incoming value becomes the one OnSpinChanged falls back to when it refuses a later
        // edit.
        m_previousMux = Spin(IDC_MUX)->GetValue();
    }
    ShowRegisters();
    // Taken last, so that NoteSharedChanges does not report the other page's value as a change
    // made here.
    m_shared.shown = SharedValues();
}

bool CFCamSetupPPIcDataAD9826::AdjustsOffsets() const {
    return IsInGaAsType(m_type) && AdjustedSensor(m_sensor);
}

// Bits 0x40, 0x20 and 0x10 of the MUX register switch the red, green and blue fields: 0x50 leaves
// red and blue editable and green disabled. Other than InGaAs types lose only the adjust fields.
void CFCamSetupPPIcDataAD9826::ApplyChannelEnables() {
    if (!IsInGaAsType(m_type)) {
        for (int id : kAdjustIds) Spin(id)->Enable(0);
        return;
    }
    const int mux = Low(Spin(IDC_MUX)->GetValue());
    const int bits[3] = {0x40, 0x20, 0x10};
    for (int ch = 0; ch < 3; ++ch) {
        const int on = (mux & bits[ch]) != 0 ? 1 : 0;
        Spin(kRegisterIds[2 + ch])->Enable(on);
        Spin(kRegisterIds[5 + ch])->Enable(on);
        Spin(kAdjustIds[ch])->Enable(on);
    }
}

// Recomputes the table from entry 1. For a rate type with entry 1 at code 0 (gain 1.000), entry 2
// aims at 2.000: code 37 gives 1.958 and code 38 gives 2.010, so 38 is chosen. Entry 1 counts with
// its low 6 bits and later entries with 10, so a later code above 63 has gain 0.
void CFCamSetupPPIcDataAD9826::FillTable() {
    const int first = IcData::SearchCode(Spin(IDC_ENTRY1)->GetValue());
    const int type = m_type;
    const std::vector<int> codes = IcData::AutoFillCodes(
        [type, first](int c) { return Gain(type, c == first ? c & 0x3F : c & 0x3FF); }, first,
        m_entries);
    m_gains[0] = Gain(type, first & 0x3F);
    for (std::size_t i = 1; i < static_cast<std::size_t>(m_entries); ++i) {
        // The cap keeps the text at 11 binary digits when a wide entry 1 code pushes the search
        // past 2047.
        m_codes[i] = IcData::BinaryCode(std::min(codes[i], 2047));
        m_gains[i] = Gain(type, codes[i] & 0x3FF);
    }
}

void CFCamSetupPPIcDataAD9826::ShowTable() {
    for (int i = 0; i < kMaxEntries; ++i) {
        const auto e = static_cast<std::size_t>(i);
        if (i >= m_entries) {
            // The template's entries beyond the table stay empty.
            SetText(IcData::kCodeIds[i], "");
            SetText(IcData::kGainIds[i], "");
            SetText(IcData::kRelativeIds[i], "");
            SetText(IcData::kDecimalIds[i], "0");
            continue;
        }
        // Entry 1's code comes from its spin edit; m_codes is used only from index 1 on.
        double code = Spin(IDC_ENTRY1)->GetValue();
        if (i > 0) {
            SetText(IcData::kCodeIds[i], QString::fromStdString(m_codes[e]) + " ");
            code = IcData::ParseCode(m_codes[e]);
        }
        SetText(IcData::kGainIds[i], IcData::TableText(m_gains[e]));
        SetText(IcData::kRelativeIds[i],
                m_gains[0] != 0.0 ? IcData::TableText(m_gains[e] / m_gains[0]) : QString("0.000 "));
        SetText(IcData::kDecimalIds[i], IcData::DecimalText(code < 0 ? 0 : code));
    }
}

void CFCamSetupPPIcDataAD9826::ShowRegisters() {
    for (int r = 0; r < kRegisters; ++r) {
        const double code = Spin(kRegisterIds[r])->GetValue();
        // An InGaAs offset register is a sign and magnitude in its low 9 bits.
        SetText(kDecimalIds[r], r >= 5 && IsInGaAsType(m_type)
                                    ? QString::number(OffsetValue(m_type, Low(code)))
                                    : IcData::DecimalText(code));
    }
    for (int ch = 0; ch < 3; ++ch) {
        SetText(
            kGainTextIds[ch],
            QString::asprintf("%.2f", Gain(m_type, Fit(Spin(kRegisterIds[2 + ch])->GetValue()))));
        const double offset = Spin(kRegisterIds[5 + ch])->GetValue();
        // InGaAs codes are cut to 16 bits and decoded, while others pass through Fit, so a code
        // past an int becomes -1 and reads 0.00 mV. With adjustment, 0x105 and an adjust of 3 give
        // -2, shown as -2.35 mV and, in the 2000 mV range, -77.07 steps.
        int v = OffsetValue(m_type, IsInGaAsType(m_type) ? Low(offset) : Fit(offset));
        if (AdjustsOffsets()) v += SpinInt(kAdjustIds[ch]);
        const double mv = OffsetMillivolts(m_type, v);
        SetText(kMillivoltIds[ch], QString::asprintf("%.2f", mv));
        SetText(kAdcIds[ch],
                QString::asprintf("%.2f", OffsetAdc(mv, Low(Spin(IDC_CONFIG)->GetValue()))));
    }
}

int CFCamSetupPPIcDataAD9826::ReadFromCamera() {
    std::vector<std::string> unread;
    const CSharedSettings::Table table{m_entries, IDC_ENTRY1, m_codes.data(), m_gains.data(),
                                       [this](unsigned int entry, double code) {
                                           // Uses the same bit widths as FillTable, so a code
                                           // gives the same gain whether read or computed.
                                           return Gain(m_type,
                                                       IcData::LowBits(code, entry == 1 ? 6 : 10));
                                       }};
    if (!m_shared.ReadFromCamera(m_device, *this, kRegisterIds, kRegisters, m_gain, table, &unread))
        return 0;
    if (HasOffsetAdjust(m_type)) {
        for (int ch = 0; ch < 3; ++ch) {
            int value = 0;
            if (m_device.GetOffsetAdjust(ch, &value, 0) == 0) return 0;
            ShowHeld(kAdjustIds[ch], value);
        }
    }
    // A failed sensor query does not fail the read: -1 lies outside the range of AdjustedSensor,
    // so the adjust values are left out of the millivolt readouts.
    if (IsInGaAsType(m_type) && m_device.GetSensorType(&m_sensor, 0) == 0) m_sensor = -1;
    ShowTable();
    CSharedSettings::TellUnread(Caption(), unread);
    return 1;
}

void CFCamSetupPPIcDataAD9826::OnInitDialog() {
    for (int r = 0; r < kRegisters; ++r) SetText(kLabelIds[r], kLabels[r]);
    m_gain.Show(m_device);
    ApplyChannelEnables();
    m_previousMux = Spin(IDC_MUX)->GetValue();
    ShowRegisters();
    ShowTable();
    CSpinEditPage::OnInitDialog();
    // Taken once the fields hold their opening values, so that only later edits differ from it.
    m_shared.shown = SharedValues();
}

void CFCamSetupPPIcDataAD9826::OnSpinChanged(int id) {
    CSpinEditPage::OnSpinChanged(id);
    switch (id) {
        case IDC_MUX:
            // One channel at least stays off: a value with all three on is taken back.
            if ((Low(Spin(IDC_MUX)->GetValue()) & 0x70) == 0x70) {
                ShowHeld(IDC_MUX, m_previousMux);
            } else {
                ApplyChannelEnables();
                m_previousMux = Spin(IDC_MUX)->GetValue();
            }
            break;
        case IDC_RED_PGA:
        case IDC_GREEN_PGA:
        case IDC_BLUE_PGA:
        case IDC_ENTRY1: {
            // The three PGAs and gain entry 1 move together.
            const int value = SpinInt(id);
            for (int other :
                 {int(IDC_RED_PGA), int(IDC_GREEN_PGA), int(IDC_BLUE_PGA), int(IDC_ENTRY1)})
                Spin(other)->SetValue(value);
            FillTable();
            ShowTable();
            ShowRegisters();
            break;
        }
        case IDC_RED_OFFSET:
        case IDC_GREEN_OFFSET:
        case IDC_BLUE_OFFSET:
        case IDC_RED_ADJUST:
        case IDC_GREEN_ADJUST:
        case IDC_BLUE_ADJUST:
            ShowRegisters();
            break;
        default:
            break;
    }
}

// Returns 1 without sending anything when the page is disabled, and 0 at the first failed write,
// with earlier writes already sent. The order depends on the type: InGaAs cameras get the table
// codes before the registers, the others get registers, gain, offset and then codes.
int CFCamSetupPPIcDataAD9826::WriteToCamera() {
    if (m_enabled == 0) return 1;
    // A setting the user changed last on the other signal processor page is that page's to
    // write.
    auto writeRegisters = [this] {
        // Registers from 5 up are not shared with the other page, so they are written without
        // asking m_shared.
        for (int r = 0; r < kRegisters; ++r)
            if ((r >= CSharedSettings::kRegisters || m_shared.Writes(CSharedSettings::REG0 + r)) &&
                m_device.SetSignalProcessorReg(static_cast<unsigned int>(r), RegisterText(r), 1) ==
                    0)
                return false;
        return true;
    };
    auto writeCodes = [this] {
        // Without a sensor list only entry 1 is sent, and nothing when the other page holds the
        // latest change to the table.
        const int entries = !m_shared.Writes(CSharedSettings::TABLE) ? 0
                            : m_device.HasSensorList() != 0          ? m_entries
                                                                     : 1;
        for (int e = 1; e <= entries; ++e) {
            const CSpinEdit* entry1 = Spin(IDC_ENTRY1);
            const std::string code = e == 1 ? m_shared.CodeText(entry1, entry1->GetValueText())
                                            : m_codes[static_cast<std::size_t>(e - 1)] + " ";
            if (m_device.SetGainCode(static_cast<unsigned int>(e), code, 1) == 0) return false;
        }
        return true;
    };
    if (!IsInGaAsType(m_type)) {
        if (!writeRegisters()) return 0;
        if (m_shared.Writes(CSharedSettings::GAIN) && m_device.SetGain(CurrentGain(), 1) == 0)
            return 0;
        // Combo mode has no offset control, so no offset is sent in it.
        if (m_gain.comboMode == 0 && m_shared.Writes(CSharedSettings::OFFSET) &&
            m_device.SetOffset(SpinInt(IDC_OFFSET), 1) == 0)
            return 0;
        if (!writeCodes()) return 0;
    } else {
        if (!writeCodes()) return 0;
        if (!writeRegisters()) return 0;
        if (HasOffsetAdjust(m_type))
            for (int ch = 0; ch < 3; ++ch)
                if (m_device.SetOffsetAdjust(ch, SpinInt(kAdjustIds[ch]), 1) == 0) return 0;
    }
    ShowTable();
    return 1;
}

// While the field still shows the value read, the camera's own text goes back unchanged; after an
// edit the field's binary text is used.
std::string CFCamSetupPPIcDataAD9826::RegisterText(int reg) const {
    const CSpinEdit* spin = Spin(kRegisterIds[reg]);
    return m_shared.CodeText(spin, spin->GetValueText());
}
