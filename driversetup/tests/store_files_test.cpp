// Both programs with each path that they and the driver store use made unusable: a link inside
// and outside the Windows directory, a named pipe, a plain file where a folder belongs, a folder
// where a file belongs, unreadable (to a user other than root) and immutable. The run fails
// with the entry named, no text says success, and nothing changes: no file, no link.
#include "driversetup_fixture.h"

#include "InstallSheet.h"
#include "ModuleRemoveApp.h"
#include "ModuleSetupApp.h"
#include "UninstallSheet.h"
#include "difxapi.h"
#include "file_flags.h"
#include "stopped_lock_holder.h"
#include "threads_left.h"
#include "plat/atomic_file.h"
#include "plat/process_clock.h"

#include <QLineEdit>
#include <QTimer>

#include <poll.h>
#include <sys/mount.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr uid_t kNobodyUser = 65534;

enum class Kind {
    LinkInside,
    LinkOutside,
    Pipe,
    PlainFile,
    Folder,
    Unreadable,
    Immutable,
    HeldByAStoppedProcess
};
const char* KindName(Kind k) {
    switch (k) {
        case Kind::LinkInside:
            return "a link inside the Windows directory";
        case Kind::LinkOutside:
            return "a link out of the Windows directory";
        case Kind::Pipe:
            return "a named pipe";
        case Kind::PlainFile:
            return "a plain file";
        case Kind::Folder:
            return "a folder";
        case Kind::Unreadable:
            return "unreadable";
        case Kind::Immutable:
            return "immutable";
        case Kind::HeldByAStoppedProcess:
            return "held by a stopped process";
    }
    return "";
}

class StoreFilesTest : public DriverSetupTest {
protected:
    static void RunTimerNow(QWizard& sheet) {
        if (auto* timer = sheet.currentPage()->findChild<QTimer*>("timer1"))
            if (timer->isActive()) timer->start(0);
    }
    // One program's run as the user makes it; its texts: ModuleSetup's end page (1003 and
    // 1006), ModuleRemove's welcome text (1000) when it offers no Next, else its removal text
    // (1001).
    std::string RunSetup() {
        auto sheet = CModuleSetupApp(services).CreateSheet();
        sheet->show();
        QApplication::processEvents();
        Click(*sheet, 12324);
        if (sheet->currentId() != 132) return "<no end page>";
        RunTimerNow(*sheet);
        if (!WaitForFinish(*sheet)) return "<no Finish>";
        return (Text(sheet.get(), 1003) + "|" + Text(sheet.get(), 1006)).toStdString();
    }
    std::string RunRemove() {
        auto sheet = CModuleRemoveApp(services).CreateSheet();
        sheet->show();
        QApplication::processEvents();
        if (!Offered(*sheet, 12324)) return Text(sheet.get(), 1000).toStdString();
        Click(*sheet, 12324);
        RunTimerNow(*sheet);
        if (!WaitForFinish(*sheet)) return "<no Finish>";
        return Text(sheet.get(), 1001).toStdString();
    }
    // The same in a child process that runs as the user "nobody" (root reads every file), its
    // texts passed back through a pipe; the whole test folder is handed to that user first.
    std::string RunAsNobody(bool remove) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(root))
            if (::lchown(e.path().c_str(), kNobodyUser, kNobodyUser) != 0) return "<chown failed>";
        if (::lchown(root.c_str(), kNobodyUser, kNobodyUser) != 0) return "<chown failed>";
        return InChild([&] {
            return ::setgid(kNobodyUser) == 0 && ::setuid(kNobodyUser) == 0
                       ? (remove ? RunRemove() : RunSetup())
                       : "<setuid failed>";
        });
    }
    // Runs the body in a child process (a fork of this one, which must run no other thread of
    // its own) and gives the text it returned, passed back through a pipe.
    static std::string InChild(const std::function<std::string()>& body) {
        if (!ForkIsSafe()) return "<the test program runs other threads; a fork is not safe>";
        int out[2];
        if (::pipe(out) != 0) return "<no pipe>";
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(out[0]);
            std::string text;
            try {
                text = body();
            } catch (const std::exception& e) {
                text = std::string("<exception: ") + e.what() + ">";
            }
            const bool written =
                ::write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
            ::_exit(written ? 0 : 1);
        }
        ::close(out[1]);
        std::string text;
        char buf[4096];
        for (;;) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 30000) <= 0) {
                ::kill(pid, SIGKILL);
                text += "<child timed out>";
                break;
            }
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<std::size_t>(n));
        }
        ::close(out[0]);
        ::waitpid(pid, nullptr, 0);
        return text;
    }

    // An installed package, uninstaller and entry, with the package shipped beside ModuleSetup.
    void Installed() {
        ShipPackage("");
        ShipUninstaller();
        AttachCamera();
        Write(win + "/attributes.ini", "[Attributes]\r\n");
        ASSERT_EQ(DriverPackageInstallA((prog + "/Tarnwick.inf").c_str(), 0x15, nullptr, nullptr),
                  0u);
        Write(Hidden() + "/ModuleRemove", "uninstaller program");
        Write(Hidden() + "/libdifxapi.so", "driver store library");
        ASSERT_TRUE(plat::SetFileAttributes(Hidden().c_str(), plat::FILE_ATTRIBUTE_HIDDEN));
        SetRegText(kEntry, "UninstallString", win + "\\$QMXUSBUninstall$\\\\ModuleRemove.exe");
        SetRegText(kEntry, "DisplayName", "QUILLMARK CCD Signaling Process Module");
        std::filesystem::rename(prog + "/Tarnwick.inf", prog + "/Tarnwick-2000XP32.inf");
        std::filesystem::rename(prog + "/Tarnwick.sys", prog + "/Tarnwick-2000XP32.sys");
        // The lock files of the store and of the INI files, as the writers leave them.
        for (const char* lock :
             {"driverstore.lock", "driverstore.ini.lock", "registry/HKEY_LOCAL_MACHINE.ini.lock",
              "devices.ini.lock", "attributes.ini.lock"})
            Write(win + "/" + lock, "");
    }

    // A process that took the lock of a lock file and was stopped (none: null).
    std::unique_ptr<StoppedLockHolder> m_holder;

    // Makes the entry unusable in the given way; empty when done, else why this system cannot.
    std::string Break(const std::string& path, bool folder, Kind kind) {
        const auto moveTo = [&](const std::filesystem::path& place) {
            std::filesystem::create_directories(place.parent_path());
            std::filesystem::rename(path, place);
            std::filesystem::create_symlink(place, path);
        };
        const std::string name = std::filesystem::relative(path, win).string();
        switch (kind) {
            case Kind::LinkInside:
                moveTo(std::filesystem::path(win) / "elsewhere" / name);
                return {};
            case Kind::LinkOutside:
                moveTo(root / "outside" / name);
                return {};
            case Kind::Pipe:
                std::filesystem::remove_all(path);
                return ::mkfifo(path.c_str(), 0600) == 0 ? "" : "no named pipe";
            case Kind::PlainFile:
                std::filesystem::remove_all(path);
                Write(path, "a file");
                return {};
            case Kind::Folder:
                std::filesystem::remove_all(path);
                std::filesystem::create_directory(path);
                return {};
            case Kind::Unreadable:
                return ::chmod(path.c_str(), 0) == 0 ? "" : "no chmod";
            case Kind::Immutable:
                return SetImmutable(path, true) ? ""
                                                : "the file system or the container refuses "
                                                  "the immutable flag";
            case Kind::HeldByAStoppedProcess: {
                m_holder = std::make_unique<StoppedLockHolder>(path);
                if (!m_holder->Stopped()) {
                    m_holder.reset();
                    return "the holder did not take the lock";
                }
                return {};
            }
        }
        (void)folder;
        return "unknown kind";
    }
};

}  // namespace

