// The dialog services: filter splitting, default extensions and the test doubles.
#include "DialogService.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

namespace {

TEST(DialogServiceTest, FilterSplitsIntoLabelAndPatternPairs) {
    const auto parts =
        SplitFileFilter("Binary Data Files (*.bin)|*.bin|Text Split Raw Data Files 1 |*.|");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0],
              (std::pair<std::string, std::string>{"Binary Data Files (*.bin)", "*.bin"}));
    EXPECT_EQ(parts[1],
              (std::pair<std::string, std::string>{"Text Split Raw Data Files 1 ", "*."}));
    EXPECT_TRUE(SplitFileFilter("").empty());
    EXPECT_EQ(SplitFileFilter("A|*.a").size(), 1u);  // without the closing bar
}

TEST(DialogServiceTest, DefaultExtensionOnlyForANameWithout) {
    EXPECT_EQ(ApplyDefaultExtension("/tmp/data", "bin"), "/tmp/data.bin");
    EXPECT_EQ(ApplyDefaultExtension("/tmp/data.TXT", "bin"), "/tmp/data.TXT");
    EXPECT_EQ(ApplyDefaultExtension("/tmp/a.b/data", "bin"), "/tmp/a.b/data.bin");
    EXPECT_EQ(ApplyDefaultExtension("/tmp/data", ""), "/tmp/data");
}

// The desktop's "open" tells a missing file from one it cannot open, before it starts anything.
TEST(DialogServiceTest, ShellOpenTellsAMissingFile) {
    CQtFileDialogService files;
    EXPECT_EQ(files.ShellOpen(""), ShellOpenResult::FileNotFound);
    EXPECT_EQ(files.ShellOpen("/nonexistent/vorn-usb/manual.pdf"), ShellOpenResult::FileNotFound);
}

TEST(DialogServiceTest, FileDoubleRecordsRequestsAndAnswersInOrder) {
    CTestFileDialogService files;
    CScopedFileDialogService use(&files);
    files.QueueFile({"/tmp/x", 3});
    files.QueueFile({});
    tagFILE_DIALOG_INFO info;
    info.defaultExtension = "bin";
    info.filterIndex = 2;
    ASSERT_TRUE(GetFileDialogService().GetFileName(info, nullptr));
    EXPECT_EQ(info.fileName, "/tmp/x.bin");
    EXPECT_EQ(info.filterIndex, 3);
    EXPECT_FALSE(GetFileDialogService().GetFileName(info, nullptr));  // cancelled
    ASSERT_EQ(files.Requests().size(), 2u);
    EXPECT_EQ(files.Requests()[0].filterIndex, 2);
    std::string folder = "/start";
    EXPECT_FALSE(GetFileDialogService().BrowseForFolder("Pick", folder, nullptr));
    EXPECT_EQ(folder, "/start");
    files.QueueFolder("/chosen");
    EXPECT_TRUE(GetFileDialogService().BrowseForFolder("Pick", folder, nullptr));
    EXPECT_EQ(folder, "/chosen");
}

TEST(DialogServiceTest, ModalDoubleDrivesTheDialogWithoutAModalLoop) {
    CTestDialogService dialogs;
    CScopedDialogService use(&dialogs);
    QDialog dialog;
    dialog.setObjectName("178");
    auto* ok = new QPushButton(&dialog);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialogs.QueueHandler([ok](QDialog&) {
        ok->click();
        return QDialog::Rejected;  // the click's result wins
    });
    EXPECT_EQ(RunModal(dialog), QDialog::Accepted);
    EXPECT_EQ(RunModal(dialog), QDialog::Rejected);  // no handler left: rejected
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialogs.Shown(), (std::vector<std::string>{"178", "178"}));
}

}  // namespace
