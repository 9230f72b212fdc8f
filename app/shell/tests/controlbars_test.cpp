// The Gain & Offset, Pulse Out and Sensor bars against simulated cameras: the commands each
// control change sends by camera type, the read-back on camera errors and the enabling.
#include <QTest>

#include <algorithm>

#include "bar_fixture.h"
#include "camsim/bincam.h"

namespace {

// Changes the controls of three bars and compares two ends: what the simulated camera received and
// what the bar shows afterwards. A test sets the camera's state, lets the bar read it by
// connecting or Refresh, then acts through Change, Pick or a click. Refusals come from ErrorFault,
// injected for one command, after which the bar must fall back to the camera's value. TakeSettings
// and TakeLines empty what they return, so leftovers are drained before a step whose lines are
// compared. Loops over models rebuild the simulator for each one. BinaryBarTest looks at stored
// setting bytes where the others look at text lines.
camsim::TextFault ErrorFault() {
    camsim::TextFault f;
    f.kind = camsim::TextFaultKind::Refused;
    f.errorNumber = 2;
    return f;
}

// ------------------------------------------------------------------------------ Gain & Offset

class GainOffsetTest : public BarTest {
protected:
    CGainOffsetCtlDocWin& Bar() { return *Frame().GainOffsetBar(); }
    CSpinEdit* Gain() { return Find<CSpinEdit>(&Bar(), IDC_GAIN_SPIN); }
    CSpinEdit* Offset() { return Find<CSpinEdit>(&Bar(), IDC_OFFSET_SPIN); }
    QComboBox* Combo() { return Find<QComboBox>(&Bar(), IDC_GAIN_COMBO); }
    std::string StepText() { return Find<QLabel>(&Bar(), IDC_OFFSET_STEP)->text().toStdString(); }
};

TEST_F(GainOffsetTest, OffsetStepFollowsGainAndTheSignalProcessorRange) {
    StartWith("K51517", {{"text.trigger", "split"}});  // G1
    struct Case {
        const char* spc;  // register 0 as the camera answers it
        int gain;
        int offset;
        double step;
        const char* text;
    };
    // The factor is 1.176 for gain 1 and 2.352 for gain 2, divided by 2000, or by 4000 when bit 7
    // is set, and scaled by 65536. Gain 1 gives 1.176 / 2000 * 65536 = 38.535, shown as 38.5. At
    // offset 100 the step is the mean over the 100 steps, 38.551, shown as 38.6. Offset 0 shows
    // the factor of a single step.
    const Case cases[] = {
        {"0,0000", 1, 1, 1.176 / 2000 * 65536, "38.5"},
        {"0,0000", 1, 100, 117.647 / 2000 * 65536 / 100, "38.6"},
        {"0,00010000000", 2, 0, 2.352 / 4000 * 65536, "38.5"},  // bit 7
        {"0,00001111111", 2, 0, 2.352 / 2000 * 65536, "77.1"},
        {"0,01", 2, 0, 2.352 / 2000 * 65536, "77.1"},  // no bit 7 among the digits
        // Registers above 2047 carry more than 11 digits: bit 7 is the eighth from the right.
        {"0,100010000000", 2, 0, 2.352 / 4000 * 65536, "38.5"},
        {"0,100100000000", 2, 0, 2.352 / 2000 * 65536, "77.1"},
        {"0,1111111101111111", 2, 0, 2.352 / 2000 * 65536, "77.1"},
    };
    for (const Case& c : cases) {
        // Gain stays at 2 from the third case on, so the change from 38.5 to 77.1 can come only
        // from reading the register again.
        m_text->SetState("SPC:0", c.spc);
        Gain()->SetValue(c.gain);
        EXPECT_DOUBLE_EQ(Bar().GetOffsetStep(c.offset), c.step) << c.spc << " " << c.offset;
        Change(Offset(), c.offset);
        EXPECT_EQ(StepText(), c.text) << c.spc << " " << c.offset;
    }
    // Offsets run from -255 to 255 here; one step beyond either end gives 0 and not an
    // extrapolated value.
    EXPECT_EQ(Bar().GetOffsetStep(256), 0.0);
    EXPECT_EQ(Bar().GetOffsetStep(-256), 0.0);
}

TEST_F(GainOffsetTest, CommandsByTypeGroup) {
    struct Case {
        const char* model;
        const char* trigger;
        int gainMax;
        int offsetMin;
        // Either control sends the pair, gain first, so two changes make four lines. The first
        // pair still carries offset 0.
        std::vector<std::string> sent;  // gain 3, offset 6
        double shownOffset;
    };
    // G3 counts offsets in steps of 4 on the wire: 6 / 4 is cut to 1, sent as OFS:1, and the
    // control then shows 1 * 4 = 4. The other groups send the typed 6 unchanged.
    const Case cases[] = {
        {"K51517", "split", 5, -255, {"GAN:3", "OFS:0", "GAN:3", "OFS:6"}, 6},  // G1
        {"K21372", "split", 3, -255, {"GAN:3", "OFS:0", "GAN:3", "OFS:6"}, 6},  // G2
        {"K20946", "single", 10, 0, {"GAN:3", "OFS:0", "GAN:3", "OFS:1"}, 4},   // G3
        {"K3158", "single", 10, 0, {"GAN:3", "OFS:0", "GAN:3", "OFS:6"}, 6},    // G4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        // The fixture has already set up a simulator, so even the first case tears down; each
        // model then starts from the same state.
        TearDown();
        NewSimulator();
        StartWith(c.model, {{"text.trigger", c.trigger}});
        double lo = 0, hi = 0;
        Gain()->GetRange(lo, hi);
        EXPECT_EQ(hi, c.gainMax);
        Offset()->GetRange(lo, hi);
        EXPECT_EQ(lo, c.offsetMin);
        Change(Gain(), 3);
        Change(Offset(), 6);
        EXPECT_EQ(TakeSettings(), c.sent);
        EXPECT_EQ(Offset()->GetValue(), c.shownOffset);
    }
}

TEST_F(GainOffsetTest, RefusedValuesReadTheCameraBack) {
    // The camera's offset 5 appears as 5 * 4 = 20 in this group.
    StartWith("K20946", {{"text.state.?ofs", "5"}, {"text.state.?gan", "2"}});  // G3
    EXPECT_EQ(Offset()->GetValue(), 20);
    EXPECT_EQ(Gain()->GetValue(), 2);
    m_text->InjectFault("GAN", ErrorFault());
    Change(Gain(), 7);
    EXPECT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(Gain()->GetValue(), 2);
    // The offset does not follow a refused gain, so GAN:7 stands alone.
    EXPECT_EQ(TakeSettings(), std::vector<std::string>{"GAN:7"});
    m_boxes.Clear();
    m_text->InjectFault("OFS", ErrorFault());
    Change(Offset(), 40);
    // The camera still holds 5, so the typed 40 gives way to 20.
    EXPECT_EQ(Offset()->GetValue(), 20);
}

TEST_F(GainOffsetTest, ComboModeOfACameraWithoutHsReadOut) {
    StartWith("K3158", {{"text.com", "FFT,2P,LS,IMG,1,16B"}, {"text.state.?gan", "4"}});  // G4
    EXPECT_EQ(Bar().IsComboMode(), 1);
    EXPECT_TRUE(Gain()->isHidden());
    EXPECT_FALSE(Combo()->isHidden());
    EXPECT_EQ(Combo()->currentText(), "4");
    // The combo box takes the place of the hidden spin control, so exactly one gain control is
    // seen at that position.
    EXPECT_EQ(Combo()->pos(), Gain()->pos());
    EXPECT_FALSE(Offset()->isEnabled());
    // Item 3 sends gain 8: the value of the item goes out, not its index.
    Pick(Combo(), 3);
    EXPECT_EQ(TakeSettings(), std::vector<std::string>{"GAN:8"});  // the offset is not sent
    // Queries of the read: no offset either.
    Bar().Refresh();
    for (const std::string& l : TakeLines()) EXPECT_NE(l, "?OFS");
}

// ------------------------------------------------------------------------------ Pulse Out

class PulseOutTest : public BarTest {
protected:
    COutPulseCtlDocWin& Bar() { return *Frame().PulseOutBar(); }
    QComboBox* Mode() { return Find<QComboBox>(&Bar(), IDC_PULSE_MODE); }
    std::string Label(int id) { return Find<QLabel>(&Bar(), id)->text().toStdString(); }
};

TEST_F(PulseOutTest, ModeMappingBothWaysWithTheUnitText) {
    // The reply's first field picks the item, the second the polarity label, and the next two the
    // delay and width shown with their unit.
    StartWith("K20946", {{"text.state.?epm", "E,N,5,20,S"}});  // type 0x2003: automatic mode
    EXPECT_EQ(Items(Mode()), (std::vector<std::string>{"Off", "On", "Auto"}));
    EXPECT_EQ(Mode()->currentIndex(), 1);
    EXPECT_EQ(Label(IDC_PULSE_POLARITY), "Neg.");
    EXPECT_EQ(Label(IDC_PULSE_DELAY), "5 msec");
    EXPECT_EQ(Label(IDC_PULSE_WIDTH), "20 msec");
    struct Case {
        int index;
        const char* sent;
    };
    // A write replaces just the first field (D, E or A for items 0, 1 and 2) and repeats the other
    // four as the camera gave them. Picking in the order 0, 2, 1 makes each pick a real change.
    for (const Case& c :
         {Case{0, "EPM:D,N,5,20,S"}, Case{2, "EPM:A,N,5,20,S"}, Case{1, "EPM:E,N,5,20,S"}}) {
        Pick(Mode(), c.index);
        EXPECT_EQ(TakeSettings(), std::vector<std::string>{c.sent});
    }
    for (const auto& [camera, index] : std::vector<std::pair<const char*, int>>{
             {"D,P,1,2,S", 0}, {"E,P,1,2,S", 1}, {"A,P,1,2,S", 2}}) {
        // The state is changed behind the bar's back, so the index can follow only through the
        // read in Refresh.
        m_text->SetState("EPM", camera);
        Bar().Refresh();
        EXPECT_EQ(Mode()->currentIndex(), index) << camera;
    }
    // A refused write shows the camera's mode again.
    m_text->InjectFault("EPM", ErrorFault());
    // The loop above left the camera in A, so the refused Off goes back to item 2, not to the item
    // last picked by hand.
    Pick(Mode(), 0);
    EXPECT_EQ(Mode()->currentIndex(), 2);
    EXPECT_TRUE(m_boxes.Texts().empty());  // sent without error report
}

TEST_F(PulseOutTest, AutoOnlyWithTheAutomaticModeAndTheValuesKeptOnShow) {
    StartWith("K3158");  // type 0x103: no automatic mode
    EXPECT_EQ(Items(Mode()), (std::vector<std::string>{"Off", "On"}));
    EXPECT_TRUE(Mode()->isEnabled());
    EXPECT_FALSE(Label(IDC_PULSE_WIDTH).empty());
    const int index = Mode()->currentIndex();
    // An index of -1 would mean an empty selection, and the comparison after hide and show would
    // then prove nothing.
    EXPECT_GE(index, 0);
    const std::string polarity = Label(IDC_PULSE_POLARITY), delay = Label(IDC_PULSE_DELAY),
                      width = Label(IDC_PULSE_WIDTH);
    // Showing the bar again must neither add the mode items a second time nor blank the labels.
    Bar().hide();
    Bar().show();
    EXPECT_EQ(Label(IDC_PULSE_POLARITY), polarity);
    EXPECT_EQ(Label(IDC_PULSE_DELAY), delay);
    EXPECT_EQ(Label(IDC_PULSE_WIDTH), width);
    EXPECT_EQ(Items(Mode()), (std::vector<std::string>{"Off", "On"}));
    EXPECT_EQ(Mode()->currentIndex(), index);
    // The part-number flag disables the bar.
    m_app->SetPartNumberFlag(1);
    // The flag belongs to the application, so the bar takes it over when it is refreshed.
    Bar().Refresh();
    EXPECT_FALSE(Mode()->isEnabled());
}

TEST_F(PulseOutTest, CameraWithoutPulseOutputLeavesTheBarDisabled) {
    StartWith("K4712");
    EXPECT_FALSE(Mode()->isEnabled());
    // Without a pulse output, reading and writing both report 0 and no setting goes out.
    EXPECT_EQ(Bar().ReadFromCamera(), 0);
    EXPECT_EQ(Bar().WriteToCamera(), 0);
    EXPECT_TRUE(TakeSettings().empty());
}

// ------------------------------------------------------------------------------ Sensor

class SensorBarTest : public BarTest {
protected:
    CSensorCtlDocWin& Bar() { return *Frame().SensorBar(); }
    QComboBox* List() { return Find<QComboBox>(&Bar(), IDC_SENSOR_LIST); }
    QCheckBox* Mpp() { return Find<QCheckBox>(&Bar(), IDC_SENSOR_MPP); }
    std::string Size() { return Find<QLabel>(&Bar(), IDC_SENSOR_SIZE)->text().toStdString(); }
};

TEST_F(SensorBarTest, FactoryOnlySensorsOnlyInFactoryMode) {
    StartWith("K20946", {{"text.sensorid", "3"}});  // type 0x2003
    // Items are not sensor ids: sensor 3 sits at index 1 because the ids between are left out of
    // this list. Code that maps one to the other has to go through the bar's id list.
    EXPECT_EQ(Items(List()), (std::vector<std::string>{"0 - 2068 x 70", "3 - 1044 x 70"}));
    EXPECT_EQ(List()->currentIndex(), 1);
    EXPECT_EQ(Bar().GetSelectedSensorId(), 3);
    EXPECT_EQ(Size(), "1044 x 70");
    EXPECT_FALSE(Mpp()->isEnabled());

    Pick(List(), 0);
    EXPECT_EQ(TakeSettings(), std::vector<std::string>{"CCD:0"});
    EXPECT_EQ(Size(), "2068 x 70");
    EXPECT_EQ(Bar().GetSelectedSensorId(), 0);

    // A refused change reads the camera back.
    m_text->InjectFault("CCD", ErrorFault());
    Pick(List(), 1);
    EXPECT_EQ(m_boxes.Texts().size(), 1u);
    // Item 1 asked for sensor 3. The camera refused and still has 0, so selection and id return to
    // it.
    EXPECT_EQ(Bar().GetSelectedSensorId(), 0);
    EXPECT_EQ(List()->currentIndex(), 0);
    // Drains the refused command, so that the factory-mode pick below is compared alone.
    TakeSettings();

    m_app->SetFactoryMode(1);
    Bar().Refresh();
    EXPECT_EQ(List()->count(), 8);
    // With eight items listed, index 7 is sensor 7, while index 1 stood for sensor 3 in the short
    // list.
    Pick(List(), 7);
    EXPECT_EQ(TakeSettings(), std::vector<std::string>{"CCD:7"});
    EXPECT_EQ(Size(), "2118 x 190");

    // Out of factory mode the camera's factory-only sensor is in no item: no selection.
    m_app->SetFactoryMode(0);
    Bar().Refresh();
    EXPECT_EQ(List()->count(), 2);
    // The camera still holds sensor 7, but the list is back to 0 and 3. The bar shows nothing
    // selected and does not fall back to some other sensor, which would misstate the camera.
    EXPECT_EQ(Bar().GetSelectedSensorId(), -1);
    EXPECT_EQ(Size(), "");
    EXPECT_EQ(List()->currentIndex(), -1);
}

TEST_F(SensorBarTest, LineRateTypeWithItsSensorsAsksTheCameraOncePerFill) {
    StartWith("K21684", {{"text.trigger", "split"}, {"text.sensorid", "27"}});  // 0x20009
    EXPECT_EQ(Bar().SensorIds(), (std::vector<int>{26, 27, 28, 29}));
    // Empties the lines from connecting, so the count below covers a single fill.
    TakeLines();
    Bar().FillSensorList();
    const auto lines = TakeLines();
    // One query per fill, although the list has four sensors.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "?CCD"), 1);
    EXPECT_EQ(Bar().GetSelectedSensorId(), 27);  // a refill keeps the sensor selected
    EXPECT_EQ(List()->currentIndex(), 1);
    EXPECT_EQ(Bar().ReadFromCamera(), 1);
    EXPECT_EQ(Bar().GetSelectedSensorId(), 27);
    EXPECT_EQ(Size(), "512 x 1");

    // A sensor whose storage the measurement bar's multi-line count exceeds is refused.
    CMeasureCtlDocWin& measure = *Frame().MeasureBar();
    m_app->SetMeasureMode(1);
    // The count of 800 lies between the two storages: above the 512 lines of sensor 27 and below
    // the 1024 of sensor 26.
    Change(Find<CSpinEdit>(&measure, IDC_MEAS_COUNT), 800);
    // Starts with averaging and multi-line both off, so that ticking the box below turns on
    // multi-line alone.
    measure.ClearAveragingAndMultiLine();
    Find<QCheckBox>(&measure, IDC_MEAS_MULTILINE)->setChecked(true);
    TakeSettings();
    m_boxes.Clear();
    // Item 1 is already the current one; picking it again still runs the check, as a user's choice
    // would.
    Pick(List(), 1);  // sensor 27: 512 lines
    EXPECT_EQ(m_boxes.Texts(),
              std::vector<std::string>{"The Line Number to exceed 512 cannot be specified in "
                                       "the current setting condition."});
    // The check comes before the write, so the camera sees no CCD command.
    EXPECT_TRUE(TakeSettings().empty());
    Pick(List(), 0);  // sensor 26: 1024 lines
    EXPECT_EQ(TakeSettings(), std::vector<std::string>{"CCD:26"});
}

TEST_F(SensorBarTest, MppModeForItsThreeTypes) {
    for (const char* model : {"K21372", "K21372-01", "K21372-01X", "K21327"}) {
        SCOPED_TRACE(model);
        TearDown();
        NewSimulator();
        // K21327 is the counter-example, with sensor 8 in place of 12.
        const bool mpp = std::string(model) != "K21327";
        StartWith(model, {{"text.trigger", "split"},
                          {"text.sensorid", mpp ? "12" : "8"},
                          {"text.state.?mpp", "1"}});
        EXPECT_EQ(Mpp()->isEnabled(), mpp);
        // The camera answers 1 to the mode query for each of the four models, yet the box is
        // ticked just where the type has the mode.
        EXPECT_EQ(Mpp()->isChecked(), mpp);
        if (!mpp) continue;
        Mpp()->click();
        // The mode goes out together with its sensor, and the sensor comes first. The box started
        // ticked from the camera's 1, so the click sends 0.
        EXPECT_EQ(TakeSettings(), (std::vector<std::string>{"CCD:12", "MPP:0"}));
    }
}

// Shown from the View menu, the bar keeps the camera's sensor selected: the combo box names it
// beside its size, the capacitance pane (which follows the selected sensor) keeps its text, and
// the first click on "MPP" sends the sensor and the mode.
TEST_F(SensorBarTest, ShowingTheBarKeepsItsSensorSelected) {
    struct Case {
        const char* model;  // with the binary protocol after a blank
        int sensor;
        // A null size or capacitance means that no fixed text is expected; the text is then
        // compared only with itself before and after showing.
        const char* size;
        const char* capacitance;  // the pane's text for the selected sensor
        bool mpp;
    };
    const Case cases[] = {{"K21684", 27, "512 x 1", "1.0 [pF]", false},
                          {"K21684 bin20006", 27, "512 x 1", "1.0 [pF]", false},
                          {"K21372", 12, nullptr, nullptr, true},
                          {"K21372 bin20007", 12, nullptr, nullptr, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        TearDown();
        NewSimulator();
        Start();
        auto keys = camsim::KeysOfModelAndProtocol(c.model);
        const bool binary = keys.count("protocol") != 0;
        // The key for the sensor differs between the binary and the text simulator.
        keys[binary ? "sensor_id" : "text.sensorid"] = std::to_string(c.sensor);
        AddCamera(keys);
        ConnectThroughTheMenu();
        // A fatal assertion in a helper returns from that helper alone, so the test has to ask
        // whether one failed before it goes on.
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(Bar().isHidden());
        ASSERT_EQ(Bar().GetSelectedSensorId(), c.sensor);
        // Kept from before the bar is shown, to compare with the pane afterwards.
        const std::string capacitance = Frame().CapacitanceText();
        if (c.capacitance != nullptr) {
            ASSERT_EQ(capacitance, c.capacitance);
        }
        const std::string size = Size();
        if (c.size != nullptr) {
            ASSERT_EQ(size, c.size);
        }

        Trigger(ID_VIEW_SENSOR_BAR);
        ASSERT_TRUE(Bar().isVisible());
        const auto& ids = Bar().SensorIds();
        const auto at = std::find(ids.begin(), ids.end(), c.sensor);
        ASSERT_NE(at, ids.end());
        // The id list and the combo box share one order, so the position of the id is the expected
        // index.
        EXPECT_EQ(List()->currentIndex(), at - ids.begin());
        EXPECT_EQ(Bar().GetSelectedSensorId(), c.sensor);
        EXPECT_EQ(Size(), size);
        EXPECT_EQ(Frame().CapacitanceText(), capacitance);
        if (!c.mpp) continue;

        camsim::BinaryCamera* bin = camsim::FindBinaryCamera(*m_camera);
        auto text = camsim::TextCameraOf(*m_camera);
        // The binary camera's requests are not cleared, so the count so far marks where those of
        // the click begin. The text camera's lines are cleared instead.
        const std::size_t mark = bin != nullptr ? bin->Requests().size() : 0;
        if (text) text->ClearReceivedLines();
        ASSERT_TRUE(Mpp()->isEnabled());
        const bool ticked = !Mpp()->isChecked();
        // Aims near the left edge, where the tick box is; a click on the blank part to the right
        // of the label would not toggle it.
        QTest::mouseClick(Mpp(), Qt::LeftButton, {}, QPoint(4, Mpp()->height() / 2));
        EXPECT_EQ(Mpp()->isChecked(), ticked);
        std::vector<std::string> settings;
        if (bin != nullptr) {
            const auto requests = bin->Requests();
            // Byte 1 is the code and byte 2 the low byte of the value, so a request needs at least
            // three bytes to be looked at. Codes from 128 up are left out. A request with 7 and 12
            // in these places becomes "7:12".
            for (std::size_t i = mark; i < requests.size(); ++i)
                if (requests[i].size() >= 3 && requests[i][1] < 128)
                    settings.push_back(std::to_string(requests[i][1]) + ":" +
                                       std::to_string(requests[i][2]));
            // The sensor (code 7) and the MPP mode (code 42).
            EXPECT_EQ(settings, (std::vector<std::string>{"7:12", "42:" + std::to_string(ticked)}));
        } else {
            // Lines starting with a question mark are queries; the rest are settings.
            for (const std::string& l : text->ReceivedLines())
                if (l[0] != '?') settings.push_back(l);
            EXPECT_EQ(settings,
                      (std::vector<std::string>{"CCD:12", "MPP:" + std::to_string(ticked)}));
        }
    }
}

TEST_F(SensorBarTest, TypeWithoutASensorListLeavesTheBarEmpty) {
    StartWith("K4712");
    EXPECT_EQ(List()->count(), 0);
    EXPECT_FALSE(List()->isEnabled());
    EXPECT_EQ(Size(), "");
    EXPECT_EQ(Bar().GetSelectedSensorId(), -1);
    // With no sensor selected there is nothing to write, and 0 comes back.
    EXPECT_EQ(Bar().WriteToCamera(), 0);
}

}  // namespace

// ------------------------------------------------------------------------------ binary camera

// A camera of the 0x20007 family that takes binary command records: the bars' commands reach
// it through the command library (setting codes GAN 4, OFS 5, CCD 7, MPP 42, LRT 43).
class BinaryBarTest : public BarTest {
protected:
    void StartBinary(const std::string& model) {
        Start();
        AddCamera({{"protocol", "bin20007"}, {"model", model}});
        Connect();
        m_bin = camsim::FindBinaryCamera(*m_camera);
        // These assertions leave StartBinary only, not the calling test.
        ASSERT_NE(m_bin, nullptr);
        ASSERT_EQ(m_app->GetDevice().GetBinaryMode(), 1);
        RefreshBars();
        // Messages raised while connecting and refreshing are dropped, so a test sees just its
        // own.
        m_boxes.Clear();
    }
    // The 16-bit value the camera stored for a setting code (-1 when never set).
    int Stored16(int code) {
        const std::vector<std::uint8_t> bytes = m_bin->Stored(code);
        if (bytes.size() < 2) return -1;
        return bytes[0] | (bytes[1] << 8);
    }
    // Points into the simulated camera and does not own it; it is null until StartBinary has run.
    camsim::BinaryCamera* m_bin = nullptr;
};

TEST_F(BinaryBarTest, GainOffsetSensorAndMppReachTheBinaryCamera) {
    StartBinary("K21372");
    ASSERT_EQ(m_app->GetDevice().GetCameraType(), 0x20008);
    CGainOffsetCtlDocWin& gain = *Frame().GainOffsetBar();
    Change(Find<CSpinEdit>(&gain, IDC_GAIN_SPIN), 2);
    Change(Find<CSpinEdit>(&gain, IDC_OFFSET_SPIN), -5);
    EXPECT_EQ(Stored16(4), 2);
    // 256 - (-5) = 261, which is bit 8 set with the magnitude 5 in the low byte.
    EXPECT_EQ(Stored16(5), 261);  // a negative offset goes as 256 minus it
    // Puts a different number into the control without sending it. The refresh must then turn the
    // camera's 261 back into -5, which shows that the value was read and not just left standing.
    Find<CSpinEdit>(&gain, IDC_OFFSET_SPIN)->SetValue(0);
    gain.Refresh();
    EXPECT_EQ(Find<CSpinEdit>(&gain, IDC_OFFSET_SPIN)->GetValue(), -5);
    EXPECT_TRUE(m_boxes.Texts().empty());

    CSensorCtlDocWin& sensor = *Frame().SensorBar();
    ASSERT_EQ(sensor.SensorIds(), (std::vector<int>{12, 13}));
    QComboBox* list = Find<QComboBox>(&sensor, IDC_SENSOR_LIST);
    Pick(list, 1);
    EXPECT_EQ(Stored16(7), 13);
    EXPECT_EQ(sensor.GetSelectedSensorId(), 13);
    Find<QCheckBox>(&sensor, IDC_SENSOR_MPP)->click();
    // Follows whatever state the click produced, so the test does not depend on the mode the
    // camera starts with.
    EXPECT_EQ(Stored16(42), Find<QCheckBox>(&sensor, IDC_SENSOR_MPP)->isChecked() ? 1 : 0);
    EXPECT_NE(Stored16(42), -1);
}
