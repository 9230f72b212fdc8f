// Small helpers of the application's dialogs: the wait cursor and the placing of template
// controls, whose positions are given in dialog units of the font the dialogs draw with.
#pragma once

#include <QApplication>
#include <QFont>
#include <QString>
#include <QThread>
#include <QWidget>

#include <utility>
#include <vector>

class QLabel;

// Shows the wait cursor for the life of the object (nothing without a QApplication or away from
// its thread).
class CWaitCursor {
public:
    CWaitCursor() {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (app != nullptr && QThread::currentThread() == app->thread()) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            m_set = true;
        }
    }
    ~CWaitCursor() {
        if (m_set) QApplication::restoreOverrideCursor();
    }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    bool m_set = false;
};

// Dialog base units of a font, as the system's dialog manager derives them: horizontal, the
// average width of the 52 letters of the alphabet (rounded); vertical, the font's height.
struct tagDIALOG_UNITS {
    int baseX = 6;
    int baseY = 13;
};
tagDIALOG_UNITS DialogUnitsOf(const QFont& font);
// The units of the application's font, which the dialogs and bars draw with (those of the
// 8-point template font, 6 x 13, when no GUI application runs).
tagDIALOG_UNITS DialogUnits();

// Dialog units to pixels: a horizontal unit is a quarter of the average character width, a
// vertical unit an eighth of the font height (rounded as the system's MulDiv rounds).
int DluX(int x);
int DluY(int y);
// The same for a given font.
int DluX(const QFont& font, int x);
int DluY(const QFont& font, int y);

// Pixel lengths laid out for the 8-point template font (6 x 13 base units) to the same
// lengths in the application's font: the control bars are laid out in such pixels.
int TemplateX(int x);
int TemplateY(int y);

// Widens a row of template texts, left to right, each to its widest text (given with it) in its
// font, and moves the texts right of a widened one along by as much. Returns the row's right
// edge (0 for an empty row).
int FitTextRow(const std::vector<std::pair<QLabel*, QString>>& row);

// Names a template control by its id and places it (dialog units).
inline void PlaceControl(QWidget* w, int id, int x, int y, int cx, int cy) {
    w->setObjectName(QString::number(id));
    w->setGeometry(DluX(x), DluY(y), DluX(cx), DluY(cy));
}
