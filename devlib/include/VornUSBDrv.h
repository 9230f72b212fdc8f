// VornUSBDrv: device access library for the Vorn cameras.
//
// Finds and opens a camera over USB, a PCI interface board or a COM port, runs the serial-style
// command channel and the image acquisition on worker threads that report frames through a
// callback. The library holds exactly one device object; every function works on it.
//
// Calling form: plain C functions (the Windows stdcall convention has no meaning on x86-64
// Linux). Int results are 1 for success and 0 for failure unless stated otherwise; the reason
// of every failure is kept as the last state (VornGetLastState), which the next call replaces.
// Texts returned as const char* live in library storage that the next call of the same
// function overwrites. Caller buffers stay the caller's; text outputs into caller buffers are
// zero-filled over the given length and cut to it (no terminating zero when the text fills it).
#ifndef VORNUSBDRV_H
#define VORNUSBDRV_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Last-state codes: 0xA0010000 + k; the application shows string 50000 + k for them.
 *      Codes without the 0xA001 prefix are Windows error codes from a failed system call. */
#define LASTSTATE_BASE 0xA0010000u
#define LASTSTATE_SUCCESS 0xA0010000u
#define LASTSTATE_PARAMETER_ERROR 0xA0010001u
#define LASTSTATE_REQUEST_ERROR 0xA0010002u
#define LASTSTATE_UNKNOWN_ERROR 0xA0010003u
#define LASTSTATE_NO_CONNECTION 0xA0010064u
#define LASTSTATE_NO_DEVICE 0xA0010065u
#define LASTSTATE_DEVICE_ANOMALY 0xA0010066u
#define LASTSTATE_NO_DRIVER 0xA0010067u
#define LASTSTATE_DRIVER_ANOMALY 0xA0010068u
#define LASTSTATE_WRONG_KIND 0xA0010069u
#define LASTSTATE_SIO_FRAMING_ERROR 0xA00101F4u
#define LASTSTATE_SIO_PARITY_ERROR 0xA00101F5u
#define LASTSTATE_SIO_OVERRUN_ERROR 0xA00101F6u
#define LASTSTATE_SIO_BAUDRATE_ERROR 0xA00101F7u
#define LASTSTATE_SIO_BYTESIZE_ERROR 0xA00101F8u
#define LASTSTATE_SIO_PARITY_PARAM_ERROR 0xA00101F9u
#define LASTSTATE_SIO_STOPBITS_ERROR 0xA00101FAu
#define LASTSTATE_IMG_ALREADY_START 0xA0010258u
#define LASTSTATE_IMG_FRAME_BUFFER_ERROR 0xA0010259u
#define LASTSTATE_IMG_FRAME_SIZE_ERROR 0xA001025Au
#define LASTSTATE_IMG_FRAME_AREA_ERROR 0xA001025Bu
#define LASTSTATE_IMG_BEGIN_THREAD 0xA001025Cu
#define LASTSTATE_IMG_PHYSICAL_MEMORY 0xA001025Du
#define LASTSTATE_DRIVER_STATUS_4 0xA00102BCu
/* Produced by the application only: camera reply "ERR" n gives LASTSTATE_CAMERA_ERROR + n. */
#define LASTSTATE_CAMERA_ERROR 0xA00103E8u
#define LASTSTATE_COMMAND_TIMEOUT 0xA00107D1u

/* ---- Connection kinds (VornConnectDevice, VornGetDeviceTypeID, enumeration). */
#define CONNECT_NONE 0       /* nothing open */
#define CONNECT_PCI_SERIAL 1 /* PCI board "\\.\brenhold_%d", commands over a COM port "COM%d" */
#define CONNECT_PCI_BOARD 2  /* PCI board, commands through the board driver */
#define CONNECT_USB 3        /* USB camera, device interface path */
#define CONNECT_1394 4       /* known to the connection dialog only; the library lists nothing */

/* ---- Measure states (VornImgGetMeasureState). */
#define IMG_STATE_IDLE 0
#define IMG_STATE_ACQUIRE 1
#define IMG_STATE_MONITOR 2
#define IMG_STATE_CAPTURE 3

/* ---- Frame callback events.
 * IMG_NOTIFY_FRAME    data: acquisition: const int* index of the last frame (frames - 1);
 *                     monitoring: the first byte of the newest frame in the ring (valid until
 *                     the driver overwrites that slot: copy it before returning).
 * IMG_NOTIFY_STATUS   data: const double* measured value (driver value x 0.01; -1 unreadable).
 * IMG_NOTIFY_END      data: acquisition: const int* 1 when the last frame was reached, else 0;
 *                     monitoring: null. Sent once, after the transfer was stopped.
 * IMG_NOTIFY_PROGRESS data: const int* (last completed frame << 16) | (frames & 0xFFFF).
 * IMG_NOTIFY_PULSE    data: null for an output pulse; USB skip monitoring with gap detection:
 *                     const int* ring index of the first frame after a gap, or -1 when frames
 *                     follow each other again.
 * Data pointers are valid only during the call. */
#define IMG_NOTIFY_FRAME 0
#define IMG_NOTIFY_STATUS 1
#define IMG_NOTIFY_END 2
#define IMG_NOTIFY_PROGRESS 3
#define IMG_NOTIFY_PULSE 4

