// "Image Setup".
#include "ImageSettingDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "AppServices.h"
#include "DialogService.h"
#include "DialogSupport.h"
#include "MessageService.h"
#include "ScaleUnit.h"
#include "SpinEdit.h"
#include "VornAPLDoc.h"
#include "VornDevice.h"

namespace {

// Horizontal values go through DluX and vertical ones through DluY, so the layout numbers below
// are dialog units, not pixels.
QRect Dlu(int x, int y, int cx, int cy) { return QRect(DluX(x), DluY(y), DluX(cx), DluY(cy)); }

}  // namespace

// Builds and wires the controls but reads nothing from info; the stored settings are loaded by
// OnInitDialog at the first show. The record and the device are only referenced, so both must
// outlive the dialog.
CImageSettingDlg::CImageSettingDlg(tagIMAGE_SETTING_INFO* info, CVornDevice& device,
                                   QWidget* parent)
    : QDialog(parent), m_info(info), m_device(device) {
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Image Setup"));
    setFixedSize(DluX(250), DluY(200));

    // The depth of the current document's frames; 16 bits without one.
    if (CVornAPLDoc* doc = DocumentAccess().CurrentDocument()) {
        const int bits = doc->GetImageFormat().bitsPerPixel;
        // A depth outside 1 to 16 is ignored and the default of 16 stays, which keeps the shifts
        // by m_bits within range.
        if (bits >= 1 && bits <= 16) m_bits = bits;
    }

    auto check = [this](int id, const char* text, int x, int y, int cx) {
        auto* box = new QCheckBox(QString::fromLatin1(text), this);
        PlaceControl(box, id, x, y, cx, 10);
        return box;
    };
    m_profile = check(IDC_PROFILE, "Profile On/Off", 8, 6, 100);

    auto* scale = new QGroupBox(QStringLiteral("Scale"), this);
    scale->setGeometry(Dlu(4, 20, 242, 30));
    m_unit = new QComboBox(this);
    PlaceControl(m_unit, IDC_UNIT, 10, 31, 100, 14);
    m_ratio = CSpinEdit::CreateChild(this, IDC_RATIO, Dlu(116, 31, 70, 12));
    m_ratio->Configure(SE_TYPE_REAL, 2, 1.0, 0.0, kRatioMinimum, kRatioMaximum, 0.01, 1, "");
    m_ratioUnit = new QLabel(this);
    PlaceControl(m_ratioUnit, IDC_RATIO_UNIT, 190, 33, 50, 8);

    m_imageMax = check(IDC_IMAGE_MAX, "Image Maximum Mark On/Off", 8, 56, 115);
    m_imageMin = check(IDC_IMAGE_MIN, "Image Minimum Mark On/Off", 8, 70, 115);
    m_cursorMark = check(IDC_CURSOR_MARK, "Image Cursor Point Mark On/Off", 8, 84, 120);
    m_profileMax = check(IDC_PROFILE_MAX, "Profile Maximum Mark On/Off", 130, 56, 115);
    m_profileMin = check(IDC_PROFILE_MIN, "Profile Minimum Mark On/Off", 130, 70, 115);

    auto* level = new QGroupBox(QStringLiteral("Image Level Correction"), this);
    level->setGeometry(Dlu(4, 100, 242, 70));
    auto radio = [this](int id, const char* text, int x, int y) {
        auto* button = new QRadioButton(QString::fromLatin1(text), this);
        PlaceControl(button, id, x, y, 50, 10);
        return button;
    };
    m_fixed = radio(IDC_FIXED, "Fixed", 10, 112);
    m_auto = radio(IDC_AUTO, "Auto", 10, 128);
    m_manual = radio(IDC_MANUAL, "Manual", 10, 144);
    // Ties the three radio buttons to the LEVEL_* ids. OnInitDialog and OnOK still work on the
    // buttons themselves, so a new mode has to be added there too.
    auto* levels = new QButtonGroup(this);
    levels->addButton(m_fixed, LEVEL_FIXED);
    levels->addButton(m_auto, LEVEL_AUTO);
    levels->addButton(m_manual, LEVEL_MANUAL);
    m_roi = check(IDC_ROI, "ROI", 70, 128, 40);
    // The highest pixel value at this depth, for example 4095 for 12 bits and 65535 for 16.
    const double full = static_cast<double>((1 << m_bits) - 1);
    m_levelMin = CSpinEdit::CreateChild(this, IDC_LEVEL_MIN, Dlu(70, 143, 70, 12));
    m_levelMax = CSpinEdit::CreateChild(this, IDC_LEVEL_MAX, Dlu(150, 143, 70, 12));
    for (CSpinEdit* spin : {m_levelMin, m_levelMax})
        spin->Configure(SE_TYPE_REAL, 0, 0.0, 0.0, 0.0, full, 1.0, 1, "");

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    PlaceControl(ok, IDC_OK, 136, 178, 50, 14);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    PlaceControl(cancel, IDC_CANCEL, 192, 178, 50, 14);
    SetSpinEditCancelButton(cancel);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    // The clicked signal comes from the user and not from setChecked, so loading the settings does
    // not run UpdateEnables for each button; OnInitDialog calls it once at its end.
    for (QAbstractButton* b :
         std::initializer_list<QAbstractButton*>{m_profile, m_fixed, m_auto, m_manual})
        connect(b, &QAbstractButton::clicked, this, [this] { UpdateEnables(); });
    // Qt emits activated for a choice by the user only, so filling the list in OnInitDialog does
    // not start a unit change.
    connect(m_unit, &QComboBox::activated, this, [this](int) { OnUnitChanged(); });
}