TEST_F(StoreFilesTest, EveryPathOfTheStoreRegistryDevicesAttributesAndUninstaller) {
    const struct Path {
        const char* name;
        bool folder;
    } paths[] = {{"driverstore.ini", false},
                 {"driverstore.lock", false},
                 {"driverstore.ini.lock", false},
                 {"inf", true},
                 {"inf/oem0.inf", false},
                 {"system32", true},
                 {"system32/drivers", true},
                 {"system32/drivers/Tarnwick.sys", false},
                 {"registry", true},
                 {"registry/HKEY_LOCAL_MACHINE.ini", false},
                 {"registry/HKEY_LOCAL_MACHINE.ini.lock", false},
                 {"devices.ini", false},
                 {"devices.ini.lock", false},
                 {"attributes.ini", false},
                 {"attributes.ini.lock", false},
                 {"$QMXUSBUninstall$", true},
                 {"$QMXUSBUninstall$/ModuleRemove", false},
                 {"$QMXUSBUninstall$/libdifxapi.so", false}};
    plat::SetProcessClock(&clock);  // the programs' waits for a lock pass at once
    std::vector<std::string> skipped;
    for (const bool remove : {false, true}) {
        for (const Path& path : paths) {
            const std::string name = path.name;
            const bool lockFile = name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0;
            for (const Kind kind :
                 {Kind::LinkInside, Kind::LinkOutside, Kind::Pipe, Kind::PlainFile, Kind::Folder,
                  Kind::Unreadable, Kind::Immutable, Kind::HeldByAStoppedProcess}) {
                if (kind == (path.folder ? Kind::Folder : Kind::PlainFile)) continue;
                // Only a lock file is held.
                if (kind == Kind::HeldByAStoppedProcess && !lockFile) continue;
                const std::string row = std::string(remove ? "ModuleRemove, " : "ModuleSetup, ") +
                                        path.name + " " + KindName(kind);
                SCOPED_TRACE(row);
                TearDown();
                SetUp();
                Installed();
                const std::string full = win + "/" + path.name;
                if (const std::string why = Break(full, path.folder, kind); !why.empty()) {
                    skipped.push_back(row + ": " + why);
                    continue;
                }
                const auto before = TreeSnapshot();
                const std::string text = kind == Kind::Unreadable ? RunAsNobody(remove)
                                         : remove                 ? RunRemove()
                                                                  : RunSetup();
                const auto after = TreeSnapshot();
                const pid_t holder = m_holder ? m_holder->Pid() : 0;
                m_holder.reset();
                if (kind == Kind::Immutable) SetImmutable(full, false);
                // The installer never writes the device list.
                if (!remove && kind == Kind::Immutable && name == "devices.ini") {
                    EXPECT_EQ(text, "The Quillmark USB Camera Driver was successfully installed.|");
                    continue;
                }
                if (!remove && name == "devices.ini.lock") {
                    EXPECT_EQ(text, "The Quillmark USB Camera Driver was successfully installed.|");
                    continue;
                }
                EXPECT_NE(text.find(full + " "), std::string::npos) << text;
                if (kind == Kind::HeldByAStoppedProcess) {
                    EXPECT_NE(text.find(full + " is held by process " + std::to_string(holder) +
                                        ", which is stopped"),
                              std::string::npos)
                        << text;
                }
                EXPECT_EQ(QString::fromStdString(text).indexOf("success", 0, Qt::CaseInsensitive),
                          -1)
                    << text;
                EXPECT_EQ(text.find("There is no USB driver"), std::string::npos) << text;
                ExpectSameTree(before, after);
            }
        }
    }
    plat::SetProcessClock(nullptr);
    for (const auto& s : skipped) std::cout << "not run here: " << s << "\n";
}

