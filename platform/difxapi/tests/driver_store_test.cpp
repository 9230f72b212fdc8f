// The driver store: install results, the store's copies and records, the class key, removal.
#include "difxapi.h"
#include "file_flags.h"

#include "../../tests/held_lock.h"
#include "../../tests/temp_windir.h"
#include "plat/files.h"
#include "plat/profile.h"
#include "plat/registry.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr char kClassKey[] =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{8E4FD20C-48DD-4485-BB71-C5847A8F582B}";

const char kInf[] =
    "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Image\r\n"
    "ClassGuid={8E4FD20C-48DD-4485-BB71-C5847A8F582B}\r\n\r\n"
    "[SourceDisksFiles]\r\nTarnwick.sys = 1\r\n\r\n"
    "[Models]\r\n%DeviceDesc%=Camera, USB\\VID_FFFF&PID_3400\r\n\r\n"
    "[Strings]\r\nDeviceDesc=\"Quillmark USB Camera\"\r\n";

// True when the folder holds nothing (or is not there).
bool NoFiles(const std::string& dir) {
    return !std::filesystem::exists(dir) || std::filesystem::is_empty(dir);
}

class DriverStore : public ::testing::Test {
public:
    void SetUp() override {
        pkg = win / "package";
        std::filesystem::create_directories(pkg);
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

    // The store flushes every file it writes: the tests' Windows directories go to a memory
    // file system where there is one, so that the calls stopped at each step stay quick.
    struct TempInMemory {
        TempInMemory() {
            if (std::filesystem::is_directory("/dev/shm")) ::setenv("TMPDIR", "/dev/shm", 1);
        }
    } memory;
    TempWinDir win;
    std::string pkg;
};

// Runs body(k) in each of `count` child processes that begin together, and gives each child's
// wait status in order (-1 for one that could not be started or waited for).
std::vector<int> RunTogether(int count, const std::function<int(int)>& body) {
    int start[2];
    if (::pipe(start) != 0) return {};
    std::vector<pid_t> children;
    for (int k = 0; k < count; ++k) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(start[1]);
            char c;
            while (::read(start[0], &c, 1) < 0 && errno == EINTR) {
            }
            ::_exit(body(k));
        }
        children.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);  // all begin at once
    std::vector<int> statuses;
    for (const pid_t pid : children) {
        int status = 0;
        statuses.push_back(pid > 0 && ::waitpid(pid, &status, 0) == pid ? status : -1);
    }
    return statuses;
}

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
        {"INF missing", [](DriverStore& t) { std::filesystem::remove(t.pkg + "/Tarnwick.inf"); },
         2u},
        {"no ClassGuid",
         [](DriverStore& t) {
             TempWinDir::Write(t.pkg + "/Tarnwick.inf", "[Version]\r\nClass=Image\r\n");
         },
         123u},
        {"driver file missing",
         [](DriverStore& t) { std::filesystem::remove(t.pkg + "/Tarnwick.sys"); }, 0xE0000303u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(win / "inf");
        std::filesystem::remove(win / "driverstore.ini");
        SetUp();
        c.prepare(*this);
        EXPECT_EQ(Install(pkg + "/Tarnwick.inf"), c.want);
        EXPECT_EQ(DriverDesc(), "<no key>");
        EXPECT_EQ(std::filesystem::exists(win / "inf/oem0.inf"), c.want == 0xE000020Bu);
    }
}

TEST_F(DriverStore, InjectedResultsChangeNothingButAreRecorded) {
    AttachCamera();
    TempWinDir::Write(win / "driverstore.ini",
                      "[Inject]\r\nInstall=1603\r\nUninstall=0xE0000300\r\n");
    EXPECT_EQ(Install(pkg + "/Tarnwick.inf"), 1603u);
    EXPECT_FALSE(std::filesystem::exists(win / "inf"));
    EXPECT_EQ(DriverPackageUninstallA("/nowhere/oem0.inf", 4, nullptr, nullptr), 0xE0000300u);
    EXPECT_EQ(Store("Calls", "1"), "Install|" + pkg + "/Tarnwick.inf|0x00000015|0x00000643");
    EXPECT_EQ(Store("Calls", "2"), "Uninstall|/nowhere/oem0.inf|0x00000004|0xE0000300");
    EXPECT_EQ(DriverDesc(), "<no key>");
}

TEST_F(DriverStore, NumbersAreTheLowestFreeAndTheSameSourceKeepsItsNumber) {
    std::filesystem::create_directories(win / "inf");
    TempWinDir::Write(win / "inf/OEM0.INF", "someone else's");
    EXPECT_EQ(Install(pkg + "/Tarnwick.inf"), 0xE000020Bu);
    EXPECT_EQ(Install(pkg + "/Tarnwick.inf"), 0xE000020Bu);
    std::filesystem::create_directories(win / "other");
    TempWinDir::Write(win / "other/Other.inf", kInf);
    TempWinDir::Write(win / "other/Tarnwick.sys", "driver");
    EXPECT_EQ(Install(win / "other/Other.inf"), 0xE000020Bu);
    EXPECT_EQ(Store("oem1.inf", "Source"), pkg + "/Tarnwick.inf");
    EXPECT_EQ(Store("oem2.inf", "Source"), win / "other/Other.inf");
    EXPECT_EQ(TempWinDir::Read(win / "inf/OEM0.INF"), "someone else's");
    EXPECT_FALSE(std::filesystem::exists(win / "inf/oem3.inf"));
}

TEST_F(DriverStore, UninstallRemovesOnlyRecordedStoreCopies) {
    AttachCamera();
    ASSERT_EQ(Install(pkg + "/Tarnwick.inf"), 0u);
    std::filesystem::create_directories(win / "other");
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
    EXPECT_FALSE(std::filesystem::exists(win / "inf/oem0.inf"));
    EXPECT_EQ(Store("oem0.inf", "Source"), "<none>");
    EXPECT_TRUE(std::filesystem::exists(win / "system32/drivers/Tarnwick.sys"));
    EXPECT_EQ(DriverPackageUninstallA((win / "inf/oem1.inf").c_str(), 4, nullptr, nullptr), 0u);
    EXPECT_FALSE(std::filesystem::exists(win / "system32/drivers/Tarnwick.sys"));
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
    } cases[] = {
        {"parent path", "..\\..\\outside\\victim.txt = 1", false},
        {"parent path with slashes", "../../outside/victim.txt = 1", false},
        {"absolute", victim + " = 1", false},
        {"folder", "sub\\Tarnwick.sys = 1", false},
        {"dot", ". = 1", false},
        {"dot dot", ".. = 1", false},
        {"drive", "C:victim.txt = 1", false},
        {"record separator", "a|b.sys = 1", false},
        {"link out of the package", "link.sys = 1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(win / "inf");
        std::filesystem::remove_all(win / "system32");
        std::filesystem::remove_all(win / "outside");
        std::filesystem::remove(win / "driverstore.ini");
        SetUp();
        std::filesystem::create_directories(win / "outside");
        TempWinDir::Write(victim, "precious");
        TempWinDir::Write(
            pkg + "/Tarnwick.inf",
            std::string("[Version]\r\nClassGuid={8E4FD20C-48DD-4485-BB71-C5847A8F582B}"
                        "\r\n[SourceDisksFiles]\r\nTarnwick.sys = 1\r\n") +
                c.line + "\r\n");
        if (c.linkInPackage) std::filesystem::create_symlink(victim, pkg + "/link.sys");
        EXPECT_EQ(Install(pkg + "/Tarnwick.inf"), 123u);
        EXPECT_EQ(TempWinDir::Read(victim), "precious");
        EXPECT_FALSE(std::filesystem::exists(win / "inf/oem0.inf"));
        EXPECT_EQ(Store("oem0.inf", "Files"), "<none>");
        EXPECT_FALSE(std::filesystem::is_regular_file(
            std::filesystem::symlink_status(drivers + "/Tarnwick.sys")));
    }
}

TEST_F(DriverStore, UninstallSkipsRecordedNamesOutsideTheDriversFolder) {
    ASSERT_EQ(Install(pkg + "/Tarnwick.inf"), 0xE000020Bu);
    const std::string victim = win / "outside/victim.txt";
    std::filesystem::create_directories(win / "outside");
    TempWinDir::Write(victim, "precious");
    std::filesystem::create_symlink(victim, win / "system32/drivers/link.sys");
    const std::string files = "Tarnwick.sys|..\\..\\outside\\victim.txt|../../outside/victim.txt|" +
                              victim + "|..|link.sys";
    ASSERT_TRUE(plat::WritePrivateProfileString("oem0.inf", "Files", files.c_str(),
                                                (win / "driverstore.ini").c_str()));
    // A link at a recorded name fails the uninstall: neither it nor the file it names goes, and
    // nothing else does.
    EXPECT_EQ(DriverPackageUninstallA((win / "inf/oem0.inf").c_str(), 4, nullptr, nullptr), 5u);
    EXPECT_EQ(TempWinDir::Read(victim), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(win / "system32/drivers/link.sys"));
    EXPECT_TRUE(std::filesystem::exists(win / "system32/drivers/Tarnwick.sys"));
    EXPECT_EQ(Store("oem0.inf", "Files"), files);
    // Without the link the names outside the drivers folder are skipped.
    std::filesystem::remove(win / "system32/drivers/link.sys");
    EXPECT_EQ(DriverPackageUninstallA((win / "inf/oem0.inf").c_str(), 4, nullptr, nullptr), 0u);
    EXPECT_EQ(TempWinDir::Read(victim), "precious");
    EXPECT_FALSE(std::filesystem::exists(win / "system32/drivers/Tarnwick.sys"));
    EXPECT_FALSE(std::filesystem::exists(win / "inf/oem0.inf"));
    EXPECT_EQ(Store("oem0.inf", "Files"), "<none>");
}

