// Dialog 100: the about box of the installer and the uninstaller (program icon, name and
// version, OK).
#pragma once

#include <QDialog>

class CAboutDlg : public QDialog {
public:
    // programName is the caption and the name shown; the version is the program's own.
    CAboutDlg(const QString& programName, QWidget* parent = nullptr);
};
