// Values a camera holds outside the range of a control bar's field (set by another program, an
// older firmware or the Camera Command bar): every field of the Gain & Offset, Exposure
// Timebase and Cooling Control bars, the gain combo box of the cameras without HS read-out
// too, shows the value as the camera holds it; a refresh sends nothing; a step lands on the
// range's nearer end without a message; a change of another field of the same bar sends that
// change and, beside it, only what the camera holds. The TEC Controller page of Factory Setup 3
// keeps a held tolerance byte through OK and Save.
#include <QAction>
#include <QCheckBox>
#include <QRadioButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>

#include "CoolingCtlDocWin.h"
#include "ExposurOptDocWin.h"
#include "FPLTSetUpPPPeltierCtl.h"
#include "FTmpSetupPSheet.h"
#include "GainOffsetCtlDocWin.h"
#include "MeasureCtlDocWin.h"
#include "SetupDialog.h"
#include "SetupSheet.h"
#include "SpinEdit.h"
#include "VornAPLDoc.h"
#include "bits32_text.h"
#include "fit_check.h"
#include "camsim/bincam.h"
#include "camsim/holdings.h"
#include "camsim/textcam.h"
#include "shell_fixture.h"

namespace {

// The edits of the bars, and the other changes a user makes beside one.
enum class Edit {
    Gain,
    Offset,
    GainCombo,
    Exposure,
    Wait,
    Line,
    SetPoint,
    Count,
    Trigger,
    Cooling,
    None,  // no other field sends this one's command
};

// The line with each `mark` replaced by the whole number.
std::string LineWith(std::string line, char mark, double value) {
    const std::string text = std::to_string(static_cast<long long>(value));
    for (std::size_t at = line.find(mark); at != std::string::npos; at = line.find(mark, at))
        line.replace(at, 1, text);
    return line;
}

// The fields that show unsigned numbers: the exposure, line and wait times and the frame count.
bool IsUnsigned(Edit e) {
    return e == Edit::Exposure || e == Edit::Wait || e == Edit::Line || e == Edit::Count;
}

// What a field shows of a value the camera holds in 32 bits: a signed field a whole number past
// the signed range as the negative one of the same bits, an unsigned field a negative one as the
// unsigned one of the same bits.
double HeldAsShown(Edit e, double value) {
    if (IsUnsigned(e)) return value < 0 ? value + 4294967296.0 : value;
    return value > 2147483647.0 ? value - 4294967296.0 : value;
}

struct BarField {
    const char* name;
    const char* model;
    std::map<std::string, std::string> keys;  // further keys of the camera's section
    Edit edit;
    const char* hold;  // the line that makes the camera hold the value, '#' standing for it
    double scale;      // the field shows the held value times this
    // The lines a step sends besides what the camera holds, '#' the range's end reached (in
    // the camera's units); none for a field not stepped here.
    std::vector<const char*> onStep;
    // Another field of the bar changed to `otherValue` (an item's index for a combo box), and
    // the lines that sends besides what the camera holds: '#' the held value, '$' the value
    // changed, '%' the command token of the trigger mode picked.
    Edit other;
    double otherValue;
    std::vector<const char*> onOther;
    bool carries32 = true;      // the command carries 32 bits (else 4294967295 is refused)
    const char* settings = "";  // further lines of the program's settings file
};

// MostNegative: the widest whole number a gain may hold, "-2147483648" (gain combo box only);
// TopBit: 2147483648, the first number past the signed range (the unsigned fields only).
enum class Held { Above, Below, AllOnes, MinusFive, MostNegative, TopBit };

struct BarCase {
    BarField field;
    Held held;
};

const char* NameOf(Held h) {
    static const char* const kNames[] = {"Above",     "Below",        "AllOnes",
                                         "MinusFive", "MostNegative", "TopBit"};
    return kNames[static_cast<int>(h)];
}

void PrintTo(const BarCase& c, std::ostream* os) {
    *os << c.field.name << " held " << NameOf(c.held);
}

std::vector<BarCase> BarCases() {
    const std::map<std::string, std::string> split{{"text.trigger", "split"}};
    const std::map<std::string, std::string> noHs{{"text.com", "FFT,4P,LS,LN,1,14B"}};
    const std::map<std::string, std::string> noHsK3158{{"text.com", "FFT,2P,LS,IMG,1,16B"}};
    // clang-format off
    const BarField fields[] = {
        // Gain & Offset, every group: G3 (offset in steps of 4, sent as a quarter), G1, G2, G4,
        // and the gain combo box of G3 (the offset sent back as held beside it) and G4 (the gain
        // alone); the offset is greyed beside the combo box, so a gain picked is their change.
        {"G3Gain", "K20946", {}, Edit::Gain, "GAN:#", 1, {"GAN:#"}, Edit::Offset, 8, {"OFS:2"}},
        {"G3Offset", "K20946", {}, Edit::Offset, "OFS:#", 4, {"OFS:#"}, Edit::Gain, 3, {"GAN:3"}},
        {"G1Gain", "K51517", split, Edit::Gain, "GAN:#", 1, {"GAN:#"}, Edit::Offset, 7, {"OFS:7"}},
        {"G1Offset", "K51517", split, Edit::Offset, "OFS:#", 1, {"OFS:#"}, Edit::Gain, 2, {"GAN:2"}},
        {"G2Gain", "K21372", split, Edit::Gain, "GAN:#", 1, {"GAN:#"}, Edit::Offset, 7, {"OFS:7"}},
        {"G2Offset", "K21372", split, Edit::Offset, "OFS:#", 1, {"OFS:#"}, Edit::Gain, 2, {"GAN:2"}},
        {"G4Gain", "K3158", {}, Edit::Gain, "GAN:#", 1, {"GAN:#"}, Edit::Offset, 7, {"OFS:7"}},
        {"G4Offset", "K3158", {}, Edit::Offset, "OFS:#", 1, {"OFS:#"}, Edit::Gain, 2, {"GAN:2"}},
        {"G3Combo", "K20946", noHs, Edit::GainCombo, "GAN:#", 1, {}, Edit::GainCombo, 1,
         {"GAN:2"}},
        {"G4Combo", "K3158", noHsK3158, Edit::GainCombo, "GAN:#", 1, {}, Edit::GainCombo, 1,
         {"GAN:2"}},
        // Exposure Timebase: the trigger record's exposure and wait of the one-command cameras
        // (the wait field disabled under K20946's modes), the drive mode's time of a part-number
        // camera, the line time of family 0x20007, and the reset time and exposure of 0x20009.
        {"TgmExposure", "K20946", {}, Edit::Exposure, "TGM:INSH,#,P,0,S", 1, {"TGM:INSH,#,P,0,S"},
         Edit::Trigger, 1, {"TGM:%,#,P,0,S"}},
        {"TgmWait", "K20946", {}, Edit::Wait, "TGM:INSH,100,P,#,S", 1, {}, Edit::Exposure, 200,
         {"TGM:INSH,$,P,#,S"}},
        {"TgmWaitEnabled", "K3158", {}, Edit::Wait, "TGM:ESST,100,P,#,S", 1,
         {"TGM:ESST,100,P,#,S"}, Edit::Exposure, 200, {"TGM:ESST,$,P,#,S"}},
        {"LineTime", "K21327", {}, Edit::Line, "LRT:#", 1, {"LRT:#"}, Edit::Exposure, 200,
         {"TGM_EXP:$,"}},
        {"ResetTime", "K21684", {}, Edit::Line, "OVC:#", 1, {"OVC:#"}, Edit::Exposure, 200,
         {"TGM_EXP:$,", "TGM_EXP:$"}},
        {"DriveModeTime", "K4857", {}, Edit::Exposure, "DCM:2,#", 1, {"DCM:2,#"}, Edit::Trigger, 1,
         {"DCM:0"}},
        {"Exposure20009", "K21684", {}, Edit::Exposure, "TGM_EXP:#", 1, {"TGM_EXP:#,", "TGM_EXP:#"},
         Edit::Trigger, 1, {"TGM:%,P,"}},
        // Cooling Control: the controller's set-point, sent beside the cooling switch (a signed
        // temperature: 4294967295 is no value of it).
        {"SetPoint", "K22031", {}, Edit::SetPoint, "@CTP:#", 1, {"@CCL:OFF", "@CTP:#"},
         Edit::Cooling, 0, {"@CCL:ON", "PLT:1"}, false},
        // Measurement Control: the frame count, read from the camera when the acquisition mode
        // command is enabled (a debug setting): shown only, its write carrying no mode tokens.
        {"FrameCount", "K20946", {}, Edit::Count, "AQM:#,D/1,D,D", 1, {}, Edit::None, 0, {}, true,
         "[Debug]\r\nAQM.Enabled=1\r\n"},
    };
    // clang-format on
    std::vector<BarCase> out;
    for (const BarField& f : fields)
        for (Held h : {Held::Above, Held::Below, Held::AllOnes, Held::MinusFive, Held::MostNegative,
                       Held::TopBit})
            if ((h != Held::AllOnes || f.carries32) &&
                (h != Held::MostNegative || f.edit == Edit::GainCombo) &&
                (h != Held::TopBit || IsUnsigned(f.edit)))
                out.push_back({f, h});
    return out;
}

class HeldBarTest : public ShellTest, public ::testing::WithParamInterface<BarCase> {
protected:
    // The model connected as the user does (the models the Connection dialog does not admit at
    // the device, with the part-number flag of their product number, the bars read as after a
    // connection), the camera's answers kept by the test.
    void StartModel(const BarField& f) {
        m_folders.WriteProgFile(
            "Vorn-USB.ini", std::string("[Temp.Status]\r\nTemp.Status.Enabled=0\r\n") + f.settings);
        Start();
        if (HasFatalFailure()) return;
        std::map<std::string, std::string> keys = f.keys;
        keys["model"] = f.model;
        AddCamera(keys);
        m_text = camsim::TextCameraOf(*m_camera);
        m_cooling = camsim::CoolingOf(*m_camera);
        if (m_cooling) m_cooling->SetTimeSource(nullptr);
        ASSERT_NE(m_text, nullptr);
        const std::string model = f.model;
        if (model == "K3158" || model == "K4857") {
            Connect();
            if (HasFatalFailure()) return;
            std::string part;
            if (m_app->GetDevice().GetCameraInfo("CPN", part, 0) != 0)
                m_app->SetPartNumberFlag(CMainFrame::PartNumberFlag(part));
            Frame().ExposureBar()->LoadTriggerList();
            Frame().RefreshBars(CMainFrame::BAR_ALL);
        } else {
            ConnectThroughTheMenu();
        }
    }

