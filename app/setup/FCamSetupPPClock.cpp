/*
 * Edits the words of a clock synthesizer and a vertical divider, and shows the two frequencies
 * that follow from them. A read first settles which divider row applies, then fills the fields;
 * from then on each spin change recalculates both frequencies from the fields. The calculation
 * itself is static and needs neither the page nor the camera.
 */
#include "FCamSetupPPClock.h"

#include "DialogSupport.h"
#include "VornDevice.h"

namespace {

// The synthesizer's output divider by S, in two rows.
const int kDivider[2][8] = {{6, 2, 8, 4, 5, 7, 1, 3}, {10, 2, 8, 4, 5, 7, 9, 6}};

}  // namespace

CFCamSetupPPClock::CFCamSetupPPClock(CVornDevice& device)
    : CSpinEditPage(IDD, "CLK Frequency"), m_device(device) {
    resize(DluX(273), DluY(124));
    const struct {
        int id;
        const char* name;
        int minimum, maximum;
        const char* range;
    } words[] = {{IDC_V, "V", 4, 511, "(4-511)"}, {IDC_R, "R", 1, 127, "(1-127)"},
                 {IDC_S, "S", 0, 7, "(0-7)"},     {IDC_DIVIDE, "Clock Divide", 1, 1000, "(1-1000)"},
                 {IDC_F, "F", 0, 3, "(0-3)"},     {IDC_TTL, "TTL", 0, 1, "(0-1)"},
                 {IDC_C, "C", 1, 3, "(1-3)"}};
    int y = 8;
    for (const auto& w : words) {
        AddLabel(w.name, 8, y + 2, 50);
        AddSpin(w.id, 60, y, 44, 12, SE_TYPE_INT, 0, w.minimum, w.maximum);
        AddLabel(w.range, 108, y + 2, 40);
        y += 16;
    }
    AddKilohertzReadout("FPH", IDC_FPH, 160, 8);
    AddKilohertzReadout("FPV", IDC_FPV, 160, 26);
}

void CFCamSetupPPClock::Frequencies(int v, int r, int s, int row, int divide, double& fph,
                                    double& fpv) {
    // An S outside 0 to 7 uses the first column, and a row other than 0 counts as row 1, so the
    // table is not indexed out of bounds.
    const int divider = kDivider[row != 0 ? 1 : 0][s >= 0 && s < 8 ? s : 0];
    // With V 4, R 1, S 1, row 0 and divide 1000 the divider is 2: 12 * 16000000 / (3 * 2) * 0.125
    // gives 4000000 Hz, and FPV is that over 2000, or 2000 Hz. A divide of 0 gives 0 for FPV.
    fph = (v + 8) * 16000000.0 / ((r + 2) * static_cast<double>(divider)) * 0.125;
    fpv = divide != 0 ? fph / (2.0 * divide) : 0.0;
}

void CFCamSetupPPClock::ShowFrequencies() {
    double fph = 0.0, fpv = 0.0;
    Frequencies(SpinInt(IDC_V), SpinInt(IDC_R), SpinInt(IDC_S), m_dividerRow, SpinInt(IDC_DIVIDE),
                fph, fpv);
    // Shown in kHz, as the labels say.
    SetText(IDC_FPH, QString::asprintf("%.3lf", fph * 0.001));
    SetText(IDC_FPV, QString::asprintf("%.3lf", fpv * 0.001));
}

void CFCamSetupPPClock::OnInitDialog() {
    ShowFrequencies();
    CSpinEditPage::OnInitDialog();
}

void CFCamSetupPPClock::ShowVerticalCount(int count) {
    ShowHeld(IDC_DIVIDE, count);
    ShowFrequencies();
}

void CFCamSetupPPClock::OnSpinChanged(int id) {
    CSpinEditPage::OnSpinChanged(id);
    ShowFrequencies();
}

int CFCamSetupPPClock::ReadFromCamera() {
    std::string t[6];
    // A failed composition query selects row 0, the same as "HS", and does not fail the read.
    m_dividerRow =
        m_device.GetComposition(t[0], t[1], t[2], t[3], t[4], t[5], 0) != 0 && t[2] != "HS" ? 1 : 0;
    // The reply's positions are F, TTL, C, S, R, V.
    int f = 0, ttl = 0, c = 0, s = 0, r = 0, v = 0;
    if (m_device.GetClockSynthesizer(&f, &ttl, &c, &s, &r, &v, 0) == 0) return 0;
    int divide = 0;
    // Both queries must succeed before the first field is filled, so a failed read leaves the old
    // words on show.
    if (m_device.GetVerticalClockFrequency(&divide, 0) == 0) return 0;
    ShowHeld(IDC_F, f);
    ShowHeld(IDC_TTL, ttl);
    ShowHeld(IDC_C, c);
    ShowHeld(IDC_S, s);
    ShowHeld(IDC_R, r);
    ShowHeld(IDC_V, v);
    ShowHeld(IDC_DIVIDE, divide);
    ShowFrequencies();
    return 1;
}

int CFCamSetupPPClock::WriteToCamera() {
    if (m_enabled == 0) return 1;
    auto v = [this](int id) { return SpinInt(id); };
    // The synthesizer goes first; if it is refused, the divider is not sent.
    if (m_device.SetClockSynthesizer(v(IDC_F), v(IDC_TTL), v(IDC_C), v(IDC_S), v(IDC_R), v(IDC_V),
                                     1) == 0)
        return 0;
    return m_device.SetVerticalClockFrequency(v(IDC_DIVIDE), 1);
}
