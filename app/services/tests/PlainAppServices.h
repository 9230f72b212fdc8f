// The test doubles of the application-shell services, one small part per interface: every field
// public, the operations answer the configured values, and frame messages, calls and camera
// setups are recorded. A test installs all five (CPlainAppServices) or only the part it changes,
// and overrides only the functions it needs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "AppServices.h"

class QObject;

class CPlainAppSettings : public CAppSettings {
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
    // Answers `permission` for every item.
    int GetPermission(int item, int measureState, int cooling) override;
    int GetProfilePath(std::string& path) override;
    int GetPartNumberFlag() override;

    // State; guarded by the mutex because the device reads it from worker threads.
    std::mutex mutex;
    CVornDevice* device = nullptr;
    int scanningMode = 1;
    int monitorDataMode = 0;
    int averagingFlag = 0;
    int factoryMode = 0;
    int permission = 1;
    std::string profileFileName;  // empty: "Vorn-USBWin.ini"
    int partNumberFlag = 0;
};

class CPlainDocumentAccess : public CDocumentAccess {
public:
    int HasCurrentDocument() override;
    CVornAPLDoc* CurrentDocument() override;
    // Read and written only while hasDocument is nonzero.
    int GetDocBinningFormat(tagBINNING_FORMAT_INFO* info) override;
    int SetDocBinningFormat(const tagBINNING_FORMAT_INFO& info) override;
    int HasFirstDocument() override;
    void SetFirstDocumentRamp(int item, std::uint8_t value) override;

    std::mutex mutex;
    int hasDocument = 0;                            // a current document exists
    CVornAPLDoc* currentDocument = nullptr;         // answer of CurrentDocument
    tagBINNING_FORMAT_INFO docBinning;              // its binning record
    int firstDocument = 0;                          // answer of HasFirstDocument
    std::uint8_t firstDocumentRamp[3] = {0, 0, 0};  // its ramp step, interval and tolerance
};

class CPlainFrameMessenger : public CFrameMessenger {
public:
    int HasMainWindow() override;
    // Without a main window 1 and nothing recorded; else, on the user-interface thread, records
    // the message and answers through the handler (0 without one).
    std::intptr_t SendFrameMessage(unsigned int msg, std::uintptr_t wParam,
                                   std::intptr_t lParam) override;
    // Without a main window 0 and nothing recorded; else records the message in postedMessages
    // and delivers it to the handler later on the user-interface thread (dropped when this
    // messenger is gone by then).
    int PostFrameMessage(unsigned int msg, std::uintptr_t wParam, std::intptr_t lParam) override;
    // Records the message in sysGainMessages when sysGainWindow is nonzero.
    int SendSysGainMessage(unsigned int msg) override;
    void SetLineFrequencies(double vertical, double horizontal) override;

    std::mutex mutex;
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
    std::vector<std::pair<double, double>> lineFrequencies;  // SetLineFrequencies calls

private:
    // Receiver of the posted messages on the user-interface thread; deleting it with this
    // messenger drops what is still queued.
    std::shared_ptr<QObject> m_postTarget;
};

class CPlainMeasureBarState : public CMeasureBarState {
public:
    // The bar's "Averaging" check is the installed settings' averaging flag.
    int UpdateAveraging() override;
    int GetAveraging() override;
    int IsMultiLine() override;
    int GetAcquireFlag() override;
    void SetAcquireFlag(int flag) override;
    int GetFrameCounter() override;
    void SetFrameCounter(int count) override;
    int IncrementFrameCounter() override;
    int GetRepeatStopFlag() override;
    int UseFrameTimeout() override;
    void CalcLineRate(double* out, int kind) override;

    std::mutex mutex;
    int multiLine = 0;  // answer of IsMultiLine
    int acquireFlag = 0;
    int frameCounter = 0;
    int repeatStopFlag = 0;
    int frameTimeout = 0;   // answer of UseFrameTimeout
    double lineRate = 0.0;  // written by CalcLineRate for kind 1
};

class CPlainFrameOperations : public CFrameOperations {
public:
    void ResumeTemperatureThread() override;
    int GetTemperatures(float* a, float* c, float* h, int* fourth) override;
    void SetTemperatures(float a, float c, float h, int flag) override;
    int ConfirmQuit(int unused) override;
    void SetKeepConnection(int flag) override;
    int GetKeepConnection() override;
    void StopRampThread() override;
    // Records the call in cameraSetups, then runs onCameraSetup (when set).
    void OpenCameraSetup(int openMode, const int* rawRect) override;

    std::mutex mutex;
    float temperatures[3] = {0.0f, 0.0f, 0.0f};  // A, C, H
    int fourthTemperature = 0;
    int resumeCalls = 0;
    int confirmQuitAnswer = 1;  // answer of ConfirmQuit
    int confirmQuitCalls = 0;
    int keepConnection = 0;
    int stopRampCalls = 0;
    struct CameraSetupCall {
        int openMode;
        int hasRect;
        int rect[4];
    };
    std::vector<CameraSetupCall> cameraSetups;
    std::function<void()> onCameraSetup;
};

// One part of each kind, for the fixtures that install all five: the plain parts, or a test's
// own for the one it changes (CPlainAppServicesOf<CMySettings>).
template <class Settings = CPlainAppSettings, class Documents = CPlainDocumentAccess,
          class Messenger = CPlainFrameMessenger, class BarState = CPlainMeasureBarState,
          class Operations = CPlainFrameOperations>
struct CPlainAppServicesOf {
    Settings settings;
    Documents documents;
    Messenger messenger;
    BarState barState;
    Operations operations;

    CAppServiceSet Parts() { return {&settings, &documents, &messenger, &barState, &operations}; }
};
using CPlainAppServices = CPlainAppServicesOf<>;
