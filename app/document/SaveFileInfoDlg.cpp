/*
 * Walks the numbered files of a chosen folder on a worker thread, either analysing them into a
 * table that can be saved as CSV or converting them to text files. Choosing the folder sets the
 * path and the name prefix that both walks search with, so it must come first. A start handler
 * clears the stop flag, marks the dialog busy and locks the controls; the worker then posts its
 * widget changes to the UI thread and finishes by posting WalkEnded, which unlocks them. The busy
 * flag keeps a second walk from starting and the dialog from closing while a worker uses its
 * members.
 */
#include "SaveFileInfoDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "DialogService.h"
#include "MessageService.h"
#include "UiThreadCall.h"
#include "VornAPLDoc.h"
#include "VornAPLDocFileSupport.h"

namespace fs = std::filesystem;

namespace {

// Stores the control id as the widget's object name, by which Qt can look it up, and hands the
// widget back in its own type so that it can be created, named and assigned in one expression.
template <class T>
T* Named(T* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}

// Folds ASCII letters only, independent of the locale; other bytes, such as those of UTF-8 names,
// pass unchanged.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string TwoDecimals(double v) { return FixedText(v, 2); }

// Pairs of description and pattern, with a bar after each part, the last one included.
constexpr const char* kCsvFilter = "CSV file (*.csv)|*.csv|";

}  // namespace

CSaveFileInfoDlg::CSaveFileInfoDlg(CVornAPLDoc* doc, QWidget* parent)
    : QDialog(parent), m_doc(doc) {
    setObjectName("265");
    setWindowTitle("Save file information");
    auto* grid = new QGridLayout(this);

    auto* setting = new QGroupBox("Setting", this);
    auto* sl = new QGridLayout(setting);
    m_path = Named(new QLineEdit(setting), 1668);
    // Display only: the path changes through OnLoadPath alone, which also keeps m_folder and
    // m_prefix in step with it.
    m_path->setEnabled(false);
    m_loadPath = Named(new QPushButton("Load &Path...", setting), 1669);
    sl->addWidget(m_path, 0, 0);
    sl->addWidget(m_loadPath, 0, 1);
    grid->addWidget(setting, 0, 0, 1, 2);

    auto* load = new QGroupBox("Load File", this);
    auto* ll = new QGridLayout(load);
    m_loadStart = Named(new QPushButton("Load Start", load), 1672);
    m_stopLoad = Named(new QPushButton("Stop load", load), 1675);
    ll->addWidget(m_loadStart, 0, 0);
    ll->addWidget(m_stopLoad, 0, 1);
    grid->addWidget(load, 1, 0);

    auto* save = new QGroupBox("List Data Save ( CSV File )", this);
    auto* svl = new QGridLayout(save);
    m_withHeader = Named(new QCheckBox("With Header", save), 1680);
    m_includeNo = Named(new QCheckBox("Include No. and  Date", save), 1681);
    m_saveList = Named(new QPushButton("Save the list data ...", save), 1671);
    m_openCsv = Named(new QPushButton("Open CSV File ...", save), 1678);
    svl->addWidget(m_withHeader, 0, 0);
    svl->addWidget(m_includeNo, 0, 1);
    svl->addWidget(m_saveList, 1, 0);
    svl->addWidget(m_openCsv, 1, 1);
    grid->addWidget(save, 1, 1);

    auto* convert = new QGroupBox("Convert of binary file to text data file", this);
    auto* cl = new QGridLayout(convert);
    m_divideSave = Named(new QCheckBox("Divide Save", convert), 1682);
    m_convertStart = Named(new QPushButton("Convert Start", convert), 1673);
    m_stopConvert = Named(new QPushButton("Stop", convert), 1677);
    cl->addWidget(m_divideSave, 0, 0);
    cl->addWidget(m_convertStart, 0, 1);
    cl->addWidget(m_stopConvert, 0, 2);
    grid->addWidget(convert, 2, 0, 1, 2);

    auto* analysis = new QGroupBox("File Analysis", this);
    auto* al = new QGridLayout(analysis);
    m_loadCounter = Named(new QLineEdit(analysis), 1674);
    m_saveCounter = Named(new QLineEdit(analysis), 1676);
    m_loadCounter->setReadOnly(true);
    m_saveCounter->setReadOnly(true);
    al->addWidget(new QLabel("Current File Analysis No:", analysis), 0, 0);
    al->addWidget(m_loadCounter, 0, 1);
    al->addWidget(new QLabel("Current save File No:", analysis), 0, 2);
    al->addWidget(m_saveCounter, 0, 3);
    m_status = Named(new QLabel(analysis), 1679);
    m_status->setAlignment(Qt::AlignCenter);
    al->addWidget(m_status, 1, 0, 1, 4);
    m_list = Named(new QTableWidget(0, 8, analysis), 1667);
    const char* headers[8] = {"No",       "Date",  "OC SD 1", "OC Ave 1",
                              "AP Ave 1", "dif 1", "Temp C",  "Temp H"};
    // One width for each header above, in the same order; LoadWorker fills its eight texts in this
    // column order too.
    const int widths[8] = {35, 90, 130, 130, 130, 130, 55, 55};
    for (int c = 0; c < 8; ++c) {
        m_list->setHorizontalHeaderItem(c, new QTableWidgetItem(headers[c]));
        m_list->setColumnWidth(c, widths[c]);
    }
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setShowGrid(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    al->addWidget(m_list, 2, 0, 1, 4);
    grid->addWidget(analysis, 3, 0, 1, 2);

    m_close = Named(new QPushButton("&Close", this), 1);
    grid->addWidget(m_close, 4, 1);

    connect(m_loadPath, &QPushButton::clicked, this, [this] { OnLoadPath(); });
    connect(m_loadStart, &QPushButton::clicked, this, [this] { OnLoadStart(); });
    connect(m_stopLoad, &QPushButton::clicked, this, [this] { OnStop(); });
    connect(m_stopConvert, &QPushButton::clicked, this, [this] { OnStop(); });
    connect(m_convertStart, &QPushButton::clicked, this, [this] { OnConvertStart(); });
    connect(m_saveList, &QPushButton::clicked, this, [this] { OnSaveList(); });
    connect(m_openCsv, &QPushButton::clicked, this, [this] { OnOpenCsv(); });
    // Goes through the overridden reject, so the button is refused during a walk like the other
    // ways of closing.
    connect(m_close, &QPushButton::clicked, this, [this] { reject(); });

    // Start state.
    m_loadCounter->setText("0");
    m_saveCounter->setText("0");
    // Load Path, Open CSV and Close stay usable: nothing can be walked before a folder is chosen,
    // and nothing saved before the table has rows.
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_stopLoad, m_saveList, m_convertStart, m_loadStart,
                                         m_stopConvert, m_withHeader, m_includeNo, m_divideSave})
        w->setEnabled(false);
    m_withHeader->setChecked(true);
    m_includeNo->setChecked(true);
    m_divideSave->setChecked(true);
}

