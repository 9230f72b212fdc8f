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

#include <QTimer>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <map>

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobodyUser = 65534;

enum class Kind { LinkInside, LinkOutside, Pipe, PlainFile, Folder, Unreadable, Immutable };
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
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (::lchown(e.path().c_str(), kNobodyUser, kNobodyUser) != 0) return "<chown failed>";
        if (::lchown(root.c_str(), kNobodyUser, kNobodyUser) != 0) return "<chown failed>";
        int out[2];
        if (::pipe(out) != 0) return "<no pipe>";
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(out[0]);
            const std::string text = ::setgid(kNobodyUser) == 0 && ::setuid(kNobodyUser) == 0
                                         ? (remove ? RunRemove() : RunSetup())
                                         : "<setuid failed>";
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

    // Everything below the test's folder but the program folder: each entry's kind and its
    // text or link target, never following a link. Lock files that a run may create are left
    // out (a lock file that is anything but an empty file is not).
    std::map<std::string, std::string> Snapshot() const {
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
        SetRegText(kEntry, "DisplayName", "QUILLMARK CCD Signaling Process Module");
        fs::rename(prog + "/Tarnwick.inf", prog + "/Tarnwick-2000XP32.inf");
        fs::rename(prog + "/Tarnwick.sys", prog + "/Tarnwick-2000XP32.sys");
        Write(win + "/driverstore.lock", "");
    }

    // Makes the entry unusable in the given way; empty when done, else why this system cannot.
    std::string Break(const std::string& path, bool folder, Kind kind) {
        const auto moveTo = [&](const fs::path& place) {
            fs::create_directories(place.parent_path());
            fs::rename(path, place);
            fs::create_symlink(place, path);
        };
        const std::string name = fs::relative(path, win).string();
        switch (kind) {
            case Kind::LinkInside:
                moveTo(fs::path(win) / "elsewhere" / name);
                return {};
            case Kind::LinkOutside:
                moveTo(root / "outside" / name);
                return {};
            case Kind::Pipe:
                fs::remove_all(path);
                return ::mkfifo(path.c_str(), 0600) == 0 ? "" : "no named pipe";
            case Kind::PlainFile:
                fs::remove_all(path);
                Write(path, "a file");
                return {};
            case Kind::Folder:
                fs::remove_all(path);
                fs::create_directory(path);
                return {};
            case Kind::Unreadable:
                return ::chmod(path.c_str(), 0) == 0 ? "" : "no chmod";
            case Kind::Immutable:
                return SetImmutable(path, true) ? ""
                                                : "the file system or the container refuses "
                                                  "the immutable flag";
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
                 {"inf", true},
                 {"inf/oem0.inf", false},
                 {"system32", true},
                 {"system32/drivers", true},
                 {"system32/drivers/Tarnwick.sys", false},
                 {"registry", true},
                 {"registry/HKEY_LOCAL_MACHINE.ini", false},
                 {"devices.ini", false},
                 {"attributes.ini", false},
                 {"$QMXUSBUninstall$", true},
                 {"$QMXUSBUninstall$/ModuleRemove", false},
                 {"$QMXUSBUninstall$/libdifxapi.so", false}};
    std::vector<std::string> skipped;
    for (const bool remove : {false, true}) {
        for (const Path& path : paths) {
            for (const Kind kind :
                 {Kind::LinkInside, Kind::LinkOutside, Kind::Pipe, Kind::PlainFile, Kind::Folder,
                  Kind::Unreadable, Kind::Immutable}) {
                if (kind == (path.folder ? Kind::Folder : Kind::PlainFile)) continue;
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
                const auto before = Snapshot();
                const std::string text = kind == Kind::Unreadable ? RunAsNobody(remove)
                                         : remove                 ? RunRemove()
                                                                  : RunSetup();
                const auto after = Snapshot();
                if (kind == Kind::Immutable) SetImmutable(full, false);
                // The installer never writes the device list.
                if (!remove && kind == Kind::Immutable && path.name == std::string("devices.ini")) {
                    EXPECT_EQ(text, "The Quillmark USB Camera Driver was successfully installed.|");
                    continue;
                }
                EXPECT_NE(text.find(full + " "), std::string::npos) << text;
                EXPECT_EQ(QString::fromStdString(text).indexOf("success", 0, Qt::CaseInsensitive),
                          -1)
                    << text;
                EXPECT_EQ(text.find("There is no USB driver"), std::string::npos) << text;
                for (const auto& [name, what] : before) {
                    const auto it = after.find(name);
                    EXPECT_EQ(it == after.end() ? "<gone>" : it->second, what) << name;
                }
                for (const auto& [name, what] : after)
                    EXPECT_TRUE(before.count(name)) << name << " appeared: " << what;
            }
        }
    }
    for (const auto& s : skipped) std::cout << "not run here: " << s << "\n";
}
