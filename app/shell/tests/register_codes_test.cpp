// Signal processor register codes and gain table codes as wide as a text camera holds them
// (2^31 - 1, 2^31, 2^32 - 1, 33 digits): Factory Setup 2 opened from the menu offers both signal
// processor pages the model has, shows every code as held, and a plain OK sends each code back
// as the camera holds it. A code that is no binary number leaves the page offered, is named to
// the user, and goes back unchanged too.
#include <QLineEdit>
#include <QTest>

#include <cctype>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "CameraTypeGroups.h"
#include "FCamSetupPPIcData.h"
#include "FCamSetupPPIcDataAD9826.h"
#include "FCamSetupPSheet.h"
#include "SetupDialog.h"
#include "SetupPage.h"
#include "SetupSheet.h"
#include "SpinEdit.h"
#include "camsim/holdings.h"
#include "camsim/textcam.h"
#include "shell_fixture.h"

namespace {

struct CodeModel {
    const char* model;
    bool ccdPage;  // "CCD Signal Processor"
    bool ad9826;   // "Signal Processor"
};

struct CodeCase {
    CodeModel model;
    const char* code;  // the binary digits every register and table entry holds
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.model.model << " " << c.code; }

const std::string kCodes[] = {
    std::string(31, '1'),              // 2^31 - 1
    "1" + std::string(31, '0'),        // 2^31
    std::string(32, '1'),              // 2^32 - 1
    "1" + std::string(31, '0') + "1",  // 33 digits
};

// 70 digits, past the 53 bits of a double.
const char* const kWideCode =
    "1000000000000000000000000000000000000000000000000000000000000000000001";

std::vector<CodeCase> CodeCases() {
    // Every text model, with the signal processor pages its camera type offers.
    const CodeModel models[] = {
        {"K20946", true, false},    {"K22031", true, false}, {"K22032", true, false},
        {"K51516", true, false},    {"K21449", true, false}, {"K21450", true, false},
        {"K21327", true, true},     {"K21372", true, true},  {"K21372-01", true, true},
        {"K21372-01X", true, true}, {"K21684", true, true},  {"K21685", true, true},
        {"K21683", false, true},    {"K51517", false, true}, {"K4712", true, false},
        {"K4857", true, false},     {"K3158", true, false},
    };
    std::vector<CodeCase> out;
    for (const CodeModel& m : models)
        for (const std::string& code : kCodes) out.push_back({m, code.c_str()});
    return out;
}

class RegisterCodeTest : public ShellTest, public ::testing::WithParamInterface<CodeCase> {
protected:
    void StartModel(const char* model) {
        Start();
        if (HasFatalFailure()) return;
        AddCamera({{"model", model}});
        bool admitted = true;
        for (const char* refused : {"K4712", "K4857", "K3158", "K51516"})
            admitted = admitted && std::string(model) != refused;
        if (!admitted) {
            // The Connection dialog does not admit it: connected at the device, as the dialog
            // does before it looks at the type.
            Connect();
        } else {
            ConnectThroughTheMenu();
        }
        if (HasFatalFailure()) return;
        m_app->SetFactoryMode(1);
        Frame().ApplyFactoryMenus();
        m_text = camsim::TextCameraOf(*m_camera);
        ASSERT_NE(m_text, nullptr);
    }

    void Hold(const std::string& line) {
        auto answer = m_text->HandleLine(line);
        ASSERT_TRUE(answer && answer->rfind("ERR", 0) != 0) << line;
    }

    // The codes the camera was sent, "SPC:r" or "BCG:e" with the text after it.
    std::vector<std::pair<std::string, std::string>> SentCodes() {
        std::vector<std::pair<std::string, std::string>> out;
        for (const std::string& command : SettingLines()) {
            if (command.rfind("SPC:", 0) != 0 && command.rfind("BCG:", 0) != 0) continue;
            const std::size_t sep = command.find_first_of(",/");
            if (sep == std::string::npos) continue;
            out.emplace_back(command.substr(0, sep), command.substr(sep + 1));
        }
        return out;
    }

    // What the camera holds differently from `before` (an item never set reads as a fresh
    // camera of its type answers it).
    std::vector<std::string> ChangedSince(const std::map<std::string, std::string>& before) {
        camsim::TextCamera fresh(m_text->Type());
        return camsim::HoldingChanges(before, camsim::Holdings(*m_camera), &fresh);
    }

