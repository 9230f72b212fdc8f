// CExposurOptDocWin: Exposure Timebase bar of the main frame. It offers what the frame, the document and the dialogs call;
// until the bar's controls exist the answers are neutral.
#pragma once

#include "DialogBar.h"

class CExposurOptDocWin : public CDialogBar {
public:
    explicit CExposurOptDocWin(QWidget* parent);
    // Re-reads trigger mode and exposure from the camera and shows them.
    void Refresh();
    // Fills the trigger-mode list from the camera type.
    void LoadTriggerList();
    // The trigger-mode list's selection index (-1 without a selection).
    int GetTriggerIndex() const { return m_triggerIndex; }
    // The exposure count shown (camera count units).
    int GetExposureCount() const { return m_exposureCount; }
    void SetTriggerIndex(int index) { m_triggerIndex = index; }
    void SetExposureCount(int count) { m_exposureCount = count; }

private:
    int m_triggerIndex = -1;
    int m_exposureCount = 0;
};
