/*
 * Builds a dockable panel of spin edits, check boxes, buttons and a scroll bar, and keeps it in
 * step with the current document and the camera. Edits arrive as control signals or through
 * OnNotify and go to the document's setters or the camera's acquisition mode; document changes
 * come back through UpdateFromDocument, which refills the controls. Three check flags and the
 * scroll position are mirrored in members: TakeValues copies the checks into them, ShowValues
 * writes all four back, so a handler takes before it changes a flag and shows after. Playback is a
 * single-shot timer that OnTimer restarts after each frame. Frames count from 0 in the document
 * and from 1 on the panel.
 */
#include "MeasureCtlDocWin.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>

#include "BarSupport.h"
#include "DialogSupport.h"
#include "ExposurOptDocWin.h"
#include "MainFrame.h"
#include "MessageService.h"
#include "PermissionItem.h"
#include "Resource.h"
#include "SpinEdit.h"
#include "VornAPLApp.h"
#include "VornAPLDoc.h"

namespace {

// Guards both pointers, so a caller may pass a null document and gets false.
bool HasDark(CVornAPLDoc* doc) { return doc != nullptr && doc->GetDarkFrame() != nullptr; }

// The exposure bar's trigger selection couples the multi-line switch of type 0x20009.
bool IsMultiLineTrigger() {
    CMainFrame* frame = bar::Frame();
    // Without a main frame or an exposure bar the answer is false, so the trigger then neither
    // forces multi-line nor locks its check box.
    return frame != nullptr && frame->ExposureBar() != nullptr &&
           frame->ExposureBar()->IsMultiLineTrigger() != 0;
}

// The range goes first, so that the value is set against the new limits and not the old ones.
void SetRangeAndValue(CSpinEdit* spin, int minimum, int maximum, int value) {
    spin->SetRange(minimum, maximum);
    spin->SetValue(value);
}

}  // namespace

