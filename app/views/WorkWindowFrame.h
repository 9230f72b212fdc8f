// CWorkWindowFrame: the MDI child frame of every measurement view. It adds no state; as it goes
// it lets its view store what it must (the view's window placement).
#pragma once

#include <QMdiSubWindow>

class CWorkWindowFrame : public QMdiSubWindow {
public:
    CWorkWindowFrame();
    ~CWorkWindowFrame() override;
};
