// "Factory Setup 2": its page set by camera type, the dialog's Apply, Load, Save, menu and
// cursor, and the clock-delay, DAC and clock-synthesizer pages on a simulated text camera.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <thread>

#include "FCamSetupDialog.h"
#include "FCamSetupPPClkDelay.h"
#include "FCamSetupPPClock.h"
#include "FCamSetupPPDacSetting.h"
#include "FCamSetupPPDacVol.h"
#include "FCamSetupPPIcData.h"
#include "FCamSetupPPIcDataAD9826.h"
#include "FCamSetupPPPulse.h"
#include "FCamSetupPPTGWidth.h"
#include "FCamSetupPPTemp.h"
#include "StringTable.h"
#include "setup_fixture.h"

namespace {

using FCamSlot = CFCamSetupPSheet::Slot;

const int kTemplates[] = {131, 273, 203, 231, 236, 132, 127, 224, 240};

class FCamTest : public SetupTest {
protected:
    void TearDown() override {
        m_fcam.reset();
        SetupTest::TearDown();
    }
    // A camera of `type` (sensor id for the sensor-type query).
    void MakeTyped(int type, std::map<std::string, std::string> keys = {}) {
        vornres::SetForcedLanguage(vornres::Language::English);
        MakeCamera(keys);
        Connect(type);
    }
    // Recording pages in every slot but the `real` ones; `failing` slots fail their read.
    void UseRecordingPages(const std::set<int>& failing = {}, const std::set<int>& real = {}) {
        m_recording = true;
        m_failing = failing;
        m_real = real;
    }
    bool OpenFCam() {
        m_fcam = std::make_unique<CFCamSetupDialog>(*m_device);
        if (m_recording)
            for (int slot = 0; slot < CFCamSetupPSheet::PAGE_SLOT_COUNT; ++slot) {
                if (m_real.count(slot) != 0) continue;
                const bool fails = m_failing.count(slot) != 0;
                m_fcam->SetPageFactory(slot, [this, slot, fails](CVornDevice&) -> CSetupPage* {
                    auto* page = new CRecordingPage(kTemplates[slot], "page", m_log);
                    if (fails) page->readResult = 0;
                    return page;
                });
            }
        if (!m_fcam->Create()) return false;
        m_fcam->show();
        return true;
    }
    CFCamSetupPSheet& FSheet() { return *m_fcam->FCamSheet(); }
    std::vector<int> Templates() {
        std::vector<int> out;
        for (int i = 0; i < FSheet().count(); ++i) out.push_back(FSheet().PageAt(i)->TemplateId());
        return out;
    }
    template <typename P>
    P* PageOf(int slot) {
        auto* page = dynamic_cast<P*>(FSheet().Page(slot));
        EXPECT_NE(page, nullptr) << slot;
        return page;
    }
    void Show(int slot) { FSheet().setCurrentWidget(FSheet().Page(slot)); }
    // The setting lines the camera received since the mark, without the queries.
    std::vector<std::string> Settings() {
        std::vector<std::string> out;
        for (const std::string& l : m_text->ReceivedLines())
            if (!l.empty() && l[0] != '?') out.push_back(l);
        return out;
    }

