// Last state, connection, enumeration and device information through the exported functions.
#include "Support.h"

namespace devtest {
namespace {

// One connection serves the whole table: each pass replaces the status that the simulated driver
// gives for TERMINATE, then checks the result and the last state together. Only status 0 returns
// 1. Statuses without an entry of their own, such as 1 and -100, end as LASTSTATE_UNKNOWN_ERROR.
TEST_F(DevlibTest, EveryDriverStatusMapsToItsLastState) {
    camsim::Camera& cam = Open(Usb(), CONNECT_USB);
    const struct {
        std::int32_t status;
        unsigned expected;
    } table[] = {
        {0, LASTSTATE_SUCCESS},
        {-1, LASTSTATE_SIO_FRAMING_ERROR},
        {-2, LASTSTATE_SIO_PARITY_ERROR},
        {-3, LASTSTATE_SIO_OVERRUN_ERROR},
        {-4, 0xA00102BCu},
        {-5, LASTSTATE_UNKNOWN_ERROR},
        {-11, LASTSTATE_DEVICE_ANOMALY},
        {-12, LASTSTATE_DRIVER_ANOMALY},
        {-21, LASTSTATE_SIO_BAUDRATE_ERROR},
        {-22, LASTSTATE_SIO_BYTESIZE_ERROR},
        {-23, LASTSTATE_SIO_PARITY_PARAM_ERROR},
        {-24, LASTSTATE_SIO_STOPBITS_ERROR},
        {-31, LASTSTATE_IMG_FRAME_SIZE_ERROR},
        {-32, LASTSTATE_IMG_FRAME_AREA_ERROR},
        {-33, LASTSTATE_IMG_FRAME_BUFFER_ERROR},
        {-34, 0xA0010258u},
        {-99, LASTSTATE_REQUEST_ERROR},
        {1, LASTSTATE_UNKNOWN_ERROR},
        {-100, LASTSTATE_UNKNOWN_ERROR},
    };
    for (const auto& row : table) {
        cam.SetStatus("TERMINATE", row.status);
        EXPECT_EQ(VornTerminatedDevice(), row.status == 0 ? 1 : 0) << row.status;
        EXPECT_EQ(VornGetLastState(), row.expected) << row.status;
    }
    // A failed platform call leaves the Windows error code.
    cam.ClearFaults();
    // The last row left -100 as the status of TERMINATE, so it has to be cleared before this
    // failure is set. The Windows code then reaches the last state unmapped, unlike a driver
    // status.
    cam.SetFail("TERMINATE", plat::ERROR_GEN_FAILURE);
    EXPECT_EQ(VornTerminatedDevice(), 0);
    EXPECT_EQ(VornGetLastState(), plat::ERROR_GEN_FAILURE);
}

// A camera is attached but never connected, so the failures come from the missing connection and
// not from a missing device. The calls get usable output arguments, so that they aren't refused
// for their parameters instead.
TEST_F(DevlibTest, OperationsWithoutADeviceFailWithNoConnection) {
    Attach({Usb()});
    int a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    unsigned char x = 0, y = 0, z = 0;
    char buffer[16];
    std::uint8_t frame[64];
    // Exports that return a count or a length give -1 on failure, so they add 1 here; those with
    // 1/0 results go in as they are. A new row must choose the right form, or a correct failure
    // shows as -1.
    const std::vector<std::pair<const char*, std::function<int()>>> calls = {
        {"InitializeDevice", [] { return VornInitializeDevice(); }},
        {"TerminatedDevice", [] { return VornTerminatedDevice(); }},
        {"InquiryDriver", [&] { return VornInquiryDriver(&a, &b, &c); }},
        {"GetDeviceInfo", [&] { return VornGetDeviceInfo(0, buffer, sizeof buffer); }},
        {"SioSetParameter", [] { return VornSioSetParameter(9600, 8, 0, 0, 0); }},
        {"SioGetParameter", [&] { return VornSioGetParameter(&a, &x, &y, &z, &b); }},
        {"SioSendData", [] { return VornSioSendData("A", 1); }},
        {"SioRecvData", [&] { return VornSioRecvData(buffer, sizeof buffer) + 1; }},
        {"SioCheckBuffer", [] { return VornSioCheckBuffer(0) + 1; }},
        {"SioClearBuffer", [] { return VornSioClearBuffer(0); }},
        {"SioErrorReset", [] { return VornSioErrorReset(); }},
        {"SioSetLineState", [] { return VornSioSetLineState(0, 0); }},
        {"SioGetTimeout", [&] { return VornSioGetTimeout(&a, &b); }},
        {"SioRecvFileData", [&] { return VornSioRecvFileData(buffer, sizeof buffer) + 1; }},
        {"ImgStartAcquire",
         [&] { return VornImgStartAcquire(64, 1, frame, nullptr, nullptr, 0, 0); }},
        {"ImgStartSkipMonitor", [] { return VornImgStartSkipMonitor(64, nullptr, nullptr, 0, 0); }},
        {"ImgCapture", [&] { return VornImgCapture(64, 1, frame, 0); }},
        {"ImgSetTriggerMode", [] { return VornImgSetTriggerMode(0, 0, 1, 1, 0, 0); }},
        {"ImgGetTriggerMode", [&] { return VornImgGetTriggerMode(&a, &b, &c, &d, &e, &f); }},
        {"EtcSetIoSignal", [] { return VornEtcSetIoSignal(1, 0, 0); }},
        {"SetImageMode", [] { return VornSetImageMode(0); }},
        {"ImgGetMaxMemory", [&] { return VornImgGetMaxMemory(&a); }},
        {"ImgGetLastFrameNo", [&] { return VornImgGetLastFrameNo(&a); }},
        {"ImgStartContMonitor",
         [] { return VornImgStartContMonitor(64, 1, nullptr, nullptr, 0, 0); }},
        {"EtcGetIoSignal", [&] { return VornEtcGetIoSignal(&a, &b, &c, &d); }},
        {"GetImageMode", [&] { return VornGetImageMode(&a); }},
        {"SioGetLineState", [&] { return VornSioGetLineState(&a, &b, &c, &d); }},
        {"SioSetTimeout", [] { return VornSioSetTimeout(0, 100); }},
        {"SioSendFileData", [] { return VornSioSendFileData("A", 1); }},
    };
    for (const auto& [name, call] : calls) {
        EXPECT_EQ(call(), 0) << name;  // 0 for 1/0 results, -1 + 1 for counts
        EXPECT_EQ(VornGetLastState(), LASTSTATE_NO_CONNECTION) << name;
    }
    EXPECT_EQ(VornCheckConnect(), 0);
    EXPECT_EQ(VornGetDeviceTypeID(), CONNECT_NONE);
}

// Walks one library state through a chain of connects, so the order matters: a step starts from
// the connection that the one before left. A connect drops the current device before it opens the
// next one.
TEST_F(DevlibTest, ConnectOpensClosesAndFallsBackToTheBoardWhenTheComPortFails) {
    // The second number is the board's COM port: Board(3, 5) is opened with COM5 below. Board 4 is
    // given none.
    Attach({Usb(), Board(3, 5), Board(4)});
    const std::string usb = Usb().DevicePath();

    EXPECT_EQ(VornConnectDevice(CONNECT_USB, "\\\\?\\usb#nothing-here", nullptr), 0);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_NO_DEVICE);
    EXPECT_EQ(VornGetDeviceTypeID(), CONNECT_NONE);

