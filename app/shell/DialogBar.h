// CDialogBar: a control bar of the main frame, docked at the frame's side. Its template id is
// its control-bar id and its object name.
#pragma once

#include <QDockWidget>
#include <QString>

class CDialogBar : public QDockWidget {
public:
    CDialogBar(int id, const QString& title, QWidget* parent);
    int GetDlgCtrlID() const { return m_id; }
    // The size the bar's controls were laid out for: the body's preferred size (it may be
    // shown smaller when the frame has no room).
    void SetBodySize(int width, int height);
    // How often the bar re-read the camera (its refresh operation ran).
    int RefreshCount() const { return m_refreshCount; }

protected:
    void CountRefresh() { ++m_refreshCount; }

private:
    int m_id;
    int m_refreshCount = 0;
};
