// The Measurement Control bar: frame navigation and play, cursor and ROI, the dark frame, the
// acquisition settings and their enabling, with a document of stored frames.
#include <QScrollBar>

#include "MeasureCtlDocWin.h"
#include "VornAPLAppTestAccess.h"
#include "bar_fixture.h"

namespace {

// Drives the measurement bar's controls and handlers against a live document and checks both the
// document's state and what the widgets show. StartWithDocument must run first, since it sets the
// document pointer that StoreFrames and the tests use; StoreFrames then gives the document
// synthetic frames and refreshes the bar. Actions go in through clicks, edits or direct handler
// calls, and document changes come back to the bar through UpdateFromDocument. Further down, a
// derived fixture repeats that start with a line-mode camera whose storage limit constrains the
// multi-line switch.
class MeasureBarTest : public BarTest {
protected:
    void StartWithDocument(const std::string& model = "K4712",
                           std::map<std::string, std::string> keys = {}) {
        StartWith(model, keys);
        // A fatal assertion inside StartWith only returns from StartWith, so the failure has to be
        // checked here before the application is used.
        if (HasFatalFailure()) return;
        m_app->OnFileNew();
        m_doc = m_app->CurrentDocument();
        ASSERT_NE(m_doc, nullptr);
    }
    // Stores `frames` frames in the shown slot, as a finished acquisition leaves them.
    void StoreFrames(int frames) {
        const DocRect area = m_doc->GetSlotInfo().measureArea;
        // Both edges of the area are inclusive, hence the + 1: left 0 and right 9 make 10 pixels.
        const int pixels = (area.right - area.left + 1) * (area.bottom - area.top + 1);
        auto* store = new CMeasureData(2, static_cast<unsigned>(pixels * 2), frames, 0);
        store->SetElementSize(2);
        store->SetPixelCount(static_cast<unsigned>(pixels));
        store->SetBits(16);
        for (int f = 0; f < frames; ++f) {
            // The cast comes before the offset, so the offset counts 16-bit pixels and not bytes:
            // with 10 pixels per frame, frame 2 starts at element 20, which is byte 40.
            auto* block = static_cast<std::uint16_t*>(store->GetFrameBlock()) +
                          static_cast<std::size_t>(f) * pixels;
            // Each frame gets its own ramp, so pixel 5 of frame 2 holds 205. The cast keeps the
            // low 16 bits when the sum passes 65535.
            for (int j = 0; j < pixels; ++j) block[j] = static_cast<std::uint16_t>(100 * f + j);
            store->AddFrame(f, -1);
        }
        m_doc->ReplaceStore(m_doc->GetDataSlot(), store);
        // The store was replaced behind the bar's back, so ranges and button states are refreshed
        // before a test reads them.
        Bar().UpdateFromDocument(HINT_ALL);
    }
    CMeasureCtlDocWin& Bar() { return *Frame().MeasureBar(); }
    CSpinEdit* Spin(int id) { return Find<CSpinEdit>(&Bar(), id); }
    QPushButton* Button(int id) { return Find<QPushButton>(&Bar(), id); }
    QCheckBox* Check(int id) { return Find<QCheckBox>(&Bar(), id); }
    QScrollBar* Scroll() { return Find<QScrollBar>(&Bar(), IDC_MEAS_SCROLL); }
    bool NavigationEnabled(int id) { return Button(id)->isEnabled(); }

