/*
 * Acquires at a set interval and saves each acquisition as a text and a binary file until a
 * maximum count or Stop ends the run. OnStart checks the fields, allocates the buffer and begins
 * the first wait; PollWait ends a wait when the interval has passed or m_stop is set, and EndWait
 * goes on to AcquireNext or FinishRun. The driver fills m_frames and reports the end to
 * TimerAcquireCallback, which queues OnAcquisitionEnd on the user-interface thread; that saves the
 * data and begins the next wait. The mutex-guarded Relay lets callback and destructor agree on
 * whether the dialog still exists. SetImageInfo has to be called before a run starts.
 */
#include "TimeAcqrDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <QValidator>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

#include "AppServices.h"
#include "BarSupport.h"
#include "DialogService.h"
#include "MainFrame.h"
#include "MeasFile.h"
#include "MessageService.h"
#include "Resource.h"
#include "SpinEdit.h"
#include "StringTable.h"
#include "UiThreadCall.h"
#include "VornAPLDoc.h"
#include "VornDevice.h"
#include "VornUSBDrv.h"
#include "plat/kernels.h"
#include "plat/win.h"

namespace {
constexpr char kTimeFormat[] = "%Y/%m/%d - %H:%M:%S";
// How often a wait looks at the clock; nothing runs in between.
constexpr int kWaitPollMs = 200;

// An up-down control: the arrows alone, without a number of its own, so the buddy edit is the
// one place that shows the value. It follows a number typed into the edit only inside its
// range; an arrow steps from the number the edit shows, kept within the range.
class UpDown : public QSpinBox {
public:
    // The two connections keep arrows and edit in step without a loop. A typed number is taken
    // over with signals blocked, so the edit is not rewritten while the user types and "007" stays
    // as it is. Text that is no number, or lies outside the range, leaves the control's value
    // alone.
    UpDown(QWidget* parent, QLineEdit* buddy) : QSpinBox(parent), m_buddy(buddy) {
        setFocusPolicy(Qt::NoFocus);
        connect(this, &QSpinBox::valueChanged, buddy,
                [buddy](int v) { buddy->setText(QString::number(v)); });
        connect(buddy, &QLineEdit::textChanged, this, [this](const QString& text) {
            bool ok = false;
            const int v = text.trimmed().toInt(&ok);
            if (!ok || v < minimum() || v > maximum()) return;
            const QSignalBlocker block(this);
            setValue(v);
        });
    }

    void stepBy(int steps) override {
        bool ok = false;
        const long long typed = m_buddy->text().trimmed().toLongLong(&ok);
        // Within int first: the step cannot overflow whatever was typed.
        const long long from = ok ? std::clamp<long long>(typed, INT_MIN, INT_MAX) : value();
        // With a range of 1 to 1000 and 5000 typed, one step down gives 4999, which is cut to
        // 1000.
        setValue(static_cast<int>(std::clamp<long long>(from + steps, minimum(), maximum())));
        // Written directly because setValue sends no signal when the value is unchanged: with the
        // value already at 1000, the edit would go on showing 5000.
        m_buddy->setText(QString::number(value()));
    }

protected:
    QString textFromValue(int) const override { return QString(); }
    // The box shows no text, so there is nothing to parse. Returning the current value keeps
    // QSpinBox from changing it when it interprets the empty text.
    int valueFromText(const QString&) const override { return value(); }
    QValidator::State validate(QString& text, int&) const override {
        return text.isEmpty() ? QValidator::Acceptable : QValidator::Invalid;
    }
    // Both arrows stay active even at a limit, because a step starts from the number in the edit,
    // which may lie outside the range.
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

private:
    QLineEdit* m_buddy;
};

// The range is a first setting; OnInitDialog and OnUnitChanged replace it with the limits that
// apply.
QSpinBox* MakeUpDown(QWidget* parent, int id, QLineEdit* buddy) {
    auto* spin = new UpDown(parent, buddy);
    spin->setObjectName(QString::number(id));
    spin->setRange(1, 1000);
    return spin;
}

std::string Text(unsigned int id) { return vornres::LoadString(id); }

// The string with its first "%d" (or a zero-padded "%0Nd") replaced by the number.
std::string TextWith(unsigned int id, int value) {
    // For "%04d" and 7 the digits give width 4 with zero padding, and the result is "0007"; a
    // plain "%d" has width 0. Only the first percent sign is looked at: if no "d" follows its
    // digits, the text comes back unchanged.
    std::string text = Text(id);
    const std::size_t at = text.find('%');
    if (at == std::string::npos) return text;
    std::size_t end = at + 1;
    const bool zeros = end < text.size() && text[end] == '0';
    int width = 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        width = width * 10 + (text[end++] - '0');
    // The limit of 20 keeps the padded number well inside the 48-byte buffer.
    if (end >= text.size() || text[end] != 'd' || width > 20) return text;
    char number[48];
    std::snprintf(number, sizeof number, zeros ? "%0*d" : "%*d", width, value);
    return text.replace(at, end + 1 - at, number);
}

// Takes plain decimal digits with blanks around them. A sign, trailing characters as in "12a", an
// empty field and a number too large for 32 bits are refused, and *out is then left untouched.
bool ParseUnsigned(const QLineEdit* edit, unsigned int* out) {
    const std::string text = edit->text().trimmed().toStdString();
    if (text.empty()) return false;
    unsigned int v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size()) return false;
    *out = v;
    return true;
}
}  // namespace