    std::shared_ptr<camsim::TextCamera> m_text;
};

// What a code field shows: the spin edit's binary text and value.
void ExpectShown(const CSpinEdit* spin, const std::string& code, const char* where) {
    ASSERT_NE(spin, nullptr) << where;
    EXPECT_EQ(spin->GetValueText(), code) << where;
    EXPECT_EQ(spin->GetValue(), CFCamSetupPPIcData::ParseCode(code)) << where;
}

TEST_P(RegisterCodeTest, ShownAndSentBackUnchanged) {
    const CodeCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartModel(c.model.model));
    const std::string code = c.code;
    for (int r = 0; r < 5; ++r)
        ASSERT_NO_FATAL_FAILURE(Hold("SPC:" + std::to_string(r) + "," + code));
    for (int e = 1; e <= 10; ++e)
        ASSERT_NO_FATAL_FAILURE(Hold("BCG:" + std::to_string(e) + "/" + code));
    m_boxes.Clear();
    bool ccd = false, ad = false, closed = false;
    std::vector<std::pair<std::string, std::string>> sent;
    std::map<std::string, std::string> opened;
    m_dialogs.QueueHandler([&](QDialog& d) {
        auto* dialog = dynamic_cast<CSetupDialog*>(&d);
        if (dialog == nullptr) return int(QDialog::Rejected);
        CSetupSheet& sheet = *dialog->Sheet();
        opened = camsim::Holdings(*m_camera);
        if (auto* page =
                dynamic_cast<CFCamSetupPPIcData*>(sheet.Page(CFCamSetupPSheet::PAGE_IC_DATA))) {
            ccd = true;
            sheet.setCurrentWidget(page);
            const int ids[] = {CFCamSetupPPIcData::IDC_CONFIG, CFCamSetupPPIcData::IDC_VGA,
                               CFCamSetupPPIcData::IDC_CLAMP, CFCamSetupPPIcData::IDC_CONTROL,
                               CFCamSetupPPIcData::IDC_CDS};
            for (int id : ids) ExpectShown(page->Spin(id), code, "CCD register");
            ExpectShown(page->Spin(CFCamSetupPPIcData::IDC_ENTRY1), code, "CCD entry 1");
            for (int e = 1; e < CFCamSetupPPIcData::kEntries; ++e) {
                auto* text = page->Control<QLineEdit>(CFCamSetupPPIcData::kCodeIds[e]);
                if (text == nullptr) {
                    ADD_FAILURE() << "no code text " << e + 1;
                    continue;
                }
                EXPECT_EQ(text->text().trimmed().toStdString(), code) << "CCD entry " << e + 1;
                auto* decimal = page->Control<QLineEdit>(CFCamSetupPPIcData::kDecimalIds[e]);
                EXPECT_EQ(
                    decimal->text().toStdString(),
                    QString::number(CFCamSetupPPIcData::ParseCode(code), 'f', 0).toStdString());
            }
        }
        if (auto* page = dynamic_cast<CFCamSetupPPIcDataAD9826*>(
                sheet.Page(CFCamSetupPSheet::PAGE_AD9826))) {
            ad = true;
            sheet.setCurrentWidget(page);
            for (int r = 0; r < 5; ++r)
                ExpectShown(page->Spin(CFCamSetupPPIcDataAD9826::kRegisterIds[r]), code,
                            "AD9826 register");
            ExpectShown(page->Spin(CFCamSetupPPIcDataAD9826::IDC_ENTRY1), code, "AD9826 entry 1");
            for (int e = 1; e < page->EntryCount(); ++e) {
                auto* text = page->Control<QLineEdit>(CFCamSetupPPIcData::kCodeIds[e]);
                if (text == nullptr) {
                    ADD_FAILURE() << "no code text " << e + 1;
                    continue;
                }
                EXPECT_EQ(text->text().trimmed().toStdString(), code) << "AD9826 entry " << e + 1;
            }
        }
        m_sim->ClearLog();
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        sent = SentCodes();
        closed = !d.isVisible();
        return d.result();
    });
    Trigger(ID_FACTORY_SETUP2);
    EXPECT_EQ(ccd, c.model.ccdPage);
    EXPECT_EQ(ad, c.model.ad9826);
    EXPECT_TRUE(closed);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
    // Every register 0 to 4 and every table entry the OK wrote carries the held code, digit for
    // digit (the entries after the first with the page's trailing blank).
    std::set<std::string> written;
    for (const auto& [command, text] : sent) {
        std::string digits = text;
        while (!digits.empty() && digits.back() == ' ') digits.pop_back();
        const bool shared = command.rfind("BCG:", 0) == 0 || command < "SPC:5";
        if (shared) {
            EXPECT_EQ(digits, code) << command;
        }
        written.insert(command);
    }
    for (int r = 0; r < 5; ++r) EXPECT_EQ(written.count("SPC:" + std::to_string(r)), 1u) << r;
    EXPECT_EQ(written.count("BCG:1"), 1u);
    EXPECT_FALSE(sent.empty());
    EXPECT_EQ(ChangedSince(opened), std::vector<std::string>{});
}

