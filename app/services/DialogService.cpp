/*
 * Puts modal dialogs, popup menus, file choices and opening files in other programs behind three
 * replaceable services, so that tests can answer in place of a user. Each getter returns the
 * installed service or a Qt one, and each setter swaps a pointer it does not own and returns the
 * old one. The Qt file dialogs run through RunModal, so a replaced dialog service drives them too.
 * The test services take queued answers in order and record what they were asked, under a mutex.
 * Qt and test file dialogs share FilterExtension for the extension of a typed name.
 */
#include "DialogService.h"

#include <QDesktopServices>
#include <QUrl>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QStringList>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <system_error>

namespace {

std::atomic<IDialogService*> g_dialogs{nullptr};
std::atomic<IFileDialogService*> g_files{nullptr};

CQtDialogService& QtDialogs() {
    static CQtDialogService service;
    return service;
}

CQtFileDialogService& QtFiles() {
    static CQtFileDialogService service;
    return service;
}

// "Label (*.ext)" for Qt: the label as it is when it already names the pattern in parentheses.
// Qt keeps filters with their white space simplified, so they are given to it that way.
QString QtFilter(const std::string& label, const std::string& pattern) {
    const std::string named = "(" + pattern + ")";
    // With pattern *.txt, "Text" becomes "Text (*.txt)" while "Text (*.txt)" stays as it is. The
    // length test comes first because the start position would otherwise wrap below zero.
    const std::string text =
        label.size() >= named.size() &&
                label.compare(label.size() - named.size(), named.size(), named) == 0
            ? label
            : label + " " + named;
    return QString::fromStdString(text).simplified();
}

}  // namespace

IDialogService& GetDialogService() {
    // Read once, so a concurrent SetDialogService cannot turn the pointer null between test and
    // use.
    IDialogService* s = g_dialogs.load();
    return s ? *s : QtDialogs();
}

IDialogService* SetDialogService(IDialogService* service) { return g_dialogs.exchange(service); }

int RunModal(QDialog& dialog) { return GetDialogService().DoModal(dialog); }

namespace {

class CQtPopupMenuService final : public IPopupMenuService {
public:
    QAction* Track(QMenu& menu, const QPoint& at) override { return menu.exec(at); }
};

std::atomic<IPopupMenuService*> g_popupService{nullptr};

// Walks the menu in the order of its actions and lists submenu entries flat among the others; the
// action that opens a submenu is not listed itself. The first enabled action whose id equals
// choice goes into chosen, which is shared by the recursive calls so that a later match cannot
// replace it. A choice of 0 picks nothing, as 0 is also the id of an action without a number.
void CollectItems(QMenu& menu, std::vector<CTestPopupMenuService::Item>& items, QAction** chosen,
                  int choice) {
    for (QAction* a : menu.actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        if (a->menu() != nullptr) {
            CollectItems(*a->menu(), items, chosen, choice);
            continue;
        }
        const int id = a->data().toInt();
        items.push_back({id, a->text().toStdString(), a->isEnabled(), a->isChecked()});
        if (choice != 0 && id == choice && *chosen == nullptr && a->isEnabled()) *chosen = a;
    }
}

}  // namespace

IPopupMenuService& GetPopupMenuService() {
    static CQtPopupMenuService qtService;
    IPopupMenuService* service = g_popupService.load();
    return service != nullptr ? *service : qtService;
}

IPopupMenuService* SetPopupMenuService(IPopupMenuService* service) {
    return g_popupService.exchange(service);
}

// Takes one queued choice per menu, even when no enabled item matches it, and returns null then or
// when the queue is empty, as Qt does for a dismissed menu.
QAction* CTestPopupMenuService::Track(QMenu& menu, const QPoint& /*at*/) {
    int choice = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_choices.empty()) {
            choice = m_choices.front();
            m_choices.pop_front();
        }
    }
    std::vector<Item> items;
    QAction* chosen = nullptr;
    CollectItems(menu, items, &chosen, choice);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_menus.push_back(std::move(items));
    return chosen;
}

void CTestPopupMenuService::QueueChoice(int id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_choices.push_back(id);
}

std::vector<std::vector<CTestPopupMenuService::Item>> CTestPopupMenuService::Menus() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_menus;
}

int CQtDialogService::DoModal(QDialog& dialog) { return dialog.exec(); }

