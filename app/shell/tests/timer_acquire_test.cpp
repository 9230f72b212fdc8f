// The Timer Acquire dialog against the simulator: repeated acquisitions saved as numbered file
// pairs, the Start refusals, Stop in a wait and during an acquisition, the file setting dialog
// and the line statistics.
#include <QCheckBox>
#include <QEventLoop>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>

#include "FileSettingDlg.h"
#include "MeasureCtlDocWin.h"
#include "Resource.h"
#include "TimeAcqrDlg.h"
#include "VornAPLDoc.h"
#include "shell_fixture.h"

namespace {

// 2026-01-05 10:00:00 local time: whole minutes keep the file stamps predictable.
std::time_t WallBase() {
    std::tm tm{};
    tm.tm_year = 126;
    tm.tm_mon = 0;
    tm.tm_mday = 5;
    tm.tm_hour = 10;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

class TimerAcquireTest : public ShellTest {
protected:
    // The camera's settings; the default one measures in area mode.
    virtual std::map<std::string, std::string> CameraKeys() { return {}; }
    void SetUp() override {
        Start();
        AddCamera(CameraKeys());
        Connect();
        m_app->OnFileNew();
        ASSERT_NE(m_app->CurrentDocument(), nullptr);
        m_dir = m_folders.Base() / "runs";
        std::filesystem::create_directories(m_dir);
        m_dlg = std::make_unique<CTimeAcqrDlg>(m_app->GetDevice());
        // The wall clock follows the steady one from WallBase() on, plus whatever correction a
        // test applies.
        const std::uint64_t steadyStart = m_clock.m_now.load();
        m_dlg->SetClock(&m_clock, [this, steadyStart] {
            return WallBase() + m_wallCorrection +
                   static_cast<std::time_t>((m_clock.m_now.load() - steadyStart) / 1000);
        });
        int width = 0, height = 0;
        Doc()->GetImageSize(-1, &width, &height);
        m_dlg->SetImageInfo(width, height, 2, Doc());
        m_dlg->show();
    }
    void TearDown() override {
        m_dlg.reset();
        ShellTest::TearDown();
    }
    template <class T>
    T* Find(int id) {
        T* w = m_dlg->findChild<T*>(QString::number(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    void SetText(int id, const std::string& text) {
        Find<QLineEdit>(id)->setText(QString::fromStdString(text));
    }
    // File Setting answered with the name and the folder.
    void ChooseFile(const std::string& name) {
        m_dialogs.QueueHandler([&, name](QDialog& d) {
            d.findChild<QLineEdit*>(QString::number(IDC_FS_FILE_NAME))
                ->setText(QString::fromStdString(name));
            d.findChild<QLineEdit*>(QString::number(IDC_FS_DIRECTORY))
                ->setText(QString::fromStdString(m_dir.string()));
            d.findChild<QPushButton*>("1")->click();
            return d.result();
        });
        Find<QPushButton>(IDC_TA_FILE_SETTING)->click();
    }
    void UseSeconds(int start, int update, int maxCount) {
        Find<QRadioButton>(IDC_TA_SEC)->click();
        SetText(IDC_TA_START_INTERVAL, std::to_string(start));
        SetText(IDC_TA_UPDATE_INTERVAL, std::to_string(update));
        SetText(IDC_TA_MAX_COUNT, std::to_string(maxCount));
    }
    // Lets the acquisition in progress end and its end be handled.
    void FinishAcquisition() {
        for (int i = 0; i < 20000 && m_dlg->IsAcquiring(); ++i) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_EQ(m_dlg->IsAcquiring(), 0);
    }
    void Advance(int seconds) {
        m_clock.m_now += static_cast<std::uint64_t>(seconds) * 1000u;
        m_dlg->PollWait();
    }
    std::vector<std::string> Files() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(m_dir))
            if (e.is_regular_file()) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // A little-endian field of a file's bytes (0 past the end).
    template <class T>
    static T At(const std::string& bytes, std::size_t offset) {
        T value{};
        if (offset + sizeof value <= bytes.size())
            std::memcpy(&value, bytes.data() + offset, sizeof value);
        return value;
    }
    static std::string ReadAll(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path m_dir;
    std::time_t m_wallCorrection = 0;  // seconds the wall clock is set forward
    std::unique_ptr<CTimeAcqrDlg> m_dlg;
};

TEST_F(TimerAcquireTest, ThreeAcquisitionsAreSavedAsNumberedPairsThenTheRunCompletes) {
    ChooseFile("run");
    EXPECT_EQ(Find<QLineEdit>(IDC_TA_PATH)->text().toStdString(), (m_dir / "run").string());
    UseSeconds(10, 10, 3);
    EXPECT_EQ(Find<QSpinBox>(IDC_TA_UPDATE_INTERVAL_SPIN)->minimum(), 10);
    Find<QPushButton>(IDC_TA_START)->click();
    ASSERT_EQ(m_boxes.Texts(), std::vector<std::string>{});
    EXPECT_TRUE(m_dlg->IsWaiting());
    EXPECT_FALSE(Find<QPushButton>(2)->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(IDC_TA_START)->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(IDC_TA_STOP)->isEnabled());
    EXPECT_EQ(m_dlg->LogLines(), std::vector<std::string>{" Start.  2026/01/05 - 10:00:00"});
    Advance(9);
    EXPECT_TRUE(m_dlg->IsWaiting());  // not yet
    for (int n = 1; n <= 3; ++n) {
        Advance(10);
        ASSERT_FALSE(m_dlg->IsWaiting()) << n;
        FinishAcquisition();
        EXPECT_EQ(Find<QLabel>(IDC_TA_COUNT)->text().toStdString(), (n == 1   ? "0001"
                                                                     : n == 2 ? "0002"
                                                                              : "0003"));
    }
    EXPECT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts().front();
    // The clock moves only when the test advances it: each acquisition starts 10 s after the
    // previous one, the first at 10:00:19.
    EXPECT_EQ(m_dlg->LogLines(), (std::vector<std::string>{
                                     " Start.  2026/01/05 - 10:00:00",
                                     " Acquired.  0001 : 2026/01/05 - 10:00:19",
                                     " Acquired.  0002 : 2026/01/05 - 10:00:29",
                                     " Acquired.  0003 : 2026/01/05 - 10:00:39",
                                     " Completion.  2026/01/05 - 10:00:39",
                                     " (Count = 3)",
                                 }));
    EXPECT_EQ(Find<QLabel>(IDC_TA_UPDATE)->text().toStdString(), "2026/01/05 - 10:00:39");
    EXPECT_EQ(Find<QLabel>(IDC_TA_START_TIME)->text().toStdString(), "2026/01/05 - 10:00:00");
    // Named by the local minute of each save; in area mode the text writer makes one file per
    // frame.
    const std::vector<std::string> files = Files();
    EXPECT_EQ(files, (std::vector<std::string>{
                         "run260105_1000_0001.bin", "run260105_1000_0001_F001.txt",
                         "run260105_1000_0002.bin", "run260105_1000_0002_F001.txt",
                         "run260105_1000_0003.bin", "run260105_1000_0003_F001.txt"}));
    EXPECT_TRUE(Find<QPushButton>(IDC_TA_START)->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(2)->isEnabled());
    // Each binary file holds the acquisition's frames (the simulator's frame f holds p + f at
    // pixel p) and reads back as a measurement.
    int width = 0, height = 0;
    Doc()->GetImageSize(-1, &width, &height);
    const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    CVornAPLDoc* scratch = m_app->CreateScratchDocument();
    ASSERT_NE(scratch, nullptr);
    for (const auto& f : files) {
        if (!f.ends_with(".bin")) continue;
        const std::string bin = ReadAll(m_dir / "run" / f);
        const int frames = At<std::int32_t>(bin, 484);
        ASSERT_GE(frames, 1) << f;
        ASSERT_GE(bin.size(), 544 + static_cast<std::size_t>(frames) * pixels * 2) << f;
        for (int k = 0; k < frames; ++k)
            for (std::size_t p = 0; p < pixels; ++p)
                ASSERT_EQ(At<std::uint16_t>(bin, 544 + (k * pixels + p) * 2), (p + k) & 0xFFFF)
                    << f << " frame " << k << " pixel " << p;
        EXPECT_EQ(scratch->LoadBinary((m_dir / "run" / f).string()), 1) << f;
    }
    m_app->DeleteScratchDocument(scratch);
}

// Names and log lines read the wall clock each time: a clock set forward between two
// acquisitions (a correction, or a resume from suspend) shows in the next file's name and log
// line at once, while the waits keep to the steady clock.
TEST_F(TimerAcquireTest, NamesAndLogLinesFollowTheWallClock) {
    ChooseFile("w");
    UseSeconds(10, 10, 2);
    Find<QPushButton>(IDC_TA_START)->click();
    Advance(10);
    FinishAcquisition();
    m_wallCorrection = 2 * 3600 + 5 * 60;
    Advance(9);
    EXPECT_TRUE(m_dlg->IsWaiting());  // the wall clock's jump does not end the wait
    Advance(1);
    FinishAcquisition();
    EXPECT_EQ(Files(),
              (std::vector<std::string>{"w260105_1000_0001.bin", "w260105_1000_0001_F001.txt",
                                        "w260105_1205_0002.bin", "w260105_1205_0002_F001.txt"}));
    EXPECT_EQ(m_dlg->LogLines(), (std::vector<std::string>{
                                     " Start.  2026/01/05 - 10:00:00",
                                     " Acquired.  0001 : 2026/01/05 - 10:00:10",
                                     " Acquired.  0002 : 2026/01/05 - 12:05:20",
                                     " Completion.  2026/01/05 - 12:05:20",
                                     " (Count = 2)",
                                 }));
}

TEST_F(TimerAcquireTest, StartRefusesBadSettingsWithItsMessages) {
    struct Case {
        int unit;  // 0 min, 1 sec
        int update;
        int width;
        int bytes;
        int count;
        bool path;
        const char* text;
    } cases[] = {
        {1, 9, 8, 2, 1, true, "Minimum Time of the Update Interval should be more than 10 sec"},
        {0, 0, 8, 2, 1, true, "Minimum Time of the Update Interval should be more than 1 min"},
        {0, 1001, 8, 2, 1, true, "Maximum Time should not be greater than 1000min"},
        {0, 1, 0, 2, 1, true, "Image Size Information Set Is not Valid"},
        {0, 1, 8, 1, 1, true, "Image Size Information Set Is not Valid"},
        {0, 1, 8, 2, 0, true, "Line/Frame Count should be greater than 0"},
        {0, 1, 8, 2, 1, false, "Enter Path Name"},
    };
    ChooseFile("x");
    for (const Case& c : cases) {
        m_boxes.Clear();
        Find<QRadioButton>(c.unit == 0 ? IDC_TA_MIN : IDC_TA_SEC)->click();
        SetText(IDC_TA_START_INTERVAL, "10");
        SetText(IDC_TA_UPDATE_INTERVAL, std::to_string(c.update));
        SetText(IDC_TA_LINE_COUNT, std::to_string(c.count));
        Find<QLineEdit>(IDC_TA_PATH)
            ->setText(c.path ? QString::fromStdString((m_dir / "x").string()) : QString());
        m_dlg->SetImageInfo(c.width, c.width, c.bytes, Doc());
        m_dlg->OnStart();
        EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{c.text}) << c.text;
        EXPECT_FALSE(m_dlg->IsWaiting()) << c.text;
        EXPECT_TRUE(Find<QPushButton>(IDC_TA_START)->isEnabled()) << c.text;
    }
}

// A typed number stays as typed, whatever the up-down's range; the up-down shows no number of
// its own, and its arrow steps from the number typed, kept within its range.
TEST_F(TimerAcquireTest, ATypedNumberStaysAsTypedAndTheUpDownStepsFromIt) {
    struct Case {
        int edit, spin;
        const char* typed;
        int afterUp;  // 0: the up-down's maximum
    } cases[] = {
        {IDC_TA_START_INTERVAL, IDC_TA_START_INTERVAL_SPIN, "99999", 1000},
        {IDC_TA_START_INTERVAL, IDC_TA_START_INTERVAL_SPIN, "9223372036854775807", 1000},
        {IDC_TA_UPDATE_INTERVAL, IDC_TA_UPDATE_INTERVAL_SPIN, "0", 1},
        {IDC_TA_UPDATE_INTERVAL, IDC_TA_UPDATE_INTERVAL_SPIN, "-7", 1},
        {IDC_TA_LINE_COUNT, IDC_TA_LINE_COUNT_SPIN, "99999", 0},
        {IDC_TA_START_INTERVAL, IDC_TA_START_INTERVAL_SPIN, "998", 999},
        {IDC_TA_START_INTERVAL, IDC_TA_START_INTERVAL_SPIN, "1000", 1000},
    };
    for (const Case& c : cases) {
        auto* edit = Find<QLineEdit>(c.edit);
        auto* spin = Find<QSpinBox>(c.spin);
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(edit->text().toStdString(), c.typed);
        EXPECT_TRUE(spin->text().isEmpty()) << c.typed;
        QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(spin->width() - 4, 3));  // the up arrow
        const int afterUp = c.afterUp != 0 ? c.afterUp : spin->maximum();
        EXPECT_EQ(edit->text().toStdString(), std::to_string(afterUp)) << c.typed;
        EXPECT_EQ(spin->value(), afterUp) << c.typed;
    }
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(TimerAcquireTest, StopInAWaitAndDuringAnAcquisitionThenASameMinuteRerunKeepsTheFiles) {
    ChooseFile("s");
    UseSeconds(10, 10, 0);
    m_dlg->OnStart();
    m_dlg->OnStop();  // during the first wait
    EXPECT_FALSE(Find<QPushButton>(IDC_TA_START)->isEnabled());
    Advance(0);
    EXPECT_FALSE(m_dlg->IsWaiting());
    EXPECT_FALSE(m_dlg->IsAcquiring());
    std::vector<std::string> log = m_dlg->LogLines();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].rfind(" Aborted processing.  ", 0), 0u);
    EXPECT_EQ(log[2], " (Count = 0)");
    EXPECT_TRUE(Files().empty());
    EXPECT_TRUE(Find<QPushButton>(IDC_TA_START)->isEnabled());

    // Stop while the first acquisition runs: it is still saved under its own number.
    m_dlg->OnStart();
    Advance(10);
    ASSERT_TRUE(m_dlg->IsAcquiring());
    m_dlg->OnStop();
    EXPECT_FALSE(Find<QPushButton>(IDC_TA_START)->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(2)->isEnabled());
    FinishAcquisition();
    log = m_dlg->LogLines();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1].rfind(" Acquired.  0001 : ", 0), 0u) << log[1];
    EXPECT_EQ(log[2].rfind(" Aborted processing.  ", 0), 0u);
    EXPECT_EQ(log[3], " (Count = 1)");
    std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(files[0].ends_with("_0001.bin"));
    EXPECT_TRUE(Find<QPushButton>(IDC_TA_START)->isEnabled());
    const std::filesystem::path first = m_dir / "s" / files[0];
    const auto size = std::filesystem::file_size(first);
    std::ofstream(first, std::ios::app) << "mark";  // changed bytes would show a rewrite

