// "Factory Setup 1": the Camera Information page on simulated text cameras (what it shows and
// enables per camera, the exact lines it writes, its refusals), and the dialog's Load and Save
// against the camera's EEPROM.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <thread>

#include "FStdSetupDialog.h"
#include "FStdSetupPPInfo.h"
#include "StringTable.h"
#include "camsim/iic.h"
#include "camsim/tempctl.h"
#include "setup_fixture.h"

namespace {

using Info = CFStdSetupPPInfo;

class FStdTest : public SetupTest {
protected:
    void TearDown() override {
        m_fstd.reset();
        SetupTest::TearDown();
    }
    void MakeTyped(int type, std::map<std::string, std::string> keys = {}) {
        vornres::SetForcedLanguage(vornres::Language::English);
        MakeCamera(keys);
        Connect(type);
    }
    // The camera refuses the queries of these information keys.
    void Unanswered(std::set<std::string> keys) {
        m_camera->AddLineHandler([keys](const std::string& line) -> std::optional<std::string> {
            std::string upper = line.substr(0, line.find('\r'));
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            for (const std::string& k : keys)
                if (upper == "?CIF:" + k) return std::string("ERR003\r\n");
            return std::nullopt;
        });
    }
    bool OpenFStd() {
        m_fstd = std::make_unique<CFStdSetupDialog>(*m_device);
        if (!m_fstd->Create()) return false;
        m_fstd->show();
        return true;
    }
    Info* Page() {
        return dynamic_cast<Info*>(m_fstd->StdSheet()->Page(CFStdSetupPSheet::PAGE_INFO));
    }
    QLineEdit* Edit(int id) { return Page()->Control<QLineEdit>(id); }
    QComboBox* Combo() { return Page()->Control<QComboBox>(Info::IDC_DEVICE_TYPE); }
    QRadioButton* Radio(int id) { return Page()->Control<QRadioButton>(id); }
    std::vector<std::string> ComboTexts() {
        std::vector<std::string> out;
        for (int i = 0; i < Combo()->count(); ++i)
            out.push_back(Combo()->itemText(i).toStdString());
        return out;
    }
    // The setting lines the camera received since the mark, without the queries.
    std::vector<std::string> Settings() {
        std::vector<std::string> out;
        for (const std::string& l : m_text->ReceivedLines())
            if (!l.empty() && l[0] != '?') out.push_back(l);
        return out;
    }

    std::unique_ptr<CFStdSetupDialog> m_fstd;
};

TEST_F(FStdTest, UnansweredKeysAreEmptyDisabledAndNotWritten) {
    MakeTyped(0x3000);
    Unanswered({"DLN", "DSN", "CPN", "CFV"});
    ASSERT_TRUE(OpenFStd());
    ASSERT_NE(Page(), nullptr);
    EXPECT_EQ(m_fstd->objectName(), "196");
    EXPECT_EQ(m_fstd->windowTitle(), "Factory Setup 1");
    for (int i = 0; i < Info::kKeys; ++i) {
        const bool answered = i == 0 || i == 4;  // dpn, csn
        EXPECT_EQ(Edit(Info::kInfoIds[i])->isEnabled(), answered) << i;
        if (!answered) {
            EXPECT_TRUE(Edit(Info::kInfoIds[i])->text().isEmpty()) << i;
        }
    }
    EXPECT_EQ(Edit(1026)->text(), "000001");
    // No sensor list: the pixel counts are typed, the device type list is empty and off.
    EXPECT_TRUE(Edit(Info::IDC_V_EFFECTIVE)->isEnabled());
    EXPECT_EQ(Edit(Info::IDC_H_EFFECTIVE)->text(), "1024");
    EXPECT_FALSE(Combo()->isEnabled());
    EXPECT_EQ(Combo()->count(), 0);
    EXPECT_EQ(Radio(Info::IDC_IC_RESERVE1)->text(), "Reserve1");

    // Every text changed: only the answered keys are written.
    for (int i = 0; i < Info::kKeys; ++i) Edit(Info::kInfoIds[i])->setText(QString("NEW%1").arg(i));
    m_text->ClearReceivedLines();
    m_fstd->OnOK();
    EXPECT_EQ(Settings(), (std::vector<std::string>{"CIF:DPN/NEW0", "CIF:CSN/NEW4", "PXF:V/2,64,2",
                                                    "PXF:H/4,1024,4", "BPF:LPB/N&N",
                                                    "COM:FFT,2P,HS,IMG,1,16B"}));
    // The binning is read back before it is sent again.
    const auto lines = m_text->ReceivedLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "?BPF"), lines.end());
    EXPECT_FALSE(m_fstd->isVisible());
    EXPECT_EQ(m_fstd->result(), 196);
}

