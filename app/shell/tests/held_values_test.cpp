// Values outside a setup field's range: a camera may hold them (set by another program, an older
// firmware or a factory tool). Opened from the Setup menu, every page visited and OK clicked, a
// sheet shows what the camera holds and leaves every value it holds unchanged, on text and
// binary-record cameras alike.
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "FCamSetupPSheet.h"
#include "FStdSetupPSheet.h"
#include "FTmpSetupPSheet.h"
#include "OutPulseCtlDocWin.h"
#include "SetupDialog.h"
#include "SetupPage.h"
#include "SetupSheet.h"
#include "SpinEdit.h"
#include "UserSetupPSheet.h"
#include "bits32_text.h"
#include "camsim/bincam.h"
#include "camsim/holdings.h"
#include "camsim/iic.h"
#include "camsim/textcam.h"
#include "shell_fixture.h"

namespace {

class HeldValueFixture : public ShellTest {
protected:
    // The model ("K20946", or "K21327 bin20007" for a binary-record camera of that protocol)
    // connected through the menu, in factory mode so that every sheet is offered. The models
    // the Connection dialog does not admit are connected at the device, as the dialog does
    // before it looks at the type.
    void StartModel(const std::string& modelAndProtocol) {
        Start();
        if (HasFatalFailure()) return;
        AddCamera(camsim::KeysOfModelAndProtocol(modelAndProtocol));
        bool admitted = true;
        for (const char* refused : {"K4712", "K4857", "K3158", "K51516", "K4390", "K5151"})
            admitted = admitted && modelAndProtocol.rfind(refused, 0) != 0;
        if (admitted) {
            ConnectThroughTheMenu();
        } else {
            Connect();
            std::string part;
            if (m_app->GetDevice().GetCameraInfo("CPN", part, 0) != 0)
                m_app->SetPartNumberFlag(CMainFrame::PartNumberFlag(part));
        }
        if (HasFatalFailure()) return;
        m_app->SetFactoryMode(1);
        Frame().ApplyFactoryMenus();
        m_text = camsim::TextCameraOf(*m_camera);
        m_binary = camsim::FindBinaryCamera(*m_camera);
    }

    // Makes the camera hold a value by a setting line as the camera takes it: a text camera's
    // or its temperature controller's own line, or a binary camera's record as the command
    // library encodes the line. False when the camera refused it.
    bool Hold(const std::string& line) {
        if (m_binary != nullptr) {
            std::string reply;
            return m_app->GetDevice().SendCommand(line + "\r\n", reply, 0, 1) != 0;
        }
        if (auto cooling = camsim::CoolingOf(*m_camera))
            if (auto taken = cooling->HandleLine(line))
                return *taken && (*taken)->rfind("ERR", 0) != 0;
        auto answer = m_text->HandleLine(line);
        return answer && answer->rfind("ERR", 0) != 0;
    }

    std::map<std::string, std::string> Holdings() { return camsim::Holdings(*m_camera); }
    // What the camera holds differently from `before` (a text camera's values read against a
    // fresh camera of its type). The camera keeps numbers in 32-bit registers: "-1" written back
    // over "4294967295" holds the same value.
    std::vector<std::string> ChangedSince(const std::map<std::string, std::string>& before) {
        std::unique_ptr<camsim::TextCamera> fresh;
        if (m_text) fresh = std::make_unique<camsim::TextCamera>(m_text->Type());
        return camsim::HoldingChanges(As32Bit(before), As32Bit(Holdings()), fresh.get());
    }

    // Every value as a register keeps its numbers.
    static std::map<std::string, std::string> As32Bit(std::map<std::string, std::string> values) {
        for (auto& [key, value] : values) value = Bits32Text(value);
        return values;
    }

