// The About box's columns offline and on a USB camera, and Online Help: the stored manual, one
// outside the program folder or deleted, the search beside the program, and no manual.
#include <QDialog>
#include <QImage>
#include <QLabel>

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
            c = {text(1195), text(1194), text(1192), text(1193), {}};
            if (auto* icon = d.findChild<QLabel*>(QStringLiteral("128")))
                c.icon = icon->pixmap().toImage();
            return int(QDialog::Accepted);
        });
        EXPECT_TRUE(Frame().ExecuteCommand(ID_APP_ABOUT));
        return c;
    }
    static std::string LibraryVersion() {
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
    EXPECT_EQ(c.values, "\n: 1. 2. 3. 4\n: " + LibraryVersion());
    EXPECT_TRUE(m_boxes.Texts().empty());
    // The program's own icon, as the main window carries it.
    ASSERT_FALSE(c.icon.isNull());
    EXPECT_EQ(c.icon.convertToFormat(QImage::Format_ARGB32),
              vornres::ProgramIcon()
                  .pixmap(c.icon.size())
                  .toImage()
                  .convertToFormat(QImage::Format_ARGB32));
}

TEST_F(AboutTest, AUsbCameraAddsDriverHardwareAndCameraLines) {
    Start();
    AddCamera({{"model", "K20946"}});
    Connect();
    char hardware[256] = {}, board[256] = {};
    ASSERT_EQ(VornGetDeviceInfo(0, hardware, 255), 1);
    ASSERT_EQ(VornGetDeviceInfo(1, board, 255), 1);
    int word = 0, b = 0, c3 = 0;
    ASSERT_EQ(VornInquiryDriver(&word, &b, &c3), 1);
    char driver[64];
    std::snprintf(driver, sizeof driver, "%u. %u. %u. %u", (word >> 24) & 0xFF, (word >> 16) & 0xFF,
                  (word >> 8) & 0xFF, word & 0xFF);
    const Columns c = RunAbout();
    EXPECT_EQ(c.names,
              "Version Information\n  Application Version \n  Driver Control DLL File Version \n"
              "  USB Driver Version \n  USB Hardware Version \n  USB Board ID \n"
              "  USB transfer rate \n\nCamera Information\n  Chip Type \n  Chip Lot No. \n"
              "  Chip S/N \n  Camera Type \n  Camera S/N \n  Camera Ver. ");
    EXPECT_EQ(c.values, "\n: 1. 2. 3. 4\n: " + LibraryVersion() + "\n: " + driver +
                            "\n: " + hardware + "\n: " + board +
                            "\n: USB 2.0\n\n\n: K20946\n: 001\n"
                            ": 000001\n: K20946\n: 000001\n: 1.00");
}

class HelpTest : public ShellTest {
protected:
    void SetUp() override {
        Start();
        CVornAPLAppTestAccess::SetProgramPath(*m_app, (m_folders.Prog() / "Vorn-USB").string());
    }
    void Touch(const std::filesystem::path& path) { std::ofstream(path) << "manual"; }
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
    for (const auto& c : cases) {
        Store(c.stored);
        ASSERT_TRUE(Frame().ExecuteCommand(ID_ONLINE_HELP));
        ASSERT_FALSE(m_files.Opened().empty());
        EXPECT_EQ(m_files.Opened().back(), found) << c.stored;
        EXPECT_EQ(Stored(), found) << c.stored;
    }
    // A stored manual beside the program opens as it is.
    const std::string stored = (m_folders.Prog() / "Old-Vorn-USB.doc").string();
    Touch(stored);
    Store(stored);
    ASSERT_TRUE(Frame().ExecuteCommand(ID_ONLINE_HELP));
    EXPECT_EQ(m_files.Opened().back(), stored);
}

TEST_F(HelpTest, AnotherProgramNameSearchesNothingAndNoManualSaysSo) {
    Touch(m_folders.Prog() / "Vorn-USB.pdf");
    CVornAPLAppTestAccess::SetProgramPath(*m_app, (m_folders.Prog() / "vorn-viewer").string());
    EXPECT_EQ(m_app->FindHelpDocument(), "");
    ASSERT_TRUE(Frame().ExecuteCommand(ID_ONLINE_HELP));
    EXPECT_TRUE(m_files.Opened().empty());
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0], "Help file is not found.");
    // Only a stored setting opens it then.
    Store((m_folders.Prog() / "Vorn-USB.pdf").string());
    ASSERT_TRUE(Frame().ExecuteCommand(ID_ONLINE_HELP));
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
        m_boxes.Clear();
        m_files.SetShellOpenResult(c.result);
        Trigger(ID_ONLINE_HELP);
        EXPECT_EQ(m_files.Opened().back(), manual);
        ASSERT_EQ(m_boxes.Texts().size(), 1u);
        EXPECT_EQ(m_boxes.Texts()[0],
                  "The help file could not be opened:\n" + manual + "\n\n" + c.reason);
        EXPECT_EQ(Stored(), manual);
    }
    // The shell finding no file searches again and says "not found" when nothing is left.
    m_boxes.Clear();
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
    m_app->OnCommandHistory();
    EXPECT_EQ(ran, ID_COMMAND_HISTORY);
}

}  // namespace
