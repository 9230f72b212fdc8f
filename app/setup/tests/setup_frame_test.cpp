// The setup dialog frame and the Camera Setup sheet, with recording pages in the slots: the
// page set by camera type and opening, the write order, Apply, OK and Cancel, lock and unlock,
// Enter and Esc (Cancel), the enabled flags and the sheet-creation failure.
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <map>

#include "StringTable.h"
#include "setup_fixture.h"

namespace {

// Indexed by slot number, so the order here must match the Slot values, and there must be an entry
// for each of the PAGE_SLOT_COUNT slots that UseRecordingPages walks through. The recording pages
// log under these captions, which is how the expected lists below name them.
const char* const kCaptions[] = {
    "Binning Format",      "CCD Operating Mode",  "Pulse Out",       "PCLK",
    "Calibration",         "LED Operation Setup", "Cooling Control", "Standard Time Unit",
    "Integration Capacity"};

class SetupFrameTest : public SetupTest {
protected:
    // Recording pages in every slot; `failing` slots fail their read.
    void UseRecordingPages(const std::set<int>& failing = {}) {
        // Factories are registered for slots the camera type will not offer as well; which of them
        // become tabs is left to the sheet, and that choice is what the page set tests check.
        for (int slot = 0; slot < CUserSetupPSheet::PAGE_SLOT_COUNT; ++slot) {
            const bool fails = failing.count(slot) != 0;
            // The lambda runs later, when the dialog is created, so slot and fails are captured by
            // value; a reference to the loop variables would dangle by then. Capturing this gives
            // the page its log.
            m_factories.emplace_back(slot, [this, slot, fails](CVornDevice&) -> CSetupPage* {
                auto* page = new CRecordingPage(1000 + slot, kCaptions[slot], m_log);
                if (fails) page->readResult = 0;
                return page;
            });
        }
    }
    // Camera type, a document and the recording pages, then the dialog open.
    void OpenWith(int type, int openMode = 0, const tagSETUP_RECT* rect = nullptr) {
        // The order matters: the camera must exist before Connect, and the document flag and the
        // factories must be in place before Open, which hands the factories to the dialog and
        // creates it at once.
        MakeCamera();
        Connect(type);
        // Without a document the sheet leaves out Binning Format, the page most tests here edit
        // first.
        m_services.documents.hasDocument = 1;
        UseRecordingPages();
        ASSERT_TRUE(Open(openMode, rect));
    }
    // The cast holds only for slots filled by UseRecordingPages. A slot without a page gives null,
    // so a test must open with a camera type that offers the page it asks for.
    CRecordingPage* Page(int slot) { return static_cast<CRecordingPage*>(Sheet().Page(slot)); }