namespace {

// The name the store's writer gives a temporary file of the target, as the writer of the given
// process number (eight hexadecimal digits) left it; by default one that is gone (a number no
// process has).
std::string WritersTemporaryFor(const std::string& folder, const std::string& target,
                                const char* pid = "7ffffffe") {
    plat::AtomicFile file;
    if (!file.Open(folder + "/" + target, plat::AtomicFile::Link::Replace)) return "<no temp>";
    std::string name = std::filesystem::path(file.TempPath()).filename().string();
    return name.replace(11, 8, pid);  // ".~" hash "-" pid "-" random ".tmp"
}

// A file's identity as the store's journal names it: the count of its bytes and their 64-bit
// FNV-1a hash ("-" when it is not there); a link's is that of the file it names.
std::string Id(const std::string& path) {
    if (!std::filesystem::exists(path)) return "-";
    const std::string bytes = DriverSetupTest::Read(path);
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    char text[48];
    std::snprintf(text, sizeof text, "%zu-%016llx", bytes.size(),
                  static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace

// Journals planted beside the installed package (record oem0.inf listing Tarnwick.sys), each
// naming a file that is not the store's to move or delete, in the form the store writes (each
// line with the identity of its file) unless said otherwise: the next run of either program
// refuses each with error 13 naming driverstore.ini, and moves or deletes nothing: no recorded
// file, no file outside the records, no temporary, no link.
TEST_F(StoreFilesTest, PlantedJournalsAreRefusedAndMoveNothing) {
    const std::string entries = "Source=" + prog +
                                "/Other.inf\r\nClassGuid={8E4FD20C-48DD-4485-BB71-C5847A8F582B}"
                                "\r\nFlags=0x00000015\r\n";
    const std::string head = "[Transaction]\r\nKind=Install\r\nRecord=oem5.inf\r\n" + entries;
    const std::string uninstall =
        "[Transaction]\r\nKind=Uninstall\r\nRecord=oem5.inf\r\n" + entries;
    // What a case plants: the files of the Windows directory it names (below it), and a file
    // outside it.
    struct Planter {
        StoreFilesTest& t;
        std::vector<int>* held;  // descriptors that hold writers' locks during the run
        std::string Drivers(const std::string& name) const {
            return t.win + "/system32/drivers/" + name;
        }
        std::string Inf(const std::string& name) const { return t.win + "/inf/" + name; }
        std::string File(const std::string& path, const std::string& text = "planted") const {
            Write(path, text);
            return path;
        }
        std::string Outside() const {
            return File((t.root / "outside/driver").string(), "outside");
        }
        // The file held as its writer holds it while it runs: with its lock (a flock).
        std::string Held(const std::string& path) const {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) held->push_back(fd);
            else ADD_FAILURE() << "cannot hold " << path;
            return path;
        }
        // A temporary file named by the store's writer for the target in its folder.
        std::string Temp(const std::string& folder, const std::string& target,
                         const char* pid = "7ffffffe") const {
            return WritersTemporaryFor(t.win + "/" + folder, target, pid);
        }
    };
    const struct Case {
        const char* name;
        std::function<std::string(const Planter&)> plant;  // the journal, after planting files
    } cases[] = {
        {"temporaries named as recorded files",
         [&](const Planter& p) {
             return head + "Files=g.sys\r\nFile1=new|drivers|g.sys|Tarnwick.sys|" +
                    Id(p.Drivers("Tarnwick.sys")) + "\r\nFile2=new|inf|oem5.inf|oem0.inf|" +
                    Id(p.Inf("oem0.inf")) + "\r\n";
         }},
        {"a recorded file taken back as new, its temporary missing",
         [&](const Planter& p) {
             const std::string inf = p.Temp("inf", "oem5.inf");
             p.File(p.Inf(inf));
             return head + "Files=Tarnwick.sys\r\nFile1=new|drivers|Tarnwick.sys|" +
                    p.Temp("system32/drivers", "Tarnwick.sys") + "|" +
                    Id(p.Drivers("Tarnwick.sys")) + "\r\nFile2=new|inf|oem5.inf|" + inf + "|" +
                    Id(p.Inf(inf)) + "\r\n";
         }},
        {"a replace line over a recorded file",
         [&](const Planter& p) {
             const std::string sys = p.Temp("system32/drivers", "Tarnwick.sys");
             const std::string inf = p.Temp("inf", "oem5.inf");
             return head + "Files=Tarnwick.sys\r\nFile1=replace|drivers|Tarnwick.sys|" + sys + "|" +
                    Id(p.File(p.Drivers(sys))) + "\r\nFile2=new|inf|oem5.inf|" + inf + "|" +
                    Id(p.File(p.Inf(inf))) + "\r\n";
         }},
        {"temporaries that are links",
         [&](const Planter& p) {
             const std::string g = p.Temp("system32/drivers", "g.sys");
             const std::string inf = p.Temp("inf", "oem5.inf");
             std::filesystem::create_symlink(p.Outside(), p.Drivers(g));
             std::filesystem::create_symlink(p.Outside(), p.Inf(inf));
             return head + "Files=g.sys\r\nFile1=new|drivers|g.sys|" + g + "|" + Id(p.Drivers(g)) +
                    "\r\nFile2=new|inf|oem5.inf|" + inf + "|" + Id(p.Inf(inf)) + "\r\n";
         }},
        {"a temporary of another file's name",
         [&](const Planter& p) {
             const std::string sys = p.Temp("system32/drivers", "Tarnwick.sys");
             const std::string inf = p.Temp("inf", "oem5.inf");
             return head + "Files=g.sys\r\nFile1=new|drivers|g.sys|" + sys + "|" +
                    Id(p.File(p.Drivers(sys))) + "\r\nFile2=new|inf|oem5.inf|" + inf + "|" +
                    Id(p.File(p.Inf(inf))) + "\r\n";
         }},
        {"a replaced file neither in place nor staged",
         [&](const Planter& p) {
             const std::string inf = p.Temp("inf", "oem5.inf");
             return head + "Files=g.sys\r\nFile1=replace|drivers|g.sys|" +
                    p.Temp("system32/drivers", "g.sys") + "|" + Id(p.Inf("oem0.inf")) +
                    "\r\nFile2=new|inf|oem5.inf|" + inf + "|" + Id(p.File(p.Inf(inf))) + "\r\n";
         }},
        {"an existing file outside the records named new, its temporary staged",
         [&](const Planter& p) {
             p.File(p.Drivers("foreign.sys"), "foreign driver");
             const std::string sys = p.Temp("system32/drivers", "foreign.sys");
             const std::string inf = p.Temp("inf", "oem5.inf");
             return head + "Files=foreign.sys\r\nFile1=new|drivers|foreign.sys|" + sys + "|" +
                    Id(p.File(p.Drivers(sys))) + "\r\nFile2=new|inf|oem5.inf|" + inf + "|" +
                    Id(p.File(p.Inf(inf))) + "\r\n";
         }},
        {"an existing file outside the records named new, taken back",
         [&](const Planter& p) {
             p.File(p.Drivers("foreign.sys"), "foreign driver");
             return head + "Files=foreign.sys\r\nFile1=new|drivers|foreign.sys|" +
                    p.Temp("system32/drivers", "foreign.sys") + "|" + Id(p.Inf("oem0.inf")) +
                    "\r\nFile2=new|inf|oem5.inf|" + p.Temp("inf", "oem5.inf") + "|" +
                    Id(p.Drivers("Tarnwick.sys")) + "\r\n";
         }},
        {"a planted temporary rolled forward over a file outside the records",
         [&](const Planter& p) {
             const std::string foreign = p.File(p.Drivers("foreign.sys"), "foreign driver");
             const std::string sys = p.Temp("system32/drivers", "foreign.sys");
             const std::string inf = p.Temp("inf", "oem5.inf");
             p.File(p.Drivers(sys));
             return head + "Files=foreign.sys\r\nFile1=replace|drivers|foreign.sys|" + sys + "|" +
                    Id(foreign) + "\r\nFile2=new|inf|oem5.inf|" + inf + "|" +
                    Id(p.File(p.Inf(inf))) + "\r\n";
         }},
        {"a temporary that is a hard link to a recorded file",
         [&](const Planter& p) {
             const std::string g = p.Temp("system32/drivers", "g.sys");
             const std::string inf = p.Temp("inf", "oem5.inf");
             std::filesystem::create_hard_link(p.Drivers("Tarnwick.sys"), p.Drivers(g));
             return head + "Files=g.sys\r\nFile1=new|drivers|g.sys|" + g + "|" + Id(p.Drivers(g)) +
                    "\r\nFile2=new|inf|oem5.inf|" + inf + "|" + Id(p.File(p.Inf(inf))) + "\r\n";
         }},
        {"a temporary that is a hard link to a file outside the Windows directory",
         [&](const Planter& p) {
             const std::string g = p.Temp("system32/drivers", "g.sys");
             const std::string inf = p.Temp("inf", "oem5.inf");
             std::filesystem::create_hard_link(p.Outside(), p.Drivers(g));
             return head + "Files=g.sys\r\nFile1=new|drivers|g.sys|" + g + "|" + Id(p.Drivers(g)) +
                    "\r\nFile2=new|inf|oem5.inf|" + inf + "|" + Id(p.File(p.Inf(inf))) + "\r\n";
         }},
        {"a temporary whose writer still runs (it holds the file's lock)",
         [&](const Planter& p) {
             const std::string g = p.Temp("system32/drivers", "g.sys");
             const std::string inf = p.Temp("inf", "oem5.inf");
             return head + "Files=g.sys\r\nFile1=new|drivers|g.sys|" + g + "|" +
                    Id(p.Held(p.File(p.Drivers(g)))) + "\r\nFile2=new|inf|oem5.inf|" + inf + "|" +
                    Id(p.File(p.Inf(inf))) + "\r\n";
         }},
        {"an uninstall deleting a link",
         [&](const Planter& p) {
             std::filesystem::create_symlink(p.Outside(), p.Drivers("l.sys"));
             return uninstall + "Files=l.sys\r\nFile1=delete|inf|oem5.inf|-\r\n" +
                    "File2=delete|drivers|l.sys|" + Id(p.Drivers("l.sys")) + "\r\n";
         }},
        {"an uninstall deleting a driver file its record does not list",
         [&](const Planter& p) {
             return uninstall + "Files=g.sys\r\nFile1=delete|inf|oem5.inf|-\r\n" +
                    "File2=delete|drivers|foreign.sys|" +
                    Id(p.File(p.Drivers("foreign.sys"), "foreign driver")) + "\r\n";
         }},
        {"an uninstall deleting a file in place of the one it meant",
         [&](const Planter& p) {
             const std::string id = Id(p.File(p.Drivers("g.sys"), "the store's driver"));
             p.File(p.Drivers("g.sys"), "another driver");
             return uninstall + "Files=g.sys\r\nFile1=delete|inf|oem5.inf|-\r\n" +
                    "File2=delete|drivers|g.sys|" + id + "\r\n";
         }},
        {"an uninstall deleting an INF copy no record had",
         [&](const Planter& p) {
             return uninstall + "Files=\r\nFile1=delete|inf|oem7.inf|" +
                    Id(p.File(p.Inf("oem7.inf"))) + "\r\n";
         }},
        {"the uninstall of an INF copy no record had, as an older store wrote it",
         [&](const Planter& p) {
             p.File(p.Inf("oem7.inf"));
             return std::string(
                 "[Transaction]\r\nKind=Uninstall\r\nRecord=oem7.inf\r\n"
                 "File1=delete|inf|oem7.inf\r\n");
         }},
        {"a finish deleting a driver file the former list did not hold",
         [&](const Planter& p) {
             return "[Transaction]\r\nKind=Finish\r\nRecord=oem0.inf\r\nFiles=Old.sys\r\n"
                    "File1=delete|drivers|foreign.sys|" +
                    Id(p.File(p.Drivers("foreign.sys"), "foreign driver")) + "\r\n";
         }},
        {"a finish deleting an INF copy",
         [&](const Planter& p) {
             return "[Transaction]\r\nKind=Finish\r\nRecord=oem0.inf\r\nFiles=oem7.inf\r\n"
                    "File1=delete|inf|oem7.inf|" +
                    Id(p.File(p.Inf("oem7.inf"))) + "\r\n";
         }},
        {"a deletion of a file no record lists, as an older store wrote it",
         [&](const Planter& p) {
             p.File(p.Drivers("foreign.sys"), "foreign driver");
             return std::string(
                 "[Transaction]\r\nKind=Delete\r\nRecord=oem0.inf\r\n"
                 "File1=delete|drivers|foreign.sys\r\n");
         }},
        {"a finish replacing a file with a planted copy",
         [&](const Planter& p) {
             const std::string sys = p.Temp("system32/drivers", "Tarnwick.sys");
             p.File(p.Drivers(sys));
             return "[Transaction]\r\nKind=Finish\r\nRecord=oem0.inf\r\nFiles=Tarnwick.sys\r\n"
                    "File1=share|drivers|Tarnwick.sys|" +
                    sys + "|" + Id(p.Drivers("Tarnwick.sys")) + "\r\n";
         }},
    };
    for (const bool remove : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(remove ? "ModuleRemove, " : "ModuleSetup, ") + c.name);
            TearDown();
            SetUp();
            Installed();
            std::vector<int> held;
            const std::string journal = c.plant(Planter{*this, &held});
            const std::string store = win + "/driverstore.ini";
            Write(store, Read(store) + journal);
            const auto before = TreeSnapshot();
            const std::string text = remove ? RunRemove() : RunSetup();
            for (const int fd : held) ::close(fd);
            EXPECT_EQ(text.rfind(remove ? "The installed driver could not be looked for:\n"
                                        : "Failed to Install the Driver; Unknown err, Ret "
                                          "Value : 13\n",
                                 0),
                      0u)
                << text;
            EXPECT_NE(text.find(store + " holds a [Transaction] that the store did not write"),
                      std::string::npos)
                << text;
            ExpectSameTree(before, TreeSnapshot());
        }
    }
}

