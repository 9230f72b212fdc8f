// The option pages of Camera Setup on a simulated text camera: what each shows for the camera's
// reply, the exact line Apply sends after an edit, the enabling by the permission table, and
// the pages' own silent and visibility rules.
#include <QAbstractButton>
#include <QComboBox>
#include <QRadioButton>

#include "UserSetupPPCcdOp.h"
#include "UserSetupPPIntegrationCap.h"
#include "UserSetupPPPCLK.h"
#include "UserSetupPPStdTimeUnit.h"
#include "setup_fixture.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using Slot = CUserSetupPSheet;

class OptionPageTest : public SetupTest {
protected:
    // A camera with the given settings (mnemonic -> value as "?VCM" answers) of type `type`.
    void MakeOptionCamera(const std::map<std::string, std::string>& settings, int type = 0) {
        MakeCamera();
        for (const auto& [key, value] : settings) m_text->SetState(key, value);
        Connect(type);
    }
    // Opens Camera Setup and shows the page of `slot`; null when the sheet does not offer it.
    CSetupPage* OpenOn(int slot) {
        EXPECT_TRUE(Open());
        CSetupPage* page = Sheet().Page(slot);
        if (page == nullptr) return nullptr;
        ShowPage(slot);
        m_text->ClearReceivedLines();
        m_page = page;
        return page;
    }
    template <typename T>
    T* Get(int id) {
        T* w = m_page->Control<T>(id);
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    bool Checked(int id) { return Get<QAbstractButton>(id)->isChecked(); }
    void Click(int id) { Get<QAbstractButton>(id)->click(); }
    // The lines starting with `prefix` the camera received.
    std::vector<std::string> Sent(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& l : m_text->ReceivedLines())
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }

    CSetupPage* m_page = nullptr;
};

// ---------------------------------------------------------------- CCD Operating Mode

using Ccd = CUserSetupPPCcdOp;

struct RadioCase {
    const char* name;
    std::map<std::string, std::string> keys;
    std::vector<int> shown;  // the radios checked after the read
    std::vector<int> clicks;
    bool modified;
    std::vector<std::string> sent;
};

class CcdOpTest : public OptionPageTest, public ::testing::WithParamInterface<RadioCase> {};

TEST_P(CcdOpTest, ReadEditApply) {
    const RadioCase& c = GetParam();
    MakeOptionCamera(c.keys);
    ASSERT_NE(OpenOn(Slot::PAGE_CCD_MODE), nullptr);
    for (int id : {Ccd::IDC_LOW_DARK_CURRENT, Ccd::IDC_HIGH_SATURATION}) {
        const bool expected = std::find(c.shown.begin(), c.shown.end(), id) != c.shown.end();
        EXPECT_EQ(Checked(id), expected) << id;
    }
    for (int id : c.clicks) Click(id);
    EXPECT_EQ(m_page->m_modified, c.modified ? 1 : 0);
    EXPECT_EQ(Apply()->isEnabled(), c.modified);
    Apply()->click();
    EXPECT_EQ(Sent("VCM:"), c.sent);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CcdOpTest,
    ::testing::Values(
        RadioCase{"LowToHigh", {{"VCM", "0"}}, {Ccd::IDC_LOW_DARK_CURRENT},
                  {Ccd::IDC_HIGH_SATURATION}, true, {"VCM:1"}},
        RadioCase{"HighToLow", {{"VCM", "1"}}, {Ccd::IDC_HIGH_SATURATION},
                  {Ccd::IDC_LOW_DARK_CURRENT}, true, {"VCM:0"}},
        // Clicking the radio already set changes nothing.
        RadioCase{"SameRadio", {{"VCM", "1"}}, {Ccd::IDC_HIGH_SATURATION},
                  {Ccd::IDC_HIGH_SATURATION}, false, {}},
        // A mode no radio shows: OK/Apply send the value read again.
        RadioCase{"UnknownModeKept", {{"VCM", "3"}}, {}, {}, false, {}}),
    [](const auto& info) { return info.param.name; });

TEST_F(OptionPageTest, CcdUnknownModeWrittenBackAsRead) {
    MakeOptionCamera({{"VCM", "3"}});
    ASSERT_NE(OpenOn(Slot::PAGE_CCD_MODE), nullptr);
    Ok()->click();
    EXPECT_TRUE(Ended());
    EXPECT_EQ(Sent("VCM:"), std::vector<std::string>{"VCM:3"});
}

TEST_F(OptionPageTest, CcdFailedReadDropsThePage) {
    MakeOptionCamera({});
    m_text->InjectFault("VCM", camsim::TextFault{camsim::TextFaultKind::Error});
    ASSERT_TRUE(Open());
    EXPECT_EQ(Sheet().Page(Slot::PAGE_CCD_MODE), nullptr);
    const auto captions = Captions();
    EXPECT_EQ(std::count(captions.begin(), captions.end(), "CCD Operating Mode"), 0);
}