namespace {

// A package of its own for process k: its INF and the driver file "driverk.sys".
std::string OwnPackage(const TempWinDir& win, int k) {
    const std::string dir = win / ("pkg" + std::to_string(k));
    std::filesystem::create_directories(dir);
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
        std::filesystem::remove_all(win / "inf");
        std::filesystem::remove_all(win / "system32");
        std::filesystem::remove(win / "driverstore.ini");
        const std::vector<int> statuses = RunTogether(kProcesses, [&](int k) {
            const auto r = DriverPackageInstallA(infs[k].c_str(), 0x15, nullptr, nullptr);
            return r == 0xE000020Bu ? 0 : 1;
        });
        ASSERT_EQ(statuses.size(), std::size_t{kProcesses});
        for (const int status : statuses)
            EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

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

// An install that fails at its record or at the class key, or whose class is no GUID, takes
// back what it copied: nothing of it stays in the store's folders, and the next install takes
// the number it would have taken.
TEST_F(DriverStore, AFailedInstallLeavesNothingBehind) {
    const std::string longGuid(300, 'a');
    const std::string guid = "{8E4FD20C-48DD-4485-BB71-C5847A8F582B}";
    struct Case {
        const char* name;
        std::string classGuid;
        const char* folderInPlaceOf;  // a folder where this file should be: it cannot be written
        bool classKeyFails;           // the class key's write fails (the test hook)
        std::uint32_t want;
    } cases[] = {
        {"store unwritable", guid, "driverstore.ini", false, 5u},
        {"registry unwritable", guid, "registry/HKEY_LOCAL_MACHINE.ini", false, 5u},
        {"class key unwritable", guid, nullptr, true, 5u},
        {"class GUID with ']'", "a]b", nullptr, false, 123u},
        {"class GUID too long", longGuid, nullptr, false, 123u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(win / "inf");
        std::filesystem::remove_all(win / "system32");
        std::filesystem::remove_all(win / "registry");
        std::filesystem::remove_all(win / "driverstore.ini");
        SetUp();
        AttachCamera();
        TempWinDir::Write(pkg + "/Tarnwick.inf",
                          "[Version]\r\nClassGuid=" + c.classGuid +
                              "\r\n[SourceDisksFiles]\r\nTarnwick.sys=1\r\n"
                              "[Models]\r\nCamera=Camera, USB\\VID_FFFF&PID_3400\r\n");
        if (c.folderInPlaceOf) std::filesystem::create_directories(win / c.folderInPlaceOf);
        if (c.classKeyFails) ::setenv("VORN_DIFX_FAIL_CLASS_KEY", "1", 1);
        EXPECT_EQ(Install(pkg + "/Tarnwick.inf"), c.want);
        ::unsetenv("VORN_DIFX_FAIL_CLASS_KEY");
        EXPECT_TRUE(NoFiles(win / "inf"));
        EXPECT_TRUE(NoFiles(win / "system32/drivers"));
        EXPECT_EQ(Store("oem0.inf", "Source"), "<none>");
        EXPECT_EQ(DriverDesc(), "<no key>");

        if (c.folderInPlaceOf) std::filesystem::remove(win / c.folderInPlaceOf);
        TempWinDir::Write(pkg + "/Tarnwick.inf", kInf);
        EXPECT_EQ(Install(pkg + "/Tarnwick.inf"), 0u);
        EXPECT_EQ(Store("oem0.inf", "Source"), pkg + "/Tarnwick.inf");
        EXPECT_EQ(DriverPackageUninstallA((win / "inf/oem0.inf").c_str(), 4, nullptr, nullptr), 0u);
    }
}

// Links planted in the store's folders lead nowhere: a link at a store copy's name or a store
// folder that is a link fails the install, the link stays and the file outside stays as it was.
TEST_F(DriverStore, LinksInTheStoreAreNotWrittenThrough) {
    const std::string outside = win / "outside";
    std::filesystem::create_directories(outside);
    TempWinDir::Write(outside + "/victim", "precious");
    for (const char* copy : {"inf/oem0.inf", "system32/drivers/Tarnwick.sys"}) {
        SCOPED_TRACE(copy);
        ASSERT_EQ(Install(pkg + "/Tarnwick.inf"), 0xE000020Bu);
        const std::string want = TempWinDir::Read(win / copy);
        std::filesystem::remove(win / copy);
        std::filesystem::create_symlink(outside + "/victim", win / copy);
        EXPECT_EQ(Install(pkg + "/Tarnwick.inf"), 5u);
        EXPECT_EQ(TempWinDir::Read(outside + "/victim"), "precious");
        EXPECT_TRUE(std::filesystem::is_symlink(win / copy));
        std::filesystem::remove(win / copy);
        TempWinDir::Write(win / copy, want);
    }

    for (const char* folder : {"inf", "system32/drivers"}) {
        SCOPED_TRACE(folder);
        std::filesystem::remove_all(win / "inf");
        std::filesystem::remove_all(win / "system32");
        std::filesystem::remove(win / "driverstore.ini");
        std::filesystem::create_directories(std::filesystem::path(win / folder).parent_path());
        std::filesystem::create_directory_symlink(outside, win / folder);
        EXPECT_EQ(Install(pkg + "/Tarnwick.inf"), 5u);
        EXPECT_EQ(Store("oem0.inf", "Source"), "<none>");
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(outside))
            left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"victim"});
        EXPECT_EQ(TempWinDir::Read(outside + "/victim"), "precious");
        std::filesystem::remove(win / folder);
    }
}

// An uninstall whose record cannot be removed (the store file cannot be written: a link stands
// at its lock file's name) keeps the package whole, and can be repeated.
TEST_F(DriverStore, AFailedUninstallKeepsThePackageWhole) {
    ASSERT_EQ(Install(pkg + "/Tarnwick.inf"), 0xE000020Bu);
    std::filesystem::remove(win / "driverstore.ini.lock");
    std::filesystem::create_symlink(win / "nowhere", win / "driverstore.ini.lock");
    const std::string copy = win / "inf/oem0.inf";
    EXPECT_NE(DriverPackageUninstallA(copy.c_str(), 4, nullptr, nullptr), 0u);
    EXPECT_EQ(TempWinDir::Read(copy), kInf);
    EXPECT_EQ(Store("oem0.inf", "Source"), pkg + "/Tarnwick.inf");
    EXPECT_EQ(TempWinDir::Read(win / "system32/drivers/Tarnwick.sys"), "driver");

    std::filesystem::remove(win / "driverstore.ini.lock");
    EXPECT_EQ(DriverPackageUninstallA(copy.c_str(), 4, nullptr, nullptr), 0u);
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_FALSE(std::filesystem::exists(win / "system32/drivers/Tarnwick.sys"));
    EXPECT_EQ(Store("oem0.inf", "Source"), "<none>");
}

namespace {

std::vector<std::string> SplitBars(const std::string& s) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < s.size()) {
        const auto bar = s.find('|', start);
        const auto end = bar == std::string::npos ? s.size() : bar;
        if (end > start) parts.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// A store value as the store reads it: an escaped text unescaped.
std::string StoredText(const std::string& file, const std::string& section,
                       const std::string& key) {
    const std::string stored = plat::ReadProfileValue(file, section, key, "<none>");
    const auto text = plat::UnescapeText(stored);
    return text ? *text : stored;
}

std::vector<std::string> RecordsOf(const TempWinDir& win) {
    std::vector<std::string> records;
    for (const auto& s : plat::ListProfileSections(win / "driverstore.ini"))
        if (s.rfind("oem", 0) == 0) records.push_back(s);
    return records;
}

// What must hold at every instant: each record has its INF copy and all its files.
void ExpectRecordsWhole(const TempWinDir& win) {
    for (const auto& r : RecordsOf(win)) {
        EXPECT_TRUE(std::filesystem::is_regular_file(win / ("inf/" + r))) << r;
        for (const auto& f :
             SplitBars(plat::ReadProfileValue(win / "driverstore.ini", r, "Files", "")))
            EXPECT_TRUE(std::filesystem::is_regular_file(win / ("system32/drivers/" + f)))
                << r << ": " << f;
    }
}

// What must hold after a call has finished: besides, nothing in the store's folders that no
// record lists (no temporary file either) and no call under way.
void ExpectNothingOrphaned(const TempWinDir& win) {
    ExpectRecordsWhole(win);
    std::vector<std::string> listed;
    for (const auto& r : RecordsOf(win)) {
        listed.push_back("inf/" + r);
        for (const auto& f :
             SplitBars(plat::ReadProfileValue(win / "driverstore.ini", r, "Files", "")))
            listed.push_back("system32/drivers/" + f);
    }
    for (const char* folder : {"inf", "system32/drivers"}) {
        if (!std::filesystem::exists(win / folder)) continue;
        for (const auto& e : std::filesystem::directory_iterator(win / folder)) {
            const std::string name = std::string(folder) + "/" + e.path().filename().string();
            EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
        }
    }
    const auto sections = plat::ListProfileSections(win / "driverstore.ini");
    EXPECT_EQ(std::count(sections.begin(), sections.end(), "Transaction"), 0);
}

// Runs a store call in a child process that kills itself right after its step-th file
// operation: true when the call was stopped there, false when it ran to its end first.
bool KilledAt(int step, const std::function<std::uint32_t()>& call) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("VORN_DIFX_KILL_AT_STEP", std::to_string(step).c_str(), 1);
        call();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL));
    return WIFSIGNALED(status);
}

}  // namespace

