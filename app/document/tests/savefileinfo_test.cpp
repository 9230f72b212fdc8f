// The saved-file analysis dialog, offscreen: controls by object name, folder and file dialogs
// and boxes answered by the test doubles.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <chrono>
#include <future>
#include <thread>

#include "DialogService.h"
#include "SaveFileInfoDlg.h"
#include "file_fixture.h"

namespace {

// Drives the dialog through its widgets and checks what the user would see: enabled controls,
// status text, table rows, written CSV files and message boxes. Tests that need data write
// numbered acquisition files into a temporary folder, queue the folder answer, click the button
// and pump the event loop until the worker has finished. Answers must be queued before the click
// that asks for them, and results may be read only after the wait. The last test needs no dialog
// and checks the static name helpers directly.
class SaveFileInfoTest : public FileTest {
protected:
    SaveFileInfoTest() {
        // The folder name has to match the "Run" that WriteFile puts at the start of its file
        // names, because the dialog searches by the prefix it reports after the folder is chosen.
        m_folder = m_folders.Base() / "Run";
        std::filesystem::create_directories(m_folder);
    }
    template <class T>
    T* Control(CSaveFileInfoDlg& dlg, int id) {
        // Object names are the control ids in decimal. A wrong id or widget type gives null, which
        // most callers dereference without a check.
        return dlg.findChild<T*>(QString::number(id));
    }
    // A timer acquisition file of a w x h frame of constant value, with temperatures C and H.
    void WriteFile(int number, int w, int h, std::uint32_t v,
                   const std::string& date = "201214_1830") {
        CFileTestDoc src;
        src.SetFormat(2, w, h, 16, 2);
        src.MakeStore({std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, v)});
        char tail[16];
        // The number is padded to four digits, so number 1 with the default date gives
        // Run201214_1830_0001.bin.
        std::snprintf(tail, sizeof tail, "_%04d.bin", number);
        ASSERT_EQ(src.SaveBinary((m_folder / ("Run" + date + tail)).string()), 1);
    }
    void Choose(CSaveFileInfoDlg& dlg) {
        m_dialogs.QueueFolder(m_folder.string());
        Control<QPushButton>(dlg, 1669)->click();
    }
    // Pumps events for up to 2000 rounds of at least 1 ms, so a stuck worker fails the test
    // instead of hanging it. The assertion leaves only this helper; the calling test carries on.
    void Wait(CSaveFileInfoDlg& dlg) {
        for (int i = 0; i < 2000 && dlg.IsBusy(); ++i) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // One more pass delivers events posted just before the busy state ended, so the widgets
        // are up to date when the test reads them.
        QApplication::processEvents();
        ASSERT_FALSE(dlg.IsBusy());
    }
    std::string Status(CSaveFileInfoDlg& dlg) {
        return Control<QLabel>(dlg, 1679)->text().toStdString();
    }

    std::filesystem::path m_folder;
    CTestFileDialogService m_dialogs;
    // Declared after m_dialogs so that it is destroyed first, while the object it points to still
    // exists.
    CScopedFileDialogService m_dialogScope{&m_dialogs};
};

TEST_F(SaveFileInfoTest, StartStateAndControls) {
    CSaveFileInfoDlg dlg(m_doc.get());
    EXPECT_EQ(dlg.windowTitle(), "Save file information");
    EXPECT_EQ(dlg.objectName(), "265");
    auto* list = Control<QTableWidget>(dlg, 1667);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->columnCount(), 8);
    const char* headers[8] = {"No",       "Date",  "OC SD 1", "OC Ave 1",
                              "AP Ave 1", "dif 1", "Temp C",  "Temp H"};
    const int widths[8] = {35, 90, 130, 130, 130, 130, 55, 55};
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(list->horizontalHeaderItem(c)->text().toStdString(), headers[c]);
        EXPECT_EQ(list->columnWidth(c), widths[c]);
    }
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(list->showGrid());
    EXPECT_EQ(Control<QLineEdit>(dlg, 1674)->text(), "0");
    EXPECT_EQ(Control<QLineEdit>(dlg, 1676)->text(), "0");
    for (int id : {1675, 1671, 1673, 1672, 1677})
        EXPECT_FALSE(Control<QPushButton>(dlg, id)->isEnabled()) << id;
    for (int id : {1680, 1681, 1682}) {
        EXPECT_FALSE(Control<QCheckBox>(dlg, id)->isEnabled()) << id;
        EXPECT_TRUE(Control<QCheckBox>(dlg, id)->isChecked()) << id;
    }
    EXPECT_FALSE(Control<QLineEdit>(dlg, 1668)->isEnabled());
    for (int id : {1669, 1678, 1}) EXPECT_TRUE(Control<QPushButton>(dlg, id)->isEnabled()) << id;
    // The folder is still empty, so the expected prefix can be compared with the folder's own
    // name, "Run".
    Choose(dlg);
    EXPECT_EQ(dlg.Prefix(), "Run");
    EXPECT_EQ(Control<QLineEdit>(dlg, 1668)->text().toStdString(), m_folder.string());
    for (int id : {1672, 1673}) EXPECT_TRUE(Control<QPushButton>(dlg, id)->isEnabled());
    EXPECT_TRUE(Control<QCheckBox>(dlg, 1682)->isEnabled());
}

