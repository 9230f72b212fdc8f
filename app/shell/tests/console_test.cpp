// The Camera Command console (its own history, modes and Enter key) and the Command History
// dialog (clear and save of the device's history).
#include <QPlainTextEdit>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "CmdHistoryDialog.h"
#include "DialogSupport.h"
#include "Resource.h"
#include "bar_fixture.h"

namespace {

// Works the console and the history dialog through their own widgets and checks each step at
// several ends: the text on screen, the lists behind it, and the lines or file that come out.
// ConsoleTest types with Send and reads the edit back with Shown. HistoryDialogTest queues what to
// do inside the dialog, and the answer to the file dialog, before the menu command runs, because
// that command returns only after the dialog has closed. The console keeps a history apart from
// the device's, and an exchange sent from the console lands in both.
const std::string kSeparator(29, '^');

class ConsoleTest : public BarTest {
protected:
    // Needs a running frame, so each test calls StartWith or Start before its first use of the
    // bar.
    CCustomCmdDialog& Bar() { return *Frame().ConsoleBar(); }
    QComboBox* Command() { return Find<QComboBox>(&Bar(), IDC_CMD_COMMAND); }
    // Goes through the button, not a method of the bar. QPushButton::click() does nothing on a
    // disabled button, so the console must be connected and refreshed for the command to go out.
    void Send(const std::string& command) {
        Command()->setEditText(QString::fromStdString(command));
        Find<QPushButton>(&Bar(), IDC_CMD_SEND)->click();
    }
    std::string Shown() {
        return Find<QPlainTextEdit>(&Bar(), IDC_CMD_HISTORY)->toPlainText().toStdString();
    }
};

TEST_F(ConsoleTest, HistoryTextNewestFirstWithPrefixesAndSeparators) {
    StartWith("K4712", {{"text.state.?gan", "7"}});
    Send("?GAN");
    Send("OFS:3");
    Send("XYZ");  // refused: the exchange is kept with an empty reply
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    // An answered exchange takes three lines (command, reply, separator), while the refused XYZ
    // takes just its command line. Lines are joined by CR LF with none after the last one.
    const std::string expected =
        "<-- : XYZ\r\n"
        "<-- : OFS:3\r\n -->: OK\r\n" +
        kSeparator +
        "\r\n"
        "<-- : ?GAN\r\n -->: 7\r\n" +
        kSeparator;
    EXPECT_EQ(Bar().HistoryText(), expected);
    EXPECT_EQ(Bar().LastReply(), "");
    // The edit shows the text (its line ends as the edit keeps them).
    QString shown = QString::fromStdString(expected);
    shown.replace("\r\n", "\n");
    EXPECT_EQ(QString::fromStdString(Shown()).replace("\r\n", "\n"), shown);
    // Successful commands enter the list once each.
    Send("?GAN");
    // Four sends leave two items: the second ?GAN adds no duplicate, and XYZ is missing because it
    // was refused.
    EXPECT_EQ(Items(Command()), (std::vector<std::string>{"?GAN", "OFS:3"}));
    EXPECT_EQ(Command()->currentText(), "?GAN");
    // The device's history has the console's exchanges too.
    EXPECT_NE(m_app->GetDevice().History().GetText().find("OFS:3"), std::string::npos);

    Find<QPushButton>(&Bar(), IDC_CMD_CLEAR)->click();
    EXPECT_EQ(Bar().HistoryText(), "");
    EXPECT_EQ(Shown(), "");
}

TEST_F(ConsoleTest, LastReplyModeAndTheLineLimit) {
    StartWith("K4712");
    // In mode 1 the edit holds the bare reply of the last command, without prefixes or separator.
    Bar().SetRecvMode(1);
    Send("?OFS");
    EXPECT_EQ(Shown(), "0");
    for (int i = 0; i < CCustomCmdDialog::kHistoryLines; ++i)
        Bar().History().AddExchange("C" + std::to_string(i), "R");
    Send("?GAN");
    // With kHistoryLines at 800, ?OFS, C0 to C799 and ?GAN make 802 exchanges. The limit drops the
    // two oldest, ?OFS and C0, so the last index, 799, is C1.
    EXPECT_EQ(Bar().History().GetCount(), 800);
    EXPECT_EQ(Bar().History().GetLine(799).rfind("C1", 0), 0u);  // the oldest ones dropped off
}

TEST_F(ConsoleTest, ALineWithCarriageReturnOrLineFeedIsNotSent) {
    StartWith("K4712");
    // One text has the line end in the middle, the other at its end. Neither reaches the camera,
    // and neither leaves an entry in the history.
    for (const char* text : {"?GAN\r?OFS", "?GAN\n"}) {
        Send(text);
        EXPECT_TRUE(TakeLines().empty()) << text;
    }
    EXPECT_EQ(Bar().HistoryText(), "");
}

TEST_F(ConsoleTest, EnterSendsFromTheHistoryEditAndTheCommandField) {
    StartWith("K4712");
    Bar().show();
    Command()->setEditText("?GAN");
    QTest::keyClick(Find<QPlainTextEdit>(&Bar(), IDC_CMD_HISTORY), Qt::Key_Return);
    EXPECT_EQ(TakeLines(), std::vector<std::string>{"?GAN"});
    // The field still holds ?GAN after the first send, so the keypad's Enter sends it again.
    // TakeLines emptied the list before, which is why one line is expected here and not two.
    QTest::keyClick(Command()->lineEdit(), Qt::Key_Enter);
    EXPECT_EQ(TakeLines(), std::vector<std::string>{"?GAN"});
}

TEST_F(ConsoleTest, ModesSetHeightDockingAndWidth) {
    StartWith("K4712");
    Bar().show();
    // Heights are in template pixels; TemplateY and TemplateX turn them into the pixels of the
    // body.
    struct Case {
        int mode;
        int height;
        bool floating;
    };
    for (const Case& c : {Case{0, 230, true}, Case{1, 87, true}, Case{2, 47, false}}) {
        Bar().SetRecvMode(c.mode);
        // Docking comes after SetRecvMode because modes 0 and 1 allow no dock area; mode 2 is the
        // one that does.
        if (c.mode == 2) Bar().setFloating(false);  // the user docks it
        EXPECT_EQ(Bar().GetRecvMode(), c.mode);
        EXPECT_EQ(Bar().BarHeight(), c.height);
        // The body is laid out in template pixels, drawn in the font's scale.
        EXPECT_EQ(Bar().Body()->height(), TemplateY(c.height));
        EXPECT_EQ(Bar().Body()->width(), TemplateX(255));
        EXPECT_EQ(Bar().isFloating(), c.floating) << c.mode;
        EXPECT_EQ(Bar().allowedAreas() == Qt::NoDockWidgetArea, c.mode != 2) << c.mode;
    }
    // Mode Change from the docked mode 2 floats the bar for mode 0.
    ASSERT_FALSE(Bar().isFloating());
    // The mode steps round: after 2 comes 0, which cannot stay docked.
    Find<QPushButton>(&Bar(), IDC_CMD_MODE)->click();
    EXPECT_EQ(Bar().GetRecvMode(), 0);
    EXPECT_TRUE(Bar().isFloating());
    EXPECT_EQ(Bar().windowTitle(), "Camera Command");
}

TEST_F(ConsoleTest, SendEnabledByConnectionAndState) {
    Start();
    Frame().ConsoleBar()->UpdateControlStates();
    EXPECT_FALSE(Command()->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(&Bar(), IDC_CMD_SEND)->isEnabled());
    // Clearing works on the console's own history, so it needs no camera.
    EXPECT_TRUE(Find<QPushButton>(&Bar(), IDC_CMD_CLEAR)->isEnabled());
    AddCamera({{"model", "K4712"}});
    Connect();
    Bar().Refresh();
    EXPECT_TRUE(Command()->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(&Bar(), IDC_CMD_SEND)->isEnabled());
}

// ------------------------------------------------------------------------------ history dialog

class HistoryDialogTest : public BarTest {
protected:
    // Runs Help > Command History with the handler acting on the dialog.
    void RunHistory(std::function<void(QDialog&)> act) {
        // The handler has to be queued first, since ExecuteCommand opens the dialog and runs it
        // before returning. That also keeps the callers' by-reference captures valid.
        m_dialogs.QueueHandler([act](QDialog& d) {
            act(d);
            return int(QDialog::Accepted);
        });
        ASSERT_TRUE(Frame().ExecuteCommand(ID_COMMAND_HISTORY));
        EXPECT_EQ(m_dialogs.Shown().back(), "217");
    }
    // Child widgets carry their control id in decimal as object name.
    static void Click(QDialog& d, int id) {
        d.findChild<QPushButton*>(QString::number(id))->click();
    }
    // Binary mode keeps CR LF as stored; text mode on Windows would turn it into a bare LF and
    // hide what was written.
    static std::string ReadFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
};

TEST_F(HistoryDialogTest, SavesTheDevicesHistoryWithCrLf) {
    StartWith("K4712");
    CHistoryList& history = m_app->GetDevice().History();
    // Drops what connecting may have recorded, so the two commands below are the whole history.
    history.Clear();
    std::string reply;
    m_app->GetDevice().ExecuteCommand("?GAN\r\n", reply, 1, 1);
    m_app->GetDevice().ExecuteCommand("OFS:2\r\n", reply, 1, 1);
    const std::string shownText = history.GetText();
    const auto target = m_folders.Base() / "history.txt";
    m_files.QueueFile({target.string(), 0});
    RunHistory([&](QDialog& d) {
        EXPECT_EQ(d.findChild<QPlainTextEdit*>("1401")->toPlainText().toStdString(),
                  QString::fromStdString(shownText).replace("\r\n", "\n").toStdString());
        Click(d, IDC_HISTORY_SAVE);
    });
    ASSERT_EQ(m_files.Requests().size(), 1u);
    const tagFILE_DIALOG_INFO request = m_files.Requests()[0];
    EXPECT_FALSE(request.open);
    EXPECT_EQ(request.defaultExtension, "txt");
    EXPECT_EQ(request.filter, "All files (*.*)|*.*|Text files (*.txt)|*.txt|");
    // Filter indexes count from 1 in the Windows convention, so 2 preselects the text files, in
    // line with the default extension.
    EXPECT_EQ(request.filterIndex, 2);
    EXPECT_TRUE(request.overwritePrompt);
    history.m_lfOnly = true;
    std::string expected = history.GetText();
    history.m_lfOnly = false;
    std::string crlf;
    // Rebuilds the file's content from the LF form: "a\nb" becomes "a\r\nb".
    for (char c : expected) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(ReadFile(target), crlf);
    EXPECT_NE(crlf.find("\r\n"), std::string::npos);
    EXPECT_FALSE(history.m_lfOnly);  // the list's own line ends are back
    EXPECT_EQ(history.GetText(), shownText);
}

TEST_F(HistoryDialogTest, EmptyHistoryAndUnwritablePath) {
    StartWith("K4712");
    CHistoryList& history = m_app->GetDevice().History();
    history.AddLine("?GAN");
    RunHistory([&](QDialog& d) {
        Click(d, IDC_HISTORY_CLEAR);
        EXPECT_EQ(d.findChild<QPlainTextEdit*>("1401")->toPlainText(), "");
        // Saving an empty history stops at the message, before a file name is asked for.
        Click(d, IDC_HISTORY_SAVE);
    });
    EXPECT_EQ(history.GetCount(), 0);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"There is no history to save."});
    EXPECT_TRUE(m_files.Requests().empty());

    history.AddLine("?GAN");
    m_boxes.Clear();
    // The folder "missing" is never created, so opening the file for writing fails.
    const auto target = m_folders.Base() / "missing" / "history.txt";
    m_files.QueueFile({target.string(), 0});
    RunHistory([&](QDialog& d) { Click(d, IDC_HISTORY_SAVE); });
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"Writing of a file failed."});
    EXPECT_FALSE(std::filesystem::exists(target));
    // A failed save must leave the entry in the list and the line-end switch as it was.
    EXPECT_EQ(history.GetCount(), 1);
    EXPECT_FALSE(history.m_lfOnly);
}

}  // namespace