    // A rerun in the same minute would reuse the name: that save fails, the file stays.
    m_dlg->OnStart();
    Advance(10);
    FinishAcquisition();
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"File Save Error"});
    EXPECT_EQ(std::filesystem::file_size(first), size + 4);
    EXPECT_FALSE(Find<QPushButton>(IDC_TA_START)->isEnabled());
    m_dlg->OnStop();
    EXPECT_TRUE(Find<QPushButton>(IDC_TA_START)->isEnabled());
}

// Between acquisitions nothing spins: the event loop idles for a while of real time and the
// process uses next to no processor time, neither before the first acquisition nor after one.
TEST_F(TimerAcquireTest, WaitingUsesNoProcessorTime) {
    ChooseFile("idle");
    UseSeconds(10, 10, 0);
    m_dlg->OnStart();
    const auto cpuMs = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
    };
    const auto idle = [&] {
        QEventLoop loop;
        QTimer::singleShot(400, &loop, &QEventLoop::quit);
        const double before = cpuMs();
        loop.exec();
        return cpuMs() - before;
    };
    ASSERT_TRUE(m_dlg->IsWaiting());
    EXPECT_LT(idle(), 150.0);
    Advance(10);
    FinishAcquisition();
    ASSERT_TRUE(m_dlg->IsWaiting());
    EXPECT_LT(idle(), 150.0);
    EXPECT_TRUE(m_dlg->IsWaiting());
    m_dlg->OnStop();
}

