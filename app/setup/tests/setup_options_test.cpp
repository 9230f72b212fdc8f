// The option pages of Camera Setup on a simulated text camera: what each shows for the camera's
// reply, the exact line Apply sends after an edit, the enabling by the permission table, and
// the pages' own silent and visibility rules.
#include <QAbstractButton>
#include <QComboBox>
#include <QRadioButton>

#include "UserSetupPPCcdOp.h"
#include "UserSetupPPIntegrationCap.h"
#include "UserSetupPPLEDOp.h"
#include "UserSetupPPPCLK.h"
#include "UserSetupPPStdTimeUnit.h"
#include "setup_fixture.h"

namespace {

// ---------------------------------------------------------------- CCD Operating Mode

using Ccd = CUserSetupPPCcdOp;

// One row for both radio-button pages. The suites fill it by position, so the field order must
// match the rows below. keys is what the camera reports, clicks are made in order, and sent is
// compared whole, so a duplicate or extra line fails the case.
struct RadioCase {
    const char* name;
    std::map<std::string, std::string> keys;
    std::vector<int> shown;  // the radios checked after the read
    std::vector<int> clicks;
    // Expected m_modified after the clicks. The CCD suite also expects Apply to be enabled exactly
    // when this is true.
    bool modified;
    std::vector<std::string> sent;
};

// Adding the parameter interface in a derived class leaves OptionPageTest free for the plain
// TEST_F cases, and gives this page its own suite to instantiate.
class CcdOpTest : public OptionPageTest, public ::testing::WithParamInterface<RadioCase> {};

TEST_P(CcdOpTest, ReadEditApply) {
    const RadioCase& c = GetParam();
    MakeOptionCamera(c.keys);
    ASSERT_NE(OpenOn(Slot::PAGE_CCD_MODE), nullptr);
    for (int id : {Ccd::IDC_LOW_DARK_CURRENT, Ccd::IDC_HIGH_SATURATION}) {
        // Both radios are looked up in the expected list, so one that is wrongly checked fails as
        // well as one that is wrongly clear. An empty list demands that neither is checked.
        const bool expected = std::find(c.shown.begin(), c.shown.end(), id) != c.shown.end();
        EXPECT_EQ(Checked(id), expected) << id;
    }
    for (int id : c.clicks) Click(id);
    EXPECT_EQ(m_page->m_modified, c.modified ? 1 : 0);
    EXPECT_EQ(Apply()->isEnabled(), c.modified);
    // Qt ignores click() on a disabled button. An unedited page therefore sends nothing here,
    // which is why SameRadio and UnknownModeKept expect an empty list. Sending without an edit is
    // tested through OK instead.
    Apply()->click();
    EXPECT_EQ(Sent("VCM:"), c.sent);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CcdOpTest,
    ::testing::Values(RadioCase{"LowToHigh",
                                {{"VCM", "0"}},
                                {Ccd::IDC_LOW_DARK_CURRENT},
                                {Ccd::IDC_HIGH_SATURATION},
                                true,
                                {"VCM:1"}},
                      RadioCase{"HighToLow",
                                {{"VCM", "1"}},
                                {Ccd::IDC_HIGH_SATURATION},
                                {Ccd::IDC_LOW_DARK_CURRENT},
                                true,
                                {"VCM:0"}},
                      // Clicking the radio already set changes nothing.
                      RadioCase{"SameRadio",
                                {{"VCM", "1"}},
                                {Ccd::IDC_HIGH_SATURATION},
                                {Ccd::IDC_HIGH_SATURATION},
                                false,
                                {}},
                      // A mode no radio shows: OK/Apply send the value read again.
                      RadioCase{"UnknownModeKept", {{"VCM", "3"}}, {}, {}, false, {}}),
    [](const auto& info) { return info.param.name; });

// OK writes a page that was never edited, where Apply would be disabled. With 3 read and no radio
// checked, the line is still "VCM:3", so the value sent has to come from the read and not from the
// radios.
TEST_F(OptionPageTest, CcdUnknownModeWrittenBackAsRead) {
    MakeOptionCamera({{"VCM", "3"}});
    ASSERT_NE(OpenOn(Slot::PAGE_CCD_MODE), nullptr);
    Ok()->click();
    EXPECT_TRUE(Ended());
    EXPECT_EQ(Sent("VCM:"), std::vector<std::string>{"VCM:3"});
}

TEST_F(OptionPageTest, CcdFailedReadDropsThePage) {
    MakeOptionCamera({});
    // The fault is armed before Open, so it meets the read of VCM. The dialog must still open,
    // without this page.
    m_text->InjectFault("VCM", camsim::TextFault{camsim::TextFaultKind::Error});
    ASSERT_TRUE(Open());
    EXPECT_EQ(Sheet().Page(Slot::PAGE_CCD_MODE), nullptr);
    const auto captions = Captions();
    // The page has to vanish from the captions too. A null page pointer alone would not show that
    // its entry is gone.
    EXPECT_EQ(std::count(captions.begin(), captions.end(), "CCD Operating Mode"), 0);
}

TEST_F(OptionPageTest, CcdRefusedWriteShowsTheMessageAndStaysOpen) {
    MakeOptionCamera({{"VCM", "0"}});
    ASSERT_NE(OpenOn(Slot::PAGE_CCD_MODE), nullptr);
    Click(Ccd::IDC_HIGH_SATURATION);
    // Armed only after the page has opened and been edited, so the read succeeds and the write is
    // what fails. Armed before OpenOn it would drop the page, as in CcdFailedReadDropsThePage, and
    // the edit could not be made.
    m_text->InjectFault("VCM", camsim::TextFault{camsim::TextFaultKind::Error});
    Ok()->click();
    EXPECT_FALSE(Ended());
    EXPECT_FALSE(m_boxes.Texts().empty());
}

// ---------------------------------------------------------------- PCLK

using Pck = CUserSetupPPPCLK;

class PclkTest : public OptionPageTest, public ::testing::WithParamInterface<RadioCase> {};

TEST_P(PclkTest, ReadEditApply) {
    const RadioCase& c = GetParam();
    MakeOptionCamera(c.keys);
    ASSERT_NE(OpenOn(Slot::PAGE_PCLK), nullptr);
    // The four radios form two independent pairs and the reply carries one letter for each: "B,P"
    // checks burst and positive. A row's shown list therefore names one radio from each pair.
    for (int id : {Pck::IDC_BURST, Pck::IDC_CONTINUOUS, Pck::IDC_POSITIVE, Pck::IDC_NEGATIVE}) {
        const bool expected = std::find(c.shown.begin(), c.shown.end(), id) != c.shown.end();
        EXPECT_EQ(Checked(id), expected) << id;
    }
    for (int id : c.clicks) Click(id);
    EXPECT_EQ(m_page->m_modified, c.modified ? 1 : 0);
    Apply()->click();
    // Both letters go out even when one pair was edited. From "B,P", clicking continuous gives
    // "PCK:C,P", with the P carried over from the read.
    EXPECT_EQ(Sent("PCK:"), c.sent);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// UnknownModeIsBurst differs from the CCD page, which keeps a value it cannot show. Here "X,P" is
// read as burst, so clicking negative sends "PCK:B,N" and the X is lost.
INSTANTIATE_TEST_SUITE_P(Cases, PclkTest,
                         ::testing::Values(RadioCase{"BurstPositiveToContinuous",
                                                     {{"PCK", "B,P"}},
                                                     {Pck::IDC_BURST, Pck::IDC_POSITIVE},
                                                     {Pck::IDC_CONTINUOUS},
                                                     true,
                                                     {"PCK:C,P"}},
                                           RadioCase{"ContinuousNegativeToPositive",
                                                     {{"PCK", "C,N"}},
                                                     {Pck::IDC_CONTINUOUS, Pck::IDC_NEGATIVE},
                                                     {Pck::IDC_POSITIVE},
                                                     true,
                                                     {"PCK:C,P"}},
                                           RadioCase{"BothChanged",
                                                     {{"PCK", "C,P"}},
                                                     {Pck::IDC_CONTINUOUS, Pck::IDC_POSITIVE},
                                                     {Pck::IDC_BURST, Pck::IDC_NEGATIVE},
                                                     true,
                                                     {"PCK:B,N"}},
                                           RadioCase{"SameRadios",
                                                     {{"PCK", "B,N"}},
                                                     {Pck::IDC_BURST, Pck::IDC_NEGATIVE},
                                                     {Pck::IDC_BURST, Pck::IDC_NEGATIVE},
                                                     false,
                                                     {}},
                                           // An unknown mode text leaves burst selected.
                                           RadioCase{"UnknownModeIsBurst",
                                                     {{"PCK", "X,P"}},
                                                     {Pck::IDC_BURST, Pck::IDC_POSITIVE},
                                                     {Pck::IDC_NEGATIVE},
                                                     true,
                                                     {"PCK:B,N"}}),
                         [](const auto& info) { return info.param.name; });

// The test clears the page's enabled flag directly and starts no measurement. It checks both
// results: the four radios are unusable, and OK leaves PCK unwritten although OK otherwise writes
// unedited pages.
TEST_F(OptionPageTest, PclkDisabledWhileAcquiringIsNotWritten) {
    MakeOptionCamera({{"PCK", "B,P"}});
    ASSERT_TRUE(Open());
    // Opened while measuring: the PCLK row is not allowed while acquiring.
    auto* page = Sheet().Page(Slot::PAGE_PCLK);
    ASSERT_NE(page, nullptr);
    // Cleared between Open and ShowPage, so the page is brought up with the flag already 0 and its
    // controls can be checked in that state.
    page->m_enabled = 0;
    ShowPage(Slot::PAGE_PCLK);
    // OpenOn is not used here because the flag must be changed before the page is shown, so the
    // fixture's current page is set by hand.
    m_page = page;
    for (int id : {Pck::IDC_BURST, Pck::IDC_CONTINUOUS, Pck::IDC_POSITIVE, Pck::IDC_NEGATIVE})
        EXPECT_FALSE(Get<QWidget>(id)->isEnabled()) << id;
    // Drops the traffic from opening the dialog, so the check below sees only what OK sends.
    m_text->ClearReceivedLines();
    Ok()->click();
    EXPECT_TRUE(Sent("PCK:").empty());
}

// ---------------------------------------------------------------- Standard Time Unit

using Stu = CUserSetupPPStdTimeUnit;

// settings and type both go to MakeOptionCamera, because the camera type decides whether the list
// can be edited. sent holds the lines produced by OK, so a row without a pick can still expect
// one.
struct ComboCase {
    const char* name;
    int type;
    std::map<std::string, std::string> settings;
    int shown;      // the combo's index after the read
    bool editable;  // the combo is enabled
    int pick;       // index chosen by the user, -1 none
    std::vector<std::string> sent;
};

class StdTimeUnitTest : public OptionPageTest, public ::testing::WithParamInterface<ComboCase> {};

TEST_P(StdTimeUnitTest, ReadEditApply) {
    const ComboCase& c = GetParam();
    MakeOptionCamera(c.settings, c.type);
    ASSERT_NE(OpenOn(Slot::PAGE_TIME_UNIT), nullptr);
    auto* combo = Get<QComboBox>(Stu::IDC_MODE_COMBO);
    // Fatal on a mismatch, since the text of item 3 and the picks below rely on four entries.
    ASSERT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->itemText(3), "Trigger setting = [Clock], Pulse Out setting = [Clock]");
    EXPECT_EQ(combo->currentIndex(), c.shown);
    EXPECT_TRUE(combo->isVisible());
    EXPECT_EQ(combo->isEnabled(), c.editable);
    if (c.pick >= 0) {
        combo->setCurrentIndex(c.pick);
        // Qt emits activated only for a user's choice, not for setCurrentIndex. Emitting it by
        // hand makes the pair act like a real pick.
        emit combo->activated(c.pick);
    }
    Ok()->click();
    EXPECT_TRUE(Ended());
    EXPECT_EQ(Sent("STU:"), c.sent);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// The index is the unit code: "STU" 0 shows entry 0, and picking entry 3 sends "STU:3". On type
// 0x20009 the list is visible but disabled, yet OK still sends "STU:1". That differs from a page
// whose m_enabled is 0, which sends nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, StdTimeUnitTest,
    ::testing::Values(ComboCase{"MsecToClock", 0, {{"STU", "0"}}, 0, true, 3, {"STU:3"}},
                      ComboCase{"Unchanged", 0, {{"STU", "2"}}, 2, true, -1, {"STU:2"}},
                      // A unit the list lacks: nothing selected, nothing sent.
                      ComboCase{"UnknownUnitNotSent", 0, {{"STU", "5"}}, -1, true, -1, {}},
                      ComboCase{
                          "FixedOnType20009", 0x20009, {{"STU", "1"}}, 1, false, -1, {"STU:1"}}),
    [](const auto& info) { return info.param.name; });

// Covers the Apply route, which needs the page to be marked modified first. The parameterized
// cases above finish with OK.
TEST_F(OptionPageTest, TimeUnitChangeMarksTheSheetModified) {
    MakeOptionCamera({{"STU", "0"}});
    ASSERT_NE(OpenOn(Slot::PAGE_TIME_UNIT), nullptr);
    auto* combo = Get<QComboBox>(Stu::IDC_MODE_COMBO);
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    EXPECT_EQ(m_page->m_modified, 1);
    EXPECT_TRUE(Apply()->isEnabled());
    Apply()->click();
    EXPECT_EQ(Sent("STU:"), std::vector<std::string>{"STU:1"});
}

// ---------------------------------------------------------------- Integration Capacity

using Icp = CUserSetupPPIntegrationCap;

// The line carries the entry's code, which need not be its index: code 4 is "1.0 [pF]", at index 2
// for sensor 14 but index 1 for sensor 7. Here entry 3 has code 3.
TEST_F(OptionPageTest, IntegrationPickSendsTheEntrysCode) {
    MakeOptionCamera({{"ICP", "4"}}, 0x20009);
    ASSERT_NE(OpenOn(Slot::PAGE_INTEGRATION), nullptr);
    auto* combo = Get<QComboBox>(Icp::IDC_CAPACITY_COMBO);
    combo->setCurrentIndex(3);
    emit combo->activated(3);
    EXPECT_EQ(m_page->m_modified, 1);
    Ok()->click();
    EXPECT_TRUE(Ended());
    EXPECT_EQ(Sent("ICP:"), std::vector<std::string>{"ICP:3"});
}

// Code 0 has no entry, so the index is -1 and OK closes the dialog without an ICP line. The CCD
// page, by contrast, sends an unknown value back.
TEST_F(OptionPageTest, IntegrationUnlistedCodeIsLeftAsTheCameraHasIt) {
    MakeOptionCamera({{"ICP", "0"}}, 0x20009);
    ASSERT_NE(OpenOn(Slot::PAGE_INTEGRATION), nullptr);
    auto* combo = Get<QComboBox>(Icp::IDC_CAPACITY_COMBO);
    EXPECT_EQ(combo->currentIndex(), -1);
    Ok()->click();
    EXPECT_TRUE(Ended());
    EXPECT_TRUE(Sent("ICP:").empty());
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(OptionPageTest, IntegrationRefusalIsReportedAndKeepsTheDialogOpen) {
    MakeOptionCamera({{"ICP", "4"}}, 0x20009);
    ASSERT_NE(OpenOn(Slot::PAGE_INTEGRATION), nullptr);
    auto* combo = Get<QComboBox>(Icp::IDC_CAPACITY_COMBO);
    combo->setCurrentIndex(0);
    emit combo->activated(0);
    // Set after the page has read its value, so only the write is refused. Exactly one message may
    // appear, and the dialog stays open.
    m_text->InjectFault("ICP", camsim::TextFault{camsim::TextFaultKind::Error, 2});
    Ok()->click();
    EXPECT_FALSE(Ended());
    EXPECT_EQ(m_boxes.Texts().size(), 1u);
}

// sensor is the number the camera reports under "CCD", factory is the factory mode setting, and
// texts is the complete list in display order.
struct CapacityCase {
    const char* name;
    int sensor;
    int factory;
    std::vector<std::string> texts;
};

class CapacityListTest : public OptionPageTest,
                         public ::testing::WithParamInterface<CapacityCase> {};

TEST_P(CapacityListTest, ListFollowsTheSensor) {
    const CapacityCase& c = GetParam();
    // Set before the dialog is opened, because the list is examined as it stands after opening.
    m_services.settings.factoryMode = c.factory;
    MakeOptionCamera({{"CCD", std::to_string(c.sensor)}, {"ICP", "4"}}, 0x20009);
    ASSERT_NE(OpenOn(Slot::PAGE_INTEGRATION), nullptr);
    auto* combo = Get<QComboBox>(Icp::IDC_CAPACITY_COMBO);
    std::vector<std::string> texts;
    for (int i = 0; i < combo->count(); ++i) texts.push_back(combo->itemText(i).toStdString());
    EXPECT_EQ(texts, c.texts);
    // Code 4 is "1.0 [pF]" in every list.
    EXPECT_EQ(combo->currentText().toStdString(), "1.0 [pF]");
}

// Sensor 18 appears twice to show the effect of factory mode, which widens its list from two
// entries to the four that sensor 14 has.
INSTANTIATE_TEST_SUITE_P(
    Sensors, CapacityListTest,
    ::testing::Values(
        CapacityCase{"Sensor14", 14, 0, {"0.1 [pF]", "0.5 [pF]", "1.0 [pF]", "10.0 [pF]"}},
        CapacityCase{"Sensor18", 18, 0, {"1.0 [pF]", "10.0 [pF]"}},
        CapacityCase{"Sensor18Factory", 18, 1, {"0.1 [pF]", "0.5 [pF]", "1.0 [pF]", "10.0 [pF]"}},
        CapacityCase{"OtherSensor", 7, 0, {"0.5 [pF]", "1.0 [pF]", "10.0 [pF]", "20.0 [pF]"}}),
    [](const auto& info) { return info.param.name; });

// The fault is on "CCD", not on "ICP". The page needs the sensor number to choose its list, so a
// readable capacity is not enough to keep it.
TEST_F(OptionPageTest, IntegrationPageIsDroppedWhenTheSensorCannotBeRead) {
    MakeOptionCamera({{"ICP", "4"}}, 0x20009);
    m_text->InjectFault("CCD", camsim::TextFault{camsim::TextFaultKind::Error, 2}, -1);
    ASSERT_TRUE(Open());
    EXPECT_EQ(Sheet().Page(Slot::PAGE_INTEGRATION), nullptr);
}

// ---------------------------------------------------------------- LED Operation Setup

using Led = CUserSetupPPLEDOp;

// testShown and levelEnabled are separate because they can disagree: on types 0x20009 and 0x20006
// a reported test mode leaves the level list hidden but enabled.
struct LedCase {
    const char* name;
    int type;
    int factory;
    const char* reported;
    int checked;                    // the radio checked, 0 for none
    bool testShown;                 // the "TEST Mode" radio and the level list are shown
    bool levelEnabled;              // the level list is usable
    std::vector<std::string> sent;  // by OK without an edit
};

class LedTest : public OptionPageTest, public ::testing::WithParamInterface<LedCase> {};

TEST_P(LedTest, VisibilityAndWriteBack) {
    const LedCase& c = GetParam();
    m_services.settings.factoryMode = c.factory;
    MakeOptionCamera({{"LED", c.reported}}, c.type);
    ASSERT_NE(OpenOn(Slot::PAGE_LED), nullptr);
    for (int id : {Led::IDC_ON, Led::IDC_OFF, Led::IDC_TEST})
        EXPECT_EQ(Checked(id), id == c.checked) << id;
    // isHidden tells whether the widget itself was hidden, whereas isVisible would also depend on
    // its parents being shown.
    EXPECT_EQ(!Get<QWidget>(Led::IDC_TEST)->isHidden(), c.testShown);
    EXPECT_EQ(!Get<QWidget>(Led::IDC_LEVEL)->isHidden(), c.testShown);
    EXPECT_EQ(Get<QWidget>(Led::IDC_LEVEL)->isEnabled(), c.levelEnabled);
    Ok()->click();
    EXPECT_TRUE(Ended());
    EXPECT_EQ(Sent("LED:"), c.sent);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// For "TEST/3" on type 0x2003, factory mode decides the result: with it the test radio is checked
// and "LED:TEST/3" goes back, without it no radio is checked and OK sends nothing. "TEST/9"
// returns unchanged, so an unedited level comes from the read value, not from the list's
// selection.
INSTANTIATE_TEST_SUITE_P(
    Cases, LedTest,
    ::testing::Values(
        LedCase{"OnPlainType", 0x2003, 0, "ON", Led::IDC_ON, false, false, {"LED:ON"}},
        LedCase{"OffInFactoryMode", 0x2003, 1, "OFF", Led::IDC_OFF, true, false, {"LED:OFF"}},
        // Outside factory mode a test mode shows nothing and is not written back.
        LedCase{"TestHiddenOutsideFactoryMode", 0x2003, 0, "TEST/3", 0, false, false, {}},
        LedCase{"TestShownInFactoryMode",
                0x2003,
                1,
                "TEST/3",
                Led::IDC_TEST,
                true,
                true,
                {"LED:TEST/3"}},
        // The line-rate types keep a reported test mode, hidden, and send it back.
        LedCase{"TestKeptHiddenOnLineRateType",
                0x20009,
                1,
                "TEST/5",
                Led::IDC_TEST,
                false,
                true,
                {"LED:TEST/5"}},
        LedCase{"TestKeptOnCoolingType",
                0x20006,
                0,
                "TEST/2",
                Led::IDC_TEST,
                false,
                true,
                {"LED:TEST/2"}},
        // A level the list cannot show is sent back as read.
        LedCase{
            "LevelAboveTheList", 0x20009, 0, "TEST/9", Led::IDC_TEST, false, true, {"LED:TEST/9"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(OptionPageTest, LedEditsSendTheirMode) {
    m_services.settings.factoryMode = 1;
    MakeOptionCamera({{"LED", "ON"}}, 0x2003);
    ASSERT_NE(OpenOn(Slot::PAGE_LED), nullptr);
    auto* level = Get<QComboBox>(Led::IDC_LEVEL);
    EXPECT_FALSE(level->isEnabled());
    // Choosing the test radio is what makes the level list usable. Choosing another mode, as with
    // off further down, disables it again.
    Click(Led::IDC_TEST);
    EXPECT_TRUE(level->isEnabled());
    EXPECT_TRUE(Apply()->isEnabled());
    level->setCurrentIndex(6);
    // Emitted by hand because setCurrentIndex does not raise activated. Entry 6 stands for level
    // 6, giving "LED:TEST/6".
    emit level->activated(6);
    Apply()->click();
    EXPECT_EQ(Sent("LED:"), std::vector<std::string>{"LED:TEST/6"});
    Click(Led::IDC_OFF);
    EXPECT_FALSE(level->isEnabled());
    Ok()->click();
    EXPECT_TRUE(Ended());
    // The received lines were not cleared after Apply, so its line is still first and OK adds one
    // more. The off line carries no level, although 6 had been picked.
    EXPECT_EQ(Sent("LED:"), (std::vector<std::string>{"LED:TEST/6", "LED:OFF"}));
}

// An unknown mode word drops the whole page while the dialog still opens. This is stricter than
// the CCD page, which keeps an unknown mode, and the PCLK page, which falls back to burst.
TEST_F(OptionPageTest, LedUnknownModeDropsThePage) {
    MakeOptionCamera({{"LED", "BLINK"}}, 0x2003);
    ASSERT_TRUE(Open());
    EXPECT_EQ(Sheet().Page(Slot::PAGE_LED), nullptr);
}

}  // namespace