    ASSERT_EQ(VornConnectDevice(CONNECT_USB, usb.c_str(), nullptr), 1);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_SUCCESS);
    EXPECT_EQ(VornGetDeviceTypeID(), CONNECT_USB);
    // Index 0 is the device path and index 1 the COM port. A slot without a value gives an empty
    // text, not a null pointer.
    EXPECT_STREQ(VornGetDeviceSymbol(0), usb.c_str());
    EXPECT_STREQ(VornGetDeviceSymbol(1), "");
    EXPECT_STREQ(VornGetDeviceSymbol(2), "");

    // Kind 1 with its COM port: both held; reconnecting closes the USB device first.
    ASSERT_EQ(VornConnectDevice(CONNECT_PCI_SERIAL, BoardPath(3).c_str(), "COM5"), 1);
    EXPECT_EQ(VornGetDeviceTypeID(), CONNECT_PCI_SERIAL);
    EXPECT_STREQ(VornGetDeviceSymbol(0), BoardPath(3).c_str());
    EXPECT_STREQ(VornGetDeviceSymbol(1), "COM5");
    EXPECT_EQ(VornCheckConnect(), 1);

    // A COM port that does not open: the board stays open as kind 2.
    EXPECT_EQ(VornConnectDevice(CONNECT_PCI_SERIAL, BoardPath(4).c_str(), "COM8"), 0);
    // The result is 0 although a board is now open, so a caller can't take a failed connect to
    // mean that nothing is held. The kind tells: it is CONNECT_PCI_BOARD, and the COM port text is
    // empty.
    EXPECT_EQ(VornGetLastState(), LASTSTATE_NO_DEVICE);
    EXPECT_EQ(VornGetDeviceTypeID(), CONNECT_PCI_BOARD);
    EXPECT_STREQ(VornGetDeviceSymbol(0), BoardPath(4).c_str());
    EXPECT_STREQ(VornGetDeviceSymbol(1), "");
    EXPECT_EQ(VornInitializeDevice(), 1);

