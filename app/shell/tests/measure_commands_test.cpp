// The main frame's measurement commands end to end against the simulator: Acquire with its
// progress bar and the views updated under the frame-store lock, Monitor with its cycle
// counter, Stop, the repeated acquisitions of type 0x20009; the rate pane, the line-frequency
// panes and the progress bar's place in its pane.
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "CoolingCtlDocWin.h"
#include "ExposurOptDocWin.h"
#include "MainFrameTestAccess.h"
#include "MeasureCtlDocWin.h"
#include "ProgressBar.h"
#include "Resource.h"
#include "VornAPLDoc.h"
#include "camera_wait_probe.h"
#include "camsim/textcam.h"
#include "event_wait.h"
#include "shell_fixture.h"

namespace {

// A view that notes, at every update, the hint, whether the frame-store lock was held by the
// updating thread, and what the message pane and the progress bar showed.
class CProbeView : public CView {
public:
    struct Seen {
        unsigned int hint;
        bool locked;
        std::string pane0;
        bool bar;
    };
    explicit CProbeView(std::function<Seen(unsigned int)> look) : m_look(std::move(look)) {}
    void OnUpdate(CView*, unsigned int hint) override { m_seen.push_back(m_look(hint)); }
    std::vector<Seen> m_seen;

private:
    std::function<Seen(unsigned int)> m_look;
};

class MeasureCommandTest : public ShellTest {
protected:
    void TearDown() override {
        if (m_doc != nullptr) {
            m_doc->AbortMeasurementAndWait();
            m_doc->RemoveView(&m_probe);
        }
        ShellTest::TearDown();
    }

    // A connected camera with a new document and the probe view on it.
    void Open(const std::map<std::string, std::string>& keys) {
        Start();
        AddCamera(keys);
        Connect();
        m_app->OnFileNew();
        m_doc = m_app->CurrentDocument();
        ASSERT_NE(m_doc, nullptr);
        m_doc->SetClock(&m_clock);
        m_doc->AddView(&m_probe);
        m_boxes.Clear();
    }

    void SetCount(int count) {
        ASSERT_EQ(m_app->GetDevice().SetAcquisitionMode(static_cast<unsigned int>(count), 0, 1, "D",
                                                        "D", 1),
                  1);
        ASSERT_EQ(m_app->GetDevice().SetAcquisitionCount(count, 1), 1);
    }

    bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
        return PumpEventsUntil(done, ms);
    }
    bool WaitIdle() {
        return WaitFor([&] {
            return m_app->GetDevice().GetMeasureState() == 0 && !m_doc->IsMeasurementActive();
        });
    }

    std::vector<unsigned int> StatesSeen() const {
        std::vector<unsigned int> states;
        for (const auto& s : m_probe.m_seen)
            if ((s.hint & 0xFFFFu) == 0) states.push_back(s.hint >> 16);
        return states;
    }

    CProbeView m_probe{[this](unsigned int hint) {
        return CProbeView::Seen{hint, m_doc->FrameStoreLock().HeldByThisThread(),
                                Frame().GetPaneText(0), Frame().GetProgressBar() != nullptr};
    }};
    CVornAPLDoc* m_doc = nullptr;
};

