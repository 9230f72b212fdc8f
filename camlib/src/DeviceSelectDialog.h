// The device selection dialog: one "Device:#n" entry per attached camera; OK keeps the chosen
// entry's index (-1 until then).
#pragma once

#include <QDialog>

class QComboBox;

namespace camlib {

class CUsbCameraDevice;

class CDeviceSelectDialog : public QDialog {
public:
    explicit CDeviceSelectDialog(CUsbCameraDevice* device, QWidget* parent = nullptr);

    int Selection() const { return m_selection; }

    // Runs the dialog modally and returns the selection, or -1 for a cancelled dialog. With a
    // QApplication it runs on that application's thread (another thread waits for it there);
    // in a process without an application object it makes one on the calling thread for the
    // time of the dialog, when a display is available; otherwise
    // CUsbCameraDevice::kNoDisplaySelection.
    static int Run(CUsbCameraDevice* device);

    void accept() override;

private:
    void OnInitDialog();
    void DoDataExchange();

    CUsbCameraDevice* m_device;
    QComboBox* m_combo = nullptr;
    int m_selection = -1;
};

}  // namespace camlib
