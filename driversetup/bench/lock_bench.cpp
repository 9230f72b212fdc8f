// ModuleSetup and ModuleRemove run through their windows (offscreen) while a stopped process
// holds one of the lock files they take: the store's lock, the store's and the registry hive's
// INI locks, the attributes' lock, and for ModuleRemove the device list's.
//
// Goal: a stopped holder is named at once, so a run with one takes no longer than a run with no
// lock held (the baseline, argument 0), which does all the work the failing run does and more.
// Pauses of the programs' own (the end page's half second) take no time here.
#include <benchmark/benchmark.h>

#include "BenchApp.h"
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
#include "stopped_lock_holder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

QApplication& App() { return OffscreenApp<QApplication>("driversetup_lock_bench"); }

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

// Runs the program's sheet once an iteration on a fresh folder (with the package installed or
// not), the argument's lock file held by a stopped process; `drive` takes the shown sheet on and
// reads what it shows at the end.
template <class Program, class Drive>
void RunWithLockHeld(benchmark::State& state, bool installed, Drive drive) {
    App();
    static Folders folders;
    NoWaitClock clock;
    CSetupServices services;
    services.clock = &clock;
    const char* lock = kLocks[state.range(0)];
    for (auto _ : state) {
        state.PauseTiming();
        folders.Fresh(installed);
        std::optional<StoppedLockHolder> holder;
        if (*lock) holder.emplace((folders.Win() / lock).string());
        state.ResumeTiming();
        auto sheet = Program(services).CreateSheet();
        sheet->show();
        QApplication::processEvents();
        drive(*sheet);
    }
    state.SetLabel(*lock ? std::string("stopped holder of ") + lock : "no lock held");
}

void BM_ModuleSetup(benchmark::State& state) {
    RunWithLockHeld<CModuleSetupApp>(state, false, [](QWidget& sheet) {
        NextToFinish(sheet, [](QWidget& s) -> QWidget* {
            return static_cast<CInstallSheet&>(s).currentPage();
        });
        benchmark::DoNotOptimize(sheet.findChild<QLabel*>("1003")->text());
    });
}
BENCHMARK(BM_ModuleSetup)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ModuleRemove(benchmark::State& state) {
    RunWithLockHeld<CModuleRemoveApp>(state, true, [](QWidget& sheet) {
        QAbstractButton* next = Button(sheet, "12324");
        if (next && next->isVisible() && next->isEnabled())
            NextToFinish(sheet, [](QWidget& s) -> QWidget* {
                return static_cast<CUninstallSheet&>(s).currentPage();
            });
        benchmark::DoNotOptimize(sheet.findChild<QLabel*>("1000")->text());
    });
}
BENCHMARK(BM_ModuleRemove)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
