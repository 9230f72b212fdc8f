// "Factory Setup 3": its page set per camera, controller state and measurement state, the
// controller pages against the simulated "@" controller, the cooling range, and the on-board
// chip pages against the simulated IIC chips (potentiometer codes and memory, tolerances).
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QPointer>
#include <QTest>

#include <thread>

#include "FPLTSetUpPPPeltierCtl.h"
#include "FTmpSetupDialog.h"
#include "FTmpSetupPPDpodTolerance.h"
#include "FTmpSetupPPInfo.h"
#include "FTmpSetupPPPeltierParam.h"
#include "FTmpSetupPPPid.h"
#include "FTmpSetupPPTecVol.h"
#include "FTmpSetupPPTemp.h"
#include "FTmpSetupPPTime.h"
#include "StringTable.h"
#include "camsim/iic.h"
#include "camsim/tempctl.h"
#include "setup_fixture.h"

namespace {

using FTmpSlot = CFTmpSetupPSheet::Slot;

// Fixture for the "Factory Setup 3" tests. MakeTyped must run first, because it fills m_cooling
// and prepares the device; OpenFTmp then builds the dialog, which the page helpers dereference
// without a check. State that the pages should show when they open, such as cooling, chip settings
// or the document flag, has to be set between the two.
class FTmpTest : public SetupTest {
protected:
    // The dialog was constructed on *m_device, so it is destroyed here, before the base class
    // tears down its part of the fixture.
    void TearDown() override {
        m_ftmp.reset();
        SetupTest::TearDown();
    }
    // cooling: "controller", "iic", "controller+iic" or "none".
    void MakeTyped(int type, const std::string& cooling, bool document = true) {
        // The tests compare tab captions, window titles and message texts with English literals,
        // so the language is fixed before anything is built.
        vornres::SetForcedLanguage(vornres::Language::English);
        MakeCamera({{"cooling", cooling}});
        // The cooling simulation belongs to the camera just made, so it is fetched after
        // MakeCamera and again for each new camera.
        m_cooling = camsim::CoolingOf(*m_camera);
        Connect(type);
        m_device->EnableOnBoardChips(&type);  // as a connection to this type does
        // The flag takes part in choosing the page set: for type 0x20006 with "iic" cooling, the
        // "TEC Controller" tab is missing when it is 0.
        m_services.documents.firstDocument = document ? 1 : 0;
        // Drops message boxes raised during the setup, so that a test comparing m_boxes sees only
        // what its own steps caused.
        m_boxes.Clear();
    }
    bool OpenFTmp() {
        m_ftmp = std::make_unique<CFTmpSetupDialog>(*m_device);
        if (!m_ftmp->Create()) return false;
        m_ftmp->show();
        return true;
    }
    CFTmpSetupPSheet& TSheet() { return *m_ftmp->TmpSheet(); }
    std::vector<std::string> Captions() {
        std::vector<std::string> out;
        for (int i = 0; i < TSheet().count(); ++i) out.push_back(TSheet().tabText(i).toStdString());
        return out;
    }
    // Gives null both when the slot has no page and when its page is of another class, so a test
    // checks the result once before using it.
    template <typename P>
    P* PageOf(int slot) {
        return dynamic_cast<P*>(TSheet().Page(slot));
    }
    // Bringing a page to the front also makes it count as opened, and Save writes the opened pages
    // only. A test that expects a page's line must show that page first; the first tab needs no
    // call.
    void Show(int slot) { TSheet().setCurrentWidget(TSheet().Page(slot)); }
    // The controller's and camera's cooling lines since the last clear, settings only.
    std::vector<std::string> ControllerSettings() {
        std::vector<std::string> out;
        // rfind with position 0 is a prefix test. Queries to the controller ("@?") and to the
        // camera ("?") are dropped, as are the "IIC" lines; "@TBV:+1.5" or "CTP:-20,30" stays. The
        // order of arrival is kept, so tests can check the sequence of writes.
        for (const std::string& l : m_cooling->Lines())
            if (l.rfind("@?", 0) != 0 && l.rfind("?", 0) != 0 && l.rfind("IIC", 0) != 0)
                out.push_back(l);
        return out;
    }
    // Called only by the on-board chip tests, whose SetUp chooses "iic" cooling.
    camsim::IicBus& Bus() { return *m_cooling->Iic(); }

