// CVornSelectDialog: the modal "Connection" dialog. The user goes offline or connects a camera
// of the listed kind; the camera is identified and admitted only when its type is one the
// application supports. Controls carry their numeric ids as object names ("1", "1179", ...).
#pragma once

#include <string>
#include <vector>

#include <QDialog>

class CVornDevice;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QWidget;

class CVornSelectDialog : public QDialog {
public:
    // Control ids.
    enum : int {
        IDC_OK = 1,
        IDC_CANCEL = 2,
        IDC_PLACEHOLDER = 1191,
        IDC_OFFLINE = 1179,
        IDC_PCI_SERIAL = 1183,
        IDC_PCI_BOARD = 1186,
        IDC_USB = 1184,
        IDC_1394 = 1185,
        IDC_DEVICE_LIST = 1021,
        IDC_COM_LIST = 1225,
        IDC_SERIAL_GROUP = 1189,
        IDC_LED = 1070,
        IDC_PORT = 1071,
        IDC_BAUD = 1030,
        IDC_DATA_BITS = 1031,
        IDC_PARITY = 1032,
        IDC_STOP_BITS = 1033,
        IDC_FLOW = 1034,
    };
    // The interface index of the radio group.
    enum : int {
        INTERFACE_OFFLINE = 0,
        INTERFACE_PCI_SERIAL = 1,
        INTERFACE_PCI_BOARD = 2,
        INTERFACE_USB = 3,
        INTERFACE_1394 = 4,
    };

    // The main frame's operations (quit confirmation, keep-connection flag, cooling ramp) come
    // from FrameOperations().
    explicit CVornSelectDialog(CVornDevice& device, QWidget* parent = nullptr);
    ~CVornSelectDialog() override;

    // Dialog data.
    int m_interfaceIndex = -1;
    int m_deviceIndex = -1;
    int m_comIndex = -1;
    int m_ledFlag = 0;
    std::string m_portText;
    int m_baudIndex = 6;      // 9600
    int m_dataBitsIndex = 3;  // 8
    int m_parityIndex = 2;    // None
    int m_stopBitsIndex = 0;  // 1
    int m_flowIndex = 0;      // True
    int m_shownConnectionKind = 0;
    std::string m_currentDevicePath;
    std::string m_currentComName;
    std::vector<std::string> m_devicePaths;
    std::vector<std::string> m_comNames;

    // Moves the data into the controls (save false) or takes it from them (save true).
    void UpdateData(bool save);

    void OnInitDialog();
    void OnShowWindow();
    void OnInterfaceChanged();
    void OnOK();
    void OnCancel();
    void FillDeviceList(int index);
    int ReadSerialSettings();
    int ApplySerialSettings();
    int DisconnectCurrent();
    int ConnectWithRetry(int kind, const std::string& path, const std::string& comPath);
    int CheckComQuery();

    // The camera types the application works with.
    static bool IsAdmittedCameraType(int type);

    // Cancel, Esc or closing the dialog: while a connection attempt waits for the camera they
    // end the attempt (a failed connection) and the dialog stays; otherwise the dialog ends.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* Control(int id) const;
    void EnableAll(bool enable);
    // Waits for the camera to answer on the connection just made; the window keeps handling its
    // events meanwhile, with only Cancel enabled. 0 when the camera did not answer or the user
    // cancelled (m_attemptCancelled).
    int WaitForCamera();
    // "Connection was not completed." with the warning icon.
    void ShowNotCompleted();

    CVornDevice& m_device;
    bool m_initialized = false;
    bool m_waitingForCamera = false;
    bool m_attemptCancelled = false;
    QButtonGroup* m_interfaceGroup = nullptr;
    QComboBox* m_deviceList = nullptr;
    QComboBox* m_comList = nullptr;
    QCheckBox* m_led = nullptr;
    QLineEdit* m_port = nullptr;
    QComboBox* m_baud = nullptr;
    QComboBox* m_dataBits = nullptr;
    QComboBox* m_parity = nullptr;
    QComboBox* m_stopBits = nullptr;
    QComboBox* m_flow = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