    CSpinEdit* Spin(Edit e) {
        switch (e) {
            case Edit::Gain:
                return Find<CSpinEdit>(Frame().GainOffsetBar(), IDC_GAIN_SPIN);
            case Edit::Offset:
                return Find<CSpinEdit>(Frame().GainOffsetBar(), IDC_OFFSET_SPIN);
            case Edit::Exposure:
                return Find<CSpinEdit>(Frame().ExposureBar(), IDC_EXP_EXPOSURE);
            case Edit::Wait:
                return Find<CSpinEdit>(Frame().ExposureBar(), IDC_EXP_WAIT);
            case Edit::Line:
                return Find<CSpinEdit>(Frame().ExposureBar(), IDC_EXP_LINE);
            case Edit::SetPoint:
                return Find<CSpinEdit>(Frame().CoolingBar(), 1060);
            case Edit::Count:
                return Find<CSpinEdit>(Frame().MeasureBar(), IDC_MEAS_COUNT);
            default:
                return nullptr;
        }
    }
    QComboBox* GainCombo() { return Find<QComboBox>(Frame().GainOffsetBar(), IDC_GAIN_COMBO); }

    // The room the combo box's field leaves for the item shown, and the item's width.
    static void ComboTextNeeds(const QComboBox* combo, int* room, int* need) {
        ASSERT_NE(combo, nullptr);
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        option.currentText = combo->currentText();
        *room =
            combo->style()
                ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
                .width();
        *need = QFontMetrics(combo->font()).horizontalAdvance(combo->currentText());
    }

