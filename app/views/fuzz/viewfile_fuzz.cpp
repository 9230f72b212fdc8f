// Fuzz target of a measurement file through every view: the bytes are a binary file (they begin
// with "VORN") or a text file; an accepted file is shown by every view that the main window
// offers for its scanning mode (line: single line, multi line and spreadsheet; area: image,
// spreadsheet, multi X and multi Y), each painted at 320 x 240 (every drawing path at a quarter
// of the window's pixels), and the process's peak resident size grows by at most what the README
// allows a file (FileCost.h: 96 MB, 64 bytes a byte and, for a text file, a 4 KB page a value)
// meanwhile, as through the window; of a text file's frames, no more pages are in memory than the
// file gives values.
// The input's last byte chooses the simulated camera connected meanwhile (none, or one of each
// command family, type 0x20006 among them), whose type decides the layouts the views build.
// scripts/fuzz_run.sh lets this target take inputs of up to 16 KB, which can claim frames that
// cost past the allowance.
//
// The application object ends at the program's exit after the harness (its device disconnected,
// the simulator gone), so that the threads Qt ends without joining them (its pooled threads,
// which convert and scale the views' images) are let go of before the corpus replay waits for
// every thread to end (fuzz/replay_main.cpp).
//
// Built with AddressSanitizer (the fuzz build and the sanitizer build's corpus replay), the memory
// that the views free stays resident in the sanitizer's quarantine, so that the peak measured
// here passes the program's own by up to the quarantine's size. An input whose growth passes the
// bound is measured again alone, in a child process of this program without the quarantine (as
// the tests that measure memory do), and that measure decides.
#include <QApplication>

#include <dlfcn.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AppServices.h"
#include "FileCost.h"
#include "fuzz_check.h"
#include "VornDevice.h"
#include "VornUSBDrv.h"
#include "camsim/camsim.h"
#include "test_support.h"
#include "Meas2DGraphView.h"
#include "Meas2DImageView.h"
#include "Meas3DGraphHrzView.h"
#include "Meas3DGraphView.h"
#include "Meas3DGraphVrtView.h"
#include "MessageService.h"
#include "PlainAppServices.h"
#include "SpreadSheetView.h"
#include "ViewUpdateRunner.h"
#include "VornAPLDoc.h"

#if defined(__SANITIZE_ADDRESS__)
#define VIEWFILE_FUZZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VIEWFILE_FUZZ_ASAN 1
#endif
#endif

extern char** environ;

namespace {

constexpr const char* kTarget = "viewfile fuzz";
// Set in the environment of the child that measures one input again without the quarantine.
constexpr char kMeasureAlone[] = "VORN_VIEWFILE_FUZZ_MEASURE_ALONE";

class CQuietMessages final : public IMessageService {
public:
    int MessageBox(const std::string&, const std::string&, unsigned int type) override {
        return DefaultButtonFor(type);
    }
};

// The cameras an input chooses among: none, then one of each command family.
struct CameraChoice {
    const char* protocol;
    const char* model;
};
constexpr CameraChoice kCameras[] = {
    {nullptr, nullptr},        {"text", "K4712"},    {"bin2002", "K20946"},
    {"bin20006", "K21683"},  // type 0x20006: the spreadsheet's frame-sequence layout
    {"bin20007", "K21327"},    {"bin1001", "K4390"}, {"bin1002", "K5151"},
    {"bin2001", "USB-CAMERA"},
};
constexpr int kCameraChoices = static_cast<int>(sizeof kCameras / sizeof kCameras[0]);

// Application services whose main frame runs the views' update as the real one does, and a
// simulator holding a camera of each family, one of them connected at a time.
struct Harness {
    CTempFolders folders{"viewfile_fuzz", true};  // the command library in the program folder
    CPlainAppServices app;
    CQuietMessages boxes;
    CVornAPLDoc* doc = nullptr;
    camsim::Simulator sim;
    // The simulator answers at once: the device's waits for a camera's reply pass without
    // sleeping.
    CFakeClock clock;
    std::unique_ptr<CVornDevice> device;
    int connected = 0;  // the choice connected
    // Connects the chosen camera (0: none) unless it is connected already.
    void Choose(int choice) {
        if (choice == connected) return;
        app.settings.device = nullptr;
        if (device) device->Connect(CONNECT_NONE, "", "", 0);
        device.reset();
        connected = 0;
        if (choice == 0) return;
        device = std::make_unique<CVornDevice>();
        device->SetClock(&clock);
        const std::string path =
            sim.Find("usb" + std::to_string(choice - 1))->Config().DevicePath();
        FuzzCheck(device->Connect(CONNECT_USB, path.c_str(), "", 0) == 1, kTarget,
                  "the simulated camera cannot be connected");
        FuzzCheck(device->IdentifyCamera() == 1, kTarget,
                  "the simulated camera cannot be identified");
        app.settings.device = device.get();
        connected = choice;
    }
    Harness() {
        // The command library stays loaded for the process's life: a device lets go of it on
        // disconnecting, and libFuzzer keeps the coverage counters of every library it saw.
        dlopen((folders.Prog() / "libVornUSBCmd.so").c_str(), RTLD_NOW);
        for (int i = 1; i < kCameraChoices; ++i) {
            camsim::CameraConfig config = camsim::DefaultCamera(camsim::Bus::Usb, i - 1);
            config.Apply("protocol", kCameras[i].protocol);
            config.Apply("model", kCameras[i].model);
            sim.AddCamera(config);
        }
        sim.Attach();
        app.messenger.mainWindow = 1;
        app.settings.scanningMode = 2;
        app.messenger.frameHandler = ViewUpdateRunner([this] { return doc; });
        SetAppServices(app.Parts());
        SetMessageService(&boxes);
    }
};

// The bytes of the store's frame block that are in memory (whole pages, as mincore reports them:
// a page written, or read, on a kernel that commits what is read).
std::uint64_t ResidentFrameBytes(const CMeasureData& store) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(store.GetFrameBlock());
    const std::uint64_t bytes =
        static_cast<std::uint64_t>(store.GetFrameBytes()) *
        static_cast<std::uint64_t>(std::max(store.GetFrameCountCreated(), 0));
    if (start == 0 || bytes == 0) return 0;
    const std::uintptr_t end = (start + bytes + page - 1) / page * page;
    std::vector<unsigned char> in((end - start / page * page) / page);
    if (::mincore(reinterpret_cast<void*>(start / page * page), end - start / page * page,
                  in.data()) != 0)
        return 0;
    std::uint64_t n = 0;
    for (const unsigned char c : in) n += c & 1;
    return n * page;
}