CImageSettingDlg::~CImageSettingDlg() = default;

int CImageSettingDlg::DoModal() { return RunModal(*this) == QDialog::Accepted ? IDOK : IDCANCEL; }

// Loads the record at the first show only; hiding and showing the dialog again keeps what the user
// has entered.
void CImageSettingDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_initialised) OnInitDialog();
}

void CImageSettingDlg::OnInitDialog() {
    m_initialised = true;
    // Without a record the controls keep their constructor state and m_unitRow stays -1.
    if (m_info == nullptr) return;
    m_profile->setChecked(m_info->profileOn != 0);
    m_imageMax->setChecked(m_info->imageMaximumMark != 0);
    m_imageMin->setChecked(m_info->imageMinimumMark != 0);
    m_cursorMark->setChecked(m_info->cursorMark != 0);
    m_profileMax->setChecked(m_info->profileMaximumMark != 0);
    m_profileMin->setChecked(m_info->profileMinimumMark != 0);

    const bool noElectrons = !HasElectronUnit(m_device.GetCameraType());
    m_unitRow = FillUnitCombo(m_unit, m_info->unitId, noElectrons);
    // Kept as the record holds it, in axis units per ADU. The mV row displays a value 1000 times
    // larger, which OnNotify scales back.
    m_remembered = m_info->unitRatio;
    ShowRatio(m_ratio, m_unitRow, m_info->unitRatio);
    m_ratioUnit->setText(
        QString::fromLatin1(m_unitRow >= 0 ? ScaleUnits()[m_unitRow].ratioUnit : ""));

    const double full = static_cast<double>((1 << m_bits) - 1);
    m_fixed->setChecked(m_info->levelMode == LEVEL_FIXED);
    m_auto->setChecked(m_info->levelMode == LEVEL_AUTO);
    m_manual->setChecked(m_info->levelMode == LEVEL_MANUAL);
    // Stored limits count in manual mode only. The other modes show the full range, 0 to 4095 for
    // 12 bits, which is also what OnOK writes for them.
    const bool manual = m_info->levelMode == LEVEL_MANUAL;
    m_levelMin->SetValue(manual ? m_info->levelMinimum : 0.0);
    m_levelMax->SetValue(manual ? m_info->levelMaximum : full);
    m_roi->setChecked(m_info->levelMode == LEVEL_AUTO && m_info->levelRoi != 0);
    UpdateEnables();
}

// Works out the enabled states afresh from m_unitRow and the buttons, so it can run at any time
// and must run after each change to one of them.
void CImageSettingDlg::UpdateEnables() {
    m_profile->setEnabled(true);
    m_imageMax->setEnabled(true);
    m_imageMin->setEnabled(true);
    // The row test comes first, since -1 must not index the unit table.
    m_ratio->Enable(m_unitRow >= 0 && ScaleUnits()[m_unitRow].hasRatio ? 1 : 0);
    // Disabling leaves the check marks in place, so switching the profile off and on again brings
    // back the user's choice.
    m_profileMax->setEnabled(m_profile->isChecked());
    m_profileMin->setEnabled(m_profile->isChecked());
    m_levelMin->Enable(m_manual->isChecked() ? 1 : 0);
    m_levelMax->Enable(m_manual->isChecked() ? 1 : 0);
    m_roi->setEnabled(m_auto->isChecked());
}