CTimeAcqrDlg::CTimeAcqrDlg(CVornDevice& device, QWidget* parent)
    : QDialog(parent),
      m_device(device),
      m_fileSettingDlg(this),
      m_relay(std::make_shared<Relay>()),
      m_clock(&plat::SystemClock()) {
    // The relay, not the dialog, is handed to the driver as the callback's context, so a late
    // callback still finds valid memory.
    m_relay->dialog = this;
    setObjectName(QString::number(IDD_TIME_ACQR));
    setWindowTitle(QStringLiteral("Timer Acquire"));
    auto* grid = new QGridLayout(this);
    const auto label = [this](const char* text) {
        return new QLabel(QString::fromUtf8(text), this);
    };
    const auto named = [](QWidget* w, int id) {
        w->setObjectName(QString::number(id));
        return w;
    };

    grid->addWidget(label("Path"), 0, 0);
    m_pathEdit = new QLineEdit(this);
    named(m_pathEdit, IDC_TA_PATH);
    m_pathEdit->setReadOnly(true);
    grid->addWidget(m_pathEdit, 0, 1, 1, 3);
    m_fileSettingButton = new QPushButton(QStringLiteral("&File Setting"), this);
    named(m_fileSettingButton, IDC_TA_FILE_SETTING);
    grid->addWidget(m_fileSettingButton, 0, 4);

    auto* unitBox = new QGroupBox(QStringLiteral("Unit"), this);
    auto* unitLayout = new QHBoxLayout(unitBox);
    m_minRadio = new QRadioButton(QStringLiteral("min"), unitBox);
    m_secRadio = new QRadioButton(QStringLiteral("sec"), unitBox);
    named(m_minRadio, IDC_TA_MIN);
    named(m_secRadio, IDC_TA_SEC);
    unitLayout->addWidget(m_minRadio);
    unitLayout->addWidget(m_secRadio);
    grid->addWidget(unitBox, 1, 0, 1, 5);

    grid->addWidget(label("Start Interval"), 2, 0);
    m_startIntervalEdit = new QLineEdit(this);
    named(m_startIntervalEdit, IDC_TA_START_INTERVAL);
    grid->addWidget(m_startIntervalEdit, 2, 1);
    m_startIntervalSpin = MakeUpDown(this, IDC_TA_START_INTERVAL_SPIN, m_startIntervalEdit);
    grid->addWidget(m_startIntervalSpin, 2, 2);
    m_unit1 = new QLabel(this);
    named(m_unit1, IDC_TA_UNIT1);
    grid->addWidget(m_unit1, 2, 3);

    grid->addWidget(label("Update Interval"), 3, 0);
    m_updateIntervalEdit = new QLineEdit(this);
    named(m_updateIntervalEdit, IDC_TA_UPDATE_INTERVAL);
    grid->addWidget(m_updateIntervalEdit, 3, 1);
    m_updateIntervalSpin = MakeUpDown(this, IDC_TA_UPDATE_INTERVAL_SPIN, m_updateIntervalEdit);
    grid->addWidget(m_updateIntervalSpin, 3, 2);
    m_unit2 = new QLabel(this);
    named(m_unit2, IDC_TA_UNIT2);
    grid->addWidget(m_unit2, 3, 3);

    grid->addWidget(label("Max Count"), 4, 0);
    m_maxCountEdit = new QLineEdit(this);
    named(m_maxCountEdit, IDC_TA_MAX_COUNT);
    grid->addWidget(m_maxCountEdit, 4, 1);

    grid->addWidget(label("Line/Frame Count"), 5, 0);
    m_lineCountEdit = new QLineEdit(this);
    named(m_lineCountEdit, IDC_TA_LINE_COUNT);
    grid->addWidget(m_lineCountEdit, 5, 1);
    m_lineCountSpin = MakeUpDown(this, IDC_TA_LINE_COUNT_SPIN, m_lineCountEdit);
    grid->addWidget(m_lineCountSpin, 5, 2);
    m_averageCheck = new QCheckBox(QStringLiteral("Average"), this);
    named(m_averageCheck, IDC_TA_AVERAGE);
    grid->addWidget(m_averageCheck, 5, 3);

    grid->addWidget(label("Count"), 6, 0);
    m_countLabel = new QLabel(QStringLiteral("0"), this);
    named(m_countLabel, IDC_TA_COUNT);
    grid->addWidget(m_countLabel, 6, 1);
    grid->addWidget(label("Update"), 6, 2);
    m_updateLabel = new QLabel(this);
    named(m_updateLabel, IDC_TA_UPDATE);
    grid->addWidget(m_updateLabel, 6, 3, 1, 2);
    grid->addWidget(label("Start"), 7, 0);
    m_startTimeLabel = new QLabel(this);
    named(m_startTimeLabel, IDC_TA_START_TIME);
    grid->addWidget(m_startTimeLabel, 7, 1, 1, 4);
    grid->addWidget(label("Next"), 8, 0);
    m_nextTimeLabel = new QLabel(this);
    named(m_nextTimeLabel, IDC_TA_NEXT_TIME);
    grid->addWidget(m_nextTimeLabel, 8, 1, 1, 4);

    m_log = new QListWidget(this);
    named(m_log, IDC_TA_LOG);
    grid->addWidget(m_log, 9, 0, 1, 5);

    auto* buttons = new QHBoxLayout;
    m_startButton = new QPushButton(QStringLiteral("&Start"), this);
    m_stopButton = new QPushButton(QStringLiteral("Sto&p"), this);
    m_closeButton = new QPushButton(QStringLiteral("&Close"), this);
    named(m_startButton, IDC_TA_START);
    named(m_stopButton, IDC_TA_STOP);
    named(m_closeButton, 2);
    buttons->addWidget(m_startButton);
    buttons->addWidget(m_stopButton);
    buttons->addWidget(m_closeButton);
    grid->addLayout(buttons, 10, 0, 1, 5);

    m_waitTimer = new QTimer(this);
    m_waitTimer->setInterval(kWaitPollMs);
    connect(m_waitTimer, &QTimer::timeout, this, [this] { PollWait(); });
    // Checking a button from code does not emit clicked, so the setChecked at the end of this
    // constructor does not run OnUnitChanged. OnInitDialog calls it when the dialog is shown.
    connect(m_minRadio, &QRadioButton::clicked, this, [this] { OnUnitChanged(); });
    connect(m_secRadio, &QRadioButton::clicked, this, [this] { OnUnitChanged(); });
    connect(m_fileSettingButton, &QPushButton::clicked, this, [this] { OnFileSetting(); });
    connect(m_startButton, &QPushButton::clicked, this, [this] { OnStart(); });
    connect(m_stopButton, &QPushButton::clicked, this, [this] { OnStop(); });
    connect(m_closeButton, &QPushButton::clicked, this, [this] { reject(); });

    // Set after the up-down controls are connected, so each follows its edit when the number lies
    // within its range.
    m_startIntervalEdit->setText(QString::number(m_startInterval));
    m_updateIntervalEdit->setText(QString::number(m_updateInterval));
    m_maxCountEdit->setText(QString::number(m_maxCount));
    m_lineCountEdit->setText(QString::number(m_lineCount));
    m_minRadio->setChecked(true);
}

