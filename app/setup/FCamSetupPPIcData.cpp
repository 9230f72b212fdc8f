/*
 * Edits the registers of a CCD signal processor, the camera gain and offset, and a table of codes
 * for the gains 1 to 10. A read fills the fields and the table. After that only entry 1 can be
 * edited: a change to it searches new codes for the other nine and loads the current gain's entry
 * into the VGA register. Codes travel as text of binary digits and are calculated with as doubles,
 * since they may be wider than an int. CSharedSettings and CGainControls keep this page in step
 * with another page that shows the same settings.
 */
#include "FCamSetupPPIcData.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <limits>

#include <QComboBox>
#include <QLabel>

#include "DialogSupport.h"
#include "FCamSetupPSheet.h"
#include "MessageService.h"
#include "VornDevice.h"

const int CFCamSetupPPIcData::kCodeIds[kEntries] = {1451, 1279, 1280, 1281, 1282,
                                                    1288, 1293, 1297, 1299, 1301};
const int CFCamSetupPPIcData::kDecimalIds[kEntries] = {1322, 1323, 1324, 1325, 1326,
                                                       1327, 1328, 1329, 1330, 1331};
const int CFCamSetupPPIcData::kGainIds[kEntries] = {1290, 1291, 1292, 1295, 1296,
                                                    1303, 1304, 1305, 1306, 1307};
const int CFCamSetupPPIcData::kRelativeIds[kEntries] = {1283, 1284, 1285, 1286, 1287,
                                                        1289, 1294, 1298, 1300, 1302};

double CFCamSetupPPIcData::Truncated(double value, const char* format, std::size_t cut) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    std::string text(buf);
    text.resize(text.size() > cut ? text.size() - cut : 0);
    return QString::fromStdString(text).toDouble();
}

// Keeps three decimals by cutting, so 1.99987 shows as "1.999 " and not as 2.000.
QString CFCamSetupPPIcData::TableText(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.5f", value);
    std::string text(buf);
    text.resize(text.size() > 2 ? text.size() - 2 : 0);
    return QString::fromStdString(text) + " ";
}

std::string CFCamSetupPPIcData::BinaryCode(double code) {
    // At least 11 digits; a code past them (one the camera holds) keeps all its digits.
    std::string digits = CSpinEdit::FormatBinary(code, 0);
    // Code 5, "101", becomes "00000000101".
    if (digits.size() < 11) digits.insert(0, 11 - digits.size(), '0');
    return digits;
}

namespace {

// The text without the blanks around it.
std::string Trimmed(const std::string& text) {
    const std::size_t b = text.find_first_not_of(' ');
    // Without this return, a text of blanks would make substr start at npos, which throws.
    if (b == std::string::npos) return {};
    return text.substr(b, text.find_last_not_of(' ') + 1 - b);
}

}  // namespace

// Returns -1 for an empty text or one with a character other than 0 and 1, so callers test for a
// negative value. Blanks around the digits do not matter. Past 53 bits the double may be rounded,
// which is why CodeDigits and ShowCode keep the text itself.
double CFCamSetupPPIcData::ParseCode(const std::string& text) {
    const std::string digits = Trimmed(text);
    if (digits.empty()) return -1;
    // Any count of binary digits: a camera may hold far more than 11.
    double v = 0;
    for (char c : digits) {
        if (c != '0' && c != '1') return -1;
        // Doubles and adds digit by digit: "101" runs through 1, 2 and 5.
        v = v * 2 + (c - '0');
    }
    return v;
}

// Pads the text and not the parsed value, so a code too wide for a double loses no digits.
std::string CFCamSetupPPIcData::CodeDigits(const std::string& text) {
    std::string digits = Trimmed(text);
    // A text that is no code stays as it is.
    if (ParseCode(digits) >= 0 && digits.size() < 11) digits.insert(0, 11 - digits.size(), '0');
    return digits;
}

int CFCamSetupPPIcData::LowBits(double code, int bits) {
    // Written as a negation so that NaN gives 0 as well as a negative code.
    if (!(code >= 0)) return 0;
    // The remainder is taken in floating point because a wide code would overflow an int. Code
    // 2050 with 10 bits gives 2. bits may be 31 at most for the result to fit.
    return static_cast<int>(std::fmod(std::floor(code), std::ldexp(1.0, bits)));
}