CMeasureCtlDocWin::CMeasureCtlDocWin(QWidget* parent)
    : CDialogBar(IDD_MEASURE_BAR, QStringLiteral("[ Measurement Control  ]"), parent) {
    // The averaging flag starts from the saved application setting, reduced to 0 or 1; dark and
    // multi-line start at 0 from their member initialisers.
    m_averaging = AppSettings().GetAveragingFlag() != 0 ? 1 : 0;
    QWidget* body = Body();
    SetBodySize(250, 300);
    using namespace bar;

    Group(body, 1353, QString(), 4, 2, 242, 96);
    m_frameNumberLabel = Label(body, IDC_MEAS_FRAME_NUMBER_LABEL, "Frame Number", 10, 14, 90, 20);
    m_count = Spin(body, this, IDC_MEAS_COUNT, SE_TYPE_INT, 1, 10000, 104, 14, 70, 20);
    m_count->SetValue(1);
    m_averagingCheck = Check(body, IDC_MEAS_AVERAGING, "Averaging", 10, 36, 90, 20);
    m_multiLineCheck = Check(body, IDC_MEAS_MULTILINE, "Multiline", 104, 36, 90, 20);
    m_framePosLabel = Label(body, IDC_MEAS_FRAME_POS_LABEL, "Frame Position", 10, 58, 90, 16);
    // The 0 to 0 ranges here and on the cursor and ROI edits are placeholders; UpdateFromDocument
    // sets the real limits once a document has frames and an image size.
    m_framePos = Spin(body, this, IDC_MEAS_FRAME_POS, SE_TYPE_INT, 0, 0, 104, 56, 70, 20);
    m_framePos->SetSpinButtons(0, 0);
    m_frameScroll = new QScrollBar(Qt::Horizontal, body);
    m_frameScroll->setObjectName(QString::number(IDC_MEAS_SCROLL));
    m_frameScroll->setGeometry(TemplateX(10), TemplateY(78), TemplateX(230), TemplateY(16));
    m_frameScroll->setRange(0, 0);

    // Each row ties the address of a button member to its id and icons, so the loop below can
    // create the button and store it in the right member.
    struct Nav {
        QPushButton** button;
        int id;
        int icon;
        QStyle::StandardPixmap pixmap;
    };
    const Nav nav[] = {{&m_first, IDC_MEAS_FIRST, 203, QStyle::SP_MediaSkipBackward},
                       {&m_previous, IDC_MEAS_PREVIOUS, 202, QStyle::SP_MediaSeekBackward},
                       {&m_play, IDC_MEAS_PLAY, 173, QStyle::SP_MediaPlay},
                       {&m_stop, IDC_MEAS_STOP, 172, QStyle::SP_MediaStop},
                       {&m_next, IDC_MEAS_NEXT, 204, QStyle::SP_MediaSeekForward},
                       {&m_last, IDC_MEAS_LAST, 205, QStyle::SP_MediaSkipForward}};
    // Buttons are 36 wide on a pitch of 38: they start at 10, 48, 86, 124, 162 and 200, and the
    // last one ends at 236, inside the 250 wide body. The pixmap number is kept as a property,
    // which OnShow reads back to set the icon.
    int x = 10;
    for (const Nav& n : nav) {
        *n.button = Button(body, n.id, QString(), x, 100, 36, 22);
        (*n.button)->setProperty("iconId", n.icon);
        (*n.button)->setProperty("standardPixmap", static_cast<int>(n.pixmap));
        x += 38;
    }
    QObject::connect(m_first, &QPushButton::clicked, this, [this] { OnFirst(); });
    QObject::connect(m_previous, &QPushButton::clicked, this, [this] { OnPrevious(); });
    QObject::connect(m_play, &QPushButton::clicked, this, [this] { OnPlay(); });
    QObject::connect(m_stop, &QPushButton::clicked, this, [this] { OnStop(); });
    QObject::connect(m_next, &QPushButton::clicked, this, [this] { OnNext(); });
    QObject::connect(m_last, &QPushButton::clicked, this, [this] { OnLast(); });

    Group(body, 1316, "Cursor Position", 4, 126, 242, 44);
    Label(body, 1310, "X", 10, 144, 14, 18);
    m_cursorX = Spin(body, this, IDC_MEAS_CURSOR_X, SE_TYPE_INT, 0, 0, 26, 144, 80, 20);
    QLabel* cursorYLabel = Label(body, 1311, "Y", 124, 144, 14, 18);
    m_cursorY = Spin(body, this, IDC_MEAS_CURSOR_Y, SE_TYPE_INT, 0, 0, 140, 144, 80, 20);

    Group(body, 1355, "ROI", 4, 172, 242, 70);
    Label(body, 1312, "X1", 10, 190, 16, 18);
    m_roiX1 = Spin(body, this, IDC_MEAS_ROI_X1, SE_TYPE_INT, 0, 0, 28, 190, 78, 20);
    QLabel* y1Label = Label(body, 1314, "Y1", 124, 190, 16, 18);
    m_roiY1 = Spin(body, this, IDC_MEAS_ROI_Y1, SE_TYPE_INT, 0, 0, 142, 190, 78, 20);
    Label(body, 1313, "X2", 10, 214, 16, 18);
    m_roiX2 = Spin(body, this, IDC_MEAS_ROI_X2, SE_TYPE_INT, 0, 0, 28, 214, 78, 20);
    QLabel* y2Label = Label(body, 1315, "Y2", 124, 214, 16, 18);
    m_roiY2 = Spin(body, this, IDC_MEAS_ROI_Y2, SE_TYPE_INT, 0, 0, 142, 214, 78, 20);
    m_reset = Button(body, IDC_MEAS_RESET, "Reset", 180, 174, 60, 16);
    QObject::connect(m_reset, &QPushButton::clicked, this, [this] { OnReset(); });
    // The controls that only make sense with a second dimension; ShowMeasureModeLabels hides them
    // in line mode. The array has six places in the header, so another Y control needs a larger
    // array as well.
    m_yControls[0] = cursorYLabel;
    m_yControls[1] = m_cursorY;
    m_yControls[2] = y1Label;
    m_yControls[3] = y2Label;
    m_yControls[4] = m_roiY1;
    m_yControls[5] = m_roiY2;

    Group(body, 0, "Dark Calibration", 4, 246, 242, 48);
    m_calibrationCheck = Check(body, IDC_MEAS_CALIBRATION, "Calibration", 10, 264, 110, 20);
    m_set = Button(body, IDC_MEAS_SET, "Set", 150, 264, 70, 22);
    // A click leaves an open edit to the handler, which takes it and ends on a refusal.
    m_set->setFocusPolicy(Qt::TabFocus);
    // The check boxes are connected to clicked, which a program's setChecked does not emit.
    // ShowValues can therefore write them without calling these handlers again.
    QObject::connect(m_calibrationCheck, &QCheckBox::clicked, this, [this] { OnCalibration(); });
    QObject::connect(m_set, &QPushButton::clicked, this, [this] { OnSet(); });
    QObject::connect(m_averagingCheck, &QCheckBox::clicked, this, [this] { OnAveraging(); });
    QObject::connect(m_multiLineCheck, &QCheckBox::clicked, this, [this] { OnMultiLine(); });

    // Translates Qt's slider actions into the scroll codes that OnHScroll works with. An action
    // without a case keeps SB_ENDSCROLL, which leaves the position as it is.
    QObject::connect(m_frameScroll, &QScrollBar::actionTriggered, this, [this](int action) {
        int code = SB_ENDSCROLL;
        switch (action) {
            case QAbstractSlider::SliderSingleStepSub:
                code = SB_LINELEFT;
                break;
            case QAbstractSlider::SliderSingleStepAdd:
                code = SB_LINERIGHT;
                break;
            case QAbstractSlider::SliderPageStepSub:
                code = SB_PAGELEFT;
                break;
            case QAbstractSlider::SliderPageStepAdd:
                code = SB_PAGERIGHT;
                break;
            case QAbstractSlider::SliderToMinimum:
                code = SB_LEFT;
                break;
            case QAbstractSlider::SliderToMaximum:
                code = SB_RIGHT;
                break;
            case QAbstractSlider::SliderMove:
                code = SB_THUMBTRACK;
                break;
            default:
                break;
        }
        // Qt emits actionTriggered after it has moved sliderPosition but before value follows, so
        // the slider position is the one that holds the dragged place.
        OnHScroll(code, m_frameScroll->sliderPosition());
    });

    m_playTimer = new QTimer(this);
    // Single shot, because OnTimer starts the next interval itself once the frame has been set; a
    // slow frame change then delays the following tick instead of letting ticks crowd in.
    m_playTimer->setSingleShot(true);
    m_playTimer->setInterval(kPlayIntervalMs);
    QObject::connect(m_playTimer, &QTimer::timeout, this, [this] { OnTimer(kPlayTimerId); });
    // Comes last because ShowValues dereferences the three check boxes and the scroll bar, which
    // must all exist by then.
    ShowValues();
}