    Log m_log;
    bool m_recording = false;
    std::set<int> m_failing;
    std::set<int> m_real;
    std::unique_ptr<CFCamSetupDialog> m_fcam;
};

// ---------------------------------------------------------------- the page set

struct SetCase {
    const char* name;
    int type;
    int sensor;
    std::set<int> failing;
    std::vector<int> templates;
};

class FCamPagesTest : public FCamTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(FCamPagesTest, PagesOfferedByCameraType) {
    const SetCase& c = GetParam();
    MakeTyped(c.type, {{"text.sensorid", std::to_string(c.sensor)}});
    UseRecordingPages(c.failing);
    ASSERT_TRUE(OpenFCam());
    EXPECT_EQ(Templates(), c.templates);
    for (int slot : c.failing) EXPECT_EQ(FSheet().Page(slot), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Types, FCamPagesTest,
    ::testing::Values(
        SetCase{"CoolingType", 0x20006, 0, {}, {273, 203, 236, 132, 127, 224}},
        SetCase{"LineGroupWithTgWidth", 0x20008, 0, {}, {131, 273, 231, 132, 127, 224, 240}},
        SetCase{"ClockDelaysInPlaceOfPulseTiming", 0x20012, 0, {}, {131, 231, 132, 127, 224}},
        SetCase{"Sensor34IsNoLineSensor", 0x20007, 34, {}, {131, 273, 203, 132, 127, 224}},
        SetCase{"OtherSensorIsALineSensor", 0x20007, 12, {}, {131, 273, 231, 132, 127, 224}},
        SetCase{"BothSignalProcessors", 0x20009, 0, {}, {131, 273, 203, 236, 132, 127, 224}},
        SetCase{"PlainType", 0x2003, 0, {}, {131, 203, 132, 127, 224}},
        SetCase{"FailedReadsAbsent",
                0x2005,
                0,
                {FCamSlot::PAGE_IC_DATA, FCamSlot::PAGE_DAC_VOL},
                {231, 132, 224}}),
    [](const ::testing::TestParamInfo<SetCase>& info) { return std::string(info.param.name); });

TEST_F(FCamTest, FlagsMenuAndCursorWhileAcquiring) {
    MakeTyped(0x20008);
    UseRecordingPages();
    m_camera->SetFrameMode(camsim::FrameMode::Stall);
    std::vector<unsigned char> buffer(1 << 20);
    ASSERT_EQ(m_device->StartAcquire(1024, 2, buffer.data(), NoFrames, nullptr, 0, 0), 1);
    for (int i = 0; i < 2000 && m_device->GetMeasureState() != IMG_STATE_ACQUIRE; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(OpenFCam());
    m_device->AbortMeasure();
    // Only the synthesizer page is greyed while acquiring, with the not-allowed cursor.
    for (int slot = 0; slot < CFCamSetupPSheet::PAGE_SLOT_COUNT; ++slot) {
        CSetupPage* page = FSheet().Page(slot);
        if (page == nullptr) continue;
        EXPECT_EQ(page->m_enabled, slot == FCamSlot::PAGE_CLOCK ? 0 : 1) << slot;
        EXPECT_EQ(page->testAttribute(Qt::WA_SetCursor), slot == FCamSlot::PAGE_CLOCK) << slot;
    }
    // Load and Save follow row 16, which allows nothing while acquiring.
    m_fcam->MenuBar()->actions().at(0)->menu()->aboutToShow();
    EXPECT_FALSE(m_fcam->MenuAction(CSetupDialog::ID_PARAM_LOAD)->isEnabled());
    EXPECT_FALSE(m_fcam->MenuAction(CSetupDialog::ID_PARAM_SAVE)->isEnabled());
}

TEST_F(FCamTest, MenuEnabledWhenIdle) {
    MakeTyped(0x2003);
    UseRecordingPages();
    ASSERT_TRUE(OpenFCam());
    EXPECT_EQ(m_fcam->windowTitle(), "Factory Setup 2");
    EXPECT_EQ(m_fcam->objectName(), "136");
    m_fcam->UpdateMenu();
    EXPECT_TRUE(m_fcam->MenuAction(CSetupDialog::ID_PARAM_LOAD)->isEnabled());
    EXPECT_TRUE(m_fcam->MenuAction(CSetupDialog::ID_PARAM_SAVE)->isEnabled());
    EXPECT_EQ(m_fcam->MenuAction(CSetupDialog::ID_PARAM_RESET), nullptr);
}

// ---------------------------------------------------------------- Apply, Load, Save

TEST_F(FCamTest, ApplyOn20009SetsTheLineFrequenciesAlsoAfterAFailedPage) {
    MakeTyped(0x20009);
    UseRecordingPages();
    ASSERT_TRUE(OpenFCam());
    auto* first = static_cast<CRecordingPage*>(FSheet().PageAt(0));
    first->writeResult = 0;
    first->Edit();
    m_fcam->OnApply();
    EXPECT_TRUE(m_fcam->ApplyButton()->isEnabled());
    double v = 0.0, h = 0.0;
    const bool computed = m_device->CalcTransferFrequencies(&v, &h) != 0;
    ASSERT_EQ(m_services.messenger.lineFrequencies.size(), 1u);
    EXPECT_DOUBLE_EQ(m_services.messenger.lineFrequencies[0].first, computed ? v * 0.001 : 0.0);
    EXPECT_DOUBLE_EQ(m_services.messenger.lineFrequencies[0].second, computed ? h * 0.001 : 0.0);

    first->writeResult = 1;
    m_fcam->OnApply();
    EXPECT_FALSE(m_fcam->ApplyButton()->isEnabled());
    EXPECT_EQ(m_services.messenger.lineFrequencies.size(), 2u);
}

TEST_F(FCamTest, ApplyOnOtherTypesLeavesTheLineFrequencies) {
    MakeTyped(0x2003);
    UseRecordingPages();
    ASSERT_TRUE(OpenFCam());
    static_cast<CRecordingPage*>(FSheet().PageAt(0))->Edit();
    m_fcam->OnApply();
    EXPECT_TRUE(m_services.messenger.lineFrequencies.empty());
}

TEST_F(FCamTest, LoadReloadsTheRegistersAndRebuildsThePages) {
    MakeTyped(0x2003);
    ASSERT_TRUE(OpenFCam());
    EXPECT_EQ(
        PageOf<CFCamSetupPPClock>(FCamSlot::PAGE_CLOCK)->Spin(CFCamSetupPPClock::IDC_V)->GetValue(),
        92);
    m_text->SetState("MCF", "1,1,1,2,0,100");
    ASSERT_EQ(m_text->HandleLine("WCP"), "OK");  // what the EEPROM holds
    m_text->SetState("MCF", "1,1,1,2,0,92");
    m_text->ClearReceivedLines();
    const std::uint64_t before = m_clock.NowMs();
    m_fcam->MenuAction(CSetupDialog::ID_PARAM_LOAD)->trigger();
    EXPECT_EQ(m_text->ActionCount("RCP"), 1);
    EXPECT_GE(m_clock.NowMs() - before, 300u);
    EXPECT_EQ(
        PageOf<CFCamSetupPPClock>(FCamSlot::PAGE_CLOCK)->Spin(CFCamSetupPPClock::IDC_V)->GetValue(),
        100);
    EXPECT_FALSE(m_fcam->ApplyButton()->isEnabled());
}

TEST_F(FCamTest, FailedLoadLeavesThePages) {
    MakeTyped(0x2003);
    ASSERT_TRUE(OpenFCam());
    CSetupPage* page = FSheet().Page(FCamSlot::PAGE_CLOCK);
    m_text->InjectFault("RCP", camsim::TextFault{camsim::TextFaultKind::Error, 2});
    m_fcam->OnLoad();
    EXPECT_EQ(FSheet().Page(FCamSlot::PAGE_CLOCK), page);
    EXPECT_EQ(m_boxes.Texts().size(), 1u);
}

TEST_F(FCamTest, SaveWritesTheOpenedPagesThenStoresThem) {
    MakeTyped(0x2003);
    ASSERT_TRUE(OpenFCam());
    m_text->ClearReceivedLines();
    m_fcam->MenuAction(CSetupDialog::ID_PARAM_SAVE)->trigger();
    // Only the first page has a window: the signal processor's settings, then the store.
    const auto settings = Settings();
    ASSERT_GE(settings.size(), 3u);
    EXPECT_EQ(settings.front(), "SPC:0,00000000000");
    EXPECT_EQ(settings.back(), "WCP");
    for (const std::string& l : settings) EXPECT_EQ(l.rfind("RPTU", 0), std::string::npos) << l;
}

TEST_F(FCamTest, SaveAfterAFailedPassStoresNothing) {
    MakeTyped(0x2003);
    ASSERT_TRUE(OpenFCam());
    m_text->InjectFault("GAN", camsim::TextFault{camsim::TextFaultKind::Error, 2});
    m_text->ClearReceivedLines();
    m_fcam->OnSave();
    EXPECT_EQ(m_text->ActionCount("WCP"), 0);
}

// ---------------------------------------------------------------- clock delays

TEST_F(FCamTest, ClockDelaysReadAndWritten) {
    MakeTyped(0x20008);
    m_text->SetState("DCK", "1,2,7");
    ASSERT_TRUE(OpenFCam());
    auto* page = PageOf<CFCamSetupPPClkDelay>(FCamSlot::PAGE_CLK_DELAY);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->SpinInt(CFCamSetupPPClkDelay::IDC_SHP), 1);
    EXPECT_EQ(page->SpinInt(CFCamSetupPPClkDelay::IDC_ADCLK), 7);  // held, beyond 0..5
    Show(FCamSlot::PAGE_CLK_DELAY);
    EXPECT_EQ(page->Control<QWidget>(1480) != nullptr, true);
    page->Spin(CFCamSetupPPClkDelay::IDC_SHD)->SetValue(4);
    m_text->ClearReceivedLines();
    m_fcam->OnOK();
    const auto settings = Settings();
    EXPECT_NE(std::find(settings.begin(), settings.end(), "DCK:1,4,7"), settings.end());
}

TEST_F(FCamTest, FailedClockDelayQueryIsReportedAndDropsThePage) {
    MakeTyped(0x20008);
    m_text->InjectFault("DCK", camsim::TextFault{camsim::TextFaultKind::Error, 2});
    ASSERT_TRUE(OpenFCam());
    EXPECT_EQ(FSheet().Page(FCamSlot::PAGE_CLK_DELAY), nullptr);
    EXPECT_EQ(m_boxes.Texts().size(), 1u);
}

// ---------------------------------------------------------------- DAC pages

TEST_F(FCamTest, DacCodesShowTheirVolts) {
    const std::pair<int, const char*> cases[] = {
        {4095, "5.000V"}, {2048, "2.501V"}, {1, "0.001V"}, {0, "0.000V"}};
    for (const auto& [code, text] : cases)
        EXPECT_EQ(CFCamSetupPPDacSetting::VoltsText(code).toStdString(), text) << code;
}

TEST_F(FCamTest, BiasAndOffsetReadShownAndWrittenInOrder) {
    MakeTyped(0x20009);
    for (unsigned d = 1; d <= 2; ++d)
        for (unsigned o = 1; o <= 4; ++o)
            m_text->SetState(vorncmd::Format("DAC:%u,%u", d, o),
                             vorncmd::Format("%u,%u,%u", d, o, d * 1000 + o));
    ASSERT_TRUE(OpenFCam());
    auto* page = PageOf<CFCamSetupPPDacSetting>(FCamSlot::PAGE_DAC_SETTING);
    ASSERT_NE(page, nullptr);
    Show(FCamSlot::PAGE_DAC_SETTING);
    const auto& outputs = CFCamSetupPPDacSetting::kOutputs;
    EXPECT_EQ(page->SpinInt(outputs[5].codeId), 2002);
    EXPECT_EQ(page->Control<QLineEdit>(outputs[5].voltsId)->text(),
              CFCamSetupPPDacSetting::VoltsText(2002));
    EXPECT_EQ(page->Control<QLineEdit>(outputs[5].nameId)->text(), "VOUTB");
    EXPECT_EQ(page->Control<QLineEdit>(outputs[5].signalId)->text(), "PDN");
    EXPECT_EQ(page->Control<QLineEdit>(outputs[6].signalId)->text(), "INP");
    EXPECT_EQ(page->Control<QLineEdit>(outputs[6].nominalId)->text(), "4.00V");
    EXPECT_EQ(page->Control<QLineEdit>(outputs[0].signalId)->text(), "FREV");
    m_text->ClearReceivedLines();
    m_fcam->OnOK();
    std::vector<std::string> dac;
    for (const std::string& l : Settings())
        if (l.rfind("DAC:", 0) == 0 && l.size() < 14) dac.push_back(l);
    EXPECT_EQ(dac, (std::vector<std::string>{"DAC:1,1,1001", "DAC:1,2,1002", "DAC:1,3,1003",
                                             "DAC:1,4,1004", "DAC:2,1,2001", "DAC:2,2,2002",
                                             "DAC:2,3,2003", "DAC:2,4,2004"}));
}

// "Bias && Offset" and "Offset Voltage" show the same outputs (DAC 1 and 2, outputs 1 to 4)
// on the InGaAs cameras: the voltage page shows the voltage of the code, greyed, follows a code
// the user types, and leaves the output to the code's page, so the camera keeps the code typed;
// its other outputs stay its own.
TEST_F(FCamTest, BiasAndOffsetOutputsShowOneValueAndTheCodeTypedIsKept) {
    MakeTyped(0x20006, {{"model", "K51517"}});
    ASSERT_TRUE(OpenFCam());
    auto* bias = PageOf<CFCamSetupPPDacSetting>(FCamSlot::PAGE_DAC_SETTING);
    auto* volts = PageOf<CFCamSetupPPDacVol>(FCamSlot::PAGE_DAC_VOL);
    ASSERT_NE(bias, nullptr);
    ASSERT_NE(volts, nullptr);
    Show(FCamSlot::PAGE_DAC_VOL);
    CSpinEdit* vo1 = volts->Spin(CFCamSetupPPDacVol::kChannelIds[0]);
    CSpinEdit* vo5 = volts->Spin(CFCamSetupPPDacVol::kChannelIds[4]);
    EXPECT_EQ(vo1->GetValueText(), "2.00");  // code 1638
    EXPECT_FALSE(vo1->isEnabled());
    EXPECT_TRUE(vo5->isEnabled());
    Show(FCamSlot::PAGE_DAC_SETTING);
    m_fcam->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_fcam.get()));
    CSpinEdit* code = bias->Spin(CFCamSetupPPDacSetting::kOutputs[0].codeId);
    QTest::mouseClick(code, Qt::LeftButton, {}, code->TextRect().center());
    ASSERT_TRUE(code->IsEditOpen());
    code->GetEdit()->selectAll();
    QTest::keyClicks(code->GetEdit(), "100");
    QTest::keyClick(code->GetEdit(), Qt::Key_Return);  // the edit takes its Enter
    EXPECT_TRUE(m_fcam->isVisible());
    EXPECT_EQ(code->GetValue(), 100.0);
    EXPECT_EQ(vo1->GetValueText(), "0.12");  // 100 x 5 / 4095 V
    m_text->ClearReceivedLines();
    m_fcam->OnOK();
    EXPECT_FALSE(m_fcam->isVisible());
    std::vector<std::string> first, fifth;
    for (const std::string& l : Settings()) {
        if (l.rfind("DAC:1,1,", 0) == 0) first.push_back(l);
        if (l.rfind("DAC:1,5,", 0) == 0) fifth.push_back(l);
    }
    EXPECT_EQ(first, std::vector<std::string>{"DAC:1,1,100"});
    EXPECT_EQ(fifth, std::vector<std::string>{"DAC:1,5,+2.00"});
    EXPECT_EQ(m_text->State("DAC:1,1").value_or(""), "1,1,100");
}