// Fits a code of any width into an int for the table search while keeping its low ten bits, which
// decide the gain. kTop has those bits clear, so 2147483653 (2^31 + 5) becomes kTop | 5: still
// above 1023, and still ending in 5.
int CFCamSetupPPIcData::SearchCode(double code) {
    constexpr int kTop = std::numeric_limits<int>::max() & ~0x3FF;
    if (!(code >= 0)) return 0;
    if (code <= kTop) return static_cast<int>(code);
    return kTop | LowBits(code, 10);
}

QString CFCamSetupPPIcData::DecimalText(double code) { return QString::number(code, 'f', 0); }

double CFCamSetupPPIcData::Gain(int type, int c) {
    double db = 0.0;
    if (IsFamily2002Type(type)) {
        db = c * 0.035190616;
    } else if (HasAd9824(type)) {  // 0x1002, family 0x2002 being taken above
        if (c < 0 || c > 1023) return 0.0;
        // Codes below 77 count as 77, so the gain does not fall under 2 dB, a factor of 1.258.
        db = ((c > 77 ? c : 77) - 77) * 0.0359408 + 2;
    } else if (c >= 0 && c <= 511) {
        // The two formulas nearly meet at their border: code 511 gives about 17.66 dB and code 512
        // about 17.77 dB.
        db = 20 * std::log10((658.0 + c) / (658.0 - c)) - 0.35;
    } else if (c >= 512 && c <= 1023) {
        db = c * 0.0354 - 0.35;
    } else {
        return 0.0;
    }
    // Turns decibels into an amplitude factor, 20 dB being 10, and cuts it to three decimals. The
    // table search compares these cut values.
    return Truncated(std::pow(10.0, db * 0.05), "%.6f", 3);
}

// The six-bit code wraps round: 32 to 63 are the lower half of the gains and 0 to 31 the upper.
// Without the AD9824, code 32 gives about -1.9 dB, 63 gives 4.0, 0 gives about 4.1 and 31 gives
// 10.0. A code above 63 gives 0, which also makes the displayed total gain 0.
double CFCamSetupPPIcData::CdsGain(int type, int c) {
    if (HasAd9824(type)) {
        int d = 0;
        if (c >= 0 && c <= 31) d = c + 32;
        else if (c >= 32 && c <= 63) d = c - 32;
        else return 0.0;
        return std::pow(10.0, (d * 0.19047 - 2.5) * 0.05);
    }
    if (c >= 0 && c <= 31) return std::pow(10.0, (c * 0.19047 + 4.09543) * 0.05);
    if (c >= 32 && c <= 63) return std::pow(10.0, (c * 0.19047 - 7.99961) * 0.05);
    return 0.0;
}

// Finds for each k from 2 up the code whose gain is nearest to k times that of firstCode. In the
// family 0x2002 formula with first code 0, entry 2 becomes 171, with a gain of 1.999. The search
// for k + 1 starts at the code found for k, so the codes never go down.
std::vector<int> CFCamSetupPPIcData::AutoFillCodes(const std::function<double(int)>& gain,
                                                   int firstCode, int entries) {
    std::vector<int> codes(static_cast<std::size_t>(entries > 0 ? entries : 1), firstCode);
    const double gain1 = gain(firstCode);
    int start = firstCode;
    for (int k = 2; k <= entries; ++k) {
        int chosen = start;
        double best = k;  // only errors below k count
        // A first gain of 0 cannot be divided by; the entries then repeat the first code.
        if (gain1 != 0.0) {
            for (int c = start; c <= 1023; ++c) {
                const double error = std::fabs(gain(c) / gain1 - k);
                // The strict comparison keeps the lowest of several equally good codes, which
                // matters because the cut gains can tie.
                if (error < best) {
                    best = error;
                    chosen = c;
                }
            }
        }
        codes[static_cast<std::size_t>(k - 1)] = chosen;
        start = chosen;
    }
    return codes;
}