// ---------------------------------------------------------------------------------------------
// Values

int CMeasureCtlDocWin::GetFrameCount() const { return static_cast<int>(bar::Bits32(*m_count)); }

bool CMeasureCtlDocWin::IsPlayTimerRunning() const { return m_playTimer->isActive(); }

// Copies all three checks at once, so a member changed without a following ShowValues is
// overwritten here by what its check box still shows.
void CMeasureCtlDocWin::TakeValues() {
    m_dark = m_calibrationCheck->isChecked() ? 1 : 0;
    m_averaging = m_averagingCheck->isChecked() ? 1 : 0;
    m_multiLine = m_multiLineCheck->isChecked() ? 1 : 0;
}

// The reverse of TakeValues, with the scroll position added. It also writes the checks the caller
// did not mean to change, so their members must be current. QScrollBar bounds the value to its
// range, hence ranges are set before this call.
void CMeasureCtlDocWin::ShowValues() {
    m_calibrationCheck->setChecked(m_dark != 0);
    m_averagingCheck->setChecked(m_averaging != 0);
    m_multiLineCheck->setChecked(m_multiLine != 0);
    m_frameScroll->setValue(m_scrollPos);
}

// Has a side effect: the dark and multi-line members are refreshed from their check boxes too.
int CMeasureCtlDocWin::IsAveraging() {
    TakeValues();
    return m_averaging;
}

int CMeasureCtlDocWin::IsMultiLine() {
    TakeValues();
    return m_multiLine;
}

// Changes the member and the check box only; the camera gets the flag at the next
// WriteAcquisitionMode.
void CMeasureCtlDocWin::SetAveraging(int check) {
    m_averaging = check != 0 ? 1 : 0;
    ShowValues();
}

void CMeasureCtlDocWin::SetMultiLine(int check) {
    m_multiLine = check != 0 ? 1 : 0;
    ShowValues();
}

void CMeasureCtlDocWin::ClearAveragingAndMultiLine() {
    m_averaging = 0;
    m_multiLine = 0;
    ShowValues();
}

void CMeasureCtlDocWin::ShowLineNumberMessage(int maximum) { bar::ShowLineNumberMessage(maximum); }

int CMeasureCtlDocWin::ForceMultiLine(int flag) {
    const int count = GetFrameCount();
    // A single line or frame has nothing to combine, so this succeeds and leaves both the flag and
    // the check box as they were.
    if (count <= 1) return 1;
    CVornDevice* dev = bar::Device();
    // Without a device the maximum is 0, so a count above 1 is refused with the message. With a
    // maximum of 1000, a count of 1000 passes and 1001 does not.
    const int maximum = dev != nullptr ? dev->GetMaxStorageLines() : 0;
    if (count > maximum) {
        ShowLineNumberMessage(maximum);
        return 0;
    }
    m_multiLine = flag != 0 ? 1 : 0;
    // The lock lasts until EnableMultiLine(1) or UpdateControlStates enables the box again.
    m_multiLineCheck->setEnabled(false);
    ShowValues();
    return 1;
}

