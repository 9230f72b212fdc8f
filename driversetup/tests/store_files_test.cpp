// Both programs with each file they and the driver store read or write unusable: the registry's
// hive, driverstore.ini, devices.ini, attributes.ini and the drivers folder as a named pipe, a
// folder, read-only and unreadable. The call fails at once with the file named, no text says
// success, and nothing changes.
#include "driversetup_fixture.h"

#include "InstallSheet.h"
#include "ModuleRemoveApp.h"
#include "ModuleSetupApp.h"
#include "UninstallSheet.h"
#include "difxapi.h"
#include "file_flags.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <optional>

namespace {

constexpr uid_t kNobody = 65534;

enum class Kind { Pipe, Folder, ReadOnly, Unreadable };
const char* KindName(Kind k) {
    switch (k) {
        case Kind::Pipe:
            return "a named pipe";
        case Kind::Folder:
            return "a folder";
        case Kind::ReadOnly:
            return "read-only";
        case Kind::Unreadable:
            return "unreadable";
    }
    return "";
}

class StoreFilesTest : public DriverSetupTest {
protected:
    // Runs one program's timer page and answers its status texts (ModuleSetup: 1003 and 1006;
    // ModuleRemove: 1001).
    std::string RunSetup() {
        auto sheet = CModuleSetupApp(services).CreateSheet();
        sheet->show();
        QApplication::processEvents();
        Click(*sheet, 12324);
        if (!WaitForFinish(*sheet)) return "<no Finish>";
        return (Text(sheet.get(), 1003) + "|" + Text(sheet.get(), 1006)).toStdString();
    }
    std::string RunRemove() {
        auto sheet = CModuleRemoveApp(services).CreateSheet();
        sheet->show();
        QApplication::processEvents();
        if (!Offered(*sheet, 12324)) return "<no Next>";
        Click(*sheet, 12324);
        if (!WaitForFinish(*sheet)) return "<no Finish>";
        return Text(sheet.get(), 1001).toStdString();
    }
    // The same in a child process that runs as the user "nobody" (root reads every file), its
    // texts passed back through a pipe; the whole test folder is handed to that user first.
    std::string RunAsNobody(bool remove) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(root))
            if (::lchown(e.path().c_str(), kNobody, kNobody) != 0) return "<chown failed>";
        if (::lchown(root.c_str(), kNobody, kNobody) != 0) return "<chown failed>";
        int out[2];
        if (::pipe(out) != 0) return "<no pipe>";
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(out[0]);
            const std::string text = ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0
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

    // Makes the file or folder unusable in the given way; false when this system cannot.
    bool Break(const std::string& path, Kind kind) {
        switch (kind) {
            case Kind::Pipe:
            case Kind::Folder:
                std::filesystem::rename(path, path + ".kept");
                return kind == Kind::Folder ? std::filesystem::create_directory(path)
                                            : ::mkfifo(path.c_str(), 0600) == 0;
            case Kind::ReadOnly:
                return SetImmutable(path, true);
            case Kind::Unreadable:
                return ::chmod(path.c_str(), 0) == 0;
        }
        return false;
    }
    void Mend(const std::string& path, Kind kind) {
        if (kind == Kind::ReadOnly) SetImmutable(path, false);
        if (kind == Kind::Unreadable) ::chmod(path.c_str(), 0755);
        if (kind == Kind::Pipe || kind == Kind::Folder) {
            std::filesystem::remove(path);
            std::filesystem::rename(path + ".kept", path);
        }
    }
};

}  // namespace

TEST_F(StoreFilesTest, AnUnusableFileFailsEitherProgramNamingIt) {
    const struct File {
        const char* name;
        bool folder;
    } files[] = {{"registry/HKEY_LOCAL_MACHINE.ini", false},
                 {"driverstore.ini", false},
                 {"devices.ini", false},
                 {"attributes.ini", false},
                 {"system32/drivers", true}};
    std::vector<std::string> skipped;
    for (const bool remove : {false, true}) {
        for (const File& file : files) {
            for (const Kind kind : {Kind::Pipe, Kind::Folder, Kind::ReadOnly, Kind::Unreadable}) {
                if (file.folder && kind == Kind::Folder) continue;
                const std::string row = std::string(remove ? "ModuleRemove, " : "ModuleSetup, ") +
                                        file.name + " " + KindName(kind);
                SCOPED_TRACE(row);
                TearDown();
                SetUp();
                ShipPackage("-2000XP32");
                ShipUninstaller();
                AttachCamera();
                // Every file there before the call, as after an earlier installation.
                SetRegText("SOFTWARE\\Other", "Value", "x");
                Write(win + "/attributes.ini", "[Attributes]\r\n");
                Write(win + "/driverstore.ini", "[Calls]\r\n");
                std::filesystem::create_directories(win + "/system32/drivers");
                if (remove) {
                    ShipPackage("");
                    ASSERT_EQ(DriverPackageInstallA((prog + "/Tarnwick.inf").c_str(), 0x15, nullptr,
                                                    nullptr),
                              0u);
                    Write(Hidden() + "/ModuleRemove", "uninstaller");
                    SetRegText(kEntry, "DisplayName", "QUILLMARK CCD Signaling Process Module");
                }
                // A read-only device list is no failure of the installer, which never writes it.
                const bool fails =
                    remove || !(kind == Kind::ReadOnly && std::string(file.name) == "devices.ini");
                const std::string path = win + "/" + file.name;
                if (!Break(path, kind)) {
                    skipped.push_back(row);
                    continue;
                }
                const std::string text = kind == Kind::Unreadable ? RunAsNobody(remove)
                                         : remove                 ? RunRemove()
                                                                  : RunSetup();
                Mend(path, kind);
                if (!fails) {
                    EXPECT_EQ(text, "The Quillmark USB Camera Driver was successfully installed.|");
                    continue;
                }
                EXPECT_EQ(text.rfind(remove ? " Uninstall operation failed; ErrCode - 5\n"
                                            : "Failed to Install the Driver; Unknown err, "
                                              "Ret Value : 5\n",
                                     0),
                          0u)
                    << text;
                const bool read = kind != Kind::ReadOnly && !file.folder;
                EXPECT_NE(text.find(path + (read ? " cannot be read: " : " cannot be written: ")),
                          std::string::npos)
                    << text;
                EXPECT_EQ(QString::fromStdString(text).indexOf("success", 0, Qt::CaseInsensitive),
                          -1)
                    << text;
                // Nothing changed: the package and the uninstaller are there as they were, or
                // not there.
                EXPECT_EQ(Exists(win + "/inf/oem0.inf"), remove);
                EXPECT_EQ(Exists(win + "/system32/drivers/Tarnwick.sys"), remove);
                EXPECT_EQ(KeyExists(kCameraClassKey), remove);
                EXPECT_EQ(KeyExists(kEntry), remove);
                EXPECT_EQ(Exists(Hidden() + "/ModuleRemove"), remove);
            }
        }
    }
    // Read-only files need the immutable flag, which some file systems or containers refuse.
    if (!skipped.empty()) std::cout << "not run here: " << skipped.size() << " rows\n";
}
