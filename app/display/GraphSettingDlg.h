// "Single Line Profile Setup" (dialog 174): the X triple, unit label and ranges and the Y unit,
// ratio and range of the single-line profile graph, with its maximum and minimum marks.
#pragma once

#include <string>

#include <QDialog>

#include "DisplayCommon.h"
#include "ScaleUnit.h"

class CVornDevice;
class QCheckBox;

// The settings the single-line profile view fills and reads back.
struct tagGRAPH_SETTING_INFO {
    int xMode = 1;  // the derived one of start (0), end (1) and ratio (2)
    double xStart = 0.0;
    double xEnd = 0.0;
    double xRatio = 1.0;
    std::string unitLabel;
    int autoScaleX = 1;
    int autoScaleY = 1;
    double minimumX = 0.0;
    double minimumY = 0.0;  // Y values in the Y unit
    double maximumX = 0.0;
    double maximumY = 0.0;
    int yUnitId = 0;
    double yRatio = 1.0;
    std::string yUnitText = "ADU";
    int maximumMark = 0;
    int minimumMark = 0;
};

class CGraphSettingDlg : public QDialog, public INotifyReceiver {
public:
    enum : int {
        IDD = 174,
        IDC_Y_RATIO = 1306,
        IDC_MAX_MARK = 1308,
        IDC_MIN_MARK = 1309,
        IDC_OK = 1,
        IDC_CANCEL = 2,
    };

    CGraphSettingDlg(tagGRAPH_SETTING_INFO* info, CVornDevice& device, QWidget* parent = nullptr);
    ~CGraphSettingDlg() override;

    // Runs the dialog through the dialog service: IDOK (1) after the record was written back,
    // IDCANCEL (2) with the record untouched.
    int DoModal();
    void OnInitDialog();
    void OnOK();
    void OnCancel();

    CScaleEditor& Editor() { return m_editor; }
    long OnNotify(std::uintptr_t wParam, const NMHDR& header) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    tagGRAPH_SETTING_INFO* m_info;
    CScaleEditor m_editor;
    QCheckBox* m_maxMark;
    QCheckBox* m_minMark;
    bool m_initialised = false;
};
