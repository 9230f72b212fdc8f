/*
 * Lets the user choose a trigger mode and polarity and set the exposure, line and wait counts, and
 * keeps them in step with the camera. LoadTriggerList fills m_triggers and the combo box in the
 * same order, so m_triggerIndex is valid for both. A change that passes a handler's checks goes to
 * WriteToCamera; if that fails, ReadFromCamera brings the camera's values back. ExposureTimingOf
 * sorts camera types into four groups, and reading, writing and enabling each branch on it. Texts
 * are kept in members that ShowValues copies to the controls.
 */
#include "ExposurOptDocWin.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>

#include "BarSupport.h"
#include "ClockTiming.h"
#include "DialogSupport.h"
#include "MainFrame.h"
#include "MeasureCtlDocWin.h"
#include "MeasureMessages.h"
#include "MessageService.h"
#include "PermissionItem.h"
#include "Resource.h"
#include "SpinEdit.h"
#include "StringTable.h"
#include "VornAPLApp.h"
#include "VornUSBDrv.h"

namespace {

// The position in this table is the kind that GetTriggerKind returns, and WriteToCamera and
// OnTriggerChange test those numbers, so the order must stay. The spelling must equal the display
// names of the trigger list letter for letter, "Liner" included, or the kind becomes -1.
const char* const kKindNames[] = {"Int. (Shutter)",
                                  "Ext. (Sync. Start)",
                                  "Ext. (Async. Start)",
                                  "Ext. (Sync. Level)",
                                  "Int. (Liner Array)",
                                  "Ext. (Async. Liner Array)",
                                  "Int. (TDI)",
                                  "Ext. (TDI)",
                                  "Data Collection Mode 0",
                                  "Data Collection Mode 1"};

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

CExposurOptDocWin::CExposurOptDocWin(QWidget* parent)
    : CDialogBar(IDD_EXPOSURE_BAR, QStringLiteral("[ Exposure Timebase ]"), parent) {
    QWidget* body = Body();
    SetBodySize(250, 200);
    using namespace bar;
    Label(body, 0, "Trigger Mode", 8, 6, 90, 18);
    m_triggerCombo = Combo(body, IDC_EXP_TRIGGER, 100, 4, 144, 22);
    // These entries last until LoadTriggerList replaces them with those of m_triggers.
    for (const char* name :
         {"Int. (Shutter)", "Ext. (Sync. Start)", "Ext. (Async. Start)", "Ext. (Sync. Level)"})
        m_triggerCombo->addItem(name);
    m_radio[0] = Radio(body, IDC_EXP_POLARITY_0, "Pos.", 100, 30, 70, 18);
    m_radio[1] = Radio(body, IDC_EXP_POLARITY_1, "Neg.", 172, 30, 70, 18);
    auto* radios = new QButtonGroup(this);
    radios->addButton(m_radio[0], 0);
    radios->addButton(m_radio[1], 1);

    Label(body, 0, "Exposure Time", 8, 54, 90, 18);
    m_exposure = Spin(body, this, IDC_EXP_EXPOSURE, SE_TYPE_UINT, 0, 16777215, 100, 52, 90, 20);
    m_exposureUnitLabel = Label(body, IDC_EXP_EXPOSURE_UNIT, "????", 194, 54, 50, 18);
    m_exposureUs = new QLineEdit(body);
    m_exposureUs->setObjectName(QString::number(IDC_EXP_EXPOSURE_US));
    m_exposureUs->setReadOnly(true);
    m_exposureUs->setGeometry(TemplateX(100), TemplateY(76), TemplateX(90), TemplateY(20));
    Label(body, 0, "usec", 194, 78, 50, 18);

    m_lineLabelText = Label(body, IDC_EXP_LINE_LABEL, "??????", 8, 104, 90, 18);
    m_line = Spin(body, this, IDC_EXP_LINE, SE_TYPE_UINT, 0, 16777215, 100, 102, 90, 20);
    m_lineUnitLabel = Label(body, IDC_EXP_LINE_UNIT, "????", 194, 104, 50, 18);
    m_lineUs = new QLineEdit(body);
    m_lineUs->setObjectName(QString::number(IDC_EXP_LINE_US));
    m_lineUs->setReadOnly(true);
    m_lineUs->setGeometry(TemplateX(100), TemplateY(126), TemplateX(90), TemplateY(20));
    Label(body, 0, "usec", 194, 128, 50, 18);

    m_waitLabelText = Label(body, IDC_EXP_WAIT_LABEL, "Wait Time", 8, 154, 90, 18);
    m_wait = Spin(body, this, IDC_EXP_WAIT, SE_TYPE_UINT, 0, 65535, 100, 152, 90, 20);
    m_waitUnitLabel = Label(body, IDC_EXP_WAIT_UNIT, "????", 194, 154, 50, 18);

    // The activated signal comes from the user's choice alone. With currentIndexChanged, the
    // setCurrentIndex in ShowValues would start a write to the camera. The radios use clicked for
    // the same reason, as setChecked does not emit it.
    QObject::connect(m_triggerCombo, &QComboBox::activated, this, [this] { OnTriggerChange(); });
    for (QRadioButton* r : m_radio)
        QObject::connect(r, &QRadioButton::clicked, this, [this] { OnPolarityChange(); });
    ShowValues();
}

// ---------------------------------------------------------------------------------------------
// Values

void CExposurOptDocWin::TakeValues() {
    // Only the mode and the polarity are taken here; the counts are read from their spin edits
    // when needed. With neither radio checked, m_polarity keeps its value.
    m_triggerIndex = m_triggerCombo->currentIndex();
    if (m_radio[0]->isChecked()) m_polarity = 0;
    else if (m_radio[1]->isChecked()) m_polarity = 1;
}

void CExposurOptDocWin::ShowValues() {
    // An index past the end, say 5 with four entries in the combo box, shows an empty selection
    // instead.
    m_triggerCombo->setCurrentIndex(m_triggerIndex < m_triggerCombo->count() ? m_triggerIndex : -1);
    m_exposureUnitLabel->setText(Q(m_exposureUnit));
    m_waitUnitLabel->setText(Q(m_waitUnit));
    m_lineUnitLabel->setText(Q(m_lineUnit));
    m_lineLabelText->setText(Q(m_lineLabel));
    m_waitLabelText->setText(Q(m_waitLabel));
    m_exposureUs->setText(Q(m_exposureReadout));
    m_lineUs->setText(Q(m_lineReadout));
    // A polarity of neither radio leaves both unchecked.
    auto* group = m_radio[0]->group();
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while both are set.
    group->setExclusive(false);
    m_radio[0]->setChecked(m_polarity == 0);
    m_radio[1]->setChecked(m_polarity == 1);
    group->setExclusive(true);
}

int CExposurOptDocWin::GetExposureCount() const {
    return static_cast<int>(bar::Bits32(*m_exposure));
}

int CExposurOptDocWin::GetLineCount() const { return static_cast<int>(bar::Bits32(*m_line)); }

int CExposurOptDocWin::IsFrameTimeoutTrigger() const {
    return UsesFrameTimeout(bar::CameraType(), m_triggerIndex) ? 1 : 0;
}

int CExposurOptDocWin::IsMultiLineTrigger() const {
    // The leading :: selects the free function; the plain name would find this member, which takes
    // no arguments.
    return ::IsMultiLineTrigger(bar::CameraType(), m_triggerIndex) ? 1 : 0;
}

// Gives null when nothing is selected or the index does not fit the list, as after a read with an
// unknown mode (-1). The pointer leads into m_triggers and ends with the next reload of the list.
const tagTRIGGER_TYPE_INFO* CExposurOptDocWin::Selected() const {
    if (m_triggerIndex < 0 || m_triggerIndex >= static_cast<int>(m_triggers.size())) return nullptr;
    return &m_triggers[static_cast<std::size_t>(m_triggerIndex)];
}

// Finds the kind by the display name, not by token or position. With the part-number flag set,
// "Int. (Shutter)" gives 10 instead of 0, which WriteToCamera sends as drive mode 2 with a time.
// No selection or an unlisted name gives -1.
int CExposurOptDocWin::GetTriggerKind() const {
    const tagTRIGGER_TYPE_INFO* entry = Selected();
    if (entry == nullptr) return -1;
    for (int kind = 0; kind < 10; ++kind) {
        if (entry->displayName == kKindNames[kind])
            return kind == 0 && bar::PartNumberFlag() != 0 ? 10 : kind;
    }
    return -1;
}

// Any value but 1 goes out as "p". The trigger command at the end of WriteToCamera does not use
// this and sends an empty text for a polarity that is neither 0 nor 1.
std::string CExposurOptDocWin::PolarityToken() const { return m_polarity == 1 ? "n" : "p"; }

// The clock rate depends on the camera's horizontal frequency. Without a device or an answer the
// result is "0.00", the same text a count of 0 gives.
std::string CExposurOptDocWin::Microseconds(std::uint32_t count) {
    CVornDevice* dev = bar::Device();
    int fph = 0;
    if (dev == nullptr || !dev->GetHorizontalFrequency(&fph, 0)) return "0.00";
    return bar::Format("%.2lf",
                       ClockCountMicroseconds(count, ClockMegahertz(bar::CameraType(), fph)));
}

std::uint32_t CExposurOptDocWin::LinePeriodClocks() {
    CMainFrame* frame = bar::Frame();
    return frame != nullptr ? static_cast<std::uint32_t>(frame->LinePeriodClocks()) : 0;
}

// Changes the selection on screen only: nothing is sent, and m_lastTrigger keeps the mode that
// OnTriggerChange compares with.
void CExposurOptDocWin::SetTriggerIndex(int index) {
    m_triggerIndex = index;
    ShowValues();
}

void CExposurOptDocWin::SetExposureCount(int count) {
    m_exposure->SetValue(static_cast<std::uint32_t>(count));
}

bool CExposurOptDocWin::IsSensor34or35(CVornDevice& dev) {
    const int type = bar::CameraType();
    int sensor = 0;
    // The sensor is queried only for types that depend on it, and a failed query counts as a no.
    return DependsOnSensor(type) && dev.GetSensorType(&sensor, 1) && ::IsSensor34or35(type, sensor);
}

void CExposurOptDocWin::ClearRatePane() {
    if (CMainFrame* frame = bar::Frame()) frame->ClearRatePane();
}

std::string CExposurOptDocWin::GetUnitText() {
    CVornDevice* dev = bar::Device();
    if (dev == nullptr) return "????";
    int unit = 0;
    if (dev->IsStdTimeUnitCmd() && dev->GetStandardTimeUnit(&unit, 0)) {
        switch (unit) {
            case 1:
                return "usec";
            case 3:
                return "clock";
            case 0:
            case 2:
                return "msec";
            default:
                return "????";
        }
    }
    if (VornGetDeviceTypeID() == CONNECT_USB) return "msec";
    std::string t[6];
    if (!dev->GetComposition(t[0], t[1], t[2], t[3], t[4], t[5], 0)) return "????";
    return t[2] == "HS" ? "usec" : "msec";
}

// ---------------------------------------------------------------------------------------------
// Trigger list

void CExposurOptDocWin::LoadDefaultTriggerList() {
    // UpdateControlStates uses the first flag for the exposure field, the second for the polarity
    // radios and the third for the wait field. "EALV" with {0, 1, 1, 1} therefore locks the
    // exposure but offers polarity and wait, before the rules per camera type apply.
    m_triggers = {{"Int. (Shutter)", "INSH", {1, 0, 0, 0}},
                  {"Ext. (Sync. Start)", "ESST", {1, 1, 1, 1}},
                  {"Ext. (Async. Start)", "EAST", {1, 1, 1, 1}},
                  {"Ext. (Sync. Level)", "EALV", {0, 1, 1, 1}},
                  {"Ext. (Async. Liner Array)", "EALA", {0, 1, 0, 1}},
                  {"Data Collection Mode 0", "0", {0, 0, 0, 0}},
                  {"Data Collection Mode 1", "1", {0, 0, 0, 0}}};
}

int CExposurOptDocWin::LoadTriggerList() {
    CVornDevice* dev = bar::Device();
    const int n = dev != nullptr ? dev->GetTriggerCount() : 0;
    if (n <= 0) {
        LoadDefaultTriggerList();
    } else {
        m_triggers.clear();
        for (int i = 0; i < n; ++i) {
            tagTRIGGER_TYPE_INFO info;
            if (!dev->GetTriggerInfo(i, info.displayName, info.commandToken, &info.use[0],
                                     &info.use[1], &info.use[2], &info.use[3])) {
                // One entry that cannot be read discards those already collected, so the list is
                // entirely the camera's or entirely the default and never a mixture.
                LoadDefaultTriggerList();
                break;
            }
            m_triggers.push_back(info);
        }
    }
    // Refilling makes Qt select an entry of its own; the ShowValues below restores m_triggerIndex.
    m_triggerCombo->clear();
    for (const auto& t : m_triggers) m_triggerCombo->addItem(Q(t.displayName));
    if (dev != nullptr) {
        int lo = 0, hi = 0;
        // When a query fails, the field keeps the range it had.
        if (dev->GetExposureTimeRange(&lo, &hi)) m_exposure->SetRange(lo, hi);
        if (dev->GetWaitTimeRange(&lo, &hi)) m_wait->SetRange(lo, hi);
    }
    ShowValues();
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Camera

void CExposurOptDocWin::Refresh() {
    // The result of the read is not checked here: after a failure the bar still updates its
    // controls and shows what the members hold.
    CountRefresh();
    ReadFromCamera();
    UpdateControlStates();
    ShowValues();
}

int CExposurOptDocWin::ReadFromCamera() {
    CVornDevice* dev = bar::Device();
    if (dev == nullptr) return 0;
    const int type = bar::CameraType();
    const bool factory = bar::FactoryMode();
    // Turns a mode token into its list position, taking the first match. An unknown token gives
    // -1, which shows no selection and makes WriteToCamera return 0 until a mode is chosen.
    auto indexOf = [this](const std::string& token) {
        for (std::size_t i = 0; i < m_triggers.size(); ++i)
            if (m_triggers[i].commandToken == token) return static_cast<int>(i);
        return -1;
    };

    m_exposureUnit = m_waitUnit = GetUnitText();
    if (bar::PartNumberFlag() != 0) {
        int mode = 0, time = 0;
        if (!dev->GetDriveMode(&mode, &time, 0)) return 0;
        // The time belongs to drive mode 2; in other drive modes the field shows 1000 instead.
        if (mode == 2) m_exposure->SetHeldValue(time);
        else m_exposure->SetValue(1000);
        // Drive mode 2 is the shutter mode: its entry carries "INSH" or, in the lists of the
        // part-number cameras, the mode number itself.
        m_triggerIndex = indexOf(mode == 2 ? std::string("INSH") : std::to_string(mode));
        if (m_triggerIndex < 0 && mode == 2) m_triggerIndex = indexOf("2");
        m_lastTrigger = m_triggerIndex;
        // This read also writes: in drive mode 2 the time just received is sent back to the
        // camera.
        if (mode == 2) dev->SetDriveModeWithTime(2, static_cast<std::uint32_t>(time), 0);
    } else {
        std::string mode, polarity, terminal;
        int exposure = 0, lineTime = 0;
        if (!dev->GetTriggerMode(mode, &exposure, polarity, &lineTime, terminal, 0)) return 0;
        // Shown as held, also outside the fields' ranges: a write of another value sends them
        // back as they are.
        m_exposure->SetHeldValue(exposure);
        m_wait->SetHeldValue(lineTime);
        m_triggerIndex = indexOf(mode);
        // The camera's codes are compared in upper case, while WriteToCamera sends them in lower
        // case. An unknown code leaves the previous polarity or terminal in place.
        if (polarity == "P") m_polarity = 0;
        else if (polarity == "N") m_polarity = 1;
        const char* terminals[] = {"S", "D", "B0", "B1"};
        for (int i = 0; i < 4; ++i)
            if (terminal == terminals[i]) m_terminal = i;
        // The camera's state becomes the reference: the handlers compare a user's choice with it,
        // and a refused mode returns to it.
        m_lastTrigger = m_triggerIndex;
        m_lastPolarity = m_polarity;
    }

    const ExposureTiming timing = ExposureTimingOf(type);
    if (IsScanningFamily2002Type(type)) m_lineUnit.clear();
    m_lineLabel = factory ? "Reset Time" : "Line Time";
    if (timing == ExposureTiming::ExposureCommand) m_lineLabel = "Reset Time";
    // For TriggerModeOnly types the line unit is not set here, so it keeps its earlier text or the
    // blank given above.
    if (timing != ExposureTiming::TriggerModeOnly) m_lineUnit = m_exposureUnit;

    const std::uint32_t exposureCount = bar::Bits32(*m_exposure);
    switch (timing) {
        case ExposureTiming::WaitCommand: {
            m_line->SetRange(0, kClockCountMax);
            int wait = 0;
            if (dev->GetWaitTime(&wait, 1)) {
                m_line->SetHeldValue(wait);
                m_lineReadout = Microseconds(static_cast<std::uint32_t>(wait));
            }
            // In these modes the exposure is not a free value: the field shows the frame's line
            // period in place of the count the camera reported.
            if (ExposureFollowsLinePeriod(type, m_triggerIndex)) {
                const std::uint32_t period = LinePeriodClocks();
                m_exposure->SetValue(period);
                m_exposureReadout = Microseconds(period);
            } else {
                m_exposureReadout = Microseconds(exposureCount);
                m_exposure->SetRangeHolding(6, kClockCountMax);
            }
            if (SharesExposureCounter(type)) {
                m_waitLabel = factory ? "ReadoutTime" : "Wait Time";
                m_wait->SetValue(factory ? kReadoutClocks : 0);
            }
            if (factory) {
                if (SharesExposureCounter(type)) {
                    m_line->SetValue(200);
                    m_lineReadout = Microseconds(200);
                } else {
                    m_line->SetRange(0, kClockCountMax);
                    m_line->SetValue(0);
                    m_lineReadout.clear();
                }
            } else {
                m_line->SetRange(0, kClockCountMax);
                m_line->SetValue(0);
                m_line->Enable(0);
                m_lineReadout.clear();
            }
            break;
        }
        case ExposureTiming::ExposureCommand: {
            m_exposureReadout = Microseconds(exposureCount);
            int wait = 0;
            if (dev->GetWaitTime(&wait, 1)) {
                m_line->SetHeldValue(wait);
                m_lineReadout = Microseconds(static_cast<std::uint32_t>(wait));
            }
            break;
        }
        case ExposureTiming::LineTimeCommand: {
            int fph = 0;
            // Returns before the ShowValues at the end, although the mode and counts have already
            // been taken over. The handlers therefore call ShowValues themselves after a read.
            if (!dev->GetHorizontalFrequency(&fph, 0)) return 0;
            m_exposureReadout = bar::Format("%.2lf", ClockCountToTime(*dev, exposureCount));
            // With these sensors the line field is locked, set to 0 and its readout emptied;
            // WriteToCamera sends no line time for them either.
            if (IsSensor34or35(*dev)) {
                m_line->Enable(0);
                m_line->SetRange(0, kClockCountMax);
                m_line->SetValue(0);
                m_lineReadout.clear();
            } else {
                int line = 0;
                if (dev->GetLineTime(&line, 0)) {
                    m_line->SetHeldValue(line);
                    m_lineReadout = bar::Format(
                        "%.2lf", ClockCountToTime(*dev, static_cast<std::uint32_t>(line)));
                }
            }
            break;
        }
        case ExposureTiming::TriggerModeOnly:
            break;
    }
    ShowValues();
    return 1;
}

// Sends the settings in the order of the type's group and stops with 0 at the first one refused.
// Those sent before it stay in force, which is why the handlers follow a 0 with ReadFromCamera.
int CExposurOptDocWin::WriteToCamera() {
    TakeValues();
    CVornDevice* dev = bar::Device();
    const tagTRIGGER_TYPE_INFO* entry = Selected();
    // Without a selected mode there is nothing the camera could be told.
    if (dev == nullptr || entry == nullptr) return 0;
    const int type = bar::CameraType();
    // The 32 bits of each value, a held one as the camera holds it.
    const std::uint32_t exposure = bar::Bits32(*m_exposure);
    const std::uint32_t line = bar::Bits32(*m_line);
    const std::uint32_t wait = bar::Bits32(*m_wait);
    // A reference into m_triggers, so the list must not be reloaded while this method runs.
    const std::string& token = entry->commandToken;

    switch (ExposureTimingOf(type)) {
        case ExposureTiming::WaitCommand: {
            // In this group the line field travels as the camera's wait time, while the wait field
            // goes out as the last number of the trigger command.
            if (!dev->SetWaitTime(static_cast<int>(line), 1)) return 0;
            if (!dev->SetTriggerMode(token, exposure, PolarityToken(), wait, "", 1)) return 0;
            int fph = 0;
            double us = 0.0;
            // A missing frequency does not fail the write; the readout then shows 0. The value is
            // cut to whole microseconds, so 12.9 appears as "12", whereas ReadFromCamera shows two
            // decimals.
            if (dev->GetHorizontalFrequency(&fph, 0))
                us = ClockCountMicroseconds(line, ClockMegahertz(type, fph));
            m_lineReadout = bar::Format("%d", static_cast<int>(us));
            // The exposure field shows the line period where it follows it. In the other modes the
            // line count is read back, so the field shows what the camera holds and not what was
            // typed.
            if (ExposureFollowsLinePeriod(type, m_triggerIndex)) {
                m_exposure->SetValue(LinePeriodClocks());
            } else {
                int value = 0;
                if (!dev->GetWaitTime(&value, 0)) return 0;
                m_line->SetHeldValue(value);
            }
            m_exposureReadout = Microseconds(exposure);
            ShowValues();
            ClearRatePane();
            return 1;
        }
        case ExposureTiming::ExposureCommand: {
            if (!dev->SetTriggerMode(token, exposure, PolarityToken(), wait, "", 1)) return 0;
            if (!dev->SetExposureTime(exposure, 1)) return 0;
            if (!dev->SetWaitTime(static_cast<int>(line), 1)) return 0;
            CMainFrame* frame = bar::Frame();
            CMeasureCtlDocWin* measure = frame != nullptr ? frame->MeasureBar() : nullptr;
            // "EAEG3" depends on multi-line measurement: if the measure bar cannot force it, the
            // write fails, though the timing has already been sent. Other modes merely enable the
            // choice. Without a main frame the step is skipped.
            if (token == "EAEG3") {
                if (measure != nullptr && !measure->ForceMultiLine(1)) return 0;
            } else if (measure != nullptr) {
                measure->EnableMultiLine(1);
            }
            m_exposureReadout = Microseconds(exposure);
            int value = 0;
            if (!dev->GetWaitTime(&value, 0)) return 0;
            m_line->SetHeldValue(value);
            ShowValues();
            ClearRatePane();
            return 1;
        }
        case ExposureTiming::LineTimeCommand: {
            const bool noLine = IsSensor34or35(*dev);
            if (!noLine && !dev->SetLineTime(static_cast<int>(line), 1)) return 0;
            if (!dev->SetTriggerMode(token, exposure, PolarityToken(), wait, "", 1)) return 0;
            m_exposureReadout = bar::Format("%.2lf", ClockCountToTime(*dev, exposure));
            m_lineReadout = bar::Format("%.2lf", ClockCountToTime(*dev, line));
            ShowValues();
            return 1;
        }
        case ExposureTiming::TriggerModeOnly:
            break;
    }
    // Reached only by TriggerModeOnly types, since the other groups return above. With the
    // part-number flag, drive modes replace trigger modes: "Data Collection Mode 1" is kind 9 and
    // becomes drive mode 1. Kinds other than 8, 9 and 10 are refused without sending anything.
    if (bar::PartNumberFlag() != 0) {
        switch (GetTriggerKind()) {
            case 8:
                return dev->SetDriveMode(0, 1);
            case 9:
                return dev->SetDriveMode(1, 1);
            case 10:
                return dev->SetDriveModeWithTime(2, exposure, 1);
            default:
                return 0;
        }
    }
    const std::string polarity = m_polarity == 0 ? "p" : m_polarity == 1 ? "n" : "";
    const char* terminals[] = {"s", "d", "b0", "b1"};
    // The terminal last read goes back with each write, index 2 as "b0" for example; an index
    // outside the table is sent as an empty text.
    const std::string terminal = m_terminal >= 0 && m_terminal < 4 ? terminals[m_terminal] : "";
    return dev->SetTriggerMode(token, exposure, polarity, wait, terminal, 1);
}

// Works from the general to the particular: permission and the mode's use flags set the controls
// first, then the rules per camera type override them. The later blocks must therefore stay later.
void CExposurOptDocWin::UpdateControlStates() {
    const bool allowed = bar::Usable(PERM_EXPOSURE_BAR);
    const int type = bar::CameraType();
    const int state = bar::MeasureState();
    int flags[4] = {0, 0, 0, 0};
    // The entry is looked up by the text on screen, so ShowValues has to run before this method
    // for the flags to match m_triggerIndex. Without any entry the flags stay 0.
    const std::string text = m_triggerCombo->currentText().toStdString();
    const tagTRIGGER_TYPE_INFO* entry = nullptr;
    if (text.empty()) {
        entry = Selected();
    } else {
        for (const auto& t : m_triggers)
            if (t.displayName == text) {
                entry = &t;
                break;
            }
    }
    if (entry != nullptr) std::copy(entry->use, entry->use + 4, flags);
    if (bar::PartNumberFlag() != 0) flags[1] = flags[2] = 0;

    m_triggerCombo->setEnabled(allowed);
    const bool radios = allowed && flags[1] != 0;
    m_radio[0]->setEnabled(radios);
    m_radio[1]->setEnabled(radios);

    if (!allowed || flags[0] == 0) m_exposure->CommitEdit();
    // For these types the measure state decides about exposure and polarity in place of the use
    // flags: state 1 locks them.
    if (IsInGaAsLineType(type)) {
        const bool idle = state != 1;
        m_exposure->Enable(idle ? 1 : 0);
        m_radio[0]->setEnabled(idle);
        m_radio[1]->setEnabled(idle);
    } else {
        m_exposure->Enable(allowed && flags[0] != 0 ? 1 : 0);
    }
    if (!allowed || flags[2] == 0) m_wait->CommitEdit();
    m_wait->Enable(allowed && flags[2] != 0 ? 1 : 0);
    // The line field starts locked for each type; only the LineTimeCommand branch below unlocks
    // it.
    m_line->Enable(0);

    switch (ExposureTimingOf(type)) {
        case ExposureTiming::WaitCommand: {
            if (SharesExposureCounter(type)) {
                // Exposure plus line time stays within the counter less the line overhead; the
                // bounds never fall below the lower ones.
                const auto exposure = static_cast<std::int64_t>(m_exposure->GetValue());
                const auto line = static_cast<std::int64_t>(m_line->GetValue());
                m_exposure->Enable(1);
                // If the room beside the line count were only 4, the upper bound would be 10 and
                // the range 10 to 10, not an inverted one. The signed 64-bit values let the room
                // go below zero without wrapping.
                m_exposure->SetRangeHolding(
                    10, static_cast<double>(std::max<std::int64_t>(10, CountRoomBeside(line))));
                m_line->Enable(0);
                m_line->SetRangeHolding(
                    0, static_cast<double>(std::max<std::int64_t>(0, CountRoomBeside(exposure))));
            } else {
                m_exposure->SetRangeHolding(6, kClockCountMax);
            }
            // The position in the list decides here, not the use flag: the first entry, "Int.
            // (Shutter)" in the default list, takes no polarity.
            m_radio[0]->setEnabled(m_triggerIndex != 0);
            m_radio[1]->setEnabled(m_triggerIndex != 0);
            m_wait->SetRangeHolding(0, kClockCountMax);
            break;
        }
        case ExposureTiming::ExposureCommand:
            m_radio[0]->setEnabled(m_triggerIndex != 0);
            m_radio[1]->setEnabled(m_triggerIndex != 0);
            break;
        case ExposureTiming::LineTimeCommand: {
            // In the default list, positions 0 and 4 are "Int. (Shutter)" and "Ext. (Async. Liner
            // Array)".
            const bool radio = m_triggerIndex != 0 && m_triggerIndex != 4;
            m_radio[0]->setEnabled(radio);
            m_radio[1]->setEnabled(radio);
            CVornDevice* dev = bar::Device();
            if (dev != nullptr && IsSensor34or35(*dev)) {
                m_line->Enable(0);
                m_line->SetRange(0, kClockCountMax);
                m_line->SetValue(0);
                m_lineReadout.clear();
                // Cleared directly because this method does not call ShowValues, which would
                // otherwise copy the readout.
                m_lineUs->clear();
            } else {
                m_line->Enable(1);
            }
            break;
        }
        case ExposureTiming::TriggerModeOnly:
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Handlers

void CExposurOptDocWin::showEvent(QShowEvent* event) {
    CDialogBar::showEvent(event);
    OnShow();
}

void CExposurOptDocWin::OnShow() {
    // Shows the members as they stand, without a ReadFromCamera. The order matters, since the next
    // call reads the text shown in the combo box.
    ShowValues();
    UpdateControlStates();
}

void CExposurOptDocWin::OnTriggerChange() {
    TakeValues();
    if (m_triggerIndex == m_lastTrigger) return;
    const int kind = GetTriggerKind();
    const bool partNumber = bar::PartNumberFlag() != 0;
    // With the part-number flag, kinds 1 to 7 are refused; without it, kinds 8 and 9. Choosing
    // "Ext. (TDI)", kind 7, on a part-number camera brings the message and the previous mode back,
    // and nothing is sent.
    if ((partNumber && kind >= 1 && kind <= 7) || (!partNumber && (kind == 8 || kind == 9))) {
        AppMessageBox(vornres::LoadString(IDS_MODE_NOT_SUPPORTED), MB_OK | MB_ICONWARNING);
        m_triggerIndex = m_lastTrigger;
        ShowValues();
        return;
    }
    bool textsSet = false;
    // A level trigger names its polarity "Pos." and "Neg.", the external start, liner array and
    // TDI kinds by the edge. Other kinds leave the captions as they were.
    if (kind == 3) {
        m_radio[0]->setText("Pos.");
        m_radio[1]->setText("Neg.");
        textsSet = true;
    } else if (kind == 1 || kind == 2 || kind == 5 || kind == 7) {
        m_radio[0]->setText("Leading");
        m_radio[1]->setText("Trailing");
        textsSet = true;
    }
    // These kinds need one of the two polarities, so an unset one becomes 0 before the write.
    if (textsSet && m_polarity != 0 && m_polarity != 1) m_polarity = 0;
    if (!WriteToCamera()) {
        ReadFromCamera();
        ShowValues();
    }
    UpdateControlStates();
    // After a failed write this holds the mode that ReadFromCamera found, so the next comparison
    // starts from the camera's state.
    m_lastTrigger = m_triggerIndex;
}

void CExposurOptDocWin::OnPolarityChange() {
    TakeValues();
    // A click on the radio already in force sends nothing.
    if (m_polarity == m_lastPolarity) return;
    if (!WriteToCamera()) {
        ReadFromCamera();
        ShowValues();
    }
    UpdateControlStates();
    m_lastPolarity = m_polarity;
}

void CExposurOptDocWin::OnValueChange(int id) {
    TakeValues();
    const int type = bar::CameraType();
    // For these types an exposure of 500 with a line time of 400 is refused and the camera's
    // values return; equal values pass. A change of the wait field skips the check.
    if (LimitsExposureToLineTime(type) && (id == IDC_EXP_EXPOSURE || id == IDC_EXP_LINE) &&
        m_line->GetValue() < m_exposure->GetValue()) {
        AppMessageBox(vornres::LoadString(IDS_EXPOSURE_OVER_LINE), MB_OK);
        ReadFromCamera();
        ShowValues();
        return;
    }
    if (!WriteToCamera()) {
        ReadFromCamera();
        ShowValues();
    }
    UpdateControlStates();
}

long CExposurOptDocWin::OnNotify(std::uintptr_t /*wParam*/, const NMHDR& header) {
    // The sender's control id tells OnValueChange which field changed; other notifications are
    // ignored.
    if (header.code == SEN_VALUECHANGE) OnValueChange(static_cast<int>(header.idFrom));
    return 0;
}
