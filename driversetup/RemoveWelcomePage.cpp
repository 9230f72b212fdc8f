// The uninstaller's welcome page and the search for the installed INF.
#include "RemoveWelcomePage.h"

#include "DriverRegistry.h"
#include "DriverSetupStrings.h"
#include "UninstallSheet.h"
#include "difxapi.h"
#include "plat/atomic_file.h"
#include "plat/files.h"
#include "plat/folders.h"
#include "plat/profile.h"
#include "plat/registry.h"

#include <QLabel>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>

namespace {

// The class GUID as the INF's lines carry it, without braces.
constexpr std::string_view kGuidText = "8E4FD20C-48DD-4485-BB71-C5847A8F582B";

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

// Whether the text holds the class GUID, in any letter case (a GUID is the same in any case).
bool HoldsGuid(std::string_view text) {
    const auto at = std::search(text.begin(), text.end(), kGuidText.begin(), kGuidText.end(),
                                [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
    return at != text.end();
}

// Whether a regular file holds the class GUID on one of its lines, in any letter case (the text
// has no line break, so it is searched in the byte stream, a chunk at a time). The file is
// opened without blocking and without following a link: a FIFO, a device or a link at the name
// reads as not holding it, at once.
bool FileHoldsGuid(const std::string& path) {
    const int fd = plat::OpenFileToRead(path, false);
    if (fd < 0) return false;
    struct stat st {};
    bool found = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::string window;
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            window.append(chunk, static_cast<std::size_t>(n));
            if (HoldsGuid(window)) {
                found = true;
                break;
            }
            window.erase(0, window.size() - std::min(window.size(), kGuidText.size() - 1));
        }
    }
    ::close(fd);
    return found;
}

bool KeyExists(const char* path) {
    plat::HKEY key = 0;
    if (plat::RegOpenKeyEx(plat::HKEY_LOCAL_MACHINE, path, plat::KEY_READ, &key) != 0) return false;
    plat::RegCloseKey(key);
    return true;
}

}  // namespace

CRemoveWelcomePage::CRemoveWelcomePage() : CWizardPage(102, QStringLiteral("ModuleRemove")) {
    QVBoxLayout* column = BuildFrame();
    m_text = AddText(column, 1000);
    column->addStretch(1);
}

std::string CRemoveWelcomePage::FindInstalledInf(std::string* fault, std::uint32_t* error) {
    const std::string windows = plat::GetWindowsDirectory();
    const std::string infFolder = windows + "\\inf\\";
    const auto failed = [&](const std::string& line, std::uint32_t e) {
        if (fault) *fault += "\n" + line;
        if (error) *error = e != 0 ? e : plat::ERROR_ACCESS_DENIED;
        return std::string();
    };
    const auto faulted = [&](const plat::PathFault& f) { return failed(f.Text(), f.error); };
    // Only the store's recorded copies count: a copy that a failed or interrupted install left
    // without a record is no installed package. A store that cannot be read or finish its
    // pending call tells nothing: the search fails with the store's own lines.
    {
        CStoreErrors errors;
        if (const std::uint32_t e = DIFXAPIFinishPendingCall()) {
            return failed(errors.Lines().empty()
                              ? "The driver store cannot be used: " + plat::ErrorMessageText(e)
                              : errors.Lines().substr(1),
                          e);
        }
    }
    const std::string store = plat::ResolveProfilePath(windows + "/" + DIFX_STORE_FILE);
    if (const auto f = plat::CheckSystemPath(windows, store, false, false)) return faulted(f);
    const plat::ProfileSnapshot snapshot(store);
    if (!snapshot.Readable()) return failed(store + " cannot be read", plat::ERROR_ACCESS_DENIED);
    const std::string infNative = plat::NativePath(windows + "/inf");
    if (const auto f = plat::CheckSystemPath(windows, infNative, true, false)) return faulted(f);
    const auto records = snapshot.Sections();
    // A copy's name is its record's exactly: the folder tells apart names that differ in case.
    const auto recorded = [&](const std::string& name) {
        return std::find(records.begin(), records.end(), name) != records.end();
    };
    // The class the store recorded for a package decides, whatever its copy holds: a record of
    // another class is never the driver's. Only a record without one is the driver's when a line
    // of its copy holds the GUID.
    const auto recordedClass = [&](const std::string& record) {
        return snapshot.Value(record, "ClassGuid", "");
    };
    const auto ofTheClass = [&](const std::string& record) {
        return record.size() > 4 && EqualNoCase(record.substr(0, 3), "oem") &&
               plat::GuidText(recordedClass(record)) == plat::GuidText(CAMERA_INTERFACE_GUID);
    };
    bool listed = true;
    for (const auto& name : plat::FindFileNames(infFolder + "oem*.inf", &listed)) {
        if (!recorded(name)) continue;
        const bool classless = recordedClass(name).empty();
        if (!classless && !ofTheClass(name)) continue;
        const std::string path = infNative + "/" + name;
        // A recorded copy that cannot be read could be the package: nothing is known then.
        if (const auto f = plat::CheckSystemPath(windows, path, false, false)) return faulted(f);
        if (!classless || FileHoldsGuid(path)) return name;
    }
    if (!listed) {
        const std::uint32_t e = plat::GetLastError();
        return failed(infNative + " cannot be listed: " + plat::ErrorMessageText(e), e);
    }
    // A record of the driver's class whose copy is gone is removed by its name all the same.
    for (const auto& r : records)
        if (ofTheClass(r)) return r;
    return {};
}

