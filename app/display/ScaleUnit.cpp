// The value units and the scale editor of the profile graph settings.
#include "ScaleUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>

#include "DialogSupport.h"
#include "SpinEdit.h"
#include "VornDevice.h"

namespace {

// The row order must match the SCALE_UNIT_ constants, which index this table directly. It is not
// const because FillUnitCombo writes comboIndex into it, and that column is shared by every combo
// filled from here.
tagSCALE_UNIT_INFO g_units[SCALE_UNIT_COUNT] = {
    {"ADC Count (ADU)", "", "ADU", 0, 0, -1},
    {"Voltage (mV)", "uV/ADU", "mV", 1, 1, -1},
    {"Electron Numbers (e-)", "e-/ADU", "e-", 2, 1, -1},
};

constexpr double kValueMaximumRatio = 99999999999.99;
// The maximum the ADU range takes after a unit change, as written for that step.
constexpr double kValueMaximumAduSwitched = 99999999999.9;

QRect Dlu(int x, int y, int cx, int cy) { return QRect(DluX(x), DluY(y), DluX(cx), DluY(cy)); }

// Creates a spin for real values with two decimals and a step of 0.01. For minY and maxY,
// FormatYRange later replaces the format, range and step.
CSpinEdit* RealSpin(QWidget* parent, int id, const QRect& at, double minimum, double maximum) {
    CSpinEdit* spin = CSpinEdit::CreateChild(parent, id, at);
    spin->Configure(SE_TYPE_REAL, 2, 0.0, 0.0, minimum, maximum, 0.01, 1, "");
    return spin;
}

}  // namespace

tagSCALE_UNIT_INFO* ScaleUnits() { return g_units; }

const tagSCALE_UNIT_INFO* FindScaleUnit(int unitId) {
    for (const tagSCALE_UNIT_INFO& unit : g_units)
        if (unit.unitId == unitId) return &unit;
    return nullptr;
}

int FillUnitCombo(QComboBox* combo, int unitId, bool excludeElectrons) {
    combo->clear();
    int selected = -1;
    for (int row = 0; row < SCALE_UNIT_COUNT; ++row) {
        tagSCALE_UNIT_INFO& unit = g_units[row];
        // Cleared before the skip below, so an excluded row does not keep its position from an
        // earlier fill.
        unit.comboIndex = -1;
        if (excludeElectrons && row == SCALE_UNIT_ELECTRON) continue;
        unit.comboIndex = combo->count();
        combo->addItem(QString::fromLatin1(unit.name));
        // Should two rows share a unit id, the first one listed wins. An excluded row never gets
        // here, so asking for its id leaves the combo without a selection.
        if (unit.unitId == unitId && selected < 0) selected = row;
    }
    combo->setCurrentIndex(selected >= 0 ? g_units[selected].comboIndex : -1);
    return selected;
}

int UnitRowAt(int comboIndex) {
    // Without this test, position -1 (nothing selected) would match a row that is not listed,
    // since such rows hold -1 too.
    if (comboIndex < 0) return -1;
    for (int row = 0; row < SCALE_UNIT_COUNT; ++row)
        if (g_units[row].comboIndex == comboIndex) return row;
    return -1;
}

void ShowRatio(CSpinEdit* spin, int row, double ratio) {
    if (row == SCALE_UNIT_MV) {
        // The range goes in before the value, or the previous range could clamp it: 200 mV per ADU
        // shows as 200000 uV, which is past the plain maximum of 99999.99.
        spin->SetRange(kRatioMinimum, kMicroVoltRatioMaximum);
        spin->SetValue(ratio * 1000.0);
    } else {
        spin->SetRange(kRatioMinimum, kRatioMaximum);
        spin->SetValue(ratio);
    }
}

// The inverse of ShowRatio: 500 shown in the mV row gives 0.5 mV per ADU. Without a selected row
// it returns 1.0, the same as for a row without ratio.
double StoredRatio(const CSpinEdit* spin, int row) {
    if (row < 0 || !g_units[row].hasRatio) return 1.0;
    if (row == SCALE_UNIT_MV) return spin->GetValue() * 0.001;
    return spin->GetValue();
}

