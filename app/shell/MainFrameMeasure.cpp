// The main frame's measurement commands (Acquire, Monitor, Stop and the repeated acquisitions of
// type 0x20009), the handlers of the document's measurement messages, the progress bar over
// the message pane, the rate pane and the line-frequency panes.
#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QStatusTipEvent>

#include <cstdio>

#include "CameraTypeGroups.h"
#include "ClockTiming.h"
#include "CmdTarget.h"
#include "DialogSupport.h"
#include "ExposurOptDocWin.h"
#include "MainFrame.h"
#include "MeasureCtlDocWin.h"
#include "MessageService.h"
#include "ProgressBar.h"
#include "Resource.h"
#include "StringTable.h"
#include "SystemGainDlg.h"
#include "VornAPLApp.h"
#include "VornAPLDoc.h"

namespace {

// Starts and stops measurements for the current document and turns the messages they send back
// into progress, status panes and view updates. The commands set the flags in m_measureFlags
// before starting the document, and OnFrameMessage sorts what returns to the handlers. A state
// message fixes m_totalFrames and builds the progress bar, so it has to come before the progress
// messages that count against that total. A repeated acquisition runs in a loop: OnMonitor starts
// it, WM_MONITOR_AGAIN leads back to OnMonitor, and the stop flag set by OnStop breaks the chain.
constexpr unsigned int IDS_LINE_MODE_QUESTION = 41001;
constexpr int kProgressSize = 64;
constexpr unsigned int kMaxMonitoringCycle = 999999999u;
constexpr int kRatePane = 14;
constexpr int kLampPane = 15;
constexpr int kLampOnIcon = 214;
constexpr int kLampOffIcon = 215;

// The format must take exactly two ints, since the compiler does not match them here. Text beyond
// 63 characters is cut, not overrun.
std::string Format(const char* format, int a, int b) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Commands

bool CMainFrame::OfferLineMode() {
    // A line camera measured in area mode: the switch to line mode first, or nothing.
    if (m_app.MeasureMode() != 2 || m_app.PartNumberFlag() == 0) return true;
    if (AppMessageBox(vornres::LoadString(IDS_LINE_MODE_QUESTION), MB_OKCANCEL | MB_ICONWARNING) !=
        IDOK)
        return false;
    // After OK the caller's command goes on in the same call, now in line mode; Cancel ends it
    // before a flag or thread has been touched.
    OnLineScanningMode();
    return true;
}

void CMainFrame::OnAcquire() {
    CVornAPLDoc* doc = m_app.CurrentDocument();
    if (doc == nullptr || !OfferLineMode()) return;
    doc->OpenDefaultView();
    CWaitCursor wait;
    // Paused before the start and resumed below only if nothing started; after a successful start
    // this method leaves the thread paused.
    PauseTemperatureThread();
    m_measureFlags.SetAcquireFlag(1);
    m_measureFlags.SetRepeatAcquire(0);
    m_measureFlags.SetRepeatStopFlag(0);
    m_measureFlags.SetFrameCounter(0);
    CVornDevice& dev = m_app.GetDevice();
    // Stays 0 when the acquisition mode cannot be read, so that failure also reaches the resume
    // below.
    int started = 0;
    if (HasLineStorageCount(dev.GetCameraType())) {
        int count = 0, multi = 0, number = 0;
        std::string first, second;
        if (dev.GetAcquisitionMode(&count, &multi, &number, first, second, 1)) {
            // Several lines without Multiline are taken by monitoring, which sends WM_MEAS_STOP
            // once the requested count has come.
            if (count > 1 && m_wndMeasureBar->IsMultiLine() == 0) started = doc->StartMonitor();
            else started = doc->StartAcquisition();
        }
    } else {
        started = doc->StartAcquisition();
    }
    if (!started && IsTemperatureThreadRunning() == 0) ResumeTemperatureThread();
    UpdateCommandUI();
}

void CMainFrame::OnMonitor() {
    CVornAPLDoc* doc = m_app.CurrentDocument();
    if (doc == nullptr || !OfferLineMode()) return;
    doc->OpenDefaultView();
    // This also runs for each repeated round, so the frame counter restarts at 0 every time and an
    // earlier stop request is erased. OnMonitorAgain therefore has to test the stop flag before it
    // calls here.
    m_measureFlags.SetFrameCounter(0);
    m_measureFlags.SetAcquireFlag(0);
    m_measureFlags.SetRepeatAcquire(0);
    m_measureFlags.SetRepeatStopFlag(0);
    CVornDevice& dev = m_app.GetDevice();
    if (HasLineStorageCount(dev.GetCameraType())) {
        int count = 0, multi = 0, number = 0;
        std::string first, second;
        if (!dev.GetAcquisitionMode(&count, &multi, &number, first, second, 1)) return;
        // A count of 8 with Multiline on repeats whole acquisitions; a count of 1, or Multiline
        // off, is ordinary monitoring.
        if (count >= 2 && m_wndMeasureBar->IsMultiLine() != 0) {
            // Monitoring made of repeated acquisitions: each end posts WM_MONITOR_AGAIN.
            m_measureFlags.SetRepeatAcquire(1);
            // Enabled before the start because UpdateCommandUI runs only after StartAcquisition
            // has returned.
            for (QAction* a : Actions(ID_STOP)) a->setEnabled(true);
            if (!doc->StartAcquisition()) {
                // Left at 1 after a failed start, the flag would send a later Stop down the repeat
                // path, which can return without stopping the document.
                m_measureFlags.SetRepeatAcquire(0);
                if (IsTemperatureThreadRunning() == 0) ResumeTemperatureThread();
            }
        } else {
            doc->StartMonitor();
        }
    } else {
        doc->StartMonitor();
    }
    UpdateCommandUI();
}

void CMainFrame::OnStop() {
    CWaitCursor wait;
    if (m_measureFlags.RepeatAcquire() == 1) {
        // The flag makes OnMonitorAgain drop a round that is already posted.
        m_measureFlags.SetRepeatStopFlag(1);  // no acquisition follows this one
        // With the first trigger mode the running acquisition completes by itself.
        if (m_wndExposureBar->GetTriggerIndex() == 0) return;
    }
    // Never waits for the measurement's worker: this may run inside its send.
    if (CVornAPLDoc* doc = m_app.CurrentDocument()) doc->StopMeasurement();
}

void CMainFrame::OnMonitorAgain(unsigned int number) {
    CVornAPLDoc* doc = m_app.CurrentDocument();
    // Posted: by now the document may be closed, replaced, stopped or measuring again.
    if (doc == nullptr || !doc->IsCurrentMeasurement(number) ||
        doc->WasStopRequestedSince(number) || m_measureFlags.RepeatStopFlag() != 0)
        return;
    // The repeat obeys the same enabling rule as the user's command, so a state that disables
    // Monitor also ends the chain.
    if (!CommandState(ID_MONITOR).m_enabled) return;
    // The next acquisition reads the settings as the command does: what was typed meanwhile is
    // taken first.
    if (!TakeOpenEdits()) return;
    OnMonitor();
}

// Reaching the requested count ends like a user's Stop. For monitoring begun by OnAcquire the
// repeat flag is 0, so OnStop goes straight to StopMeasurement.
void CMainFrame::OnMeasureStop() { OnStop(); }

// ---------------------------------------------------------------------------------------------
// Messages

std::intptr_t CMainFrame::OnFrameMessage(unsigned int msg, std::uintptr_t wParam,
                                         std::intptr_t lParam) {
    // Only the state and update messages carry a document here. For the others lParam is a number
    // or a value's address, so this pointer must not be followed before the switch has picked the
    // message.
    auto* doc = reinterpret_cast<CVornAPLDoc*>(lParam);
    switch (msg) {
        case WM_MEAS_STATE:
            OnMeasureState(static_cast<int>(wParam), doc);
            return 0;
        case WM_MEAS_UPDATE:
            return OnMeasureUpdate(static_cast<std::uint32_t>(wParam), doc);
        case WM_MEAS_RATE:
            // The handler reads the value through this pointer during the call, so the sender must
            // keep it alive until the call returns.
            OnMeasureRate(static_cast<int>(wParam), reinterpret_cast<const void*>(lParam));
            return 0;
        case WM_MEAS_PROGRESS:
            OnMeasureProgress(static_cast<int>(wParam), static_cast<int>(lParam));
            return 0;
        case WM_MONITOR_AGAIN:
            OnMonitorAgain(static_cast<unsigned int>(lParam));
            return 0;
        case WM_MEAS_STOP:
            OnMeasureStop();
            return 0;
        case WM_LINEFREQ_V:
            OnLineFrequencyV();
            return 0;
        case WM_LINEFREQ_H:
            OnLineFrequencyH();
            return 0;
        case WM_COMMAND:
            // The stop timer's Stop carries its measurement's number.
            if (wParam == ID_MEASURE_STOP) {
                // A timer message left over from an earlier measurement has another number and
                // must not stop the one now running.
                CVornAPLDoc* current = m_app.CurrentDocument();
                if (current != nullptr &&
                    current->IsCurrentMeasurement(static_cast<unsigned int>(lParam)))
                    OnStop();
            }
            return 0;
        default:
            // Tells the caller the message was not handled; WM_MEAS_UPDATE can also give 1, there
            // with its own meaning.
            return 1;
    }
}

// A null document stands for the current one. News of a document that is not current leaves the
// progress bar, the message pane and the measure bar alone, but still runs that document's own
// state update.
void CMainFrame::OnMeasureState(int state, CVornAPLDoc* doc) {
    CVornAPLDoc* current = m_app.CurrentDocument();
    if (doc == nullptr || doc == current) {
        CVornAPLDoc* shown = doc != nullptr ? doc : current;
        switch (state) {
            case MEAS_STATE_ACQUIRE: {
                int total = 0;
                if (shown != nullptr)
                    total = m_app.MeasureMode() == 1 && m_app.Averaging() != 0
                                ? shown->GetValidFrameCount()
                                : shown->GetFrameCount();
                // Kept for OnMeasureProgress, which has no other source for the total. A single
                // frame gets no bar.
                m_totalFrames = total;
                if (total > 1) ShowProgress(Format("%3d / %d", 1, total), total);
                break;
            }
            case MEAS_STATE_MONITOR: {
                // The monitoring store fills its frames as they come, so at the start the frames
                // it will hold are the requested count (one averaged frame with averaging).
                int total = 0;
                if (shown != nullptr)
                    total = m_app.Averaging() != 0
                                ? shown->GetValidFrameCount()
                                : static_cast<int>(shown->GetMonitorRequestedCount());
                m_totalFrames = total;
                if (total > 1) {
                    ShowProgress("     ", total);
                    ShowProgress(Format("%d / %d", 1, total), total);
                }
                // The message pane shows this count while monitoring, so each monitoring starts
                // again from "[ 0 ]".
                m_monitorCycle = 0;
                break;
            }
            case MEAS_STATE_STOPPED:
                RemoveProgress(0);
                break;
            case MEAS_STATE_COMPLETED:
                // A completed measurement shows the bar full for a moment before it goes; a
                // stopped one removes it as it stands.
                RemoveProgress(1);
                break;
            default:
                break;
        }
        // Leaving a measurement, and a new or closed document, put back the idle message: the
        // monitoring cycle counter ("[ n ]") belongs to the monitoring alone.
        if (state == MEAS_STATE_STOPPED || state == MEAS_STATE_COMPLETED ||
            state == MEAS_STATE_OPENED || state == MEAS_STATE_CLOSED)
            SetPaneText(0, vornres::LoadString(IDS_READY));
        // The state travels in the upper 16 bits, so a state of 3 is passed as 0x30000 with the
        // lower half empty.
        m_wndMeasureBar->UpdateFromDocument(static_cast<std::uint32_t>(state) << 16);
    }
    if (doc != nullptr) doc->RunStateUpdate(state);
    if (m_systemGainDlg) m_systemGainDlg->UpdateButtons();
    RefreshBars(BAR_ALL);
    UpdateCommandUI();
    update();
}

std::intptr_t CMainFrame::OnMeasureUpdate(std::uint32_t hints, CVornAPLDoc* doc) {
    // No wait cursor in measure state 2 or during play, where updates follow one another and the
    // cursor would keep flickering.
    const bool quiet = m_app.GetDevice().GetMeasureState() == 2 || m_app.PlayFlag() != 0;
    std::unique_ptr<CWaitCursor> wait;
    // Held by pointer so that the cursor, when made, lasts until the method returns and covers the
    // view update.
    if (!quiet) wait = std::make_unique<CWaitCursor>();
    // 1 from the document leaves the bits pending: an update of its views is under way.
    const int answer = doc != nullptr ? doc->RunViewUpdate(hints) : 0;
    if (doc == nullptr || doc == m_app.CurrentDocument())
        m_wndMeasureBar->UpdateFromDocument(hints & HINT_ALL);
    update();
    return answer;
}

void CMainFrame::OnMeasureProgress(int kind, int frameIndex) {
    if (m_totalFrames <= 1) return;
    if (kind == 1) {
        // Kind 1 carries no usable index: the bar jumps to the full total.
        UpdateProgress(m_totalFrames, Format("%3d / %d", m_totalFrames, m_totalFrames));
    } else if (kind == 2) {
        // The index counts from 0. With a total of 8, index 7 gives n = 8, shows "8 / 8" and
        // completes one cycle; index 6 shows "7 / 8" and leaves the cycle alone. After 999999999
        // the cycle count returns to 0.
        const int n = frameIndex + 1;
        if (n >= m_totalFrames)
            m_monitorCycle = m_monitorCycle >= kMaxMonitoringCycle ? 0 : m_monitorCycle + 1;
        UpdateProgress(n, Format("%d / %d", n, m_totalFrames));
    }
}

void CMainFrame::OnMeasureRate(int kind, const void* value) {
    if (kind == 2) {
        // The value's type depends on the kind: an int for the lamp, a double for the rate. A
        // missing value reads as lamp off or rate 0.
        const int lamp = value != nullptr ? *static_cast<const int*>(value) : 0;
        SetPaneIcon(kLampPane, lamp == 1 ? kLampOnIcon : kLampOffIcon);
    } else if (kind == 1) {
        const int type = m_app.GetDevice().GetCameraType();
        double rate = value != nullptr ? *static_cast<const double*>(value) : 0.0;
        if (!IsRateType(type)) {
            SetPaneText(kRatePane, std::string());
        } else {
            const int unit = m_paneValues.RateUnit();
            // The rate goes in and out: a camera that reports its own keeps the value passed, for
            // other rate types it is replaced by one worked out from the settings.
            CalcLineRate(&rate, unit);
            // A reported rate shows in microseconds as its period.
            if (ReportsOwnRate(type) && unit == 1) rate = InvertMicroseconds(rate);
            const char* format = unit == 1            ? "\t\t%.2fusec"
                                 : HasFrameRate(type) ? "\t\t%.2ffps"
                                                      : "\t\t%.2flps";
            SetPaneText(kRatePane, Format(format, rate));
        }
    }
    update();
}

// Sends 0 down the normal path, so the pane is not always emptied: a camera that does not report
// its own rate shows the calculated one, and only types without a rate get blank text.
void CMainFrame::ClearRatePane() {
    const double zero = 0.0;
    OnMeasureRate(1, &zero);
}

void CMainFrame::SetLineFrequencies(double vertical, double horizontal) {
    // Stored before posting, because the messages carry no values and their handlers read the
    // panes' values when they arrive.
    m_paneValues.SetLineFrequencies(static_cast<float>(vertical), static_cast<float>(horizontal));
    FrameMessenger().PostFrameMessage(WM_LINEFREQ_V, 0, 0);
    FrameMessenger().PostFrameMessage(WM_LINEFREQ_H, 0, 0);
}

void CMainFrame::OnLineFrequencyV() {
    const double kilohertz = m_paneValues.LineFrequencyV();
    // 1234.5 becomes "1234.500" and then "1,234.500 KHz".
    SetPaneText(10, "\t\t" + FormatThousands(Format("%.3f", kilohertz)) + " KHz");
}

void CMainFrame::OnLineFrequencyH() {
    const double kilohertz = m_paneValues.LineFrequencyH();
    SetPaneText(12, "\t\t" + FormatThousands(Format("%.3f", kilohertz)) + " KHz");
}

std::string FormatThousands(const std::string& text) {
    // Text with any other character, such as "inf" or "nan", comes back unchanged.
    if (text.find_first_not_of("1234567890.+- ") != std::string::npos) return text;
    // Leading blanks and a sign stay in front of the digits.
    std::size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return text;
    if (text[start] == '+' || text[start] == '-') ++start;
    std::size_t point = text.find('.', start);
    // Without a decimal point the whole rest of the text counts as the integer part.
    if (point == std::string::npos) point = text.size();
    std::size_t end = start;
    while (end < point && text[end] >= '0' && text[end] <= '9') ++end;
    const std::string digits = text.substr(start, end - start);
    if (digits.size() <= 3) return text;
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three: "1234567" gets
        // one before the 2 and one before the 5. The test on i keeps "123456" from starting with a
        // comma.
        if (i != 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    // The sign and the fraction are put back untouched, so "-1234.5" gives "-1,234.5".
    return text.substr(0, start) + grouped + text.substr(end);
}

void CMainFrame::OnSetMessageString(const std::string& text) {
    CVornDevice& dev = m_app.GetDevice();
    std::string shown = text;
    // While monitoring without averaging the text passed in is discarded, so command prompts
    // cannot displace the cycle counter; InGaAs types show an empty pane instead.
    if (dev.GetMeasureState() == 2 && m_app.Averaging() == 0) {
        if (IsInGaAsType(dev.GetCameraType())) {
            shown.clear();
        } else {
            char counter[32];
            std::snprintf(counter, sizeof counter, "[ %u ]", m_monitorCycle);
            shown = counter;
        }
    }
    SetPaneText(0, shown);
}

bool CMainFrame::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        // Command prompts go to the message pane (the base would hide the panes for them).
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        // Qt sends an empty tip when the pointer leaves an action, which restores the idle
        // message. Going through OnSetMessageString keeps the counter in place while monitoring.
        OnSetMessageString(tip.isEmpty() ? vornres::LoadString(IDS_READY) : tip.toStdString());
        return true;
    }
    return QMainWindow::event(event);
}

