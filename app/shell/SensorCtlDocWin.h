// CSensorCtlDocWin: Sensor Control bar of the main frame. It offers what the frame, the document and the dialogs call;
// until the bar's controls exist the answers are neutral.
#pragma once

#include "DialogBar.h"

class CSensorCtlDocWin : public CDialogBar {
public:
    explicit CSensorCtlDocWin(QWidget* parent);
    // Re-reads the camera's sensor and shows the type's sensor list.
    void Refresh();
    // The sensor id selected in the list (-1 without a selection).
    int GetSelectedSensorId() const { return m_sensorId; }

private:
    int m_sensorId = -1;
};
