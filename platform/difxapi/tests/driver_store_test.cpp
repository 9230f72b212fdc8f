// The driver store: install results, the store's copies and records, the class key, removal.
#include "difxapi.h"

#include "../../tests/temp_windir.h"
#include "plat/files.h"
#include "plat/profile.h"
#include "plat/registry.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr char kClassKey[] =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{8E4FD20C-48DD-4485-BB71-C5847A8F582B}";

const char kInf[] =
    "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Image\r\n"
    "ClassGuid={8E4FD20C-48DD-4485-BB71-C5847A8F582B}\r\n\r\n"
    "[SourceDisksFiles]\r\nTarnwick.sys = 1\r\n\r\n"
    "[Models]\r\n%DeviceDesc%=Camera, USB\\VID_FFFF&PID_3400\r\n\r\n"
    "[Strings]\r\nDeviceDesc=\"Quillmark USB Camera\"\r\n";

class DriverStore : public ::testing::Test {
public:
    void SetUp() override {
        pkg = win / "package";
        fs::create_directories(pkg);
        TempWinDir::Write(pkg + "/Tarnwick.inf", kInf);
        TempWinDir::Write(pkg + "/Tarnwick.sys", "driver");
    }
    void AttachCamera(const char* id = "USB\\Vid_FFFF&Pid_3400") {
        TempWinDir::Write(win / "devices.ini",
                          std::string("[USB\\CAM\\1]\r\nHardwareID=") + id + "\r\n");
    }
    std::string Store(const std::string& section, const std::string& key) {
        return plat::ReadProfileValue(win / "driverstore.ini", section, key, "<none>");
    }
    std::string DriverDesc() {
        plat::HKEY key = 0;
        const std::string path = std::string(kClassKey) + "\\0000";
        if (plat::RegOpenKeyEx(plat::HKEY_LOCAL_MACHINE, path.c_str(), plat::KEY_READ, &key) != 0)
            return "<no key>";
        char buf[100] = {};
        std::uint32_t size = sizeof buf;
        plat::RegQueryValueEx(key, "DriverDesc", nullptr, buf, &size);
        plat::RegCloseKey(key);
        return buf;
    }
    std::uint32_t Install(const std::string& inf) {
        int reboot = -1;
        const auto r = DriverPackageInstallA(inf.c_str(), 0x15, nullptr, &reboot);
        EXPECT_EQ(reboot, 0);
        return r;
    }

    TempWinDir win;
    std::string pkg;
};

}  // namespace

TEST_F(DriverStore, InstallWithADeviceStoresThePackageAndWritesTheClassKey) {
    AttachCamera("usb\\vid_ffff&pid_3400&rev_0001|USB\\VID_FFFF&PID_3400");
    EXPECT_EQ(Install(pkg + "\\Tarnwick.inf"), 0u);
    EXPECT_EQ(TempWinDir::Read(win / "inf/oem0.inf"), kInf);
    EXPECT_EQ(TempWinDir::Read(win / "system32/drivers/Tarnwick.sys"), "driver");
    EXPECT_EQ(Store("oem0.inf", "Source"), pkg + "/Tarnwick.inf");
    EXPECT_EQ(Store("oem0.inf", "ClassGuid"), "{8E4FD20C-48DD-4485-BB71-C5847A8F582B}");
    EXPECT_EQ(Store("oem0.inf", "Files"), "Tarnwick.sys");
    EXPECT_EQ(Store("oem0.inf", "Flags"), "0x00000015");
    EXPECT_EQ(Store("Calls", "1"), "Install|" + pkg + "\\Tarnwick.inf|0x00000015|0x00000000");
    EXPECT_EQ(DriverDesc(), "Quillmark USB Camera");
}

