// The simulated drivers' requests and replies, board code decoding, the command channel and
// fault injection.
#include "camsim/textcam.h"
#include "sim_test_util.h"

#include <gtest/gtest.h>

#include <map>

namespace driver_test {
using namespace simtest;
using camsim::Bus;

namespace {

// Tests attach their own simulators; the platform must not attach the default one.
class NoAutoAttach : public ::testing::Environment {
public:
    // GoogleTest calls this once, before the first test runs, so the setting already holds when a
    // fixture or a plain TEST builds its simulator.
    void SetUp() override { plat::SetSimulatorAutoAttach(false); }
};
// Registration happens during static initialization, ahead of RUN_ALL_TESTS. GoogleTest takes
// ownership of the object and deletes it, so nothing here may delete it through this pointer.
const auto* const g_noAutoAttach = ::testing::AddGlobalTestEnvironment(new NoAutoAttach);

// Each test gets a fresh simulator holding one USB camera and one board camera, so settings made
// through one test's requests do not reach the next.
class SimDriver : public ::testing::Test {
protected:
    // The values set here are the ones the tests look for in replies: 0x0213 in the USB inquiry
    // and version, inputBits 1 in the I/O signal reply, and 0x0123, 1 and 12 at offsets 16, 20 and
    // 24 of the board inquiry.
    void SetUp() override {
        auto usb = camsim::DefaultCamera(Bus::Usb, 0);
        usb.driverVersion = 0x0213;
        usb.inputBits = 1;
        auto board = camsim::DefaultCamera(Bus::Board, 3);
        board.boardType = 1;
        board.boardNumber = 12;
        board.driverVersion = 0x0123;
        sim.AddCamera(usb);
        sim.AddCamera(board);
        sim.Attach();
    }
    // Runs before the fixture's members are destroyed, so handles are closed while the simulator
    // still exists. The OS version is set through a free function rather than on the simulator, so
    // without the reset a Windows 98 test would change how later tests' board codes are read.
    void TearDown() override {
        for (auto h : open)
            if (plat::IsValid(h)) plat::CloseHandle(h);
        plat::ResetOsVersion();
    }
    // The handle is recorded even when the open failed; TearDown skips invalid ones. Tests leave
    // the closing of these handles to TearDown.
    plat::Handle Open(const std::string& path) {
        plat::Handle h = plat::OpenDevicePath(path);
        open.push_back(h);
        return h;
    }
    plat::Handle OpenUsb() { return Open(sim.Find("usb0")->Config().DevicePath()); }
    // The 3 in the path is the index given to DefaultCamera for the board in SetUp, not its
    // boardNumber, which is 12.
    plat::Handle OpenBoard() { return Open("\\\\.\\brenhold_3"); }

