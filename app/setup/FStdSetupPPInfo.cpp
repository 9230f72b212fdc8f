/*
 * Shows and edits the camera's identity texts, pixel counts or sensor, and its composition as six
 * radio groups. ReadFromCamera fills the members, UpdateData(false) shows them and OnInitDialog
 * enables what this camera lets the user change. For a write, TakeForWrite checks the input and
 * stores what is to be sent, and WriteToCamera then sends it, so it must run second. Whether the
 * camera has a sensor list decides between two paths throughout: with one the user picks a sensor,
 * without one the user edits the pixel counts.
 */
#include "FStdSetupPPInfo.h"

#include <algorithm>
#include <limits>

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "CameraTypeGroups.h"
#include "DialogSupport.h"
#include "MessageService.h"
#include "SetupRadios.h"
#include "StringTable.h"
#include "VornDevice.h"

// Keys, control ids and labels are parallel arrays: the same index means the same text in all of
// them, and in m_info, m_answered and m_infoEdits too.
const char* const CFStdSetupPPInfo::kInfoKeys[kKeys] = {"dpn", "dln", "dsn", "cpn", "csn", "cfv"};
const int CFStdSetupPPInfo::kInfoIds[kKeys] = {1089, 1090, 1091, 1092, 1026, 1093};
// Rows of the radio tables are five wide, but only this many entries of each are filled. Loops
// over options must stop here, as the rest are zero or null.
const int CFStdSetupPPInfo::kGroupSizes[kGroups] = {2, 2, 2, 2, 4, 5};
const int CFStdSetupPPInfo::kRadioIds[kGroups][5] = {{1094, 1095},
                                                     {1096, 1097},
                                                     {1021, 1022},
                                                     {1023, 1024},
                                                     {1025, 1033, 1036, 1037},
                                                     {1034, 1035, 1038, 1039, 1040}};

namespace {

const char* const kLabels[CFStdSetupPPInfo::kKeys] = {"Chip Type",   "Chip Lot No.", "Chip S/N",
                                                      "Camera Type", "Camera S/N",   "Camera Ver."};
// Texts, control ids and tokens share the indices [group][option]. Group 5, option 3 is "14 Bit"
// on the page, "14B" from the camera and "14b" when sent.
const char* const kRadioTexts[CFStdSetupPPInfo::kGroups][5] = {
    {"FFT-CCD", "FT-CCD"},
    {"2 Drive", "3 Drive"},
    {"High Speed", "High Accuracy"},
    {"Linear Array", "Imaging"},
    {"AD9844", "CDS+16bitADC", "Reserve1", "Reserve2"},
    {" 8 Bit", "10 Bit", "12 Bit", "14 Bit", "16 Bit"}};
// The composition's tokens as the camera reports them; the page sends them in lower case.
const char* const kTokens[CFStdSetupPPInfo::kGroups][5] = {
    {"FFT", "FT"}, {"2P", "3P"},         {"HS", "LS"},
    {"LN", "IMG"}, {"0", "9", "1", "2"}, {"8B", "10B", "12B", "14B", "16B"}};
// Pixel-count edits in member order: V front, effective, back, then H.
const int kPixelIds[6] = {CFStdSetupPPInfo::IDC_V_FRONT,     CFStdSetupPPInfo::IDC_V_EFFECTIVE,
                          CFStdSetupPPInfo::IDC_V_BACK,      CFStdSetupPPInfo::IDC_H_FRONT,
                          CFStdSetupPPInfo::IDC_H_EFFECTIVE, CFStdSetupPPInfo::IDC_H_BACK};

// The sensors a camera of type 0x20009 may be switched to, by the sensor it had at connection.
std::vector<int> AllowedSensors20009(int connectSensor) {
    switch (connectSensor) {
        case 19:
        case 20:
            // The second choice joins only the sensor found at connection: 19 is offered 19 and
            // 23, and 20 is offered 20 and 23.
            return {connectSensor, 23};
        case 18:
        case 24:
            return {18, 22, 24, 25};
        case 26:
        case 30:
            return {26, 30};
        case 27:
        case 31:
            return {27, 31};
        case 28:
        case 32:
            return {28, 32};
        case 29:
        case 33:
            return {29, 33};
        default:
            return {};
    }
}

// The sensor 0x20009 is set to when its list offers none (the factory default).
constexpr int kDefaultSensor20009 = 21;

// The focus moves after the message, so the user returns to the field at fault.
void ShowParameterError(QWidget* focus) {
    AppMessageBox(vornres::LoadString(vornres::IDS_DEVICE_ERROR_BASE + 1), MB_OK | MB_ICONWARNING);
    if (focus != nullptr) focus->setFocus();
}

}  // namespace