TEST_F(MeasureCommandTest, AcquireShowsTheProgressAndUpdatesEveryViewUnderTheLock) {
    Open({{"model", "K20946"}});
    SetCount(5);
    const int coolingRefreshes = Frame().CoolingBar()->RefreshCount();
    ASSERT_TRUE(Enabled(ID_ACQUIRE));
    ASSERT_TRUE(Frame().ExecuteCommand(ID_ACQUIRE));
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(WaitFor(
        [&] { return !StatesSeen().empty() && StatesSeen().back() == MEAS_STATE_COMPLETED; }));
    EXPECT_EQ(Frame().MeasureFlags().AcquireFlag(), 1);

    const auto& seen = m_probe.m_seen;
    ASSERT_FALSE(seen.empty());
    for (const auto& s : seen) EXPECT_TRUE(s.locked) << std::hex << s.hint;
    // The start: the bar with "  1 / 5"; the frames: "  5 / 5"; the end: no bar, "Ready".
    EXPECT_EQ(seen.front().hint, static_cast<unsigned int>(MEAS_STATE_ACQUIRE) << 16);
    EXPECT_EQ(seen.front().pane0, "  1 / 5");
    EXPECT_TRUE(seen.front().bar);
    bool framesWithTotal = false;
    for (const auto& s : seen)
        if ((s.hint & HINT_NEW_FRAMES) != 0 && s.hint != HINT_ALL)
            framesWithTotal = framesWithTotal || (s.pane0 == "  5 / 5" && s.bar);
    EXPECT_TRUE(framesWithTotal);
    EXPECT_EQ(seen.back().hint, static_cast<unsigned int>(MEAS_STATE_COMPLETED) << 16);
    EXPECT_FALSE(seen.back().bar);
    EXPECT_EQ(Frame().GetPaneText(0), "Ready");
    EXPECT_EQ(Frame().GetProgressBar(), nullptr);

    // The measurement bar handled the completed state (its frame navigation is back); every
    // bar re-read the camera once per state message.
    auto* play = Frame().MeasureBar()->findChild<QPushButton*>(QString::number(IDC_MEAS_PLAY));
    ASSERT_NE(play, nullptr);
    EXPECT_TRUE(play->isEnabled());
    EXPECT_EQ(Frame().CoolingBar()->RefreshCount() - coolingRefreshes, 2);
    EXPECT_EQ(m_doc->GetSlotInfo().store->GetValidFrameCount(), 5);
}

TEST_F(MeasureCommandTest, OneFrameShowsNoProgressBar) {
    Open({{"model", "K20946"}});
    SetCount(1);
    ASSERT_TRUE(Frame().ExecuteCommand(ID_ACQUIRE));
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(WaitFor(
        [&] { return !StatesSeen().empty() && StatesSeen().back() == MEAS_STATE_COMPLETED; }));
    for (const auto& s : m_probe.m_seen) EXPECT_FALSE(s.bar);
    EXPECT_EQ(Frame().GetPaneText(0), "Ready");
}

TEST_F(MeasureCommandTest, MonitorCountsCyclesInTheMessagePaneUntilStop) {
    Open({{"model", "K20946"}});
    SetCount(3);
    ASSERT_TRUE(Frame().ExecuteCommand(ID_MONITOR));
    EXPECT_EQ(Frame().MeasureFlags().AcquireFlag(), 0);
    ASSERT_TRUE(WaitFor([&] { return Frame().GetMonitoringCycle() >= 2; }));
    EXPECT_EQ(Frame().GetTotalFrames(), 3);
    ASSERT_NE(Frame().GetProgressBar(), nullptr);
    // A prompt set while monitoring shows the cycle counter instead.
    Frame().OnSetMessageString("Acquire a measurement");
    const std::string pane = Frame().GetPaneText(0);
    unsigned int cycle = 0;
    ASSERT_EQ(std::sscanf(pane.c_str(), "[ %u ]", &cycle), 1) << pane;
    EXPECT_GE(cycle, 2u);
    // With averaging the prompt stays; the types 0x20006, 0x20009, 0x20010 show nothing.
    m_app->SetAveraging(1);
    Frame().OnSetMessageString("Acquire a measurement");
    EXPECT_EQ(Frame().GetPaneText(0), "Acquire a measurement");
    m_app->SetAveraging(0);
    CVornDevice& dev = m_app->GetDevice();
    for (int type : {0x20006, 0x20009, 0x20010}) {
        ASSERT_EQ(dev.CamConvert().SelectCamara(type), 1);
        Frame().OnSetMessageString("Acquire a measurement");
        EXPECT_EQ(Frame().GetPaneText(0), "") << std::hex << type;
    }
    ASSERT_EQ(dev.CamConvert().SelectCamara(0x2003), 1);

    ASSERT_TRUE(Enabled(ID_STOP));
    ASSERT_TRUE(Frame().ExecuteCommand(ID_STOP));
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(WaitFor(
        [&] { return !StatesSeen().empty() && StatesSeen().back() == MEAS_STATE_STOPPED; }));
    EXPECT_EQ(Frame().GetProgressBar(), nullptr);
    Frame().OnSetMessageString("Ready");
    EXPECT_EQ(Frame().GetPaneText(0), "Ready");
}