// Shows the dialog without blocking and lets a handler play the user: the oldest queued one, used
// once, else the standing one. Without a handler the dialog is rejected.
int CTestDialogService::DoModal(QDialog& dialog) {
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shown.push_back(dialog.objectName().toStdString());
        if (!m_queued.empty()) {
            handler = std::move(m_queued.front());
            m_queued.pop_front();
        } else {
            handler = m_handler;
        }
    }
    dialog.show();
    QApplication::processEvents();
    int result = QDialog::Rejected;
    // The lock is released by now, so the handler may itself open a dialog or queue another
    // handler without a deadlock on m_mutex.
    if (handler) {
        result = handler(dialog);
    }
    // A handler that clicked OK or Cancel has closed the dialog with its own result.
    if (!dialog.isVisible()) result = dialog.result();
    else dialog.done(result);
    return result;
}

void CTestDialogService::QueueHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queued.push_back(std::move(handler));
}

void CTestDialogService::SetHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handler = std::move(handler);
}

std::vector<std::string> CTestDialogService::Shown() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shown;
}

// Reads label and pattern pairs separated by bars: "Text|*.txt|All|*.*|" gives (Text, *.txt) and
// (All, *.*). The last bar may be missing; a trailing label without a pattern is dropped.
std::vector<std::pair<std::string, std::string>> SplitFileFilter(const std::string& filter) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t pos = 0;
    while (pos < filter.size()) {
        const std::size_t bar1 = filter.find('|', pos);
        if (bar1 == std::string::npos) break;
        std::size_t bar2 = filter.find('|', bar1 + 1);
        if (bar2 == std::string::npos) bar2 = filter.size();
        out.emplace_back(filter.substr(pos, bar1 - pos), filter.substr(bar1 + 1, bar2 - bar1 - 1));
        pos = bar2 + 1;
    }
    return out;
}

// The dot counts only after the last slash: with extension "dat", "/data.1/run" becomes
// "/data.1/run.dat" while "run.txt" is kept. A name ending in a dot counts as having an extension,
// so nothing is added.
std::string ApplyDefaultExtension(const std::string& path, const std::string& extension) {
    if (path.empty() || extension.empty()) return path;
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return path;
    return path + "." + extension;
}

// The index counts from 1; 0 or one past the list gives the default. For "*.tif;*.tiff" the result
// is "tif". An empty result differs from the default: it means that no extension is to be added.
std::string FilterExtension(const std::string& filter, int index,
                            const std::string& defaultExtension) {
    const auto entries = SplitFileFilter(filter);
    if (index < 1 || index > static_cast<int>(entries.size())) return defaultExtension;
    std::string pattern = entries[static_cast<std::size_t>(index - 1)].second;
    pattern = pattern.substr(0, pattern.find(';'));  // the first of several patterns
    const std::size_t dot = pattern.find_last_of('.');
    if (dot == std::string::npos) return defaultExtension;  // "*"
    const std::string extension = pattern.substr(dot + 1);
    if (extension.find_first_of("*?") != std::string::npos) return defaultExtension;  // "*.*"
    return extension;                                                                 // "" for "*."
}

IFileDialogService& GetFileDialogService() {
    IFileDialogService* s = g_files.load();
    return s ? *s : QtFiles();
}

IFileDialogService* SetFileDialogService(IFileDialogService* service) {
    return g_files.exchange(service);
}

// When the user accepts, fileName gets the path and filterIndex the chosen entry, counted from 1.
// A cancel returns false and leaves info as it came.
bool CQtFileDialogService::GetFileName(tagFILE_DIALOG_INFO& info, QWidget* parent) {
    QFileDialog dialog(parent, QString::fromStdString(info.title));
    dialog.setAcceptMode(info.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(info.open && info.fileMustExist ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !info.overwritePrompt);
    dialog.setOption(QFileDialog::ReadOnly, false);
    QStringList filters;
    for (const auto& [label, pattern] : SplitFileFilter(info.filter))
        filters << QtFilter(label, pattern);
    dialog.setNameFilters(filters);
    if (info.filterIndex >= 1 && info.filterIndex <= filters.size())
        dialog.selectNameFilter(filters[info.filterIndex - 1]);
    // A name typed without extension gets the chosen entry's, following the choice while the
    // dialog is open; a typed extension is kept.
    auto suffixFor = [&info](int index) {
        return QString::fromStdString(FilterExtension(info.filter, index, info.defaultExtension));
    };
    // indexOf counts from 0 and gives -1 for an unknown filter, so adding 1 yields the index
    // FilterExtension expects, with 0 leading to the default extension.
    dialog.setDefaultSuffix(
        suffixFor(static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1));
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, &dialog,
        [&dialog, &filters, suffixFor](const QString& chosen) {
            dialog.setDefaultSuffix(suffixFor(static_cast<int>(filters.indexOf(chosen)) + 1));
        });
    if (!info.fileName.empty()) dialog.selectFile(QString::fromStdString(info.fileName));
    if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    // The chosen entry by its position in the dialog's list, which must still be ours; a filter
    // outside the list is an error, never another entry.
    const int chosen = static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter()));
    if (dialog.nameFilters() != filters || chosen < 0) {
        info.filterIndex = 0;
        return false;
    }
    info.fileName = dialog.selectedFiles().front().toStdString();
    info.filterIndex = chosen + 1;
    return true;
}

