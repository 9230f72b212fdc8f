// The Camera Setup pages that need more than one command: the full page set with the real
// pages, "Pulse Out" with its two command forms and its units, "Calibration" with the
// correction data transfer, and "Cooling Control" on the simulated on-board chips.
#include <QComboBox>
#include <QLabel>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>

#include "DialogService.h"
#include "SpinEdit.h"
#include "UserSetupPPCalib.h"
#include "UserSetupPPCoolCtl.h"
#include "UserSetupPPPulse.h"
#include "UserSetupPPStdTimeUnit.h"
#include "camsim/iic.h"
#include "camsim/tempctl.h"
#include "fifo_guard.h"
#include "setup_fixture.h"

namespace {

using Pulse = CUserSetupPPPulse;
using Calib = CUserSetupPPCalib;
using Cool = CUserSetupPPCoolCtl;

// ---------------------------------------------------------------- the page set

TEST_F(OptionPageTest, EveryPageIsOfferedAndEnabledByTheMeasurementState) {
    // Both settings are in place before the sheet is built. With a document open, "CCD Operating
    // Mode", the first page when there is none, is not among the captions expected here.
    m_services.documents.hasDocument = 1;
    m_services.settings.partNumberFlag = 1;
    MakeOptionCamera({}, 0x20009);
    ASSERT_TRUE(Open());
    EXPECT_EQ(Captions(),
              (std::vector<std::string>{"Pulse Out", "PCLK", "Calibration", "LED Operation Setup",
                                        "Standard Time Unit", "Integration Capacity"}));
    for (int slot : {Slot::PAGE_PULSE_OUT, Slot::PAGE_PCLK, Slot::PAGE_CALIBRATION, Slot::PAGE_LED,
                     Slot::PAGE_TIME_UNIT, Slot::PAGE_INTEGRATION}) {
        ASSERT_NE(Sheet().Page(slot), nullptr) << slot;
        // The page's object name carries its dialog template number as text, so a page put in the
        // wrong slot or built from another template shows up as two different numbers.
        EXPECT_EQ(Sheet().Page(slot)->objectName().toInt(), Sheet().Page(slot)->TemplateId());
    }

    // Opened while acquiring, then while monitoring.
    const std::map<int, std::set<int>> enabled = {
        {1, {Slot::PAGE_CALIBRATION, Slot::PAGE_LED, Slot::PAGE_INTEGRATION}},
        {2,
         {Slot::PAGE_CALIBRATION, Slot::PAGE_LED, Slot::PAGE_INTEGRATION, Slot::PAGE_PULSE_OUT}}};
    for (const auto& [state, pages] : enabled) {
        // The state is set by hand and the pages are built again, so m_enabled is worked out
        // afresh for each state without a real measurement. PCLK and the time unit are in neither
        // set and must be disabled in both states; only Pulse Out differs between them.
        Sheet().m_measureState = state;
        Sheet().BuildPages();
        for (int slot = 0; slot < Slot::PAGE_SLOT_COUNT; ++slot) {
            // A slot whose page this camera does not get stays null, so it is passed over before
            // m_enabled is read.
            if (Sheet().Page(slot) == nullptr) continue;
            EXPECT_EQ(Sheet().Page(slot)->m_enabled, pages.count(slot) != 0 ? 1 : 0)
                << "state " << state << " slot " << slot;
        }
    }
}

// The model and trigger keys have to be in the simulated camera before Connect, so the camera is
// made and connected in two steps here rather than by MakeOptionCamera.
TEST_F(OptionPageTest, CoolingTypeShowsItsThreePages) {
    MakeCamera({{"model", "K51517"}, {"text.trigger", "split"}});
    Connect(0x20006);
    m_services.documents.hasDocument = 1;
    ASSERT_TRUE(Open());
    EXPECT_EQ(Captions(),
              (std::vector<std::string>{"Pulse Out", "LED Operation Setup", "Cooling Control"}));
}

// ---------------------------------------------------------------- Pulse Out

class PulseTest : public OptionPageTest {
protected:
    // Looks in m_page, so a page must have been chosen first, by OpenOn or by setting m_page
    // directly.
    CSpinEdit* SpinOf(int id) { return m_page->Control<CSpinEdit>(id); }
    QString Unit(int id) { return Get<QLabel>(id)->text(); }
    // Types a value into a spin edit as the user does, leaving the edit open.
    void Type(int id, const char* text) {
        CSpinEdit* spin = SpinOf(id);
        // The same steps as a user: focus, open the in-place edit, replace its text. Nothing ends
        // the edit here, so the typed text has not been checked against the range yet, and
        // whatever the test does next has to deal with it.
        spin->setFocus();
        spin->BeginEdit(1);
        ASSERT_NE(spin->GetEdit(), nullptr);
        spin->GetEdit()->setText(text);
    }
};

// One row of the read, edit and write test: what the camera holds at open, what the page must show
// for it, the clicks made, and the exact lines OK must send. The name becomes the suffix of the
// test's name.
struct PulseCase {
    const char* name;
    int type;
    std::map<std::string, std::string> settings;
    int output;    // the output radio checked after the read
    int polarity;  // the polarity radio checked after the read
    int delay, width;
    // The terminal combo's index after the read: 2 for "B0", 1 for "D", and 0 for the split form,
    // whose answers carry no terminal.
    int terminal;
    std::vector<int> clicks;
    std::vector<std::string> sent;  // the pulse-out lines OK sends after delay 100, width 20
};

class PulseFormTest : public PulseTest, public ::testing::WithParamInterface<PulseCase> {};

// Runs one row through the whole page: the answer is decoded into the controls, the ranges are
// compared with the device's own limits, then the edits go out with OK. Sent("EPM") also picks up
// EPM_DEL and EPM_WID, so the one check serves both command forms.
TEST_P(PulseFormTest, ReadEditWrite) {
    const PulseCase& c = GetParam();
    MakeOptionCamera(c.settings, c.type);
    ASSERT_NE(OpenOn(Slot::PAGE_PULSE_OUT), nullptr);
    // Comparing every radio with the expected id proves that the right one is checked and also
    // that the others are not.
    for (int id : {Pulse::IDC_OFF, Pulse::IDC_ON, Pulse::IDC_ON_AUTO})
        EXPECT_EQ(Checked(id), id == c.output) << id;
    for (int id : {Pulse::IDC_POSITIVE, Pulse::IDC_NEGATIVE})
        EXPECT_EQ(Checked(id), id == c.polarity) << id;
    EXPECT_EQ(SpinOf(Pulse::IDC_DELAY)->GetValue(), c.delay);
    EXPECT_EQ(SpinOf(Pulse::IDC_WIDTH)->GetValue(), c.width);
    EXPECT_EQ(Get<QComboBox>(Pulse::IDC_TERMINAL)->currentIndex(), c.terminal);
    // The combo is hidden but still holds the terminal that was read, and the write takes it
    // along: "B0" comes in as index 2 and goes out as "B0" again.
    EXPECT_TRUE(Get<QComboBox>(Pulse::IDC_TERMINAL)->isHidden());

    // The ranges come from the command library.
    unsigned int delayMax = 0, widthMax = 0;
    ASSERT_EQ(m_device->GetPulseOutDelayMax(&delayMax), 1);
    ASSERT_EQ(m_device->GetPulseOutWidthMax(&widthMax), 1);
    // Starting from -1 makes a GetRange that leaves its outputs alone fail the checks, as 0 would
    // pass for the lower end.
    double lo = -1, hi = -1;
    SpinOf(Pulse::IDC_DELAY)->GetRange(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, delayMax);
    SpinOf(Pulse::IDC_WIDTH)->GetRange(lo, hi);
    EXPECT_EQ(hi, widthMax);

    for (int id : c.clicks) Click(id);
    SpinOf(Pulse::IDC_DELAY)->SetValue(100);
    SpinOf(Pulse::IDC_WIDTH)->SetValue(20);
    Ok()->click();
    EXPECT_TRUE(Ended());
    EXPECT_EQ(Sent("EPM"), c.sent);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// In the one-command form a single line carries mode, polarity, delay, width and terminal:
// "E,P,5,6,B0" reads as on, positive, 5, 6 and index 2, and after the click on negative and the
// values 100 and 20 it goes back as "E,N,100,20,B0". D stands for off and A for automatic. In the
// split form EPM keeps only mode and polarity, and delay and width follow in commands of their
// own, in that order.
INSTANTIATE_TEST_SUITE_P(Forms, PulseFormTest,
                         ::testing::Values(PulseCase{"OneCommand",
                                                     0x2003,
                                                     {{"EPM", "E,P,5,6,B0"}},
                                                     Pulse::IDC_ON,
                                                     Pulse::IDC_POSITIVE,
                                                     5,
                                                     6,
                                                     2,
                                                     {Pulse::IDC_NEGATIVE},
                                                     {"EPM:E,N,100,20,B0"}},
                                           PulseCase{"OneCommandOffToAuto",
                                                     0x2003,
                                                     {{"EPM", "D,N,1,2,D"}},
                                                     Pulse::IDC_OFF,
                                                     Pulse::IDC_NEGATIVE,
                                                     1,
                                                     2,
                                                     1,
                                                     {Pulse::IDC_ON_AUTO, Pulse::IDC_POSITIVE},
                                                     {"EPM:A,P,100,20,D"}},
                                           PulseCase{
                                               "SplitCommands",
                                               0x20009,
                                               {{"EPM", "D,N"}, {"EPM_DEL", "7"}, {"EPM_WID", "8"}},
                                               Pulse::IDC_OFF,
                                               Pulse::IDC_NEGATIVE,
                                               7,
                                               8,
                                               0,
                                               {Pulse::IDC_ON_AUTO, Pulse::IDC_POSITIVE},
                                               {"EPM:A,P", "EPM_DEL:100", "EPM_WID:20"}}),
                         [](const auto& info) { return info.param.name; });

// A camera may answer with a mode its type does not offer. The radio for it is hidden yet stays
// checked, so an OK without any change writes "A" back; falling back to a visible radio would
// silently switch the camera to another mode.
TEST_F(PulseTest, AutoModeReportedByATypeWithoutItStaysSelectedWhileHidden) {
    MakeOptionCamera({{"EPM", "A,P,3,4,S"}}, 0x103);
    // Guards the premise: if this type gained the automatic mode, the radio would be shown and the
    // test would prove nothing.
    ASSERT_EQ(m_device->HasPulseOutAutoMode(), 0);
    ASSERT_NE(OpenOn(Slot::PAGE_PULSE_OUT), nullptr);
    EXPECT_TRUE(Checked(Pulse::IDC_ON_AUTO));
    EXPECT_TRUE(Get<QWidget>(Pulse::IDC_ON_AUTO)->isHidden());
    Ok()->click();
    EXPECT_EQ(Sent("EPM"), std::vector<std::string>{"EPM:A,P,3,4,S"});
}

TEST_F(PulseTest, RefusedTypedDelayKeepsTheDialogOpenAndSendsNothing) {
    MakeOptionCamera({{"EPM", "E,P,5,6,S"}}, 0x2003);
    ASSERT_NE(OpenOn(Slot::PAGE_PULSE_OUT), nullptr);
    Type(Pulse::IDC_DELAY, "99999");  // above the type's 255
    // click() does not move the keyboard focus as a real mouse click does, so the edit is still
    // open when OK runs. OK itself has to finish the edit, meet the refusal and stop before the
    // write.
    Ok()->click();
    EXPECT_FALSE(Ended());
    EXPECT_TRUE(Sent("EPM").empty());
}

TEST_F(PulseTest, CameraWithoutPulseOutputHasNoPage) {
    MakeOptionCamera({}, 0x1001);
    // The missing page must come from the missing feature, so that is confirmed first; the sheet
    // itself still opens.
    ASSERT_EQ(m_device->IsPulseOutControl(), 0);
    ASSERT_TRUE(Open());
    EXPECT_EQ(Sheet().Page(Slot::PAGE_PULSE_OUT), nullptr);
}

// One row of the unit test: bus, camera type and answers on one side, the text of both unit labels
// on the other.
struct UnitCase {
    const char* name;
    int type;
    camsim::Bus bus;
    std::map<std::string, std::string> keys;  // camera section keys
    const char* stu;                          // "?STU" answer, null: the query fails
    bool comFails;
    const char* unit;
};

class PulseUnitTest : public PulseTest, public ::testing::WithParamInterface<UnitCase> {};

TEST_P(PulseUnitTest, UnitsFollowTheTimeUnit) {
    const UnitCase& c = GetParam();
    std::map<std::string, std::string> keys = c.keys;
    // The type's own keys are copied over those of the row, so on a duplicate key the type wins
    // and a row can only add to it.
    for (const auto& [k, v] : CameraKeysFor(c.type)) keys[k] = v;
    MakeCamera(keys, c.bus);
    if (c.stu != nullptr) m_text->SetState("STU", c.stu);
    else m_text->InjectFault("STU", camsim::TextFault{camsim::TextFaultKind::Error, 1}, -1);
    Connect(c.type);
    // The fault comes after Connect, so connecting still gets a good COM answer and only the later
    // read by the page fails.
    if (c.comFails)
        m_text->InjectFault("COM", camsim::TextFault{camsim::TextFaultKind::Error, 1}, -1);
    ASSERT_NE(OpenOn(Slot::PAGE_PULSE_OUT), nullptr);
    // Delay and width share one unit. Even mode "2", with its trigger in milliseconds, labels both
    // fields "usec".
    EXPECT_EQ(Unit(Pulse::IDC_DELAY_UNIT).toStdString(), c.unit);
    EXPECT_EQ(Unit(Pulse::IDC_WIDTH_UNIT).toStdString(), c.unit);
}

INSTANTIATE_TEST_SUITE_P(
    Units, PulseUnitTest,
    ::testing::Values(
        UnitCase{"Msec", 0x2003, camsim::Bus::Usb, {}, "0", false, "msec"},
        UnitCase{"Usec", 0x2003, camsim::Bus::Usb, {}, "1", false, "usec"},
        UnitCase{"MsecTriggerUsecPulse", 0x2003, camsim::Bus::Usb, {}, "2", false, "usec"},
        UnitCase{"Clock", 0x2003, camsim::Bus::Usb, {}, "3", false, "clock"},
        UnitCase{"UnknownMode", 0x2003, camsim::Bus::Usb, {}, "7", false, "????"},
        // Without the time-unit command: USB is in milliseconds, a board by its speed.
        UnitCase{"UsbWithoutTimeUnit", 0x103, camsim::Bus::Usb, {}, "3", false, "msec"},
        UnitCase{"BoardHighSpeed",
                 0x103,
                 camsim::Bus::Board,
                 {{"text.com", "FFT,2P,HS,IMG,1,16B"}},
                 "3",
                 false,
                 "usec"},
        UnitCase{"BoardLowSpeed",
                 0x103,
                 camsim::Bus::Board,
                 {{"text.com", "FFT,2P,LS,IMG,1,16B"}},
                 "3",
                 false,
                 "msec"},
        UnitCase{"BoardCompositionFails", 0x103, camsim::Bus::Board, {}, "3", true, "????"}),
    [](const auto& info) { return info.param.name; });

// The two pages are tied together: applying a new time unit on one must relabel the other, which
// is already open and has read the old unit.
TEST_F(PulseTest, AppliedTimeUnitRelabelsTheOpenPage) {
    MakeOptionCamera({{"STU", "0"}}, 0x2003);
    ASSERT_NE(OpenOn(Slot::PAGE_PULSE_OUT), nullptr);
    EXPECT_EQ(Unit(Pulse::IDC_DELAY_UNIT), "msec");
    ShowPage(Slot::PAGE_TIME_UNIT);
    auto* combo = Sheet()
                      .Page(Slot::PAGE_TIME_UNIT)
                      ->Control<QComboBox>(CUserSetupPPStdTimeUnit::IDC_MODE_COMBO);
    combo->setCurrentIndex(3);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is sent by hand to make the page notice the change.
    emit combo->activated(3);
    Apply()->click();
    EXPECT_EQ(Sent("STU:"), std::vector<std::string>{"STU:3"});
    EXPECT_EQ(Unit(Pulse::IDC_DELAY_UNIT), "clock");
    EXPECT_EQ(Unit(Pulse::IDC_WIDTH_UNIT), "clock");
}

// The counterpart for a page without a window yet: no labels exist to be updated when the unit is
// applied, so the page has to show the new unit on its first display and not the "usec" that STU
// held when the sheet opened.
TEST_F(PulseTest, NeverOpenedPageReadsAgainWhenShown) {
    MakeOptionCamera({{"STU", "1"}}, 0x2003);
    m_services.documents.hasDocument = 0;
    ASSERT_TRUE(Open());
    // The first page is "CCD Operating Mode"; go to the time unit without passing Pulse Out.
    ShowPage(Slot::PAGE_TIME_UNIT);
    // If Pulse Out already had its window, this would only repeat the test for an open page.
    ASSERT_FALSE(Sheet().Page(Slot::PAGE_PULSE_OUT)->HasWindow());
    auto* combo = Sheet()
                      .Page(Slot::PAGE_TIME_UNIT)
                      ->Control<QComboBox>(CUserSetupPPStdTimeUnit::IDC_MODE_COMBO);
    combo->setCurrentIndex(3);
    emit combo->activated(3);
    Apply()->click();
    // Open() was used without choosing a page, so m_page is pointed at Pulse Out before Unit()
    // looks for labels in it.
    m_page = Sheet().Page(Slot::PAGE_PULSE_OUT);
    ShowPage(Slot::PAGE_PULSE_OUT);
    EXPECT_EQ(Unit(Pulse::IDC_DELAY_UNIT), "clock");
    EXPECT_EQ(Unit(Pulse::IDC_WIDTH_UNIT), "clock");
}

// ---------------------------------------------------------------- Calibration

class CalibTest : public OptionPageTest {
protected:
    void SetUp() override {
        OptionPageTest::SetUp();
        m_services.settings.partNumberFlag = 1;
    }
    // A null result from OpenOn stays null through the cast, so callers can check it with
    // ASSERT_NE.
    CUserSetupPPCalib* OpenCalib(const char* setting = "D") {
        MakeOptionCamera({{"CAL", setting}}, 0x2003);
        return static_cast<CUserSetupPPCalib*>(OpenOn(Slot::PAGE_CALIBRATION));
    }
    std::string WriteFile(const std::string& name, const std::string& bytes) {
        const std::string path = m_folders.Base().string() + "/" + name;
        // Binary mode keeps "\n" and "\r\n" exactly as the row gives them. The stream is a
        // temporary that closes at the end of this statement, so the bytes are in the file before
        // its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Chooses `path` in the file dialog and presses the button; the camera's received bytes.
    std::string Transfer(const std::string& path) {
        // The answer is queued before the click, because the button runs the file dialog and the
        // transfer within the click. Mark() then limits Sent() to the bytes received from this
        // point on.
        m_files.QueueFile({path, 0});
        Mark();
        Click(Calib::IDC_SELECT_FILE);
        return Sent();
    }

    CTestFileDialogService m_files;
    // Declared after m_files because it holds its address: members are destroyed in reverse order,
    // so the scope ends while the service still exists.
    CScopedFileDialogService m_filesScope{&m_files};
};

struct CalibReadCase {
    const char* name;
    const char* reply;
    // With an unknown reply neither radio is checked, and OK then sends nothing, so a value the
    // page cannot name is not overwritten.
    int checked;                    // 0: none
    std::vector<std::string> sent;  // by OK
};

class CalibReadTest : public CalibTest, public ::testing::WithParamInterface<CalibReadCase> {};

TEST_P(CalibReadTest, ReplySelectsTheRadio) {
    const CalibReadCase& c = GetParam();
    ASSERT_NE(OpenCalib(c.reply), nullptr);
    for (int id : {Calib::IDC_ENABLE, Calib::IDC_DISABLE}) EXPECT_EQ(Checked(id), id == c.checked);
    Ok()->click();
    EXPECT_TRUE(Ended());
    EXPECT_EQ(Sent("CAL:"), c.sent);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, CalibReadTest,
    ::testing::Values(CalibReadCase{"Enabled", "E", Calib::IDC_ENABLE, {"CAL:E"}},
                      CalibReadCase{"Disabled", "D", Calib::IDC_DISABLE, {"CAL:D"}},
                      CalibReadCase{"Unknown", "X", 0, {}}),
    [](const auto& info) { return info.param.name; });

TEST_F(CalibTest, RadioChangeIsSent) {
    ASSERT_NE(OpenCalib("D"), nullptr);
    Click(Calib::IDC_ENABLE);
    EXPECT_TRUE(Apply()->isEnabled());
    Apply()->click();
    EXPECT_EQ(Sent("CAL:"), std::vector<std::string>{"CAL:E"});
}

struct TransferCase {
    const char* name;
    std::string file;
    std::string received;  // the bytes the camera received
    const char* result;    // the box after the transfer
};

class TransferTest : public CalibTest, public ::testing::WithParamInterface<TransferCase> {};

// Follows a file from disk to camera and checks the received bytes, the two boxes in order and the
// state of the page afterwards. A refused file must leave the received bytes empty, so the whole
// content is checked before the first byte goes out.
TEST_P(TransferTest, FileToCamera) {
    const TransferCase& c = GetParam();
    ASSERT_NE(OpenCalib(), nullptr);
    const std::string path = WriteFile("corr.txt", c.file);
    EXPECT_EQ(Transfer(path), c.received);
    EXPECT_EQ(m_boxes.Texts(),
              (std::vector<std::string>{"Do you want to send this file ?", c.result}));
    const auto boxes = m_boxes.Boxes();
    EXPECT_EQ(boxes[0].type, MB_OKCANCEL | MB_ICONINFORMATION);
    const bool success = std::string(c.result) == "Successful completion.";
    // The closing box has an OK button only; MB_OK is zero, so its type is just the icon.
    EXPECT_EQ(boxes[1].type, success ? MB_ICONINFORMATION : MB_ICONERROR);
    // The camera takes the block as one: none of its lines gets an answer of its own.
    if (!c.received.empty() && c.received != "\r\n") {
        // The simulator records a block without the closing "\r\n", so it is added before
        // comparing. A refused file and one that starts with the end mark are left out, as they
        // carry no data lines.
        EXPECT_EQ(m_text->CorrectionBlocks().back() + "\r\n", c.received);
    }
    // Unlocked again, the page unchanged.
    EXPECT_TRUE(Ok()->isEnabled());
    EXPECT_TRUE(Get<QWidget>(Calib::IDC_SELECT_FILE)->isEnabled());
    // A transfer is not a page setting, so it must not leave Apply enabled.
    EXPECT_FALSE(Apply()->isEnabled());
}

// Repeats a line with the given ending: Lines(2, "1F", "\r") gives "1F\r1F\r". The large cases
// build the file with "\n" and the expected bytes with "\r" from the same call.
std::string Lines(int count, const char* line, const char* end) {
    std::string out;
    for (int i = 0; i < count; ++i) out += std::string(line) + end;
    return out;
}

// Each data line goes out ended by "\r", whatever ended it in the file, and "\r\n" closes the
// block: "0AB\n1C2D" becomes "0AB\r1C2D\r\r\n". A line starting with "*" ends the data, and what
// follows is not looked at. 1024 lines pass and 1025 are "Invalid data."; seven characters, lower
// case, an empty line or a first character of 2 are "Invalid file format."
INSTANTIATE_TEST_SUITE_P(
    Files, TransferTest,
    ::testing::Values(TransferCase{"EndMarkFirst", "*\n0AB\n", "\r\n", "Successful completion."},
                      TransferCase{"DataEndMarkJunk", "0AB\n1C2D\n*END\nnot read at all\n",
                                   "0AB\r1C2D\r\r\n", "Successful completion."},
                      TransferCase{"CrLfFile", "0AB\r\n1C2D\r\n*\r\n", "0AB\r1C2D\r\r\n",
                                   "Successful completion."},
                      TransferCase{"NoEndMarkNoLastLineEnd", "0AB\n1C2D", "0AB\r1C2D\r\r\n",
                                   "Successful completion."},
                      TransferCase{"TabAccepted", "0\tA1\n", "0\tA1\r\r\n",
                                   "Successful completion."},
                      TransferCase{"MostLines", Lines(1024, "1F", "\n"),
                                   Lines(1024, "1F", "\r") + "\r\n", "Successful completion."},
                      TransferCase{"TooManyLines", Lines(1025, "1F", "\n"), "", "Invalid data."},
                      TransferCase{"SevenCharacters", "0AB\n0ABCDEF\n", "", "Invalid file format."},
                      TransferCase{"LowerCase", "0ab\n", "", "Invalid file format."},
                      TransferCase{"EmptyLine", "0AB\n\n1CD\n", "", "Invalid file format."},
                      TransferCase{"OtherFirstCharacter", "2AB\n", "", "Invalid file format."},
                      TransferCase{"BinaryFile",
                                   std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9) +
                                       std::string(100000, 'x'),
                                   "", "Invalid file format."}),
    [](const auto& info) { return info.param.name; });

TEST_F(CalibTest, UnreadableFilesAreReadFailures) {
    ASSERT_NE(OpenCalib(), nullptr);
    EXPECT_EQ(Transfer(m_folders.Base().string() + "/missing.txt"), "");
    EXPECT_EQ(Transfer(m_folders.Base().string()), "");  // a folder is refused
    // A named pipe is refused at once (the guard lets a waiting open go, so the test fails
    // rather than hangs).
    const std::string pipe = m_folders.Base().string() + "/pipe.txt";
    FifoGuard fifo(pipe);
    EXPECT_EQ(Transfer(pipe), "");
    EXPECT_FALSE(fifo.Released()) << "the open waited on the pipe";
    // Each failure comes after its own question, so the file is opened only once the user has
    // agreed to send it.
    EXPECT_EQ(m_boxes.Texts(),
              (std::vector<std::string>{"Do you want to send this file ?", "Read failed.",
                                        "Do you want to send this file ?", "Read failed.",
                                        "Do you want to send this file ?", "Read failed."}));
}

// The error arrives after the whole block has been received, so success cannot be judged by the
// sending alone: the page has to keep listening for a late reply.
TEST_F(CalibTest, LateErrorReplyIsASendFailure) {
    ASSERT_NE(OpenCalib(), nullptr);
    m_text->InjectFault(camsim::kCorrectionBlockFault,
                        camsim::TextFault{camsim::TextFaultKind::Error, 7});
    // Set after the page is open, so only the transfer meets the slow reply.
    m_camera->SetReplyDelayMs(400);
    EXPECT_EQ(Transfer(WriteFile("c.txt", "0AB\n")), "0AB\r\r\n");
    EXPECT_EQ(m_boxes.Texts().back(), "Send failed.");

    // Silence for the whole wait is no refusal.
    m_boxes.Clear();
    m_text->InjectFault(camsim::kCorrectionBlockFault,
                        camsim::TextFault{camsim::TextFaultKind::Silence});
    Transfer(WriteFile("c.txt", "0AB\n"));
    EXPECT_EQ(m_boxes.Texts().back(), "Successful completion.");
}

TEST_F(CalibTest, CancelSendsNothingAndLocksNothing) {
    ASSERT_NE(OpenCalib(), nullptr);
    const std::string path = WriteFile("c.txt", "0AB\n");
    m_files.QueueFile({"", 0});  // the file dialog cancelled
    Mark();
    Click(Calib::IDC_SELECT_FILE);
    // Takes effect in the Transfer that follows, whose file dialog does return a path, so the
    // question is reached and answered with Cancel.
    m_boxes.QueueAnswer(IDCANCEL);  // the question answered Cancel
    Transfer(path);
    EXPECT_EQ(Sent(), "");
    // One question for two attempts: the cancelled file dialog ended the first before anything was
    // asked.
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"Do you want to send this file ?"});
    EXPECT_TRUE(Ok()->isEnabled());
    EXPECT_TRUE(m_dialog->isEnabled());
}