// The flag is raised before the thread's Stop, so that a walk still running ends at its next check
// instead of going on through the remaining files.
CSaveFileInfoDlg::~CSaveFileInfoDlg() {
    m_stop.store(1);
    m_thread.Stop(0xFFFFFFFFu);
}

// Both workers reach the dialog's widgets only through this, since Qt widgets may be used on the
// UI thread alone.
void CSaveFileInfoDlg::Post(std::function<void()> job) { PostToUiThread(this, std::move(job)); }

// Finds a name that starts with the prefix (case matters) and ends with the four-digit number and
// the suffix (case ignored); whatever lies between is free. Number 7 with suffix "_01.csv" looks
// for names ending in "0007_01.csv". Empty when nothing matches or the folder cannot be opened.
std::string CSaveFileInfoDlg::FindNumberedFile(const std::string& folder, const std::string& prefix,
                                               int number, const std::string& suffix) {
    char tail[32];
    std::snprintf(tail, sizeof tail, "%04d", number);
    const std::string end = Lower(tail + suffix);
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        // The length test keeps prefix and ending from overlapping in a short name, and keeps the
        // substr below within the name.
        if (name.size() < prefix.size() + end.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (Lower(name.substr(name.size() - end.size())) == end) names.push_back(name);
    }
    if (names.empty()) return std::string();
    // Directory order is unspecified; sorting makes the choice among several matches repeatable.
    std::sort(names.begin(), names.end());
    return (fs::path(folder) / names.front()).string();
}

// Puts separators in by position and turns underscores into spaces, using at most 11 characters:
// "250314_1530" becomes "25/03/14 15:30". A shorter text is formatted as far as it goes, and an
// empty one stays empty.
std::string CSaveFileInfoDlg::FormatDate(const std::string& d) {
    std::string out;
    for (std::size_t i = 0; i < d.size() && i < 11; ++i) {
        if (i == 2 || i == 4) out += '/';
        if (i == 9) out += ':';
        out += d[i] == '_' ? ' ' : d[i];
    }
    return out;
}

void CSaveFileInfoDlg::OnLoadPath() {
    CFolderDialog dialog("", m_folder, this, 0);
    if (dialog.DoModal() != 1) return;
    m_folder = dialog.GetFolderPath();
    // Without this a trailing separator would leave the prefix empty. One character is kept, so
    // the root "/" survives.
    while (m_folder.size() > 1 && (m_folder.back() == '/' || m_folder.back() == '\\'))
        m_folder.pop_back();
    m_path->setText(QString::fromStdString(m_folder));
    const std::size_t sep = m_folder.find_last_of("/\\");
    // The files are expected to begin with the folder's own name: "/data/Run7" gives the prefix
    // "Run7". For the root the prefix is empty and matches any name.
    m_prefix = sep == std::string::npos ? m_folder : m_folder.substr(sep + 1);
    m_loadStart->setEnabled(true);
    m_convertStart->setEnabled(true);
    m_divideSave->setEnabled(true);
}

