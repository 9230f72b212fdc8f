// CMeasureCtlDocWin: the Measurement Control bar. It edits the acquisition settings the next
// Acquire or Monitor uses (frame count, averaging, multi-line) and navigates the current
// document's measurement: frame position with a play function, cursor, region of interest and
// the dark frame. It holds no data: every value comes from the document or the camera and
// every edit goes straight back through a notifying document setter.
#pragma once

#include <cstdint>
#include <vector>

#include "DialogBar.h"
#include "DisplayCommon.h"

class CSpinEdit;
class QCheckBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QTimer;

// Control ids of the bar's template.
enum : int {
    IDC_MEAS_CALIBRATION = 1113,
    IDC_MEAS_SET = 1014,
    IDC_MEAS_PLAY = 1015,
    IDC_MEAS_STOP = 1016,
    IDC_MEAS_FIRST = 1019,
    IDC_MEAS_PREVIOUS = 1020,
    IDC_MEAS_NEXT = 1021,
    IDC_MEAS_LAST = 1029,
    IDC_MEAS_CURSOR_Y = 1023,
    IDC_MEAS_FRAME_POS = 1024,
    IDC_MEAS_ROI_Y1 = 1025,
    IDC_MEAS_ROI_X1 = 1026,
    IDC_MEAS_ROI_Y2 = 1027,
    IDC_MEAS_ROI_X2 = 1028,
    IDC_MEAS_COUNT = 1065,
    IDC_MEAS_CURSOR_X = 1116,
    IDC_MEAS_SCROLL = 1133,
    IDC_MEAS_RESET = 1185,
    IDC_MEAS_AVERAGING = 1229,
    IDC_MEAS_MULTILINE = 1230,
    IDC_MEAS_FRAME_NUMBER_LABEL = 1354,
    IDC_MEAS_FRAME_POS_LABEL = 1357,
};

// Scroll codes of a horizontal scroll bar.
enum : int {
    SB_LINELEFT = 0,
    SB_LINERIGHT = 1,
    SB_PAGELEFT = 2,
    SB_PAGERIGHT = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_LEFT = 6,
    SB_RIGHT = 7,
    SB_ENDSCROLL = 8,
};

class CMeasureCtlDocWin : public CDialogBar, public INotifyReceiver {
public:
    static constexpr int kPlayTimerId = 1;
    static constexpr int kPlayIntervalMs = 100;

    explicit CMeasureCtlDocWin(QWidget* parent);

    // A document message: a measurement state shifted left 16 bits, or UpdateHint bits.
    void UpdateFromDocument(std::uint32_t code);
    // Set the "Averaging" / "Multiline" checks as the user does.
    void SetAveraging(int check);
    void SetMultiLine(int check);
    // Reads the acquisition mode from the camera, updates the control states, shows the values.
    void RefreshFromCamera();
    // The "Averaging" / "Multiline" flags, taken from the controls.
    int IsAveraging();
    int IsMultiLine();
    // For the exposure bar: forces the multi-line switch (and locks its check box); 0 when the
    // frame count does not fit the camera's storage (the line-number message was shown).
    int ForceMultiLine(int flag);
    // For the exposure bar: 1 enables the "Multiline" check box when the frame count is above
    // 1, any other value disables it; 1.
    int EnableMultiLine(int flag);
    // Clears both checks (the area scanning mode has neither).
    void ClearAveragingAndMultiLine();
    int ReadAcquisitionMode();
    int WriteAcquisitionMode();
    void UpdateControlStates();

    // The frame count spin edit's value.
    int GetFrameCount() const;
    bool IsPlaying() const { return m_playing != 0; }
    bool IsPlayTimerRunning() const;

    // Handlers (the controls call them; tests may too).
    void OnShow();
    void OnPlay();
    void OnStop();
    void OnTimer(int id);
    void OnFirst();
    void OnPrevious();
    void OnNext();
    void OnLast();
    void OnHScroll(int code, int position);
    void OnCalibration();
    void OnSet();
    void OnReset();
    void OnAveraging();
    void OnMultiLine();
    long OnNotify(std::uintptr_t wParam, const NMHDR& header) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void TakeValues();
    void ShowValues();
    void StopPlaying();
    void EnableNavigation(bool play, bool stop, bool steps, bool scroll);
    // Moves to `frame` (spin edit, scroll position, document) when it differs from the
    // document's frame position.
    void GoToFrame(int frame);
    void ShowLineNumberMessage(int maximum);
    void ResetPositionControls();
    void ShowMeasureModeLabels();

    QScrollBar* m_frameScroll = nullptr;
    int m_dark = 0;
    int m_averaging = 0;
    int m_multiLine = 0;
    CSpinEdit* m_framePos = nullptr;
    CSpinEdit* m_cursorX = nullptr;
    CSpinEdit* m_cursorY = nullptr;
    CSpinEdit* m_roiX1 = nullptr;
    CSpinEdit* m_roiY1 = nullptr;
    CSpinEdit* m_roiX2 = nullptr;
    CSpinEdit* m_roiY2 = nullptr;
    CSpinEdit* m_count = nullptr;
    int m_playing = 0;

    QCheckBox* m_calibrationCheck = nullptr;
    QCheckBox* m_averagingCheck = nullptr;
    QCheckBox* m_multiLineCheck = nullptr;
    QPushButton* m_first = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_play = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_last = nullptr;
    QPushButton* m_set = nullptr;
    QPushButton* m_reset = nullptr;
    QLabel* m_frameNumberLabel = nullptr;
    QLabel* m_framePosLabel = nullptr;
    QWidget* m_yControls[6] = {};
    QTimer* m_playTimer = nullptr;
    int m_scrollPos = 0;
    bool m_inScroll = false;
};
