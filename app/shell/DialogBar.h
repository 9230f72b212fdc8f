// CDialogBar: a control bar of the main frame, docked at the frame's side. Its template id is
// its control-bar id and its object name.
#pragma once

#include <QDockWidget>
#include <QString>

class CDialogBar : public QDockWidget {
public:
    CDialogBar(int id, const QString& title, QWidget* parent);
    int GetDlgCtrlID() const { return m_id; }
    // The client area that holds the bar's controls. It sits in a scroll area, so a bar given
    // less room than its controls need scrolls instead of hiding them.
    QWidget* Body() const { return m_body; }
    // The size the bar's controls were laid out for, in pixels of the 8-point template font:
    // the body's preferred and smallest size.
    void SetBodySize(int width, int height);
    // How often the bar re-read the camera (its refresh operation ran).
    int RefreshCount() const { return m_refreshCount; }

protected:
    void CountRefresh() { ++m_refreshCount; }

private:
    int m_id;
    QWidget* m_body = nullptr;
    int m_refreshCount = 0;
};
