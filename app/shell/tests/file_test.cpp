// File commands: Save As lists and types, Open and the recent files (their failures keep the
// current document), the recent-file list in the profile.
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <filesystem>

#include "DocumentFiles.h"
#include "RecentFileList.h"
#include "Resource.h"
#include "VornAPLDoc.h"
#include "plat/profile.h"
#include "shell_fixture.h"

namespace {

constexpr const char* kFive =
    "Binary Data Files (*.bin)|*.bin|Text Data Files (*.txt)|*.txt|Text Raw Data Files "
    "(*.txt)|*.txt|Text Data Files (*.csv)|*.csv|Text Raw Data Files (*.csv)|*.csv|";
constexpr const char* kEight =
    "Binary Data Files (*.bin)|*.bin|Text Data Files (*.txt)|*.txt|Text Raw Data Files "
    "(*.txt)|*.txt|Text Split Raw Data Files 1 |*.|Text Split Raw Data Files 2 |*.|Text Raw Data "
    "In Column-wise |*.|Text Data Files (*.csv)|*.csv|Text Raw Data Files (*.csv)|*.csv|";

class FileTest : public ShellTest {
protected:
    CVornAPLDoc* Doc() { return m_app->CurrentDocument(); }
    // Runs Save As choosing the entry; returns the SaveType asked of the document.
    int SaveAs(int entry) {
        m_files.QueueFile({(m_folders.Base() / "out").string(), entry});
        m_app->OnFileSaveAs();
        return m_app->m_lastSaveType;
    }
};

TEST_F(FileTest, SaveAsOffersTheListOfTheModeAndMapsEachEntryToItsType) {
    Start();
    m_app->OnFileNew();  // offline: line mode
    ASSERT_NE(Doc(), nullptr);
    // Line mode: five entries.
    const int lineTypes[] = {1, 2, 5, 2, 5};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(SaveAs(i + 1), lineTypes[i]) << i;
    auto requests = m_files.Requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_FALSE(requests[0].open);
    EXPECT_EQ(requests[0].filter, kFive);
    EXPECT_EQ(requests[0].defaultExtension, "bin");
    EXPECT_TRUE(requests[0].overwritePrompt);
    EXPECT_EQ(requests[0].filterIndex, 1);
    EXPECT_EQ(requests[4].filterIndex, 4);  // the entry chosen last

    // Area mode: eight entries, or five while the sheet shows X or Y profiles.
    m_app->m_measureMode = 2;
    const int areaTypes[] = {1, 2, 3, 4, 6, 7, 2, 3};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(SaveAs(i + 1), areaTypes[i]) << i;
    EXPECT_EQ(m_files.Requests().back().filter, kEight);
    ASSERT_EQ(Doc()->SetSheetDataMode(1), 1);
    EXPECT_EQ(SaveAs(4), 2);  // "Text Data Files (*.csv)"
    EXPECT_EQ(m_files.Requests().back().filter, kFive);
    EXPECT_EQ(SaveAs(5), 3);  // "Text Raw Data Files (*.csv)"
    EXPECT_EQ(m_app->m_saveFilterIndex, 5);
}

TEST_F(FileTest, ARememberedEntryBeyondTheShorterListStartsAtTheFirst) {
    Start();
    m_app->OnFileNew();
    m_app->m_measureMode = 2;
    EXPECT_EQ(SaveAs(7), 2);
    m_app->m_measureMode = 1;
    m_files.QueueFile({});  // cancelled
    m_app->OnFileSaveAs();
    EXPECT_EQ(m_files.Requests().back().filterIndex, 1);
    m_app->m_measureMode = 2;
    m_files.QueueFile({});
    m_app->OnFileSaveAs();
    EXPECT_EQ(m_files.Requests().back().filterIndex, 7);
}

TEST_F(FileTest, FileTypeFollowsTheExtensionInAnyCase) {
    const std::pair<const char*, int> cases[] = {
        {"/data/a.bin", 1}, {"/data/A.BIN", 1},    {"/data/m.Txt", 2}, {"/data/x.csv", 0},
        {"/data.bin/x", 0}, {"/data/x.bin.gz", 0}, {"/data/x", 0},     {"C:\\d.txt\\y", 0},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(FileTypeOfPath(path), type) << path;
}

TEST_F(FileTest, FailedOpenKeepsTheCurrentDocumentAndWarns) {
    Start();
    m_app->OnFileNew();
    CVornAPLDoc* before = Doc();
    ASSERT_NE(before, nullptr);
    const std::string path = (m_folders.Base() / "broken.bin").string();
    plat::WritePrivateProfileString("x", "y", "z", path.c_str());  // no measurement file
    m_files.QueueFile({path, 1});
    ASSERT_TRUE(Frame().ExecuteCommand(ID_FILE_OPEN));
    ASSERT_EQ(m_files.Requests().size(), 1u);
    const auto request = m_files.Requests()[0];
    EXPECT_TRUE(request.open);
    EXPECT_TRUE(request.fileMustExist);
    EXPECT_EQ(request.filter, "Binary Data Files (*.bin)|*.bin|Text Data Files (*.txt)|*.txt|");
    EXPECT_EQ(request.defaultExtension, "bin");
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, "Could not open file.\nThe file is not a measurement file.");
    EXPECT_EQ(m_boxes.Boxes()[0].type, unsigned(MB_OK | MB_ICONWARNING));
    EXPECT_EQ(Doc(), before);
    EXPECT_EQ(Frame().MdiClient()->subWindowList().size(), 1);
    EXPECT_TRUE(m_app->RecentFiles().Entries().empty());

    // A cancelled dialog does nothing.
    m_boxes.Clear();
    m_app->OnFileOpen();
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(FileTest, FailedRecentFileNamesThePathAsGivenAndKeepsTheDocument) {
    Start();
    m_app->OnFileNew();
    CVornAPLDoc* before = Doc();
    EXPECT_EQ(m_app->OpenDocumentFile("/Data/Run1.Dat"), nullptr);
    EXPECT_EQ(m_boxes.Texts(),
              std::vector<std::string>{"'/Data/Run1.Dat'\n\nCannot find this file.\nPlease verify "
                                       "that the correct path and file name are given."});
    EXPECT_EQ(Doc(), before);
}

TEST(RecentFileListTest, MostRecentFirstFourKeptAndStoredInTheProfile) {
    CTempFolders folders("recent");
    const std::string profile = (folders.Win() / "Vorn-USBWin.ini").string();
    CRecentFileList list;
    for (const char* p : {"/a.bin", "/b.bin", "/c.txt", "/d.bin", "/e.bin"}) list.Add(p);
    list.Add("/c.txt");
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/c.txt", "/e.bin", "/d.bin", "/b.bin"}));
    list.WriteList(profile);
    EXPECT_EQ(plat::ReadProfileValue(profile, "Recent File List", "File1", ""), "/c.txt");
    EXPECT_EQ(plat::ReadProfileValue(profile, "Recent File List", "File4", ""), "/b.bin");
    list.Remove(0);
    list.Remove(7);
    list.WriteList(profile);
    CRecentFileList read;
    read.ReadList(profile);
    EXPECT_EQ(read.Entries(), (std::vector<std::string>{"/e.bin", "/d.bin", "/b.bin"}));
    EXPECT_EQ(plat::ReadProfileValue(profile, "Recent File List", "File4", "none"), "none");
}

TEST_F(FileTest, RecentFilesShowInTheFileMenu) {
    {
        CTempFolders* f = &m_folders;
        const std::string profile = (f->Win() / "Vorn-USBWin.ini").string();
        plat::WritePrivateProfileString("Recent File List", "File1", "/m/A&B.bin", profile.c_str());
        plat::WritePrivateProfileString("Recent File List", "File2", "/m/c.txt", profile.c_str());
    }
    Start();
    Frame().UpdateCommandUI();
    QAction* first = Frame().MenuAction(ID_FILE_MRU_FILE1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), "&1 /m/A&&B.bin");
    EXPECT_TRUE(first->isEnabled());
    EXPECT_EQ(Frame().MenuAction(ID_FILE_MRU_FILE1 + 1)->text(), "&2 /m/c.txt");
    EXPECT_FALSE(Frame().MenuAction(ID_FILE_MRU_FILE1 + 2)->isVisible());
}

}  // namespace