CFStdSetupPPInfo::CFStdSetupPPInfo(CVornDevice& device)
    : CSetupPage(IDD, "Camera Information"), m_device(device) {
    resize(DluX(482), DluY(178));
    // Until the first read no text counts as refused and no option as chosen.
    m_answered.fill(1);
    m_option.fill(-1);
    m_lastOption.fill(-1);
    auto* head = new QGroupBox("Camera Head Inf.", this);
    head->setGeometry(DluX(4), DluY(4), DluX(170), DluY(108));
    for (int i = 0; i < kKeys; ++i) {
        auto* label = new QLabel(kLabels[i], this);
        label->setGeometry(DluX(10), DluY(18 + i * 15), DluX(60), DluY(10));
        auto* edit = new QLineEdit(this);
        PlaceControl(edit, kInfoIds[i], 74, 16 + i * 15, 94, 12);
        LimitToReplySafeText(edit, 16);
        // Qt emits textEdited for the user's typing but not for setText, so filling the page from
        // the camera does not mark it as modified.
        connect(edit, &QLineEdit::textEdited, this, [this] { SendToSheet(WM_PAGE_MODIFIED); });
        m_infoEdits[static_cast<std::size_t>(i)] = edit;
    }
    const int groupX[kGroups] = {180, 260, 340, 420, 180, 300};
    const int groupY[kGroups] = {4, 4, 4, 4, 50, 50};
    const int groupCx[kGroups] = {76, 76, 76, 56, 116, 60};
    for (int g = 0; g < kGroups; ++g) {
        auto* group = new QButtonGroup(this);
        m_groups[static_cast<std::size_t>(g)] = group;
        for (int o = 0; o < kGroupSizes[g]; ++o)
            AddSetupRadio(this, group, kRadioIds[g][o], kRadioTexts[g][o], groupX[g],
                          groupY[g] + o * 12, groupCx[g]);
        // Qt emits idClicked for clicks and not when code checks a button, so showing the camera's
        // options does not get here.
        connect(group, &QButtonGroup::idClicked, this, [this, g](int) { OnRadioClicked(g); });
    }
    auto* format = new QGroupBox("Pixel Format ", this);
    format->setGeometry(DluX(4), DluY(116), DluX(250), DluY(56));
    const char* columns[3] = {"Front Dummy", "Effective Px.", "Back Dummy"};
    for (int c = 0; c < 3; ++c) {
        auto* label = new QLabel(columns[c], this);
        label->setGeometry(DluX(30 + c * 70), DluY(126), DluX(64), DluY(10));
    }
    for (int row = 0; row < 2; ++row) {
        auto* label = new QLabel(row == 0 ? "V" : "H", this);
        label->setGeometry(DluX(12), DluY(140 + row * 15), DluX(12), DluY(10));
        for (int c = 0; c < 3; ++c) {
            auto* edit = new QLineEdit(this);
            // Edits are stored row by row: the effective H count is row 1, column 1, thus index 4.
            // ReadFromCamera and the write use the same order.
            PlaceControl(edit, kPixelIds[row * 3 + c], 30 + c * 70, 138 + row * 15, 60, 12);
            connect(edit, &QLineEdit::textEdited, this, [this] { SendToSheet(WM_PAGE_MODIFIED); });
            m_pixelEdits[static_cast<std::size_t>(row * 3 + c)] = edit;
        }
    }
    auto* typeLabel = new QLabel("Device Type", this);
    typeLabel->setGeometry(DluX(262), DluY(128), DluX(60), DluY(10));
    m_deviceType = new QComboBox(this);
    PlaceControl(m_deviceType, IDC_DEVICE_TYPE, 262, 140, 110, 12);
    // Like textEdited, activated is emitted only for the user's own choice, so filling the list
    // does not mark the page.
    connect(m_deviceType, &QComboBox::activated, this,
            [this](int) { SendToSheet(WM_PAGE_MODIFIED); });
}