CTimeAcqrDlg::~CTimeAcqrDlg() {
    m_waitTimer->stop();
    bool ended = true;
    if (m_inFlight) {
        // The driver still writes into the buffer: end the transfer and wait for its end.
        m_device.AbortMeasure();
        // Waits about five seconds at least before giving up. The lock is released during each
        // sleep, since the callback needs it to report the end.
        for (int i = 0; i < 5000; ++i) {
            {
                std::lock_guard lock(m_relay->mutex);
                if (m_relay->ended) break;
            }
            QThread::msleep(1);
        }
        std::lock_guard lock(m_relay->mutex);
        ended = m_relay->ended;
    }
    {
        std::lock_guard lock(m_relay->mutex);
        // Cleared under the lock: a callback that comes later finds null and posts nothing to the
        // destroyed dialog.
        m_relay->dialog = nullptr;
    }
    // Moving a vector hands over its heap block, so the address the driver writes to stays valid.
    // The extra shared pointer keeps the relay's count above zero after this object's own pointer
    // is gone.
    if (!ended) {
        // Never ended: the buffer and the callback's context must outlive the transfer.
        new std::vector<std::uint8_t>(std::move(m_frames));
        new std::shared_ptr<Relay>(m_relay);
    }
}

// These sizes determine the buffer in OnStart and are compared with the document's format before
// each save. The document is not owned here; with a null one, every save fails.
void CTimeAcqrDlg::SetImageInfo(int width, int height, int bytesPerPixel, CVornAPLDoc* doc) {
    m_width = width;
    m_height = height;
    m_bytesPerPixel = bytesPerPixel;
    m_doc = doc;
}

// A null clock brings back the system clock, and an empty wallClock makes Now use std::time. The
// first one times the waits in milliseconds; the second supplies the times shown, logged and put
// into file names.
void CTimeAcqrDlg::SetClock(plat::Clock* clock, WallClock wallClock) {
    m_clock = clock != nullptr ? clock : &plat::SystemClock();
    m_wallClock = std::move(wallClock);
}

std::time_t CTimeAcqrDlg::Now() const { return m_wallClock ? m_wallClock() : std::time(nullptr); }

std::string CTimeAcqrDlg::FormatTime(std::time_t t, const char* format) const {
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[64] = {};
    std::strftime(text, sizeof text, format, &tm);
    return text;
}

int CTimeAcqrDlg::IsLineMode() const { return AppSettings().GetScanningMode() == 1 ? 1 : 0; }

std::vector<std::string> CTimeAcqrDlg::LogLines() const {
    std::vector<std::string> lines;
    for (int i = 0; i < m_log->count(); ++i) lines.push_back(m_log->item(i)->text().toStdString());
    return lines;
}

void CTimeAcqrDlg::showEvent(QShowEvent* event) {
    // Each opening takes the values from the device again, while a window that is merely restored
    // keeps what was typed.
    if (!event->spontaneous()) OnInitDialog();
    QDialog::showEvent(event);
}