TEST_F(MeasureCommandTest, ClosingWhileMonitoringWarnsAndTheFrameStays) {
    Open({{"model", "K20946"}});
    SetCount(2);
    ASSERT_TRUE(Frame().ExecuteCommand(ID_MONITOR));
    ASSERT_TRUE(WaitFor([&] { return m_app->GetDevice().GetMeasureState() == 2; }));
    EXPECT_FALSE(Frame().close());
    EXPECT_TRUE(Frame().isVisible());
    ASSERT_FALSE(m_boxes.Texts().empty());
    EXPECT_EQ(m_boxes.Texts().back(), "I measure it and am processing it.");
    EXPECT_EQ(m_app->CurrentDocument(), m_doc);
    ASSERT_TRUE(Frame().ExecuteCommand(ID_STOP));
    ASSERT_TRUE(WaitIdle());
}

TEST_F(MeasureCommandTest, ALineCameraInAreaModeIsOfferedLineModeFirst) {
    Open({{"model", "K20946"}});
    SetCount(2);
    m_app->SetMeasureMode(2);
    m_app->SetPartNumberFlag(1);
    m_boxes.QueueAnswer(IDCANCEL);
    ASSERT_TRUE(Frame().ExecuteCommand(ID_ACQUIRE));
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0],
              "The connected camera is a line scan camera.\n\nThe currently selected measurement "
              "mode is frame mode.\nIs it OK, to change the measurement mode to line mode?");
    EXPECT_EQ(m_doc->GetMeasurementNumber(), 0u);
    EXPECT_EQ(m_app->MeasureMode(), 2);
    m_boxes.QueueAnswer(IDOK);
    ASSERT_TRUE(Frame().ExecuteCommand(ID_MONITOR));
    EXPECT_EQ(m_app->MeasureMode(), 1);
    EXPECT_EQ(m_doc->GetMeasurementNumber(), 1u);
    ASSERT_TRUE(Frame().ExecuteCommand(ID_STOP));
    ASSERT_TRUE(WaitIdle());
}

// Type 0x20009 (K21684): Monitor with two or more lines and Multiline on repeats acquisitions.
class RepeatTest : public MeasureCommandTest {
protected:
    void SetUp() override {
        Open({{"protocol", "bin20006"}, {"model", "K21684"}});
        ASSERT_EQ(m_app->GetDevice().GetCameraType(), 0x20009);
        SetCount(3);
        Frame().MeasureBar()->SetMultiLine(1);
    }
    int Acquisitions() const { return static_cast<int>(m_doc->GetMeasurementNumber()); }
};

TEST_F(RepeatTest, MonitorRepeatsUntilStopAndTheFirstTriggerModeLetsTheLastComplete) {
    Frame().ExposureBar()->SetTriggerIndex(0);
    ASSERT_TRUE(Frame().ExecuteCommand(ID_MONITOR));
    EXPECT_EQ(Frame().MeasureFlags().RepeatAcquire(), 1);
    ASSERT_TRUE(WaitFor([&] { return Acquisitions() >= 3; }));
    // Between acquisitions Stop may be disabled: it runs directly.
    Frame().OnStop();
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(WaitFor([&] { return !StatesSeen().empty(); }));
    const int done = Acquisitions();
    EXPECT_EQ(StatesSeen().back(), MEAS_STATE_COMPLETED);
    // Nothing follows: the last acquisition's WM_MONITOR_AGAIN starts none.
    WaitFor([] { return false; }, 200);
    EXPECT_EQ(Acquisitions(), done);
    EXPECT_EQ(m_app->GetDevice().GetMeasureState(), 0);
}

TEST_F(RepeatTest, StopWithAnotherTriggerModeAbortsTheRunningAcquisition) {
    Frame().ExposureBar()->SetTriggerIndex(1);
    m_camera->SetFramePeriodMs(1000);  // the acquisition is still running when Stop comes
    ASSERT_TRUE(Frame().ExecuteCommand(ID_MONITOR));
    ASSERT_TRUE(WaitFor([&] { return m_app->GetDevice().GetMeasureState() == 1; }));
    const int started = Acquisitions();
    Frame().OnStop();
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(WaitFor([&] { return !StatesSeen().empty(); }));
    EXPECT_EQ(StatesSeen().back(), MEAS_STATE_STOPPED);
    WaitFor([] { return false; }, 200);
    EXPECT_EQ(Acquisitions(), started);
}