TEST_F(CalibTest, FilterChoiceIsRememberedAndTheDialogAsksForAnExistingTextFile) {
    ASSERT_NE(OpenCalib(), nullptr);
    const std::string path = WriteFile("c.txt", "0AB\n");
    // The second member is the filter the user picked. The next request must start with it, which
    // the check on requests[1] confirms.
    m_files.QueueFile({path, 2});
    Click(Calib::IDC_SELECT_FILE);
    Transfer(path);
    const auto requests = m_files.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].open);
    EXPECT_TRUE(requests[0].fileMustExist);
    EXPECT_EQ(requests[0].fileName, "*.txt");
    EXPECT_EQ(requests[0].defaultExtension, "");
    // Pairs of label and pattern, parted by bars. The filter index counts from 1, so 2 means "All
    // Files".
    EXPECT_EQ(requests[0].filter, "Calibration File(*.txt)|*.txt|All Files(*.*)|*.*|");
    EXPECT_EQ(requests[1].filterIndex, 2);
}

// Records the state of the dialog's buttons whenever an error box shows.
class CButtonStateBoxes : public IMessageService {
public:
    // Wraps the test's own message service and passes every box on to it, so recorded texts and
    // queued answers work as usual.
    explicit CButtonStateBoxes(CTestMessageService& inner) : m_inner(inner) {}
    int MessageBox(const std::string& text, const std::string& caption,
                   unsigned int type) override {
        // The mask isolates the icon bits, so the buttons asked for do not matter. Boxes shown
        // before the test sets the dialog are not sampled.
        if ((type & MB_ICONMASK) == MB_ICONERROR && dialog != nullptr)
            states.push_back({dialog->OkButton()->isEnabled(), dialog->CancelButton()->isEnabled(),
                              dialog->ApplyButton()->isEnabled()});
        return m_inner.MessageBox(text, caption, type);
    }
    CUserSetupDialog* dialog = nullptr;
    // One entry for each error box, in the order OK, Cancel, Apply.
    std::vector<std::array<bool, 3>> states;

private:
    CTestMessageService& m_inner;
};

