// "Image Setup" (dialog 209): the image view's profile switch, marks, value unit and level
// correction.
#pragma once

#include <string>

#include <QDialog>

#include "DisplayCommon.h"
#include "LevelMap.h"

class CSpinEdit;
class CVornDevice;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

// Carries the settings both ways: the dialog reads it at the first show and writes it back on OK.
struct tagIMAGE_SETTING_INFO {
    int profileOn = 0;
    int imageMaximumMark = 0;
    int imageMinimumMark = 0;
    int cursorMark = 0;
    int profileMaximumMark = 0;
    int profileMinimumMark = 0;
    int unitId = 0;          // 0 ADU, 1 mV, 2 e-
    double unitRatio = 1.0;  // axis unit per ADU
    std::string unitText = "ADU";
    // One of the LEVEL_* values.
    int levelMode = LEVEL_FIXED;
    // The two limits are the user's in manual mode; in the other modes OK stores 0 and the highest
    // value of the bit depth.
    int levelMinimum = 0;
    int levelMaximum = 0;
    // Nonzero after OK only when levelMode is LEVEL_AUTO.
    int levelRoi = 0;
};

// Receives its spin edits' notifications through INotifyReceiver, and its buttons' and combo's
// events through Qt signals.
class CImageSettingDlg : public QDialog, public INotifyReceiver {
public:
    enum : int {
        IDD = 209,
        IDC_PROFILE = 1293,
        IDC_UNIT = 1295,
        IDC_RATIO = 1297,
        IDC_RATIO_UNIT = 1304,
        IDC_IMAGE_MAX = 1302,
        IDC_IMAGE_MIN = 1301,
        IDC_CURSOR_MARK = 1305,
        IDC_PROFILE_MAX = 1303,
        IDC_PROFILE_MIN = 1300,
        IDC_FIXED = 1403,
        IDC_AUTO = 1404,
        IDC_MANUAL = 1405,
        IDC_LEVEL_MIN = 1298,
        IDC_LEVEL_MAX = 1299,
        IDC_ROI = 1406,
        IDC_OK = 1,
        IDC_CANCEL = 2,
    };

    // The level spins run 0 .. 2^bits - 1 with the current document's bit depth (16 bits
    // without a document).
    CImageSettingDlg(tagIMAGE_SETTING_INFO* info, CVornDevice& device, QWidget* parent = nullptr);
    ~CImageSettingDlg() override;

    int DoModal();
    void OnInitDialog();
    void OnOK();
    void OnCancel();
    void OnUnitChanged();
    void UpdateEnables();
    long OnNotify(std::uintptr_t wParam, const NMHDR& header) override;

    int GetBits() const { return m_bits; }
    double GetRememberedRatio() const { return m_remembered; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The caller's record, not owned; may be null, and then OK closes the dialog without storing
    // anything.
    tagIMAGE_SETTING_INFO* m_info;
    CVornDevice& m_device;
    int m_bits = 16;
    // Index into ScaleUnits(), or -1 for no unit. It is not the combo's index, which UnitRowAt
    // translates.
    int m_unitRow = -1;
    // The ratio without the mV row's factor of 1000.
    double m_remembered = 1.0;
    bool m_initialised = false;

    // The controls are children of the dialog, so Qt deletes them with it.
    QCheckBox* m_profile;
    QComboBox* m_unit;
    CSpinEdit* m_ratio;
    QLabel* m_ratioUnit;
    QCheckBox* m_imageMax;
    QCheckBox* m_imageMin;
    QCheckBox* m_cursorMark;
    QCheckBox* m_profileMax;
    QCheckBox* m_profileMin;
    QRadioButton* m_fixed;
    QRadioButton* m_auto;
    QRadioButton* m_manual;
    CSpinEdit* m_levelMin;
    CSpinEdit* m_levelMax;
    QCheckBox* m_roi;
};