TEST_F(FCamTest, ShortDacReplyDropsBiasAndOffset) {
    MakeTyped(0x20009);
    m_text->SetState("DAC:2,3", "2,3");
    ASSERT_TRUE(OpenFCam());
    EXPECT_EQ(FSheet().Page(FCamSlot::PAGE_DAC_SETTING), nullptr);
}

TEST_F(FCamTest, OffsetVoltagesWrittenForEveryAnsweredChannel) {
    MakeTyped(0x2003);
    for (unsigned d = 1; d <= 8; ++d)
        for (unsigned c = 1; c <= 8; ++c)
            m_text->SetState(vorncmd::Format("DAC:%u,%u", d, c),
                             vorncmd::Format("%u,%u,+%u.%02u", d, c, d % 5, c * 10));
    // Channel 5 of DAC 3 does not answer a voltage: the read moves on to DAC 4.
    m_text->SetState("DAC:3,5", "3,5");
    ASSERT_TRUE(OpenFCam());
    auto* page = PageOf<CFCamSetupPPDacVol>(FCamSlot::PAGE_DAC_VOL);
    ASSERT_NE(page, nullptr);
    Show(FCamSlot::PAGE_DAC_VOL);
    EXPECT_FALSE(m_fcam->ApplyButton()->isEnabled());
    // Switching the DAC shows its row without enabling Apply.
    UserSets(page, CFCamSetupPPDacVol::IDC_DAC_NO, 3);
    EXPECT_FALSE(m_fcam->ApplyButton()->isEnabled());
    EXPECT_DOUBLE_EQ(page->Spin(CFCamSetupPPDacVol::kChannelIds[0])->GetValue(), 3.10);
    for (int c = 4; c < 8; ++c)
        EXPECT_FALSE(page->Spin(CFCamSetupPPDacVol::kChannelIds[c])->isEnabled()) << c;
    EXPECT_TRUE(page->Spin(CFCamSetupPPDacVol::kChannelIds[3])->isEnabled());

    // A wheel turn over channel 2 while channel 1 has the focus changes channel 2.
    page->Spin(CFCamSetupPPDacVol::kChannelIds[0])->setFocus();
    page->Spin(CFCamSetupPPDacVol::kChannelIds[1])->SetWheelLines(1);
    page->Spin(CFCamSetupPPDacVol::kChannelIds[1])->OnMouseWheel(120);
    EXPECT_TRUE(m_fcam->ApplyButton()->isEnabled());
    EXPECT_FLOAT_EQ(page->m_volts[2][1], 3.21f);
    EXPECT_FLOAT_EQ(page->m_volts[2][0], 3.10f);

    m_text->ClearReceivedLines();
    m_fcam->OnOK();
    std::vector<std::string> lines;
    for (const std::string& l : Settings())
        if (l.rfind("DAC:", 0) == 0) lines.push_back(l);
    ASSERT_EQ(lines.size(), 60u);
    EXPECT_EQ(lines[0], "DAC:1,1,+1.10");
    EXPECT_EQ(lines[16], "DAC:3,1,+3.10");
    EXPECT_EQ(lines[17], "DAC:3,2,+3.21");
    EXPECT_EQ(lines[19], "DAC:3,4,+3.40");
    EXPECT_EQ(lines[20], "DAC:4,1,+4.10");  // channels 5 to 8 of DAC 3 are not sent
    EXPECT_EQ(lines.back(), "DAC:8,8,+3.80");
}

TEST_F(FCamTest, OffsetVoltageDroppedWhenADacsFirstChannelFails) {
    MakeTyped(0x2003);
    m_text->SetState("DAC:6,1", "6,1");
    ASSERT_TRUE(OpenFCam());
    EXPECT_EQ(FSheet().Page(FCamSlot::PAGE_DAC_VOL), nullptr);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// ---------------------------------------------------------------- clock synthesizer

TEST_F(FCamTest, SynthesizerFrequencies) {
    double fph = 0.0, fpv = 0.0;
    CFCamSetupPPClock::Frequencies(4, 1, 1, 1, 1, fph, fpv);
    EXPECT_DOUBLE_EQ(fph, 4000000.0);
    EXPECT_DOUBLE_EQ(fpv, 2000000.0);
    // S = 6: divider 9 in row 1, 1 in row 0 (the "HS" cameras).
    CFCamSetupPPClock::Frequencies(4, 1, 6, 1, 1, fph, fpv);
    EXPECT_DOUBLE_EQ(fph, 12 * 16000000.0 / (3 * 9) * 0.125);
    CFCamSetupPPClock::Frequencies(4, 1, 6, 0, 1, fph, fpv);
    EXPECT_DOUBLE_EQ(fph, 12 * 16000000.0 / 3 * 0.125);
}

TEST_F(FCamTest, SynthesizerWordsByReplyPositionShownInKilohertz) {
    MakeTyped(0x2003, {{"text.com", "FFT,2P,LS,LN,1,16B"}});
    m_text->SetState("MCF", "3,1,2,1,1,4");  // F, TTL, C, S, R, V
    m_text->SetState("VCF", "1");
    ASSERT_TRUE(OpenFCam());
    auto* page = PageOf<CFCamSetupPPClock>(FCamSlot::PAGE_CLOCK);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->m_dividerRow, 1);
    EXPECT_EQ(page->SpinInt(CFCamSetupPPClock::IDC_F), 3);
    EXPECT_EQ(page->SpinInt(CFCamSetupPPClock::IDC_V), 4);
    EXPECT_EQ(page->Control<QLineEdit>(CFCamSetupPPClock::IDC_FPH)->text(), "4000.000");
    EXPECT_EQ(page->Control<QLineEdit>(CFCamSetupPPClock::IDC_FPV)->text(), "2000.000");
    Show(FCamSlot::PAGE_CLOCK);
    page->Spin(CFCamSetupPPClock::IDC_R)->SetValue(2);
    m_text->ClearReceivedLines();
    m_fcam->OnOK();
    std::vector<std::string> clock;
    for (const std::string& l : Settings())
        if (l.rfind("MCF", 0) == 0 || l.rfind("VCF", 0) == 0) clock.push_back(l);
    EXPECT_EQ(clock, (std::vector<std::string>{"MCF:3,1,2,1,2,4", "VCF:1"}));
}