TEST_F(CalibTest, DialogIsLockedWhileTheFailureShowsAndApplyComesBackAsItWas) {
    CButtonStateBoxes boxes(m_boxes);
    CScopedMessageService scope(&boxes);
    ASSERT_NE(OpenCalib("D"), nullptr);
    // Only possible once the dialog exists; from here on each error box takes a sample. The
    // pointer is borrowed, m_dialog keeps ownership.
    boxes.dialog = m_dialog.get();
    Click(Calib::IDC_ENABLE);  // Apply on before the transfer
    ASSERT_TRUE(Apply()->isEnabled());
    // The content breaks the format rules, so the transfer ends in an error box without needing a
    // camera fault.
    Transfer(WriteFile("c.txt", "bad\n"));
    ASSERT_EQ(boxes.states.size(), 1u);
    EXPECT_EQ(boxes.states[0], (std::array<bool, 3>{false, false, false}));
    EXPECT_TRUE(Ok()->isEnabled());
    EXPECT_TRUE(Cancel()->isEnabled());
    // The radio change is still waiting to be applied, so Apply has to return to enabled; simply
    // disabling it after a transfer would strand the user's change.
    EXPECT_TRUE(Apply()->isEnabled());
}

TEST_F(CalibTest, ButtonIsDisabledWhileMeasuring) {
    MakeOptionCamera({{"CAL", "E"}}, 0x2003);
    ASSERT_EQ(m_device->SetBusyState(99), 1);
    ASSERT_NE(OpenOn(Slot::PAGE_CALIBRATION), nullptr);
    EXPECT_FALSE(Get<QWidget>(Calib::IDC_SELECT_FILE)->isEnabled());
    auto* page = static_cast<CUserSetupPPCalib*>(m_page);
    // Called directly, past the disabled button: the method must refuse by itself with 0, before
    // it asks for a file.
    EXPECT_EQ(page->TransferCorrectionData(), 0);
    EXPECT_TRUE(m_files.Requests().empty());
    m_device->SetBusyState(0);
}