TEST_F(FStdTest, SensorListOfferedByModelWithEachItemsId) {
    MakeTyped(0x2002, {{"text.sensorid", "6"}});
    ASSERT_TRUE(OpenFStd());
    ASSERT_NE(Page(), nullptr);
    // Sorted by model; the camera's sensor 6 is selected by its id, not by its position.
    EXPECT_EQ(ComboTexts().front(), "Eval(2118x120)");
    EXPECT_EQ(Combo()->currentText(), "Eval(2118x120)");
    EXPECT_FALSE(Edit(Info::IDC_V_FRONT)->isEnabled());
    EXPECT_TRUE(Combo()->isEnabled());
    EXPECT_EQ(Radio(Info::IDC_IC_RESERVE1)->text(), "AD9824");
    EXPECT_EQ(Radio(Info::IDC_IC_RESERVE2)->text(), "Reserve");
    EXPECT_EQ(m_device->GetConnectSensorId(), 6);
    // No composition command on this type: only the reported options can be chosen.
    EXPECT_TRUE(Radio(1094)->isEnabled());
    EXPECT_FALSE(Radio(1095)->isEnabled());
    Combo()->setCurrentIndex(Combo()->findText("R30587-2309"));
    m_text->ClearReceivedLines();
    m_fstd->OnApply();
    const auto settings = Settings();
    EXPECT_NE(std::find(settings.begin(), settings.end(), "CCD:0"), settings.end());
    for (const std::string& l : settings) {
        EXPECT_NE(l.rfind("COM", 0), 0u) << l;
        EXPECT_NE(l.rfind("PXF", 0), 0u) << l;
    }
}

struct Sensor20009Case {
    int sensor;
    int connectSensor;  // -1: the camera's sensor at the first read
    std::vector<std::string> items;
    int selected;
    std::string written;  // after choosing item 0, or with no item
};

class FStd20009Test : public FStdTest, public ::testing::WithParamInterface<Sensor20009Case> {};

TEST_P(FStd20009Test, AlternativesOfTheConnectionSensor) {
    const auto& c = GetParam();
    MakeTyped(0x20009, {{"text.sensorid", std::to_string(c.sensor)}});
    m_device->KeepConnectSensorId(c.connectSensor);
    ASSERT_TRUE(OpenFStd());
    ASSERT_NE(Page(), nullptr) << "the sensor must be in the library";
    EXPECT_EQ(ComboTexts(), c.items);
    EXPECT_EQ(Combo()->currentIndex(), c.selected);
    if (!c.items.empty()) Combo()->setCurrentIndex(0);
    m_text->ClearReceivedLines();
    m_fstd->OnApply();
    const auto settings = Settings();
    EXPECT_NE(std::find(settings.begin(), settings.end(), c.written), settings.end());
}

INSTANTIATE_TEST_SUITE_P(
    Sensors, FStd20009Test,
    ::testing::Values(Sensor20009Case{31, -1, {"W27861-512DA", "Eval(562 x 1)"}, 1, "CCD:27"},
                      Sensor20009Case{26, -1, {"W27861-256DA", "Eval(562 x 1)"}, 0, "CCD:26"},
                      Sensor20009Case{32, 28, {"W27873-256DA", "Eval(562 x 1)"}, 1, "CCD:28"},
                      // A connection sensor without alternatives: nothing to choose, the
                      // factory default is sent.
                      Sensor20009Case{26, 21, {}, -1, "CCD:21"}));

TEST_F(FStdTest, UnknownCompositionTokenIsShownAsNoOptionAndKeptOnWrite) {
    MakeTyped(0x3000, {{"text.com", "FFT,4P,LS,LN,9,12B"}});
    ASSERT_TRUE(OpenFStd());
    ASSERT_NE(Page(), nullptr);
    EXPECT_FALSE(Radio(1096)->isChecked());
    EXPECT_FALSE(Radio(1097)->isChecked());
    EXPECT_TRUE(Radio(1022)->isChecked());
    EXPECT_TRUE(Radio(1033)->isChecked());
    EXPECT_TRUE(Radio(1038)->isChecked());
    // The user picks "Imaging": the unknown drive token goes back as read.
    Radio(1024)->click();
    EXPECT_TRUE(m_fstd->ApplyButton()->isEnabled());
    m_text->ClearReceivedLines();
    m_fstd->OnApply();
    const auto settings = Settings();
    EXPECT_NE(std::find(settings.begin(), settings.end(), "COM:FFT,4P,LS,IMG,9,12B"),
              settings.end());
    // Picking an option replaces it.
    Radio(1097)->click();
    m_text->ClearReceivedLines();
    m_fstd->OnApply();
    const auto again = Settings();
    EXPECT_NE(std::find(again.begin(), again.end(), "COM:FFT,3P,LS,IMG,9,12B"), again.end());
}

