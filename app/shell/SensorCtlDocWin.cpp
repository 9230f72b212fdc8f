/*
 * Lets the user choose the camera's sensor and MPP mode and shows the sensor's size.
 * FillSensorList builds the combo box along with two parallel arrays, the sensor ids and the
 * device's list indexes, and m_selection is a position in all three. User input goes from the
 * controls to the members in TakeValues and on to the device in WriteToCamera; if that returns 0,
 * ReadFromCamera fetches the device's state instead. ShowValues copies the members back to the
 * controls. Refresh fills the list before reading, because ReadFromCamera looks the current sensor
 * up in those arrays.
 */
#include "SensorCtlDocWin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include "BarSupport.h"
#include "CameraTypeGroups.h"
#include "MainFrame.h"
#include "MeasureCtlDocWin.h"
#include "PermissionItem.h"
#include "Resource.h"
#include "VornAPLApp.h"

CSensorCtlDocWin::CSensorCtlDocWin(QWidget* parent)
    : CDialogBar(IDD_SENSOR_BAR, QStringLiteral("[ Sensor Control ]"), parent) {
    QWidget* body = Body();
    SetBodySize(250, 60);
    using namespace bar;
    m_list = Combo(body, IDC_SENSOR_LIST, 8, 6, 160, 22);
    // These entries stay until FillSensorList replaces them. m_ids is still empty, so choosing one
    // gives no valid selection.
    for (int i = 0; i <= 6; ++i) m_list->addItem(QString::number(i));
    m_mppCheck = Check(body, IDC_SENSOR_MPP, "MPP", 176, 8, 60, 18);
    m_mppCheck->setEnabled(false);
    m_sizeLabel = Label(body, IDC_SENSOR_SIZE, QString(), 8, 32, 160, 18);
    m_sizeLabel->setAlignment(Qt::AlignCenter);
    // activated and clicked fire for user actions only, so the setCurrentIndex and setChecked
    // calls in ShowValues do not write to the camera.
    QObject::connect(m_list, &QComboBox::activated, this, [this] { OnSensorChange(); });
    QObject::connect(m_mppCheck, &QCheckBox::clicked, this, [this] { OnMpp(); });
}

bool CSensorCtlDocWin::HasSelection() const {
    return m_selection >= 0 && m_selection < static_cast<int>(m_ids.size());
}

int CSensorCtlDocWin::GetSelectedSensorId() const {
    return HasSelection() ? m_ids[static_cast<std::size_t>(m_selection)] : -1;
}

void CSensorCtlDocWin::TakeValues() {
    m_selection = m_list->currentIndex();
    m_mpp = m_mppCheck->isChecked() ? 1 : 0;
}

void CSensorCtlDocWin::ShowValues() {
    // A position past the end of the box is shown as no selection, while m_selection keeps its
    // value.
    m_list->setCurrentIndex(m_selection < m_list->count() ? m_selection : -1);
    m_sizeLabel->setText(QString::fromStdString(m_sizeText));
    m_mppCheck->setChecked(m_mpp != 0);
}

void CSensorCtlDocWin::Refresh() {
    CountRefresh();
    FillSensorList();
    ReadFromCamera();
    UpdateControlStates();
    ShowValues();
}

void CSensorCtlDocWin::FillSensorList() {
    CVornDevice* dev = bar::Device();
    // Without a device or the permission the old list stays as it is, whereas a device without a
    // sensor list empties it.
    if (dev == nullptr || !bar::Usable(PERM_SENSOR_BAR)) return;
    // The selection indexed the old arrays: it follows its sensor into the new ones, and only
    // a sensor the new list no longer offers leaves nothing selected.
    const int selectedId = GetSelectedSensorId();
    m_list->clear();
    m_ids.clear();
    m_listIndexes.clear();
    m_selection = -1;
    if (!dev->HasSensorList()) return;
    // A camera that limits its sensor switch offers only sensors 26..33 while one of them is in
    // use; the camera is asked once.
    bool only26to33 = false;
    if (LimitsSensorSwitch(bar::CameraType())) {
        int sensor = 0;
        only26to33 = dev->GetSensorType(&sensor, 1) && sensor >= 26 && sensor <= 33;
    }
    const bool factory = bar::FactoryMode();
    // At most 100 entries are read, and the first one that cannot be read ends the list.
    for (int i = 0; i < 100; ++i) {
        int id = 0, width = 0, height = 0, factoryOnly = 0;
        std::string model, label;
        if (!dev->GetSensorInfo(i, &id, model, label, &width, &height, &factoryOnly)) break;
        // Skipped entries make box positions differ from device indexes, which is why
        // m_listIndexes exists: if device entry 0 is skipped, box position 0 stands for device
        // entry 1.
        if (only26to33 && (id < 26 || id > 33)) continue;
        if (factoryOnly != 0 && !factory) continue;
        m_list->addItem(QString::fromStdString(label));
        m_ids.push_back(id);
        m_listIndexes.push_back(i);
        if (id == selectedId && m_selection < 0) m_selection = static_cast<int>(m_ids.size()) - 1;
    }
    m_list->setCurrentIndex(m_selection);
}