TEST_F(RepeatTest, MonitorAgainAfterCloseStartsNothing) {
    ASSERT_TRUE(Frame().ExecuteCommand(ID_ACQUIRE));
    ASSERT_TRUE(WaitIdle());
    const unsigned int number = m_doc->GetMeasurementNumber();
    m_doc->RemoveView(&m_probe);
    m_app->OnFileClose();
    m_doc = nullptr;
    ASSERT_EQ(m_app->CurrentDocument(), nullptr);
    EXPECT_EQ(Frame().OnFrameMessage(WM_MONITOR_AGAIN, 0, static_cast<std::intptr_t>(number)), 0);
    EXPECT_EQ(m_app->GetDevice().GetMeasureState(), 0);
    // A new document does not take up an old measurement's repeat either.
    m_app->OnFileNew();
    m_doc = m_app->CurrentDocument();
    ASSERT_NE(m_doc, nullptr);
    m_doc->AddView(&m_probe);
    Frame().OnMonitorAgain(number);
    EXPECT_EQ(m_app->GetDevice().GetMeasureState(), 0);
    EXPECT_EQ(m_doc->GetMeasurementNumber(), 0u);
}

// The rate pane by camera type, unit and the camera's ?FPH and ?STC, with an exposure count of
// 150: 0x20009 rates 10^9 / ((S + E) x 10^6 / F); the others 10^6 over the line period in
// microseconds, (E + S + 38786) / (F x 0.001), F x 8 for 0x20006; 0x20010 shows the reported
// value.
TEST_F(MeasureCommandTest, RatePaneByCameraTypeAndUnit) {
    Open({{"model", "K20946"}});
    auto text = camsim::TextCameraOf(*m_camera);
    ASSERT_NE(text, nullptr);
    Frame().ExposureBar()->SetExposureCount(150);
    CVornDevice& dev = m_app->GetDevice();
    struct Case {
        int type;
        int unit;
        const char* fph;
        double reported;
        const char* pane;
    } cases[] = {
        {0x20009, 0, "1000", 7.0, "\t\t4000.00lps"},
        {0x20009, 1, "1000", 7.0, "\t\t250.00usec"},
        {0x20007, 0, "1000", 7.0, "\t\t25.62lps"},
        {0x20013, 1, "1000", 7.0, "\t\t39036.00usec"},
        {0x20006, 0, "1000", 7.0, "\t\t204.94fps"},
        {0x20006, 1, "1000", 7.0, "\t\t4879.50usec"},
        {0x20010, 0, "1000", 123.456, "\t\t123.46lps"},
        {0x20010, 1, "1000", 123.456, "\t\t8100.05usec"},
        {0x20010, 1, "1000", 0.0, "\t\t0.00usec"},
        {0x20009, 0, "0", 7.0, "\t\t0.00lps"},
        {0x20008, 0, "0", 7.0, "\t\t0.00lps"},
        {0x20014, 1, "0", 7.0, "\t\t0.00usec"},
        {0x2003, 0, "1000", 7.0, ""},
        {0x20011, 1, "1000", 7.0, ""},
    };
    for (const auto& c : cases) {
        text->SetState("FPH", c.fph);
        ASSERT_EQ(dev.CamConvert().SelectCamara(c.type), 1) << std::hex << c.type;
        CMainFrameTestAccess::PaneValues(Frame()).SetRateUnit(c.unit);
        Frame().OnMeasureRate(1, &c.reported);
        EXPECT_EQ(Frame().GetPaneText(14), c.pane) << std::hex << c.type << " unit " << c.unit;
    }
    // A failed ?STC counts as 0.00 as well.
    text->SetState("FPH", "1000");
    ASSERT_EQ(dev.CamConvert().SelectCamara(0x20009), 1);
    CMainFrameTestAccess::PaneValues(Frame()).SetRateUnit(0);
    text->InjectFault("STC", camsim::TextFault{camsim::TextFaultKind::Error, 5}, 1);
    const double reported = 7.0;
    Frame().OnMeasureRate(1, &reported);
    EXPECT_EQ(Frame().GetPaneText(14), "\t\t0.00lps");
    // The lamp pane: 1 on, anything else off.
    const int on = 1, off = 0;
    Frame().OnMeasureRate(2, &on);
    EXPECT_EQ(Frame().GetPaneIcon(15), 214);
    Frame().OnMeasureRate(2, &off);
    EXPECT_EQ(Frame().GetPaneIcon(15), 215);
}

