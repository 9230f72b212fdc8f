/* libVornUSB.so: the camera control library for application programmers.
 *
 * A program loads the library, calls VornInitialize, opens the camera with VornOpen (or
 * VornDOP), reads and sets its parameters, captures frames (VornCapture / VornCaptureReverseX,
 * VornWait, VornStop), controls the cooling, and ends with VornClose and VornUninitialize.
 * Every export returns 1 on success and 0 on failure unless said otherwise; VornGetLastError
 * tells the reason of the last failure (one value per process). */
#ifndef VORN_USB_H
#define VORN_USB_H

#ifdef __cplusplus
extern "C" {
#endif

/* Last-error codes. Any other value is the Windows error code of a device call that the system
 * refused. 200 and 201 belong to libVornTmpCtrl.so. */
#define CAMERR_NONE 0
#define CAMERR_FAILED 1
#define CAMERR_IN_USE 3
#define CAMERR_NOT_FOUND 4
#define CAMERR_RESOURCE 5
#define CAMERR_NOT_OPEN 6
#define CAMERR_BAD_ARGUMENT 9
#define CAMERR_NO_ANSWER 100
#define CAMERR_DRIVER_OVERRUN 110
#define CAMERR_DRIVER_STATUS_4 111
#define CAMERR_BUSY 120
/* VornOpen or VornDOP with two or more cameras attached ask which to open in a dialog. A program
 * without a Qt application object gets one for the time of the dialog, on the calling thread;
 * that needs a display (DISPLAY or WAYLAND_DISPLAY, or a Qt platform named by QT_QPA_PLATFORM).
 * Without one, or in a program whose Qt application object has no windows (QCoreApplication),
 * the open fails with CAMERR_NO_DISPLAY and opens nothing. */
#define CAMERR_NO_DISPLAY 130

int VornGetLastError(void);
int VornInitialize(void);
int VornUninitialize(void);
int VornOpen(void);
int VornClose(void);
int VornGetDeviceState(int* state);
int VornGetImageSize(int* width, int* height);
int VornGetBitPerPixel(int* bits);
int VornSetMeasureDataCount(int count);
int VornGetMeasureDataCount(int* count);
int VornGetCaptureBytes(int* bytes);
int VornCapture(void* buffer, int bytes);
int VornCaptureReverseX(void* buffer, int bytes);
int VornStop(void);
/* milliseconds: -1 (INFINITE) waits without limit. */
int VornWait(int* busy, int milliseconds);
int VornSetGain(int gain);
int VornGetGain(int* gain);
int VornSetOffset(int offset);
int VornGetOffset(int* offset);
int VornSetBinning(int on);
int VornGetBinning(int* on);
int VornSetTriggerMode(int mode);
int VornGetTriggerMode(int* mode);
int VornSetTriggerPolarity(int polarity);
int VornGetTriggerPolarity(int* polarity);
int VornSetTriggerWaitTime(int wait);
int VornGetTriggerWaitTime(int* wait);
int VornSetExposureTime(int exposure);
int VornGetExposureTime(int* exposure);
int VornSetCCDType(int type);
int VornGetCCDType(int* type);
int VornSetOperatingMode(int mode);
int VornGetOperatingMode(int* mode);
int VornSetLEDOperatingMode(int mode);
int VornGetLEDOperatingMode(int* mode);
int VornSetOutPulse(int control, int polarity, int delay, int width);
int VornGetOutPulse(int* control, int* polarity, int* delay, int* width);
int VornLoadParameters(int timeout);
int VornStoreParameters(void);
int VornGetVersion(char* buffer, int size);
int VornGetDriverVersion(char* buffer, int size);
int VornGetFirmwareVersion(char* buffer, int size);
int VornGetDeviceInformation(int kind, char* buffer, int size);
int VornGetTransferRateType(int* type);
int VornSetStandardTimeUnit(int unit);
int VornGetStandardTimeUnit(int* unit);
int VornSetOverClock(int value);
int VornGetOverClock(int* value);
int VornSetMPPMode(int on);
int VornGetMPPMode(int* on);
int VornSetLineTime(int time);
int VornGetLineTime(int* time);
int VornSetDriveMode(int mode, int timeout);
int VornGetDriveMode(int* mode);
int VornSetIntegralCapacity(int value);
int VornGetIntegralCapacity(int* value);
int VornSetCTP(int a, int b);
int VornGetCTP(int* a, int* b);
int VornSetPLT(int on);
int VornGetPLT(int* on);
int VornGetCurrentTemperature(int channel, int* code);
int VornRDP(int timeout);
int VornSetBCG(int index, int value);
int VornGetBCG(int index, int* value);
int VornSetSPC(int index, int value);
int VornGetSPC(int index, int* value);
int VornSetVCF(int value);
int VornGetVCF(int* value);
int VornSetCIF(int kind, const char* text, int length);
int VornSetTGM(int mode, int polarity, int exposure, int wait);
int VornGetTGM(int* mode, int* polarity, int* exposure, int* wait);
int VornDOP(void);
int VornSetDRV(int mode, int timeout);
int VornGetDRV(int* mode);
int VornSetCCD(int type);
int VornGetCCD(int* type);
int VornSetRPTU(int a, int b);
int VornGetRPTU(int* a, int* b);
int VornSetSPTU(int a, int b, int c, int d, int e, int f);
int VornGetSPTU(int* a, int* b, int* c, int* d, int* e, int* f);
int VornGetBCK(int* value);
int VornSetCDT(double value);
int VornGetCDT(double* value);
int VornSetDCK(int a, int b, int c);
int VornGetDCK(int* a, int* b, int* c);
int VornSetLEDT(int mode, int value);
int VornGetLEDT(int* mode, int* value);
int VornBinaryCommand(const void* packet, int length, void* reply, int replySize, int wantReply);
int VornSetCoolingControl(int on);
int VornGetCoolingControl(int* on);
int VornLoadCoolingTemperature(void);
int VornSaveCoolingTemperature(void);
int VornGetCoolingTemperature(int* degrees);
int VornSetCoolingTemperature(int degrees);
int VornGetCoolingTemperatureCurrent(int* degrees);
int VornGetCoolingTemperatureCurrentD(double* degrees);
int VornGetCoolingTemperatureCurrentDetail(int* tenths);
int VornGetCoolingControlConsumptionCurrent(int* current);
int VornGetPeltierConsumptionCurrent(int* current);
int VornGetCoolingStatus(int* status);
int VornGetThermistorStatus(int* status);
int VornGetCoolingCondition(int* step, int* period, int* reserve);

#ifdef __cplusplus
}
#endif

#endif /* VORN_USB_H */
