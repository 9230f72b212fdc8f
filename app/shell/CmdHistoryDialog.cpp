/*
 * Shows the device's command history as read-only text, empties it, or writes it to a file. The
 * device owns the history and the dialog holds only a copy of its text, taken when it opens and
 * again after a clear. A save reads the history afresh, so the file can hold lines the view does
 * not show.
 */
#include "CmdHistoryDialog.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include "BarSupport.h"
#include "DialogSupport.h"
#include "DialogService.h"
#include "MessageService.h"
#include "Resource.h"
#include "SafeFile.h"
#include "StringTable.h"
#include "VornDevice.h"

namespace {

// Formats the history with plain "\n" line ends while alive; the list's own ends come back
// however the save ends.
class CLfOnlyScope {
public:
    // The old setting is read before the body changes it, and that value is what the destructor
    // puts back. The list must outlive the scope.
    explicit CLfOnlyScope(CHistoryList& list) : m_list(list), m_was(list.m_lfOnly.load()) {
        m_list.m_lfOnly = true;
    }
    ~CLfOnlyScope() { m_list.m_lfOnly = m_was; }
    // Not copyable, since a copy's destructor would restore the setting early.
    CLfOnlyScope(const CLfOnlyScope&) = delete;
    CLfOnlyScope& operator=(const CLfOnlyScope&) = delete;

private:
    CHistoryList& m_list;
    bool m_was;
};

}  // namespace

CCmdHistoryDialog::CCmdHistoryDialog(CVornDevice& device, QWidget* parent)
    : QDialog(parent), m_device(device) {
    setObjectName(QString::number(IDD_COMMAND_HISTORY));
    setWindowTitle("Command History");
    // Laid out in pixels of the 8-point template font, like the bars.
    resize(TemplateX(420), TemplateY(320));
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QString::number(IDC_HISTORY_EDIT));
    m_edit->setReadOnly(true);
    m_edit->setGeometry(TemplateX(8), TemplateY(8), TemplateX(404), TemplateY(270));
    m_edit->setPlainText(QString::fromStdString(m_device.History().GetText()));
    QPushButton* clear = bar::Button(this, IDC_HISTORY_CLEAR, "Clear", 8, 288, 80, 24);
    QPushButton* save = bar::Button(this, IDC_HISTORY_SAVE, "History Save", 96, 288, 100, 24);
    QPushButton* close = bar::Button(this, 1, "Close", 332, 288, 80, 24);
    // Enter presses the focused button, elsewhere Close.
    for (QPushButton* b : {clear, save, close}) b->setAutoDefault(true);
    close->setDefault(true);
    QObject::connect(clear, &QPushButton::clicked, this, [this] { OnClear(); });
    QObject::connect(save, &QPushButton::clicked, this, [this] { OnSave(); });
    QObject::connect(close, &QPushButton::clicked, this, [this] { accept(); });
}

void CCmdHistoryDialog::OnClear() {
    m_device.History().Clear();
    // Read back from the history, not just blanked, so a line logged right after the clear still
    // shows.
    m_edit->setPlainText(QString::fromStdString(m_device.History().GetText()));
}

void CCmdHistoryDialog::OnSave() {
    CHistoryList& history = m_device.History();
    // Must come before GetText: the loop below puts "\r" before every "\n", so text that already
    // had "\r\n" would end up with "\r\r\n". It stays in force until the method returns.
    CLfOnlyScope lfOnly(history);
    // Taken before the file dialog opens, so commands logged while the user picks a name are not
    // in the file.
    const std::string text = history.GetText();
    if (history.GetCount() == 0 || text.empty()) {
        AppMessageBox(vornres::LoadString(IDS_NO_HISTORY_TO_SAVE), MB_OK);
        return;
    }
    tagFILE_DIALOG_INFO info;
    info.open = false;
    info.defaultExtension = "txt";
    info.filter = "All files (*.*)|*.*|Text files (*.txt)|*.txt|";
    // Counted from 1, so this selects the text files, matching the default extension.
    info.filterIndex = 2;
    info.overwritePrompt = true;
    // A cancelled dialog ends the save without a message.
    if (!GetFileDialogService().GetFileName(info, this)) return;
    std::string bytes;
    // Room for about one line end in 16 characters, 1700 bytes for 1600; with shorter lines the
    // string simply grows.
    bytes.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    // Written beside the target and renamed into place: a failed write keeps any old file.
    CSafeFileWriter file;
    // Each step runs only if the one before it succeeded, so Commit is never reached after a
    // failed write, and all three failures show the same message.
    if (!file.Open(info.fileName) || !file.Write(bytes.data(), bytes.size()) || !file.Commit())
        AppMessageBox(vornres::LoadString(IDS_FILE_WRITE_FAILED), MB_OK);
}
