// CFileSettingDlg: the "File Setting" dialog of the timer acquisition, a file name and the folder
// the measurement files go to (chosen with the folder browser).
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;

enum : int {
    IDD_FILE_SETTING = 254,
    IDC_FS_FILE_NAME = 1609,
    IDC_FS_DIRECTORY = 1610,
    IDC_FS_BROWSE = 1611,
};

class CFileSettingDlg : public QDialog {
public:
    explicit CFileSettingDlg(QWidget* parent = nullptr);

    // Shown when the dialog opens; read after OK.
    std::string m_fileName;
    std::string m_directory;

    // The name becomes a folder name and a file prefix, so it must stay inside the chosen
    // folder: not empty, no "/" or "\", not "." or "..".
    static bool IsValidFileName(const std::string& name);

    void OnBrowse();
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_nameEdit;
    QLineEdit* m_dirEdit;
};
