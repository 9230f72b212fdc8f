// Device settings in "Vorn-USB.ini" and "Restrict.ini", the history exclude list, transfer
// frequencies, storage lines, the measure-mode binning and the capability queries.
#include "ProfileIO.h"
#include "StringTable.h"
#include "device_fixture.h"

namespace {

// Checks how the device object keeps its settings in the two ini files and how it derives values
// from the camera's text replies and from the command library's tables. A test calls Start() with
// a camera type, model, bus and extra keys, which builds the camera first and then connects. After
// that it sets camera replies through m_text, calls the device, and compares return values, ini
// text and the lines in Sent(). Start() leaves Sent() empty, so what shows up there comes from the
// calls under test. NoLibraryTest repeats the capability queries with the command library absent.
class SettingsTest : public DeviceTest {
protected:
    void SetUp() override { vornres::SetForcedLanguage(vornres::Language::English); }
    void Start(int type, const char* model = "K4712", camsim::Bus bus = camsim::Bus::Usb,
               std::map<std::string, std::string> keys = {}) {
        // Assigned last, so the model parameter wins over a "model" entry in keys. The map is
        // taken by value so that it can be changed here.
        keys["model"] = model;
        MakeCamera(keys, bus);
        Connect(type);
    }
};

TEST_F(SettingsTest, RestrictionsKeepThresholdsOnlyForTheModesThatUseThem) {
    Start(0);
    // The frame-rate exposure survives only in mode 2, the interval and temperature exposure only
    // in mode 3; in other modes they read as 0. Modes out of range, here 7 and 5, become 0 and the
    // read still returns 1. A missing key in either section returns 0 and zeroes both sections,
    // even the complete one.
    const struct {
        const char* ini;
        int result;
        tagRESTRICT_INFO expected;
    } cases[] = {
        {"[Restrict.Temperature]\r\nMode=3\r\nIntervalTime=60\r\nExposureTime=500\r\n"
         "[Restrict.FrameRate]\r\nMode=2\r\nExposureTime=70\r\n",
         1,
         {2, 70, 3, 60, 500}},
        {"[Restrict.Temperature]\r\nMode=1\r\nIntervalTime=60\r\nExposureTime=500\r\n"
         "[Restrict.FrameRate]\r\nMode=1\r\nExposureTime=70\r\n",
         1,
         {1, 0, 1, 0, 0}},
        {"[Restrict.Temperature]\r\nMode=7\r\nIntervalTime=60\r\nExposureTime=500\r\n"
         "[Restrict.FrameRate]\r\nMode=5\r\nExposureTime=70\r\n",
         1,
         {0, 0, 0, 0, 0}},
        // An incomplete file restricts nothing: each section alone, a key missing.
        {"[Restrict.Temperature]\r\nMode=2\r\n", 0, {0, 0, 0, 0, 0}},
        {"[Restrict.Temperature]\r\nMode=3\r\nIntervalTime=60\r\nExposureTime=500\r\n",
         0,
         {0, 0, 0, 0, 0}},
        {"[Restrict.FrameRate]\r\nMode=2\r\nExposureTime=70\r\n", 0, {0, 0, 0, 0, 0}},
        {"[Restrict.Temperature]\r\nMode=1\r\nIntervalTime=60\r\n"
         "[Restrict.FrameRate]\r\nMode=1\r\nExposureTime=70\r\n",
         0,
         {0, 0, 0, 0, 0}},
        {"", 0, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        m_folders.WriteProgFile("Restrict.ini", c.ini);
        // No expected value is 9, so a field that the read left untouched fails the comparison,
        // also in the cases that return 0.
        tagRESTRICT_INFO info{9, 9, 9, 9, 9};
        EXPECT_EQ(m_device->ReadRestrictions(&info), c.result) << c.ini;
        EXPECT_EQ(info.frameRateMode, c.expected.frameRateMode) << c.ini;
        EXPECT_EQ(info.frameRateExposure, c.expected.frameRateExposure) << c.ini;
        EXPECT_EQ(info.temperatureMode, c.expected.temperatureMode) << c.ini;
        EXPECT_EQ(info.intervalTime, c.expected.intervalTime) << c.ini;
        EXPECT_EQ(info.temperatureExposure, c.expected.temperatureExposure) << c.ini;
    }
}

TEST_F(SettingsTest, WrittenRestrictionsReadBack) {
    Start(0);
    // Inputs are frame-rate mode and exposure, then temperature mode, interval and exposure. In
    // the second case mode 1 drops the 70 and mode 2 drops the 60 and the 500. In the third, modes
    // 4 and 9 are out of range and turn into 0, while the write still succeeds.
    const struct {
        int in[5];
        tagRESTRICT_INFO out;
    } cases[] = {
        {{2, 70, 3, 60, 500}, {2, 70, 3, 60, 500}},
        {{1, 70, 2, 60, 500}, {1, 0, 2, 0, 0}},
        {{4, 70, 9, 60, 500}, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(m_device->WriteRestrictions(c.in[0], c.in[1], c.in[2], c.in[3], c.in[4]), 1);
        tagRESTRICT_INFO info;
        EXPECT_EQ(m_device->ReadRestrictions(&info), 1);
        EXPECT_EQ(info.frameRateMode, c.out.frameRateMode);
        EXPECT_EQ(info.frameRateExposure, c.out.frameRateExposure);
        EXPECT_EQ(info.temperatureMode, c.out.temperatureMode);
        EXPECT_EQ(info.intervalTime, c.out.intervalTime);
        EXPECT_EQ(info.temperatureExposure, c.out.temperatureExposure);
    }
    // The file now holds the last case. Its zeros must be present as written keys, because leaving
    // a key out would make the next read return 0.
    const std::string text = m_folders.ReadProgFile("Restrict.ini");
    EXPECT_NE(text.find("Mode=0"), std::string::npos);
    EXPECT_NE(text.find("IntervalTime=0"), std::string::npos);
}

TEST_F(SettingsTest, MeasureModeStatusPerCameraModel) {
    Start(0x2004, "K21449");
    // The section is chosen by camera type, so settings saved for one model do not overwrite those
    // of another in the same file.
    EXPECT_EQ(CVornDevice::MeasureModeSection(0x2004), "MeasureMode.Status.K21449");
    EXPECT_EQ(CVornDevice::MeasureModeSection(0x20014), "MeasureMode.Status.K21372");
    EXPECT_EQ(CVornDevice::MeasureModeSection(0x101), "MeasureMode.Status.K20946");

    m_app.settings.SetScanningMode(2);
    m_app.settings.SetMonitorDataMode(1);
    ASSERT_EQ(m_device->SaveMeasureModeStatus(), 1);
    const std::string ini = m_folders.ReadProgFile("Vorn-USB.ini");
    EXPECT_NE(ini.find("[MeasureMode.Status.K21449]"), std::string::npos);
    EXPECT_NE(ini.find("Measure.Mode=2"), std::string::npos);

    // Both settings are moved away from the saved 2 and 1, so the values checked after the load
    // can only have come from the file.
    m_app.settings.SetScanningMode(1);
    m_app.settings.SetMonitorDataMode(0);
    EXPECT_EQ(m_device->LoadMeasureModeStatus(), 1);
    EXPECT_EQ(m_app.settings.GetScanningMode(), 2);
    EXPECT_EQ(m_app.settings.GetMonitorDataMode(), 1);

    // Invalid values change nothing.
    CProfileIO::WriteInt("MeasureMode.Status.K21449", "Monitor.Type", 2);
    // The file still has a valid Measure.Mode=2. That the setting stays 1 shows that both values
    // are checked before either is applied.
    m_app.settings.SetScanningMode(1);
    EXPECT_EQ(m_device->LoadMeasureModeStatus(), 0);
    EXPECT_EQ(m_app.settings.GetScanningMode(), 1);
}

TEST_F(SettingsTest, ContinuousMonitorNeedsStorageLinesOnUsb) {
    Start(0x20009, "K21684");
    m_folders.WriteProgFile("Vorn-USB.ini",
                            "[MeasureMode.Status.K21684]\r\nMeasure.Mode=1\r\nMonitor.Type=1\r\n");
    m_text->SetState("CCD", "5");  // not a storage-line sensor: the library's count (100)
    EXPECT_EQ(m_device->LoadMeasureModeStatus(), 1);
    EXPECT_EQ(m_app.settings.GetMonitorDataMode(), 1);
    // The load still returns 1 when the camera refuses ?CCD. Only the continuous monitor mode is
    // given up, since it needs more than one storage line: with 100 lines the file's 1 is kept,
    // with at most 1 line it becomes 0.
    m_text->InjectFault("CCD", {camsim::TextFaultKind::Error, 1});  // no maximum: at most 1
    EXPECT_EQ(m_device->LoadMeasureModeStatus(), 1);
    EXPECT_EQ(m_app.settings.GetMonitorDataMode(), 0);
}

TEST_F(SettingsTest, BoardStateIsSavedAtDisconnectAndLoadedBack) {
    Start(0, "K4712", camsim::Bus::Board);
    ASSERT_EQ(m_device->SetImgTriggerMode(1, 1, 0, 0, 0, 123), 1);
    ASSERT_EQ(m_device->SetIoSignal(0, 1, 1), 1);
    // No save call comes before the file is read below, so it is this disconnect that writes the
    // trigger and I/O state.
    ASSERT_EQ(m_device->Connect(CONNECT_NONE, "", "", 1), 1);
    const std::string ini = m_folders.ReadProgFile("Vorn-USB.ini");
    EXPECT_NE(ini.find("Trigger.Mode=1"), std::string::npos);
    EXPECT_NE(ini.find("Trigger.Output.Pulse=123"), std::string::npos);
    EXPECT_NE(ini.find("I/O.Out1=0"), std::string::npos);
    EXPECT_NE(ini.find("I/O.Out3=1"), std::string::npos);

    Connect();
    // Connect() made a new device object, but the simulated camera is the same one as before.
    // Other trigger values are set first so that the 1 and 123 found afterwards must come from the
    // file.
    ASSERT_EQ(m_device->SetImgTriggerMode(0, 0, 1, 1, 0, 0), 1);
    EXPECT_EQ(m_device->LoadBoardSettings(), 1);
    int v[6] = {};
    ASSERT_EQ(m_device->GetImgTriggerMode(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), 1);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[5], 123);
    int in = 0, o1 = -1, o2 = -1, o3 = -1;
    ASSERT_EQ(m_device->GetIoSignal(&in, &o1, &o2, &o3), 1);
    // The three outputs are packed into one number: 0, 1, 1 gives 0 * 100 + 1 * 10 + 1 = 11. An
    // output left at its initial -1 would change the result.
    EXPECT_EQ(o1 * 100 + o2 * 10 + o3, 11);
}

TEST_F(SettingsTest, BoardSettingsMissingFromTheFileTakeTheirDefaults) {
    Start(0, "K4712", camsim::Bus::Board);
    m_folders.WriteProgFile("Vorn-USB.ini", "[PCI.Trigger]\r\nTrigger.Mode=2\r\n");
    // These values differ from the expected ones in all trigger fields but the soft start, and the
    // outputs 0, 1, 1 are the reverse of the defaults 1, 0, 0. A load that skipped absent keys
    // would leave them standing.
    ASSERT_EQ(m_device->SetImgTriggerMode(1, 1, 0, 0, 0, 77), 1);
    ASSERT_EQ(m_device->SetIoSignal(0, 1, 1), 1);
    EXPECT_EQ(m_device->LoadBoardSettings(), 1);
    int v[6] = {-1, -1, -1, -1, -1, -1};
    ASSERT_EQ(m_device->GetImgTriggerMode(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), 1);
    // mode from the file; through 0, input level 1, output level 1, soft start 0, pulse 0
    EXPECT_EQ(std::vector<int>(v, v + 6), (std::vector<int>{2, 0, 1, 1, 0, 0}));
    int in = 0, o1 = -1, o2 = -1, o3 = -1;
    ASSERT_EQ(m_device->GetIoSignal(&in, &o1, &o2, &o3), 1);
    EXPECT_EQ(std::vector<int>({o1, o2, o3}), (std::vector<int>{1, 0, 0}));
}

TEST_F(SettingsTest, HistoryExcludeListByFactoryMode) {
    Start(0);
    const auto excludes = m_device->History().GetExcludes();
    ASSERT_EQ(excludes.size(), 53u);
    EXPECT_EQ(excludes.front().pattern, "@TMP");
    EXPECT_EQ(excludes[2].pattern, "?COM");
    EXPECT_EQ(excludes.back().pattern, "@?TPR");
    for (const auto& e : excludes) EXPECT_EQ(e.matchMode, 1);
    // Building the list replaces the old one instead of adding to it: 53 patterns shrink to one.
    m_device->BuildHistoryExcludeList(1);
    ASSERT_EQ(m_device->History().GetExcludes().size(), 1u);
    std::string reply;
    m_device->SendCommand("@TMP:1\r\n", reply, 0, 1);
    m_device->SendCommand("?PXF:H\r\n", reply, 0, 1);
    // Two lines were sent but one is counted, because @TMP matches the single pattern that
    // remains.
    ASSERT_EQ(m_device->History().GetCount(), 1);
    EXPECT_EQ(m_device->History().GetLine(0).rfind("?PXF:H", 0), 0u);
}

TEST_F(SettingsTest, TransferFrequenciesByCalculationKind) {
    // For type 0x101 the vertical clock is the horizontal one divided by twice the VCF value: 12.5
    // MHz / (2 * 10) = 625 kHz, and with VCF 1 simply half. Type 0x20009 takes FPH times 1000 as
    // the horizontal clock, so 2500 gives 2.5 MHz, and has no vertical one. A zero divider or an
    // unusable word makes the call return 0 with both clocks at 0.
    const struct {
        int type;
        const char* model;
        std::map<std::string, std::string> state;
        int result;
        double horizontal, vertical;
    } cases[] = {
        {0x101,
         "K4712",
         {{"MCF", "0,0,0,2,0,92"}, {"COM", "FFT,2P,HS,LN,1,16B"}, {"VCF", "10"}},
         1,
         12.5e6,
         625e3},
        {0x101,
         "K4712",
         {{"MCF", "0,0,0,0,1,0"}, {"COM", "FFT,2P,LS,LN,1,16B"}, {"VCF", "1"}},
         1,
         8 * 16e6 / (10 * 3) / 8,
         8 * 16e6 / (10 * 3) / 8 / 2},
        {0x101, "K4712", {{"MCF", "0,0,0,8,0,0"}, {"VCF", "1"}}, 0, 0, 0},
        {0x1001, "K4390", {{"HCF", "1"}, {"VCF", "4"}}, 1, 2e6, 62.5e3},
        {0x1001, "K4390", {{"HCF", "3"}, {"VCF", "4"}}, 0, 0, 0},
        {0x1001, "K4390", {{"HCF", "1"}, {"VCF", "0"}}, 0, 0, 0},
        {0x2002, "K51516", {{"BCK", "2"}, {"VCF", "3"}}, 1, 48e6 / 192, 48e6 / 24},
        {0x2005, "K21450", {{"BCK", "0"}, {"VCF", "3"}}, 1, 12e6 / 12, 12e6 / 24},
        {0x20009, "K21684", {{"FPH", "2500"}}, 1, 2.5e6, 0},
        // Garbled synthesizer words: no division by zero, no NaN, no negative clock.
        {0x101, "K4712", {{"MCF", ",,,,-2,?"}, {"VCF", "1"}}, 0, 0, 0},
        {0x101, "K4712", {{"MCF", "0,0,0,2,4294967294,92"}, {"VCF", "1"}}, 0, 0, 0},
        {0x101, "K4712", {{"MCF", "0,0,0,2,0,-8"}, {"VCF", "1"}}, 0, 0, 0},
        {0x101, "K4712", {{"MCF", "0,0,0,2,-3,92"}, {"VCF", "1"}}, 0, 0, 0},
        {0x20009, "K21684", {{"FPH", "-5"}}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Start(c.type, c.model);
        for (const auto& [k, v] : c.state) m_text->SetState(k, v);
        // The -1 start values show that a failing calculation writes its zeros. Mind the order:
        // the call takes the vertical clock first, while the table lists the horizontal one first.
        double v = -1, h = -1;
        EXPECT_EQ(m_device->CalcTransferFrequencies(&v, &h), c.result) << std::hex << c.type;
        EXPECT_DOUBLE_EQ(h, c.horizontal) << std::hex << c.type;
        EXPECT_DOUBLE_EQ(v, c.vertical) << std::hex << c.type;
        // Start() runs once per case, so the previous device and camera are torn down here. The
        // test framework calls TearDown() again after the body, so it has to bear being called
        // twice.
        TearDown();
    }
}

TEST_F(SettingsTest, StorageLinesAreCutToTheSensorsMaximum) {
    Start(0x20009, "K21684");
    m_text->SetState("CCD", "29");
    EXPECT_EQ(m_device->GetMaxStorageLines(), 512);
    // Starts a new stretch for Sent(), so the traffic of the GetMaxStorageLines() call above does
    // not count.
    Mark();
    EXPECT_EQ(m_device->SetStorageLines(900, 1), 1);
    // The sensor is asked for first, because the limit depends on it: sensor 29 allows 512 lines,
    // so the requested 900 goes out as 512 and the call still returns 1.
    EXPECT_EQ(Sent(), "?CCD\r\nMDC:512\r\n");
    int lines = 0;
    EXPECT_EQ(m_device->GetStorageLines(&lines, 1), 1);
    EXPECT_EQ(lines, 512);
    // Sensors 26 to 30 and 33 have their own maxima. 34 and 0 stand for numbers outside that
    // group, which get the library's count of 100 for this type.
    const std::pair<int, int> maxima[] = {{26, 1024}, {28, 1024}, {27, 512}, {29, 512},
                                          {30, 466},  {33, 466},  {34, 100}, {0, 100}};
    for (const auto& [sensor, max] : maxima)
        EXPECT_EQ(m_device->MaxStorageLinesForSensor(sensor), max) << sensor;
    m_text->InjectFault("CCD", {camsim::TextFaultKind::Silence});
    Mark();
    // 10 lines would fit under each maximum tested above, yet no MDC line is sent when the sensor
    // cannot be read.
    EXPECT_EQ(m_device->SetStorageLines(10, 0), 0);
    EXPECT_EQ(Sent(), "?CCD\r\n");
}

TEST_F(SettingsTest, MeasureModeBinningSwitchesLpb) {
    Start(0);
    // Mode 1 wants LPB/F&N and mode 2 wants LPB/N&N; BPF is written only if the current value
    // differs, so the second case stops after the two queries. An unknown sensor kind fails after
    // ?COM, before the binning is touched. Mode 3 is refused before a line is sent.
    const struct {
        const char* com;
        const char* bpf;
        int mode, result;
        const char* sent;
    } cases[] = {
        {"FFT,2P,HS,IMG,1,16B", "LPB/N&N", 1, 1, "?COM\r\n?BPF\r\nBPF:LPB/F&N\r\n"},
        {"FFT,2P,HS,IMG,1,16B", "LPB/N&N", 2, 1, "?COM\r\n?BPF\r\n"},
        {"FFT,2P,HS,LN,1,16B", "AB/2X", 2, 1, "?COM\r\n?BPF\r\nBPF:LPB/N&N\r\n"},
        {"FFT,2P,HS,XX,1,16B", "LPB/N&N", 1, 0, "?COM\r\n"},
        {"FFT,2P,HS,IMG,1,16B", "LPB/N&N", 3, 0, ""},
    };
    for (const auto& c : cases) {
        m_text->SetState("COM", c.com);
        m_text->SetState("BPF", c.bpf);
        Mark();
        EXPECT_EQ(m_device->ApplyMeasureModeBinning(c.mode), c.result) << c.com << c.mode;
        EXPECT_EQ(Sent(), c.sent) << c.com << c.mode;
    }
}

TEST_F(SettingsTest, LineSensorsOnABoardKeepTheirBinning) {
    Start(0, "K4712", camsim::Bus::Board, {{"text.com", "FFT,2P,HS,LN,1,16B"}});
    EXPECT_EQ(m_device->ApplyMeasureModeBinning(2), 1);
    // With a line sensor on a board the call succeeds after ?COM alone: BPF is neither read nor
    // written. On USB the same sensor kind does get its binning switched.
    EXPECT_EQ(Sent(), "?COM\r\n");
    EXPECT_EQ(m_device->GetExposureTimeUnitText(), "usec");  // speed HS on a board
    m_text->SetState("COM", "FFT,2P,LS,LN,1,16B");
    EXPECT_EQ(m_device->GetExposureTimeUnitText(), "msec");
    m_text->InjectFault("COM", {camsim::TextFaultKind::Silence});
    // Without a ?COM reply the speed is unknown on a board, so the text is a placeholder and not a
    // default unit.
    EXPECT_EQ(m_device->GetExposureTimeUnitText(), "????");
}

TEST_F(SettingsTest, ExposureTimeUnitFromTheStandardTimeUnit) {
    Start(0x20009, "K21684");
    // The leading space belongs to the texts for units 0 to 3, and callers that compare or join
    // them must allow for it. A number outside that range gives the placeholder.
    const std::pair<const char*, const char*> cases[] = {
        {"0", " msec"}, {"1", " usec"}, {"2", " usec"}, {"3", " clock"}, {"4", "????"}};
    for (const auto& [stu, text] : cases) {
        m_text->SetState("STU", stu);
        EXPECT_EQ(m_device->GetExposureTimeUnitText(), text);
    }
    m_text->InjectFault("STU", {camsim::TextFaultKind::Error, 1});
    // A failed STU query is treated differently from an unknown unit: it falls back to the bus's
    // own text, which has no leading space.
    EXPECT_EQ(m_device->GetExposureTimeUnitText(), "msec");  // USB
}

TEST_F(SettingsTest, BusyStateOnlyWhileIdle) {
    Start(0);
    // 5 is refused and changes nothing, while 99 is accepted and read back as the measure state
    // until 0 releases it.
    EXPECT_EQ(m_device->SetBusyState(5), 0);
    EXPECT_EQ(m_device->SetBusyState(99), 1);
    EXPECT_EQ(m_device->GetMeasureState(), 99);
    EXPECT_EQ(m_device->SetBusyState(0), 1);
    EXPECT_EQ(m_device->GetMeasureState(), 0);
}

TEST_F(SettingsTest, SyncImageModeFollowsTheSensorKindOnBoards) {
    Start(0, "K4712", camsim::Bus::Board, {{"text.com", "FFT,2P,HS,IMG,1,16B"}});
    // An IMG sensor switches the board to image mode 1, an LN sensor to 0. If the kind cannot be
    // read, the call returns 0.
    EXPECT_EQ(m_device->SyncImageMode(0), 1);
    EXPECT_EQ(m_camera->State().imageMode, 1);
    m_text->SetState("COM", "FFT,2P,HS,LN,1,16B");
    EXPECT_EQ(m_device->SyncImageMode(0), 1);
    EXPECT_EQ(m_camera->State().imageMode, 0);
    m_text->InjectFault("COM", {camsim::TextFaultKind::Error, 1});
    EXPECT_EQ(m_device->SyncImageMode(1), 0);
    EXPECT_TRUE(m_boxes.Texts().empty());  // the ?COM query does not report
}

TEST_F(SettingsTest, WaitConnectGivesUpAfterThirtySeconds) {
    Start(0);
    EXPECT_EQ(m_device->WaitConnect(0), 1);
    // The device and the simulator share m_clock, so waits are measured on that clock and not on
    // wall time.
    const std::uint64_t start = m_clock.NowMs();
    EXPECT_EQ(m_device->WaitConnect(1), 1);
    EXPECT_EQ(m_clock.NowMs() - start, 500u);
    m_sim->RemoveCamera(m_camera->Config().Name());
    const std::uint64_t again = m_clock.NowMs();
    EXPECT_EQ(m_device->WaitConnect(1), 0);
    // The limit is overrun slightly, not hit exactly, so the test accepts a window of one second
    // above 30000 ms.
    EXPECT_GT(m_clock.NowMs() - again, 30000u);
    EXPECT_LT(m_clock.NowMs() - again, 31000u);
}

// ---------------------------------------------------------------------------- no library

class NoLibraryTest : public ::testing::Test {
protected:
    // Members are constructed in this order and destroyed in reverse. The message scope holds a
    // pointer to m_boxes and must therefore come after it. The device is created in the test body,
    // when the library is already hidden and the boxes are being collected.
    CTempFolders m_folders{"device"};
    CScopedLibraryAbsent m_absent{"VornUSBCmd"};
    CTestMessageService m_boxes;
    CScopedMessageService m_scope{&m_boxes};
};

TEST_F(NoLibraryTest, CapabilitiesAnswerTheirDefaults) {
    CVornDevice device;
    EXPECT_FALSE(device.CamConvert().IsLoaded());
    EXPECT_EQ(m_boxes.Texts(),
              (std::vector<std::string>{"Error: Not found DLL File.[VornUSBCmd]"}));
    EXPECT_EQ(device.IsCom(), 1);
    EXPECT_EQ(device.IsTempControl(), 1);
    EXPECT_EQ(device.IsPulseOutControl(), 1);
    EXPECT_EQ(device.GetCameraType(), 0);
    EXPECT_EQ(device.GetTriggerCount(), 0);
    EXPECT_EQ(device.HasSensorList(), 0);
    EXPECT_EQ(device.IsStdTimeUnitCmd(), 0);
    // Sensor 5 relies on the library's count and gets 0 without it. Sensor 29 has a fixed maximum,
    // so it still gives 512.
    EXPECT_EQ(device.MaxStorageLinesForSensor(5), 0);
    EXPECT_EQ(device.MaxStorageLinesForSensor(29), 512);
    int kind = 9;
    EXPECT_EQ(device.GetFrequencyCalc(&kind), 0);
    EXPECT_EQ(kind, 0);
    double v = -1, h = -1;
    EXPECT_EQ(device.CalcTransferFrequencies(&v, &h), 0);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(h, 0.0);
    // GetBinningUse() leaves its output alone on failure, whereas GetFrequencyCalc() and
    // CalcTransferFrequencies() above overwrite theirs with zero.
    int second = 5;
    EXPECT_EQ(device.GetBinningUse(0, &second), 0);
    EXPECT_EQ(second, 5);
}

// ---------------------------------------------------------------------------- library lists

TEST_F(SettingsTest, CapabilitiesComeFromTheCameraType) {
    Start(0x20009, "K21684");
    EXPECT_GT(m_device->GetTriggerCount(), 0);
    std::string name, token;
    int u[4] = {-1, -1, -1, -1};
    EXPECT_EQ(m_device->GetTriggerInfo(0, name, token, &u[0], &u[1], &u[2], &u[3]), 1);
    EXPECT_FALSE(name.empty());
    EXPECT_FALSE(token.empty());
    EXPECT_EQ(m_device->GetTriggerInfo(999, name, token, &u[0], &u[1], &u[2], &u[3]), 0);
    EXPECT_EQ(m_device->HasSensorList(), 1);
    int id = -1, w = 0, hgt = 0, val = 0;
    std::string model, label;
    EXPECT_EQ(m_device->GetSensorInfo(0, &id, model, label, &w, &hgt, &val), 1);
    EXPECT_GE(id, 0);
    EXPECT_EQ(m_device->IsStdTimeUnitCmd(), 1);
    int kind = 0;
    EXPECT_EQ(m_device->GetFrequencyCalc(&kind), 1);
    EXPECT_EQ(kind, 6);
    unsigned int max = 0;
    EXPECT_EQ(m_device->GetPulseOutDelayMax(&max), 1);
    EXPECT_EQ(max, 0xFFFFFFu);
    // A null output is refused here, unlike in the range queries below, which skip a null and
    // still return 1.
    EXPECT_EQ(m_device->GetPulseOutDelayMax(nullptr), 0);
    // Each range comes from its own input of the type's tables; a null out is skipped.
    int lo = 0, hi = 0, rangeMin = -1, rangeMax = -1;
    // Expected limits are taken from the library's tables, not written as numbers: pulse input 3
    // gives the width, trigger input 0 the exposure time and trigger input 2 the wait time.
    ASSERT_EQ(m_device->CamConvert().GetPulseOutInpSize(3, &lo, &hi), 1);
    EXPECT_EQ(m_device->GetPulseOutWidthMax(&max), 1);
    EXPECT_EQ(max, static_cast<unsigned int>(hi));
    ASSERT_EQ(m_device->CamConvert().GetTriggerInpSize(0, &lo, &hi), 1);
    EXPECT_EQ(m_device->GetExposureTimeRange(&rangeMin, &rangeMax), 1);
    EXPECT_EQ(rangeMin, lo);
    EXPECT_EQ(rangeMax, hi);
    ASSERT_EQ(m_device->CamConvert().GetTriggerInpSize(2, &lo, &hi), 1);
    // Reset, so that the minimum of the exposure range cannot pass for the wait-time minimum.
    rangeMin = -1;
    EXPECT_EQ(m_device->GetWaitTimeRange(nullptr, &rangeMax), 1);
    EXPECT_EQ(m_device->GetWaitTimeRange(&rangeMin, nullptr), 1);
    EXPECT_EQ(rangeMin, lo);
    EXPECT_EQ(rangeMax, hi);
    int second = -1;
    EXPECT_EQ(m_device->GetBinningUse(0, &second), 1);
    EXPECT_EQ(m_device->GetBinningName(0, 0, name), 1);
    EXPECT_EQ(name, "none");
    EXPECT_EQ(m_device->SetSensorType(27, 1), 1);
    // This is all that was sent since the connection, so the capability queries above were
    // answered without asking the camera.
    EXPECT_EQ(Sent(), "CCD:27\r\n");
}

}  // namespace