TEST_F(MeasureCommandTest, RateMenuOverTheRatePanesOfTheLineRateTypes) {
    Open({{"model", "K20946"}});
    CVornDevice& dev = m_app->GetDevice();
    const QRect client = Frame().rect();
    const QPoint inside(client.width() - 40, client.height() - 5);
    const QPoint left(client.width() - 75, client.height() - 5);
    EXPECT_FALSE(Frame().OnRateContextMenu(inside, inside)) << "0x2003 has no rate";
    const struct {
        int type;
        const char* unit;
    } cases[] = {{0x20006, "fps"}, {0x20009, "lps"}};
    for (const auto& c : cases) {
        ASSERT_EQ(dev.CamConvert().SelectCamara(c.type), 1);
        EXPECT_FALSE(Frame().OnRateContextMenu(left, left));
        ASSERT_TRUE(Frame().OnRateContextMenu(inside, inside));
        QMenu* menu = Frame().RateMenu();
        EXPECT_EQ(menu->actions().front()->text(), c.unit);
        menu->hide();
    }
    // The units clear the pane: a line-rate type shows the rate its settings give (no
    // exposure count, ?STC 100, ?FPH 1000 kHz).
    Frame().ExposureBar()->SetExposureCount(0);
    PickRateUnit(0);
    PickRateUnit(1);
    EXPECT_EQ(CMainFrameTestAccess::PaneValues(Frame()).RateUnit(), 1);
    EXPECT_TRUE(Checked(ID_RATE_MICROSECONDS));
    EXPECT_EQ(Frame().GetPaneText(14), "\t\t100.00usec");
    PickRateUnit(0);
    EXPECT_EQ(CMainFrameTestAccess::PaneValues(Frame()).RateUnit(), 0);
    EXPECT_EQ(Frame().GetPaneText(14), "\t\t10000.00lps");
}

// Before any measurement a K51517 (type 0x20006) shows the line rate its settings give, as
// Connection leaves the pane: the camera's exposure count 1000 and ?STC 100 with 38786 give a
// line period of 39886 counts of an 8 MHz clock (8 x ?FPH 1000 kHz), 4985.75 us; "uSec" shows
// that period as the exposure bar reads its counts out.
TEST_F(MeasureCommandTest, K51517ShowsTheLineRateOfItsSettingsBeforeAnyMeasurement) {
    Start();
    AddCamera({{"model", "K51517"}});
    ConnectThroughTheMenu();
    EXPECT_EQ(Frame().GetPaneText(14), "\t\t200.57fps");
    // The pane's own menu, by a right click over it.
    const QRect client = Frame().rect();
    const QPoint pane(client.width() - 40, client.height() - 5);
    ASSERT_TRUE(Frame().OnRateContextMenu(pane, pane));
    QMenu* menu = Frame().RateMenu();
    ASSERT_EQ(menu->actions().size(), 2);
    menu->actions().at(1)->trigger();
    menu->hide();
    EXPECT_EQ(Frame().GetPaneText(14), "\t\t4985.75usec");
}

TEST(FormatThousandsTest, GroupsTheDigitsLeftOfThePoint) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"1234.500", "1,234.500"},
        {"999.000", "999.000"},
        {"1234567.891", "1,234,567.891"},
        {"-1234.500", "-1,234.500"},
        {"+1234567", "+1,234,567"},
        {"   1234.5", "   1,234.5"},
        {"  -12345.0", "  -12,345.0"},
        {"0.000", "0.000"},
        {"123456", "123,456"},
        {"12a34.5", "12a34.5"},
        {"", ""},
        {"   ", "   "},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatThousands(c.in), c.out) << c.in;
}

TEST_F(MeasureCommandTest, LineFrequencyPanesShowKiloHertzWithSeparators) {
    Start();
    Frame().SetLineFrequencies(1234.5, 0.25);
    WaitFor([] { return false; }, 20);
    EXPECT_EQ(Frame().GetPaneText(10), "\t\t1,234.500 KHz");
    EXPECT_EQ(Frame().GetPaneText(12), "\t\t0.250 KHz");
}