    camsim::Simulator sim;
    std::vector<plat::Handle> open;
};

}  // namespace

// All cases share one handle and run in table order, because a GET reads back what an earlier SET
// stored: SET_TIMEOUT {7, 2500} makes GET_TIMEOUT answer {0, 7, 2500}. Each reply starts with a
// 32-bit status. A refused request such as image mode 2 still succeeds as a call and carries its
// refusal, -99, in that status.
TEST_F(SimDriver, UsbRequestsAnswerTheirRecordsFieldByField) {
    plat::Handle h = OpenUsb();
    ASSERT_TRUE(plat::IsValid(h));
    // {request, input, reply size, expected reply}
    struct Case {
        const char* what;
        std::uint32_t code;
        std::vector<std::uint8_t> in;
        // Size of the reply area offered to the driver. In this table it equals the size of the
        // expected record, so the returned count must match it exactly.
        std::uint32_t outLen;
        std::vector<std::uint8_t> want;
    } cases[] = {
        {"INITIALIZE", 0x220007, {}, 4, Le({0})},
        {"INQUIRY usb form", 0x22000F, {}, 16, Le({0, 1, 0, 0x0213})},
        {"GET_VERSION", 0x220437, {}, 8, Le({0, 0x0213})},
        {"SET_TIMEOUT", 0x222007, Le({7, 2500}), 4, Le({0})},
        {"GET_TIMEOUT", 0x22200B, {}, 12, Le({0, 7, 2500})},
        {"SET_IMAGE_MODE", 0x22042F, Le({1}), 4, Le({0})},
        {"GET_IMAGE_MODE", 0x220433, {}, 8, Le({0, 1})},
        {"SET_IMAGE_MODE bad", 0x22042F, Le({2}), 4, Le({-99})},
        {"ETC_SET_IO_SIGNAL", 0x220807, Le({0xFD}), 4, Le({0})},
        {"ETC_GET_IO_SIGNAL", 0x22080B, {}, 12, Le({0, 1, 5})},
        {"IMG_SET_TRIGGER", 0x220423, Le({2, 1, 0, 1, 3}), 4, Le({0})},
        {"IMG_GET_TRIGGER", 0x22043B, {}, 24, Le({0, 2, 1, 0, 1, 3})},
        {"IMG_GET_VALUE", 0x220427, {}, 12, Le({0, 0, 2500})},
        {"IMG_GET_MAX_MEMORY", 0x22043F, {}, 8, Le({0, 256 << 20})},
        {"IMG_GET_LAST_FRAME before arming", 0x220413, {}, 8, Le({0, -1})},
        {"IMG_GET_FRAME_INDEX before arming", 0x22041B, {}, 8, Le({0, -1})},
        {"IMG_GET_STATUS", 0x22041F, {}, 4, Le({0})},
        {"SIO_SET_PARAMETER is the board's", 0x220047, Le({9600, 8, 0, 0, 0}), 4, Le({-99})},
        {"SIO_GET_LINE_STATE is the board's", 0x220067, {}, 24, Le({-99, 0, 0, 0, 0, 0})},
        {"short record", 0x222007, Le({1}), 4, Le({-99})},
        {"IMG_ARM_ACQUIRE size 0", 0x220407, Le({0, 1, 0, 0, 0, 0}), 4, Le({-31})},
        {"IMG_ARM_ACQUIRE no frames", 0x220407, Le({16, 0, 0, 0, 0, 0}), 4, Le({-32})},
        {"TERMINATE", 0x22000B, {}, 4, Le({0})},
    };
    for (const auto& c : cases) {
        Reply r = Ioctl(h, c.code, c.in, c.outLen);
        ASSERT_TRUE(r.ok) << c.what << " error " << r.error;
        // Checked before the resize below, which would hide a wrong length by cutting the buffer
        // or padding it with zeros.
        EXPECT_EQ(r.returned, c.want.size()) << c.what;
        r.out.resize(c.want.size());
        EXPECT_EQ(r.out, c.want) << c.what;
    }
}

// These requests fail as calls, with an error code and no status record, unlike the -99 answers of
// a known request with bad input.
TEST_F(SimDriver, UnknownCodesAndShortReplyAreasFailTheCall) {
    plat::Handle h = OpenUsb();
    struct Case {
        const char* what;
        std::uint32_t code;
        // The length alone can decide the outcome: 0x220007 succeeds with 4 bytes and fails with
        // 0, and the USB inquiry needs its full 16 bytes, so 4 are refused.
        std::uint32_t outLen;
        std::uint32_t error;
    } cases[] = {
        {"no such function", Usb(0x300), 4, plat::ERROR_INVALID_FUNCTION},
        {"skip monitor code on USB", 0x22044B, 4, plat::ERROR_INVALID_FUNCTION},
        {"board code on USB", 0x220087, 4, plat::ERROR_INVALID_FUNCTION},
        {"other device type", 0x2D0007, 4, plat::ERROR_INVALID_FUNCTION},
        {"buffered method", 0x220004, 4, plat::ERROR_INVALID_FUNCTION},
        {"inquiry asked with the status only", 0x22000F, 4, plat::ERROR_INSUFFICIENT_BUFFER},
        {"no reply area", 0x220007, 0, plat::ERROR_INSUFFICIENT_BUFFER},
    };
    for (const auto& c : cases) {
        Reply r = Ioctl(h, c.code, {}, c.outLen);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.error, c.error) << c.what;
    }
}

