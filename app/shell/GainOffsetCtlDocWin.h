// CGainOffsetCtlDocWin: Gain & Offset bar of the main frame. It offers what the frame, the document and the dialogs call;
// until the bar's controls exist the answers are neutral.
#pragma once

#include "DialogBar.h"

class CGainOffsetCtlDocWin : public CDialogBar {
public:
    explicit CGainOffsetCtlDocWin(QWidget* parent);
    // Re-reads gain and offset from the camera and shows them.
    void Refresh();
};
