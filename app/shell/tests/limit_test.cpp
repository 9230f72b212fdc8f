// Restriction Setup: Restrict.ini written by the dialog's choices and read back into the
// device, the spin edits' enabling and range, the time unit texts and a failed save.
#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "CustomCmdDialog.h"
#include "LimitSetDialog.h"
#include "ProfileIO.h"
#include "Resource.h"
#include "SpinEdit.h"
#include "shell_fixture.h"

namespace {

// The tests share one path: a queued handler plays the user inside the dialog, and the outcome is
// then checked in two places, the text of Restrict.ini and the device's restriction record.
// Anything seen only while the dialog is open is copied into locals captured by reference, because
// the dialog must not be touched once the command has returned.
class LimitTest : public ShellTest {
protected:
    // Runs Restriction Setup with the handler; answers what the dialog ended with.
    int Run(std::function<void(QDialog&)> handler) {
        // The handler has to be queued before the command is issued, since it runs while
        // OnRestrictionSetup is still executing. That is why the tests can read their captured
        // locals as soon as Run returns.
        m_dialogs.QueueHandler([handler](QDialog& d) {
            handler(d);
            return d.result();
        });
        Frame().OnRestrictionSetup();
        return m_dialogs.Shown().empty() ? -1 : 0;
    }
    static void Click(QDialog& d, int id) {
        auto* b = d.findChild<QAbstractButton*>(QString::number(id));
        // A failed ASSERT leaves only this helper, so the handler carries on with its next step
        // after a missing button has been reported.
        ASSERT_NE(b, nullptr) << id;
        b->click();
    }
    // Yields null when the dialog has no spin edit of that id; the callers dereference the result
    // without a check.
    static CSpinEdit* Spin(QDialog& d, int id) {
        return d.findChild<CSpinEdit*>(QString::number(id));
    }
    std::string Restrict(const char* section, const char* key) {
        // CProfileIO is static and works on one current file, so the file is named again on each
        // read rather than relying on what the program selected last.
        CProfileIO::SetFile((m_folders.Prog() / "Restrict.ini").string());
        std::string v;
        // A key that is absent gives a marker instead of an empty string, so a test can tell
        // "never written" from a stored "0".
        return CProfileIO::ReadString(section, key, v) ? v : "<missing>";
    }
};

TEST_F(LimitTest, ChoicesAreWrittenToRestrictIniAndReadBackIntoTheDevice) {
    Start();
    // The radio ids do not follow the stored modes in order. For the frame rate 1418, 1419 and
    // 1420 store 0, 1 and 2, but for the temperature 1421, 1422, 1423 and 1424 store 0, 2, 3 and
    // 1. A time is stored only with the mode that uses it: the frame exposure with mode 2, the
    // interval and temperature exposure with mode 3. In the third row 250 is entered but mode 1 is
    // chosen, so "0" is expected.
    struct Case {
        int frameRadio, tempRadio;
        int exposure, interval, tempExposure;  // typed into the spin edits
        const char* frameMode;
        const char* frameExposure;
        const char* tempMode;
        const char* tempInterval;
        const char* tempExposureText;
    } cases[] = {
        {1420, 1423, 0, 5, 100, "2", "0", "3", "5", "100"},
        {1420, 1421, 250, 5, 100, "2", "250", "0", "0", "0"},
        {1419, 1424, 250, 5, 100, "1", "0", "1", "0", "0"},
        {1418, 1422, 250, 5, 100, "0", "0", "2", "0", "0"},
    };
    // The passes share one program run, so each dialog after the first opens on what the previous
    // pass saved; each pass therefore sets both radios and all three spin edits itself.
    for (const auto& c : cases) {
        bool accepted = false;
        Run([&](QDialog& d) {
            Click(d, c.frameRadio);
            Click(d, c.tempRadio);
            Spin(d, 1425)->SetValue(c.exposure);
            Spin(d, 1298)->SetValue(c.interval);
            Spin(d, 1299)->SetValue(c.tempExposure);
            // Button 1 is OK and button 2 is Cancel, matching the values of QDialog::Accepted and
            // the dialog's button ids used throughout these tests.
            Click(d, 1);
            accepted = d.result() == QDialog::Accepted;
        });
        EXPECT_TRUE(accepted);
        EXPECT_EQ(Restrict("Restrict.FrameRate", "Mode"), c.frameMode);
        EXPECT_EQ(Restrict("Restrict.FrameRate", "ExposureTime"), c.frameExposure);
        EXPECT_EQ(Restrict("Restrict.Temperature", "Mode"), c.tempMode);
        EXPECT_EQ(Restrict("Restrict.Temperature", "IntervalTime"), c.tempInterval);
        EXPECT_EQ(Restrict("Restrict.Temperature", "ExposureTime"), c.tempExposureText);
        // No camera is connected in this test, so the record has to follow from the dialog's OK
        // and not from a later connection.
        const tagRESTRICT_INFO& info = m_app->GetDevice().Restrictions();
        EXPECT_EQ(info.frameRateMode, std::stoi(c.frameMode));
        EXPECT_EQ(info.temperatureMode, std::stoi(c.tempMode));
        EXPECT_EQ(info.intervalTime, std::stoi(c.tempInterval));
    }
}

TEST_F(LimitTest, StoredSettingsOpenTheDialogAndDisabledSpinEditsKeepTheirValues) {
    m_folders.WriteProgFile("Restrict.ini",
                            "[Restrict.FrameRate]\r\nMode=2\r\nExposureTime=300\r\n"
                            "[Restrict.Temperature]\r\nMode=3\r\nIntervalTime=7\r\n"
                            "ExposureTime=90\r\n");
    Start();
    Run([&](QDialog& d) {
        EXPECT_TRUE(d.findChild<QAbstractButton*>("1420")->isChecked());
        EXPECT_TRUE(d.findChild<QAbstractButton*>("1423")->isChecked());
        EXPECT_EQ(Spin(d, 1425)->GetValue(), 300.0);
        EXPECT_EQ(Spin(d, 1425)->IsEnabledFlag(), 1);
        // Mode 1 of the temperature uses neither time, so both edits go disabled, yet they must
        // keep 7 and 90 so that going back to 1423 brings the same numbers up again.
        Click(d, 1424);
        EXPECT_EQ(Spin(d, 1298)->IsEnabledFlag(), 0);
        EXPECT_EQ(Spin(d, 1299)->IsEnabledFlag(), 0);
        EXPECT_EQ(Spin(d, 1298)->GetValue(), 7.0);
        EXPECT_EQ(Spin(d, 1299)->GetValue(), 90.0);
        Click(d, 1423);
        EXPECT_EQ(Spin(d, 1298)->IsEnabledFlag(), 1);
        EXPECT_EQ(Spin(d, 1299)->GetValue(), 90.0);
        Click(d, 1418);
        EXPECT_EQ(Spin(d, 1425)->IsEnabledFlag(), 0);
        EXPECT_EQ(Spin(d, 1425)->GetValue(), 300.0);
        Click(d, 2);  // Cancel writes nothing
    });
    // The last frame rate choice before Cancel was 1418, which would have stored "0"; the "2" from
    // the prepared file shows that the choice was dropped.
    EXPECT_EQ(Restrict("Restrict.FrameRate", "Mode"), "2");
}

TEST_F(LimitTest, AValueOutOfRangeKeepsTheDialogOpen) {
    Start();
    bool open = false;
    Run([&](QDialog& d) {
        Click(d, 1420);
        CSpinEdit* spin = Spin(d, 1425);
        ASSERT_EQ(spin->BeginEdit(13), 1);
        // The text goes into the in-place edit, as typing would put it there, so that the pending
        // entry meets the range check when OK is clicked. 70000 lies above the upper limit of
        // 65,535.
        spin->GetEdit()->setText("70000");
        Click(d, 1);
        // This has to be judged inside the handler: once it returns, the dialog is finished
        // whatever OK did.
        open = d.isVisible() && d.result() != QDialog::Accepted;
    });
    EXPECT_TRUE(open);
    // Fatal on purpose, because calling back() on an empty vector is undefined.
    ASSERT_FALSE(m_boxes.Texts().empty());
    EXPECT_EQ(m_boxes.Texts().back(), "an input range is from 0 to 65,535");
    // The test starts without a Restrict.ini, so a missing key means that the refused OK did not
    // write even the mode, which was itself a valid choice.
    EXPECT_EQ(Restrict("Restrict.FrameRate", "Mode"), "<missing>");
}

TEST_F(LimitTest, AFailedSaveSaysSoAndTheDialogStays) {
    Start();
    // Restrict.ini cannot be written: a folder of that name is in its place.
    std::filesystem::create_directory(m_folders.Prog() / "Restrict.ini");
    bool open = false;
    Run([&](QDialog& d) {
        Click(d, 1419);
        Click(d, 1);
        open = d.isVisible() && d.result() != QDialog::Accepted;
    });
    EXPECT_TRUE(open);
    ASSERT_FALSE(m_boxes.Texts().empty());
    EXPECT_EQ(m_boxes.Texts().back(), "Save Failed");
    // Button 1419 stands for mode 1, so a 0 here shows that the device's record is left alone when
    // the file could not be written.
    EXPECT_EQ(m_app->GetDevice().Restrictions().frameRateMode, 0);
}

TEST_F(LimitTest, TimeUnitTextsByConnectionAndComposition) {
    Start();
    {
        // The dialog is only constructed, not run, as the unit text is already available then. Its
        // own scope destroys it before the device gets connected.
        CLimitSetDialog offline(m_app->GetDevice(), &Frame());
        EXPECT_EQ(offline.GetTimeUnitText(), "??");
    }
    AddCamera({{"model", "K20946"}});
    Connect();
    Run([&](QDialog& d) {
        EXPECT_EQ(d.findChild<QLabel*>("1426")->text(), "msec");
        EXPECT_EQ(d.findChild<QLabel*>("1427")->text(), "msec");
    });
    // A PCI board camera: "us" for a high-speed composition, else "ms".
    for (const char* speed : {"HS", "LS"}) {
        camsim::CameraConfig config = camsim::DefaultCamera(camsim::Bus::Board, 0);
        std::string error;
        ASSERT_TRUE(config.Apply("model", "K20946", &error)) << error;
        // The third item of the composition text carries the speed, and it is the only thing that
        // differs between the two passes.
        ASSERT_TRUE(
            config.Apply("text.com", std::string("FFT,2P,") + speed + ",IMG,1,16B", &error));
        camsim::Camera& board = m_sim->AddCamera(config);
        ASSERT_EQ(m_app->GetDevice().Connect(CONNECT_PCI_BOARD, board.Config().DevicePath().c_str(),
                                             "", 0),
                  1);
        CLimitSetDialog dialog(m_app->GetDevice(), &Frame());
        // Wrapping "HS" in a std::string compares the characters; two plain char pointers would be
        // compared by address.
        EXPECT_EQ(dialog.GetTimeUnitText(), speed == std::string("HS") ? "us" : "ms");
        // The device lets go of the board before the simulator removes it, and the next pass then
        // connects from the offline state.
        m_app->GetDevice().Connect(CONNECT_NONE, "", "", 0);
        m_sim->RemoveCamera(board.Config().Name());
    }
}

// A Restrict.ini that lacks any of its five keys restricts nothing, and Restriction Setup opens
// it as "No restriction" for both: connected through the menu and monitoring, the camera is
// asked for frames with a notice each (the frame rate) and takes the console's command. The
// complete file with the same modes restricts both.
TEST_F(LimitTest, AnIncompleteFileRestrictsNeitherTheCameraNorTheDialog) {
    // The rows lack keys in different ways: a whole section, all the times, or just the frame
    // rate's ExposureTime. The last row adds that one key to the row before it, which alone turns
    // the result from unrestricted to restricted.
    const struct {
        const char* ini;
        bool restricts;
    } cases[] = {
        {"[Restrict.Temperature]\r\nMode=1\r\nIntervalTime=0\r\nExposureTime=0\r\n", false},
        {"[Restrict.FrameRate]\r\nMode=1\r\nExposureTime=0\r\n", false},
        {"[Restrict.Temperature]\r\nMode=1\r\n[Restrict.FrameRate]\r\nMode=1\r\n", false},
        {"[Restrict.Temperature]\r\nMode=1\r\nIntervalTime=0\r\nExposureTime=0\r\n"
         "[Restrict.FrameRate]\r\nMode=1\r\n",
         false},
        {"[Restrict.Temperature]\r\nMode=1\r\nIntervalTime=0\r\nExposureTime=0\r\n"
         "[Restrict.FrameRate]\r\nMode=1\r\nExposureTime=0\r\n",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        m_folders.WriteProgFile("Restrict.ini", c.ini);
        ASSERT_NO_FATAL_FAILURE(StartK20946InFactoryMode());

        std::vector<int> checked;
        m_dialogs.QueueHandler([&](QDialog& d) {
            // The ids are visited in ascending order, so the collected list can be compared
            // directly. Exactly two entries also show that each of the two groups has a single
            // choice.
            for (int id : {1418, 1419, 1420, 1421, 1422, 1423, 1424})
                if (d.findChild<QAbstractButton*>(QString::number(id))->isChecked())
                    checked.push_back(id);
            Click(d, 2);
            return d.result();
        });
        Trigger(ID_RESTRICTION_SETUP);
        EXPECT_EQ(checked,
                  c.restricts ? (std::vector<int>{1419, 1424}) : (std::vector<int>{1418, 1421}));

        Trigger(ID_VIEW_CONSOLE);
        Trigger(ID_MONITOR);
        ASSERT_TRUE(PumpEventsUntil([&] { return m_app->GetDevice().GetMeasureState() == 2; }));
        EXPECT_EQ(m_camera->State().eachFrame, c.restricts ? 0u : 1u);
        // Cleared once monitoring is running, so that the search below sees only what was sent
        // after this point.
        m_sim->ClearLog();
        CCustomCmdDialog* console = Frame().ConsoleBar();
        console->findChild<QComboBox*>(QString::number(IDC_CMD_COMMAND))->setEditText("?GAN");
        console->findChild<QPushButton*>(QString::number(IDC_CMD_SEND))->click();
        bool sent = false;
        for (const std::string& line : Sent()) sent |= line.find(" CMD ?GAN") != std::string::npos;
        EXPECT_EQ(sent, !c.restricts);
        Trigger(ID_STOP);
        ASSERT_TRUE(WaitIdle());
        // Each row needs a program start of its own, because the file must be in place before the
        // camera is connected. The fixture is therefore taken down by hand and given a new
        // simulator, also after the last row, since the test framework calls TearDown once more
        // when the body ends.
        TearDown();
        NewSimulator();
    }
}

// Values past the dialog's ranges (a file written by hand): what Connect applies is what
// Restriction Setup shows, and OK without a change leaves the file as it was, byte for byte.
TEST_F(LimitTest, ValuesPastTheRangesReadAlikeAtConnectAndInTheDialog) {
    // The applied values are signed 32-bit readings of the file's numbers: 4294967295 becomes -1
    // and 4294967291 becomes -5, as 4294967296 - 5 = 4294967291. The second row also has a
    // comment, spaces around "=" and bare line feeds, details that a rewrite of the file could
    // easily lose.
    const struct {
        const char* ini;
        tagRESTRICT_INFO applied;
        const char* shown[3];  // 1425, 1298, 1299
    } cases[] = {
        {"[Restrict.FrameRate]\r\nMode=2\r\nExposureTime=70000\r\n[Restrict.Temperature]\r\n"
         "Mode=3\r\nIntervalTime=70000\r\nExposureTime=-5\r\n",
         {2, 70000, 3, 70000, -5},
         {"70000", "70000", "4294967291"}},
        {"; by hand\n[Restrict.FrameRate]\nMode = 2\nExposureTime = 4294967295\n\n"
         "[Restrict.Temperature]\nMode=3\nIntervalTime=65536\nExposureTime=4294967291\n",
         {2, -1, 3, 65536, -5},
         {"4294967295", "65536", "4294967291"}},
        {"[Restrict.FrameRate]\r\nMode=2\r\nExposureTime=300\r\n[Restrict.Temperature]\r\n"
         "Mode=3\r\nIntervalTime=7\r\nExposureTime=90\r\n",
         {2, 300, 3, 7, 90},
         {"300", "7", "90"}},
    };
    const auto fileBytes = [this] {
        // Binary mode keeps the line ends as they are stored, which the byte comparison depends
        // on.
        std::ifstream in(m_folders.Prog() / "Restrict.ini", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Turns the record into a vector, which can be compared with == and is printed element by
    // element when a check fails.
    const auto record = [](const tagRESTRICT_INFO& r) {
        return std::vector<int>{r.frameRateMode, r.frameRateExposure, r.temperatureMode,
                                r.intervalTime, r.temperatureExposure};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        m_folders.WriteProgFile("Restrict.ini", c.ini);
        const std::string before = fileBytes();
        ASSERT_NO_FATAL_FAILURE(StartK20946InFactoryMode());
        EXPECT_EQ(record(m_app->GetDevice().Restrictions()), record(c.applied));

        std::vector<std::string> shown;
        std::vector<double> values;
        bool accepted = false;
        m_dialogs.QueueHandler([&](QDialog& d) {
            for (int id : {1425, 1298, 1299}) {
                shown.push_back(Spin(d, id)->FormatText(false));
                values.push_back(Spin(d, id)->GetValue());
            }
            // OK is pressed with no edit touched; values such as 70000 must pass here even though
            // the same number is refused when it is typed.
            Click(d, 1);
            accepted = d.result() == QDialog::Accepted;
            return d.result();
        });
        Trigger(ID_RESTRICTION_SETUP);
        EXPECT_EQ(shown, (std::vector<std::string>{c.shown[0], c.shown[1], c.shown[2]}));
        // The fields are unsigned: a value the device applies as negative shows as the unsigned
        // one of the same 32 bits.
        const auto unsignedOf = [](int v) { return double(static_cast<std::uint32_t>(v)); };
        // A double holds every 32-bit unsigned value exactly, so comparing for equality is sound:
        // -5 becomes 4294967291.0.
        EXPECT_EQ(values, (std::vector<double>{unsignedOf(c.applied.frameRateExposure),
                                               unsignedOf(c.applied.intervalTime),
                                               unsignedOf(c.applied.temperatureExposure)}));
        EXPECT_TRUE(accepted);
        EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
        EXPECT_EQ(fileBytes(), before);
        EXPECT_EQ(record(m_app->GetDevice().Restrictions()), record(c.applied));
        TearDown();
        NewSimulator();
    }
}

// A change of one mode writes the other's held values back as the same 32-bit values, which
// read back as they were.
TEST_F(LimitTest, AChangeKeepsTheHeldValuesOfTheOtherSetting) {
    m_folders.WriteProgFile("Restrict.ini",
                            "[Restrict.FrameRate]\r\nMode=2\r\nExposureTime=70000\r\n"
                            "[Restrict.Temperature]\r\nMode=3\r\nIntervalTime=70000\r\n"
                            "ExposureTime=-5\r\n");
    Start();
    bool accepted = false;
    Run([&](QDialog& d) {
        // Only the frame rate choice changes. Its mode 1 uses no exposure, so the held 70000 is
        // stored as "0", while the temperature's times must survive the same save.
        Click(d, 1419);
        Click(d, 1);
        accepted = d.result() == QDialog::Accepted;
    });
    EXPECT_TRUE(accepted);
    EXPECT_EQ(Restrict("Restrict.FrameRate", "Mode"), "1");
    EXPECT_EQ(Restrict("Restrict.FrameRate", "ExposureTime"), "0");
    EXPECT_EQ(Restrict("Restrict.Temperature", "IntervalTime"), "70000");
    // The file began with "-5" and now holds the unsigned text of the same 32 bits, so the
    // spelling changes but the device still reads -5.
    EXPECT_EQ(Restrict("Restrict.Temperature", "ExposureTime"), "4294967291");
    const tagRESTRICT_INFO info = m_app->GetDevice().Restrictions();
    EXPECT_EQ(info.frameRateMode, 1);
    EXPECT_EQ(info.intervalTime, 70000);
    EXPECT_EQ(info.temperatureExposure, -5);
}

}  // namespace