std::array<int, CFCamSetupPPIcData::kEntries> CFCamSetupPPIcData::AutoFill(int type,
                                                                           int firstCode) {
    // Only the first code is reduced to ten bits: 1029 is judged by the gain of code 5. The search
    // ends at 1023, so it does not run from 1029, and the other entries repeat that code.
    const std::vector<int> found = AutoFillCodes(
        [type, firstCode](int c) { return Gain(type, c == firstCode ? c & 0x3FF : c); }, firstCode,
        kEntries);
    std::array<int, kEntries> codes{};
    std::copy(found.begin(), found.end(), codes.begin());
    return codes;
}

CFCamSetupPPIcData::CFCamSetupPPIcData(CVornDevice& device)
    : CSpinEditPage(IDD, "CCD Signal Processor"), m_device(device) {
    resize(DluX(411), DluY(172));
    const struct {
        int label, spin, digitsMax, value;
    } rows[] = {{1267, IDC_CONFIG, 2047, 1277},
                {1268, IDC_VGA, 2047, IDC_VGA_VALUE},
                {1269, IDC_CLAMP, 255, IDC_CLAMP_VALUE},
                {1270, IDC_CONTROL, 2047, 1275},
                {1271, IDC_CDS, 2047, IDC_CDS_VALUE}};
    int y = 8;
    for (const auto& r : rows) {
        AddLabel("", 8, y + 2, 60, r.label);
        AddSpin(r.spin, 70, y, 70, 12, SE_TYPE_BIN, 11, 0, r.digitsMax);
        AddReadOnly(r.value, 146, y, 40);
        y += 16;
    }
    // These labels lie over the VGA and clamp spin edits. OnInitDialog hides the spins, which go
    // on holding the values while the labels show their digits.
    AddLabel("", 70, 26, 70, IDC_VGA_TEXT);
    AddLabel("", 70, 42, 70, IDC_CLAMP_TEXT);
    AddLabel("Total Gain", 8, y + 2, 60);
    AddReadOnly(IDC_TOTAL_GAIN, 70, y, 50);
    AddLabel("Gain", 8, y + 20, 30);
    AddSpin(IDC_GAIN, 40, y + 18, 36, 12, SE_TYPE_INT, 0, 1, 10);
    // Shares its place with the gain spin edit; CGainControls::Show leaves one of the two visible.
    m_gain.combo = new QComboBox(this);
    PlaceControl(m_gain.combo, IDC_GAIN_COMBO, 40, y + 18, 36, 12);
    for (const char* t : {"1", "2", "4", "8"}) m_gain.combo->addItem(t);
    AddLabel("Offset", 84, y + 20, 30);
    AddSpin(IDC_OFFSET, 116, y + 18, 40, 12, SE_TYPE_INT, 0, 0, 255);
    m_gain.gain = Spin(IDC_GAIN);
    m_gain.offset = Spin(IDC_OFFSET);
    for (int i = 0; i < kEntries; ++i) {
        const int ey = 8 + i * 16;
        AddLabel(QString::number(i + 1), 200, ey + 2, 10);
        if (i == 0) AddSpin(IDC_ENTRY1, 212, ey, 70, 12, SE_TYPE_BIN, 11, 0, 2047);
        else AddReadOnly(kCodeIds[i], 212, ey, 70);
        AddReadOnly(kDecimalIds[i], 286, ey, 30);
        AddReadOnly(kGainIds[i], 320, ey, 40);
        AddReadOnly(kRelativeIds[i], 364, ey, 40);
    }
    // Connected after the items are added, since adding the first one already changes the current
    // index.
    connect(m_gain.combo, &QComboBox::currentIndexChanged, this, [this](int) {
        // Set while the program moves the index itself, so that just a user's choice reaches the
        // sheet.
        if (m_gain.updating) return;
        // The sheet has the chosen gain's entry loaded (WM_GAIN_SELECT).
        if (auto* sheet = dynamic_cast<CFCamSetupPSheet*>(Sheet())) sheet->OnGainSelect(IDD);
        NoteSharedChanges();
    });
}

// comboMode follows the third composition text: "HS" selects the spin edit, another text the combo
// box. If the composition query fails, comboMode keeps its value and the read goes on. The offset
// is read in spin mode only, as combo mode disables its field.
bool CGainControls::Read(CVornDevice& device) {
    if (device.GetGain(&readGain, 0) == 0) return false;
    std::string t[6];
    if (device.GetComposition(t[0], t[1], t[2], t[3], t[4], t[5], 0) != 0)
        comboMode = t[2] == "HS" ? 0 : 1;
    if (comboMode == 0) {
        CSharedSettings::Show(gain, readGain);
        int value = 0;
        if (device.GetOffset(&value, 0) == 0) return false;
        CSharedSettings::Show(offset, value);
    }
    return true;
}