    template <typename T>
    static T* Find(QWidget* bar, int id) {
        T* w = bar != nullptr ? bar->findChild<T*>(QString::number(id)) : nullptr;
        EXPECT_NE(w, nullptr) << id;
        return w;
    }

    // Makes the camera (or its temperature controller) hold the line, and the bars read it as
    // after a command of the Camera Command bar.
    bool Hold(const std::string& line) {
        std::optional<std::string> answer;
        if (m_cooling) answer = m_cooling->HandleLine(line).value_or(std::nullopt);
        if (!answer) answer = m_text->HandleLine(line);
        if (!answer || answer->rfind("ERR", 0) == 0) return false;
        Frame().RefreshBars(CMainFrame::BAR_ALL);
        Pump();
        m_sim->ClearLog();
        m_boxes.Clear();
        return true;
    }

    // The setting lines the camera received since the log was cleared, bus transfers aside (the
    // on-board chips' transfers read as well as write: the cooling bar's reads of the on-board
    // set-point).
    std::vector<std::string> Settings() const {
        std::vector<std::string> out;
        for (const std::string& line : SettingLines())
            if (!line.empty() && line.rfind("@?", 0) != 0 && line.rfind("IIC:", 0) != 0)
                out.push_back(line);
        return out;
    }

    // The value of the held command the camera holds now, as 32-bit numbers.
    std::string Holding(const std::string& key) {
        const auto holdings = camsim::Holdings(*m_camera);
        const auto it = holdings.find(key);
        return it != holdings.end() ? Bits32Text(it->second) : std::string("(none)");
    }