TEST_F(SimDriver, BoardAnswersTheBoardFormsAndKeepsItsSerialSettings) {
    plat::Handle h = OpenBoard();
    ASSERT_TRUE(plat::IsValid(h));
    // The board's inquiry record has seven 32-bit fields, 28 bytes, against four in the USB form.
    // The driver version therefore sits at offset 16 here and at 12 there.
    Reply r = Ioctl(h, 0x22000F, {}, 28);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.returned, 28u);
    EXPECT_EQ(Field(r.out, 0), 0);
    EXPECT_EQ(Field(r.out, 16), 0x0123);
    EXPECT_EQ(Field(r.out, 20), 1);
    EXPECT_EQ(Field(r.out, 24), 12);

    // Byte size, parity and stop bits arrive widened with sign; only the low byte counts.
    r = Ioctl(h, 0x220047, Le({19200, 0x107, 0xFF02, 2, 77}), 4);
    EXPECT_EQ(Field(r.out, 0), 0);
    r = Ioctl(h, 0x22004B, {}, 24);
    // 0x107 is stored as 0x07 and 0xFF02 as 0x02, while 19200 and 77 come back whole. The reply is
    // the five input fields behind the status, hence 24 bytes for 20 sent.
    EXPECT_EQ(r.out, Le({0, 19200, 7, 2, 2, 77}));
    // Each record breaks one field, and the status names it: -21 the speed, -22 the byte size, -23
    // the parity, -24 the stop bits. The -8 shows that cutting to the low byte does not rescue a
    // bad value: it becomes 0xF8, or 248, still no valid size.
    struct Bad {
        std::vector<std::uint8_t> in;
        std::int32_t status;
    } bad[] = {
        {Le({12345, 8, 0, 0, 0}), -21}, {Le({9600, 9, 0, 0, 0}), -22},
        {Le({9600, -8, 0, 0, 0}), -22}, {Le({9600, 8, 5, 0, 0}), -23},
        {Le({9600, 8, 0, 3, 0}), -24},
    };
    for (const auto& b : bad) EXPECT_EQ(Field(Ioctl(h, 0x220047, b.in, 4).out, 0), b.status);
    // A refused record must leave no part behind. Four of the bad records carry a valid 9600,
    // which would show here if fields were stored before all of them had been checked.
    EXPECT_EQ(Ioctl(h, 0x22004B, {}, 24).out, Le({0, 19200, 7, 2, 2, 77}));  // unchanged

    // The two values set here come back as the first two fields after the status. On the USB
    // driver the same read code, 0x220067, answers -99.
    EXPECT_EQ(Field(Ioctl(h, 0x22006B, Le({3, 9}), 4).out, 0), 0);
    EXPECT_EQ(Ioctl(h, 0x220067, {}, 24).out, Le({0, 3, 9, 0, 0, 0}));
    // GET_VERSION and the timeouts are the USB driver's.
    EXPECT_EQ(Ioctl(h, 0x220437, {}, 8).error, plat::ERROR_INVALID_FUNCTION);
    EXPECT_EQ(Ioctl(h, 0x222007, Le({1, 2}), 4).error, plat::ERROR_INVALID_FUNCTION);
}