TEST_F(TimerAcquireTest, FileSettingRefusesNamesThatLeaveTheFolderAndBrowsesForIt) {
    for (const char* bad : {"", ".", "..", "a/b", "a\\b"}) {
        m_boxes.Clear();
        CFileSettingDlg dlg;
        dlg.show();
        dlg.findChild<QLineEdit*>(QString::number(IDC_FS_FILE_NAME))->setText(bad);
        dlg.OnOK();
        EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"Enter file Name"}) << bad;
        EXPECT_EQ(dlg.result(), 0) << bad;
    }
    CFileSettingDlg dlg;
    dlg.show();
    EXPECT_EQ(dlg.findChild<QLineEdit*>(QString::number(IDC_FS_DIRECTORY))->text().toStdString(),
              std::getenv("HOME"));
    m_files.QueueFolder("/data/runs");
    dlg.findChild<QPushButton*>(QString::number(IDC_FS_BROWSE))->click();
    EXPECT_EQ(m_files.FolderTitles(), std::vector<std::string>{""});
    EXPECT_EQ(dlg.findChild<QLineEdit*>(QString::number(IDC_FS_DIRECTORY))->text().toStdString(),
              "/data/runs");
    m_files.QueueFolder("");  // cancelled: the folder stays
    dlg.OnBrowse();
    dlg.findChild<QLineEdit*>(QString::number(IDC_FS_FILE_NAME))->setText("day1");
    dlg.OnOK();
    EXPECT_EQ(dlg.m_fileName, "day1");
    EXPECT_EQ(dlg.m_directory, "/data/runs");
}

