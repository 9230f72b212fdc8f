// VornUSBCmd: the camera-type command library.
//
// A pure converter and capability table without hardware access: a model code read from the
// camera selects a camera type; the type's capability lists can be queried; text commands
// become the binary command records (or framed packets) of the type, and the camera's answers
// become reply text again.
//
// Exports: C linkage, plain names, int results (1 success / 0 failure unless a count or code is
// stated). Every buffer is the caller's; text outputs are zero-filled to the given size and cut
// to it (a text as long as the buffer has no terminator).
#ifndef VORN_USBCMD_H
#define VORN_USBCMD_H

#ifdef __cplusplus
#include <string>
#endif

#if defined(VORNCMD_BUILD)
#define VORNCMD_API __attribute__((visibility("default")))
#else
#define VORNCMD_API
#endif

// CameraTypeCode: the camera type derived from the model code. The codes read like decimal
// numbers written in hexadecimal (0x20010 follows 0x20009).
typedef int CameraTypeCode;
enum {
    CAMTYPE_NONE = 0x0,
    CAMTYPE_0101 = 0x101,
    CAMTYPE_0102 = 0x102,
    CAMTYPE_0103 = 0x103,
    CAMTYPE_0301 = 0x301,
    CAMTYPE_1001 = 0x1001,
    CAMTYPE_1002 = 0x1002,
    CAMTYPE_1101 = 0x1101,
    CAMTYPE_2001 = 0x2001,
    CAMTYPE_2002 = 0x2002,
    CAMTYPE_2003 = 0x2003,
    CAMTYPE_2004 = 0x2004,
    CAMTYPE_2005 = 0x2005,
    CAMTYPE_3000 = 0x3000,
    CAMTYPE_20006 = 0x20006,
    CAMTYPE_20007 = 0x20007,
    CAMTYPE_20008 = 0x20008,
    CAMTYPE_20009 = 0x20009,
    CAMTYPE_20010 = 0x20010,
    CAMTYPE_20011 = 0x20011,
    CAMTYPE_20012 = 0x20012,
    CAMTYPE_20013 = 0x20013,
    CAMTYPE_20014 = 0x20014
};

// CamInterfaceType: 0..6; 6 sends every conversion through the framed-packet path.
typedef int CamInterfaceType;
enum { CAM_INTERFACE_DEFAULT = 0, CAM_INTERFACE_MAX = 6, CAM_INTERFACE_FRAMED = 6 };

#ifdef __cplusplus
// One trigger mode of a camera type.
struct tagTRIGGER_TYPE_INFO {
    std::string displayName;    // "Int. (Shutter)"
    std::string commandToken;   // "INSH"
    int use[4] = {0, 0, 0, 0};  // use flags 0..3
};

// One sensor or readout format of a camera family.
struct tagSENSOR_TYPE_INFO {
    int id = 0;                 // sensor or format number as the family's command uses it
    unsigned short width = 0;   // pixels per line
    unsigned short height = 0;  // lines
    int value = 0;              // the family's flag for the entry
    std::string modelText;      // sensor model code, or the label again
    std::string labelText;      // "0 - 2068 x 70"
};
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Ordinals 1..43, in ordinal order.
VORNCMD_API int VornCmdInitialize(void);
VORNCMD_API int VornCmdTerminated(void);
VORNCMD_API int VornCmdSearchCamType(const char* modelText, int length);
VORNCMD_API int VornCmdGetCameraType(void);
VORNCMD_API int VornCmdSelectCamara(int cameraTypeCode);
VORNCMD_API int VornCmdGetBinCmdSize(const char* command, int length, int* bytes, int* records);
VORNCMD_API int VornCmdGetCmdSend(const char* command, int length, void* out, int outSize);
VORNCMD_API int VornCmdGetCmdRecv(const char* command, int length, const void* answer,
                                  int answerLength, char* reply, int replySize);
VORNCMD_API int VornCmdIsCOM(void);
VORNCMD_API int VornCmdGetCmdCOM(char* buffer, int size);
VORNCMD_API int VornCmdIsTempControl(void);
VORNCMD_API int VornCmdGetTriggerCount(int* count);
VORNCMD_API int VornCmdGetTriggerName(int kind, int index, char* buffer, int size);
VORNCMD_API int VornCmdGetTriggerUse(int kind, int index, int* flag);
VORNCMD_API int VornCmdGetStorageLineCount(int* lines);
VORNCMD_API int VornCmdGetSensorCount(int* count);
VORNCMD_API int VornCmdGetSensorInfo(int index, int* id, char* modelText, int modelSize,
                                     char* labelText, int labelSize, int* width, int* height,
                                     int* value);