    // Null until StartWithDocument has run. The fixture never deletes it; the pointer comes from
    // the application's current document.
    CVornAPLDoc* m_doc = nullptr;
};

TEST_F(MeasureBarTest, PlayWrapsToTheFirstFrameAndStopsOnAStateMessage) {
    StartWithDocument();
    StoreFrames(3);
    // The scroll bar counts frames from 1 while the document's position counts from 0, so three
    // frames give 1..3 here and position 2 for the last one.
    EXPECT_EQ(Scroll()->minimum(), 1);
    EXPECT_EQ(Scroll()->maximum(), 3);
    Button(IDC_MEAS_LAST)->click();
    EXPECT_EQ(m_doc->GetFramePosition(), 2);

    // Playing starts on the last frame, so the very first tick has to take the wrap from 2 to 0.
    Button(IDC_MEAS_PLAY)->click();
    EXPECT_TRUE(Bar().IsPlaying());
    EXPECT_TRUE(Bar().IsPlayTimerRunning());
    // The playing state is held in the bar, the document and the application; the three must
    // change together at start and at every kind of stop.
    EXPECT_EQ(m_doc->GetPlaybackFlag(), 1);
    EXPECT_EQ(m_app->PlayFlag(), 1);
    EXPECT_FALSE(NavigationEnabled(IDC_MEAS_PLAY));
    EXPECT_TRUE(NavigationEnabled(IDC_MEAS_STOP));
    for (int id : {IDC_MEAS_FIRST, IDC_MEAS_PREVIOUS, IDC_MEAS_NEXT, IDC_MEAS_LAST})
        EXPECT_FALSE(NavigationEnabled(id)) << id;

    // Each tick moves one frame on and re-arms the one-shot timer; the last frame wraps to 0.
    Bar().OnTimer(CMeasureCtlDocWin::kPlayTimerId);
    EXPECT_EQ(m_doc->GetFramePosition(), 0);
    EXPECT_TRUE(Bar().IsPlayTimerRunning());
    Bar().OnTimer(CMeasureCtlDocWin::kPlayTimerId);
    EXPECT_EQ(m_doc->GetFramePosition(), 1);
    Bar().OnTimer(2);  // another timer moves nothing
    EXPECT_EQ(m_doc->GetFramePosition(), 1);

    // The measuring state travels in the upper 16 bits of the argument, while the HINT_ values are
    // passed unshifted.
    Bar().UpdateFromDocument(MEAS_STATE_ACQUIRE << 16);
    EXPECT_FALSE(Bar().IsPlaying());
    EXPECT_FALSE(Bar().IsPlayTimerRunning());
    EXPECT_EQ(m_doc->GetPlaybackFlag(), 0);
    EXPECT_EQ(m_app->PlayFlag(), 0);
    for (int id : {IDC_MEAS_PLAY, IDC_MEAS_STOP, IDC_MEAS_FIRST, IDC_MEAS_PREVIOUS, IDC_MEAS_NEXT,
                   IDC_MEAS_LAST})
        EXPECT_FALSE(NavigationEnabled(id)) << id;
    EXPECT_FALSE(Scroll()->isEnabled());

    // Completion makes Play available again, but Stop stays disabled because the earlier playback
    // was ended and is not resumed.
    Bar().UpdateFromDocument(MEAS_STATE_COMPLETED << 16);
    EXPECT_TRUE(NavigationEnabled(IDC_MEAS_PLAY));
    EXPECT_FALSE(NavigationEnabled(IDC_MEAS_STOP));

    // Stop ends playing as well; so does a new data slot.
    Button(IDC_MEAS_PLAY)->click();
    Button(IDC_MEAS_STOP)->click();
    EXPECT_FALSE(Bar().IsPlaying());
    EXPECT_EQ(m_app->PlayFlag(), 0);
    Button(IDC_MEAS_PLAY)->click();
    Bar().UpdateFromDocument(HINT_DATA_SLOT);
    EXPECT_FALSE(Bar().IsPlaying());
}

TEST_F(MeasureBarTest, NavigationButtonsScrollBarAndPositionEditMoveTheFrame) {
    StartWithDocument();
    StoreFrames(12);
    struct Step {
        std::function<void()> act;
        int expected;
    };
    // Code and position are captured by value because the returned action runs later, from the
    // step table, when this call's arguments are gone.
    auto scroll = [this](int code, int pos = 0) {
        return [=, this] { Bar().OnHScroll(code, pos); };
    };
    // The order of the rows matters: each expected position follows from the one before. The page
    // step goes from 1 to 3, and the line step back then gives 2. Thumb position 7 and typed
    // position 10 are 1-based, so they land on 6 and 9, and the end-scroll code leaves the frame
    // alone whatever position it carries.
    const std::vector<Step> steps = {
        {[this] { Button(IDC_MEAS_NEXT)->click(); }, 1},
        {[this] { Button(IDC_MEAS_PREVIOUS)->click(); }, 0},
        {[this] { Button(IDC_MEAS_PREVIOUS)->click(); }, 0},  // clamped at the first
        {[this] { Button(IDC_MEAS_LAST)->click(); }, 11},
        {[this] { Button(IDC_MEAS_NEXT)->click(); }, 11},  // clamped at the last
        {[this] { Button(IDC_MEAS_FIRST)->click(); }, 0},
        {scroll(SB_LINERIGHT), 1},
        {scroll(SB_PAGERIGHT), 3},  // (12 - 1) / 5 = 2 positions
        {scroll(SB_LINELEFT), 2},
        {scroll(SB_RIGHT), 11},
        {scroll(SB_PAGERIGHT), 11},
        {scroll(SB_LEFT), 0},
        {scroll(SB_THUMBTRACK, 7), 6},
        {scroll(SB_ENDSCROLL, 2), 6},
        {[this] { Change(Spin(IDC_MEAS_FRAME_POS), 10); }, 9},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].act();
        EXPECT_EQ(m_doc->GetFramePosition(), steps[i].expected) << "step " << i;
        // The widgets are read only after this refresh, which must turn the document's position
        // back into the 1-based number: position 11 shows as 12 in both controls.
        Bar().UpdateFromDocument(HINT_FRAME_POS);
        EXPECT_EQ(Spin(IDC_MEAS_FRAME_POS)->GetValue(), steps[i].expected + 1) << "step " << i;
        EXPECT_EQ(Scroll()->value(), steps[i].expected + 1) << "step " << i;
    }
}