// Reads the entry from the device again. The device must exist here; both callers test that first.
bool CSensorCtlDocWin::SizeText(int listIndex, std::string& text) {
    int id = 0, width = 0, height = 0, factoryOnly = 0;
    std::string model, label;
    if (!bar::Device()->GetSensorInfo(listIndex, &id, model, label, &width, &height, &factoryOnly))
        return false;
    text = factoryOnly != 0 && !bar::FactoryMode() ? std::string()
                                                   : bar::Format("%d x %d", width, height);
    return true;
}

// Returns 1 only if the camera's sensor is among m_ids. A sensor that was left out of the list
// gives 0 and an empty size, and m_selection stays unchanged.
int CSensorCtlDocWin::ReadFromCamera() {
    CVornDevice* dev = bar::Device();
    int id = 0;
    if (dev == nullptr || !dev->HasSensorList() || !dev->GetSensorType(&id, 1)) {
        m_sizeText.clear();
        return 0;
    }
    int found = -1;
    for (std::size_t i = 0; i < m_ids.size(); ++i)
        if (m_ids[i] == id) {
            found = static_cast<int>(i);
            break;
        }
    if (found < 0) {
        m_sizeText.clear();
        return 0;
    }
    m_selection = found;
    if (!SizeText(m_listIndexes[static_cast<std::size_t>(found)], m_sizeText)) {
        m_sizeText.clear();
        return 0;
    }
    if (IsK21372Type(bar::CameraType())) {
        m_mppCheck->setEnabled(true);
        int mpp = 0;
        // If the mode cannot be read, the last known m_mpp stays.
        if (dev->GetMppMode(&mpp, 0)) m_mpp = mpp != 0 ? 1 : 0;
    } else {
        m_mppCheck->setEnabled(false);
    }
    return 1;
}

int CSensorCtlDocWin::WriteToCamera() {
    CVornDevice* dev = bar::Device();
    if (dev == nullptr || !dev->HasSensorList() || !HasSelection()) {
        m_sizeText.clear();
        return 0;
    }
    const int id = m_ids[static_cast<std::size_t>(m_selection)];
    CMainFrame* frame = bar::Frame();
    CMeasureCtlDocWin* measure = frame != nullptr ? frame->MeasureBar() : nullptr;
    // The frame count is compared with the new sensor's limit before anything is sent, so a
    // refusal leaves the camera on its old sensor and the returned 0 makes the caller read that
    // one back. A count equal to the maximum passes.
    if (measure != nullptr && measure->IsMultiLine() != 0) {
        const int maximum = dev->MaxStorageLinesForSensor(id);
        if (measure->GetFrameCount() > maximum) {
            bar::ShowLineNumberMessage(maximum);
            return 0;
        }
    }
    if (!dev->SetSensorType(id, 1)) return 0;
    m_sizeText.clear();
    if (!SizeText(m_listIndexes[static_cast<std::size_t>(m_selection)], m_sizeText)) return 0;
    // The mode is sent after the sensor. A 0 from here also sends the caller to ReadFromCamera,
    // although the sensor has already been switched.
    if (IsK21372Type(bar::CameraType())) return dev->SetMppMode(m_mpp, 0);
    return 1;
}

void CSensorCtlDocWin::UpdateControlStates() {
    CVornDevice* dev = bar::Device();
    m_list->setEnabled(bar::Usable(PERM_SENSOR_BAR) && bar::PartNumberFlag() == 0 &&
                       dev != nullptr && dev->HasSensorList() == 1);
}

void CSensorCtlDocWin::showEvent(QShowEvent* event) {
    CDialogBar::showEvent(event);
    ShowValues();
    UpdateControlStates();
    FillSensorList();
}

void CSensorCtlDocWin::OnSensorChange() {
    TakeValues();
    if (!WriteToCamera()) ReadFromCamera();
    ShowValues();
    UpdateControlStates();
}

void CSensorCtlDocWin::OnMpp() {
    TakeValues();
    // A click on MPP takes the same path as a sensor choice, so the selected sensor is sent again
    // together with the mode.
    if (!WriteToCamera()) ReadFromCamera();
    ShowValues();
}