bool CQtFileDialogService::BrowseForFolder(const std::string& title, std::string& folder,
                                           QWidget* parent) {
    QFileDialog dialog(parent, QString::fromStdString(title), QString::fromStdString(folder));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    folder = dialog.selectedFiles().front().toStdString();
    return true;
}

ShellOpenResult CQtFileDialogService::ShellOpen(const std::string& path) {
    std::error_code ec;
    // Existence is tested first, since access also fails for a missing file and would report it as
    // access denied. With the error code, a file system error does not throw but counts as not
    // found.
    if (path.empty() || !std::filesystem::exists(path, ec)) return ShellOpenResult::FileNotFound;
    if (::access(path.c_str(), R_OK) != 0) return ShellOpenResult::AccessDenied;
    // The desktop services answer false when they find no program that opens the file.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)))
               ? ShellOpenResult::Opened
               : ShellOpenResult::NoProgram;
}

ShellOpenResult CTestFileDialogService::ShellOpen(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_opened.push_back(path);
    return m_shellOpenResult;
}

void CTestFileDialogService::SetShellOpenResult(ShellOpenResult result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shellOpenResult = result;
}

std::vector<std::string> CTestFileDialogService::Opened() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_opened;
}

CFolderDialog::CFolderDialog(const std::string& title, const std::string& initialFolder,
                             QWidget* parent, unsigned int flags)
    : m_title(title), m_path(initialFolder), m_parent(parent), m_flags(flags) {}

// Works on a copy, so m_path keeps its earlier value unless the result is 1. A false answer from
// the service, a cancel included, gives -1; 2 is left for an accepted choice with an empty path.
int CFolderDialog::DoModal() {
    std::string folder = m_path;
    if (!GetFileDialogService().BrowseForFolder(m_title, folder, m_parent)) return -1;
    if (folder.empty()) return 2;  // IDCANCEL: the choice has no path
    m_path = folder;
    return 1;  // IDOK
}

// Stands in for the user with the next queued answer; an empty queue or an empty path acts as a
// cancel.
bool CTestFileDialogService::GetFileName(tagFILE_DIALOG_INFO& info, QWidget* /*parent*/) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Recorded before anything is changed, so Requests shows what the caller passed in, cancelled
    // requests included.
    m_requests.push_back(info);
    if (m_files.empty()) return false;
    Answer answer = std::move(m_files.front());
    m_files.pop_front();
    if (answer.path.empty()) return false;
    // Must come before the extension is worked out: with filter "Text|*.txt|Data|*.dat" and the
    // answer "run" with index 2, the name becomes "run.dat". Index 0 keeps the caller's entry.
    if (answer.filterIndex > 0) info.filterIndex = answer.filterIndex;
    info.fileName = ApplyDefaultExtension(
        answer.path, FilterExtension(info.filter, info.filterIndex, info.defaultExtension));
    return true;
}

// The title is recorded even when the call ends as a cancel, and folder changes only for a
// nonempty answer.
bool CTestFileDialogService::BrowseForFolder(const std::string& title, std::string& folder,
                                             QWidget* /*parent*/) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_folderTitles.push_back(title);
    if (m_folders.empty()) return false;
    std::string answer = std::move(m_folders.front());
    m_folders.pop_front();
    if (answer.empty()) return false;
    folder = answer;
    return true;
}

void CTestFileDialogService::QueueFile(Answer answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_files.push_back(std::move(answer));
}

void CTestFileDialogService::QueueFolder(std::string folder) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_folders.push_back(std::move(folder));
}

std::vector<tagFILE_DIALOG_INFO> CTestFileDialogService::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<std::string> CTestFileDialogService::FolderTitles() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_folderTitles;
}