TEST_F(MeasureBarTest, CursorRoiAndResetGoToTheDocument) {
    StartWithDocument();
    StoreFrames(1);
    int w = 0, h = 0;
    m_doc->GetImageSize(-1, &w, &h);
    // The coordinates used below go up to 9, so the image has to be larger than that for them to
    // lie inside the ranges 0..w-1 and 0..h-1.
    ASSERT_GT(w, 10);
    ASSERT_GT(h, 10);
    double lo = 0, hi = 0;
    Spin(IDC_MEAS_CURSOR_X)->GetRange(lo, hi);
    EXPECT_EQ(hi, w - 1);
    Spin(IDC_MEAS_ROI_Y2)->GetRange(lo, hi);
    EXPECT_EQ(hi, h - 1);

    Change(Spin(IDC_MEAS_CURSOR_X), 7);
    Change(Spin(IDC_MEAS_CURSOR_Y), 5);
    EXPECT_EQ(m_doc->GetCursorX(), 7);
    EXPECT_EQ(m_doc->GetCursorY(), 5);
    // Three corners are set without going through Change; the document still has to receive all
    // four, so the change of the last field must carry the values of the others.
    Spin(IDC_MEAS_ROI_X1)->SetValue(2);
    Spin(IDC_MEAS_ROI_Y1)->SetValue(3);
    Spin(IDC_MEAS_ROI_X2)->SetValue(8);
    Change(Spin(IDC_MEAS_ROI_Y2), 9);
    EXPECT_TRUE(m_doc->GetROI() == (DocRect{2, 3, 8, 9}));

    Button(IDC_MEAS_RESET)->click();
    EXPECT_TRUE(m_doc->GetROI() == m_doc->GetMeasureArea(-1, -1));
    Bar().UpdateFromDocument(HINT_ROI);
    EXPECT_EQ(Spin(IDC_MEAS_ROI_X2)->GetValue(), m_doc->GetROI().right);
}

