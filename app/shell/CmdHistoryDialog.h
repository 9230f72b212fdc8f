// CCmdHistoryDialog: the modal "Command History" dialog. It shows the device's history of every
// command line the application exchanged with the camera, clears it and saves it as a text file.
#pragma once

#include <QDialog>

class CVornDevice;
class QPlainTextEdit;

enum : int {
    IDD_COMMAND_HISTORY = 217,
    IDC_HISTORY_EDIT = 1401,
    IDC_HISTORY_CLEAR = 1402,
    IDC_HISTORY_SAVE = 1403,
};

class CCmdHistoryDialog : public QDialog {
public:
    CCmdHistoryDialog(CVornDevice& device, QWidget* parent);

    void OnClear();
    void OnSave();

private:
    CVornDevice& m_device;
    QPlainTextEdit* m_edit = nullptr;
};