TEST_F(FCamTest, RefusedTypedValueSendsNothing) {
    MakeTyped(0x2003);
    ASSERT_TRUE(OpenFCam());
    auto* page = PageOf<CFCamSetupPPClock>(FCamSlot::PAGE_CLOCK);
    Show(FCamSlot::PAGE_CLOCK);
    CSpinEdit* v = page->Spin(CFCamSetupPPClock::IDC_V);
    v->setFocus();
    v->BeginEdit(1);
    ASSERT_NE(v->GetEdit(), nullptr);
    v->GetEdit()->setText("9999");
    m_text->ClearReceivedLines();
    m_fcam->OnOK();
    for (const std::string& l : Settings()) EXPECT_EQ(l.rfind("MCF", 0), std::string::npos) << l;
    EXPECT_TRUE(m_fcam->isVisible());
}

// ---------------------------------------------------------------- clock frequencies

TEST_F(FCamTest, BasicFrequencyKindShowsItsFrequencies) {
    MakeTyped(0x2003);  // kind 3
    m_text->SetState("BCK", "1,24000");
    ASSERT_TRUE(OpenFCam());
    auto* page = PageOf<CFCamSetupPPTemp>(FCamSlot::PAGE_TEMP);
    ASSERT_NE(page, nullptr);
    Show(FCamSlot::PAGE_TEMP);
    EXPECT_EQ(page->m_kind, 3);
    auto* combo = page->Control<QComboBox>(CFCamSetupPPTemp::IDC_HCLOCK);
    EXPECT_EQ(combo->currentText(), " 24 M Hz ");
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_FALSE(page->Control<QWidget>(CFCamSetupPPTemp::IDC_READOUT)->isVisibleTo(page));
    EXPECT_EQ(page->Control<QLineEdit>(CFCamSetupPPTemp::IDC_FPH)->text(),
              "125.000");  // 24 MHz / 192
    EXPECT_EQ(page->Control<QLineEdit>(CFCamSetupPPTemp::IDC_FPV)->text(),
              "300.000");  // / (8 x 10)
}

TEST_F(FCamTest, FrequenciesByKind) {
    MakeTyped(0x2003);
    m_text->SetState("FPH", "40000");
    ASSERT_TRUE(OpenFCam());
    auto* page = PageOf<CFCamSetupPPTemp>(FCamSlot::PAGE_TEMP);
    ASSERT_NE(page, nullptr);
    double h = 0.0, v = 0.0;
    ASSERT_TRUE(page->Frequencies(2, 10, 2, h, v));
    EXPECT_DOUBLE_EQ(h, 4e6);
    EXPECT_DOUBLE_EQ(v, 4e6 / 80);
    ASSERT_TRUE(page->Frequencies(5, 10, 0, h, v));
    EXPECT_DOUBLE_EQ(h, 1e6);
    ASSERT_TRUE(page->Frequencies(3, 0, 2, h, v));  // no vertical count: nothing
    EXPECT_DOUBLE_EQ(h, 0.0);
    EXPECT_DOUBLE_EQ(v, 0.0);
    ASSERT_TRUE(page->Frequencies(6, 10, 0, h, v));
    EXPECT_DOUBLE_EQ(h, 40e6);
    EXPECT_DOUBLE_EQ(v, 0.0);
    EXPECT_FALSE(page->Frequencies(2, 10, 3, h, v));
}

// A horizontal clock the list does not name is one the camera holds: the list shows no entry,
// the camera keeps it until the user chooses one.
TEST_F(FCamTest, HorizontalClockOutsideTheListStaysAsHeld) {
    MakeTyped(0x1002);  // kind 2
    m_text->SetState("HCF", "3");
    ASSERT_TRUE(OpenFCam());
    auto* page = PageOf<CFCamSetupPPTemp>(FCamSlot::PAGE_TEMP);
    ASSERT_NE(page, nullptr);
    Show(FCamSlot::PAGE_TEMP);
    auto* list = page->Control<QComboBox>(CFCamSetupPPTemp::IDC_HCLOCK);
    EXPECT_EQ(list->currentIndex(), -1);
    m_text->ClearReceivedLines();
    m_boxes.Clear();
    m_fcam->OnApply();
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
    std::vector<std::string> clocks;
    for (const std::string& l : Settings())
        if (l.rfind("HCF", 0) == 0 || l.rfind("VCF", 0) == 0) clocks.push_back(l.substr(0, 3));
    EXPECT_EQ(clocks, std::vector<std::string>{"VCF"});
    EXPECT_EQ(m_text->State("HCF").value_or(""), "3");
    // Chosen, an entry goes out.
    list->setCurrentIndex(1);
    m_text->ClearReceivedLines();
    m_fcam->OnOK();
    EXPECT_FALSE(m_fcam->isVisible());
    EXPECT_EQ(m_text->State("HCF").value_or(""), "1");
}

TEST_F(FCamTest, BothClockPagesWriteTheVerticalCountTheLaterWins) {
    MakeTyped(0x2003);
    ASSERT_TRUE(OpenFCam());
    Show(FCamSlot::PAGE_CLOCK);
    Show(FCamSlot::PAGE_TEMP);
    PageOf<CFCamSetupPPTemp>(FCamSlot::PAGE_TEMP)->Spin(CFCamSetupPPTemp::IDC_VCF)->SetValue(20);
    m_text->ClearReceivedLines();
    m_fcam->OnOK();
    std::vector<std::string> vcf;
    for (const std::string& l : Settings())
        if (l.rfind("VCF", 0) == 0) vcf.push_back(l);
    EXPECT_EQ(vcf, (std::vector<std::string>{"VCF:10", "VCF:20"}));
    EXPECT_EQ(m_text->State("VCF").value_or(""), "20");
}