// A line camera: the document holds lines of one pixel row.
class TimerAcquireLineTest : public TimerAcquireTest {
protected:
    std::map<std::string, std::string> CameraKeys() override {
        return {{"model", "K20946"},
                {"text.com", "FFT,2P,HS,LN,1,16B"},
                {"text.bpf", "LPB/F&N"},
                {"text.pxf.v", "0,1,0"}};
    }
};

// Four lines per acquisition; the simulator's line k holds x + k at pixel x. With averaging each
// file holds the one averaged line (x + 1), the binary file with the statistics; without, all
// four lines and the same statistics.
TEST_F(TimerAcquireLineTest, LinesAreSavedWithTheirStatisticsOrAsTheAveragedLine) {
    ASSERT_EQ(m_app->MeasureMode(), 1);
    int width = 0, height = 0;
    Doc()->GetImageSize(-1, &width, &height);
    ASSERT_EQ(height, 1);
    ASSERT_GT(width, 16);
    const auto w = static_cast<std::size_t>(width);
    for (const bool averaging : {true, false}) {
        SCOPED_TRACE(averaging);
        const std::string name = averaging ? "avg" : "all";
        ChooseFile(name);
        UseSeconds(10, 10, 1);
        SetText(IDC_TA_LINE_COUNT, "4");
        auto* average = Find<QCheckBox>(IDC_TA_AVERAGE);
        ASSERT_TRUE(average->isEnabled());
        average->setChecked(averaging);
        m_dlg->OnStart();
        ASSERT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts().front();
        Advance(10);
        FinishAcquisition();
        ASSERT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts().front();
        EXPECT_EQ(m_dlg->LogLines().back(), " (Count = 1)");
        std::vector<std::filesystem::path> text, binary;
        for (const auto& e : std::filesystem::directory_iterator(m_dir / name))
            (e.path().extension() == ".txt" ? text : binary).push_back(e.path());
        ASSERT_EQ(text.size(), 1u);
        ASSERT_EQ(binary.size(), 1u);
        EXPECT_TRUE(std::regex_match(text[0].filename().string(),
                                     std::regex(name + R"(260105_10\d\d_0001\.txt)")))
            << text[0];

        // Text: a header line, then per pixel the value of each saved line.
        const int lines = averaging ? 1 : 4;
        std::string expected = averaging ? "Line1\r\n" : "Line1,Line2,Line3,Line4\r\n";
        for (std::size_t x = 0; x < w; ++x) {
            if (averaging) {
                expected += std::to_string(x + 1);
            } else {
                for (int k = 0; k < 4; ++k)
                    expected +=
                        (k != 0 ? "," : "") + std::to_string(x + static_cast<std::size_t>(k));
            }
            expected += "\r\n";
        }
        expected += "\r\n";
        EXPECT_EQ(ReadAll(text[0]), expected);

        // Binary: averaging flag and line count at 480, the lines at 544, then AVE, SD
        // (doubles), PP, MAX, MIN and the 12-byte trailer.
        const std::string bin = ReadAll(binary[0]);
        const std::size_t row = w * 2;
        ASSERT_EQ(bin.size(), 544 + lines * row + row + w * 8 + 3 * row + 12);
        EXPECT_EQ(At<std::int32_t>(bin, 480), averaging ? 1 : 0);
        EXPECT_EQ(At<std::int32_t>(bin, 484), lines);
        const std::size_t stats = 544 + lines * row;
        for (std::size_t x = 0; x < w; ++x) {
            for (int k = 0; k < lines; ++k)
                ASSERT_EQ(At<std::uint16_t>(bin, 544 + k * row + 2 * x), averaging ? x + 1 : x + k)
                    << x << " " << k;
            ASSERT_EQ(At<std::uint16_t>(bin, stats + 2 * x), x + 1) << x;                    // AVE
            ASSERT_DOUBLE_EQ(At<double>(bin, stats + row + 8 * x), std::sqrt(1.25)) << x;    // SD
            ASSERT_EQ(At<std::uint16_t>(bin, stats + row + 8 * w + 2 * x), 3) << x;          // PP
            ASSERT_EQ(At<std::uint16_t>(bin, stats + 2 * row + 8 * w + 2 * x), x + 3) << x;  // MAX
            ASSERT_EQ(At<std::uint16_t>(bin, stats + 3 * row + 8 * w + 2 * x), x) << x;      // MIN
        }
    }
}