std::string CodeCaseName(const ::testing::TestParamInfo<CodeCase>& info) {
    std::string name;
    for (const char* p = info.param.model.model; *p != 0; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name + "_" + std::to_string(std::string(info.param.code).size()) + "digits_" +
           std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Models, RegisterCodeTest, ::testing::ValuesIn(CodeCases()), CodeCaseName);

// A code wider than a double holds exactly (70 digits): the field shows it as near as it can,
// and a plain OK sends the camera's own digits back, every one of them.
class WideCodeTest : public RegisterCodeTest {};

TEST_P(WideCodeTest, PlainOkSendsEveryDigitBack) {
    const CodeCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartModel(c.model.model));
    const std::string code = c.code;
    ASSERT_NO_FATAL_FAILURE(Hold("SPC:0," + code));
    ASSERT_NO_FATAL_FAILURE(Hold("SPC:4," + code));
    ASSERT_NO_FATAL_FAILURE(Hold("BCG:1/" + code));
    m_boxes.Clear();
    std::vector<std::pair<std::string, std::string>> sent;
    m_dialogs.QueueHandler([&](QDialog& d) {
        auto* dialog = dynamic_cast<CSetupDialog*>(&d);
        if (dialog == nullptr) return int(QDialog::Rejected);
        CSetupSheet& sheet = *dialog->Sheet();
        for (int i = 0; i < sheet.count(); ++i) sheet.setCurrentIndex(i);
        m_sim->ClearLog();
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        sent = SentCodes();
        return d.result();
    });
    Trigger(ID_FACTORY_SETUP2);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
    std::set<std::string> written;
    for (const auto& [command, text] : sent)
        if (command == "SPC:0" || command == "SPC:4" || command == "BCG:1") {
            EXPECT_EQ(text, code) << command;
            written.insert(command);
        }
    EXPECT_EQ(written, (std::set<std::string>{"SPC:0", "SPC:4", "BCG:1"}));
}

INSTANTIATE_TEST_SUITE_P(Models, WideCodeTest,
                         ::testing::Values(CodeCase{{"K20946", true, false}, kWideCode},
                                           CodeCase{{"K21327", true, true}, kWideCode}),
                         CodeCaseName);

// A reply that is no binary code: the page stays offered, the user is told which, and a plain
// OK sends it back as the camera holds it.
class UnreadCodeTest : public RegisterCodeTest {};

TEST_P(UnreadCodeTest, PageOfferedToldAndKept) {
    const CodeCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartModel(c.model.model));
    const std::string line = c.code;
    ASSERT_NO_FATAL_FAILURE(Hold(line));
    m_boxes.Clear();
    bool ccd = false, ad = false;
    std::map<std::string, std::string> opened;
    std::vector<std::pair<std::string, std::string>> sent;
    m_dialogs.QueueHandler([&](QDialog& d) {
        auto* dialog = dynamic_cast<CSetupDialog*>(&d);
        if (dialog == nullptr) return int(QDialog::Rejected);
        CSetupSheet& sheet = *dialog->Sheet();
        opened = camsim::Holdings(*m_camera);
        for (int i = 0; i < sheet.count(); ++i) sheet.setCurrentIndex(i);
        ccd = sheet.Page(CFCamSetupPSheet::PAGE_IC_DATA) != nullptr;
        ad = sheet.Page(CFCamSetupPSheet::PAGE_AD9826) != nullptr;
        m_sim->ClearLog();
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        sent = SentCodes();
        return d.result();
    });
    Trigger(ID_FACTORY_SETUP2);
    EXPECT_EQ(ccd, c.model.ccdPage);
    EXPECT_EQ(ad, c.model.ad9826);
    const std::vector<std::string> boxes = m_boxes.Texts();
    ASSERT_EQ(boxes.size(), static_cast<std::size_t>(int(ccd) + int(ad)));
    const std::string held = line.substr(line.find_first_of(",/") + 1);
    for (const std::string& box : boxes)
        EXPECT_NE(box.find("\"" + held + "\""), std::string::npos) << box;
    const std::string command = line.substr(0, line.find_first_of(",/"));
    bool sentBack = false;
    for (const auto& [c2, text] : sent)
        if (c2 == command) {
            sentBack = true;
            EXPECT_EQ(text.substr(0, held.size()), held);
        }
    // Gain table entries after the first are written only by a camera with a sensor list.
    const bool laterEntry = command.rfind("BCG:", 0) == 0 && command != "BCG:1";
    const bool written = !laterEntry || m_app->GetDevice().HasSensorList() != 0;
    EXPECT_EQ(sentBack, written) << command;
    EXPECT_EQ(ChangedSince(opened), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Texts, UnreadCodeTest,
                         ::testing::Values(CodeCase{{"K20946", true, false}, "SPC:3,1021"},
                                           CodeCase{{"K20946", true, false}, "BCG:1/2"},
                                           CodeCase{{"K21327", true, true}, "BCG:4/1012"},
                                           CodeCase{{"K21327", true, true}, "SPC:0,12"}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