void CTimeAcqrDlg::reject() {
    // Never while running: the dialog holds the buffer the driver writes into.
    if (!m_closeButton->isEnabled()) return;
    QDialog::reject();
}

void CTimeAcqrDlg::OnInitDialog() {
    m_stopButton->setEnabled(false);
    m_startIntervalSpin->setRange(1, 1000);
    m_updateIntervalSpin->setRange(1, 1000);
    int count = 10000;
    int acquired = 0, multi = 0, number = 0;
    std::string first, second;
    // 10000 stays in place when the device does not report its acquisition mode.
    if (m_device.GetAcquisitionMode(&acquired, &multi, &number, first, second, 1)) count = acquired;
    const int maxLines = m_device.GetMaxStorageLines();
    if (AppSettings().GetMonitorDataMode() == 1 && IsLineMode() && count > 1 && maxLines > 0 &&
        count > maxLines)
        count = maxLines;
    {
        // Blocked so that the control does not write its limited value into the edit. With a count
        // of 10000 and no storage limit reported, the control stops at 1000 while the edit, set
        // below, shows 10000.
        const QSignalBlocker block(m_lineCountSpin);
        m_lineCountSpin->setRange(1, maxLines > 0 ? maxLines : 1000);
        m_lineCountSpin->setValue(count);
    }
    // A negative count becomes 0, which OnStart refuses with a message.
    m_lineCount = static_cast<unsigned int>(count < 0 ? 0 : count);
    m_lineCountEdit->setText(QString::number(m_lineCount));
    if (IsLineMode()) {
        m_averaging = MeasureBarState().GetAveraging() != 0 ? 1 : 0;
        m_averageCheck->setChecked(m_averaging != 0);
        m_averageCheck->setEnabled(true);
    } else {
        m_averaging = 0;
        m_averageCheck->setChecked(false);
        m_averageCheck->setEnabled(false);
    }
    // A nonzero m_stop means that no run is active. This comes after the Average box has been set
    // up, because EnableControls decides on that box again, and it keeps the fields locked if the
    // dialog is shown during a run.
    EnableControls(m_stop.load() != 0 && !m_inFlight);
    m_stopButton->setEnabled(m_stop.load() == 0);
    OnUnitChanged();
}

void CTimeAcqrDlg::OnUnitChanged() {
    m_unit = m_secRadio->isChecked() ? 1 : 0;
    const QString unit =
        QString::fromStdString(Text(m_unit == 0 ? IDS_TA_UNIT_MIN : IDS_TA_UNIT_SEC));
    m_unit1->setText(unit);
    m_unit2->setText(unit);
    // An interval in seconds starts at 10, one in minutes at 1.
    const int low = m_unit == 0 ? 1 : 10;
    for (QSpinBox* spin : {m_startIntervalSpin, m_updateIntervalSpin}) {
        // A new range may move the control's value, and its signal would then overwrite the edit.
        // A typed 5 therefore survives the change to seconds, and OnStart judges the update
        // interval.
        const QSignalBlocker block(spin);
        spin->setRange(low, 1000);
    }
}

void CTimeAcqrDlg::OnFileSetting() {
    // The setting dialog starts from the current name; if it is cancelled, name, path and log stay
    // as they are.
    m_fileSettingDlg.m_fileName = m_fileName;
    if (RunModal(m_fileSettingDlg) != QDialog::Accepted) return;
    m_fileName = m_fileSettingDlg.m_fileName;
    m_path = m_fileSettingDlg.m_directory;
    // The file name becomes the last folder of the path: directory "/data" and name "test" give
    // "/data/test". OnStart creates that folder, and SaveAcquisition puts files beginning with
    // "test" into it.
    if (!m_path.empty() && m_path.back() != '/') m_path += '/';
    m_path += m_fileName;
    m_pathEdit->setText(QString::fromStdString(m_path));
    m_log->clear();
    m_countLabel->clear();
}

bool CTimeAcqrDlg::TakeValues() {
    // The fields are parsed into locals first, so a refused one leaves every member as it was. The
    // message is followed by the focus moving to the field at fault.
    unsigned int start = 0, update = 0, maxCount = 0, lineCount = 0;
    const struct {
        QLineEdit* edit;
        unsigned int* value;
    } fields[] = {{m_startIntervalEdit, &start},
                  {m_updateIntervalEdit, &update},
                  {m_maxCountEdit, &maxCount},
                  {m_lineCountEdit, &lineCount}};
    for (const auto& f : fields) {
        if (!ParseUnsigned(f.edit, f.value)) {
            AppMessageBox(Text(IDS_TA_NOT_UNSIGNED), MB_OK | MB_ICONEXCLAMATION);
            f.edit->setFocus();
            return false;
        }
    }
    m_startInterval = start;
    // The member is a signed int: 3000000000 would turn negative and be reported as too short.
    // Limited to INT_MAX, it fails the upper check in OnStart instead.
    m_updateInterval = update > INT_MAX ? INT_MAX : static_cast<int>(update);
    m_maxCount = maxCount;
    m_lineCount = lineCount;
    m_unit = m_secRadio->isChecked() ? 1 : 0;
    m_averaging = m_averageCheck->isChecked() ? 1 : 0;
    m_path = m_pathEdit->text().toStdString();
    return true;
}