    // Every holding of the camera with its numbers as 32-bit values.
    std::map<std::string, std::string> Holdings32() {
        auto holdings = camsim::Holdings(*m_camera);
        for (auto& [key, value] : holdings) value = Bits32Text(value);
        return holdings;
    }

    // What the lines sent since `before` was taken did beyond the expected lines: an expected
    // line not sent, and a value the camera holds now that no expected line set (a line sent
    // beside them only gives back what the camera held). Empty when nothing else was sent.
    std::vector<std::string> BeyondExpected(const std::vector<std::string>& expected,
                                            const std::map<std::string, std::string>& before) {
        std::vector<std::string> out;
        std::vector<std::string> sent;
        for (const std::string& line : Settings()) sent.push_back(Bits32Text(line));
        for (const std::string& e : expected)
            if (std::find(sent.begin(), sent.end(), Bits32Text(e)) == sent.end())
                out.push_back("not sent " + e);
        for (const std::string& change : camsim::HoldingChanges(before, Holdings32())) {
            const std::string key = change.substr(0, change.find(':'));
            bool set = false;
            for (const std::string& e : expected)
                set = set || Bits32Text(e).rfind(key + ":", 0) == 0;
            if (!set) out.push_back("changed " + change);
        }
        if (!out.empty())
            for (const std::string& line : Settings()) out.push_back("(sent " + line + ")");
        return out;
    }

    std::string Shown(const BarField& f) {
        if (f.edit == Edit::GainCombo) return GainCombo()->currentText().toStdString();
        CSpinEdit* spin = Spin(f.edit);
        return spin != nullptr ? spin->FormatText(false) : "<none>";
    }

    // The other change of the bar, as the user makes it: a combo box's item picked with the
    // arrow keys, a field typed.
    void ChangeOther(const BarField& f, std::string* token) {
        switch (f.other) {
            case Edit::GainCombo:
                ASSERT_TRUE(PickByKeys(GainCombo(), static_cast<int>(f.otherValue)));
                break;
            case Edit::Trigger: {
                auto* combo = Find<QComboBox>(Frame().ExposureBar(), IDC_EXP_TRIGGER);
                const int index = static_cast<int>(f.otherValue);
                *token = Frame().ExposureBar()->TriggerList().at(index).commandToken;
                ASSERT_TRUE(PickByKeys(combo, index));
                break;
            }
            case Edit::Cooling:
                QTest::mouseClick(Find<QCheckBox>(Frame().CoolingBar(), 1074), Qt::LeftButton);
                break;
            default: {
                CSpinEdit* spin = Spin(f.other);
                ASSERT_NE(spin, nullptr);
                const std::string typed = std::to_string(static_cast<long long>(f.otherValue));
                ASSERT_TRUE(TypeOverHeld(*spin, typed.c_str()));
                break;
            }
        }
        Pump();
    }

    // Steps the combo box to item `index` with the up and down keys, each step picking the next
    // item as the user does; false when a step does not move it.
    static bool PickByKeys(QComboBox* combo, int index) {
        if (combo == nullptr) return false;
        while (combo->currentIndex() != index) {
            const int was = combo->currentIndex();
            QTest::keyClick(combo, was < index ? Qt::Key_Down : Qt::Key_Up);
            if (combo->currentIndex() == was) return false;
        }
        return true;
    }