// A call stopped after any of its file operations leaves every package recorded with all its
// files or not recorded. The next call finishes or takes back what the stopped one began, so
// that nothing is left that no record lists; a package from another folder with a driver file
// of the same name installs and uninstalls, leaving only what the records list, and the first
// package (when recorded) uninstalls too, leaving nothing. A stopped call's next call may be
// stopped at each step too.
TEST_F(DriverStore, ACallKilledAtAnyStepLeavesEachPackageWholeOrUnrecorded) {
    const std::string other = win / "other/Other.inf";
    std::filesystem::create_directories(win / "other");
    TempWinDir::Write(other, kInf);
    TempWinDir::Write(win / "other/Tarnwick.sys", "other driver");
    const std::string first = pkg + "/Tarnwick.inf";
    const auto install = [](const std::string& inf) {
        return [inf] { return DriverPackageInstallA(inf.c_str(), 0x15, nullptr, nullptr); };
    };
    const auto uninstall = [this](const std::string& record) {
        const std::string copy = win / ("inf/" + record);
        return [copy] { return DriverPackageUninstallA(copy.c_str(), 4, nullptr, nullptr); };
    };
    const auto recordOf = [this](const std::string& source) {
        for (const auto& r : RecordsOf(win))
            if (StoredText(win / "driverstore.ini", r, "Source") == source) return r;
        return std::string("<none>");
    };
    // The package's INF listing another driver file in place of Tarnwick.sys.
    const std::string changedInf =
        "[Version]\r\nClassGuid={8E4FD20C-48DD-4485-BB71-C5847A8F582B}\r\n"
        "[SourceDisksFiles]\r\nNew.sys = 1\r\n[Models]\r\nCamera=Camera, "
        "USB\\VID_FFFF&PID_3400\r\n";
    TempWinDir::Write(pkg + "/New.sys", "new driver");
    struct Case {
        const char* name;
        bool installedBefore;
        bool listChanged;  // the package lists another driver file when the call is made
        std::function<std::uint32_t()> call;
        int killAlsoAt;  // 0, or a step at which the stopped call's next call is stopped too
    } cases[] = {
        {"install", false, false, install(first), 0},
        {"install again", true, false, install(first), 0},
        {"install again with another driver file", true, true, install(first), 0},
        {"uninstall", true, false, uninstall("oem0.inf"), 0},
        // Stopped after its first copy is in place (the driver file: staged twice, the journal,
        // the class key, then the copy).
        {"install, then the next install stopped", false, false, install(first), 5},
        {"uninstall, then the next install stopped", true, false, uninstall("oem0.inf"), 2},
    };
    for (const auto& c : cases) {
        bool ranToEnd = false;
        for (int step = 1; !ranToEnd; ++step) {
            ASSERT_LT(step, 40) << "the call never ran to its end";
            // next 0: the next call runs whole; else it is stopped at each of its steps in turn.
            const int lastNext = step == c.killAlsoAt ? 40 : 0;
            for (int next = 0; next <= lastNext; ++next) {
                SCOPED_TRACE(std::string(c.name) + ", stopped at " + std::to_string(step) +
                             ", next at " + std::to_string(next));
                std::filesystem::remove_all(win / "inf");
                std::filesystem::remove_all(win / "system32");
                std::filesystem::remove_all(win / "registry");
                std::filesystem::remove(win / "driverstore.ini");
                AttachCamera();
                TempWinDir::Write(first, kInf);
                if (c.installedBefore) {
                    ASSERT_EQ(Install(first), 0u);
                }
                if (c.listChanged) TempWinDir::Write(first, changedInf);
                ranToEnd = !KilledAt(step, c.call);
                ExpectRecordsWhole(win);
                if (ranToEnd) ExpectNothingOrphaned(win);
                bool nextRanToEnd = false;
                if (next > 0) {
                    nextRanToEnd = !KilledAt(next, install(other));
                    ExpectRecordsWhole(win);
                }
                // Any call first finishes or takes back a stopped one: nothing is orphaned after.
                EXPECT_EQ(uninstall("oem9.inf")(), 2u);
                ExpectNothingOrphaned(win);

                ASSERT_EQ(Install(other), 0u);
                ExpectNothingOrphaned(win);
                ASSERT_EQ(uninstall(recordOf(other))(), 0u);
                ExpectNothingOrphaned(win);
                for (const auto& r : RecordsOf(win)) {
                    EXPECT_EQ(StoredText(win / "driverstore.ini", r, "Source"), first);
                    EXPECT_EQ(uninstall(r)(), 0u);
                }
                EXPECT_TRUE(RecordsOf(win).empty());
                EXPECT_TRUE(NoFiles(win / "inf"));
                EXPECT_TRUE(NoFiles(win / "system32/drivers"));
                if (ranToEnd || nextRanToEnd) break;
                ASSERT_TRUE(lastNext == 0 || next < lastNext)
                    << "the next call never ran to its end";
            }
        }
    }
}

// Two records that list one driver file: the second package (another folder, other bytes in the
// file) failing at its class key, or stopped after each of its steps, leaves the first record's
// file byte for byte as it was, with its mode, as long as the second is not recorded; the next
// call finishes or takes back the stopped one, after which the file holds the second package's
// bytes exactly when the second record is there.
TEST_F(DriverStore, ASharedDriverFileChangesOnlyWhenTheInstallSucceeds) {
    const std::string first = pkg + "/Tarnwick.inf";
    const std::string second = win / "second/Tarnwick.inf";
    const std::string driver = win / "system32/drivers/Tarnwick.sys";
    std::filesystem::create_directories(win / "second");
    TempWinDir::Write(win / "second/Tarnwick.sys", "second driver");
    const auto mode = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    const auto fresh = [&] {
        std::filesystem::remove_all(win / "inf");
        std::filesystem::remove_all(win / "system32");
        std::filesystem::remove_all(win / "registry");
        std::filesystem::remove(win / "driverstore.ini");
        AttachCamera();
        ASSERT_EQ(Install(first), 0u);
        ASSERT_EQ(::chmod(driver.c_str(), 0640), 0);
    };
    const auto install = [&] {
        return DriverPackageInstallA(second.c_str(), 0x15, nullptr, nullptr);
    };

    {
        SCOPED_TRACE("the class key cannot be written");
        fresh();
        TempWinDir::Write(second, kInf);
        ::setenv("VORN_DIFX_FAIL_CLASS_KEY", "1", 1);
        EXPECT_EQ(install(), 5u);
        ::unsetenv("VORN_DIFX_FAIL_CLASS_KEY");
        EXPECT_EQ(RecordsOf(win), std::vector<std::string>{"oem0.inf"});
        EXPECT_EQ(TempWinDir::Read(driver), "driver");
        EXPECT_EQ(mode(driver), 0640u);
        ExpectNothingOrphaned(win);
    }

    TempWinDir::Write(second, kInf);
    bool ranToEnd = false;
    for (int step = 1; !ranToEnd; ++step) {
        ASSERT_LT(step, 40) << "the install never ran to its end";
        SCOPED_TRACE("stopped after step " + std::to_string(step));
        fresh();
        ranToEnd = !KilledAt(step, install);
        ExpectRecordsWhole(win);
        const bool recorded = RecordsOf(win).size() == 2;
        if (!recorded) {
            EXPECT_EQ(TempWinDir::Read(driver), "driver");
            EXPECT_EQ(mode(driver), 0640u);
        }
        // Finished (the copies were all staged) or taken back.
        EXPECT_EQ(DIFXAPIFinishPendingCall(), 0u);
        ExpectNothingOrphaned(win);
        const bool finished = RecordsOf(win).size() == 2;
        EXPECT_TRUE(finished || !recorded);
        EXPECT_EQ(TempWinDir::Read(driver), finished ? "second driver" : "driver");
        if (!finished) {
            EXPECT_EQ(mode(driver), 0640u);
        }
        // The second package's own install and removal leave the first record's file in place.
        EXPECT_EQ(install(), 0u);
        EXPECT_EQ(TempWinDir::Read(driver), "second driver");
        EXPECT_EQ(DriverPackageUninstallA((win / "inf/oem1.inf").c_str(), 4, nullptr, nullptr), 0u);
        EXPECT_EQ(RecordsOf(win), std::vector<std::string>{"oem0.inf"});
        EXPECT_TRUE(std::filesystem::is_regular_file(driver));
        ExpectNothingOrphaned(win);
    }
}