TEST_F(SimDriver, BoardDecodesBoardCodesWithTheWindows98Offset) {
    // The board numbers of the image and I/O functions.
    const std::map<std::string, std::uint32_t> boardCodes = {
        {"IMG_ARM_ACQUIRE", 0x220087},      {"IMG_ARM_MONITOR", 0x22008B},
        {"IMG_ARM_SKIP_MONITOR", 0x22008F}, {"IMG_BIND_BUFFER", 0x220093},
        {"IMG_GET_LAST_FRAME", 0x220097},   {"IMG_STOP", 0x22009B},
        {"IMG_GET_FRAME_INDEX", 0x22009F},  {"IMG_GET_STATUS", 0x2200A3},
        {"IMG_SET_TRIGGER", 0x2200A7},      {"IMG_GET_VALUE", 0x2200AB},
        {"IMG_SOFT_START", 0x2200AF},       {"SET_IMAGE_MODE", 0x2200B3},
        {"GET_IMAGE_MODE", 0x2200B7},       {"IMG_GET_TRIGGER", 0x2200BF},
        {"IMG_GET_MAX_MEMORY", 0x2200C3},   {"ETC_SET_IO_SIGNAL", 0x220107},
        {"ETC_GET_IO_SIGNAL", 0x22010B},    {"INQUIRY", 0x22000F},
    };
    // The name lookup needs no open handle and depends on the bus: IMG_ARM_MONITOR is 0x22008B on
    // the board and 0x22040B on USB. A code that the bus does not know gives an empty name.
    for (const auto& [name, code] : boardCodes)
        EXPECT_EQ(camsim::RequestName(code, Bus::Board), name) << std::hex << code;
    EXPECT_EQ(camsim::RequestName(0x22040B, Bus::Usb), "IMG_ARM_MONITOR");
    EXPECT_EQ(camsim::RequestName(0x22044B, Bus::Usb), "");
    EXPECT_EQ(camsim::RequestName(0x2200BB, Bus::Board), "");  // 0x02E is nobody's

    plat::Handle h = OpenBoard();
    // NT: the plain board code; the USB code and the offset code are unknown.
    EXPECT_TRUE(Ioctl(h, 0x22009B, {}, 4).ok);
    EXPECT_FALSE(Ioctl(h, 0x220417, {}, 4).ok);
    // 0x22009B + 0xC00 = 0x220C9B, the same stop request as a Windows 98 caller would send it to
    // this board.
    EXPECT_FALSE(Ioctl(h, 0x220C9B, {}, 4).ok);
    // Windows 98 and ME: board 3 sees 0xC00 added to every code, serial ones too.
    for (std::uint32_t minor : {10u, 90u}) {
        // The version is changed while the handle stays open and takes effect from the next
        // request, so the handle opened under NT serves all the versions tried here.
        plat::SetOsVersion({plat::VER_PLATFORM_WIN32_WINDOWS, 4, minor});
        EXPECT_TRUE(Ioctl(h, 0x220C9B, {}, 4).ok);
        EXPECT_FALSE(Ioctl(h, 0x22009B, {}, 4).ok);
        Reply r = Ioctl(h, 0x22000F + 0xC00, {}, 28);
        ASSERT_TRUE(r.ok);
        // Only the code is shifted; the reply keeps its layout, with the board number still at
        // offset 24.
        EXPECT_EQ(Field(r.out, 24), 12);
        EXPECT_TRUE(Ioctl(h, 0x22005B + 0xC00, {}, 4).ok);  // SIO_CLEAR_RX
    }
    // The log keeps the code as it was received, offset included, but names the request after
    // taking the offset off. This reads the last entry, so no other request may come between the
    // loop and this check.
    EXPECT_TRUE(sim.Log().back().find("0x00220C5B SIO_CLEAR_RX") != std::string::npos)
        << sim.Log().back();
    // Windows 95 (the same platform, minor version 0): no offset.
    plat::SetOsVersion({plat::VER_PLATFORM_WIN32_WINDOWS, 4, 0});
    EXPECT_TRUE(Ioctl(h, 0x22009B, {}, 4).ok);
    EXPECT_FALSE(Ioctl(h, 0x220C9B, {}, 4).ok);
}