int CMeasureCtlDocWin::EnableMultiLine(int flag) {
    if (flag == 1) {
        // With a count of 1 or less the check box keeps its present state; it is not disabled
        // here.
        if (GetFrameCount() > 1) m_multiLineCheck->setEnabled(true);
    } else {
        m_multiLineCheck->setEnabled(false);
    }
    ShowValues();
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Camera

int CMeasureCtlDocWin::ReadAcquisitionMode() {
    CVornDevice* dev = bar::Device();
    if (dev == nullptr) return 0;
    int count = 0, multi = 0, number = 0;
    std::string first, second;
    // On a failed read the count field keeps its old value. Only the count is taken over; the
    // other results are dropped, so the averaging and multi-line flags stay those of the panel.
    if (!dev->GetAcquisitionMode(&count, &multi, &number, first, second, 0)) return 0;
    // A count the camera holds outside the field's range shows as held, as the unsigned number
    // the camera keeps; a write sends it back as it is.
    m_count->SetHeldValue(static_cast<std::uint32_t>(count));
    return 1;
}

// Sends the panel's count and averaging flag to the camera and returns 1 only if both device calls
// succeed. It uses m_averaging and m_multiLine as they stand, so a caller that wants the current
// checks calls TakeValues first, as OnNotify does.
int CMeasureCtlDocWin::WriteAcquisitionMode() {
    CVornDevice* dev = bar::Device();
    if (dev == nullptr) return 0;
    const int count = GetFrameCount();
    // A multi-line trigger with more than one line needs the flag, so it is switched on here and
    // shown before the storage check below depends on it.
    if (IsMultiLineTrigger() && count > 1 && m_multiLine == 0) {
        m_multiLine = 1;
        ShowValues();
    }
    // The count is held against the line storage in multi-line operation only. With a maximum of
    // 1000, a count of 1500 shows the message and returns 0 before anything is sent; with the flag
    // off it goes on to the camera.
    if (m_multiLine != 0) {
        const int maximum = dev->GetMaxStorageLines();
        if (count > maximum) {
            ShowLineNumberMessage(maximum);
            return 0;
        }
    }
    if (!dev->SetAcquisitionMode(static_cast<unsigned>(count), m_averaging, 1, "", "", 1)) return 0;
    return dev->SetAcquisitionCount(count, 1) ? 1 : 0;
}

// The count is read before the control states are worked out, because a count of 1 disables
// averaging and multi-line.
void CMeasureCtlDocWin::RefreshFromCamera() {
    CountRefresh();
    ReadAcquisitionMode();
    UpdateControlStates();
    ShowValues();
}

// Works out which controls are enabled from connection, permission, camera type, scan mode, count
// and document. It changes no values, but it does read the calibration check, so the check must
// already show the right state.
void CMeasureCtlDocWin::UpdateControlStates() {
    const int state = bar::MeasureState();
    const bool allowed = bar::Allowed(PERM_MEASURE_BAR);
    const bool ok = bar::Connected() && allowed;
    const int n = GetFrameCount();
    const int type = bar::CameraType();
    const bool line = bar::MeasureMode() == 1;
    CVornAPLDoc* doc = bar::CurrentDocument();

    bool possible = HasAreaSensor(type) || line || bar::FactoryMode();
    // These two vetoes override the line above, factory mode included: a count of 1 leaves nothing
    // to average, and some types average in line mode only.
    if (n == 1 || (AveragesOnlyInLineMode(type) && !line)) possible = false;
    m_averagingCheck->setEnabled(ok && possible);

    // A multi-line trigger locks the box, since WriteAcquisitionMode then turns the flag on by
    // itself for counts above 1.
    m_multiLineCheck->setEnabled(ok && IsInGaAsLineType(type) && n != 1 && !IsMultiLineTrigger());

    if (IsInGaAsType(type)) {
        // For these types a document must hold a dark frame before calibration can be used; with
        // no document open, connection and permission are enough.
        const bool calibration = ok && allowed && (doc == nullptr || HasDark(doc));
        m_calibrationCheck->setEnabled(calibration);
        const bool hasFrames = doc != nullptr && doc->GetFrameCount() > 0;
        // Set needs line mode and a document with frames, and is held back while calibration is
        // both checked and available, so the dark frame in use is not replaced while it is being
        // subtracted.
        m_set->setEnabled(ok && !(m_calibrationCheck->isChecked() && calibration) && line &&
                          hasFrames);
    } else {
        // For the other types an open document decides by its dark frame, even without a camera;
        // the connection counts only when no document is open. Set is left to OnSet to test for
        // frames.
        m_calibrationCheck->setEnabled(allowed && (doc != nullptr ? HasDark(doc) : ok));
        m_set->setEnabled(ok);
    }

    m_count->Enable(ok ? 1 : 0);
    // The position fields are locked while the measurement state is 1 and stay usable without a
    // camera, so a stored measurement can be browsed offline.
    const int positions = state == 1 ? 0 : 1;
    for (CSpinEdit* spin : {m_framePos, m_cursorX, m_cursorY, m_roiX1, m_roiY1, m_roiX2, m_roiY2})
        spin->Enable(positions);
}

// ---------------------------------------------------------------------------------------------
// Document

void CMeasureCtlDocWin::EnableNavigation(bool play, bool stop, bool steps, bool scroll) {
    m_play->setEnabled(play);
    m_stop->setEnabled(stop);
    for (QPushButton* b : {m_first, m_previous, m_next, m_last}) b->setEnabled(steps);
    m_frameScroll->setEnabled(scroll);
}

// Puts the panel into its no-measurement state. m_dark is cleared without touching the check box,
// so the caller has to end with ShowValues.
void CMeasureCtlDocWin::ResetPositionControls() {
    SetRangeAndValue(m_framePos, 0, 0, 0);
    m_frameScroll->setRange(0, 0);
    m_scrollPos = 0;
    m_frameScroll->setValue(0);
    for (CSpinEdit* spin : {m_cursorX, m_cursorY, m_roiX1, m_roiY1, m_roiX2, m_roiY2})
        SetRangeAndValue(spin, 0, 0, 0);
    m_calibrationCheck->setEnabled(false);
    m_dark = 0;
}

void CMeasureCtlDocWin::ShowMeasureModeLabels() {
    const bool line = bar::MeasureMode() == 1;
    m_frameNumberLabel->setText(line ? "Line Number" : "Frame Number");
    m_framePosLabel->setText(line ? "Line Position" : "Frame Position");
    // Line data has no second dimension, so the Y labels and fields are hidden, not just disabled.
    for (QWidget* w : m_yControls) w->setVisible(!line);
}

// Takes two kinds of message in one number. From 0x10000 to 0x6FFFF it is a state, as 0x30000 >>
// 16 = 3, which sets the navigation buttons; otherwise its bits tell which fields to refill.
// Blocks run in a fixed order, ranges before values, and ShowValues at the end brings the members
// to the controls.
void CMeasureCtlDocWin::UpdateFromDocument(std::uint32_t code) {
    CVornAPLDoc* doc = bar::CurrentDocument();
    if (doc == nullptr) return;
    std::uint32_t hint = code;
    if (code >= 0x10000 && code <= 0x6FFFF) {
        // A state message carries no hint bits, so the refill blocks below are skipped for it.
        hint = 0;
        switch (code >> 16) {
            case MEAS_STATE_OPENED:
            case MEAS_STATE_STOPPED:
            case MEAS_STATE_COMPLETED:
                // Playback ends before the buttons are set, as StopPlaying leaves the buttons to
                // its caller.
                StopPlaying();
                EnableNavigation(true, false, true, true);
                break;
            case MEAS_STATE_ACQUIRE:
            case MEAS_STATE_MONITOR:
                StopPlaying();
                EnableNavigation(false, false, false, false);
                break;
            case MEAS_STATE_CLOSED:
                StopPlaying();
                EnableNavigation(false, false, false, false);
                ResetPositionControls();
                break;
            default:
                break;
        }
    }
    ShowMeasureModeLabels();

    const bool acquiring = bar::MeasureState() == 1;
    // New data in the document makes the running playback position meaningless, so playback stops
    // before the ranges change.
    if (hint & HINT_DATA_SLOT) StopPlaying();
    if (hint & (HINT_DATA_SLOT | HINT_NEW_FRAMES)) {
        const int n = doc->GetFrameCount();
        if (n <= 0) {
            m_framePos->SetRange(0, 0);
            m_frameScroll->setRange(0, 0);
        } else {
            // The panel counts from 1: with 5 frames both ranges become 1 to 5, while the document
            // uses 0 to 4. An empty document gets 0 to 0.
            m_framePos->SetRange(1, n);
            m_frameScroll->setRange(1, n);
        }
        if (acquiring) m_frameScroll->setEnabled(false);
    }
    if (hint & (HINT_DATA_SLOT | HINT_NEW_FRAMES | HINT_FRAME_POS)) {
        const int shown = doc->GetFramePosition() + 1;
        m_framePos->SetValue(shown);
        // Clamped to the range just set: document frame 2 of 5 is shown as 3, and without frames
        // the result is 0.
        m_scrollPos = std::clamp(shown, m_frameScroll->minimum(), m_frameScroll->maximum());
        if (acquiring) m_frameScroll->setEnabled(false);
    }
    // Rotation can exchange width and height, so the limits are renewed before the cursor and ROI
    // values are written. A width of 512 allows 0 to 511; a size of 0 allows only 0.
    if (hint & (HINT_ROTATE | HINT_REVERSE)) {
        int w = 0, h = 0;
        doc->GetImageSize(-1, &w, &h);
        const int maxX = w > 0 ? w - 1 : 0;
        const int maxY = h > 0 ? h - 1 : 0;
        for (CSpinEdit* spin : {m_cursorX, m_roiX1, m_roiX2}) spin->SetRange(0, maxX);
        for (CSpinEdit* spin : {m_cursorY, m_roiY1, m_roiY2}) spin->SetRange(0, maxY);
    }
    if (hint & (HINT_ROTATE | HINT_REVERSE | HINT_PROFILE | HINT_CURSOR_X | HINT_CURSOR_Y)) {
        m_cursorX->SetValue(doc->GetCursorX());
        m_cursorY->SetValue(doc->GetCursorY());
    }
    if (hint & (HINT_ROTATE | HINT_REVERSE | HINT_ROI)) {
        const DocRect roi = doc->GetROI();
        m_roiX1->SetValue(roi.left);
        m_roiY1->SetValue(roi.top);
        m_roiX2->SetValue(roi.right);
        m_roiY2->SetValue(roi.bottom);
    }
    if (hint & HINT_DARK) {
        // The box follows the document's dark frame and the permission here, so a dark frame
        // captured during work makes it available at once.
        m_calibrationCheck->setEnabled(HasDark(doc) && bar::Allowed(PERM_MEASURE_BAR));
        m_dark = doc->IsDarkSubtraction() != 0 ? 1 : 0;
    }
    ShowValues();
}

// ---------------------------------------------------------------------------------------------
// Handlers

void CMeasureCtlDocWin::showEvent(QShowEvent* event) {
    CDialogBar::showEvent(event);
    OnShow();
}

// Resets everything first and then refills it from the document, so that with no document the
// fields show zeros and not values from an earlier one.
void CMeasureCtlDocWin::OnShow() {
    ShowValues();
    for (QPushButton* b : {m_first, m_previous, m_play, m_stop, m_next, m_last}) {
        const auto pixmap =
            static_cast<QStyle::StandardPixmap>(b->property("standardPixmap").toInt());
        // Icons are fetched from the widget's style at each show, so they match the style in force
        // at that time.
        b->setIcon(style()->standardIcon(pixmap));
    }
    m_framePos->SetSpinButtons(0, 0);
    ResetPositionControls();
    // The current measurement's frame position, cursor, region and dark frame at once, not
    // only at its next update.
    UpdateFromDocument(HINT_NEW_FRAMES | HINT_FRAME_POS | HINT_ROTATE | HINT_ROI | HINT_DARK);
    ShowValues();
    // Runs after ShowValues because the state of Set depends on whether the calibration box is
    // checked.
    UpdateControlStates();
}

void CMeasureCtlDocWin::OnPlay() {
    CVornAPLDoc* doc = bar::CurrentDocument();
    // A second click while playing does nothing, so the timer and flags are set up once. The first
    // frame change follows one interval after the start.
    if (doc == nullptr || m_playing != 0 || doc->GetFrameCount() <= 0) return;
    m_playTimer->start();
    m_playing = 1;
    doc->SetPlaybackFlag(1);
    bar::SetApplicationPlayFlag(1);
    // The scroll bar stays usable during playback, and the next tick goes on from wherever the
    // user scrolled.
    EnableNavigation(false, true, false, true);
}

// Safe to call repeatedly: it returns at once when nothing plays. The application flag is cleared
// even if the document has gone. Callers set the navigation buttons themselves.
void CMeasureCtlDocWin::StopPlaying() {
    if (m_playing == 0) return;
    m_playTimer->stop();
    m_playing = 0;
    if (CVornAPLDoc* doc = bar::CurrentDocument()) doc->SetPlaybackFlag(0);
    bar::SetApplicationPlayFlag(0);
}

void CMeasureCtlDocWin::OnStop() {
    // Without this test a stop with no playback would enable the navigation buttons, even in the
    // middle of an acquisition.
    if (m_playing == 0) return;
    StopPlaying();
    EnableNavigation(true, false, true, true);
}

void CMeasureCtlDocWin::OnTimer(int id) {
    if (id != kPlayTimerId) return;
    m_playTimer->stop();
    CVornAPLDoc* doc = bar::CurrentDocument();
    if (doc == nullptr) {
        StopPlaying();
        return;
    }
    const int n = doc->GetFrameCount();
    int next = doc->GetFramePosition() + 1;
    // Wraps to the start: with 5 frames, position 4 gives 5, which becomes 0. A document that lost
    // its frames also ends at 0.
    if (next >= n) next = 0;
    doc->SetFramePosition(next, 1);
    // The flag is tested after the document call, so a StopPlaying reached during the frame change
    // is not undone by a restart.
    if (m_playing != 0) m_playTimer->start();
}

void CMeasureCtlDocWin::OnFirst() {
    CVornAPLDoc* doc = bar::CurrentDocument();
    if (doc != nullptr && doc->GetFramePosition() != 0) doc->SetFramePosition(0, 1);
}

void CMeasureCtlDocWin::OnPrevious() {
    CVornAPLDoc* doc = bar::CurrentDocument();
    if (doc == nullptr) return;
    const int n = doc->GetFrameCount();
    const int now = doc->GetFramePosition();
    // The upper limit is kept at 0 for an empty document, since clamp needs limits in order. At
    // frame 0 the result is 0 again and the document is not called.
    const int to = std::clamp(now - 1, 0, std::max(n - 1, 0));
    if (to != now) doc->SetFramePosition(to, 1);
}

void CMeasureCtlDocWin::OnNext() {
    CVornAPLDoc* doc = bar::CurrentDocument();
    if (doc == nullptr) return;
    const int n = doc->GetFrameCount();
    const int now = doc->GetFramePosition();
    // With 5 frames, frame 4 gives 5, clamped back to 4, so the last frame stays and no change is
    // reported.
    const int to = std::clamp(now + 1, 0, std::max(n - 1, 0));
    if (to != now) doc->SetFramePosition(to, 1);
}

void CMeasureCtlDocWin::OnLast() {
    CVornAPLDoc* doc = bar::CurrentDocument();
    if (doc == nullptr) return;
    const int last = std::max(doc->GetFrameCount() - 1, 0);
    if (doc->GetFramePosition() != last) doc->SetFramePosition(last, 1);
}

void CMeasureCtlDocWin::GoToFrame(int frame) {
    CVornAPLDoc* doc = bar::CurrentDocument();
    // The test against the document also ends the echo when a field is refilled with the position
    // the document already has.
    if (doc == nullptr || frame == doc->GetFramePosition()) return;
    m_framePos->SetValue(frame + 1);
    // Set before the slider moves: with tracking on, setSliderPosition can raise an action that
    // re-enters OnHScroll, which puts the slider back to m_scrollPos. An old value there would
    // undo the move.
    m_scrollPos = frame + 1;
    m_frameScroll->setSliderPosition(m_scrollPos);
    doc->SetFramePosition(frame, 1);
}

void CMeasureCtlDocWin::OnHScroll(int code, int position) {
    const int minimum = m_frameScroll->minimum();
    const int maximum = m_frameScroll->maximum();
    // Steps start from the panel's own position, not from the one Qt has already moved to.
    int pos = m_scrollPos;
    switch (code) {
        case SB_LINELEFT:
            pos -= 1;
            break;
        case SB_LINERIGHT:
            pos += 1;
            break;
        case SB_PAGELEFT:
            // A page is a fifth of the range: for 1 to 101 it is 100 / 5 = 20, so a page right
            // from 90 gives 110, clamped to 101.
            pos -= (maximum - minimum) / 5;
            break;
        case SB_PAGERIGHT:
            pos += (maximum - minimum) / 5;
            break;
        case SB_LEFT:
            pos = minimum;
            break;
        case SB_RIGHT:
            pos = maximum;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            pos = position;
            break;
        default:
            break;
    }
    pos = std::clamp(pos, minimum, maximum);
    // The slider shows the bar's position, not the one Qt computed for the action.
    m_frameScroll->setSliderPosition(m_scrollPos);
    if (bar::CurrentDocument() == nullptr) return;
    // From the panel's count to the document's: 101 becomes frame 100, and the 0 of an empty range
    // stays 0.
    GoToFrame(std::max(pos - 1, 0));
}

// Handles a changed spin edit in two stages: a position field is passed to the document, then the
// acquisition settings are taken from the panel and written to the camera, whichever field
// changed.
long CMeasureCtlDocWin::OnNotify(std::uintptr_t /*wParam*/, const NMHDR& header) {
    if (header.code != SEN_VALUECHANGE) return 0;
    CVornAPLDoc* doc = bar::CurrentDocument();
    const int id = static_cast<int>(header.idFrom);
    if (doc != nullptr) {
        switch (id) {
            case IDC_MEAS_FRAME_POS:
                GoToFrame(std::max(static_cast<int>(m_framePos->GetValue()) - 1, 0));
                break;
            case IDC_MEAS_CURSOR_X: {
                const int x = static_cast<int>(m_cursorX->GetValue());
                // Only a real difference is passed on, so a field refilled from the document does
                // not send its value back.
                if (x != doc->GetCursorX()) doc->SetCursorX(x, 1);
                break;
            }
            case IDC_MEAS_CURSOR_Y: {
                const int y = static_cast<int>(m_cursorY->GetValue());
                if (y != doc->GetCursorY()) doc->SetCursorY(y, 1);
                break;
            }
            case IDC_MEAS_ROI_X1:
            case IDC_MEAS_ROI_Y1:
            case IDC_MEAS_ROI_X2:
            case IDC_MEAS_ROI_Y2: {
                DocRect roi;
                // The document takes the region as a whole, so all four fields are read although
                // one has changed.
                roi.left = static_cast<int>(m_roiX1->GetValue());
                roi.top = static_cast<int>(m_roiY1->GetValue());
                roi.right = static_cast<int>(m_roiX2->GetValue());
                roi.bottom = static_cast<int>(m_roiY2->GetValue());
                doc->SetROI(roi, 1);
                break;
            }
            default:
                break;
        }
    }
    TakeValues();
    // Averaging and multi-line have no meaning for a single frame, so both are dropped before the
    // write and their boxes cleared.
    if (GetFrameCount() == 1) {
        m_averaging = 0;
        m_multiLine = 0;
        ShowValues();
    }
    // After a refused write the count is read back, so that the field shows what the camera holds
    // and not the rejected number.
    if (!WriteAcquisitionMode()) {
        ReadAcquisitionMode();
        ShowValues();
    }
    UpdateControlStates();
    return 0;
}

void CMeasureCtlDocWin::OnCalibration() {
    TakeValues();
    CVornAPLDoc* doc = bar::CurrentDocument();
    // The document is called only on a real change; the states are renewed in either case because
    // Set depends on this check.
    if (doc != nullptr && m_dark != doc->IsDarkSubtraction()) doc->EnableDarkSubtraction(m_dark, 1);
    UpdateControlStates();
}

void CMeasureCtlDocWin::OnSet() {
    CVornAPLDoc* doc = bar::CurrentDocument();
    if (doc == nullptr || doc->GetFrameCount() <= 0) return;
    // The frame shown is the one a typed position names: open edits are taken first.
    if (CMainFrame* frame = bar::Frame(); frame != nullptr && !frame->TakeOpenEdits()) return;
    // Taking the open edits runs handlers that can change the current document or its frames, so
    // both are tested again before the capture.
    if (bar::CurrentDocument() != doc || doc->GetFrameCount() <= 0) return;
    doc->CaptureDarkFrame(doc->GetFramePosition(), 1);
}

void CMeasureCtlDocWin::OnReset() {
    CVornAPLDoc* doc = bar::CurrentDocument();
    if (doc == nullptr) return;
    // Only the document is changed here; the four ROI fields follow when its update reaches
    // UpdateFromDocument.
    doc->SetROI(doc->GetMeasureArea(-1, -1), 1);
}

// Keeps the choice in the member; nothing is sent until the next WriteAcquisitionMode.
void CMeasureCtlDocWin::OnAveraging() {
    TakeValues();
    UpdateControlStates();
}

void CMeasureCtlDocWin::OnMultiLine() {
    TakeValues();
    UpdateControlStates();
    CVornDevice* dev = bar::Device();
    if (m_multiLine != 0 && dev != nullptr) {
        const int maximum = dev->GetMaxStorageLines();
        // A count that does not fit the storage takes the check back after the message: with a
        // maximum of 1000, 1500 lines clear it. Without a device there is no limit to test and the
        // check stays.
        if (GetFrameCount() > maximum) {
            ShowLineNumberMessage(maximum);
            m_multiLine = 0;
            ShowValues();
        }
    }
}
