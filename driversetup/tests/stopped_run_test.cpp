// ModuleSetup and ModuleRemove stopped at each of their steps (their own and the driver store's),
// then run again, and the other program run after the stopped one: each finishes what the
// stopped run began and leaves nothing behind that it did not mean to.
#include "driversetup_fixture.h"

#include "InstallSheet.h"
#include "ModuleRemoveApp.h"
#include "ModuleSetupApp.h"
#include "SetupSteps.h"
#include "UninstallSheet.h"
#include "difxapi.h"
#include "plat/atomic_file.h"
#include "file_flags.h"
#include "plat/files.h"
#include "plat/process_clock.h"
#include "stopped_lock_holder.h"
#include "threads_left.h"

#include <QTimer>

#include <sys/file.h>
#include <sys/stat.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

namespace {

const QString kInstalled = "The Quillmark USB Camera Driver was successfully installed.";
const QString kUninstalled = " Driver was successfully uninstalled.";
const QString kNoDriver = "There is no USB driver installed in your PC";
// Two camera devices (ids in either letter case) and one other device.
const char kPluggedDevices[] =
    "[USB\\CAM\\1]\r\nHardwareID=usb\\vid_ffff&pid_3400\r\n"
    "[USB\\HUB\\1]\r\nHardwareID=USB\\ROOT_HUB\r\n"
    "[USB\\CAM\\2]\r\nHardwareID=USB\\VID_FFFF&PID_3400\r\n";

class StoppedRunTest : public DriverSetupTest {
protected:
    // Lets the current page's timer run out at once.
    static void RunTimerNow(QWizard& sheet) {
        if (auto* timer = sheet.currentPage()->findChild<QTimer*>("timer1"))
            if (timer->isActive()) timer->start(0);
    }

    // ModuleSetup: Next on the welcome page, and the installation awaited. The end page's two
    // texts.
    std::pair<QString, QString> RunSetup() {
        auto sheet = CModuleSetupApp(services).CreateSheet();
        sheet->show();
        QApplication::processEvents();
        Click(*sheet, 12324);
        EXPECT_EQ(sheet->currentId(), 132) << "the package was not found";
        if (sheet->currentId() != 132) return {"<no end page>", {}};
        RunTimerNow(*sheet);
        EXPECT_TRUE(WaitForFinish(*sheet));
        return {Text(sheet.get(), 1003), Text(sheet.get(), 1006)};
    }

    // ModuleSetup run again from the state kept as "prepared", with the store failing its step
    // `step`: the end page's two texts.
    std::pair<QString, QString> RunSetupFailingAt(int step) {
        PutBack("prepared");
        setenv("VORN_DIFX_FAIL_AT_STEP", std::to_string(step).c_str(), 1);
        auto texts = RunSetup();
        unsetenv("VORN_DIFX_FAIL_AT_STEP");
        return texts;
    }

