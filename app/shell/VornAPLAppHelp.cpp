// The Help menu of the application: About, Online Help and Command History.
#include <QDialog>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "AboutDlg.h"
#include "DialogService.h"
#include "MainFrame.h"
#include "MessageService.h"
#include "ProfileIO.h"
#include "Resource.h"
#include "StringTable.h"
#include "VornAPLApp.h"

namespace {

// The first text fills a box alone; the last two are reasons, added below the text of
// IDS_HELP_NOT_OPENED.
constexpr unsigned int IDS_HELP_NOT_FOUND = 30014;
constexpr unsigned int IDS_HELP_NOT_OPENED = 30015;  // the file, then the reason
constexpr unsigned int IDS_HELP_NO_PROGRAM = 30016;
constexpr unsigned int IDS_HELP_ACCESS_DENIED = 30017;

std::string LowerText(std::string text) {
    // std::tolower is undefined for negative values, so each byte of a file name goes in as
    // unsigned char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A manual's name: the program name inside it, ".pdf" or ".doc" at its end (any case).
bool IsHelpName(const std::string& name, const std::string& extension) {
    const std::string lower = LowerText(name);
    const std::string program = LowerText(vornres::LoadString(IDS_PROGRAM_NAME));
    // The length test must come first: with a name shorter than the extension the unsigned
    // subtraction would wrap. Only the name is lowered, so callers pass the extension in lower
    // case.
    if (lower.size() < extension.size() ||
        lower.compare(lower.size() - extension.size(), extension.size(), extension) != 0)
        return false;
    // The extension is cut off before the search: "a-vorn-usb.PDF" is searched as "a-vorn-usb".
    return lower.substr(0, lower.size() - extension.size()).find(program) != std::string::npos;
}

}  // namespace

void CVornAPLApp::OnAppAbout() {
    CAboutDlg dialog(m_device, m_pMainWnd.get());
    RunModal(dialog);
}

void CVornAPLApp::OnCommandHistory() {
    // The device's history dialog runs through the frame's dialog runner.
    if (m_pMainWnd) m_pMainWnd->RunSetupDialog(ID_COMMAND_HISTORY);
}

std::string CVornAPLApp::FindHelpDocument() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Only the symlink read can set ec; a path set in m_programPath is taken as it is and need not
    // exist.
    const fs::path program =
        m_programPath.empty() ? fs::read_symlink("/proc/self/exe", ec) : fs::path(m_programPath);
    // A program file under another name searches nothing. The name is lowered before the
    // comparison, so the literal has to stay in lower case.
    if (ec || LowerText(program.filename().string()) != "vorn-usb") return std::string();
    const fs::path folder = program.parent_path();
    // The whole folder is searched for .pdf before .doc is tried, so a .doc counts only where no
    // .pdf matches.
    for (const char* extension : {".pdf", ".doc"}) {
        std::vector<std::string> names;
        // The error_code forms keep an unreadable folder from throwing: the loop ends and the
        // names gathered so far still count.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (it->is_regular_file(ec) && IsHelpName(name, extension)) names.push_back(name);
        }
        if (!names.empty()) {
            // Directory order is unspecified; sorting makes the choice repeatable. The comparison
            // is by byte, so capitals come before small letters.
            std::sort(names.begin(), names.end());
            return (folder / names.front()).string();
        }
    }
    return std::string();
}

ShellOpenResult CVornAPLApp::OpenWithShell(const std::string& path) {
    if (path.empty()) return ShellOpenResult::FileNotFound;
    return GetFileDialogService().ShellOpen(path);
}

// Tries the stored manual first, then a search beside the program, and searches once more if the
// shell reports the file missing. One box at most follows, chosen by the last result.
void CVornAPLApp::OnOnlineHelp() {
    namespace fs = std::filesystem;
    std::string settings;
    GetSettingsIniPath(settings);
    CProfileIO::SetFile(settings);
    // The member still holds the path of the previous call, so it is emptied before the setting is
    // read.
    m_helpPath.clear();
    CProfileIO::ReadString("Help", "Online.File", m_helpPath);
    // The setting may name only a manual beside the program: any other file or program it
    // names counts as not found.
    if (!m_helpPath.empty()) {
        std::error_code ec;
        const fs::path stored(m_helpPath);
        const fs::path program = m_programPath.empty() ? fs::read_symlink("/proc/self/exe", ec)
                                                       : fs::path(m_programPath);
        // Compares the folders themselves, not their spelling, so a path through a symbolic link
        // still matches. A folder that cannot be looked up rejects the setting.
        const bool beside = !ec && fs::equivalent(stored.parent_path(), program.parent_path(), ec);
        const std::string name = stored.filename().string();
        if (ec || !beside || !fs::is_regular_file(stored, ec) ||
            !(IsHelpName(name, ".pdf") || IsHelpName(name, ".doc")))
            m_helpPath.clear();
    }
    // CProfileIO works on the file chosen last, so the settings file is chosen again right before
    // the write.
    auto store = [&](const std::string& path) {
        CProfileIO::SetFile(settings);
        CProfileIO::WriteString("Help", "Online.File", path);
    };
    // Only a missing manual is "not found"; a manual that exists but cannot be opened is named
    // with the reason.
    ShellOpenResult result = ShellOpenResult::FileNotFound;
    // A rejected setting is handled like an absent one. The path found is stored before it is
    // opened, so it stays stored even if opening fails.
    if (m_helpPath.empty()) {
        m_helpPath = FindHelpDocument();
        if (!m_helpPath.empty()) store(m_helpPath);
    }
    if (!m_helpPath.empty()) {
        result = OpenWithShell(m_helpPath);
        // Searches once, without a loop. If nothing turns up, the result stays FileNotFound and
        // the old setting is left in the file.
        if (result == ShellOpenResult::FileNotFound) {
            m_helpPath = FindHelpDocument();
            if (!m_helpPath.empty()) {
                store(m_helpPath);
                result = OpenWithShell(m_helpPath);
            }
        }
    }
    switch (result) {
        case ShellOpenResult::Opened:
            break;
        case ShellOpenResult::FileNotFound:
            AppMessageBox(vornres::LoadString(IDS_HELP_NOT_FOUND), MB_OK);
            break;
        case ShellOpenResult::AccessDenied:
        case ShellOpenResult::NoProgram: {
            const unsigned reason =
                result == ShellOpenResult::NoProgram ? IDS_HELP_NO_PROGRAM : IDS_HELP_ACCESS_DENIED;
            std::string text = vornres::LoadString(IDS_HELP_NOT_OPENED);
            // A plain replacement of the two characters, not a printf call, so percent signs in
            // the path do no harm. A text without the marker is shown unchanged.
            const std::size_t at = text.find("%s");
            if (at != std::string::npos) text.replace(at, 2, m_helpPath);
            AppMessageBox(text + "\n\n" + vornres::LoadString(reason), MB_OK);
            break;
        }
    }
}
