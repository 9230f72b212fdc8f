// Shared fixture of the installer and uninstaller tests: temporary Windows directory and
// program folder, the system version per test, answered services, and helpers to drive a
// shown wizard by its control ids.
#pragma once

#include "DriverRegistry.h"
#include "fifo_guard.h"
#include "SetupServices.h"
#include "WizardSheet.h"
#include "plat/folders.h"
#include "plat/profile.h"
#include "plat/registry.h"
#include "plat/win.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QWizard>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// The uninstall entry of the driver package in the registry.
inline const char kEntry[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\USB Camera";

// The INF of the camera's driver package as the tests ship it.
inline const char kPackageInf[] =
    "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Image\r\n"
    "ClassGuid={8E4FD20C-48DD-4485-BB71-C5847A8F582B}\r\n\r\n"
    "[SourceDisksFiles]\r\nTarnwick.sys = 1\r\n\r\n"
    "[Models]\r\n%DeviceDesc%=Camera, USB\\VID_FFFF&PID_3400\r\n\r\n"
    "[Strings]\r\nDeviceDesc=\"Quillmark USB Camera\"\r\n";

// A clock whose sleeps return at once and are counted.
class CountingClock final : public plat::Clock {
public:
    std::uint64_t NowMs() override { return now; }
    void SleepMs(std::uint32_t ms) override {
        now += ms;
        slept += ms;
    }
    std::uint64_t now = 0;
    std::uint64_t slept = 0;
};

class DriverSetupTest : public ::testing::Test {
public:
    void SetUp() override {
        static std::atomic<int> counter{0};
        root = std::filesystem::temp_directory_path() /
               ("vorn_driversetup_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(root);
        UseFolders("win", "prog");
        SetOs("xp");
        services.clock = &clock;
        services.runModal = [this](QDialog& d) {
            modals.push_back(d.objectName().toStdString());
            return int(QDialog::Accepted);
        };
        services.openFile = [this](QWidget*, const QString& ext, const QString& filter) {
            openFileArgs.push_back((ext + "|" + filter).toStdString());
            return openFileAnswer;
        };
    }

    void TearDown() override {
        unsetenv("VORN_OSVERSION");
        plat::ResetOsVersion();
        unsetenv("VORN_WINDIR");
        unsetenv("VORN_PROGDIR");
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    // The Windows directory and the program folder: made below the test's root folder.
    void UseFolders(const std::string& windows, const std::string& program) {
        win = (root / windows).string();
        prog = (root / program).string();
        std::filesystem::create_directories(win);
        std::filesystem::create_directories(prog);
        setenv("VORN_WINDIR", win.c_str(), 1);
        setenv("VORN_PROGDIR", prog.c_str(), 1);
    }

    static void SetOs(const char* name) {
        setenv("VORN_OSVERSION", name, 1);
        plat::ResetOsVersion();
    }

    static void Write(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

    // The package in the program folder under its shipped names.
    void ShipPackage(const std::string& suffix, const std::string& inf = kPackageInf) {
        Write(prog + "/Tarnwick" + suffix + ".inf", inf);
        Write(prog + "/Tarnwick" + suffix + ".sys", "driver");
    }
    // The uninstaller's two files in the program folder.
    void ShipUninstaller() {
        Write(prog + "/ModuleRemove", "uninstaller program");
        Write(prog + "/libdifxapi.so", "driver store library");
    }
    void Devices(const std::string& ini) { Write(win + "/devices.ini", ini); }
    void AttachCamera() { Devices("[USB\\CAM\\1]\r\nHardwareID=USB\\Vid_FFFF&Pid_3400\r\n"); }
    void Inject(const char* entry, std::uint32_t code) {
        plat::WritePrivateProfileString("Inject", entry, std::to_string(code).c_str(),
                                        (win + "/driverstore.ini").c_str());
    }
    std::string Call(int n) {
        return plat::ReadProfileValue(win + "/driverstore.ini", "Calls", std::to_string(n),
                                      "<none>");
    }

    // The hidden folder of the uninstaller.
    std::string Hidden() const { return win + "/$QMXUSBUninstall$"; }

    // A REG_SZ value below HKEY_LOCAL_MACHINE, "<none>" when the key or value is missing.
    static std::string RegText(const std::string& key, const char* value) {
        plat::HKEY k = 0;
        if (plat::RegOpenKeyEx(plat::HKEY_LOCAL_MACHINE, key.c_str(), plat::KEY_READ, &k) != 0)
            return "<none>";
        char buf[512] = {};
        std::uint32_t size = sizeof buf;
        const auto e = plat::RegQueryValueEx(k, value, nullptr, buf, &size);
        plat::RegCloseKey(k);
        return e == 0 ? std::string(buf) : "<none>";
    }
    static bool KeyExists(const std::string& key) {
        plat::HKEY k = 0;
        if (plat::RegOpenKeyEx(plat::HKEY_LOCAL_MACHINE, key.c_str(), plat::KEY_READ, &k) != 0)
            return false;
        plat::RegCloseKey(k);
        return true;
    }
    static void SetRegText(const std::string& key, const char* value, const std::string& text) {
        plat::HKEY k = 0;
        ASSERT_EQ(plat::RegCreateKeyEx(plat::HKEY_LOCAL_MACHINE, key.c_str(), plat::KEY_ALL_ACCESS,
                                       &k, nullptr),
                  0);
        ASSERT_EQ(plat::RegSetValueEx(k, value, plat::REG_SZ, text.c_str(),
                                      static_cast<std::uint32_t>(text.size() + 1)),
                  0);
        plat::RegCloseKey(k);
    }

    // Everything below the test's folder but the program folder: each entry's kind and its
    // text or link target, never following a link. Lock files that a run may create are left
    // out (a lock file that is anything but an empty file is not).
    std::map<std::string, std::string> TreeSnapshot() const {
        namespace fs = std::filesystem;
        std::map<std::string, std::string> all;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const fs::path& p = it->path();
            const std::string name = fs::relative(p, root).string();
            if (name == "prog" || name.rfind("prog/", 0) == 0) continue;
            const auto st = fs::symlink_status(p);
            std::string what;
            if (fs::is_symlink(st)) what = "link to " + fs::read_symlink(p).string();
            else if (fs::is_directory(st)) what = "folder";
            else if (fs::is_fifo(st)) what = "pipe";
            else if (fs::is_regular_file(st)) what = "file: " + Read(p.string());
            if (what == "file: " && name.size() > 5 &&
                name.compare(name.size() - 5, 5, ".lock") == 0)
                continue;
            all[name] = what;
        }
        return all;
    }
    // Expects the tree as it was.
    static void ExpectSameTree(const std::map<std::string, std::string>& before,
                               const std::map<std::string, std::string>& after) {
        for (const auto& [name, what] : before) {
            const auto it = after.find(name);
            EXPECT_EQ(it == after.end() ? "<gone>" : it->second, what) << name;
        }
        for (const auto& [name, what] : after)
            EXPECT_TRUE(before.count(name)) << name << " appeared: " << what;
    }

    template <typename T>
    static T* Find(QWidget* w, int id) {
        T* c = w->findChild<T*>(QString::number(id));
        EXPECT_NE(c, nullptr) << id;
        return c;
    }
    static QString Text(QWidget* w, int id) {
        QLabel* l = Find<QLabel>(w, id);
        return l ? l->text() : QString("<no control>");
    }
    static QAbstractButton* Button(QWizard& s, int id) { return Find<QAbstractButton>(&s, id); }
    // Whether a wizard button is offered: shown and enabled.
    static bool Offered(QWizard& s, int id) {
        QAbstractButton* b = Button(s, id);
        return b && b->isVisible() && b->isEnabled();
    }
    // Runs the event loop until Finish is offered (the timer page has done its work).
    static bool WaitForFinish(QWizard& s) {
        QElapsedTimer t;
        t.start();
        while (!Offered(s, 12325)) {
            if (t.elapsed() > 10000) return false;
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    static void Click(QWizard& s, int id) {
        QAbstractButton* b = Button(s, id);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << id;
        b->click();
        QApplication::processEvents();
    }

    std::filesystem::path root;
    std::string win;
    std::string prog;
    CountingClock clock;
    CSetupServices services;
    std::vector<std::string> modals;
    std::vector<std::string> openFileArgs;
    QString openFileAnswer;
};