// The two clock pages show the one vertical clock count: a count set on either shows on the
// other, and the camera keeps the count set last, whichever page it was set on.
TEST_F(FCamTest, VerticalCountSetOnEitherClockPageShowsOnBothAndTheLastIsKept) {
    MakeTyped(0x2003);
    ASSERT_TRUE(OpenFCam());
    auto* clock = PageOf<CFCamSetupPPClock>(FCamSlot::PAGE_CLOCK);
    auto* temp = PageOf<CFCamSetupPPTemp>(FCamSlot::PAGE_TEMP);
    ASSERT_NE(clock, nullptr);
    ASSERT_NE(temp, nullptr);
    m_fcam->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_fcam.get()));
    struct Step {
        int slot;
        CSpinEditPage* page;
        int id;
        Qt::Key key;
    };
    const Step steps[] = {
        {FCamSlot::PAGE_TEMP, temp, CFCamSetupPPTemp::IDC_VCF, Qt::Key_Up},
        {FCamSlot::PAGE_CLOCK, clock, CFCamSetupPPClock::IDC_DIVIDE, Qt::Key_Down}};
    for (const Step& step : steps) {
        Show(step.slot);
        CSpinEdit* spin = step.page->Spin(step.id);
        spin->setFocus();
        QTest::keyClick(spin, step.key);
        QTest::keyClick(spin, step.key);
    }
    // 10 up two on the frequency page, then down two on the synthesizer page.
    EXPECT_EQ(clock->SpinInt(CFCamSetupPPClock::IDC_DIVIDE), 10);
    EXPECT_EQ(temp->SpinInt(CFCamSetupPPTemp::IDC_VCF), 10);
    Show(FCamSlot::PAGE_CLOCK);
    clock->Spin(CFCamSetupPPClock::IDC_DIVIDE)->setFocus();
    QTest::keyClick(clock->Spin(CFCamSetupPPClock::IDC_DIVIDE), Qt::Key_Down);
    EXPECT_EQ(temp->SpinInt(CFCamSetupPPTemp::IDC_VCF), 9);
    double fph = 0.0, fpv = 0.0;
    ASSERT_TRUE(temp->Frequencies(temp->m_kind, 9, temp->m_hSel, fph, fpv));
    EXPECT_EQ(temp->Control<QLineEdit>(CFCamSetupPPTemp::IDC_FPV)->text(),
              QString::asprintf("%.3lf", fpv * 0.001));
    m_text->ClearReceivedLines();
    m_fcam->OnOK();
    std::vector<std::string> vcf;
    for (const std::string& l : Settings())
        if (l.rfind("VCF", 0) == 0) vcf.push_back(l);
    EXPECT_EQ(vcf, (std::vector<std::string>{"VCF:9", "VCF:9"}));
    EXPECT_EQ(m_text->State("VCF").value_or(""), "9");
}

TEST_F(FCamTest, ReadoutFrequencyOf20009) {
    MakeTyped(0x20009);
    m_text->SetState("FPH", "2000");  // not a readout frequency of the list
    ASSERT_TRUE(OpenFCam());
    EXPECT_EQ(FSheet().Page(FCamSlot::PAGE_TEMP), nullptr);
    m_fcam.reset();

    m_text->SetState("FPH", "5000");
    ASSERT_TRUE(OpenFCam());
    auto* page = PageOf<CFCamSetupPPTemp>(FCamSlot::PAGE_TEMP);
    ASSERT_NE(page, nullptr);
    Show(FCamSlot::PAGE_TEMP);
    auto* readout = page->Control<QComboBox>(CFCamSetupPPTemp::IDC_READOUT);
    EXPECT_EQ(readout->currentText(), " 5 M Hz ");
    readout->setCurrentIndex(1);
    EXPECT_TRUE(m_fcam->ApplyButton()->isEnabled());
    m_text->SetState("BCK", "0,48000");  // the camera's basic frequency after the change
    m_text->ClearReceivedLines();
    m_fcam->OnOK();
    const auto lines = m_text->ReceivedLines();
    const auto shf = std::find(lines.begin(), lines.end(), "SHF:1");
    ASSERT_NE(shf, lines.end());
    ASSERT_NE(shf + 1, lines.end());
    EXPECT_EQ(*(shf + 1), "?BCK");
    EXPECT_EQ(page->Control<QComboBox>(CFCamSetupPPTemp::IDC_HCLOCK)->itemText(0), "48 M Hz");
}

TEST_F(FCamTest, RefusedReadoutFrequencyIsReportedAndStopsThePass) {
    MakeTyped(0x20009);
    m_text->SetState("FPH", "5000");
    ASSERT_TRUE(OpenFCam());
    Show(FCamSlot::PAGE_TEMP);
    m_text->InjectFault("SHF", camsim::TextFault{camsim::TextFaultKind::Error, 2});
    m_boxes.Clear();
    m_fcam->OnOK();
    EXPECT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_TRUE(m_fcam->isVisible());
}

// ---------------------------------------------------------------- TG pulse width

TEST_F(FCamTest, TgWidthInClocksShowsItsTimeAndOpeningEnablesApply) {
    MakeTyped(0x20013);
    m_text->SetState("FPH", "6000");
    m_text->SetState("SSW:0", "0,5,600");
    ASSERT_TRUE(OpenFCam());
    auto* page = PageOf<CFCamSetupPPTGWidth>(FCamSlot::PAGE_TG_WIDTH);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->SpinInt(CFCamSetupPPTGWidth::IDC_WIDTH), 600);
    EXPECT_EQ(page->Control<QLineEdit>(CFCamSetupPPTGWidth::IDC_TIME)->text(), "100.00");
    EXPECT_FALSE(m_fcam->ApplyButton()->isEnabled());
    Show(FCamSlot::PAGE_TG_WIDTH);
    EXPECT_TRUE(m_fcam->ApplyButton()->isEnabled());
    m_text->ClearReceivedLines();
    m_fcam->OnApply();
    const auto s = Settings();
    // The command's other value goes back as the camera holds it.
    EXPECT_NE(std::find(s.begin(), s.end(), "SSW:0/5,600"), s.end());
}

TEST_F(FCamTest, TgWidthInMicrosecondsComparedInClockCounts) {
    MakeTyped(0x20008);
    m_text->SetState("FPH", "40000");
    m_text->SetState("SSW:0", "0,9,0");
    ASSERT_TRUE(OpenFCam());
    auto* page = PageOf<CFCamSetupPPTGWidth>(FCamSlot::PAGE_TG_WIDTH);
    ASSERT_NE(page, nullptr);
    Show(FCamSlot::PAGE_TG_WIDTH);
    EXPECT_FALSE(page->Control<QWidget>(CFCamSetupPPTGWidth::IDC_TIME)->isVisibleTo(page));

    // 10 usec at 40,000 kHz is 400 clock counts.
    m_text->SetState("TGM_EXP", "399");
    page->Spin(CFCamSetupPPTGWidth::IDC_WIDTH)->SetValue(10);
    m_boxes.Clear();
    m_fcam->OnApply();
    EXPECT_EQ(m_boxes.Texts(), (std::vector<std::string>{"TG PULSE WIDTH > EXPOSURE TIME"}));
    EXPECT_EQ(m_text->State("SSW:0").value_or(""), "0,9,0");

    // A refused width goes back to the last one the camera took.
    page->Spin(CFCamSetupPPTGWidth::IDC_WIDTH)->SetValue(11);
    m_fcam->OnApply();
    EXPECT_EQ(page->SpinInt(CFCamSetupPPTGWidth::IDC_WIDTH), 9);

    m_text->SetState("TGM_EXP", "400");
    page->Spin(CFCamSetupPPTGWidth::IDC_WIDTH)->SetValue(10);
    m_boxes.Clear();
    m_text->ClearReceivedLines();
    m_fcam->OnApply();
    EXPECT_TRUE(m_boxes.Texts().empty());
    const auto s = Settings();
    EXPECT_NE(std::find(s.begin(), s.end(), "SSW:0/10,0"), s.end());
}

// What the camera answers or refuses around the width: none of it shows a message of the
// device; only a width longer than the exposure is named. The width in microseconds is turned
// into clock counts with the fraction of the FPH's MHz kept.
struct TgAnswerCase {
    const char* name;
    const char* fph;       // "?FPH" in kHz
    const char* exposure;  // "?TGM_EXP" in clock counts
    const char* failing;   // a mnemonic the camera refuses, or ""
    bool sent;             // SSW:0/10,0 went out and the dialog closed
    bool box;              // "TG PULSE WIDTH > EXPOSURE TIME" shown
};

class TgAnswerTest : public FCamTest, public ::testing::WithParamInterface<TgAnswerCase> {};