TEST_F(DriverStore, InstallResults) {
    struct Case {
        const char* name;
        void (*prepare)(DriverStore&);
        std::uint32_t want;
    } cases[] = {
        {"no device", [](DriverStore& t) { t.AttachCamera("USB\\Vid_1234&Pid_0001"); },
         0xE000020Bu},
        {"INF missing", [](DriverStore& t) { fs::remove(t.pkg + "/Tarnwick.inf"); }, 2u},
        {"no ClassGuid",
         [](DriverStore& t) {
             TempWinDir::Write(t.pkg + "/Tarnwick.inf", "[Version]\r\nClass=Image\r\n");
         },
         123u},
        {"driver file missing", [](DriverStore& t) { fs::remove(t.pkg + "/Tarnwick.sys"); },
         0xE0000303u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(win / "inf");
        fs::remove(win / "driverstore.ini");
        SetUp();
        c.prepare(*this);
        EXPECT_EQ(Install(pkg + "/Tarnwick.inf"), c.want);
        EXPECT_EQ(DriverDesc(), "<no key>");
        EXPECT_EQ(fs::exists(win / "inf/oem0.inf"), c.want == 0xE000020Bu);
    }
}

TEST_F(DriverStore, InjectedResultsChangeNothingButAreRecorded) {
    AttachCamera();
    TempWinDir::Write(win / "driverstore.ini",
                      "[Inject]\r\nInstall=1603\r\nUninstall=0xE0000300\r\n");
    EXPECT_EQ(Install(pkg + "/Tarnwick.inf"), 1603u);
    EXPECT_FALSE(fs::exists(win / "inf"));
    EXPECT_EQ(DriverPackageUninstallA("/nowhere/oem0.inf", 4, nullptr, nullptr), 0xE0000300u);
    EXPECT_EQ(Store("Calls", "1"), "Install|" + pkg + "/Tarnwick.inf|0x00000015|0x00000643");
    EXPECT_EQ(Store("Calls", "2"), "Uninstall|/nowhere/oem0.inf|0x00000004|0xE0000300");
    EXPECT_EQ(DriverDesc(), "<no key>");
}

TEST_F(DriverStore, NumbersAreTheLowestFreeAndTheSameSourceKeepsItsNumber) {
    fs::create_directories(win / "inf");
    TempWinDir::Write(win / "inf/OEM0.INF", "someone else's");
    EXPECT_EQ(Install(pkg + "/Tarnwick.inf"), 0xE000020Bu);
    EXPECT_EQ(Install(pkg + "/Tarnwick.inf"), 0xE000020Bu);
    fs::create_directories(win / "other");
    TempWinDir::Write(win / "other/Other.inf", kInf);
    TempWinDir::Write(win / "other/Tarnwick.sys", "driver");
    EXPECT_EQ(Install(win / "other/Other.inf"), 0xE000020Bu);
    EXPECT_EQ(Store("oem1.inf", "Source"), pkg + "/Tarnwick.inf");
    EXPECT_EQ(Store("oem2.inf", "Source"), win / "other/Other.inf");
    EXPECT_EQ(TempWinDir::Read(win / "inf/OEM0.INF"), "someone else's");
    EXPECT_FALSE(fs::exists(win / "inf/oem3.inf"));
}

TEST_F(DriverStore, UninstallRemovesOnlyRecordedStoreCopies) {
    AttachCamera();
    ASSERT_EQ(Install(pkg + "/Tarnwick.inf"), 0u);
    fs::create_directories(win / "other");
    TempWinDir::Write(win / "other/Other.inf", kInf);
    TempWinDir::Write(win / "other/Tarnwick.sys", "driver");
    ASSERT_EQ(Install(win / "other/Other.inf"), 0u);
    TempWinDir::Write(win / "inf/oem7.inf", kInf);  // not recorded

    EXPECT_EQ(DriverPackageUninstallA((win / "inf/oem9.inf").c_str(), 4, nullptr, nullptr), 2u);
    EXPECT_EQ(DriverPackageUninstallA((pkg + "/Tarnwick.inf").c_str(), 4, nullptr, nullptr),
              0xE0000302u);
    EXPECT_EQ(
        DriverPackageUninstallA((win.path() + "\\inf\\oem7.inf").c_str(), 4, nullptr, nullptr),
        0xE0000302u);
    // The first package goes; the driver file stays while the second lists it.
    EXPECT_EQ(
        DriverPackageUninstallA((win.path() + "\\inf\\oem0.inf").c_str(), 4, nullptr, nullptr), 0u);
    EXPECT_FALSE(fs::exists(win / "inf/oem0.inf"));
    EXPECT_EQ(Store("oem0.inf", "Source"), "<none>");
    EXPECT_TRUE(fs::exists(win / "system32/drivers/Tarnwick.sys"));
    EXPECT_EQ(DriverPackageUninstallA((win / "inf/oem1.inf").c_str(), 4, nullptr, nullptr), 0u);
    EXPECT_FALSE(fs::exists(win / "system32/drivers/Tarnwick.sys"));
    EXPECT_EQ(DriverPackageUninstallA((win / "inf/oem1.inf").c_str(), 4, nullptr, nullptr), 2u);
    // The class key is the uninstaller's to delete.
    EXPECT_EQ(DriverDesc(), "Quillmark USB Camera");
}

// A package's file names are plain names: an INF or a record that names files elsewhere
// touches nothing outside the package folder and the drivers folder.
TEST_F(DriverStore, FileNamesOutsideTheFoldersAreRefused) {
    const std::string victim = win / "outside/victim.txt";
    const std::string drivers = win / "system32/drivers";
    struct Case {
        const char* name;
        std::string line;    // the [SourceDisksFiles] line besides Tarnwick.sys
        bool linkInPackage;  // package/link.sys leads to the victim
        bool linkInDrivers;  // drivers/Tarnwick.sys leads to the victim
    } cases[] = {
        {"parent path", "..\\..\\outside\\victim.txt = 1", false, false},
        {"parent path with slashes", "../../outside/victim.txt = 1", false, false},
        {"absolute", victim + " = 1", false, false},
        {"folder", "sub\\Tarnwick.sys = 1", false, false},
        {"dot", ". = 1", false, false},
        {"dot dot", ".. = 1", false, false},
        {"drive", "C:victim.txt = 1", false, false},
        {"link out of the package", "link.sys = 1", true, false},
        {"link out of the drivers folder", "", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(win / "inf");
        fs::remove_all(win / "system32");
        fs::remove_all(win / "outside");
        fs::remove(win / "driverstore.ini");
        SetUp();
        fs::create_directories(win / "outside");
        TempWinDir::Write(victim, "precious");
        TempWinDir::Write(
            pkg + "/Tarnwick.inf",
            std::string("[Version]\r\nClassGuid={8E4FD20C-48DD-4485-BB71-C5847A8F582B}"
                        "\r\n[SourceDisksFiles]\r\nTarnwick.sys = 1\r\n") +
                c.line + "\r\n");
        if (c.linkInPackage) fs::create_symlink(victim, pkg + "/link.sys");
        if (c.linkInDrivers) {
            fs::create_directories(drivers);
            fs::create_symlink(victim, drivers + "/Tarnwick.sys");
        }
        EXPECT_EQ(Install(pkg + "/Tarnwick.inf"), 123u);
        EXPECT_EQ(TempWinDir::Read(victim), "precious");
        EXPECT_FALSE(fs::exists(win / "inf/oem0.inf"));
        EXPECT_EQ(Store("oem0.inf", "Files"), "<none>");
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(drivers + "/Tarnwick.sys")));
    }
}