// ---------------------------------------------------------------- Cooling Control

class CoolingPageTest : public OptionPageTest {
protected:
    // minimum, maximum: the cooling bar's range in the user parameter area (none: as read).
    void OpenCooling(bool coolingOn, std::optional<std::pair<int, int>> range = std::nullopt) {
        MakeCamera({{"model", "K51517"}, {"text.trigger", "split"}});
        m_cooling = camsim::CoolingOf(*m_camera);
        ASSERT_NE(m_cooling, nullptr);
        m_cooling->SetTimeSource(nullptr);
        Connect(0x20006);
        int type = 0x20006;
        m_device->EnableOnBoardChips(&type);
        ASSERT_EQ(m_device->WriteControlRegister(0xBF, 0), 1);  // cooling off, write enable low
        // The known starting point: tests that expect nothing to be written look for this 5 again.
        ASSERT_EQ(m_device->SetOnBoardCoolingTemperature(5, 0), 1);
        // Written before the sheet opens, so the page finds this range when it reads the camera.
        if (range) {
            ASSERT_EQ(m_device->SetMinCoolingTemperature(range->first), 1);
            ASSERT_EQ(m_device->SetMaxCoolingTemperature(range->second), 1);
        }
        if (coolingOn) {
            ASSERT_EQ(m_device->SetOnBoardCoolingState(1, 0), 1);
        }
        ASSERT_TRUE(Open());
        m_page = Sheet().Page(Slot::PAGE_COOLING);
        ASSERT_NE(m_page, nullptr);
        ShowPage(Slot::PAGE_COOLING);
        // Drops whatever boxes opening produced, so the tests see only those caused by their own
        // steps.
        m_boxes.Clear();
    }
    CSpinEdit* Spin() { return m_page->Control<CSpinEdit>(Cool::IDC_TEMPERATURE); }
    // Asks the device and not the page, so it shows what was really written. It uses EXPECT
    // because the ASSERT macros cannot be used in a function that returns a value.
    int SetPoint() {
        int degrees = 0;
        EXPECT_EQ(m_device->GetOnBoardCoolingTemperature(&degrees, 0), 1);
        return degrees;
    }
    std::shared_ptr<camsim::CoolingSim> m_cooling;
};

