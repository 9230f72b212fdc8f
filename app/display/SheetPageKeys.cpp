#include "SheetPageKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTabBar>
#include <QTabWidget>

CSheetPageKeys::CSheetPageKeys(QTabWidget* sheet) : QObject(sheet), m_sheet(sheet) {
    // The application's filter sees a key before the focused control does.
    qApp->installEventFilter(this);
}

void CSheetPageKeys::Install(QTabWidget* sheet) {
    if (sheet != nullptr) new CSheetPageKeys(sheet);
}

int CSheetPageKeys::Direction(const QKeyEvent& event) {
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    const bool shift = (mods & Qt::ShiftModifier) != 0;
    if ((mods & ~Qt::ShiftModifier) != Qt::ControlModifier) return 0;
    switch (event.key()) {
        case Qt::Key_Tab:
            return shift ? -1 : 1;
        case Qt::Key_Backtab:
            return -1;
        case Qt::Key_PageDown:
            return shift ? 0 : 1;
        case Qt::Key_PageUp:
            return shift ? 0 : -1;
        default:
            return 0;
    }
}

bool CSheetPageKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    // Any control of the sheet's window: a page's field, the tab bar or the dialog's own
    // buttons (a box opened over the dialog is a window of its own).
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || !m_sheet->isVisible() || widget->window() != m_sheet->window())
        return false;
    const int direction = Direction(*static_cast<QKeyEvent*>(event));
    if (direction == 0 || !m_sheet->isEnabled() || m_sheet->count() < 2) return false;
    if (event->type() == QEvent::ShortcutOverride) {
        // The key is the sheet's: no shortcut takes it before its press.
        event->accept();
        return true;
    }
    Turn(direction);
    return true;
}

void CSheetPageKeys::Turn(int direction) {
    const int count = m_sheet->count();
    // The focus moves on with the page only from the page left; on the tab bar or outside the
    // sheet (the dialog's buttons) it stays where it is, still shown.
    QWidget* focus = QApplication::focusWidget();
    const bool onPage = focus != nullptr && focus != m_sheet->tabBar() &&
                        m_sheet->currentWidget() != nullptr &&
                        m_sheet->currentWidget()->isAncestorOf(focus);
    const int index = ((m_sheet->currentIndex() + direction) % count + count) % count;
    m_sheet->setCurrentIndex(index);
    if (!onPage) return;
    QWidget* page = m_sheet->widget(index);
    // The page's first control that takes the focus by Tab; the tab bar when it has none.
    for (QWidget* w = page->nextInFocusChain(); w != nullptr && w != page;
         w = w->nextInFocusChain()) {
        if (!page->isAncestorOf(w)) continue;
        if ((w->focusPolicy() & Qt::TabFocus) != 0 && w->isVisibleTo(page) && w->isEnabled()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    m_sheet->tabBar()->setFocus(Qt::TabFocusReason);
}