    // Reconnecting to the open board closes it first, so its unshared path opens again.
    EXPECT_EQ(VornConnectDevice(CONNECT_PCI_BOARD, BoardPath(4).c_str(), nullptr), 1);

    ASSERT_EQ(VornConnectDevice(CONNECT_NONE, nullptr, nullptr), 1);
    EXPECT_EQ(VornGetDeviceTypeID(), CONNECT_NONE);
    EXPECT_STREQ(VornGetDeviceSymbol(0), "");
    // Asks the simulated board itself, since the library's own kind and texts could be cleared
    // while the handle stayed open.
    EXPECT_FALSE(Cam("board4").State().open);

    // A kind the library has no path for is refused.
    EXPECT_EQ(VornConnectDevice(CONNECT_1394, usb.c_str(), nullptr), 0);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_PARAMETER_ERROR);
    EXPECT_EQ(VornGetDeviceTypeID(), CONNECT_NONE);
}

TEST_F(DevlibTest, EnumerationListsEachKindAndIsRefusedWhileConnected) {
    // Boards 0 and 7 leave a gap in the numbers. The list index is a position, not a board number:
    // index 1 is board 7.
    Attach({Usb(0), Usb(1), Board(0), Board(7, 6)});
    EXPECT_EQ(VornGetConnectCounts(CONNECT_USB, 0), 2);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_SUCCESS);
    EXPECT_STREQ(VornGetConnectSymbol(CONNECT_USB, 0, 0), Usb(0).DevicePath().c_str());
    EXPECT_STREQ(VornGetConnectSymbol(CONNECT_USB, 1, 0), Usb(1).DevicePath().c_str());
    EXPECT_STREQ(VornGetConnectSymbol(CONNECT_USB, 2, 0), "");
    EXPECT_STREQ(VornGetConnectSymbol(CONNECT_USB, -1, 0), "");

    for (int kind : {CONNECT_PCI_SERIAL, CONNECT_PCI_BOARD}) {
        EXPECT_EQ(VornGetConnectCounts(kind, 0), 2) << kind;
        EXPECT_STREQ(VornGetConnectSymbol(kind, 0, 0), BoardPath(0).c_str());
        EXPECT_STREQ(VornGetConnectSymbol(kind, 1, 0), BoardPath(7).c_str());
    }
    // Kind 1 with flag 1 lists COM ports; the simulator's board 7 gives COM6.
    bool com6 = false;
    const int ports = VornGetConnectCounts(CONNECT_PCI_SERIAL, 1);
    for (int i = 0; i < ports; ++i)
        com6 = com6 || std::string(VornGetConnectSymbol(CONNECT_PCI_SERIAL, i, 1)) == "COM6";
    EXPECT_TRUE(com6);
    EXPECT_EQ(VornGetConnectCounts(CONNECT_1394, 0), 0);
    EXPECT_EQ(VornGetConnectCounts(CONNECT_NONE, 0), 0);

    // Enumeration opens nothing for good: every board opens afterwards.
    ASSERT_EQ(VornConnectDevice(CONNECT_PCI_BOARD, BoardPath(7).c_str(), nullptr), 1);
    // The refusal covers USB too, although the open device is a board. It gives -1, while a kind
    // with nothing to list gives 0.
    EXPECT_EQ(VornGetConnectCounts(CONNECT_USB, 0), -1);
    EXPECT_EQ(VornGetLastState(), 0xA0010003u);
    EXPECT_STREQ(VornGetConnectSymbol(CONNECT_USB, 0, 0), "");
    // The text exports show the same refusal by an empty text, and with another last state than
    // the count leaves. The text alone doesn't tell it from an index past the end.
    EXPECT_EQ(VornGetLastState(), LASTSTATE_UNKNOWN_ERROR);
    EXPECT_STREQ(VornGetConnectInfo(CONNECT_PCI_BOARD, 0, 0), "");
    EXPECT_EQ(VornGetLastState(), LASTSTATE_UNKNOWN_ERROR);
}