// The store's lock held by a process that was stopped: either program fails at once naming
// driverstore.lock and its holder, and changes nothing.
TEST_F(StoreFilesTest, AStoreLockHeldByAStoppedProcessIsNamed) {
    plat::SetProcessClock(&clock);  // the lock's wait passes at once
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "ModuleRemove" : "ModuleSetup");
        TearDown();
        SetUp();
        Installed();
        const std::string lockFile = win + "/driverstore.lock";
        StoppedLockHolder holder(lockFile);
        ASSERT_TRUE(holder.Stopped());
        const pid_t holderPid = holder.Pid();
        const auto before = TreeSnapshot();
        const std::string text = remove ? RunRemove() : RunSetup();
        holder.End();
        EXPECT_NE(text.find(lockFile + " is held by process " + std::to_string(holderPid) +
                            ", which is stopped"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.rfind(remove ? "The installed driver could not be looked for:\n"
                                    : "Failed to Install the Driver; Unknown err, Ret Value : 32\n",
                             0),
                  0u)
            << text;
        ExpectSameTree(before, TreeSnapshot());
    }
    plat::SetProcessClock(nullptr);
}

// A Windows directory whose path holds a backslash (a separator to the system): the attributes'
// lock lies beside the attributes that ModuleSetup writes and ModuleRemove takes along, and no
// folder of the backslash's literal name appears.
TEST_F(StoreFilesTest, ABackslashInTheWindowsDirectoryKeepsTheAttributesInOneFolder) {
    const std::string literal = (root / "w\\x").string();
    win = (root / "w/x").string();
    std::filesystem::create_directories(win);
    setenv("VORN_WINDIR", literal.c_str(), 1);
    ShipPackage("-2000XP32");
    ShipUninstaller();
    AttachCamera();
    EXPECT_EQ(RunSetup(), "The Quillmark USB Camera Driver was successfully installed.|");
    EXPECT_EQ(plat::ListProfileKeys(win + "/attributes.ini", "Attributes"),
              std::vector<std::string>{Hidden()});
    EXPECT_EQ(RunRemove(), " Driver was successfully uninstalled.");
    EXPECT_FALSE(Exists(Hidden()));
    EXPECT_EQ(plat::ListProfileKeys(win + "/attributes.ini", "Attributes"),
              std::vector<std::string>{});
    EXPECT_TRUE(Exists(win + "/attributes.ini.lock"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(literal)));
}