void CTimeAcqrDlg::AddLog(const std::string& text) {
    m_log->addItem(QString::fromStdString(" " + text));
    m_log->scrollToBottom();
}

void CTimeAcqrDlg::FreeBuffers() {
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the
    // capacity. It must not run while a transfer is in flight; OnStart turns such a call away
    // first.
    std::vector<std::uint8_t>().swap(m_frames);
    m_stats = LineStats{};
    m_statsAllocated = false;
}

// Stop is not in the list: its state does not simply mirror the others, and the callers set it.
// Average also depends on line mode, since elsewhere there are no lines to average.
void CTimeAcqrDlg::EnableControls(bool idle) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_pathEdit, m_fileSettingButton, m_startIntervalEdit, m_startIntervalSpin,
             m_updateIntervalEdit, m_updateIntervalSpin, m_minRadio, m_secRadio, m_lineCountEdit,
             m_lineCountSpin, m_maxCountEdit})
        w->setEnabled(idle);
    m_averageCheck->setEnabled(idle && IsLineMode());
    m_startButton->setEnabled(idle);
    m_closeButton->setEnabled(idle);
}

void CTimeAcqrDlg::OnStart() {
    // A transfer in flight still writes into m_frames, which this method frees and allocates anew.
    if (!m_startButton->isEnabled() || m_inFlight) return;
    if (!TakeOpenEdits()) return;
    if (!TakeValues()) return;
    if (m_path.empty()) {
        AppMessageBox(Text(IDS_TA_ENTER_PATH), MB_OK);
        return;
    }
    std::error_code ec;
    // The folder is checked again after it is created, so a plain file of that name or a failed
    // creation ends the start here and not at the first save.
    if (!std::filesystem::is_directory(m_path, ec)) {
        std::filesystem::create_directories(m_path, ec);
        if (ec || !std::filesystem::is_directory(m_path, ec)) {
            AppMessageBox(Text(IDS_TA_CREATE_DIR_FAILED), MB_OK);
            return;
        }
    }
    // The lower limit applies to the update interval. The start interval may be shorter, and 0
    // lets the first acquisition begin at once.
    if (m_updateInterval < (m_unit == 0 ? 1 : 10)) {
        AppMessageBox(Text(IDS_TA_MIN_INTERVAL) +
                          Text(m_unit == 0 ? IDS_TA_MIN_INTERVAL_MIN : IDS_TA_MIN_INTERVAL_SEC),
                      MB_OK);
        return;
    }
    if (m_startInterval > 1000 || m_updateInterval > 1000) {
        AppMessageBox(
            Text(IDS_TA_MAX_INTERVAL) + Text(m_unit == 0 ? IDS_TA_UNIT_MIN : IDS_TA_UNIT_SEC),
            MB_OK);
        return;
    }
    // Kept in seconds: 5 minutes become 300. This is the first wait; EndWait then switches to the
    // update interval.
    m_interval = static_cast<long long>(m_startInterval) * (m_unit == 0 ? 60 : 1);
    m_latestStart = Now();
    m_latestStartMs = m_clock->NowMs();
    FreeBuffers();
    // Negative sizes count as 0 and are refused below, so they cannot wrap around to a huge
    // unsigned number.
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(m_width < 0 ? 0 : m_width) *
                                     static_cast<std::uint64_t>(m_height < 0 ? 0 : m_height) *
                                     static_cast<std::uint64_t>(m_bytesPerPixel);
    // Two bytes per pixel are required because CalcLineStats reads the buffer as 16-bit values.
    if (m_bytesPerPixel != 2 || frameBytes == 0) {
        AppMessageBox(Text(IDS_TA_IMAGE_SIZE_INVALID), MB_OK | MB_ICONERROR);
        return;
    }
    if (m_lineCount == 0) {
        AppMessageBox(Text(IDS_TA_COUNT_ZERO), MB_OK);
        return;
    }
    const int maxLines = m_device.GetMaxStorageLines();
    // With 5000 lines entered and room for 4096, OK continues with 4096 and shows that number in
    // the field, while Cancel gives up the start.
    if (AppSettings().GetMonitorDataMode() == 1 && IsLineMode() && m_lineCount > 1 &&
        maxLines > 0 && m_height == 1 && static_cast<unsigned int>(maxLines) < m_lineCount) {
        const std::string question = TextWith(IDS_LINE_NUMBER_EXCEEDED, maxLines) + "\n" +
                                     TextWith(IDS_TA_SET_LINE_NUMBER, maxLines);
        if (AppMessageBox(question, MB_OKCANCEL) != IDOK) return;
        m_lineCount = static_cast<unsigned int>(maxLines);
        m_lineCountEdit->setText(QString::number(m_lineCount));
    }
    // Sizes in 64 bits: a frame or the whole buffer may exceed what the driver's int holds.
    const std::uint64_t total = frameBytes * m_lineCount;
    // Within these limits the product stays below 2^62, so total has not wrapped when it is used.
    // AcquireNext relies on them too when it passes both numbers on as int.
    if (frameBytes > static_cast<std::uint64_t>(INT_MAX) || m_lineCount > INT_MAX) {
        AppMessageBox(Text(IDS_TA_BUFFER_TOO_LARGE), MB_OK | MB_ICONERROR);
        return;
    }
    try {
        m_frames.assign(static_cast<std::size_t>(total), 0);
        // Statistics are set up just for several single-row lines; m_statsAllocated later tells
        // SaveAcquisition that they may be used.
        if (IsLineMode() && m_lineCount > 1 && m_height == 1) {
            m_stats.Reset(static_cast<std::size_t>(m_width));
            m_statsAllocated = true;
        }
    } catch (const std::bad_alloc&) {
        FreeBuffers();
        AppMessageBox(Text(IDS_TA_NO_MEMORY), MB_OK | MB_ICONERROR);
        return;
    } catch (const std::length_error&) {
        FreeBuffers();
        AppMessageBox(Text(IDS_TA_NO_MEMORY), MB_OK | MB_ICONERROR);
        return;
    }
    // The run's state changes only here, after every check and the allocation, so a refused start
    // does not look like a running one.
    m_stop = 0;
    m_completed = false;
    m_counter = 0;
    EnableControls(false);
    m_stopButton->setEnabled(true);
    m_countLabel->setText(QStringLiteral("0000"));
    m_updateLabel->clear();
    const std::string startText = FormatTime(m_latestStart, kTimeFormat);
    m_startTimeLabel->setText(QString::fromStdString(startText));
    m_nextTimeLabel->setText(
        QString::fromStdString(FormatTime(m_latestStart + m_interval, kTimeFormat)));
    m_log->clear();
    AddLog(Text(IDS_TA_LOG_START) + startText);
    BeginWait(WAIT_FIRST);
}