// A missing setup library gives an empty list and not -1. The second count shows that the miss
// isn't remembered: once the library can be loaded again, the camera is found.
TEST_F(DevlibTest, UsbEnumerationNeedsTheSetupLibrary) {
    Attach({Usb(0)});
    plat::SetBuiltinLibraryAvailable("SetupApi.dll", false);
    EXPECT_EQ(VornGetConnectCounts(CONNECT_USB, 0), 0);
    plat::SetBuiltinLibraryAvailable("SetupApi.dll", true);
    EXPECT_EQ(VornGetConnectCounts(CONNECT_USB, 0), 1);
}

// Both calls return one address, so the first pointer reads board 1's path after the second call.
// A caller that needs two symbols at once must copy the first before asking for the next.
TEST_F(DevlibTest, ConnectSymbolTextLivesUntilTheNextCall) {
    Attach({Board(0), Board(1)});
    const char* first = VornGetConnectSymbol(CONNECT_PCI_BOARD, 0, 0);
    EXPECT_STREQ(first, BoardPath(0).c_str());
    const char* second = VornGetConnectSymbol(CONNECT_PCI_BOARD, 1, 0);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, BoardPath(1).c_str());
}

// Each text export keeps one buffer: every call returns its address, whatever the text's length
// (the simulator's USB paths are longer than any small-string buffer), and the text that an
// earlier call returned reads as the latest call's.
TEST_F(DevlibTest, EachTextExportReturnsOneBufferWhateverTheLength) {
    auto board = Board(2);
    board.boardType = 1;
    board.boardNumber = 12;
    Attach({Usb(0), Usb(1), Board(0), board});
    const std::string usb0 = Usb(0).DevicePath();
    const std::string usb1 = Usb(1).DevicePath();
    // Guards the premise of the test: short texts could stay inside a string object, and an
    // unchanged address would then say nothing about longer ones.
    ASSERT_GE(usb0.size(), 60u);
    using Calls = std::vector<std::pair<std::function<const char*()>, std::string>>;
    // Keeps the pointer of the first call and reads the later texts through it, so the right text
    // in another buffer still fails. The list needs at least one entry, because calls[0] is read
    // unchecked.
    const auto expectOneBuffer = [](const char* name, const Calls& calls) {
        SCOPED_TRACE(name);
        const char* first = calls[0].first();
        EXPECT_STREQ(first, calls[0].second.c_str());
        for (std::size_t i = 1; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].first(), first) << "call " << i;
            EXPECT_STREQ(first, calls[i].second.c_str()) << "call " << i;
        }
    };
    // The lengths go long, long, shorter, empty and long again, so the buffer must keep its
    // address when it shrinks and when it fills up again.
    expectOneBuffer("VornGetConnectSymbol",
                    {{[] { return VornGetConnectSymbol(CONNECT_USB, 0, 0); }, usb0},
                     {[] { return VornGetConnectSymbol(CONNECT_USB, 1, 0); }, usb1},
                     {[] { return VornGetConnectSymbol(CONNECT_PCI_BOARD, 0, 0); }, BoardPath(0)},
                     {[] { return VornGetConnectSymbol(CONNECT_USB, 5, 0); }, ""},
                     {[] { return VornGetConnectSymbol(CONNECT_USB, 0, 0); }, usb0}});
    expectOneBuffer("VornGetConnectInfo",
                    {{[] { return VornGetConnectInfo(CONNECT_PCI_BOARD, 1, 2); }, "K3605-01,12"},
                     {[] { return VornGetConnectInfo(CONNECT_PCI_BOARD, 1, 1); }, "12"},
                     {[] { return VornGetConnectInfo(CONNECT_PCI_BOARD, 1, 9); }, ""},
                     {[] { return VornGetConnectInfo(CONNECT_PCI_BOARD, 1, 0); }, "K3605-01"}});
    // Comes after the two enumeration blocks, because those exports give only empty texts while a
    // device is connected.
    ASSERT_EQ(VornConnectDevice(CONNECT_USB, usb1.c_str(), nullptr), 1);
    expectOneBuffer("VornGetDeviceSymbol", {{[] { return VornGetDeviceSymbol(0); }, usb1},
                                            {[] { return VornGetDeviceSymbol(1); }, ""},
                                            {[] { return VornGetDeviceSymbol(0); }, usb1},
                                            {[] { return VornGetDeviceSymbol(7); }, ""}});
}