// The match is exact, including case. The result is the option's position, not the token's number:
// in group 4 the token "9" gives option 1. An unknown token gives -1, which leaves the group
// without a choice.
int CFStdSetupPPInfo::OptionOfToken(int group, const std::string& token) {
    if (group < 0 || group >= kGroups) return -1;
    for (int o = 0; o < kGroupSizes[group]; ++o)
        if (token == kTokens[group][o]) return o;
    return -1;
}

std::string CFStdSetupPPInfo::WordOfOption(int group, int option) {
    if (group < 0 || group >= kGroups || option < 0 || option >= kGroupSizes[group]) return {};
    std::string word = kTokens[group][option];
    // Only the letters A to Z change, so "10B" becomes "10b" and the digits stay.
    for (char& c : word) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return word;
}

int CFStdSetupPPInfo::ReadFromCamera() {
    for (std::size_t i = 0; i < kKeys; ++i) {
        std::string text;
        // A text the camera does not answer is no failure of the read. It is shown empty, its
        // field is disabled and the write skips it.
        m_answered[i] = m_device.GetCameraInfo(kInfoKeys[i], text, 0) != 0 ? 1 : 0;
        m_info[i] = m_answered[i] != 0 ? text : std::string();
    }
    if (m_device.HasSensorList() != 0) {
        if (m_device.GetSensorType(&m_currentSensor, 1) == 0) return 0;
        m_device.KeepConnectSensorId(m_currentSensor);
        bool found = false;
        // The read succeeds only if the current sensor is in the library's list. A failing
        // GetSensorInfo before it is found fails the whole read, unlike in FillDeviceTypes, where
        // it marks the end of the list.
        for (int index = 0; index < 100 && !found; ++index) {
            int id = -1, w = 0, h = 0, v = 0;
            std::string model, label;
            if (m_device.GetSensorInfo(index, &id, model, label, &w, &h, &v) == 0) return 0;
            found = id == m_currentSensor;
        }
        if (!found) return 0;
    }
    int* p = m_pixels.data();
    if (m_device.GetPixelFormat("v", &p[0], &p[1], &p[2], 0) == 0) return 0;
    if (m_device.GetPixelFormat("h", &p[3], &p[4], &p[5], 0) == 0) return 0;
    std::string t[kGroups];
    if (m_device.GetComposition(t[0], t[1], t[2], t[3], t[4], t[5], 0) == 0) {
        // A camera type whose composition the command library gives, and that has none, is
        // still shown: its groups name no option and its composition is never written.
        if (m_device.IsCom() != 0) return 0;
        for (std::string& token : t) token.clear();
    }
    for (std::size_t g = 0; g < kGroups; ++g) {
        // The token is kept beside the option, so that one the page does not know can be sent back
        // unchanged.
        m_tokens[g] = t[g];
        m_option[g] = OptionOfToken(static_cast<int>(g), t[g]);
        m_lastOption[g] = m_option[g];
    }
    return 1;
}

// Taking covers only the radio groups. The pixel counts and the sensor can be invalid, so
// TakeForWrite handles them where it can report an error.
bool CFStdSetupPPInfo::UpdateData(bool take) {
    if (take) {
        for (std::size_t g = 0; g < kGroups; ++g) m_option[g] = CheckedSetupRadio(m_groups[g]);
        return true;
    }
    for (std::size_t i = 0; i < kKeys; ++i)
        ShowReplyText(m_infoEdits[i], QString::fromStdString(m_info[i]));
    for (std::size_t i = 0; i < m_pixels.size(); ++i)
        m_pixelEdits[i]->setText(QString::number(m_pixels[i]));
    for (std::size_t g = 0; g < kGroups; ++g) CheckSetupRadio(m_groups[g], m_option[g]);
    return true;
}

