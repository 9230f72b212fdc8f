// The keys that turn a property sheet's page, and the controls of a dialog that a user reaches
// by Tab: what the tests of every sheet's keys walk through.
#pragma once

#include <QDialog>
#include <QWidget>

#include <vector>

#include "SpinEdit.h"

// A key that turns the page: on to the next page (direction 1) or back (-1), round the ends.
struct PageKey {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int direction;
    const char* name;
};

inline const PageKey kPageKeys[] = {
    {Qt::Key_Tab, Qt::ControlModifier, 1, "Ctrl+Tab"},
    {Qt::Key_PageDown, Qt::ControlModifier, 1, "Ctrl+PageDown"},
    {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, -1, "Ctrl+Shift+Tab"},
    {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1, "Ctrl+Shift+Backtab"},
    {Qt::Key_PageUp, Qt::ControlModifier, -1, "Ctrl+PageUp"}};

// The page that a turn in `direction` from `page` shows on a sheet of `pages` pages.
inline int TurnedPage(int page, int direction, int pages) {
    return ((page + direction) % pages + pages) % pages;
}

// The controls of the dialog's own window that take the focus by Tab and are shown and enabled
// now (a spin edit's in-place edit is part of its spin edit, not a control of its own).
inline std::vector<QWidget*> FocusableControls(QDialog& dialog) {
    std::vector<QWidget*> out;
    for (QWidget* w : dialog.findChildren<QWidget*>())
        if (w->window() == &dialog && (w->focusPolicy() & Qt::TabFocus) != 0 &&
            w->focusProxy() == nullptr && w->isVisible() && w->isEnabled() &&
            dynamic_cast<CSEEdit*>(w) == nullptr)
            out.push_back(w);
    return out;
}
