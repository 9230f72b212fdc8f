#include "GainOffsetCtlDocWin.h"

#include <QComboBox>
#include <QLabel>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <locale>
#include <sstream>

#include "BarSupport.h"
#include "PermissionItem.h"
#include "Resource.h"
#include "SpinEdit.h"
#include "VornAPLApp.h"

namespace {

// A decimal text read in the C locale.
double ReadReal(const std::string& text) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0.0;
    in >> value;
    return in.fail() ? 0.0 : value;
}

// Bit `bit` of a register text in binary digits (the camera's text may carry more digits than
// the register's usual width); a bit past the digits is clear.
bool RegisterBit(const std::string& text, std::size_t bit) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return false;
    std::size_t end = first;
    while (end < text.size() && (text[end] == '0' || text[end] == '1')) ++end;
    return end - first > bit && text[end - 1 - bit] == '1';
}

}  // namespace

CGainOffsetCtlDocWin::CGainOffsetCtlDocWin(QWidget* parent)
    : CDialogBar(IDD_GAIN_OFFSET_BAR, QStringLiteral("[ Gain & Offset Control ]"), parent) {
    QWidget* body = Body();
    SetBodySize(250, 60);
    using namespace bar;
    Label(body, 0, "Gain", 8, 8, 50, 18);
    m_gain = Spin(body, this, IDC_GAIN_SPIN, SE_TYPE_INT, 1, 10, 60, 6, 70, 20);
    m_gain->setProperty("className", "SpinGainCtrl");
    m_gainCombo = Combo(body, IDC_GAIN_COMBO, 60, 30, 60, 22);
    for (const char* g : {"1", "2", "4", "8"}) m_gainCombo->addItem(g);
    // Wide enough for any whole-number gain the camera may hold and the combo box shows as an
    // item of its own, up to "-2147483648". It stands in the gain field's place (as each show
    // puts it), where the row leaves it room: in its template place it would lie over the
    // offset row.
    m_gainCombo->setMinimumContentsLength(11);
    m_gainCombo->resize(std::max(m_gainCombo->width(), m_gainCombo->sizeHint().width()),
                        m_gainCombo->height());
    m_gainCombo->move(m_gain->pos());
    Label(body, 0, "Offset", 8, 34, 50, 18);
    m_offset = Spin(body, this, IDC_OFFSET_SPIN, SE_TYPE_INT, 0, 255, 60, 32, 70, 20);
    m_offset->setProperty("className", "SpinOffsetCtrl");
    m_stepLabel = Label(body, IDC_OFFSET_STEP, QString(), 136, 34, 50, 18);
    m_unitLabel = Label(body, IDC_OFFSET_UNIT, QString(), 190, 34, 40, 18);
    m_gainCombo->hide();
    QObject::connect(m_gainCombo, &QComboBox::activated, this, [this] { OnGainSelect(); });
}

int CGainOffsetCtlDocWin::Group() const {
    const int type = bar::CameraType();
    if (IsInGaAsType(type)) return 1;
    if (IsFamily20007Type(type)) return 2;
    if (IsFamily2002Type(type)) return 3;
    return 4;
}

void CGainOffsetCtlDocWin::ShowValues() {
    m_stepLabel->setText(QString::fromStdString(m_stepText));
    m_unitLabel->setText(QString::fromStdString(m_unitText));
    m_gain->setVisible(m_comboMode == 0);
    m_gainCombo->setVisible(m_comboMode != 0);
}

void CGainOffsetCtlDocWin::SetStepText(int offset) {
    m_stepText = bar::Format("%.1lf", GetOffsetStep(offset));
}

double CGainOffsetCtlDocWin::GetOffsetStep(int offset) {
    const int group = Group();
    const bool wide = group == 1 || group == 2;
    if (wide ? (offset < -255 || offset > 255) : (offset < 0 || offset > 511)) return 0.0;
    CVornDevice* dev = bar::Device();
    std::string reg;
    if (dev == nullptr || !dev->GetSignalProcessorReg(0, reg, 1)) return 0.0;
    const double r = RegisterBit(reg, 7) ? 4000.0 : 2000.0;
    const int g = static_cast<int>(m_gain->GetValue());
    const int d = offset == 0 ? 1 : offset;
    std::string x = bar::Format("%.6f", g * 1.1764705882352942 * d);
    x.resize(x.size() - 3);  // three decimals remain, truncated
    return ReadReal(x) / r * 65536.0 / d;
}

void CGainOffsetCtlDocWin::Refresh() {
    CountRefresh();
    ReadFromCamera();
    UpdateControlStates();
    ShowValues();
}

void CGainOffsetCtlDocWin::ShowComboGain(int gain) {
    DropHeldGainItem();
    int index = m_gainCombo->findText(QString::number(gain));
    if (index < 0) {
        // A gain of no fixed item shows as an item of its own, so that what is shown and sent
        // with the offset is what the camera holds.
        m_gainCombo->addItem(QString::number(gain));
        index = m_gainCombo->count() - 1;
    }
    m_gainCombo->setCurrentIndex(index);
}

