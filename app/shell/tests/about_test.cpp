// The About box's columns offline and on a USB camera, and Online Help: the stored manual, one
// outside the program folder or deleted, the search beside the program, and no manual.
#include <QDialog>
#include <QImage>
#include <QLabel>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "AboutDlg.h"
#include "AppIcons.h"
#include "ProfileIO.h"
#include "Resource.h"
#include "VornAPLAppTestAccess.h"
#include "shell_fixture.h"

namespace {

class AboutTest : public ShellTest {
protected:
    // The label texts as shown, one string per column with its rows separated by line breaks, so
    // tests can compare names and values row by row.
    struct Columns {
        std::string product, legal, names, values;
        QImage icon;  // the picture of the icon control 128
    };
    Columns RunAbout() {
        Columns c;
        m_dialogs.QueueHandler([&c](QDialog& d) {
            auto text = [&d](int id) {
                auto* l = d.findChild<QLabel*>(QString::number(id));
                return l != nullptr ? l->text().toStdString() : std::string("<none>");
            };
            // The empty braces leave the icon null, and it stays null if control 128 is not found,
            // which the offline test checks.
            c = {text(1195), text(1194), text(1192), text(1193), {}};
            if (auto* icon = d.findChild<QLabel*>(QStringLiteral("128")))
                c.icon = icon->pixmap().toImage();
            return int(QDialog::Accepted);
        });
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(Frame().ExecuteCommand(ID_APP_ABOUT));
        return c;
    }
    static std::string LibraryVersion() {
        // The buffer starts as zeros and the call is given 255 of its 256 bytes, which leaves a
        // terminating zero.
        char buffer[256] = {};
        VornGetVersion(buffer, 255);
        return buffer;
    }
};

TEST_F(AboutTest, OfflineShowsTheProgramAndLibraryVersionsOnly) {
    Start();
    const Columns c = RunAbout();
    EXPECT_EQ(c.product, "Vorn-USB");
    EXPECT_EQ(c.legal, "Copyright (C) 2026 Vorn");
    EXPECT_EQ(c.names,
              "Version Information\n  Application Version \n  Driver Control DLL File Version ");
    // The leading line break is the empty value beside the "Version Information" heading; it keeps
    // each value on the row of its name.
    EXPECT_EQ(c.values, "\n: 1. 2. 3. 4\n: " + LibraryVersion());
    EXPECT_TRUE(m_boxes.Texts().empty());
    // The program's own icon, as the main window carries it.
    ASSERT_FALSE(c.icon.isNull());
    // The program icon is drawn at the size the box shows, and both pictures are converted to one
    // pixel format, so that only the pixels decide the comparison.
    EXPECT_EQ(c.icon.convertToFormat(QImage::Format_ARGB32),
              vornres::ProgramIcon()
                  .pixmap(c.icon.size())
                  .toImage()
                  .convertToFormat(QImage::Format_ARGB32));
}

TEST_F(AboutTest, AUsbCameraAddsDriverHardwareAndCameraLines) {
    Start();
    // The driver's version dword: four different numbers, the most significant first.
    AddCamera({{"model", "K20946"}, {"driver_version", "0x0A0B0C0D"}});
    Connect();
    char hardware[256] = {}, board[256] = {};
    // The expected hardware and board texts come from the library itself, so the test holds
    // whatever the simulated camera reports.
    ASSERT_EQ(VornGetDeviceInfo(0, hardware, 255), 1);
    ASSERT_EQ(VornGetDeviceInfo(1, board, 255), 1);
    // The bytes of 0x0A0B0C0D in decimal: 0A is 10, 0B is 11, 0C is 12 and 0D is 13.
    const std::string driver = "10. 11. 12. 13";
    const Columns c = RunAbout();
    EXPECT_EQ(c.names,
              "Version Information\n  Application Version \n  Driver Control DLL File Version \n"
              "  USB Driver Version \n  USB Hardware Version \n  USB Board ID \n"
              "  USB transfer rate \n\nCamera Information\n  Chip Type \n  Chip Lot No. \n"
              "  Chip S/N \n  Camera Type \n  Camera S/N \n  Camera Ver. ");
    // The two empty rows after "USB 2.0" stand beside the blank row and the "Camera Information"
    // heading in the names column.
    EXPECT_EQ(c.values, "\n: 1. 2. 3. 4\n: " + LibraryVersion() + "\n: " + driver +
                            "\n: " + hardware + "\n: " + board +
                            "\n: USB 2.0\n\n\n: K20946\n: 001\n"
                            ": 000001\n: K20946\n: 000001\n: 1.00");
}

// The driver version line on a USB camera and on a PCI board, each with a version dword of four
// different bytes.
TEST_F(AboutTest, TheDriverVersionIsTheDriversVersionDword) {
    // 0x85F00A01 reads 85 = 133, F0 = 240, 0A = 10, 01 = 1. Its top bit is set, so a version split
    // with signed arithmetic would show up here.
    const struct {
        camsim::Bus bus;
        int kind;
        const char* version;
        const char* name;
        const char* shown;
    } cases[] = {
        {camsim::Bus::Usb, CONNECT_USB, "0x01020304", "  USB Driver Version ", ": 1. 2. 3. 4"},
        {camsim::Bus::Board, CONNECT_PCI_BOARD, "0x85F00A01", "  PCI Driver Version ",
         ": 133. 240. 10. 1"},
    };
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camsim::CameraConfig config = camsim::DefaultCamera(c.bus, 0);
        std::string error;
        ASSERT_TRUE(config.Apply("model", "K20946", &error)) << error;
        ASSERT_TRUE(config.Apply("driver_version", c.version, &error)) << error;
        camsim::Camera& camera = m_sim->AddCamera(config);
        // Connects on the device directly, because the kind of connection changes with each case.
        ASSERT_EQ(m_app->GetDevice().Connect(c.kind, camera.Config().DevicePath().c_str(), "", 0),
                  1);
        const Columns shown = RunAbout();
        // The value on the line of the name's line.
        const auto lines = [](const std::string& text) {
            std::vector<std::string> out;
            std::size_t from = 0;
            // Empty rows are kept, since dropping one would shift the later values against their
            // names: "a", an empty row and "b" give three entries.
            for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
                out.push_back(text.substr(from, at - from));
            // The last row has no line break after it, so the loop leaves it to be added here.
            out.push_back(text.substr(from));
            return out;
        };
        const auto names = lines(shown.names), values = lines(shown.values);
        const auto at = std::find(names.begin(), names.end(), c.name);
        ASSERT_NE(at, names.end()) << shown.names;
        // Equal row counts make the index found in the names valid for the values too.
        ASSERT_EQ(names.size(), values.size());
        EXPECT_EQ(values[static_cast<std::size_t>(at - names.begin())], c.shown);
        // Disconnects before the camera is removed, so the next case starts offline with only its
        // own camera.
        m_app->GetDevice().Connect(CONNECT_NONE, "", "", 0);
        m_sim->RemoveCamera(camera.Config().Name());
    }
}