    std::shared_ptr<camsim::TextCamera> m_text;
    std::shared_ptr<camsim::CoolingSim> m_cooling;
};

TEST_P(HeldBarTest, ShownAsHeldSteppedIntoTheRangeAndSentBack) {
    const BarField& f = GetParam().field;
    ASSERT_NO_FATAL_FAILURE(StartModel(f));
    // The field's range in the camera's units, and the held value past it.
    double lo = 1, hi = 8;  // the combo box's fixed gains
    if (CSpinEdit* spin = f.edit != Edit::GainCombo ? Spin(f.edit) : nullptr)
        spin->GetRange(lo, hi);
    double held = 0;
    switch (GetParam().held) {
        case Held::Above:
            held = hi / f.scale + 1;
            break;
        case Held::Below:
            held = lo / f.scale - 1;
            break;
        case Held::AllOnes:
            held = 4294967295.0;
            break;
        case Held::MinusFive:
            held = -5;
            break;
        case Held::MostNegative:
            held = -2147483648.0;
            break;
        case Held::TopBit:
            held = 2147483648.0;
            break;
    }
    const double shownHeld = HeldAsShown(f.edit, held) * f.scale;
    // The value must lie outside the range to say anything (a cooling set-point of -1 or -5
    // lies inside it: shown as it is all the same).
    const bool outside = shownHeld < lo || shownHeld > hi;
    const double nearer = shownHeld < lo ? lo : hi;
    const std::string holdLine = LineWith(f.hold, '#', held);
    const std::string key = holdLine.substr(0, holdLine.find(':'));
    const std::string shownText = std::to_string(static_cast<long long>(shownHeld));

    // Shown as held; a refresh sends nothing but what the camera holds (the drive mode is sent
    // back as read) and keeps it.
    ASSERT_TRUE(Hold(holdLine)) << holdLine;
    const auto before = Holdings32();
    EXPECT_EQ(Shown(f), shownText);
    Frame().RefreshBars(CMainFrame::BAR_ALL);
    Pump();
    EXPECT_EQ(Shown(f), shownText);
    if (f.edit == Edit::GainCombo) {
        int room = 0, need = 0;
        ComboTextNeeds(GainCombo(), &room, &need);
        EXPECT_LE(need, room) << shownText;
        // Widened for it, the combo box lies over no other control and inside the bar.
        EXPECT_EQ(fit::Overlaps(GainCombo()->parentWidget()), std::vector<std::string>{});
        EXPECT_EQ(fit::Problems(GainCombo()->parentWidget()), std::vector<std::string>{});
    }
    EXPECT_EQ(BeyondExpected({}, before), std::vector<std::string>{});
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});

    // A step by the up button lands on the nearer end, without a message, and sends that end
    // beside what the camera holds.
    if (!f.onStep.empty() && outside) {
        SCOPED_TRACE("stepped");
        CSpinEdit* spin = Spin(f.edit);
        ASSERT_NE(spin, nullptr);
        const bool steppable = spin->isVisible() && spin->isEnabled();
        m_sim->ClearLog();
        QTest::mouseClick(spin, Qt::LeftButton, {}, spin->UpButtonRect().center());
        Pump();
        EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
        if (steppable) {
            EXPECT_EQ(spin->GetValue(), nearer);
            std::vector<std::string> expected;
            for (const char* line : f.onStep)
                expected.push_back(LineWith(line, '#', nearer / f.scale));
            EXPECT_EQ(BeyondExpected(expected, before), std::vector<std::string>{});
            EXPECT_EQ(Holding(key),
                      Bits32Text(LineWith(f.hold, '#', nearer / f.scale)).substr(key.size() + 1));
        } else {
            EXPECT_EQ(Shown(f), shownText);
            EXPECT_EQ(Settings(), std::vector<std::string>{});
        }
    }

    // Another field of the bar changed: that change is sent, and this field's value only as
    // the camera holds it.
    if (f.other != Edit::None) {
        SCOPED_TRACE("another field changed");
        ASSERT_TRUE(Hold(holdLine)) << holdLine;
        const auto again = Holdings32();
        ASSERT_EQ(Shown(f), shownText);
        std::string token;
        ChangeOther(f, &token);
        std::vector<std::string> expected;
        for (const char* line : f.onOther) {
            std::string e = LineWith(LineWith(line, '#', held), '$', f.otherValue);
            const std::size_t at = e.find('%');
            if (at != std::string::npos) e.replace(at, 1, token);
            expected.push_back(e);
        }
        EXPECT_EQ(BeyondExpected(expected, again), std::vector<std::string>{});
        EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
        if (f.other != f.edit) {
            EXPECT_EQ(Shown(f), shownText);
        }
        // The held command keeps its value unless the change itself goes by that command.
        bool sameCommand = false;
        for (const std::string& e : expected)
            sameCommand = sameCommand || e.rfind(key + ":", 0) == 0;
        if (!sameCommand) {
            EXPECT_EQ(Holding(key), Bits32Text(holdLine).substr(key.size() + 1));
        }
    }
}