void CGainOffsetCtlDocWin::DropHeldGainItem() {
    while (m_gainCombo->count() > kFixedGains) m_gainCombo->removeItem(kFixedGains);
}

int CGainOffsetCtlDocWin::ReadFromCamera() {
    CVornDevice* dev = bar::Device();
    if (dev == nullptr) return 0;
    int g = 0;
    if (!dev->GetGain(&g, 0)) return 0;
    std::string t[6];
    if (!dev->GetComposition(t[0], t[1], t[2], t[3], t[4], t[5], 0)) return 0;
    const int group = Group();
    // Every value is shown as the camera holds it, also outside its field's range; the ranges
    // are set first so that none clamps it.
    if (group == 1 || group == 2) {
        m_gain->SetRange(1, group == 1 ? 5 : 3);
        m_gain->SetStep(1);
    }
    if (t[2] != "HS") {
        m_comboMode = 1;
        ShowComboGain(g);
    } else {
        m_comboMode = 0;
        DropHeldGainItem();
    }
    // The gain field shows the gain in the HS read-out and on the cameras of groups 1 and 2.
    if (m_comboMode == 0 || group == 1 || group == 2) m_gain->SetHeldValue(g);
    int offset = 0;
    if (group == 1 || group == 2) {
        int read = 0;
        if (dev->GetOffset(&read, 0)) {
            m_offset->SetRange(-255, 255);
            m_offset->SetStep(1);
            m_offset->SetHeldValue(read);
            offset = read;
        }
        SetStepText(offset);
        m_unitText = "ADU";
        ShowValues();
        return 1;
    }
    if (group == 3) {
        if (m_offset->GetStep() != 4) {
            m_offset->SetRange(0, 1020);
            m_offset->SetStep(4);
        }
        if (!dev->GetOffset(&offset, 0)) return 0;
        m_offset->SetHeldValue(static_cast<double>(offset) * 4.0);
        return 1;
    }
    if (m_offset->GetStep() != 1) {
        m_offset->SetStep(1);
        m_offset->SetRange(0, 255);
    }
    if (m_comboMode != 0) return 1;
    if (!dev->GetOffset(&offset, 0)) return 0;
    m_offset->SetHeldValue(offset);
    return 1;
}

int CGainOffsetCtlDocWin::WriteToCamera() {
    CVornDevice* dev = bar::Device();
    if (dev == nullptr) return 0;
    const int group = Group();
    // A held value (one the user did not change) goes back as it is held.
    if (group == 1 || group == 2) {
        const int offset = static_cast<int>(m_offset->GetValue());
        if (!dev->SetGain(static_cast<int>(m_gain->GetValue()), 0)) return 0;
        if (!dev->SetOffset(offset, 0)) return 0;
        SetStepText(offset);
        ShowValues();
        return 1;
    }
    const int gain = m_comboMode != 0 ? std::atoi(m_gainCombo->currentText().toLatin1().constData())
                                      : static_cast<int>(m_gain->GetValue());
    if (!dev->SetGain(gain, 1)) return 0;
    if (group == 3) {
        const auto v = static_cast<std::int64_t>(m_offset->GetValue());
        const std::int64_t o = v >> 2;
        // The held code, shown times four, is sent as it is held.
        if (m_offset->IsHeldOutside()) return dev->SetOffset(static_cast<int>(o), 1);
        if (v < 0 || o >= 256) return 0;
        m_offset->SetValue(static_cast<double>(o * 4));
        return dev->SetOffset(static_cast<int>(o), 1);
    }
    if (m_comboMode != 0) return 1;
    return dev->SetOffset(static_cast<int>(m_offset->GetValue()), 1);
}

void CGainOffsetCtlDocWin::UpdateControlStates() {
    const bool ok = bar::Usable(PERM_GAIN_OFFSET_BAR);
    m_gain->Enable(ok ? 1 : 0);
    m_offset->Enable(ok && m_comboMode == 0 ? 1 : 0);
}

void CGainOffsetCtlDocWin::showEvent(QShowEvent* event) {
    CDialogBar::showEvent(event);
    OnShow();
}

void CGainOffsetCtlDocWin::OnShow() {
    ShowValues();
    UpdateControlStates();
    m_gainCombo->move(m_gain->pos());
}

void CGainOffsetCtlDocWin::OnGainSelect() {
    if (!WriteToCamera()) {
        ReadFromCamera();
        ShowValues();
    } else if (m_comboMode != 0 && m_gainCombo->currentIndex() < kFixedGains) {
        // The camera holds a fixed gain now: the held one is no longer offered.
        DropHeldGainItem();
    }
    UpdateControlStates();
}

long CGainOffsetCtlDocWin::OnNotify(std::uintptr_t /*wParam*/, const NMHDR& header) {
    if (header.code == SEN_VALUECHANGE) OnGainSelect();
    return 0;
}