namespace {

// The value ShowRatio puts in the spin for a stored ratio of the row.
double ShownRatioValue(int row, double ratio) {
    // Must mirror the scaling and limits of ShowRatio exactly, because SwitchRatioUnit compares
    // the result with the spin's value by != to tell whether the user changed the ratio.
    if (row == SCALE_UNIT_MV)
        return std::clamp(ratio * 1000.0, kRatioMinimum, kMicroVoltRatioMaximum);
    return std::clamp(ratio, kRatioMinimum, kRatioMaximum);
}

}  // namespace

double SwitchRatioUnit(CSpinEdit* spin, int oldRow, int newRow, double remembered,
                       CVornDevice* device) {
    // Leaving a row with ratio: the ratio it shows, in stored units. While the spin still shows
    // the remembered ratio, that keeps its own value (the spin may have clamped it to its range).
    if (oldRow >= 0 && g_units[oldRow].hasRatio &&
        spin->GetValue() != ShownRatioValue(oldRow, remembered))
        remembered = StoredRatio(spin, oldRow);
    // Electrons: the camera's system gain is the ratio, in e- per ADU, when it can be read.
    if (newRow == SCALE_UNIT_ELECTRON && oldRow != SCALE_UNIT_ELECTRON && device != nullptr) {
        float gain = 0.0f;
        // A failed read or a gain of 0 or less keeps the remembered ratio.
        if (device->GetCameraDataValue("SGN", &gain, 0) && gain > 0.0f) remembered = gain;
    }
    if (newRow < 0) return remembered;
    if (!g_units[newRow].hasRatio) {
        // Only the display becomes 1.0. The remembered ratio is returned unchanged, so a later
        // switch to a row with ratio can bring it back.
        spin->SetRange(kRatioMinimum, kRatioMaximum);
        spin->SetValue(1.0);
    } else {
        // For example, 0.000005 mV per ADU would show as 0.005 uV; the spin's minimum makes that
        // 0.01, and the ratio then remembered is 0.00001.
        ShowRatio(spin, newRow, remembered);
        // A ratio past the spin's range is in effect as the spin shows it.
        if (spin->GetValue() != (newRow == SCALE_UNIT_MV ? remembered * 1000.0 : remembered))
            remembered = StoredRatio(spin, newRow);
    }
    return remembered;
}

// ============================================================================ CScaleEditor

CScaleEditor::CScaleEditor(QWidget* parent, int yRatioId, CVornDevice* device, int x, int y)
    : m_device(device) {
    const char* radioTexts[3] = {"Start Value", "End Value", "Axis Scaling"};
    const int radioIds[3] = {IDC_START_RADIO, IDC_END_RADIO, IDC_RATIO_RADIO};
    const int spinIds[3] = {IDC_START, IDC_END, IDC_RATIO};
    // The index k is also the X mode: 0 start, 1 end, 2 ratio. The arrays above and the handling
    // in SetXMode and GetXMode depend on that order.
    for (int k = 0; k < 3; ++k) {
        xRadio[k] = new QRadioButton(QString::fromLatin1(radioTexts[k]), parent);
        // Two of the three radios are checked at a time, which Qt's automatic exclusion among
        // siblings would prevent.
        xRadio[k]->setAutoExclusive(false);
        PlaceControl(xRadio[k], radioIds[k], x + 8, y + 14 + 16 * k, 58, 10);
        xSpin[k] = RealSpin(parent, spinIds[k], Dlu(x + 70, y + 13 + 16 * k, 70, 12),
                            k == 2 ? kRatioMinimum : 0.0, kRatioMaximum);
        QObject::connect(xRadio[k], &QRadioButton::clicked, parent, [this, k] { SetXMode(k); });
    }
    auto* labelText = new QLabel(QStringLiteral("Unit Label"), parent);
    labelText->setGeometry(Dlu(x + 150, y + 15, 40, 8));
    unitLabel = new QLineEdit(parent);
    unitLabel->setMaxLength(20);
    PlaceControl(unitLabel, IDC_UNIT_LABEL, x + 192, y + 13, 60, 12);
    autoX = new QCheckBox(QStringLiteral("Auto Scale"), parent);
    PlaceControl(autoX, IDC_AUTO_X, x + 150, y + 30, 60, 10);
    minX = RealSpin(parent, IDC_MIN_X, Dlu(x + 150, y + 45, 50, 12), 0.0, kRatioMaximum);
    maxX = RealSpin(parent, IDC_MAX_X, Dlu(x + 202, y + 45, 50, 12), 0.0, kRatioMaximum);

    unitCombo = new QComboBox(parent);
    PlaceControl(unitCombo, IDC_UNIT, x + 8, y + 80, 100, 14);
    yRatio = RealSpin(parent, yRatioId, Dlu(x + 112, y + 80, 66, 12), kRatioMinimum, kRatioMaximum);
    ratioUnit = new QLabel(parent);
    PlaceControl(ratioUnit, IDC_RATIO_UNIT, x + 182, y + 82, 40, 8);
    autoY = new QCheckBox(QStringLiteral("Auto Scale"), parent);
    PlaceControl(autoY, IDC_AUTO_Y, x + 8, y + 97, 55, 10);
    minY = RealSpin(parent, IDC_MIN_Y, Dlu(x + 70, y + 96, 85, 12), 0.0, kRatioMaximum);
    maxY = RealSpin(parent, IDC_MAX_Y, Dlu(x + 160, y + 96, 85, 12), 0.0, kRatioMaximum);

    // The signals clicked and activated come from user actions and not from setChecked or
    // setCurrentIndex, so Load can fill these controls without running the handlers. The lambdas
    // hold this, so the editor has to live as long as its controls can emit.
    QObject::connect(autoX, &QCheckBox::clicked, parent, [this] { OnAutoChanged(); });
    QObject::connect(autoY, &QCheckBox::clicked, parent, [this] { OnAutoChanged(); });
    QObject::connect(unitCombo, &QComboBox::activated, parent, [this](int) { OnUnitChanged(); });
}