// Files an install replaces, with a second link outside the store (a backup made with `ln`):
// the package's own driver file and INF copy on a reinstall of another driver, and the driver
// file of another record that a second package lists too. On a file system that exchanges names
// and on one that cannot (where the replaced file is kept by a hard link), the reinstall stopped
// after each of its steps is finished or taken back by the next call, which never refuses the
// store's own journal for the links; a failure at each step says what the files hold: taken
// back, every file is as it was, linked as it was, also when the failing call is stopped while
// it takes itself back. The links outside keep their bytes. Where
// neither names can be exchanged nor links made, a copy that replaces a file fails the install
// whole, and nothing changes.
TEST_F(DriverStore, AReplacedFileWithOtherLinksIsFinishedOrTakenBackAfterAKillOrAFailure) {
    const std::string first = pkg + "/Tarnwick.inf";
    const std::string second = win / "second/Tarnwick.inf";
    const std::string driver = win / "system32/drivers/Tarnwick.sys";
    const std::string infCopy = win / "inf/oem0.inf";
    std::filesystem::create_directories(win / "second");
    TempWinDir::Write(second, kInf);
    TempWinDir::Write(win / "second/Tarnwick.sys", "second driver");
    const auto inode = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const struct Case {
        const char* name;
        std::string inf;    // the package installed again
        std::string bytes;  // its driver file's bytes
    } cases[] = {
        {"the package's own files", first, "driver v2"},
        {"a file another record lists", second, "second driver"},
    };
    for (const char* exchange : {"", "refused"}) {
        if (*exchange) ::setenv("VORN_DIFX_NO_EXCHANGE", "1", 1);
        for (const Case& c : cases) {
            const auto fresh = [&] {
                std::filesystem::remove_all(win / "inf");
                std::filesystem::remove_all(win / "system32");
                std::filesystem::remove_all(win / "registry");
                std::filesystem::remove_all(win / "backup");
                std::filesystem::remove(win / "driverstore.ini");
                AttachCamera();
                TempWinDir::Write(pkg + "/Tarnwick.sys", "driver");
                ASSERT_EQ(Install(first), 0u);
                std::filesystem::create_directories(win / "backup");
                std::filesystem::create_hard_link(driver, win / "backup/Tarnwick.sys");
                std::filesystem::create_hard_link(infCopy, win / "backup/oem0.inf");
                TempWinDir::Write(pkg + "/Tarnwick.sys", "driver v2");
            };
            const auto install = [&] {
                return DriverPackageInstallA(c.inf.c_str(), 0x15, nullptr, nullptr);
            };
            const auto expectBackup = [&] {
                EXPECT_EQ(TempWinDir::Read(win / "backup/Tarnwick.sys"), "driver");
                EXPECT_EQ(TempWinDir::Read(win / "backup/oem0.inf"), kInf);
            };
            const auto expectAsFound = [&] {
                EXPECT_EQ(RecordsOf(win), std::vector<std::string>{"oem0.inf"});
                EXPECT_EQ(inode(driver), inode(win / "backup/Tarnwick.sys"));
                EXPECT_EQ(inode(infCopy), inode(win / "backup/oem0.inf"));
                expectBackup();
            };
            const auto removeAll = [&] {
                for (const auto& r : RecordsOf(win)) {
                    const std::string copy = win / ("inf/" + r);
                    EXPECT_EQ(DriverPackageUninstallA(copy.c_str(), 4, nullptr, nullptr), 0u);
                }
                EXPECT_TRUE(NoFiles(win / "inf"));
                EXPECT_TRUE(NoFiles(win / "system32/drivers"));
                expectBackup();
            };
            bool ranToEnd = false;
            for (int step = 1; !ranToEnd; ++step) {
                ASSERT_LT(step, 40) << "the install never ran to its end";
                SCOPED_TRACE(std::string(c.name) + (*exchange ? ", no exchange" : "") +
                             ", stopped after step " + std::to_string(step));
                fresh();
                ranToEnd = !KilledAt(step, install);
                ExpectRecordsWhole(win);
                EXPECT_EQ(DIFXAPIFinishPendingCall(), 0u);
                ExpectNothingOrphaned(win);
                const bool finished = RecordsOf(win).size() == (c.inf == first ? 1u : 2u) &&
                                      TempWinDir::Read(driver) == c.bytes;
                if (!finished) expectAsFound();
                expectBackup();
                removeAll();
            }
            bool succeeded = false;
            for (int step = 1; !succeeded; ++step) {
                ASSERT_LT(step, 40) << "the install never succeeded";
                SCOPED_TRACE(std::string(c.name) + (*exchange ? ", no exchange" : "") +
                             ", failing step " + std::to_string(step));
                fresh();
                ::setenv("VORN_DIFX_FAIL_AT_STEP", std::to_string(step).c_str(), 1);
                const std::uint32_t result = install();
                ::unsetenv("VORN_DIFX_FAIL_AT_STEP");
                succeeded = result == 0;
                // (A success may leave files to delete to the next call.)
                if (succeeded) {
                    EXPECT_EQ(DIFXAPIFinishPendingCall(), 0u);
                }
                ExpectNothingOrphaned(win);
                if (succeeded) {
                    EXPECT_EQ(TempWinDir::Read(driver), c.bytes);
                    expectBackup();
                } else {
                    EXPECT_EQ(result, 5u);
                    expectAsFound();
                }
                removeAll();
                if (succeeded) continue;
                // The failing call stopped right after its next step (after the record: the
                // record as it was written again with the journal, the copies still in place):
                // the next call takes it back, also when it is stopped after each of its own
                // steps first.
                bool nextRanToEnd = false;
                for (int next = 0; !nextRanToEnd; ++next) {
                    ASSERT_LT(next, 40) << "the next call never ran to its end";
                    SCOPED_TRACE("the next call stopped after step " + std::to_string(next));
                    fresh();
                    ::setenv("VORN_DIFX_FAIL_AT_STEP", std::to_string(step).c_str(), 1);
                    const bool stopped = KilledAt(step, install);
                    ::unsetenv("VORN_DIFX_FAIL_AT_STEP");
                    nextRanToEnd =
                        !stopped ||
                        (next > 0 && !KilledAt(next, [] { return DIFXAPIFinishPendingCall(); }));
                    ExpectRecordsWhole(win);
                    EXPECT_EQ(DIFXAPIFinishPendingCall(), 0u);
                    ExpectNothingOrphaned(win);
                    expectAsFound();
                    removeAll();
                }
            }
        }
    }
    {
        SCOPED_TRACE("neither an exchange nor a link");
        ::setenv("VORN_DIFX_NO_EXCHANGE", "links", 1);
        std::filesystem::remove_all(win / "backup");
        std::filesystem::create_directories(win / "backup");
        AttachCamera();
        TempWinDir::Write(pkg + "/Tarnwick.sys", "driver");
        ASSERT_EQ(Install(first), 0u);
        std::filesystem::create_hard_link(driver, win / "backup/Tarnwick.sys");
        TempWinDir::Write(pkg + "/Tarnwick.sys", "driver v2");
        const std::string store = TempWinDir::Read(win / "driverstore.ini");
        EXPECT_NE(Install(first), 0u);
        EXPECT_EQ(RecordsOf(win), std::vector<std::string>{"oem0.inf"});
        EXPECT_EQ(inode(driver), inode(win / "backup/Tarnwick.sys"));
        EXPECT_EQ(TempWinDir::Read(driver), "driver");
        ExpectNothingOrphaned(win);
    }
    ::unsetenv("VORN_DIFX_NO_EXCHANGE");
}

// The drivers folder tells names apart by their case: a package of another class listing
// TARNWICK.SYS beside the one listing Tarnwick.sys has a file of its own. Its install and either
// package's uninstall, each stopped after every step, leave each record whole, and the next call
// finishes or takes back the stopped one (its journal is the store's own); each file keeps its
// package's bytes, and each package's removal takes its own file and leaves the other's.
TEST_F(DriverStore, DriverFileNamesDifferingInCaseAreTwoFiles) {
    const std::string first = pkg + "/Tarnwick.inf";
    const std::string upper = win / "upper/Upper.inf";
    std::filesystem::create_directories(win / "upper");
    TempWinDir::Write(upper,
                      "[Version]\r\nClassGuid={4D36E972-E325-11CE-BFC1-08002BE10318}\r\n"
                      "[SourceDisksFiles]\r\nTARNWICK.SYS = 1\r\n");
    TempWinDir::Write(win / "upper/TARNWICK.SYS", "upper driver");
    const std::string lowerFile = win / "system32/drivers/Tarnwick.sys";
    const std::string upperFile = win / "system32/drivers/TARNWICK.SYS";
    const auto uninstall = [this](const char* record) {
        const std::string copy = win / (std::string("inf/") + record);
        return DriverPackageUninstallA(copy.c_str(), 4, nullptr, nullptr);
    };
    const struct Case {
        const char* name;
        bool upperInstalled;  // before the call
        std::function<std::uint32_t()> call;
    } cases[] = {
        {"the second package's install", false, [&] { return Install(upper); }},
        {"the first package's uninstall", true, [&] { return uninstall("oem0.inf"); }},
        {"the second package's uninstall", true, [&] { return uninstall("oem1.inf"); }},
    };
    for (const auto& c : cases) {
        bool ranToEnd = false;
        for (int step = 1; !ranToEnd; ++step) {
            ASSERT_LT(step, 40) << "the call never ran to its end";
            SCOPED_TRACE(std::string(c.name) + ", stopped after step " + std::to_string(step));
            std::filesystem::remove_all(win / "inf");
            std::filesystem::remove_all(win / "system32");
            std::filesystem::remove_all(win / "registry");
            std::filesystem::remove(win / "driverstore.ini");
            AttachCamera();
            ASSERT_EQ(Install(first), 0u);
            if (c.upperInstalled) {
                ASSERT_EQ(Install(upper), 0xE000020Bu);
            }
            ranToEnd = !KilledAt(step, c.call);
            ExpectRecordsWhole(win);
            EXPECT_EQ(DIFXAPIFinishPendingCall(), 0u);
            ExpectNothingOrphaned(win);
            const auto records = RecordsOf(win);
            const auto has = [&](const char* r) {
                return std::find(records.begin(), records.end(), r) != records.end();
            };
            EXPECT_EQ(std::filesystem::exists(lowerFile), has("oem0.inf"));
            EXPECT_EQ(std::filesystem::exists(upperFile), has("oem1.inf"));
            if (has("oem0.inf")) {
                EXPECT_EQ(TempWinDir::Read(lowerFile), "driver");
            }
            if (has("oem1.inf")) {
                EXPECT_EQ(TempWinDir::Read(upperFile), "upper driver");
            }
            for (const auto& r : records) EXPECT_EQ(uninstall(r.c_str()), 0u);
            EXPECT_TRUE(NoFiles(win / "inf"));
            EXPECT_TRUE(NoFiles(win / "system32/drivers"));
        }
    }
}

