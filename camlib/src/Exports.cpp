// The exported interface: each export forwards to the one device object of the process.
#include "UsbCameraApp.h"

namespace camlib {

namespace {
// Built when the library is loaded, destroyed when it is unloaded.
CUsbCameraApp theApp;
}  // namespace

// theApp is local to this source file, so code elsewhere reaches it through this accessor. It
// returns a reference to the static object itself; the caller must not delete it or use it after
// the library is unloaded.
CUsbCameraApp& TheApp() { return theApp; }

}  // namespace camlib

namespace {
// Each export takes its device from here, so they all work on one shared state. An error, a sensor
// type or a one-shot timeout left by one export is what the next one meets, whichever part of the
// program calls it.
camlib::CUsbCaptureDevice& Dev() { return camlib::TheApp().Device(); }
}  // namespace

extern "C" {
// Read this right after the export that returned 0, since later calls can replace the value. A
// result of 0 need not bring a new error: VornSetOverClock on a sensor type other than 10 returns
// 0 without setting one of its own.
int VornGetLastError(void) { return Dev().LastError(); }
int VornInitialize(void) { return Dev().Initialize(); }
int VornUninitialize(void) { return Dev().Uninitialize(); }
int VornOpen(void) { return Dev().Open(); }
int VornClose(void) { return Dev().Close(); }
int VornGetDeviceState(int* state) { return Dev().GetDeviceState(state); }
// The camera is asked for its sensor type and binning on each call, so the size follows the
// present settings. Ask again after VornSetCCDType or VornSetBinning.
int VornGetImageSize(int* width, int* height) { return Dev().GetImageSize(width, height); }
int VornGetBitPerPixel(int* bits) { return Dev().GetBitPerPixel(bits); }
int VornSetMeasureDataCount(int count) { return Dev().SetMeasureDataCount(count); }
int VornGetMeasureDataCount(int* count) { return Dev().GetMeasureDataCount(count); }
// Counts the bytes of a single frame at the present sensor type and binning. The measure data
// count is not a factor in the result.
int VornGetCaptureBytes(int* bytes) { return Dev().GetCaptureBytes(bytes); }
int VornCapture(void* buffer, int bytes) { return Dev().Capture(buffer, bytes); }
int VornCaptureReverseX(void* buffer, int bytes) { return Dev().CaptureReverseX(buffer, bytes); }
int VornStop(void) { return Dev().Stop(); }
int VornWait(int* busy, int milliseconds) { return Dev().Wait(busy, milliseconds); }
// The upper limit depends on the sensor type read from the camera: a gain of 8 is refused for a
// line sensor and accepted for the others.
int VornSetGain(int gain) { return Dev().SetGain(gain); }
int VornGetGain(int* gain) { return Dev().GetGain(gain); }
int VornSetOffset(int offset) { return Dev().SetOffset(offset); }
int VornGetOffset(int* offset) { return Dev().GetOffset(offset); }
int VornSetBinning(int on) { return Dev().SetBinning(on); }
int VornGetBinning(int* on) { return Dev().GetBinning(on); }
// Mode, polarity and wait time travel to the camera as one group. This setter and its neighbours
// therefore read the group first and send it back with one value changed; to change several values
// at once, VornSetTGM needs a single command.
int VornSetTriggerMode(int mode) { return Dev().SetTriggerMode(mode); }
int VornGetTriggerMode(int* mode) { return Dev().GetTriggerMode(mode); }
int VornSetTriggerPolarity(int polarity) { return Dev().SetTriggerPolarity(polarity); }
int VornGetTriggerPolarity(int* polarity) { return Dev().GetTriggerPolarity(polarity); }
int VornSetTriggerWaitTime(int wait) { return Dev().SetTriggerWaitTime(wait); }
int VornGetTriggerWaitTime(int* wait) { return Dev().GetTriggerWaitTime(wait); }
int VornSetExposureTime(int exposure) { return Dev().SetExposureTime(exposure); }
int VornGetExposureTime(int* exposure) { return Dev().GetExposureTime(exposure); }
int VornSetCCDType(int type) { return Dev().SetCCDType(type); }
int VornGetCCDType(int* type) { return Dev().GetCCDType(type); }
int VornSetOperatingMode(int mode) { return Dev().SetOperatingMode(mode); }
int VornGetOperatingMode(int* mode) { return Dev().GetOperatingMode(mode); }
// Uses the same device method as VornSetLEDT, with 0 as the value. Choosing mode 2 here therefore
// also sends 0 for its value, replacing one sent earlier through VornSetLEDT.
int VornSetLEDOperatingMode(int mode) { return Dev().SetLEDT(mode, 0); }
int VornGetLEDOperatingMode(int* mode) { return Dev().GetLEDOperatingMode(mode); }
int VornSetOutPulse(int control, int polarity, int delay, int width) {
    return Dev().SetOutPulse(control, polarity, delay, width);
}
int VornGetOutPulse(int* control, int* polarity, int* delay, int* width) {
    return Dev().GetOutPulse(control, polarity, delay, width);
}
// The timeout is armed for one command, the load itself, and is not a lasting setting.
int VornLoadParameters(int timeout) { return Dev().LoadParameters(timeout); }
int VornStoreParameters(void) { return Dev().StoreParameters(); }
int VornGetVersion(char* buffer, int size) { return Dev().GetVersion(buffer, size); }
int VornGetDriverVersion(char* buffer, int size) { return Dev().GetDriverVersion(buffer, size); }
int VornGetFirmwareVersion(char* buffer, int size) {
    return Dev().GetFirmwareVersion(buffer, size);
}
// Kind 0 gives the model, 1 the serial number and 2 the firmware versions; other kinds are refused
// with CAMERR_BAD_ARGUMENT.
int VornGetDeviceInformation(int kind, char* buffer, int size) {
    return Dev().GetDeviceInformation(kind, buffer, size);
}
int VornGetTransferRateType(int* type) { return Dev().GetTransferRateType(type); }
int VornSetStandardTimeUnit(int unit) { return Dev().SetStandardTimeUnit(unit); }
int VornGetStandardTimeUnit(int* unit) { return Dev().GetStandardTimeUnit(unit); }
int VornSetOverClock(int value) { return Dev().SetOverClock(value); }
int VornGetOverClock(int* value) { return Dev().GetOverClock(value); }
int VornSetMPPMode(int on) { return Dev().SetMPPMode(on); }
int VornGetMPPMode(int* on) { return Dev().GetMPPMode(on); }
int VornSetLineTime(int time) { return Dev().SetLineTime(time); }
int VornGetLineTime(int* time) { return Dev().GetLineTime(time); }
int VornSetDriveMode(int mode, int timeout) { return Dev().SetDriveMode(mode, timeout); }
int VornGetDriveMode(int* mode) { return Dev().GetDriveMode(mode); }
int VornSetIntegralCapacity(int value) { return Dev().SetIntegralCapacity(value); }
int VornGetIntegralCapacity(int* value) { return Dev().GetIntegralCapacity(value); }
int VornSetCTP(int a, int b) { return Dev().SetCTP(a, b); }
int VornGetCTP(int* a, int* b) { return Dev().GetCTP(a, b); }
int VornSetPLT(int on) { return Dev().SetPLT(on); }
int VornGetPLT(int* on) { return Dev().GetPLT(on); }
int VornGetCurrentTemperature(int channel, int* code) {
    return Dev().GetCurrentTemperature(channel, code);
}
int VornRDP(int timeout) { return Dev().RDP(timeout); }
int VornSetBCG(int index, int value) { return Dev().SetBCG(index, value); }
int VornGetBCG(int index, int* value) { return Dev().GetBCG(index, value); }
int VornSetSPC(int index, int value) { return Dev().SetSPC(index, value); }
int VornGetSPC(int index, int* value) { return Dev().GetSPC(index, value); }
int VornSetVCF(int value) { return Dev().SetVCF(value); }
int VornGetVCF(int* value) { return Dev().GetVCF(value); }
// Writes the serial number. Only kind 1 is accepted, although VornGetDeviceInformation reads three
// kinds. The length bounds the text, so it needs no terminator within those bytes.
int VornSetCIF(int kind, const char* text, int length) { return Dev().SetCIF(kind, text, length); }
// Sends all four trigger values without reading the old ones or the sensor type, so the mode must
// be 0 to 2 whatever the sensor.
int VornSetTGM(int mode, int polarity, int exposure, int wait) {
    return Dev().SetTGM(mode, polarity, exposure, wait);
}
int VornGetTGM(int* mode, int* polarity, int* exposure, int* wait) {
    return Dev().GetTGM(mode, polarity, exposure, wait);
}
int VornDOP(void) { return Dev().OpenDriverOnly(); }
// A second name for VornSetDriveMode: both run the same method, so a change to SetDriveMode
// reaches callers of either name. The same holds for VornGetDRV and VornGetDriveMode.
int VornSetDRV(int mode, int timeout) { return Dev().SetDriveMode(mode, timeout); }
int VornGetDRV(int* mode) { return Dev().GetDriveMode(mode); }
// Shares its method with VornSetCCDType, as VornGetCCD does with VornGetCCDType, so the limits are
// the same under both names.
int VornSetCCD(int type) { return Dev().SetCCDType(type); }
int VornGetCCD(int* type) { return Dev().GetCCDType(type); }
int VornSetRPTU(int a, int b) { return Dev().SetRPTU(a, b); }
int VornGetRPTU(int* a, int* b) { return Dev().GetRPTU(a, b); }
int VornSetSPTU(int a, int b, int c, int d, int e, int f) {
    return Dev().SetSPTU(a, b, c, d, e, f);
}
int VornGetSPTU(int* a, int* b, int* c, int* d, int* e, int* f) {
    return Dev().GetSPTU(a, b, c, d, e, f);
}
int VornGetBCK(int* value) { return Dev().GetBCK(value); }
int VornSetCDT(double value) { return Dev().SetCDT(value); }
int VornGetCDT(double* value) { return Dev().GetCDT(value); }
int VornSetDCK(int a, int b, int c) { return Dev().SetDCK(a, b, c); }
int VornGetDCK(int* a, int* b, int* c) { return Dev().GetDCK(a, b, c); }
// The value counts only in mode 2; in modes 0 and 1 it is ignored and 0 is sent in its place.
int VornSetLEDT(int mode, int value) { return Dev().SetLEDT(mode, value); }
int VornGetLEDT(int* mode, int* value) { return Dev().GetLEDT(mode, value); }
// Passes the caller's packet to Transact directly, bypassing the parameter methods, so their range
// checks do not apply to what is sent here.
int VornBinaryCommand(const void* packet, int length, void* reply, int replySize, int wantReply) {
    return Dev().Transact(packet, length, reply, replySize, wantReply);
}
int VornSetCoolingControl(int on) { return Dev().SetCoolingControl(on); }
int VornGetCoolingControl(int* on) { return Dev().GetCoolingControl(on); }
int VornLoadCoolingTemperature(void) { return Dev().LoadCoolingTemperature(); }
int VornSaveCoolingTemperature(void) { return Dev().SaveCoolingTemperature(); }
int VornGetCoolingTemperature(int* degrees) { return Dev().GetCoolingTemperature(degrees); }
int VornSetCoolingTemperature(int degrees) { return Dev().SetCoolingTemperature(degrees); }
int VornGetCoolingTemperatureCurrent(int* degrees) {
    return Dev().GetCoolingTemperatureCurrent(degrees);
}
int VornGetCoolingTemperatureCurrentD(double* degrees) {
    return Dev().GetCoolingTemperatureCurrentD(degrees);
}
int VornGetCoolingTemperatureCurrentDetail(int* tenths) {
    return Dev().GetCoolingTemperatureCurrentDetail(tenths);
}
int VornGetCoolingControlConsumptionCurrent(int* current) {
    return Dev().GetCoolingControlConsumptionCurrent(current);
}
// Returns the same reading as VornGetCoolingControlConsumptionCurrent, since both names call one
// method.
int VornGetPeltierConsumptionCurrent(int* current) {
    return Dev().GetCoolingControlConsumptionCurrent(current);
}
int VornGetCoolingStatus(int* status) { return Dev().GetCoolingStatus(status); }
int VornGetThermistorStatus(int* status) { return Dev().GetThermistorStatus(status); }
int VornGetCoolingCondition(int* step, int* period, int* reserve) {
    return Dev().GetCoolingCondition(step, period, reserve);
}

}  // extern "C"
