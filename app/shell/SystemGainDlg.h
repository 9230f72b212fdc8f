// CSystemGainDlg: the modeless "System Gain" dialog (template 253 with menu 146). It measures
// the camera's system gain in electrons per ADU: the user gives the calibration current I1
// (nA); the average signal (ADU) of the sensor's effective area comes from a new acquisition or
// from the frames already in the document; the gain, the number of electrons I1 delivers in
// 4 us divided by the average, is written into the camera (camera data item "SGN") and,
// from the menu, into its EEPROM. I1 and the average are kept in [SystemGain] of Vorn-USB.ini.
//
// The main frame creates it on the first System Gain command and from then on only shows and
// hides it. While it exists the document's frame callbacks report every acquisition to it
// (WM_SYSGAIN_FRAME, WM_SYSGAIN_STATUS, WM_SYSGAIN_END); all handlers run on the
// user-interface thread.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

#include "DisplayCommon.h"

class CColorStatic;
class CSpinEdit;
class CVornAPLApp;
class CVornAPLDoc;
class QAction;
class QMenuBar;
class QPushButton;
class QRadioButton;

class CSystemGainDlg : public QDialog, public INotifyReceiver {
public:
    enum : int { IDD = 253, IDR_MENU = 146 };
    enum : int {
        IDC_I1 = 1601,
        IDC_AVERAGE = 1603,
        IDC_SET_AVE1 = 1605,
        IDC_USE_NEW_DATA = 1418,
        IDC_USE_IMAGE_DATA = 1419,
        IDC_DATA_SAVE = 1607,
        IDC_SYSTEM_GAIN = 1608,
        IDC_STATUS = 1476,
        IDC_APPLY = 1600,
    };
    enum : int {
        ID_PARAMETER_LOAD = 32835,  // "&Load (EEPROM->Register)"
        ID_PARAMETER_SAVE = 32836,  // "&Save (Register->EEPROM)"
    };
    // Status colours: light grey background, red text.
    static constexpr COLORREF kStatusBkColor = 0xC0C0C0;
    static constexpr COLORREF kStatusTextColor = 0x0000FF;
    // The largest gain the camera keeps.
    static constexpr double kMaxGain = 255.99;

    CSystemGainDlg(CVornAPLApp& app, QWidget* parent);
    ~CSystemGainDlg() override;
    CSystemGainDlg(const CSystemGainDlg&) = delete;
    CSystemGainDlg& operator=(const CSystemGainDlg&) = delete;

    // The gain of current `i1` (nA) over `average` (ADU): |I1 x 1e-9 x 4e-6 / 1.6e-19 / A| with
    // A truncated toward zero to three decimals, 0 taken as 0.01.
    static double ComputeGain(double i1, double average);

    // ---- handlers (public so the frame and tests drive them as the window would)
    // The private messages of the document's frame callbacks.
    void OnSysGainMessage(unsigned int msg);
    // "Set Ave 1": arms the averaging on the current document and starts it.
    void OnSetAve1();
    // The average over the armed document's frames (WM_SYSGAIN_FRAME, and at once in mode
    // "Use Image data"); while not armed only the gain is recomputed.
    void OnCalcAverage();
    // I1 or Average changed: the gain is recomputed.
    void OnCalcGain();
    void OnApply();
    void OnOK();
    void OnCancel();
    void OnDataSave();
    void OnParameterLoad();
    void OnParameterSave();
    // The enabling of "Set Ave 1", "Data Save", "OK" and "Apply" by connection and measuring
    // state; run when shown and on every measurement-state change.
    void UpdateButtons();
    // A document goes: the dialog drops it and disarms when it is the armed one.
    void OnDocumentClosing(CVornAPLDoc* doc);
    // The document whose frames are averaged.
    void SetDocument(CVornAPLDoc* doc) { m_doc = doc; }
    CVornAPLDoc* GetDocument() const { return m_doc; }

    // ---- state read by the frame and tests
    int GetMode() const { return m_mode; }
    // -1 idle, 0 armed: the next average computation stores its result.
    int GetAveragingState() const { return m_averaging; }
    std::string GetStatusText() const;
    QMenuBar* MenuBar() const { return m_menuBar; }
    QAction* MenuAction(int id) const;

    long OnNotify(std::uintptr_t wParam, const NMHDR& header) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void OnInitDialog();
    // WM_SHOWWINDOW, showing and hiding alike: the values from the INI file and the camera.
    void OnShowWindow();
    void ReadGainFromCamera();
    // The values typed into the bars and this dialog, taken before an action that reads the
    // settings; false when one was refused.
    bool TakeOpenEdits();
    // Writes the gain and reads it back; the write's result.
    int WriteGainToCamera();
    void WriteSettings();
    void EnableControls(bool enable);
    void SetStatus(const std::string& text);
    // The dialog's own SEN_VALUECHANGE (id 0).
    void NotifyValueChange();
    // The area averaged: (0, 0) .. (effective width - 1, effective height - 1); false with the
    // status set when the binning is not plain or the pixel format cannot be read.
    bool GetAveragingArea(int* right, int* bottom);

    CVornAPLApp& m_app;
    int m_mode = 0;  // 0 "Use New data", 1 "Use Image data"
    CColorStatic* m_status = nullptr;
    CSpinEdit* m_i1 = nullptr;
    CSpinEdit* m_average = nullptr;
    CSpinEdit* m_gain = nullptr;
    CVornAPLDoc* m_doc = nullptr;
    int m_averaging = -1;

    QMenuBar* m_menuBar = nullptr;
    QPushButton* m_setAve = nullptr;
    QPushButton* m_dataSave = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_apply = nullptr;
    QRadioButton* m_useNew = nullptr;
    QRadioButton* m_useImage = nullptr;
    bool m_initialized = false;
};
