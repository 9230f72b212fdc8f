/*
 * Measures the camera's gain from a known current and an averaged signal, and moves the result
 * between the fields, the camera and the settings file. OnSetAve1 arms the averaging on the
 * current document, then either averages the frames already stored or starts an acquisition whose
 * frame message leads to OnCalcAverage. That method stores the mean and notifies the dialog
 * itself, so a measured average takes the same path to OnCalcGain as a typed one. m_doc and
 * m_averaging carry the armed state between these steps and have to be set before the acquisition
 * starts. Apply, OK and the menu's save write the gain to the camera first and whatever builds on
 * it afterwards.
 */
#include "SystemGainDlg.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <cmath>
#include <new>
#include <vector>

#include "ColorStatic.h"
#include "DialogSupport.h"
#include "MainFrame.h"
#include "MeasureMessages.h"
#include "MessageService.h"
#include "ProfileIO.h"
#include "SpinEdit.h"
#include "VornAPLApp.h"
#include "VornAPLDoc.h"
#include "VornDevice.h"
#include "VornUSBDrv.h"

namespace {

constexpr const char* kSection = "SystemGain";
constexpr const char* kStatusDataSize = "Invalid Data Size";
constexpr const char* kStatusBinning = "Invalid Binning Type";
constexpr const char* kStatusPixelFormat = "PXF Command Failed ";
constexpr const char* kStatusRange = "Value Out of Range";

// Height of the dialog's menu bar above the template's client area, in pixels.
constexpr int kMenuHeight = 22;

// Positions are in the template's dialog units, converted to pixels and moved down by the menu
// bar. The parent given to the constructor owns the label, so the pointer may be dropped.
QLabel* MakeLabel(QWidget* parent, const char* text, int x, int y, int cx) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setGeometry(DluX(x), DluY(y) + kMenuHeight, DluX(cx), DluY(10));
    return label;
}

// The template's coordinates know nothing of the menu bar, so the control is laid out first and
// then shifted down by its height.
void Place(QWidget* w, int id, int x, int y, int cx, int cy) {
    PlaceControl(w, id, x, y, cx, cy);
    w->move(w->x(), w->y() + kMenuHeight);
}

CSpinEdit* MakeSpin(QWidget* owner, int id, int x, int y) {
    CSpinEdit* spin = CSpinEdit::CreateChild(
        owner, id, QRect(DluX(x), DluY(y) + kMenuHeight, DluX(70), DluY(12)));
    spin->SetOwner(owner);
    return spin;
}

bool IsConnected() { return VornGetDeviceTypeID() != CONNECT_NONE; }

}  // namespace

