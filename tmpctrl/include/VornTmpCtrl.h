/* libVornTmpCtrl.so: ramps the cooling set-point of the camera that this process opened through
 * libVornUSB.so. Every export returns 1 on success and 0 on failure unless said otherwise;
 * VornTmpCtrlGetLastError tells the reason (a code below, or the code that VornGetLastError of
 * libVornUSB.so returned after a failed call). */
#ifndef VORN_TMPCTRL_H
#define VORN_TMPCTRL_H

#ifdef __cplusplus
extern "C" {
#endif

#ifndef CAMERR_NONE
#define CAMERR_NONE 0
#define CAMERR_IN_USE 3
#define CAMERR_NOT_FOUND 4
#define CAMERR_RESOURCE 5
#define CAMERR_BAD_ARGUMENT 9
#endif
#define CAMERR_COOLING_ON 200
#define CAMERR_COOLING_OFF 201

int VornTmpCtrlInitialize(void);
int VornTmpCtrlUninitialize(void);
int VornTmpCtrlGetLastError(void);
int VornTmpCtrlSetCoolingControl(int on);
int VornTmpCtrlGetCoolingControl(int* on);
int VornTmpCtrlLoadCoolingTemperature(void);
int VornTmpCtrlSaveCoolingTemperature(void);
int VornTmpCtrlGetCoolingTemperature(int* degrees);
int VornTmpCtrlSetCoolingTemperature(int degrees);
int VornTmpCtrlGetCoolingTemperatureCurrent(int* degrees);
int VornTmpCtrlGetCoolingStatus(int* status);
int VornTmpCtrlGetThermistorStatus(int* status);
int VornTmpCtrlGetCoolingTemperatureCurrentD(double* degrees);

#ifdef __cplusplus
}
#endif

#endif /* VORN_TMPCTRL_H */