TEST_F(DevlibTest, ConnectInfoGivesEachBoardsOwnTypeAndNumber) {
    // The boards become list indexes 0 to 3: board 2 is index 1, board 5 index 2 and board 6 index
    // 3. Their types and numbers differ, so a mix-up shows.
    auto b0 = Board(0);
    b0.fail["INQUIRY"] = plat::ERROR_GEN_FAILURE;  // listed (not on 98/ME) but tells nothing
    auto b2 = Board(2);
    b2.boardType = 1;
    b2.boardNumber = 12;
    auto b5 = Board(5);
    b5.boardType = 3;
    b5.boardNumber = 4;
    auto b6 = Board(6);
    b6.boardType = 9;
    b6.boardNumber = 1;
    Attach({b0, b2, b5, b6});
    // Row {1, 2} is board 2 with type 1 and number 12, hence "K3605-01,12". Index 4 is past the
    // end and selector 3 is unknown; both give an empty text.
    const struct {
        int index, what;
        const char* text;
    } table[] = {
        {0, 0, ""},         {0, 1, ""},          {0, 2, ""},
        {1, 0, "K3605-01"}, {1, 1, "12"},        {1, 2, "K3605-01,12"},
        {1, 3, ""},         {2, 0, "K3605-01@"}, {2, 2, "K3605-01@,4"},
        {3, 0, ""},         {3, 2, "1"},  // an unknown type code has no name and no comma
        {4, 0, ""},
    };
    for (int kind : {CONNECT_PCI_SERIAL, CONNECT_PCI_BOARD}) {
        for (const auto& row : table) {
            EXPECT_STREQ(VornGetConnectInfo(kind, row.index, row.what), row.text)
                << row.index << "/" << row.what;
            // Success is reported even where the text is empty, such as for the board that tells
            // nothing, so a caller has to look at the text itself.
            EXPECT_EQ(VornGetLastState(), LASTSTATE_SUCCESS);
        }
    }
    EXPECT_STREQ(VornGetConnectInfo(CONNECT_USB, 1, 0), "");
    EXPECT_EQ(VornGetLastState(), LASTSTATE_WRONG_KIND);
}