void CTimeAcqrDlg::BeginWait(Wait wait) {
    m_wait = wait;
    // Polls once right away, so an interval that has already passed, or a stop, does not wait for
    // the first timer tick. m_wait is set before that because PollWait does nothing without it.
    if (!PollWait()) m_waitTimer->start();
}

bool CTimeAcqrDlg::PollWait() {
    if (m_wait == WAIT_NONE) {
        m_waitTimer->stop();
        return false;
    }
    // An interval of 300 ends 300000 ms after the last start. A set m_stop ends the wait at the
    // next poll, within about 200 ms.
    if (m_stop.load() == 0 &&
        m_clock->NowMs() < m_latestStartMs + static_cast<std::uint64_t>(m_interval) * 1000u)
        return false;
    m_waitTimer->stop();
    // The next interval counts from here, the start of an acquisition and not its end. With an
    // interval of 10 s and an acquisition of 4 s, 6 s of waiting remain; a longer acquisition
    // leaves none.
    m_latestStart = Now();
    m_latestStartMs = m_clock->NowMs();
    EndWait();
    return true;
}

bool CTimeAcqrDlg::TakeOpenEdits() {
    CMainFrame* frame = bar::Frame();
    return frame != nullptr ? frame->TakeOpenEdits() : TakeOpenSpinEdits({this});
}

void CTimeAcqrDlg::EndWait() {
    const Wait wait = m_wait;
    // Cleared before anything else happens, so a poll arriving during a message finds no wait to
    // end a second time.
    m_wait = WAIT_NONE;
    // Each acquisition runs with what the fields show: a value typed into a bar and left open is
    // taken first, as Enter would; a refused one (its message shown) ends the run before anything
    // reaches the camera.
    if (m_stop.load() == 0 && !TakeOpenEdits()) {
        AbortRun();
        return;
    }
    if (wait == WAIT_FIRST) {
        m_interval = static_cast<long long>(m_updateInterval) * (m_unit == 0 ? 60 : 1);
        // Stopped during the first wait: the abort is logged here with a count of 0, and
        // AcquireNext below sees m_stop and just enables the controls again.
        if (m_stop.load() != 0) {
            AddLog(Text(IDS_TA_LOG_ABORTED) + FormatTime(Now(), kTimeFormat));
            AddLog(TextWith(IDS_TA_LOG_COUNT, m_counter));
        }
        m_counter = 0;
        m_device.StopCamera(1);
        AcquireNext();
        return;
    }
    if (m_stop.load() == 0) {
        AcquireNext();
        return;
    }
    FinishRun();
}

// Ends the run without going through OnStop. FinishRun reads m_countBeforeStop and m_completed, so
// both are set before it is called.
void CTimeAcqrDlg::AbortRun() {
    m_stop = 1;
    m_countBeforeStop = m_counter;
    m_counter = 0;
    m_completed = false;
    FinishRun();
    m_stopButton->setEnabled(false);
}

void CTimeAcqrDlg::FinishRun() {
    AddLog(Text(m_completed ? IDS_TA_LOG_COMPLETION : IDS_TA_LOG_ABORTED) +
           FormatTime(Now(), kTimeFormat));
    // OnStop and AbortRun reset m_counter, so the number for the log comes from the copy they made
    // first.
    AddLog(TextWith(IDS_TA_LOG_COUNT, m_countBeforeStop));
    EnableControls(true);
}

