// The typed camera operations against the simulated text camera: the exact line each sends,
// the values read from given replies, short replies, and the composites of the split-command
// camera types.
#include <functional>

#include "StringTable.h"
#include "device_fixture.h"

namespace {

// Fixture for a simulated K4712 camera that speaks the text protocol. m_device is the side under
// test, while m_text sets the replies, injects faults and shows what reached the camera.
class CommandsTest : public DeviceTest {
protected:
    void SetUp() override {
        // The tests compare message texts such as "Parameter Error" word for word, so the language
        // must not depend on the machine.
        vornres::SetForcedLanguage(vornres::Language::English);
        MakeCamera({{"model", "K4712"}});
        Connect();
    }
    // Sends through op and returns the bytes the camera received.
    std::string SentBy(const std::function<int(CVornDevice&)>& op, int expectResult = 1) {
        // Starts a new record, so the returned bytes come from op alone and not from the
        // connection or an earlier call.
        Mark();
        EXPECT_EQ(op(*m_device), expectResult);
        return Sent();
    }
};

// Every row must return 1 and send exactly one line. The rows show the shared formatting rules:
// lower-case arguments go out in capitals ("dln" as DLN, "3f" as 3F), and voltages carry a sign
// and two decimals (1.5 as +1.50, -0.254 as -0.25).
TEST_F(CommandsTest, SettingsSendTheirExactLine) {
    using D = CVornDevice;
    // Some rows sit on a limit. The code 0x12345 is cut to 16 bits, and 0x2345 is 9029. The
    // exposure 4000000000 is above the largest signed 32-bit number, so it has to stay unsigned up
    // to the text. SetLedMode takes a level in each call, but it appears in the line for mode 2
    // only.
    const struct {
        std::function<int(D&)> op;
        const char* line;
    } cases[] = {
        {[](D& d) { return d.SetCameraInfo("dln", "A-1", 1); }, "CIF:DLN/A-1\r\n"},
        {[](D& d) { return d.SetComposition("FFT", "2P", "HS", "IMG", "1", "16B", 1); },
         "COM:FFT,2P,HS,IMG,1,16B\r\n"},
        {[](D& d) { return d.SetPixelFormat("h", 10, 1024, 14, 1); }, "PXF:H/10,1024,14\r\n"},
        {[](D& d) { return d.SaveToEeprom(1); }, "WCP\r\n"},
        {[](D& d) { return d.LoadFromEeprom(1); }, "RCP\r\n"},
        {[](D& d) { return d.SaveSramToEeprom(1000, 1); }, "CRD:1000\r\n"},
        {[](D& d) { return d.SetCameraDataValue("SGN", 1.234f, 1); }, "CDT:SGN,1.23\r\n"},
        {[](D& d) { return d.SetLedMode(0, 9, 1); }, "LED:OFF\r\n"},
        {[](D& d) { return d.SetLedMode(1, 9, 1); }, "LED:ON\r\n"},
        {[](D& d) { return d.SetLedMode(2, 12, 1); }, "LED:TEST/12\r\n"},
        {[](D& d) { return d.SetStandardTimeUnit(3, 1); }, "STU:3\r\n"},
        {[](D& d) { return d.SetDacVoltage(3, 4, 1.5f, 1); }, "DAC:3,4,+1.50\r\n"},
        {[](D& d) { return d.SetDacVoltage(1, 2, -0.254f, 1); }, "DAC:1,2,-0.25\r\n"},
        {[](D& d) { return d.SetDacCode(2, 4, 0x12345, 1); }, "DAC:2,4,9029\r\n"},
        {[](D& d) { return d.SetBinningFormat("LPB", "F&N", 1); }, "BPF:LPB/F&N\r\n"},
        {[](D& d) { return d.SetSignalProcessorReg(5, "3f", 1); }, "SPC:5,3F\r\n"},
        {[](D& d) { return d.SetVerticalClockFrequency(1023, 1); }, "VCF:1023\r\n"},
        {[](D& d) { return d.SetHorizontalClockFrequency(2, 1); }, "HCF:2\r\n"},
        {[](D& d) { return d.SetCcdOperatingMode(1, 1); }, "VCM:1\r\n"},
        {[](D& d) { return d.SetResetPulseTiming(1, "dly", 7, 1); }, "RPT:1/DLY/7\r\n"},
        {[](D& d) { return d.SetResetPulseTimings(3, 4, 1); }, "RPTU:3,4\r\n"},
        {[](D& d) { return d.SetSamplePulseTiming(2, "shp", "wid", 9, 1); }, "SPT:2/SHP,WID/9\r\n"},
        {[](D& d) { return d.SetSamplePulseTimings(1, 2, 3, 4, 5, 6, 1); }, "SPTU:1,2,3,4,5,6\r\n"},
        {[](D& d) { return d.SetGainCode(2, "h", 1); }, "BCG:2/H\r\n"},
        {[](D& d) { return d.SetClockSynthesizer(1, 2, 3, 4, 5, 6, 1); }, "MCF:1,2,3,4,5,6\r\n"},
        {[](D& d) { return d.SetGain(-3, 1); }, "GAN:-3\r\n"},
        {[](D& d) { return d.SetOffset(40, 1); }, "OFS:40\r\n"},
        {[](D& d) { return d.SetRealTimeCalibration("e", 1); }, "CAL:E\r\n"},
        {[](D& d) { return d.SetClockDelays(1, -2, 3, 1); }, "DCK:1,-2,3\r\n"},
        {[](D& d) { return d.SetMppMode(1, 1); }, "MPP:1\r\n"},
        {[](D& d) { return d.SetIntegrationCapacity(6, 1); }, "ICP:6\r\n"},
        {[](D& d) { return d.SetOffsetAdjust(2, -7, 1); }, "OAS:2,-7\r\n"},
        {[](D& d) { return d.SetShfValue(2, 1); }, "SHF:2\r\n"},
        {[](D& d) { return d.SetTgPulseWidth(1, 40, 50, 1); }, "SSW:1/40,50\r\n"},
        {[](D& d) { return d.SetExposureTime(4000000000u, 1); }, "TGM_EXP:4000000000\r\n"},
        {[](D& d) { return d.SetExposureTimeEx(25, "S", 1); }, "TGM_EXP:25,S\r\n"},
        {[](D& d) { return d.SetWaitTime(10, 1); }, "OVC:10\r\n"},
        {[](D& d) { return d.SetLineTime(11, 1); }, "LRT:11\r\n"},
        {[](D& d) { return d.SetPulseOutDelay(12, 1); }, "EPM_DEL:12\r\n"},
        {[](D& d) { return d.SetPulseOutWidth(13, 1); }, "EPM_WID:13\r\n"},
        {[](D& d) { return d.SetPixelClockOutput("b", 1, 1); }, "PCK:B,P\r\n"},
        {[](D& d) { return d.SetPixelClockOutput("c", 0, 1); }, "PCK:C,N\r\n"},
        {[](D& d) { return d.SetDriveModeWithTime(2, 300, 1); }, "DCM:2,300\r\n"},
        {[](D& d) { return d.SetDriveMode(1, 1); }, "DCM:1\r\n"},
        {[](D& d) { return d.StartCameraAcquire(1); }, "ACQ\r\n"},
        {[](D& d) { return d.StartCameraMonitor(1); }, "MON\r\n"},
        {[](D& d) { return d.StopCamera(1); }, "STP\r\n"},
        {[](D& d) { return d.SetTriggerMode("ext", 500, "n", 20, "t", 1); },
         "TGM:EXT,500,N,20,T\r\n"},
        {[](D& d) { return d.SetPulseOut(2, 0, 100, 200, "t", 1); }, "EPM:A,N,100,200,T\r\n"},
        {[](D& d) { return d.SetPulseOut(0, 1, 1, 2, "s", 1); }, "EPM:E,P,1,2,S\r\n"},
        // A negative value read back goes out as it was read.
        {[](D& d) { return d.SetVerticalClockFrequency(-1, 1); }, "VCF:-1\r\n"},
        {[](D& d) { return d.SetPixelFormat("v", -1, 2147483647, 0, 1); },
         "PXF:V/-1,2147483647,0\r\n"},
        {[](D& d) { return d.SetCcdOperatingMode(-2, 1); }, "VCM:-2\r\n"},
        {[](D& d) { return d.SetClockSynthesizer(-1, 2, -3, 4, -5, 6, 1); },
         "MCF:-1,2,-3,4,-5,6\r\n"},
        {[](D& d) { return d.SetResetPulseTimings(-1, 4, 1); }, "RPTU:-1,4\r\n"},
        {[](D& d) { return d.SetSamplePulseTimings(1, -2, 3, 4, 5, -6, 1); },
         "SPTU:1,-2,3,4,5,-6\r\n"},
        {[](D& d) { return d.SetResetPulseTiming(1, "w", -7, 1); }, "RPT:1/W/-7\r\n"},
        {[](D& d) { return d.SetSamplePulseTiming(1, "dt", "d", -9, 1); }, "SPT:1/DT,D/-9\r\n"},
        {[](D& d) { return d.SetPulseOut(1, 1, -1, -20, "s", 1); }, "EPM:D,P,-1,-20,S\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(SentBy(c.op), c.line);
    EXPECT_TRUE(m_boxes.Texts().empty());
    // A mode the camera does not know goes out with nothing after the colon (and is refused).
    EXPECT_EQ(SentBy([](D& d) { return d.SetLedMode(5, 0, 0); }, 0), "LED:\r\n");
}

// Each row stores a reply in the simulated camera under its key, lets check run the typed query
// and compares the values, and then compares the line that was sent. Values start at something
// other than the expected result, so an output that was not written is noticed.
TEST_F(CommandsTest, QueriesReadTheTokensOfTheReply) {
    const struct {
        const char* key;
        const char* state;
        std::function<void(CVornDevice&)> check;
        const char* line;
    } cases[] = {
        {"CIF:CSN", "CSN/1234",
         [](CVornDevice& d) {
             std::string v;
             EXPECT_EQ(d.GetCameraInfo("csn", v, 1), 1);
             EXPECT_EQ(v, "1234");
         },
         "?CIF:CSN\r\n"},
        {"COM", "FT,3P,LS,LN,2,14B",
         [](CVornDevice& d) {
             std::string t[6];
             EXPECT_EQ(d.GetComposition(t[0], t[1], t[2], t[3], t[4], t[5], 1), 1);
             EXPECT_EQ(t[0] + t[1] + t[2] + t[3] + t[4] + t[5], "FT3PLSLN214B");
         },
         "?COM\r\n"},
        {"PXF:V", "V/1,256,3",
         [](CVornDevice& d) {
             int a = 0, b = 0, c = 0;
             EXPECT_EQ(d.GetPixelFormat("v", &a, &b, &c, 1), 1);
             // One sum checks three outputs: 1, 256 and 3 give 12563. With the first and last
             // exchanged it would be 32561.
             EXPECT_EQ(a * 10000 + b * 10 + c, 10000 + 2560 + 3);
         },
         "?PXF:V\r\n"},
        {"USB", "1",
         [](CVornDevice& d) {
             int r = 0;
             EXPECT_EQ(d.GetUsbTransferRate(&r, 1), 1);
             EXPECT_EQ(r, 1);
         },
         "?USB\r\n"},
        {"RCD:2", "2,0.125,7.5",
         [](CVornDevice& d) {
             std::string data;
             EXPECT_EQ(d.ReadCalibrationData(2, data, 1), 1);
             EXPECT_EQ(data, "2,0.125,7.5");  // the whole reply
         },
         "?RCD:2\r\n"},
        {"CDT:SGN", "SGN,2.5e1",
         [](CVornDevice& d) {
             float v = 0;
             EXPECT_EQ(d.GetCameraDataValue("SGN", &v, 1), 1);
             // The number may come in exponent form: 2.5e1 is 25.
             EXPECT_FLOAT_EQ(v, 25.0f);
         },
         "?CDT:SGN\r\n"},
        {"STU", "2",
         [](CVornDevice& d) {
             int v = 0;
             EXPECT_EQ(d.GetStandardTimeUnit(&v, 1), 1);
             EXPECT_EQ(v, 2);
         },
         "?STU\r\n"},
        {"DAC:1,2", "1,2,-1.25",
         [](CVornDevice& d) {
             float v = 0;
             EXPECT_EQ(d.GetDacVoltage(1, 2, &v, 1), 1);
             // The reply repeats the pair 1,2 from the query, so the value is its third token.
             EXPECT_FLOAT_EQ(v, -1.25f);
         },
         "?DAC:1,2\r\n"},
        {"DAC:2,4", "2,4,70000",
         [](CVornDevice& d) {
             std::uint16_t code = 0;
             EXPECT_EQ(d.GetDacCode(2, 4, &code, 1), 1);
             // The query succeeds with a number beyond 16 bits and keeps the low part: 70000 -
             // 65536 = 4464.
             EXPECT_EQ(code, 70000 & 0xFFFF);
         },
         "?DAC:2,4\r\n"},
        {"SPC:3", "3,1F",
         [](CVornDevice& d) {
             std::string v;
             EXPECT_EQ(d.GetSignalProcessorReg(3, v, 1), 1);
             EXPECT_EQ(v, "1F");
         },
         "?SPC:3\r\n"},
        {"BCK", "2,48000",
         [](CVornDevice& d) {
             int a = 0, b = 0;
             EXPECT_EQ(d.GetBasicFrequencyPair(&a, &b, 1), 1);
             EXPECT_EQ(a, 2);
             EXPECT_EQ(b, 48000);
             // The form with a single output sends the same query again, which is why the row
             // expects ?BCK twice.
             EXPECT_EQ(d.GetBasicFrequency(&a, 1), 1);
         },
         "?BCK\r\n?BCK\r\n"},
        {"RPT:1/WID", "1/WID/33",
         [](CVornDevice& d) {
             int v = 0;
             EXPECT_EQ(d.GetResetPulseTiming(1, "wid", &v, 1), 1);
             EXPECT_EQ(v, 33);
         },
         "?RPT:1/WID\r\n"},
        {"SPT:2/SHD,DLY", "2/SHD,DLY/44",
         [](CVornDevice& d) {
             int v = 0;
             EXPECT_EQ(d.GetSamplePulseTiming(2, "shd", "dly", &v, 1), 1);
             EXPECT_EQ(v, 44);
         },
         "?SPT:2/SHD,DLY\r\n"},
        {"SPTU", "6,5,4,3,2,1",
         [](CVornDevice& d) {
             int v[6] = {};
             EXPECT_EQ(d.GetSamplePulseTimings(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], 1), 1);
             // Checks the two ends of the six values: 6 x 100000 + 1 = 600001. Reading the reply
             // in reverse would give 100006.
             EXPECT_EQ(v[0] * 100000 + v[5], 600001);
         },
         "?SPTU\r\n"},
        {"BCG:1", "1/H/2.5",
         [](CVornDevice& d) {
             std::string code;
             double g = 0;
             EXPECT_EQ(d.GetGainCode(1, code, &g, 1), 1);
             EXPECT_EQ(code, "H");
             EXPECT_DOUBLE_EQ(g, 2.5);
         },
         "?BCG:1\r\n"},
        {"MCF", "9,8,7,6,5,4",
         [](CVornDevice& d) {
             int v = 0, r = 0, s = 0, f = 0, ttl = 0, c = 0;
             EXPECT_EQ(d.GetClockSynthesizer(&v, &r, &s, &f, &ttl, &c, 1), 1);
             EXPECT_EQ(v, 9);  // reply order V, R, S, F, TTL, C
             EXPECT_EQ(f, 6);
             EXPECT_EQ(c, 4);
         },
         "?MCF\r\n"},
        {"GAN", "-4",
         [](CVornDevice& d) {
             int v = 0;
             EXPECT_EQ(d.GetGain(&v, 1), 1);
             EXPECT_EQ(v, -4);
         },
         "?GAN\r\n"},
        {"OAS:2", "-9",
         [](CVornDevice& d) {
             int v = 0;
             EXPECT_EQ(d.GetOffsetAdjust(2, &v, 1), 1);
             // Here the reply is the bare value, without the number 2 from the query. The ?SSW
             // reply below does repeat its number and puts a slash after it, so the two need
             // different token positions.
             EXPECT_EQ(v, -9);
         },
         "?OAS:2\r\n"},
        {"SSW:3", "3/40,50",
         [](CVornDevice& d) {
             int a = 0, b = 0;
             EXPECT_EQ(d.GetTgPulseWidth(3, &a, &b, 1), 1);
             EXPECT_EQ(a, 40);
             EXPECT_EQ(b, 50);
         },
         "?SSW:3\r\n"},
        // Signed values are the 32-bit values read as signed: 4294967295 is -1, as the
        // unsigned ones read it too.
        {"GAN", "4294967295",
         [](CVornDevice& d) {
             int v = 0;
             EXPECT_EQ(d.GetGain(&v, 1), 1);
             EXPECT_EQ(v, -1);
         },
         "?GAN\r\n"},
        {"OFS", "2147483648",
         [](CVornDevice& d) {
             int v = 0;
             EXPECT_EQ(d.GetOffset(&v, 1), 1);
             // 2147483648 is 0x80000000, which read as a signed 32-bit value is the smallest int.
             EXPECT_EQ(v, INT32_MIN);
         },
         "?OFS\r\n"},
        {"OAS:0", "4294967295",
         [](CVornDevice& d) {
             int v = 0;
             EXPECT_EQ(d.GetOffsetAdjust(0, &v, 1), 1);
             EXPECT_EQ(v, -1);
         },
         "?OAS:0\r\n"},
        {"SSW:0", "0/4294967295,4294967291",
         [](CVornDevice& d) {
             int a = 0, b = 0;
             EXPECT_EQ(d.GetTgPulseWidth(0, &a, &b, 1), 1);
             EXPECT_EQ(a, -1);
             // 4294967291 is 5 below 2 to the power of 32, hence -5.
             EXPECT_EQ(b, -5);
         },
         "?SSW:0\r\n"},
        {"VCF", "4294967295",
         [](CVornDevice& d) {
             int v = 0;
             EXPECT_EQ(d.GetVerticalClockFrequency(&v, 1), 1);
             EXPECT_EQ(v, -1);
         },
         "?VCF\r\n"},
        {"DCK", "1,2,3",
         [](CVornDevice& d) {
             int a = 0, b = 0, c = 0;
             EXPECT_EQ(d.GetClockDelays(&a, &b, &c, 1), 1);
             // 1 + 2 x 10 + 3 x 100 = 321, so an exchange of two outputs shows.
             EXPECT_EQ(a + b * 10 + c * 100, 321);
         },
         "?DCK\r\n"},
        {"EPM", "A,N,100,200,T",
         [](CVornDevice& d) {
             int mode = 0, pos = 1;
             EXPECT_EQ(d.GetPulseOutModePolarity(&mode, &pos, 1), 1);
             // The letters are turned back into the numbers that SetPulseOut takes: A is mode 2
             // and N is polarity 0, just as SetPulseOut(2, 0, ...) sends A,N in the settings
             // table.
             EXPECT_EQ(mode, 2);
             EXPECT_EQ(pos, 0);
         },
         "?EPM\r\n"},
        {"PCK", "C,P",
         [](CVornDevice& d) {
             std::string mode;
             int pos = 0;
             EXPECT_EQ(d.GetPixelClockOutput(mode, &pos, 1), 1);
             EXPECT_EQ(mode, "C");
             EXPECT_EQ(pos, 1);
         },
         "?PCK\r\n"},
        {"DCM", "2",
         [](CVornDevice& d) {
             int mode = 0, time = 0;
             EXPECT_EQ(d.GetDriveMode(&mode, &time, 1), 1);
             EXPECT_EQ(mode, 2);
             EXPECT_EQ(time, -1);  // one token: no time
         },
         "?DCM\r\n"},
        {"TGM", "EXT,500,N,20,T",
         [](CVornDevice& d) {
             std::string mode, pol, term;
             int exp = 0, line = 0;
             EXPECT_EQ(d.GetTriggerMode(mode, &exp, pol, &line, term, 1), 1);
             EXPECT_EQ(mode + pol + term, "EXTNT");
             EXPECT_EQ(exp, 500);
             EXPECT_EQ(line, 20);
         },
         "?TGM\r\n"},
    };
    for (const auto& c : cases) {
        // Stored anew for each row, because keys such as GAN come up more than once with different
        // replies.
        m_text->SetState(c.key, c.state);
        Mark();
        c.check(*m_device);
        EXPECT_EQ(Sent(), c.line) << c.key;
    }
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// The five queries share one signature and differ only in key and method. The reply "30,S" shows
// that tokens after the first are ignored.
TEST_F(CommandsTest, SingleNumberQueriesReadTheFirstToken) {
    const struct {
        const char* key;
        const char* state;
        int (CVornDevice::*get)(int*, int);
        int value;
    } cases[] = {
        {"TGM_EXP", "4000", &CVornDevice::GetExposureTime, 4000},
        {"OVC", "12", &CVornDevice::GetWaitTime, 12},
        {"LRT", "250", &CVornDevice::GetLineTime, 250},
        {"EPM_DEL", "7", &CVornDevice::GetPulseOutDelay, 7},
        {"EPM_WID", "30,S", &CVornDevice::GetPulseOutWidth, 30},
    };
    for (const auto& c : cases) {
        m_text->SetState(c.key, c.state);
        Mark();
        int v = -1;
        // The outer parentheses are needed because a function call binds more tightly than the .*
        // operator.
        EXPECT_EQ(((*m_device).*c.get)(&v, 1), 1) << c.key;
        EXPECT_EQ(v, c.value) << c.key;
        EXPECT_EQ(Sent(), "?" + std::string(c.key) + "\r\n");
    }
    // An empty reply leaves the value alone.
    m_text->SetState("OVC", "");
    int v = -1;
    EXPECT_EQ(m_device->GetWaitTime(&v, 0), 0);
    EXPECT_EQ(v, -1);
}

// The queries differ in how they take a short reply. Some return 0 and leave the outputs alone,
// others return 1 and fill in an empty text or 0. Each expectation below fixes one of these cases,
// and callers may depend on it.
TEST_F(CommandsTest, ShortOrOddRepliesFailWithoutWritingOutValues) {
    std::string text = "keep";
    m_text->SetState("CIF:CPN", "CPN");
    EXPECT_EQ(m_device->GetCameraInfo("CPN", text, 1), 1);  // the camera echoed only the key
    EXPECT_EQ(text, "");

    int a = -1, b = -1, c = -1;
    m_text->SetState("PXF:H", "H/10,1024");
    EXPECT_EQ(m_device->GetPixelFormat("h", &a, &b, &c, 1), 0);
    // The third number is missing, so none of the three is written, not even the two that were
    // present: -1 three times is -3.
    EXPECT_EQ(a + b + c, -3);

    int v[6] = {-1, -1, -1, -1, -1, -1};
    // All six numbers are needed; four or five of them are refused alike.
    for (const char* reply : {"1,2,3,4", "1,2,3,4,5"}) {
        m_text->SetState("MCF", reply);
        EXPECT_EQ(m_device->GetClockSynthesizer(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], 1), 0);
    }
    EXPECT_EQ(v[0], -1);

    for (const char* reply : {"3", "3/40"}) {
        m_text->SetState("SSW:3", reply);
        EXPECT_EQ(m_device->GetTgPulseWidth(3, &a, &b, 1), 0);
    }

    std::string code;
    double gain = 9.0;
    m_text->SetState("BCG:1", "1/L");
    EXPECT_EQ(m_device->GetGainCode(1, code, &gain, 1), 1);
    EXPECT_EQ(code, "L");
    // The letter alone is enough for success. The missing gain is set to 0, so the 9.0 from before
    // does not survive.
    EXPECT_EQ(gain, 0.0);

    std::uint16_t dacCode = 7;
    m_text->SetState("DAC:1,1", "1,1");
    EXPECT_EQ(m_device->GetDacCode(1, 1, &dacCode, 1), 1);  // a short reply still succeeds
    // The missing code is written as 0 and replaces the 7, unlike the failing queries above, which
    // keep the old values.
    EXPECT_EQ(dacCode, 0);
    Mark();
    // The first argument is refused at 0 and at 3 and the second at 5, while 1 and 2 with up to 4
    // pass elsewhere in these tests. Mark stands before the three calls, so the empty Sent()
    // covers them all.
    EXPECT_EQ(m_device->GetDacCode(3, 1, &dacCode, 1), 0);  // checked before anything is sent
    EXPECT_EQ(m_device->GetDacCode(1, 5, &dacCode, 1), 0);
    EXPECT_EQ(m_device->SetDacCode(0, 1, 1, 1), 0);
    EXPECT_EQ(Sent(), "");

    // A garbled reply reads as no number; a short one fails the query.
    int gan = 5;
    // A readable 17 is stored first, so the results below come from the injected faults and not
    // from the stored value.
    m_text->SetState("GAN", "17");
    m_text->InjectFault("GAN", {camsim::TextFaultKind::Short});
    EXPECT_EQ(m_device->GetGain(&gan, 1), 0);
    EXPECT_EQ(gan, 5);
    m_text->InjectFault("GAN", {camsim::TextFaultKind::Garbled});
    EXPECT_EQ(m_device->GetGain(&gan, 1), 1);
    EXPECT_EQ(gan, 0);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// A line end inside an argument would split the text in two, and the camera would take the rest as
// a command of its own. WCP serves as the example because it is the line SaveToEeprom sends, so it
// would change stored data.
TEST_F(CommandsTest, TextArgumentsCannotAddASecondCommand) {
    Mark();
    EXPECT_EQ(m_device->SetCameraInfo("dln", "A\r\nWCP", 1), 0);
    EXPECT_EQ(m_device->SetRealTimeCalibration("E\n", 0), 0);
    std::string value;
    EXPECT_EQ(m_device->GetCameraInfo("CPN\rWCP", value, 0), 0);
    EXPECT_EQ(Sent(), "");
    // Sent() looks at the bytes on the way, this count at what the camera carried out.
    EXPECT_EQ(m_text->ActionCount("WCP"), 0);
    // Three calls were refused but only the first passed 1 as its last argument, so there is one
    // message.
    EXPECT_EQ(m_boxes.Texts(), (std::vector<std::string>{"Parameter Error"}));
    // Long texts go out whole.
    const std::string longValue(1500, 'X');
    // 1500 characters would show a cut at a fixed buffer size. The value is already in capitals,
    // so the change of case cannot alter it.
    EXPECT_EQ(SentBy([&](CVornDevice& d) { return d.SetCameraInfo("dln", longValue, 1); }),
              "CIF:DLN/" + longValue + "\r\n");
}

// The typed operations' own line check, reached directly.
class LineCheckDevice : public CVornDevice {
public:
    using CVornDevice::SetCmd;
};

TEST(LineCheckTest, LinesWithoutExactlyOneEndAreRefusedBeforeSending) {
    CTempFolders folders("device");
    CTestMessageService boxes;
    CScopedMessageService scope(&boxes);
    LineCheckDevice device;
    // The list runs through the ways a line can be wrong: empty, without an end, with only one of
    // its two characters, with the two in the wrong order, and with a second end inside the text.
    // The last one does end correctly, so checking the tail alone would let it pass.
    for (const char* line : {"", "X", "\n", "XY", "ACQ", "ACQ\r", "ACQ\n", "ACQ\n\r", "A\r\nB\r\n"})
        EXPECT_EQ(device.SetCmd(line, 0), 0) << line;
}

// Mode and level are written separately. Once the mode is recognised it is stored, even if the
// level then fails the call: "TEST/1A" returns 0 with mode 2 and level -1. An unknown word writes
// neither. Lower case is accepted, and a level of 300 keeps its low byte, 44.
TEST_F(CommandsTest, LedModeReplies) {
    const struct {
        const char* reply;
        int result, mode, level;
    } cases[] = {
        {"OFF", 1, 0, -1},
        {"ON", 1, 1, -1},
        {"TEST/12", 1, 2, 12},
        {"test/7", 1, 2, 7},
        {"TEST/300", 1, 2, 300 & 0xFF},
        {"TEST/1A", 0, 2, -1},
        {"TEST", 0, 2, -1},
        {"TEST/", 0, 2, -1},
        {"BLINK", 0, -1, -1},
    };
    for (const auto& c : cases) {
        m_text->SetState("LED", c.reply);
        int mode = -1, level = -1;
        EXPECT_EQ(m_device->GetLedMode(&mode, &level, 1), c.result) << c.reply;
        EXPECT_EQ(mode, c.mode) << c.reply;
        EXPECT_EQ(level, c.level) << c.reply;
    }
}

// A known type without a value succeeds with an empty text. An unknown type such as XY fails and
// leaves both outputs at "-". Commas after the slash belong to the value and do not split it.
TEST_F(CommandsTest, BinningFormatReplies) {
    const struct {
        const char* reply;
        int result;
        const char* type;
        const char* value;
    } cases[] = {
        {"LPB/4", 1, "LPB", "4"}, {"AB/2X2", 1, "AB", "2X2"}, {"AE/1,2,3,4", 1, "AE", "1,2,3,4"},
        {"LPB", 1, "LPB", ""},    {"XY/1", 0, "-", "-"},
    };
    for (const auto& c : cases) {
        m_text->SetState("BPF", c.reply);
        std::string type = "-", value = "-";
        EXPECT_EQ(m_device->GetBinningFormat(type, value, 1), c.result) << c.reply;
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(value, c.value);
    }
}

TEST_F(CommandsTest, AcquisitionModeKeptLocallyWithoutTheAqmSwitch) {
    Mark();
    // Without the switch only the count is kept. The other arguments are accepted but come back as
    // 0, 1, D and D. 10000 is still allowed while 10001 and 0 are refused, and the refused calls
    // do not disturb the stored 10000.
    EXPECT_EQ(m_device->SetAcquisitionMode(10000, 1, 3, "E", "E", 1), 1);
    EXPECT_EQ(m_device->SetAcquisitionMode(10001, 1, 3, "E", "E", 1), 0);
    EXPECT_EQ(m_device->SetAcquisitionMode(0, 1, 3, "E", "E", 1), 0);
    int count = 0, multi = -1, number = 0;
    std::string first, second;
    EXPECT_EQ(m_device->GetAcquisitionMode(&count, &multi, &number, first, second, 1), 1);
    EXPECT_EQ(count, 10000);
    EXPECT_EQ(multi, 0);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(first + second, "DD");
    // Covers all the calls since Mark: the settings and the query were served without asking the
    // camera.
    EXPECT_EQ(Sent(), "");

    int second2 = 0;
    EXPECT_EQ(m_device->SetAcquisitionCount(42, 0), 1);
    EXPECT_EQ(m_device->GetAcquisitionCount(&second2, 0), 1);
    EXPECT_EQ(second2, 42);
}

TEST_F(CommandsTest, AcquisitionModeAsksTheCameraWithTheAqmSwitch) {
    m_folders.WriteProgFile("Vorn-USB.ini", "[Debug]\r\nAQM.Enabled=1\r\nSRP.Enabled=1\r\n");
    Connect();  // the switches are read at connection
    EXPECT_EQ(m_device->GetAqmEnabled(), 1);
    EXPECT_EQ(m_device->GetSrpEnabled(), 1);
    EXPECT_EQ(m_device->SetAcquisitionMode(20, 1, 3, "d", "e", 1), 1);
    // The multi flag 1 becomes E, followed by its number after a slash, and the two letters go out
    // in capitals. The simulated camera keeps the line, so the query below gets the values back
    // from there.
    EXPECT_EQ(Sent(), "AQM:20,E/3,D,E\r\n");
    int count = 0, multi = 0, number = 0;
    std::string first, second;
    EXPECT_EQ(m_device->GetAcquisitionMode(&count, &multi, &number, first, second, 1), 1);
    EXPECT_EQ(count, 20);
    EXPECT_EQ(multi, 1);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(first + second, "DE");
}

// Derived from DeviceTest directly, because SetUp of CommandsTest would already have connected a
// camera on the default bus, and this test needs one on a board.
class BoardCommandsTest : public DeviceTest {};

TEST_F(BoardCommandsTest, UsbRateOnABoardSendsNothing) {
    vornres::SetForcedLanguage(vornres::Language::English);
    MakeCamera({{"model", "K4712"}}, camsim::Bus::Board);
    Connect();
    int rate = 5;
    EXPECT_EQ(m_device->GetUsbTransferRate(&rate, 0), 0);
    EXPECT_TRUE(m_boxes.Texts().empty());
    // The result is 0 in both calls; the last argument only decides whether the user sees the
    // reason. The rate keeps its 5 each time.
    EXPECT_EQ(m_device->GetUsbTransferRate(&rate, 1), 0);
    EXPECT_EQ(m_boxes.Texts(), (std::vector<std::string>{"No USB connections."}));
    EXPECT_EQ(rate, 5);
    EXPECT_EQ(Sent(), "");
}

// ---------------------------------------------------------------------------- camera types

class SplitTypeTest : public DeviceTest {
protected:
    // Two things have to agree: the type given to Connect makes the device use the split commands,
    // and the "split" setting makes the simulated camera understand them.
    void SetUpType(int type, const char* model) {
        vornres::SetForcedLanguage(vornres::Language::English);
        MakeCamera({{"model", model}, {"text.trigger", "split"}});
        Connect(type);
    }
};

TEST_F(SplitTypeTest, TriggerQueriesOfTheSplitTypes) {
    SetUpType(0x20006, "K51517");
    m_text->SetState("TGM", "EXT,N,S");
    m_text->SetState("TGM_EXP", "250");
    std::string mode, pol, term;
    int exp = 0, line = 7;
    EXPECT_EQ(m_device->GetTriggerMode(mode, &exp, pol, &line, term, 1), 1);
    // One call of GetTriggerMode turns into three queries in a fixed order. Mode, polarity and
    // term come from the first reply, the exposure from the second and the line value from the
    // third.
    EXPECT_EQ(Sent(), "?TGM\r\n?TGM_EXP\r\n?OVC\r\n");  // 0x20006 also asks ?OVC
    EXPECT_EQ(mode + pol + term, "EXTNS");
    EXPECT_EQ(exp, 250);
    EXPECT_EQ(line, 0);

    // A failing ?OVC fails the whole query though mode, polarity and exposure were read.
    m_text->InjectFault("OVC", {camsim::TextFaultKind::Error, 1});
    // Cleared so that the check after the failure proves they were written again by the failing
    // call. A caller must therefore not take the outputs as untouched when the result is 0.
    mode = pol = term = "";
    line = 7;
    EXPECT_EQ(m_device->GetTriggerMode(mode, &exp, pol, &line, term, 0), 0);
    EXPECT_EQ(mode + pol + term, "EXTNS");
    EXPECT_EQ(line, 7);
}

TEST_F(SplitTypeTest, SplitSettingsAlwaysReportAndStopAtTheFirstFailure) {
    SetUpType(0x20007, "K21327");
    EXPECT_EQ(m_device->SetTriggerMode("ext", 500, "n", 20, "s", 0), 1);
    // The line value 20 appears in neither line for this type. The term goes out twice, once with
    // the mode and once with the exposure.
    EXPECT_EQ(Sent(), "TGM:EXT,N,S\r\nTGM_EXP:500,S\r\n");

    Mark();
    m_text->InjectFault("TGM", {camsim::TextFaultKind::Error, 2});
    EXPECT_EQ(m_device->SetTriggerMode("ext", 500, "n", 20, "s", 0), 0);
    EXPECT_EQ(Sent(), "TGM:EXT,N,S\r\n");  // no TGM_EXP after the failure
    // The message appears although the last argument was 0: the split settings report their errors
    // regardless of it. The number 2 given to the fault comes back as Err002.
    EXPECT_EQ(m_boxes.Texts(), (std::vector<std::string>{"Return Value = [Err002]"}));

    Mark();
    EXPECT_EQ(m_device->SetPulseOut(1, 1, 30, 40, "t", 0), 1);
    // The "t" is not sent for this type. Polarity and mode share the first line, and the two
    // numbers follow in lines of their own.
    EXPECT_EQ(Sent(), "EPM:D,P\r\nEPM_DEL:30\r\nEPM_WID:40\r\n");

    m_text->SetState("EPM", "E,N");
    m_text->SetState("EPM_DEL", "5");
    m_text->SetState("EPM_WID", "6");
    int mode = -1, pos = -1, del = 0, wid = 0;
    std::string term;
    Mark();
    EXPECT_EQ(m_device->GetPulseOut(&mode, &pos, &del, &wid, term, 1), 1);
    EXPECT_EQ(Sent(), "?EPM\r\n?EPM_DEL\r\n?EPM_WID\r\n");
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(del * 10 + wid, 56);
    // None of the three replies holds a term, yet S is returned, even though SetPulseOut was given
    // "t" before.
    EXPECT_EQ(term, "S");
    EXPECT_EQ(m_text->State("TGM"), "EXT,N,S");
}

// Builds its own camera and does not use SetUpType, whose camera expects the split commands. All
// five values then come from a single reply.
TEST_F(SplitTypeTest, SingleCommandTypesUseOneLine) {
    vornres::SetForcedLanguage(vornres::Language::English);
    MakeCamera({{"model", "K4712"}});
    Connect(0x101);
    m_text->SetState("EPM", "D,P,7,8,T");
    int mode = -1, pos = -1, del = 0, wid = 0;
    std::string term;
    EXPECT_EQ(m_device->GetPulseOut(&mode, &pos, &del, &wid, term, 1), 1);
    EXPECT_EQ(Sent(), "?EPM\r\n");
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(del * 10 + wid, 78);
    EXPECT_EQ(term, "T");
    m_text->SetState("TGM", "EXT,N");  // too short for the single form
    std::string m, p, t;
    int e = 0, l = 0;
    EXPECT_EQ(m_device->GetTriggerMode(m, &e, p, &l, t, 1), 0);
}

TEST_F(SplitTypeTest, TriggerAndPulseLinesForEachCameraType) {
    // The choice does not follow one range of type numbers: 0x20011 and 0x20012 use the single
    // line although the types on both sides of them are split. A new type needs a row of its own
    // here.
    const struct {
        int type;
        const char* model;
        bool split;
    } types[] = {
        {0x101, "K4712", false},       {0x1001, "K4390", false},   {0x2002, "K51516", false},
        {0x2005, "K21450", false},     {0x20006, "K51517", true},  {0x20007, "K21327", true},
        {0x20008, "K21372", true},     {0x20009, "K21684", true},  {0x20010, "K21685", true},
        {0x20011, "K22031", false},    {0x20012, "K22032", false}, {0x20013, "K21372-01", true},
        {0x20014, "K21372-01X", true},
    };
    for (const auto& t : types) {
        vornres::SetForcedLanguage(vornres::Language::English);
        MakeCamera({{"model", t.model}, {"text.trigger", t.split ? "split" : "single"}});
        Connect(t.type);
        EXPECT_EQ(m_device->SetTriggerMode("int", 100, "p", 5, "s", 1), 1) << std::hex << t.type;
        EXPECT_EQ(m_device->SetPulseOut(0, 1, 7, 8, "s", 1), 1) << std::hex << t.type;
        // No Mark stands between the two calls, so the trigger and pulse lines are compared
        // together and in order. The line value 5 goes out in the single form only.
        EXPECT_EQ(Sent(),
                  t.split ? "TGM:INT,P,S\r\nTGM_EXP:100,S\r\nEPM:E,P\r\nEPM_DEL:7\r\nEPM_WID:8\r\n"
                          : "TGM:INT,100,P,5,S\r\nEPM:E,P,7,8,S\r\n")
            << std::hex << t.type;
        EXPECT_TRUE(m_boxes.Texts().empty());
        // Takes down this row's camera and device before the next row builds new ones. GoogleTest
        // calls TearDown once more after the test, so the fixture has to bear a repeated call.
        TearDown();
    }
}

TEST_F(SplitTypeTest, IntegrationCapacityListBySensor) {
    SetUpType(0x20009, "K21684");
    using L = std::vector<std::pair<int, std::string>>;
    // Turns the entries into pairs that can be compared with ==. The list starts with a stale
    // entry, so each result also shows that the old content was removed.
    auto list = [&] {
        std::vector<tagGEN_TYPE_INFO> out{{99, "stale"}};
        m_device->GetIntegrationCapacityList(out);
        L l;
        for (const auto& e : out) l.emplace_back(e.value, e.text);
        return l;
    };
    const L four = {{0, "0.1 [pF]"}, {2, "0.5 [pF]"}, {4, "1.0 [pF]"}, {6, "10.0 [pF]"}};
    m_text->SetState("CCD", "26");
    EXPECT_EQ(list(), (L{{4, "1.0 [pF]"}, {6, "10.0 [pF]"}}));
    EXPECT_EQ(Sent(), "?CCD\r\n");
    m_app.settings.SetFactoryMode(1);
    // The sensor is still 26, so the two extra entries come from the factory mode alone. It is
    // switched off again before the next sensor, otherwise it could explain the four entries there
    // as well.
    EXPECT_EQ(list(), four);
    m_app.settings.SetFactoryMode(0);
    m_text->SetState("CCD", "15");
    EXPECT_EQ(list(), four);
    m_text->SetState("CCD", "5");
    // The order follows the capacity and not the number: 20.0 [pF] has the value 3 but stands
    // after the value 6. Code that picks an entry must use its value, not its position.
    EXPECT_EQ(list(), (L{{2, "0.5 [pF]"}, {4, "1.0 [pF]"}, {6, "10.0 [pF]"}, {3, "20.0 [pF]"}}));
    m_text->InjectFault("CCD", {camsim::TextFaultKind::Silence});
    // Without an answer about the sensor no list can be chosen, so it ends up empty and the stale
    // entry is gone here too.
    EXPECT_EQ(list(), L{});
    EXPECT_EQ(m_boxes.Texts(), (std::vector<std::string>{"Command Transfer Timeout"}));
}

}  // namespace