std::string BarCaseName(const ::testing::TestParamInfo<BarCase>& info) {
    return std::string(info.param.field.name) + "_" + NameOf(info.param.held);
}

INSTANTIATE_TEST_SUITE_P(Bars, HeldBarTest, ::testing::ValuesIn(BarCases()), BarCaseName);

// The TEC Controller page's tolerance ("Allowable temperature range", 1 to 10) with the on-board
// chip's byte holding 0, 11 or 200, on text and binary cameras of the on-board cooler: shown as
// held, kept by a plain OK (the device's user parameter, the document's ramp byte) and by Save
// with nothing touched (the chip's memory).
struct TecCase {
    const char* model;  // "K51517 bin20006" for a binary-record camera
    int byte;
};

void PrintTo(const TecCase& c, std::ostream* os) { *os << c.model << " tolerance " << c.byte; }

class HeldToleranceTest : public ShellTest, public ::testing::WithParamInterface<TecCase> {};

TEST_P(HeldToleranceTest, KeptThroughOkAndSave) {
    const TecCase& c = GetParam();
    Start();
    ASSERT_FALSE(HasFatalFailure());
    AddCamera(camsim::KeysOfModelAndProtocol(c.model));
    auto cooling = camsim::CoolingOf(*m_camera);
    ASSERT_TRUE(cooling && cooling->Iic() != nullptr);
    camsim::IicBus& bus = *cooling->Iic();
    // A stored set whose tolerance byte is past the field's range, loaded by File New.
    bus.SetMemory(15, 1);
    bus.SetMemory(6, static_cast<std::uint8_t>(c.byte));
    ConnectThroughTheMenu();
    ASSERT_FALSE(HasFatalFailure());
    m_app->SetFactoryMode(1);
    Frame().ApplyFactoryMenus();
    auto slot = [this] {
        std::uint8_t v = 0;
        EXPECT_EQ(m_app->GetDevice().GetUserParamSlot(&v, 6), 1);
        return int(v);
    };
    ASSERT_EQ(m_app->GetDevice().GetCameraType(), 0x20006);
    ASSERT_EQ(slot(), c.byte);

    // A plain OK, every page visited.
    double shown = -1;
    bool closed = false;
    m_boxes.Clear();
    m_dialogs.QueueHandler([&](QDialog& d) {
        auto* dialog = dynamic_cast<CSetupDialog*>(&d);
        if (dialog == nullptr) return int(QDialog::Rejected);
        CSetupSheet& sheet = *dialog->Sheet();
        for (int i = 0; i < sheet.count(); ++i) sheet.setCurrentIndex(i);
        if (CSetupPage* page = sheet.Page(CFTmpSetupPSheet::PAGE_TEC_CONTROLLER))
            if (auto* spin = page->Control<CSpinEdit>(CFPLTSetUpPPPeltierCtl::IDC_TOLERANCE))
                shown = spin->GetValue();
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        closed = !d.isVisible();
        return d.result();
    });
    Trigger(ID_FACTORY_SETUP3);
    EXPECT_TRUE(closed);
    EXPECT_EQ(shown, c.byte);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
    EXPECT_EQ(slot(), c.byte);
    EXPECT_EQ(Doc()->GetRampTolerance(), c.byte);

    // Save from the Parameter menu with nothing touched stores the byte as held.
    bool saved = false;
    bus.SetMemory(6, 99);  // so that the store is seen
    m_dialogs.QueueHandler([&](QDialog& d) {
        auto* dialog = dynamic_cast<CSetupDialog*>(&d);
        if (dialog == nullptr) return int(QDialog::Rejected);
        dialog->UpdateMenu();
        QAction* save = dialog->MenuAction(CSetupDialog::ID_PARAM_SAVE);
        if (save == nullptr || !save->isEnabled()) return int(QDialog::Rejected);
        save->trigger();
        saved = true;
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
        return d.result();
    });
    Trigger(ID_FACTORY_SETUP3);
    EXPECT_TRUE(saved);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
    EXPECT_EQ(int(bus.Memory(6)), c.byte);
    EXPECT_EQ(slot(), c.byte);
    EXPECT_EQ(Doc()->GetRampTolerance(), c.byte);
}

