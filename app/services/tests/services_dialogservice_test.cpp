// The dialog services: filter splitting, default extensions, the file dialog and the test
// doubles.
#include "DialogService.h"
#include "DialogSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

TEST(DialogServiceTest, FilterSplitsIntoLabelAndPatternPairs) {
    // Labels and patterns alternate between the bars, and the closing bar ends the list instead of
    // starting an empty pair, so four fields give two pairs.
    const auto parts =
        SplitFileFilter("Binary Data Files (*.bin)|*.bin|Text Split Raw Data Files 1 |*.|");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0],
              (std::pair<std::string, std::string>{"Binary Data Files (*.bin)", "*.bin"}));
    // The space at the end of the label is kept; nothing is trimmed.
    EXPECT_EQ(parts[1],
              (std::pair<std::string, std::string>{"Text Split Raw Data Files 1 ", "*."}));
    EXPECT_TRUE(SplitFileFilter("").empty());
    EXPECT_EQ(SplitFileFilter("A|*.a").size(), 1u);  // without the closing bar
}

TEST(DialogServiceTest, DefaultExtensionOnlyForANameWithout) {
    EXPECT_EQ(ApplyDefaultExtension("/tmp/data", "bin"), "/tmp/data.bin");
    // An extension already there is kept, with its case, even when it differs from the default.
    EXPECT_EQ(ApplyDefaultExtension("/tmp/data.TXT", "bin"), "/tmp/data.TXT");
    // The dot in the folder name a.b does not count as an extension; the name after the last slash
    // decides.
    EXPECT_EQ(ApplyDefaultExtension("/tmp/a.b/data", "bin"), "/tmp/a.b/data.bin");
    // An empty default adds nothing, not even a dot.
    EXPECT_EQ(ApplyDefaultExtension("/tmp/data", ""), "/tmp/data");
}

TEST(DialogServiceTest, ANameWithoutExtensionTakesTheChosenEntrysExtension) {
    const std::string filter =
        "Binary Data Files (*.bin)|*.bin|Text Data Files (*.txt)|*.txt|Text Split Raw Data "
        "Files 1 |*.|All files (*.*)|*.*|Any|*|Pictures|*.tif;*.tiff|";
    // The index is 1-based over six entries. Entry 3, "*.", means no extension at all, while "*.*"
    // and "*" name none and fall back to "dat". Entry 6 lists two patterns and the first one
    // counts. 0 and 7 lie outside the list and fall back too.
    struct Case {
        int index;
        const char* extension;
    } cases[] = {{1, "bin"}, {2, "txt"}, {3, ""},    {4, "dat"},
                 {5, "dat"}, {6, "tif"}, {0, "dat"}, {7, "dat"}};
    for (const Case& c : cases)
        EXPECT_EQ(FilterExtension(filter, c.index, "dat"), c.extension) << c.index;

    // The test double answers as the dialog does: the extension of the entry chosen.
    CTestFileDialogService files;
    CScopedFileDialogService use(&files);
    // Each queued answer is a file name and the entry chosen with it: f1 with entry 2 gets .txt,
    // f3 with entry 3 stays bare although the default is "bin", and f4.csv keeps its own
    // extension.
    files.QueueFile({"/tmp/f1", 2});
    files.QueueFile({"/tmp/f3", 3});
    files.QueueFile({"/tmp/f4.csv", 2});
    tagFILE_DIALOG_INFO info;
    info.filter = filter;
    info.defaultExtension = "bin";
    for (const char* expected : {"/tmp/f1.txt", "/tmp/f3", "/tmp/f4.csv"}) {
        ASSERT_TRUE(GetFileDialogService().GetFileName(info, nullptr));
        EXPECT_EQ(info.fileName, expected);
    }
}