VORNCMD_API int VornCmdGetSensorTypeCmd(char* buffer, int size);
VORNCMD_API int VornCmdIsPulseOutControl(void);
VORNCMD_API int VornCmdGetBinningUse(int kind, int* first, int* second);
VORNCMD_API int VornCmdGetBinningInfo(int kind, int index, char* buffer, int size);
VORNCMD_API int VornCmdGetStorageLineCmd(char* buffer, int size);
VORNCMD_API int VornCmdGetFrequencyCalc(int* kind);
VORNCMD_API int VornCmdIsOffset(void);
VORNCMD_API int VornCmdIsGain(int* flag);
VORNCMD_API int VornCmdGetTerminalInfo(int index, char* buffer);
VORNCMD_API int VornCmdChangeTrigerInfo(const char* terminalName);
VORNCMD_API int VornCmdGetPolarity(char* polarity, const char* triggerName,
                                   const char* terminalName);
VORNCMD_API int VornSetCamInterfaceType(int type);
VORNCMD_API int VornGetCamInterfaceType(void);
VORNCMD_API int VornCmdIsWaitTime(void);
VORNCMD_API int VornCmdIsFanCtrl(void);
VORNCMD_API int VornCmdGetPortCount(int* count);
VORNCMD_API int VornCmdGetCmdType(int* type);
VORNCMD_API int VornCmdGetStorageLineUseType(int* useType);
VORNCMD_API int VornCmdGetPulseOutUse(int kind, int* flag);
VORNCMD_API int VornCmdGetPulseOutInpSize(int kind, int* minimum, int* maximum);
VORNCMD_API int VornCmdGetTriggerInpSize(int kind, int* minimum, int* maximum);
VORNCMD_API int VornCmdGetPulseOutMode(int* mode);
VORNCMD_API int VornCmdIsStdTimeUnitCmd(void);
VORNCMD_API int VornCmdGetSensorID(void);
VORNCMD_API int VornCmdSetSensorID(int sensorId);
VORNCMD_API int VornCmdSetCameraMode(int mode);

// Pointer types for clients that load the library by name and bind the entry points by name.
typedef int (*PFN_VornCmdInitialize)(void);
typedef int (*PFN_VornCmdTerminated)(void);
typedef int (*PFN_VornCmdSearchCamType)(const char*, int);
typedef int (*PFN_VornCmdGetCameraType)(void);
typedef int (*PFN_VornCmdSelectCamara)(int);
typedef int (*PFN_VornCmdGetBinCmdSize)(const char*, int, int*, int*);
typedef int (*PFN_VornCmdGetCmdSend)(const char*, int, void*, int);
typedef int (*PFN_VornCmdGetCmdRecv)(const char*, int, const void*, int, char*, int);
typedef int (*PFN_VornCmdIsCOM)(void);
typedef int (*PFN_VornCmdGetCmdCOM)(char*, int);
typedef int (*PFN_VornCmdIsTempControl)(void);
typedef int (*PFN_VornCmdGetTriggerCount)(int*);
typedef int (*PFN_VornCmdGetTriggerName)(int, int, char*, int);
typedef int (*PFN_VornCmdGetTriggerUse)(int, int, int*);
typedef int (*PFN_VornCmdGetStorageLineCount)(int*);
typedef int (*PFN_VornCmdGetSensorCount)(int*);
typedef int (*PFN_VornCmdGetSensorInfo)(int, int*, char*, int, char*, int, int*, int*, int*);
typedef int (*PFN_VornCmdGetSensorTypeCmd)(char*, int);
typedef int (*PFN_VornCmdIsPulseOutControl)(void);
typedef int (*PFN_VornCmdGetBinningUse)(int, int*, int*);
typedef int (*PFN_VornCmdGetBinningInfo)(int, int, char*, int);
typedef int (*PFN_VornCmdGetStorageLineCmd)(char*, int);
typedef int (*PFN_VornCmdGetFrequencyCalc)(int*);
typedef int (*PFN_VornCmdIsOffset)(void);
typedef int (*PFN_VornCmdIsGain)(int*);
typedef int (*PFN_VornCmdGetTerminalInfo)(int, char*);
typedef int (*PFN_VornCmdChangeTrigerInfo)(const char*);
typedef int (*PFN_VornCmdGetPolarity)(char*, const char*, const char*);
typedef int (*PFN_VornSetCamInterfaceType)(int);
typedef int (*PFN_VornGetCamInterfaceType)(void);
typedef int (*PFN_VornCmdIsWaitTime)(void);
typedef int (*PFN_VornCmdIsFanCtrl)(void);
typedef int (*PFN_VornCmdGetPortCount)(int*);
typedef int (*PFN_VornCmdGetCmdType)(int*);
typedef int (*PFN_VornCmdGetStorageLineUseType)(int*);
typedef int (*PFN_VornCmdGetPulseOutUse)(int, int*);
typedef int (*PFN_VornCmdGetPulseOutInpSize)(int, int*, int*);
typedef int (*PFN_VornCmdGetTriggerInpSize)(int, int*, int*);
typedef int (*PFN_VornCmdGetPulseOutMode)(int*);
typedef int (*PFN_VornCmdIsStdTimeUnitCmd)(void);
typedef int (*PFN_VornCmdGetSensorID)(void);
typedef int (*PFN_VornCmdSetSensorID)(int);
typedef int (*PFN_VornCmdSetCameraMode)(int);

#ifdef __cplusplus
}
#endif

#endif
