// The ASCII command transport against the simulated camera: framing, replies, timeout, camera
// errors and their texts, the monitoring restriction, the history and the error report.
#include <QCoreApplication>

#include <chrono>

#include "StringTable.h"
#include "device_fixture.h"

namespace {

// Sends command lines to a simulated K4712 and checks what reaches the camera, what comes back and
// what is reported. SetUp connects, so a test begins with empty boxes and an empty Sent().
// SendCommand() upper-cases the line, waits for the reply up to its LF and records the exchange in
// the history, while ExecuteFileTransfer() skips the upper-casing and the history. Failures end in
// a return of 0, with a box only if the report flag is set. The tests at the end need no connected
// camera: number parsing, error texts and reports from a worker thread.
class TransportTest : public DeviceTest {
protected:
    void SetUp() override {
        vornres::SetForcedLanguage(vornres::Language::English);
        MakeCamera({{"model", "K4712"}});
        Connect();
    }
};

TEST_F(TransportTest, SendsTheUpperCasedLineAndReadsTheReplyWithoutCr) {
    m_text->SetState("GAN", "12");
    std::string reply;
    EXPECT_EQ(m_device->SendCommand("?gan\r\n", reply, 1, 1), 1);
    EXPECT_EQ(Sent(), "?GAN\r\n");
    EXPECT_EQ(reply, "12");
    // A set line: the camera's acknowledgement comes back as the reply.
    EXPECT_EQ(m_device->SendCommand("gan:5\r\n", reply, 1, 1), 1);
    EXPECT_EQ(reply, "OK");
    EXPECT_EQ(m_text->State("GAN"), "5");
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(TransportTest, ReplyInPiecesIsJoinedUpToLf) {
    m_text->SetState("MCF", "1,2,3");
    camsim::TextFault pieces{camsim::TextFaultKind::Pieces};
    pieces.pieceCount = 2;
    pieces.pieceDelayMs = 100;
    m_text->InjectFault("MCF", pieces);
    std::string reply;
    const std::uint64_t start = m_clock.NowMs();
    // The first piece has no LF, so the read must go on after it and append the second.
    EXPECT_EQ(m_device->SendCommand("?MCF\r\n", reply, 1, 1), 1);
    EXPECT_EQ(reply, "1,2,3");
    EXPECT_GE(m_clock.NowMs() - start, 100u);  // waited for the second piece
}

TEST_F(TransportTest, ReplyEndsAtTheFirstLfOrZeroByteAndDropsEveryCr) {
    // A camera whose replies carry a CR inside, a zero byte, and bytes after the end.
    const std::string bytes[] = {std::string("1\r2\r\n3\n", 7),
                                 std::string("45\0"
                                             "6\r\n",
                                             6),
                                 std::string("\n", 1)};
    // In the first reply both CRs vanish and the 3 after the LF is dropped, leaving 12. In the
    // second the zero byte ends the text before the 6. A lone LF is a valid empty reply, not a
    // timeout. The middle literal above is split because "\0" followed directly by 6 would be read
    // as one octal escape.
    const char* replies[] = {"12", "45", ""};
    for (int i = 0; i < 3; ++i) {
        const std::string answer = bytes[i];
        // The answer is captured by value, since the handler outlives this pass of the loop.
        // Handlers for ?RAW pile up on the camera, and the expected replies hold only if the
        // latest one answers.
        m_camera->AddLineHandler([answer](const std::string& line) -> std::optional<std::string> {
            if (line != "?RAW") return std::nullopt;
            return answer;
        });
        std::string reply = "stale";
        EXPECT_EQ(m_device->SendCommand("?raw\r\n", reply, 1, 1), 1) << i;
        EXPECT_EQ(reply, replies[i]) << i;
    }
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(TransportTest, SilenceTimesOutAfterFourSeconds) {
    m_text->InjectFault("GAN", {camsim::TextFaultKind::Silence});
    std::string reply;
    const std::uint64_t start = m_clock.NowMs();
    EXPECT_EQ(m_device->SendCommand("?GAN\r\n", reply, 1, 1), 0);
    const std::uint64_t waited = m_clock.NowMs() - start;
    EXPECT_GE(waited, 4000u);
    EXPECT_LT(waited, 4100u);
    EXPECT_EQ(m_boxes.Texts(), (std::vector<std::string>{"Command Transfer Timeout"}));
    EXPECT_EQ(m_boxes.Boxes()[0].type, static_cast<unsigned>(MB_OK | MB_ICONWARNING));

    // A reply without its line end times out the same way, keeping what came.
    m_text->InjectFault("GAN", {camsim::TextFaultKind::NoEnd});
    EXPECT_EQ(m_device->SendCommand("?GAN\r\n", reply, 0, 1), 0);
    EXPECT_EQ(reply, "1");
    EXPECT_EQ(m_boxes.Texts().size(), 1u);  // no report without the flag
}

TEST_F(TransportTest, CameraErrorsFailWithTheirCodeAndText) {
    const struct {
        int n;
        const char* text;
    } cases[] = {{2, "Return Value = [Err002]"},
                 {0, "Return Value = [Err000]"},
                 {123, "Return Value = [Err123]"},
                 {999, "Return Value = [Err999]"}};
    for (const auto& c : cases) {
        m_boxes.Clear();
        m_text->InjectFault("OFS", {camsim::TextFaultKind::Error, c.n});
        std::string reply;
        EXPECT_EQ(m_device->SendCommand("?OFS\r\n", reply, 1, 1), 0);
        // The call returns 0 although a complete reply arrived, so callers must go by the return
        // value and not by whether the reply is empty.
        EXPECT_EQ(reply, vorncmd::Format("ERR%03d", c.n));  // the reply text stays
        EXPECT_EQ(m_boxes.Texts(), (std::vector<std::string>{c.text}));
        EXPECT_EQ(CVornDevice::ErrorText(LASTSTATE_CAMERA_ERROR + static_cast<unsigned>(c.n)),
                  c.text);
    }
    // The base is 0xA00103E8, whose low 16 bits are 1000. Error 2 therefore gives 1002, in step
    // with text number 51002 in the string table.
    EXPECT_EQ(LASTSTATE_CAMERA_ERROR + 2, 0xA00103EAu);
}

TEST_F(TransportTest, ChannelFailuresFailWithTheLibrarysState) {
    std::string reply;
    m_camera->SetStatus("SIO_RECV", -1);  // framing error on receive
    EXPECT_EQ(m_device->SendCommand("?GAN\r\n", reply, 1, 1), 0);
    // Cleared so that the second exchange fails in the send alone and not also in the receive.
    m_camera->ClearFaults();
    m_camera->SetFail("SIO_SEND", 31);  // the send itself fails: nothing is waited for
    const std::uint64_t start = m_clock.NowMs();
    EXPECT_EQ(m_device->SendCommand("?GAN\r\n", reply, 1, 1), 0);
    // Well under the four-second reply timeout, which shows that the wait was skipped.
    EXPECT_LT(m_clock.NowMs() - start, 1000u);
    m_camera->ClearFaults();
    EXPECT_EQ(m_boxes.Texts(),
              (std::vector<std::string>{"Sio Framing Error", plat::ErrorMessageText(31)}));
    EXPECT_EQ(m_device->History().GetCount(), 2);  // failed exchanges are recorded too
}

TEST_F(TransportTest, WithoutConnectionNothingIsSentOrShown) {
    m_device->Connect(CONNECT_NONE, "", "", 0);
    m_boxes.Clear();
    Mark();
    std::string reply = "old";
    EXPECT_EQ(m_device->SendCommand("?GAN\r\n", reply, 1, 1), 0);
    EXPECT_EQ(Sent(), "");
    EXPECT_TRUE(m_boxes.Texts().empty());
    // Unlike a failed exchange, a line that had no connection to go to leaves no trace in the
    // history.
    EXPECT_EQ(m_device->History().GetCount(), 0);
}

TEST_F(TransportTest, MonitoringWithTemperatureRestrictionAllowsOnlyStpAndMon) {
    m_folders.WriteProgFile(
        "Restrict.ini",
        "[Restrict.Temperature]\r\nMode=1\r\nIntervalTime=60\r\nExposureTime=5\r\n"
        "[Restrict.FrameRate]\r\nMode=0\r\nExposureTime=0\r\n");
    Connect();  // the restrictions are read at connection
    ASSERT_EQ(m_device->Restrictions().temperatureMode, 1);
    ASSERT_EQ(StartIdleMonitor(), 1) << (m_boxes.Texts().empty() ? "" : m_boxes.Texts()[0]);
    ASSERT_TRUE(WaitForMeasureState(IMG_STATE_MONITOR));

    std::string reply;
    // Queries and set lines are both refused, and silently: the report flag is 1 but no box
    // appears.
    EXPECT_EQ(m_device->SendCommand("?GAN\r\n", reply, 1, 1), 0);
    EXPECT_EQ(m_device->SendCommand("gan:3\r\n", reply, 1, 1), 0);
    EXPECT_EQ(Sent(), "");
    EXPECT_TRUE(m_boxes.Texts().empty());
    EXPECT_EQ(m_device->History().GetCount(), 0);  // refused lines are not recorded
    // Stopping and restarting the camera must still get through, or a restricted monitor could not
    // be ended.
    EXPECT_EQ(m_device->StopCamera(1), 1);
    EXPECT_EQ(m_device->StartCameraMonitor(1), 1);
    EXPECT_EQ(Sent(), "STP\r\nMON\r\n");
    m_device->AbortMeasure();

    // Without the restriction every line goes out while monitoring.
    m_device->SetRestrictions(tagRESTRICT_INFO{});
    // The first monitor has to be back at idle before StartIdleMonitor() is called again.
    ASSERT_TRUE(WaitForMeasureState(IMG_STATE_IDLE));
    ASSERT_EQ(StartIdleMonitor(), 1);
    ASSERT_TRUE(WaitForMeasureState(IMG_STATE_MONITOR));
    EXPECT_EQ(m_device->SendCommand("?GAN\r\n", reply, 1, 1), 1);
    m_device->AbortMeasure();
}

TEST_F(TransportTest, HistoryRecordsExchangesOutsideTheExcludeList) {
    std::string reply;
    m_text->SetState("GAN", "12");
    ASSERT_EQ(m_device->SendCommand("?GAN\r\n", reply, 0, 1), 1);
    ASSERT_EQ(m_device->SendCommand("?COM\r\n", reply, 0, 1), 1);  // excluded outside factory mode
    ASSERT_EQ(m_device->History().GetCount(), 1);
    // Index 0 is the newest entry. Command and reply are stored without their line ends, joined by
    // the marker.
    EXPECT_EQ(m_device->History().GetLine(0),
              std::string("?GAN") + CHistoryList::kExchangeMarker + "12");
    EXPECT_EQ(m_device->History().FormatLine(0),
              "<-- : ?GAN\r\n -->: 12\r\n" + std::string(41, '^'));

    m_device->BuildHistoryExcludeList(1);  // factory mode: only @TMP stays out
    ASSERT_EQ(m_device->SendCommand("?COM\r\n", reply, 0, 1), 1);
    // The same ?COM that was left out above is now recorded. rfind with position 0 tests only the
    // start of the line.
    EXPECT_EQ(m_device->History().GetLine(0).rfind("?COM\n", 0), 0u);

    // A failed exchange is recorded with the reply that came; a line without CR LF keeps every
    // character of its command.
    m_text->InjectFault("OFS", {camsim::TextFaultKind::Error, 4});
    m_device->SendCommand("?OFS\r\n", reply, 0, 1);
    EXPECT_EQ(m_device->History().GetLine(0),
              std::string("?OFS") + CHistoryList::kExchangeMarker + "ERR004");
    m_device->SendCommand("?OFS", reply, 0, 1);  // never ends on the camera's side: timeout
    EXPECT_EQ(m_device->History().GetLine(0), std::string("?OFS") + CHistoryList::kExchangeMarker);
}

TEST_F(TransportTest, FileTransferSendsTheLineUnchangedWithoutHistory) {
    m_text->SetState("CAL", "e");
    std::string reply;
    EXPECT_EQ(m_device->ExecuteFileTransfer("?cal\r\n", reply, 1, 1), 1);
    EXPECT_EQ(Sent(), "?cal\r\n");
    // The line goes out in lower case as given, but the reply is upper-cased: the camera's "e"
    // arrives as "E".
    EXPECT_EQ(reply, "E");
    EXPECT_EQ(m_device->History().GetCount(), 0);

    m_text->InjectFault("CAL", {camsim::TextFaultKind::Error, 5});
    EXPECT_EQ(m_device->ExecuteFileTransfer("?cal\r\n", reply, 1, 1), 0);
    EXPECT_EQ(m_boxes.Texts(), (std::vector<std::string>{"Return Value = [Err005]"}));

    // Without waiting nothing is read.
    Mark();
    EXPECT_EQ(m_device->ExecuteFileTransfer("stp\r\n", reply, 1, 0), 1);
    // The reply is emptied even though nothing is read, so no text from the failed call before it
    // remains.
    EXPECT_EQ(reply, "");
    EXPECT_EQ(Sent(), "stp\r\n");
}

TEST_F(TransportTest, TempCtrlLinesStopWhenTheControllerFlagIsOffUntilTheNextConnect) {
    ASSERT_EQ(m_device->GetControllerFlag(), 1);
    std::string reply;
    int on = 0;
    // The failed cooling query switches the controller flag off as a side effect. Later
    // temperature lines are then dropped before sending, without a box, until a new connection
    // sets the flag again.
    EXPECT_EQ(m_device->GetCoolingState(&on, 0), 0);  // this camera has no controller
    EXPECT_EQ(Sent(), "@?CCL\r\n");
    EXPECT_EQ(m_device->GetControllerFlag(), 0);
    Mark();
    EXPECT_EQ(m_device->SendTempCtrlCommand("@?PID\r\n", reply, 1, 1), 0);
    EXPECT_EQ(Sent(), "");
    EXPECT_TRUE(m_boxes.Texts().empty());
    Connect();
    EXPECT_EQ(m_device->GetControllerFlag(), 1);
    m_device->SendTempCtrlCommand("@?PID\r\n", reply, 0, 1);
    EXPECT_EQ(Sent(), "@?PID\r\n");
}

TEST(ReplyNumberTest, RealsAreDecimalOnly) {
    const struct {
        const char* token;
        double value;
    } cases[] = {
        {"-1.25", -1.25},
        {" +2.5E1", 25.0},
        {".5", 0.5},
        {"3.", 3.0},
        {"7V", 7.0},
        {"", 0.0},
        {"-", 0.0},
        {"X1", 0.0},
        // Words a garbled reply can hold are not numbers.
        {"NAN", 0.0},
        {"INF", 0.0},
        {"-INFINITY", 0.0},
        {"+NAN(1)", 0.0},
    };
    // Exact comparison is fine because these values have exact binary forms. Leading blanks and a
    // trailing unit are tolerated, so "7V" gives 7. The C library's strtod would accept NAN and
    // INF, which must give 0 here.
    for (const auto& c : cases) EXPECT_EQ(vorncmd::ToReal(c.token), c.value) << c.token;
}

TEST(ErrorTextTest, DeviceCodesByTheirWholePrefixOthersAsWindowsErrors) {
    vornres::SetForcedLanguage(vornres::Language::English);
    EXPECT_EQ(CVornDevice::ErrorText(LASTSTATE_SUCCESS), "");
    EXPECT_EQ(CVornDevice::ErrorText(LASTSTATE_NO_DEVICE), "No Device");
    EXPECT_EQ(CVornDevice::ErrorText(LASTSTATE_COMMAND_TIMEOUT), "Command Transfer Timeout");
    EXPECT_EQ(CVornDevice::ErrorText(LASTSTATE_IMG_BEGIN_THREAD), "Img Bigin Thread");
    EXPECT_FALSE(CVornDevice::ErrorText(LASTSTATE_WRONG_KIND).empty());
    EXPECT_FALSE(CVornDevice::ErrorText(LASTSTATE_DRIVER_STATUS_4).empty());
    // Codes that merely share bits with the prefix are Windows error codes.
    EXPECT_EQ(CVornDevice::ErrorText(5), plat::ErrorMessageText(5));
    // Device codes carry 0xA001 in their upper half. 0x8001 and 0x2000 each share some of those
    // bits, so testing with a bit mask for any match would wrongly take them for device codes; the
    // whole upper half has to be equal.
    EXPECT_EQ(CVornDevice::ErrorText(0x80010001u), plat::ErrorMessageText(0x80010001u));
    EXPECT_EQ(CVornDevice::ErrorText(0x20000065u), plat::ErrorMessageText(0x20000065u));
}

TEST(ReportErrorTest, WorkerReportIsQueuedToTheUserInterfaceThread) {
    CTestMessageService boxes;
    CScopedMessageService scope(&boxes);
    vornres::SetForcedLanguage(vornres::Language::English);
    CTempFolders folders("device", true);
    CVornDevice device;
    // Drops anything shown while the device was constructed, so the checks below see only the
    // reports.
    boxes.Clear();

    std::thread worker([&] { device.ReportError(LASTSTATE_COMMAND_TIMEOUT); });
    worker.join();  // returns without the user-interface thread having shown anything
    EXPECT_TRUE(boxes.Texts().empty());
    // The queued report is delivered when this thread runs its event loop. Until then the box does
    // not exist, though the worker has already finished.
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"Command Transfer Timeout"}));

    // On the user-interface thread the box is shown at once.
    device.ReportError(LASTSTATE_NO_CONNECTION);
    EXPECT_EQ(boxes.Texts().back(), "No Connection");
}

}  // namespace