// The platform dialog: the suffix follows the entry the user picks while it is open, and a typed
// extension is kept.
TEST(DialogServiceTest, TheDialogsSuffixFollowsTheEntryChosenWhileItIsOpen) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CTestDialogService dialogs;
    // The file dialog is run through the installed dialog service, so the queued handler receives
    // it and no modal loop waits for a user.
    CScopedDialogService useDialogs(&dialogs);
    CQtFileDialogService files;
    struct Case {
        int pick;  // 0-based entry picked in the dialog's list
        const char* typed;
        const char* expected;
        int index;
    } cases[] = {{1, "f1", "f1.txt", 2},
                 {2, "f3", "f3", 3},
                 {0, "f0", "f0.bin", 1},
                 {1, "f5.csv", "f5.csv", 2}};
    for (const Case& c : cases) {
        // The handler may capture c by reference because GetFileName below uses it up within the
        // same pass of the loop.
        dialogs.QueueHandler([&](QDialog& d) {
            auto* dialog = dynamic_cast<QFileDialog*>(&d);
            // EXPECT with an explicit return is used because the ASSERT macros return void, which
            // a lambda answering int cannot do.
            EXPECT_NE(dialog, nullptr);
            if (dialog == nullptr) return int(QDialog::Rejected);
            dialog->setDirectory(dir.path());
            // These are the object names inside Qt's own file dialog; a native platform dialog
            // would have no such children.
            auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            EXPECT_NE(types, nullptr);
            EXPECT_NE(name, nullptr);
            if (types == nullptr || name == nullptr) return int(QDialog::Rejected);
            // Setting the index in code does not emit activated, which Qt sends only for a user's
            // choice, so the signals follow by hand.
            types->setCurrentIndex(c.pick);
            // As a click on the entry: the combo box reports the index and the text.
            emit types->activated(c.pick);
            emit types->textActivated(types->itemText(c.pick));
            name->setText(QString::fromUtf8(c.typed));
            // accept is protected in QFileDialog, so it is invoked by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");  // the Save button
            return d.result();
        });
        tagFILE_DIALOG_INFO info;
        // A save dialog takes a name whose file does not exist yet, and the fresh folder holds
        // nothing to overwrite.
        info.open = false;
        info.filter =
            "Binary Data Files (*.bin)|*.bin|Text Data Files (*.txt)|*.txt|Text Split "
            "Raw Data Files 1 |*.|";
        info.defaultExtension = "bin";
        info.filterIndex = 1;
        ASSERT_TRUE(files.GetFileName(info, nullptr)) << c.typed;
        EXPECT_EQ(info.fileName, dir.filePath(QString::fromUtf8(c.expected)).toStdString());
        // The pick is 0-based and filterIndex 1-based, so picking 1 must report 2, although the
        // dialog was opened at entry 1.
        EXPECT_EQ(info.filterIndex, c.index) << c.typed;
    }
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
    // An empty answer stands for a cancelled dialog.
    files.QueueFile({});
    tagFILE_DIALOG_INFO info;
    info.defaultExtension = "bin";
    info.filterIndex = 2;
    ASSERT_TRUE(GetFileDialogService().GetFileName(info, nullptr));
    // This test sets no filter, so entry 3 names no extension and the default "bin" is used.
    EXPECT_EQ(info.fileName, "/tmp/x.bin");
    EXPECT_EQ(info.filterIndex, 3);
    EXPECT_FALSE(GetFileDialogService().GetFileName(info, nullptr));  // cancelled
    ASSERT_EQ(files.Requests().size(), 2u);
    // The request is kept as it was asked, with index 2, although the answer has since written 3
    // into info.
    EXPECT_EQ(files.Requests()[0].filterIndex, 2);
    std::string folder = "/start";
    // With no folder queued the call counts as cancelled and leaves the caller's folder alone.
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
    // Both runs are listed by object name, including the one that had no handler.
    EXPECT_EQ(dialogs.Shown(), (std::vector<std::string>{"178", "178"}));
}

}  // namespace

// The dialog units are measured once for the application's font and again after it changes.
TEST(DialogUnitsTest, FollowTheApplicationsFont) {
    // The application font is shared by the whole process, so it is saved here and put back below;
    // otherwise later tests would measure with the larger one.
    const QFont original = QGuiApplication::font();
    const tagDIALOG_UNITS before = DialogUnits();
    ASSERT_GT(before.baseY, 0);
    EXPECT_EQ(DialogUnits().baseX, before.baseX);
    QFont larger = original;
    larger.setPointSizeF(original.pointSizeF() * 3);
    QGuiApplication::setFont(larger);
    const tagDIALOG_UNITS after = DialogUnits();
    // DialogUnitsOf measures the given font directly and so checks that the remembered units were
    // renewed.
    EXPECT_EQ(after.baseY, DialogUnitsOf(larger).baseY);
    EXPECT_GT(after.baseY, before.baseY);
    // A vertical dialog unit is an eighth of baseY, so 800 units are 100 times baseY; with the
    // larger font that must exceed 100 times the former value.
    EXPECT_GT(DluY(800), before.baseY * 100);
    QGuiApplication::setFont(original);
    EXPECT_EQ(DialogUnits().baseX, before.baseX);
    EXPECT_EQ(DialogUnits().baseY, before.baseY);
}
