#include "AppServices.h"

#include <atomic>

#include "plat/folders.h"

namespace {

// What answers until the shell installs its services (and after it removed them): the modes
// are kept, there is no main window, no document and no device, and every frame operation is
// neutral.

class CNeutralSettings final : public CAppSettings {
public:
    CVornDevice* Device() override { return nullptr; }
    int GetScanningMode() override { return m_scanningMode; }
    void SetScanningMode(int mode) override { m_scanningMode = mode; }
    int GetMonitorDataMode() override { return m_monitorDataMode; }
    void SetMonitorDataMode(int mode) override { m_monitorDataMode = mode; }
    int GetAveragingFlag() override { return m_averagingFlag; }
    void SetAveragingFlag(int flag) override { m_averagingFlag = flag; }
    int GetFactoryMode() override { return m_factoryMode; }
    void SetFactoryMode(int flag) override { m_factoryMode = flag; }
    // Nothing is forbidden before the shell's permission table is installed.
    int GetPermission(int, int, int) override { return 1; }
    int GetProfilePath(std::string& path) override {
        path = plat::GetWindowsDirectory() + "/Vorn-USBWin.ini";
        return 1;
    }
    int GetPartNumberFlag() override { return 0; }

private:
    std::atomic<int> m_scanningMode{1};
    std::atomic<int> m_monitorDataMode{0};
    std::atomic<int> m_averagingFlag{0};
    std::atomic<int> m_factoryMode{0};
};

class CNeutralDocuments final : public CDocumentAccess {
public:
    int HasCurrentDocument() override { return 0; }
    // Returning 0 tells the caller that the record behind the pointer was not filled in.
    int GetDocBinningFormat(tagBINNING_FORMAT_INFO*) override { return 0; }
    int SetDocBinningFormat(const tagBINNING_FORMAT_INFO&) override { return 0; }
};

class CNeutralMessenger final : public CFrameMessenger {
public:
    int HasMainWindow() override { return 0; }
    // The answer 1 means not handled, as the interface asks when there is no main window; 0 would
    // tell the sender that the frame had acted.
    std::intptr_t SendFrameMessage(unsigned int, std::uintptr_t, std::intptr_t) override {
        return 1;
    }
    int PostFrameMessage(unsigned int, std::uintptr_t, std::intptr_t) override { return 0; }
    int SendSysGainMessage(unsigned int) override { return 0; }
};

// Without bars the averaging check is the settings' averaging flag.
class CNeutralBarState final : public CMeasureBarState {
public:
    // Asks through the accessor, so installed settings answer even while the bar state itself is
    // still neutral.
    int UpdateAveraging() override { return AppSettings().GetAveragingFlag(); }
    int GetAveraging() override { return AppSettings().GetAveragingFlag(); }
    int IsMultiLine() override { return 0; }
    int GetAcquireFlag() override { return m_acquireFlag; }
    void SetAcquireFlag(int flag) override { m_acquireFlag = flag; }
    int GetFrameCounter() override { return m_frameCounter; }
    void SetFrameCounter(int count) override { m_frameCounter = count; }
    int IncrementFrameCounter() override { return ++m_frameCounter; }
    int GetRepeatStopFlag() override { return 0; }
    int UseFrameTimeout() override { return 0; }
    void CalcLineRate(double* out, int) override {
        if (out != nullptr) *out = 0.0;
    }

private:
    std::atomic<int> m_acquireFlag{0};
    std::atomic<int> m_frameCounter{0};
};

class CNeutralOperations final : public CFrameOperations {
public:
    void ResumeTemperatureThread() override {}
    // Null pointers are skipped. The readings stay 0 because SetTemperatures drops its values
    // here.
    int GetTemperatures(float* a, float* c, float* h, int* fourth) override {
        if (a != nullptr) *a = 0.0f;
        if (c != nullptr) *c = 0.0f;
        if (h != nullptr) *h = 0.0f;
        if (fourth != nullptr) *fourth = 0;
        return 1;
    }
    void SetTemperatures(float, float, float, int) override {}
    // With nobody to ask, the answer lets the quit or disconnect go on.
    int ConfirmQuit(int) override { return 1; }
    void SetKeepConnection(int flag) override { m_keepConnection = flag; }
    int GetKeepConnection() override { return m_keepConnection; }
    void StopRampThread() override {}

private:
    std::atomic<int> m_keepConnection{0};
};

// One installed interface of a kind, with its neutral stand-in. The neutral one is never
// destroyed: workers and exit handlers may still ask while the process ends.
template <class Service, class Neutral>
class CSlot {
public:
    Service& Get() {
        // Loaded once into a local, so the test and the use see the same pointer even when another
        // thread calls Set in between.
        Service* s = m_installed.load();
        return s != nullptr ? *s : NeutralOne();
    }
    Service* Set(Service* service) { return m_installed.exchange(service); }

private:
    static Service& NeutralOne() {
        // The function's static is initialised once, even when several threads arrive together,
        // and each slot type gets its own.
        static Neutral* neutral = new Neutral;
        return *neutral;
    }
    std::atomic<Service*> m_installed{nullptr};
};

CSlot<CAppSettings, CNeutralSettings> g_settings;
CSlot<CDocumentAccess, CNeutralDocuments> g_documents;
CSlot<CFrameMessenger, CNeutralMessenger> g_messenger;
CSlot<CMeasureBarState, CNeutralBarState> g_barState;
CSlot<CFrameOperations, CNeutralOperations> g_operations;

}  // namespace

CAppSettings& AppSettings() { return g_settings.Get(); }
CDocumentAccess& DocumentAccess() { return g_documents.Get(); }
CFrameMessenger& FrameMessenger() { return g_messenger.Get(); }
CMeasureBarState& MeasureBarState() { return g_barState.Get(); }
CFrameOperations& FrameOperations() { return g_operations.Get(); }

CAppSettings* SetAppService(CAppSettings* service) { return g_settings.Set(service); }
CDocumentAccess* SetAppService(CDocumentAccess* service) { return g_documents.Set(service); }
CFrameMessenger* SetAppService(CFrameMessenger* service) { return g_messenger.Set(service); }
CMeasureBarState* SetAppService(CMeasureBarState* service) { return g_barState.Set(service); }
CFrameOperations* SetAppService(CFrameOperations* service) { return g_operations.Set(service); }

// The five swaps run one after another, not as one step, so a thread asking meanwhile can get a
// new service of one kind and an old one of another. Passing the returned set back undoes the
// call.
CAppServiceSet SetAppServices(const CAppServiceSet& services) {
    CAppServiceSet previous;
    previous.settings = SetAppService(services.settings);
    previous.documents = SetAppService(services.documents);
    previous.messenger = SetAppService(services.messenger);
    previous.barState = SetAppService(services.barState);
    previous.operations = SetAppService(services.operations);
    return previous;
}
