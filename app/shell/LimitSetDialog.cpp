/*
 * Lets the user choose which frame-rate queries and temperature commands the device object may
 * make, and with what limits. The constructor builds the controls; the first show loads the stored
 * restrictions into two mode members and three spin edits, and UpdateData(false) carries the modes
 * to the radio buttons. A click carries the modes back and enables the fields that belong to them.
 * OK takes the modes, commits open edits and saves through the device, which then reloads what was
 * written. m_loaded keeps the restrictions as read, so that an unchanged OK writes nothing.
 */
#include "LimitSetDialog.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "BarSupport.h"
#include "DialogSupport.h"
#include "MessageService.h"
#include "Resource.h"
#include "SpinEdit.h"
#include "StringTable.h"
#include "VornDevice.h"
#include "VornUSBDrv.h"

namespace {

CSpinEdit* MakeSpin(QWidget* parent, int id, int x, int y) {
    CSpinEdit* spin =
        CSpinEdit::CreateChild(parent, id, QRect(DluX(x), DluY(y), DluX(50), DluY(12)));
    // Typing is held to 0..65535. A loaded value beyond that does not go through this range;
    // LoadSettings places it with SetHeldValue.
    spin->Configure(SE_TYPE_UINT, 0, 0.0, 0.0, 0.0, 65535.0, 1.0, 0, std::string());
    return spin;
}

QLabel* MakeLabel(QWidget* parent, const char* text, int id, int x, int y, int cx) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    PlaceControl(label, id, x, y, cx, 10);
    // Plain captions pass id 0 and end without an object name, so a lookup by id cannot land on
    // one of them.
    if (id == 0) label->setObjectName(QString());
    return label;
}

}  // namespace

CLimitSetDialog::CLimitSetDialog(CVornDevice& device, QWidget* parent)
    : QDialog(parent), m_device(device) {
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Restriction Setup"));
    setFixedSize(DluX(230), DluY(170));

    auto* frameBox = new QGroupBox(QStringLiteral("Frame rate"), this);
    frameBox->setGeometry(DluX(7), DluY(7), DluX(216), DluY(55));
    m_frameGroup = new QButtonGroup(this);
    struct Radio {
        QButtonGroup* group;
        int id;
        int value;
        const char* text;
        int x, y, cx;
    };
    // The values follow the template's tab order, not the control ids.
    const Radio radios[] = {
        {m_frameGroup, IDC_FRAME_NONE, 0, "No restriction", 15, 18, 120},
        {m_frameGroup, IDC_FRAME_NO_QUERY, 1, "Not get the frame rate", 15, 30, 120},
        {m_frameGroup, IDC_FRAME_LIMIT, 2, "Limit the range", 15, 42, 80},
        {nullptr, IDC_TEMP_NONE, 0, "No restriction", 15, 80, 120},
        {nullptr, IDC_TEMP_NO_COMMAND, 1, "Not send command", 15, 92, 120},
        {nullptr, IDC_TEMP_NO_TEMP_COMMAND, 2, "Not send temperature command", 15, 104, 140},
        {nullptr, IDC_TEMP_LIMIT, 3, "Limit the range", 15, 116, 80},
    };
    auto* tempBox = new QGroupBox(QStringLiteral("Temperature Command"), this);
    tempBox->setGeometry(DluX(7), DluY(68), DluX(216), DluY(80));
    m_tempGroup = new QButtonGroup(this);
    for (const Radio& r : radios) {
        auto* button = new QRadioButton(QString::fromLatin1(r.text), this);
        PlaceControl(button, r.id, r.x, r.y, r.cx, 10);
        // The table is filled before m_tempGroup exists, so a null group in it stands for the
        // temperature group created just above this loop.
        QButtonGroup* group = r.group != nullptr ? r.group : m_tempGroup;
        // The button's id inside its group is the mode value, so checkedId() gives the mode
        // without a translation: "Limit the range" is 2 for the frame rate but 3 for the
        // temperature.
        group->addButton(button, r.value);
    }
    // idClicked comes from clicks and not from setChecked, so UpdateData(false) can set the
    // buttons without running these handlers.
    QObject::connect(m_frameGroup, &QButtonGroup::idClicked, this, [this] { OnFrameRateMode(); });
    QObject::connect(m_tempGroup, &QButtonGroup::idClicked, this, [this] { OnTemperatureMode(); });

    m_frameExposure = MakeSpin(this, IDC_FRAME_EXPOSURE, 100, 41);
    m_frameUnit = MakeLabel(this, "ms", IDC_FRAME_UNIT, 155, 43, 25);
    m_tempExposure = MakeSpin(this, IDC_TEMP_EXPOSURE, 100, 115);
    m_tempUnit = MakeLabel(this, "ms", IDC_TEMP_UNIT, 155, 117, 25);
    MakeLabel(this, "Interval", 0, 60, 130, 35);
    m_tempInterval = MakeSpin(this, IDC_TEMP_INTERVAL, 100, 128);
    MakeLabel(this, "ms", 0, 155, 130, 15);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    PlaceControl(ok, 1, 118, 152, 50, 14);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    PlaceControl(cancel, 2, 173, 152, 50, 14);
    SetSpinEditCancelButton(cancel);
    QObject::connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CLimitSetDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can be shown more than once; the flag keeps a later show from loading again over
    // values already edited.
    if (!m_initialized) {
        m_initialized = true;
        OnInitDialog();
    }
}

void CLimitSetDialog::OnInitDialog() {
    // Modes and fields start from "no restriction" and zero, because LoadSettings sets only what
    // it could read and what the mode read makes use of.
    m_frameRateMode = 0;
    m_temperatureMode = 0;
    for (CSpinEdit* spin : {m_frameExposure, m_tempInterval, m_tempExposure}) spin->SetValue(0);
    LoadSettings();
    const QString unit = QString::fromStdString(GetTimeUnitText());
    m_frameUnit->setText(unit);
    m_tempUnit->setText(unit);
    UpdateData(false);
}

