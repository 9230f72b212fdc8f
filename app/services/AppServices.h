// What the camera device object (and the document, its files and the display windows) rely on
// in the application shell: fields of the application object and operations of the main frame.
//
// The shell implements CAppServices and installs it with SetAppServices; until it does (and in
// tests) a plain implementation holds the fields and the frame operations do nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "BinningFormatInfo.h"

class CVornDevice;
class CVornAPLDoc;
class QObject;

class CAppServices {
public:
    virtual ~CAppServices() = default;

    // The application's one camera device object; null until the application installs it.
    virtual CVornDevice* Device() = 0;

    // ---- Fields of the application object (CVornAPLApp)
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
    // 1 while the application has a current document (at most one).
    virtual int HasCurrentDocument() = 0;
    // The current document; null before the first measurement and after it was closed.
    virtual CVornAPLDoc* CurrentDocument() { return nullptr; }
    // The current document's binning record: 1, or 0 (nothing read or written) without one.
    virtual int GetDocBinningFormat(tagBINNING_FORMAT_INFO* info) = 0;
    virtual int SetDocBinningFormat(const tagBINNING_FORMAT_INFO& info) = 0;

    // ---- Operations of the main frame (CMainFrame)
    // 1 once the main window exists.
    virtual int HasMainWindow() = 0;
    // Sends a private message (WM_MEAS_STATE, WM_MEAS_UPDATE, ...) to the main frame and
    // returns its answer: 0 handled, nonzero not handled; "not handled" without a main window.
    // A call from another thread blocks until the user-interface thread has handled it
    // (SendToUiThread): never send while holding a lock the user-interface thread may take.
    virtual std::intptr_t SendFrameMessage(unsigned int msg, std::uintptr_t wParam,
                                           std::intptr_t lParam) = 0;
    // Stores the vertical and horizontal line frequencies (kHz) the FPV and FPH panes show and
    // posts WM_LINEFREQ_V, then WM_LINEFREQ_H, to the main frame. The base does nothing.
    virtual void SetLineFrequencies(double /*vertical*/, double /*horizontal*/) {}
    // The application's first document (of the image template): whether it exists, and its
    // three cooling-ramp bytes (0 step, 1 interval, 2 tolerance). The base has none.
    virtual int HasFirstDocument() { return 0; }
    virtual void SetFirstDocumentRamp(int /*item*/, std::uint8_t /*value*/) {}
    // Posts a message to the main frame (WM_MONITOR_AGAIN, the Stop command 32816): queued to
    // the user-interface thread, never waited for. 1 when posted, 0 without a main window.
    virtual int PostFrameMessage(unsigned int msg, std::uintptr_t wParam,
                                 std::intptr_t lParam) = 0;
    // Sends WM_SYSGAIN_FRAME, WM_SYSGAIN_STATUS or WM_SYSGAIN_END to the main frame's System
    // Gain dialog; whether its window exists is checked on the user-interface thread inside
    // the marshalled call. 1 when the dialog got it.
    virtual int SendSysGainMessage(unsigned int msg) = 0;
    // 1 when the camera type is 0x20006 and the trigger-mode selection is index 2 or 6.
    virtual int UseFrameTimeout() = 0;
    // kind 1: the frame period in microseconds of the line-rate camera types, else 0.0.
    virtual void CalcLineRate(double* out, int kind) = 0;
    // Sends the bar's acquisition mode (acquire mode), copies the "Averaging" check into the
    // averaging flag and returns it.
    virtual int UpdateAveraging() = 0;
    // Copies the "Averaging" check into the averaging flag and returns it; reads no camera.
    virtual int GetAveraging() { return GetAveragingFlag(); }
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
    // The acquire flag: 1 while the running measurement was started by the Acquire command, 0
    // when it was started by the Monitor command; read by the frame callbacks.
    virtual int GetAcquireFlag() = 0;
    virtual void SetAcquireFlag(int flag) = 0;
    // The frame counter: reset to 0 by Acquire and Monitor, counted up by the monitoring
    // callback while the acquire flag is 1, set to 1 by Stop while acquisitions repeat; read by
    // the acquisition callback.
    virtual int GetFrameCounter() = 0;
    virtual void SetFrameCounter(int count) = 0;
    // Adds one and returns the new count in one step (the callbacks run on a worker thread).
    virtual int IncrementFrameCounter() = 0;
    // The Measurement Control bar's "Multiline" check (0/1), taken from its controls.
    virtual int IsMultiLine() = 0;
    // Stops the cooling control bar's set-point ramp thread and waits for it.
    virtual void StopRampThread() = 0;
    // Runs the Camera Setup dialog modally in the open mode (1: the binning page only), with a
    // rectangle in sensor pixels (left, top, right, bottom) or without one (null); returns
    // when it has closed. The shell installs the dialog; the base does nothing.
    virtual void OpenCameraSetup(int /*openMode*/, const int* /*rawRect*/) {}
};

// The installed services; never null.
CAppServices& AppServices();
// Installs services (null restores the plain ones); returns the previous (null for the plain).
CAppServices* SetAppServices(CAppServices* services);

