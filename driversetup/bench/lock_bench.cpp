// ModuleSetup and ModuleRemove run through their windows (offscreen) while a stopped process
// holds one of the lock files they take: the store's lock, the store's and the registry hive's
// INI locks, the attributes' lock, and for ModuleRemove the device list's.
//
// Goal: a stopped holder is named at once, so a run with one takes no longer than a run with no
// lock held (the baseline, argument 0), which does all the work the failing run does and more.
// Pauses of the programs' own (the end page's half second) take no time here.
#include <benchmark/benchmark.h>

#include "BenchFolder.h"
#include "DriverRegistry.h"
#include "InstallSheet.h"
#include "ModuleRemoveApp.h"
#include "ModuleSetupApp.h"
#include "UninstallSheet.h"
#include "difxapi.h"
#include "plat/files.h"
#include "plat/folders.h"
#include "plat/registry.h"
#include "plat/win.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

QApplication& App() {
    static int argc = 1;
    static char name[] = "driversetup_lock_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// Pauses that return at once.
class NoWaitClock final : public plat::Clock {
public:
    std::uint64_t NowMs() override { return now; }
    void SleepMs(std::uint32_t ms) override { now += ms; }
    std::uint64_t now = 0;
};

const char kInf[] =
    "[Version]\r\nClassGuid={8E4FD20C-48DD-4485-BB71-C5847A8F582B}\r\n"
    "[SourceDisksFiles]\r\nTarnwick.sys = 1\r\n"
    "[Models]\r\n%DeviceDesc%=Camera, USB\\VID_FFFF&PID_3400\r\n"
    "[Strings]\r\nDeviceDesc=\"Quillmark USB Camera\"\r\n";

// The lock files by argument; 0 holds none.
const char* const kLocks[] = {"",
                              "driverstore.lock",
                              "driverstore.ini.lock",
                              "registry/HKEY_LOCAL_MACHINE.ini.lock",
                              "attributes.ini.lock",
                              "devices.ini.lock"};

void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A fresh Windows directory and program folder with the shipped package, the uninstaller and
// the camera attached; with `installed`, the package in the store and the uninstaller in its
// hidden folder, as ModuleSetup leaves them.
class Folders {
public:
    Folders() : m_folder("driversetup_lock_bench") {}

    void Fresh(bool installed) {
        const fs::path base = m_folder.Path();
        fs::remove_all(base / "win");
        fs::remove_all(base / "prog");
        m_win = base / "win";
        m_prog = base / "prog";
        ::setenv("VORN_WINDIR", m_win.c_str(), 1);
        ::setenv("VORN_PROGDIR", m_prog.c_str(), 1);
        ::setenv("VORN_OSVERSION", "xp", 1);
        plat::ResetOsVersion();
        Write(m_prog / "Tarnwick-2000XP32.inf", kInf);
        Write(m_prog / "Tarnwick-2000XP32.sys", "driver");
        Write(m_prog / "ModuleRemove", "uninstaller program");
        Write(m_prog / "libdifxapi.so", "driver store library");
        Write(m_win / "devices.ini", "[USB\\CAM\\1]\r\nHardwareID=USB\\Vid_FFFF&Pid_3400\r\n");
        for (const char* lock : kLocks)
            if (*lock) Write(m_win / lock, "");
        if (!installed) return;
        Write(m_prog / "Tarnwick.inf", kInf);
        Write(m_prog / "Tarnwick.sys", "driver");
        DriverPackageInstallA((m_prog / "Tarnwick.inf").c_str(), 0x15, nullptr, nullptr);
        const std::string hidden = (m_win / "$QMXUSBUninstall$").string();
        Write(hidden + "/ModuleRemove", "uninstaller program");
        Write(hidden + "/libdifxapi.so", "driver store library");
        plat::SetFileAttributes(hidden.c_str(), plat::FILE_ATTRIBUTE_HIDDEN);
    }
    fs::path Win() const { return m_win; }

private:
    CBenchFolder m_folder;
    fs::path m_win;
    fs::path m_prog;
};

// A child process that took the flock of a lock file and stopped itself; killed when it goes.
class StoppedHolder {
public:
    explicit StoppedHolder(const std::string& lockFile) {
        if (lockFile.empty()) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            const int fd = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
            ::raise(SIGSTOP);
            ::_exit(0);
        }
        int status = 0;
        if (m_pid > 0) ::waitpid(m_pid, &status, WUNTRACED);
    }
    StoppedHolder(const StoppedHolder&) = delete;
    StoppedHolder& operator=(const StoppedHolder&) = delete;
    ~StoppedHolder() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }

private:
    pid_t m_pid = -1;
};

QAbstractButton* Button(QWidget& sheet, const char* id) {
    return sheet.findChild<QAbstractButton*>(id);
}

// Next, the timer page's work done at once, and events handled until Finish is offered.
void NextToFinish(QWidget& sheet, QWidget* (*page)(QWidget&)) {
    Button(sheet, "12324")->click();
    QApplication::processEvents();
    if (auto* timer = page(sheet)->findChild<QTimer*>("timer1"))
        if (timer->isActive()) timer->start(0);
    QAbstractButton* finish = Button(sheet, "12325");
    while (!(finish->isVisible() && finish->isEnabled()))
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void BM_ModuleSetup(benchmark::State& state) {
    App();
    static Folders folders;
    NoWaitClock clock;
    CSetupServices services;
    services.clock = &clock;
    const char* lock = kLocks[state.range(0)];
    for (auto _ : state) {
        state.PauseTiming();
        folders.Fresh(false);
        StoppedHolder holder(*lock ? (folders.Win() / lock).string() : std::string());
        state.ResumeTiming();
        auto sheet = CModuleSetupApp(services).CreateSheet();
        sheet->show();
        QApplication::processEvents();
        NextToFinish(*sheet, [](QWidget& s) -> QWidget* {
            return static_cast<CInstallSheet&>(s).currentPage();
        });
        benchmark::DoNotOptimize(sheet->findChild<QLabel*>("1003")->text());
    }
    state.SetLabel(*lock ? std::string("stopped holder of ") + lock : "no lock held");
}
BENCHMARK(BM_ModuleSetup)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ModuleRemove(benchmark::State& state) {
    App();
    static Folders folders;
    NoWaitClock clock;
    CSetupServices services;
    services.clock = &clock;
    const char* lock = kLocks[state.range(0)];
    for (auto _ : state) {
        state.PauseTiming();
        folders.Fresh(true);
        StoppedHolder holder(*lock ? (folders.Win() / lock).string() : std::string());
        state.ResumeTiming();
        auto sheet = CModuleRemoveApp(services).CreateSheet();
        sheet->show();
        QApplication::processEvents();
        QAbstractButton* next = Button(*sheet, "12324");
        if (next && next->isVisible() && next->isEnabled())
            NextToFinish(*sheet, [](QWidget& s) -> QWidget* {
                return static_cast<CUninstallSheet&>(s).currentPage();
            });
        benchmark::DoNotOptimize(sheet->findChild<QLabel*>("1000")->text());
    }
    state.SetLabel(*lock ? std::string("stopped holder of ") + lock : "no lock held");
}
BENCHMARK(BM_ModuleRemove)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