// ---------------------------------------------------------------------------------------------
// Progress bar

bool CMainFrame::ShowProgress(const std::string& text, int range) {
    // The old bar is destroyed before the new one is created, so two never exist together. If
    // Create fails, m_progress stays null and the update and remove methods do nothing.
    m_progress.reset();
    auto bar = std::make_unique<CProgressBar>();
    if (!bar->Create(this, text, kProgressSize, range, 0, true)) return false;
    bar->SetPos(0);
    m_progress = std::move(bar);
    return true;
}

void CMainFrame::UpdateProgress(int position, const std::string& text) {
    if (!m_progress) return;
    if (position < 0) {
        m_progress->Fill();
        m_progress->SetText(text);
        // Painted at once, since the sleep that follows holds up the event loop and a queued paint
        // would come too late.
        m_progress->repaint();
        m_app.GetDevice().Clock().SleepMs(20);
    } else {
        m_progress->SetPos(position);
        m_progress->SetText(text);
    }
}

void CMainFrame::RemoveProgress(int fill) {
    if (!m_progress) return;
    if (fill) {
        m_progress->Fill();
        m_app.GetDevice().Clock().SleepMs(10);
    }
    m_progress->Clear();
    m_progress.reset();
}

// ---------------------------------------------------------------------------------------------
// Rate pane and line rate