void CGainControls::Show(CVornDevice& device) {
    updating = true;
    if (comboMode == 1) {
        gain->hide();
        combo->show();
        int value = readGain;
        // A gain set from the other page must not be replaced by the camera's, which may not have
        // it yet. If the query fails, the gain read earlier is used.
        if (!shownByOther && device.GetGain(&value, 1) != 0) readGain = value;
        // A gain missing from the list gives index -1, which clears the selection; Current then
        // falls back on readGain.
        combo->setCurrentIndex(combo->findText(QString::number(readGain), Qt::MatchStartsWith));
        offset->Enable(0);
    } else {
        gain->show();
        combo->hide();
        offset->Enable(1);
    }
    updating = false;
}

void CGainControls::ShowGain(int value) {
    if (comboMode == 0) {
        CSharedSettings::Show(gain, value);
        return;
    }
    const int index = combo->findText(QString::number(value));
    // A gain the list cannot show is ignored, and the present choice stays.
    if (index < 0) return;
    updating = true;
    combo->setCurrentIndex(index);
    updating = false;
    readGain = value;
    shownByOther = true;
}

// Compares the page's values with those last shown and reports each difference once. The new value
// is stored before the callback runs, so a nested call does not report the same change again.
void CSharedSettings::Note(const Values& now) {
    for (int s = 0; s < COUNT; ++s) {
        const auto i = static_cast<std::size_t>(s);
        if (now[i] == shown[i]) continue;
        shown[i] = now[i];
        if (changed) changed(s, now[i]);
    }
}

void CSharedSettings::Show(CSpinEdit* spin, double value) {
    // The other page's register or offset may be wider: this field shows the value all the
    // same, so both pages show what the camera will get.
    CSpinEditPage::ShowHeld(spin, value);
}

// A text that is no code shows as 0 and returns false. It is held together with the field's value
// at that moment, so that CodeText can tell whether the field has been altered since.
bool CSharedSettings::ShowCode(CSpinEdit* spin, const std::string& text) {
    const double value = CFCamSetupPPIcData::ParseCode(text);
    Show(spin, value < 0 ? 0.0 : value);
    // A code the field's double holds exactly is written in the page's own notation; the text
    // is kept for one that is no code or wider than 53 bits.
    if (value < 0 || value >= 9007199254740992.0) m_held[spin] = {spin->GetValue(), Trimmed(text)};
    else m_held.erase(spin);
    return value >= 0;
}

std::string CSharedSettings::RegisterUnread(unsigned int reg, const std::string& text) {
    return "SPC:" + std::to_string(reg) + ",\"" + Trimmed(text) + "\"";
}

std::string CSharedSettings::EntryUnread(unsigned int entry, const std::string& text) {
    return "BCG:" + std::to_string(entry) + "/\"" + Trimmed(text) + "\"";
}

void CSharedSettings::TellUnread(const QString& page, const std::vector<std::string>& unread) {
    if (unread.empty()) return;
    std::string text = page.toStdString() +
                       ": the camera holds codes that are not binary numbers; OK writes them "
                       "back as the camera holds them unless you set them:";
    for (const std::string& line : unread) text += "\n" + line;
    AppMessageBox(text, MB_OK | MB_ICONWARNING);
}

// If the camera held "12", the field shows 0 and "12" is sent back; once the user sets 1, the
// page's own digits are sent.
std::string CSharedSettings::CodeText(const CSpinEdit* spin, const std::string& own) const {
    const auto held = m_held.find(spin);
    if (held == m_held.end() || held->second.value != spin->GetValue()) return own;
    return held->second.text;
}

// Depends on the registers lying next to each other in the enum, from REG0 up to TABLE. GAIN has
// no field id and gives 0, because its value may come from the combo box.
int CSharedSettings::Fields::IdOf(int setting) const {
    if (setting == OFFSET) return offset;
    if (setting == TABLE) return entry1;
    if (setting >= REG0 && setting < TABLE) return registers[setting - REG0];
    return 0;
}