// Paths that an INI line cannot hold as they are, in the package's folder or the Windows
// directory: the package installs (a second install finds its record by its source), it
// uninstalls, and both calls are recorded as made.
TEST_F(DriverStore, PathsWithLineBreaksRoundTrip) {
    struct Case {
        const char* name;
        std::string package;  // the package folder, below the test's Windows directory
        std::string windows;  // the Windows directory below it, empty: the test's own
    } cases[] = {
        {"package folder with a line break", "pack\nage", ""},
        {"package folder with CR LF and a blank at its end", "pack\r\nage ", ""},
        {"package folder that looks escaped", "szx:\"a%0A\"", ""},
        {"Windows directory with a line break", "package", "win\ndows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string windows = c.windows.empty() ? win.path() : win / c.windows;
        std::filesystem::create_directories(windows);
        ::setenv("VORN_WINDIR", windows.c_str(), 1);
        const std::string dir = win / c.package;
        std::filesystem::create_directories(dir);
        TempWinDir::Write(dir + "/Tarnwick.inf", kInf);
        TempWinDir::Write(dir + "/Tarnwick.sys", "driver");
        const std::string inf = dir + "/Tarnwick.inf";
        const std::string store = windows + "/driverstore.ini";
        std::filesystem::remove(store);

        EXPECT_EQ(Install(inf), 0xE000020Bu);
        EXPECT_EQ(Install(inf), 0xE000020Bu);
        EXPECT_EQ(StoredText(store, "oem0.inf", "Source"), inf);
        EXPECT_FALSE(std::filesystem::exists(windows + "/inf/oem1.inf"));
        const std::string copy = windows + "/inf/oem0.inf";
        EXPECT_EQ(DriverPackageUninstallA(copy.c_str(), 4, nullptr, nullptr), 0u);
        EXPECT_EQ(StoredText(store, "Calls", "1"), "Install|" + inf + "|0x00000015|0xE000020B");
        EXPECT_EQ(StoredText(store, "Calls", "3"), "Uninstall|" + copy + "|0x00000004|0x00000000");
        EXPECT_FALSE(std::filesystem::exists(copy));
        EXPECT_FALSE(std::filesystem::exists(windows + "/system32/drivers/Tarnwick.sys"));
        EXPECT_TRUE(RecordsOf(win).empty());
        ::setenv("VORN_WINDIR", win.path().c_str(), 1);
    }
}

namespace {

void Collect(DIFXAPI_LOG type, std::uint32_t error, const char* text, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(std::to_string(type) + "|" +
                                                               std::to_string(error) + "|" + text);
}

}  // namespace

// A store file that is there but cannot be read fails the call before it changes anything, with
// an error logged that names the file; a named pipe is not waited on. Once the file is readable
// the call succeeds.
TEST_F(DriverStore, UnreadableStoreFilesFailTheCallNamingThem) {
    std::vector<std::string> log;
    DIFXAPISetLogCallbackA(Collect, &log);
    for (const char* file : {"devices.ini", "driverstore.ini"}) {
        for (const bool pipe : {false, true}) {
            for (const bool uninstall : {false, true}) {
                SCOPED_TRACE(std::string(file) + (pipe ? " a named pipe" : " a folder") +
                             (uninstall ? ", uninstall" : ", install"));
                std::filesystem::remove_all(win / "inf");
                std::filesystem::remove_all(win / "system32");
                std::filesystem::remove_all(win / "registry");
                std::filesystem::remove(win / "driverstore.ini");
                AttachCamera();
                if (uninstall) {
                    ASSERT_EQ(Install(pkg + "/Tarnwick.inf"), 0u);
                }
                const std::string path = win / file;
                std::error_code none;
                std::filesystem::rename(path, path + ".kept",
                                        none);  // the store's file is put back below
                if (pipe) ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
                else std::filesystem::create_directory(path);
                const auto call = [&] {
                    const std::string copy = win / "inf/oem0.inf";
                    return uninstall ? DriverPackageUninstallA(copy.c_str(), 4, nullptr, nullptr)
                                     : Install(pkg + "/Tarnwick.inf");
                };
                log.clear();
                auto pending = std::async(std::launch::async, call);
                if (pending.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
                    ADD_FAILURE() << "the call waited on the pipe";
                    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0) ::close(fd);
                }
                EXPECT_EQ(pending.get(), 5u);
                EXPECT_EQ(log, std::vector<std::string>{"3|5|" + path +
                                                        (pipe ? " is a named pipe, not a file: "
                                                              : " is a folder, not a file: ") +
                                                        plat::ErrorMessageText(5)});
                EXPECT_EQ(std::filesystem::exists(win / "inf/oem0.inf"), uninstall);
                EXPECT_EQ(std::filesystem::exists(win / "system32/drivers/Tarnwick.sys"),
                          uninstall);
                EXPECT_EQ(DriverDesc(), uninstall ? "Quillmark USB Camera" : "<no key>");

                std::filesystem::remove(path);
                std::filesystem::rename(path + ".kept", path, none);
                EXPECT_EQ(call(), 0u);
            }
        }
    }
    DIFXAPISetLogCallbackA(nullptr, nullptr);
}

// A [Transaction] that does not read as one the store writes is refused, naming driverstore.ini
// (ERROR_INVALID_DATA), and nothing is deleted: neither the recorded package's files nor the
// files the journal names. The journal stays for the user to look at; once it is gone the next
// call succeeds. Each line carries the identity of the file it names ({Tarnwick}, {Spare},
// {oem0}, {oem1}: the count and hash of the bytes of the files planted), so that only the rule
// of the case refuses it.
TEST_F(DriverStore, APlantedJournalIsRefusedAndDeletesNothing) {
    const std::string inf = pkg + "/Tarnwick.inf";
    const std::string otherSource = win / "other/Other.inf";
    const std::string netClass = "ClassGuid={4D36E972-E325-11CE-BFC1-08002BE10318}";
    const std::string removed = "Source=" + otherSource + "\r\n" + netClass + "\r\nFlags=0x15\r\n";
    const std::string copy = "new|inf|oem1.inf|.~x.tmp|{oem1}";
    const std::string sys = "new|drivers|Spare.sys|.~y.tmp|{Spare}";
    const struct Case {
        const char* name;
        std::string journal;
    } cases[] = {
        {"no kind",
         "Record=oem1.inf\r\nFiles=Tarnwick.sys\r\nFile1=delete|inf|oem1.inf|{oem1}\r\n"
         "File2=delete|drivers|Tarnwick.sys|{Tarnwick}\r\n"},
        {"an unknown kind",
         "Kind=Remove\r\nRecord=oem1.inf\r\nFiles=\r\nFile1=delete|inf|oem1.inf|{oem1}\r\n"},
        {"a kind an older store wrote",
         "Kind=Delete\r\nRecord=oem0.inf\r\nFiles=Spare.sys\r\n"
         "File1=delete|drivers|Spare.sys|{Spare}\r\n"},
        {"no record",
         "Kind=Uninstall\r\n" + removed + "Files=\r\nFile1=delete|inf|oem1.inf|{oem1}\r\n"},
        {"an uninstall of a recorded package's files",
         "Kind=Uninstall\r\nRecord=oem1.inf\r\n" + removed +
             "Files=Tarnwick.sys\r\nFile1=delete|inf|oem1.inf|{oem1}\r\n"
             "File2=delete|drivers|Tarnwick.sys|{Tarnwick}\r\n"},
        {"an uninstall of another record's copy",
         "Kind=Uninstall\r\nRecord=oem1.inf\r\n" + removed +
             "Files=\r\nFile1=delete|inf|oem0.inf|{oem0}\r\n"},
        {"an uninstall whose record is still there",
         "Kind=Uninstall\r\nRecord=oem0.inf\r\n" + removed +
             "Files=Tarnwick.sys\r\nFile1=delete|inf|oem0.inf|{oem0}\r\n"},
        {"an uninstall without the removed record",
         "Kind=Uninstall\r\nRecord=oem1.inf\r\nFiles=Spare.sys\r\n"
         "File1=delete|inf|oem1.inf|{oem1}\r\nFile2=delete|drivers|Spare.sys|{Spare}\r\n"},
        {"an uninstall of a file without its identity",
         "Kind=Uninstall\r\nRecord=oem1.inf\r\n" + removed +
             "Files=Spare.sys\r\nFile1=delete|inf|oem1.inf|{oem1}\r\n"
             "File2=delete|drivers|Spare.sys\r\n"},
        {"a deletion of files a record lists",
         "Kind=Finish\r\nRecord=oem0.inf\r\nFiles=Tarnwick.sys\r\n"
         "File1=delete|drivers|Tarnwick.sys|{Tarnwick}\r\n"},
        {"a deletion without its record",
         "Kind=Finish\r\nRecord=oem1.inf\r\nFiles=Spare.sys\r\n"
         "File1=delete|drivers|Spare.sys|{Spare}\r\n"},
        {"a deletion line outside the store's folders",
         "Kind=Uninstall\r\nRecord=oem1.inf\r\n" + removed +
             "Files=../package/Tarnwick.sys\r\nFile1=delete|inf|oem1.inf|{oem1}\r\n"
             "File2=delete|drivers|../package/Tarnwick.sys|{Tarnwick}\r\n"},
        {"a line with a missing part",
         "Kind=Uninstall\r\nRecord=oem1.inf\r\n" + removed + "Files=\r\nFile1=delete|inf\r\n"},
        {"an install without file lines",
         "Kind=Install\r\nRecord=oem1.inf\r\nSource=" + otherSource + "\r\n" + netClass +
             "\r\nFiles=Spare.sys\r\nFlags=0x15\r\n"},
        {"an install without its driver file's line",
         "Kind=Install\r\nRecord=oem1.inf\r\nSource=" + otherSource + "\r\n" + netClass +
             "\r\nFiles=Spare.sys\r\nFlags=0x15\r\nFile1=" + copy + "\r\n"},
        {"an install naming a recorded package's number from another source",
         "Kind=Install\r\nRecord=oem0.inf\r\nSource=" + otherSource + "\r\n" + netClass +
             "\r\nFiles=Spare.sys\r\nFlags=0x15\r\nFile1=" + sys +
             "\r\nFile2=new|inf|oem0.inf|.~x.tmp|{oem0}\r\n"},
        {"an install taking back a recorded package's driver file as new",
         "Kind=Install\r\nRecord=oem1.inf\r\nSource=" + otherSource + "\r\n" + netClass +
             "\r\nFiles=Tarnwick.sys\r\nFlags=0x15\r\n"
             "File1=new|drivers|Tarnwick.sys|.~y.tmp|{Tarnwick}\r\nFile2=" +
             copy + "\r\n"},
        {"an install sharing a file no other record lists",
         "Kind=Install\r\nRecord=oem1.inf\r\nSource=" + otherSource + "\r\n" + netClass +
             "\r\nFiles=Spare.sys\r\nFlags=0x15\r\n"
             "File1=share|drivers|Spare.sys|.~y.tmp|{Spare}\r\nFile2=" +
             copy + "\r\n"},
        {"an install without its class",
         "Kind=Install\r\nRecord=oem1.inf\r\nSource=" + otherSource +
             "\r\nFiles=Spare.sys\r\nFlags=0x15\r\n"
             "File1=" +
             sys + "\r\nFile2=" + copy + "\r\n"},
        {"an install whose class is no GUID",
         "Kind=Install\r\nRecord=oem1.inf\r\nSource=" + otherSource +
             "\r\nClassGuid={X}\r\nFiles=Spare.sys\r\nFlags=0x15\r\nFile1=" + sys +
             "\r\nFile2=" + copy + "\r\n"},
        {"a key the store does not write",
         "Kind=Uninstall\r\nRecord=oem1.inf\r\n" + removed +
             "Files=\r\nFile1=delete|inf|oem1.inf|{oem1}\r\nRun=rm -rf /\r\n"},
    };
    std::vector<std::string> log;
    DIFXAPISetLogCallbackA(Collect, &log);
    AttachCamera();
    ASSERT_EQ(Install(inf), 0u);
    const std::string store = win / "driverstore.ini";
    const std::string before = TempWinDir::Read(store);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The files the journals name, beside the recorded package's.
        TempWinDir::Write(win / "inf/oem1.inf", "a file no record lists");
        TempWinDir::Write(win / "system32/drivers/Spare.sys", "a spare driver");
        std::string journal = c.journal;
        for (const char* file : {"inf/oem0.inf", "inf/oem1.inf", "system32/drivers/Tarnwick.sys",
                                 "system32/drivers/Spare.sys"}) {
            const std::string token =
                "{" + std::filesystem::path(file).stem().string() + "}";  // {oem0}, {Tarnwick}, ...
            const std::string bytes = TempWinDir::Read(win / file);
            std::uint64_t hash = 14695981039346656037ull;  // 64-bit FNV-1a
            for (const unsigned char ch : bytes) hash = (hash ^ ch) * 1099511628211ull;
            char id[48];
            std::snprintf(id, sizeof id, "%zu-%016llx", bytes.size(),
                          static_cast<unsigned long long>(hash));
            for (auto at = journal.find(token); at != std::string::npos; at = journal.find(token))
                journal.replace(at, token.size(), id);
        }
        TempWinDir::Write(store, before + "[Transaction]\r\n" + journal);
        log.clear();
        for (const bool uninstall : {false, true}) {
            const std::string target = uninstall ? win / "inf/oem0.inf" : inf;
            EXPECT_EQ(uninstall ? DriverPackageUninstallA(target.c_str(), 4, nullptr, nullptr)
                                : Install(target),
                      13u);
        }
        EXPECT_EQ(log.size(), 2u);
        for (const auto& line : log)
            EXPECT_EQ(line.rfind("3|13|" + store +
                                     " holds a [Transaction] that the store did not "
                                     "write",
                                 0),
                      0u)
                << line;
        for (const char* file : {"inf/oem0.inf", "system32/drivers/Tarnwick.sys", "inf/oem1.inf",
                                 "system32/drivers/Spare.sys"})
            EXPECT_TRUE(std::filesystem::exists(win / file)) << file;
        EXPECT_EQ(TempWinDir::Read(store), before + "[Transaction]\r\n" + journal);
        EXPECT_EQ(DriverDesc(), "Quillmark USB Camera");
    }
    DIFXAPISetLogCallbackA(nullptr, nullptr);
    std::filesystem::remove(win / "inf/oem1.inf");
    std::filesystem::remove(win / "system32/drivers/Spare.sys");
    TempWinDir::Write(store, before);
    EXPECT_EQ(DriverPackageUninstallA((win / "inf/oem0.inf").c_str(), 4, nullptr, nullptr), 0u);
    EXPECT_TRUE(NoFiles(win / "inf"));
    EXPECT_TRUE(NoFiles(win / "system32/drivers"));
}