TEST_F(MeasureBarTest, SetCapturesTheDarkFrameAndCalibrationSwitchesItsSubtraction) {
    StartWithDocument();
    // No frames: the ranges stay 0..0 and Set does nothing.
    Bar().UpdateFromDocument(HINT_ALL);
    // Starting from 1 shows that GetRange really wrote the zeros.
    double lo = 1, hi = 1;
    Spin(IDC_MEAS_FRAME_POS)->GetRange(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
    EXPECT_EQ(Scroll()->maximum(), 0);
    Bar().OnSet();
    EXPECT_EQ(m_doc->GetDarkFrame(), nullptr);

    StoreFrames(2);
    Button(IDC_MEAS_NEXT)->click();
    Button(IDC_MEAS_SET)->click();
    ASSERT_NE(m_doc->GetDarkFrame(), nullptr);
    Bar().UpdateFromDocument(HINT_DARK);
    EXPECT_TRUE(Check(IDC_MEAS_CALIBRATION)->isEnabled());
    Check(IDC_MEAS_CALIBRATION)->click();
    EXPECT_EQ(m_doc->IsDarkSubtraction(), 1);
    Check(IDC_MEAS_CALIBRATION)->click();
    EXPECT_EQ(m_doc->IsDarkSubtraction(), 0);

    // A closed document leaves every range 0..0 and Calibration off.
    Bar().UpdateFromDocument(MEAS_STATE_CLOSED << 16);
    Spin(IDC_MEAS_CURSOR_X)->GetRange(lo, hi);
    EXPECT_EQ(hi, 0);
    EXPECT_FALSE(Check(IDC_MEAS_CALIBRATION)->isEnabled());
    EXPECT_FALSE(Check(IDC_MEAS_CALIBRATION)->isChecked());
}

TEST_F(MeasureBarTest, LineModeHidesTheYControlsAndRelabels) {
    StartWithDocument();
    // Everything here is hidden in mode 1 and shown again in mode 2, so a control added for the Y
    // direction belongs in this list too.
    const int yControls[] = {1311, IDC_MEAS_CURSOR_Y, 1314, 1315, IDC_MEAS_ROI_Y1, IDC_MEAS_ROI_Y2};
    m_app->SetMeasureMode(1);
    Bar().UpdateFromDocument(HINT_FRAME_POS);
    EXPECT_EQ(Find<QLabel>(&Bar(), IDC_MEAS_FRAME_NUMBER_LABEL)->text(), "Line Number");
    EXPECT_EQ(Find<QLabel>(&Bar(), IDC_MEAS_FRAME_POS_LABEL)->text(), "Line Position");
    // isHidden looks at the widget's own hidden state, so the check does not depend on whether the
    // bar's window is on screen.
    for (int id : yControls) EXPECT_TRUE(Find<QWidget>(&Bar(), id)->isHidden()) << id;
    m_app->SetMeasureMode(2);
    Bar().UpdateFromDocument(HINT_FRAME_POS);
    EXPECT_EQ(Find<QLabel>(&Bar(), IDC_MEAS_FRAME_NUMBER_LABEL)->text(), "Frame Number");
    EXPECT_EQ(Find<QLabel>(&Bar(), IDC_MEAS_FRAME_POS_LABEL)->text(), "Frame Position");
    for (int id : yControls) EXPECT_FALSE(Find<QWidget>(&Bar(), id)->isHidden()) << id;
}

TEST_F(MeasureBarTest, WithoutADocumentEveryHandlerIsHarmless) {
    StartWith("K4712");
    ASSERT_EQ(m_app->CurrentDocument(), nullptr);
    Bar().UpdateFromDocument(HINT_ALL);
    Bar().UpdateFromDocument(MEAS_STATE_CLOSED << 16);
    for (int id : {IDC_MEAS_FIRST, IDC_MEAS_PREVIOUS, IDC_MEAS_PLAY, IDC_MEAS_STOP, IDC_MEAS_NEXT,
                   IDC_MEAS_LAST, IDC_MEAS_SET, IDC_MEAS_RESET})
        Bar().findChild<QPushButton*>(QString::number(id))->click();
    // A direct call reaches the handler even when its control is disabled, which a Qt click does
    // not.
    Bar().OnCalibration();
    Bar().OnTimer(CMeasureCtlDocWin::kPlayTimerId);
    for (int code = SB_LINELEFT; code <= SB_ENDSCROLL; ++code) Bar().OnHScroll(code, 3);
    for (int id : {IDC_MEAS_FRAME_POS, IDC_MEAS_CURSOR_X, IDC_MEAS_CURSOR_Y, IDC_MEAS_ROI_X1,
                   IDC_MEAS_ROI_Y2})
        Change(Spin(id), 1);
    EXPECT_FALSE(Bar().IsPlaying());
    EXPECT_EQ(m_app->PlayFlag(), 0);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// Type 0x20009 (line mode): the multi-line switch against the camera's storage of sensor 27
// (512 lines).
class MultiLineTest : public MeasureBarTest {
protected:
    // A fatal failure here keeps GoogleTest from running the test body, so the tests can rely on
    // the camera type and on the limit of 512 that their counts are chosen around.
    void SetUp() override {
        StartWithDocument("K21684", {{"text.trigger", "split"}, {"text.sensorid", "27"}});
        ASSERT_EQ(m_app->GetDevice().GetCameraType(), 0x20009);
        ASSERT_EQ(m_app->GetDevice().GetMaxStorageLines(), 512);
        m_app->SetMeasureMode(1);
    }
    const std::string kMessage =
        "The Line Number to exceed 512 cannot be specified in the current setting condition.";
};

// Averaging and multi-line need more than one line. Going back to 1 must clear the switches as
// well as disable them, otherwise they would stay on with no way for the user to turn them off.
TEST_F(MultiLineTest, CountOneClearsAndDisablesAveragingAndMultiline) {
    Change(Spin(IDC_MEAS_COUNT), 5);
    EXPECT_TRUE(Check(IDC_MEAS_AVERAGING)->isEnabled());
    EXPECT_TRUE(Check(IDC_MEAS_MULTILINE)->isEnabled());
    Check(IDC_MEAS_AVERAGING)->click();
    Check(IDC_MEAS_MULTILINE)->click();
    EXPECT_EQ(Bar().IsAveraging(), 1);
    EXPECT_EQ(Bar().IsMultiLine(), 1);
    Change(Spin(IDC_MEAS_COUNT), 1);
    EXPECT_EQ(Bar().IsAveraging(), 0);
    EXPECT_EQ(Bar().IsMultiLine(), 0);
    EXPECT_FALSE(Check(IDC_MEAS_AVERAGING)->isEnabled());
    EXPECT_FALSE(Check(IDC_MEAS_MULTILINE)->isEnabled());
    int count = 0, multi = 0, number = 0;
    std::string a, b;
    // The count is asked from the device, not the bar; starting at 0, a result of 1 shows that the
    // change reached the camera.
    ASSERT_EQ(m_app->GetDevice().GetAcquisitionMode(&count, &multi, &number, a, b, 0), 1);
    EXPECT_EQ(count, 1);
}

TEST_F(MultiLineTest, MultilineBeyondTheStorageShowsTheLineNumberMessage) {
    // A count of 600 alone brings no message, as the single expected text shows; the limit applies
    // once multi-line is switched on.
    Change(Spin(IDC_MEAS_COUNT), 600);
    Check(IDC_MEAS_MULTILINE)->click();
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{kMessage});
    EXPECT_FALSE(Check(IDC_MEAS_MULTILINE)->isChecked());

    // A count change that does not fit is refused and the camera's count read back.
    Change(Spin(IDC_MEAS_COUNT), 100);
    Check(IDC_MEAS_MULTILINE)->click();
    m_boxes.Clear();
    // Multi-line is now on with 100 lines, so this time the count is what gets refused, and the
    // switch's earlier setting decides that.
    Change(Spin(IDC_MEAS_COUNT), 700);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{kMessage});
    EXPECT_EQ(Bar().GetFrameCount(), 100);
}