namespace {

// Sends bytes on the driver's command channel and collects what the camera answers.
std::string Exchange(plat::Handle h, const std::string& bytes, std::uint32_t max = 64) {
    // Built from the string's full length, so NUL bytes such as those of the probe are sent too.
    std::vector<std::uint8_t> in(bytes.begin(), bytes.end());
    Reply s = Ioctl(h, 0x22004F, in, 4);
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(Field(s.out, 0), 0);
    // Reads at once, without waiting: an answer is seen only if it is ready when the send returns,
    // and otherwise the result is empty. The reply area holds the 4-byte status and then up to max
    // bytes.
    Reply r = Ioctl(h, 0x220057, {}, 4 + max);
    EXPECT_TRUE(r.ok);
    EXPECT_GE(r.returned, 4u);
    // The end comes from the returned count, because the buffer is as large as the area asked for,
    // not as the answer.
    return std::string(r.out.begin() + 4, r.out.begin() + r.returned);
}

}  // namespace

TEST_F(SimDriver, CommandChannelAnswersProbeAndLines) {
    plat::Handle h = OpenUsb();
    // Both strings are given an explicit length, since a plain literal would end at its first NUL.
    // Five NUL bytes are the probe; by default the second byte of the answer is 0x15, the ASCII
    // NAK.
    EXPECT_EQ(Exchange(h, std::string(5, '\0')), std::string("\x02\x15\0\0\0", 5));
    EXPECT_EQ(Exchange(h, "?CIF:CPN\r\n"), "CPN/K4712\r\n");
    // Bytes of one line may come in pieces; a lone CR ends a line too.
    EXPECT_EQ(Exchange(h, "?CIF"), "");
    // Joined with the "?CIF" sent before, this makes one complete command, so the unfinished piece
    // must have been kept between two requests.
    EXPECT_EQ(Exchange(h, ":CPN\r"), "CPN/K4712\r\n");
    EXPECT_EQ(Exchange(h, "\n"), "");  // the LF of that CR LF is no new line
    // The probe inside a text line is no probe; the device object's 7-byte record is none.
    EXPECT_EQ(Exchange(h, std::string("\x02\0\0\0\0\0\r", 7)).substr(0, 2).find('\x15'),
              std::string::npos);
    // Received lines are kept without their terminators, so the command sent whole and the one
    // sent in pieces read the same. The count is a lower bound because the 7-byte record may add a
    // line of its own.
    auto lines = sim.Find("usb0")->ReceivedLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "?CIF:CPN");
    EXPECT_EQ(lines[1], "?CIF:CPN");
}

TEST_F(SimDriver, CorrectionDataBlockIsAnsweredOnceAsAWhole) {
    plat::Handle h = OpenUsb();
    auto text = camsim::TextCameraOf(*sim.Find("usb0"));
    ASSERT_NE(text, nullptr);
    // Data lines each ended by a lone CR, then CR LF: no line of the block is answered alone.
    EXPECT_EQ(Exchange(h, "0AB\r1C\tD\r"), "");
    // The CR LF directly after a CR is what closes the block, and the single OK answers all of its
    // data lines together.
    EXPECT_EQ(Exchange(h, "\r\n"), "OK\r\n");
    // The stored block keeps its inner CRs and the tab but not the closing CR LF.
    EXPECT_EQ(text->CorrectionBlocks(), std::vector<std::string>{"0AB\r1C\tD\r"});
    // In one piece, with a refusal injected; commands go on as before.
    text->InjectFault(camsim::kCorrectionBlockFault,
                      camsim::TextFault{camsim::TextFaultKind::Error, 12});
    // "1F\r" is the data and "\r\n" closes the block. The fault's code 12 appears in the answer as
    // three digits.
    EXPECT_EQ(Exchange(h, "1F\r\r\n"), "ERR012\r\n");
    EXPECT_EQ(Exchange(h, "?CIF:CPN\r\n"), "CPN/K4712\r\n");
    // A bare CR LF with no block open is nothing.
    EXPECT_EQ(Exchange(h, "\r\n"), "");
    // The refused block is recorded like the accepted one, while the bare CR LF adds nothing: 1 +
    // 1 = 2.
    EXPECT_EQ(text->CorrectionBlocks().size(), 2u);
}

