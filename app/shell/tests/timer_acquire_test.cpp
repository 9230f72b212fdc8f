// The Timer Acquire dialog against the simulator: repeated acquisitions saved as numbered file
// pairs, the Start refusals, Stop in a wait and during an acquisition, the file setting dialog
// and the line statistics.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <filesystem>
#include <fstream>
#include <regex>

#include "FileSettingDlg.h"
#include "Resource.h"
#include "TimeAcqrDlg.h"
#include "VornAPLDoc.h"
#include "shell_fixture.h"

namespace {

namespace fs = std::filesystem;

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
    void SetUp() override {
        Start();
        AddCamera({});
        Connect();
        m_app->OnFileNew();
        ASSERT_NE(m_app->CurrentDocument(), nullptr);
        m_dir = m_folders.Base() / "runs";
        fs::create_directories(m_dir);
        m_dlg = std::make_unique<CTimeAcqrDlg>(m_app->GetDevice());
        m_dlg->SetClock(&m_clock, WallBase());
        int width = 0, height = 0;
        Doc()->GetImageSize(-1, &width, &height);
        m_dlg->SetImageInfo(width, height, 2, Doc());
        m_dlg->show();
    }
    void TearDown() override {
        m_dlg.reset();
        ShellTest::TearDown();
    }
    CVornAPLDoc* Doc() { return m_app->CurrentDocument(); }
    template <class T> T* Find(int id) {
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
        for (const auto& e : fs::recursive_directory_iterator(m_dir))
            if (e.is_regular_file()) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_dir;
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
        EXPECT_EQ(Find<QLabel>(IDC_TA_COUNT)->text().toStdString(),
                  (n == 1 ? "0001" : n == 2 ? "0002" : "0003"));
    }
    EXPECT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts().front();
    const std::vector<std::string> log = m_dlg->LogLines();
    ASSERT_EQ(log.size(), 6u);
    const std::regex acquired(R"( Acquired\.  000[1-3] : 2026/01/05 - 10:\d\d:\d\d)");
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(std::regex_match(log[i], acquired)) << log[i];
    EXPECT_EQ(log[1].substr(0, 17), " Acquired.  0001 ");
    EXPECT_EQ(log[3].substr(0, 17), " Acquired.  0003 ");
    EXPECT_EQ(log[4].rfind(" Completion.  2026/01/05 - 10:", 0), 0u) << log[4];
    EXPECT_EQ(log[5], " (Count = 3)");
    // The stamp is the local minute of each save.
    const std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 6u);
    const std::regex name(R"(run260105_10\d\d_000[1-3](\.bin|_F001\.txt))");  // one text file per frame
    for (const auto& f : files) EXPECT_TRUE(std::regex_match(f, name)) << f;
    EXPECT_TRUE(Find<QPushButton>(IDC_TA_START)->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(2)->isEnabled());
    // Each binary file reads back as a measurement of the line/frame count.
    CVornAPLDoc* scratch = m_app->CreateScratchDocument();
    ASSERT_NE(scratch, nullptr);
    for (const auto& f : files) {
        if (f.ends_with(".bin")) {
            EXPECT_EQ(scratch->LoadBinary((m_dir / "run" / f).string()), 1) << f;
        }
    }
    m_app->DeleteScratchDocument(scratch);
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
        Find<QLineEdit>(IDC_TA_PATH)->setText(c.path ? QString::fromStdString((m_dir / "x").string())
                                                     : QString());
        m_dlg->SetImageInfo(c.width, c.width, c.bytes, Doc());
        m_dlg->OnStart();
        EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{c.text}) << c.text;
        EXPECT_FALSE(m_dlg->IsWaiting()) << c.text;
        EXPECT_TRUE(Find<QPushButton>(IDC_TA_START)->isEnabled()) << c.text;
    }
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
    const fs::path first = m_dir / "s" / files[0];
    const auto size = fs::file_size(first);
    std::ofstream(first, std::ios::app) << "mark";  // changed bytes would show a rewrite

    // A rerun in the same minute would reuse the name: that save fails, the file stays.
    m_dlg->OnStart();
    Advance(10);
    FinishAcquisition();
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"File Save Error"});
    EXPECT_EQ(fs::file_size(first), size + 4);
    EXPECT_FALSE(Find<QPushButton>(IDC_TA_START)->isEnabled());
    m_dlg->OnStop();
    EXPECT_TRUE(Find<QPushButton>(IDC_TA_START)->isEnabled());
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

TEST(TimeAcqrLineStats, PerPixelStatisticsUseThePopulationDeviation) {
    // Three lines of four pixels.
    const std::uint16_t lines[] = {1, 10, 7, 65535,  //
                                   2, 10, 8, 0,      //
                                   4, 10, 9, 65535};
    CTimeAcqrDlg::LineStats s;
    CTimeAcqrDlg::CalcLineStats(lines, 3, 4, s);
    EXPECT_EQ(s.average, (std::vector<std::uint16_t>{2, 10, 8, 43690}));
    EXPECT_EQ(s.minimum, (std::vector<std::uint16_t>{1, 10, 7, 0}));
    EXPECT_EQ(s.maximum, (std::vector<std::uint16_t>{4, 10, 9, 65535}));
    EXPECT_EQ(s.peakToPeak, (std::vector<std::uint16_t>{3, 0, 2, 65535}));
    EXPECT_DOUBLE_EQ(s.sum[0], 7.0);
    EXPECT_NEAR(s.stdDev[0], std::sqrt(14.0 / 9.0), 1e-12);  // mean 7/3, divided by 3
    EXPECT_DOUBLE_EQ(s.stdDev[1], 0.0);
    EXPECT_NEAR(s.stdDev[2], std::sqrt(2.0 / 3.0), 1e-12);
    EXPECT_NEAR(s.stdDev[3], 65535.0 * std::sqrt(2.0) / 3.0, 1e-9);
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