    // Whether the list of installed programs shows the uninstall entry (by its display name).
    static bool EntryListed() { return RegText(kEntry, "DisplayName") != "<none>"; }
    // ModuleRemove as the user starts it: through the uninstall entry the list shows, from the
    // program its UninstallString names (which must be there), with that program's folder as
    // its own. "<no entry>" when the list shows no entry to start it from.
    QString RunRemoveFromEntry() {
        if (!EntryListed()) return "<no entry>";
        const std::string program = plat::NativePath(RegText(kEntry, "UninstallString"));
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(program)))
            << "the uninstall entry names no program: " << program;
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(program)))
            return "<no program>";
        setenv("VORN_PROGDIR", std::filesystem::path(program).parent_path().c_str(), 1);
        const QString text = RunRemove();
        setenv("VORN_PROGDIR", prog.c_str(), 1);
        return text;
    }

    // ModuleRemove: the welcome text; when it offers Next, the removal is made and its text
    // follows after a line "|".
    QString RunRemove() {
        auto sheet = CModuleRemoveApp(services).CreateSheet();
        sheet->show();
        QApplication::processEvents();
        const QString welcome = Text(sheet.get(), 1000);
        if (!Offered(*sheet, 12324)) {
            EXPECT_TRUE(Offered(*sheet, 12325));
            return welcome;
        }
        Click(*sheet, 12324);
        RunTimerNow(*sheet);
        EXPECT_TRUE(WaitForFinish(*sheet));
        return welcome + "|" + Text(sheet.get(), 1001);
    }

    // What the package, the registry and the uninstaller left in the Windows directory (and,
    // with the program folder, package files under their plain names): every file besides the
    // registry, the store's and the device list's files and their locks (temporary files only
    // with `temporary`), each store section besides [Calls], the class key, the uninstall entry
    // and each attribute kept.
    std::vector<std::string> Leftovers(bool programFolder = true, bool temporary = true) const {
        std::vector<std::string> left;
        const std::vector<std::string> own = {"driverstore.ini", "devices.ini", "attributes.ini",
                                              "registry/HKEY_LOCAL_MACHINE.ini"};
        for (const auto& e : std::filesystem::recursive_directory_iterator(win)) {
            const std::string name = std::filesystem::relative(e.path(), win).string();
            const bool lock = name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0;
            const bool temp = e.path().filename().string().rfind(".~", 0) == 0;
            if (!e.is_directory() && !lock && (temporary || !temp) &&
                std::find(own.begin(), own.end(), name) == own.end())
                left.push_back(name);
        }
        if (Exists(Hidden())) left.push_back("the uninstaller's folder");
        for (const auto& s : plat::ListProfileSections(win + "/driverstore.ini"))
            if (s != "Calls") left.push_back("driverstore.ini [" + s + "]");
        if (KeyExists(kCameraClassKey)) left.push_back("the class key");
        if (KeyExists(kEntry)) left.push_back("the uninstall entry");
        for (const auto& k : plat::ListProfileKeys(win + "/attributes.ini", "Attributes"))
            left.push_back("attributes of " + k);
        if (programFolder)
            for (const char* f : {"/Tarnwick.inf", "/Tarnwick.sys"})
                if (Exists(prog + f)) left.push_back("the program folder's " + std::string(f));
        std::sort(left.begin(), left.end());
        return left;
    }

    // What a killed run leaves that no record of the store finishes: temporary files anywhere in
    // the Windows directory, and attribute lines of entries that are not there.
    std::vector<std::string> KilledRunDebris() const {
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::recursive_directory_iterator(win)) {
            const std::string name = e.path().filename().string();
            if (name.rfind(".~", 0) == 0 && name.size() > 4 &&
                name.compare(name.size() - 4, 4, ".tmp") == 0)
                left.push_back(std::filesystem::relative(e.path(), win).string());
        }
        for (const auto& k : plat::ListProfileKeys(win + "/attributes.ini", "Attributes"))
            if (!std::filesystem::exists(std::filesystem::symlink_status(k)))
                left.push_back("attributes of " + k + ", which is not there");
        return left;
    }
    // One run of ModuleRemove (started from the program folder, as a user may whatever the list
    // of installed programs shows) after a stopped run: it finishes the removal or finds nothing,
    // and leaves nothing of the stopped run behind that no later step would clear.
    void ExpectOneRemovalSweeps() {
        SCOPED_TRACE("ModuleRemove run once from the program folder");
        const QString removal = RunRemove();
        EXPECT_TRUE(removal == kNoDriver || removal.endsWith("|" + kUninstalled))
            << removal.toStdString();
        EXPECT_EQ(KilledRunDebris(), std::vector<std::string>{});
    }

    std::vector<std::string> CameraDevices() const {
        std::vector<std::string> cameras;
        for (const auto& s : plat::ListProfileSections(win + "/devices.ini"))
            if (s.rfind("USB\\CAM", 0) == 0) cameras.push_back(s);
        return cameras;
    }

    // ModuleSetup run again installs the package whole, and ModuleRemove started from the entry
    // then leaves nothing.
    void ExpectInstallsAndRemovesWhole() {
        EXPECT_EQ(RunSetup(), std::make_pair(kInstalled, QString()));
        ExpectInstalled();
        EXPECT_EQ(RunRemoveFromEntry(),
                  "Click \"Next\" to uninstall the\nQuillmark USB Camera\n"
                  "Driver from your computer|" +
                      kUninstalled);
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }
    // The state a finished installation leaves: the package recorded whole and nothing else in
    // the store, the class key, the uninstaller in its hidden folder and its entry, the package
    // under its shipped names.
    void ExpectInstalled() const {
        const auto sections = plat::ListProfileSections(win + "/driverstore.ini");
        std::vector<std::string> records;
        for (const auto& s : sections)
            if (s != "Calls") records.push_back(s);
        ASSERT_EQ(records.size(), 1u) << ::testing::PrintToString(sections);
        EXPECT_EQ(Read(win + "/inf/" + records[0]), kPackageInf);
        EXPECT_EQ(Read(win + "/system32/drivers/Tarnwick.sys"), "driver");
        EXPECT_EQ(RegText(std::string(kCameraClassKey) + "\\0000", "DriverDesc"),
                  "Quillmark USB Camera");
        EXPECT_EQ(Read(Hidden() + "/ModuleRemove"), "uninstaller program");
        EXPECT_EQ(Read(Hidden() + "/libdifxapi.so"), "driver store library");
        EXPECT_EQ(plat::GetFileAttributes(Hidden().c_str()),
                  plat::FILE_ATTRIBUTE_DIRECTORY | plat::FILE_ATTRIBUTE_HIDDEN);
        EXPECT_EQ(RegText(kEntry, "DisplayName"), "QUILLMARK CCD Signaling Process Module");
        EXPECT_EQ(RegText(kEntry, "UninstallString"),
                  win + "\\$QMXUSBUninstall$\\\\ModuleRemove.exe");
        // Nothing else: no other copy, no temporary file, no attribute of another file.
        std::vector<std::string> installed = {"$QMXUSBUninstall$/ModuleRemove",
                                              "$QMXUSBUninstall$/libdifxapi.so",
                                              "inf/" + records[0],
                                              "system32/drivers/Tarnwick.sys",
                                              "the uninstaller's folder",
                                              "driverstore.ini [" + records[0] + "]",
                                              "the class key",
                                              "the uninstall entry",
                                              "attributes of " + Hidden()};
        std::sort(installed.begin(), installed.end());
        EXPECT_EQ(Leftovers(), installed);
        EXPECT_TRUE(Exists(prog + "/Tarnwick-2000XP32.inf"));
        EXPECT_TRUE(Exists(prog + "/Tarnwick-2000XP32.sys"));
    }

    // A fresh Windows directory and program folder with the shipped package and uninstaller
    // and the cameras attached.
    void Fresh() {
        std::filesystem::remove_all(win);
        std::filesystem::remove_all(prog);
        std::filesystem::create_directories(win);
        std::filesystem::create_directories(prog);
        ShipPackage("-2000XP32");
        ShipUninstaller();
        Devices(kPluggedDevices);
    }

    // Both folders kept aside under a name, and put back.
    void Keep(const std::string& name) {
        std::filesystem::remove_all(root / name);
        std::filesystem::create_directories(root / name);
        std::filesystem::copy(win, root / name / "win", std::filesystem::copy_options::recursive);
        std::filesystem::copy(prog, root / name / "prog", std::filesystem::copy_options::recursive);
    }
    void PutBack(const std::string& name) {
        std::filesystem::remove_all(win);
        std::filesystem::remove_all(prog);
        std::filesystem::copy(root / name / "win", win, std::filesystem::copy_options::recursive);
        std::filesystem::copy(root / name / "prog", prog, std::filesystem::copy_options::recursive);
    }

    // Runs the program once in a child process (a fork of this one, which has no other thread)
    // that is stopped right after its step-th step (counter "program": the program's own
    // steps; "store": those of each of the driver store's calls; "files": those of the
    // platform layer's file saves and removals, each INI file written, each file and folder
    // removed): true when it was stopped, false when it ran to its end first. With `zombie`, the
    // stopped child is left uncollected and its process id is handed back.
    bool StoppedAt(const std::string& program, const std::string& counter, int step,
                   pid_t* zombie = nullptr) {
        const bool forkIsSafe = ForkIsSafe();
        EXPECT_TRUE(forkIsSafe) << "the test program runs " << ProcessThreads().size()
                                << " threads; a fork is not safe";
        if (!forkIsSafe) return false;
        const ::testing::TestResult* result =
            ::testing::UnitTest::GetInstance()->current_test_info()->result();
        const int partsBefore = result->total_part_count();
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const auto killAt = [step, count = 0]() mutable {
                if (++count == step) ::kill(::getpid(), SIGKILL);
            };
            if (counter == "store") {
                ::setenv("VORN_DIFX_KILL_AT_STEP", std::to_string(step).c_str(), 1);
            } else if (counter == "files") {
                plat::SetFileStepHook(killAt);
            } else {
                SetSetupStepHook(killAt);
            }
            if (program == "setup") RunSetup();
            else RunRemoveFromEntry();
            // Only the child's own failures count.
            bool failed = false;
            for (int i = partsBefore; i < result->total_part_count(); ++i)
                failed = failed || result->GetTestPartResult(i).failed();
            std::fflush(nullptr);
            ::_exit(failed ? 1 : 0);
        }
        int status = 0;
        if (zombie) {
            // Ended but not collected: a zombie that keeps its process id.
            siginfo_t info{};
            while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 &&
                   errno == EINTR) {
            }
            *zombie = pid;
            const bool killed = info.si_code == CLD_KILLED && info.si_status == SIGKILL;
            EXPECT_TRUE(killed || (info.si_code == CLD_EXITED && info.si_status == 0));
            return killed;
        }
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        const bool stopped = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        EXPECT_TRUE(stopped || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "the stopped run failed (status " << status << ")";
        return stopped;
    }
    // More steps than a run of either program takes on the counter.
    static int MaxSteps(const std::string& counter) { return counter == "files" ? 400 : 40; }

    // ModuleSetup stopped after each step that the counter counts. Run again, it finishes the
    // installation with the success text and leaves the installation whole, and ModuleRemove
    // started from the entry then leaves nothing. ModuleRemove started from the entry at once
    // after the stopped run (when the stopped run left one, which then names a program that is
    // there) instead removes whatever the stopped run installed (a package half in the store
    // included, and a copy of the uninstaller half written) and leaves nothing, or says that no
    // driver is installed only when nothing is there. Without an entry ModuleSetup is where
    // the user goes on, as above.
    void StopModuleSetupAtEachStep(const char* counter) {
        bool ranToEnd = false;
        for (int step = 1; !ranToEnd; ++step) {
            ASSERT_LT(step, MaxSteps(counter)) << "ModuleSetup never ran to its end";
            SCOPED_TRACE(std::string("stopped after ") + counter + " step " + std::to_string(step));
            Fresh();
            ranToEnd = !StoppedAt("setup", counter, step);
            Keep("stopped");
            ExpectOneRemovalSweeps();
            PutBack("stopped");
            {
                SCOPED_TRACE("ModuleSetup run again");
                ExpectInstallsAndRemovesWhole();
                EXPECT_EQ(CameraDevices(), std::vector<std::string>{});
            }
            PutBack("stopped");
            if (EntryListed()) {
                SCOPED_TRACE("ModuleRemove after it");
                // Temporary files of the store's stopped copies are no driver half there.
                const bool anything = !Leftovers(false, false).empty();
                const QString removal = RunRemoveFromEntry();
                if (anything)
                    EXPECT_TRUE(removal.endsWith("|" + kUninstalled)) << removal.toStdString();
                else EXPECT_EQ(removal, kNoDriver);
                // The program folder is ModuleSetup's, which takes a package it left under the
                // plain names (the tests above).
                EXPECT_EQ(Leftovers(false), std::vector<std::string>{});
            }
        }
    }

    // ModuleRemove, started from the entry, stopped after each step that the counter counts.
    // Where the user goes on: with the entry left, ModuleRemove started from it (the program
    // it names is there) offers to finish the removal whenever anything is left, says so with
    // the success text and leaves nothing; without it, ModuleSetup installs whole and
    // ModuleRemove from the new entry leaves nothing. ModuleSetup run at once after the stopped
    // run installs whole either way, and ModuleRemove then leaves nothing.
    void StopModuleRemoveAtEachStep(const char* counter) {
        Fresh();
        ASSERT_EQ(RunSetup(), std::make_pair(kInstalled, QString()));
        Keep("installed");
        bool ranToEnd = false;
        for (int step = 1; !ranToEnd; ++step) {
            ASSERT_LT(step, MaxSteps(counter)) << "ModuleRemove never ran to its end";
            SCOPED_TRACE(std::string("stopped after ") + counter + " step " + std::to_string(step));
            PutBack("installed");
            ranToEnd = !StoppedAt("remove", counter, step);
            Keep("stopped");
            ExpectOneRemovalSweeps();
            PutBack("stopped");
            if (EntryListed()) {
                SCOPED_TRACE("ModuleRemove run again from the entry");
                const QString removal = RunRemoveFromEntry();
                EXPECT_TRUE(removal.endsWith("Driver from your computer|" + kUninstalled))
                    << removal.toStdString();
                EXPECT_EQ(Leftovers(), std::vector<std::string>{});
                EXPECT_EQ(CameraDevices(), std::vector<std::string>{});
            } else if (!Leftovers().empty()) {
                SCOPED_TRACE("no entry: ModuleSetup, then ModuleRemove from the entry");
                Devices(kPluggedDevices);
                EXPECT_EQ(RunSetup(), std::make_pair(kInstalled, QString()));
                ExpectInstalled();
                EXPECT_TRUE(RunRemoveFromEntry().endsWith("|" + kUninstalled));
                EXPECT_EQ(Leftovers(), std::vector<std::string>{});
            }
            PutBack("stopped");
            {
                SCOPED_TRACE("ModuleSetup after it");
                Devices(kPluggedDevices);  // the cameras plugged in again
                EXPECT_EQ(RunSetup(), std::make_pair(kInstalled, QString()));
                ExpectInstalled();
                EXPECT_TRUE(RunRemoveFromEntry().endsWith("|" + kUninstalled));
                EXPECT_EQ(Leftovers(), std::vector<std::string>{});
            }
        }
    }
};

}  // namespace

