// Modal dialogs, file dialogs and folder dialogs through injectable services, so that no code
// (and no test) blocks in a modal loop it cannot answer.
//
// The process-wide services are the Qt implementations unless a test or the application installs
// others. Filters are given in the Windows form "Label|*.ext|Label|*.ext|"; filter indexes count
// from 1.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class QAction;
class QDialog;
class QMenu;
class QPoint;
class QWidget;

// ---- Modal dialogs

class IDialogService {
public:
    virtual ~IDialogService() = default;
    // Runs the dialog modally; returns its result code (QDialog::Accepted 1, Rejected 0).
    virtual int DoModal(QDialog& dialog) = 0;
};

IDialogService& GetDialogService();
// Installs a service (null restores the Qt one); returns the previous one (null for the Qt one).
IDialogService* SetDialogService(IDialogService* service);
// GetDialogService().DoModal(dialog).
int RunModal(QDialog& dialog);

class CQtDialogService final : public IDialogService {
public:
    int DoModal(QDialog& dialog) override;
};

// Test double: shows the dialog without a modal loop, hands it to the handler (which drives its
// controls by object name and answers), then closes it. Without a handler the dialog is
// rejected. Every dialog's object name is recorded.
class CTestDialogService final : public IDialogService {
public:
    using Handler = std::function<int(QDialog&)>;
    int DoModal(QDialog& dialog) override;
    // Handlers are used first in the order queued, then the fixed one.
    void QueueHandler(Handler handler);
    void SetHandler(Handler handler);
    std::vector<std::string> Shown() const;

private:
    mutable std::mutex m_mutex;
    std::deque<Handler> m_queued;
    Handler m_handler;
    std::vector<std::string> m_shown;
};

// ---- Popup menus

class IPopupMenuService {
public:
    virtual ~IPopupMenuService() = default;
    // Shows the menu at the global point until the user chooses or dismisses it; the chosen
    // action, or null.
    virtual QAction* Track(QMenu& menu, const QPoint& at) = 0;
};

IPopupMenuService& GetPopupMenuService();
// Installs a service (null restores the Qt one); returns the previous one (null for the Qt one).
IPopupMenuService* SetPopupMenuService(IPopupMenuService* service);

// Test double: records each menu's items (submenus flattened, separators left out) and chooses
// the item with the queued command id (QAction data); 0 or an id not in the menu dismisses it.
class CTestPopupMenuService final : public IPopupMenuService {
public:
    struct Item {
        int id;
        std::string text;
        bool enabled;
        bool checked;
    };
    QAction* Track(QMenu& menu, const QPoint& at) override;
    void QueueChoice(int id);
    std::vector<std::vector<Item>> Menus() const;

private:
    mutable std::mutex m_mutex;
    std::deque<int> m_choices;
    std::vector<std::vector<Item>> m_menus;
};

// ---- File and folder dialogs

struct tagFILE_DIALOG_INFO {
    bool open = true;              // an open dialog, else a save dialog
    std::string title;             // empty: the dialog's default title
    std::string filter;            // "Label|*.ext|..."
    std::string defaultExtension;  // appended to a name typed without extension while an entry
                                   // of every name is chosen (FilterExtension)
    std::string fileName;          // initial name in; chosen path out
    int filterIndex = 1;           // starting entry in; chosen entry out (1-based)
    bool fileMustExist = false;
    bool overwritePrompt = false;
    bool hideReadOnly = true;
};

// Splits a Windows filter into (label, pattern) pairs; a trailing "|" ends the list.
std::vector<std::pair<std::string, std::string>> SplitFileFilter(const std::string& filter);
// Appends the default extension (with a dot) when the path's file name has none.
std::string ApplyDefaultExtension(const std::string& path, const std::string& extension);
// The extension that a name typed without one gets while entry `index` (1-based) of the filter
// is chosen, as the platform's save dialog gives it: the entry's own ("*.txt" gives "txt"),
// none for an entry of names without extension ("*."), and `defaultExtension` for an entry of
// every name ("*.*", "*") or an index outside the list.
std::string FilterExtension(const std::string& filter, int index,
                            const std::string& defaultExtension);