TEST_F(OptionPageTest, CcdRefusedWriteShowsTheMessageAndStaysOpen) {
    MakeOptionCamera({{"VCM", "0"}});
    ASSERT_NE(OpenOn(Slot::PAGE_CCD_MODE), nullptr);
    Click(Ccd::IDC_HIGH_SATURATION);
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
    for (int id : {Pck::IDC_BURST, Pck::IDC_CONTINUOUS, Pck::IDC_POSITIVE, Pck::IDC_NEGATIVE}) {
        const bool expected = std::find(c.shown.begin(), c.shown.end(), id) != c.shown.end();
        EXPECT_EQ(Checked(id), expected) << id;
    }
    for (int id : c.clicks) Click(id);
    EXPECT_EQ(m_page->m_modified, c.modified ? 1 : 0);
    Apply()->click();
    EXPECT_EQ(Sent("PCK:"), c.sent);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PclkTest,
    ::testing::Values(
        RadioCase{"BurstPositiveToContinuous", {{"PCK", "B,P"}},
                  {Pck::IDC_BURST, Pck::IDC_POSITIVE}, {Pck::IDC_CONTINUOUS}, true, {"PCK:C,P"}},
        RadioCase{"ContinuousNegativeToPositive", {{"PCK", "C,N"}},
                  {Pck::IDC_CONTINUOUS, Pck::IDC_NEGATIVE}, {Pck::IDC_POSITIVE}, true,
                  {"PCK:C,P"}},
        RadioCase{"BothChanged", {{"PCK", "C,P"}}, {Pck::IDC_CONTINUOUS, Pck::IDC_POSITIVE},
                  {Pck::IDC_BURST, Pck::IDC_NEGATIVE}, true, {"PCK:B,N"}},
        RadioCase{"SameRadios", {{"PCK", "B,N"}}, {Pck::IDC_BURST, Pck::IDC_NEGATIVE},
                  {Pck::IDC_BURST, Pck::IDC_NEGATIVE}, false, {}},
        // An unknown mode text leaves burst selected.
        RadioCase{"UnknownModeIsBurst", {{"PCK", "X,P"}},
                  {Pck::IDC_BURST, Pck::IDC_POSITIVE}, {Pck::IDC_NEGATIVE}, true, {"PCK:B,N"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(OptionPageTest, PclkDisabledWhileAcquiringIsNotWritten) {
    MakeOptionCamera({{"PCK", "B,P"}});
    ASSERT_TRUE(Open());
    // Opened while measuring: the PCLK row is not allowed while acquiring.
    auto* page = Sheet().Page(Slot::PAGE_PCLK);
    ASSERT_NE(page, nullptr);
    page->m_enabled = 0;
    ShowPage(Slot::PAGE_PCLK);
    m_page = page;
    for (int id : {Pck::IDC_BURST, Pck::IDC_CONTINUOUS, Pck::IDC_POSITIVE, Pck::IDC_NEGATIVE})
        EXPECT_FALSE(Get<QWidget>(id)->isEnabled()) << id;
    m_text->ClearReceivedLines();
    Ok()->click();
    EXPECT_TRUE(Sent("PCK:").empty());
}

// ---------------------------------------------------------------- Standard Time Unit

using Stu = CUserSetupPPStdTimeUnit;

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
    ASSERT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->itemText(3), "Trigger setting = [Clock], Pulse Out setting = [Clock]");
    EXPECT_EQ(combo->currentIndex(), c.shown);
    EXPECT_TRUE(combo->isVisible());
    EXPECT_EQ(combo->isEnabled(), c.editable);
    if (c.pick >= 0) {
        combo->setCurrentIndex(c.pick);
        emit combo->activated(c.pick);
    }
    Ok()->click();
    EXPECT_TRUE(Ended());
    EXPECT_EQ(Sent("STU:"), c.sent);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StdTimeUnitTest,
    ::testing::Values(ComboCase{"MsecToClock", 0, {{"STU", "0"}}, 0, true, 3, {"STU:3"}},
                      ComboCase{"Unchanged", 0, {{"STU", "2"}}, 2, true, -1, {"STU:2"}},
                      // A unit the list lacks: nothing selected, nothing sent.
                      ComboCase{"UnknownUnitNotSent", 0, {{"STU", "5"}}, -1, true, -1, {}},
                      ComboCase{"FixedOnType20009", 0x20009, {{"STU", "1"}}, 1, false, -1,
                                {"STU:1"}}),
    [](const auto& info) { return info.param.name; });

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

TEST_F(OptionPageTest, IntegrationUnlistedCodeFailsSilentlyUntilPicked) {
    MakeOptionCamera({{"ICP", "0"}}, 0x20009);
    ASSERT_NE(OpenOn(Slot::PAGE_INTEGRATION), nullptr);
    auto* combo = Get<QComboBox>(Icp::IDC_CAPACITY_COMBO);
    EXPECT_EQ(combo->currentIndex(), -1);
    Ok()->click();
    EXPECT_FALSE(Ended());
    EXPECT_TRUE(Sent("ICP:").empty());
    EXPECT_TRUE(m_boxes.Texts().empty());
    combo->setCurrentIndex(0);
    emit combo->activated(0);
    Ok()->click();
    EXPECT_TRUE(Ended());
    EXPECT_EQ(Sent("ICP:"), std::vector<std::string>{"ICP:2"});
}

}  // namespace
