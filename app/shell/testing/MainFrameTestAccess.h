// CMainFrameTestAccess: the tests' way to the main frame's pane values, which only the camera's
// answers and the rate unit command set otherwise.
#pragma once

#include "MainFrame.h"

class CMainFrameTestAccess {
public:
    static CPaneValues& PaneValues(CMainFrame& frame) { return frame.m_paneValues; }
};
