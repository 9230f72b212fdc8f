// ModuleRemove, headless: the search for the installed INF, the removal results with the class
// key, the camera devices and the uninstaller's own files and entry; install then remove.
#include "driversetup_fixture.h"

#include "InstallSheet.h"
#include "ModuleRemoveApp.h"
#include "ModuleSetupApp.h"
#include "RemoveWelcomePage.h"
#include "UninstallSheet.h"
#include "difxapi.h"
#include "plat/atomic_file.h"
#include "plat/files.h"
#include "plat/process_clock.h"

#include <QLineEdit>

#include <cstdio>
#include <functional>
#include <optional>

namespace {

const char kDevices[] =
    "[USB\\CAM\\1]\r\nHardwareID=usb\\vid_ffff&pid_3400&rev_0001|usb\\vid_ffff&pid_3400\r\n"
    "[USB\\HUB\\1]\r\nHardwareID=USB\\ROOT_HUB\r\n"
    "[ROOT\\NOID\\1]\r\nDescription=no hardware id\r\n"
    "[USB\\CAM\\2]\r\nHardwareID=USB\\VID_FFFF&PID_3400\r\n";

class ModuleRemoveTest : public DriverSetupTest {
protected:
    // What ModuleSetup leaves behind: the package in the store (class key with a deeper
    // subkey), the hidden folder with both files and the uninstall entry.
    void Installed(const char* devices = kDevices) {
        ShipPackage("");
        Devices(devices);
        ASSERT_EQ(DriverPackageInstallA((prog + "/Tarnwick.inf").c_str(), 0x15, nullptr, nullptr),
                  0u);
        SetRegText(std::string(kCameraClassKey) + "\\0000\\Settings\\Deep", "Value", "x");
        Write(Hidden() + "/ModuleRemove", "uninstaller");
        Write(Hidden() + "/libdifxapi.so", "library");
        SetRegText(kEntry, "DisplayName", "QUILLMARK CCD Signaling Process Module");
    }
    std::unique_ptr<CUninstallSheet> Show() {
        auto sheet = CModuleRemoveApp(services).CreateSheet();
        sheet->show();
        QApplication::processEvents();
        return sheet;
    }
    std::unique_ptr<CUninstallSheet> Remove() {
        auto sheet = Show();
        Click(*sheet, 12324);
        EXPECT_EQ(sheet->currentId(), 130);
        EXPECT_FALSE(Button(*sheet, 2)->isEnabled());
        EXPECT_TRUE(WaitForFinish(*sheet));
        return sheet;
    }
    std::vector<std::string> DevicesLeft() {
        return plat::ListProfileSections(win + "/devices.ini");
    }
    // ModuleSetup through its window from the program folder; a path typed on the INF
    // selection page when the package is not shipped there. Its result text.
    QString RunSetup(const QString& typedInf = {}) {
        auto setup = CModuleSetupApp(services).CreateSheet();
        setup->show();
        QApplication::processEvents();
        Click(*setup, 12324);
        if (setup->currentId() == 133) {
            Find<QLineEdit>(setup.get(), 1005)->setText(typedInf);
            Click(*setup, 12324);
        }
        EXPECT_TRUE(WaitForFinish(*setup));
        return Text(setup.get(), 1003);
    }
    // The setup class keys below HKEY_LOCAL_MACHINE.
    static std::vector<std::string> ClassKeys() {
        std::vector<std::string> names;
        plat::HKEY k = 0;
        if (plat::RegOpenKeyEx(plat::HKEY_LOCAL_MACHINE,
                               "SYSTEM\\CurrentControlSet\\Control\\Class", plat::KEY_READ,
                               &k) != 0)
            return names;
        char name[256];
        std::uint32_t size = sizeof name;
        for (std::uint32_t i = 0; plat::RegEnumKeyEx(k, i, name, &size) == 0; ++i) {
            names.emplace_back(name, size);
            size = sizeof name;
        }
        plat::RegCloseKey(k);
        return names;
    }
    // A record's entries as driverstore.ini holds them.
    std::vector<std::string> Record(const std::string& record) const {
        std::vector<std::string> entries;
        for (const char* key : {"Source", "ClassGuid", "Files", "Flags"})
            entries.push_back(
                plat::ReadProfileValue(win + "/driverstore.ini", record, key, "<none>"));
        return entries;
    }
    // The store's calls that removed a package.
    std::vector<std::string> Uninstalls() const {
        std::vector<std::string> calls;
        for (const auto& key : plat::ListProfileKeys(win + "/driverstore.ini", "Calls")) {
            const std::string call =
                plat::ReadProfileValue(win + "/driverstore.ini", "Calls", key, "");
            if (call.rfind("Uninstall|", 0) == 0) calls.push_back(call);
        }
        return calls;
    }
};

}  // namespace

TEST_F(ModuleRemoveTest, NoInstalledInfOffersFinishOnly) {
    Write(win + "/inf/oem0.inf",
          "[Version]\r\nClassGuid={00000000-0000-0000-0000-000000000000}\r\n");
    auto sheet = Show();
    EXPECT_EQ(sheet->windowTitle(), "ModuleRemove");
    EXPECT_EQ(Text(sheet.get(), 1000), "There is no USB driver installed in your PC");
    EXPECT_TRUE(Offered(*sheet, 12325));
    EXPECT_FALSE(Offered(*sheet, 12324));
    Click(*sheet, 12325);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(Call(1), "<none>");
}

TEST_F(ModuleRemoveTest, InfSearchTakesTheFirstRecordedMatchInNameOrderAndSkipsUnreadableFiles) {
    const std::string guidLine = "ClassGuid={8E4FD20C-48DD-4485-BB71-C5847A8F582B}\r\n";
    Write(win + "/driverstore.ini",
          "[oem0.inf]\r\nFiles=\r\n[oem1.inf]\r\nFiles=\r\n[oem10.inf]\r\nFiles=\r\n"
          "[oem2.inf]\r\nFiles=\r\n");
    Write(win + "/inf/oem2.inf", guidLine);
    Write(win + "/inf/OEM10.INF", guidLine);
    Write(win + "/inf/oem1.inf", "[Version]\r\n");
    // A copy the store has no record of is passed over, as is one whose name differs from a
    // record's in case.
    Write(win + "/inf/oem05.inf", guidLine);
    EXPECT_EQ(CRemoveWelcomePage::FindInstalledInf(), "oem2.inf");
    // A file whose name differs from its record's only in case is no record's copy: the folder
    // holds both, and the search passes over the other one.
    Write(win + "/inf/oem10.inf", guidLine);
    EXPECT_EQ(CRemoveWelcomePage::FindInstalledInf(), "oem10.inf");
    // A recorded copy that cannot be read (a link) ends the search naming it: it finds nothing.
    std::filesystem::create_symlink(win + "/gone.inf", win + "/inf/oem0.inf");
    std::string fault;
    EXPECT_EQ(CRemoveWelcomePage::FindInstalledInf(&fault), "");
    EXPECT_EQ(fault, "\n" + win + "/inf/oem0.inf is a symbolic link to " + win +
                         "/gone.inf: Access is denied.");
    std::filesystem::remove(win + "/inf/oem0.inf");
    // The GUID far into a long line is found.
    Write(win + "/inf/oem1.inf", std::string(1500, ';') + guidLine);
    EXPECT_EQ(CRemoveWelcomePage::FindInstalledInf(), "oem1.inf");

    auto sheet = Show();
    EXPECT_EQ(sheet->InfPath(), win + "\\inf\\oem1.inf");
    EXPECT_TRUE(Offered(*sheet, 12324));
    EXPECT_EQ(Text(sheet.get(), 1000),
              "Click \"Next\" to uninstall the\n\nDriver from your computer");
}

