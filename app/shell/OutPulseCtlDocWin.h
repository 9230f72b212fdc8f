// COutPulseCtlDocWin: Pulse Out bar of the main frame. It offers what the frame, the document and the dialogs call;
// until the bar's controls exist the answers are neutral.
#pragma once

#include "DialogBar.h"

class COutPulseCtlDocWin : public CDialogBar {
public:
    explicit COutPulseCtlDocWin(QWidget* parent);
    // Re-reads the pulse output from the camera and shows it.
    void Refresh();
};
