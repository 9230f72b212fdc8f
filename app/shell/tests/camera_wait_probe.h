// The window while the user-interface thread waits for the camera: a widget that counts its
// paints, and a device clock that looks at the window between two steps of such a wait.
#pragma once

#include <QApplication>
#include <QCursor>
#include <QThread>
#include <QWidget>

#include <functional>

#include "test_support.h"

class CPaintProbe : public QWidget {
public:
    explicit CPaintProbe(QWidget* parent) : QWidget(parent) {
        setGeometry(0, 0, 20, 20);
        show();
    }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// Keeps the time of `base`. The first sleep on the user-interface thread asks the probe for a
// paint; the second notes whether the paint came meanwhile and whether the wait cursor shows,
// then calls `onSecondStep`.
class CWaitWatchClock : public plat::Clock {
public:
    CWaitWatchClock(CFakeClock& base, CPaintProbe& probe) : m_base(base), m_probe(probe) {}
    std::uint64_t NowMs() override { return m_base.NowMs(); }
    void SleepMs(std::uint32_t ms) override {
        m_base.SleepMs(ms);
        if (QThread::currentThread() != qApp->thread()) return;
        ++uiSleeps;
        if (uiSleeps == 1) {
            m_paintsAsked = m_probe.paints;
            m_probe.update();
        } else if (uiSleeps == 2) {
            paintedInWait = m_probe.paints > m_paintsAsked;
            const QCursor* cursor = QApplication::overrideCursor();
            waitCursor = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
            if (onSecondStep) onSecondStep();
        }
    }

    int uiSleeps = 0;
    bool paintedInWait = false;
    bool waitCursor = false;
    std::function<void()> onSecondStep;

private:
    CFakeClock& m_base;
    CPaintProbe& m_probe;
    int m_paintsAsked = 0;
};
