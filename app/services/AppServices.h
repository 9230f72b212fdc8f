// What the camera device object (and the document, its files and the display windows) rely on
// in the application shell, as five interfaces: the application's settings, its documents, the
// messages to the main frame, the measurement bars' state and the main frame's operations.
//
// Each interface is installed on its own and its accessor returns it; until the shell installs
// one, a neutral one answers (it holds the modes, and the frame operations do nothing). A caller
// takes only the interfaces it uses. Tests install the parts of CPlainAppServices (the services'
// test fixtures), all five or only the one a test changes.
#pragma once

#include <cstdint>
#include <string>

#include "BinningFormatInfo.h"

class CVornDevice;
class CVornAPLDoc;
class QObject;

// The application object's settings and modes, and the one camera device.
class CAppSettings {
public:
    virtual ~CAppSettings() = default;

    // The application's one camera device object; null until the application installs it.
    virtual CVornDevice* Device() = 0;
    // Scanning mode: 1 line scanning, 2 area scanning.
    virtual int GetScanningMode() = 0;
    virtual void SetScanningMode(int mode) = 0;
    // Monitor data mode: 0 data skipping, 1 continuous data.
    virtual int GetMonitorDataMode() = 0;
    virtual void SetMonitorDataMode(int mode) = 0;
    // Averaging flag 0/1 (copied from the Measurement Control bar by UpdateAveraging).
    virtual int GetAveragingFlag() = 0;
    virtual void SetAveragingFlag(int flag) = 0;
    // Nonzero while the factory setup mode is on.
    virtual int GetFactoryMode() = 0;
    virtual void SetFactoryMode(int flag) = 0;
    // 1 when the bar, setup page or menu group `item` (PERM_* of PermissionItem.h, 0 to 30) may
    // be used in the measurement state (0 idle, 1 acquiring, 2 monitoring) with the cooling
    // flag; the permission table. Anything outside the table answers 0.
    virtual int GetPermission(int item, int measureState, int cooling) = 0;
    // The full path of the application's profile INI file in the Windows folder (the file name
    // the application holds, else "Vorn-USBWin.ini"); 1.
    virtual int GetProfilePath(std::string& path) = 0;
    // The part-number flag: 0, 1 or 2 (1 offers the Camera Setup page "Calibration").
    virtual int GetPartNumberFlag() = 0;
};

// The application's documents as the device, the setup pages and the views reach them.
class CDocumentAccess {
public:
    virtual ~CDocumentAccess() = default;

    // 1 while the application has a current document (at most one).
    virtual int HasCurrentDocument() = 0;
    // The current document; null before the first measurement and after it was closed.
    virtual CVornAPLDoc* CurrentDocument() { return nullptr; }
    // The current document's binning record: 1, or 0 (nothing read or written) without one.
    virtual int GetDocBinningFormat(tagBINNING_FORMAT_INFO* info) = 0;
    virtual int SetDocBinningFormat(const tagBINNING_FORMAT_INFO& info) = 0;
    // The application's first document (of the image template): whether it exists, and its
    // three cooling-ramp bytes (0 step, 1 interval, 2 tolerance). The base has none.
    virtual int HasFirstDocument() { return 0; }
    virtual void SetFirstDocumentRamp(int /*item*/, std::uint8_t /*value*/) {}
};

// Carries measurement messages from any thread to the main frame on the user-interface thread.
class CFrameMessenger {
public:
    virtual ~CFrameMessenger() = default;

    // 1 once the main window exists.
    virtual int HasMainWindow() = 0;
    // Sends a private message (WM_MEAS_STATE, WM_MEAS_UPDATE, ...) to the main frame and
    // returns its answer: 0 handled, nonzero not handled; "not handled" without a main window.
    // A call from another thread blocks until the user-interface thread has handled it
    // (SendToUiThread): never send while holding a lock the user-interface thread may take.
    virtual std::intptr_t SendFrameMessage(unsigned int msg, std::uintptr_t wParam,
                                           std::intptr_t lParam) = 0;
    // Posts a message to the main frame (WM_MONITOR_AGAIN, the Stop command 32816): queued to
    // the user-interface thread, never waited for. 1 when posted, 0 without a main window.
    virtual int PostFrameMessage(unsigned int msg, std::uintptr_t wParam, std::intptr_t lParam) = 0;
    // Sends WM_SYSGAIN_FRAME, WM_SYSGAIN_STATUS or WM_SYSGAIN_END to the main frame's System
    // Gain dialog; whether its window exists is checked on the user-interface thread inside
    // the marshalled call. 1 when the dialog got it.
    virtual int SendSysGainMessage(unsigned int msg) = 0;
    // Stores the vertical and horizontal line frequencies (kHz) the FPV and FPH panes show and
    // posts WM_LINEFREQ_V, then WM_LINEFREQ_H, to the main frame. The base does nothing.
    virtual void SetLineFrequencies(double /*vertical*/, double /*horizontal*/) {}
};

// The measurement state the control bars hold: acquisition mode, counters and trigger choice.
class CMeasureBarState {
public:
    virtual ~CMeasureBarState() = default;