TEST_F(SimDriver, ReceiveBufferCountsAndDeliversInPieces) {
    plat::Handle h = OpenUsb();
    Reply empty = Ioctl(h, 0x220057, {}, 4 + 16);
    EXPECT_EQ(empty.returned, 4u);  // nothing waiting: the status only
    ASSERT_TRUE(Ioctl(h, 0x22004F, {'?', 'X', '\r', '\n'}, 4).ok);
    Reply check = Ioctl(h, 0x22005F, {}, 20);
    // In this five-field record the count at offset 12 is bytes waiting to be sent and the one at
    // offset 16 is bytes waiting to be read. Asking for it consumes nothing.
    EXPECT_EQ(check.out, Le({0, 0, 0, 0, 8}));  // "ERR000\r\n" waits
    Reply part = Ioctl(h, 0x220057, {}, 4 + 3);
    EXPECT_EQ(part.returned, 7u);
    EXPECT_EQ(std::string(part.out.begin() + 4, part.out.end()), "ERR");
    // 8 bytes waited and 3 were read, so 5 remain for a later read.
    EXPECT_EQ(Field(Ioctl(h, 0x22005F, {}, 20).out, 16), 5);
    ASSERT_TRUE(Ioctl(h, 0x22005B, {}, 4).ok);  // clear the receive buffer
    EXPECT_EQ(Field(Ioctl(h, 0x22005F, {}, 20).out, 16), 0);
}

TEST_F(SimDriver, TransmitBufferCountsHeldBytesAndClearDropsThem) {
    auto* cam = sim.Find("usb0");
    plat::Handle h = OpenUsb();
    cam->SetTransmitHold(true);
    const std::string cmd = "?CIF:CPN\r\n";
    ASSERT_TRUE(Ioctl(h, 0x22004F, std::vector<std::uint8_t>(cmd.begin(), cmd.end()), 4).ok);
    // The held command is 10 bytes with its CR LF, and no answer waits because the camera has not
    // seen it yet.
    EXPECT_EQ(Ioctl(h, 0x22005F, {}, 20).out, Le({0, 0, 0, 10, 0}));
    ASSERT_TRUE(Ioctl(h, 0x220053, {}, 4).ok);  // clear the transmit buffer
    EXPECT_EQ(Field(Ioctl(h, 0x22005F, {}, 20).out, 12), 0);
    ASSERT_TRUE(Ioctl(h, 0x22004F, std::vector<std::uint8_t>(cmd.begin(), cmd.end()), 4).ok);
    cam->SetTransmitHold(false);  // the held command reaches the camera now
    // Releasing the hold empties the transmit side, and the 11 bytes of "CPN/K4712\r\n" are ready
    // to read.
    EXPECT_EQ(Ioctl(h, 0x22005F, {}, 20).out, Le({0, 0, 0, 0, 11}));
    // Exactly one line arrived, although the command was written twice: the cleared copy never
    // reached the camera.
    EXPECT_EQ(cam->ReceivedLines(), std::vector<std::string>{"?CIF:CPN"});
}

TEST_F(SimDriver, LineHandlersAddedLaterAreAskedFirst) {
    auto* cam = sim.Find("usb0");
    // A handler gets the line without its terminator, which is why the exact comparison matches.
    // Returning nullopt passes the line on; returning text answers it, here in place of the
    // built-in CPN reply.
    cam->AddLineHandler([](const std::string& line) -> std::optional<std::string> {
        if (line.rfind("?TGM", 0) == 0) return std::string("TGM/E,1\r\n");
        if (line == "?CIF:CPN") return std::string("CPN/K51516\r\n");
        return std::nullopt;
    });
    plat::Handle h = OpenUsb();
    EXPECT_EQ(Exchange(h, "?TGM\r\n"), "TGM/E,1\r\n");
    EXPECT_EQ(Exchange(h, "?CIF:CPN\r\n"), "CPN/K51516\r\n");
}