TEST_F(DriverStore, UninstallSkipsRecordedNamesOutsideTheDriversFolder) {
    ASSERT_EQ(Install(pkg + "/Tarnwick.inf"), 0xE000020Bu);
    const std::string victim = win / "outside/victim.txt";
    fs::create_directories(win / "outside");
    TempWinDir::Write(victim, "precious");
    fs::create_symlink(victim, win / "system32/drivers/link.sys");
    const std::string files = "Tarnwick.sys|..\\..\\outside\\victim.txt|../../outside/victim.txt|" +
                              victim + "|..|link.sys";
    ASSERT_TRUE(plat::WritePrivateProfileString("oem0.inf", "Files", files.c_str(),
                                                (win / "driverstore.ini").c_str()));
    EXPECT_EQ(DriverPackageUninstallA((win / "inf/oem0.inf").c_str(), 4, nullptr, nullptr), 0u);
    EXPECT_EQ(TempWinDir::Read(victim), "precious");
    EXPECT_TRUE(fs::is_symlink(win / "system32/drivers/link.sys"));
    // The rest of the removal happened.
    EXPECT_FALSE(fs::exists(win / "system32/drivers/Tarnwick.sys"));
    EXPECT_FALSE(fs::exists(win / "inf/oem0.inf"));
    EXPECT_EQ(Store("oem0.inf", "Files"), "<none>");
}

namespace {

// A package of its own for process k: its INF and the driver file "driverk.sys".
std::string OwnPackage(const TempWinDir& win, int k) {
    const std::string dir = win / ("pkg" + std::to_string(k));
    fs::create_directories(dir);
    TempWinDir::Write(dir + "/Own.inf",
                      "[Version]\r\nClassGuid={8E4FD20C-48DD-4485-BB71-C5847A8F582B}\r\n"
                      "[SourceDisksFiles]\r\ndriver" +
                          std::to_string(k) + ".sys = 1\r\n");
    TempWinDir::Write(dir + "/driver" + std::to_string(k) + ".sys", "driver " + std::to_string(k));
    return dir + "/Own.inf";
}

}  // namespace