    // The pages hold a reference to this log. As a member of the derived fixture it is destroyed
    // before m_dialog in the base, so it is the reset in TearDown that makes the pages go first.
    Log m_log;
};

// ---------------------------------------------------------------- the page set

struct BuildCase {
    // Becomes the suffix of the test's name, so it has to be unique within the suite and made of
    // letters and digits.
    const char* name;
    // 0 opens the ordinary page set; 1 restricts it to Binning Format and, for the types that have
    // it, Integration Capacity.
    int openMode;
    int type;
    int document;
    // The value 1 adds Calibration for type 0x2003, but 2 does not, so the flag is not a plain
    // zero or non-zero switch. Type 0x20006 gets no Calibration even with 1.
    int partNumber;
    // Slots whose page answers 0 to ReadFromCamera and must therefore be missing from the tabs.
    std::set<int> failing;
    // The expected tabs from left to right. An empty list means that the dialog still opens, with
    // no page in it.
    std::vector<std::string> captions;
};

// Takes the recording pages and the log from SetupFrameTest and adds the parameter, so one test
// body serves the whole table below.
class BuildPagesTest : public SetupFrameTest, public ::testing::WithParamInterface<BuildCase> {};

// Sets up the services by hand instead of through OpenWith, because the document, the part-number
// flag and the failing reads vary by case and have to be set before the dialog is created.
TEST_P(BuildPagesTest, PagesOfferedInOrder) {
    const BuildCase& c = GetParam();
    MakeCamera();
    Connect(c.type);
    m_services.documents.hasDocument = c.document;
    m_services.settings.partNumberFlag = c.partNumber;
    UseRecordingPages(c.failing);
    ASSERT_TRUE(Open(c.openMode));
    EXPECT_EQ(Captions(), c.captions);
    // A page whose read failed is gone; the first page is shown and initialised.
    for (int slot : c.failing) EXPECT_EQ(Sheet().Page(slot), nullptr) << slot;
    // BinningOnlyWithoutDocument expects no pages at all; without this guard captions[0] would
    // read past the end of an empty vector.
    if (!c.captions.empty()) {
        EXPECT_EQ(Sheet().currentIndex(), 0);
        EXPECT_EQ(m_log.Count("init:" + c.captions[0]), 1u);
        EXPECT_EQ(m_log.With("init:").size(), 1u);  // the others wait until they are shown
    }
    // Dropping a page whose read failed is silent: the user sees fewer tabs and no message box.
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// What type 0x2003 offers with a document and without the part-number flag at 1: six of the nine
// slots, leaving out Calibration, Cooling Control and Integration Capacity.
const std::vector<std::string> kFullSet = {"Binning Format",      "CCD Operating Mode",
                                           "Pulse Out",           "PCLK",
                                           "LED Operation Setup", "Standard Time Unit"};

// Neighbouring cases mostly differ in one input, so a failure points at one rule.
// FailedReadsDropPages, for example, starts from the seven pages of PartNumberOneAddsCalibration
// and loses three, leaving four; BinningOnlyFailedRead shows that a failed first page does not
// take the capacity page with it.
INSTANTIATE_TEST_SUITE_P(
    Sets, BuildPagesTest,
    ::testing::Values(BuildCase{"PlainType", 0, 0x2003, 1, 0, {}, kFullSet},
                      BuildCase{"CoolingType",
                                0,
                                0x20006,
                                1,
                                1,
                                {},
                                {"Pulse Out", "LED Operation Setup", "Cooling Control"}},
                      BuildCase{"GroupG",
                                0,
                                0x20007,
                                1,
                                0,
                                {},
                                {"Pulse Out", "PCLK", "LED Operation Setup", "Standard Time Unit"}},
                      BuildCase{"GroupGWithCapacity",
                                0,
                                0x20009,
                                1,
                                0,
                                {},
                                {"Pulse Out", "PCLK", "LED Operation Setup", "Standard Time Unit",
                                 "Integration Capacity"}},
                      BuildCase{"GroupGOtherWithCapacity",
                                0,
                                0x20010,
                                1,
                                0,
                                {},
                                {"Pulse Out", "PCLK", "LED Operation Setup", "Standard Time Unit",
                                 "Integration Capacity"}},
                      BuildCase{"NoDocumentNoBinning",
                                0,
                                0x2003,
                                0,
                                0,
                                {},
                                {"CCD Operating Mode", "Pulse Out", "PCLK", "LED Operation Setup",
                                 "Standard Time Unit"}},
                      BuildCase{"PartNumberOneAddsCalibration",
                                0,
                                0x2003,
                                1,
                                1,
                                {},
                                {"Binning Format", "CCD Operating Mode", "Pulse Out", "PCLK",
                                 "Calibration", "LED Operation Setup", "Standard Time Unit"}},
                      BuildCase{"PartNumberTwoNoCalibration", 0, 0x2003, 1, 2, {}, kFullSet},
                      BuildCase{"FailedReadsDropPages",
                                0,
                                0x2003,
                                1,
                                1,
                                {Slot::PAGE_BINNING, Slot::PAGE_CALIBRATION, Slot::PAGE_TIME_UNIT},
                                {"CCD Operating Mode", "Pulse Out", "PCLK", "LED Operation Setup"}},
                      BuildCase{"BinningOnly", 1, 0x2003, 1, 1, {}, {"Binning Format"}},
                      BuildCase{"BinningOnlyWithCapacity",
                                1,
                                0x20009,
                                1,
                                0,
                                {},
                                {"Binning Format", "Integration Capacity"}},
                      BuildCase{"BinningOnlyOtherCapacityType",
                                1,
                                0x20010,
                                1,
                                0,
                                {},
                                {"Binning Format", "Integration Capacity"}},
                      BuildCase{"BinningOnlyWithoutDocument", 1, 0x2003, 0, 0, {}, {}},
                      BuildCase{"BinningOnlyFailedRead",
                                1,
                                0x20009,
                                1,
                                0,
                                {Slot::PAGE_BINNING},
                                {"Integration Capacity"}}),
    [](const ::testing::TestParamInfo<BuildCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- Apply, OK, Cancel

TEST_F(SetupFrameTest, ApplyFollowsTheModifiedPages) {
    // Opening shows Binning Format, so that page already counts as opened and its edits reach the
    // Apply button without a ShowPage.
    OpenWith(0x2003);
    EXPECT_FALSE(Apply()->isEnabled());
    Page(Slot::PAGE_BINNING)->Edit();
    EXPECT_TRUE(Apply()->isEnabled());
    // Revert clears the page's modified flag and then notifies the sheet. With no other opened
    // page modified, Apply goes off again.
    Page(Slot::PAGE_BINNING)->Revert();
    EXPECT_FALSE(Apply()->isEnabled());

    // A second modified page keeps Apply on while the first reverts.
    ShowPage(Slot::PAGE_PULSE_OUT);
    // Pulse Out was shown first because the modified flag of a page that was never opened is
    // ignored.
    Page(Slot::PAGE_BINNING)->Edit();
    Page(Slot::PAGE_PULSE_OUT)->Edit();
    Page(Slot::PAGE_BINNING)->Revert();
    EXPECT_TRUE(Apply()->isEnabled());

    // A pass that wrote everything turns Apply off; modified flags stay, so an edit that
    // returns to the read values does not turn it off again.
    Apply()->click();
    EXPECT_FALSE(Apply()->isEnabled());
    EXPECT_FALSE(Ended());
    // Both flags are still 1 from before the pass. This edit turns Apply on again, and the revert
    // after it clears just the flag of Binning Format.
    Page(Slot::PAGE_BINNING)->Edit();
    EXPECT_TRUE(Apply()->isEnabled());
    Page(Slot::PAGE_BINNING)->Revert();
    EXPECT_TRUE(Apply()->isEnabled());  // Pulse Out is still modified
}

// A page counts as opened once it has been shown, and Binning Format is shown by the opening
// itself. Hence four pages are written though the test shows three, and they go out in slot order,
// not in the order of showing.
TEST_F(SetupFrameTest, OpenedPagesAreWrittenInOrderNeverOpenedOnesSkipped) {
    OpenWith(0x2003);
    // Opened in another order than they are written; CCD and Standard Time Unit never.
    ShowPage(Slot::PAGE_LED);
    ShowPage(Slot::PAGE_PULSE_OUT);
    ShowPage(Slot::PAGE_PCLK);
    // A never-opened page's modified flag does not count.
    Sheet().Page(Slot::PAGE_CCD_MODE)->m_modified = 1;
    EXPECT_EQ(Sheet().AnyPageModified(), 0);
    m_log.lines.clear();
    Ok()->click();
    EXPECT_EQ(m_log.With("write:"), (std::vector<std::string>{"Binning Format", "Pulse Out", "PCLK",
                                                              "LED Operation Setup"}));
    EXPECT_TRUE(Ended());
}

// Binning Format is written in each pass, although it succeeded in the first: the sheet keeps no
// record of how far a failed pass got. LED Operation Setup comes after the failing page and is
// reached only once that page succeeds.
TEST_F(SetupFrameTest, FirstFailureStopsThePassAndOkWritesAgainFromTheStart) {
    OpenWith(0x2003);
    ShowPage(Slot::PAGE_PULSE_OUT);
    ShowPage(Slot::PAGE_LED);
    Page(Slot::PAGE_PULSE_OUT)->writeResult = 0;
    Page(Slot::PAGE_PULSE_OUT)->Edit();
    m_log.lines.clear();
    Ok()->click();
    EXPECT_EQ(m_log.With("write:"), (std::vector<std::string>{"Binning Format", "Pulse Out"}));
    EXPECT_FALSE(Ended());
    EXPECT_TRUE(m_dialog->isVisible());
    // Apply stays on after a failed pass while a page is modified.
    Apply()->click();
    // Pulse Out still has its modified flag from the Edit above, which is what keeps Apply on
    // here; the next test shows the same failure without a modified page.
    EXPECT_TRUE(Apply()->isEnabled());

    Page(Slot::PAGE_PULSE_OUT)->writeResult = 1;
    // Drops the lines of the two failed passes, so that the list below holds the successful pass
    // alone.
    m_log.lines.clear();
    Ok()->click();
    EXPECT_EQ(m_log.With("write:"),
              (std::vector<std::string>{"Binning Format", "Pulse Out", "LED Operation Setup"}));
    EXPECT_TRUE(Ended());
}

TEST_F(SetupFrameTest, FailedPassWithNothingModifiedTurnsApplyOff) {
    OpenWith(0x2003);
    Page(Slot::PAGE_BINNING)->writeResult = 0;
    // Edit is needed to turn Apply on, since a click on a disabled button does nothing. Clearing
    // the flag directly afterwards leaves the button on while no page is modified, which is the
    // state under test.
    Page(Slot::PAGE_BINNING)->Edit();
    Page(Slot::PAGE_BINNING)->m_modified = 0;  // back to the read values without a message
    Apply()->click();
    EXPECT_FALSE(Apply()->isEnabled());
}

// Every page's values are taken before any is written: a later page that cannot take its
// values leaves the earlier ones unwritten too.
TEST_F(SetupFrameTest, PageWhoseValuesCannotBeTakenSendsNothing) {
    OpenWith(0x2003);
    ShowPage(Slot::PAGE_PULSE_OUT);
    // UpdateData(true) now returns false for this page, as when a field holds something that
    // cannot be converted.
    Page(Slot::PAGE_PULSE_OUT)->takeable = false;
    Page(Slot::PAGE_PULSE_OUT)->Edit();
    m_log.lines.clear();
    Ok()->click();
    // Binning Format could be taken and is still not written, which shows that taking and writing
    // are two separate passes over the opened pages.
    EXPECT_EQ(m_log.With("take:"), (std::vector<std::string>{"Binning Format", "Pulse Out"}));
    EXPECT_TRUE(m_log.With("write:").empty());
    EXPECT_EQ(m_log.Count("take:Pulse Out"), 1u);
    EXPECT_FALSE(Ended());
}

// The log stays completely empty, so Cancel does not even take the values from the controls,
// although an edit is pending.
TEST_F(SetupFrameTest, CancelSendsNothingAndEndsWith135) {
    OpenWith(0x2003);
    Page(Slot::PAGE_BINNING)->Edit();
    m_log.lines.clear();
    Cancel()->click();
    EXPECT_TRUE(m_log.lines.empty());
    EXPECT_TRUE(Ended());
}

TEST_F(SetupFrameTest, LockDisablesEverythingAndNothingEndsTheDialogUntilUnlocked) {
    OpenWith(0x2003);
    // Turns Apply on before the lock, so that the unlock has an enabled state to bring back.
    Page(Slot::PAGE_BINNING)->Edit();
    ASSERT_TRUE(Apply()->isEnabled());
    Page(Slot::PAGE_BINNING)->SendToSheet(WM_SETUP_LOCK);
    EXPECT_FALSE(Ok()->isEnabled());
    EXPECT_FALSE(Cancel()->isEnabled());
    EXPECT_FALSE(Apply()->isEnabled());
    EXPECT_FALSE(m_dialog->isEnabled());
    // Neither the close button, Esc, Cancel nor OK ends it.
    EXPECT_FALSE(m_dialog->close());
    // These calls go round the greyed buttons, so the dialog itself has to refuse them while it is
    // locked; disabling the buttons would not be enough.
    m_dialog->reject();
    m_dialog->OnCancel();
    m_dialog->OnOK();
    // Sent straight to the dialog, because the dialog is disabled and QTest's key functions are
    // meant for widgets that accept input.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(m_dialog.get(), &esc);
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_TRUE(m_log.With("write:").empty());

    Page(Slot::PAGE_BINNING)->SendToSheet(WM_SETUP_UNLOCK);
    EXPECT_TRUE(Ok()->isEnabled());
    EXPECT_TRUE(Cancel()->isEnabled());
    EXPECT_TRUE(Apply()->isEnabled());  // as it was
    EXPECT_TRUE(m_dialog->isEnabled());
    EXPECT_TRUE(m_dialog->close());
    EXPECT_TRUE(Ended());
}

// The counterpart of the test above: nothing was modified, so Apply was off before the lock. An
// unlock that simply enabled the three buttons would fail here.
TEST_F(SetupFrameTest, LockRestoresADisabledApply) {
    OpenWith(0x2003);
    Page(Slot::PAGE_BINNING)->SendToSheet(WM_SETUP_LOCK);
    Page(Slot::PAGE_BINNING)->SendToSheet(WM_SETUP_UNLOCK);
    EXPECT_FALSE(Apply()->isEnabled());
    EXPECT_TRUE(Ok()->isEnabled());
}

// Enter and Esc in a page move the focus to the next and the previous control and never end the
// dialog; Enter on OK writes the opened pages and ends it; Enter (the keypad's too) and Esc on
// Cancel end it with nothing written.
TEST_F(SetupFrameTest, EnterAndEscInAPageMoveTheFocusAndTheButtonsTakeTheirOwn) {
    // Destroys the ended dialog and opens a new one. m_factories still holds the factories, so the
    // new pages are recording pages too and write to the same, freshly emptied log.
    const auto open = [this] {
        m_log.lines.clear();
        m_dialog.reset();
        ASSERT_TRUE(Open());
        m_dialog->activateWindow();
        QApplication::setActiveWindow(m_dialog.get());
    };
    OpenWith(0x2003);
    // Keyboard focus, and with it QApplication::focusWidget(), works only in an active window,
    // which a headless run does not provide by itself.
    m_dialog->activateWindow();
    QApplication::setActiveWindow(m_dialog.get());
    QLineEdit* first = Page(Slot::PAGE_BINNING)->Field();
    QWidget* second = Page(Slot::PAGE_BINNING)->Control<QWidget>(2);
    first->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), first);
    // Leaves a change pending, so that a key which wrongly ended or applied the dialog would show
    // up as a write.
    Page(Slot::PAGE_BINNING)->Edit();
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), second);
    QTest::keyClick(second, Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), first);
    QTest::keyClick(first, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(QApplication::focusWidget(), second);
    EXPECT_FALSE(Ended());
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_TRUE(m_log.With("write:").empty());
    Ok()->setFocus();
    QTest::keyClick(Ok(), Qt::Key_Return);
    EXPECT_TRUE(Ended());
    // No other page was shown, so the pass started by Enter on OK writes this one page, once.
    EXPECT_EQ(m_log.Count("write:Binning Format"), 1u);

    for (bool esc : {false, true}) {
        SCOPED_TRACE(esc ? "Esc on Cancel" : "Enter on Cancel");
        open();
        // With a modified page and Apply on, the empty write list below proves that Cancel
        // discards the change, not merely that there was nothing to write.
        Page(Slot::PAGE_BINNING)->Edit();
        ASSERT_TRUE(Apply()->isEnabled());
        Cancel()->setFocus();
        if (esc) QTest::keyClick(Cancel(), Qt::Key_Escape);
        else QTest::keyClick(Cancel(), Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_TRUE(Ended());
        EXPECT_TRUE(m_log.With("write:").empty());
    }
}

// ---------------------------------------------------------------- enabled flags

TEST_F(SetupFrameTest, EnabledFlagsFollowTheStateAtOpening) {
    MakeCamera();
    Connect(0x2003);
    m_services.documents.hasDocument = 1;
    m_services.settings.partNumberFlag = 1;
    UseRecordingPages();
    m_camera->SetFrameMode(camsim::FrameMode::Stall);
    std::vector<unsigned char> buffer(1 << 20);
    const int frameBytes = 1024;
    ASSERT_EQ(m_device->StartAcquire(frameBytes, 2, buffer.data(), NoFrames, nullptr, 0, 0), 1);
    // The state may change some time after StartAcquire returns, so it is polled for up to 2000
    // steps of at least 1 ms, about two seconds. The assertion after the loop tells a timeout from
    // success.
    for (int i = 0; i < 2000 && m_device->GetMeasureState() != IMG_STATE_ACQUIRE; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(m_device->GetMeasureState(), IMG_STATE_ACQUIRE);
    ASSERT_TRUE(Open());
    // Aborted after opening and before the checks, so the expected flags can only come from the
    // state at opening, not from the current one.
    m_device->AbortMeasure();

    // Acquiring: binning, CCD mode, pulse out, PCLK and time unit greyed; calibration and LED
    // usable. The flags stay those of the opening.
    const std::map<int, int> expected = {{Slot::PAGE_BINNING, 0},     {Slot::PAGE_CCD_MODE, 0},
                                         {Slot::PAGE_PULSE_OUT, 0},   {Slot::PAGE_PCLK, 0},
                                         {Slot::PAGE_CALIBRATION, 1}, {Slot::PAGE_LED, 1},
                                         {Slot::PAGE_TIME_UNIT, 0}};
    // Showing each page in turn also marks it as opened. The write list below is therefore short
    // because pages are disabled, not because they were never shown.
    for (const auto& [slot, flag] : expected) {
        EXPECT_EQ(Sheet().Page(slot)->m_enabled, flag) << kCaptions[slot];
        ShowPage(slot);
        EXPECT_EQ(Sheet().Page(slot)->isEnabled(), flag == 1) << kCaptions[slot];
    }
    // A disabled page is not written; the others are.
    m_log.lines.clear();
    Ok()->click();
    // A disabled recording page returns 1 from WriteToCamera without writing, so the pass goes on
    // past it and reaches Calibration and LED Operation Setup.
    EXPECT_EQ(m_log.With("write:"),
              (std::vector<std::string>{"Calibration", "LED Operation Setup"}));
    // Taking the values does not depend on the enabled flag: seven pages were opened and seven are
    // taken, though two are written.
    EXPECT_EQ(m_log.With("take:").size(), expected.size());
}

// A dialog whose sheet records a measurement state the simulated driver never reports.
class CCapturingSetupDialog : public CUserSetupDialog {
public:
    using CUserSetupDialog::CUserSetupDialog;

protected:
    // Replaces the state on the finished sheet before handing it back; the enabled flags of the
    // pages are worked out from it afterwards, during Create.
    std::unique_ptr<CSetupSheet> MakeSheet() override {
        auto sheet = CUserSetupDialog::MakeSheet();
        sheet->m_measureState = IMG_STATE_CAPTURE;
        return sheet;
    }
};

TEST_F(SetupFrameTest, CapturingDisablesEveryPage) {
    MakeCamera();
    Connect(0x20006);
    m_services.documents.hasDocument = 1;
    UseRecordingPages();
    // Done by hand because Open builds a plain CUserSetupDialog. The factories still have to be
    // set before Create.
    m_dialog = std::make_unique<CCapturingSetupDialog>(*m_device, 0, nullptr);
    for (auto& f : m_factories) m_dialog->SetPageFactory(f.first, f.second);
    ASSERT_TRUE(m_dialog->Create());
    // Pulse Out, LED Operation Setup and Cooling Control. The count keeps the loop below from
    // passing on an empty sheet. LED Operation Setup is greyed too, although it stays usable while
    // acquiring.
    ASSERT_EQ(Sheet().count(), 3);
    for (int i = 0; i < Sheet().count(); ++i) EXPECT_EQ(Sheet().PageAt(i)->m_enabled, 0) << i;
}

// ---------------------------------------------------------------- Pulse Out after the time unit

TEST_F(SetupFrameTest, WrittenTimeUnitRefreshesAnOpenedPulseOutPage) {
    OpenWith(0x2003);
    ShowPage(Slot::PAGE_PULSE_OUT);
    ShowPage(Slot::PAGE_TIME_UNIT);
    Page(Slot::PAGE_TIME_UNIT)->Edit();
    m_log.lines.clear();
    Apply()->click();
    // Guards the iterator arithmetic below, which needs at least three lines.
    ASSERT_GE(m_log.lines.size(), 3u);
    const std::vector<std::string> tail(m_log.lines.end() - 3, m_log.lines.end());
    // The pass takes and writes the opened pages first, Pulse Out among them. Writing the time
    // unit then makes Pulse Out read its values again and show them, so its fields do not keep
    // values from before the change.
    EXPECT_EQ(tail, (std::vector<std::string>{"write:Standard Time Unit", "read:Pulse Out",
                                              "show:Pulse Out"}));
    EXPECT_EQ(m_log.Count("mark:Pulse Out"), 0u);
}

// A page that was never shown has no controls in use to refresh, so it is marked to be read when
// it is shown and nothing is read from the camera now.
TEST_F(SetupFrameTest, WrittenTimeUnitMarksANeverOpenedPulseOutPage) {
    OpenWith(0x2003);
    ShowPage(Slot::PAGE_TIME_UNIT);
    Page(Slot::PAGE_TIME_UNIT)->Edit();
    m_log.lines.clear();
    Apply()->click();
    ASSERT_FALSE(m_log.lines.empty());
    EXPECT_EQ(m_log.lines.back(), "mark:Pulse Out");
    EXPECT_EQ(m_log.Count("read:Pulse Out"), 0u);
}

TEST_F(SetupFrameTest, FailedPulseOutReadLeavesItsControls) {
    OpenWith(0x2003);
    ShowPage(Slot::PAGE_PULSE_OUT);
    ShowPage(Slot::PAGE_TIME_UNIT);
    // Set after the opening, since a page whose first read fails is dropped from the sheet and
    // there would be nothing left to refresh.
    Page(Slot::PAGE_PULSE_OUT)->readResult = 0;
    Page(Slot::PAGE_TIME_UNIT)->Edit();
    m_log.lines.clear();
    Apply()->click();
    ASSERT_FALSE(m_log.lines.empty());
    EXPECT_EQ(m_log.lines.back(), "read:Pulse Out");  // the controls are not refreshed
}

// ---------------------------------------------------------------- layout and the factory hooks

TEST_F(SetupFrameTest, SheetAtTheTopButtonsBelowItAtTheRight) {
    OpenWith(0x2003);
    EXPECT_EQ(m_dialog->windowTitle(), "Camera Setup");
    EXPECT_EQ(m_dialog->objectName(), "135");
    EXPECT_EQ(m_dialog->MenuBar(), nullptr);
    EXPECT_EQ(Sheet().pos(), QPoint(0, 0));
    const int h = Sheet().height();
    const int w = Sheet().width();
    const int bw = Ok()->width();
    EXPECT_EQ(Ok()->objectName(), "1001");
    EXPECT_EQ(Apply()->objectName(), "1002");
    EXPECT_EQ(Cancel()->objectName(), "1003");
    EXPECT_EQ(Ok()->pos(), QPoint(w - 3 * (bw + 3), h));
    EXPECT_EQ(Cancel()->pos(), QPoint(w - 2 * (bw + 3), h));
    EXPECT_EQ(Apply()->pos(), QPoint(w - (bw + 3), h));
    EXPECT_EQ(m_dialog->height(), h + 2 * Ok()->height());
    EXPECT_GE(m_dialog->width(), w);
}

// Qt keeps override cursors on a stack, so each one set must be restored on the failure path as
// well. overrideCursor() returns null once the stack is empty.
TEST_F(SetupFrameTest, WaitCursorRestoredAfterAFailedPass) {
    OpenWith(0x2003);
    Page(Slot::PAGE_BINNING)->writeResult = 0;
    Ok()->click();
    EXPECT_FALSE(Ended());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A factory-style dialog: the "&Parameter" menu, its update before it shows, and the cursor
// over a disabled page.
class CFactorySheet : public CUserSetupPSheet {
public:
    using CUserSetupPSheet::CUserSetupPSheet;

protected:
    // A cursor number that the sheet applies to disabled pages; the menu test below sees it as
    // Qt::ForbiddenCursor.
    int DisabledPageCursor(int) const override { return 185; }
};

class CFactoryStyleDialog : public CUserSetupDialog {
public:
    CFactoryStyleDialog(CVornDevice& device) : CUserSetupDialog(device, 0, nullptr) {
        // Called in the constructor so that the menu bar is already known when Create lays out the
        // sheet below it.
        AddParameterMenu(true);
    }
    int updates = 0;
    std::vector<int> commands;

protected:
    std::unique_ptr<CSetupSheet> MakeSheet() override {
        // Builds its own sheet type instead of calling the base, and passes on the Pulse Out
        // factory alone. MakeSheet runs during Create, so the factory member has to be filled
        // between construction and Create.
        auto sheet = std::make_unique<CFactorySheet>(*this, Device(), 0, tagSETUP_RECT{});
        sheet->SetPageFactory(Slot::PAGE_PULSE_OUT, factory);
        sheet->m_measureState = IMG_STATE_ACQUIRE;
        return sheet;
    }
    void UpdateMenuItems() override {
        ++updates;
        // A visible effect for the test to check, besides the counter: Save is greyed once the
        // update has run.
        MenuAction(ID_PARAM_SAVE)->setEnabled(false);
    }
    // Records the id and carries out nothing, so triggering a menu item in the test sends no
    // command from here.
    void OnMenuCommand(int id) override { commands.push_back(id); }

public:
    CUserSetupPSheet::PageFactory factory;
};

TEST_F(SetupFrameTest, FactoryHooksMenuUpdateAndDisabledPageCursor) {
    MakeCamera();
    Connect(0x20006);
    CFactoryStyleDialog dialog(*m_device);
    dialog.factory = [this](CVornDevice&) -> CSetupPage* {
        return new CRecordingPage(1000, kCaptions[Slot::PAGE_PULSE_OUT], m_log);
    };
    ASSERT_TRUE(dialog.Create());
    ASSERT_NE(dialog.MenuBar(), nullptr);
    const std::pair<int, const char*> items[] = {{32835, "&Load (EEPROM->Register)"},
                                                 {32836, "&Save (Register->EEPROM)"},
                                                 {32837, "&Reset"}};
    for (const auto& [id, text] : items) {
        ASSERT_NE(dialog.MenuAction(id), nullptr) << id;
        EXPECT_EQ(dialog.MenuAction(id)->text(), text);
    }
    EXPECT_EQ(dialog.MenuBar()->actions().at(0)->text(), "&Parameter");
    // The sheet sits below the menu bar.
    EXPECT_EQ(dialog.Sheet()->y(), dialog.MenuBar()->height());
    // Emits the signal by hand, which runs the update without popping up a menu that would have to
    // be closed again.
    dialog.MenuBar()->actions().at(0)->menu()->aboutToShow();
    EXPECT_EQ(dialog.updates, 1);
    EXPECT_FALSE(dialog.MenuAction(32836)->isEnabled());
    // Load is used because the update above disabled Save, and a disabled action does not trigger.
    dialog.MenuAction(32835)->trigger();
    EXPECT_EQ(dialog.commands, std::vector<int>{32835});
    // Pulse Out is greyed while acquiring and shows the factory cursor.
    CSetupPage* page = dialog.Sheet()->PageAt(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->m_enabled, 0);
    // Qt sets this attribute on a widget that was given a cursor of its own. Without it, cursor()
    // would report the parent's shape, so the shape alone would not show where it came from.
    EXPECT_TRUE(page->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(page->cursor().shape(), Qt::ForbiddenCursor);
}

// Uses the capturing dialog to get a disabled page, but with the standard sheet, which does not
// override DisabledPageCursor as CFactorySheet does.
TEST_F(SetupFrameTest, CameraSetupSetsNoCursorOverADisabledPage) {
    MakeCamera();
    Connect(0x20006);
    UseRecordingPages();
    m_dialog = std::make_unique<CCapturingSetupDialog>(*m_device, 0, nullptr);
    for (auto& f : m_factories) m_dialog->SetPageFactory(f.first, f.second);
    ASSERT_TRUE(m_dialog->Create());
    EXPECT_FALSE(Sheet().PageAt(0)->testAttribute(Qt::WA_SetCursor));
}

// ---------------------------------------------------------------- the sheet cannot be created

class CFailingSetupDialog : public CUserSetupDialog {
public:
    using CUserSetupDialog::CUserSetupDialog;

protected:
    // Simulates the failure at the point where the sheet's window is created, so the error path of
    // DoModal can be tested without a real window failure.
    bool CreateSheetWindow() override { return false; }
};

TEST_F(SetupFrameTest, SheetThatCannotBeCreatedShowsMessage30002) {
    // The message text is compared below, so the language is fixed instead of following the
    // machine's setting.
    vornres::SetForcedLanguage(vornres::Language::English);
    MakeCamera();
    Connect(0x2003);
    UseRecordingPages();
    CFailingSetupDialog dialog(*m_device, 0, nullptr);
    for (auto& f : m_factories) dialog.SetPageFactory(f.first, f.second);
    EXPECT_EQ(dialog.DoModal(), -1);  // returns without a modal loop
    // A fatal check, because the lines below index the first box.
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, "I can't use this setting dialog.");
    // The type also carries other bits, such as the buttons, so the mask leaves just the icon for
    // the comparison.
    EXPECT_EQ(m_boxes.Boxes()[0].type & MB_ICONMASK, static_cast<unsigned>(MB_ICONWARNING));
    EXPECT_EQ(dialog.Sheet(), nullptr);
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