TEST_F(SaveFileInfoTest, LoadStopsAtTheFirstMissingNumberAndListsTheStatistics) {
    WriteFile(1, 2118, 120, 500);
    WriteFile(2, 2118, 120, 700, "201214_1845");
    // Number 3 is left out on purpose: file 4 exists but must not be reached, which is why two
    // rows are expected below.
    WriteFile(4, 2118, 120, 900);
    CSaveFileInfoDlg dlg(m_doc.get());
    Choose(dlg);
    Control<QPushButton>(dlg, 1672)->click();
    // Checked before any events are pumped, so the click itself must already have switched the
    // buttons to the running state.
    EXPECT_TRUE(Control<QPushButton>(dlg, 1675)->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(dlg, 1)->isEnabled());
    Wait(dlg);
    EXPECT_EQ(Status(dlg), "All data is loaded");
    auto* list = Control<QTableWidget>(dlg, 1667);
    ASSERT_EQ(list->rowCount(), 2);
    // Row index 1 is file number 2. Every pixel is 700, so both averages are 700.00 while the
    // deviation and the difference are 0.00.
    const char* row[8] = {"2",      "20/12/14 18:45", "0.00", "700.00",
                          "700.00", "0.00",           "0.00", "0.00"};
    for (int c = 0; c < 8; ++c) EXPECT_EQ(list->item(1, c)->text().toStdString(), row[c]) << c;
    EXPECT_EQ(Control<QLineEdit>(dlg, 1674)->text(), "2");
    for (int id : {1671, 1673, 1672, 1678, 1})
        EXPECT_TRUE(Control<QPushButton>(dlg, id)->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(dlg, 1675)->isEnabled());

    // The list as CSV, with and without header and the first two columns.
    const std::filesystem::path csv = m_folders.Base() / "list.csv";
    m_dialogs.QueueFile({csv.string()});
    Control<QPushButton>(dlg, 1671)->click();
    EXPECT_EQ(ReadFileBytes(csv),
              "No, Date, OverClock SD 1, OverClock Ave 1, ActivePixel Ave 1, Difference 1, "
              "Temp C,Temp H,\r\n"
              "1, 20/12/14 18:30, 0.00, 500.00, 500.00, 0.00, 0.00, 0.00, \r\n"
              "2, 20/12/14 18:45, 0.00, 700.00, 700.00, 0.00, 0.00, 0.00, \r\n");
    EXPECT_EQ(m_dialogs.Requests().back().filter, "CSV file (*.csv)|*.csv|");
    EXPECT_TRUE(m_dialogs.Requests().back().overwritePrompt);
    Control<QCheckBox>(dlg, 1680)->setChecked(false);
    Control<QCheckBox>(dlg, 1681)->setChecked(false);
    // The same path is used again, so the comparison also proves that the earlier, longer content
    // was replaced.
    m_dialogs.QueueFile({csv.string()});
    Control<QPushButton>(dlg, 1671)->click();
    EXPECT_EQ(ReadFileBytes(csv),
              "0.00, 500.00, 500.00, 0.00, 0.00, 0.00, \r\n"
              "0.00, 700.00, 700.00, 0.00, 0.00, 0.00, \r\n");
    // Open CSV File through the shell.
    m_dialogs.QueueFile({csv.string()});
    Control<QPushButton>(dlg, 1678)->click();
    EXPECT_EQ(m_dialogs.Opened(), std::vector<std::string>{csv.string()});
}

