// The about box: icon 128, "<name> Version <FileVersion>", OK (id 1).
#include "AboutDlg.h"

#include "DriverSetupResources.h"
#include "plat/win.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the whole dialog in the constructor, with the widgets owned by the dialog through Qt's
// parent links and the OK button closing it through accept().
CAboutDlg::CAboutDlg(const QString& programName, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("100"));
    setWindowTitle(programName);
    auto* icon = new QLabel(this);
    icon->setPixmap(ProgramIcon128().pixmap(32, 32));
    // Only the address matters: it lies inside this program's own module, which lets the version
    // lookup find the right file without being given a name.
    static const int here = 0;
    const QString version = QString::fromStdString(plat::ModuleFileVersion(&here));
    auto* name = new QLabel(programName + QStringLiteral(" Version ") + version, this);
    name->setObjectName(QStringLiteral("name"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addWidget(name, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(ok, 0, Qt::AlignRight);
}
