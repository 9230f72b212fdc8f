// The step hook of the installer and the uninstaller.
#include "SetupSteps.h"

#include <utility>

namespace {
std::function<void()>& Hook() {
    static std::function<void()> hook;
    return hook;
}
}  // namespace

void SetSetupStepHook(std::function<void()> hook) { Hook() = std::move(hook); }

void SetupStep() {
    if (Hook()) Hook()();
}