CSharedSettings::Values CSharedSettings::Read(const CSpinEditPage& page, int gain,
                                              const Fields& fields) {
    Values v{};
    v[GAIN] = gain;
    for (int s = OFFSET; s < COUNT; ++s) {
        const CSpinEdit* spin = page.Spin(fields.IdOf(s));
        v[static_cast<std::size_t>(s)] = spin != nullptr ? spin->GetValue() : 0.0;
    }
    return v;
}

void CSharedSettings::ShowIn(CSpinEditPage& page, const Fields& fields, int setting, double value) {
    if (CSpinEdit* spin = page.Spin(fields.IdOf(setting))) Show(spin, value);
}

// Reads registers, then gain and offset, then the table. The first failed query returns false with
// the earlier fields already changed. Texts that are no code do not fail the read; they are
// collected in unread, which must not be null.
bool CSharedSettings::ReadFromCamera(CVornDevice& device, CSpinEditPage& page,
                                     const int* registerIds, int registerCount, CGainControls& gain,
                                     const Table& table, std::vector<std::string>* unread) {
    for (unsigned int r = 0; r < static_cast<unsigned int>(registerCount); ++r) {
        std::string text;
        if (device.GetSignalProcessorReg(r, text, 0) == 0) return false;
        if (!ShowCode(page.Spin(registerIds[r]), text)) unread->push_back(RegisterUnread(r, text));
    }
    if (!gain.Read(device)) return false;
    for (unsigned int e = 1; e <= static_cast<unsigned int>(table.entries); ++e) {
        std::string code;
        double entryGain = 0.0;
        if (device.GetGainCode(e, code, &entryGain, 0) == 0) return false;
        // The camera may echo the blank the page writes. A code of any width is kept as the
        // camera gave it; a text that is no code is kept too, and the user is told.
        const double value = CFCamSetupPPIcData::ParseCode(code);
        if (value < 0) unread->push_back(EntryUnread(e, code));
        // An entry that comes with a gain of 0 gets one calculated from its code.
        if (entryGain == 0.0) entryGain = table.gainOf(e, value);
        // Entry 1 lives in its spin edit alone, so codes[0] is not filled; EntryCode reads the
        // field for it.
        if (e == 1) ShowCode(page.Spin(table.entry1), code);
        else table.codes[e - 1] = CFCamSetupPPIcData::CodeDigits(code);
        table.gains[e - 1] = entryGain;
    }
    return true;
}

int CGainControls::Current() const {
    if (comboMode == 0) return static_cast<int>(gain->GetValue());
    // A camera gain the list lacks stays as read.
    return combo->currentIndex() < 0 ? readGain : combo->currentText().toInt();
}

int CFCamSetupPPIcData::CurrentGain() const { return m_gain.Current(); }

// The gain is also the row number, so gain 4 takes the fourth entry. On false, code is left
// untouched: the callers then skip the load, or show the 0 they started with.
bool CFCamSetupPPIcData::EntryCode(int gain, double& code) const {
    if (gain == 1) {
        code = Spin(IDC_ENTRY1)->GetValue();
        return true;
    }
    if (gain < 2 || gain > kEntries) return false;
    const double v = ParseCode(m_codes[static_cast<std::size_t>(gain - 1)]);
    if (v < 0) return false;
    code = v;
    return true;
}

void CFCamSetupPPIcData::SetVgaCode(double code) {
    // An entry's code is the camera's own, also one past the register's digits.
    ShowHeld(IDC_VGA, code);
    SetText(IDC_VGA_TEXT, QString::fromStdString(Spin(IDC_VGA)->GetValueText()) + " ");
}

void CFCamSetupPPIcData::LoadSelectedGainEntry() {
    double code = 0;
    // A gain without a readable entry changes nothing and does not mark the page as modified.
    if (!EntryCode(CurrentGain(), code)) return;
    SendToSheet(WM_PAGE_MODIFIED);
    SetVgaCode(code);
    ShowRegisters();
}