// ModuleSetup's own steps: the renames of the package files, the class key, the uninstaller's
// folder and its attribute, each copy written and put in place, the entry and its values.
TEST_F(StoppedRunTest, ModuleSetupStoppedAtEachOfItsSteps) { StopModuleSetupAtEachStep("program"); }

// The steps of the store's install: the copies staged, the journal, the class key, the copies
// put in place, the record.
TEST_F(StoppedRunTest, ModuleSetupStoppedAtEachStepOfTheStore) {
    StopModuleSetupAtEachStep("store");
}

// ModuleRemove's own steps: the class key's subkey and the key, each camera device, the entry,
// each of the uninstaller's files and its folder.
TEST_F(StoppedRunTest, ModuleRemoveStoppedAtEachOfItsSteps) {
    StopModuleRemoveAtEachStep("program");
}

// The steps of the store's uninstall: the record with the journal, each file, the journal
// dropped.
TEST_F(StoppedRunTest, ModuleRemoveStoppedAtEachStepOfTheStore) {
    StopModuleRemoveAtEachStep("store");
}

// The steps of every file that ModuleSetup saves or removes itself (registry, attributes, device
// list, the uninstaller's copies): each temporary file made, written and renamed into place.
TEST_F(StoppedRunTest, ModuleSetupStoppedAtEachStepOfItsFileWrites) {
    StopModuleSetupAtEachStep("files");
}

// The same for ModuleRemove, with each file and folder removed before its attribute line.
TEST_F(StoppedRunTest, ModuleRemoveStoppedAtEachStepOfItsFileWrites) {
    StopModuleRemoveAtEachStep("files");
}

// The same package shipped in a second folder with other bytes in its driver file: a second
// record that lists the first one's driver file. ModuleSetup run from there, failing at the
// store's class key (a hive that can no longer be written, the store's test hook) or stopped
// after each step of
// the store's install, leaves the first record's file byte for byte as it was while the second
// is not recorded; run again it installs, and the file holds the second package's bytes.
TEST_F(StoppedRunTest, ASecondPackageChangesTheSharedDriverFileOnlyOnceInstalled) {
    Fresh();
    ASSERT_EQ(RunSetup(), std::make_pair(kInstalled, QString()));
    const std::string driver = win + "/system32/drivers/Tarnwick.sys";
    const auto records = [this] {
        std::vector<std::string> names;
        for (const auto& s : plat::ListProfileSections(win + "/driverstore.ini"))
            if (s.rfind("oem", 0) == 0) names.push_back(s);
        return names;
    };
    prog = (root / "second").string();
    setenv("VORN_PROGDIR", prog.c_str(), 1);
    std::filesystem::create_directories(prog);
    ShipUninstaller();
    ShipPackage("-2000XP32");
    Write(prog + "/Tarnwick-2000XP32.sys", "second driver");
    {
        SCOPED_TRACE("the class key cannot be written");
        setenv("VORN_DIFX_FAIL_CLASS_KEY", "1", 1);
        const QString text = RunSetup().first;
        unsetenv("VORN_DIFX_FAIL_CLASS_KEY");
        EXPECT_TRUE(text.startsWith("Failed to Install the Driver; Unknown err, Ret Value : 5"))
            << text.toStdString();
        EXPECT_EQ(records(), std::vector<std::string>{"oem0.inf"});
        EXPECT_EQ(Read(driver), "driver");
        EXPECT_EQ(Read(win + "/inf/oem0.inf"), kPackageInf);
    }
    Keep("first installed");
    bool ranToEnd = false;
    for (int step = 1; !ranToEnd; ++step) {
        ASSERT_LT(step, 40) << "ModuleSetup never ran to its end";
        SCOPED_TRACE("stopped after store step " + std::to_string(step));
        PutBack("first installed");
        ranToEnd = !StoppedAt("setup", "store", step);
        if (records().size() == 1) {
            EXPECT_EQ(Read(driver), "driver");
        }
        EXPECT_EQ(RunSetup(), std::make_pair(kInstalled, QString()));
        EXPECT_EQ(records(), (std::vector<std::string>{"oem0.inf", "oem1.inf"}));
        EXPECT_EQ(Read(driver), "second driver");
        EXPECT_EQ(Read(win + "/inf/oem0.inf"), kPackageInf);
        EXPECT_EQ(Leftovers(false, false).size(), Leftovers(false, true).size());
    }
}

