/*
 * Shows ten pulse timing values and carries them between the camera and the spin edits. One index,
 * 0 to 9, ties a value together across the spin edits, labels, names and the read record.
 * ReadFromCamera settles the command type and, for cameras read item by item, which items
 * answered. OnInitDialog picks ranges and disabled fields from that state and WriteToCamera picks
 * its commands from it, so both rely on an earlier read.
 */
#include "FCamSetupPPPulse.h"

#include "DialogSupport.h"
#include "VornDevice.h"

const int CFCamSetupPPPulse::kSpinIds[10] = {1264, 1254, 1255, 1256, 1257,
                                             1259, 1260, 1261, 1262, 1263};
const int CFCamSetupPPPulse::kLabelIds[10] = {1460, 1461, 1462, 1464, 1466,
                                              1468, 1463, 1465, 1467, 1469};

namespace {

// The items read one by one after the reset width: signal, item, record index, support bit.
struct SampleItem {
    const char* signal;
    const char* item;
    int index;
    int bit;
};
// The index is the place in the ten-value record, the bit the place in m_support. Bit 0 belongs to
// the reset width, which is read separately, so the bits here start at 1.
const SampleItem kSampleItems[8] = {
    {"FTH", "D", 2, 1}, {"DT", "D", 3, 3}, {"ADC", "D", 4, 5}, {"CLP", "D", 5, 7},
    {"FTH", "W", 6, 2}, {"DT", "W", 7, 4}, {"ADC", "W", 8, 6}, {"CLP", "W", 9, 8},
};
// The single-reply sample command's values by record index.
const int kSampleOrder[6] = {2, 6, 3, 7, 4, 8};

const char* const kNames[10] = {"Reset gate pulse delay time",       "Reset gate pulse width",
                                "Field-through sample signal delay", "Data sample signal delay",
                                "A/D conversion signal delay",       "Clamp signal delay",
                                "Field-through sample signal width", "Data sample signal width",
                                "A/D conversion signal width",       "Clamp signal width"};

}  // namespace

CFCamSetupPPPulse::CFCamSetupPPPulse(CVornDevice& device)
    : CSpinEditPage(IDD, "Pulse timing"), m_device(device) {
    resize(DluX(245), DluY(190));
    AddLabel("Port", 8, 8, 30);
    AddSpin(IDC_PORT, 40, 6, 30, 12, SE_TYPE_INT, 0, 1, 1);
    AddLabel("1 ", 40, 8, 20, IDC_PORT_TEXT);
    for (int i = 0; i < 10; ++i) {
        const int y = 26 + i * 16;
        AddLabel(kNames[i], 8, y + 2, 130);
        AddSpin(kSpinIds[i], 140, y, 44, 12, SE_TYPE_UINT, 0, 0, 255);
        AddLabel("(0 - 255)", 188, y + 2, 50, kLabelIds[i]);
    }
}

void CFCamSetupPPPulse::Narrow(int index, int maximum) {
    // A value the camera holds past the narrowed range stays shown, and is written back.
    SetRangeHolding(Spin(kSpinIds[index]), 0, maximum);
}

void CFCamSetupPPPulse::OnInitDialog() {
    // One port only: its selector gives way to the fixed text.
    Control<QWidget>(IDC_PORT)->hide();
    auto disable = [this](int index) { Spin(kSpinIds[index])->Enable(0); };
    if (SingleReply()) {
        const int type = m_device.GetCameraType();
        if (IsInGaAsLineType(type)) {
            for (int i : {2, 3, 4, 6, 7}) Narrow(i, 2);
            Narrow(8, 0);
            for (int i : {0, 1, 5, 9}) SetText(kLabelIds[i], "None");
            for (int i : {2, 3, 4, 6, 7}) SetText(kLabelIds[i], "0 - 2");
            SetText(kLabelIds[8], "0 - 0");
            // Fields 2 and 6 show a range but stay fixed; with 0, 1, 5 and 9 disabled as well, 3,
            // 4, 7 and 8 are left to the user.
            for (int i : {0, 1, 5, 9, 2, 6}) disable(i);
        } else if (DependsOnSensor(type)) {
            Narrow(0, 0);
            // Narrow keeps a held value past the new range, so the zero is set explicitly.
            // WriteToCamera sends fields 0 and 8 even though they are disabled.
            Spin(kSpinIds[0])->SetValue(0);
            disable(0);
            for (int i : {1, 2, 3, 4, 6, 7}) Narrow(i, 11);
            Narrow(8, 0);
            Spin(kSpinIds[8])->SetValue(0);
            disable(8);
            Spin(kSpinIds[5])->SetValue(0);
            Spin(kSpinIds[9])->SetValue(0);
            SetText(kLabelIds[0], "( 0 -  0 )");
            for (int i : {1, 2, 3, 4, 6, 7}) SetText(kLabelIds[i], "( 0 - 11 )");
            SetText(kLabelIds[8], "( 0 -  0 )");
            SetText(kLabelIds[5], "(  None  )");
            SetText(kLabelIds[9], "(  None  )");
            disable(5);
            disable(9);
        } else {
            for (int i : {0, 1, 2, 3, 4, 6, 7, 8}) {
                Narrow(i, 47);
                SetText(kLabelIds[i], "0 - 47");
            }
            SetText(kLabelIds[5], "None");
            SetText(kLabelIds[9], "None");
            disable(5);
            disable(9);
        }
    } else {
        // The item-by-item read has no query for the reset delay and the write sends none, so the
        // field is only a placeholder showing 0.
        disable(0);
        if ((m_support & 1u) == 0) disable(1);
        for (const SampleItem& s : kSampleItems)
            if ((m_support & (1u << s.bit)) == 0) disable(s.index);
    }
    CSpinEditPage::OnInitDialog();
}

