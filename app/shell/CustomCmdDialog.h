// CCustomCmdDialog: Camera Command bar of the main frame. It offers what the frame, the document and the dialogs call;
// until the bar's controls exist the answers are neutral.
#pragma once

#include "DialogBar.h"

class CCustomCmdDialog : public CDialogBar {
public:
    explicit CCustomCmdDialog(QWidget* parent);
    // Re-reads what the console shows of the camera.
    void Refresh();
    // The display mode: 0 history, 1 last reply, 2 command line only.
    void SetRecvMode(int mode);
    int GetRecvMode() const { return m_recvMode; }
    // Shows the console and gives its command line the focus.
    void ActivateCommandLine();

private:
    int m_recvMode = 0;
};