// The radios work in reverse: the checked ones mark the two values the user enters, the cleared
// one the derived value, whose spin is disabled. Mode 1 checks Start Value and Axis Scaling and
// clears End Value. Setting all three also undoes the toggle Qt made on the click.
void CScaleEditor::SetXMode(int mode) {
    for (int k = 0; k < 3; ++k) {
        const bool derived = k == mode;
        xRadio[k]->setChecked(!derived);
        xSpin[k]->Enable(derived ? 0 : 1);
    }
}

int CScaleEditor::GetXMode() const {
    for (int k = 2; k >= 0; --k)
        if (!xRadio[k]->isChecked()) return k;
    return -1;
}

void CScaleEditor::OnAutoChanged() {
    minX->Enable(autoX->isChecked() ? 0 : 1);
    maxX->Enable(autoX->isChecked() ? 0 : 1);
    minY->Enable(autoY->isChecked() ? 0 : 1);
    maxY->Enable(autoY->isChecked() ? 0 : 1);
}

// A row with ratio gets two decimals and steps of 0.01, ADU whole numbers and steps of 1. Callers
// run this before setting minY and maxY, so that the values meet the new range and not the old
// one.
void CScaleEditor::FormatYRange(bool ratio, double aduMaximum) {
    for (CSpinEdit* spin : {minY, maxY}) {
        spin->SetFormat(SE_TYPE_REAL, ratio ? 2 : 0);
        spin->SetRange(0.0, ratio ? kValueMaximumRatio : aduMaximum);
        spin->SetStep(ratio ? 0.01 : 1.0);
    }
}

void CScaleEditor::ShowScaledY() {
    // The range is computed from the raw ADU values and not from the shown ones, so rounding in
    // the spins does not build up: raw 0 to 4095 at a ratio of 0.5 shows 0 to 2047.5.
    minY->SetValue(remembered * rawMinimum);
    maxY->SetValue(remembered * rawMaximum);
}