TEST_F(SimDriver, ChannelFaultsAndProbeAnswers) {
    auto* cam = sim.Find("usb0");
    plat::Handle h = OpenUsb();
    // A silent channel and an unanswered probe both show up as an empty string, since Exchange
    // strips the status that still arrives. The short fault delivers the first 5 of the reply's 11
    // bytes.
    struct Case {
        camsim::ChannelFault fault;
        camsim::ProbeAnswer probe;
        std::string line, want;
    } cases[] = {
        {camsim::ChannelFault::Normal, camsim::ProbeAnswer::Ack, std::string(5, '\0'),
         std::string("\x02\x06\0\0\0", 5)},
        {camsim::ChannelFault::Normal, camsim::ProbeAnswer::None, std::string(5, '\0'), ""},
        {camsim::ChannelFault::Silent, camsim::ProbeAnswer::Nak, "?CIF:CPN\r\n", ""},
        {camsim::ChannelFault::Short, camsim::ProbeAnswer::Nak, "?CIF:CPN\r\n", "CPN/K"},
        {camsim::ChannelFault::Garbled, camsim::ProbeAnswer::Nak, "?Q\r\n",
         std::string("\x1F\x08\x08\x6A\x6A\x6A\x57\n")},
    };
    for (const auto& c : cases) {
        // Both settings are written for every case, so none inherits a fault or probe answer from
        // the case before.
        cam->SetChannelFault(c.fault);
        cam->SetProbeAnswer(c.probe);
        EXPECT_EQ(Exchange(h, c.line), c.want);
    }
}

namespace {
// Time moves only when the test changes now or something sleeps on this clock, and such a sleep
// returns at once.
struct FakeClock : plat::Clock {
    std::uint64_t now = 1000;
    std::uint64_t NowMs() override { return now; }
    void SleepMs(std::uint32_t ms) override { now += ms; }
};
}  // namespace

TEST_F(SimDriver, SlowRepliesBecomeReadableAfterTheirDelay) {
    FakeClock clock;
    // The simulator outlives this local clock, so the pointer has to be taken back before the test
    // returns.
    sim.SetClock(&clock);
    sim.Find("usb0")->SetReplyDelayMs(3000);
    plat::Handle h = OpenUsb();
    EXPECT_EQ(Exchange(h, "?CIF:CPN\r\n"), "");
    // The command was sent at 1000 with a delay of 3000, so the reply is due at 4000. At 3999
    // nothing is readable yet; one millisecond later all of it is.
    clock.now += 2999;
    EXPECT_EQ(Field(Ioctl(h, 0x22005F, {}, 20).out, 16), 0);
    clock.now += 1;
    // Sending no bytes turns Exchange into a plain read of the delayed answer.
    EXPECT_EQ(Exchange(h, ""), "CPN/K4712\r\n");
    sim.SetClock(nullptr);
}