    std::shared_ptr<camsim::CoolingSim> m_cooling;
    std::unique_ptr<CFTmpSetupDialog> m_ftmp;
};

// ---------------------------------------------------------------- the page set

struct FTmpSetCase {
    // Becomes the last part of the generated test name, so it must be unique within the suite and
    // use only characters GoogleTest accepts in a name.
    const char* name;
    int type;
    const char* cooling;
    bool document;
    // The tab texts from left to right. The whole vector is compared, so a missing page, an extra
    // one or a changed order fails the case.
    std::vector<std::string> captions;
};

class FTmpPagesTest : public FTmpTest, public ::testing::WithParamInterface<FTmpSetCase> {};

TEST_P(FTmpPagesTest, PagesOfferedByCamera) {
    const FTmpSetCase& c = GetParam();
    MakeTyped(c.type, c.cooling, c.document);
    ASSERT_TRUE(OpenFTmp());
    EXPECT_EQ(Captions(), c.captions);
}

// The second and third cases differ only in the document flag and so isolate its effect on "TEC
// Controller". In "Both" the controller pages come before the chip pages, and "Available Cooling
// Temperature" is absent although a controller is present; among these cases only type 0x20011 has
// that page.
INSTANTIATE_TEST_SUITE_P(
    Cameras, FTmpPagesTest,
    ::testing::Values(FTmpSetCase{"CooledWithController",
                                  0x20011,
                                  "controller",
                                  true,
                                  {"Time", "PID Parameter", "TEC Voltage", "TEC Cont. Information",
                                   "Available Cooling Temperature"}},
                      FTmpSetCase{"OnBoardChips",
                                  0x20006,
                                  "iic",
                                  true,
                                  {"TEC Controller", "DPOT Tolerance", "TEC Parameter"}},
                      FTmpSetCase{"OnBoardChipsWithoutDocument",
                                  0x20006,
                                  "iic",
                                  false,
                                  {"DPOT Tolerance", "TEC Parameter"}},
                      FTmpSetCase{"Both",
                                  0x20006,
                                  "controller+iic",
                                  true,
                                  {"Time", "PID Parameter", "TEC Voltage", "TEC Cont. Information",
                                   "TEC Controller", "DPOT Tolerance", "TEC Parameter"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FTmpTest, CoolingOnDisablesThePagesItForbids) {
    MakeTyped(0x20011, "controller");
    // Cooling is switched on before the dialog is opened, because the sheet's m_cooling and the
    // enabled state of the pages are checked right after opening.
    ASSERT_EQ(m_device->SetCoolingState(1, 0), 1);
    ASSERT_TRUE(OpenFTmp());
    EXPECT_EQ(TSheet().m_cooling, 1);
    EXPECT_EQ(m_ftmp->objectName(), "137");
    EXPECT_EQ(m_ftmp->windowTitle(), "Factory Setup 3");
    // With cooling on, only the time and PID pages are locked; voltage, information and range can
    // still be edited. The loop expects each page's own cursor to be set exactly when that page is
    // locked.
    const std::map<int, bool> enabled = {{FTmpSlot::PAGE_TIME, false},
                                         {FTmpSlot::PAGE_PID, false},
                                         {FTmpSlot::PAGE_TEC_VOLTAGE, true},
                                         {FTmpSlot::PAGE_TEC_INFO, true},
                                         {FTmpSlot::PAGE_COOLING_RANGE, true}};
    for (const auto& [slot, on] : enabled) {
        CSetupPage* page = TSheet().Page(slot);
        ASSERT_NE(page, nullptr) << slot;
        EXPECT_EQ(page->m_enabled == 1, on) << slot;
        EXPECT_EQ(page->testAttribute(Qt::WA_SetCursor), !on) << slot;
    }
    m_ftmp->UpdateMenu();
    // Load, Save and Reset are all off while cooling is on, even though three of the pages remain
    // editable. The casts give the list one plain int type, so a failure prints the id as a
    // number.
    for (int id : {int(CSetupDialog::ID_PARAM_LOAD), int(CSetupDialog::ID_PARAM_SAVE),
                   int(CSetupDialog::ID_PARAM_RESET)})
        EXPECT_FALSE(m_ftmp->MenuAction(id)->isEnabled()) << id;
}

// ---------------------------------------------------------------- controller pages

TEST_F(FTmpTest, ControllerPagesWrittenInOrder) {
    MakeTyped(0x20011, "controller");
    ASSERT_TRUE(OpenFTmp());
    auto* time = PageOf<CFTmpSetupPPTime>(FTmpSlot::PAGE_TIME);
    ASSERT_NE(time, nullptr);
    // The controller's values as read.
    EXPECT_EQ(time->Spin(CFTmpSetupPPTime::IDC_FAN_DELAY)->GetValue(), 60);
    EXPECT_TRUE(time->Control<QCheckBox>(CFTmpSetupPPTime::IDC_AVERAGE)->isChecked());
    double low = 0, high = 0;
    time->Spin(CFTmpSetupPPTime::IDC_FAN_DELAY)->GetRange(low, high);
    EXPECT_EQ(std::make_pair(low, high), std::make_pair(60.0, 300.0));
    // Each page is shown once so that OnOK writes all five. They give six lines, because the PID
    // page sends its mode and its values separately.
    for (int slot : {FTmpSlot::PAGE_TIME, FTmpSlot::PAGE_PID, FTmpSlot::PAGE_TEC_VOLTAGE,
                     FTmpSlot::PAGE_TEC_INFO, FTmpSlot::PAGE_COOLING_RANGE})
        Show(slot);
    // The ids are listed in the order in which "@TPR" carries their values, so 20,30,40,10,100 can
    // be read straight from the expected line. The five values differ, which makes two swapped
    // fields visible, and the fan delay of 100 lies inside the 60 to 300 range checked above.
    const int ids[5] = {CFTmpSetupPPTime::IDC_INTERVAL, CFTmpSetupPPTime::IDC_INCLINATION,
                        CFTmpSetupPPTime::IDC_TEC_DELAY, CFTmpSetupPPTime::IDC_FAN_IDLE,
                        CFTmpSetupPPTime::IDC_FAN_DELAY};
    const int values[5] = {20, 30, 40, 10, 100};
    for (int i = 0; i < 5; ++i) UserSets(time, ids[i], values[i]);
    auto* pid = PageOf<CFTmpSetupPPPid>(FTmpSlot::PAGE_PID);
    pid->Control<QRadioButton>(CFTmpSetupPPPid::IDC_MANUAL)->click();
    EXPECT_TRUE(pid->Spin(CFTmpSetupPPPid::IDC_P)->isEnabled());
    EXPECT_FALSE(pid->Control<QPushButton>(CFTmpSetupPPPid::IDC_GET_AUTO)->isEnabled());
    // The three values cover a positive, a negative and a zero number. They are sent with an
    // explicit sign and two decimals, so 0.0 becomes "+0.00", while the voltage below has one
    // decimal: 1.5 becomes "+1.5".
    UserSets(pid, CFTmpSetupPPPid::IDC_P, 1.5);
    UserSets(pid, CFTmpSetupPPPid::IDC_I, -0.25);
    UserSets(pid, CFTmpSetupPPPid::IDC_D, 0.0);
    UserSets(PageOf<CFTmpSetupPPTecVol>(FTmpSlot::PAGE_TEC_VOLTAGE),
             CFTmpSetupPPTecVol::IDC_VOLTAGE, 1.5);
    PageOf<CFTmpSetupPPInfo>(FTmpSlot::PAGE_TEC_INFO)
        ->Control<QLineEdit>(CFTmpSetupPPInfo::IDC_VERSION)
        ->setText("TC-2.01");
    auto* range = PageOf<CFTmpSetupPPTemp>(FTmpSlot::PAGE_COOLING_RANGE);
    // Nothing on this page is changed afterwards, yet it is written because it was opened: the
    // limits go back as read, lower first, as "CTP:-20,30".
    EXPECT_EQ(range->Spin(CFTmpSetupPPTemp::IDC_UPPER)->GetValue(),
              30);  // "?CTP" as the camera holds it
    EXPECT_TRUE(m_ftmp->ApplyButton()->isEnabled());
    // Forgets the lines sent while the pages were opened and edited, so the comparison below
    // covers only what OnOK sends.
    m_cooling->ClearLines();
    m_ftmp->OnOK();
    EXPECT_EQ(ControllerSettings(), (std::vector<std::string>{"@TPR:E,20,30,40,10,100", "@PAT:D",
                                                              "@PID:+1.50,-0.25,+0.00", "@TBV:+1.5",
                                                              "@TIF:TC-2.01", "CTP:-20,30"}));
    EXPECT_FALSE(m_ftmp->isVisible());
    EXPECT_EQ(m_ftmp->result(), 137);
}

TEST_F(FTmpTest, GetAutoPidSwitchesAtOnceAndShowsTheValues) {
    MakeTyped(0x20011, "controller");
    ASSERT_TRUE(OpenFTmp());
    auto* pid = PageOf<CFTmpSetupPPPid>(FTmpSlot::PAGE_PID);
    ASSERT_NE(pid, nullptr);
    Show(FTmpSlot::PAGE_PID);
    ASSERT_EQ(pid->m_mode, 1);  // the controller starts in manual
    EXPECT_FALSE(pid->Control<QPushButton>(CFTmpSetupPPPid::IDC_GET_AUTO)->isEnabled());
    pid->Control<QRadioButton>(CFTmpSetupPPPid::IDC_AUTO)->click();
    EXPECT_FALSE(pid->Spin(CFTmpSetupPPPid::IDC_P)->isEnabled());
    // Cleared after Auto has been selected, so the "@PAT:E" found below comes from the button
    // itself. It is sent at once, without OK or Apply.
    m_cooling->ClearLines();
    pid->Control<QPushButton>(CFTmpSetupPPPid::IDC_GET_AUTO)->click();
    EXPECT_EQ(ControllerSettings(), (std::vector<std::string>{"@PAT:E"}));
    EXPECT_TRUE(m_cooling->Parameters().autoPid);
    EXPECT_FALSE(pid->Control<QLineEdit>(CFTmpSetupPPPid::IDC_AUTO_P)->text().isEmpty());
    // Compared with the page's own m_auto[0] at two decimals, so the test does not depend on which
    // value the simulation supplies.
    EXPECT_EQ(pid->Control<QLineEdit>(CFTmpSetupPPPid::IDC_AUTO_P)->text().toStdString(),
              QString::asprintf("%.2f", pid->m_auto[0]).toStdString());
}

TEST_F(FTmpTest, CoolingRangeRefusals) {
    MakeTyped(0x20012, "controller");
    ASSERT_TRUE(OpenFTmp());
    auto* range = PageOf<CFTmpSetupPPTemp>(FTmpSlot::PAGE_COOLING_RANGE);
    ASSERT_NE(range, nullptr);
    Show(FTmpSlot::PAGE_COOLING_RANGE);
    // An upper limit of 20 with a lower limit of 30 is a reversed range. The page reports it, puts
    // the focus on the upper field, keeps the dialog open and sends no "CTP" line.
    UserSets(range, CFTmpSetupPPTemp::IDC_UPPER, 20);
    UserSets(range, CFTmpSetupPPTemp::IDC_LOWER, 30);
    m_cooling->ClearLines();
    m_ftmp->OnOK();
    EXPECT_TRUE(m_ftmp->isVisible());
    EXPECT_EQ(m_boxes.Texts(), (std::vector<std::string>{"Parameter Error"}));
    EXPECT_EQ(m_ftmp->focusWidget(), range->Spin(CFTmpSetupPPTemp::IDC_UPPER));
    // Only "CTP" lines are ruled out, since other opened pages may have sent their own settings.
    for (const std::string& l : ControllerSettings()) EXPECT_NE(l.rfind("CTP", 0), 0u) << l;
    // A range the camera refuses is neither reported nor does it keep the dialog open.
    UserSets(range, CFTmpSetupPPTemp::IDC_LOWER, -10);
    m_boxes.Clear();
    std::vector<std::string> refused;
    // Returning nullopt lets a line pass to the simulation, while returning text answers in its
    // place. The handler therefore keeps the line itself, cut at the carriage return, to show that
    // the now valid range -10 to 20 was really sent before it was refused.
    m_camera->AddLineHandler([&refused](const std::string& line) -> std::optional<std::string> {
        if (line.rfind("CTP:", 0) != 0) return std::nullopt;
        refused.push_back(line.substr(0, line.find('\r')));
        return std::string("ERR002\r\n");
    });
    QTest::mouseClick(m_ftmp->OkButton(), Qt::LeftButton);
    EXPECT_EQ(refused, std::vector<std::string>{"CTP:-10,20"});
    EXPECT_FALSE(m_ftmp->isVisible());
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
}

TEST_F(FTmpTest, SaveLoadAndResetReachTheController) {
    MakeTyped(0x20011, "controller");
    ASSERT_TRUE(OpenFTmp());
    Show(FTmpSlot::PAGE_TEC_VOLTAGE);
    UserSets(PageOf<CFTmpSetupPPTecVol>(FTmpSlot::PAGE_TEC_VOLTAGE),
             CFTmpSetupPPTecVol::IDC_VOLTAGE, 1.5);
    m_ftmp->UpdateMenu();
    ASSERT_TRUE(m_ftmp->MenuAction(CSetupDialog::ID_PARAM_SAVE)->isEnabled());
    m_cooling->ClearLines();
    m_ftmp->MenuAction(CSetupDialog::ID_PARAM_SAVE)->trigger();
    // The opened pages (Time is the first), then the store.
    auto lines = ControllerSettings();
    ASSERT_EQ(lines.size(), 3u);
    // Only the prefix is checked, because nobody edited the time page and it sends back the values
    // read from the controller.
    EXPECT_EQ(lines[0].rfind("@TPR:", 0), 0u);
    EXPECT_EQ(lines[1], "@TBV:+1.5");
    EXPECT_EQ(lines[2], "@WTP");
    EXPECT_FALSE(m_ftmp->ApplyButton()->isEnabled());
    EXPECT_DOUBLE_EQ(m_cooling->StoredParameters().tbv, 1.5);

    // Changed but not stored: Load brings the stored value back into a rebuilt page.
    ASSERT_EQ(m_device->SetTecVoltage(2.0f, 0), 1);
    // Rebuilt: the page before is gone (its address may be the new page's).
    const QPointer<CSetupPage> before = TSheet().Page(FTmpSlot::PAGE_TEC_VOLTAGE);
    ASSERT_FALSE(before.isNull());
    m_ftmp->OnLoad();
    auto* tbv = PageOf<CFTmpSetupPPTecVol>(FTmpSlot::PAGE_TEC_VOLTAGE);
    ASSERT_NE(tbv, nullptr);
    EXPECT_TRUE(before.isNull());
    EXPECT_DOUBLE_EQ(tbv->Spin(CFTmpSetupPPTecVol::IDC_VOLTAGE)->GetValue(), 1.5);

    // Unlike Save, Reset writes no page first: "@RST" is the only setting sent, and the five tabs
    // are still there afterwards.
    m_cooling->ClearLines();
    m_ftmp->MenuAction(CSetupDialog::ID_PARAM_RESET)->trigger();
    EXPECT_EQ(ControllerSettings(), (std::vector<std::string>{"@RST"}));
    EXPECT_EQ(Captions().size(), 5u);
}

TEST_F(FTmpTest, LoadOn20006WithoutAControllerStillRebuilds) {
    MakeTyped(0x20006, "iic");
    ASSERT_TRUE(OpenFTmp());
    const QPointer<CSetupPage> controller = TSheet().Page(FTmpSlot::PAGE_TEC_CONTROLLER);
    ASSERT_FALSE(controller.isNull());
    // A plain pointer is enough here because Load keeps this page object and only reads its values
    // again. The controller page above is destroyed and built anew, which is why it is watched
    // through a QPointer that turns null.
    CSetupPage* parameter = TSheet().Page(FTmpSlot::PAGE_TEC_PARAMETER);
    m_ftmp->OnLoad();
    // Rebuilt: the page before is gone (its address may be the new page's).
    EXPECT_TRUE(controller.isNull());
    EXPECT_NE(TSheet().Page(FTmpSlot::PAGE_TEC_CONTROLLER), nullptr);
    EXPECT_EQ(TSheet().Page(FTmpSlot::PAGE_TEC_PARAMETER), parameter);  // kept and read again
    EXPECT_EQ(Captions(),
              (std::vector<std::string>{"TEC Controller", "DPOT Tolerance", "TEC Parameter"}));
}

// ---------------------------------------------------------------- on-board chip pages

class OnBoardPagesTest : public FTmpTest {
protected:
    // Runs before each chip page test, so those tests go straight to OpenFTmp. Any chip setting
    // they want to differ must be changed before that call.
    void SetUp() override {
        MakeTyped(0x20006, "iic");
        // Cooling off, potentiometer write enable low: what a running camera holds.
        ASSERT_EQ(m_device->WriteControlRegister(0xBF, 0), 1);
        // Zero tolerances and fixed codes give the tests known figures: channel 0 holds the
        // current code 10, shown as "0.395A", and channel 1 the voltage code 85, shown as
        // "2.096V".
        for (int n = 0; n < 4; ++n) Bus().SetTolerance(n, 0.0);
        Bus().SetSetting(0, 10);
        Bus().SetSetting(1, 85);
    }
};

TEST_F(OnBoardPagesTest, ControllerCodesShownInAmperesAndVoltsAndWrittenInOrder) {
    ASSERT_TRUE(OpenFTmp());
    auto* ctl = PageOf<CFPLTSetUpPPPeltierCtl>(FTmpSlot::PAGE_TEC_CONTROLLER);
    ASSERT_NE(ctl, nullptr);
    // This page is the first tab and already current, so the test edits it without calling Show.
    ASSERT_EQ(TSheet().currentWidget(), ctl);
    EXPECT_EQ(ctl->Control<QLabel>(CFPLTSetUpPPPeltierCtl::IDC_CURRENT_TEXT)->text(), "0.395A");
    EXPECT_EQ(ctl->Control<QLabel>(CFPLTSetUpPPPeltierCtl::IDC_VOLTAGE_TEXT)->text(), "2.096V");
    // A tolerance of 0, below the field's range, shows as it is held.
    EXPECT_EQ(ctl->Spin(CFPLTSetUpPPPeltierCtl::IDC_TOLERANCE)->GetValue(), 0);
    // The ramp fields follow the temperature controller capability of the type.
    EXPECT_EQ(ctl->Spin(CFPLTSetUpPPPeltierCtl::IDC_RAMP_STEP)->isEnabled(),
              m_device->IsTempControl() == 1);
    // The ramp step must leave the ampere text alone; only the change of the current code from 10
    // to 20 may alter it.
    UserSets(ctl, CFPLTSetUpPPPeltierCtl::IDC_RAMP_STEP, 3);
    EXPECT_EQ(ctl->Control<QLabel>(CFPLTSetUpPPPeltierCtl::IDC_CURRENT_TEXT)->text(), "0.395A");
    UserSets(ctl, CFPLTSetUpPPPeltierCtl::IDC_CURRENT, 20);
    EXPECT_NE(ctl->Control<QLabel>(CFPLTSetUpPPPeltierCtl::IDC_CURRENT_TEXT)->text(), "0.395A");
    UserSets(ctl, CFPLTSetUpPPPeltierCtl::IDC_RAMP_TIME, 7);
    Bus().ClearTransfers();
    m_ftmp->OnApply();
    EXPECT_EQ(Bus().Setting(0), 20);
    EXPECT_EQ(Bus().Setting(1), 85);
    // Apply puts the ramp values in two places: the document's array, with step, time and
    // tolerance in that order, and the device's user parameter slots, where slot 4 receives the
    // step of 3.
    EXPECT_EQ(m_services.documents.firstDocumentRamp[0], 3);
    EXPECT_EQ(m_services.documents.firstDocumentRamp[1], 7);
    // The tolerance nobody touched keeps its 0.
    EXPECT_EQ(m_services.documents.firstDocumentRamp[2], 0);
    std::uint8_t slot = 0;
    ASSERT_EQ(m_device->GetUserParamSlot(&slot, 4), 1);
    EXPECT_EQ(slot, 3);
    ASSERT_EQ(m_device->GetUserParamSlot(&slot, 6), 1);
    EXPECT_EQ(slot, 0);
    // Nothing reaches the potentiometer's memory before Save.
    for (const auto& t : Bus().Transfers())
        if (t.address == 0x58 || t.address == 0x59) {
            // The first byte selects what the transfer addresses. Setting codes lie below 0x20,
            // whereas the user area at 0x24 to 0x2F and the store commands 0x90 to 0x93 lie above,
            // so any write to memory would fail here.
            EXPECT_LT(t.bytes[0], 0x20) << int(t.bytes[0]);
        }
}

TEST_F(OnBoardPagesTest, TecParameterCouplesItsLimitsAndWritesTheSlots) {
    ASSERT_TRUE(OpenFTmp());
    auto* param = PageOf<CFTmpSetupPPPeltierParam>(FTmpSlot::PAGE_TEC_PARAMETER);
    ASSERT_NE(param, nullptr);
    Show(FTmpSlot::PAGE_TEC_PARAMETER);
    // The maximum also becomes the top of the minimum field's range, so after 5 is entered the
    // minimum cannot be set above 5.
    UserSets(param, CFTmpSetupPPPeltierParam::IDC_MAXIMUM, 5);
    double low = 0, high = 0;
    param->Spin(CFTmpSetupPPPeltierParam::IDC_MINIMUM)->GetRange(low, high);
    EXPECT_EQ(high, 5.0);
    UserSets(param, CFTmpSetupPPPeltierParam::IDC_MINIMUM, -5);
    UserSets(param, CFTmpSetupPPPeltierParam::IDC_TEC_RESISTOR, 0.022);
    UserSets(param, CFTmpSetupPPPeltierParam::IDC_B_CONSTANT, 3950);
    UserSets(param, CFTmpSetupPPPeltierParam::IDC_R25, 10.0);
    // A copy of the chip's memory from before Apply. The comparison at the end shows that Apply
    // changes only the slots held by the device; storing them in the chip is left to Save.
    std::array<std::uint8_t, 16> memory{};
    for (int n = 0; n < 16; ++n) memory[static_cast<std::size_t>(n)] = Bus().Memory(n);
    m_ftmp->OnApply();
    // How the entries become bytes: 0.022 is kept in thousandths as 22; the minimum -5 as a signed
    // byte, 256 - 5 = 251 = 0xFB; the maximum as 5. The constant 3950 is split into hundreds and
    // remainder, 39 and 50, and 10.0 is kept in tenths as 100.
    const std::pair<int, int> expected[] = {{7, 22},  {9, 0xFB}, {10, 5},
                                            {11, 39}, {12, 50},  {13, 100}};
    for (const auto& [slot, value] : expected) {
        std::uint8_t v = 0;
        ASSERT_EQ(m_device->GetUserParamSlot(&v, slot), 1);
        EXPECT_EQ(v, value) << slot;
    }
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ(Bus().Memory(n), memory[static_cast<std::size_t>(n)]) << n;
}

TEST_F(OnBoardPagesTest, ReusedTecParameterPageTakesFreshLimits) {
    ASSERT_TRUE(OpenFTmp());
    auto* param = PageOf<CFTmpSetupPPPeltierParam>(FTmpSlot::PAGE_TEC_PARAMETER);
    ASSERT_NE(param, nullptr);
    Show(FTmpSlot::PAGE_TEC_PARAMETER);
    UserSets(param, CFTmpSetupPPPeltierParam::IDC_MAXIMUM, 0);  // minimum now at most 0
    // The device now holds limits outside the old coupled ranges.
    ASSERT_EQ(m_device->SetMinCoolingTemperature(10), 1);
    ASSERT_EQ(m_device->SetMaxCoolingTemperature(30), 1);
    m_ftmp->OnLoad();
    // The same page object is reused, so the ranges set by the earlier edit could survive in it.
    // With the old cap of 0 still in force, the new minimum of 10 would fall outside its field's
    // range.
    ASSERT_EQ(TSheet().Page(FTmpSlot::PAGE_TEC_PARAMETER), param);
    EXPECT_EQ(param->Spin(CFTmpSetupPPPeltierParam::IDC_MINIMUM)->GetValue(), 10);
    EXPECT_EQ(param->Spin(CFTmpSetupPPPeltierParam::IDC_MAXIMUM)->GetValue(), 30);
    EXPECT_FALSE(param->HasWindow());
}

TEST_F(OnBoardPagesTest, DpotToleranceShowsPercentAndResistance) {
    // Only channel 2 is given a tolerance, and before the dialog opens. The expected resistance is
    // 50 less 1.5 percent: 50 x 0.985 = 49.250. Channel 0 keeps the zero from SetUp and shows
    // "0.000".
    Bus().SetTolerance(2, -1.5);
    ASSERT_TRUE(OpenFTmp());
    auto* dpot = PageOf<CFTmpSetupPPDpodTolerance>(FTmpSlot::PAGE_DPOT);
    ASSERT_NE(dpot, nullptr);
    EXPECT_EQ(dpot->Control<QLabel>(CFTmpSetupPPDpodTolerance::kToleranceIds[2])->text(), "-1.500");
    EXPECT_EQ(dpot->Control<QLabel>(CFTmpSetupPPDpodTolerance::kResistanceIds[2])->text(),
              "49.250");
    EXPECT_EQ(dpot->Control<QLabel>(CFTmpSetupPPDpodTolerance::kToleranceIds[0])->text(), "0.000");
}

TEST_F(OnBoardPagesTest, SaveStoresTheMemoryOnlyWithAKnownArea) {
    // Without a document there is no TEC Controller page: only TEC Parameter sets its slots.
    m_services.documents.firstDocument = 0;
    ASSERT_TRUE(OpenFTmp());
    Show(FTmpSlot::PAGE_TEC_PARAMETER);
    std::array<std::uint8_t, 16> memory{};
    for (int n = 0; n < 16; ++n) memory[static_cast<std::size_t>(n)] = Bus().Memory(n);
    // The area was never loaded in this connection: nothing reaches 0x24..0x2F.
    m_ftmp->OnSave();
    EXPECT_EQ(m_boxes.Texts().back(), "Parameter Error");
    // Index n stands for address 0x20 + n, so 4 to 15 covers exactly 0x24 to 0x2F. The first four
    // entries lie outside that area and are not compared.
    for (int n = 4; n < 16; ++n)
        EXPECT_EQ(Bus().Memory(n), memory[static_cast<std::size_t>(n)]) << n;
    // Once loaded, Save stores it though only TEC Parameter was opened.
    ASSERT_EQ(m_device->LoadUserParameters(0), 1);
    auto* param = PageOf<CFTmpSetupPPPeltierParam>(FTmpSlot::PAGE_TEC_PARAMETER);
    UserSets(param, CFTmpSetupPPPeltierParam::IDC_B_CONSTANT, 3950);
    m_boxes.Clear();
    m_ftmp->OnSave();
    // 3950 is stored as 39 and 50 in two neighbouring bytes, and Save sets the marker at 0x0F to
    // 1.
    EXPECT_EQ(Bus().Memory(0x0B), 39);
    EXPECT_EQ(Bus().Memory(0x0C), 50);
    EXPECT_EQ(Bus().Memory(0x0F), 1);
}

}  // namespace