namespace {

// The camera's package with a second driver file, Quill.sys, beside Tarnwick.sys; `v2` ships
// other bytes in the INF (another description) and in Tarnwick.sys.
std::string TwoFilePackageInf(bool v2) {
    std::string inf = kPackageInf;
    inf.replace(inf.find("Tarnwick.sys = 1"), 16, "Tarnwick.sys = 1\r\nQuill.sys = 1");
    if (v2) inf.replace(inf.find("Quillmark USB Camera"), 20, "Quillmark USB Camera 2");
    return inf;
}

// Each file below the store's folders (inf/ and system32/, temporary files included) with its
// bytes.
std::map<std::string, std::string> StoreFolderFiles(const std::string& win) {
    std::map<std::string, std::string> files;
    for (const char* folder : {"inf", "system32"}) {
        const std::filesystem::path dir = std::filesystem::path(win) / folder;
        if (!std::filesystem::exists(dir)) continue;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
            if (!e.is_directory())
                files[std::filesystem::relative(e.path(), win).string()] =
                    DriverSetupTest::Read(e.path().string());
    }
    return files;
}

}  // namespace

// Files that an installation finds in the store's folders: a driver file that no record lists
// (Tarnwick.sys in a fresh store), or the package's own earlier files on a reinstall of other
// bytes from the same folder (its INF copy and Tarnwick.sys, recorded with their class key
// description). ModuleSetup failing at each step of the store's install up to its record (each
// step's file operation refused, and then also with every later write of driverstore.ini
// refused, the journal left for the next run) leaves every file of the store's folders byte for
// byte as it was, and the class key as it was. Stopped after each step of the install, the next run
// (ModuleRemove's search, which first finishes what a stopped call left) leaves the same, unless
// the stopped call had written its record: then the new package is there whole.
TEST_F(StoppedRunTest, AFailedOrStoppedInstallLeavesEveryFileItFoundAsItWas) {
    const std::string classSubkey = std::string(kCameraClassKey) + "\\0000";
    const std::string classDesc = "<class key> ";
    const auto state = [&] {
        auto files = StoreFolderFiles(win);
        files[classDesc] = RegText(classSubkey, "DriverDesc");
        return files;
    };
    const auto calls = [&] {
        return plat::ListProfileKeys(win + "/driverstore.ini", "Calls").size();
    };
    const struct Case {
        const char* name;
        std::function<void()> prepare;
    } cases[] = {
        {"a driver file that no record lists",
         [&] {
             Fresh();
             ShipPackage("-2000XP32", TwoFilePackageInf(false));
             Write(prog + "/Quill.sys", "quill driver");
             Write(win + "/system32/drivers/Tarnwick.sys", "a driver of no record");
         }},
        {"the package's own earlier files",
         [&] {
             Fresh();
             ShipPackage("-2000XP32", TwoFilePackageInf(false));
             Write(prog + "/Quill.sys", "quill driver");
             ASSERT_EQ(RunSetup(), std::make_pair(kInstalled, QString()));
             ShipPackage("-2000XP32", TwoFilePackageInf(true));
             Write(prog + "/Tarnwick-2000XP32.sys", "driver v2");
             Write(prog + "/Quill.sys", "quill driver v2");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        Keep("prepared");
        const auto before = state();
        // The installation as it is when nothing fails.
        ASSERT_EQ(RunSetup().first.toStdString().rfind("The Quillmark USB Camera", 0), 0u);
        const auto installed = state();
        ASSERT_NE(installed, before);
        ASSERT_EQ(installed.at("system32/drivers/Tarnwick.sys"),
                  Read(prog + "/Tarnwick-2000XP32.sys"));

        bool succeeded = false;
        for (int step = 1; !succeeded; ++step) {
            ASSERT_LT(step, 40) << "the installation never succeeded";
            SCOPED_TRACE("failing store step " + std::to_string(step));
            const QString text = RunSetupFailingAt(step).first;
            succeeded = text.startsWith("The Quillmark USB Camera");
            if (succeeded) {
                EXPECT_EQ(state(), installed);
                continue;
            }
            EXPECT_TRUE(
                text.startsWith("Failed to Install the Driver; Unknown err, Ret Value : 5\n"))
                << text.toStdString();
            EXPECT_EQ(state(), before);
            EXPECT_EQ(plat::ReadProfileValue(win + "/driverstore.ini", "Transaction", "Kind", ""),
                      "");
        }

        // The same with every later write of driverstore.ini refused too, so that the failed
        // run cannot drop its journal: run in a process of its own, whose staged copies the
        // next run then takes back with the journal.
        succeeded = false;
        for (int step = 1; !succeeded; ++step) {
            ASSERT_LT(step, 40) << "the installation never succeeded";
            SCOPED_TRACE("failing store step " + std::to_string(step) + " and the later writes");
            PutBack("prepared");
            const std::size_t callsBefore = calls();
            setenv("VORN_DIFX_FAIL_AT_STEP", (std::to_string(step) + "+").c_str(), 1);
            EXPECT_FALSE(StoppedAt("setup", "program", 1000));
            unsetenv("VORN_DIFX_FAIL_AT_STEP");
            // The installation is counted with its result, unless its last write failed.
            const std::string last = Call(static_cast<int>(calls()));
            succeeded = calls() > callsBefore && last.size() > 11 &&
                        last.compare(last.size() - 11, 11, "|0x00000000") == 0;
            {
                auto sheet = CModuleRemoveApp(services).CreateSheet();
                sheet->show();
                QApplication::processEvents();
            }
            EXPECT_EQ(state(), succeeded ? installed : before) << last;
            EXPECT_EQ(plat::ReadProfileValue(win + "/driverstore.ini", "Transaction", "Kind", ""),
                      "");
        }

        bool ranToEnd = false;
        for (int step = 1; !ranToEnd; ++step) {
            ASSERT_LT(step, 40) << "ModuleSetup never ran to its end";
            SCOPED_TRACE("stopped after store step " + std::to_string(step));
            PutBack("prepared");
            const std::size_t callsBefore = calls();
            ranToEnd = !StoppedAt("setup", "store", step);
            // The record is written with the call counted, and with what is left to finish.
            const std::string kind =
                plat::ReadProfileValue(win + "/driverstore.ini", "Transaction", "Kind", "");
            const bool recorded = kind == "Finish" || (kind.empty() && calls() > callsBefore);
            {
                auto sheet = CModuleRemoveApp(services).CreateSheet();
                sheet->show();
                QApplication::processEvents();
            }
            EXPECT_EQ(state(), recorded ? installed : before) << "journal kind " << kind;
            EXPECT_EQ(plat::ReadProfileValue(win + "/driverstore.ini", "Transaction", "Kind", ""),
                      "");
        }
    }
}

namespace {

// A process that runs until the test lets it end (it blocks reading a pipe).
class RunningProcess {
public:
    RunningProcess() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[1]);
            char c = 0;
            (void)!::read(fds[0], &c, 1);
            ::_exit(0);
        }
        ::close(fds[0]);
        release_ = fds[1];
    }
    ~RunningProcess() {
        ::close(release_);
        int status = 0;
        if (pid_ > 0) ::waitpid(pid_, &status, 0);
    }
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;
};

std::string Hex8(pid_t pid) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(pid));
    return hex;
}

}  // namespace