// A line camera whose sensor stores 512 lines: in continuous data mode no more can be acquired.
class TimerAcquireStorageTest : public TimerAcquireTest {
protected:
    std::map<std::string, std::string> CameraKeys() override {
        return {{"model", "K21684"},     {"text.trigger", "split"},
                {"text.sensorid", "27"}, {"text.com", "FFT,2P,HS,LN,1,16B"},
                {"text.bpf", "LPB/F&N"}, {"text.pxf.v", "0,1,0"}};
    }
};

TEST_F(TimerAcquireStorageTest, ContinuousLineDataAsksToCutTheCountToTheStorageLines) {
    ASSERT_EQ(m_app->MeasureMode(), 1);
    ASSERT_EQ(m_app->GetDevice().GetMaxStorageLines(), 512);
    m_app->SetMonitorType(1);
    m_dlg->OnInitDialog();
    EXPECT_EQ(Find<QSpinBox>(IDC_TA_LINE_COUNT_SPIN)->maximum(), 512);
    ChooseFile("st");
    UseSeconds(10, 10, 1);
    SetText(IDC_TA_LINE_COUNT, "600");
    const std::vector<std::string> question{
        "The Line Number to exceed 512 cannot be specified in the current setting condition.\n"
        "May I set the Line Number to 512?"};
    m_boxes.SetAnswer(IDCANCEL);
    m_dlg->OnStart();
    EXPECT_EQ(m_boxes.Texts(), question);
    EXPECT_FALSE(m_dlg->IsWaiting());
    EXPECT_EQ(Find<QLineEdit>(IDC_TA_LINE_COUNT)->text().toStdString(), "600");
    m_boxes.Clear();
    m_boxes.SetAnswer(IDOK);
    m_dlg->OnStart();
    EXPECT_EQ(m_boxes.Texts(), question);
    EXPECT_EQ(Find<QLineEdit>(IDC_TA_LINE_COUNT)->text().toStdString(), "512");
    EXPECT_TRUE(m_dlg->IsWaiting());
    m_dlg->OnStop();
    Advance(0);
    EXPECT_FALSE(m_dlg->IsWaiting());

    // Data skipping mode has no such limit.
    m_app->SetMonitorType(0);
    m_boxes.Clear();
    SetText(IDC_TA_LINE_COUNT, "600");
    m_dlg->OnStart();
    EXPECT_TRUE(m_boxes.Texts().empty());
    EXPECT_TRUE(m_dlg->IsWaiting());
    m_dlg->OnStop();
    Advance(0);
}