void CFStdSetupPPInfo::FillDeviceTypes() {
    m_deviceType->clear();
    if (m_device.HasSensorList() == 0) return;
    const bool limited = LimitsSensorSwitch(m_device.GetCameraType());
    const std::vector<int> allowed = AllowedSensors20009(m_device.GetConnectSensorId());
    for (int index = 0; index < 100; ++index) {
        int id = -1, w = 0, h = 0, v = 0;
        std::string model, label;
        // Here a failing call just ends the list.
        if (m_device.GetSensorInfo(index, &id, model, label, &w, &h, &v) == 0) break;
        if (limited) {
            // Library order for 0x20009's few alternatives.
            if (std::find(allowed.begin(), allowed.end(), id) != allowed.end())
                m_deviceType->addItem(QString::fromStdString(model), id);
            continue;
        }
        // The list is sorted by model; each item carries its sensor id.
        const QString text = QString::fromStdString(model);
        // Finds the place behind the models that sort before or equal to the new one. With "A" and
        // "C" listed, "B" goes in at 1. Equal names keep their library order.
        int at = 0;
        while (at < m_deviceType->count() && m_deviceType->itemText(at) <= text) ++at;
        m_deviceType->insertItem(at, text, id);
    }
    // A current sensor that is not listed gives -1 and leaves the box without a choice.
    // TakeForWrite deals with that case.
    m_deviceType->setCurrentIndex(m_deviceType->findData(m_currentSensor));
}

void CFStdSetupPPInfo::OnInitDialog() {
    CSetupPage::OnInitDialog();
    // A text the camera did not answer cannot be edited, since it would not be written.
    for (std::size_t i = 0; i < kKeys; ++i) m_infoEdits[i]->setEnabled(m_answered[i] != 0);
    if (m_device.IsCom() == 0) {
        // The composition cannot be changed: only what the camera reported is offered.
        for (std::size_t g = 0; g < kGroups; ++g)
            for (QAbstractButton* radio : m_groups[g]->buttons())
                radio->setEnabled(m_groups[g]->id(radio) == m_option[g]);
    } else {
        // The two reserved IC options stay disabled, as the template has them.
        Control<QWidget>(IDC_IC_RESERVE1)->setEnabled(false);
        Control<QWidget>(IDC_IC_RESERVE2)->setEnabled(false);
    }
    // Either the pixel counts or the sensor can be edited, matching the two branches of
    // WriteToCamera.
    const bool sensorList = m_device.HasSensorList() != 0;
    for (QLineEdit* edit : m_pixelEdits) edit->setEnabled(!sensorList);
    m_deviceType->setEnabled(sensorList);
    FillDeviceTypes();
    const int type = m_device.GetCameraType();
    const bool ad9824 = HasAd9824(type);
    // Only the captions depend on the camera type. The options and the tokens sent for them stay
    // the same.
    Control<QRadioButton>(IDC_IC_RESERVE1)->setText(ad9824 ? "AD9824" : "Reserve1");
    Control<QRadioButton>(IDC_IC_RESERVE2)->setText(ad9824 ? "Reserve" : "Reserve2");
}

void CFStdSetupPPInfo::OnRadioClicked(int group) {
    const auto g = static_cast<std::size_t>(group);
    const int option = CheckedSetupRadio(m_groups[g]);
    // A click on the button already chosen also arrives here and must not mark the page as
    // modified.
    if (option == m_lastOption[g]) return;
    m_lastOption[g] = option;
    m_option[g] = option;
    SendToSheet(WM_PAGE_MODIFIED);
}

// Fills counts with V front, effective and back, then the same for H. On a bad value it reports
// the error and returns false, leaving counts partly filled, so the caller must not send them.
bool CFStdSetupPPInfo::TakePixelCounts(std::array<int, 6>& counts) {
    for (int dir = 0; dir < 2; ++dir) {
        // The sum is wider than an int because two valid counts can already pass it: 2147483647
        // and 1 make 2147483648, which is refused below.
        long long sum = 0;
        QLineEdit* typed = nullptr;  // the last count of the direction the user changed
        for (int c = 0; c < 3; ++c) {
            const auto i = static_cast<std::size_t>(dir * 3 + c);
            QLineEdit* edit = m_pixelEdits[i];
            // A count shown as the camera holds it goes back as held, also one no user could
            // type (negative, or with the others past an int).
            if (edit->text() == QString::number(m_pixels[i])) {
                counts[i] = m_pixels[i];
                sum += m_pixels[i];
                continue;
            }
            const QString text = edit->text().trimmed();
            bool ok = !text.isEmpty();
            // Only the digits 0 to 9 pass, so a sign or an inner space is refused. A number too
            // long even for a long long clears ok in the conversion.
            for (QChar ch : text) ok = ok && ch >= '0' && ch <= '9';
            const long long value = ok ? text.toLongLong(&ok) : -1;
            if (!ok || value > std::numeric_limits<int>::max()) {
                ShowParameterError(edit);
                return false;
            }
            counts[i] = static_cast<int>(value);
            sum += value;
            typed = edit;
        }
        // With typed still null the direction is untouched, and its sum is accepted whatever it
        // is, as the camera already holds it.
        if (typed != nullptr && sum > std::numeric_limits<int>::max()) {
            ShowParameterError(typed);
            return false;
        }
    }
    return true;
}