// Follows edits of the ratio only; the level spins are read in OnOK. In the mV row the shown value
// is divided by 1000, so an entry of 250 is remembered as 0.25.
long CImageSettingDlg::OnNotify(std::uintptr_t, const NMHDR& header) {
    if (header.hwndFrom == m_ratio && header.code == SEN_VALUECHANGE)
        m_remembered =
            m_unitRow == SCALE_UNIT_MV ? m_ratio->GetValue() * 0.001 : m_ratio->GetValue();
    return 0;
}

void CImageSettingDlg::OnUnitChanged() {
    // Taken before m_unitRow is overwritten, because SwitchRatioUnit needs both the row being left
    // and the one being entered.
    const int oldRow = m_unitRow;
    const int newRow = UnitRowAt(m_unit->currentIndex());
    // Set before the switch, so that a ratio change notified while SwitchRatioUnit runs is scaled
    // for the new row.
    m_unitRow = newRow;
    // Without a valid row the ratio is disabled, while its label and the remembered value stay as
    // they were.
    if (newRow < 0) {
        UpdateEnables();
        return;
    }
    const tagSCALE_UNIT_INFO& unit = ScaleUnits()[newRow];
    m_ratioUnit->setText(QString::fromLatin1(unit.ratioUnit));
    m_remembered = SwitchRatioUnit(m_ratio, oldRow, newRow, m_remembered, &m_device);
    UpdateEnables();
}

// The single place that writes to the caller's record. If TakeSpinEdits returns false the dialog
// stays open and the record is unchanged.
void CImageSettingDlg::OnOK() {
    if (!TakeSpinEdits({m_ratio, m_levelMin, m_levelMax})) return;
    if (m_info != nullptr) {
        m_info->profileOn = m_profile->isChecked() ? 1 : 0;
        m_info->imageMaximumMark = m_imageMax->isChecked() ? 1 : 0;
        m_info->imageMinimumMark = m_imageMin->isChecked() ? 1 : 0;
        m_info->cursorMark = m_cursorMark->isChecked() ? 1 : 0;
        // Uses the profile state stored just above: with the profile off both marks are saved as
        // 0, even if their disabled boxes are still checked.
        m_info->profileMaximumMark = m_info->profileOn && m_profileMax->isChecked() ? 1 : 0;
        m_info->profileMinimumMark = m_info->profileOn && m_profileMin->isChecked() ? 1 : 0;
        if (m_unitRow >= 0) {
            m_info->unitId = ScaleUnits()[m_unitRow].unitId;
            m_info->unitText = ScaleUnits()[m_unitRow].axisUnit;
        } else {
            m_info->unitText.clear();
        }
        m_info->unitRatio = StoredRatio(m_ratio, m_unitRow);
        // Fixed is the fallback, so a record whose levelMode matched none of the three buttons is
        // saved as fixed unless the user picks another.
        const int mode = m_manual->isChecked() ? LEVEL_MANUAL
                         : m_auto->isChecked() ? LEVEL_AUTO
                                               : LEVEL_FIXED;
        m_info->levelMode = mode;
        const bool manual = mode == LEVEL_MANUAL;
        // The cast drops any fraction. Fixed and auto overwrite earlier manual limits with the
        // full range.
        m_info->levelMinimum = manual ? static_cast<int>(m_levelMin->GetValue()) : 0;
        m_info->levelMaximum =
            manual ? static_cast<int>(m_levelMax->GetValue()) : (1 << m_bits) - 1;
        // The ROI flag is kept in auto mode only, matching the box's enabled state.
        m_info->levelRoi = mode == LEVEL_AUTO && m_roi->isChecked() ? 1 : 0;
    }
    accept();
}

// Leaves the record as it was, since edits live in the controls until OnOK.
void CImageSettingDlg::OnCancel() { reject(); }