// The Windows directory spelled two ways: a link to it and its real path.
// ModuleSetup through one spelling and ModuleRemove through another leave no attribute line of
// the hidden folder (one line for the folder, under its resolved path); neither does a line
// that an earlier version wrote through the link, which the real path reads and removes.
TEST_F(StoreFilesTest, TwoSpellingsOfTheWindowsDirectoryKeepOneAttributeLine) {
    const struct Row {
        const char* name;
        const char* setup;   // the spelling ModuleSetup runs with: "link" or "real"
        const char* remove;  // and ModuleRemove
        bool earlierLine;    // the line rewritten as an earlier version wrote it, through the link
    } rows[] = {
        {"installed through the link, removed through the real path", "link", "real", false},
        {"installed through the real path, removed through the link", "real", "link", false},
        {"a line an earlier version wrote through the link", "real", "real", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        const std::string real = win;
        const std::string link = (root / "winlink").string();
        std::filesystem::create_directory_symlink(real, link);
        const auto spelling = [&](const std::string& s) { return s == "link" ? link : real; };
        const std::string hidden =
            (std::filesystem::canonical(real) / "$QMXUSBUninstall$").string();
        ShipPackage("-2000XP32");
        ShipUninstaller();
        AttachCamera();
        setenv("VORN_WINDIR", spelling(row.setup).c_str(), 1);
        EXPECT_EQ(RunSetup(), "The Quillmark USB Camera Driver was successfully installed.|");
        EXPECT_EQ(plat::ListProfileKeys(real + "/attributes.ini", "Attributes"),
                  std::vector<std::string>{hidden});
        if (row.earlierLine)
            Write(real + "/attributes.ini",
                  "[Attributes]\r\n" + link + "/$QMXUSBUninstall$=0x00000002\r\n");
        setenv("VORN_WINDIR", spelling(row.remove).c_str(), 1);
        EXPECT_EQ(plat::GetFileAttributes((spelling(row.remove) + "\\$QMXUSBUninstall$").c_str()),
                  plat::FILE_ATTRIBUTE_DIRECTORY | plat::FILE_ATTRIBUTE_HIDDEN);
        EXPECT_EQ(RunRemove(), " Driver was successfully uninstalled.");
        EXPECT_FALSE(Exists(real + "/$QMXUSBUninstall$"));
        EXPECT_EQ(plat::ListProfileKeys(real + "/attributes.ini", "Attributes"),
                  std::vector<std::string>{});
    }
}

// A stopped process holding one of the lock files: either program names the lock file and its
// holder at once, without waiting for it (no wait for a lock sleeps on the process clock), and
// changes nothing, whether a package is installed or nothing is (then neither the uninstaller
// nor its folder or attribute line is made, since it could not be registered or hidden).
TEST_F(StoreFilesTest, AStoppedHolderOfEachLockIsNamedWithoutWaiting) {
    CountingClock lockClock;
    for (const bool installed : {true, false}) {
        for (const bool remove : {false, true}) {
            for (const char* lock : {"driverstore.lock", "driverstore.ini.lock",
                                     "registry/HKEY_LOCAL_MACHINE.ini.lock", "attributes.ini.lock",
                                     "devices.ini.lock"}) {
                // The installer does not write the device list.
                if (!remove && std::string(lock) == "devices.ini.lock") continue;
                // Where nothing is installed, a lock of the store's held fails the installation
                // as a refused one, which registers the uninstaller (stopped_run_test.cpp).
                if (!installed && !remove && std::string(lock).rfind("driverstore", 0) == 0)
                    continue;
                SCOPED_TRACE(std::string(installed ? "installed, " : "nothing installed, ") +
                             (remove ? "ModuleRemove, " : "ModuleSetup, ") + lock);
                TearDown();
                SetUp();
                const std::string lockFile = win + "/" + lock;
                if (installed) {
                    Installed();
                } else {
                    ShipPackage("-2000XP32");
                    ShipUninstaller();
                    AttachCamera();
                    Write(lockFile, "");
                }
                StoppedLockHolder holder(lockFile);
                ASSERT_TRUE(holder.Stopped());
                const pid_t holderPid = holder.Pid();
                const auto before = TreeSnapshot();
                lockClock.slept = 0;
                plat::SetProcessClock(&lockClock);
                const std::string text = remove ? RunRemove() : RunSetup();
                plat::SetProcessClock(nullptr);
                holder.End();
                EXPECT_NE(text.find(lockFile + " is held by process " + std::to_string(holderPid) +
                                    ", which is stopped"),
                          std::string::npos)
                    << text;
                EXPECT_EQ(text.find("Uninstaller"), std::string::npos) << text;
                EXPECT_EQ(lockClock.slept, 0u) << "a wait for the stopped holder";
                ExpectSameTree(before, TreeSnapshot());
            }
        }
    }
}

namespace {

// Calls a function for each paint event of the watched widget.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(std::function<void()> onPaint) : m_onPaint(std::move(onPaint)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) m_onPaint();
        return false;
    }

private:
    std::function<void()> m_onPaint;
};

}  // namespace