TEST_F(DevlibTest, DeviceInfoTextsAreZeroFilledAndCut) {
    auto usb = Usb();
    // The expected text takes the high byte as 2 and the two halves of the low byte, 0x13, as the
    // digits 1 and 3.
    usb.driverVersion = 0x0213;
    Attach({usb});
    ASSERT_EQ(VornConnectDevice(CONNECT_USB, usb.DevicePath().c_str(), nullptr), 1);

    char text[16];
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(VornGetDeviceInfo(DEVINFO_VERSION, text, 10), 1);
    EXPECT_STREQ(text, "2.13");
    // With length 10 the four characters are followed by zeros at 4 to 9, and byte 10 keeps its
    // filler. The whole given length is written, so it must not exceed the real buffer.
    EXPECT_EQ(std::string(text + 4, 6), std::string(6, '\0'));
    EXPECT_EQ(text[10], 'x');

    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(VornGetDeviceInfo(DEVINFO_VERSION, text, 3), 1);
    EXPECT_EQ(std::string(text, 4), "2.1x");  // cut, no terminating zero

    ASSERT_EQ(VornGetDeviceInfo(DEVINFO_MODEL, text, sizeof text), 1);
    EXPECT_STREQ(text, "K3605");
    // USB has no board type or number: the buffer stays as it is.
    std::memset(text, 'x', sizeof text);
    // The call still returns 1, so the result doesn't tell whether a text was written; a caller
    // should empty the buffer beforehand.
    EXPECT_EQ(VornGetDeviceInfo(DEVINFO_BOARD_TYPE, text, sizeof text), 1);
    EXPECT_EQ(text[0], 'x');

    // Each row spoils one argument and keeps the other two usable: a selector on either side of
    // the range, a null buffer, a zero length and a negative one.
    const struct {
        int what;
        char* buffer;
        int length;
    } bad[] = {{-1, text, 4}, {4, text, 4}, {0, nullptr, 4}, {0, text, 0}, {0, text, -2}};
    for (const auto& row : bad) {
        EXPECT_EQ(VornGetDeviceInfo(row.what, row.buffer, row.length), 0);
        EXPECT_EQ(VornGetLastState(), LASTSTATE_PARAMETER_ERROR);
    }
    Cam("usb0").SetStatus("GET_VERSION", -12);
    EXPECT_EQ(VornGetDeviceInfo(DEVINFO_VERSION, text, sizeof text), 0);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_DRIVER_ANOMALY);
}

TEST_F(DevlibTest, BoardDeviceInfoReadsTheInquiry) {
    auto board = Board(2);
    // Without bit 10, 0x06A7 is 0x02A7: the high byte gives 2, and the halves of 0xA7 are 10 and
    // 7, which read as 107.
    board.driverVersion = 0x06A7;  // bits 10-11 set: not a K3605; 2.107
    board.boardType = 2;
    board.boardNumber = 31;
    Open(board, CONNECT_PCI_BOARD);
    const struct {
        int what;
        const char* text;
    } table[] = {{DEVINFO_VERSION, "2.107"},
                 {DEVINFO_MODEL, ""},
                 {DEVINFO_BOARD_TYPE, "K3605@"},
                 {DEVINFO_BOARD_NO, "31"}};
    for (const auto& row : table) {
        char text[16];
        // The empty model has to be written here, not skipped as the board texts are on USB:
        // leftover filler would fail the comparison.
        std::memset(text, 'x', sizeof text);
        ASSERT_EQ(VornGetDeviceInfo(row.what, text, sizeof text), 1) << row.what;
        EXPECT_STREQ(text, row.text) << row.what;
    }
}

