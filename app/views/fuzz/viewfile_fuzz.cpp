// Fuzz target of a measurement file through every view: the bytes are a binary file (they begin
// with "VORN") or a text file; an accepted file is shown by every view that the main window
// offers for its scanning mode (line: single line, multi line and spreadsheet; area: image,
// spreadsheet, multi X and multi Y), each painted, and the process's peak resident size grows by
// at most a fixed allowance and 64 bytes a byte of the file meanwhile, as through the window.
#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "AppServices.h"
#include "FuzzCheck.h"
#include "Meas2DGraphView.h"
#include "Meas2DImageView.h"
#include "Meas3DGraphHrzView.h"
#include "Meas3DGraphView.h"
#include "Meas3DGraphVrtView.h"
#include "MessageService.h"
#include "PlainAppServices.h"
#include "SpreadSheetView.h"
#include "VornAPLDoc.h"

namespace {

constexpr const char* kTarget = "viewfile fuzz";

class CQuietMessages final : public IMessageService {
public:
    int MessageBox(const std::string&, const std::string&, unsigned int type) override {
        return DefaultButtonFor(type);
    }
};

// Application services whose main frame runs the views' update as the real one does.
struct Harness {
    CPlainAppServices app;
    CQuietMessages boxes;
    CVornAPLDoc* doc = nullptr;
    Harness() {
        app.messenger.mainWindow = 1;
        app.settings.scanningMode = 2;
        app.messenger.frameHandler = [this](unsigned int msg, std::uintptr_t wParam,
                                            std::intptr_t) {
            if (msg == WM_MEAS_UPDATE && doc != nullptr)
                return static_cast<std::intptr_t>(
                    doc->RunViewUpdate(static_cast<std::uint32_t>(wParam)));
            return static_cast<std::intptr_t>(0);
        };
        SetAppServices(app.Parts());
        SetMessageService(&boxes);
    }
};

long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
    return -1;
}

template <class View>
void Show(CVornAPLDoc& doc, std::unique_ptr<CView>& slot) {
    auto* view = new View;
    slot.reset(view);
    doc.AddView(view);
    view->OnInitialUpdate();
    view->resize(640, 480);
    FuzzCheck(!view->grab().isNull(), kTarget, "a view cannot be painted");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "viewfile_fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness harness;
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";  // the peak resident size starts again from the current one
    }
    const long before = StatusKb("VmRSS:");
    {
        // Every input starts from the same mode: a file of the old text format keeps the mode
        // that the program had.
        harness.app.settings.scanningMode = 2;
        CVornAPLDoc doc;
        harness.doc = &doc;
        const bool binary = size >= 4 && std::memcmp(data, "VORN", 4) == 0;
        const int loaded =
            binary ? doc.LoadBinaryBytes(data, size)
                   : doc.LoadIniTextBytes(std::string(reinterpret_cast<const char*>(data), size));
        if (loaded != 0) {
            std::unique_ptr<CView> views[4];
            if (harness.app.settings.scanningMode == 1) {
                Show<CMeas2DGraphView>(doc, views[0]);
                Show<CMeas3DGraphView>(doc, views[1]);
                Show<CSpreadSheetView>(doc, views[2]);
            } else {
                Show<CMeas2DImageView>(doc, views[0]);
                Show<CSpreadSheetView>(doc, views[1]);
                Show<CMeas3DGraphHrzView>(doc, views[2]);
                Show<CMeas3DGraphVrtView>(doc, views[3]);
            }
        }
        harness.doc = nullptr;
    }
    const long grown = StatusKb("VmHWM:") - before;
    FuzzCheck(grown <= 96 * 1024 + 64 * static_cast<long>(size) / 1024, kTarget,
              "the views spent more than the file holds");
    return 0;
}
