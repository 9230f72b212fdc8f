// The uninstaller's welcome page and the search for the installed INF.
#include "RemoveWelcomePage.h"

#include "DriverRegistry.h"
#include "DriverSetupStrings.h"
#include "UninstallSheet.h"
#include "difxapi.h"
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

bool EqualNoCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto low = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return low(x) == low(y);
    });
}

// Whether a regular file holds the text on one of its lines (the text has no line break, so it
// is searched in the byte stream, a chunk at a time). The file is opened without blocking and
// without following a link: a FIFO, a device or a link at the name reads as not holding it,
// at once.
bool FileHolds(const std::string& path, std::string_view text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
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
            if (window.find(text) != std::string::npos) {
                found = true;
                break;
            }
            window.erase(0, window.size() - std::min(window.size(), text.size() - 1));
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

// The name of a temporary file that a writer of the folder made (plat/atomic_file.h).
bool IsTemporaryName(const std::string& name) {
    return name.size() > 6 && name.compare(0, 2, ".~") == 0 &&
           name.compare(name.size() - 4, 4, ".tmp") == 0;
}

}  // namespace

CRemoveWelcomePage::CRemoveWelcomePage() : CWizardPage(102, QStringLiteral("ModuleRemove")) {
    QVBoxLayout* column = BuildFrame();
    m_text = AddText(column, 1000);
    column->addStretch(1);
}

std::string CRemoveWelcomePage::FindInstalledInf() {
    const std::string infFolder = plat::GetWindowsDirectory() + "\\inf\\";
    // Only the store's recorded copies count: a copy that a failed or interrupted install left
    // without a record is no installed package. A store that cannot be read or finish its
    // pending call tells nothing: then every copy counts, and the removal reports the store's
    // error.
    const std::string store = plat::GetWindowsDirectory() + "/" + DIFX_STORE_FILE;
    const bool storeReadable = DIFXAPIFinishPendingCall() == 0 && plat::ProfileReadable(store);
    const auto records = plat::ListProfileSections(store);
    for (const auto& name : plat::FindFileNames(infFolder + "oem*.inf")) {
        const bool recorded = !storeReadable || std::any_of(records.begin(), records.end(),
                                                            [&](const std::string& r) {
                                                                return EqualNoCase(r, name);
                                                            });
        // One file that cannot be read does not end the search.
        if (recorded && FileHolds(plat::NativePath(infFolder + name), kGuidText)) return name;
    }
    return {};
}

bool CRemoveWelcomePage::RemovalLeftUnfinished() {
    if (KeyExists(kCameraClassKey) || KeyExists(kUninstallEntryKey)) return true;
    const std::string folder = plat::GetWindowsDirectory() + RemoveString(108).toStdString();
    // A folder that leads out of the Windows directory is none of the uninstaller's.
    if (!plat::IsFolderInside(plat::GetWindowsDirectory(), folder)) return false;
    std::error_code ec;
    for (int id : {107, 109})
        if (std::filesystem::exists(std::filesystem::symlink_status(
                plat::NativePath(folder + RemoveString(id).toStdString()), ec)))
            return true;
    const std::string native = plat::NativePath(folder);
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(native, ec))) return false;
    for (const auto& entry : std::filesystem::directory_iterator(native, ec))
        if (!IsTemporaryName(entry.path().filename().string())) return false;
    return !ec;
}

void CRemoveWelcomePage::OnInitDialog() {
    auto* sheet = dynamic_cast<CUninstallSheet*>(Sheet());
    if (!sheet) return;
    sheet->InstallAbortCommand(RemoveString(101));
    const std::string inf = FindInstalledInf();
    // With the package gone from the store, what a stopped removal left is still a driver half
    // there: the removal goes on from the step after the package's.
    const bool unfinished = inf.empty() && RemovalLeftUnfinished();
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
