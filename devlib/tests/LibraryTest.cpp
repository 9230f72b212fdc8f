// The shared library itself: its exports, its unload while a worker runs, and the branches
// for the system versions it reads when it is loaded.
#include <dlfcn.h>
#include <future>
#include <unistd.h>

#include "camio/DriverIo.h"
#include "Support.h"

namespace devtest {
namespace {

// libVornUSBDrv.so loaded by path (a fresh library object that reads the system version anew)
// with every export bound by name.
struct LoadedLib {
    void* handle = nullptr;
// The entries of Ordinals.inc become function pointers here, each typed by the declaration of the
// export it is named after. The :: is needed because the member hides the function of the same
// name.
#define VORN_EXPORT(ordinal, name) decltype(&::name) name = nullptr;
#include "Ordinals.inc"
#undef VORN_EXPORT

    LoadedLib() {
        // The library lies beside this program in the build's program folder.
        std::string dir;
        if (const char* env = std::getenv("VORN_PROGDIR"); env && *env) {
            dir = env;
        } else {
            // readlink adds no terminating zero, so the length it returns sets the end of the
            // text; a failure (-1) gives an empty folder name.
            char self[4096] = {};
            const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
            dir = std::string(self, n > 0 ? static_cast<std::size_t>(n) : 0);
            dir = dir.substr(0, dir.find_last_of('/'));
        }
        const std::string path = dir + "/libVornUSBDrv.so";
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        // A constructor can't use the fatal ASSERT macros, so a failed load is only noted here. A
        // test must check handle before it calls through the pointers, which stay null in that
        // case.
        EXPECT_NE(handle, nullptr) << dlerror();
        if (!handle) return;
#define VORN_EXPORT(ordinal, name) name = reinterpret_cast<decltype(name)>(dlsym(handle, #name));
#include "Ordinals.inc"
#undef VORN_EXPORT
    }
    ~LoadedLib() { Unload(); }
    // Clears the handle so that the destructor closes nothing twice after an explicit Unload. The
    // function pointers keep their old values and must not be called afterwards.
    void Unload() {
        if (handle) dlclose(handle);
        handle = nullptr;
    }
};

class DevlibLibraryTest : public DevlibTest {
protected:
    // Resets the version here as well, because a failed ASSERT leaves a test before its own reset.
    void TearDown() override {
        plat::ResetOsVersion();
        DevlibTest::TearDown();
    }
    // Loads the library under the given system version.
    std::unique_ptr<LoadedLib> LoadAs(plat::OsVersion v) {
        // The library reads the version while it loads, so it is set for the load alone. An
        // earlier LoadedLib has to be gone by then: dlopen of a library that is still open returns
        // the same object, with the old version.
        plat::SetOsVersion(v);
        auto lib = std::make_unique<LoadedLib>();
        plat::ResetOsVersion();
        return lib;
    }
};

// 95, 98 and ME share the platform and the major version and differ in the minor one. 95 and NT 4
// are both 4.0, so only the platform tells them apart.
constexpr plat::OsVersion kWin95{plat::VER_PLATFORM_WIN32_WINDOWS, 4, 0};
constexpr plat::OsVersion kWin98{plat::VER_PLATFORM_WIN32_WINDOWS, 4, 10};
constexpr plat::OsVersion kWinMe{plat::VER_PLATFORM_WIN32_WINDOWS, 4, 90};
constexpr plat::OsVersion kNt4{plat::VER_PLATFORM_WIN32_NT, 4, 0};
constexpr plat::OsVersion kXp{plat::VER_PLATFORM_WIN32_NT, 5, 1};

TEST_F(DevlibLibraryTest, ExportsEveryOrdinalByNameAndNothingInternal) {
    LoadedLib lib;
    ASSERT_NE(lib.handle, nullptr);
#define VORN_EXPORT(ordinal, name) \
    EXPECT_NE(dlsym(lib.handle, #name), nullptr) << ordinal << " " #name;
#include "Ordinals.inc"
#undef VORN_EXPORT
    // Samples of names that must not resolve: a decorated form of an export and two mangled
    // internal functions.
    EXPECT_EQ(dlsym(lib.handle, "_VornSioGetTimeout@8"), nullptr);
    EXPECT_EQ(dlsym(lib.handle, "_ZN6devlib15MapDriverStatusEi"), nullptr);
    EXPECT_EQ(dlsym(lib.handle, "_ZN6devlib6TheAppEv"), nullptr);

    char text[32];
    ASSERT_EQ(lib.VornGetVersion(text, sizeof text), 1);
    EXPECT_STREQ(text, VORN_TEST_FILE_VERSION);
}

// A fresh library object is needed, because the cache would otherwise hold what earlier calls set.
// The filler -9 shows that all six outputs are written, the ones that default to 0 included.
TEST_F(DevlibLibraryTest, TriggerCacheStartsWithItsDefaults) {
    Attach({Board(0)});
    LoadedLib lib;
    ASSERT_NE(lib.handle, nullptr);
    ASSERT_EQ(lib.VornConnectDevice(CONNECT_PCI_BOARD, BoardPath(0).c_str(), nullptr), 1);
    int v[6] = {-9, -9, -9, -9, -9, -9};
    ASSERT_EQ(lib.VornImgGetTriggerMode(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), 1);
    EXPECT_EQ(std::vector<int>(v, v + 6), (std::vector<int>{0, 0, 1, 1, 0, 0}));
    lib.VornConnectDevice(CONNECT_NONE, nullptr, nullptr);
}

// One row has a worker that delivers frames, the other a worker that gets none and would not
// finish by itself. The recorder and the buffer are declared outside the library's scope, because
// the worker still uses them while the unload ends it.
TEST_F(DevlibLibraryTest, UnloadWhileAWorkerRunsEndsTheWorkerFirst) {
    const struct {
        const char* name;
        bool monitor;
    } table[] = {{"monitoring", true}, {"stalled acquisition", false}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        auto config = Board(0);
        config.framePeriodMs = 1;
        if (!row.monitor) config.frames = camsim::FrameMode::Stall;
        Attach({config});
        Recorder rec;
        rec.monitor = row.monitor;
        std::vector<std::uint8_t> buffer(1024 * 4);
        {
            LoadedLib lib;
            ASSERT_NE(lib.handle, nullptr);
            ASSERT_EQ(lib.VornConnectDevice(CONNECT_PCI_BOARD, BoardPath(0).c_str(), nullptr), 1);
            if (row.monitor) {
                ASSERT_EQ(lib.VornImgStartContMonitor(1024, 1, &Recorder::Callback, &rec, 0, 0), 1);
                // Two frames prove that the worker is running; an unload before that might not
                // meet it at work.
                ASSERT_TRUE(rec.WaitCount(IMG_NOTIFY_FRAME, 2));
            } else {
                ASSERT_EQ(lib.VornImgStartAcquire(1024, 4, buffer.data(), &Recorder::Callback, &rec,
                                                  0, 0),
                          1);
                // A stalled acquisition reports no frames, so the state is polled instead, for
                // about a second at most.
                for (int i = 0; i < 1000 && lib.VornImgGetMeasureState() != IMG_STATE_ACQUIRE; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            lib.Unload();
        }
        // The worker ended before the library went: its end report came, the transfer stopped.
        EXPECT_EQ(rec.Count(IMG_NOTIFY_END), 1u);
        const auto state = Cam("board0").State();
        EXPECT_FALSE(state.armed);
        EXPECT_FALSE(state.open);
    }
}

// The end report of a worker that the unload ends may still ask for the library's texts: they
// are released only after the device object is gone.
TEST_F(DevlibLibraryTest, TextsOutliveTheWorkerThatTheUnloadEnds) {
    auto config = Usb();
    config.framePeriodMs = 1;
    Attach({config});
    struct Context {
        LoadedLib* lib = nullptr;
        std::string pathAtEnd;
    } context;
    const auto callback = [](int event, const void*, void* user) -> int {
        auto* c = static_cast<Context*>(user);
        if (event == IMG_NOTIFY_END) {
            // Copied into a std::string, because the returned pointer refers to library memory
            // that is gone when the test compares the path.
            c->pathAtEnd = c->lib->VornGetDeviceSymbol(0);
            // The text isn't checked. The call is there to use a second text buffer while the
            // library is being unloaded.
            c->lib->VornGetConnectSymbol(CONNECT_USB, 0, 0);
        }
        return 0;
    };
    {
        LoadedLib lib;
        ASSERT_NE(lib.handle, nullptr);
        context.lib = &lib;
        const std::string path = config.DevicePath();  // long enough to live on the heap
        ASSERT_GT(path.size(), 32u);
        ASSERT_EQ(lib.VornConnectDevice(CONNECT_USB, path.c_str(), nullptr), 1);
        ASSERT_STREQ(lib.VornGetDeviceSymbol(0), path.c_str());
        ASSERT_EQ(lib.VornImgStartSkipMonitor(1024, callback, &context, 0, 0), 1);
        lib.Unload();
        EXPECT_EQ(context.pathAtEnd, path);
    }
}

// A worker that the unload ends may call into the library from its end report (here: closing
// the device) without the unload and the worker waiting for each other.
TEST_F(DevlibLibraryTest, UnloadEndsAWorkerWhoseEndReportClosesTheDevice) {
    auto config = Board(0);
    config.framePeriodMs = 1;
    Attach({config});
    struct Context {
        LoadedLib* lib = nullptr;
        // Stays -1 if the end report never comes, so 1 at the end shows that the callback ran and
        // that its close succeeded.
        std::atomic<int> closed{-1};
    };
    auto context = std::make_shared<Context>();  // outlives a worker that hangs
    const auto callback = [](int event, const void*, void* user) -> int {
        auto* c = static_cast<Context*>(user);
        if (event == IMG_NOTIFY_END)
            c->closed = c->lib->VornConnectDevice(CONNECT_NONE, nullptr, nullptr);
        return 0;
    };
    auto lib = std::make_shared<LoadedLib>();
    ASSERT_NE(lib->handle, nullptr);
    context->lib = lib.get();
    ASSERT_EQ(lib->VornConnectDevice(CONNECT_PCI_BOARD, BoardPath(0).c_str(), nullptr), 1);
    ASSERT_EQ(lib->VornImgStartContMonitor(1024, 1, callback, context.get(), 0, 0), 1);
    auto unloaded = std::make_shared<std::promise<void>>();
    auto done = unloaded->get_future();
    // The unload runs on a detached thread, so a deadlock shows as a failed wait after 10 seconds
    // and not as a test that never ends. The thread's shared copies keep the library, the context
    // and the promise alive if the test returns first.
    std::thread([lib, context, unloaded]() mutable {
        lib->Unload();
        unloaded->set_value();
    }).detach();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "unload hangs";
    EXPECT_EQ(context->closed.load(), 1);
    EXPECT_FALSE(Cam("board0").State().open);
}

TEST_F(DevlibLibraryTest, BoardCodesCarryTheBoardIndexOnWindows98AndMe) {
    // On 98 and ME the board index adds 0x400 per board: 3 * 0x400 = 0xC00. 95 is on the same
    // platform but takes no offset.
    const struct {
        const char* name;
        plat::OsVersion os;
        std::uint32_t offset;
    } table[] = {{"98", kWin98, 0xC00}, {"ME", kWinMe, 0xC00}, {"95", kWin95, 0}, {"XP", kXp, 0}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        Attach({Board(3)});
        auto lib = LoadAs(row.os);
        ASSERT_NE(lib->handle, nullptr);
        ASSERT_EQ(lib->VornConnectDevice(CONNECT_PCI_BOARD, BoardPath(3).c_str(), nullptr), 1);
        sim_->ClearLog();
        plat::SetOsVersion(row.os);  // the simulated driver decodes by the running system
        EXPECT_EQ(lib->VornInitializeDevice(), 1);
        EXPECT_EQ(lib->VornSetImageMode(1), 1);
        int v1, v2, v3;
        EXPECT_EQ(lib->VornInquiryDriver(&v1, &v2, &v3), 1);
        std::vector<std::uint8_t> buffer(256);
        EXPECT_EQ(lib->VornImgCapture(256, 1, buffer.data(), 0), 1);
        // The codes are collected and then searched, so their order and further requests don't
        // matter. The capture accounts for three of the six: arming, binding the buffer and
        // stopping (0x220087, 0x220093 and 0x22009B).
        std::vector<std::uint32_t> codes;
        for (const auto& r : Requests(*sim_)) codes.push_back(r.code);
        // IMG_STOP on board 3 is 0x22009B + 0xC00 = 0x220C9B on 98/ME.
        for (std::uint32_t code :
             {0x220007u, 0x2200B3u, 0x22000Fu, 0x220087u, 0x220093u, 0x22009Bu})
            EXPECT_NE(std::find(codes.begin(), codes.end(), code + row.offset), codes.end())
                << std::hex << code;
        lib->VornConnectDevice(CONNECT_NONE, nullptr, nullptr);
        plat::ResetOsVersion();
    }
}

TEST_F(DevlibLibraryTest, EventHandlesGoToWindows9xBoardDriversAsVxdHandles) {
    const struct {
        const char* name;
        plat::OsVersion os;
        int kind;
        bool converted;
    } table[] = {{"98 board", kWin98, CONNECT_PCI_BOARD, true},
                 {"95 board", kWin95, CONNECT_PCI_BOARD, true},
                 {"98 USB", kWin98, CONNECT_USB, false},
                 {"XP board", kXp, CONNECT_PCI_BOARD, false}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        auto config = row.kind == CONNECT_USB ? Usb() : Board(0);
        // The stall holds the frames back until StepFrames, so the acquisition is still armed with
        // its events when the state is read.
        config.frames = camsim::FrameMode::Stall;
        Attach({config});
        camsim::Camera& cam = Cam(config.Name());
        auto lib = LoadAs(row.os);
        ASSERT_NE(lib->handle, nullptr);
        plat::SetOsVersion(row.os);
        ASSERT_EQ(lib->VornConnectDevice(row.kind, config.DevicePath().c_str(), nullptr), 1);
        Recorder rec;
        std::vector<std::uint8_t> buffer(256 * 2);
        ASSERT_EQ(lib->VornImgStartAcquire(256, 2, buffer.data(), &Recorder::Callback, &rec, 2, 1),
                  1);
        const auto state = cam.State();
        for (std::uint32_t h : {state.endEvent, state.triggerEvent, state.pulseEvent}) {
            ASSERT_NE(h, 0u);
            // A converted handle must map back to an event and also have at least one of its two
            // top bits set. For USB and XP the two conditions must not hold together.
            EXPECT_EQ(plat::VxdHandleToEvent(h) != 0 && (h & 0xC0000000u) != 0, row.converted)
                << std::hex << h;
        }
        // The driver's signals reach the library either way.
        cam.StepFrames(2);
        ASSERT_TRUE(rec.WaitCount(IMG_NOTIFY_END, 1));
        EXPECT_EQ(rec.Events().back().intValue, 1);
        EXPECT_GE(rec.Count(IMG_NOTIFY_STATUS), 1u);
        EXPECT_GE(rec.Count(IMG_NOTIFY_PULSE), 1u);
        lib->VornConnectDevice(CONNECT_NONE, nullptr, nullptr);
        lib.reset();
        plat::ResetOsVersion();
    }
}

TEST_F(DevlibLibraryTest, EnumerationBySystemVersion) {
    auto silent = Board(1);
    silent.fail["INQUIRY"] = plat::ERROR_GEN_FAILURE;
    auto b4 = Board(4);
    b4.boardType = 1;
    b4.boardNumber = 9;
    Attach({Usb(0), silent, b4});
    // Board 1 doesn't answer its inquiry. XP and NT 4 still list it, at index 0 with an empty info
    // text; 98 leaves it out, so index 0 becomes board 4 and reads "K3605-01,9".
    const struct {
        const char* name;
        plat::OsVersion os;
        int usb, boards;
        const char* firstBoard;
        const char* firstInfo;
    } table[] = {
        {"XP", kXp, 1, 2, "\\\\.\\brenhold_1", ""},
        {"NT4 lists no USB", kNt4, 0, 2, "\\\\.\\brenhold_1", ""},
        {"98 lists boards that answer", kWin98, 1, 1, "\\\\.\\brenhold_4", "K3605-01,9"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        auto lib = LoadAs(row.os);
        ASSERT_NE(lib->handle, nullptr);
        plat::SetOsVersion(row.os);
        EXPECT_EQ(lib->VornGetConnectCounts(CONNECT_USB, 0), row.usb);
        EXPECT_EQ(lib->VornGetConnectCounts(CONNECT_PCI_BOARD, 0), row.boards);
        EXPECT_STREQ(lib->VornGetConnectSymbol(CONNECT_PCI_BOARD, 0, 0), row.firstBoard);
        EXPECT_STREQ(lib->VornGetConnectInfo(CONNECT_PCI_BOARD, 0, 2), row.firstInfo);
        plat::ResetOsVersion();
    }
}

TEST_F(DevlibLibraryTest, UsbInitialiseSetsTheImageModeOnlyOnWindows98AndMe) {
    for (const auto& [os, expected] : {std::pair{kWin98, true}, std::pair{kXp, false}}) {
        Attach({Usb()});
        auto lib = LoadAs(os);
        ASSERT_NE(lib->handle, nullptr);
        plat::SetOsVersion(os);
        ASSERT_EQ(lib->VornConnectDevice(CONNECT_USB, Usb().DevicePath().c_str(), nullptr), 1);
        // Cleared after the connect, so both searches see the requests of the initialise alone.
        // Setting the mode and reading it back occur together or not at all.
        sim_->ClearLog();
        EXPECT_EQ(lib->VornInitializeDevice(), 1);
        EXPECT_EQ(Received(*sim_, "SET_IMAGE_MODE"), expected);
        EXPECT_EQ(Received(*sim_, "GET_IMAGE_MODE"), expected);
        lib->VornConnectDevice(CONNECT_NONE, nullptr, nullptr);
        plat::ResetOsVersion();
    }
}

// Calls the internal function directly, so no device or library load is needed. The arguments
// after the code are the kind, the board index and whether the system is 98 or ME.
TEST(DevlibRemapCode, EveryImageAndIoFunctionHasItsBoardCode) {
    using namespace devlib;
    using namespace camio;
    const struct {
        std::uint32_t code, board;
    } table[] = {
        {IOCTL_CAMERA_IMG_ARM_ACQUIRE, 0x220087},
        {IOCTL_CAMERA_IMG_ARM_MONITOR, 0x22008B},
        {IOCTL_CAMERA_IMG_ARM_SKIP_MONITOR, 0x22008F},
        {IOCTL_CAMERA_IMG_BIND_BUFFER, 0x220093},
        {IOCTL_CAMERA_IMG_GET_LAST_FRAME, 0x220097},
        {IOCTL_CAMERA_IMG_STOP, 0x22009B},
        {IOCTL_CAMERA_IMG_GET_FRAME_INDEX, 0x22009F},
        {IOCTL_CAMERA_IMG_GET_STATUS, 0x2200A3},
        {IOCTL_CAMERA_IMG_SET_TRIGGER, 0x2200A7},
        {IOCTL_CAMERA_IMG_GET_VALUE, 0x2200AB},
        {IOCTL_CAMERA_IMG_SOFT_START, 0x2200AF},
        {IOCTL_CAMERA_SET_IMAGE_MODE, 0x2200B3},
        {IOCTL_CAMERA_GET_IMAGE_MODE, 0x2200B7},
        {IOCTL_CAMERA_IMG_GET_TRIGGER, 0x2200BF},
        {IOCTL_CAMERA_IMG_GET_MAX_MEMORY, 0x2200C3},
        {IOCTL_CAMERA_ETC_SET_IO_SIGNAL, 0x220107},
        {IOCTL_CAMERA_ETC_GET_IO_SIGNAL, 0x22010B},
        // Serial and driver functions keep their codes.
        {IOCTL_CAMERA_INITIALIZE, 0x220007},
        {IOCTL_CAMERA_INQUIRY, 0x22000F},
        {IOCTL_CAMERA_SIO_SEND, 0x22004F},
        {IOCTL_CAMERA_SIO_SET_LINE_STATE, 0x22006B},
    };
    for (const auto& row : table) {
        for (int kind : {CONNECT_PCI_SERIAL, CONNECT_PCI_BOARD}) {
            // The index offset comes on top of the board code, and codes that boards leave
            // unchanged get it too: IOCTL_CAMERA_INITIALIZE becomes 0x220007 + 0xC00 = 0x220C07.
            // Board 0 adds nothing, even on 98 and ME.
            EXPECT_EQ(RemapCode(row.code, kind, 3, false), row.board) << std::hex << row.code;
            EXPECT_EQ(RemapCode(row.code, kind, 3, true), row.board + 0xC00)
                << std::hex << row.code;
            EXPECT_EQ(RemapCode(row.code, kind, 0, true), row.board) << std::hex << row.code;
        }
        // Without a connection the code passes through, although index 3 and the 98/ME flag are
        // given.
        EXPECT_EQ(RemapCode(row.code, CONNECT_NONE, 3, true), row.code);
        // On USB, skip monitoring is the one code in the table that changes, and the board index
        // plays no part.
        const std::uint32_t usb =
            row.code == IOCTL_CAMERA_IMG_ARM_SKIP_MONITOR ? 0x22040Bu : row.code;
        EXPECT_EQ(RemapCode(row.code, CONNECT_USB, 3, true), usb) << std::hex << row.code;
    }
}

TEST_F(DevlibTest, SkipMonitoringArmsWithTheCodeOfEachDriver) {
    for (const auto& [kind, code] :
         {std::pair{CONNECT_USB, 0x22040Bu}, std::pair{CONNECT_PCI_BOARD, 0x22008Fu}}) {
        auto config = kind == CONNECT_USB ? Usb() : Board(0);
        config.frames = camsim::FrameMode::Stall;
        Open(config, kind);
        sim_->ClearLog();
        ASSERT_EQ(VornImgStartSkipMonitor(1024, nullptr, nullptr, 0, 0), 1);
        VornImgAbortMeasure();
        std::vector<std::uint32_t> codes;
        for (const auto& r : Requests(*sim_)) codes.push_back(r.code);
        EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << std::hex << code;
        // The abort may return while the worker is still ending, so the loop waits up to about 5
        // seconds for the idle state before the next pass opens another device.
        for (int i = 0; i < 5000 && VornImgGetMeasureState() != IMG_STATE_IDLE; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace
}  // namespace devtest
