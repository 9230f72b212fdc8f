// Reading the camera's image format (?COM, ?PXF, the sensor id and ?BPF) into the format and
// the effective measure area, for a table of camera types.
#include "StringTable.h"
#include "device_fixture.h"

namespace {

// One row of the table: the four replies the simulated camera gives, then the format and area that
// must come out of them. Rows are built by position, so a field added or moved here shifts the
// values in each ConfigCase below.
struct ConfigCase {
    const char* name;
    // The fourth item picks the mode and the sixth gives the bits, so "FFT,2P,HS,IMG,1,10B" reads
    // as mode 2 with 10 bits.
    const char* com;
    // Three counts along one axis: dummy pixels before, effective pixels, dummy pixels after.
    // "10,1024,14" adds up to 10 + 1024 + 14 = 1048. Binning divides the middle count alone, and
    // the dummies are added back undivided.
    const char* pxfH;
    const char* pxfV;
    // For LPB the part before "&" is vertical and the part after it horizontal. "LPB/2X&4X" gives
    // a height of 64 / 2 + 4 = 36 and a width of 1024 / 4 + 24 = 280. F collapses the whole axis
    // into one line, so "LPB/F&N" has a height of 1 + 4 = 5, while N leaves its axis undivided. A
    // trailing ",DM" drops the dummies: "AB/4X,DM" gives 256 x 16 instead of 280 x 20.
    const char* bpf;
    // IMG gives mode 2; LN and an unknown kind give 1. Eight bits fit in one byte and the other
    // depths take two. A depth outside the known ones falls back to 16, as "9B" does in the last
    // row.
    int mode, bits, bytes;
    // The frame size including dummies, unless DM removes them. An AE reply does not shrink it:
    // "AE/10,99,0,9" still reports 1048 x 68, and only the area narrows.
    int width, height;
    // Edges are zero-based and inclusive, so a full width of 1048 ends at right = 1047. For AE the
    // reply lists left, right, top, bottom, whereas this record is ordered left, top, right,
    // bottom. The dummies are added to the far edges: "AE/10,99,0,9" gives right = 99 + 24 = 123
    // and bottom = 9 + 4 = 13, and with DM they stay 99 and 9.
    tagMEAS_AREA_INFO area;
};

class ConfigTest : public DeviceTest, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(ConfigTest, FormatAndAreaFromTheCamera) {
    const ConfigCase& c = GetParam();
    vornres::SetForcedLanguage(vornres::Language::English);
    MakeCamera({{"model", "K4712"},
                {"text.com", c.com},
                {"text.pxf.h", c.pxfH},
                {"text.pxf.v", c.pxfV},
                {"text.bpf", c.bpf}});
    Connect();
    tagIMAGE_FORMAT_INFO f;
    tagMEAS_AREA_INFO a;
    // A return of 1 means both records were filled. The assertion ends the test otherwise, so the
    // checks below do not compare records that a failed call left alone.
    ASSERT_EQ(m_device->QueryCameraConfig(&f, &a), 1);
    // Pins the order of the queries as well as their text. Each axis is asked for separately, and
    // ?CCD is absent because no family type is selected here.
    EXPECT_EQ(Sent(), "?COM\r\n?PXF:H\r\n?PXF:V\r\n?BPF\r\n");
    EXPECT_EQ(f.measureMode, c.mode);
    EXPECT_EQ(f.bitsPerPixel, c.bits);
    EXPECT_EQ(f.bytesPerPixel, c.bytes);
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
    EXPECT_EQ(f.sensorId, -1);  // no sensor list without a selected family type
    EXPECT_EQ(a.left, c.area.left);
    EXPECT_EQ(a.top, c.area.top);
    EXPECT_EQ(a.right, c.area.right);
    EXPECT_EQ(a.bottom, c.area.bottom);
}

// H = 10, 1024, 14 and V = 2, 64, 2 unless said: full frame 1048 x 68.
INSTANTIATE_TEST_SUITE_P(Types, ConfigTest,
                         ::testing::Values(ConfigCase{"LineFullVertical",
                                                      "FFT,2P,HS,LN,1,12B",
                                                      "10,1024,14",
                                                      "2,64,2",
                                                      "LPB/F&N",
                                                      1,
                                                      12,
                                                      2,
                                                      1048,
                                                      5,
                                                      {0, 0, 1047, 4}},
                                           ConfigCase{"LineBinned",
                                                      "FFT,2P,HS,LN,1,8B",
                                                      "10,1024,14",
                                                      "2,64,2",
                                                      "LPB/2X&4X",
                                                      1,
                                                      8,
                                                      1,
                                                      280,
                                                      36,
                                                      {0, 0, 279, 35}},
                                           ConfigCase{"LineListedLines",
                                                      "FFT,2P,HS,LN,1,16B",
                                                      "10,1024,14",
                                                      "2,64,2",
                                                      "LPB/1,2,3M&N,DM",
                                                      1,
                                                      16,
                                                      2,
                                                      1024,
                                                      6,
                                                      {0, 0, 1023, 5}},
                                           // The binning reply of the example "LPB/4" names no
                                           // vertical and horizontal parts: the full frame stays.
                                           ConfigCase{"LineWithoutParts",
                                                      "FFT,2P,HS,LN,1,12B",
                                                      "10,1024,14",
                                                      "2,64,2",
                                                      "LPB/4",
                                                      1,
                                                      12,
                                                      2,
                                                      1048,
                                                      68,
                                                      {0, 0, 1047, 67}},
                                           ConfigCase{"LineEmptyParts",
                                                      "FFT,2P,HS,LN,1,14B",
                                                      "10,1024,14",
                                                      "2,64,2",
                                                      "LPB/&",
                                                      1,
                                                      14,
                                                      2,
                                                      1048,
                                                      68,
                                                      {0, 0, 1047, 67}},
                                           ConfigCase{"AreaBinned",
                                                      "FFT,2P,HS,IMG,1,10B",
                                                      "10,1024,14",
                                                      "2,64,2",
                                                      "AB/2X",
                                                      2,
                                                      10,
                                                      2,
                                                      536,
                                                      36,
                                                      {0, 0, 535, 35}},
                                           ConfigCase{"AreaBinnedNoDummies",
                                                      "FFT,2P,HS,IMG,1,16B",
                                                      "10,1024,14",
                                                      "2,64,2",
                                                      "AB/4X,DM",
                                                      2,
                                                      16,
                                                      2,
                                                      256,
                                                      16,
                                                      {0, 0, 255, 15}},
                                           ConfigCase{"AreaExtract",
                                                      "FFT,2P,HS,IMG,1,16B",
                                                      "10,1024,14",
                                                      "2,64,2",
                                                      "AE/10,99,0,9",
                                                      2,
                                                      16,
                                                      2,
                                                      1048,
                                                      68,
                                                      {10, 0, 123, 13}},
                                           ConfigCase{"AreaExtractNoDummies",
                                                      "FFT,2P,HS,IMG,1,16B",
                                                      "10,1024,14",
                                                      "2,64,2",
                                                      "AE/10,99,0,9,DM",
                                                      2,
                                                      16,
                                                      2,
                                                      1024,
                                                      64,
                                                      {10, 0, 99, 9}},
                                           ConfigCase{"UnknownKindIsLine",
                                                      "FFT,2P,HS,XX,1,9B",
                                                      "0,512,0",
                                                      "0,1,0",
                                                      "LPB/F&N",
                                                      1,
                                                      16,
                                                      2,
                                                      512,
                                                      1,
                                                      {0, 0, 511, 0}}),
                         [](const ::testing::TestParamInfo<ConfigCase>& info) {
                             // The row's name becomes part of the test name, so it must be unique
                             // in the table and made of characters that GoogleTest accepts in
                             // names, with no spaces or punctuation.
                             return std::string(info.param.name);
                         });

// Shares one connected camera with the usual 1048 x 68 frame. The tests change single replies
// through m_text between calls, which works without reconnecting because each QueryCameraConfig
// call asks the camera again.
class ConfigRefusalTest : public DeviceTest {
protected:
    void SetUp() override {
        // The message box text is compared literally in FailingQueriesFailTheConfig, so the
        // language must not depend on the machine running the test.
        vornres::SetForcedLanguage(vornres::Language::English);
        MakeCamera({{"model", "K4712"}, {"text.pxf.h", "10,1024,14"}, {"text.pxf.v", "2,64,2"}});
        Connect();
    }
};

// The replies fail in different ways: a factor of 3, an N where AB needs a factor, three AE
// numbers instead of four, and an unknown kind.
TEST_F(ConfigRefusalTest, BinningItCannotReadLeavesTheRecordsAlone) {
    for (const char* bpf : {"AB/3X", "AB/N", "AE/1,2,3", "XY/1"}) {
        m_text->SetState("BPF", bpf);
        tagIMAGE_FORMAT_INFO f;
        // The 77 here and the 1, 2, 3, 4 below are markers no reply would produce. Finding them
        // unchanged after the call shows that results are stored only once the whole configuration
        // has been read, even though the pixel counts were already known when ?BPF failed.
        f.width = 77;
        tagMEAS_AREA_INFO a{1, 2, 3, 4};
        EXPECT_EQ(m_device->QueryCameraConfig(&f, &a), 0) << bpf;
        EXPECT_EQ(f.width, 77) << bpf;
        EXPECT_EQ(a.right, 3) << bpf;
    }
}

TEST_F(ConfigRefusalTest, PixelCountsAndAreasBeyondAnIntAreRefused) {
    // The limit is 2147483647. In the first row 2000000000 + 2000000000 = 4000000000 exceeds it,
    // and 4294967295 is too large even before anything is added. In the AE row 2147483647 + 10 +
    // 14 passes it. In the last three rows the dummies alone make 2147483640 + 7 = 2147483647,
    // leaving no room for a single pixel more.
    const struct {
        const char* pxfH;
        const char* bpf;
    } cases[] = {
        {"H/2000000000,2000000000,0", "LPB/F&N"},  // the width does not fit
        {"H/-5,1024,14", "LPB/F&N"},               // a count the camera cannot have
        {"H/10,4294967295,14", "AB/1X"},
        {"H/10,1024,14", "AE/0,2147483647,0,9"},  // the dummies push the right edge past the range
        // Listed lines plus dummy pixels of the whole int range: edge and size leave the range.
        {"H/2147483640,0,7", "LPB/N&A,B,C"},
        {"H/2147483640,0,7", "LPB/N&A,B"},
        {"H/2147483640,0,7", "LPB/N&A"},
    };
    for (const auto& c : cases) {
        // A reply set this way carries its "H/" prefix, unlike the text.pxf.h setting given to
        // MakeCamera.
        m_text->SetState("PXF:H", c.pxfH);
        m_text->SetState("BPF", c.bpf);
        tagIMAGE_FORMAT_INFO f;
        f.width = 77;
        tagMEAS_AREA_INFO a{1, 2, 3, 4};
        EXPECT_EQ(m_device->QueryCameraConfig(&f, &a), 0) << c.pxfH << " " << c.bpf;
        EXPECT_EQ(f.width, 77);
        EXPECT_EQ(a.right, 3);
    }
    // The largest frame that fits still reads.
    m_text->SetState("PXF:H", "H/0,2147483647,0");
    // N on both axes leaves the counts undivided, and zero dummies add nothing, so the width lands
    // exactly on 2147483647 and the inclusive right edge one below it. This guards against a range
    // check that is too strict by one.
    m_text->SetState("BPF", "LPB/N&N");
    tagIMAGE_FORMAT_INFO f;
    tagMEAS_AREA_INFO a;
    ASSERT_EQ(m_device->QueryCameraConfig(&f, &a), 1);
    EXPECT_EQ(f.width, 2147483647);
    EXPECT_EQ(a.right, 2147483646);
}

// Reading stops at the first query that fails, so the sent text ends with the failing one. A PXF
// fault already hits the H query, and V is then not asked.
TEST_F(ConfigRefusalTest, FailingQueriesFailTheConfig) {
    const struct {
        const char* mnemonic;
        camsim::TextFaultKind fault;
        const char* sent;
    } cases[] = {
        {"COM", camsim::TextFaultKind::Short, "?COM\r\n"},
        {"PXF", camsim::TextFaultKind::Error, "?COM\r\n?PXF:H\r\n"},
        {"BPF", camsim::TextFaultKind::Error, "?COM\r\n?PXF:H\r\n?PXF:V\r\n?BPF\r\n"},
    };
    for (const auto& c : cases) {
        // Emptied in each round, so the check after the loop sees only the boxes of the last case,
        // the BPF error.
        m_boxes.Clear();
        // The 9 is the error number that appears as Err009 in the box. The fault does not outlast
        // its round: the PXF case gets past ?COM, and the BPF case past both ?PXF queries.
        m_text->InjectFault(c.mnemonic, {c.fault, 9});
        // Starts a new stretch for Sent(), which would otherwise still hold the queries of earlier
        // rounds.
        Mark();
        tagIMAGE_FORMAT_INFO f;
        tagMEAS_AREA_INFO a;
        EXPECT_EQ(m_device->QueryCameraConfig(&f, &a), 0) << c.mnemonic;
        EXPECT_EQ(Sent(), c.sent) << c.mnemonic;
    }
    EXPECT_EQ(m_boxes.Texts(), (std::vector<std::string>{"Return Value = [Err009]"}));
}

// Calls the ?COM step on its own. "32B" is not a known depth and becomes 16, but a reply with no
// depth item at all is refused rather than given that default.
TEST_F(ConfigRefusalTest, MeasureModeAndBits) {
    const struct {
        const char* com;
        int result, mode, bits;
    } cases[] = {
        {"FFT,2P,HS,IMG,1,8B", 1, 2, 8},  {"FFT,2P,HS,LN,1,10B", 1, 1, 10},
        {"FFT,2P,HS,LN,1,14B", 1, 1, 14}, {"FFT,2P,HS,LN,1,32B", 1, 1, 16},
        {"FFT,2P,HS,LN,1", 0, -1, -1},
    };
    for (const auto& c : cases) {
        m_text->SetState("COM", c.com);
        // The -1 values must survive the refused reply: the mode is not stored either, although
        // its LN item is present and readable.
        int mode = -1, bits = -1;
        EXPECT_EQ(m_device->GetMeasureModeAndBits(&mode, &bits), c.result) << c.com;
        EXPECT_EQ(mode, c.mode) << c.com;
        EXPECT_EQ(bits, c.bits) << c.com;
    }
}

class BoardConfigTest : public DeviceTest {};

// The same 12-bit reply that gives two bytes per pixel in the table gives four here, since the bus
// decides and not the depth.
TEST_F(BoardConfigTest, BoardsTransferFourBytesPerPixelAndSensorIdComesFromFamilyTypes) {
    MakeCamera({{"model", "K4712"}, {"text.com", "FFT,2P,HS,LN,1,12B"}}, camsim::Bus::Board);
    Connect();
    tagIMAGE_FORMAT_INFO f;
    tagMEAS_AREA_INFO a;
    ASSERT_EQ(m_device->QueryCameraConfig(&f, &a), 1);
    EXPECT_EQ(f.bytesPerPixel, 4);

    // A camera type with a sensor list adds the sensor-type query.
    ASSERT_EQ(m_device->CamConvert().SelectCamara(0x20009), 1);
    // The reply is a plain number and is stored as the sensor id. The query goes out between
    // ?PXF:V and ?BPF, so the expected text below changes in the middle and not at its end.
    m_text->SetState("CCD", "29");
    Mark();
    ASSERT_EQ(m_device->QueryCameraConfig(&f, &a), 1);
    EXPECT_EQ(Sent(), "?COM\r\n?PXF:H\r\n?PXF:V\r\n?CCD\r\n?BPF\r\n");
    EXPECT_EQ(f.sensorId, 29);
}

}  // namespace