void CFCamSetupPPPulse::OnSpinChanged(int id) {
    if (id != IDC_PORT) CSpinEditPage::OnSpinChanged(id);
}

// Returns 0 before a field changes when a single-reply query fails or, item by item, when nothing
// answers; there one answered item is enough.
int CFCamSetupPPPulse::ReadFromCamera() {
    std::string t[6];
    if (m_device.GetComposition(t[0], t[1], t[2], t[3], t[4], t[5], 0) == 0) return 0;
    if (m_device.GetCmdType(&m_cmdType) == 0) return 0;
    // Starts at zero for the values nothing is read into: the clamp pair, 5 and 9, with single
    // replies, and the reset delay otherwise.
    std::array<int, 10> record{};
    if (SingleReply()) {
        if (m_device.GetResetPulseTimings(&record[0], &record[1], 0) == 0) return 0;
        int v[6] = {};
        if (m_device.GetSamplePulseTimings(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], 0) == 0)
            return 0;
        // The reply pairs delay and width per signal, while the record keeps delays at 2 to 5 and
        // widths at 6 to 9: v[1] goes to record[6].
        for (int i = 0; i < 6; ++i) record[static_cast<std::size_t>(kSampleOrder[i])] = v[i];
    } else {
        // Set afresh on each read, so an item that failed before is tried again. A failed clamp
        // width, bit 8, turns 0xFFFF into 0xFEFF.
        m_support = 0xFFFF;
        bool any = false;
        if (m_device.GetResetPulseTiming(1, "W", &record[1], 0) != 0) any = true;
        else m_support &= ~1u;
        for (const SampleItem& s : kSampleItems) {
            if (m_device.GetSamplePulseTiming(1, s.signal, s.item,
                                              &record[static_cast<std::size_t>(s.index)], 0) != 0)
                any = true;
            else m_support &= ~(1u << s.bit);
        }
        if (!any) return 0;
    }
    for (int i = 0; i < 10; ++i) ShowHeld(kSpinIds[i], record[static_cast<std::size_t>(i)]);
    return 1;
}

// A disabled page sends nothing and counts as success. A refusal stops the sequence with 0, and
// values already accepted are not taken back.
int CFCamSetupPPPulse::WriteToCamera() {
    if (m_enabled == 0) return 1;
    auto value = [this](int index) { return SpinInt(kSpinIds[index]); };
    if (SingleReply()) {
        if (m_device.SetResetPulseTimings(value(0), value(1), 1) == 0) return 0;
        // The arguments must keep the order of kSampleOrder, delay then width per signal. The
        // clamp values have no place in this command.
        return m_device.SetSamplePulseTimings(value(2), value(6), value(3), value(7), value(4),
                                              value(8), 1);
    }
    // Items the camera never answered are not sent.
    if ((m_support & 1u) != 0 && m_device.SetResetPulseTiming(1, "W", value(1), 1) == 0) return 0;
    for (const SampleItem& s : kSampleItems) {
        if ((m_support & (1u << s.bit)) == 0) continue;
        if (m_device.SetSamplePulseTiming(1, s.signal, s.item, value(s.index), 1) == 0) return 0;
    }
    return 1;
}