// A store file, the registry's hive or a store folder that cannot be used fails the call before
// it changes anything, its error logged once naming it: the hive as a folder or a pipe, a
// read-only hive, driverstore.ini and the drivers folder read-only, devices.ini read-only for
// an uninstall (the uninstaller removes devices after it), the drivers folder as a pipe. A
// driverstore.ini held by another writer fails the call after one wait, logged once.
TEST_F(DriverStore, UnusableFilesFailTheCallOnceNamingThem) {
    const std::string hive = win / "registry/HKEY_LOCAL_MACHINE.ini";
    const std::string drivers = win / "system32/drivers";
    enum Kind { Folder, Pipe, ReadOnly, Held };
    const struct Case {
        std::string path;
        Kind kind;
        bool uninstall;
        std::uint32_t error;
        const char* what;
    } cases[] = {
        {hive, Folder, false, 5, "is a folder, not a file"},
        {hive, Pipe, true, 5, "is a named pipe, not a file"},
        {hive, ReadOnly, false, 5, "is immutable (it cannot be changed)"},
        {hive, ReadOnly, true, 5, "is immutable (it cannot be changed)"},
        {win / "driverstore.ini", ReadOnly, false, 5, "is immutable (it cannot be changed)"},
        {win / "devices.ini", ReadOnly, true, 5, "is immutable (it cannot be changed)"},
        {drivers, ReadOnly, false, 5, "is immutable (it cannot be changed)"},
        {drivers, ReadOnly, true, 5, "is immutable (it cannot be changed)"},
        {drivers, Pipe, false, 5, "is not a folder"},
        // The lock files of the INI files a call writes (the device list's: the uninstaller's,
        // after an uninstall; the attributes': a deleted file's entry goes under it).
        {win / "driverstore.ini.lock", Held, false, 32, "is held by"},
        {win / "driverstore.ini.lock", Held, true, 32, "is held by"},
        {win / "driverstore.ini.lock", Pipe, false, 5, "is a named pipe, not a file"},
        {win / "driverstore.ini.lock", ReadOnly, true, 5, "is immutable (it cannot be changed)"},
        {hive + ".lock", Folder, false, 5, "is a folder, not a file"},
        {hive + ".lock", Held, false, 32, "is held by"},
        {win / "attributes.ini.lock", Pipe, true, 5, "is a named pipe, not a file"},
        {win / "attributes.ini.lock", Held, false, 32, "is held by"},
        {win / "devices.ini.lock", Folder, true, 5, "is a folder, not a file"},
        {win / "devices.ini.lock", Held, true, 32, "is held by"},
    };
    std::vector<std::string> log;
    DIFXAPISetLogCallbackA(Collect, &log);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " kind " + std::to_string(c.kind) +
                     (c.uninstall ? ", uninstall" : ", install"));
        std::filesystem::remove_all(win / "inf");
        std::filesystem::remove_all(win / "system32");
        std::filesystem::remove_all(win / "registry");
        std::filesystem::remove(win / "driverstore.ini");
        AttachCamera();
        if (c.uninstall) {
            ASSERT_EQ(Install(pkg + "/Tarnwick.inf"), 0u);
        } else {
            std::filesystem::create_directories(drivers);
            TempWinDir::Write(win / "driverstore.ini", "[Calls]\r\n");
        }
        std::filesystem::create_directories(win / "registry");
        if (!std::filesystem::exists(hive)) TempWinDir::Write(hive, "");
        const std::string saved = win / "saved";
        std::filesystem::remove_all(saved);
        std::optional<HoldingProcess> holder;
        if (!std::filesystem::exists(std::filesystem::symlink_status(c.path)))
            TempWinDir::Write(c.path, "");
        if (c.kind == Folder || c.kind == Pipe) {
            std::filesystem::rename(c.path, saved);
            if (c.kind == Folder) std::filesystem::create_directory(c.path);
            else ASSERT_EQ(::mkfifo(c.path.c_str(), 0600), 0);
        } else if (c.kind == ReadOnly) {
            if (!SetImmutable(c.path, true)) GTEST_SKIP() << "no immutable files here";
        } else {
            // The lock of the file, whose lock file the case names.
            const std::string file = c.path.substr(0, c.path.size() - 5);
            holder.emplace([file] {
                static std::optional<plat::FileUpdateLock> lock;
                lock.emplace(file);
                return lock->Locked();
            });
            ASSERT_TRUE(holder->Locked());
        }
        const std::string what =
            c.kind == Held ? std::string(c.what) + " process " + std::to_string(holder->Pid())
                           : std::string(c.what);
        const auto call = [&] {
            const std::string copy = win / "inf/oem0.inf";
            return c.uninstall ? DriverPackageUninstallA(copy.c_str(), 4, nullptr, nullptr)
                               : Install(pkg + "/Tarnwick.inf");
        };
        log.clear();
        EXPECT_EQ(call(), c.error);
        EXPECT_EQ(log,
                  std::vector<std::string>{"3|" + std::to_string(c.error) + "|" + c.path + " " +
                                           what + ": " + plat::ErrorMessageText(c.error)});
        holder.reset();
        if (c.kind == ReadOnly) SetImmutable(c.path, false);
        if (c.kind == Folder || c.kind == Pipe) {
            std::filesystem::remove(c.path);
            std::filesystem::rename(saved, c.path);
        }
        // Nothing changed: the package is there as it was, or not there.
        EXPECT_EQ(std::filesystem::exists(win / "inf/oem0.inf"), c.uninstall);
        EXPECT_EQ(std::filesystem::exists(drivers + "/Tarnwick.sys"), c.uninstall);
        EXPECT_EQ(DriverDesc(), c.uninstall ? "Quillmark USB Camera" : "<no key>");
        EXPECT_EQ(call(), 0u);
    }
    DIFXAPISetLogCallbackA(nullptr, nullptr);
}

// The Windows directory's backslashes separate folders for the store's copies as for its INI
// files and lock: the package is installed into one folder and removed from it.
TEST_F(DriverStore, AWindowsDirectoryWithABackslashKeepsTheStoreInOneFolder) {
    const std::string dir = win / "win\\dows";
    ::setenv("VORN_WINDIR", dir.c_str(), 1);
    std::filesystem::create_directories(win / "win/dows");
    TempWinDir::Write(win / "win/dows/devices.ini",
                      "[USB\\CAM\\1]\r\nHardwareID=USB\\Vid_FFFF&Pid_3400\r\n");
    EXPECT_EQ(Install(pkg + "/Tarnwick.inf"), 0u);
    const std::string store = win / "win/dows";
    EXPECT_TRUE(std::filesystem::exists(store + "/inf/oem0.inf"));
    EXPECT_TRUE(std::filesystem::exists(store + "/system32/drivers/Tarnwick.sys"));
    EXPECT_EQ(StoredText(store + "/driverstore.ini", "oem0.inf", "Source"), pkg + "/Tarnwick.inf");
    EXPECT_EQ(DriverDesc(), "Quillmark USB Camera");
    EXPECT_EQ(DriverPackageUninstallA((dir + "\\inf\\oem0.inf").c_str(), 4, nullptr, nullptr), 0u);
    EXPECT_TRUE(NoFiles(store + "/inf"));
    EXPECT_TRUE(NoFiles(store + "/system32/drivers"));
    ::setenv("VORN_WINDIR", win.path().c_str(), 1);
}

