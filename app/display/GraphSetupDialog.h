// "Multi Line Profile Setup " (dialog 212): the property sheet of the multi-line, multi-X and
// multi-Y profile views with the pages "Scale" (213) and "Calculation" (214). The pages read and
// write the current document's graph settings; the auto-scale flags and ranges go back through
// a tagGRAPH_SETUP_INFO.
#pragma once

#include <QDialog>
#include <QTabWidget>
#include <QWidget>

#include "DisplayCommon.h"
#include "ScaleUnit.h"

class CVornAPLDoc;
class CVornDevice;
class QCheckBox;
class QGroupBox;
class QPushButton;

struct tagGRAPH_SETUP_INFO {
    int graphType = 0;  // GraphType 0..3
    int autoScaleFirst = 1;
    int autoScaleSecond = 1;
    double minimumFirst = 0.0;
    double minimumSecond = 0.0;
    double maximumFirst = 0.0;
    double maximumSecond = 0.0;
};

// A page of the sheet: loads from the document and applies to it.
class CGraphSetupPage : public QWidget {
public:
    explicit CGraphSetupPage(QWidget* parent) : QWidget(parent) {}
    // Graph types 0..3; false for others.
    virtual bool SetGraphType(int type) = 0;
    // Reads the page's values from the document; false when it cannot.
    virtual bool LoadFromDocument(CVornAPLDoc* doc) = 0;
    // Checks and stores the values in the document; false (nothing written) when a check fails.
    virtual bool Apply() = 0;
    // Whether the page may be edited in the measure state (refused pages are not applied).
    bool m_permitted = true;
};

// "Scale" (dialog 213).
class CGraphSetupPPScale : public CGraphSetupPage, public INotifyReceiver {
public:
    enum : int {
        IDD = 213,
        IDC_Y_RATIO = 1346,
        IDC_FIRST_GROUP = 1397,
        IDC_SECOND_GROUP = 1398,
    };
    CGraphSetupPPScale(CVornDevice* device, QWidget* parent = nullptr);

    bool SetGraphType(int type) override;
    bool LoadFromDocument(CVornAPLDoc* doc) override;
    // Takes the auto flags and ranges of axis 0 (first) and 1 (second).
    void SetAxes(const tagGRAPH_SETUP_INFO& info);
    bool Apply() override;
    long OnNotify(std::uintptr_t wParam, const NMHDR& header) override;

    CScaleEditor& Editor() { return m_editor; }
    // The values as last loaded or applied.
    const tagSCALE_VALUES& Values() const { return m_values; }

private:
    CScaleEditor m_editor;
    QGroupBox* m_firstGroup;
    QGroupBox* m_secondGroup;
    CVornAPLDoc* m_doc = nullptr;
    int m_graphType = 0;
    tagSCALE_VALUES m_values;
    bool m_shown = false;
};

// "Calculation" (dialog 214).
class CGraphSetupPPCalc : public CGraphSetupPage {
public:
    enum : int {
        IDD = 214,
        IDC_LINE = 1344,
        IDC_PIXEL = 1345,
        IDC_LINE_MAX = 1346,
        IDC_LINE_MIN = 1347,
        IDC_PIXEL_MAX = 1348,
        IDC_PIXEL_MIN = 1349,
    };
    explicit CGraphSetupPPCalc(QWidget* parent = nullptr);

    bool SetGraphType(int type) override;
    bool LoadFromDocument(CVornAPLDoc* doc) override;
    bool Apply() override;
    // Keeps one calculation on and enables the marks of the calculations that are on.
    void OnCalculationClicked(bool line);

    QCheckBox* line;
    QCheckBox* pixel;
    QCheckBox* lineMax;
    QCheckBox* lineMin;
    QCheckBox* pixelMax;
    QCheckBox* pixelMin;

private:
    void UpdateEnables();

    CVornAPLDoc* m_doc = nullptr;
    int m_graphType = 1;
};

class CGraphSetupPSheet : public QTabWidget {
public:
    enum : int { IDC_SHEET = 300 };
    explicit CGraphSetupPSheet(QWidget* parent = nullptr);

    tagGRAPH_SETUP_INFO m_info;
    int m_measureState = 0;
    int m_cooling = 0;
    CGraphSetupPPScale* m_scale = nullptr;
    CGraphSetupPPCalc* m_calc = nullptr;
};

class CGraphSetupDialog : public QDialog {
public:
    enum : int {
        IDD = 212,
        IDC_OK = 1,
        IDC_CANCEL = 2,
        IDC_APPLY = 12321,
        RESULT_CLOSED = 135,
    };

    CGraphSetupDialog(tagGRAPH_SETUP_INFO* info, CVornDevice& device, QWidget* parent = nullptr);
    ~CGraphSetupDialog() override;

    // 135 for OK and Cancel alike; -1 when the sheet could not be built.
    int DoModal();
    void OnOK();
    void OnCancel();
    bool Created() const { return m_sheet != nullptr; }
    CGraphSetupPSheet* Sheet() { return m_sheet; }

private:
    void Arrange();

    tagGRAPH_SETUP_INFO* m_info;
    CGraphSetupPSheet* m_sheet = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
