// The "Connection" dialog, headless: its controls driven by their ids against simulated
// cameras, its message boxes answered by the test.
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include "ConnectDialog.h"
#include "camsim/textcam.h"
#include "cooling_fixture.h"

namespace {

// A test first sets up the simulated camera, then calls Open and works the controls as a user
// would. The results are read from the dialog, the device, the simulator and the recorded message
// boxes.
class ConnectDialogTest : public CoolingTest {
protected:
    // Shows a dialog on the device (built when missing).
    CVornSelectDialog& Open() {
        // A test that needs a device in a certain state, for example already connected, builds it
        // before Open; this line then leaves it alone.
        if (!m_device) MakeDevice();
        // A second Open destroys the previous dialog, so control pointers fetched before it must
        // not be used again.
        m_dialog = std::make_unique<CVornSelectDialog>(*m_device);
        m_dialog->show();
        return *m_dialog;
    }
    template <typename T>
    T* Get(int id) {
        // The controls are found by object name, which is the id written as a decimal number. The
        // type must fit as well: asking for a QComboBox under a button's id finds nothing.
        T* w = m_dialog->findChild<T*>(QString::number(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    void ClickOk() { Get<QPushButton>(CVornSelectDialog::IDC_OK)->click(); }
    bool Accepted() const {
        // Both halves are needed: a cancelled dialog is hidden too, and a refused OK leaves the
        // dialog open.
        return !m_dialog->isVisible() && m_dialog->result() == QDialog::Accepted;
    }
    void TearDown() override {
        // The dialog was built on a reference to the device, so it goes before the base fixture
        // clears up.
        m_dialog.reset();
        CoolingTest::TearDown();
    }
    std::unique_ptr<CVornSelectDialog> m_dialog;
};

TEST_F(ConnectDialogTest, UsbCameraIsConnectedIdentifiedAndAdmitted) {
    MakeCamera({{"model", "K20946"}});
    Open();
    EXPECT_TRUE(Get<QRadioButton>(CVornSelectDialog::IDC_USB)->isChecked());
    auto* list = Get<QComboBox>(CVornSelectDialog::IDC_DEVICE_LIST);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->itemText(0), "Device #0");
    EXPECT_TRUE(Get<QPushButton>(CVornSelectDialog::IDC_OK)->isEnabled());
    // Only "Offline Mode" and "USB Connection" can be chosen.
    for (int id : {CVornSelectDialog::IDC_PCI_SERIAL, CVornSelectDialog::IDC_PCI_BOARD,
                   CVornSelectDialog::IDC_1394})
        EXPECT_FALSE(Get<QRadioButton>(id)->isVisible()) << id;
    EXPECT_FALSE(Get<QRadioButton>(CVornSelectDialog::IDC_PCI_BOARD)->isEnabled());
    EXPECT_FALSE(Get<QComboBox>(CVornSelectDialog::IDC_COM_LIST)->isVisible());

    ClickOk();
    EXPECT_TRUE(Accepted());
    EXPECT_EQ(VornGetDeviceTypeID(), CONNECT_USB);
    // The type was found during the click on OK, from the simulated model; the test did not select
    // it.
    EXPECT_EQ(m_device->GetCameraType(), 0x2003);
    const auto lines = m_camera->ReceivedLines();
    // The camera's own record shows that "STP" reached it; where it came among the other lines is
    // left open.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "STP"), lines.end());
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(ConnectDialogTest, CameraOfAnotherTypeIsRefusedAndLeftOffline) {
    MakeCamera({{"model", "K51516"}});  // type 0x2002
    Open();
    // This camera answers and is identified, so the refusal rests on its type, 0x2002, and not on
    // a failed connection.
    ClickOk();
    EXPECT_FALSE(Accepted());
    EXPECT_TRUE(m_dialog->isVisible());
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, "The camera is not permitted.");
    // The type value holds the button and icon bits together; the mask leaves the icon. A refused
    // camera shows the error icon, a connection that fails shows the warning icon.
    EXPECT_EQ(m_boxes.Boxes()[0].type & MB_ICONMASK, static_cast<unsigned>(MB_ICONERROR));
    // The dialog had to connect to learn the type, so a refusal must also end that connection. It
    // then stands on offline mode with OK enabled, ready for another choice.
    EXPECT_EQ(VornGetDeviceTypeID(), CONNECT_NONE);
    EXPECT_TRUE(Get<QRadioButton>(CVornSelectDialog::IDC_OFFLINE)->isChecked());
    EXPECT_EQ(Get<QComboBox>(CVornSelectDialog::IDC_DEVICE_LIST)->itemText(0), "None Device");
    EXPECT_TRUE(Get<QPushButton>(CVornSelectDialog::IDC_OK)->isEnabled());
}

TEST_F(ConnectDialogTest, GoingOfflineAsksTheFrameFirst) {
    MakeCamera({{"model", "K21683"}});  // 0x20006: its on-board cooling is switched off
    Connect();
    ASSERT_EQ(m_device->IdentifyCamera(), 1);
    // The simulator's own view of the cooling, so the checks below show what reached the camera
    // and not what the device object believes.
    auto cooling = camsim::CoolingOf(*m_camera);
    ASSERT_NE(cooling, nullptr);
    // The cooling has to run first, or the final check that it is off would prove nothing.
    ASSERT_EQ(m_device->SetOnBoardCoolingState(1, 1), 1);

    Open();
    // With a camera connected the dialog offers just the way out: offline mode is selected, while
    // USB and the device list are disabled.
    EXPECT_TRUE(Get<QRadioButton>(CVornSelectDialog::IDC_OFFLINE)->isChecked());
    EXPECT_FALSE(Get<QRadioButton>(CVornSelectDialog::IDC_USB)->isEnabled());
    EXPECT_FALSE(Get<QComboBox>(CVornSelectDialog::IDC_DEVICE_LIST)->isEnabled());
    EXPECT_FALSE(Get<QComboBox>(CVornSelectDialog::IDC_COM_LIST)->isVisible());

    // Answering 0 still closes the dialog as accepted, but the connection and the cooling stay,
    // and the interface index reports USB instead of offline.
    m_app.operations.confirmQuitAnswer = 0;  // the user keeps the camera
    ClickOk();
    EXPECT_TRUE(Accepted());
    EXPECT_EQ(m_app.operations.confirmQuitCalls, 1);
    EXPECT_EQ(m_app.operations.keepConnection, 1);
    EXPECT_EQ(m_dialog->m_interfaceIndex, CVornSelectDialog::INTERFACE_USB);
    EXPECT_EQ(VornGetDeviceTypeID(), CONNECT_USB);
    EXPECT_TRUE(cooling->CoolingActive());

    // The counters run on across both rounds, so 2 calls mean one question for each click on OK.
    // Stopping the ramp is counted once in total.
    m_app.operations.confirmQuitAnswer = 1;
    Open();
    ClickOk();
    EXPECT_TRUE(Accepted());
    EXPECT_EQ(m_app.operations.confirmQuitCalls, 2);
    EXPECT_EQ(VornGetDeviceTypeID(), CONNECT_NONE);
    EXPECT_EQ(m_app.operations.stopRampCalls, 1);
    EXPECT_FALSE(cooling->CoolingActive());  // switched off before the disconnection
}

TEST_F(ConnectDialogTest, WithoutDevicesNothingCanBeChosen) {
    // An attached simulator without cameras makes the device search come back empty.
    m_sim = std::make_unique<camsim::Simulator>();
    m_sim->Attach();
    Open();
    EXPECT_EQ(Get<QComboBox>(CVornSelectDialog::IDC_DEVICE_LIST)->count(), 0);
    EXPECT_FALSE(Get<QPushButton>(CVornSelectDialog::IDC_OK)->isEnabled());
    EXPECT_FALSE(Get<QComboBox>(CVornSelectDialog::IDC_DEVICE_LIST)->isEnabled());
    // Offline mode is always there.
    Get<QRadioButton>(CVornSelectDialog::IDC_OFFLINE)->click();
    EXPECT_EQ(Get<QComboBox>(CVornSelectDialog::IDC_DEVICE_LIST)->itemText(0), "None Device");
    EXPECT_TRUE(Get<QPushButton>(CVornSelectDialog::IDC_OK)->isEnabled());
    Get<QPushButton>(CVornSelectDialog::IDC_CANCEL)->click();
    EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
}

TEST_F(ConnectDialogTest, UnidentifiedUsbCameraEndsInConnectionNotCompleted) {
    MakeCamera({{"model", "K20946"}, {"channel", "silent"}});
    MakeDevice();
    // 0x2003 is the type the dialog admits. If it trusted this leftover instead of the failed
    // identification, the silent camera would be accepted.
    ASSERT_EQ(m_device->CamConvert().SelectCamara(0x2003), 1);  // left from an earlier camera
    Open();
    ClickOk();
    EXPECT_FALSE(Accepted());
    EXPECT_EQ(VornGetDeviceTypeID(), CONNECT_NONE);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, "Connection was not completed.");
    EXPECT_EQ(m_boxes.Boxes()[0].type & MB_ICONMASK, static_cast<unsigned>(MB_ICONWARNING));
}

TEST_F(ConnectDialogTest, SilentBoardCameraEndsInConnectionNotCompleted) {
    MakeCamera({{"model", "K20946"}, {"channel", "silent"}}, camsim::Bus::Board);
    Open();
    auto* board = Get<QRadioButton>(CVornSelectDialog::IDC_PCI_BOARD);
    board->setChecked(true);  // the radio is disabled for the user; the test selects it
    // In Qt setChecked emits no clicked signal, so the handler is called directly to bring the
    // lists up to date.
    m_dialog->OnInterfaceChanged();
    auto* list = Get<QComboBox>(CVornSelectDialog::IDC_DEVICE_LIST);
    ASSERT_EQ(list->count(), 1);
    // Only the first 14 characters are compared; the rest of the slot text is left open.
    EXPECT_EQ(list->itemText(0).left(14), "Device #0 [Slo");
    EXPECT_TRUE(Get<QComboBox>(CVornSelectDialog::IDC_BAUD)->isEnabled());
    // Marks the end of the log before the click, so that opening the dialog does not count towards
    // the initializations below.
    const std::size_t opened = m_sim->Log().size();

    ClickOk();
    EXPECT_FALSE(Accepted());
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, "Connection was not completed.");
    EXPECT_EQ(m_boxes.Boxes()[0].type & MB_ICONMASK, static_cast<unsigned>(MB_ICONWARNING));
    EXPECT_EQ(VornGetDeviceTypeID(), CONNECT_NONE);
    // The board was opened again during the retry round.
    int initializations = 0;
    const auto log = m_sim->Log();
    for (std::size_t i = opened; i < log.size(); ++i)
        if (log[i].find(" INITIALIZE ") != std::string::npos) ++initializations;
    // One for the first attempt and at least one for the retry; the exact number of retries is not
    // fixed here.
    EXPECT_GE(initializations, 2);
}

TEST_F(ConnectDialogTest, BoardCameraIsAdmittedWithItsSerialSettings) {
    MakeCamera({{"model", "K20946"}}, camsim::Bus::Board);
    Open();
    Get<QRadioButton>(CVornSelectDialog::IDC_PCI_BOARD)->setChecked(true);
    m_dialog->OnInterfaceChanged();
    Get<QComboBox>(CVornSelectDialog::IDC_BAUD)->setCurrentIndex(12);   // 115200
    Get<QComboBox>(CVornSelectDialog::IDC_PARITY)->setCurrentIndex(0);  // Even
    ClickOk();
    EXPECT_TRUE(Accepted());
    EXPECT_EQ(VornGetDeviceTypeID(), CONNECT_PCI_BOARD);
    const camsim::DriverState state = m_camera->State();
    EXPECT_EQ(state.sio[0], 115200);
    // Even is code 2 in the driver but index 0 in the list, so this also checks that the index is
    // translated and not passed on as it is.
    EXPECT_EQ(state.sio[2], 2);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(ConnectDialogTest, BoardConnectionShowsTheSettingsReadFromTheLibrary) {
    MakeCamera({{"model", "K20946"}}, camsim::Bus::Board);
    Connect();
    // The first five values go to the device, and indices holds what the five lists must then
    // show. List positions differ from the codes: parity 1, 2 and 0 appear at 1, 0 and 2, and 7
    // data bits at index 2. In the last case 8 data bits is valid and shows as 3, while the other
    // four values fall back to 6, 2, 0 and 0.
    struct Case {
        int baud, byteSize, parity, stopBits, fifth;
        int indices[5];  // baud, data bits, parity, stop bits, flow
    };
    const Case cases[] = {
        {38400, 7, 1, 2, 1, {9, 2, 1, 1, 1}},   // Odd, 2 stop bits, flow "False"
        {110, 5, 2, 0, 0, {0, 0, 0, 0, 0}},     // Even
        {57600, 8, 0, 0, 0, {11, 3, 2, 0, 0}},  // None
        {230400, 8, 3, 1, 7, {6, 3, 2, 0, 0}},  // values outside the lists keep the defaults
    };
    for (const Case& c : cases) {
        // All the cases run in one test, so the baud rate is added to failure messages to tell
        // them apart.
        SCOPED_TRACE(c.baud);
        ASSERT_EQ(m_device->SetSioParameter(c.baud, static_cast<unsigned char>(c.byteSize),
                                            static_cast<unsigned char>(c.parity),
                                            static_cast<unsigned char>(c.stopBits), c.fifth),
                  1);
        // The settings are made before the dialog opens, and each case gets a new dialog, so no
        // selection is carried over from the case before.
        Open();
        const int shown[5] = {
            Get<QComboBox>(CVornSelectDialog::IDC_BAUD)->currentIndex(),
            Get<QComboBox>(CVornSelectDialog::IDC_DATA_BITS)->currentIndex(),
            Get<QComboBox>(CVornSelectDialog::IDC_PARITY)->currentIndex(),
            Get<QComboBox>(CVornSelectDialog::IDC_STOP_BITS)->currentIndex(),
            Get<QComboBox>(CVornSelectDialog::IDC_FLOW)->currentIndex(),
        };
        for (int k = 0; k < 5; ++k) EXPECT_EQ(shown[k], c.indices[k]) << k;
    }
}

}  // namespace