TEST(ProgressBarTest, TheBarTakesItsShareOfThePaneRightOfTheLabel) {
    struct Case {
        QRect pane;
        int label;
        int blank;
        int size;
        QRect bar;
    } cases[] = {
        // 40 + 4 x 5 right of 0; 36 % of the remaining 440 (158) off the right edge; a tenth
        // of 20 off the top and the bottom.
        {QRect(0, 0, 500, 20), 40, 5, 64, QRect(60, 2, 282, 16)},
        {QRect(10, 4, 500, 30), 0, 5, 64, QRect(10, 7, 320, 24)},
        {QRect(0, 0, 500, 20), 40, 5, 100, QRect(60, 2, 440, 16)},
        {QRect(0, 0, 500, 20), 40, 5, 0, QRect(60, 2, 0, 16)},
        // A label wider than the pane: the bar has no width, never a negative one.
        {QRect(0, 0, 50, 9), 60, 5, 64, QRect(80, 0, 0, 9)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CProgressBar::BarRect(c.pane, c.label, c.blank, c.size), c.bar)
            << c.label << " " << c.size;
}

TEST_F(MeasureCommandTest, ProgressBarLiesOverTheMessagePaneAndGivesItsTextBack) {
    Start();
    // The fixed panes are as wide as their widest texts: a wide frame leaves the message pane
    // room for the label and the bar.
    Frame().resize(1600, Frame().height());
    QApplication::processEvents();
    Frame().SetPaneText(0, "Something");
    ASSERT_TRUE(Frame().ShowProgress("  1 / 5", 5));
    CProgressBar* bar = Frame().GetProgressBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(Frame().GetPaneText(0), "  1 / 5");
    const QRect pane(Frame().Pane(0)->mapTo(Frame().statusBar(), QPoint(0, 0)),
                     Frame().Pane(0)->size());
    EXPECT_TRUE(pane.contains(bar->geometry())) << pane.width();
    EXPECT_GT(bar->geometry().left(), pane.left());
    Frame().UpdateProgress(3, "  3 / 5");
    EXPECT_EQ(bar->value(), 3);
    EXPECT_EQ(Frame().GetPaneText(0), "  3 / 5");
    Frame().UpdateProgress(-1, "done");
    EXPECT_EQ(bar->value(), 5);
    Frame().RemoveProgress(1);
    EXPECT_EQ(Frame().GetProgressBar(), nullptr);
    EXPECT_EQ(Frame().GetPaneText(0), "Ready");
    // Without a bar an update does nothing.
    Frame().UpdateProgress(2, "  2 / 5");
    EXPECT_EQ(Frame().GetPaneText(0), "Ready");
}

}  // namespace

// Stop after the camera fell silent: the bars' reading back ends at its first time-out with one
// box, and the window paints under the wait cursor while that time-out runs.
TEST_F(MeasureCommandTest, StopOnASilentCameraEndsAtTheFirstTimeOut) {
    Open({{"model", "K20946"}});
    SetCount(3);
    ASSERT_TRUE(Frame().ExecuteCommand(ID_MONITOR));
    ASSERT_TRUE(WaitFor([&] { return Frame().GetMonitoringCycle() >= 2; }));
    CPaintProbe probe(&Frame());
    CWaitWatchClock clock(m_clock, probe);
    m_app->GetDevice().SetClock(&clock);
    m_camera->SetChannelFault(camsim::ChannelFault::Silent);
    m_sim->ClearLog();
    const std::uint64_t start = m_clock.NowMs();
    Trigger(ID_STOP);
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(WaitFor(
        [&] { return !StatesSeen().empty() && StatesSeen().back() == MEAS_STATE_STOPPED; }));
    QApplication::processEvents();
    std::vector<std::string> commands;
    for (const std::string& line : m_sim->Log())
        if (const std::size_t at = line.find(" CMD "); at != std::string::npos)
            commands.push_back(line.substr(at + 5));
    // The stop command and the first query of the reading back; nothing after it.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], "STP");
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"Command Transfer Timeout"});
    // Two time-outs in all (the stop's on the worker, the query's on this thread) of about 4 s.
    EXPECT_LT(m_clock.NowMs() - start, 10000u);
    EXPECT_TRUE(clock.paintedInWait);
    EXPECT_TRUE(clock.waitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    m_app->GetDevice().SetClock(&m_clock);
}
