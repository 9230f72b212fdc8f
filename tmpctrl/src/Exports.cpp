// The exported interface: each export forwards to the process's one controller.
#include "TemperatureControlApp.h"
#include "VornTmpCtrl.h"

namespace tmpctrl {

namespace {
// Built when the library is loaded; its destruction ends a running ramp.
CTemperatureControlApp theApp;
}  // namespace

// theApp is local to this source, so the rest of the library reaches it through this reference.
CTemperatureControlApp& TheApp() { return theApp; }

}  // namespace tmpctrl

namespace {
// Gives the same controller on every call, so the last error, the bound library and the ramp carry
// over from one export to the next.
tmpctrl::CTemperatureController& Ctl() { return tmpctrl::TheApp().Controller(); }
}  // namespace

extern "C" {

// Until this has returned 1, the exports that reach the camera return 0 and leave the last error
// as it was.
int VornTmpCtrlInitialize(void) { return Ctl().Initialize(); }
// Returns 1 even when nothing was initialised.
int VornTmpCtrlUninitialize(void) { return Ctl().Uninitialize(); }
int VornTmpCtrlGetLastError(void) { return Ctl().LastError(); }
// Blocks on models without the PLT switch: a start until the ramp has begun or failed, a stop
// until its thread has ended.
int VornTmpCtrlSetCoolingControl(int on) { return Ctl().SetCoolingControl(on); }
int VornTmpCtrlGetCoolingControl(int* on) { return Ctl().GetCoolingControl(on); }
int VornTmpCtrlLoadCoolingTemperature(void) { return Ctl().LoadCoolingTemperature(); }
int VornTmpCtrlSaveCoolingTemperature(void) { return Ctl().SaveCoolingTemperature(); }
int VornTmpCtrlGetCoolingTemperature(int* degrees) { return Ctl().GetCoolingTemperature(degrees); }
int VornTmpCtrlSetCoolingTemperature(int degrees) { return Ctl().SetCoolingTemperature(degrees); }
int VornTmpCtrlGetCoolingTemperatureCurrent(int* degrees) {
    return Ctl().GetCoolingTemperatureCurrent(degrees);
}
int VornTmpCtrlGetCoolingStatus(int* status) { return Ctl().GetCoolingStatus(status); }
int VornTmpCtrlGetThermistorStatus(int* status) { return Ctl().GetThermistorStatus(status); }
int VornTmpCtrlGetCoolingTemperatureCurrentD(double* degrees) {
    return Ctl().GetCoolingTemperatureCurrentD(degrees);
}

}  // extern "C"
