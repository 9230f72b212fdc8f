// Small helpers of the application's dialogs: the wait cursor and the placing of template
// controls, whose positions are given in dialog units of the templates' 8-point font.
#pragma once

#include <QApplication>
#include <QString>
#include <QThread>
#include <QWidget>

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

// Dialog units of the template's font to pixels.
inline int DluX(int x) { return x * 3 / 2; }
inline int DluY(int y) { return y * 13 / 8; }

// Names a template control by its id and places it (dialog units).
inline void PlaceControl(QWidget* w, int id, int x, int y, int cx, int cy) {
    w->setObjectName(QString::number(id));
    w->setGeometry(DluX(x), DluY(y), DluX(cx), DluY(cy));
}