TEST_F(FStdTest, RadioClickWithoutChangeLeavesApplyOff) {
    MakeTyped(0x3000);
    ASSERT_TRUE(OpenFStd());
    Radio(1094)->click();  // already checked
    EXPECT_FALSE(m_fstd->ApplyButton()->isEnabled());
    Edit(1089)->setFocus();
    Edit(1089)->insert("X");
    EXPECT_TRUE(m_fstd->ApplyButton()->isEnabled());
}

TEST_F(FStdTest, BadPixelCountsAreRefusedBeforeAnythingIsSent) {
    const struct {
        int id;
        const char* text;
    } cases[] = {{Info::IDC_V_FRONT, "-1"},
                 {Info::IDC_H_EFFECTIVE, "a"},
                 {Info::IDC_H_BACK, "2147483647"},  // the H sum no longer fits an int
                 {Info::IDC_V_BACK, ""}};
    MakeTyped(0x3000);
    ASSERT_TRUE(OpenFStd());
    for (const auto& c : cases) {
        Edit(c.id)->setText(c.text);
        m_text->ClearReceivedLines();
        m_boxes.Clear();
        m_fstd->OnOK();
        EXPECT_TRUE(Settings().empty()) << c.text;
        EXPECT_EQ(m_boxes.Texts(), (std::vector<std::string>{"Parameter Error"})) << c.text;
        EXPECT_TRUE(m_fstd->isVisible());
        EXPECT_EQ(m_fstd->focusWidget(), Edit(c.id)) << c.text;
        Edit(c.id)->setText("4");
    }
}

// Counts the camera holds that no one could type go back beside a typed one; a direction left
// as held with a count past an int (shown negative) is left to the camera.
struct HeldCountsCase {
    const char* name;
    const char* held;  // "?PXF:H" as the camera answers
    int id;            // the count typed, 0 for none
    const char* typed;
    const char* sent;  // the PXF:H line sent, "" for none
};

class FStdHeldCountsTest : public FStdTest, public ::testing::WithParamInterface<HeldCountsCase> {};