// The controls must all exist before OnInitDialog runs at the end, since it configures the fields
// and checks the mode buttons.
CSystemGainDlg::CSystemGainDlg(CVornAPLApp& app, QWidget* parent) : QDialog(parent), m_app(app) {
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("System Gain"));
    setModal(false);
    setFixedSize(DluX(236), DluY(150) + kMenuHeight);
    // Enter while typing takes the value and moves on to the next field at once.
    SetSpinEditPassedKeys(this, SE_PASS_ENTER);

    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QString::number(IDR_MENU));
    m_menuBar->setGeometry(0, 0, width(), kMenuHeight);
    QMenu* parameter = m_menuBar->addMenu(QStringLiteral("&Parameter"));
    QAction* load = parameter->addAction(QStringLiteral("&Load (EEPROM->Register)"));
    // The command id travels as the action's data, which is what MenuAction compares.
    load->setData(static_cast<int>(ID_PARAMETER_LOAD));
    QObject::connect(load, &QAction::triggered, this, [this] { OnParameterLoad(); });
    QAction* save = parameter->addAction(QStringLiteral("&Save (Register->EEPROM)"));
    save->setData(static_cast<int>(ID_PARAMETER_SAVE));
    QObject::connect(save, &QAction::triggered, this, [this] { OnParameterSave(); });

    // Tab order follows creation: I1, Average, Set Ave 1, the mode, Data Save, the gain and the
    // buttons.
    MakeLabel(this, "I1", 12, 12, 52);
    m_i1 = MakeSpin(this, IDC_I1, 66, 10);
    MakeLabel(this, "nA", 140, 12, 30);
    MakeLabel(this, "Average", 12, 30, 52);
    m_average = MakeSpin(this, IDC_AVERAGE, 66, 28);
    MakeLabel(this, "ADU", 140, 30, 30);
    m_setAve = new QPushButton(QStringLiteral("Set Ave 1"), this);
    Place(m_setAve, IDC_SET_AVE1, 174, 27, 56, 14);

    auto* modeBox = new QGroupBox(QStringLiteral("Mode"), this);
    modeBox->setGeometry(DluX(7), DluY(46) + kMenuHeight, DluX(150), DluY(36));
    m_useNew = new QRadioButton(QStringLiteral("Use New data"), this);
    Place(m_useNew, IDC_USE_NEW_DATA, 15, 57, 120, 10);
    m_useImage = new QRadioButton(QStringLiteral("Use Image data"), this);
    Place(m_useImage, IDC_USE_IMAGE_DATA, 15, 69, 120, 10);
    // The clicked signal comes from the user and not from setChecked, so OnInitDialog can check
    // the buttons from m_mode without writing m_mode back.
    QObject::connect(m_useNew, &QRadioButton::clicked, this, [this] { m_mode = 0; });
    QObject::connect(m_useImage, &QRadioButton::clicked, this, [this] { m_mode = 1; });
    m_dataSave = new QPushButton(QStringLiteral("Data Save"), this);
    Place(m_dataSave, IDC_DATA_SAVE, 174, 60, 56, 14);

    MakeLabel(this, "System Gain", 12, 92, 52);
    m_gain = MakeSpin(this, IDC_SYSTEM_GAIN, 66, 90);
    MakeLabel(this, "e-/ADU", 140, 92, 35);

    m_status = new CColorStatic(this);
    Place(m_status, IDC_STATUS, 12, 110, 212, 12);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->SetBkColor(kStatusBkColor);
    m_status->SetTextColor(kStatusTextColor);
    m_status->hide();

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    Place(m_ok, IDOK, 60, 130, 50, 14);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    Place(m_cancel, IDCANCEL, 118, 130, 50, 14);
    SetSpinEditCancelButton(m_cancel);
    m_apply = new QPushButton(QStringLiteral("&Apply"), this);
    Place(m_apply, IDC_APPLY, 176, 130, 50, 14);
    QObject::connect(m_setAve, &QPushButton::clicked, this, [this] { OnSetAve1(); });
    QObject::connect(m_dataSave, &QPushButton::clicked, this, [this] { OnDataSave(); });
    QObject::connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    QObject::connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    QObject::connect(m_apply, &QPushButton::clicked, this, [this] { OnApply(); });

    OnInitDialog();
}

CSystemGainDlg::~CSystemGainDlg() = default;

// Runs once, from the constructor. The fields get their ranges here and their real values at each
// showing, in OnShowWindow. The dialog is centred on its owner, or on the primary screen when it
// has none.
void CSystemGainDlg::OnInitDialog() {
    // Value, second value, minimum, maximum, step.
    m_i1->Configure(SE_TYPE_REAL, 3, 0.0, 0.0, -100.0, 100.0, 0.001, 0, std::string());
    m_average->Configure(SE_TYPE_REAL, 2, 0.0, 0.0, -99999.99, 99999.99, 0.01, 0, std::string());
    m_gain->Configure(SE_TYPE_REAL, 2, 0.0, 0.0, 0.0, kMaxGain, 0.01, 0, std::string());
    m_useNew->setChecked(m_mode == 0);
    m_useImage->setChecked(m_mode == 1);
    if (QWidget* owner = parentWidget()) {
        move(owner->geometry().center() - rect().center());
    } else if (QScreen* screen = QApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

// ---------------------------------------------------------------------------------------------
// Showing and hiding

void CSystemGainDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. Reloading then would wipe out what the user has typed.
    if (event->spontaneous()) return;
    OnShowWindow();
    UpdateButtons();
}

void CSystemGainDlg::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Hiding reloads as well, so values typed but not applied are gone before the next opening.
    // After OK the reload finds what OnOK has just written.
    if (!event->spontaneous()) OnShowWindow();
}

