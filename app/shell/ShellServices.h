// The application's five services, each installed on its own by the application object for its
// life: its settings and modes, its documents, the messages to the main frame, the measurement
// bars' state and the main frame's operations. Each answers from the application object and its
// main frame; without a frame the answers are neutral.
#pragma once

#include <cstdint>
#include <string>

#include "AppServices.h"

class CVornAPLApp;

class CShellSettings final : public CAppSettings {
public:
    explicit CShellSettings(CVornAPLApp& app) : m_app(app) {}
    CVornDevice* Device() override;
    int GetScanningMode() override;
    void SetScanningMode(int mode) override;
    int GetMonitorDataMode() override;
    void SetMonitorDataMode(int mode) override;
    int GetAveragingFlag() override;
    void SetAveragingFlag(int flag) override;
    int GetFactoryMode() override;
    void SetFactoryMode(int flag) override;
    int GetPermission(int item, int measureState, int cooling) override;
    int GetProfilePath(std::string& path) override;
    int GetPartNumberFlag() override;

private:
    CVornAPLApp& m_app;
};

class CShellDocuments final : public CDocumentAccess {
public:
    explicit CShellDocuments(CVornAPLApp& app) : m_app(app) {}
    int HasCurrentDocument() override;
    CVornAPLDoc* CurrentDocument() override;
    int GetDocBinningFormat(tagBINNING_FORMAT_INFO* info) override;
    int SetDocBinningFormat(const tagBINNING_FORMAT_INFO& info) override;
    // The first document of the image template and its cooling-ramp bytes: item 0 step,
    // 1 interval, 2 tolerance; other items and a missing document change nothing.
    int HasFirstDocument() override;
    void SetFirstDocumentRamp(int item, std::uint8_t value) override;

private:
    CVornAPLApp& m_app;
};

class CShellMessenger final : public CFrameMessenger {
public:
    explicit CShellMessenger(CVornAPLApp& app) : m_app(app) {}
    int HasMainWindow() override;
    std::intptr_t SendFrameMessage(unsigned int msg, std::uintptr_t wParam,
                                   std::intptr_t lParam) override;
    // Queued to the user-interface thread, where it is dispatched as SendFrameMessage does.
    int PostFrameMessage(unsigned int msg, std::uintptr_t wParam, std::intptr_t lParam) override;
    // To the frame's System Gain dialog while its window exists (1), else nothing (0).
    int SendSysGainMessage(unsigned int msg) override;
    // The frame stores them and posts WM_LINEFREQ_V, then WM_LINEFREQ_H.
    void SetLineFrequencies(double vertical, double horizontal) override;

private:
    CVornAPLApp& m_app;
};

class CShellBarState final : public CMeasureBarState {
public:
    explicit CShellBarState(CVornAPLApp& app) : m_app(app) {}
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

private:
    CVornAPLApp& m_app;
};

class CShellOperations final : public CFrameOperations {
public:
    explicit CShellOperations(CVornAPLApp& app) : m_app(app) {}
    void ResumeTemperatureThread() override;
    int GetTemperatures(float* a, float* c, float* h, int* fourth) override;
    void SetTemperatures(float a, float c, float h, int flag) override;
    int ConfirmQuit(int unused) override;
    void SetKeepConnection(int flag) override;
    int GetKeepConnection() override;
    void StopRampThread() override;
    // The Camera Setup dialog for the views' binning commands (modal; result ignored).
    void OpenCameraSetup(int openMode, const int* rawRect) override;

private:
    CVornAPLApp& m_app;
};