namespace {

TEST_F(FileTest, OpenOfAFileTheDocumentWroteMakesItTheCurrentDocument) {
    Start();
    AddCamera({{"model", "K20946"}});
    Connect();
    m_app->OnFileNew();
    ASSERT_NE(Doc(), nullptr);
    const std::string path = (m_folders.Base() / "run1.bin").string();
    m_files.QueueFile({path, 1});
    m_app->OnFileSaveAs();
    ASSERT_TRUE(std::filesystem::exists(path))
        << (m_boxes.Texts().empty() ? "" : m_boxes.Texts()[0]);
    EXPECT_EQ(Doc()->GetTitle(), path);
    EXPECT_EQ(Doc()->GetPathName(), path);
    EXPECT_EQ(m_app->RecentFiles().Entries(), std::vector<std::string>{path});

    CVornAPLDoc* saved = Doc();
    m_files.QueueFile({path, 1});
    ASSERT_TRUE(Frame().ExecuteCommand(ID_FILE_OPEN));
    ASSERT_NE(Doc(), nullptr);
    EXPECT_NE(Doc(), saved);
    EXPECT_EQ(Doc()->GetTitle(), path);
    EXPECT_EQ(Doc()->GetPathName(), path);
    EXPECT_EQ(Frame().MdiClient()->subWindowList().size(), 1);
    EXPECT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts()[0];

    // The same file from the recent list under an upper-case extension.
    const std::string upper = (m_folders.Base() / "RUN2.BIN").string();
    std::filesystem::copy_file(path, upper);
    CVornAPLDoc* opened = m_app->OpenDocumentFile(upper);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened, Doc());
    EXPECT_EQ(Doc()->GetTitle(), upper);
    EXPECT_EQ(m_app->RecentFiles().Entries(), std::vector<std::string>{path});  // not added again
    EXPECT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts()[0];
}

}  // namespace

TEST_F(FileTest, SaveFileInfoRunsTheAnalysisDialogOnADocumentOfItsOwn) {
    Start();
    m_app->OnFileNew();
    CVornAPLDoc* current = Doc();
    m_dialogs.QueueHandler([&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Save file information");
        return 0;
    });
    ASSERT_TRUE(Frame().ExecuteCommand(ID_SAVE_FILE_INFO));
    EXPECT_EQ(m_dialogs.Shown(), std::vector<std::string>{"265"});
    EXPECT_EQ(Doc(), current);
    EXPECT_EQ(Frame().MdiClient()->subWindowList().size(), 1);
}