// Per pixel over the lines: integer average, extremes, their difference and the population
// deviation (divided by the count). Widths off the 16-pixel blocks and more lines than a 32-bit
// sum of 16-bit values holds are among the cases.
TEST(TimeAcqrLineStats, PerPixelStatisticsUseThePopulationDeviation) {
    struct Column {
        std::uint16_t average, minimum, maximum, peakToPeak;
        double stdDev;
    };
    struct Case {
        const char* name;
        int count;
        int width;
        std::function<std::uint16_t(int line, int x)> value;
        std::vector<Column> expected;  // per pixel; fewer than width: the last repeats
    } cases[] = {
        {"three lines",
         3,
         4,
         [](int line, int x) {
             static const std::uint16_t v[3][4] = {
                 {1, 10, 7, 65535}, {2, 10, 8, 0}, {4, 10, 9, 65535}};
             return v[line][x];
         },
         {{2, 1, 4, 3, std::sqrt(14.0 / 9.0)},  // mean 7/3: divided by 3, not 2
          {10, 10, 10, 0, 0.0},
          {8, 7, 9, 2, std::sqrt(2.0 / 3.0)},
          {43690, 0, 65535, 65535, 65535.0 * std::sqrt(2.0) / 3.0}}},
        {"one line",
         1,
         5,
         [](int, int x) { return static_cast<std::uint16_t>(1000 * x); },
         {{0, 0, 0, 0, 0.0},
          {1000, 1000, 1000, 0, 0.0},
          {2000, 2000, 2000, 0, 0.0},
          {3000, 3000, 3000, 0, 0.0},
          {4000, 4000, 4000, 0, 0.0}}},
        // Large, nearly equal values: no cancellation; 1001 lines, 35 pixels: the last line and
        // the last pixels on their own.
        {"near the top",
         1001,
         35,
         [](int line, int) { return static_cast<std::uint16_t>(65534 + line % 2); },
         {{65534, 65534, 65535, 1, std::sqrt(500.0 * 501.0) / 1001.0}}},
        // 70000 lines of 65535 and 0: sums beyond 32 bits.
        {"many lines",
         70000,
         3,
         [](int line, int) { return static_cast<std::uint16_t>(line % 2 == 0 ? 65535 : 0); },
         {{32767, 0, 65535, 65535, 32767.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint16_t> lines(static_cast<std::size_t>(c.count) * c.width);
        for (int i = 0; i < c.count; ++i)
            for (int x = 0; x < c.width; ++x)
                lines[static_cast<std::size_t>(i) * c.width + x] = c.value(i, x);
        CTimeAcqrDlg::LineStats s;
        CTimeAcqrDlg::CalcLineStats(lines.data(), c.count, c.width, s);
        ASSERT_EQ(s.average.size(), static_cast<std::size_t>(c.width));
        ASSERT_EQ(s.stdDev.size(), static_cast<std::size_t>(c.width));
        for (int x = 0; x < c.width; ++x) {
            const Column& e = c.expected[std::min<std::size_t>(x, c.expected.size() - 1)];
            EXPECT_EQ(s.average[x], e.average) << x;
            EXPECT_EQ(s.minimum[x], e.minimum) << x;
            EXPECT_EQ(s.maximum[x], e.maximum) << x;
            EXPECT_EQ(s.peakToPeak[x], e.peakToPeak) << x;
            EXPECT_NEAR(s.stdDev[x], e.stdDev, 1e-9 * (1.0 + e.stdDev)) << x;
            double sum = 0.0;
            for (int i = 0; i < c.count; ++i) sum += c.value(i, x);
            EXPECT_EQ(s.sum[x], sum) << x;
        }
    }
}

// Opening through the menu copies the measurement bar's "Averaging" switch; even while the
// acquire flag is set it does not have the bar read the camera.
TEST_F(TimerAcquireLineTest, OpeningCopiesTheAveragingSwitchWithoutReadingTheCamera) {
    Frame().MeasureFlags().SetAcquireFlag(1);
    Frame().MeasureBar()->SetAveraging(1);
    const int refreshes = Frame().MeasureBar()->RefreshCount();
    bool averaging = false;
    m_dialogs.QueueHandler([&](QDialog& d) {
        averaging = d.findChild<QCheckBox*>(QString::number(IDC_TA_AVERAGE))->isChecked();
        return 0;
    });
    ASSERT_TRUE(Frame().ExecuteCommand(ID_TIMER_ACQUIRE));
    EXPECT_TRUE(averaging);
    EXPECT_EQ(Frame().MeasureBar()->RefreshCount(), refreshes);
}

class TimerAcquireFrameTest : public ShellTest {};

TEST_F(TimerAcquireFrameTest, TheCommandRunsTheDialogWithTheDocumentsImage) {
    Start();
    EXPECT_FALSE(Frame().ExecuteCommand(ID_TIMER_ACQUIRE));  // no document: disabled
    EXPECT_TRUE(m_dialogs.Shown().empty());
    m_app->OnFileNew();
    ASSERT_NE(m_app->CurrentDocument(), nullptr);
    std::string unit;
    m_dialogs.QueueHandler([&](QDialog& d) {
        unit = d.findChild<QLabel*>(QString::number(IDC_TA_UNIT1))->text().toStdString();
        return 0;
    });
    ASSERT_TRUE(Frame().ExecuteCommand(ID_TIMER_ACQUIRE));
    EXPECT_EQ(m_dialogs.Shown(), std::vector<std::string>{"252"});
    EXPECT_EQ(unit, "min");
}

}  // namespace