bool CRemoveWelcomePage::RemovalLeftUnfinished() {
    if (!CameraClassKeys().empty() || KeyExists(kUninstallEntryKey)) return true;
    const std::string folder = plat::GetWindowsDirectory() + RemoveString(108).toStdString();
    // A folder that leads out of the Windows directory is none of the uninstaller's.
    if (!plat::IsFolderInside(plat::GetWindowsDirectory(), folder)) return false;
    // Only the uninstaller's files: its folder alone stays after every removal run from it.
    std::error_code ec;
    for (int id : {107, 109})
        if (std::filesystem::exists(std::filesystem::symlink_status(
                plat::NativePath(folder + RemoveString(id).toStdString()), ec)))
            return true;
    return false;
}

void CRemoveWelcomePage::OnInitDialog() {
    auto* sheet = dynamic_cast<CUninstallSheet*>(Sheet());
    if (!sheet) return;
    sheet->InstallAbortCommand(RemoveString(101));
    // The files the removal reads and writes, and the search: one that cannot be read or used is
    // named, and nothing is offered, so that a driver never reads as absent or half removed
    // when it could not be looked at.
    std::string fault;
    const std::uint32_t unusable = CheckSetupFiles(&fault, true);
    const std::string inf = unusable ? std::string() : FindInstalledInf(&fault);
    // A package that a stopped removal took out of the store, whose removal is still to be
    // finished (the store's note of it, which the search's finishing of a stopped call writes
    // too).
    bool packageLeftStore = false;
    if (fault.empty()) {
        if (const std::uint32_t e = DriverPackageRemoved(false, &packageLeftStore, &fault);
            e != 0 && fault.empty())
            fault = "\nThe driver store cannot be used: " + plat::ErrorMessageText(e);
    }
    if (!fault.empty()) {
        m_found = false;
        m_text->setText(QStringLiteral("The installed driver could not be looked for:") +
                        QString::fromStdString(fault));
        return;
    }
    SweepKilledRuns();
    // With the package gone from the store, what a stopped removal left is still a driver half
    // there: the removal goes on from the step after the package's.
    const bool unfinished = inf.empty() && (packageLeftStore || RemovalLeftUnfinished());
    sheet->SetPackageRemoved(unfinished);
    m_found = !inf.empty() || unfinished;
    if (m_found) {
        if (!inf.empty()) sheet->SetInfPath(plat::GetWindowsDirectory() + "\\inf\\" + inf);
        m_text->setText(QStringLiteral("Click \"Next\" to uninstall the\n") +
                        QString::fromStdString(ReadDriverDesc()) +
                        QStringLiteral("\nDriver from your computer"));
    } else {
        m_text->setText(QStringLiteral("There is no USB driver installed in your PC"));
    }
}

void CRemoveWelcomePage::OnSetActive() {
    if (CWizardSheet* sheet = Sheet())
        sheet->SetWizardButtons(m_found ? CWizardSheet::PSWIZB_NEXT : CWizardSheet::PSWIZB_FINISH);
}

int CRemoveWelcomePage::nextId() const { return m_found ? 130 : -1; }