// A stopped installation's staged copies carry its process id in their names. Whether their
// writer still runs is known by the lock it held on them, which the kernel dropped with it, never
// by that id: with the stopped process a zombie that nobody collected, or with its id given to
// another process that runs (its copies and its journal renamed so, as when the id was reused),
// ModuleSetup run again after each step of the store's install installs whole, and ModuleRemove
// then removes everything.
TEST_F(StoppedRunTest, AStoppedWritersIdGivenToARunningProcessOrKeptByAZombieStopsNothing) {
    for (const bool reused : {false, true}) {
        bool ranToEnd = false;
        for (int step = 1; !ranToEnd; ++step) {
            ASSERT_LT(step, 40) << "ModuleSetup never ran to its end";
            SCOPED_TRACE(std::string(reused ? "id given to a running process" : "a zombie") +
                         ", stopped after store step " + std::to_string(step));
            Fresh();
            pid_t stopped = -1;
            ranToEnd = !StoppedAt("setup", "store", step, &stopped);
            RunningProcess other;
            ASSERT_GT(other.Pid(), 0);
            if (reused) {
                // The stopped writer's temporary files and its journal under the running id.
                const std::string from = "-" + Hex8(stopped) + "-";
                int status = 0;
                ASSERT_EQ(::waitpid(stopped, &status, 0), stopped);
                stopped = -1;
                const std::string to = "-" + Hex8(other.Pid()) + "-";
                std::vector<std::filesystem::path> temps;
                for (const auto& e : std::filesystem::recursive_directory_iterator(win))
                    if (e.path().filename().string().rfind(".~", 0) == 0) temps.push_back(e.path());
                for (const auto& t : temps) {
                    std::string name = t.filename().string();
                    if (name.size() > 19 && name.compare(10, 10, from) == 0)
                        std::filesystem::rename(t, t.parent_path() / name.replace(10, 10, to));
                }
                std::string store = Read(win + "/driverstore.ini");
                for (auto at = store.find(from); at != std::string::npos; at = store.find(from))
                    store.replace(at, from.size(), to);
                Write(win + "/driverstore.ini", store);
            }
            ExpectInstallsAndRemovesWhole();
            if (stopped > 0) {
                int status = 0;
                EXPECT_EQ(::waitpid(stopped, &status, 0), stopped);
            }
        }
    }
}

// The installed Tarnwick.sys and INF copy each with a second link outside the Windows directory
// (a backup made with `ln`), and ModuleSetup run again with a new driver, stopped after each step
// of the store's install (each copy staged, put in place, or taking the place of the file it
// replaces), on a file system that exchanges names and on one that cannot: ModuleRemove run
// next finishes or takes back the stopped call and removes the package whole, and ModuleSetup
// run next instead installs the new driver whole. Neither is stopped by the links, nothing is
// orphaned, and the backups keep the first driver's bytes. Failing at each step instead, the
// reinstall says what the files hold: failed, every file is as it was, with its links.
TEST_F(StoppedRunTest, ADriverFileWithASecondLinkStopsNoRunAfterAKilledReinstall) {
    const std::string driver = win + "/system32/drivers/Tarnwick.sys";
    const std::string backup = (root / "backup").string();
    const auto expectBackups = [&] {
        EXPECT_EQ(Read(backup + "/Tarnwick.sys"), "driver");
        EXPECT_EQ(Read(backup + "/oem0.inf"), kPackageInf);
    };
    for (const char* exchange : {"", "refused"}) {
        if (*exchange) setenv("VORN_DIFX_NO_EXCHANGE", "1", 1);
        for (const char* next : {"ModuleRemove", "ModuleSetup"}) {
            bool ranToEnd = false;
            for (int step = 1; !ranToEnd; ++step) {
                ASSERT_LT(step, 40) << "ModuleSetup never ran to its end";
                SCOPED_TRACE(std::string(*exchange ? "no exchange, " : "") + next +
                             " after store step " + std::to_string(step));
                Fresh();
                ASSERT_EQ(RunSetup(), std::make_pair(kInstalled, QString()));
                std::filesystem::remove_all(backup);
                std::filesystem::create_directories(backup);
                std::filesystem::create_hard_link(driver, backup + "/Tarnwick.sys");
                std::filesystem::create_hard_link(win + "/inf/oem0.inf", backup + "/oem0.inf");
                Write(prog + "/Tarnwick-2000XP32.sys", "driver v2");
                ranToEnd = !StoppedAt("setup", "store", step);
                if (std::string(next) == "ModuleRemove") {
                    const QString removal = RunRemoveFromEntry();
                    EXPECT_TRUE(removal.endsWith("Driver from your computer|" + kUninstalled))
                        << removal.toStdString();
                } else {
                    EXPECT_EQ(RunSetup(), std::make_pair(kInstalled, QString()));
                    EXPECT_EQ(Read(driver), "driver v2");
                    EXPECT_EQ(KilledRunDebris(), std::vector<std::string>{});
                    auto sections = plat::ListProfileSections(win + "/driverstore.ini");
                    std::sort(sections.begin(), sections.end());
                    EXPECT_EQ(sections, (std::vector<std::string>{"Calls", "oem0.inf"}));
                    EXPECT_TRUE(RunRemoveFromEntry().endsWith("|" + kUninstalled));
                }
                EXPECT_EQ(Leftovers(false), std::vector<std::string>{});
                expectBackups();
            }
        }
        // Failing at each step, those after the record included: a failure says so with every
        // file as it was, the links of the replaced files too; a success has the new driver.
        bool succeeded = false;
        for (int step = 1; !succeeded; ++step) {
            ASSERT_LT(step, 40) << "the installation never succeeded";
            SCOPED_TRACE(std::string(*exchange ? "no exchange, " : "") + "failing store step " +
                         std::to_string(step));
            Fresh();
            ASSERT_EQ(RunSetup(), std::make_pair(kInstalled, QString()));
            std::filesystem::remove_all(backup);
            std::filesystem::create_directories(backup);
            std::filesystem::create_hard_link(driver, backup + "/Tarnwick.sys");
            std::filesystem::create_hard_link(win + "/inf/oem0.inf", backup + "/oem0.inf");
            Write(prog + "/Tarnwick-2000XP32.sys", "driver v2");
            setenv("VORN_DIFX_FAIL_AT_STEP", std::to_string(step).c_str(), 1);
            const QString text = RunSetup().first;
            unsetenv("VORN_DIFX_FAIL_AT_STEP");
            succeeded = text.startsWith(kInstalled);
            if (succeeded) {
                EXPECT_EQ(Read(driver), "driver v2");
            } else {
                EXPECT_TRUE(
                    text.startsWith("Failed to Install the Driver; Unknown err, Ret Value : 5\n"))
                    << text.toStdString();
                EXPECT_TRUE(std::filesystem::equivalent(driver, backup + "/Tarnwick.sys"));
                EXPECT_TRUE(
                    std::filesystem::equivalent(win + "/inf/oem0.inf", backup + "/oem0.inf"));
                EXPECT_EQ(
                    plat::ReadProfileValue(win + "/driverstore.ini", "Transaction", "Kind", ""),
                    "");
            }
            EXPECT_EQ(KilledRunDebris(), std::vector<std::string>{});
            EXPECT_TRUE(RunRemoveFromEntry().endsWith("|" + kUninstalled));
            EXPECT_EQ(Leftovers(false), std::vector<std::string>{});
            expectBackups();
        }
    }
    unsetenv("VORN_DIFX_NO_EXCHANGE");
}