namespace {

const int kRegisterIds[5] = {CFCamSetupPPIcData::IDC_CONFIG, CFCamSetupPPIcData::IDC_VGA,
                             CFCamSetupPPIcData::IDC_CLAMP, CFCamSetupPPIcData::IDC_CONTROL,
                             CFCamSetupPPIcData::IDC_CDS};
const CSharedSettings::Fields kSharedFields{CFCamSetupPPIcData::IDC_OFFSET, kRegisterIds,
                                            CFCamSetupPPIcData::IDC_ENTRY1};

}  // namespace

CSharedSettings::Values CFCamSetupPPIcData::SharedValues() const {
    return CSharedSettings::Read(*this, CurrentGain(), kSharedFields);
}

void CFCamSetupPPIcData::ShowShared(int setting, double value) {
    if (setting == CSharedSettings::GAIN) {
        m_gain.ShowGain(static_cast<int>(value));
    } else {
        CSharedSettings::ShowIn(*this, kSharedFields, setting, value);
    }
    // A new entry 1 makes the other nine codes stale, so they are searched again. Unlike
    // OnSpinChanged, this does not load the VGA register.
    if (setting == CSharedSettings::TABLE) {
        FillTable();
        ShowTable();
    } else if (setting >= CSharedSettings::REG0 && setting < CSharedSettings::TABLE) {
        SetText(IDC_VGA_TEXT, QString::fromStdString(Spin(IDC_VGA)->GetValueText()) + " ");
        SetText(IDC_CLAMP_TEXT, QString::fromStdString(Spin(IDC_CLAMP)->GetValueText()) + " ");
    }
    ShowRegisters();
    // Recording the values as shown keeps the next comparison from sending the change back to the
    // page it came from.
    m_shared.shown = SharedValues();
}

void CFCamSetupPPIcData::FillTable() {
    const int type = m_device.GetCameraType();
    const auto codes = AutoFill(type, SearchCode(Spin(IDC_ENTRY1)->GetValue()));
    // Masked as in the search, so that the relative gains are taken against the same first gain.
    m_gains[0] = Gain(type, codes[0] & 0x3FF);
    for (std::size_t i = 1; i < kEntries; ++i) {
        // A chosen code is never past the 11 digits (one above 2047 is cut to 2047).
        m_codes[i] = BinaryCode(std::min(codes[i], 2047));
        m_gains[i] = Gain(type, codes[i]);
    }
}

void CFCamSetupPPIcData::ShowTable() {
    for (std::size_t i = 0; i < kEntries; ++i) {
        const int index = static_cast<int>(i);
        if (i > 0) SetText(kCodeIds[i], QString::fromStdString(m_codes[i]) + " ");
        SetText(kGainIds[i], TableText(m_gains[i]));
        SetText(kRelativeIds[i],
                m_gains[0] != 0.0 ? TableText(m_gains[i] / m_gains[0]) : QString("0.000 "));
        double code = 0;
        EntryCode(index + 1, code);
        SetText(kDecimalIds[i], DecimalText(code));
    }
}

void CFCamSetupPPIcData::ShowRegisters() {
    const int type = m_device.GetCameraType();
    // The gains follow from the low ten bits, so a VGA register of 1029 shows the gain of code 5.
    const double g = Gain(type, LowBits(Spin(IDC_VGA)->GetValue(), 10));
    const double d = CdsGain(type, LowBits(Spin(IDC_CDS)->GetValue(), 10));
    SetText(IDC_VGA_VALUE, QString::asprintf("%.3f", g));
    SetText(IDC_CLAMP_VALUE, DecimalText(Spin(IDC_CLAMP)->GetValue()));
    SetText(IDC_CDS_VALUE, QString::asprintf("%.3f", d));
    // Both gains are factors and not decibels, so the total is their product.
    SetText(IDC_TOTAL_GAIN, QString::asprintf("%.3f", g * d) + " ");
}

int CFCamSetupPPIcData::ReadFromCamera() {
    std::vector<std::string> unread;
    const int type = m_device.GetCameraType();
    const CSharedSettings::Table table{
        kEntries, IDC_ENTRY1, m_codes.data(), m_gains.data(),
        [type](unsigned int, double code) { return Gain(type, LowBits(code, 10)); }};
    if (!m_shared.ReadFromCamera(m_device, *this, kRegisterIds, CSharedSettings::kRegisters, m_gain,
                                 table, &unread))
        return 0;
    SetText(IDC_VGA_TEXT, QString::fromStdString(Spin(IDC_VGA)->GetValueText()) + " ");
    SetText(IDC_CLAMP_TEXT, QString::fromStdString(Spin(IDC_CLAMP)->GetValueText()) + " ");
    // Told once, after the whole read has succeeded; a failed read returns before this.
    CSharedSettings::TellUnread(Caption(), unread);
    return 1;
}