long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
    return -1;
}

// Runs this program again on the one input, in a child process whose AddressSanitizer keeps no
// quarantine; true when the child's peak growth stayed within the bound. Only AddressSanitizer's
// builds call it.
[[maybe_unused]] bool WithinBoundAlone(const std::uint8_t* data, std::size_t size) {
    char path[] = "/tmp/viewfile_fuzz_input_XXXXXX";
    const int fd = ::mkstemp(path);
    FuzzCheck(fd >= 0, kTarget, "the input cannot be written for the measure without quarantine");
    const bool written = size == 0 || ::write(fd, data, size) == static_cast<ssize_t>(size);
    ::close(fd);
    FuzzCheck(written, kTarget, "the input cannot be written for the measure without quarantine");
    std::vector<std::string> assignments{std::string(kMeasureAlone) + "=1"};
    const char* options = std::getenv("ASAN_OPTIONS");
    assignments.push_back(std::string("ASAN_OPTIONS=") +
                          (options != nullptr && *options != 0 ? std::string(options) + ":" : "") +
                          "quarantine_size_mb=0");
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) env.push_back(*e);
    for (std::string& a : assignments) env.push_back(a.data());
    env.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::vector<char*> args{program.data(), path, nullptr};
    pid_t pid = 0;
    const bool started =
        ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, args.data(), env.data()) == 0;
    int status = 0;
    while (started && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::unlink(path);
    FuzzCheck(started, kTarget, "the measure without quarantine cannot be started");
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

template <class View>
void Show(CVornAPLDoc& doc, std::unique_ptr<CView>& slot) {
    auto* view = new View;
    slot.reset(view);
    doc.AddView(view);
    view->OnInitialUpdate();
    view->resize(320, 240);
    FuzzCheck(!view->grab().isNull(), kTarget, "a view cannot be painted");
}

}  // namespace

namespace {

QApplication* g_app = nullptr;

// Run at the program's exit, after the harness (made later) has gone.
void EndApplication() {
    delete g_app;
    g_app = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "viewfile_fuzz";
    static char* argv[] = {name, nullptr};
    g_app = new QApplication(argc, argv);
    std::atexit(EndApplication);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness harness;
    harness.Choose(size > 0 ? data[size - 1] % kCameraChoices : 0);
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";  // the peak resident size starts again from the current one
    }
    const long before = StatusKb("VmRSS:");
    const bool binary = size >= 4 && std::memcmp(data, "VORN", 4) == 0;
    {
        // Every input starts from the same mode: a file of the old text format keeps the mode
        // that the program had.
        harness.app.settings.scanningMode = 2;
        CVornAPLDoc doc;
        harness.doc = &doc;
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
            // A text file's frames are filled sparsely: whatever the views read of them, each
            // page of them in memory holds a value that the file gives (a place held where the
            // file gave none is found here by a few hundred bytes of input, where the bound
            // below needs tens of thousands).
            const CMeasureData* store = doc.GetSlotInfo(SLOT_SAMPLE).store;
            FuzzCheck(binary || store == nullptr ||
                          ResidentFrameBytes(*store) <=
                              kTextValueCostBytes * TextValueRuns(std::string_view(
                                                        reinterpret_cast<const char*>(data), size)),
                      kTarget, "the views read frame pages that hold no value of the file");
        }
        harness.doc = nullptr;
    }
    const long grown = StatusKb("VmHWM:") - before;
    const long bound = static_cast<long>(
        FileCostBound(std::string_view(reinterpret_cast<const char*>(data), size), !binary) / 1024);
    if (std::getenv(kMeasureAlone) != nullptr) {
        // The child that measures the input alone: its verdict is its exit status.
        std::fprintf(stderr, "%s: %ld KB grown without quarantine, %ld KB allowed\n", kTarget,
                     grown, bound);
        std::_Exit(grown <= bound ? 0 : 1);
    }
    bool within = grown <= bound;
#if defined(VIEWFILE_FUZZ_ASAN)
    if (!within) within = WithinBoundAlone(data, size);
#endif
    FuzzCheck(within, kTarget, "the views spent more than the file holds");
    return 0;
}