// Covers both Stop buttons as well, so callers set those again afterwards: a start handler enables
// its own, WalkEnded disables both.
void CSaveFileInfoDlg::SetAllEnabled(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_loadPath, m_loadStart, m_stopLoad, m_saveList, m_openCsv, m_convertStart,
             m_stopConvert, m_close, m_withHeader, m_includeNo, m_divideSave, m_list})
        w->setEnabled(on);
}

// Sets the two analysis areas in the document before the worker exists, then starts the walk. When
// the thread cannot be started it returns with the controls and the old rows untouched.
void CSaveFileInfoDlg::OnLoadStart() {
    if (m_busy.load() || m_doc == nullptr) return;
    m_doc->SetAnalysisApFlag(1);
    m_doc->SetAnalysisApRect(DocRect{10, 4, 2057, 67});
    m_doc->SetAnalysisOcRect(DocRect{2067, 1, 2115, 118});
    // A stop request left from before would end the new walk at its first check.
    m_stop.store(0);
    if (!m_thread.Start([this](void*) { return LoadWorker(); }, nullptr, 1)) return;
    m_busy.store(1);
    SetAllEnabled(false);
    m_stopLoad->setEnabled(true);
    m_list->setRowCount(0);
    // Resumed last, when the busy flag is set and the table emptied, so that the rows to come
    // belong to this walk alone.
    m_thread.Resume();
}

void CSaveFileInfoDlg::OnConvertStart() {
    if (m_busy.load() || m_doc == nullptr) return;
    // Copied here on the UI thread, because the worker must not read the check box itself.
    m_divide = m_divideSave->isChecked();
    m_stop.store(0);
    if (!m_thread.Start([this](void*) { return ConvertWorker(); }, nullptr, 1)) return;
    m_busy.store(1);
    SetAllEnabled(false);
    m_stopConvert->setEnabled(true);
    m_thread.Resume();
}

// Only raises a flag that the workers check between files, so the file in progress is finished
// first. Ignored when no walk is running.
void CSaveFileInfoDlg::OnStop() {
    if (m_busy.load()) m_stop.store(1);
}

// Analyses files 1, 2, 3 and so on until a number is missing: with files 1, 2 and 4 present it
// ends at 3 and never reaches 4. A missing first file is reported as not found, a later gap as the
// normal end.
unsigned int CSaveFileInfoDlg::LoadWorker() {
    std::string status = "All data is loaded";
    for (int n = 1;; ++n) {
        if (m_stop.load()) {
            status = "Loading of the data is Stopped";
            break;
        }
        const std::string file = FindNumberedFile(m_folder, m_prefix, n);
        if (file.empty()) {
            if (n == 1) status = "File not found";
            break;
        }
        // The number is captured by value, as the job may run when the loop has already moved on.
        Post([this, n] { m_loadCounter->setText(QString::number(n)); });
        CVornAPLDoc::tagANALYSIS_MEANS means;
        double sd = 0, c = 0, h = 0;
        if (!m_doc->AnalyseBinaryFile(file, 0, &means, &sd, &c, &h)) {
            AppMessageBox("File Load Error", MB_OK);
            break;
        }
        const std::string name = fs::path(file).filename().string();
        // The date is the 11 characters right after the prefix; a name no longer than the prefix
        // gives an empty date.
        const std::string date =
            FormatDate(name.size() > m_prefix.size() ? name.substr(m_prefix.size(), 11) : "");
        const std::string texts[8] = {std::to_string(n),
                                      date,
                                      TwoDecimals(sd),
                                      TwoDecimals(means.ocMean),
                                      TwoDecimals(means.apMean),
                                      TwoDecimals(means.ocMean - means.apMean),
                                      TwoDecimals(c),
                                      TwoDecimals(h)};
        std::vector<std::string> row(texts, texts + 8);
        Post([this, n, row] {
            // Numbers run without gaps from 1, so file n is row n - 1 and the table grows by one
            // row: the third file makes three rows and fills row 2. The table takes ownership of
            // the items.
            m_list->setRowCount(n);
            for (int col = 0; col < 8; ++col)
                m_list->setItem(n - 1, col, new QTableWidgetItem(QString::fromStdString(row[col])));
            m_list->selectRow(0);
        });
    }
    Post([this, status] { WalkEnded(status); });
    return 0;
}

