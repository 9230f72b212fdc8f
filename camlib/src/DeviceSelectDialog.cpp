#include "DeviceSelectDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <cstdlib>

#include "UsbCameraDevice.h"
#include "plat/win.h"

namespace camlib {

CDeviceSelectDialog::CDeviceSelectDialog(CUsbCameraDevice* device, QWidget* parent)
    : QDialog(parent), m_device(device) {
    setObjectName("1000");
    setWindowTitle("Select the Driver Circuit");
    m_combo = new QComboBox(this);
    m_combo->setObjectName("1000");
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("1");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("2");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_combo);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    OnInitDialog();
}

void CDeviceSelectDialog::OnInitDialog() {
    const int n = m_device ? m_device->GetInterfaceCount() : 0;
    for (int i = 1; i <= n; ++i) m_combo->addItem(QString::asprintf("Device:#%d", i));
    if (n > 0) m_combo->setCurrentIndex(0);
}

void CDeviceSelectDialog::DoDataExchange() { m_selection = m_combo->currentIndex(); }

void CDeviceSelectDialog::accept() {
    DoDataExchange();
    QDialog::accept();
}

namespace {

int Show(CUsbCameraDevice* device) {
    CDeviceSelectDialog dialog(device);
    return dialog.exec() == QDialog::Accepted ? dialog.Selection() : -1;
}

bool HasEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Whether a window can be shown by a program that has made no application object: a platform
// chosen by the program or the user (QT_QPA_PLATFORM), or a running X or Wayland display. An
// application object made without one would end the process.
bool DisplayAvailable() {
    return HasEnvironment("QT_QPA_PLATFORM") || HasEnvironment("WAYLAND_DISPLAY") ||
           HasEnvironment("DISPLAY");
}

// The dialog in a program that has no application object (a C or Python caller): one is made
// on the calling thread for the time of the dialog.
int ShowWithOwnApplication(CUsbCameraDevice* device) {
    static char name[] = "VornUSB";
    char* argv[] = {name, nullptr};
    int argc = 1;
    QApplication app(argc, argv);
    return Show(device);
}

}  // namespace

int CDeviceSelectDialog::Run(CUsbCameraDevice* device) {
    QCoreApplication* core = QCoreApplication::instance();
    if (core == nullptr)
        return DisplayAvailable() ? ShowWithOwnApplication(device)
                                  : CUsbCameraDevice::kNoDisplaySelection;
    auto* app = qobject_cast<QApplication*>(core);
    // A program with an application object without windows (QCoreApplication) cannot show it.
    if (app == nullptr) return CUsbCameraDevice::kNoDisplaySelection;
    if (QThread::currentThread() == app->thread()) return Show(device);
    int selection = -1;  // stays -1 when the application goes away before the dialog is shown
    plat::SendCall([&] { selection = Show(device); },
                   [app] {
                       // The queued call captures nothing: the call itself is handed over by
                       // SendCall.
                       QMetaObject::invokeMethod(
                           app, [] { plat::RunSentCalls(); }, Qt::BlockingQueuedConnection);
                   });
    return selection;
}

int CUsbCameraDevice::SelectDevice() { return CDeviceSelectDialog::Run(this); }

}  // namespace camlib
