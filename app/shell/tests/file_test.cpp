// File commands: Save As lists and types, Open and the recent files (their failures keep the
// current document), the recent-file list in the profile.
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "DocumentFiles.h"
#include "RecentFileList.h"
#include "Resource.h"
#include "VornAPLDoc.h"
#include "VornAPLAppTestAccess.h"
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
    // Runs Save As choosing the entry; returns the SaveType asked of the document.
    int SaveAs(int entry) {
        m_files.QueueFile({(m_folders.Base() / "out").string(), entry});
        m_app->OnFileSaveAs();
        return CVornAPLAppTestAccess::LastSaveType(*m_app);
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
    m_app->SetMeasureMode(2);
    const int areaTypes[] = {1, 2, 3, 4, 6, 7, 2, 3};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(SaveAs(i + 1), areaTypes[i]) << i;
    EXPECT_EQ(m_files.Requests().back().filter, kEight);
    ASSERT_EQ(Doc()->SetSheetDataMode(1), 1);
    EXPECT_EQ(SaveAs(4), 2);  // "Text Data Files (*.csv)"
    EXPECT_EQ(m_files.Requests().back().filter, kFive);
    EXPECT_EQ(SaveAs(5), 3);  // "Text Raw Data Files (*.csv)"
    EXPECT_EQ(CVornAPLAppTestAccess::SaveFilterIndex(*m_app), 5);
}

