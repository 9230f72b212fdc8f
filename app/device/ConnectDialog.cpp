// The "Connection" dialog.
#include "ConnectDialog.h"

#include <cstdio>
#include <vector>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

#include "AppServices.h"
#include "DialogSupport.h"
#include "MessageService.h"
#include "StringTable.h"
#include "VornDevice.h"

namespace {

constexpr int kConnectionNotCompleted = 30011;
const char* const kConnectionNotCompletedText = "Connection was not completed.";
const char* const kNotPermittedText = "The camera is not permitted.";

// The position in this table is the row in the baud rate list, so both must keep the same order:
// row 6 is 9600 in each. A new rate also needs the count of 15 in ApplySerialSettings raised.
const int kBaudRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                          19200, 38400, 56000, 57600, 115200, 128000, 256000};
// The values run against the rows: row 0, "Even", is 2 and row 2, "None", is 0. Hence the lookup
// by IndexOf instead of using the row itself.
const int kParityValues[] = {2, 1, 0};  // "Even", "Odd", "None"
// Row 1 stands for the value 2. A device value of 1 has no row, so ReadSerialSettings keeps the
// earlier choice for it.
const int kStopBitValues[] = {0, 2};    // "1", "2"

// Gives the row of the first match, or -1 when the value is not in the table. The array is taken
// by reference so that its length N comes from its type.
template <std::size_t N>
int IndexOf(const int (&values)[N], int value) {
    for (std::size_t i = 0; i < N; ++i)
        if (values[i] == value) return static_cast<int>(i);
    return -1;
}

// The fallback covers both a string that cannot be loaded and one that loads empty, so a message
// box does not come up blank for want of a resource.
std::string Text(unsigned id, const char* fallback) {
    std::string text;
    if (vornres::LoadString(id, text) && !text.empty()) return text;
    return fallback;
}

}  // namespace

