// CLimitSetDialog: "Restriction Setup" (dialog 220), the frame-rate and temperature-command
// restrictions of Restrict.ini in the program folder, which the device object keeps while the
// program runs. Factory mode only.
#pragma once

#include <QDialog>

#include <string>

#include "VornDeviceTypes.h"

class CSpinEdit;
class CVornDevice;
class QButtonGroup;
class QLabel;

class CLimitSetDialog : public QDialog {
public:
    enum : int { IDD = 220 };
    enum : int {
        IDC_FRAME_NONE = 1418,
        IDC_FRAME_NO_QUERY = 1419,
        IDC_FRAME_LIMIT = 1420,
        IDC_TEMP_NONE = 1421,
        IDC_TEMP_LIMIT = 1423,
        IDC_TEMP_NO_TEMP_COMMAND = 1422,
        IDC_TEMP_NO_COMMAND = 1424,
        IDC_FRAME_EXPOSURE = 1425,
        IDC_TEMP_INTERVAL = 1298,
        IDC_TEMP_EXPOSURE = 1299,
        IDC_FRAME_UNIT = 1426,
        IDC_TEMP_UNIT = 1427,
    };

    explicit CLimitSetDialog(CVornDevice& device, QWidget* parent = nullptr);

    void OnInitDialog();
    // Reads Restrict.ini into the modes and spin edits, a value past a field's range shown as
    // it is; false when it cannot be read (incomplete), which restricts nothing.
    bool LoadSettings();
    // "msec" on USB; else "us" for a high-speed composition, "ms" otherwise, "??" unknown.
    std::string GetTimeUnitText();
    // Writes the modes and values and reads them back into the device; false on failure. When
    // they are what the file held at opening, the file is left untouched.
    bool SaveSettings();
    void OnFrameRateMode();
    void OnTemperatureMode();
    void OnOK();

    int m_frameRateMode = -1;
    int m_temperatureMode = -1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateData(bool take);

    CVornDevice& m_device;
    CSpinEdit* m_frameExposure = nullptr;
    CSpinEdit* m_tempInterval = nullptr;
    CSpinEdit* m_tempExposure = nullptr;
    QButtonGroup* m_frameGroup = nullptr;
    QButtonGroup* m_tempGroup = nullptr;
    QLabel* m_frameUnit = nullptr;
    QLabel* m_tempUnit = nullptr;
    bool m_initialized = false;
    tagRESTRICT_INFO m_loaded;  // the file's restrictions as read at opening
};