// What the shell's "open" came to.
enum class ShellOpenResult {
    Opened,        // a program was started for the file
    FileNotFound,  // no such file
    AccessDenied,  // the file cannot be read
    NoProgram,     // no program is registered to open the file
};

class IFileDialogService {
public:
    virtual ~IFileDialogService() = default;
    // True when the user chose a file (path in info.fileName, entry in info.filterIndex). A
    // choice whose filter is not one of the list's entries answers false with filterIndex 0.
    virtual bool GetFileName(tagFILE_DIALOG_INFO& info, QWidget* parent) = 0;
    // True when the user chose a folder (path out); `folder` in holds the initial folder.
    virtual bool BrowseForFolder(const std::string& title, std::string& folder,
                                 QWidget* parent) = 0;
    // Opens the path with the desktop's program for it (the shell's "open").
    virtual ShellOpenResult ShellOpen(const std::string& path) = 0;
};

IFileDialogService& GetFileDialogService();
IFileDialogService* SetFileDialogService(IFileDialogService* service);

class CQtFileDialogService final : public IFileDialogService {
public:
    bool GetFileName(tagFILE_DIALOG_INFO& info, QWidget* parent) override;
    bool BrowseForFolder(const std::string& title, std::string& folder, QWidget* parent) override;
    ShellOpenResult ShellOpen(const std::string& path) override;
};

// Test double: records each request and answers from queues (an empty answer cancels).
class CTestFileDialogService final : public IFileDialogService {
public:
    struct Answer {
        std::string path;     // empty: cancelled
        int filterIndex = 0;  // 0: keep the starting entry
    };
    bool GetFileName(tagFILE_DIALOG_INFO& info, QWidget* parent) override;
    bool BrowseForFolder(const std::string& title, std::string& folder, QWidget* parent) override;
    // Records the path and answers the set result (Opened unless set otherwise).
    ShellOpenResult ShellOpen(const std::string& path) override;
    std::vector<std::string> Opened() const;
    void SetShellOpenResult(ShellOpenResult result);

    void QueueFile(Answer answer);
    void QueueFolder(std::string folder);
    std::vector<tagFILE_DIALOG_INFO> Requests() const;  // as they came in
    std::vector<std::string> FolderTitles() const;

private:
    mutable std::mutex m_mutex;
    std::deque<Answer> m_files;
    std::deque<std::string> m_folders;
    std::vector<tagFILE_DIALOG_INFO> m_requests;
    std::vector<std::string> m_folderTitles;
    std::vector<std::string> m_opened;
    ShellOpenResult m_shellOpenResult = ShellOpenResult::Opened;
};

// A folder browser in the manner of the Windows one: DoModal answers IDOK with the chosen folder
// (GetFolderPath), IDCANCEL when the choice has no path, -1 when cancelled.
class CFolderDialog {
public:
    CFolderDialog(const std::string& title, const std::string& initialFolder, QWidget* parent,
                  unsigned int flags = 0);
    int DoModal();
    const std::string& GetFolderPath() const { return m_path; }
    unsigned int GetFlags() const { return m_flags; }

private:
    std::string m_title;
    std::string m_path;
    QWidget* m_parent;
    unsigned int m_flags;
};

// Installs services for the life of the scope and restores the previous ones.
class CScopedDialogService {
public:
    explicit CScopedDialogService(IDialogService* service)
        : m_previous(SetDialogService(service)) {}
    ~CScopedDialogService() { SetDialogService(m_previous); }
    CScopedDialogService(const CScopedDialogService&) = delete;
    CScopedDialogService& operator=(const CScopedDialogService&) = delete;

private:
    IDialogService* m_previous;
};

class CScopedFileDialogService {
public:
    explicit CScopedFileDialogService(IFileDialogService* service)
        : m_previous(SetFileDialogService(service)) {}
    ~CScopedFileDialogService() { SetFileDialogService(m_previous); }
    CScopedFileDialogService(const CScopedFileDialogService&) = delete;
    CScopedFileDialogService& operator=(const CScopedFileDialogService&) = delete;

private:
    IFileDialogService* m_previous;
};