// Walks the files as LoadWorker does, but has the document write text files and takes no figures
// back, hence the null pointers. Mode 2 is passed for divided saving and 1 for undivided, where
// LoadWorker passes 0.
unsigned int CSaveFileInfoDlg::ConvertWorker() {
    std::string status = "All data is Saved";
    for (int n = 1;; ++n) {
        if (m_stop.load()) {
            status = "Saving of the data is Stopped";
            break;
        }
        const std::string file = FindNumberedFile(m_folder, m_prefix, n);
        if (file.empty()) {
            if (n == 1) status = "File not found";
            break;
        }
        // Asks once, at the first file, by looking for that file's own output: an ending of
        // "0001_01.csv" when dividing, "0001.csv" otherwise.
        if (n == 1 &&
            !FindNumberedFile(m_folder, m_prefix, 1, m_divide ? "_01.csv" : ".csv").empty() &&
            AppMessageBox("Some file already exist.Over write ?", MB_YESNO) == IDNO)
            break;
        Post([this, n] { m_saveCounter->setText(QString::number(n)); });
        if (!m_doc->AnalyseBinaryFile(file, m_divide ? 2 : 1, nullptr, nullptr, nullptr, nullptr))
            break;
    }
    Post([this, status] { WalkEnded(status); });
    return 0;
}

// The common end of both walks, run on the UI thread. The save controls depend on the rows in the
// table, not on which walk ended: converting leaves the rows alone, so a list loaded earlier can
// still be saved afterwards.
void CSaveFileInfoDlg::WalkEnded(const std::string& status) {
    m_status->setText(QString::fromStdString(status));
    SetAllEnabled(true);
    m_stopLoad->setEnabled(false);
    m_stopConvert->setEnabled(false);
    const bool rows = m_list->rowCount() > 0;
    m_saveList->setEnabled(rows);
    m_withHeader->setEnabled(rows);
    m_includeNo->setEnabled(rows);
    m_stop.store(0);
    // From here on a new walk may start and the dialog may close.
    m_busy.store(0);
}

// Builds the whole text in memory and then writes it in one go. A cancelled file dialog returns
// before the wait cursor is set, so setting and restoring it stay paired.
void CSaveFileInfoDlg::OnSaveList() {
    tagFILE_DIALOG_INFO info;
    info.open = false;
    info.filter = kCsvFilter;
    info.defaultExtension = "csv";
    info.hideReadOnly = true;
    info.overwritePrompt = true;
    if (!GetFileDialogService().GetFileName(info, this)) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::string text;
    const int rows = m_list->rowCount();
    const bool include = m_includeNo->isChecked();
    if (rows > 0) {
        if (m_withHeader->isChecked()) {
            if (include) text += "No, Date, ";
            text +=
                "OverClock SD 1, OverClock Ave 1, ActivePixel Ave 1, Difference 1, Temp C,Temp "
                "H,\r\n";
        }
        for (int r = 0; r < rows; ++r) {
            // Starting at column 2 leaves out "No" and "Date", matching the header, which drops
            // the same two titles.
            for (int c = include ? 0 : 2; c < 8; ++c) {
                const QTableWidgetItem* item = m_list->item(r, c);
                // A comma follows the last value too, as in the header line: "1.25, 100.00, 98.50,
                // 1.50, 20.00, 40.00, ". A cell without an item is written as empty text, which
                // keeps the later columns in place.
                text += (item != nullptr ? item->text().toStdString() : std::string()) + ", ";
            }
            text += "\r\n";
        }
    }
    CFileSink sink;
    bool ok = sink.Open(info.fileName);
    if (ok) {
        sink.Write(text);
        // Success is judged by Commit, not by Open alone, so a failure at the end is reported as
        // well.
        ok = sink.Commit();
    }
    QApplication::restoreOverrideCursor();
    if (!ok) AppMessageBox("Unable to save to file", MB_OK);
}

void CSaveFileInfoDlg::OnOpenCsv() {
    tagFILE_DIALOG_INFO info;
    info.open = true;
    info.filter = kCsvFilter;
    info.defaultExtension = "csv";
    if (!GetFileDialogService().GetFileName(info, this)) return;
    GetFileDialogService().ShellOpen(info.fileName);
}

// True, after telling the user, while a walk runs; the caller must then leave the dialog open.
bool CSaveFileInfoDlg::RefuseWhileBusy() {
    if (!m_busy.load()) return false;
    AppMessageBox("Please, Stop loading of data", MB_OK);
    return true;
}

void CSaveFileInfoDlg::reject() {
    if (RefuseWhileBusy()) return;
    QDialog::reject();
}

// Returns before QDialog::closeEvent when refused, since that calls reject and would show the
// message a second time; ignoring the event keeps the window open.
void CSaveFileInfoDlg::closeEvent(QCloseEvent* event) {
    if (RefuseWhileBusy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