TEST_F(MultiLineTest, ForceAndEnableMultiLineForTheExposureBar) {
    struct Case {
        int count;
        int forced;  // ForceMultiLine(1)
        int multi;   // the switch afterwards
        bool boxed;
    };
    // A count of 1 reports success yet leaves the switch off, 600 exceeds 512 and fails with the
    // message, and 100 fits and turns it on.
    for (const Case& c : {Case{1, 1, 0, false}, Case{600, 0, 0, true}, Case{100, 1, 1, false}}) {
        m_boxes.Clear();
        // Without this reset, a switch left on by one case could decide the result of the next.
        Bar().ClearAveragingAndMultiLine();
        Spin(IDC_MEAS_COUNT)->SetValue(c.count);
        Bar().UpdateControlStates();
        EXPECT_EQ(Bar().ForceMultiLine(1), c.forced) << c.count;
        EXPECT_EQ(Bar().IsMultiLine(), c.multi) << c.count;
        EXPECT_EQ(m_boxes.Texts().size(), c.boxed ? 1u : 0u) << c.count;
        if (c.count == 100) {
            // Once forced on, the box is locked so that the user cannot undo it;
            // EnableMultiLine(1) below unlocks it.
            EXPECT_FALSE(Check(IDC_MEAS_MULTILINE)->isEnabled());
        }
    }
    EXPECT_EQ(Bar().EnableMultiLine(1), 1);
    EXPECT_TRUE(Check(IDC_MEAS_MULTILINE)->isEnabled());
    EXPECT_EQ(Bar().EnableMultiLine(0), 1);
    EXPECT_FALSE(Check(IDC_MEAS_MULTILINE)->isEnabled());
    // With one line the call still returns 1, but the box stays disabled: the return value does
    // not tell whether the box became usable.
    Spin(IDC_MEAS_COUNT)->SetValue(1);
    EXPECT_EQ(Bar().EnableMultiLine(1), 1);
    EXPECT_FALSE(Check(IDC_MEAS_MULTILINE)->isEnabled());
}