class HelpTest : public ShellTest {
protected:
    void SetUp() override {
        Start();
        // The path needs no real file behind it: the search uses only its file name and its
        // folder. It must be set after Start, which provides the application object.
        CVornAPLAppTestAccess::SetProgramPath(*m_app, (m_folders.Prog() / "Vorn-USB").string());
    }
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // command looks for it.
    void Touch(const std::filesystem::path& path) { std::ofstream(path) << "manual"; }
    // Reads the setting back from the settings file, not from the application's member;
    // "<missing>" tells an absent entry from an empty one.
    std::string Stored() {
        std::string path;
        GetSettingsIniPath(path);
        CProfileIO::SetFile(path);
        std::string value;
        return CProfileIO::ReadString("Help", "Online.File", value) ? value : "<missing>";
    }
    void Store(const std::string& value) {
        std::string path;
        GetSettingsIniPath(path);
        CProfileIO::SetFile(path);
        CProfileIO::WriteString("Help", "Online.File", value);
    }
};

// Four files, one right answer: .pdf goes before .doc, "a-" sorts before "b-", the capital
// extension still counts, and other.pdf lacks the program name.
TEST_F(HelpTest, ThePdfBesideTheProgramIsFoundOpenedAndStored) {
    Touch(m_folders.Prog() / "b-Vorn-USB-manual.doc");
    Touch(m_folders.Prog() / "b-Vorn-USB-manual.pdf");
    Touch(m_folders.Prog() / "a-vorn-usb.PDF");
    Touch(m_folders.Prog() / "other.pdf");
    ASSERT_TRUE(Frame().ExecuteCommand(ID_ONLINE_HELP));
    const std::string first = (m_folders.Prog() / "a-vorn-usb.PDF").string();
    EXPECT_EQ(m_files.Opened(), std::vector<std::string>{first});
    EXPECT_EQ(Stored(), first);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(HelpTest, ADocIsTakenWhenThereIsNoPdf) {
    Touch(m_folders.Prog() / "Vorn-USB.doc");
    EXPECT_EQ(m_app->FindHelpDocument(), (m_folders.Prog() / "Vorn-USB.doc").string());
}

TEST_F(HelpTest, StoredPathsOutsideTheProgramFolderOrDeletedAreSearchedAgain) {
    const std::string found = (m_folders.Prog() / "Vorn-USB.pdf").string();
    Touch(found);
    Touch(m_folders.Win() / "Vorn-USB.pdf");
    struct Case {
        std::string stored;
    } cases[] = {
        {(m_folders.Win() / "Vorn-USB.pdf").string()},        // outside the program folder
        {(m_folders.Prog() / "gone-Vorn-USB.pdf").string()},  // deleted
        {"/bin/sh"},                                          // a program
        {(m_folders.Prog() / "libVornUSBCmd.so").string()},   // not a manual
    };
    // Each run replaces the setting with the manual found, so each case stores its own path again.
    // The list of opened files keeps growing, which is why only its last entry is compared.
    for (const auto& c : cases) {
        Store(c.stored);
        ASSERT_TRUE(Frame().ExecuteCommand(ID_ONLINE_HELP));
        ASSERT_FALSE(m_files.Opened().empty());
        EXPECT_EQ(m_files.Opened().back(), found) << c.stored;
        EXPECT_EQ(Stored(), found) << c.stored;
    }
    // A stored manual beside the program opens as it is.
    const std::string stored = (m_folders.Prog() / "Old-Vorn-USB.doc").string();
    // Vorn-USB.pdf is still there and a search would prefer it, so opening this .doc shows that
    // the stored path was used without a search.
    Touch(stored);
    Store(stored);
    ASSERT_TRUE(Frame().ExecuteCommand(ID_ONLINE_HELP));
    EXPECT_EQ(m_files.Opened().back(), stored);
}

TEST_F(HelpTest, AnotherProgramNameSearchesNothingAndNoManualSaysSo) {
    Touch(m_folders.Prog() / "Vorn-USB.pdf");
    // The manual lies in the folder, but the program's file name no longer matches, so the search
    // ends before it reads the folder.
    CVornAPLAppTestAccess::SetProgramPath(*m_app, (m_folders.Prog() / "vorn-viewer").string());
    EXPECT_EQ(m_app->FindHelpDocument(), "");
    ASSERT_TRUE(Frame().ExecuteCommand(ID_ONLINE_HELP));
    EXPECT_TRUE(m_files.Opened().empty());
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0], "Help file is not found.");
    // Only a stored setting opens it then.
    Store((m_folders.Prog() / "Vorn-USB.pdf").string());
    // The check of a stored path uses the program's folder and not its name, so this manual is
    // accepted although the search is off.
    ASSERT_TRUE(Frame().ExecuteCommand(ID_ONLINE_HELP));
    // The first command opened nothing, so the total of one belongs to the second.
    EXPECT_EQ(m_files.Opened().size(), 1u);
}