TEST_F(FileTest, ARememberedEntryBeyondTheShorterListStartsAtTheFirst) {
    Start();
    m_app->OnFileNew();
    m_app->SetMeasureMode(2);
    EXPECT_EQ(SaveAs(7), 2);
    m_app->SetMeasureMode(1);
    m_files.QueueFile({});  // cancelled
    m_app->OnFileSaveAs();
    EXPECT_EQ(m_files.Requests().back().filterIndex, 1);
    m_app->SetMeasureMode(2);
    m_files.QueueFile({});
    m_app->OnFileSaveAs();
    EXPECT_EQ(m_files.Requests().back().filterIndex, 7);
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
    EXPECT_EQ(request.filter,
              "Binary Data Files (*.bin)|*.bin|Text Data Files (*.txt)|*.txt|Text Data Files "
              "(*.csv)|*.csv|");
    EXPECT_EQ(request.defaultExtension, "bin");
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    // Neither a binary header nor a text measurement file, whatever the entry said.
    EXPECT_EQ(m_boxes.Boxes()[0].text,
              "Could not open file.\nThe file is not a text measurement file.");
    EXPECT_EQ(m_boxes.Boxes()[0].type, unsigned(MB_OK | MB_ICONWARNING));
    EXPECT_EQ(Doc(), before);
    // A binary header under a text name, chosen as text: read, and refused, as binary.
    const std::string cut = (m_folders.Base() / "cut.txt").string();
    std::ofstream(cut, std::ios::binary) << "VORN\x01";
    m_boxes.Clear();
    m_files.QueueFile({cut, 2});
    ASSERT_TRUE(Frame().ExecuteCommand(ID_FILE_OPEN));
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"Could not open file.\nThe file is "
                                                        "truncated at byte 5 of at least 544."});
    EXPECT_EQ(Doc(), before);
    EXPECT_EQ(Frame().MdiClient()->subWindowList().size(), 1);
    EXPECT_TRUE(m_app->RecentFiles().Entries().empty());

    // A cancelled dialog does nothing.
    m_boxes.Clear();
    m_app->OnFileOpen();
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// A recent file that does not open names its path as given and leaves the list: "Cannot find"
// only when nothing is at the path, else the reason it did not open.
TEST_F(FileTest, FailedRecentFileNamesThePathAndItsReasonAndLeavesTheList) {
    const std::string missing = (m_folders.Base() / "Run1.Dat").string();
    const std::string folder = (m_folders.Base() / "Export1").string();
    std::filesystem::create_directory(folder);
    const std::string empty = (m_folders.Base() / "empty.bin").string();
    std::ofstream(empty).flush();
    const std::string profile = (m_folders.Win() / "Vorn-USBWin.ini").string();
    plat::WritePrivateProfileString("Recent File List", "File1", missing.c_str(), profile.c_str());
    plat::WritePrivateProfileString("Recent File List", "File2", folder.c_str(), profile.c_str());
    plat::WritePrivateProfileString("Recent File List", "File3", empty.c_str(), profile.c_str());
    Start();
    m_app->OnFileNew();
    CVornAPLDoc* before = Doc();
    const std::pair<std::string, std::string> cases[] = {
        {missing, "'" + missing +
                      "'\n\nCannot find this file.\nPlease verify that the correct path and file "
                      "name are given."},
        {folder, "'" + folder + "'\n\nCould not open file.\nThe path names a folder, not a file."},
        {empty, "'" + empty + "'\n\nCould not open file.\n"},
    };
    for (const auto& [path, text] : cases) {
        m_boxes.Clear();
        ASSERT_EQ(m_app->RecentFiles().Entries().front(), path);
        Trigger(ID_FILE_MRU_FILE1);
        ASSERT_EQ(m_boxes.Texts().size(), 1u) << path;
        EXPECT_EQ(m_boxes.Texts()[0].substr(0, text.size()), text) << path;
        EXPECT_EQ(Doc(), before);
    }
    EXPECT_TRUE(m_app->RecentFiles().Entries().empty());
    EXPECT_EQ(plat::ReadProfileValue(profile, "Recent File List", "File1", "none"), "none");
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

// Save As with every entry of the line and the area lists on a measurement of two frames, then
// each recent file and File > Open with the other entry of its dialog: every measurement file
// opens as the format it holds, whatever its name or the entry, and no export enters the list
// (an export opened by hand is refused with the reason).
TEST_F(FileTest, EverySavedMeasurementFileOpensAgainAndNoExportEntersTheList) {
    Start();
    AddCamera({{"model", "K20946"}});
    ConnectThroughTheMenu();
    struct Entry {
        int index;
        const char* name;
        bool measurement;
    };
    struct Mode {
        int command;
        std::vector<Entry> entries;
    };
    const Mode modes[] = {
        {ID_LINE_SCANNING_MODE,
         {{1, "l1.bin", true},
          {2, "l2.txt", true},
          {3, "l3.txt", false},
          {4, "l4.csv", true},
          {5, "l5.csv", false}}},
        {ID_AREA_SCANNING_MODE,
         {{1, "a1.bin", true},
          {2, "a2.txt", true},
          {3, "a3.txt", false},
          {4, "a4", false},
          {5, "a5", false},
          {6, "a6", false},
          {7, "a7.csv", true},
          {8, "a8.csv", false}}},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.command == ID_LINE_SCANNING_MODE ? "line" : "area");
        Trigger(ID_FILE_NEW);
        if (Enabled(mode.command)) Trigger(mode.command);
        ASSERT_EQ(m_app->MeasureMode(), mode.command == ID_LINE_SCANNING_MODE ? 1 : 2);
        Doc()->SetClock(&m_clock);
        ASSERT_EQ(m_app->GetDevice().SetAcquisitionMode(2, 0, 1, "D", "D", 1), 1);
        ASSERT_EQ(m_app->GetDevice().SetAcquisitionCount(2, 1), 1);
        Trigger(ID_ACQUIRE);
        ASSERT_TRUE(Waited([&] {
            return m_app->GetDevice().GetMeasureState() == 0 && !Doc()->IsMeasurementActive() &&
                   Doc()->GetFrameCount() >= 2;
        }));
        m_boxes.Clear();

        std::vector<std::string> measurements, exports;
        for (const Entry& e : mode.entries) {
            const std::string path = (m_folders.Base() / e.name).string();
            m_files.QueueFile({path, e.index});
            Trigger(ID_FILE_SAVE_AS);
            EXPECT_TRUE(m_boxes.Texts().empty()) << e.name << ": " << m_boxes.Texts()[0];
            EXPECT_TRUE(std::filesystem::exists(path)) << e.name;
            (e.measurement ? measurements : exports).push_back(path);
        }
        // The list: the measurement files, the last saved first (before those of the mode
        // tried earlier).
        const std::vector<std::string> listed(measurements.rbegin(), measurements.rend());
        auto front = [&] {
            const auto& entries = m_app->RecentFiles().Entries();
            return std::vector<std::string>(
                entries.begin(), entries.begin() + std::min(entries.size(), listed.size()));
        };
        ASSERT_EQ(front(), listed);

        // Each recent file opens, and the list stays as it was.
        for (std::size_t k = 0; k < listed.size(); ++k) {
            Trigger(ID_FILE_MRU_FILE1 + static_cast<int>(k));
            EXPECT_TRUE(m_boxes.Texts().empty()) << listed[k] << ": " << m_boxes.Texts()[0];
            ASSERT_NE(Doc(), nullptr);
            EXPECT_EQ(Doc()->GetPathName(), listed[k]);
            EXPECT_EQ(Doc()->GetFrameCount(), 2) << listed[k];
            EXPECT_EQ(front(), listed);
        }
        // File > Open with the entry that does not name the file's format.
        for (const std::string& path : measurements) {
            const bool binary = path.size() > 4 && path.compare(path.size() - 4, 4, ".bin") == 0;
            m_files.QueueFile({path, binary ? 2 : 1});
            Trigger(ID_FILE_OPEN);
            EXPECT_TRUE(m_boxes.Texts().empty()) << path << ": " << m_boxes.Texts()[0];
            ASSERT_NE(Doc(), nullptr);
            EXPECT_EQ(Doc()->GetPathName(), path);
            EXPECT_EQ(Doc()->GetFrameCount(), 2) << path;
        }
        // An export is no measurement file: refused with the reason, the document stays.
        CVornAPLDoc* current = Doc();
        for (const std::string& path : exports) {
            m_boxes.Clear();
            m_files.QueueFile({path, 2});
            Trigger(ID_FILE_OPEN);
            ASSERT_EQ(m_boxes.Texts().size(), 1u) << path;
            EXPECT_EQ(m_boxes.Texts()[0].rfind("Could not open file.\n", 0), 0u)
                << m_boxes.Texts()[0];
            EXPECT_GT(m_boxes.Texts()[0].size(), std::string("Could not open file.\n").size());
            EXPECT_EQ(Doc(), current);
        }
        for (const std::string& path : m_app->RecentFiles().Entries())
            EXPECT_EQ(std::count(exports.begin(), exports.end(), path), 0) << path;
    }
}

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
