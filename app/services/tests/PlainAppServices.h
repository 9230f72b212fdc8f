// The test double of the application-shell services: every field public, the operations
// answer the configured values, and frame messages, calls and camera setups are recorded.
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
    int GetAveraging() override;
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
    int hasDocument = 0;                                     // a current document exists
    int firstDocument = 0;                                   // answer of HasFirstDocument
    std::uint8_t firstDocumentRamp[3] = {0, 0, 0};  // its ramp step, interval and tolerance
    CVornAPLDoc* currentDocument = nullptr;         // answer of CurrentDocument
    tagBINNING_FORMAT_INFO docBinning;              // its binning record
    int frameTimeout = 0;                           // answer of UseFrameTimeout
    double lineRate = 0.0;                          // written by CalcLineRate for kind 1
    int confirmQuitAnswer = 1;                      // answer of ConfirmQuit
    float temperatures[3] = {0.0f, 0.0f, 0.0f};     // A, C, H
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