void CTimeAcqrDlg::AcquireNext() {
    m_device.StopCamera(1);
    ++m_counter;
    if (m_stop.load() != 0) {
        EnableControls(true);
        return;
    }
    // A stop during the transfer resets m_counter to 0. The copy keeps the number that the files
    // and the log still need.
    m_acqNumber = m_counter;
    {
        std::lock_guard lock(m_relay->mutex);
        // Both flags are set before the transfer starts, since its end may be reported before
        // StartAcquire has returned.
        m_relay->ended = false;
    }
    m_inFlight = true;
    const int frameBytes = m_bytesPerPixel * m_height * m_width;
    if (m_device.StartAcquire(frameBytes, static_cast<int>(m_lineCount), m_frames.data(),
                              &CTimeAcqrDlg::TimerAcquireCallback, m_relay.get(), 2, 0)) {
        m_device.StartCameraAcquire(1);
        return;
    }
    // Left running without acquisitions until the user stops.
    m_inFlight = false;
    std::lock_guard lock(m_relay->mutex);
    m_relay->ended = true;
}

int CTimeAcqrDlg::TimerAcquireCallback(int event, const void* /*data*/, void* user) {
    // Events other than the end are ignored. The lock is held across the null test and the
    // posting, so the destructor cannot clear the pointer in between.
    if (event != IMG_NOTIFY_END || user == nullptr) return 0;
    auto* relay = static_cast<Relay*>(user);
    std::lock_guard lock(relay->mutex);
    relay->ended = true;
    if (relay->dialog == nullptr) return 0;
    // Queued: the end is handled on the user-interface thread (dropped when the dialog is gone).
    PostToUiThread(relay->dialog, [dlg = relay->dialog] { dlg->OnAcquisitionEnd(); });
    return 0;
}

void CTimeAcqrDlg::OnAcquisitionEnd() {
    // An end notice is handled once; one that arrives with no transfer in flight is dropped.
    if (!m_inFlight) return;
    m_inFlight = false;
    const int number = m_acqNumber;
    // An acquisition that was stopped midway is still saved here under its own number before the
    // run is closed.
    if (!SaveAcquisition(number)) {
        AppMessageBox(Text(IDS_TA_SAVE_ERROR), MB_OK);
        // The run ends here; Stop re-enables the controls.
        if (m_stop.load() != 0) EnableControls(true);
        return;
    }
    char count[16];
    std::snprintf(count, sizeof count, "%04d", number);
    const std::string update = FormatTime(m_latestStart, kTimeFormat);
    m_countLabel->setText(QString::fromLatin1(count));
    m_updateLabel->setText(QString::fromStdString(update));
    m_nextTimeLabel->setText(
        QString::fromStdString(FormatTime(m_latestStart + m_interval, kTimeFormat)));
    AddLog(TextWith(IDS_TA_LOG_ACQUIRED, number) + update);
    m_device.StopCamera(1);
    // A maximum of 0 means no limit. With 3, the third saved acquisition calls OnStop, which keeps
    // 3 for the log.
    if (m_maxCount != 0 && m_stop.load() == 0 &&
        static_cast<unsigned int>(m_counter) >= m_maxCount) {
        OnStop();
        // Set after OnStop so that FinishRun logs completion and not an abort. With m_stop set,
        // the BeginWait below ends at once and leads there.
        m_completed = true;
    }
    BeginWait(WAIT_NEXT);
}

int CTimeAcqrDlg::SaveAcquisition(int number) {
    // Returns 0 for any failure, which ends the run in OnAcquisitionEnd.
    if (m_doc == nullptr) return 0;
    // The writers read frames of the document's image format: it must still be the size the
    // buffer was made for, or they would read past it.
    const tagIMAGE_FORMAT_INFO& format = m_doc->GetImageFormat();
    if (static_cast<std::int64_t>(format.width) * format.height * format.bytesPerPixel !=
        static_cast<std::int64_t>(m_width) * m_height * m_bytesPerPixel)
        return 0;
    const std::string stamp = FormatTime(Now(), "%y%m%d_%H%M");
    char suffix[16];
    // The time stamp has a resolution of one minute, so the number tells apart acquisitions within
    // the same minute; 7 becomes "_0007".
    std::snprintf(suffix, sizeof suffix, "_%04d", number);
    const std::string base = m_path + "/" + m_fileName + stamp + suffix;
    const std::string text = base + ".txt", binary = base + ".bin";
    // An earlier run's files are never replaced.
    std::error_code ec;
    if (std::filesystem::exists(text, ec) || std::filesystem::exists(binary, ec)) return 0;
    // Both files or neither: the binary file must be one that File > Open takes back, checked
    // before the text file is written.
    const bool averaged =
        m_statsAllocated && m_lineCount > 1 && m_height == 1 && IsLineMode() && m_averaging != 0;
    std::string reason;
    // An averaged result is a single line, so it is checked as one frame however many lines were
    // acquired.
    if (!CheckMeasFramesMemory(static_cast<std::uint64_t>(m_width) * m_height * m_bytesPerPixel,
                               averaged ? 1 : m_lineCount, "measurement", reason))
        return 0;
    if (m_statsAllocated && m_lineCount > 1 && m_height == 1 && IsLineMode()) {
        CalcLineStats(reinterpret_cast<const std::uint16_t*>(m_frames.data()),
                      static_cast<int>(m_lineCount), m_width, m_stats);
        tagLINE_STAT_INFO info;
        // These point into m_stats and stay valid through the two writes below, because
        // FreeBuffers and the next calculation come later.
        info.average = m_stats.average.data();
        info.minimum = m_stats.minimum.data();
        info.maximum = m_stats.maximum.data();
        info.peakToPeak = m_stats.peakToPeak.data();
        info.stdDev = m_stats.stdDev.data();
        info.averagingCount = m_averaging;
        // With averaging on, both files hold the one averaged line; otherwise they hold all lines.
        // The statistics go into the binary file either way.
        if (m_averaging != 0) {
            if (!m_doc->SaveTextFromBuffer(text, m_stats.average.data(), 1)) return 0;
            return m_doc->SaveBinaryFromBuffer(binary, m_stats.average.data(), 1, &info);
        }
        const int lines = static_cast<int>(m_lineCount);
        if (!m_doc->SaveTextFromBuffer(text, m_frames.data(), lines)) return 0;
        return m_doc->SaveBinaryFromBuffer(binary, m_frames.data(), lines, &info);
    }
    const int frames = static_cast<int>(m_lineCount);
    if (!m_doc->SaveTextFromBuffer(text, m_frames.data(), frames)) return 0;
    return m_doc->SaveBinaryFromBuffer(binary, m_frames.data(), frames, nullptr);
}