TEST_F(DevlibTest, InitializeTerminateAndInquiry) {
    camsim::Camera& usb = Open(Usb(), CONNECT_USB);
    ASSERT_EQ(VornInitializeDevice(), 1);
    EXPECT_TRUE(usb.State().initialized);
    sim_->ClearLog();
    usb.SetStatus("INITIALIZE", -11);
    EXPECT_EQ(VornInitializeDevice(), 0);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_DEVICE_ANOMALY);
    EXPECT_FALSE(Received(*sim_, "SET_IMAGE_MODE"));  // USB on NT: the initialise request only

    int v1 = 0, v2 = 0, v3 = 0;
    EXPECT_EQ(VornInquiryDriver(&v1, &v2, &v3), 1);
    usb.SetFail("INQUIRY", plat::ERROR_ACCESS_DENIED);
    EXPECT_EQ(VornInquiryDriver(&v1, &v2, &v3), 0);
    EXPECT_EQ(VornGetLastState(), plat::ERROR_ACCESS_DENIED);
    usb.ClearFaults();
    EXPECT_EQ(VornTerminatedDevice(), 1);

    // Boards set the image mode to line and read it back when they initialise.
    camsim::Camera& board = Open(Board(1), CONNECT_PCI_BOARD);
    // Moves the mode away from 0 first, or the 0 checked after the initialise could be the value
    // it had before.
    ASSERT_EQ(VornSetImageMode(1), 1);
    sim_->ClearLog();
    ASSERT_EQ(VornInitializeDevice(), 1);
    EXPECT_EQ(board.State().imageMode, 0);
    EXPECT_TRUE(Received(*sim_, "GET_IMAGE_MODE"));
    EXPECT_EQ(VornInquiryDriver(&v1, &v2, &v3), 1);
}

// An answer of either sort proves a camera, so Nak counts as connected just like Ack; silence
// gives 0.
TEST_F(DevlibTest, UsbConnectionCheckProbesTheCamera) {
    const struct {
        camsim::ProbeAnswer answer;
        int result;
    } table[] = {{camsim::ProbeAnswer::Nak, 1},
                 {camsim::ProbeAnswer::Ack, 1},
                 {camsim::ProbeAnswer::None, 0}};
    camsim::Camera& cam = Open(Usb(), CONNECT_USB);
    for (const auto& row : table) {
        cam.SetProbeAnswer(row.answer);
        EXPECT_EQ(VornCheckConnect(), row.result);
    }
    EXPECT_EQ(cam.ReceivedBytes().substr(0, 5), std::string(5, '\0'));
    // Here the Windows code isn't passed on: a probe that can't be sent leaves
    // LASTSTATE_UNKNOWN_ERROR.
    cam.SetFail("SIO_SEND", plat::ERROR_GEN_FAILURE);
    EXPECT_EQ(VornCheckConnect(), 0);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_UNKNOWN_ERROR);

    // A board only needs its handle, and the check leaves the last state alone.
    Open(Board(0), CONNECT_PCI_BOARD);
    // This call fails on a board and is made for its last state alone. Had the state been success
    // already, a check that resets it would go unnoticed.
    VornSioSetTimeout(0, 0);
    ASSERT_EQ(VornGetLastState(), LASTSTATE_WRONG_KIND);
    EXPECT_EQ(VornCheckConnect(), 1);
    EXPECT_EQ(VornGetLastState(), LASTSTATE_WRONG_KIND);
}

TEST_F(DevlibTest, VersionComesFromTheModulesFileVersion) {
    // This test program carries the file version "2, 0, 0, 2".
    char text[16];
    std::memset(text, 'x', sizeof text);
    // No device is connected, so this call fails and leaves an error as the last state, a mark
    // which shows that reading the version doesn't change it.
    VornSioSetTimeout(0, 0);
    const unsigned state = VornGetLastState();
    ASSERT_EQ(VornGetVersion(text, sizeof text), 1);
    EXPECT_STREQ(text, "2. 0. 0. 2");
    EXPECT_EQ(VornGetLastState(), state);
    std::memset(text, 'x', sizeof text);
    // Length 4 takes "2. 0" without a terminating zero, and the fifth byte keeps its filler, as
    // with the device texts.
    ASSERT_EQ(VornGetVersion(text, 4), 1);
    EXPECT_EQ(std::string(text, 5), "2. 0x");
}

}  // namespace
}  // namespace devtest