/* Notify modes of the start functions. */
#define IMG_NOTIFY_MODE_END 0     /* end event only */
#define IMG_NOTIFY_MODE_EACH 1    /* each frame, measured value with the frame */
#define IMG_NOTIFY_MODE_TRIGGER 2 /* each frame, measured value on the trigger event */

/* VornImgCapture results besides 0 (could not start). */
#define IMG_CAPTURE_COMPLETE 1
#define IMG_CAPTURE_ABORTED 2
#define IMG_CAPTURE_TIMEOUT (-1)

/* VornSioCheckBuffer / VornSioClearBuffer. */
#define SIO_BUFFER_TX 0
#define SIO_BUFFER_RX 1

/* VornGetDeviceInfo what-values. */
#define DEVINFO_VERSION 0    /* "%ld.%ld%ld" of the interface version word, e.g. "2.13" */
#define DEVINFO_MODEL 1      /* "K3605" when bits 10-11 of the version word are 0, else "" */
#define DEVINFO_BOARD_TYPE 2 /* boards only: "K3605", "K3605-01", "K3605@", "K3605-01@" */
#define DEVINFO_BOARD_NO 3   /* boards only: the board number as "%d" */

/* The frame callback, called on the library's worker thread with the caller's user value.
 * Its return value is ignored. */
typedef int (*ImgNotifyCallback)(int event, const void* data, void* user);

/* Ordinals 1 to 40, in ordinal order.
 * VornConnectDevice closes what is open first; a measurement still running on it is ended
 * (transfer stopped, IMG_NOTIFY_END sent and returned) before the device is closed, unless the
 * call comes from inside the frame callback, where the measurement is only asked to end. */
int VornConnectDevice(int kind, const char* path, const char* comName); /*  1 */
int VornEtcGetIoSignal(int* input, int* out1, int* out2, int* out3);    /*  2 */
int VornEtcSetIoSignal(int out1, int out2, int out3);                   /*  3 */
int VornGetConnectCounts(int kind, int flag);                           /*  4 */
const char* VornGetConnectSymbol(int kind, int index, int flag);        /*  5 */
int VornGetDeviceInfo(int what, char* buffer, int length);              /*  6 */
const char* VornGetDeviceSymbol(int which);                             /*  7 */
int VornGetDeviceTypeID(void);                                          /*  8 */
int VornGetImageMode(int* mode);                                        /*  9 */
unsigned int VornGetLastState(void);                                    /* 10 */
int VornGetVersion(char* buffer, int length);                           /* 11 */
int VornImgAbortMeasure(void);                                          /* 12 */
int VornImgGetMeasureState(void);                                       /* 13 */
int VornImgGetTriggerMode(int* mode, int* through, int* inputLevel, int* outputLevel,
                          int* softStart, int* outputPulse); /* 14 */
int VornImgSetTriggerMode(int mode, int through, int inputLevel, int outputLevel, int softStart,
                          int outputPulse); /* 15 */
int VornImgStartAcquire(int frameBytes, int frames, void* buffer, ImgNotifyCallback callback,
                        void* user, int notifyMode, int pulseFlag); /* 16 */
int VornImgStartSkipMonitor(int frameBytes, ImgNotifyCallback callback, void* user, int notifyMode,
                            int pulseFlag);                                  /* 17 */
int VornInitializeDevice(void);                                              /* 18 */
int VornInquiryDriver(int* value1, int* value2, int* value3);                /* 19 */
int VornSetImageMode(int mode);                                              /* 20 */
int VornSioCheckBuffer(int which);                                           /* 21 */
int VornSioClearBuffer(int which);                                           /* 22 */
int VornSioErrorReset(void);                                                 /* 23 */
int VornSioGetLineState(int* state1, int* state2, int* state3, int* state4); /* 24 */
int VornSioGetParameter(int* baud, unsigned char* byteSize, unsigned char* parity,
                        unsigned char* stopBits, int* fifth); /* 25 */
int VornSioRecvData(void* buffer, int length);                /* 26 */
int VornSioSendData(const void* data, int length);            /* 27 */
int VornSioSetLineState(int state, int second);               /* 28 */
int VornSioSetParameter(int baud, unsigned char byteSize, unsigned char parity,
                        unsigned char stopBits, int fifth);                  /* 29 */
int VornTerminatedDevice(void);                                              /* 30 */
int VornImgGetLastFrameNo(int* frameNo);                                     /* 31 */
int VornImgGetMaxMemory(int* value);                                         /* 32 */
int VornImgCapture(int frameBytes, int frames, void* buffer, int timeoutMs); /* 33 */
int VornSioSendFileData(const void* data, int length);                       /* 34 */
int VornSioRecvFileData(char* buffer, int length);                           /* 35 */
int VornImgStartContMonitor(int frameBytes, int ringFrames, ImgNotifyCallback callback, void* user,
                            int notifyMode, int pulseFlag);    /* 36 */
const char* VornGetConnectInfo(int kind, int index, int what); /* 37 */
int VornCheckConnect(void);                                    /* 38 */
/* 39 and 40 carried the decorated names "_VornSioGetTimeout@8" / "_VornSioSetTimeout@8";
 * decoration has no meaning for ELF, so they are exported under their plain names. */
int VornSioGetTimeout(int* first, int* milliseconds); /* 39 */
int VornSioSetTimeout(int first, int milliseconds);   /* 40 */

#ifdef __cplusplus
}
#endif

#endif /* VORNUSBDRV_H */