std::vector<TecCase> TecCases() {
    std::vector<TecCase> out;
    for (const char* model : {"K51517", "K21683", "K51517 bin20006"})
        for (int byte : {0, 11, 200}) out.push_back({model, byte});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Bytes, HeldToleranceTest, ::testing::ValuesIn(TecCases()),
                         [](const auto& info) {
                             std::string name;
                             for (const char* ch = info.param.model; *ch != 0; ++ch)
                                 if (std::isalnum(static_cast<unsigned char>(*ch))) name += *ch;
                             return name + "_" + std::to_string(info.param.byte);
                         });

// The System Gain dialog's gain (0 to 255.99) with the camera holding one past it: shown as
// held; a plain OK, or one after another field was typed, writes it back as held; a step lands
// on the nearer end without a message.
class HeldSystemGainTest : public ShellTest, public ::testing::WithParamInterface<const char*> {
protected:
    CSpinEdit* GainSpin() {
        return Frame().SystemGainDlg()->findChild<CSpinEdit*>(
            QString::number(CSystemGainDlg::IDC_SYSTEM_GAIN));
    }
    // Opens the dialog from the Setup menu with the camera holding the gain.
    void OpenHolding(const std::string& held, const std::shared_ptr<camsim::TextCamera>& text) {
        text->SetState("CDT:SGN", "SGN," + held);
        CSystemGainDlg* dlg = nullptr;
        OpenSystemGain(&dlg);
        m_boxes.Clear();
        m_sim->ClearLog();
    }
};

TEST_P(HeldSystemGainTest, ShownAndWrittenBackAsHeld) {
    const std::string held = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartK20946WithALine());
    auto text = camsim::TextCameraOf(*m_camera);
    ASSERT_NE(text, nullptr);
    CSystemGainDlg* dlg = nullptr;
    // (the camera keeps a float)
    const double value = static_cast<float>(std::stod(held));

    // Shown as held; a plain OK writes it back.
    ASSERT_NO_FATAL_FAILURE(OpenHolding(held, text));
    dlg = Frame().SystemGainDlg();
    EXPECT_DOUBLE_EQ(GainSpin()->GetValue(), value);
    QTest::mouseClick(dlg->findChild<QPushButton*>("1"), Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(text->State("CDT:SGN").value_or(""), "SGN," + held);

    // The data choice changed, then OK: the gain goes back as held. (A typed current or
    // average computes a new gain.)
    ASSERT_NO_FATAL_FAILURE(OpenHolding(held, text));
    auto* image =
        dlg->findChild<QRadioButton*>(QString::number(CSystemGainDlg::IDC_USE_IMAGE_DATA));
    ASSERT_NE(image, nullptr);
    QTest::mouseClick(image, Qt::LeftButton);
    ASSERT_EQ(dlg->GetMode(), 1);
    QTest::mouseClick(dlg->findChild<QPushButton*>("1"), Qt::LeftButton);
    EXPECT_EQ(text->State("CDT:SGN").value_or(""), "SGN," + held);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});

    // A step lands on the nearer end, and OK writes that end.
    ASSERT_NO_FATAL_FAILURE(OpenHolding(held, text));
    QTest::mouseClick(GainSpin(), Qt::LeftButton, {}, GainSpin()->UpButtonRect().center());
    const double nearer = value < 0 ? 0.0 : CSystemGainDlg::kMaxGain;
    EXPECT_DOUBLE_EQ(GainSpin()->GetValue(), nearer);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
    QTest::mouseClick(dlg->findChild<QPushButton*>("1"), Qt::LeftButton);
    EXPECT_EQ(text->State("CDT:SGN").value_or(""), value < 0 ? "SGN,0.00" : "SGN,255.99");
}

INSTANTIATE_TEST_SUITE_P(Gains, HeldSystemGainTest,
                         ::testing::Values("300.50", "256.00", "-5.00", "-0.01"),
                         [](const auto& info) {
                             return std::string("Case") + std::to_string(info.index);
                         });

}  // namespace