// A manual that is there but that nothing opens is named with the reason, not "not found";
// the stored path stays.
TEST_F(HelpTest, AManualThatCannotBeOpenedIsNamedWithTheReason) {
    const std::string manual = (m_folders.Prog() / "Vorn-USB.pdf").string();
    Touch(manual);
    const struct {
        ShellOpenResult result;
        const char* reason;
    } cases[] = {
        {ShellOpenResult::NoProgram, "No program is registered to open this kind of file."},
        {ShellOpenResult::AccessDenied, "The file cannot be read: access is denied."},
    };
    for (const auto& c : cases) {
        // Boxes add up over the cases, so they are cleared to let the count of one apply to this
        // case alone.
        m_boxes.Clear();
        m_files.SetShellOpenResult(c.result);
        Trigger(ID_ONLINE_HELP);
        EXPECT_EQ(m_files.Opened().back(), manual);
        ASSERT_EQ(m_boxes.Texts().size(), 1u);
        EXPECT_EQ(m_boxes.Texts()[0],
                  "The help file could not be opened:\n" + manual + "\n\n" + c.reason);
        // The first case stores the path it found before trying to open it; the second starts from
        // that stored path. Neither failure removes it.
        EXPECT_EQ(Stored(), manual);
    }
    // The shell finding no file searches again and says "not found" when nothing is left.
    m_boxes.Clear();
    // The manual still exists here: the stored path passes the check, the shell reports it
    // missing, the search finds the same file and the second try fails too. Two tries still give
    // one box.
    m_files.SetShellOpenResult(ShellOpenResult::FileNotFound);
    Trigger(ID_ONLINE_HELP);
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0], "Help file is not found.");
}

TEST_F(HelpTest, CommandHistoryRunsThroughTheDialogRunner) {
    int ran = 0;
    Frame().SetSetupDialogRunner([&](int id) {
        ran = id;
        return int(QDialog::Accepted);
    });
    // Calls the handler directly; zero in ran would mean that the frame's runner was never
    // reached.
    m_app->OnCommandHistory();
    EXPECT_EQ(ran, ID_COMMAND_HISTORY);
}

}  // namespace
