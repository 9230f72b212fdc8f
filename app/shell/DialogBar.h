// CDialogBar: a control bar of the main frame, docked at the frame's side. Its template id is
// its control-bar id and its object name.
#pragma once

#include <QDockWidget>
#include <QPoint>
#include <QString>

#include <optional>

class CDialogBar : public QDockWidget {
public:
    CDialogBar(int id, const QString& title, QWidget* parent);
    int GetDlgCtrlID() const { return m_id; }
    // The client area that holds the bar's controls. It sits in a scroll area, so a bar given
    // less height than its controls need scrolls down to them; it never scrolls sideways.
    QWidget* Body() const { return m_body; }
    // The size the bar's controls were laid out for, in pixels of the 8-point template font:
    // the body's preferred and smallest size.
    void SetBodySize(int width, int height);
    // The bar is always as large as its body and never scrolls (a bar of fixed size).
    void SetFixedBody();
    // Whether a bar given less height than its body scrolls (true, the start) or keeps the
    // body's whole height as its smallest, so that the frame holding it grows to show it whole
    // (false). A bar of fixed size never scrolls.
    void SetScrolls(bool scrolls);
    // A floating bar's window grows to show the whole body.
    void FitFloatingWindow();
    // Where the floating bar goes when it is shown next (showing the frame moves floating bars
    // that were never shown, so their first place is given when they are).
    void SetFloatingPlace(const QPoint& topLeft) { m_floatingPlace = topLeft; }
    // How often the bar re-read the camera (its refresh operation ran).
    int RefreshCount() const { return m_refreshCount; }

protected:
    void CountRefresh() { ++m_refreshCount; }
    void showEvent(QShowEvent* event) override;

private:
    int m_id;
    QWidget* m_body = nullptr;
    int m_refreshCount = 0;
    bool m_fixed = false;
    std::optional<QPoint> m_floatingPlace;
};