TEST_P(TgAnswerTest, OnlyAWidthPastTheExposureIsNamed) {
    const TgAnswerCase& c = GetParam();
    MakeTyped(0x20008);
    m_text->SetState("FPH", c.fph);
    m_text->SetState("TGM_EXP", c.exposure);
    m_text->SetState("SSW:0", "0/2,0");
    ASSERT_TRUE(OpenFCam());
    auto* page = PageOf<CFCamSetupPPTGWidth>(FCamSlot::PAGE_TG_WIDTH);
    ASSERT_NE(page, nullptr);
    Show(FCamSlot::PAGE_TG_WIDTH);
    page->Spin(CFCamSetupPPTGWidth::IDC_WIDTH)->SetValue(10);
    if (*c.failing != 0)
        m_text->InjectFault(c.failing, camsim::TextFault{camsim::TextFaultKind::Error, 2});
    m_boxes.Clear();
    m_text->ClearReceivedLines();
    QTest::mouseClick(m_fcam->OkButton(), Qt::LeftButton);
    EXPECT_EQ(m_boxes.Texts(), c.box ? std::vector<std::string>{"TG PULSE WIDTH > EXPOSURE TIME"}
                                     : std::vector<std::string>{});
    EXPECT_EQ(m_fcam->isVisible(), !c.sent);
    std::vector<std::string> widths;
    for (const std::string& l : Settings())
        if (l.rfind("SSW", 0) == 0) widths.push_back(l);
    const bool refusedByTheCamera = std::string(c.failing) == "SSW";
    if (c.sent || refusedByTheCamera) EXPECT_EQ(widths, std::vector<std::string>{"SSW:0/10,0"});
    else EXPECT_EQ(Settings(), std::vector<std::string>{});  // checked before any page's write
    if (c.sent) return;
    // The width goes back to the one the camera holds.
    EXPECT_EQ(page->SpinInt(CFCamSetupPPTGWidth::IDC_WIDTH), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TgAnswerTest,
    ::testing::Values(TgAnswerCase{"Fits", "1000", "10", "", true, false},
                      // 1.5 MHz: 10 microseconds are 15 counts (a whole MHz would make them 10)
                      TgAnswerCase{"FractionalMhzCounts", "1500", "12", "", false, true},
                      TgAnswerCase{"FractionalMhzFits", "1500", "15", "", true, false},
                      // Without the FPH the camera judges the width itself.
                      TgAnswerCase{"NoFph", "1000", "1", "FPH", true, false},
                      TgAnswerCase{"NoTriggerMode", "1000", "1000", "TGM", false, false},
                      TgAnswerCase{"WidthRefused", "1000", "1000", "SSW", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- pulse timing

TEST_F(FCamTest, PulseTimingNarrowedFor20009KeepsTheHeldValues) {
    MakeTyped(0x20009);
    ASSERT_TRUE(OpenFCam());
    auto* page = PageOf<CFCamSetupPPPulse>(FCamSlot::PAGE_PULSE);
    ASSERT_NE(page, nullptr);
    Show(FCamSlot::PAGE_PULSE);
    const int* ids = CFCamSetupPPPulse::kSpinIds;
    // Values the camera holds past the narrowed ranges are shown as held; the ranges are what
    // the user may type.
    EXPECT_EQ(page->SpinInt(ids[8]), 6);  // A/D conversion width, range 0..0
    EXPECT_EQ(page->SpinInt(ids[3]), 3);  // data sample delay, range 0..2
    double low = -1, high = -1;
    page->Spin(ids[8])->GetRange(low, high);
    EXPECT_EQ(high, 0.0);
    page->Spin(ids[3])->GetRange(low, high);
    EXPECT_EQ(high, 2.0);
    // Only the data sample and A/D conversion delays and the data sample width stay editable.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(page->Spin(ids[i])->isEnabled(), i == 3 || i == 4 || i == 7 || i == 8) << i;
    EXPECT_EQ(page->Control<QLabel>(CFCamSetupPPPulse::kLabelIds[8])->text(), "0 - 0");
    m_text->ClearReceivedLines();
    m_fcam->OnOK();
    std::vector<std::string> pulse;
    for (const std::string& l : Settings())
        if (l.rfind("RPTU", 0) == 0 || l.rfind("SPTU", 0) == 0) pulse.push_back(l);
    EXPECT_EQ(pulse, (std::vector<std::string>{"RPTU:5,10", "SPTU:1,2,3,4,5,6"}));
}

TEST_F(FCamTest, PulseTimingItemByItemSendsOnlyWhatAnswered) {
    MakeTyped(0x1002);
    m_text->SetState("SPT:1/DT,W", "1/DT,W,7");
    m_text->InjectFault("SPT", camsim::TextFault{camsim::TextFaultKind::Error, 3});  // FTH,D
    ASSERT_TRUE(OpenFCam());
    auto* page = PageOf<CFCamSetupPPPulse>(FCamSlot::PAGE_PULSE);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->m_cmdType & 1, 0);
    EXPECT_EQ(page->m_support & 0x2u, 0u);
    Show(FCamSlot::PAGE_PULSE);
    EXPECT_FALSE(page->Spin(CFCamSetupPPPulse::kSpinIds[2])->isEnabled());
    EXPECT_EQ(page->SpinInt(CFCamSetupPPPulse::kSpinIds[7]), 7);
    m_text->ClearReceivedLines();
    m_fcam->OnOK();
    std::vector<std::string> pulse;
    for (const std::string& l : Settings())
        if (l.rfind("RPT", 0) == 0 || l.rfind("SPT", 0) == 0) pulse.push_back(l);
    EXPECT_EQ(pulse, (std::vector<std::string>{"RPT:1/W/0", "SPT:1/DT,D/0", "SPT:1/ADC,D/0",
                                               "SPT:1/CLP,D/0", "SPT:1/FTH,W/0", "SPT:1/DT,W/7",
                                               "SPT:1/ADC,W/0", "SPT:1/CLP,W/0"}));
}

// ---------------------------------------------------------------- CCD signal processor

TEST_F(FCamTest, SignalProcessorGains) {
    using P = CFCamSetupPPIcData;
    EXPECT_DOUBLE_EQ(P::Gain(0x2003, 0), 1.0);
    EXPECT_DOUBLE_EQ(P::Gain(0x20007, 512), 7.739);
    EXPECT_DOUBLE_EQ(P::Gain(0x1002, 10), 1.258);  // codes below 77 count as 77
    EXPECT_DOUBLE_EQ(P::Gain(0x1002, 1024), 0.0);
    EXPECT_DOUBLE_EQ(P::Gain(0x20007, 1024), 0.0);
    EXPECT_NEAR(P::CdsGain(0x2003, 32), std::pow(10.0, -2.5 * 0.05), 1e-12);
    EXPECT_NEAR(P::CdsGain(0x20007, 0), std::pow(10.0, 4.09543 * 0.05), 1e-12);
    EXPECT_DOUBLE_EQ(P::CdsGain(0x20007, 64), 0.0);
    EXPECT_EQ(P::AutoFill(0x2003, 0),
              (std::array<int, 10>{0, 171, 271, 342, 397, 442, 480, 513, 542, 568}));
}

TEST_F(FCamTest, SignalProcessorWritesItsTableWithoutGrowingBlanks) {
    MakeTyped(0x2003);
    m_text->SetState("BCG:2", "2,00010101011,1.999");
    ASSERT_TRUE(OpenFCam());
    auto* page = PageOf<CFCamSetupPPIcData>(FCamSlot::PAGE_IC_DATA);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Control<QLineEdit>(CFCamSetupPPIcData::kGainIds[1])->text(), "1.999 ");
    EXPECT_EQ(page->Control<QLineEdit>(CFCamSetupPPIcData::kCodeIds[1])->text(), "00010101011 ");
    EXPECT_EQ(page->m_gain.comboMode, 0);  // "HS"
    for (int round = 0; round < 2; ++round) {
        m_text->ClearReceivedLines();
        m_fcam->OnSave();  // written and stored, so the Load below reads it back
        const auto lines = m_text->ReceivedLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "BCG:1/00000000000"), lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), "GAN:1"), lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), "OFS:0"), lines.end());
        if (m_device->HasSensorList() != 0) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), "BCG:2/00010101011 "), lines.end());
        }
        m_fcam->OnLoad();  // read back what the camera keeps
        page = PageOf<CFCamSetupPPIcData>(FCamSlot::PAGE_IC_DATA);
        ASSERT_NE(page, nullptr);
    }
}