// A running process holds the attributes' lock: Next on ModuleSetup's welcome page waits for it
// (the package files are renamed under it), and the page, asked to repaint as Next is pressed,
// is painted while it waits; the end page then names the lock file and its holder.
TEST_F(StoreFilesTest, AWaitForALockKeepsTheWindowPainted) {
    Installed();
    const std::string lockFile = win + "/attributes.ini.lock";
    RunningLockHolder holder(lockFile);
    ASSERT_TRUE(holder.Locked());
    CountingClock lockClock;
    plat::SetProcessClock(&lockClock);  // each wait passes in a moment of real time
    auto sheet = CModuleSetupApp(services).CreateSheet();
    sheet->show();
    QApplication::processEvents();
    QWidget* welcome = sheet->page(102);
    ASSERT_NE(welcome, nullptr);
    bool pressed = false;
    bool paintedWhileWaiting = false;
    PaintWatch watch([&] { paintedWhileWaiting |= pressed && sheet->currentId() == 102; });
    welcome->installEventFilter(&watch);
    QObject::connect(Button(*sheet, 12324), &QAbstractButton::pressed, [&] {
        pressed = true;
        welcome->update();
    });
    Click(*sheet, 12324);
    welcome->removeEventFilter(&watch);
    EXPECT_GT(lockClock.slept, 0u) << "Next did not wait for the lock";
    EXPECT_TRUE(paintedWhileWaiting);
    ASSERT_EQ(sheet->currentId(), 132);
    RunTimerNow(*sheet);
    ASSERT_TRUE(WaitForFinish(*sheet));
    const QString text = Text(sheet.get(), 1003);
    EXPECT_TRUE(text.contains(QString::fromStdString(lockFile + " is held by process " +
                                                     std::to_string(holder.Pid()) + ":")))
        << text.toStdString();
    plat::SetProcessClock(nullptr);
}

