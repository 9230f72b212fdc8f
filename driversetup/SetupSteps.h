// The steps of the installer and the uninstaller that change a file or the registry: each calls
// SetupStep() once it is done, so that a test can stop a program right after any of them (the
// steps inside the driver store have the store's own counting). The programs set no hook.
#pragma once

#include <functional>

// Sets the function each step calls (empty: none).
void SetSetupStepHook(std::function<void()> hook);

// Marks the end of one step.
void SetupStep();