// A store copy that has no record (left by an install that failed) is no installed package: the
// search passes over it to the recorded one, which the removal then takes.
TEST_F(ModuleRemoveTest, AStoreCopyWithoutARecordIsPassedOver) {
    Write(win + "/inf/oem0.inf", kPackageInf);
    Installed();
    auto sheet = Remove();
    EXPECT_EQ(Call(2), "Uninstall|" + win + "\\inf\\oem1.inf|0x00000004|0x00000000");
    EXPECT_EQ(Text(sheet.get(), 1001), " Driver was successfully uninstalled.");
    EXPECT_FALSE(Exists(win + "/inf/oem1.inf"));
    EXPECT_FALSE(KeyExists(kCameraClassKey));
    EXPECT_FALSE(KeyExists(kEntry));
}

// A FIFO in place of the installed INF is not waited on: the search names it at once and
// offers nothing, and the store refuses to remove the package through it, deleting nothing.
TEST_F(ModuleRemoveTest, AFifoAtTheInstalledInfIsRefusedAtOnce) {
    Installed();
    std::filesystem::remove(win + "/inf/oem0.inf");
    FifoGuard fifo(win + "/inf/oem0.inf");
    auto sheet = Show();
    EXPECT_FALSE(fifo.Released()) << "the search waited on the FIFO";
    EXPECT_TRUE(sheet->InfPath().empty());
    EXPECT_FALSE(Offered(*sheet, 12324));
    EXPECT_EQ(Text(sheet.get(), 1000).toStdString(),
              "The installed driver could not be looked for:\n" + win +
                  "/inf/oem0.inf is a named pipe, not a file: Access is denied.");
    EXPECT_EQ(DriverPackageUninstallA((win + "/inf/oem0.inf").c_str(), 4, nullptr, nullptr), 5u);
    EXPECT_FALSE(fifo.Released()) << "the store waited on the FIFO";
    EXPECT_TRUE(std::filesystem::is_fifo(win + "/inf/oem0.inf"));
    EXPECT_TRUE(Exists(win + "/system32/drivers/Tarnwick.sys"));
}

TEST_F(ModuleRemoveTest, WelcomeNamesTheDriverCutTo99Characters) {
    Installed();
    auto sheet = Show();
    EXPECT_EQ(Text(sheet.get(), 1000),
              "Click \"Next\" to uninstall the\nQuillmark USB Camera\nDriver from your computer");
    const std::string desc(120, 'q');
    SetRegText(std::string(kCameraClassKey) + "\\0000", "DriverDesc", desc);
    auto again = Show();
    EXPECT_EQ(
        Text(again.get(), 1000).toStdString(),
        "Click \"Next\" to uninstall the\n" + desc.substr(0, 99) + "\nDriver from your computer");
}

TEST_F(ModuleRemoveTest, SuccessfulRemovalTakesClassKeyDevicesFilesAndEntry) {
    Installed();
    auto sheet = Remove();
    EXPECT_EQ(Text(sheet.get(), 1001), " Driver was successfully uninstalled.");
    EXPECT_EQ(Call(2), "Uninstall|" + win + "\\inf\\oem0.inf|0x00000004|0x00000000");
    EXPECT_FALSE(Exists(win + "/inf/oem0.inf"));
    EXPECT_FALSE(KeyExists(kCameraClassKey));
    EXPECT_TRUE(KeyExists("SYSTEM\\CurrentControlSet\\Control\\Class"));
    EXPECT_EQ(DevicesLeft(), (std::vector<std::string>{"USB\\HUB\\1", "ROOT\\NOID\\1"}));
    EXPECT_FALSE(Exists(Hidden()));
    EXPECT_FALSE(KeyExists(kEntry));
    EXPECT_TRUE(Button(*sheet, 2)->isEnabled());
}

// A camera device that cannot be removed stops the loop and is shown as the failure, naming the
// device list: the uninstaller and its entry stay, and the next run, with the device removable,
// finishes the removal.
TEST_F(ModuleRemoveTest, AFailingDeviceRemovalStopsTheLoopAndIsNoSuccess) {
    Installed(
        "[USB\\CAM\\1]\r\nHardwareID=USB\\Vid_FFFF&Pid_3400\r\nRemoveFails=1\r\n"
        "[USB\\CAM\\2]\r\nHardwareID=USB\\Vid_FFFF&Pid_3400\r\n");
    {
        auto sheet = Remove();
        EXPECT_EQ(Text(sheet.get(), 1001).toStdString(),
                  " Uninstall operation failed; ErrCode - 5\n" + win +
                      "/devices.ini cannot be changed: Access is denied.");
    }
    EXPECT_EQ(DevicesLeft(), (std::vector<std::string>{"USB\\CAM\\1", "USB\\CAM\\2"}));
    EXPECT_FALSE(KeyExists(kCameraClassKey));
    EXPECT_TRUE(KeyExists(kEntry));
    EXPECT_TRUE(Exists(Hidden() + "/ModuleRemove"));
    ASSERT_TRUE(plat::WritePrivateProfileString("USB\\CAM\\1", "RemoveFails", nullptr,
                                                (win + "/devices.ini").c_str()));
    auto sheet = Remove();
    EXPECT_EQ(Text(sheet.get(), 1001), " Driver was successfully uninstalled.");
    EXPECT_TRUE(DevicesLeft().empty());
    EXPECT_FALSE(KeyExists(kEntry));
    EXPECT_FALSE(Exists(Hidden()));
}