void CScaleEditor::Load(const tagSCALE_VALUES& values) {
    m_loaded = values;
    xSpin[0]->SetValue(values.start);
    xSpin[1]->SetValue(values.end);
    xSpin[2]->SetValue(values.ratio);
    unitLabel->setText(QString::fromStdString(values.unitLabel));

    unitRow = FillUnitCombo(unitCombo, values.yUnitId, false);
    const bool ratio = unitRow >= 0 && ScaleUnits()[unitRow].hasRatio;
    // A ratio of 0 would make the raw range infinite: the shown values stand for it then.
    if (unitRow > 0 && values.yRatio != 0.0) {
        // Undoes the ratio to get back to ADU: a stored maximum of 2047.5 at 0.5 per ADU gives
        // 4095. Row 0 is ADU itself and needs no division.
        rawMinimum = values.minY / values.yRatio;
        rawMaximum = values.maxY / values.yRatio;
    } else {
        rawMinimum = values.minY;
        rawMaximum = values.maxY;
    }
    // Takes the stored ratio and not the spin's value, which may be clamped; SwitchRatioUnit
    // relies on this to keep the exact ratio.
    remembered = values.yRatio;
    ShowRatio(yRatio, unitRow, values.yRatio);

    SetXMode(values.xMode);
    ratioUnit->setText(QString::fromLatin1(unitRow >= 0 ? ScaleUnits()[unitRow].ratioUnit : ""));
    yRatio->Enable(ratio ? 1 : 0);
    FormatYRange(ratio);

    autoX->setChecked(values.autoX != 0);
    autoY->setChecked(values.autoY != 0);
    minX->SetValue(values.minX);
    maxX->SetValue(values.maxX);
    minY->SetValue(values.minY);
    maxY->SetValue(values.maxY);
    // Called explicitly because setChecked does not emit clicked; otherwise the range spins would
    // keep their earlier enabled state.
    OnAutoChanged();
}

void CScaleEditor::OnRatioEdited() {
    // With automatic scaling the Y range is left alone. The new ratio is not lost: SwitchRatioUnit
    // finds the spin changed when the unit does, and Read takes the ratio from the spin.
    if (autoY->isChecked()) return;
    // An entry of 250 uV becomes 0.25 mV per ADU, so a raw maximum of 4095 then shows as 1023.75.
    remembered = unitRow == SCALE_UNIT_MV ? yRatio->GetValue() * 0.001 : yRatio->GetValue();
    ShowScaledY();
}

bool CScaleEditor::OnNotify(const NMHDR& header) {
    if (header.hwndFrom != yRatio || header.code != SEN_VALUECHANGE) return false;
    OnRatioEdited();
    return true;
}

void CScaleEditor::OnUnitChanged() {
    // Kept before unitRow is overwritten, because the ratio spin still shows its value in the old
    // row's unit and SwitchRatioUnit needs that row to convert it.
    const int oldRow = unitRow;
    const int newRow = UnitRowAt(unitCombo->currentIndex());
    unitRow = newRow;
    if (newRow < 0) return;
    const tagSCALE_UNIT_INFO& unit = ScaleUnits()[newRow];
    ratioUnit->setText(QString::fromLatin1(unit.ratioUnit));
    yRatio->Enable(unit.hasRatio ? 1 : 0);

    remembered = SwitchRatioUnit(yRatio, oldRow, newRow, remembered, m_device);
    if (!unit.hasRatio) {
        FormatYRange(false, kValueMaximumAduSwitched);
        // ADU shows the raw range as it stands, with no ratio applied.
        minY->SetValue(rawMinimum);
        maxY->SetValue(rawMaximum);
        return;
    }
    FormatYRange(true);
    ShowScaledY();
}

bool CScaleEditor::CommitEdits() {
    return TakeSpinEdits({xSpin[0], xSpin[1], xSpin[2], minX, maxX, yRatio, minY, maxY});
}

tagSCALE_VALUES CScaleEditor::Read() const {
    // Starting from the loaded values keeps the unit id and unit text when no row is selected.
    tagSCALE_VALUES values = m_loaded;
    values.xMode = GetXMode();
    values.start = xSpin[0]->GetValue();
    values.end = xSpin[1]->GetValue();
    values.ratio = xSpin[2]->GetValue();
    values.unitLabel = unitLabel->text().toStdString();
    values.autoX = autoX->isChecked() ? 1 : 0;
    values.autoY = autoY->isChecked() ? 1 : 0;
    values.minX = minX->GetValue();
    values.maxX = maxX->GetValue();
    values.minY = minY->GetValue();
    values.maxY = maxY->GetValue();
    if (unitRow >= 0) {
        values.yUnitId = ScaleUnits()[unitRow].unitId;
        values.yUnitText = ScaleUnits()[unitRow].axisUnit;
    }
    // Converted back from the spin, so 500 in the mV row is stored as 0.5; the ADU row stores 1.0
    // whatever ratio is remembered.
    values.yRatio = StoredRatio(yRatio, unitRow);
    return values;
}