    std::shared_ptr<camsim::TextCamera> m_text;
    camsim::BinaryCamera* m_binary = nullptr;
};

// The setup dialog's page of the slot, made the current one; null when there is no dialog or
// its sheet offers no such page.
CSetupPage* ShowHeldPage(CSetupDialog* dialog, int slot) {
    CSetupPage* page = dialog != nullptr ? dialog->Sheet()->Page(slot) : nullptr;
    if (page != nullptr) dialog->Sheet()->setCurrentWidget(page);
    return page;
}

// One field of a setup page and how the camera comes to hold its value.
struct HeldField {
    const char* model;  // "K20946", or "K21327 bin20007" for a binary-record camera
    int command;        // the Setup menu's command that opens the sheet
    int slot;           // the page's slot on its sheet
    int spin;           // the field
    const char* line;   // the setting line that holds the value, '#' standing for it
    double minimum, maximum;
    bool below;      // the command carries the value below the minimum (a signed one)
    double carried;  // the largest value a binary camera's record carries for it
};

// The line with the value in place of each '#', of "+#.##" in volts with a sign and two
// decimals as the camera keeps them, or of "#b" in binary digits.
std::string WithValue(const char* line, double value) {
    std::string out = line;
    const std::size_t bits = out.find("#b");
    if (bits != std::string::npos) {
        std::string digits;
        for (auto v = static_cast<unsigned long>(value); v != 0 || digits.empty(); v /= 2)
            digits.insert(digits.begin(), static_cast<char>('0' + v % 2));
        return out.replace(bits, 2, digits);
    }
    const std::size_t volts = out.find("+#.##");
    if (volts != std::string::npos) {
        char text[32];
        std::snprintf(text, sizeof text, "%+.2f", value);
        return out.replace(volts, 5, text);
    }
    std::ostringstream text;
    if (value == std::floor(value)) text << static_cast<long long>(value);
    else text << value;
    for (std::size_t at = out.find('#'); at != std::string::npos; at = out.find('#', at))
        out.replace(at, 1, text.str());
    return out;
}

struct HeldCase {
    HeldField field;
    double value;
};

std::vector<HeldCase> HeldCases() {
    const int user = ID_CAMERA_SETUP, cam = ID_FACTORY_SETUP2, tmp = ID_FACTORY_SETUP3;
    const int pulseOut = CUserSetupPSheet::PAGE_PULSE_OUT;
    const int temp = CFCamSetupPSheet::PAGE_TEMP, clock = CFCamSetupPSheet::PAGE_CLOCK;
    const int delay = CFCamSetupPSheet::PAGE_CLK_DELAY, ic = CFCamSetupPSheet::PAGE_IC_DATA;
    const int ad = CFCamSetupPSheet::PAGE_AD9826;
    const int codes = CFCamSetupPSheet::PAGE_DAC_SETTING, volts = CFCamSetupPSheet::PAGE_DAC_VOL;
    const HeldField fields[] = {
        // Camera Setup: the pulse output's delay and width, one command or two.
        {"K20946", user, pulseOut, 1018, "EPM:E,P,#,10,S", 0, 255, false, 0},
        {"K20946", user, pulseOut, 1019, "EPM:E,P,0,#,S", 0, 1023, false, 0},
        {"K21327", user, pulseOut, 1018, "EPM_DEL:#", 0, 255, false, 0},
        {"K21327 bin20007", user, pulseOut, 1019, "EPM_WID:#", 0, 1023, false, 65535},
        {"K21684", user, pulseOut, 1018, "EPM_DEL:#", 0, 16777215, false, 0},
        // Factory Setup 2: the vertical clock count (shown on both clock pages), the clock
        // synthesizer's words, the clock delays, the gain and offset, the signal processor's
        // offset registers and offset adjustments, the DAC codes and volts.
        {"K20946", cam, temp, 1452, "VCF:#", 1, 1023, true, 0},
        {"K21327 bin20007", cam, temp, 1452, "VCF:#", 1, 1023, true, 65535},
        {"K21683 bin20006", cam, temp, 1452, "VCF:#", 1, 1023, true, 65535},
        {"K20946", cam, clock, 1049, "VCF:#", 1, 1000, true, 0},
        {"K20946", cam, clock, 1050, "MCF:#,1,1,2,1,92", 0, 3, false, 0},
        {"K20946", cam, clock, 1051, "MCF:1,#,1,2,1,92", 0, 1, false, 0},
        {"K20946", cam, clock, 1052, "MCF:1,1,#,2,1,92", 1, 3, true, 0},
        {"K20946", cam, clock, 1048, "MCF:1,1,1,#,1,92", 0, 7, false, 0},
        {"K20946", cam, clock, 1047, "MCF:1,1,1,2,#,92", 1, 127, true, 0},
        {"K20946", cam, clock, 1046, "MCF:1,1,1,2,1,#", 4, 511, true, 0},
        {"K21327 bin20007", cam, delay, 1477, "DCK:#,2,2", 0, 5, false, 255},
        {"K21327 bin20007", cam, delay, 1478, "DCK:2,#,2", 0, 5, false, 255},
        {"K21327", cam, delay, 1479, "DCK:2,2,#", 0, 5, true, 0},
        {"K21327 bin20007", cam, ic, 1409, "GAN:#", 1, 10, true, 255},
        {"K20946", cam, ic, 1409, "GAN:#", 1, 10, true, 0},
        {"K20946", cam, ic, 1410, "OFS:#", 0, 255, true, 0},
        {"K21327", cam, ad, 1266, "SPC:5,#b", 0, 511, false, 0},
        {"K21327 bin20007", cam, ad, 1333, "SPC:6,#b", 0, 511, false, 0},
        {"K21372", cam, ad, 1337, "SPC:7,#b", 0, 511, false, 0},
        {"K21684", cam, ad, 1350, "OAS:0,#", -128, 127, true, 0},
        {"K21684", cam, ad, 1352, "OAS:2,#", -128, 127, true, 0},
        {"K21683 bin20006", cam, codes, 1487, "DAC:1,1,#", 0, 4095, false, 65535},
        {"K21683 bin20006", cam, codes, 1518, "DAC:2,4,#", 0, 4095, false, 65535},
        {"K21683", cam, codes, 1516, "DAC:2,2,#", 0, 4095, false, 0},
        {"K21327 bin20007", cam, volts, 1038, "DAC:1,1,#", 1, 4, true, 65535},
        {"K21327 bin20007", cam, volts, 1045, "DAC:1,8,#", 1, 4, true, 65535},
        {"K20946", cam, volts, 1038, "DAC:1,1,+#.##", 0.2, 4.8, true, 0},
        {"K20946", cam, volts, 1045, "DAC:1,8,+#.##", 0.2, 4.8, true, 0},
        // Factory Setup 3: the temperature controller's times, PID and TEC voltage, and the
        // camera's cooling range.
        {"K22031", tmp, CFTmpSetupPSheet::PAGE_TIME, 1054, "@TPR:E,#,20,30,10,60", 10, 60, true, 0},
        {"K22031", tmp, CFTmpSetupPSheet::PAGE_TIME, 1050, "@TPR:E,10,#,30,10,60", 10, 60, true, 0},
        {"K22031", tmp, CFTmpSetupPSheet::PAGE_TIME, 1055, "@TPR:E,10,20,#,10,60", 10, 60, true, 0},
        {"K22031", tmp, CFTmpSetupPSheet::PAGE_TIME, 1053, "@TPR:E,10,20,30,#,60", 5, 30, true, 0},
        {"K22031", tmp, CFTmpSetupPSheet::PAGE_TIME, 1052, "@TPR:E,10,20,30,10,#", 60, 300, true,
         0},
        {"K22031", tmp, CFTmpSetupPSheet::PAGE_PID, 1049, "@PID:#,0.20,0.00", -1000, 1000, true, 0},
        {"K22031", tmp, CFTmpSetupPSheet::PAGE_PID, 1050, "@PID:1.50,#,0.00", -1000, 1000, true, 0},
        {"K22031", tmp, CFTmpSetupPSheet::PAGE_PID, 1051, "@PID:1.50,0.20,#", -1000, 1000, true, 0},
        {"K22031", tmp, CFTmpSetupPSheet::PAGE_TEC_VOLTAGE, 1053, "@TBV:#", 0, 2, false, 0},
        // (below the other bound, each end holds the range reversed)
        {"K22031", tmp, CFTmpSetupPSheet::PAGE_COOLING_RANGE, 1494, "CTP:-20,#", -50, 100, true, 0},
        {"K22031", tmp, CFTmpSetupPSheet::PAGE_COOLING_RANGE, 1050, "CTP:#,-20", -50, 100, true, 0},
        {"K22031", tmp, CFTmpSetupPSheet::PAGE_COOLING_RANGE, 1050, "CTP:#,#", -50, 100, true, 0},
    };
    std::vector<HeldCase> out;
    for (const HeldField& f : fields) {
        if (f.below) out.push_back({f, f.minimum - 1});
        out.push_back({f, f.maximum + 1});
        if (f.carried > f.maximum + 1) out.push_back({f, f.carried});
    }
    // Negative values in the fields whose commands carry unsigned numbers, and register codes
    // past a field's binary digits.
    const int pulse = CFCamSetupPSheet::PAGE_PULSE, tg = CFCamSetupPSheet::PAGE_TG_WIDTH;
    const HeldCase more[] = {
        {{"K20946", cam, temp, 1452, "VCF:#", 1, 1023, true, 0}, -1},
        {{"K20946", cam, clock, 1049, "VCF:#", 1, 1000, true, 0}, -1},
        {{"K20946", cam, clock, 1050, "MCF:#,1,1,2,1,92", 0, 3, false, 0}, -1},
        {{"K20946", cam, clock, 1051, "MCF:1,#,1,2,1,92", 0, 1, false, 0}, -1},
        {{"K20946", cam, clock, 1052, "MCF:1,1,#,2,1,92", 1, 3, true, 0}, -5},
        {{"K20946", cam, clock, 1048, "MCF:1,1,1,#,1,92", 0, 7, false, 0}, -1},
        {{"K20946", cam, clock, 1047, "MCF:1,1,1,2,#,92", 1, 127, true, 0}, -1},
        {{"K20946", cam, clock, 1046, "MCF:1,1,1,2,1,#", 4, 511, true, 0}, -1},
        {{"K20946", user, pulseOut, 1018, "EPM:E,P,#,10,S", 0, 255, false, 0}, -1},
        {{"K20946", user, pulseOut, 1019, "EPM:E,P,0,#,S", 0, 1023, false, 0}, -1},
        {{"K21327", user, pulseOut, 1019, "EPM_WID:#", 0, 1023, false, 0}, -1},
        {{"K20946", cam, ic, 1262, "SPC:0,#b", 0, 2047, false, 0}, 4095},
        {{"K20946", cam, ic, 1263, "SPC:1,#b", 0, 2047, false, 0}, 2048},
        {{"K20946", cam, ic, 1264, "SPC:2,#b", 0, 255, false, 0}, 4095},
        {{"K20946", cam, ic, 1265, "SPC:3,#b", 0, 2047, false, 0}, 4095},
        {{"K20946", cam, ic, 1266, "SPC:4,#b", 0, 2047, false, 0}, 8191},
        {{"K20946", cam, ic, 1451, "BCG:1/#b", 0, 2047, false, 0}, 4095},
        {{"K21327 bin20007", cam, ad, 1320, "SPC:0,#b", 0, 511, false, 0}, 4095},
        {{"K21327 bin20007", cam, ad, 1451, "BCG:1/#b", 0, 63, false, 0}, 4095},
        {{"K20946", cam, pulse, 1264, "RPTU:#,1", 0, 47, false, 0}, 48},
        {{"K20946", cam, pulse, 1254, "RPTU:1,#", 0, 47, false, 0}, -1},
        {{"K20946", cam, pulse, 1256, "SPTU:1,1,#,1,1,1", 0, 47, false, 0}, 200},
        {{"K21372", cam, tg, 1487, "SSW:0/#,7", 2, 500, false, 0}, 1},
        {{"K21372", cam, tg, 1487, "SSW:0/#,7", 2, 500, false, 0}, 501},
        // 4294967295, the 32 bits of -1, in the signed and the unsigned fields: -1 in a signed
        // one, above the range in an unsigned one.
        {{"K20946", cam, ic, 1409, "GAN:#", 1, 10, true, 0}, 4294967295.0},
        {{"K20946", cam, ic, 1410, "OFS:#", 0, 255, true, 0}, 4294967295.0},
        {{"K22031", cam, ic, 1409, "GAN:#", 1, 10, true, 0}, 4294967295.0},
        {{"K22031", cam, ic, 1410, "OFS:#", 0, 255, true, 0}, 4294967295.0},
        {{"K21327", cam, ic, 1409, "GAN:#", 1, 10, true, 0}, 4294967295.0},
        {{"K21684", cam, ad, 1350, "OAS:0,#", -128, 127, true, 0}, 4294967295.0},
        {{"K21684", cam, ad, 1352, "OAS:2,#", -128, 127, true, 0}, 4294967295.0},
        {{"K21372-01X", cam, tg, 1487, "SSW:0/#,7", 2, 500, false, 0}, 4294967295.0},
        {{"K20946", cam, temp, 1452, "VCF:#", 1, 1023, true, 0}, 4294967295.0},
        {{"K20946", cam, clock, 1046, "MCF:1,1,1,2,1,#", 4, 511, true, 0}, 4294967295.0},
        {{"K20946", cam, pulse, 1254, "RPTU:1,#", 0, 47, false, 0}, 4294967295.0},
        {{"K20946", cam, pulse, 1256, "SPTU:1,1,#,1,1,1", 0, 47, false, 0}, 4294967295.0},
        {{"K21327", cam, delay, 1479, "DCK:2,2,#", 0, 5, true, 0}, 4294967295.0},
        {{"K20946", user, pulseOut, 1019, "EPM:E,P,0,#,S", 0, 1023, false, 0}, 4294967295.0},
        // A cooling range held reversed within the field's range.
        {{"K22031", tmp, CFTmpSetupPSheet::PAGE_COOLING_RANGE, 1494, "CTP:30,#", -50, 100, false,
          0},
         20},
    };
    out.insert(out.end(), std::begin(more), std::end(more));
    return out;
}

void PrintTo(const HeldCase& c, std::ostream* os) {
    *os << c.field.model << " " << WithValue(c.field.line, c.value);
}

// The fields the camera's settings give as unsigned numbers: the pulse output's delay and width,
// the pulse page's timings, the TG pulse width and the DAC codes.
bool IsUnsignedField(const HeldField& f) {
    if (f.command == ID_CAMERA_SETUP) return f.slot == CUserSetupPSheet::PAGE_PULSE_OUT;
    return f.command == ID_FACTORY_SETUP2 &&
           (f.slot == CFCamSetupPSheet::PAGE_PULSE || f.slot == CFCamSetupPSheet::PAGE_TG_WIDTH ||
            f.slot == CFCamSetupPSheet::PAGE_DAC_SETTING);
}

// What a field shows of a value the camera holds in 32 bits: a signed field a whole number past
// the signed range as the negative one of the same bits, an unsigned field a negative one as the
// unsigned one of the same bits.
double ShownAs(const HeldField& f, double value) {
    if (value != std::floor(value)) return value;
    if (IsUnsignedField(f))
        return value < 0 && value >= -2147483648.0 ? value + 4294967296.0 : value;
    return value > 2147483647.0 && value <= 4294967295.0 ? value - 4294967296.0 : value;
}

class HeldValueTest : public HeldValueFixture, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(HeldValueTest, PlainOkLeavesTheHeldValue) {
    const HeldField& f = GetParam().field;
    const double value = GetParam().value;
    ASSERT_NO_FATAL_FAILURE(StartModel(f.model));
    const auto original = Holdings();
    const std::string line = WithValue(f.line, value);
    ASSERT_TRUE(Hold(line)) << line;
    const auto before = Holdings();
    ASSERT_NE(camsim::HoldingChanges(original, before), std::vector<std::string>{})
        << line << " held nothing";
    m_boxes.Clear();
    double shown = -99999;
    bool closed = false;
    m_dialogs.QueueHandler([&](QDialog& d) {
        auto* dialog = dynamic_cast<CSetupDialog*>(&d);
        if (dialog == nullptr) return int(QDialog::Rejected);
        CSetupSheet& sheet = *dialog->Sheet();
        for (int i = 0; i < sheet.count(); ++i) sheet.setCurrentIndex(i);
        sheet.setCurrentIndex(0);
        if (CSetupPage* page = sheet.Page(f.slot)) {
            sheet.setCurrentWidget(page);
            if (auto* spin = page->Control<CSpinEdit>(f.spin)) shown = spin->GetValue();
        }
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        closed = !d.isVisible();
        return d.result();
    });
    Trigger(f.command);
    EXPECT_EQ(shown, ShownAs(f, value));
    EXPECT_TRUE(closed);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
    EXPECT_EQ(ChangedSince(before), std::vector<std::string>{});
}

std::string HeldCaseName(const ::testing::TestParamInfo<HeldCase>& info) {
    std::string name;
    for (const char* c = info.param.field.model; *c != 0; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    name += "_" + std::to_string(info.param.field.command) + "_" +
            std::to_string(info.param.field.spin) + "_";
    std::string line = WithValue(info.param.field.line, info.param.value);
    for (char c : line) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Fields, HeldValueTest, ::testing::ValuesIn(HeldCases()), HeldCaseName);

// Stepping from a held value outside a field's range, by the mouse or the keyboard, with the
// field's typing opened by a click on its text first or not: the value lands on the range's
// nearer end whichever way the step goes, no message is shown, and nothing reaches the camera
// until OK, which writes that end.
enum class StepWay { UpButton, DownButton, UpKey, DownKey, WheelUp, WheelDown, PageUp, PageDown };

struct StepCase {
    StepWay way;
    bool clickedFirst;
};

const char* NameOf(StepWay way) {
    static const char* const kNames[] = {"up button",     "down button",    "Up key",
                                         "Down key",      "wheel up",       "wheel down",
                                         "page wheel up", "page wheel down"};
    return kNames[static_cast<int>(way)];
}

// Steps the field as the user does: a click on a button of its strip, the key or the wheel
// over its text (the in-place edit's, when the typing is open); the page ways turn the wheel
// with the user's setting of page scrolling.
void StepAsTheUser(CSpinEdit& spin, StepWay way) {
    QWidget* under = spin.IsEditOpen() ? static_cast<QWidget*>(spin.GetEdit()) : &spin;
    // The wheel turned over the text reaches the field (its open edit passes it on).
    auto wheel = [&](int delta) {
        const QPointF at(spin.TextRect().center());
        QWheelEvent e(at, spin.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&spin, &e);
    };
    // The key goes to the widget with the focus, its release to the one with the focus then.
    auto key = [&](Qt::Key k) {
        QTest::keyPress(under, k);
        QWidget* focus = QApplication::focusWidget();
        QTest::keyRelease(focus != nullptr ? focus : &spin, k);
    };
    switch (way) {
        case StepWay::UpButton:
            QTest::mouseClick(&spin, Qt::LeftButton, {}, spin.UpButtonRect().center());
            break;
        case StepWay::DownButton:
            QTest::mouseClick(&spin, Qt::LeftButton, {}, spin.DownButtonRect().center());
            break;
        case StepWay::UpKey:
            key(Qt::Key_Up);
            break;
        case StepWay::DownKey:
            key(Qt::Key_Down);
            break;
        case StepWay::WheelUp:
            wheel(120);
            break;
        case StepWay::WheelDown:
            wheel(-120);
            break;
        case StepWay::PageUp:
            spin.SetWheelLines(-1);
            wheel(120);
            break;
        case StepWay::PageDown:
            spin.SetWheelLines(-1);
            wheel(-120);
            break;
    }
    QApplication::processEvents();
}

class HeldStepTest : public HeldValueFixture, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(HeldStepTest, LandsOnTheNearerEndWithoutAMessage) {
    const HeldField& f = GetParam().field;
    const double value = ShownAs(f, GetParam().value);
    const double nearer = value < f.minimum ? f.minimum : f.maximum;
    ASSERT_NO_FATAL_FAILURE(StartModel(f.model));
    ASSERT_TRUE(Hold(WithValue(f.line, GetParam().value)));
    const auto held = Holdings();
    std::vector<StepCase> ways;
    for (bool clicked : {false, true})
        for (int w = 0; w <= static_cast<int>(StepWay::PageDown); ++w)
            ways.push_back({static_cast<StepWay>(w), clicked});
    // The last way is confirmed with OK, the others cancelled; a bound of the cooling range is
    // only cancelled: the step moves one bound, and the pair it leaves may be reversed, which OK
    // refuses as the user's change.
    const bool alone = std::strncmp(f.line, "CTP:", 4) != 0;
    double landed = value;
    for (std::size_t i = 0; i < ways.size(); ++i) {
        const StepCase& way = ways[i];
        const bool ok = alone && i + 1 == ways.size();
        SCOPED_TRACE(std::string(NameOf(way.way)) + (way.clickedFirst ? ", clicked first" : ""));
        m_boxes.Clear();
        double shown = -99999, stepped = -99999;
        bool steppable = false;  // enabled, with its buttons: a field the user can step
        bool reached = false, closed = false;
        std::vector<std::string> sentOnStep, changedOnStep;
        m_dialogs.QueueHandler([&](QDialog& d) {
            auto* dialog = dynamic_cast<CSetupDialog*>(&d);
            CSetupPage* page = ShowHeldPage(dialog, f.slot);
            if (page == nullptr) return int(QDialog::Rejected);
            auto* spin = page->Control<CSpinEdit>(f.spin);
            if (spin == nullptr) return int(QDialog::Rejected);
            reached = true;
            shown = spin->GetValue();
            // A field hidden on this camera is not there to step.
            const bool visible = spin->isVisible();
            steppable = visible && spin->isEnabled() && spin->GetSpinButtons() != 0;
            if (visible && way.clickedFirst) {
                QTest::mouseClick(spin, Qt::LeftButton, {}, spin->TextRect().center());
                EXPECT_EQ(spin->IsEditOpen(), spin->isEnabled());
            } else if (visible) {
                spin->setFocus(Qt::TabFocusReason);
            }
            m_sim->ClearLog();
            if (visible) StepAsTheUser(*spin, way.way);
            // Tab leaves the field (and ends a typing left open).
            if (QWidget* focus = QApplication::focusWidget()) QTest::keyClick(focus, Qt::Key_Tab);
            QApplication::processEvents();
            // Reads of what the window shows may go on (queries, register reads); no line of
            // the field's command is sent, and the camera holds what it held.
            const std::string setting = " CMD " + std::string(f.line, std::strchr(f.line, ':') + 1);
            for (const std::string& line : Sent())
                if (line.find(setting) != std::string::npos) sentOnStep.push_back(line);
            changedOnStep = ChangedSince(held);
            stepped = spin->GetValue();
            QTest::mouseClick(ok ? dialog->OkButton() : dialog->CancelButton(), Qt::LeftButton);
            closed = !d.isVisible();
            return d.result();
        });
        Trigger(f.command);
        ASSERT_TRUE(reached);
        EXPECT_EQ(shown, value);
        EXPECT_EQ(stepped, steppable ? nearer : value);
        if (ok) landed = stepped;
        EXPECT_EQ(sentOnStep, std::vector<std::string>{});
        EXPECT_EQ(changedOnStep, std::vector<std::string>{});
        EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
        EXPECT_TRUE(closed);
    }
    // Opened again, the sheet shows what OK wrote.
    double reread = -99999;
    m_dialogs.QueueHandler([&](QDialog& d) {
        auto* dialog = dynamic_cast<CSetupDialog*>(&d);
        if (dialog == nullptr) return int(QDialog::Rejected);
        if (CSetupPage* page = dialog->Sheet()->Page(f.slot))
            if (auto* spin = page->Control<CSpinEdit>(f.spin)) reread = spin->GetValue();
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
        return d.result();
    });
    Trigger(f.command);
    EXPECT_EQ(reread, landed);
}

// Every field is stepped sixteen ways, so the table runs in four suites of a quarter each, every
// one a process of its own well within a suite's time.
// Only the values past a field's range are stepped here.
std::vector<HeldCase> QuarterOfHeldCases(std::size_t quarter) {
    std::vector<HeldCase> past;
    for (const HeldCase& c : HeldCases()) {
        const double shown = ShownAs(c.field, c.value);
        if (shown < c.field.minimum || shown > c.field.maximum) past.push_back(c);
    }
    std::vector<HeldCase> out;
    for (std::size_t i = quarter; i < past.size(); i += 4) out.push_back(past[i]);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Fields0, HeldStepTest, ::testing::ValuesIn(QuarterOfHeldCases(0)),
                         HeldCaseName);
INSTANTIATE_TEST_SUITE_P(Fields1, HeldStepTest, ::testing::ValuesIn(QuarterOfHeldCases(1)),
                         HeldCaseName);
INSTANTIATE_TEST_SUITE_P(Fields2, HeldStepTest, ::testing::ValuesIn(QuarterOfHeldCases(2)),
                         HeldCaseName);
INSTANTIATE_TEST_SUITE_P(Fields3, HeldStepTest, ::testing::ValuesIn(QuarterOfHeldCases(3)),
                         HeldCaseName);

// Values a page keeps without a spin edit of its own, or that its checks would refuse beside
// another value: the gain table's codes past 11 digits (the page stays offered), the CCD
// operating mode, the TG pulse width command's other value, pixel counts no one could type (a
// negative one, or a direction past an int), a horizontal clock the list does not name, and a
// TG pulse width longer than the exposure. The sheet opened from the menu and OK clicked
// closes and leaves each as the camera holds it.
struct KeptCase {
    const char* model;
    int command;
    int slot;          // the page that must be offered
    const char* line;  // the setting lines that hold the values, ';' between them
};

std::vector<std::string> HeldLines(const char* lines) {
    std::vector<std::string> out;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line, ';');) out.push_back(line);
    return out;
}