// Creates every control once, including those that stay hidden, because UpdateData, FillDeviceList
// and Control use them without a null check. The size set here is only the starting one;
// OnInitDialog shrinks it. The lists of devices and ports stay empty until FillDeviceList runs.
CVornSelectDialog::CVornSelectDialog(CVornDevice& device, QWidget* parent)
    : QDialog(parent), m_device(device) {
    setObjectName("139");
    setWindowTitle("Connection");
    setModal(true);
    setFixedSize(DluX(255), DluY(100));

    m_ok = new QPushButton("OK", this);
    PlaceControl(m_ok, IDC_OK, 2, 56, 55, 14);
    m_ok->setDefault(true);
    m_cancel = new QPushButton("Cancel", this);
    PlaceControl(m_cancel, IDC_CANCEL, 58, 56, 54, 14);

    // Never shown: its size is what OnInitDialog gives the dialog, so changing these numbers
    // changes the visible area and which controls are hidden.
    auto* placeholder = new QLabel(this);
    PlaceControl(placeholder, IDC_PLACEHOLDER, 59, 8, 117, 82);
    placeholder->hide();

    auto* interfaceBox = new QGroupBox("Camera Interface Select", this);
    PlaceControl(interfaceBox, -1, 1, 2, 114, 74);
    // An empty object name keeps the box out of reach of Control, which looks for a number as the
    // name.
    interfaceBox->setObjectName(QString());
    // The box covers the area of OK and Cancel, which were created before it. Without moving it to
    // the bottom of the stacking order it would lie over both buttons.
    interfaceBox->lower();

    m_interfaceGroup = new QButtonGroup(this);
    struct Radio {
        int id, index, x, y, cx, cy;
        const char* text;
        bool visible;
    };
    const Radio radios[] = {
        {IDC_OFFLINE, INTERFACE_OFFLINE, 7, 14, 75, 10, "Offline Mode", true},
        {IDC_PCI_SERIAL, INTERFACE_PCI_SERIAL, 117, 38, 105, 15,
         "PCI Board with \r\n        Serial Port Connection", false},
        {IDC_PCI_BOARD, INTERFACE_PCI_BOARD, 92, 48, 75, 10, "PCI Board Connection", false},
        {IDC_USB, INTERFACE_USB, 7, 27, 75, 9, "USB Connection", true},
        {IDC_1394, INTERFACE_1394, 145, 45, 75, 11, "1394 Connection", false},
    };
    for (const Radio& r : radios) {
        auto* button = new QRadioButton(QString::fromLatin1(r.text).remove('\r'), this);
        PlaceControl(button, r.id, r.x, r.y, r.cx, r.cy);
        button->setVisible(r.visible);
        // The interface index serves as the button's id in the group, so checkedId() gives
        // m_interfaceIndex directly and button(m_interfaceIndex) finds the button again.
        m_interfaceGroup->addButton(button, r.index);
        // The clicked signal comes from the user only. UpdateData calls setChecked, which emits
        // toggled but not clicked, so writing the data back does not start OnInterfaceChanged
        // again.
        connect(button, &QAbstractButton::clicked, this, [this] { OnInterfaceChanged(); });
    }

    m_deviceList = new QComboBox(this);
    PlaceControl(m_deviceList, IDC_DEVICE_LIST, 5, 38, 106, 14);
    m_comList = new QComboBox(this);
    PlaceControl(m_comList, IDC_COM_LIST, 6, 62, 106, 14);

    auto* serialBox = new QGroupBox("Serial Settings", this);
    PlaceControl(serialBox, IDC_SERIAL_GROUP, 119, 4, 132, 70);
    serialBox->lower();

    auto label = [this](const char* text, int x, int y, int cx, int cy, bool visible) {
        auto* l = new QLabel(text, this);
        PlaceControl(l, -1, x, y, cx, cy);
        l->setObjectName(QString());
        l->setVisible(visible);
    };
    label("LED Indicator", 125, 53, 43, 8, false);
    m_led = new QCheckBox("On / Off", this);
    PlaceControl(m_led, IDC_LED, 175, 51, 43, 10);
    m_led->hide();
    label("Port Select", 125, 53, 43, 8, false);
    m_port = new QLineEdit(this);
    PlaceControl(m_port, IDC_PORT, 175, 48, 67, 13);
    m_port->hide();
    m_port->setEnabled(false);

    // The rows are added in the order given, and that order has to match the value tables, as only
    // the row number is kept in the dialog data.
    auto list = [this](int id, int x, int y, std::initializer_list<const char*> items) {
        auto* c = new QComboBox(this);
        PlaceControl(c, id, x, y, 59, 14);
        for (const char* item : items) c->addItem(item);
        return c;
    };
    label("Baud Rate", 127, 16, 32, 8, true);
    m_baud = list(IDC_BAUD, 175, 15,
                  {"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400",
                   "56000", "57600", "115200", "128000", "256000"});
    label("Data Bits", 127, 32, 29, 8, true);
    m_dataBits = list(IDC_DATA_BITS, 175, 31, {"5", "6", "7", "8"});
    label("Parity", 127, 48, 18, 8, true);
    m_parity = list(IDC_PARITY, 175, 47, {"Even", "Odd", "None"});
    label("Stop Bits", 127, 64, 28, 8, true);
    m_stopBits = list(IDC_STOP_BITS, 175, 63, {"1", "2"});
    label("Flow Ctrl", 127, 31, 28, 8, true);
    // Here the row is the device's value itself: "True" is 0 and "False" is 1.
    m_flow = list(IDC_FLOW, 175, 33, {"True", "False"});

    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

CVornSelectDialog::~CVornSelectDialog() = default;

// Finds a control by the decimal text of its id, such as "1184" for IDC_USB. The result is null
// for an id without a control, and the callers use it unchecked, so pass only ids placed in the
// constructor.
QWidget* CVornSelectDialog::Control(int id) const {
    return findChild<QWidget*>(QString::number(id));
}

bool CVornSelectDialog::IsAdmittedCameraType(int type) { return IsAdmittedType(type); }

// ============================================================================ data exchange

void CVornSelectDialog::UpdateData(bool save) {
    if (save) {
        // checkedId() is -1 when no button is checked, the same value m_interfaceIndex starts
        // with, so "no choice" survives a round trip.
        m_interfaceIndex = m_interfaceGroup->checkedId();
        m_deviceIndex = m_deviceList->currentIndex();
        m_comIndex = m_comList->currentIndex();
        m_ledFlag = m_led->isChecked() ? 1 : 0;
        m_portText = m_port->text().toStdString();
        m_baudIndex = m_baud->currentIndex();
        m_dataBitsIndex = m_dataBits->currentIndex();
        m_parityIndex = m_parity->currentIndex();
        m_stopBitsIndex = m_stopBits->currentIndex();
        m_flowIndex = m_flow->currentIndex();
        return;
    }
    if (QAbstractButton* b = m_interfaceGroup->button(m_interfaceIndex)) {
        b->setChecked(true);
    } else {
        // An exclusive group does not let its checked button be unchecked. The rule is lifted
        // while all buttons are cleared and then restored.
        m_interfaceGroup->setExclusive(false);
        for (QAbstractButton* each : m_interfaceGroup->buttons()) each->setChecked(false);
        m_interfaceGroup->setExclusive(true);
    }
    // An index of -1 leaves a list without a selection, which is how FillDeviceList marks an empty
    // or unused list.
    m_deviceList->setCurrentIndex(m_deviceIndex);
    m_comList->setCurrentIndex(m_comIndex);
    m_led->setChecked(m_ledFlag != 0);
    m_port->setText(QString::fromStdString(m_portText));
    m_baud->setCurrentIndex(m_baudIndex);
    m_dataBits->setCurrentIndex(m_dataBitsIndex);
    m_parity->setCurrentIndex(m_parityIndex);
    m_stopBits->setCurrentIndex(m_stopBitsIndex);
    m_flow->setCurrentIndex(m_flowIndex);
}

// ============================================================================ handlers

void CVornSelectDialog::showEvent(QShowEvent* event) {
    // The first show runs OnInitDialog before the window appears, since it fixes the size and
    // hides controls. OnShowWindow then runs on every show made by the program, but not on
    // spontaneous ones from the window system, such as a restore, which would otherwise reset the
    // user's choice.
    if (!m_initialized) {
        m_initialized = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
    if (!event->spontaneous()) OnShowWindow();
}

void CVornSelectDialog::OnInitDialog() {
    Control(IDC_PCI_SERIAL)->setEnabled(false);
    Control(IDC_PCI_BOARD)->setEnabled(false);
    // Only the interface group and the two buttons stay in view.
    const QWidget* placeholder = Control(IDC_PLACEHOLDER);
    // The new size has to be set before the loop below, which compares each control with rect().
    // The serial group, at x 119, lies beyond the 117 units of the placeholder and is hidden.
    setFixedSize(placeholder->width(), placeholder->height());
    // The controls beyond that area are out of view: hidden, not cut off at the edge.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!rect().contains(w->geometry())) w->hide();
    // The device's serial parameters are read only while a board is connected; otherwise the
    // defaults of the dialog data stay, which are 9600 baud, 8 data bits, no parity and 1 stop
    // bit.
    const int kind = VornGetDeviceTypeID();
    if (kind == CONNECT_PCI_SERIAL || kind == CONNECT_PCI_BOARD) ReadSerialSettings();
    UpdateData(false);
}

// Chooses the starting state from the present connection. With a camera connected the dialog
// offers only going offline, so USB and the device list are disabled. Without one it starts on USB
// and lists the devices found at that moment, so each new show looks for them again.
void CVornSelectDialog::OnShowWindow() {
    m_shownConnectionKind = VornGetDeviceTypeID();
    if (m_shownConnectionKind != CONNECT_NONE) {
        m_interfaceIndex = INTERFACE_OFFLINE;
        Control(IDC_USB)->setEnabled(false);
        Control(IDC_OFFLINE)->setEnabled(true);
        m_deviceList->setEnabled(false);
        m_comList->hide();
    } else {
        m_interfaceIndex = INTERFACE_USB;
        Control(IDC_USB)->setEnabled(true);
        Control(IDC_OFFLINE)->setEnabled(true);
        m_deviceList->setEnabled(true);
        FillDeviceList(INTERFACE_USB);
    }
    UpdateData(false);
}

void CVornSelectDialog::OnInterfaceChanged() {
    // The controls are read first so that the other fields keep what the user entered.
    // FillDeviceList then replaces the device and port indices, and the second call writes
    // everything back.
    UpdateData(true);
    FillDeviceList(m_interfaceIndex);
    UpdateData(false);
}

// Rebuilds the lists for one interface and sets m_deviceIndex and m_comIndex to match, but does
// not select the rows itself; the caller follows with UpdateData(false). Row i of the device list
// belongs to m_devicePaths[i], and row j of the port list to m_comNames[j], so each list and its
// vector must grow together.
void CVornSelectDialog::FillDeviceList(int index) {
    m_interfaceIndex = index;
    m_deviceList->clear();
    m_comList->clear();
    m_devicePaths.clear();
    m_comNames.clear();

    if (index == INTERFACE_OFFLINE) {
        // The empty path makes the count below 1, which keeps OK enabled for going offline.
        m_devicePaths.emplace_back();
        m_deviceList->addItem("None Device");
    } else {
        const int n = m_device.GetConnectCounts(index, 0);
        for (int i = 0; i < n; ++i) {
            const std::string path = m_device.GetConnectSymbol(index, i, 0);
            // A device without a path is skipped in both list and vector, but the label keeps the
            // device's own number. If the second of three has none, the rows 0 and 1 read "Device
            // #0" and "Device #2".
            if (path.empty()) continue;
            m_devicePaths.push_back(path);
            char entry[512];
            if (index == INTERFACE_PCI_SERIAL || index == INTERFACE_PCI_BOARD) {
                std::snprintf(entry, sizeof entry, "Device #%d [Slot:%s %s]", i,
                              m_device.GetConnectInfo(index, i, 1).c_str(),
                              m_device.GetConnectInfo(index, i, 0).c_str());
            } else {
                std::snprintf(entry, sizeof entry, "Device #%d", i);
            }
            m_deviceList->addItem(entry);
        }
        if (index == INTERFACE_PCI_SERIAL) {
            const int m = m_device.GetConnectCounts(INTERFACE_PCI_SERIAL, 1);
            for (int j = 0; j < m; ++j) {
                const std::string name = m_device.GetConnectSymbol(INTERFACE_PCI_SERIAL, j, 1);
                if (name.empty()) continue;
                m_comNames.push_back(name);
                m_comList->addItem(QString::fromStdString(name));
            }
        }
    }

    const int count = static_cast<int>(m_devicePaths.size());
    m_ok->setEnabled(count > 0);
    m_deviceList->setEnabled(count > 0);
    m_deviceIndex = count > 0 ? 0 : -1;

    // This interface needs both a board and a port. With no port name OK is disabled again, even
    // though the device count above may have enabled it.
    if (index == INTERFACE_PCI_SERIAL && m_comNames.empty()) {
        m_ok->setEnabled(false);
        m_comList->setEnabled(false);
        m_comList->hide();
        m_comIndex = -1;
    } else if (index == INTERFACE_PCI_SERIAL) {
        m_comList->show();
        m_comList->setEnabled(true);
        m_comIndex = 0;
    } else {
        m_comList->setEnabled(false);
        m_comList->hide();
        m_comIndex = -1;
    }

    const bool serial = index == INTERFACE_PCI_SERIAL || index == INTERFACE_PCI_BOARD;
    for (int id : {IDC_LED, IDC_BAUD, IDC_DATA_BITS, IDC_PARITY, IDC_STOP_BITS, IDC_FLOW})
        Control(id)->setEnabled(serial);
}

// ============================================================================ serial settings

int CVornSelectDialog::ReadSerialSettings() {
    int baud = 0, fifth = 0;
    unsigned char byteSize = 0, parity = 0, stopBits = 0;
    // A failed query returns 0 before any index is touched, so the earlier settings stay as a
    // whole.
    if (!m_device.GetSioParameter(&baud, &byteSize, &parity, &stopBits, &fifth)) return 0;
    // A value that is not in its list leaves the index as it was.
    if (int i = IndexOf(kBaudRates, baud); i >= 0) m_baudIndex = i;
    // The rows start at 5 data bits, so a byte size of 7 becomes row 2.
    if (byteSize >= 5 && byteSize <= 8) m_dataBitsIndex = byteSize - 5;
    if (int i = IndexOf(kParityValues, parity); i >= 0) m_parityIndex = i;
    if (int i = IndexOf(kStopBitValues, stopBits); i >= 0) m_stopBitsIndex = i;
    if (fifth == 0 || fifth == 1) m_flowIndex = fifth;
    return 1;
}

// Turns the chosen rows back into device values; the defaults 6, 3, 2, 0 and 0 give 9600 baud, 8
// data bits, parity 0, stop bits 0 and flow 0. An index out of range, such as the -1 of an empty
// selection, falls back to the first table entry, but to 8 for the data bits. The counts 15, 3 and
// 2 must equal the table lengths.
int CVornSelectDialog::ApplySerialSettings() {
    auto pick = [](const int* values, int count, int index) {
        return values[(index >= 0 && index < count) ? index : 0];
    };
    const int baud = pick(kBaudRates, 15, m_baudIndex);
    const int byteSize = (m_dataBitsIndex >= 0 && m_dataBitsIndex <= 3) ? m_dataBitsIndex + 5 : 8;
    const int parity = pick(kParityValues, 3, m_parityIndex);
    const int stopBits = pick(kStopBitValues, 2, m_stopBitsIndex);
    const int flow = m_flowIndex == 1 ? 1 : 0;
    return m_device.SetSioParameter(baud, static_cast<unsigned char>(byteSize),
                                    static_cast<unsigned char>(parity),
                                    static_cast<unsigned char>(stopBits), flow);
}

// ============================================================================ connection

int CVornSelectDialog::DisconnectCurrent() {
    if (HasOnBoardCooler(m_device.GetCameraType())) {
        int on = 0;
        m_device.GetOnBoardCoolingState(&on, 1);
        // The ramp thread is stopped before the cooling state is set to 0, so the two do not work
        // on the cooler at the same time.
        FrameOperations().StopRampThread();
        m_device.SetOnBoardCoolingState(0, 1);
    }
    // Kind, path and port name are noted while the connection still exists, and the board settings
    // are saved for the same reason; the Connect call at the end gives it up. A null symbol is
    // stored as an empty string.
    m_shownConnectionKind = VornGetDeviceTypeID();
    const char* path = VornGetDeviceSymbol(0);
    m_currentDevicePath = path != nullptr ? path : "";
    const char* com = VornGetDeviceSymbol(1);
    m_currentComName = com != nullptr ? com : "";
    if (m_shownConnectionKind == CONNECT_PCI_SERIAL || m_shownConnectionKind == CONNECT_PCI_BOARD)
        m_device.SaveBoardSettings();
    return m_device.Connect(CONNECT_NONE, "", nullptr, 0);
}

// Only the success of the command counts; the reply text is dropped. For a board a failure here
// fails the connection, while for USB the result is ignored.
int CVornSelectDialog::CheckComQuery() {
    std::string reply;
    return m_device.SendCommand("?COM\r\n", reply, 0, 1);
}

int CVornSelectDialog::ConnectWithRetry(int kind, const std::string& path,
                                        const std::string& comPath) {
    // A port name goes along only for a board with a serial port; the other kinds get null. The
    // pointer refers to comPath, which outlives its use in this method.
    const char* com = (kind == CONNECT_PCI_SERIAL && !comPath.empty()) ? comPath.c_str() : nullptr;
    if (kind != CONNECT_USB && kind != CONNECT_PCI_SERIAL && kind != CONNECT_PCI_BOARD) return 0;
    if (!m_device.Connect(kind, path.c_str(), com, 1)) return 0;

    if (kind == CONNECT_USB) {
        // A camera that is not there or cannot be identified is not a connection: the type the
        // command library still holds would belong to an earlier camera. The user is told, as
        // for a board.
        if (!WaitForCamera() || !m_device.IdentifyCamera()) {
            m_device.Connect(CONNECT_NONE, "", nullptr, 0);
            // A cancelled attempt ends as the user asked, without a box.
            if (!m_attemptCancelled) ShowNotCompleted();
            return 0;
        }
        CheckComQuery();
        return 1;
    }

    // The serial settings go to the device before IdentifyCamera and CheckComQuery, the first
    // exchanges with the board's camera.
    if (!ApplySerialSettings()) {
        m_device.Connect(CONNECT_NONE, "", nullptr, 0);
        return 0;
    }
    if (m_device.IdentifyCamera() && CheckComQuery()) return 1;

    // The board's camera did not answer: cycle the boards through the other board kind and
    // the requested device once, then give up offline.
    m_device.Connect(CONNECT_NONE, "", nullptr, 0);
    const int other = kind == CONNECT_PCI_SERIAL ? CONNECT_PCI_BOARD : CONNECT_PCI_SERIAL;
    const int boards = m_device.GetConnectCounts(other, 0);
    // Each round connects and releases a board of the other kind, then the requested device, so
    // two boards mean four connects. The first connect that fails ends the loop. The result is 0
    // even when every round succeeds: the user has to press OK again.
    for (int i = 0; i < boards; ++i) {
        const std::string board = m_device.GetConnectSymbol(other, i, 0);
        if (!m_device.Connect(other, board.c_str(), com, 1)) break;
        m_device.Connect(CONNECT_NONE, "", nullptr, 0);
        if (!m_device.Connect(kind, path.c_str(), com, 1)) break;
        m_device.Connect(CONNECT_NONE, "", nullptr, 0);
    }
    ShowNotCompleted();
    return 0;
}

int CVornSelectDialog::WaitForCamera() {
    m_attemptCancelled = false;
    // The dialog is disabled while it connects; for the wait only Cancel is offered.
    std::vector<QWidget*> disabled;
    // A child of a disabled window cannot be clicked, so the dialog itself must be enabled for
    // Cancel to work. Its former state is kept and restored after the wait.
    const bool dialogEnabled = isEnabled();
    setEnabled(true);
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Only controls that are enabled now are disabled and remembered. One that was already
        // off, such as OK after EnableAll(false), is not in the list and so is not switched on by
        // mistake afterwards.
        if (w != m_cancel && w->isEnabled()) {
            w->setEnabled(false);
            disabled.push_back(w);
        }
    }
    const bool cancelEnabled = m_cancel->isEnabled();
    m_cancel->setEnabled(true);
    m_waitingForCamera = true;
    // The callback runs the event loop so that a click on Cancel or Esc reaches reject() during
    // the wait. It returns false once reject() has set m_attemptCancelled.
    const int answered = m_device.WaitConnect(1, [this] {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return !m_attemptCancelled;
    });
    m_waitingForCamera = false;
    m_cancel->setEnabled(cancelEnabled);
    for (QWidget* w : disabled) w->setEnabled(true);
    setEnabled(dialogEnabled);
    // A cancel that arrives together with the camera's answer still wins, and ConnectWithRetry
    // then disconnects.
    return answered != 0 && !m_attemptCancelled ? 1 : 0;
}

void CVornSelectDialog::reject() {
    // During the wait this runs from within WaitForCamera, with OnOK still unfinished beneath it.
    // It therefore only sets the flag and lets those calls return; the dialog stays open for
    // another try.
    if (m_waitingForCamera) {
        m_attemptCancelled = true;
        return;
    }
    QDialog::reject();
}

void CVornSelectDialog::ShowNotCompleted() {
    GetMessageService().MessageBox(Text(kConnectionNotCompleted, kConnectionNotCompletedText), "",
                                   MB_OK | MB_ICONWARNING);
}

// The buttons get their own state besides the dialog's, so OK stays disabled when WaitForCamera
// enables the dialog again.
void CVornSelectDialog::EnableAll(bool enable) {
    setEnabled(enable);
    m_ok->setEnabled(enable);
    m_cancel->setEnabled(enable);
}

void CVornSelectDialog::OnOK() {
    CWaitCursor wait;
    EnableAll(false);

    // The index is current even before UpdateData(true), because OnInterfaceChanged stores it on
    // each click and OnShowWindow on each show. The question comes ahead of DisconnectCurrent so
    // that a "no" leaves the camera untouched.
    if (m_interfaceIndex == INTERFACE_OFFLINE && FrameOperations().ConfirmQuit(-1) == 0) {
        // The user keeps the camera: nothing is disconnected.
        m_interfaceIndex = INTERFACE_USB;
        FrameOperations().SetKeepConnection(1);
        EnableAll(true);
        accept();
        return;
    }

    UpdateData(true);
    // The old connection ends before the new one is tried, and it is not restored if the attempt
    // fails. For the offline choice this call is all there is to do.
    DisconnectCurrent();
    if (m_interfaceIndex == INTERFACE_OFFLINE) {
        EnableAll(true);
        accept();
        return;
    }
    // Guards the access to m_devicePaths below; with no device chosen the dialog stays open,
    // already disconnected.
    if (m_deviceIndex < 0 || m_deviceIndex >= static_cast<int>(m_devicePaths.size())) {
        EnableAll(true);
        return;
    }
    std::string com;
    if (m_interfaceIndex == INTERFACE_PCI_SERIAL && m_comIndex >= 0 &&
        m_comIndex < static_cast<int>(m_comNames.size()))
        com = m_comNames[m_comIndex];
    // The interface index is passed on as the connection kind, so the INTERFACE_ values have to
    // agree with the CONNECT_ values.
    if (!ConnectWithRetry(m_interfaceIndex, m_devicePaths[m_deviceIndex], com)) {
        EnableAll(true);
        return;
    }

    // The type can be checked only now, as it takes a connected and identified camera to know it.
    if (IsAdmittedCameraType(m_device.GetCameraType())) {
        m_device.StopCamera(1);
        // Loading the board settings is the counterpart of the saving in DisconnectCurrent.
        if (m_interfaceIndex == INTERFACE_PCI_SERIAL || m_interfaceIndex == INTERFACE_PCI_BOARD) {
            m_device.SyncImageMode(0);
            m_device.LoadBoardSettings();
        }
        EnableAll(true);
        accept();
        return;
    }

    // A camera of another type is refused: the dialog falls back to the offline choice, the
    // connection is dropped and the controls are enabled before the message appears. The dialog is
    // not closed, so the user can choose again.
    FillDeviceList(INTERFACE_OFFLINE);
    UpdateData(false);
    m_device.Connect(CONNECT_NONE, "", nullptr, 0);
    EnableAll(true);
    GetMessageService().MessageBox(kNotPermittedText, "", MB_OK | MB_ICONERROR);
}

// Goes through reject() so that the button follows the same rule as Esc while a connection attempt
// is waiting.
void CVornSelectDialog::OnCancel() { reject(); }