// Processes installing different packages at the same moment: each package gets a number of
// its own, a whole record and its files, and every call is counted.
TEST_F(DriverStore, ProcessesInstallingAtOnceEachGetAWholeRecord) {
    constexpr int kProcesses = 4;
    std::vector<std::string> infs;
    for (int k = 0; k < kProcesses; ++k) infs.push_back(OwnPackage(win, k));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        fs::remove_all(win / "inf");
        fs::remove_all(win / "system32");
        fs::remove(win / "driverstore.ini");
        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        std::vector<pid_t> children;
        for (int k = 0; k < kProcesses; ++k) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(start[1]);
                char c;
                while (::read(start[0], &c, 1) < 0 && errno == EINTR) {
                }
                const auto r = DriverPackageInstallA(infs[k].c_str(), 0x15, nullptr, nullptr);
                ::_exit(r == 0xE000020Bu ? 0 : 1);
            }
            children.push_back(pid);
        }
        ::close(start[0]);
        ::close(start[1]);  // all begin at once
        for (const pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }

        std::vector<std::string> records;
        for (const auto& s : plat::ListProfileSections(win / "driverstore.ini"))
            if (s != "Calls") records.push_back(s);
        EXPECT_EQ(records.size(), std::size_t{kProcesses});
        std::vector<bool> seen(kProcesses, false);
        for (const auto& r : records) {
            SCOPED_TRACE(r);
            const std::string source = Store(r, "Source");
            const auto k = std::find(infs.begin(), infs.end(), source) - infs.begin();
            ASSERT_LT(k, kProcesses) << source;
            EXPECT_FALSE(seen[k]);
            seen[k] = true;
            EXPECT_EQ(Store(r, "Files"), "driver" + std::to_string(k) + ".sys");
            EXPECT_EQ(Store(r, "ClassGuid"), "{8E4FD20C-48DD-4485-BB71-C5847A8F582B}");
            EXPECT_EQ(Store(r, "Flags"), "0x00000015");
            EXPECT_EQ(TempWinDir::Read(win / ("inf/" + r)), TempWinDir::Read(source));
            EXPECT_EQ(
                TempWinDir::Read(win / ("system32/drivers/driver" + std::to_string(k) + ".sys")),
                "driver " + std::to_string(k));
        }
        EXPECT_EQ(plat::FindFileNames(win / "inf/*").size(), std::size_t{kProcesses});
        EXPECT_EQ(plat::ListProfileKeys(win / "driverstore.ini", "Calls").size(),
                  std::size_t{kProcesses});
    }
}