TEST_F(FCamTest, SignalProcessorComboModeKeepsAnUnknownGain) {
    MakeTyped(0x2003, {{"text.com", "FFT,2P,LS,LN,1,16B"}});
    m_text->SetState("GAN", "3");
    m_text->SetState("BCG:4", "4,00100000000");
    ASSERT_TRUE(OpenFCam());
    auto* page = PageOf<CFCamSetupPPIcData>(FCamSlot::PAGE_IC_DATA);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->m_gain.comboMode, 1);
    auto* combo = page->Control<QComboBox>(CFCamSetupPPIcData::IDC_GAIN_COMBO);
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_FALSE(page->Spin(CFCamSetupPPIcData::IDC_OFFSET)->isEnabled());
    // Choosing "4" loads entry 4's code (as read) into the VGA gain register.
    combo->setCurrentIndex(2);
    EXPECT_EQ(page->Control<QLabel>(CFCamSetupPPIcData::IDC_VGA_TEXT)->text(), "00100000000 ");
    EXPECT_TRUE(m_fcam->ApplyButton()->isEnabled());
    // Back to no choice: the camera's own gain is written as read.
    combo->setCurrentIndex(-1);
    m_text->ClearReceivedLines();
    m_fcam->OnApply();
    const auto lines = m_text->ReceivedLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "GAN:3"), lines.end());
    for (const std::string& l : lines) EXPECT_EQ(l.find("OFS"), std::string::npos) << l;
}

// A code that is no binary number does not drop the page: the user is told which, and the
// page keeps it as the camera holds it.
TEST_F(FCamTest, SignalProcessorCodeThatIsNoBinaryNumberIsNamedAndKept) {
    MakeTyped(0x2003);
    m_text->SetState("BCG:3", "3,0012");
    ASSERT_TRUE(OpenFCam());
    EXPECT_NE(FSheet().Page(FCamSlot::PAGE_IC_DATA), nullptr);
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_NE(m_boxes.Texts()[0].find("BCG:3/\"0012\""), std::string::npos) << m_boxes.Texts()[0];
}

// ---------------------------------------------------------------- AD9826 signal processor

using AD = CFCamSetupPPIcDataAD9826;

TEST_F(FCamTest, Ad9826GainOffsetAndAdcConversions) {
    EXPECT_DOUBLE_EQ(AD::Gain(0x20008, 63), 6.0);
    EXPECT_DOUBLE_EQ(AD::Gain(0x20008, 0), 1.0);
    EXPECT_DOUBLE_EQ(AD::Gain(0x20008, 40), 2.123);  // 6 / (1 + 5 x 23 / 63), truncated
    EXPECT_DOUBLE_EQ(AD::Gain(0x20008, 64), 0.0);
    EXPECT_DOUBLE_EQ(AD::Gain(0x2003, 40), 0.0);  // no AD9826 front end
    // Sign and magnitude on the cooled types; plain codes above 255 are negative elsewhere.
    EXPECT_EQ(AD::OffsetValue(0x20006, 0x105), -5);
    EXPECT_EQ(AD::OffsetValue(0x20008, 0x105), 0x105);
    EXPECT_DOUBLE_EQ(AD::OffsetMillivolts(0x20006, -5), -5.882);
    EXPECT_DOUBLE_EQ(AD::OffsetMillivolts(0x20008, 0x105), -5.882);
    EXPECT_DOUBLE_EQ(AD::OffsetMillivolts(0x20006, 256), 0.0);
    EXPECT_DOUBLE_EQ(AD::OffsetMillivolts(0x20008, 512), 0.0);
    EXPECT_DOUBLE_EQ(AD::OffsetMillivolts(0x20008, 255), 300.0);
    EXPECT_NEAR(AD::OffsetAdc(300.0, 0x80), 4915.2, 1e-9);
    EXPECT_NEAR(AD::OffsetAdc(300.0, 0x7F), 9830.4, 1e-9);
}

TEST_F(FCamTest, Ad9826ShowsItsRegisters) {
    MakeTyped(0x20006, {{"text.sensorid", "5"}});
    m_text->SetState("SPC:0", "0,010000000");  // configuration bit 7: 4 V range
    m_text->SetState("SPC:1", "1,001000000");
    m_text->SetState("SPC:2", "2,111111");
    m_text->SetState("SPC:5", "5,100000101");
    m_text->SetState("SPC:6", "6,011111111");
    ASSERT_TRUE(OpenFCam());
    auto* page = PageOf<AD>(FCamSlot::PAGE_AD9826);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(FSheet().currentWidget(), page);  // 0x20006 has no CCD signal processor page
    auto text = [page](int id) { return page->Control<QLineEdit>(id)->text().toStdString(); };
    EXPECT_EQ(text(AD::kGainTextIds[0]), "6.00");
    EXPECT_EQ(text(AD::kGainTextIds[1]), "1.00");
    EXPECT_EQ(text(AD::kDecimalIds[5]), "-5");
    EXPECT_EQ(text(AD::kMillivoltIds[0]), "-5.88");
    EXPECT_EQ(text(AD::kMillivoltIds[1]), "300.00");
    EXPECT_EQ(text(AD::kAdcIds[1]), "4915.20");
    EXPECT_EQ(page->Control<QLabel>(AD::kLabelIds[1])->text(), "MUX Config");
    // Six gain entries; the template's entries 7 to 10 stay empty.
    EXPECT_EQ(page->EntryCount(), 6);
    EXPECT_EQ(text(CFCamSetupPPIcData::kGainIds[6]), "");
    EXPECT_EQ(text(CFCamSetupPPIcData::kDecimalIds[9]), "0");
    // The multiplexer's red bit enables the red channel only.
    EXPECT_TRUE(page->Spin(AD::IDC_RED_PGA)->isEnabled());
    EXPECT_FALSE(page->Spin(AD::IDC_GREEN_OFFSET)->isEnabled());
    EXPECT_FALSE(page->Spin(AD::IDC_BLUE_ADJUST)->isEnabled());
    double low = 0, high = 0;
    page->Spin(AD::IDC_OFFSET)->GetRange(low, high);
    EXPECT_EQ(low, 0.0);
}

TEST_F(FCamTest, Ad9826MultiplexerWithAllChannelsIsTakenBack) {
    MakeTyped(0x20006, {{"text.sensorid", "5"}});
    m_text->SetState("SPC:1", "1,001000000");
    ASSERT_TRUE(OpenFCam());
    auto* page = PageOf<AD>(FCamSlot::PAGE_AD9826);
    ASSERT_NE(page, nullptr);
    UserSets(page, AD::IDC_MUX, 0x60);
    EXPECT_TRUE(page->Spin(AD::IDC_GREEN_PGA)->isEnabled());
    EXPECT_FALSE(page->Spin(AD::IDC_BLUE_PGA)->isEnabled());
    UserSets(page, AD::IDC_MUX, 0x70);
    EXPECT_EQ(page->Spin(AD::IDC_MUX)->GetValue(), 0x60);
    EXPECT_FALSE(page->Spin(AD::IDC_BLUE_PGA)->isEnabled());
    EXPECT_TRUE(m_fcam->ApplyButton()->isEnabled());
}

TEST_F(FCamTest, Ad9826PgasMoveTogetherAndRefillTheTable) {
    MakeTyped(0x20008);
    ASSERT_TRUE(OpenFCam());
    auto* page = PageOf<AD>(FCamSlot::PAGE_AD9826);
    ASSERT_NE(page, nullptr);
    Show(FCamSlot::PAGE_AD9826);
    // The adjusts belong to the cooled types only.
    EXPECT_FALSE(page->Spin(AD::IDC_RED_ADJUST)->isEnabled());
    EXPECT_TRUE(page->Spin(AD::IDC_BLUE_PGA)->isEnabled());
    UserSets(page, AD::IDC_GREEN_PGA, 40);
    for (int id : {int(AD::IDC_RED_PGA), int(AD::IDC_BLUE_PGA), int(AD::IDC_ENTRY1)})
        EXPECT_EQ(page->Spin(id)->GetValue(), 40) << id;
    auto text = [page](int id) { return page->Control<QLineEdit>(id)->text().toStdString(); };
    // Entry 2 nearest twice 2.123 V/V (code 58: 4.295), then the top code for the rest.
    EXPECT_EQ(text(CFCamSetupPPIcData::kCodeIds[1]), "00000111010 ");
    EXPECT_EQ(text(CFCamSetupPPIcData::kDecimalIds[1]), "58");
    EXPECT_EQ(text(CFCamSetupPPIcData::kGainIds[1]), "4.295 ");
    EXPECT_EQ(text(CFCamSetupPPIcData::kCodeIds[5]), "00000111111 ");
    EXPECT_EQ(text(AD::kGainTextIds[2]), "2.12");
}