    // Sends the bar's acquisition mode (acquire mode), copies the "Averaging" check into the
    // averaging flag and returns it.
    virtual int UpdateAveraging() = 0;
    // Copies the "Averaging" check into the averaging flag and returns it; reads no camera.
    virtual int GetAveraging() = 0;
    // The Measurement Control bar's "Multiline" check (0/1), taken from its controls.
    virtual int IsMultiLine() = 0;
    // The acquire flag: 1 while the running measurement was started by the Acquire command, 0
    // when it was started by the Monitor command; read by the frame callbacks.
    virtual int GetAcquireFlag() = 0;
    virtual void SetAcquireFlag(int flag) = 0;
    // The frame counter: reset to 0 by Acquire and Monitor, counted up by the monitoring
    // callback while the acquire flag is 1 (Acquire of several lines by monitoring).
    virtual int GetFrameCounter() = 0;
    virtual void SetFrameCounter(int count) = 0;
    // Adds one and returns the new count in one step (the callbacks run on a worker thread).
    virtual int IncrementFrameCounter() = 0;
    // The repeat stop flag: reset to 0 by Acquire and Monitor, set to 1 by Stop while
    // acquisitions repeat; while it is 1 the acquisition callback's end reports the end and
    // asks for no further acquisition.
    virtual int GetRepeatStopFlag() = 0;
    // 1 when the camera type is 0x20006 and the trigger-mode selection is index 2 or 6.
    virtual int UseFrameTimeout() = 0;
    // kind 1: the frame period in microseconds of the line-rate camera types, else 0.0.
    virtual void CalcLineRate(double* out, int kind) = 0;
};

// Operations of the main frame that the device and the document start.
class CFrameOperations {
public:
    virtual ~CFrameOperations() = default;

    // Restarts the temperature monitor on a PCI board connection.
    virtual void ResumeTemperatureThread() = 0;
    // The three stored temperature readings (and a fourth value when `fourth` is given); 1.
    virtual int GetTemperatures(float* a, float* c, float* h, int* fourth) = 0;
    virtual void SetTemperatures(float a, float c, float h, int flag) = 0;
    // 1 when the user may quit or disconnect, 0 when the user declined.
    virtual int ConfirmQuit(int unused) = 0;
    // The keep-connection flag: cleared by the frame before it opens the connection dialog, set
    // by the dialog when the user declined to go offline, read after the dialog closed with OK.
    virtual void SetKeepConnection(int flag) = 0;
    virtual int GetKeepConnection() = 0;
    // Stops the cooling control bar's set-point ramp thread and waits for it.
    virtual void StopRampThread() = 0;
    // Runs the Camera Setup dialog modally in the open mode (1: the binning page only), with a
    // rectangle in sensor pixels (left, top, right, bottom) or without one (null); returns
    // when it has closed. The shell installs the dialog; the base does nothing.
    virtual void OpenCameraSetup(int /*openMode*/, const int* /*rawRect*/) {}
};

// The installed interfaces; never null (a neutral one answers when none is installed).
CAppSettings& AppSettings();
CDocumentAccess& DocumentAccess();
CFrameMessenger& FrameMessenger();
CMeasureBarState& MeasureBarState();
CFrameOperations& FrameOperations();

// Installs one interface (null restores the neutral one); returns the previous one (null for
// the neutral one).
CAppSettings* SetAppService(CAppSettings* service);
CDocumentAccess* SetAppService(CDocumentAccess* service);
CFrameMessenger* SetAppService(CFrameMessenger* service);
CMeasureBarState* SetAppService(CMeasureBarState* service);
CFrameOperations* SetAppService(CFrameOperations* service);

// One interface of each kind, as the shell and the test fixtures install them together; a null
// member stands for the neutral one.
struct CAppServiceSet {
    CAppSettings* settings = nullptr;
    CDocumentAccess* documents = nullptr;
    CFrameMessenger* messenger = nullptr;
    CMeasureBarState* barState = nullptr;
    CFrameOperations* operations = nullptr;
};

// Installs all five; returns the previous ones.
CAppServiceSet SetAppServices(const CAppServiceSet& services);

// Installs one interface for the life of the scope: CScopedAppService<CAppSettings>.
template <class Service>
class CScopedAppService {
public:
    explicit CScopedAppService(Service* service) : m_previous(SetAppService(service)) {}
    ~CScopedAppService() { SetAppService(m_previous); }
    CScopedAppService(const CScopedAppService&) = delete;
    CScopedAppService& operator=(const CScopedAppService&) = delete;

private:
    Service* m_previous;
};

// Installs all five for the life of the scope.
class CScopedAppServices {
public:
    explicit CScopedAppServices(const CAppServiceSet& services)
        : m_previous(SetAppServices(services)) {}
    ~CScopedAppServices() { SetAppServices(m_previous); }
    CScopedAppServices(const CScopedAppServices&) = delete;
    CScopedAppServices& operator=(const CScopedAppServices&) = delete;

private:
    CAppServiceSet m_previous;
};