TEST_F(CoolingPageTest, ReadsTheSetPointAndWritesTheUsersValue) {
    OpenCooling(false);
    EXPECT_EQ(Spin()->GetValue(), 5);
    EXPECT_EQ(Spin()->IsEnabledFlag(), 1);
    EXPECT_TRUE(Get<QWidget>(Cool::IDC_LOAD)->isEnabled());
    double lo = 0, hi = 0;
    Spin()->GetRange(lo, hi);
    // No bar range was given, so only the outer limits and a range that is not empty can be
    // checked.
    EXPECT_GE(lo, Cool::LOWEST);
    EXPECT_LE(hi, Cool::HIGHEST);
    EXPECT_LT(lo, hi);
    Spin()->SetValue(12);
    Ok()->click();
    EXPECT_TRUE(Ended());
    EXPECT_EQ(SetPoint(), 12);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// The spin's range is where the bar's range and the chips' -10 to 40 overlap: -75 to 25 gives -10
// to 25, and 0 to 60 gives 0 to 40. A reversed bar such as 20 to 10, or one without overlap such
// as 50 to 60, is dropped and the chips' full range is used.
TEST_F(CoolingPageTest, RangeIsTheCoolingBarsWithinWhatTheChipsTake) {
    const struct {
        std::optional<std::pair<int, int>> bar;
        double lo, hi;
    } cases[] = {{std::pair{-5, 30}, -5, 30},
                 {std::pair{-75, 25}, -10, 25},
                 {std::pair{0, 60}, 0, 40},
                 {std::pair{20, 10}, -10, 40},  // unusable: the chips' own range
                 {std::pair{50, 60}, -10, 40}};
    for (const auto& c : cases) {
        OpenCooling(false, c.bar);
        double lo = 0, hi = 0;
        Spin()->GetRange(lo, hi);
        EXPECT_EQ(lo, c.lo) << c.bar->first << ".." << c.bar->second;
        EXPECT_EQ(hi, c.hi) << c.bar->first << ".." << c.bar->second;
        // The dialog goes before the camera and device it works on. TearDown is called by hand so
        // that the next case starts from a new camera, and the framework calls it once more at the
        // end, so it must bear being repeated.
        m_dialog.reset();
        TearDown();
    }
}

TEST_F(CoolingPageTest, SaveStoresInThePotentiometersMemoryAndLoadRecallsIt) {
    OpenCooling(false);
    Spin()->SetValue(20);
    Click(Cool::IDC_SAVE);
    EXPECT_EQ(SetPoint(), 20);
    const std::uint8_t stored2 = m_cooling->Iic()->Memory(2);
    const std::uint8_t stored3 = m_cooling->Iic()->Memory(3);
    // Moves only the working set-point. The two memory cells must keep what Save stored, otherwise
    // Load would bring back 0 instead of 20.
    ASSERT_EQ(m_device->SetOnBoardCoolingTemperature(0, 0), 1);
    EXPECT_EQ(m_cooling->Iic()->Memory(2), stored2);
    EXPECT_EQ(m_cooling->Iic()->Memory(3), stored3);
    Click(Cool::IDC_LOAD);
    EXPECT_EQ(Spin()->GetValue(), 20);
    EXPECT_EQ(SetPoint(), 20);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(CoolingPageTest, WhileCoolingTheControlsAreOffAndTheRampsSetPointIsNotUndone) {
    OpenCooling(true);
    EXPECT_EQ(Spin()->IsEnabledFlag(), 0);
    EXPECT_FALSE(Get<QWidget>(Cool::IDC_LOAD)->isEnabled());
    EXPECT_FALSE(Get<QWidget>(Cool::IDC_SAVE)->isEnabled());
    // The ramp moves the set-point while the dialog is open.
    ASSERT_EQ(m_device->SetOnBoardCoolingTemperature(-3, 0), 1);
    // The page still holds the 5 it read at open. Writing that on OK would pull the set-point back
    // from -3 in the middle of the ramp, so a page with its controls off must not write.
    Ok()->click();
    EXPECT_TRUE(Ended());
    EXPECT_EQ(SetPoint(), -3);
}

TEST_F(CoolingPageTest, RefusedTypedValueSendsNothing) {
    OpenCooling(false);
    Spin()->setFocus();
    Spin()->BeginEdit(1);
    ASSERT_NE(Spin()->GetEdit(), nullptr);
    // Below the -10 the chips take, so the value is refused when OK ends the edit; the dialog
    // stays open and the set-point remains 5.
    Spin()->GetEdit()->setText("-40");
    Ok()->click();
    EXPECT_FALSE(Ended());
    EXPECT_EQ(SetPoint(), 5);
}

}  // namespace