namespace {

// Another process's hold of a file's update lock (a thread of this one stands in for it: the
// lock is shared between threads as between processes).
class HeldLock {
public:
    explicit HeldLock(const std::string& file) {
        m_thread = std::thread([this, file] {
            plat::FileUpdateLock lock(file);
            std::unique_lock guard(m_mutex);
            m_held = lock.Locked();
            m_taken = true;
            m_wake.notify_all();
            m_wake.wait(guard, [this] { return m_released; });
        });
        std::unique_lock guard(m_mutex);
        m_wake.wait(guard, [this] { return m_taken; });
        EXPECT_TRUE(m_held) << file;
    }
    ~HeldLock() {
        {
            std::lock_guard guard(m_mutex);
            m_released = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_taken = false;
    bool m_held = false;
    bool m_released = false;
    std::thread m_thread;
};

}  // namespace

// A step after the package's removal that fails is shown as the failure and stops the removal
// there: the uninstall entry and then the uninstaller's files go only after every step before
// them is done, so the uninstaller can be run again. Once the fault is gone, it finds the
// removal unfinished, offers Next and finishes it, leaving nothing.
TEST_F(ModuleRemoveTest, AFailingStepKeepsTheUninstallerForTheNextRun) {
    const struct {
        const char* name;
        std::function<void(ModuleRemoveTest&)> fault;
        std::function<void(ModuleRemoveTest&)> mend;
        const char* text;
        bool classKeyLeft;
        bool entryLeft;
    } cases[] = {
        {"a subkey of the class key that cannot be deleted",
         [](ModuleRemoveTest& t) {
             // A subkey name too long for the 256-byte enumeration, as only a hand-edited
             // registry file can hold (creating it is refused).
             ASSERT_TRUE(plat::WritePrivateProfileString(
                 (std::string(kCameraClassKey) + "\\0000\\" + std::string(256, 'n')).c_str(),
                 "Value", "sz:x", (t.win + "/registry/HKEY_LOCAL_MACHINE.ini").c_str()));
         },
         [](ModuleRemoveTest& t) {
             ASSERT_TRUE(plat::WritePrivateProfileString(
                 (std::string(kCameraClassKey) + "\\0000\\" + std::string(256, 'n')).c_str(),
                 nullptr, nullptr, (t.win + "/registry/HKEY_LOCAL_MACHINE.ini").c_str()));
         },
         " Uninstall operation failed; ErrCode - 5", true, true},
        {"an uninstall entry with a subkey",
         [](ModuleRemoveTest&) { SetRegText(std::string(kEntry) + "\\Sub", "Value", "x"); },
         [](ModuleRemoveTest&) {
             plat::RegDeleteKey(plat::HKEY_LOCAL_MACHINE, (std::string(kEntry) + "\\Sub").c_str());
         },
         " Uninstall operation failed; ErrCode - 5", false, true},
    };
    plat::SetProcessClock(&clock);  // lock waits pass at once
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Installed();
        c.fault(*this);
        {
            auto sheet = Remove();
            // The result, then the file that could not be changed.
            const std::string text = Text(sheet.get(), 1001).toStdString();
            EXPECT_EQ(
                text.rfind(std::string(c.text) + "\n" + win + "/registry/HKEY_LOCAL_MACHINE.ini ",
                           0),
                0u)
                << text;
        }
        c.mend(*this);
        EXPECT_FALSE(Exists(win + "/inf/oem0.inf"));
        EXPECT_EQ(KeyExists(kCameraClassKey), c.classKeyLeft);
        EXPECT_EQ(KeyExists(kEntry), c.entryLeft);
        EXPECT_TRUE(Exists(Hidden() + "/libdifxapi.so"));
        EXPECT_EQ(DevicesLeft().size(), c.classKeyLeft ? 4u : 2u);

        auto sheet = Remove();
        EXPECT_EQ(Text(sheet.get(), 1001), " Driver was successfully uninstalled.");
        EXPECT_FALSE(KeyExists(kCameraClassKey));
        EXPECT_FALSE(KeyExists(kEntry));
        EXPECT_FALSE(Exists(Hidden()));
        EXPECT_EQ(DevicesLeft(), (std::vector<std::string>{"USB\\HUB\\1", "ROOT\\NOID\\1"}));
        EXPECT_EQ(Call(3), "<none>");  // the package was removed once
    }
    plat::SetProcessClock(nullptr);
}

// A lock of a file that the removal writes, taken by another process once the welcome page has
// offered Next (the registry's hive, the device list, the file attributes, the store's records),
// fails the removal before anything changes, naming the lock file; once it is given up the next
// run removes everything.
TEST_F(ModuleRemoveTest, ALockTakenAfterTheWelcomePageFailsTheRemovalBeforeAnyChange) {
    plat::SetProcessClock(&clock);  // lock waits pass at once
    for (const char* file :
         {"registry/HKEY_LOCAL_MACHINE.ini", "devices.ini", "attributes.ini", "driverstore.ini"}) {
        SCOPED_TRACE(file);
        TearDown();
        SetUp();
        Installed();
        {
            std::optional<HeldLock> held;
            auto sheet = Show();
            ASSERT_TRUE(Offered(*sheet, 12324));
            held.emplace(win + "/" + file);
            const auto store = Read(win + "/driverstore.ini");
            const auto hive = Read(win + "/registry/HKEY_LOCAL_MACHINE.ini");
            const auto devices = Read(win + "/devices.ini");
            Click(*sheet, 12324);
            ASSERT_TRUE(WaitForFinish(*sheet));
            const std::string text = Text(sheet.get(), 1001).toStdString();
            EXPECT_EQ(text.rfind(" Uninstall operation failed; ErrCode - 32\n" + win + "/" + file +
                                     ".lock is held by ",
                                 0),
                      0u)
                << text;
            EXPECT_EQ(Read(win + "/driverstore.ini"), store);
            EXPECT_EQ(Read(win + "/registry/HKEY_LOCAL_MACHINE.ini"), hive);
            EXPECT_EQ(Read(win + "/devices.ini"), devices);
            EXPECT_TRUE(Exists(win + "/inf/oem0.inf"));
            EXPECT_TRUE(Exists(Hidden() + "/ModuleRemove"));
        }
        auto sheet = Remove();
        EXPECT_EQ(Text(sheet.get(), 1001), " Driver was successfully uninstalled.");
        EXPECT_FALSE(Exists(win + "/inf/oem0.inf"));
        EXPECT_FALSE(KeyExists(kCameraClassKey));
        EXPECT_FALSE(KeyExists(kEntry));
        EXPECT_FALSE(Exists(Hidden()));
    }
    plat::SetProcessClock(nullptr);
}

// A store file that cannot be read (a folder in its place) fails the removal naming the file,
// before anything is removed: the package, class key, devices and uninstaller stay, and the
// removal succeeds once the file is readable again. The device list's own read says the same.
TEST_F(ModuleRemoveTest, AnUnreadableStoreFileFailsTheRemovalNamingIt) {
    for (const char* file : {"devices.ini", DIFX_STORE_FILE}) {
        SCOPED_TRACE(file);
        TearDown();
        SetUp();
        Installed();
        const std::string path = win + "/" + file;
        std::filesystem::rename(path, path + ".kept");
        std::filesystem::create_directory(path);
        {
            // The welcome page names it and offers nothing.
            auto sheet = Show();
            EXPECT_FALSE(Offered(*sheet, 12324));
            EXPECT_EQ(Text(sheet.get(), 1000).toStdString(),
                      "The installed driver could not be looked for:\n" + path +
                          " is a folder, not a file: Access is denied.");
            EXPECT_TRUE(Exists(win + "/inf/oem0.inf"));
            EXPECT_TRUE(Exists(win + "/system32/drivers/Tarnwick.sys"));
            EXPECT_TRUE(KeyExists(kCameraClassKey));
            EXPECT_TRUE(Exists(Hidden() + "/ModuleRemove"));
            EXPECT_TRUE(KeyExists(kEntry));
            if (std::string(file) == "devices.ini") {
                EXPECT_EQ(sheet->RemoveCameraDevices(CUninstallSheet::CameraHardwareId()), 5u);
            }
        }
        std::filesystem::remove(path);
        std::filesystem::rename(path + ".kept", path);
        auto sheet = Remove();
        EXPECT_EQ(Text(sheet.get(), 1001), " Driver was successfully uninstalled.");
        EXPECT_EQ(DevicesLeft(), (std::vector<std::string>{"USB\\HUB\\1", "ROOT\\NOID\\1"}));
    }
}

TEST_F(ModuleRemoveTest, VendorNumberComesFromTheSettingsFileBesideTheProgram) {
    Installed(
        "[USB\\CAM\\1]\r\nHardwareID=USB\\Vid_0ABC&Pid_3400\r\n"
        "[USB\\CAM\\2]\r\nHardwareID=USB\\Vid_FFFF&Pid_3400\r\n");
    Write(prog + "/ModuleRemove.ini", "[Device]\r\nVendor=0abc\r\n");
    EXPECT_EQ(CUninstallSheet::CameraHardwareId(), "USB\\Vid_0abc&Pid_3400");
    auto sheet = Remove();
    EXPECT_EQ(DevicesLeft(), std::vector<std::string>{"USB\\CAM\\2"});
    Write(prog + "/ModuleRemove.ini", "[Device]\r\nVendor=12345\r\n");
    EXPECT_EQ(CUninstallSheet::CameraHardwareId(), "USB\\Vid_FFFF&Pid_3400");
}

// Results of the store that leave the package in it (injected: the store changes nothing): the
// failure is shown, and with it, where the store's result said the package was not there or
// gone, that the store still holds its record; the class key, the devices, the uninstaller and
// its entry stay, so that the removal can be run again.
TEST_F(ModuleRemoveTest, FailedRemovalsKeepTheUninstallerWhileAPackageIsLeft) {
    const std::string held = "\n/driverstore.ini still holds oem0.inf of the driver's class";
    const struct {
        std::uint32_t result;
        std::string text;
    } cases[] = {
        {0, " Uninstall operation failed" + held},
        {2, " Uninstall operation failed; INF file was not found" + held},
        {1603, " Uninstall operation failed"},
        {0xE0000300u,
         " Driver uninstall failed because other applications are associated with the driver "
         "package."},
        {0xE0000302u,
         " Uninstall operation failed;\nDriver store INF file that corresponds to the specified "
         "INF file does not exist" +
             held},
        {31, " Uninstall operation failed; ErrCode - 31"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        TearDown();
        SetUp();
        Installed();
        Inject("Uninstall", c.result);
        auto sheet = Remove();
        std::string text = c.text;
        if (const auto at = text.find("\n/driverstore.ini"); at != std::string::npos)
            text.insert(at + 1, win);
        EXPECT_EQ(Text(sheet.get(), 1001).toStdString(), text);
        EXPECT_TRUE(Exists(win + "/inf/oem0.inf"));
        EXPECT_TRUE(KeyExists(kCameraClassKey));
        EXPECT_EQ(DevicesLeft().size(), 4u);
        EXPECT_TRUE(Exists(Hidden() + "/ModuleRemove"));
        EXPECT_TRUE(KeyExists(kEntry));
    }
}

// ModuleSetup then ModuleRemove, each through its window: the package whose INF writes its class
// GUID in any spelling an INF may give it (letter case, braces, blanks, quotes, a comment after
// it, the key's and section's names in other case), whose store copy no longer holds the GUID,
// or that was installed from two folders (two records of the class, sharing the driver file), is
// installed under the GUID's one form (the record, the class key and its description) and
// removed whole: the removal says success only with no record of the class and no file or key of
// one left, and the next run finds nothing.
TEST_F(ModuleRemoveTest, EveryPackageOfTheDriversClassIsRemovedWhole) {
    const auto infWith = [](const std::string& guidLine) {
        std::string inf = kPackageInf;
        const std::string line = "ClassGuid={8E4FD20C-48DD-4485-BB71-C5847A8F582B}\r\n";
        return inf.replace(inf.find(line), line.size(), guidLine);
    };
    const struct Case {
        const char* name;
        std::string inf;
        bool copyWithoutGuid;
        bool secondFolder;
    } cases[] = {
        {"upper case", kPackageInf, false, false},
        {"lower case", infWith("ClassGuid={8e4fd20c-48dd-4485-bb71-c5847a8f582b}\r\n"), false,
         false},
        {"mixed case", infWith("ClassGuid={8e4FD20c-48Dd-4485-bB71-C5847a8F582b}\r\n"), false,
         false},
        {"the store's copy without the GUID", kPackageInf, true, false},
        {"installed from two folders", kPackageInf, false, true},
        {"lower case, from two folders",
         infWith("ClassGuid={8e4fd20c-48dd-4485-bb71-c5847a8f582b}\r\n"), false, true},
        {"without braces", infWith("ClassGuid=8E4FD20C-48DD-4485-BB71-C5847A8F582B\r\n"), false,
         false},
        {"blanks around it", infWith("ClassGuid = \t {8E4FD20C-48DD-4485-BB71-C5847A8F582B}  \r\n"),
         false, false},
        {"blanks inside the braces",
         infWith("ClassGuid={ 8E4FD20C-48DD-4485-BB71-C5847A8F582B }\r\n"), false, false},
        {"a tab inside the braces, lower case",
         infWith("ClassGuid={\t8e4fd20c-48dd-4485-bb71-c5847a8f582b}\r\n"), false, false},
        {"in quotes", infWith("ClassGuid=\"{8E4FD20C-48DD-4485-BB71-C5847A8F582B}\"\r\n"), false,
         false},
        {"in quotes with blanks inside the braces, from two folders",
         infWith("ClassGuid=\" { 8e4fd20c-48dd-4485-bb71-c5847a8f582b } \"\r\n"), false, true},
        {"a comment after it",
         infWith("ClassGuid={8E4FD20C-48DD-4485-BB71-C5847A8F582B} ; the camera's class\r\n"),
         false, false},
        {"key and section named in other case",
         [&] {
             std::string inf = infWith("classguid=8e4fd20c-48dd-4485-bb71-c5847a8f582b\r\n");
             return inf.replace(inf.find("[Version]"), 9, "[VERSION]");
         }(),
         false, false},
    };
    const auto runSetup = [this] { return RunSetup(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ShipPackage("-2000XP32", c.inf);
        ShipUninstaller();
        AttachCamera();
        EXPECT_EQ(runSetup(), "The Quillmark USB Camera Driver was successfully installed.");
        if (c.secondFolder) {
            const std::string first = prog;
            prog = (root / "prog2").string();
            ShipPackage("-2000XP32", c.inf);
            ShipUninstaller();
            setenv("VORN_PROGDIR", prog.c_str(), 1);
            EXPECT_EQ(runSetup(), "The Quillmark USB Camera Driver was successfully installed.");
            ASSERT_TRUE(Exists(win + "/inf/oem1.inf"));
            prog = first;
            setenv("VORN_PROGDIR", prog.c_str(), 1);
        }
        EXPECT_EQ(ClassKeys(), std::vector<std::string>{CAMERA_INTERFACE_GUID});
        for (const auto& r : plat::ListProfileSections(win + "/driverstore.ini")) {
            if (r != "Calls") {
                EXPECT_EQ(Record(r)[1], CAMERA_INTERFACE_GUID) << r;
            }
        }
        if (c.copyWithoutGuid) Write(win + "/inf/oem0.inf", "[Version]\r\nClass=Image\r\n");
        ASSERT_TRUE(Exists(win + "/inf/oem0.inf"));
        {
            auto sheet = Remove();
            EXPECT_EQ(Text(sheet.get(), 1001), " Driver was successfully uninstalled.");
        }
        for (const auto& s : plat::ListProfileSections(win + "/driverstore.ini"))
            EXPECT_EQ(s, "Calls");
        EXPECT_TRUE(plat::FindFileNames(win + "/inf/oem*.inf").empty());
        EXPECT_FALSE(Exists(win + "/system32/drivers/Tarnwick.sys"));
        EXPECT_TRUE(ClassKeys().empty());
        EXPECT_FALSE(KeyExists(kEntry));
        EXPECT_FALSE(Exists(Hidden()));
        EXPECT_TRUE(DevicesLeft().empty());
        auto again = Show();
        EXPECT_EQ(Text(again.get(), 1000), "There is no USB driver installed in your PC");
    }
}

// A class that is no GUID in any of its spellings is refused at the installation naming its
// line: nothing of the package is installed and no class key written; the uninstaller, installed
// all the same, then removes itself.
TEST_F(ModuleRemoveTest, AClassThatIsNoGuidIsRefusedNamingItsLine) {
    const char* const values[] = {
        "{8E4FD20C-48DD-4485-BB71-C5847A8F582B",        "{8E4F D20C-48DD-4485-BB71-C5847A8F582B}",
        "{8E4FD20C-48DD-4485-BB71-C5847A8F582}",        "%CameraClass%",
        "{8E4FD20C-48DD-4485-BB71-C5847A8F582B} Image",
    };
    for (const char* value : values) {
        SCOPED_TRACE(value);
        TearDown();
        SetUp();
        std::string inf = kPackageInf;
        const std::string line = "ClassGuid={8E4FD20C-48DD-4485-BB71-C5847A8F582B}";
        inf.replace(inf.find(line), line.size(), std::string("ClassGuid=") + value);
        ShipPackage("-2000XP32", inf);
        ShipUninstaller();
        AttachCamera();
        EXPECT_EQ(RunSetup().toStdString(),
                  "Failed to Install the Driver; Specified INF file is not valid\n" + prog +
                      "/Tarnwick.inf: the line \"ClassGuid=" + value +
                      "\" of [Version] holds no class GUID");
        EXPECT_TRUE(plat::FindFileNames(win + "/inf/*").empty());
        EXPECT_FALSE(Exists(win + "/system32/drivers/Tarnwick.sys"));
        EXPECT_TRUE(ClassKeys().empty());
        ASSERT_TRUE(KeyExists(kEntry));
        auto sheet = Remove();
        EXPECT_EQ(Text(sheet.get(), 1001), "There is no USB driver installed in your PC");
        EXPECT_FALSE(KeyExists(kEntry));
        EXPECT_FALSE(Exists(Hidden()));
    }
}

// Class keys that an earlier installer wrote under other spellings of the camera driver's GUID
// (blanks inside the braces, no braces, lower case) are the driver's class key: the removal
// deletes them with the package, and they alone are a removal to finish; another class's key
// stays.
TEST_F(ModuleRemoveTest, TheClassKeyGoesUnderEverySpellingOfItsGuid) {
    const std::string classes = "SYSTEM\\CurrentControlSet\\Control\\Class\\";
    const std::vector<std::string> spellings = {"{ 8E4FD20C-48DD-4485-BB71-C5847A8F582B }",
                                                "8e4fd20c-48dd-4485-bb71-c5847a8f582b"};
    const std::string net = "{4D36E972-E325-11CE-BFC1-08002BE10318}";
    for (const bool packageInstalled : {true, false}) {
        SCOPED_TRACE(packageInstalled ? "with the package" : "the keys alone");
        TearDown();
        SetUp();
        if (packageInstalled) Installed();
        for (const auto& key : spellings)
            SetRegText(classes + key + "\\0000", "DriverDesc", "Quillmark USB Camera");
        SetRegText(classes + net + "\\0000", "DriverDesc", "Foreign Network Adapter");
        auto sheet = Remove();
        EXPECT_EQ(Text(sheet.get(), 1001), " Driver was successfully uninstalled.");
        EXPECT_EQ(ClassKeys(), std::vector<std::string>{net});
        EXPECT_EQ(RegText(classes + net + "\\0000", "DriverDesc"), "Foreign Network Adapter");
        auto again = Show();
        EXPECT_EQ(Text(again.get(), 1000), "There is no USB driver installed in your PC");
    }
}

// A package of another class whose INF mentions the camera driver's GUID (in a comment, in a
// value of another key), installed through ModuleSetup before or after the camera's, is never
// the driver's: ModuleRemove removes the camera's package alone, and the other's record, files,
// class key and device stay as they were; the next run finds nothing to remove.
TEST_F(ModuleRemoveTest, APackageOfAnotherClassIsNeverRemoved) {
    const std::string netKey =
        "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}";
    const auto netInf = [](const std::string& mention) {
        return "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Net\r\n"
               "ClassGuid={4D36E972-E325-11CE-BFC1-08002BE10318}\r\n" +
               mention +
               "\r\n[SourceDisksFiles]\r\nforeignnet.sys = 1\r\n\r\n"
               "[Models]\r\n%DeviceDesc%=Net, PCI\\VEN_8086&DEV_100E\r\n\r\n"
               "[Strings]\r\nDeviceDesc=\"Foreign Network Adapter\"\r\n";
    };
    const struct Case {
        const char* name;
        std::string inf;
        bool netFirst;
    } cases[] = {
        {"a comment, installed first",
         netInf("; shares its bus with {8E4FD20C-48DD-4485-BB71-C5847A8F582B}"), true},
        {"a comment, installed after",
         netInf("; shares its bus with {8E4FD20C-48DD-4485-BB71-C5847A8F582B}"), false},
        {"a value of another key, installed first",
         netInf("Companion=\"{8e4fd20c-48dd-4485-bb71-c5847a8f582b}\""), true},
        {"a value of another key, installed after",
         netInf("Companion=8E4FD20C-48DD-4485-BB71-C5847A8F582B"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Devices(
            "[PCI\\NET\\1]\r\nHardwareID=PCI\\VEN_8086&DEV_100E\r\n"
            "[USB\\CAM\\1]\r\nHardwareID=USB\\Vid_FFFF&Pid_3400\r\n");
        const std::string foreign = (root / "foreign").string();
        Write(foreign + "/Foreign.inf", c.inf);
        Write(foreign + "/foreignnet.sys", "foreign driver");
        const auto installNet = [&] {
            // From a program folder without the camera's package: the INF is chosen.
            const std::string camera = prog;
            prog = (root / "prog2").string();
            ShipUninstaller();
            setenv("VORN_PROGDIR", prog.c_str(), 1);
            const QString text = RunSetup(QString::fromStdString(foreign + "/Foreign.inf"));
            EXPECT_TRUE(text.endsWith(" Driver was successfully installed.")) << text.toStdString();
            prog = camera;
            setenv("VORN_PROGDIR", prog.c_str(), 1);
        };
        ShipPackage("-2000XP32");
        ShipUninstaller();
        if (c.netFirst) installNet();
        EXPECT_EQ(RunSetup(), "The Quillmark USB Camera Driver was successfully installed.");
        if (!c.netFirst) installNet();
        const std::string net = c.netFirst ? "oem0.inf" : "oem1.inf";
        const std::string camera = c.netFirst ? "oem1.inf" : "oem0.inf";
        ASSERT_EQ(Record(net)[1], "{4D36E972-E325-11CE-BFC1-08002BE10318}");
        const auto record = Record(net);
        const std::string copy = Read(win + "/inf/" + net);

        {
            auto sheet = Remove();
            EXPECT_EQ(Text(sheet.get(), 1001), " Driver was successfully uninstalled.");
        }
        EXPECT_EQ(Uninstalls(), std::vector<std::string>{"Uninstall|" + win + "\\inf\\" + camera +
                                                         "|0x00000004|0x00000000"});
        EXPECT_EQ(Record(net), record);
        EXPECT_EQ(Read(win + "/inf/" + net), copy);
        EXPECT_EQ(Read(win + "/system32/drivers/foreignnet.sys"), "foreign driver");
        EXPECT_EQ(RegText(netKey + "\\0000", "DriverDesc"), "Foreign Network Adapter");
        EXPECT_EQ(DevicesLeft(), std::vector<std::string>{"PCI\\NET\\1"});
        EXPECT_EQ(Record(camera), std::vector<std::string>(4, "<none>"));
        EXPECT_FALSE(Exists(win + "/inf/" + camera));
        EXPECT_FALSE(Exists(win + "/system32/drivers/Tarnwick.sys"));
        EXPECT_FALSE(KeyExists(kCameraClassKey));
        EXPECT_FALSE(KeyExists(kEntry));
        auto again = Show();
        EXPECT_EQ(Text(again.get(), 1000), "There is no USB driver installed in your PC");
    }
}

// Driver files whose names differ only in case are two files, as the drivers folder holds them:
// the camera's package (Tarnwick.sys) and another class's listing TARNWICK.SYS, installed in
// either order and uninstalled in either order (ModuleRemove for the camera's, the store's call
// for the other's): each removal takes its own package's file and leaves the other's byte for
// byte, and after both nothing of either is left.
TEST_F(ModuleRemoveTest, DriverFilesDifferingOnlyInCaseGoWithTheirOwnPackage) {
    const std::string upperInf =
        "[Version]\r\nClass=Net\r\nClassGuid={4D36E972-E325-11CE-BFC1-08002BE10318}\r\n"
        "[SourceDisksFiles]\r\nTARNWICK.SYS = 1\r\n";
    for (const bool cameraInstalledFirst : {true, false}) {
        for (const bool cameraRemovedFirst : {true, false}) {
            SCOPED_TRACE(std::string(cameraInstalledFirst ? "camera installed first"
                                                          : "other installed first") +
                         (cameraRemovedFirst ? ", camera removed first" : ", other removed first"));
            TearDown();
            SetUp();
            AttachCamera();
            const std::string drivers = win + "/system32/drivers/";
            const std::string other = (root / "other").string();
            Write(other + "/Other.inf", upperInf);
            Write(other + "/TARNWICK.SYS", "other driver");
            ShipPackage("-2000XP32");
            ShipUninstaller();
            const auto installOther = [&] {
                EXPECT_EQ(
                    DriverPackageInstallA((other + "/Other.inf").c_str(), 0x15, nullptr, nullptr),
                    DIFX_ERROR_NO_SUCH_DEVINST);
            };
            if (!cameraInstalledFirst) installOther();
            EXPECT_EQ(RunSetup(), "The Quillmark USB Camera Driver was successfully installed.");
            if (cameraInstalledFirst) installOther();
            const std::string otherRecord = cameraInstalledFirst ? "oem1.inf" : "oem0.inf";
            EXPECT_EQ(Read(drivers + "Tarnwick.sys"), "driver");
            EXPECT_EQ(Read(drivers + "TARNWICK.SYS"), "other driver");

            const auto removeCamera = [&] {
                auto sheet = Remove();
                EXPECT_EQ(Text(sheet.get(), 1001), " Driver was successfully uninstalled.");
            };
            const auto removeOther = [&] {
                EXPECT_EQ(DriverPackageUninstallA((win + "/inf/" + otherRecord).c_str(), 4, nullptr,
                                                  nullptr),
                          0u);
            };
            if (cameraRemovedFirst) {
                removeCamera();
                EXPECT_FALSE(Exists(drivers + "Tarnwick.sys"));
                EXPECT_EQ(Read(drivers + "TARNWICK.SYS"), "other driver");
                removeOther();
            } else {
                removeOther();
                EXPECT_FALSE(Exists(drivers + "TARNWICK.SYS"));
                EXPECT_EQ(Read(drivers + "Tarnwick.sys"), "driver");
                removeCamera();
            }
            EXPECT_TRUE(std::filesystem::is_empty(drivers));
            EXPECT_TRUE(std::filesystem::is_empty(win + "/inf"));
            // No record; the store's note of the other class's removal stays for its own
            // uninstaller, the camera's was taken by the removal.
            EXPECT_EQ(plat::ListProfileSections(win + "/driverstore.ini"),
                      (std::vector<std::string>{"Calls", "Removed"}));
            EXPECT_EQ(plat::ListProfileKeys(win + "/driverstore.ini", "Removed"),
                      std::vector<std::string>{"{4D36E972-E325-11CE-BFC1-08002BE10318}"});
            EXPECT_FALSE(KeyExists(kEntry));
            auto again = Show();
            EXPECT_EQ(Text(again.get(), 1000), "There is no USB driver installed in your PC");
        }
    }
}

// A failed installation (an injected result, a missing driver file, an INF that is not valid)
// still installs and registers the uninstaller, and ModuleRemove started from that entry removes
// what there is: an earlier installed package with the class key and the camera devices, and
// itself with its entry; with no package, the cameras stay.
TEST_F(ModuleRemoveTest, AFailedInstallationLeavesAWorkingUninstaller) {
    const struct Case {
        const char* name;
        std::function<void(ModuleRemoveTest&)> prepare;
        std::string text;
        bool earlierPackage;  // installed before, and left in the store by the failed one
    } cases[] = {
        {"injected failure", [](ModuleRemoveTest& t) { t.Inject("Install", 1603); },
         "Failed to Install the Driver; Unspecified reason", false},
        {"driver file missing",
         [](ModuleRemoveTest& t) { std::filesystem::remove(t.prog + "/Tarnwick-2000XP32.sys"); },
         "Failed to Install the Driver; Missing driver package files", false},
        {"a class that is no GUID",
         [](ModuleRemoveTest& t) {
             std::string inf = kPackageInf;
             t.ShipPackage("-2000XP32", inf.replace(inf.find("{8E4FD20C"), 1, "("));
         },
         "Failed to Install the Driver; Specified INF file is not valid\n", false},
        {"injected failure over an earlier installation",
         [](ModuleRemoveTest& t) { t.Inject("Install", 1603); },
         "Failed to Install the Driver; Unspecified reason", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        AttachCamera();
        ShipUninstaller();
        if (c.earlierPackage) {
            ShipPackage("");
            ASSERT_EQ(
                DriverPackageInstallA((prog + "/Tarnwick.inf").c_str(), 0x15, nullptr, nullptr),
                0u);
            std::filesystem::remove(prog + "/Tarnwick.inf");
            std::filesystem::remove(prog + "/Tarnwick.sys");
        }
        ShipPackage("-2000XP32");
        c.prepare(*this);
        const QString text = RunSetup();
        EXPECT_EQ(text.left(static_cast<int>(c.text.size())).toStdString(), c.text);
        EXPECT_EQ(Exists(win + "/inf/oem0.inf"), c.earlierPackage);
        EXPECT_EQ(RegText(kEntry, "UninstallString"),
                  win + "\\$QMXUSBUninstall$\\\\ModuleRemove.exe");
        EXPECT_EQ(Read(Hidden() + "/ModuleRemove"), "uninstaller program");
        {
            auto sheet = Show();
            EXPECT_TRUE(Offered(*sheet, 12324));
        }
        auto sheet = Remove();
        // Only a driver that was there is said to be uninstalled.
        EXPECT_EQ(Text(sheet.get(), 1001), c.earlierPackage
                                               ? " Driver was successfully uninstalled."
                                               : "There is no USB driver installed in your PC");
        EXPECT_TRUE(plat::FindFileNames(win + "/inf/oem*.inf").empty());
        EXPECT_FALSE(Exists(win + "/system32/drivers/Tarnwick.sys"));
        EXPECT_TRUE(ClassKeys().empty());
        // The cameras are the removed package's devices; with no package they stay.
        EXPECT_EQ(DevicesLeft().empty(), c.earlierPackage);
        EXPECT_FALSE(KeyExists(kEntry));
        EXPECT_FALSE(Exists(Hidden()));
        auto again = Show();
        EXPECT_EQ(Text(again.get(), 1000), "There is no USB driver installed in your PC");
    }
}

TEST_F(ModuleRemoveTest, WithoutAllDeviceFunctionsNoDeviceIsRemoved) {
    for (const char* missing : {"SetupDiCallClassInstaller", "setupapi.dll"}) {
        SCOPED_TRACE(missing);
        TearDown();
        SetUp();
        Installed();
        plat::SetBuiltinLibraryAvailable(missing, false);
        auto sheet = Remove();
        plat::SetBuiltinLibraryAvailable(missing, true);
        EXPECT_FALSE(sheet->DeviceFunctionsBound());
        EXPECT_EQ(Text(sheet.get(), 1001), " Driver was successfully uninstalled.");
        EXPECT_FALSE(KeyExists(kCameraClassKey));
        EXPECT_EQ(DevicesLeft().size(), 4u);
    }
}

// Install and then remove leaves nothing behind, also with a program folder and a Windows
// directory whose paths hold line breaks (texts an INI line cannot hold as they are), and with a
// Windows directory whose path holds a backslash (a separator, for the store's copies as for its
// INI files); both calls are recorded as made.
TEST_F(ModuleRemoveTest, InstallThenRemoveLeavesNothingBehind) {
    const struct Case {
        const char* name;
        const char* windows;
        const char* program;
        const char* folder;  // the Windows directory as the file system holds it
    } cases[] = {{"plain paths", "win", "prog", "win"},
                 {"paths with line breaks", "win\ndows", "pro\r\ngram", "win\ndows"},
                 {"a backslash in the Windows directory", "win\\dows", "prog", "win/dows"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        UseFolders(c.windows, c.program);
        const std::string dir = (root / c.folder).string();
        std::filesystem::create_directories(dir);
        const std::string hidden = dir + "/$QMXUSBUninstall$";
        ShipPackage("-2000XP32");
        ShipUninstaller();
        Write(dir + "/devices.ini", "[USB\\CAM\\1]\r\nHardwareID=USB\\Vid_FFFF&Pid_3400\r\n");
        {
            auto setup = CModuleSetupApp(services).CreateSheet();
            setup->show();
            QApplication::processEvents();
            Click(*setup, 12324);
            ASSERT_TRUE(WaitForFinish(*setup));
            EXPECT_EQ(Text(setup.get(), 1003),
                      "The Quillmark USB Camera Driver was successfully installed.");
            ASSERT_TRUE(KeyExists(kEntry));
            ASSERT_TRUE(Exists(hidden + "/ModuleRemove"));
            ASSERT_TRUE(Exists(dir + "/inf/oem0.inf"));
            ASSERT_TRUE(Exists(dir + "/system32/drivers/Tarnwick.sys"));
        }
        auto sheet = Remove();
        EXPECT_EQ(Text(sheet.get(), 1001), " Driver was successfully uninstalled.");
        const auto call = [this](int n) { return plat::UnescapeText(Call(n)).value_or(Call(n)); };
        EXPECT_EQ(call(1), "Install|" + prog + "\\Tarnwick.inf|0x00000015|0x00000000");
        EXPECT_EQ(call(2), "Uninstall|" + win + "\\inf\\oem0.inf|0x00000004|0x00000000");
        EXPECT_TRUE(plat::FindFileNames(dir + "/inf/oem*.inf").empty());
        EXPECT_FALSE(Exists(dir + "/system32/drivers/Tarnwick.sys"));
        for (const auto& s : plat::ListProfileSections(dir + "/driverstore.ini"))
            EXPECT_TRUE(s == "Calls") << s;
        EXPECT_FALSE(KeyExists(kCameraClassKey));
        EXPECT_FALSE(KeyExists(kEntry));
        EXPECT_FALSE(Exists(hidden));
        EXPECT_TRUE(plat::ListProfileSections(dir + "/devices.ini").empty());
        EXPECT_EQ(plat::ReadProfileValue(dir + "/attributes.ini", "Attributes", hidden, "<none>"),
                  "<none>");
    }
}

namespace {

// What the dynamic loader would load for a program or library, with an empty library path,
// without running it.
std::string LoaderList(const std::string& file) {
    const std::string command = "env LD_LIBRARY_PATH= ldd '" + file + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return "<popen failed>";
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe)) out += buf;
    ::pclose(pipe);
    return out;
}

}  // namespace

TEST_F(ModuleRemoveTest, CopiedUninstallerRunsOnItsOwnFromTheHiddenFolder) {
    // The real programs in the program folder, as shipped.
    for (const char* f : {"ModuleRemove", "libdifxapi.so"})
        std::filesystem::copy_file(std::string(VORN_BIN_DIR) + "/" + f, prog + "/" + f);
    ShipPackage("-2000XP32");
    auto setup = CModuleSetupApp(services).CreateSheet();
    setup->show();
    QApplication::processEvents();
    Click(*setup, 12324);
    ASSERT_TRUE(WaitForFinish(*setup));
    ASSERT_TRUE(Exists(Hidden() + "/ModuleRemove"));
    // The copies find everything they need outside the build folder: the driver store beside
    // the uninstaller, the platform layer inside both, the rest from the system.
    for (const char* f : {"ModuleRemove", "libdifxapi.so"}) {
        SCOPED_TRACE(f);
        const std::string out = LoaderList(Hidden() + "/" + f);
        EXPECT_NE(out.find("libc.so"), std::string::npos) << out;
        EXPECT_EQ(out.find("not found"), std::string::npos) << out;
        EXPECT_EQ(out.find(VORN_BIN_DIR), std::string::npos) << out;
        EXPECT_EQ(out.find("libvornplat"), std::string::npos) << out;
    }
    EXPECT_NE(LoaderList(Hidden() + "/ModuleRemove")
                  .find("libdifxapi.so => " + Hidden() + "/libdifxapi.so"),
              std::string::npos);
}

// An uninstaller's folder without the uninstaller's files is no removal to finish: the page says
// that no driver is installed and offers Finish only, on every run. A temporary file that a
// writer which is gone left there (a killed installation's copy) is swept; a file that only
// looks like one (".~foo.tmp") stays, and so does the folder.
TEST_F(ModuleRemoveTest, AnUninstallerFolderWithoutItsFilesIsNoRemovalToFinish) {
    AttachCamera();
    std::filesystem::create_directories(Hidden());
    std::string temp;
    {
        plat::AtomicFile file;
        ASSERT_TRUE(file.Open(Hidden() + "/ModuleRemove", plat::AtomicFile::Link::Replace));
        temp = std::filesystem::path(file.TempPath()).filename().string();
    }
    Write(Hidden() + "/" + temp.replace(11, 8, "7ffffffe"), "half a copy");  // its writer gone
    Write(Hidden() + "/.~foo.tmp", "someone's");
    for (int run = 0; run < 2; ++run) {
        auto sheet = Show();
        EXPECT_EQ(Text(sheet.get(), 1000), "There is no USB driver installed in your PC");
        EXPECT_FALSE(Offered(*sheet, 12324));
        EXPECT_TRUE(Offered(*sheet, 12325));
    }
    EXPECT_FALSE(Exists(Hidden() + "/" + temp));
    EXPECT_EQ(Read(Hidden() + "/.~foo.tmp"), "someone's");
    std::filesystem::remove(Hidden() + "/.~foo.tmp");
    auto sheet = Show();
    EXPECT_EQ(Text(sheet.get(), 1000), "There is no USB driver installed in your PC");
    EXPECT_FALSE(Offered(*sheet, 12324));
    EXPECT_TRUE(std::filesystem::is_directory(Hidden()));
    EXPECT_EQ(plat::ListProfileSections(win + "/devices.ini"),
              std::vector<std::string>{"USB\\CAM\\1"});
}