TEST(SimFaults, ConfiguredStatusAndFailuresAnswerTheNamedRequest) {
    std::vector<camsim::CameraConfig> cams;
    std::string err;
    ASSERT_TRUE(
        camsim::ParseConfig("[usb0]\n"
                            "status.IMG_ARM_ACQUIRE = -31\n"
                            "status.SIO_RECV = -3\n"
                            "fail.INQUIRY = 31\n"
                            "[board1]\n"
                            "fail.OPEN = 5\n",
                            &cams, &err))
        << err;
    camsim::Simulator sim(cams);
    sim.Attach();
    plat::Handle h = plat::OpenDevicePath(sim.Find("usb0")->Config().DevicePath());
    ASSERT_TRUE(plat::IsValid(h));
    // The request itself is valid, 64 bytes and one frame, so the -31 can only come from the
    // configuration. A status entry leaves the call successful and changes the record's first
    // field.
    EXPECT_EQ(Field(Ioctl(h, 0x220407, Le({64, 1, 0, 0, 0, 0}), 4).out, 0), -31);
    Reply recv = Ioctl(h, 0x220057, {}, 8);
    EXPECT_EQ(Field(recv.out, 0), -3);
    Reply inq = Ioctl(h, 0x22000F, {}, 16);
    // A fail entry makes the call itself fail with the configured number as its error: 31 is
    // ERROR_GEN_FAILURE, and the 5 on the board's OPEN is ERROR_ACCESS_DENIED.
    EXPECT_FALSE(inq.ok);
    EXPECT_EQ(inq.error, plat::ERROR_GEN_FAILURE);
    EXPECT_EQ(plat::OpenDevicePath("\\\\.\\brenhold_1"), plat::kInvalidHandle);
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_ACCESS_DENIED);

    // At run time, and cleared again.
    auto* cam = sim.Find("usb0");
    cam->SetStatus("GET_VERSION", -12);
    cam->SetFail("IMG_STOP", plat::ERROR_IO_DEVICE);
    EXPECT_EQ(Field(Ioctl(h, 0x220437, {}, 8).out, 0), -12);
    EXPECT_EQ(Ioctl(h, 0x220417, {}, 4).error, plat::ERROR_IO_DEVICE);
    // This also drops the faults read from the configuration, which is why the inquiry works again
    // below.
    cam->ClearFaults();
    EXPECT_EQ(Field(Ioctl(h, 0x220437, {}, 8).out, 0), 0);
    EXPECT_TRUE(Ioctl(h, 0x22000F, {}, 16).ok);
    plat::CloseHandle(h);
}

TEST(SimAttach, EnumerationOpenSharingAndDetach) {
    camsim::Simulator sim({camsim::DefaultCamera(Bus::Usb, 1), camsim::DefaultCamera(Bus::Usb, 0),
                           camsim::DefaultCamera(Bus::Board, 0)});
    // Nothing is listed before Attach, which holds only because automatic attaching was switched
    // off for the whole program.
    EXPECT_TRUE(plat::EnumerateDeviceInterfaces("{8E4FD20C-48DD-4485-BB71-C5847A8F582B}").empty());
    sim.Attach();
    auto paths = plat::EnumerateDeviceInterfaces("{8E4FD20C-48DD-4485-BB71-C5847A8F582B}");
    // The board camera is not enumerated; it is reached by its fixed path. The USB paths come back
    // as usb0, then usb1, although they were added the other way round.
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], "\\\\?\\usb#vid_ffff&pid_4712#usb0#{8e4fd20c-48dd-4485-bb71-c5847a8f582b}");
    EXPECT_NE(paths[1].find("#usb1#"), std::string::npos);

    plat::Handle h = plat::OpenDevicePath(paths[0]);
    ASSERT_TRUE(plat::IsValid(h));
    // A device takes one open handle at a time. The error has to be read before another platform
    // call can replace it.
    EXPECT_EQ(plat::OpenDevicePath(paths[0]), plat::kInvalidHandle);
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_SHARING_VIOLATION);
    plat::Handle b = plat::OpenDevicePath("\\\\.\\BRENHOLD_0");  // paths compare without case
    EXPECT_TRUE(plat::IsValid(b));
    EXPECT_EQ(plat::OpenDevicePath("\\\\.\\brenhold_1"), plat::kInvalidHandle);
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_FILE_NOT_FOUND);

    sim.Detach();
    // Detaching leaves open handles in place but makes their requests fail. They still have to be
    // closed, or the device would stay in use after the next Attach.
    EXPECT_EQ(Ioctl(h, 0x220007, {}, 4).error, plat::ERROR_GEN_FAILURE);
    EXPECT_EQ(plat::OpenDevicePath(paths[1]), plat::kInvalidHandle);
    plat::CloseHandle(h);
    plat::CloseHandle(b);
    sim.Attach();
    h = plat::OpenDevicePath(paths[0]);  // the closed handle released the device
    EXPECT_TRUE(plat::IsValid(h));
    EXPECT_TRUE(Ioctl(h, 0x220007, {}, 4).ok);
    plat::CloseHandle(h);
}

}  // namespace driver_test