struct Ad9826WriteCase {
    const char* name;
    int type;
    std::vector<std::string> mnemonics;  // the page's settings, one per kind, in order
};

class Ad9826WriteTest : public FCamTest, public ::testing::WithParamInterface<Ad9826WriteCase> {};

TEST_P(Ad9826WriteTest, WriteOrderByType) {
    MakeTyped(GetParam().type);
    UseRecordingPages({}, {FCamSlot::PAGE_AD9826});
    ASSERT_TRUE(OpenFCam());
    auto* page = PageOf<AD>(FCamSlot::PAGE_AD9826);
    ASSERT_NE(page, nullptr);
    Show(FCamSlot::PAGE_AD9826);
    m_text->ClearReceivedLines();
    m_fcam->OnApply();
    std::vector<std::string> kinds;
    for (const std::string& l : Settings()) {
        const std::string m = l.substr(0, l.find(':'));
        if (kinds.empty() || kinds.back() != m) kinds.push_back(m);
    }
    EXPECT_EQ(kinds, GetParam().mnemonics);
    const auto lines = Settings();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "SPC:2,000000"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "SPC:7,000000000"), lines.end());
    EXPECT_EQ(lines.front().rfind(GetParam().mnemonics.front(), 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Types, Ad9826WriteTest,
    ::testing::Values(Ad9826WriteCase{"LineSensor", 0x20008, {"SPC", "GAN", "OFS", "BCG"}},
                      Ad9826WriteCase{"Cooled", 0x20006, {"BCG", "SPC"}},
                      Ad9826WriteCase{"WithOffsetAdjust", 0x20009, {"BCG", "SPC", "OAS"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The lines of the register synchronisation among what the camera received.
std::vector<std::string> SyncLines(const std::vector<std::string>& received) {
    std::vector<std::string> out;
    for (const std::string& l : received)
        if (l == "?GAN" || l.rfind("?BCG", 0) == 0 || l == "?OFS" || l.rfind("SPC:", 0) == 0 ||
            l.rfind("OFS:", 0) == 0)
            out.push_back(l);
    return out;
}

TEST_F(FCamTest, Ad9826RegistersFollowTheCameraOnOpenLoadAndClose) {
    MakeTyped(0x20009, {{"text.sensorid", "26"}});
    m_text->SetState("GAN", "2");
    m_text->SetState("BCG:2", "2,00000101000 ");
    m_text->SetState("OFS", "-5");
    ASSERT_EQ(m_text->HandleLine("WCP"), "OK");
    UseRecordingPages({FCamSlot::PAGE_AD9826}, {FCamSlot::PAGE_AD9826});
    // Its read fails (no "?OAS" answer): the page is still made, synchronised and deleted.
    m_text->InjectFault("OAS", camsim::TextFault{camsim::TextFaultKind::Error, 3});
    const std::vector<std::string> sync = {"?GAN",
                                           "?BCG:2",
                                           "SPC:2,00000101000",
                                           "SPC:3,00000101000",
                                           "SPC:4,00000101000",
                                           "?OFS",
                                           "SPC:5,00100000101",
                                           "SPC:6,00100000101",
                                           "SPC:7,00100000101",
                                           "OFS:-5"};
    ASSERT_TRUE(OpenFCam());
    EXPECT_EQ(FSheet().Page(FCamSlot::PAGE_AD9826), nullptr);
    auto lines = SyncLines(m_text->ReceivedLines());
    ASSERT_GE(lines.size(), sync.size() * 2);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 10), sync);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 10, lines.end()), sync);

    // With its read answered the page stays; closing the dialog synchronises once more.
    m_fcam.reset();
    m_text->ClearReceivedLines();
    ASSERT_TRUE(OpenFCam());
    ASSERT_NE(FSheet().Page(FCamSlot::PAGE_AD9826), nullptr);
    m_text->ClearReceivedLines();
    m_fcam->OnCancel();
    EXPECT_EQ(SyncLines(m_text->ReceivedLines()), sync);
    m_text->ClearReceivedLines();
    m_fcam.reset();  // the destructor sends nothing
    EXPECT_TRUE(m_text->ReceivedLines().empty());
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(FCamTest, Ad9826SynchronisationStopsAtAGainWithoutEntry) {
    MakeTyped(0x20006, {{"text.sensorid", "30"}});
    m_text->SetState("GAN", "0");
    m_text->SetState("OFS", "300");
    UseRecordingPages({}, {FCamSlot::PAGE_AD9826});
    ASSERT_TRUE(OpenFCam());
    ASSERT_NE(FSheet().Page(FCamSlot::PAGE_AD9826), nullptr);
    for (const std::string& l : m_text->ReceivedLines()) {
        EXPECT_NE(l, "?BCG:0");
        EXPECT_NE(l.rfind("SPC:", 0), 0u) << l;
    }
    // A gain with an entry but an offset the registers cannot hold: only the PGAs follow.
    m_text->SetState("GAN", "1");
    m_text->ClearReceivedLines();
    m_fcam->OnCancel();
    std::vector<std::string> settings = Settings();
    EXPECT_EQ(settings, (std::vector<std::string>{"SPC:2,00000000000", "SPC:3,00000000000",
                                                  "SPC:4,00000000000"}));
}

TEST_F(FCamTest, Ad9826RefusedOffsetAdjustIsReportedAndKeepsTheDialogOpen) {
    MakeTyped(0x20009);
    UseRecordingPages({}, {FCamSlot::PAGE_AD9826});
    ASSERT_TRUE(OpenFCam());
    Show(FCamSlot::PAGE_CLOCK);
    Show(FCamSlot::PAGE_AD9826);
    m_text->InjectFault("OAS", camsim::TextFault{camsim::TextFaultKind::Error, 2});
    m_fcam->OnOK();
    EXPECT_TRUE(m_fcam->isVisible());
    EXPECT_EQ(m_boxes.Texts().size(), 1u);
    // The page before it was written, the clock page after it not.
    EXPECT_EQ(m_log.Count("write:page"), 1u);
}

// ---------------------------------------------------------------- Save and the user parameters

TEST_F(FCamTest, SaveStoresUserParametersOnlyOnceTheirAreaIsKnown) {
    MakeTyped(0x20009, {{"model", "K51517"}});
    const int type = 0x20009;
    m_device->EnableOnBoardChips(&type);  // as a connection to this type does
    UseRecordingPages();
    ASSERT_TRUE(OpenFCam());
    // Potentiometer writes (the on-board memory) since the mark.
    auto onBoardWrites = [this] {
        const std::string sent = Sent();
        std::size_t n = 0;
        for (std::size_t at = sent.find("IIC:88"); at != std::string::npos;
             at = sent.find("IIC:88", at + 1))
            ++n;
        return n;
    };
    // 0x20009's area was never loaded in this connection: the registers are stored, the
    // on-board memory is left alone with the parameter error.
    Mark();
    m_fcam->OnSave();
    EXPECT_EQ(m_text->ActionCount("WCP"), 1);
    EXPECT_EQ(onBoardWrites(), 0u);
    EXPECT_EQ(m_boxes.Texts(), (std::vector<std::string>{"Parameter Error"}));
    // Load brings the area in; the next Save stores it too.
    m_fcam->OnLoad();
    m_boxes.Clear();
    Mark();
    m_fcam->OnSave();
    EXPECT_EQ(m_text->ActionCount("WCP"), 2);
    EXPECT_GT(onBoardWrites(), 0u);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

}  // namespace
