// The services through which the installer and the uninstaller reach modal windows, file
// dialogs and waiting, so that tests answer them without blocking.
#pragma once

#include "plat/win.h"

#include <QString>

#include <functional>

class QDialog;
class QWidget;

struct CSetupServices {
    // Runs a dialog modally and returns its result (default: QDialog::exec).
    std::function<int(QDialog&)> runModal;
    // The open-file dialog: default extension, filter in the Windows form
    // ("INF file (*.inf)|*.inf|"), only existing files; the chosen path, or empty on Cancel.
    std::function<QString(QWidget* parent, const QString& defaultExt, const QString& filter)>
        openFile;
    // The clock that pauses take their sleep from (default: the system clock).
    plat::Clock* clock = nullptr;

    // These services with every missing one set to its default.
    CSetupServices WithDefaults() const;
};

// The Qt name filter for a Windows filter text: "INF file (*.inf)|*.inf|" gives
// "INF file (*.inf)"; a description without its pattern gets it appended.
QString QtNameFilter(const QString& windowsFilter);
