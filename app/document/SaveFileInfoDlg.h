// CSaveFileInfoDlg: the factory-mode "Save file information" dialog (template 265). It works on
// a folder of numbered binary measurement files of the timer acquisition: Load analyses each
// file (noise and level of the over-clock and active-pixel regions, two temperatures) into the
// list, which can be saved as CSV; Convert writes the first frame of each file as CSV. Both run
// on a worker thread that "Stop load" / "Stop" end before the next file. Controls are found by
// their ids as object names.
#pragma once

#include <QDialog>

#include <atomic>
#include <functional>
#include <string>

#include "Thread.h"

class CVornAPLDoc;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class CSaveFileInfoDlg : public QDialog {
public:
    // The document whose analysis the workers use; the caller keeps it alive.
    explicit CSaveFileInfoDlg(CVornAPLDoc* doc, QWidget* parent = nullptr);
    ~CSaveFileInfoDlg() override;

    void OnLoadPath();
    void OnLoadStart();
    void OnStop();
    void OnConvertStart();
    void OnSaveList();
    void OnOpenCsv();
    bool IsBusy() const { return m_busy.load(); }
    const std::string& Folder() const { return m_folder; }
    const std::string& Prefix() const { return m_prefix; }

    // The first file of the folder named prefix, anything, the number in "%04d" and ".bin"
    // (the first by name); empty when none.
    static std::string FindNumberedFile(const std::string& folder, const std::string& prefix,
                                        int number, const std::string& suffix = ".bin");
    // "yymmdd_HHMM" as "yy/mm/dd HH:MM"; a shorter text gives a shorter date.
    static std::string FormatDate(const std::string& digits);

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    unsigned int LoadWorker();
    unsigned int ConvertWorker();
    void SetAllEnabled(bool on);
    void WalkEnded(const std::string& status);
    void Post(std::function<void()> job);
    bool RefuseWhileBusy();

    CVornAPLDoc* m_doc;
    std::string m_folder;
    std::string m_prefix;
    std::atomic<int> m_stop{0};
    std::atomic<int> m_busy{0};
    bool m_divide = true;  // "Divide Save", read when converting starts
    CThread m_thread;

    QTableWidget* m_list = nullptr;
    QLabel* m_status = nullptr;
    QLineEdit* m_path = nullptr;
    QLineEdit* m_loadCounter = nullptr;
    QLineEdit* m_saveCounter = nullptr;
    QPushButton* m_loadPath = nullptr;
    QPushButton* m_loadStart = nullptr;
    QPushButton* m_stopLoad = nullptr;
    QPushButton* m_saveList = nullptr;
    QPushButton* m_openCsv = nullptr;
    QPushButton* m_convertStart = nullptr;
    QPushButton* m_stopConvert = nullptr;
    QPushButton* m_close = nullptr;
    QCheckBox* m_withHeader = nullptr;
    QCheckBox* m_includeNo = nullptr;
    QCheckBox* m_divideSave = nullptr;
};