// Has to succeed before WriteToCamera, which sends the counts or the sensor stored here without
// checking them again. Bad input is thus found before anything is sent. A disabled page passes
// unchecked because it writes nothing.
bool CFStdSetupPPInfo::TakeForWrite() {
    UpdateData(true);
    if (m_enabled == 0) return true;
    if (m_device.HasSensorList() == 0) return TakePixelCounts(m_countsToSend);
    const int index = m_deviceType->currentIndex();
    // Without a choice in the box, types with a limited list fall back to the default sensor. For
    // others the value becomes -1, which is reported as an error.
    m_sensorToSend = index >= 0 ? m_deviceType->itemData(index).toInt()
                     : LimitsSensorSwitch(m_device.GetCameraType()) ? kDefaultSensor20009
                                                                    : -1;
    if (m_sensorToSend >= 0) return true;
    ShowParameterError(m_deviceType);
    return false;
}

int CFStdSetupPPInfo::WriteToCamera() {
    if (m_enabled == 0) return 1;
    for (std::size_t i = 0; i < kKeys; ++i) {
        if (m_answered[i] == 0) continue;
        // Only a text the user changed is written: the camera keeps the others as they are
        // (a text longer than the edit lets the user type included). A text the camera does
        // not take is neither reported nor does it stop the write.
        const std::string text = m_infoEdits[i]->text().toStdString();
        if (text == m_info[i]) continue;
        // The stored text changes only when the camera took the new one. A refused text still
        // differs from it and is tried again at the next write.
        if (m_device.SetCameraInfo(kInfoKeys[i], text, 0) != 0) m_info[i] = text;
    }
    if (m_device.HasSensorList() != 0) {
        if (m_device.SetSensorType(m_sensorToSend, 1) == 0) return 0;
    } else {
        const auto& counts = m_countsToSend;
        for (std::size_t dir = 0; dir < 2; ++dir) {
            // Points at the three counts of one direction: indices 0 to 2 for V and 3 to 5 for H.
            const int* c = &counts[dir * 3];
            // A direction left as the camera holds it with a count past an int (shown negative,
            // and so perhaps held in another spelling) is the camera's to keep: nothing is sent.
            const bool held = std::equal(c, c + 3, &m_pixels[dir * 3]);
            if (held && std::any_of(c, c + 3, [](int n) { return n < 0; })) continue;
            // If H fails after V was sent, the write stops here and m_pixels keeps its old values,
            // as it is updated only once both directions are through.
            if (m_device.SetPixelFormat(dir == 0 ? "v" : "h", c[0], c[1], c[2], 1) == 0) return 0;
        }
        m_pixels = counts;  // what the camera holds now
        // The binning format is sent again as the camera has it, without a report.
        std::string binType, binValue;
        // When the format cannot be read nothing is sent and the write goes on. Only a failure to
        // send it back stops the write.
        if (m_device.GetBinningFormat(binType, binValue, 0) != 0 &&
            m_device.SetBinningFormat(binType, binValue, 0) == 0)
            return 0;
    }
    if (m_device.IsCom() == 1) {
        std::string words[kGroups];
        for (std::size_t g = 0; g < kGroups; ++g) {
            // A token without an option goes back as the camera reported it.
            words[g] =
                m_option[g] >= 0 ? WordOfOption(static_cast<int>(g), m_option[g]) : m_tokens[g];
        }
        // All six words go out in one call, so groups the user left alone are sent along with the
        // changed ones.
        if (m_device.SetComposition(words[0], words[1], words[2], words[3], words[4], words[5],
                                    1) == 0)
            return 0;
    }
    // Reached only when the sensor or pixel format and the composition went through. Its result
    // becomes the result of the write.
    return m_device.SyncImageMode(0);
}