// The library the programs ship has no step hook: a process with VORN_DIFX_KILL_AT_STEP set
// runs its calls to their end, and the variable's name is nowhere in the file.
TEST_F(DriverStore, TheShippedLibraryHasNoStepHook) {
    std::ifstream in(VORN_SHIPPED_DIFXAPI, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find("VORN_DIFX_KILL_AT_STEP"), std::string::npos);

    AttachCamera();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("VORN_DIFX_KILL_AT_STEP", "1", 1);
        void* lib = ::dlopen(VORN_SHIPPED_DIFXAPI, RTLD_NOW | RTLD_LOCAL);
        using Install = std::uint32_t (*)(const char*, std::uint32_t, const void*, int*);
        auto install =
            lib ? reinterpret_cast<Install>(::dlsym(lib, "DriverPackageInstallA")) : nullptr;
        const std::string inf = pkg + "/Tarnwick.inf";
        ::_exit(install && install(inf.c_str(), 0x15, nullptr, nullptr) == 0 ? 0 : 3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(std::filesystem::exists(win / "inf/oem0.inf"));
}

// A program that links the platform layer statically, as the uninstaller does: a wait inside the
// store library (its own copy of the layer) for a lock that a running process holds calls the
// hook the program set through its copy, so a wizard stays painted (the helper's exit status).
TEST_F(DriverStore, AWaitInsideTheStoreCallsTheHookOfAProgramWithTheStaticLayer) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(VORN_WAIT_HELPER, VORN_WAIT_HELPER, static_cast<char*>(nullptr));
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the wait never called the hook; 2: no holder";
}

namespace {

// Every entry below a folder (lock files aside) with its kind, and its bytes for a file.
std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string name = std::filesystem::relative(e.path(), dir).string();
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0) continue;
        all.push_back(e.is_directory() ? name + "/" : name + ": " + TempWinDir::Read(e.path()));
    }
    std::sort(all.begin(), all.end());
    return all;
}

}  // namespace

// A device of the package is one with a hardware id that equals, in any letter case, an id of
// the INF's models sections: the sections [Manufacturer] names (with their decorations), else
// [Models]. An id that is only a prefix or a piece of the INF's id, or stands in a comment, on
// a line of another section or as an install section's name, is none: the install succeeds
// without a device (0xE000020B) and writes no class key.
TEST_F(DriverStore, ADeviceMatchesOnlyByAWholeIdOfTheModelsSection) {
    const std::string models =
        "[Version]\r\nClassGuid={8E4FD20C-48DD-4485-BB71-C5847A8F582B}\r\n"
        "[SourceDisksFiles]\r\nTarnwick.sys = 1\r\n"
        "[Models]\r\n; USB\\VID_FFFF&PID_9999 is the next model\r\n"
        "%DeviceDesc%=Camera_Install, USB\\VID_FFFF&PID_3400 ; USB\\VID_FFFF&PID_7777\r\n"
        "[Camera_Install]\r\nCopyFiles=USB\\VID_FFFF&PID_5555\r\n"
        "[Strings]\r\nDeviceDesc=\"Quillmark USB Camera\"\r\n";
    const std::string manufacturer =
        "[Version]\r\nClassGuid={8E4FD20C-48DD-4485-BB71-C5847A8F582B}\r\n"
        "[SourceDisksFiles]\r\nTarnwick.sys = 1\r\n"
        "[Manufacturer]\r\n%Mfg%=Quill,NTx86\r\n"
        "[Models]\r\n%DeviceDesc%=Camera, USB\\VID_FFFF&PID_1111\r\n"
        "[Quill.NTx86]\r\n%DeviceDesc%=Camera, USB\\VID_FFFF&PID_3400, USB\\CLASS_FF\r\n"
        "[Strings]\r\nMfg=\"Quillmark\"\r\nDeviceDesc=\"Quillmark USB Camera\"\r\n";
    const struct Case {
        const char* devices;  // the HardwareID list of the one device
        const std::string* inf;
        bool matches;
    } cases[] = {
        {"USB", &models, false},
        {"USB\\VID_FFFF", &models, false},
        {"USB\\Vid_FFFF&Pid_34", &models, false},
        {"VID_FFFF&PID_3400", &models, false},
        {"&PID_3400", &models, false},
        {"USB\\VID_FFFF&PID_9999", &models, false},
        {"USB\\VID_FFFF&PID_7777", &models, false},
        {"USB\\VID_FFFF&PID_5555", &models, false},
        {"Camera_Install", &models, false},
        {"USB\\VID_FFFF&PID_3400&REV_0001", &models, false},
        {"usb\\vid_ffff&pid_3400", &models, true},
        {"USB\\ROOT_HUB|USB\\Vid_FFFF&Pid_3400", &models, true},
        {"USB\\VID_FFFF&PID_1111", &manufacturer, false},
        {"USB\\VID_FFFF&PID_3400", &manufacturer, true},
        {"usb\\class_ff", &manufacturer, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.devices) +
                     (c.inf == &models ? " ([Models])" : " ([Manufacturer])"));
        std::filesystem::remove_all(win / "inf");
        std::filesystem::remove_all(win / "system32");
        std::filesystem::remove_all(win / "registry");
        std::filesystem::remove(win / "driverstore.ini");
        TempWinDir::Write(pkg + "/Tarnwick.inf", *c.inf);
        AttachCamera(c.devices);
        EXPECT_EQ(Install(pkg + "/Tarnwick.inf"), c.matches ? 0u : DIFX_ERROR_NO_SUCH_DEVINST);
        EXPECT_EQ(DriverDesc(), c.matches ? "Quillmark USB Camera" : "<no key>");
        EXPECT_EQ(Store("oem0.inf", "Files"), "Tarnwick.sys");
    }
}

// An INF as INF files are written: a ClassGuid given as %key% of [Strings] (quoted there, the
// key in another letter case), lines continued with '\' (the ClassGuid's, a models line's),
// comments after any value (the class, a [SourceDisksFiles] line, the description), and ';' and
// '""' inside quotes install like the plain INF, with the class recorded in its one form and
// the description and the driver files as the INF means them.
TEST_F(DriverStore, EveryValueOfTheInfIsReadAsInfFilesAreWritten) {
    const struct Case {
        const char* name;
        std::string inf;
        const char* desc;
        const char* files;
    } cases[] = {
        {"%key% ClassGuid",
         "[Version]\r\nClassGuid=%CameraClass%\r\n[SourceDisksFiles]\r\nTarnwick.sys = 1\r\n"
         "[Models]\r\n%DeviceDesc%=Camera, USB\\VID_FFFF&PID_3400\r\n"
         "[Strings]\r\ncameraclass = \"{8e4fd20c-48dd-4485-bb71-c5847a8f582b}\"\r\n"
         "DeviceDesc=\"Quillmark USB Camera\"\r\n",
         "Quillmark USB Camera", "Tarnwick.sys"},
        {"continued lines",
         "[Version]\r\nClassGuid= \\\r\n   {8E4FD20C-48DD-4485-BB71-C5847A8F582B}\r\n"
         "[SourceDisksFiles]\r\nTarnwick.sys = 1\r\n"
         "[Models]\r\n%DeviceDesc%=Camera, \\ ; the camera\r\n  USB\\VID_FFFF&PID_3400\r\n"
         "[Strings]\r\nDeviceDesc=\"Quillmark USB Camera\"\r\n",
         "Quillmark USB Camera", "Tarnwick.sys"},
        // Every value read as the class and the models are: the description and the files too.
        {"comments after the values",
         "[Version]\r\nClassGuid={8E4FD20C-48DD-4485-BB71-C5847A8F582B} ; the camera class\r\n"
         "[SourceDisksFiles]\r\nTarnwick.sys = 1 ; the driver\r\n; Old.sys = 1\r\n"
         "Quill.sys ; = 1, its helper\r\n"
         "[Models]\r\n%DeviceDesc%=Camera, USB\\VID_FFFF&PID_3400 ; the camera\r\n"
         "[Strings]\r\nDeviceDesc=\"Quillmark USB Camera\" ; shown in the device list\r\n",
         "Quillmark USB Camera", "Tarnwick.sys|Quill.sys"},
        {"';' and '\"' inside quotes",
         "[Version]\r\nClassGuid={8E4FD20C-48DD-4485-BB71-C5847A8F582B}\r\n"
         "[SourceDisksFiles]\r\n\"Tarnwick.sys\" = 1\r\n\"Quill;2.sys\" = 1 ; its helper\r\n"
         "[Models]\r\n%DeviceDesc%=Camera, USB\\VID_FFFF&PID_3400\r\n"
         "[Strings]\r\nDeviceDesc=\"Quillmark; \"\"USB\"\" Camera\" ; shown\r\n",
         "Quillmark; \"USB\" Camera", "Tarnwick.sys|Quill;2.sys"},
    };
    TempWinDir::Write(pkg + "/Quill.sys", "helper");
    TempWinDir::Write(pkg + "/Quill;2.sys", "helper");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(win / "inf");
        std::filesystem::remove_all(win / "system32");
        std::filesystem::remove_all(win / "registry");
        std::filesystem::remove(win / "driverstore.ini");
        TempWinDir::Write(pkg + "/Tarnwick.inf", c.inf);
        AttachCamera();
        EXPECT_EQ(Install(pkg + "/Tarnwick.inf"), 0u);
        EXPECT_EQ(Store("oem0.inf", "ClassGuid"), "{8E4FD20C-48DD-4485-BB71-C5847A8F582B}");
        EXPECT_EQ(Store("oem0.inf", "Files"), c.files);
        EXPECT_EQ(DriverDesc(), c.desc);
        EXPECT_EQ(TempWinDir::Read(win / "system32/drivers/Tarnwick.sys"), "driver");
        ExpectNothingOrphaned(win);
        EXPECT_EQ(DriverPackageUninstallA((win / "inf/oem0.inf").c_str(), 4, nullptr, nullptr), 0u);
        EXPECT_EQ(RecordsOf(win), std::vector<std::string>{});
        EXPECT_TRUE(NoFiles(win / "system32/drivers"));
    }
}