void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.model << " " << c.line; }

class KeptValueTest : public HeldValueFixture, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(KeptValueTest, PlainOkLeavesIt) {
    const KeptCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartModel(c.model));
    for (const std::string& line : HeldLines(c.line)) ASSERT_TRUE(Hold(line)) << line;
    const auto before = Holdings();
    m_boxes.Clear();
    bool offered = false, closed = false;
    m_dialogs.QueueHandler([&](QDialog& d) {
        auto* dialog = dynamic_cast<CSetupDialog*>(&d);
        if (dialog == nullptr) return int(QDialog::Rejected);
        CSetupSheet& sheet = *dialog->Sheet();
        for (int i = 0; i < sheet.count(); ++i) sheet.setCurrentIndex(i);
        offered = sheet.Page(c.slot) != nullptr;
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        closed = !d.isVisible();
        return d.result();
    });
    Trigger(c.command);
    EXPECT_TRUE(offered);
    EXPECT_TRUE(closed);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
    EXPECT_EQ(ChangedSince(before), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Values, KeptValueTest,
    ::testing::Values(
        KeptCase{"K20946", ID_FACTORY_SETUP2, CFCamSetupPSheet::PAGE_IC_DATA, "BCG:2/111111111111"},
        KeptCase{"K20946", ID_FACTORY_SETUP2, CFCamSetupPSheet::PAGE_IC_DATA,
                 "BCG:10/1000000000000"},
        KeptCase{"K21327 bin20007", ID_FACTORY_SETUP2, CFCamSetupPSheet::PAGE_AD9826,
                 "BCG:2/111111111111"},
        KeptCase{"K20946", ID_CAMERA_SETUP, CUserSetupPSheet::PAGE_CCD_MODE, "VCM:-1"},
        KeptCase{"K20946", ID_CAMERA_SETUP, CUserSetupPSheet::PAGE_CCD_MODE, "VCM:7"},
        KeptCase{"K20946", ID_CAMERA_SETUP, CUserSetupPSheet::PAGE_CCD_MODE, "VCM:4294967295"},
        KeptCase{"K21372", ID_FACTORY_SETUP2, CFCamSetupPSheet::PAGE_TG_WIDTH, "SSW:0/2,7"},
        KeptCase{"K21372-01X", ID_FACTORY_SETUP2, CFCamSetupPSheet::PAGE_TG_WIDTH,
                 "SSW:0/2,4294967295"},
        KeptCase{"K3158", ID_FACTORY_SETUP1, CFStdSetupPSheet::PAGE_INFO, "PXF:H/4,-1,4"},
        KeptCase{"K3158", ID_FACTORY_SETUP1, CFStdSetupPSheet::PAGE_INFO, "PXF:H/4,2147483647,4"},
        KeptCase{"K3158", ID_FACTORY_SETUP1, CFStdSetupPSheet::PAGE_INFO,
                 "PXF:V/2147483647,2147483647,2147483647"},
        KeptCase{"K4712", ID_FACTORY_SETUP1, CFStdSetupPSheet::PAGE_INFO, "PXF:H/4,4294967295,4"},
        KeptCase{"K4712", ID_FACTORY_SETUP1, CFStdSetupPSheet::PAGE_INFO, "PXF:V/-1,-1,-1"},
        KeptCase{"K4390 bin1001", ID_FACTORY_SETUP2, CFCamSetupPSheet::PAGE_TEMP, "HCF:-1"},
        KeptCase{"K4390 bin1001", ID_FACTORY_SETUP2, CFCamSetupPSheet::PAGE_TEMP, "HCF:11"},
        KeptCase{"K5151 bin1002", ID_FACTORY_SETUP2, CFCamSetupPSheet::PAGE_TEMP, "HCF:-1"},
        KeptCase{"K5151 bin1002", ID_FACTORY_SETUP2, CFCamSetupPSheet::PAGE_TEMP, "HCF:11"},
        KeptCase{"K21372", ID_FACTORY_SETUP2, CFCamSetupPSheet::PAGE_TG_WIDTH, "TGM_EXP:1"},
        KeptCase{"K21372", ID_FACTORY_SETUP2, CFCamSetupPSheet::PAGE_TG_WIDTH,
                 "SSW:0/400,7;TGM_EXP:1"}),
    [](const auto& info) {
        std::string name;
        for (const char* c = info.param.model; *c != 0; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        for (const char* c = info.param.line; *c != 0; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// A held value outside a field's range does not widen what the user may type: a value between
// the range and the held one is refused with the field's own range in the message and is never
// sent; the held value stays, and OK writes it back unchanged.
// A case of a value typed into a field over what the camera holds (here and at OK below).
struct TypedCase {
    const char* model;
    int command;
    int slot;
    int control;       // the spin edit (at OK, or a line edit)
    const char* line;  // what the camera holds (at OK, ';' between lines)
    const char* typed;
    const char* message;
};

void PrintTo(const TypedCase& c, std::ostream* os) {
    *os << c.model << " " << c.line << " typed " << c.typed;
}

class TypedAgainstHeldTest : public HeldValueFixture,
                             public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedAgainstHeldTest, RefusedWithTheFieldsOwnRange) {
    const TypedCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartModel(c.model));
    ASSERT_TRUE(Hold(c.line)) << c.line;
    const auto before = Holdings();
    m_boxes.Clear();
    bool edited = false, closed = false;
    std::vector<std::string> refusal;
    m_dialogs.QueueHandler([&](QDialog& d) {
        auto* dialog = dynamic_cast<CSetupDialog*>(&d);
        CSetupPage* page = ShowHeldPage(dialog, c.slot);
        if (page == nullptr) return int(QDialog::Rejected);
        auto* spin = page->Control<CSpinEdit>(c.control);
        if (spin == nullptr || !spin->isVisible()) return int(QDialog::Rejected);
        if (!TypeOverHeld(*spin, c.typed)) return int(QDialog::Rejected);
        edited = true;
        refusal = m_boxes.Texts();
        m_boxes.Clear();
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        closed = !d.isVisible();
        return d.result();
    });
    Trigger(c.command);
    ASSERT_TRUE(edited);
    EXPECT_EQ(refusal, std::vector<std::string>{c.message});
    EXPECT_TRUE(closed);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
    EXPECT_EQ(ChangedSince(before), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Fields, TypedAgainstHeldTest,
    ::testing::Values(TypedCase{"K20946", ID_FACTORY_SETUP2, CFCamSetupPSheet::PAGE_TEMP, 1452,
                                "VCF:1200", "1100", "an input range is from 1 to 1,023"},
                      TypedCase{"K20946", ID_FACTORY_SETUP2, CFCamSetupPSheet::PAGE_TEMP, 1452,
                                "VCF:1200", "0", "an input range is from 1 to 1,023"},
                      TypedCase{"K20946", ID_FACTORY_SETUP2, CFCamSetupPSheet::PAGE_TEMP, 1452,
                                "VCF:-5", "0", "an input range is from 1 to 1,023"},
                      TypedCase{"K20946", ID_FACTORY_SETUP2, CFCamSetupPSheet::PAGE_CLOCK, 1046,
                                "MCF:1,1,1,2,1,600", "512", "an input range is from 4 to 511"},
                      TypedCase{"K20946", ID_CAMERA_SETUP, CUserSetupPSheet::PAGE_PULSE_OUT, 1018,
                                "EPM:E,P,300,10,S", "256", "an input range is from 0 to 255"},
                      TypedCase{"K20946", ID_FACTORY_SETUP2, CFCamSetupPSheet::PAGE_IC_DATA, 1262,
                                "SPC:0,111111111111", "100000000000",
                                "an input range is from 00000000000 to 11111111111"},
                      TypedCase{"K20946", ID_FACTORY_SETUP2, CFCamSetupPSheet::PAGE_IC_DATA, 1409,
                                "GAN:20", "11", "an input range is from 1 to 10"},
                      TypedCase{"K20946", ID_FACTORY_SETUP2, CFCamSetupPSheet::PAGE_PULSE, 1264,
                                "RPTU:100,1", "48", "an input range is from 0 to 47"},
                      TypedCase{"K21327", ID_FACTORY_SETUP2, CFCamSetupPSheet::PAGE_CLK_DELAY, 1479,
                                "DCK:2,2,9", "6", "an input range is from 0 to 5"},
                      TypedCase{"K21327 bin20007", ID_FACTORY_SETUP2, CFCamSetupPSheet::PAGE_AD9826,
                                1320, "SPC:0,111111111111", "1000000000",
                                "an input range is from 000000000 to 111111111"},
                      TypedCase{"K22031", ID_FACTORY_SETUP3, CFTmpSetupPSheet::PAGE_PID, 1049,
                                "@PID:1500.00,0.20,0.00", "1200",
                                "an input range is from -1,000.00 to 1,000.00"},
                      TypedCase{"K22031", ID_FACTORY_SETUP3, CFTmpSetupPSheet::PAGE_TIME, 1052,
                                "@TPR:E,10,20,30,10,500", "301",
                                "an input range is from 60 to 300"}),
    [](const auto& info) { return std::string("Case") + std::to_string(info.index); });

// The Pulse Out bar shows the delay and width the camera holds as the Camera Setup's Pulse Out
// page shows them, unsigned: one command or two, a negative value as the unsigned one of its
// 32 bits.
struct PulseShownCase {
    const char* model;
    std::map<std::string, std::string> state;  // the camera's answers at connection
    const char* delay;                         // what the page and the bar show
    const char* width;
};

void PrintTo(const PulseShownCase& c, std::ostream* os) {
    *os << c.model;
    for (const auto& [k, v] : c.state) *os << " " << k << "=" << v;
}

class PulseOutShownTest : public HeldValueFixture,
                          public ::testing::WithParamInterface<PulseShownCase> {};

TEST_P(PulseOutShownTest, TheBarShowsWhatThePageShows) {
    const PulseShownCase& c = GetParam();
    Start();
    ASSERT_FALSE(HasFatalFailure());
    std::map<std::string, std::string> keys{{"model", c.model}};
    for (const auto& [k, v] : c.state) keys["text.state." + k] = v;
    AddCamera(keys);
    ConnectThroughTheMenu();
    ASSERT_FALSE(HasFatalFailure());
    COutPulseCtlDocWin& bar = *Frame().PulseOutBar();
    const auto label = [&bar](int id) {
        auto* l = bar.findChild<QLabel*>(QString::number(id));
        return l != nullptr ? l->text().toStdString() : std::string("<none>");
    };
    const std::string barDelay = label(IDC_PULSE_DELAY);
    const std::string barWidth = label(IDC_PULSE_WIDTH);
    std::string pageDelay = "<none>", pageWidth = "<none>";
    m_dialogs.QueueHandler([&](QDialog& d) {
        auto* dialog = dynamic_cast<CSetupDialog*>(&d);
        if (CSetupPage* page = ShowHeldPage(dialog, CUserSetupPSheet::PAGE_PULSE_OUT)) {
            if (auto* spin = page->Control<CSpinEdit>(1018)) pageDelay = spin->FormatText(false);
            if (auto* spin = page->Control<CSpinEdit>(1019)) pageWidth = spin->FormatText(false);
        }
        return int(QDialog::Rejected);
    });
    Trigger(ID_CAMERA_SETUP);
    EXPECT_EQ(pageDelay, c.delay);
    EXPECT_EQ(pageWidth, c.width);
    EXPECT_EQ(barDelay, std::string(c.delay) + " msec");
    EXPECT_EQ(barWidth, std::string(c.width) + " msec");
}

INSTANTIATE_TEST_SUITE_P(
    Values, PulseOutShownTest,
    ::testing::Values(
        PulseShownCase{"K20946", {{"?epm", "A,N,-5,-3,S"}}, "4294967291", "4294967293"},
        PulseShownCase{
            "K20946", {{"?epm", "E,P,4294967291,4294967293,S"}}, "4294967291", "4294967293"},
        PulseShownCase{"K20946", {{"?epm", "E,P,7,300,S"}}, "7", "300"},
        PulseShownCase{
            "K21327", {{"?epm_del", "-5"}, {"?epm_wid", "-3"}}, "4294967291", "4294967293"}),
    [](const auto& info) { return std::string("Case") + std::to_string(info.index); });

// Beside values held past what a page takes, what the user types or chooses is still checked
// when OK takes the page: refused with its message before anything is sent, the dialog open.
class TypedAtOkTest : public HeldValueFixture, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedAtOkTest, RefusedBeforeAnythingIsSent) {
    const TypedCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartModel(c.model));
    for (const std::string& line : HeldLines(c.line)) ASSERT_TRUE(Hold(line)) << line;
    const auto before = Holdings();
    m_boxes.Clear();
    bool typed = false, open = false;
    std::vector<std::string> whileTyping, refusal;
    m_dialogs.QueueHandler([&](QDialog& d) {
        auto* dialog = dynamic_cast<CSetupDialog*>(&d);
        if (dialog == nullptr) return int(QDialog::Rejected);
        CSetupSheet& sheet = *dialog->Sheet();
        for (int i = 0; i < sheet.count(); ++i) sheet.setCurrentIndex(i);
        CSetupPage* page = ShowHeldPage(dialog, c.slot);
        if (page == nullptr) return int(QDialog::Rejected);
        // (the spin edit has no meta-object of its own: a plain cast)
        if (auto* spin = dynamic_cast<CSpinEdit*>(page->Control<QWidget>(c.control))) {
            if (!TypeOverHeld(*spin, c.typed)) return int(QDialog::Rejected);
        } else if (auto* edit = page->Control<QLineEdit>(c.control)) {
            if (!edit->isEnabled()) return int(QDialog::Rejected);
            QTest::mouseClick(edit, Qt::LeftButton);
            edit->selectAll();
            QTest::keyClicks(edit, c.typed);
        } else {
            return int(QDialog::Rejected);
        }
        typed = true;
        whileTyping = m_boxes.Texts();
        m_boxes.Clear();
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        refusal = m_boxes.Texts();
        open = d.isVisible();
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
        return d.result();
    });
    Trigger(c.command);
    ASSERT_TRUE(typed);
    EXPECT_EQ(whileTyping, std::vector<std::string>{});
    EXPECT_EQ(refusal, std::vector<std::string>{c.message});
    EXPECT_TRUE(open);
    EXPECT_EQ(ChangedSince(before), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Fields, TypedAtOkTest,
    ::testing::Values(
        // A typed count no one can send, beside a held negative one.
        TypedCase{"K3158", ID_FACTORY_SETUP1, CFStdSetupPSheet::PAGE_INFO, 1030, "PXF:H/4,-1,4",
                  "-2", "Parameter Error"},
        // A typed count that makes its direction's sum past an int with a held one.
        TypedCase{"K4712", ID_FACTORY_SETUP1, CFStdSetupPSheet::PAGE_INFO, 1030,
                  "PXF:H/4,2147483647,4", "5", "Parameter Error"},
        // A typed bound that leaves the held reversed range reversed.
        TypedCase{"K22031", ID_FACTORY_SETUP3, CFTmpSetupPSheet::PAGE_COOLING_RANGE, 1494,
                  "CTP:30,20", "25", "Parameter Error"},
        TypedCase{"K22031", ID_FACTORY_SETUP3, CFTmpSetupPSheet::PAGE_COOLING_RANGE, 1050,
                  "CTP:-10,-20", "-15", "Parameter Error"},
        // A typed width longer than the exposure, beside a held one that is too.
        TypedCase{"K21372", ID_FACTORY_SETUP2, CFCamSetupPSheet::PAGE_TG_WIDTH, 1487,
                  "SSW:0/400,7;TGM_EXP:1", "300", "TG PULSE WIDTH > EXPOSURE TIME"}),
    [](const auto& info) { return std::string("Case") + std::to_string(info.index); });

}  // namespace