bool CLimitSetDialog::LoadSettings() {
    tagRESTRICT_INFO info;
    const bool read = m_device.ReadRestrictions(&info) != 0;
    // What the file means, as the device applies it at connection: an OK that changes nothing
    // leaves the file as it is.
    m_loaded = read ? info : tagRESTRICT_INFO{};
    if (!read) return false;
    // A value past a field's range (written by hand or another program) is shown as the device
    // applies it, not clamped to the range.
    if (info.frameRateMode == 0 || info.frameRateMode == 1) {
        // Modes 0 and 1 carry no exposure, so the field keeps its zero. A mode outside 0..2
        // matches neither branch and leaves the 0 set by OnInitDialog.
        m_frameRateMode = info.frameRateMode;
    } else if (info.frameRateMode == 2) {
        m_frameRateMode = 2;
        m_frameExposure->SetHeldValue(static_cast<double>(info.frameRateExposure));
    }
    if (info.temperatureMode >= 0 && info.temperatureMode <= 2) {
        m_temperatureMode = info.temperatureMode;
    } else if (info.temperatureMode == 3) {
        m_temperatureMode = 3;
        m_tempInterval->SetHeldValue(static_cast<double>(info.intervalTime));
        m_tempExposure->SetHeldValue(static_cast<double>(info.temperatureExposure));
    }
    return true;
}

std::string CLimitSetDialog::GetTimeUnitText() {
    // The USB answer comes first, so the composition is not asked for on that connection.
    // Otherwise six strings are filled and the speed alone decides.
    if (VornGetDeviceTypeID() == CONNECT_USB) return "msec";
    std::string kind, phases, speed, scan, digit, bits;
    if (!m_device.GetComposition(kind, phases, speed, scan, digit, bits, 0)) return "??";
    return speed == "HS" ? "us" : "ms";
}

void CLimitSetDialog::UpdateData(bool take) {
    // Taking covers the modes only; the numbers stay in the spin edits until OnOK commits them.
    // With no button checked checkedId() is -1, which SaveSettings turns into 0.
    if (take) {
        m_frameRateMode = m_frameGroup->checkedId();
        m_temperatureMode = m_tempGroup->checkedId();
        return;
    }
    if (QAbstractButton* b = m_frameGroup->button(m_frameRateMode)) b->setChecked(true);
    if (QAbstractButton* b = m_tempGroup->button(m_temperatureMode)) b->setChecked(true);
    // The fields follow the modes: the exposure is open in frame mode 2, the interval and its
    // exposure in temperature mode 3. The two click handlers repeat this for their own group.
    m_frameExposure->Enable(m_frameRateMode == 2 ? 1 : 0);
    m_tempInterval->Enable(m_temperatureMode == 3 ? 1 : 0);
    m_tempExposure->Enable(m_temperatureMode == 3 ? 1 : 0);
}

void CLimitSetDialog::OnFrameRateMode() {
    UpdateData(true);
    m_frameExposure->Enable(m_frameRateMode == 2 ? 1 : 0);
}

void CLimitSetDialog::OnTemperatureMode() {
    UpdateData(true);
    m_tempInterval->Enable(m_temperatureMode == 3 ? 1 : 0);
    m_tempExposure->Enable(m_temperatureMode == 3 ? 1 : 0);
}

bool CLimitSetDialog::SaveSettings() {
    const int frameMode = m_frameRateMode >= 0 && m_frameRateMode <= 2 ? m_frameRateMode : 0;
    // A held value goes back as the same 32 bits (an unsigned field shows -5 as 4294967291).
    const auto bits = [](const CSpinEdit* spin) { return static_cast<int>(bar::Bits32(*spin)); };
    // A number counts only in the mode that uses it and is otherwise saved as 0. With 500 typed
    // and the mode then changed from 2 to 0, the file receives mode 0 and exposure 0.
    const int frameExposure = frameMode == 2 ? bits(m_frameExposure) : 0;
    const int tempMode = m_temperatureMode >= 0 && m_temperatureMode <= 3 ? m_temperatureMode : 0;
    const int interval = tempMode == 3 ? bits(m_tempInterval) : 0;
    const int tempExposure = tempMode == 3 ? bits(m_tempExposure) : 0;
    const tagRESTRICT_INFO& l = m_loaded;
    // All five values must match. If 2 and 100 were loaded and the exposure is now 120, the
    // comparison fails and the whole set is written, the temperature values included.
    if (frameMode == l.frameRateMode && frameExposure == l.frameRateExposure &&
        tempMode == l.temperatureMode && interval == l.intervalTime &&
        tempExposure == l.temperatureExposure) {
        // Nothing changed: the file stays as written; the device takes what it says.
        m_device.ReloadRestrictions();
        return true;
    }
    if (!m_device.WriteRestrictions(frameMode, frameExposure, tempMode, interval, tempExposure))
        return false;
    // Writing changes the file alone; the reload brings the new restrictions into the running
    // device. A failure of either step returns false, and OnOK then reports it and keeps the
    // dialog open.
    return m_device.ReloadRestrictions() != 0;
}

void CLimitSetDialog::OnOK() {
    UpdateData(true);
    // An open in-place edit is committed first; a value refused keeps the dialog open.
    if (!TakeSpinEdits({m_frameExposure, m_tempInterval, m_tempExposure})) return;
    if (!SaveSettings()) {
        AppMessageBox(vornres::LoadString(IDS_SAVE_FAILED), MB_OK | MB_ICONERROR);
        return;
    }
    accept();
}