TEST_F(SaveFileInfoTest, FailuresAndTheCloseRequestWhileBusy) {
    CSaveFileInfoDlg dlg(m_doc.get());
    Choose(dlg);
    Control<QPushButton>(dlg, 1672)->click();
    Wait(dlg);
    EXPECT_EQ(Status(dlg), "File not found");
    EXPECT_EQ(Control<QTableWidget>(dlg, 1667)->rowCount(), 0);
    EXPECT_FALSE(Control<QPushButton>(dlg, 1671)->isEnabled());

    // Another frame size: loading ends with the box, converting works.
    WriteFile(1, 300, 2, 7);
    // The frame is 300 x 2 here, not the 2118 x 120 that loaded in the previous test.
    Control<QPushButton>(dlg, 1672)->click();
    Wait(dlg);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"File Load Error"});
    Control<QPushButton>(dlg, 1673)->click();
    Wait(dlg);
    EXPECT_EQ(Status(dlg), "All data is Saved");
    EXPECT_TRUE(std::filesystem::exists(m_folder / "Run201214_1830_0001_01.csv"));
    EXPECT_TRUE(std::filesystem::exists(m_folder / "Run201214_1830_0001_02.csv"));
    // Again: the files exist; No ends the walk without writing.
    m_boxes.Clear();
    m_boxes.QueueAnswer(IDNO);
    // The _01 file stays and triggers the question; the _02 file is removed so that its absence
    // afterwards shows that No wrote nothing.
    std::filesystem::remove(m_folder / "Run201214_1830_0001_02.csv");
    Control<QPushButton>(dlg, 1673)->click();
    Wait(dlg);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"Some file already exist.Over write ?"});
    EXPECT_FALSE(std::filesystem::exists(m_folder / "Run201214_1830_0001_02.csv"));

    // While a worker runs the dialog does not close: hold it inside a box.
    m_boxes.Clear();
    // inBox tells the test that the worker has reached the question, and release lets it go on.
    // This works only because the question is asked off the test's thread; otherwise the click
    // would block and release would never be set.
    std::promise<void> inBox;
    std::promise<void> release;
    auto released = release.get_future().share();
    class CHoldingBoxes : public IMessageService {
    public:
        CHoldingBoxes(std::promise<void>& in, std::shared_future<void> go) : m_in(in), m_go(go) {}
        int MessageBox(const std::string& text, const std::string&, unsigned int) override {
            if (text == "Some file already exist.Over write ?") {
                // A promise can be set only once, so a second overwrite question in this run would
                // throw.
                m_in.set_value();
                m_go.wait();
                return IDNO;
            }
            texts.push_back(text);
            return IDOK;
        }
        std::vector<std::string> texts;

    private:
        std::promise<void>& m_in;
        std::shared_future<void> m_go;
    } holding(inBox, released);
    // From here on boxes go to the holding double, so m_boxes no longer sees them.
    CScopedMessageService scope(&holding);
    // The _01 file from the first conversion still exists, so this run is certain to ask the
    // question.
    Control<QPushButton>(dlg, 1673)->click();
    inBox.get_future().wait();
    EXPECT_TRUE(dlg.IsBusy());
    dlg.show();
    EXPECT_FALSE(dlg.close());
    // reject is virtual, so the call through the base class still runs the dialog's own handling.
    // Together with close it accounts for the two identical texts.
    static_cast<QDialog&>(dlg).reject();
    EXPECT_EQ(holding.texts, (std::vector<std::string>{"Please, Stop loading of data",
                                                       "Please, Stop loading of data"}));
    EXPECT_TRUE(dlg.isVisible());
    // Must come before the wait, since the worker stays busy until it is released. The wait then
    // ends the run before the local promises and the double are destroyed.
    release.set_value();
    Wait(dlg);
}

TEST(SaveFileInfoNames, DatesAndNumberedFiles) {
    EXPECT_EQ(CSaveFileInfoDlg::FormatDate("201214_1830"), "20/12/14 18:30");
    // Shorter input is formatted as far as it goes, without a trailing separator.
    EXPECT_EQ(CSaveFileInfoDlg::FormatDate("2012"), "20/12");
    EXPECT_EQ(CSaveFileInfoDlg::FormatDate(""), "");
    CTempFolders folders("numbered");
    // Two files share number 1, and Ab_a is expected although Ab_x was created first. Number 2 has
    // an upper-case extension and no middle part. Number 3 exists only under another prefix, so
    // the search for it returns an empty string.
    for (const char* n : {"Ab_x_0001.bin", "Ab_a_0001.bin", "Ab_0002.BIN", "Xb_0003.bin"})
        WriteFileBytes(folders.Base() / n, "");
    const std::string base = folders.Base().string();
    EXPECT_EQ(CSaveFileInfoDlg::FindNumberedFile(base, "Ab", 1), base + "/Ab_a_0001.bin");
    EXPECT_EQ(CSaveFileInfoDlg::FindNumberedFile(base, "Ab", 2), base + "/Ab_0002.BIN");
    EXPECT_EQ(CSaveFileInfoDlg::FindNumberedFile(base, "Ab", 3), "");
}

}  // namespace