namespace {

// Whether this process has the file open (a lock wait keeps its lock file open between polls).
bool OpenHere(const std::string& path) {
    std::error_code ec;
    const auto file = std::filesystem::canonical(path, ec);
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code link;
        if (std::filesystem::read_symlink(fd.path(), link) == file && !link) return true;
    }
    return false;
}

}  // namespace

// A running process holds one of the driver store's locks while a shown wizard calls the store,
// whose library waits for it with the platform layer's copy it carries: the wizard is painted
// during that wait (a paint while the process waits for the lock file ends the holder), and the
// call then goes through. Without the wizard's hook reaching the store's waits the call would fail
// after the whole wait, the window unpainted.
TEST_F(StoreFilesTest, AWaitInsideTheStoreKeepsTheWindowPainted) {
    for (const bool remove : {false, true}) {
        for (const char* lock : {"driverstore.lock", "driverstore.ini.lock"}) {
            SCOPED_TRACE(std::string(remove ? "ModuleRemove" : "ModuleSetup") + ", " + lock);
            std::filesystem::remove_all(root);
            UseFolders("win", "prog");
            Installed();
            const std::string lockFile = win + "/" + lock;
            std::unique_ptr<RunningLockHolder> holder;
            int paintsWhileWaiting = 0;
            PaintWatch watch([&] {
                if (holder && holder->Pid() > 0 && OpenHere(lockFile)) {
                    ++paintsWhileWaiting;
                    holder->End();
                }
            });
            std::unique_ptr<CWizardSheet> sheet;
            if (remove) sheet = CModuleRemoveApp(services).CreateSheet();
            else sheet = CModuleSetupApp(services).CreateSheet();
            // Every page asks to be painted again and again, so that any wait that lets events
            // through paints one.
            for (int id : sheet->pageIds()) sheet->page(id)->installEventFilter(&watch);
            QTimer repaint;
            QObject::connect(&repaint, &QTimer::timeout, [&] {
                if (QWidget* page = sheet->currentPage()) page->update();
            });
            repaint.start(0);
            sheet->show();
            QApplication::processEvents();
            ASSERT_TRUE(Offered(*sheet, 12324)) << Text(sheet.get(), 1000).toStdString();
            // Taken once the window shows, so that the store waits under a window to paint.
            holder = std::make_unique<RunningLockHolder>(lockFile);
            ASSERT_TRUE(holder->Locked());
            Click(*sheet, 12324);
            RunTimerNow(*sheet);
            ASSERT_TRUE(WaitForFinish(*sheet));
            repaint.stop();
            for (int id : sheet->pageIds()) sheet->page(id)->removeEventFilter(&watch);
            EXPECT_EQ(paintsWhileWaiting, 1);
            if (remove) EXPECT_EQ(Text(sheet.get(), 1001), " Driver was successfully uninstalled.");
            else
                EXPECT_EQ(Text(sheet.get(), 1003),
                          "The Quillmark USB Camera Driver was successfully installed.");
        }
    }
}

