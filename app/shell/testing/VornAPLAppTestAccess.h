// CVornAPLAppTestAccess: the tests' one way to the application object's state that no command
// or accessor of its own reaches: the program file the Help menu looks beside, what the last
// Save As chose, and single cells of the permission table.
#pragma once

#include <string>

#include "VornAPLApp.h"

class CVornAPLAppTestAccess {
public:
    // The program file (empty: the running executable).
    static void SetProgramPath(CVornAPLApp& app, const std::string& path) {
        app.m_programPath = path;
    }
    // The Save As filter entry chosen last (1-based) and the SaveType that Save As wrote.
    static int SaveFilterIndex(const CVornAPLApp& app) { return app.m_saveFilterIndex; }
    static int LastSaveType(const CVornAPLApp& app) { return app.m_lastSaveType; }
    // One cell of the permission table (row PERM_*, measure state 0..2, cooling flag 0..1).
    static void SetPermission(CVornAPLApp& app, int item, int measureState, int cooling,
                              int value) {
        app.m_permission[(item * PERM_STATE_COUNT + measureState) * PERM_COOLING_COUNT + cooling] =
            value;
    }
};