void CSystemGainDlg::OnShowWindow() {
    // Each opening starts with the values shown and nothing typed or refused before.
    DiscardSpinEditInput(this);
    // -44 nA and 0 ADU are what the fields show if the reads leave these variables untouched.
    double current = -44.0;
    double average = 0.0;
    std::string path;
    GetSettingsIniPath(path);
    // The file is set through a static call and so is shared by the users of CProfileIO. It is set
    // again before each group of reads or writes, here and in WriteSettings.
    CProfileIO::SetFile(path);
    CProfileIO::ReadDouble(kSection, "Current", current);
    CProfileIO::ReadDouble(kSection, "Average", average);
    m_i1->SetValue(current);
    m_average->SetValue(average);
    ReadGainFromCamera();
    // Comes after the fields are filled: a change notification from one of them would enable
    // Apply, although freshly loaded values leave nothing to apply.
    m_apply->setEnabled(false);
    SetStatus(std::string());
}

// Apply is switched off here but not on: a connection alone gives nothing to apply, and the change
// notifications enable it.
void CSystemGainDlg::UpdateButtons() {
    const bool connected = IsConnected();
    // The measuring state is asked for only when a camera is connected; without one the dialog
    // counts as not idle.
    const bool idle = connected && m_app.GetDevice().GetMeasureState() == 0;
    m_setAve->setEnabled(idle);
    m_dataSave->setEnabled(idle);
    m_ok->setEnabled(connected);
    if (!connected) m_apply->setEnabled(false);
}

void CSystemGainDlg::OnDocumentClosing(CVornAPLDoc* doc) {
    // Without the null test a null argument would match an m_doc that is already null and disarm
    // the dialog.
    if (doc == nullptr || doc != m_doc) return;
    m_doc = nullptr;
    if (m_averaging == 0) {
        // An armed average has lost its frames: the acquisition's end message re-enables the
        // controls only when one runs, so they are enabled here.
        m_averaging = -1;
        EnableControls(true);
    }
}

// ---------------------------------------------------------------------------------------------
// Notifications and messages

long CSystemGainDlg::OnNotify(std::uintptr_t /*wParam*/, const NMHDR& header) {
    // Returns 1 for a notification handled here and 0 for the rest. Id 0 is the dialog's own
    // notice, sent after the program has set the average. A change of the gain field enables Apply
    // without any recomputing, so a gain typed by hand stands until I1 or the average changes.
    if (header.code != SEN_VALUECHANGE) return 0;
    switch (header.idFrom) {
        case 0:
        case IDC_I1:
        case IDC_AVERAGE:
            OnCalcGain();
            return 1;
        case IDC_SYSTEM_GAIN:
            m_apply->setEnabled(true);
            return 1;
        default:
            return 0;
    }
}

// Calls the handler directly, so the gain has been recomputed when this returns.
void CSystemGainDlg::NotifyValueChange() {
    NMHDR header;
    header.hwndFrom = this;
    header.idFrom = 0;
    header.code = SEN_VALUECHANGE;
    OnNotify(0, header);
}