// An INF with comments after its values and ';' and '"' inside quotes: ModuleSetup installs the
// package with every file it lists and says so with the description as the INF means it, which
// ModuleRemove's welcome names too before it removes everything.
TEST_F(StoppedRunTest, AnInfWithCommentsAndQuotesIsReadAsItMeans) {
    const std::string commented =
        "[Version]\r\nClassGuid={8E4FD20C-48DD-4485-BB71-C5847A8F582B} ; the camera class\r\n"
        "[SourceDisksFiles]\r\nTarnwick.sys = 1 ; the driver\r\n; Old.sys = 1\r\n"
        "Quill.sys ; = 1, its helper\r\n"
        "[Models]\r\n%DeviceDesc%=Camera, USB\\VID_FFFF&PID_3400 ; the camera\r\n"
        "[Strings]\r\nDeviceDesc=\"Quillmark USB Camera\" ; shown in the device list\r\n";
    const std::string quoted =
        "[Version]\r\nClassGuid={8E4FD20C-48DD-4485-BB71-C5847A8F582B}\r\n"
        "[SourceDisksFiles]\r\n\"Tarnwick.sys\" = 1\r\nQuill.sys = 1 ; its helper\r\n"
        "[Models]\r\n%DeviceDesc%=Camera, USB\\VID_FFFF&PID_3400\r\n"
        "[Strings]\r\nDeviceDesc=\"Quillmark; \"\"USB\"\" Camera\" ; shown\r\n";
    const struct Case {
        const char* name;
        const std::string* inf;
        QString desc;
    } cases[] = {
        {"comments after DeviceDesc and [SourceDisksFiles] lines", &commented,
         "Quillmark USB Camera"},
        {"';' and '\"' inside quotes", &quoted, "Quillmark; \"USB\" Camera"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        ShipPackage("-2000XP32", *c.inf);
        Write(prog + "/Quill.sys", "helper");
        EXPECT_EQ(
            RunSetup(),
            std::make_pair("The " + c.desc + " Driver was successfully installed.", QString()));
        EXPECT_EQ(Read(win + "/system32/drivers/Tarnwick.sys"), "driver");
        EXPECT_EQ(Read(win + "/system32/drivers/Quill.sys"), "helper");
        EXPECT_EQ(RunRemoveFromEntry(), "Click \"Next\" to uninstall the\n" + c.desc +
                                            "\nDriver from your computer|" + kUninstalled);
        EXPECT_EQ(Leftovers(false), std::vector<std::string>{});
    }
}

// ModuleSetup failing at each step of the store's install, those after its record included (a
// copy that cannot replace the file it replaces): with a driver file there that no record lists,
// and over the package's own earlier install. The result says what the files hold: a failure
// leaves every file as it was, with no record of the install and nothing left to finish, and
// the success text comes with the new package in place. The uninstaller is registered either
// way, and ModuleRemove started from its entry leaves no package, class key or entry.
TEST_F(StoppedRunTest, AFailureAtAnyStepSaysWhatTheFilesHoldAndRegistersTheUninstaller) {
    const std::string driver = win + "/system32/drivers/Tarnwick.sys";
    const auto records = [this] {
        std::vector<std::string> names;
        for (const auto& s : plat::ListProfileSections(win + "/driverstore.ini"))
            if (s.rfind("oem", 0) == 0) names.push_back(s);
        return names;
    };
    const struct Case {
        const char* name;
        std::function<void()> prepare;
    } cases[] = {
        {"a driver file that no record lists",
         [&] {
             Fresh();
             Write(driver, "a driver of no record");
         }},
        {"the package's own earlier install",
         [&] {
             Fresh();
             ASSERT_EQ(RunSetup(), std::make_pair(kInstalled, QString()));
             Write(prog + "/Tarnwick-2000XP32.sys", "driver v2");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        Keep("prepared");
        const std::string driverBefore = Read(driver);
        const auto recordsBefore = records();
        bool succeeded = false;
        int failedAfterRecord = 0;
        for (int step = 1; !succeeded; ++step) {
            ASSERT_LT(step, 40) << "the installation never succeeded";
            SCOPED_TRACE("failing store step " + std::to_string(step));
            const auto [text, uninstaller] = RunSetupFailingAt(step);
            succeeded = text.startsWith(kInstalled);
            EXPECT_EQ(uninstaller, QString());
            EXPECT_TRUE(EntryListed());
            if (succeeded) {
                EXPECT_EQ(Read(driver), Read(prog + "/Tarnwick-2000XP32.sys"));
                EXPECT_EQ(records().size(), 1u);
            } else {
                EXPECT_TRUE(
                    text.startsWith("Failed to Install the Driver; Unknown err, Ret Value : 5\n"))
                    << text.toStdString();
                EXPECT_EQ(Read(driver), driverBefore);
                EXPECT_EQ(records(), recordsBefore);
                EXPECT_EQ(
                    plat::ReadProfileValue(win + "/driverstore.ini", "Transaction", "Kind", ""),
                    "");
                // The steps after the record: its write counted the call, which now reads as
                // the failure.
                const std::string last = Call(static_cast<int>(
                    plat::ListProfileKeys(win + "/driverstore.ini", "Calls").size()));
                if (last.size() > 11 && last.compare(last.size() - 11, 11, "|0x00000005") == 0)
                    ++failedAfterRecord;
            }
            const bool package = !records().empty();
            const QString removal = RunRemoveFromEntry();
            if (package) {
                EXPECT_TRUE(removal.endsWith(kUninstalled)) << removal.toStdString();
            }
            EXPECT_FALSE(EntryListed());
            EXPECT_EQ(records(), std::vector<std::string>{});
            EXPECT_FALSE(KeyExists(kCameraClassKey));
        }
        EXPECT_GT(failedAfterRecord, 0) << "no failure after the record was provoked";
    }
}

// Each failure of an installation that leaves every file it may use usable registers the
// uninstaller, and ModuleRemove started from its entry then leaves nothing of the installer
// (the driver file that no record lists stays):
// a driver file the store cannot replace (immutable), the store's lock held by a stopped
// process, driverstore.ini's lock held by a running one, a driver file that cannot be put in
// place after the record. A file the run cannot use (driverstore.ini a named pipe) changes
// nothing and registers none.
TEST_F(StoppedRunTest, EveryFailureButAnUnusableFileRegistersTheUninstaller) {
    plat::SetProcessClock(&clock);  // the waits for a running holder pass at once
    const std::string driver = win + "/system32/drivers/Tarnwick.sys";
    std::unique_ptr<StoppedLockHolder> stopped;
    std::unique_ptr<RunningLockHolder> running;
    const struct Case {
        const char* name;
        std::function<void()> prepare;
        bool registered;
    } cases[] = {
        {"an immutable driver file",
         [&] {
             Write(driver, "a driver of no record");
             ASSERT_TRUE(SetImmutable(driver, true));
         },
         true},
        {"the store's lock held by a stopped process",
         [&] {
             Write(win + "/driverstore.lock", "");
             stopped = std::make_unique<StoppedLockHolder>(win + "/driverstore.lock");
             ASSERT_TRUE(stopped->Stopped());
         },
         true},
        {"driverstore.ini's lock held by a running process",
         [&] {
             running = std::make_unique<RunningLockHolder>(win + "/driverstore.ini.lock",
                                                           O_RDWR | O_CREAT);
             ASSERT_TRUE(running->Locked());
         },
         true},
        {"a driver file that cannot be put in place after the record",
         [&] {
             Write(driver, "a driver of no record");
             // Staged (2), journal, class key, INF copy, record: the 7th step puts the driver
             // file in place.
             setenv("VORN_DIFX_FAIL_AT_STEP", "7", 1);
         },
         true},
        {"driverstore.ini a named pipe",
         [&] { ASSERT_EQ(::mkfifo((win + "/driverstore.ini").c_str(), 0644), 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        c.prepare();
        const auto [text, uninstaller] = RunSetup();
        unsetenv("VORN_DIFX_FAIL_AT_STEP");
        stopped.reset();
        running.reset();
        SetImmutable(driver, false);
        EXPECT_TRUE(text.startsWith("Failed to Install the Driver; Unknown err, Ret Value : "))
            << text.toStdString();
        EXPECT_EQ(uninstaller, QString());
        EXPECT_EQ(EntryListed(), c.registered);
        EXPECT_EQ(Exists(Hidden()), c.registered);
        if (!c.registered) continue;
        RunRemoveFromEntry();
        std::vector<std::string> left;
        for (const auto& l : Leftovers(false))
            if (l != "system32/drivers/Tarnwick.sys") left.push_back(l);
        EXPECT_EQ(left, std::vector<std::string>{});
    }
    plat::SetProcessClock(nullptr);
}

// An installation that the store refused (an INF without a ClassGuid or whose ClassGuid names a
// string that [Strings] does not hold, or a package file missing) registered only the
// uninstaller: ModuleRemove started from its entry removes the uninstaller and its entry, says
// that no driver is installed rather than that one was uninstalled, and keeps the cameras, as
// it keeps them when the uninstaller's folder is left empty after a complete removal.
TEST_F(StoppedRunTest, AfterARefusedInstallationTheUninstallerClaimsNoRemoval) {
    std::string undefinedClass = kPackageInf;
    undefinedClass.replace(undefinedClass.find("{8E4FD20C"), 38, "%CG%");
    const struct Case {
        const char* name;
        std::function<void()> prepare;
        QString text;
    } cases[] = {
        {"an INF without a ClassGuid",
         [&] { ShipPackage("-2000XP32", "[Version]\r\nClass=Image\r\n"); },
         "Failed to Install the Driver; Specified INF file is not valid"},
        {"a ClassGuid of a string that is not there",
         [&] { ShipPackage("-2000XP32", undefinedClass); },
         "Failed to Install the Driver; Specified INF file is not valid"},
        {"the driver file missing",
         [&] { std::filesystem::remove(prog + "/Tarnwick-2000XP32.sys"); },
         "Failed to Install the Driver; Missing driver package files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        c.prepare();
        const auto cameras = CameraDevices();
        ASSERT_EQ(cameras.size(), 2u);
        const auto [text, uninstaller] = RunSetup();
        EXPECT_TRUE(text.startsWith(c.text)) << text.toStdString();
        EXPECT_EQ(uninstaller, QString());
        ASSERT_TRUE(EntryListed());
        EXPECT_EQ(RunRemoveFromEntry(),
                  "Click \"Next\" to uninstall the\n\nDriver from your "
                  "computer|There is no USB driver installed in your PC");
        EXPECT_EQ(Leftovers(false), std::vector<std::string>{});
        EXPECT_EQ(CameraDevices(), cameras);
        // The next installation finds the cameras.
        ShipPackage("-2000XP32");
        EXPECT_EQ(RunSetup(), std::make_pair(kInstalled, QString()));
    }

    SCOPED_TRACE("the uninstaller's folder left empty after a complete removal");
    Fresh();
    EXPECT_EQ(RunSetup(), std::make_pair(kInstalled, QString()));
    EXPECT_EQ(RunRemoveFromEntry(),
              "Click \"Next\" to uninstall the\nQuillmark USB Camera\nDriver from your "
              "computer|" +
                  kUninstalled);
    EXPECT_EQ(CameraDevices(), std::vector<std::string>{});
    Devices(kPluggedDevices);
    std::filesystem::create_directory(Hidden());
    const auto before = TreeSnapshot();
    EXPECT_EQ(RunRemove(), kNoDriver);
    ExpectSameTree(before, TreeSnapshot());
    EXPECT_EQ(CameraDevices().size(), 2u);
}

// On a Windows directory without a registry (no hive, no registry/ folder), with no uninstaller
// beside ModuleSetup so that nothing of the run is registered: an installation that fails
// because the class key cannot be written, or at any step of the store's, says so and leaves
// the directory as it was (but for the store's count of its calls): the hive that the class key
// made goes with it, with its folder and lock file, and the uninstaller's folder that the
// failed copy made goes too.
TEST_F(StoppedRunTest, AFailedInstallationWithoutARegistryLeavesTheWindowsDirectoryAsItWas) {
    Fresh();
    std::filesystem::remove(prog + "/ModuleRemove");
    Keep("prepared");
    const auto withoutCalls = [this] {
        auto tree = TreeSnapshot();
        tree.erase("win/driverstore.ini");
        return tree;
    };
    const auto before = withoutCalls();
    const auto expectAsBefore = [&] {
        ExpectSameTree(before, withoutCalls());
        for (const auto& section : plat::ListProfileSections(win + "/driverstore.ini"))
            EXPECT_EQ(section, "Calls");
    };
    const std::string hive = win + "/registry/HKEY_LOCAL_MACHINE.ini";
    {
        SCOPED_TRACE("the class key cannot be written");
        setenv("VORN_DIFX_FAIL_CLASS_KEY", "1", 1);
        const auto [text, uninstaller] = RunSetup();
        unsetenv("VORN_DIFX_FAIL_CLASS_KEY");
        EXPECT_TRUE(text.startsWith("Failed to Install the Driver; Unknown err, Ret Value : 5\n" +
                                    QString::fromStdString(hive) + " cannot be written"))
            << text.toStdString();
        EXPECT_EQ(uninstaller, " Failed to Install the Uninstaller. ");
        expectAsBefore();
    }
    bool succeeded = false;
    int failures = 0;
    for (int step = 1; !succeeded; ++step) {
        ASSERT_LT(step, 40) << "the installation never succeeded";
        SCOPED_TRACE("failing store step " + std::to_string(step));
        const auto [text, uninstaller] = RunSetupFailingAt(step);
        EXPECT_EQ(uninstaller, " Failed to Install the Uninstaller. ");
        succeeded = text.startsWith(kInstalled);
        if (succeeded) continue;
        ++failures;
        EXPECT_TRUE(text.startsWith("Failed to Install the Driver; Unknown err, Ret Value : 5\n"))
            << text.toStdString();
        expectAsBefore();
    }
    EXPECT_GT(failures, 3);
}

// What ModuleRemove does after a complete removal, with the cameras plugged in again, and after
// an installation since then that the store refused (its lock held by a stopped process, a
// ClassGuid of a string that [Strings] lacks, the driver file missing), that failed (the class
// key cannot be written, a driver file of no record that cannot be replaced after the record) or
// that was stopped before the store recorded its package:
// no package of this run left the store, so it says that no driver is installed, never that one
// was uninstalled, and keeps the cameras; the uninstaller that the installation registered goes.
// A correct installation then finds the cameras, and its removal takes them.
TEST_F(StoppedRunTest, ARemovalThatRemovedNoPackageKeepsTheCamerasAndClaimsNone) {
    std::string undefinedClass = kPackageInf;
    undefinedClass.replace(undefinedClass.find("{8E4FD20C"), 38, "%CG%");
    const std::string driver = win + "/system32/drivers/Tarnwick.sys";
    const QString offered = "Click \"Next\" to uninstall the\n\nDriver from your computer|";
    std::unique_ptr<StoppedLockHolder> holder;
    const struct Case {
        const char* name;
        std::function<void()> prepare;
        QString setup;  // how the installation's text begins; empty: no installation
    } cases[] = {
        {"nothing since", [] {}, {}},
        {"an installation stopped in the store before its record, which registered nothing",
         [&] {
             // Staged (2), the journal: stopped with its copies named.
             ASSERT_TRUE(StoppedAt("setup", "store", 3));
             EXPECT_EQ(plat::ReadProfileValue(win + "/driverstore.ini", "Transaction", "File2", "")
                           .rfind("new|inf|oem0.inf|", 0),
                       0u);
         },
         {}},
        {"the store's lock held by a stopped process",
         [&] {
             holder = std::make_unique<StoppedLockHolder>(win + "/driverstore.lock");
             ASSERT_TRUE(holder->Stopped());
         },
         "Failed to Install the Driver; Unknown err, Ret Value : 32\n"},
        {"a ClassGuid of a string that is not there",
         [&] { ShipPackage("-2000XP32", undefinedClass); },
         "Failed to Install the Driver; Specified INF file is not valid"},
        {"the driver file missing",
         [&] { std::filesystem::remove(prog + "/Tarnwick-2000XP32.sys"); },
         "Failed to Install the Driver; Missing driver package files"},
        {"the class key cannot be written", [] { setenv("VORN_DIFX_FAIL_CLASS_KEY", "1", 1); },
         "Failed to Install the Driver; Unknown err, Ret Value : 5\n"},
        {"a driver file that cannot be put in place after the record",
         [&] {
             Write(driver, "a driver of no record");
             // Staged (2), journal, class key, INF copy, record: the 7th step puts the driver
             // file in place.
             setenv("VORN_DIFX_FAIL_AT_STEP", "7", 1);
         },
         "Failed to Install the Driver; Unknown err, Ret Value : 5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        ASSERT_EQ(RunSetup(), std::make_pair(kInstalled, QString()));
        ASSERT_TRUE(RunRemoveFromEntry().endsWith("|" + kUninstalled));
        ASSERT_EQ(CameraDevices(), std::vector<std::string>{});
        Devices(kPluggedDevices);
        const auto cameras = CameraDevices();
        c.prepare();
        if (!c.setup.isEmpty()) {
            const QString text = RunSetup().first;
            EXPECT_TRUE(text.startsWith(c.setup)) << text.toStdString();
            EXPECT_TRUE(EntryListed());
        }
        unsetenv("VORN_DIFX_FAIL_CLASS_KEY");
        unsetenv("VORN_DIFX_FAIL_AT_STEP");
        holder.reset();
        if (c.setup.isEmpty()) EXPECT_EQ(RunRemove().toStdString(), kNoDriver.toStdString());
        else EXPECT_EQ(RunRemoveFromEntry().toStdString(), (offered + kNoDriver).toStdString());
        EXPECT_EQ(CameraDevices(), cameras);
        EXPECT_FALSE(EntryListed());
        EXPECT_FALSE(Exists(Hidden()));
        // Run again, it finds nothing to remove.
        EXPECT_EQ(RunRemove().toStdString(), kNoDriver.toStdString());
        EXPECT_EQ(CameraDevices(), cameras);

        // The package shipped whole again (a stopped run left it under its plain names).
        for (const char* ext : {".inf", ".sys"}) std::filesystem::remove(prog + "/Tarnwick" + ext);
        ShipPackage("-2000XP32");
        EXPECT_EQ(RunSetup().first.toStdString(), kInstalled.toStdString());
        EXPECT_EQ(RunRemoveFromEntry().toStdString(),
                  ("Click \"Next\" to uninstall the\nQuillmark USB Camera\nDriver from your "
                   "computer|" +
                   kUninstalled)
                      .toStdString());
        EXPECT_EQ(CameraDevices(), std::vector<std::string>{});
    }
}

namespace {

// Every entry of the Windows directory, folders included: its kind and its bytes (lock files
// that are empty left out, as every call of the store makes its own); with `withoutCalls`,
// driverstore.ini without its count of calls.
std::map<std::string, std::string> WindowsTree(const std::string& win, bool withoutCalls) {
    std::map<std::string, std::string> tree;
    for (const auto& e : std::filesystem::recursive_directory_iterator(win)) {
        const std::string name = std::filesystem::relative(e.path(), win).string();
        if (e.is_directory()) {
            tree[name] = "folder";
            continue;
        }
        std::string text = DriverSetupTest::Read(e.path().string());
        if (text.empty() && name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0)
            continue;
        if (withoutCalls && name == "driverstore.ini") {
            const auto from = text.find("[Calls]");
            if (from != std::string::npos) {
                const auto to = text.find("\n[", from);
                text.erase(from, to == std::string::npos ? std::string::npos : to + 1 - from);
            }
        }
        tree[name] = "file: " + text;
    }
    return tree;
}

}  // namespace

// ModuleSetup's first installation on a Windows directory that holds only the device list,
// stopped after each step of the store's install, then ModuleSetup or ModuleRemove run next: the
// Windows directory is, entry for entry, folders included, what that next run makes of the
// directory as the stopped run found it, byte for byte, when the next call took the stopped
// install back. One that the stopped run had recorded is finished instead: then it is what the
// next run makes of the package installed (the store's count of calls aside).
TEST_F(StoppedRunTest, AStoppedFirstInstallTakenBackLeavesTheWindowsDirectoryAsItFoundIt) {
    Fresh();
    Keep("bare");
    const auto removeText = [this] { return RunRemove(); };
    const auto setupText = [this] { return RunSetup().first; };
    // What each next run makes of the directory as the stopped run found it, and ModuleRemove
    // of it with the package installed by the store alone (as the stopped run's recorded call).
    const auto runOnBare = [&](const std::function<QString()>& run, QString* text) {
        PutBack("bare");
        *text = run();
        return std::make_pair(WindowsTree(win, false), WindowsTree(win, true));
    };
    QString bareSetup, bareRemove, installedRemove;
    const auto afterSetup = runOnBare(setupText, &bareSetup);
    const auto afterRemove = runOnBare(removeText, &bareRemove).first;
    ASSERT_EQ(bareSetup, kInstalled);
    ASSERT_EQ(bareRemove, kNoDriver);
    PutBack("bare");
    for (const char* ext : {".inf", ".sys"})
        std::filesystem::rename(prog + "/Tarnwick-2000XP32" + ext, prog + "/Tarnwick" + ext);
    ASSERT_EQ(DriverPackageInstallA((prog + "/Tarnwick.inf").c_str(), 0x15, nullptr, nullptr), 0u);
    installedRemove = RunRemove();
    ASSERT_TRUE(installedRemove.endsWith("|" + kUninstalled)) << installedRemove.toStdString();
    const auto installedThenRemoved = WindowsTree(win, true);

    int takenBack = 0;
    bool ranToEnd = false;
    for (int step = 1; !ranToEnd; ++step) {
        ASSERT_LT(step, MaxSteps("store")) << "ModuleSetup never ran to its end";
        SCOPED_TRACE("stopped after store step " + std::to_string(step));
        PutBack("bare");
        ranToEnd = !StoppedAt("setup", "store", step);
        if (ranToEnd) break;
        bool recorded = false;
        for (const auto& s : plat::ListProfileSections(win + "/driverstore.ini"))
            recorded = recorded || s.rfind("oem", 0) == 0;
        takenBack += recorded ? 0 : 1;
        Keep("stopped");
        {
            SCOPED_TRACE("ModuleSetup next");
            EXPECT_EQ(RunSetup().first, kInstalled);
            ExpectSameTree(recorded ? afterSetup.second : afterSetup.first,
                           WindowsTree(win, recorded));
        }
        PutBack("stopped");
        {
            SCOPED_TRACE("ModuleRemove next");
            const QString text = RunRemove();
            EXPECT_EQ(text, recorded ? installedRemove : bareRemove);
            ExpectSameTree(recorded ? installedThenRemoved : afterRemove,
                           WindowsTree(win, recorded));
        }
    }
    EXPECT_GT(takenBack, 2);
}