namespace {

// Lines added up per chunk in 32-bit sums: a chunk's sum of 16-bit values cannot overflow.
constexpr int kLinesPerChunk = 65536;

}  // namespace

void CTimeAcqrDlg::CalcLineStats(const std::uint16_t* lines, int count, int width, LineStats& s) {
    // An empty input leaves the earlier statistics in s unchanged.
    if (count <= 0 || width <= 0) return;
    const auto w = static_cast<std::size_t>(width);
    s.Reset(w);
    // One pass over the lines in integers (the vector kernel of the per-pixel sums over frames):
    // the sums and the sums of squares are exact, so the population deviation comes from
    // count * sum(v^2) - sum(v)^2 without cancellation.
    std::vector<const std::uint16_t*> rows(static_cast<std::size_t>(count));
    // The kernel takes one pointer per row; row i begins i * width values into the buffer.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = lines + i * w;
    std::vector<std::uint32_t> sum(w);
    std::vector<std::uint64_t> total(w, 0), totalSquares(w, 0);
    // The opposite extremes as starting values make the first line set both minimum and maximum.
    std::vector<std::uint16_t> minimum(w, 0xFFFF), maximum(w, 0);
    for (int first = 0; first < count; first += kLinesPerChunk) {
        // 65536 values of 65535 add up to 4294901760, just below 2^32. 150000 lines are split into
        // chunks of 65536, 65536 and 18928.
        const int chunk = std::min(kLinesPerChunk, count - first);
        // The 32-bit sums start again for each chunk and are added to the 64-bit totals
        // afterwards; squares, minimum and maximum carry on across the chunks.
        std::fill(sum.begin(), sum.end(), 0u);
        plat::kern::AccumulateColumns16(rows.data() + first, chunk, 0, w, nullptr, nullptr,
                                        sum.data(), totalSquares.data(), maximum.data(),
                                        minimum.data());
        for (std::size_t x = 0; x < w; ++x) total[x] += sum[x];
    }
    // The line count times the sum of squares can exceed 64 bits, so the difference is formed in
    // 128.
    __extension__ using Wide = unsigned __int128;
    const auto n = static_cast<std::uint64_t>(count);
    for (std::size_t x = 0; x < w; ++x) {
        s.sum[x] = static_cast<double>(total[x]);
        // The integer part of the mean.
        s.average[x] = static_cast<std::uint16_t>(total[x] / n);
        s.minimum[x] = minimum[x];
        s.maximum[x] = maximum[x];
        s.peakToPeak[x] = static_cast<std::uint16_t>(maximum[x] - minimum[x]);
        // sqrt(sum((v - mean)^2) / count) = sqrt(count * sum(v^2) - sum(v)^2) / count.
        const Wide spread =
            static_cast<Wide>(totalSquares[x]) * n - static_cast<Wide>(total[x]) * total[x];
        // For the values 10 and 13 the sum is 23 and the sum of squares 269: 2 * 269 - 23 * 23 =
        // 9, and 3 / 2 = 1.5. The difference is never negative, so the unsigned type suffices.
        s.stdDev[x] = std::sqrt(static_cast<double>(spread)) / static_cast<double>(n);
    }
}

void CTimeAcqrDlg::OnStop() {
    // With a document present the stop goes ahead only when StopMeasurement returns 1; otherwise
    // the run continues unchanged.
    if (m_doc != nullptr && m_doc->StopMeasurement() != 1) return;
    m_stop = 1;
    // The count is kept for FinishRun before it is reset, because the log entry is written later,
    // when the wait or the transfer has ended.
    m_countBeforeStop = m_counter;
    m_counter = 0;
    // Start and Close wait for the end of an acquisition in progress: its buffer must live.
    EnableControls(true);
    // A pending wait or transfer still has to close the run: the next poll or OnAcquisitionEnd
    // leads to EnableControls, which releases Start and Close.
    if (m_inFlight || m_wait != WAIT_NONE) {
        m_startButton->setEnabled(false);
        m_closeButton->setEnabled(false);
    }
    m_stopButton->setEnabled(true);
}