// Plain fields; frame operations do nothing or answer their neutral value. Also the test double:
// the fields are public, the operations answer the configured values and some are counted.
class CPlainAppServices : public CAppServices {
public:
    CVornDevice* Device() override;
    int GetScanningMode() override;
    void SetScanningMode(int mode) override;
    int GetMonitorDataMode() override;
    void SetMonitorDataMode(int mode) override;
    int GetAveragingFlag() override;
    void SetAveragingFlag(int flag) override;
    int GetFactoryMode() override;
    void SetFactoryMode(int flag) override;
    // Answers `permission` for every item until the shell installs its permission table.
    int GetPermission(int item, int measureState, int cooling) override;
    int GetProfilePath(std::string& path) override;
    int GetPartNumberFlag() override;
    int HasCurrentDocument() override;
    CVornAPLDoc* CurrentDocument() override;
    int GetDocBinningFormat(tagBINNING_FORMAT_INFO* info) override;
    int SetDocBinningFormat(const tagBINNING_FORMAT_INFO& info) override;

    int HasMainWindow() override;
    // Without a main window 1 and nothing recorded; else, on the user-interface thread, records
    // the message and answers through the handler (0 without one).
    std::intptr_t SendFrameMessage(unsigned int msg, std::uintptr_t wParam,
                                   std::intptr_t lParam) override;
    void SetLineFrequencies(double vertical, double horizontal) override;
    int HasFirstDocument() override;
    void SetFirstDocumentRamp(int item, std::uint8_t value) override;
    // Without a main window 0 and nothing recorded; else records the message in postedMessages
    // and delivers it to the handler later on the user-interface thread (dropped when these
    // services are gone by then).
    int PostFrameMessage(unsigned int msg, std::uintptr_t wParam, std::intptr_t lParam) override;
    // Records the message in sysGainMessages when sysGainWindow is nonzero.
    int SendSysGainMessage(unsigned int msg) override;
    int UseFrameTimeout() override;
    void CalcLineRate(double* out, int kind) override;
    int UpdateAveraging() override;
    void ResumeTemperatureThread() override;
    int GetTemperatures(float* a, float* c, float* h, int* fourth) override;
    void SetTemperatures(float a, float c, float h, int flag) override;
    int ConfirmQuit(int unused) override;
    void SetKeepConnection(int flag) override;
    int GetKeepConnection() override;
    int GetAcquireFlag() override;
    void SetAcquireFlag(int flag) override;
    int GetFrameCounter() override;
    void SetFrameCounter(int count) override;
    int IncrementFrameCounter() override;
    int IsMultiLine() override;
    void StopRampThread() override;
    // Records the call in cameraSetups, then runs onCameraSetup (when set).
    void OpenCameraSetup(int openMode, const int* rawRect) override;

    // State; guarded by the mutex because the device reads it from worker threads.
    std::mutex mutex;
    CVornDevice* device = nullptr;
    int mainWindow = 0;  // answer of HasMainWindow
    // The frame's handling of a message (called on the user-interface thread without the
    // mutex held); null answers 0.
    std::function<std::intptr_t(unsigned int, std::uintptr_t, std::intptr_t)> frameHandler;
    struct FrameMessage {
        unsigned int msg;
        std::uintptr_t wParam;
        std::intptr_t lParam;
        int sentFromUiThread;  // 1 when the sender was on the user-interface thread
    };
    std::vector<FrameMessage> frameMessages;
    std::vector<FrameMessage> postedMessages;  // as posted (sentFromUiThread: the poster's)
    int sysGainWindow = 0;                     // the System Gain dialog's window exists
    std::vector<unsigned int> sysGainMessages;
    int scanningMode = 1;
    int monitorDataMode = 0;
    int averagingFlag = 0;
    int factoryMode = 0;
    int permission = 1;
    std::string profileFileName;  // empty: "Vorn-USBWin.ini"
    int partNumberFlag = 0;
    std::vector<std::pair<double, double>> lineFrequencies;  // SetLineFrequencies calls
    int hasDocument = 0;              // a current document exists
    int firstDocument = 0;            // answer of HasFirstDocument
    std::uint8_t firstDocumentRamp[3] = {0, 0, 0};  // its ramp step, interval and tolerance
    CVornAPLDoc* currentDocument = nullptr;  // answer of CurrentDocument
    tagBINNING_FORMAT_INFO docBinning;  // its binning record
    int frameTimeout = 0;        // answer of UseFrameTimeout
    double lineRate = 0.0;       // written by CalcLineRate for kind 1
    int confirmQuitAnswer = 1;   // answer of ConfirmQuit
    float temperatures[3] = {0.0f, 0.0f, 0.0f};  // A, C, H
    int fourthTemperature = 0;
    int resumeCalls = 0;
    int confirmQuitCalls = 0;
    int keepConnection = 0;
    int acquireFlag = 0;
    int frameCounter = 0;
    int multiLine = 0;  // answer of IsMultiLine
    int stopRampCalls = 0;
    struct CameraSetupCall {
        int openMode;
        int hasRect;
        int rect[4];
    };
    std::vector<CameraSetupCall> cameraSetups;
    std::function<void()> onCameraSetup;

private:
    // Receiver of the posted messages on the user-interface thread; deleting it with these
    // services drops what is still queued.
    std::shared_ptr<QObject> m_postTarget;
};

// Installs services for the life of the scope.
class CScopedAppServices {
public:
    explicit CScopedAppServices(CAppServices* services) : m_previous(SetAppServices(services)) {}
    ~CScopedAppServices() { SetAppServices(m_previous); }
    CScopedAppServices(const CScopedAppServices&) = delete;
    CScopedAppServices& operator=(const CScopedAppServices&) = delete;

private:
    CAppServices* m_previous;
};