void CFCamSetupPPIcData::OnInitDialog() {
    Spin(IDC_CONFIG)->SetSpinButtons(0, 0);
    Spin(IDC_CONTROL)->SetSpinButtons(0, 0);
    Spin(IDC_VGA)->hide();
    Spin(IDC_CLAMP)->hide();
    const char* labels[5] = {"Configuration", "VGA Gain", "Clamp Level", "Control", "CDS Gain"};
    for (int i = 0; i < 5; ++i) SetText(1267 + i, labels[i]);
    Control<QWidget>(1277)->hide();
    Control<QWidget>(1275)->hide();
    ShowRegisters();
    ShowTable();
    // Relies on the comboMode that the read has set, and may change the gain by asking the camera
    // again.
    m_gain.Show(m_device);
    CSpinEditPage::OnInitDialog();
    // Taken last, when the controls have their starting values, so that these do not count as user
    // changes.
    m_shared.shown = SharedValues();
}

void CFCamSetupPPIcData::OnSpinChanged(int id) {
    CSpinEditPage::OnSpinChanged(id);
    double code = 0;
    switch (id) {
        case IDC_ENTRY1:
            FillTable();
            ShowTable();
            // The VGA register follows the entry of the gain in use, which may be one of those
            // just searched.
            if (EntryCode(CurrentGain(), code)) SetVgaCode(code);
            break;
        case IDC_OFFSET:
            // The offset is copied into the clamp level, whose field has the same range of 0 to
            // 255. A change of the clamp does not come back here.
            Spin(IDC_CLAMP)->SetValue(SpinInt(IDC_OFFSET));
            SetText(IDC_CLAMP_TEXT, QString::fromStdString(Spin(IDC_CLAMP)->GetValueText()) + " ");
            break;
        case IDC_GAIN:
            if (EntryCode(CurrentGain(), code)) SetVgaCode(code);
            break;
        default:
            break;
    }
    ShowRegisters();
}

int CFCamSetupPPIcData::WriteToCamera() {
    if (m_enabled == 0) return 1;
    // The register commands report their failures but do not stop the page. A setting the
    // user changed last on the other signal processor page is that page's to write.
    for (unsigned int r = 0; r < 5; ++r)
        if (m_shared.Writes(CSharedSettings::REG0 + static_cast<int>(r))) {
            // CodeText returns the camera's own text for an unaltered field whose code could not
            // be parsed or is too wide; otherwise the page's binary digits are sent.
            const CSpinEdit* spin = Spin(kRegisterIds[r]);
            m_device.SetSignalProcessorReg(r, m_shared.CodeText(spin, BinaryCode(spin->GetValue())),
                                           1);
        }
    // From here on a refusal ends the write with 0, and what was sent before it stays in the
    // camera.
    if (m_shared.Writes(CSharedSettings::GAIN) && m_device.SetGain(CurrentGain(), 1) == 0) return 0;
    if (m_gain.comboMode == 0 && m_shared.Writes(CSharedSettings::OFFSET) &&
        m_device.SetOffset(SpinInt(IDC_OFFSET), 1) == 0)
        return 0;
    // A camera with a sensor list gets all ten entries, another one entry 1 alone. None are sent
    // if the table is the other page's to write.
    const unsigned int entries = !m_shared.Writes(CSharedSettings::TABLE) ? 0
                                 : m_device.HasSensorList() != 0          ? kEntries
                                                                          : 1;
    for (unsigned int e = 1; e <= entries; ++e) {
        const CSpinEdit* entry1 = Spin(IDC_ENTRY1);
        // Entries from 2 on are sent with a blank at the end, which the read trims off again.
        const std::string code = e == 1 ? m_shared.CodeText(entry1, BinaryCode(entry1->GetValue()))
                                        : m_codes[e - 1] + " ";
        if (m_device.SetGainCode(e, code, 1) == 0) return 0;
    }
    FillTable();
    ShowTable();
    return 1;
}