namespace {

// Makes this process's mounts its own (a user namespace of its own when it is not root), so that
// it may mount a file system that no other process sees; empty when done, else why it cannot.
std::string OwnMounts() {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return "no user namespace";
        const auto put = [](const char* file, const std::string& text) {
            std::ofstream(file) << text;
        };
        put("/proc/self/setgroups", "deny");
        put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return "no mount namespace";
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return "the mounts cannot be made private";
    return {};
}

// Fills the file system of the folder until it has no room left.
void FillUp(const std::string& folder) {
    const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string block(4096, 'f');
    while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
    }
    const std::string byte = "f";
    while (fd >= 0 && ::write(fd, byte.data(), 1) > 0) {
    }
    if (fd >= 0) ::close(fd);
}

}  // namespace

// A Windows directory on a full disk, on a read-only file system, with names too long for the
// system, and reached through a loop of links: each program's text names the file and says why,
// in the system's words, and no text says success.
TEST_F(StoreFilesTest, AFullDiskAReadOnlyFolderANameTooLongAndALinkLoopAreNamed) {
    const std::string nameTooLong = "The filename or extension is too long.";
    // Below the test's root: a Windows directory whose own path fits, its files' paths do not.
    std::string longWin = (root / "long").string();
    while (longWin.size() < 4070) {
        const std::size_t room = 4070 - longWin.size() - 1;
        longWin += "/" + std::string(std::min<std::size_t>(room, 240) + 1, 'd');
    }
    const struct Row {
        const char* name;
        std::string windows;  // the Windows directory (empty: the fixture's)
        bool mountTmpfs;      // a small file system of its own on the Windows directory
        std::function<void(const std::string& win)> after;  // once the state is there
        std::string text;
    } rows[] = {
        {"a full disk", "", true, [](const std::string& w) { FillUp(w); },
         "There is not enough space on the disk."},
        {"a read-only file system", "", true,
         [](const std::string& w) {
             ::mount(nullptr, w.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr);
         },
         "The media is write protected."},
        {"names too long", longWin, false, nullptr, nameTooLong},
        {"a loop of links", (root / "loop" / "win").string(), false, nullptr,
         "The name of the file cannot be resolved by the system."},
    };
    std::filesystem::create_symlink("loop", root / "loop");
    std::vector<std::string> unavailable;
    // Each through both programs, and through the store's own install, whose checks the
    // programs' come before.
    enum class Through { Setup, Remove, Store };
    for (const Row& row : rows) {
        for (const Through through : {Through::Setup, Through::Remove, Through::Store}) {
            const bool remove = through == Through::Remove;
            SCOPED_TRACE(std::string(row.name) + (remove                      ? ", ModuleRemove"
                                                  : through == Through::Setup ? ", ModuleSetup"
                                                                              : ", the store"));
            const std::string text = InChild([&]() -> std::string {
                if (!row.windows.empty()) {
                    setenv("VORN_WINDIR", row.windows.c_str(), 1);
                    win = row.windows;
                    std::error_code ec;
                    std::filesystem::create_directories(win, ec);
                }
                if (row.mountTmpfs) {
                    if (std::string why = OwnMounts(); !why.empty()) return "<unavailable: " + why;
                    if (::mount("tmpfs", win.c_str(), "tmpfs", 0, "size=1m") != 0)
                        return "<unavailable: no tmpfs";
                }
                // As far as the Windows directory takes it: the package installed.
                try {
                    if (remove && row.windows.empty()) {
                        Installed();
                    } else {
                        ShipPackage("-2000XP32");
                        ShipUninstaller();
                        AttachCamera();
                    }
                } catch (const std::filesystem::filesystem_error&) {
                }
                if (row.after) row.after(win);
                if (remove) return RunRemove();
                if (through == Through::Store) {
                    std::string logged;
                    DIFXAPISetLogCallbackA(
                        [](DIFXAPI_LOG, std::uint32_t, const char* text, void* to) {
                            *static_cast<std::string*>(to) += std::string(text) + "|";
                        },
                        &logged);
                    int reboot = 0;
                    const std::uint32_t e = DriverPackageInstallA(
                        (prog + "/Tarnwick-2000XP32.inf").c_str(), 0, nullptr, &reboot);
                    DIFXAPISetLogCallbackA(nullptr, nullptr);
                    return e == 0 ? std::string("<installed: success>") : logged;
                }
                // Where the package files cannot be prepared the user names the INF.
                auto sheet = CModuleSetupApp(services).CreateSheet();
                sheet->show();
                QApplication::processEvents();
                Click(*sheet, 12324);
                if (sheet->currentId() == 133) {
                    auto* edit = sheet->currentPage()->findChild<QLineEdit*>();
                    if (!edit) return "<no INF field>";
                    edit->setText(QString::fromStdString(prog + "/Tarnwick-2000XP32.inf"));
                    Click(*sheet, 12324);
                }
                if (sheet->currentId() != 132) return "<no end page>";
                RunTimerNow(*sheet);
                if (!WaitForFinish(*sheet)) return "<no Finish>";
                return (Text(sheet.get(), 1003) + "|" + Text(sheet.get(), 1006)).toStdString();
            });
            if (text.rfind("<unavailable: ", 0) == 0) {
                unavailable.push_back(std::string(row.name) + ": " + text.substr(14));
                continue;
            }
            EXPECT_NE(text.find(row.text), std::string::npos) << text;
            EXPECT_NE(text.find(row.windows.empty() ? win : row.windows), std::string::npos)
                << "no file of the Windows directory named: " << text;
            EXPECT_EQ(text.find("success"), std::string::npos) << text;
        }
    }
    if (!unavailable.empty()) GTEST_SKIP() << ::testing::PrintToString(unavailable);
}