TEST_F(MeasureBarTest, AveragingAndCalibrationEnablingByTypeModeAndState) {
    StartWithDocument();
    CVornDevice& dev = m_app->GetDevice();
    struct Case {
        int type;
        int mode;  // 1 line, 2 area
        int factory;
        bool averaging;
        bool set;  // "Set" with the document's frames
    };
    StoreFrames(2);
    const Case cases[] =
        {
            {0x20006, 2, 0, true, false},  // always averaging; Set only in line mode
            {0x20006, 1, 0, true, true},  {0x2004, 2, 0, true, true},
            {0x20011, 2, 0, true, true},  {0x2003, 1, 0, true, true},
            {0x2003, 2, 0, false, true},  // area mode only in factory mode
            {0x2003, 2, 1, true, true},   {0x20009, 2, 1, false, false},  // never outside line mode
            {0x20009, 1, 0, true, true},
        };
    for (const Case& c : cases) {
        // Only the selected type changes; the document and its two frames stay, so Set never lacks
        // frames and its state depends on type, mode and factory flag.
        ASSERT_EQ(dev.CamConvert().SelectCamara(c.type), 1);
        m_app->SetMeasureMode(c.mode);
        m_app->SetFactoryMode(c.factory);
        // With a count of 1 averaging could be disabled for that reason alone; 3 leaves the
        // decision to the case's own values.
        Spin(IDC_MEAS_COUNT)->SetValue(3);
        Bar().UpdateControlStates();
        EXPECT_EQ(Check(IDC_MEAS_AVERAGING)->isEnabled(), c.averaging) << std::hex << c.type;
        EXPECT_EQ(Button(IDC_MEAS_SET)->isEnabled(), c.set) << std::hex << c.type;
        EXPECT_TRUE(Spin(IDC_MEAS_COUNT)->isEnabled());
    }
    // Without permission (a state outside the table) nothing of the camera is usable.
    ASSERT_EQ(dev.CamConvert().SelectCamara(0x20006), 1);
    CVornAPLAppTestAccess::SetPermission(*m_app, PERM_MEASURE_BAR, 0, 0, 0);
    Bar().UpdateControlStates();
    EXPECT_FALSE(Check(IDC_MEAS_AVERAGING)->isEnabled());
    EXPECT_FALSE(Spin(IDC_MEAS_COUNT)->isEnabled());
    EXPECT_FALSE(Button(IDC_MEAS_SET)->isEnabled());
}

}  // namespace