bool CMainFrame::OnRateContextMenu(const QPoint& framePos, const QPoint& globalPos) {
    const int type = m_app.GetDevice().GetCameraType();
    if (!IsRateType(type)) return false;
    const QRect client = rect();
    // QRect's right and bottom are the last pixels inside, hence the + 1. In a frame of 1000 by
    // 700 the area runs from (930, 685) to (989, 699).
    const QRect ratePanes(QPoint(client.right() + 1 - 70, client.bottom() + 1 - 15),
                          QPoint(client.right() - 10, client.bottom()));
    if (!ratePanes.contains(framePos)) return false;
    const QList<QAction*> items = m_rateMenu->actions();
    // The menu's first action must remain the rate entry; its label is set at each opening because
    // it depends on the camera type.
    if (!items.isEmpty())
        items.front()->setText(QString::fromLatin1(HasFrameRate(type) ? "fps" : "lps"));
    UpdateCommandUI();
    m_rateMenu->popup(globalPos);
    return true;
}

void CMainFrame::contextMenuEvent(QContextMenuEvent* event) {
    if (OnRateContextMenu(mapFromGlobal(event->globalPos()), event->globalPos())) return;
    QMainWindow::contextMenuEvent(event);
}

// The value in out is also an input: it must hold the reported rate for cameras that report their
// own. A type without a rate, or a failed query in the branches below, gives 0.0. The kind selects
// rate or period in RateOrPeriod.
void CMainFrame::CalcLineRate(double* out, int kind) {
    if (out == nullptr) return;
    CVornDevice& dev = m_app.GetDevice();
    const int type = dev.GetCameraType();
    if (!IsRateType(type)) {
        *out = 0.0;
        return;
    }
    if (ReportsOwnRate(type)) return;  // the reported rate stands
    int frequency = 0;
    std::int64_t clocks = 0;
    if (ReadsOutWithinStc(type)) {
        const int exposure = m_wndExposureBar->GetExposureCount();
        int sensor = 0, stc = 0;
        if (!dev.GetSensorType(&sensor, 0) || !dev.GetHorizontalFrequency(&frequency, 0) ||
            !dev.GetStcValue(&stc, 0)) {
            *out = 0.0;
            return;
        }
        clocks = LineClocks(type, exposure, stc);
    } else {
        if (!dev.GetHorizontalFrequency(&frequency, 0)) {
            *out = 0.0;
            return;
        }
        // This type's clocks come from the helper, which asks the camera for the frequency again
        // and gives 0 if one of its own queries fails.
        clocks = LinePeriodClocks();
    }
    // The line period in microseconds, converted as the exposure bar converts its clock counts.
    *out = RateOrPeriod(ClockCountMicroseconds(clocks, ClockMegahertz(type, frequency)), kind);
}

// The count follows the exposure bar's present setting, not a stored one; 0 means that a camera
// query failed.
int CMainFrame::LinePeriodClocks() {
    CVornDevice& dev = m_app.GetDevice();
    const int exposure = m_wndExposureBar->GetExposureCount();
    int stc = 0, frequency = 0;
    if (!dev.GetStcValue(&stc, 0) || !dev.GetHorizontalFrequency(&frequency, 0)) return 0;
    return static_cast<int>(LineClocks(dev.GetCameraType(), exposure, stc));
}

int CMainFrame::GetAveraging() {
    // Asking also updates the application's averaging setting from the measure bar, which the
    // frame totals and the message pane read afterwards.
    m_app.SetAveraging(m_wndMeasureBar->IsAveraging());
    return m_app.Averaging();
}
