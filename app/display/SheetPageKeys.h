// CSheetPageKeys: the keys that turn a property sheet's page from any control on it, as every
// property sheet does: Ctrl+Tab and Ctrl+PageDown the next page, Ctrl+Shift+Tab and Ctrl+PageUp
// the previous one, both round the ends, from every control of the sheet's window (its pages,
// its tab bar and the dialog's buttons). The keys are taken before the control with the focus
// sees them (a field's in-place typing would keep them otherwise); from a page the focus goes to
// the new page's first control, elsewhere it stays where it was.
#pragma once

#include <QObject>

class QEvent;
class QKeyEvent;
class QTabWidget;

class CSheetPageKeys : public QObject {
public:
    // Watches the keys for `sheet` as long as the sheet lives (the object is its child).
    static void Install(QTabWidget* sheet);

    // +1 for the keys that turn to the next page, -1 the previous one, 0 another key.
    static int Direction(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CSheetPageKeys(QTabWidget* sheet);
    void Turn(int direction);

    QTabWidget* m_sheet;
};