TEST_P(FStdHeldCountsTest, HeldCountsGoBackBesideTheTypedOnes) {
    const HeldCountsCase& c = GetParam();
    MakeTyped(0x3000);
    m_text->SetState("PXF:H", c.held);
    ASSERT_TRUE(OpenFStd());
    if (c.id != 0) Edit(c.id)->setText(c.typed);
    m_text->ClearReceivedLines();
    m_boxes.Clear();
    m_fstd->OnOK();
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
    EXPECT_FALSE(m_fstd->isVisible());
    std::vector<std::string> formats;
    for (const std::string& l : Settings())
        if (l.rfind("PXF:", 0) == 0) formats.push_back(l);
    std::vector<std::string> expected{"PXF:V/2,64,2"};
    if (*c.sent != 0) expected.push_back(c.sent);
    EXPECT_EQ(formats, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, FStdHeldCountsTest,
    ::testing::Values(HeldCountsCase{"NegativeLeft", "H/4,-1,4", 0, "", ""},
                      HeldCountsCase{"PastAnIntLeft", "H/4,4294967295,4", 0, "", ""},
                      HeldCountsCase{"NegativeBesideATypedOne", "H/4,-1,4", Info::IDC_H_FRONT, "5",
                                     "PXF:H/5,-1,4"},
                      HeldCountsCase{"SumPastAnIntWrittenBack", "H/2147483647,2147483647,4", 0, "",
                                     "PXF:H/2147483647,2147483647,4"},
                      HeldCountsCase{"LargeBesideATypedOne", "H/2147483640,1,1", Info::IDC_H_BACK,
                                     "2", "PXF:H/2147483640,1,2"}),
    [](const ::testing::TestParamInfo<HeldCountsCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(FStdTest, InformationTextsRefuseTheReplySeparators) {
    MakeTyped(0x3000);
    ASSERT_TRUE(OpenFStd());
    QLineEdit* edit = Edit(1092);
    edit->setFocus();
    edit->selectAll();
    edit->insert("A,B/C:D;E F");
    EXPECT_EQ(edit->text().toStdString().find_first_of(",/:;"), std::string::npos);
    edit->selectAll();
    QTest::keyClicks(edit, QString(20, 'x'));
    EXPECT_EQ(edit->text(), QString(16, 'x'));
}

// The camera's refusals as the page meets them: a refused information text is neither shown nor
// stops the write; the binning format sent again after the pixel format stops it without a
// message; the pixel format and composition are reported and stop it.
struct InfoRefusalCase {
    const char* name;
    const char* refused;  // the mnemonic whose setting the camera refuses
    std::vector<std::string> settings;
    int boxes;
    bool closed;
};

class InfoRefusalTest : public FStdTest, public ::testing::WithParamInterface<InfoRefusalCase> {};

TEST_P(InfoRefusalTest, ReportedAndStoppedAsTheCommandIs) {
    const InfoRefusalCase& c = GetParam();
    MakeTyped(0x3000);
    ASSERT_TRUE(OpenFStd());
    Edit(1090)->setText("LOT7");
    const std::string refused = c.refused;
    m_camera->AddLineHandler([refused](const std::string& line) -> std::optional<std::string> {
        if (line.rfind(refused + ":", 0) != 0) return std::nullopt;
        return std::string("ERR002\r\n");
    });
    m_text->ClearReceivedLines();
    QTest::mouseClick(m_fstd->OkButton(), Qt::LeftButton);
    EXPECT_EQ(m_fstd->isVisible(), !c.closed);
    EXPECT_EQ(static_cast<int>(m_boxes.Texts().size()), c.boxes)
        << ::testing::PrintToString(m_boxes.Texts());
    // A line the handler refused never reaches the camera's own record.
    std::vector<std::string> expected;
    for (const std::string& l : c.settings)
        if (l.rfind(refused + ":", 0) != 0) expected.push_back(l);
    EXPECT_EQ(Settings(), expected);
}

const std::vector<std::string> kAllInfoLines = {"CIF:DLN/LOT7", "PXF:V/2,64,2", "PXF:H/4,1024,4",
                                                "BPF:LPB/N&N", "COM:FFT,2P,HS,IMG,1,16B"};

INSTANTIATE_TEST_SUITE_P(
    Refusals, InfoRefusalTest,
    ::testing::Values(
        InfoRefusalCase{"Text", "CIF", kAllInfoLines, 0, true},
        InfoRefusalCase{
            "BinningAgain", "BPF", {"CIF:DLN/LOT7", "PXF:V/2,64,2", "PXF:H/4,1024,4"}, 0, false},
        InfoRefusalCase{"PixelFormat", "PXF", {"CIF:DLN/LOT7"}, 1, false},
        InfoRefusalCase{"Composition", "COM", kAllInfoLines, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// On a board the interface's image mode follows the written composition; a board that refuses
// the new mode stops the write without a message.
TEST_F(FStdTest, RefusedImageModeStopsTheWriteWithoutAMessage) {
    vornres::SetForcedLanguage(vornres::Language::English);
    MakeCamera({{"text.com", "FFT,2P,HS,LN,1,16B"}, {"status.SET_IMAGE_MODE", "-31"}},
               camsim::Bus::Board);
    Connect(0x3000);
    ASSERT_TRUE(OpenFStd());
    ASSERT_EQ(m_camera->State().imageMode, 0);
    QTest::mouseClick(Radio(1024), Qt::LeftButton);  // "Imaging"
    m_text->ClearReceivedLines();
    QTest::mouseClick(m_fstd->OkButton(), Qt::LeftButton);
    EXPECT_EQ(Settings().back(), "COM:FFT,2P,HS,IMG,1,16B");
    EXPECT_TRUE(m_boxes.Texts().empty()) << ::testing::PrintToString(m_boxes.Texts());
    EXPECT_TRUE(m_fstd->isVisible());
    EXPECT_EQ(m_camera->State().imageMode, 0);
}

TEST_F(FStdTest, LoadShowsTheStoredTextsAndSaveStoresTheWrittenPage) {
    MakeTyped(0x3000);
    ASSERT_TRUE(OpenFStd());
    Edit(1090)->setText("STORED");
    m_fstd->UpdateMenu();
    ASSERT_TRUE(m_fstd->MenuAction(CSetupDialog::ID_PARAM_SAVE)->isEnabled());
    m_text->ClearReceivedLines();
    m_fstd->MenuAction(CSetupDialog::ID_PARAM_SAVE)->trigger();
    auto settings = Settings();
    ASSERT_FALSE(settings.empty());
    EXPECT_EQ(settings.back(), "WCP");
    EXPECT_NE(std::find(settings.begin(), settings.end(), "CIF:DLN/STORED"), settings.end());
    EXPECT_FALSE(m_fstd->ApplyButton()->isEnabled());

    Edit(1090)->setText("LATER");
    m_fstd->OnApply();
    EXPECT_EQ(m_text->State("CIF:DLN"), "DLN/LATER");
    const std::uint64_t before = m_clock.NowMs();
    m_fstd->MenuAction(CSetupDialog::ID_PARAM_LOAD)->trigger();
    EXPECT_GE(m_clock.NowMs() - before, 300u);
    EXPECT_EQ(m_text->ActionCount("RCP"), 1);
    ASSERT_NE(Page(), nullptr);
    m_fstd->StdSheet()->setCurrentIndex(0);
    EXPECT_EQ(Edit(1090)->text(), "STORED");
}

TEST_F(FStdTest, LoadAndSaveOn20006MoveTheOnBoardUserParameters) {
    MakeTyped(0x20006, {{"model", "K51517"}, {"text.sensorid", "10"}});
    const int type = 0x20006;
    m_device->EnableOnBoardChips(&type);  // as a connection to this type does
    camsim::IicBus& bus = *camsim::CoolingOf(*m_camera)->Iic();
    bus.SetMemory(0x0B, 39);  // B / 100 as stored
    ASSERT_TRUE(OpenFStd());
    ASSERT_NE(Page(), nullptr);
    auto potentiometer = [&bus](auto match) {
        int n = 0;
        for (const auto& t : bus.Transfers())
            if ((t.address == 0x58 || t.address == 0x59) && match(t.bytes[0])) ++n;
        return n;
    };
    bus.ClearTransfers();
    m_fstd->OnLoad();
    // The four settings are restored from memory and the stored bytes read.
    EXPECT_EQ(potentiometer([](int b) { return b >= 0x88 && b <= 0x8B; }), 4);
    std::uint8_t slot = 0;
    ASSERT_EQ(m_device->GetUserParamSlot(&slot, 11), 1);
    EXPECT_EQ(slot, 39);
    bus.ClearTransfers();
    m_fstd->OnSave();
    EXPECT_EQ(m_text->ActionCount("WCP"), 1);
    EXPECT_EQ(potentiometer([](int b) { return b >= 0x90 && b <= 0x93; }), 4);
    EXPECT_EQ(bus.Memory(0x0B), 39);
    EXPECT_EQ(bus.Memory(0x0F), 1);  // the stored marker
}

TEST_F(FStdTest, DisabledWhileAcquiringWithTheNotAllowedCursor) {
    MakeTyped(0x3000);
    m_camera->SetFrameMode(camsim::FrameMode::Stall);
    std::vector<unsigned char> buffer(1 << 20);
    ASSERT_EQ(m_device->StartAcquire(1024, 2, buffer.data(), NoFrames, nullptr, 0, 0), 1);
    for (int i = 0; i < 2000 && m_device->GetMeasureState() != IMG_STATE_ACQUIRE; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(OpenFStd());
    m_device->AbortMeasure();
    ASSERT_NE(Page(), nullptr);
    EXPECT_EQ(Page()->m_enabled, 0);
    EXPECT_FALSE(Page()->isEnabled());
    EXPECT_TRUE(Page()->testAttribute(Qt::WA_SetCursor));
    m_fstd->UpdateMenu();
    EXPECT_FALSE(m_fstd->MenuAction(CSetupDialog::ID_PARAM_LOAD)->isEnabled());
    // A disabled page sends nothing.
    m_text->ClearReceivedLines();
    m_fstd->OnOK();
    EXPECT_TRUE(Settings().empty());
}

TEST_F(FStdTest, FailedPixelFormatQueryDropsThePage) {
    MakeTyped(0x3000);
    m_text->InjectFault("PXF", camsim::TextFault{camsim::TextFaultKind::Error, 3});
    ASSERT_TRUE(OpenFStd());
    EXPECT_EQ(Page(), nullptr);
    EXPECT_EQ(m_fstd->StdSheet()->count(), 0);
}

}  // namespace
