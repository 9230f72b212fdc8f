// CTimeAcqrDlg: the "Timer Acquire" dialog. It repeats an acquisition of a fixed number of lines
// or frames at a fixed period and saves each as a numbered pair of measurement files (text and
// binary), in line mode optionally with the per-pixel line statistics or only the averaged line.
//
// Everything but the device's frame transfer runs on the user-interface thread: the waits are
// timer polls of the injectable clock (no busy wait), the frame callback only hands the end of an
// acquisition over, and the next acquisition starts from the user-interface thread.
#pragma once

#include <QDialog>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FileSettingDlg.h"
#include "MeasFile.h"

class CVornAPLDoc;
class CVornDevice;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QCheckBox;
class QSpinBox;
class QTimer;
namespace plat {
class Clock;
}

enum : int {
    IDD_TIME_ACQR = 252,
    IDC_TA_PATH = 1590,
    IDC_TA_FILE_SETTING = 1591,
    IDC_TA_START = 1593,
    IDC_TA_STOP = 1594,
    IDC_TA_START_INTERVAL = 1595,
    IDC_TA_START_INTERVAL_SPIN = 1596,
    IDC_TA_COUNT = 1597,
    IDC_TA_UPDATE = 1598,
    IDC_TA_START_TIME = 1599,
    IDC_TA_NEXT_TIME = 1600,
    IDC_TA_UPDATE_INTERVAL = 1601,
    IDC_TA_UPDATE_INTERVAL_SPIN = 1602,
    IDC_TA_MAX_COUNT = 1603,
    IDC_TA_LINE_COUNT = 1604,
    IDC_TA_LINE_COUNT_SPIN = 1605,
    IDC_TA_UNIT1 = 1612,
    IDC_TA_UNIT2 = 1613,
    IDC_TA_LOG = 1616,
    IDC_TA_MIN = 1418,
    IDC_TA_SEC = 1419,
    IDC_TA_AVERAGE = 1456,
};

class CTimeAcqrDlg : public QDialog {
public:
    explicit CTimeAcqrDlg(CVornDevice& device, QWidget* parent = nullptr);
    // Ends an acquisition still in progress before its buffer goes.
    ~CTimeAcqrDlg() override;
    CTimeAcqrDlg(const CTimeAcqrDlg&) = delete;
    CTimeAcqrDlg& operator=(const CTimeAcqrDlg&) = delete;

    // The displayed image size, bytes per pixel and the document whose writers save the files.
    void SetImageInfo(int width, int height, int bytesPerPixel, CVornAPLDoc* doc);

    // Time sources: the waits use the clock's steady milliseconds; the local time shown, logged
    // and put into file names is read from the wall clock each time (null: the system's), so a
    // suspend or a clock correction shows at once. Tests inject both.
    using WallClock = std::function<std::time_t()>;
    void SetClock(plat::Clock* clock, WallClock wallClock = nullptr);
    std::time_t Now() const;

    // Handlers (public so tests can drive them as the buttons do).
    void OnInitDialog();
    void OnUnitChanged();
    void OnFileSetting();
    void OnStart();
    void OnStop();
    // Ends the current wait when its time has come or the stop flag is set; the wait timer calls
    // it. True when a wait was ended.
    bool PollWait();

    // Per pixel over `count` lines of `width` 16-bit values (line i at i * width): sum, minimum,
    // maximum, integer average, maximum - minimum and the population standard deviation.
    struct LineStats {
        std::vector<double> sum;
        std::vector<std::uint16_t> average, maximum, minimum, peakToPeak;
        std::vector<double> stdDev;
        // Every array width values long and zero.
        void Reset(std::size_t width) {
            sum.assign(width, 0.0);
            average.assign(width, 0);
            maximum.assign(width, 0);
            minimum.assign(width, 0);
            peakToPeak.assign(width, 0);
            stdDev.assign(width, 0.0);
        }
    };
    static void CalcLineStats(const std::uint16_t* lines, int count, int width, LineStats& s);

    // State for tests.
    int IsWaiting() const { return m_wait != WAIT_NONE; }
    int IsAcquiring() const { return m_inFlight ? 1 : 0; }
    int Counter() const { return m_counter; }
    std::vector<std::string> LogLines() const;
    CFileSettingDlg& FileSetting() { return m_fileSettingDlg; }

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    enum Wait { WAIT_NONE, WAIT_FIRST, WAIT_NEXT };
    static int TimerAcquireCallback(int event, const void* data, void* user);
    bool TakeValues();
    void AddLog(const std::string& text);
    void AcquireNext();
    void OnAcquisitionEnd();
    int SaveAcquisition(int number);
    void BeginWait(Wait wait);
    void EndWait();
    void FinishRun();
    // Ends the run at once, logged as aborted with the count so far (no acquisition in flight).
    void AbortRun();
    // Takes the values typed into the fields of every shown window and left open; false when one
    // was refused.
    bool TakeOpenEdits();
    void FreeBuffers();
    void EnableControls(bool idle);
    std::string FormatTime(std::time_t t, const char* format) const;
    int IsLineMode() const;

    CVornDevice& m_device;
    // Controls
    QListWidget* m_log;
    QLineEdit* m_startIntervalEdit;
    QSpinBox* m_startIntervalSpin;
    QLineEdit* m_pathEdit;
    QLabel* m_countLabel;
    QLabel* m_updateLabel;
    QLabel* m_startTimeLabel;
    QLabel* m_nextTimeLabel;
    QRadioButton* m_minRadio;
    QRadioButton* m_secRadio;
    QLabel* m_unit1;
    QLabel* m_unit2;
    QLineEdit* m_updateIntervalEdit;
    QSpinBox* m_updateIntervalSpin;
    QLineEdit* m_maxCountEdit;
    QLineEdit* m_lineCountEdit;
    QSpinBox* m_lineCountSpin;
    QCheckBox* m_averageCheck;
    QPushButton* m_fileSettingButton;
    QPushButton* m_startButton;
    QPushButton* m_stopButton;
    QPushButton* m_closeButton;
    QTimer* m_waitTimer;

    // Values
    unsigned int m_startInterval = 60;
    std::string m_path;
    int m_unit = 0;  // 0 min, 1 sec
    int m_updateInterval = 60;
    unsigned int m_maxCount = 0;
    unsigned int m_lineCount = 1;
    int m_averaging = 0;
    std::time_t m_latestStart = 0;      // wall time of the latest start, as shown
    std::uint64_t m_latestStartMs = 0;  // the same moment on the steady clock, for the waits
    long long m_interval = 0;           // seconds
    std::atomic<int> m_stop{1};
    int m_counter = 0;
    int m_countBeforeStop = 0;
    bool m_completed = false;
    int m_width = 0;
    int m_height = 0;
    int m_bytesPerPixel = 2;
    CVornAPLDoc* m_doc = nullptr;
    std::vector<std::uint8_t> m_frames;
    LineStats m_stats;
    bool m_statsAllocated = false;
    CFileSettingDlg m_fileSettingDlg;
    std::string m_fileName;

    Wait m_wait = WAIT_NONE;
    bool m_inFlight = false;  // an acquisition whose end has not been handled yet
    int m_acqNumber = 0;      // the number the acquisition in progress started with

    // The context the frame callback gets: it outlives the dialog when an acquisition could
    // not be ended before the dialog went.
    struct Relay {
        std::mutex mutex;
        CTimeAcqrDlg* dialog = nullptr;
        bool ended = true;
    };
    std::shared_ptr<Relay> m_relay;

    plat::Clock* m_clock;
    WallClock m_wallClock;
};