// An install that fails at its record or at the class key takes back what it copied: nothing of
// it stays in the store's folders, and the next install takes the number it would have taken.
TEST_F(DriverStore, AFailedInstallLeavesNothingBehind) {
    const std::string longGuid(300, 'a');
    struct Case {
        const char* name;
        std::string classGuid;
        const char* folderInPlaceOf;  // a folder where this file should be: it cannot be written
        std::uint32_t want;
    } cases[] = {
        {"store unwritable", "{8E4FD20C-48DD-4485-BB71-C5847A8F582B}", "driverstore.ini", 5u},
        {"registry unwritable", "{8E4FD20C-48DD-4485-BB71-C5847A8F582B}",
         "registry/HKEY_LOCAL_MACHINE.ini", 5u},
        {"class GUID with ']'", "a]b", nullptr, 87u},
        {"class GUID too long", longGuid, nullptr, 87u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(win / "inf");
        fs::remove_all(win / "system32");
        fs::remove_all(win / "registry");
        fs::remove_all(win / "driverstore.ini");
        SetUp();
        AttachCamera();
        TempWinDir::Write(pkg + "/Tarnwick.inf", "[Version]\r\nClassGuid=" + c.classGuid +
                                                     "\r\n[SourceDisksFiles]\r\nTarnwick.sys=1\r\n"
                                                     "[Models]\r\nUSB\\VID_FFFF&PID_3400\r\n");
        if (c.folderInPlaceOf) fs::create_directories(win / c.folderInPlaceOf);
        EXPECT_EQ(Install(pkg + "/Tarnwick.inf"), c.want);
        EXPECT_TRUE(fs::is_empty(win / "inf"));
        EXPECT_TRUE(fs::is_empty(win / "system32/drivers"));
        EXPECT_EQ(Store("oem0.inf", "Source"), "<none>");
        EXPECT_EQ(DriverDesc(), "<no key>");

        if (c.folderInPlaceOf) fs::remove(win / c.folderInPlaceOf);
        TempWinDir::Write(pkg + "/Tarnwick.inf", kInf);
        EXPECT_EQ(Install(pkg + "/Tarnwick.inf"), 0u);
        EXPECT_EQ(Store("oem0.inf", "Source"), pkg + "/Tarnwick.inf");
        EXPECT_EQ(DriverPackageUninstallA((win / "inf/oem0.inf").c_str(), 4, nullptr, nullptr), 0u);
    }
}

// Links planted in the store's folders lead nowhere: a link at a store copy's name is replaced
// by the copy, and a store folder that is a link is refused; the file outside stays as it was.
TEST_F(DriverStore, LinksInTheStoreAreNotWrittenThrough) {
    const std::string outside = win / "outside";
    fs::create_directories(outside);
    TempWinDir::Write(outside + "/victim", "precious");
    ASSERT_EQ(Install(pkg + "/Tarnwick.inf"), 0xE000020Bu);
    fs::remove(win / "inf/oem0.inf");
    fs::create_symlink(outside + "/victim", win / "inf/oem0.inf");
    EXPECT_EQ(Install(pkg + "/Tarnwick.inf"), 0xE000020Bu);
    EXPECT_EQ(TempWinDir::Read(outside + "/victim"), "precious");
    EXPECT_FALSE(fs::is_symlink(win / "inf/oem0.inf"));
    EXPECT_EQ(TempWinDir::Read(win / "inf/oem0.inf"), kInf);

    for (const char* folder : {"inf", "system32/drivers"}) {
        SCOPED_TRACE(folder);
        fs::remove_all(win / "inf");
        fs::remove_all(win / "system32");
        fs::remove(win / "driverstore.ini");
        fs::create_directories(fs::path(win / folder).parent_path());
        fs::create_directory_symlink(outside, win / folder);
        EXPECT_EQ(Install(pkg + "/Tarnwick.inf"), 5u);
        EXPECT_EQ(Store("oem0.inf", "Source"), "<none>");
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(outside))
            left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"victim"});
        EXPECT_EQ(TempWinDir::Read(outside + "/victim"), "precious");
        fs::remove(win / folder);
    }
}

// An uninstall whose record cannot be removed (the store file cannot be written: a link stands
// at its lock file's name) keeps the package whole, and can be repeated.
TEST_F(DriverStore, AFailedUninstallKeepsThePackageWhole) {
    ASSERT_EQ(Install(pkg + "/Tarnwick.inf"), 0xE000020Bu);
    fs::remove(win / "driverstore.ini.lock");
    fs::create_symlink(win / "nowhere", win / "driverstore.ini.lock");
    const std::string copy = win / "inf/oem0.inf";
    EXPECT_NE(DriverPackageUninstallA(copy.c_str(), 4, nullptr, nullptr), 0u);
    EXPECT_EQ(TempWinDir::Read(copy), kInf);
    EXPECT_EQ(Store("oem0.inf", "Source"), pkg + "/Tarnwick.inf");
    EXPECT_EQ(TempWinDir::Read(win / "system32/drivers/Tarnwick.sys"), "driver");

    fs::remove(win / "driverstore.ini.lock");
    EXPECT_EQ(DriverPackageUninstallA(copy.c_str(), 4, nullptr, nullptr), 0u);
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(win / "system32/drivers/Tarnwick.sys"));
    EXPECT_EQ(Store("oem0.inf", "Source"), "<none>");
}

// A named pipe at devices.ini reads as no device list, at once: the install answers as without
// a device instead of waiting on the pipe (a writer lets a waiting read go after 5 s, so that
// the test fails rather than hangs).
TEST_F(DriverStore, NamedPipeAtTheDeviceListIsNotWaitedFor) {
    const std::string devices = win / "devices.ini";
    ASSERT_EQ(::mkfifo(devices.c_str(), 0600), 0);
    auto pending = std::async(std::launch::async, [&] { return Install(pkg + "/Tarnwick.inf"); });
    if (pending.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the install waited on the pipe";
        const int fd = ::open(devices.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    EXPECT_EQ(pending.get(), 0xE000020Bu);
    EXPECT_EQ(DriverDesc(), "<no key>");
}
