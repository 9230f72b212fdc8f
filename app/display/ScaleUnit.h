// The value units of the graphs and images, and the editor of a profile graph's scales that the
// "Single Line Profile Setup" dialog and the "Scale" page share.
#pragma once

#include <string>

#include "DisplayCommon.h"

class CSpinEdit;
class CVornDevice;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;

// One value unit. The ratio is kept per ADU in the axis unit (mV per ADU for "Voltage (mV)");
// the dialogs show the mV ratio in uV per ADU.
struct tagSCALE_UNIT_INFO {
    const char* name;       // combo text
    const char* ratioUnit;  // shown beside the ratio
    const char* axisUnit;   // stored as the unit text
    int unitId;
    int hasRatio;
    int comboIndex;  // position in the combo last filled, -1 when not listed
};

enum : int { SCALE_UNIT_ADU = 0, SCALE_UNIT_MV = 1, SCALE_UNIT_ELECTRON = 2, SCALE_UNIT_COUNT = 3 };

// The three rows in order: "ADC Count (ADU)", "Voltage (mV)", "Electron Numbers (e-)".
tagSCALE_UNIT_INFO* ScaleUnits();
// The row with the unit id, null when none has it.
const tagSCALE_UNIT_INFO* FindScaleUnit(int unitId);

// Limits of the ratio and value spins.
constexpr double kRatioMinimum = 0.01;
constexpr double kRatioMaximum = 99999.99;
constexpr double kMicroVoltRatioMaximum = 99999999.99;

// Fills the combo with the listed rows (each row remembers its position; others -1) and
// selects the row of `unitId` (no selection when none matches); returns the selected row
// index (-1 for none). `excludeElectrons` leaves "Electron Numbers (e-)" out.
int FillUnitCombo(QComboBox* combo, int unitId, bool excludeElectrons);
// The row shown at a combo position (-1 when none).
int UnitRowAt(int comboIndex);
// Shows a stored ratio in the ratio spin: times 1000 with the microvolt range for mV, else as
// it is with the plain range.
void ShowRatio(CSpinEdit* spin, int row, double ratio);
// The stored ratio of the spin's value for the row: 1.0 without ratio, value x 0.001 for mV.
double StoredRatio(const CSpinEdit* spin, int row);

// The ratio spin's part of a unit change from `oldRow` to `newRow`. Leaving a row with ratio
// remembers the ratio it shows in stored units (the remembered one keeps its own value while
// the spin shows it, even clamped); "Electron Numbers (e-)" takes the camera's system gain in
// e- per ADU when it can be read (without a report), from any other row; a row without ratio
// shows 1.0; a row with ratio shows the remembered ratio (as the spin holds it when its range
// clamps it). Returns the remembered ratio.
double SwitchRatioUnit(CSpinEdit* spin, int oldRow, int newRow, double remembered,
                       CVornDevice* device);

// The scale values a profile graph's settings hold.
struct tagSCALE_VALUES {
    int xMode = 1;  // the derived one of start (0), end (1) and ratio (2)
    double start = 0.0;
    double end = 0.0;
    double ratio = 1.0;
    std::string unitLabel;
    int autoX = 1;
    int autoY = 1;
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;
    int yUnitId = 0;
    double yRatio = 1.0;
    std::string yUnitText;
};

// The controls and behaviour of a profile graph's scales: the X triple with its radios, the
// unit label, the X and Y auto-scale checks with their ranges, the Y unit combo, its ratio spin
// and ratio-unit static. The owner (dialog or page) forwards SEN_VALUECHANGE to OnNotify.
class CScaleEditor {
public:
    enum : int {
        IDC_START_RADIO = 1317,
        IDC_END_RADIO = 1318,
        IDC_RATIO_RADIO = 1319,
        IDC_START = 1311,
        IDC_END = 1310,
        IDC_RATIO = 1312,
        IDC_UNIT_LABEL = 1132,
        IDC_AUTO_X = 1122,
        IDC_MIN_X = 1313,
        IDC_MAX_X = 1314,
        IDC_UNIT = 1305,
        IDC_RATIO_UNIT = 1307,
        IDC_AUTO_Y = 1127,
        IDC_MIN_Y = 1315,
        IDC_MAX_Y = 1316,
    };

    // Creates the controls on `parent`, offset by (x, y) dialog units; the Y ratio spin gets
    // `yRatioId`. The device reads the system gain for "Electron Numbers (e-)".
    CScaleEditor(QWidget* parent, int yRatioId, CVornDevice* device, int x = 0, int y = 0);

    // Shows the values: the X range and ratio, the Y unit with its ratio (the raw Y range kept
    // for unit changes), the X mode, the automatic flags and the ranges.
    void Load(const tagSCALE_VALUES& values);
    // Reads the shown values back (ratio in stored units).
    tagSCALE_VALUES Read() const;
    // Commits every open edit; false when one of them refused its entry.
    bool CommitEdits();

    // The derived value of the X triple: clicking radio k makes k derived.
    void SetXMode(int mode);
    // The first cleared radio in the order 2, 1, 0; -1 when all three are set.
    int GetXMode() const;
    void OnAutoChanged();
    void OnUnitChanged();
    void OnRatioEdited();
    // True when the notification was the Y ratio spin's value change (handled).
    bool OnNotify(const NMHDR& header);

    QRadioButton* xRadio[3] = {};
    CSpinEdit* xSpin[3] = {};  // start, end, ratio
    QLineEdit* unitLabel = nullptr;
    QCheckBox* autoX = nullptr;
    CSpinEdit* minX = nullptr;
    CSpinEdit* maxX = nullptr;
    QComboBox* unitCombo = nullptr;
    CSpinEdit* yRatio = nullptr;
    QLabel* ratioUnit = nullptr;
    QCheckBox* autoY = nullptr;
    CSpinEdit* minY = nullptr;
    CSpinEdit* maxY = nullptr;

    int unitRow = -1;         // the row selected
    double remembered = 1.0;  // the remembered ratio (stored units)
    double rawMinimum = 0.0;  // the Y range in ADU, taken at opening
    double rawMaximum = 0.0;

private:
    // The Y range spins for a row with or without ratio (the ADU maximum as given).
    void FormatYRange(bool ratio, double aduMaximum = 99999999999.0);
    void ShowScaledY();

    CVornDevice* m_device;
    tagSCALE_VALUES m_loaded;  // what Load showed; Read keeps what no control holds
};