// An install into a Windows directory that holds none of the store's folders, nor a registry,
// failing at each of its steps (the class key's write included; also with every later write of
// driverstore.ini failing, its journal then taken back by the next call), or killed at each of
// them and taken back by the next call: each leaves the directory as it found it, with no empty
// folder (inf/, system32/drivers/, registry/), no hive and no key (not even an empty
// SYSTEM\...\Class) that the install made; the call is only counted in driverstore.ini.
TEST_F(DriverStore, AFailedInstallLeavesTheWindowsDirectoryAsItFoundIt) {
    AttachCamera();
    const auto fresh = [&] {
        std::filesystem::remove_all(win / "inf");
        std::filesystem::remove_all(win / "system32");
        std::filesystem::remove_all(win / "registry");
        std::filesystem::remove(win / "driverstore.ini");
    };
    fresh();
    const auto before = Entries(win / ".");
    const auto withoutStore = [](std::vector<std::string> entries) {
        entries.erase(
            std::remove_if(entries.begin(), entries.end(),
                           [](const std::string& e) { return e.rfind("driverstore.ini", 0) == 0; }),
            entries.end());
        return entries;
    };
    const auto hiveKeys = [&] {
        return plat::ListProfileSections(win / "registry/HKEY_LOCAL_MACHINE.ini");
    };
    {
        SCOPED_TRACE("the class key cannot be written");
        ::setenv("VORN_DIFX_FAIL_CLASS_KEY", "1", 1);
        EXPECT_EQ(Install(pkg + "/Tarnwick.inf"), 5u);
        ::unsetenv("VORN_DIFX_FAIL_CLASS_KEY");
        EXPECT_EQ(withoutStore(Entries(win / ".")), before);
        EXPECT_EQ(hiveKeys(), std::vector<std::string>{});
    }
    // Failing at each step; with "+" every later write of driverstore.ini fails too, so that
    // the journal stays for the next call to take back.
    for (const std::string later : {"", "+"}) {
        bool succeeded = false;
        for (int step = 1; !succeeded; ++step) {
            ASSERT_LT(step, 40) << "the install never succeeded";
            SCOPED_TRACE("failing step " + std::to_string(step) + later);
            fresh();
            ::setenv("VORN_DIFX_FAIL_AT_STEP", (std::to_string(step) + later).c_str(), 1);
            const std::uint32_t result = Install(pkg + "/Tarnwick.inf");
            ::unsetenv("VORN_DIFX_FAIL_AT_STEP");
            succeeded = result == 0;
            if (succeeded) continue;
            EXPECT_EQ(result, 5u);
            if (!later.empty()) {
                EXPECT_EQ(
                    DriverPackageUninstallA((win / "inf/oem9.inf").c_str(), 4, nullptr, nullptr),
                    2u);
            }
            EXPECT_EQ(withoutStore(Entries(win / ".")), before);
            EXPECT_EQ(hiveKeys(), std::vector<std::string>{});
            EXPECT_EQ(Store("Transaction", "Kind"), "<none>");
        }
    }
    bool ranToEnd = false;
    for (int step = 1; !ranToEnd; ++step) {
        ASSERT_LT(step, 40) << "the install never ran to its end";
        SCOPED_TRACE("killed at step " + std::to_string(step));
        fresh();
        ranToEnd = !KilledAt(step, [&] { return Install(pkg + "/Tarnwick.inf"); });
        // The next call finishes the killed install or takes it back: its new files go, and
        // the class key with the hive and folder it made, and the store's folders it made.
        EXPECT_EQ(DriverPackageUninstallA((win / "inf/oem9.inf").c_str(), 4, nullptr, nullptr), 2u);
        if (!RecordsOf(win).empty()) continue;
        EXPECT_EQ(withoutStore(Entries(win / ".")), before);
        EXPECT_EQ(hiveKeys(), std::vector<std::string>{});
    }
}

// Eight processes installing their own packages at once, each stopped after one of its first
// steps; the next call finishes what they left. Then one more install is stopped once its
// journal names its staged copies; that install's process id is then given, by construction, to
// a process that runs: its temporary files and its journal are renamed to carry that process's
// id, as when the system reuses an id. Whose writer still runs is told by the lock a writer
// holds on its file, so every package then installs and uninstalls, and nothing is left.
TEST_F(DriverStore, EightKilledWritersAndAReusedIdStopNoLaterCall) {
    constexpr int kProcesses = 8;
    std::vector<std::string> infs;
    for (int k = 0; k < kProcesses; ++k) infs.push_back(OwnPackage(win, k));
    const std::vector<int> statuses = RunTogether(kProcesses, [&](int k) {
        ::setenv("VORN_DIFX_KILL_AT_STEP", std::to_string(k % 4 + 1).c_str(), 1);
        DriverPackageInstallA(infs[k].c_str(), 0x15, nullptr, nullptr);
        return 0;
    });
    ASSERT_EQ(statuses.size(), std::size_t{kProcesses});
    for (const int status : statuses) ASSERT_NE(status, -1);
    // Which of the eight took the store last decides what is left to take back, and a call
    // counts the steps of that recovery before its own: with none left, the next install's
    // steps are its own.
    ASSERT_EQ(DIFXAPIFinishPendingCall(), 0u);
    ASSERT_EQ(Store("Transaction", "Kind"), "<none>");

    // Staged (2), then the journal: stopped with its copies named.
    const auto last = [&] {
        return DriverPackageInstallA(infs[0].c_str(), 0x15, nullptr, nullptr);
    };
    pid_t stopped = -1;
    {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::setenv("VORN_DIFX_KILL_AT_STEP", "3", 1);
            last();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));
        stopped = pid;
    }
    ASSERT_EQ(Store("Transaction", "Kind"), "Install");
    int release[2];
    ASSERT_EQ(::pipe(release), 0);
    const pid_t running = ::fork();
    ASSERT_GE(running, 0);
    if (running == 0) {
        ::close(release[1]);
        char c;
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    ::close(release[0]);
    const auto hex = [](pid_t pid) {
        char text[16];
        std::snprintf(text, sizeof text, "-%08x-", static_cast<unsigned>(pid));
        return std::string(text);
    };
    int renamed = 0;
    for (const char* folder : {"inf", "system32/drivers"}) {
        for (const auto& e : std::filesystem::directory_iterator(win / folder)) {
            std::string name = e.path().filename().string();
            if (name.size() < 20 || name.compare(10, 10, hex(stopped)) != 0) continue;
            std::filesystem::rename(e.path(),
                                    e.path().parent_path() / name.replace(10, 10, hex(running)));
            ++renamed;
        }
    }
    std::string store = TempWinDir::Read(win / "driverstore.ini");
    int named = 0;
    for (auto at = store.find(hex(stopped)); at != std::string::npos;
         at = store.find(hex(stopped))) {
        store.replace(at, 10, hex(running));
        ++named;
    }
    TempWinDir::Write(win / "driverstore.ini", store);
    EXPECT_EQ(renamed, 2);
    // The journal names both staged copies (the driver file and the INF copy).
    EXPECT_EQ(named, 2);

    for (int k = 0; k < kProcesses; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Install(infs[k]), DIFX_ERROR_NO_SUCH_DEVINST);
    }
    for (const auto& r : RecordsOf(win))
        EXPECT_EQ(DriverPackageUninstallA((win / ("inf/" + r)).c_str(), 4, nullptr, nullptr), 0u)
            << r;
    ::close(release[1]);
    ASSERT_EQ(::waitpid(running, nullptr, 0), running);
    EXPECT_EQ(RecordsOf(win), std::vector<std::string>{});
    EXPECT_TRUE(NoFiles(win / "inf"));
    EXPECT_TRUE(NoFiles(win / "system32/drivers"));
    EXPECT_EQ(Store("Transaction", "Kind"), "<none>");
}

// An uninstall notes the class of the package it takes out in the write that removes the record,
// so that the note is there whenever the record is gone, also when the uninstall was killed at
// any of its steps (the next call finishes it first). The note is read in any spelling of the
// GUID and taken once; a removal of another class notes only its own; a class that is no GUID is
// refused.
TEST_F(DriverStore, AnUninstallNotesItsClassUntilTheNoteIsTaken) {
    constexpr char kCamera[] = "{8E4FD20C-48DD-4485-BB71-C5847A8F582B}";
    constexpr char kNet[] = "{4D36E972-E325-11CE-BFC1-08002BE10318}";
    const auto noted = [](const char* guid, int take) {
        int removed = -1;
        EXPECT_EQ(DIFXAPIRemovedPackages(guid, take, &removed), 0u) << guid;
        return removed;
    };
    AttachCamera();
    bool ranToEnd = false;
    for (int step = 1; !ranToEnd; ++step) {
        ASSERT_LT(step, 40) << "the uninstall never ran to its end";
        SCOPED_TRACE("uninstall killed at step " + std::to_string(step));
        ASSERT_EQ(Install(pkg + "/Tarnwick.inf"), 0u);
        EXPECT_EQ(noted(kCamera, 0), 0);
        ranToEnd = !KilledAt(step, [&] {
            return DriverPackageUninstallA((win / "inf/oem0.inf").c_str(), 4, nullptr, nullptr);
        });
        EXPECT_EQ(noted(" 8e4fd20c-48dd-4485-bb71-c5847a8f582b ", 0), 1);
        EXPECT_EQ(RecordsOf(win), std::vector<std::string>{});
        EXPECT_EQ(noted(kNet, 0), 0);
        EXPECT_EQ(noted(kCamera, 1), 1);
        EXPECT_EQ(noted(kCamera, 0), 0);
        EXPECT_EQ(noted(kCamera, 1), 0);
    }

    const std::string other = win / "other";
    std::filesystem::create_directories(other);
    TempWinDir::Write(other + "/Net.inf", std::string("[Version]\r\nClassGuid=") + kNet +
                                              "\r\n[SourceDisksFiles]\r\nNet.sys = 1\r\n");
    TempWinDir::Write(other + "/Net.sys", "net driver");
    ASSERT_EQ(Install(other + "/Net.inf"), DIFX_ERROR_NO_SUCH_DEVINST);
    ASSERT_EQ(DriverPackageUninstallA((win / "inf/oem0.inf").c_str(), 4, nullptr, nullptr), 0u);
    EXPECT_EQ(noted(kCamera, 0), 0);
    EXPECT_EQ(noted(kNet, 1), 1);
    EXPECT_EQ(noted(kNet, 0), 0);

    int removed = -1;
    EXPECT_EQ(DIFXAPIRemovedPackages("not a class", 0, &removed), plat::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(removed, 0);
}