// The frame message may arrive for an acquisition this dialog did not start; OnCalcAverage tells
// the cases apart by m_averaging. The status message locks the controls and the end message
// releases them.
void CSystemGainDlg::OnSysGainMessage(unsigned int msg) {
    switch (msg) {
        case WM_SYSGAIN_FRAME:
            OnCalcAverage();
            break;
        case WM_SYSGAIN_STATUS:
            EnableControls(false);
            m_apply->setEnabled(false);
            break;
        case WM_SYSGAIN_END:
            EnableControls(true);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Gain and average

double CSystemGainDlg::ComputeGain(double i1, double average) {
    // Truncation turns 0.0004 into 0, which becomes 0.01 so that the division stays finite. With
    // I1 = -44 and an average of 10000, the current delivers 1.76e-13 / 1.6e-19 = 1,100,000
    // electrons, and the gain is 110. The absolute value makes the sign of I1 irrelevant.
    double a = std::trunc(average * 1000.0) / 1000.0;
    if (a == 0.0) a = 0.01;
    // The electrons that I1 delivers in 4 us, over the average in ADU.
    return std::fabs(i1 * 1e-9 * 4e-6 / 1.6e-19 / a);
}

void CSystemGainDlg::OnCalcGain() {
    const double gain = ComputeGain(m_i1->GetValue(), m_average->GetValue());
    m_gain->SetValue(gain);
    m_apply->setEnabled(true);
    // The computed gain is tested, not the number the field holds. I1 = -44 with an average of
    // 1000 gives 1100, above 255.99, and shows the range message; a gain within range clears the
    // line.
    SetStatus(gain < 0.0 || gain > kMaxGain ? kStatusRange : "");
}

void CSystemGainDlg::OnSetAve1() {
    CVornAPLDoc* doc = m_app.CurrentDocument();
    // A refused edit ends the command before anything is armed, so the dialog stays as it was.
    if (doc == nullptr || !TakeOpenEdits()) return;
    m_doc = doc;
    // Armed before the acquisition starts: the frame message stores an average only when it finds
    // 0 here.
    m_averaging = 0;
    EnableControls(false);
    m_apply->setEnabled(false);
    if (m_mode == 1) {
        OnCalcAverage();
        return;
    }
    // A single acquisition as the Acquire command makes it: with the acquire flag left from a
    // Monitor command its end would start monitoring again.
    MeasureBarState().SetAcquireFlag(1);
    // When the start fails, no acquisition is running whose end message would enable the controls
    // again.
    if (!doc->StartAcquisition()) EnableControls(true);
}

// Leaves the two results untouched when it returns false, with the reason in the status line. Two
// combinations count as plain binning: type "AB" whose first value token is "1X", and type "LPB"
// whose first token is "N&N".
bool CSystemGainDlg::GetAveragingArea(int* right, int* bottom) {
    CVornDevice& dev = m_app.GetDevice();
    std::string type, value;
    bool plain = false;
    if (dev.GetBinningFormat(type, value, 1)) {
        std::vector<std::string> tokens;
        vorncmd::SplitTokens(value, tokens);
        // An empty value yields no tokens, and front() on an empty vector is undefined, so an
        // empty string stands in and fails the comparison.
        const std::string first = tokens.empty() ? std::string() : tokens.front();
        plain = (type == "AB" && first == "1X") || (type == "LPB" && first == "N&N");
    }
    if (!plain) {
        SetStatus(kStatusBinning);
        return false;
    }
    // The second number of each pixel format is the effective size, and the results are the last
    // pixels inside it: 1024 by 1 gives right 1023 and bottom 0.
    int h1 = 0, h2 = 0, h3 = 0, v1 = 0, v2 = 0, v3 = 0;
    if (!dev.GetPixelFormat("h", &h1, &h2, &h3, 1) || !dev.GetPixelFormat("v", &v1, &v2, &v3, 1)) {
        SetStatus(kStatusPixelFormat);
        return false;
    }
    *right = h2 - 1;
    *bottom = v2 - 1;
    return true;
}

void CSystemGainDlg::OnCalcAverage() {
    // Not armed: a frame from some other acquisition must not replace the average, so just the
    // gain follows from the values shown.
    if (m_averaging != 0 || m_doc == nullptr) {
        EnableControls(true);
        m_apply->setEnabled(true);
        NotifyValueChange();
        return;
    }
    SetStatus(std::string());
    CVornAPLDoc* doc = m_doc;
    int width = 0, height = 0;
    doc->GetImageSize(-1, &width, &height);
    const tagIMAGE_FORMAT_INFO& format = doc->GetImageFormat();
    // The cast comes first, so the whole product is formed in 64 bits.
    const long long bytes = static_cast<long long>(width) * height * format.bytesPerPixel;
    if (bytes <= 0) {
        SetStatus(kStatusDataSize);
        EnableControls(true);
        return;
    }
    DocRect area{};
    if (!GetAveragingArea(&area.right, &area.bottom)) {
        EnableControls(true);
        return;
    }
    // The area comes from the sensor's format and the image size from the document, and the two
    // can differ. An area reaching past the image would make the loops below read outside the
    // frame buffer.
    if (area.right < 0 || area.bottom < 0 || area.right > width - 1 || area.bottom > height - 1) {
        SetStatus(kStatusDataSize);
        EnableControls(true);
        return;
    }
    // The frames are extracted as 16-bit values whatever the pixel width.
    std::vector<std::uint16_t> frame;
    try {
        // One frame's worth of memory is enough, because each extraction overwrites the frame
        // before it. If even that fails, the average keeps its value.
        frame.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
        EnableControls(true);
        return;
    }
    // Keeps the valid bits of each value: 14 bits give the mask 0x3FFF. A bit count outside 1 to
    // 31 keeps everything, since a 32-bit value must not be shifted by 32 or more.
    const int bits = format.bitsPerPixel;
    const std::uint32_t mask =
        bits >= 1 && bits < 32 ? (std::uint32_t{1} << bits) - 1u : 0xFFFFFFFFu;
    double sum = 0.0;
    long long count = 0;
    {
        // The frame callbacks have released the lock before they send their message.
        CFrameStoreGuard guard(doc->FrameStoreLock());
        // Read under the same lock as the frames, so the count fits the store for the whole loop.
        const int frames = doc->GetFrameCount();
        for (int i = 0; i < frames; ++i) {
            // A frame that cannot be extracted ends the loop, and the average is then taken over
            // the frames before it.
            if (!doc->ExtractFrame(frame.data(), i, -1, -1, 1)) break;
            for (int y = area.top; y <= area.bottom; ++y) {
                const std::uint16_t* row = frame.data() + static_cast<std::size_t>(y) * width;
                for (int x = area.left; x <= area.right; ++x) sum += row[x] & mask;
            }
            // Counted after a frame's pixels have been summed, so sum and count cover the same
            // frames. An area of 1024 by 1 over 10 frames counts 10240.
            count +=
                static_cast<long long>(area.right - area.left + 1) * (area.bottom - area.top + 1);
        }
    }
    if (count == 0) {
        // No frame to average: the average stays as it is.
        SetStatus(kStatusDataSize);
        EnableControls(true);
        return;
    }
    // One mean over every pixel of all frames read, not a mean for each frame.
    m_average->SetValue(sum / static_cast<double>(count));
    EnableControls(true);
    m_apply->setEnabled(true);
    NotifyValueChange();
    // Disarmed once the average is stored, so frames of later acquisitions leave it alone.
    m_averaging = -1;
    doc->SetROI(area, 1);
}

// ---------------------------------------------------------------------------------------------
// Camera and settings

void CSystemGainDlg::ReadGainFromCamera() {
    // A failed read shows 0, whatever the call may have left in the variable.
    float value = 0.0f;
    if (!m_app.GetDevice().GetCameraDataValue("SGN", &value, 0)) value = 0.0f;
    // Shown as held, also outside the field's range: OK writes it back as it is.
    m_gain->SetHeldValue(static_cast<double>(value));
}

// The gain is read back even after a failed write, so the field shows what the camera holds and
// not what was typed.
int CSystemGainDlg::WriteGainToCamera() {
    const int result =
        m_app.GetDevice().SetCameraDataValue("SGN", static_cast<float>(m_gain->GetValue()), 0);
    ReadGainFromCamera();
    return result;
}

// The gain is missing here on purpose of design: the camera holds it, and OnShowWindow reads it
// from there.
void CSystemGainDlg::WriteSettings() {
    std::string path;
    GetSettingsIniPath(path);
    CProfileIO::SetFile(path);
    CProfileIO::WriteDouble(kSection, "Current", m_i1->GetValue());
    CProfileIO::WriteDouble(kSection, "Average", m_average->GetValue());
}

void CSystemGainDlg::OnApply() {
    // All three fields are taken before the first write, so a refused value leaves both camera and
    // settings unchanged.
    if (!TakeSpinEdits({m_i1, m_average, m_gain})) return;
    WriteGainToCamera();
    WriteSettings();
    m_apply->setEnabled(false);
}

// The writes have to come before hide(): hiding reloads the fields from the settings file and the
// camera, and unsaved values would be lost.
void CSystemGainDlg::OnOK() {
    if (!TakeSpinEdits({m_i1, m_average, m_gain})) return;
    WriteGainToCamera();
    WriteSettings();
    hide();
}

void CSystemGainDlg::OnCancel() { hide(); }

// QDialog sends Escape and the window's close button here, so they hide the dialog just as Cancel
// does.
void CSystemGainDlg::reject() { OnCancel(); }

void CSystemGainDlg::OnDataSave() {
    if (TakeOpenEdits()) m_app.OnFileSaveAs();
}

bool CSystemGainDlg::TakeOpenEdits() {
    CMainFrame* frame = m_app.MainFrame();
    // The main frame's version is used when there is one; otherwise the fields of this dialog are
    // all there is to take.
    return frame != nullptr ? frame->TakeOpenEdits() : TakeOpenSpinEdits({this});
}

void CSystemGainDlg::OnParameterLoad() {
    CWaitCursor wait;
    CVornDevice& dev = m_app.GetDevice();
    // A failed load leaves the field and Apply alone. After a successful one the gain in the
    // register may have changed, so it is read again and a typed gain is dropped.
    if (!dev.LoadFromEeprom(1)) return;
    if (HasOnBoardCooler(dev.GetCameraType())) dev.LoadUserParameters(1);
    m_apply->setEnabled(false);
    ReadGainFromCamera();
}

void CSystemGainDlg::OnParameterSave() {
    // The EEPROM is filled from the registers, so the gain shown must reach its register first. A
    // refused or failed write stops here and keeps the EEPROM from storing the previous gain.
    if (!TakeSpinEdits({m_gain}) || !WriteGainToCamera()) return;
    m_apply->setEnabled(false);
    CVornDevice& dev = m_app.GetDevice();
    dev.SaveToEeprom(1);
    if (HasOnBoardCooler(dev.GetCameraType())) dev.SaveUserParameters(1);
}

// ---------------------------------------------------------------------------------------------
// Controls

void CSystemGainDlg::EnableControls(bool enable) {
    // Cancel is left out, so the dialog can be hidden during an acquisition. Apply is left out
    // too, because its state depends on changed values and the callers set it.
    for (QWidget* w : {static_cast<QWidget*>(m_setAve), static_cast<QWidget*>(m_dataSave),
                       static_cast<QWidget*>(m_ok), static_cast<QWidget*>(m_useNew),
                       static_cast<QWidget*>(m_useImage)})
        w->setEnabled(enable);
    for (CSpinEdit* spin : {m_i1, m_average, m_gain}) spin->Enable(enable ? 1 : 0);
}

void CSystemGainDlg::SetStatus(const std::string& text) {
    m_status->setText(QString::fromStdString(text));
    m_status->setVisible(!text.empty());
}

std::string CSystemGainDlg::GetStatusText() const { return m_status->text().toStdString(); }

// Searches the entries one level below the menu bar and returns null for an unknown id. Id 32835
// finds the Load entry through the data set in the constructor.
QAction* CSystemGainDlg::MenuAction(int id) const {
    for (QAction* menu : m_menuBar->actions()) {
        if (menu->menu() == nullptr) continue;
        for (QAction* a : menu->menu()->actions())
            if (a->data().toInt() == id) return a;
    }
    return nullptr;
}

void CSystemGainDlg::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // The keypad flag is masked out so that the numeric Enter key counts as Enter. With Shift,
    // Ctrl or Alt held the key goes to QDialog.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        QWidget* focus = focusWidget();
        if (focus == m_ok) {
            OnOK();
        } else if (auto* button = qobject_cast<QPushButton*>(focus);
                   button != nullptr && isAncestorOf(button)) {
            button->click();  // a focused push button takes Enter itself
        } else {
            focusNextChild();  // Enter moves on instead of closing
        }
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
