// Default services: the real modal loop, the Qt file dialog and the system clock.
#include "SetupServices.h"

#include <QDialog>
#include <QFileDialog>
#include <QStringList>

// Supplies working defaults for the services a caller left unset, and turns Windows filter texts
// into the form QFileDialog takes. The default file dialog passes its filter through this
// conversion.
QString QtNameFilter(const QString& windowsFilter) {
    const QStringList parts = windowsFilter.split(QLatin1Char('|'));
    QStringList filters;
    // Parts come in pairs of description and patterns. "INF file (*.inf)|*.inf|" splits into
    // three, and the empty last one has no partner, so the loop runs once.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString& patterns = parts[i + 1];
        if (description.isEmpty()) continue;
        QString pattern = patterns;
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        // "Logs|*.txt;*.log" becomes "Logs (*.txt *.log)", since Qt separates patterns by spaces.
        filters << (description.contains(QLatin1Char('('))
                        ? description
                        : description + QStringLiteral(" (") + pattern + QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}

CSetupServices CSetupServices::WithDefaults() const {
    // Works on a copy, so services already set are kept and this object stays unchanged.
    CSetupServices s = *this;
    if (!s.runModal) s.runModal = [](QDialog& d) { return d.exec(); };
    if (!s.openFile) {
        s.openFile = [](QWidget* parent, const QString& defaultExt, const QString& filter) {
            QFileDialog dialog(parent);
            dialog.setFileMode(QFileDialog::ExistingFile);
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setDefaultSuffix(defaultExt);
            dialog.setNameFilter(QtNameFilter(filter));
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                return QString();
            return dialog.selectedFiles().first();
        };
    }
    if (!s.clock) s.clock = &plat::SystemClock();
    return s;
}
