// The main frame's Setup commands against the simulator: Connection (title, bars, line
// frequencies, going offline, a declined disconnection), the line and area scanning modes with
// their views and stored status, the view kind of the active child, loading and saving the
// camera's parameter set, and the dialogs' after-steps.
#include <QAbstractButton>
#include <QDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "CoolingCtlDocWin.h"
#include "CustomCmdDialog.h"
#include "FCamSetupPSheet.h"
#include "FStdSetupPPInfo.h"
#include "ExposurOptDocWin.h"
#include "GainOffsetCtlDocWin.h"
#include "MainFrameTestAccess.h"
#include "MeasureCtlDocWin.h"
#include "OutPulseCtlDocWin.h"
#include "ProfileIO.h"
#include "SetupDialog.h"
#include "SetupPage.h"
#include "SetupSheet.h"
#include "SpinEdit.h"
#include "Resource.h"
#include "SensorCtlDocWin.h"
#include "VornAPLDoc.h"
#include "camera_wait_probe.h"
#include "camsim/bincam.h"
#include "camsim/textcam.h"
#include "shell_fixture.h"

namespace {

class SetupCommandTest : public ShellTest {
protected:
    // Answers the Connection dialog: an optional radio button clicked, then OK.
    void AnswerConnection(int radio = 0) {
        m_dialogs.QueueHandler([radio](QDialog& d) {
            if (radio != 0) {
                auto* button = d.findChild<QAbstractButton*>(QString::number(radio));
                EXPECT_NE(button, nullptr);
                if (button != nullptr) button->click();
            }
            d.findChild<QPushButton*>("1")->click();
            return d.result();
        });
    }
    std::vector<int> RefreshCounts() {
        return {Frame().CoolingBar()->RefreshCount(), Frame().ExposureBar()->RefreshCount(),
                Frame().MeasureBar()->RefreshCount(), Frame().GainOffsetBar()->RefreshCount(),
                Frame().ConsoleBar()->RefreshCount(), Frame().PulseOutBar()->RefreshCount(),
                Frame().SensorBar()->RefreshCount()};
    }
    std::shared_ptr<camsim::TextCamera> Text() { return camsim::TextCameraOf(*m_camera); }
    // The setup sheet shown, made the active window so that keys reach it; null, a failure,
    // when the dialog is another.
    static CSetupDialog* ActiveSetupDialog(QDialog& d) {
        auto* dialog = dynamic_cast<CSetupDialog*>(&d);
        EXPECT_NE(dialog, nullptr);
        if (dialog == nullptr) return nullptr;
        d.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        return dialog;
    }
    void Pump() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
};

TEST_F(SetupCommandTest, ConnectionOpensADocumentTitlesTheFrameAndRefreshesEveryBar) {
    Start();
    AddCamera({{"model", "K20946"}});
    const std::vector<int> before = RefreshCounts();
    AnswerConnection();
    ASSERT_TRUE(Frame().ExecuteCommand(ID_CONNECTION));
    ASSERT_NE(VornGetDeviceTypeID(), 0);
    ASSERT_NE(m_app->CurrentDocument(), nullptr);
    EXPECT_EQ(Frame().windowTitle().toStdString(), "Vorn-USB [ K20946 / K20946 ]");
    EXPECT_EQ(m_app->PartNumberFlag(), 0);
    // Once for the new document's "opened" state, once after connecting.
    const std::vector<int> after = RefreshCounts();
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], before[i] + 2) << i;
    EXPECT_EQ(Frame().TemperatureDisplay(), 1);
    EXPECT_EQ(Frame().CoolingBar()->GetTemperatureMonitorCheck(), 1);
    EXPECT_EQ(CMainFrameTestAccess::PaneValues(Frame()).CapacitanceCode(), 4);  // the camera's ?ICP
    // The line frequencies arrive by posted messages.
    double v = 0.0, h = 0.0;
    ASSERT_EQ(m_app->GetDevice().CalcTransferFrequencies(&v, &h), 1);
    EXPECT_FLOAT_EQ(CMainFrameTestAccess::PaneValues(Frame()).LineFrequencyV(),
                    static_cast<float>(v * 0.001));
    EXPECT_FLOAT_EQ(CMainFrameTestAccess::PaneValues(Frame()).LineFrequencyH(),
                    static_cast<float>(h * 0.001));
    Pump();
    // The simulator's clocks give 300 kHz and 125 kHz.
    EXPECT_EQ(Frame().GetPaneText(10), "\t\t300.000 KHz");
    EXPECT_EQ(Frame().GetPaneText(12), "\t\t125.000 KHz");
    EXPECT_EQ(Frame().GetPaneText(14), "");  // 0x2003 shows no rate

    // Offline: the application's name alone, the document stays.
    AnswerConnection(1179);
    ASSERT_TRUE(Frame().ExecuteCommand(ID_CONNECTION));
    EXPECT_EQ(VornGetDeviceTypeID(), 0);
    EXPECT_EQ(Frame().windowTitle().toStdString(), "Vorn-USB");
}

// Connecting to a camera that does not answer: the window paints under the wait cursor while
// the connection waits, and Cancel ends the attempt at once as a failed connection (offline, no
// document, the dialog still open), with no box.
TEST_F(SetupCommandTest, ConnectingToASilentCameraPaintsAndEndsAtOnceWhenCancelled) {
    Start();
    AddCamera({{"model", "K20946"}});
    m_camera->SetChannelFault(camsim::ChannelFault::Silent);
    CPaintProbe probe(&Frame());
    CWaitWatchClock clock(m_clock, probe);
    m_app->GetDevice().SetClock(&clock);
    const QString title = Frame().windowTitle();
    std::uint64_t pressed = 0, ended = 0;
    bool stillOpen = false;
    m_dialogs.QueueHandler([&](QDialog& d) {
        auto* cancel = d.findChild<QPushButton*>("2");
        // The user presses Cancel while the connection waits.
        clock.onSecondStep = [cancel] { QTimer::singleShot(0, cancel, &QPushButton::click); };
        pressed = m_clock.NowMs();
        d.findChild<QPushButton*>("1")->click();
        ended = m_clock.NowMs();
        stillOpen = d.result() != QDialog::Accepted && d.findChild<QPushButton*>("1")->isEnabled();
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(Frame().ExecuteCommand(ID_CONNECTION));
    EXPECT_TRUE(clock.paintedInWait);
    EXPECT_TRUE(clock.waitCursor);
    EXPECT_LT(ended - pressed, 2000u);  // not the 30 s of a camera that never answers
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(VornGetDeviceTypeID(), 0);
    EXPECT_EQ(m_app->CurrentDocument(), nullptr);
    EXPECT_EQ(Frame().windowTitle(), title);
    EXPECT_TRUE(m_boxes.Texts().empty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    m_app->GetDevice().SetClock(&m_clock);
}

TEST_F(SetupCommandTest, TitleShowsK21683ForAK51517PartWhenTheDisplayNameFails) {
    Start();
    AddCamera({{"model", "K51517-00"}});
    Text()->SetState("CIF:DPN", "ERR005");
    AnswerConnection();
    ASSERT_TRUE(Frame().ExecuteCommand(ID_CONNECTION));
    ASSERT_NE(VornGetDeviceTypeID(), 0);
    EXPECT_EQ(Frame().windowTitle().toStdString(), "Vorn-USB [ K21683 ]");
}

TEST_F(SetupCommandTest, DeclinedDisconnectionKeepsDocumentAndTitle) {
    Start();
    AddCamera({{"model", "K20946"}});
    AnswerConnection();
    ASSERT_TRUE(Frame().ExecuteCommand(ID_CONNECTION));
    CVornAPLDoc* doc = m_app->CurrentDocument();
    const QString title = Frame().windowTitle();
    const std::vector<int> before = RefreshCounts();
    // The dialog marks a declined disconnection with the keep-connection flag.
    m_dialogs.QueueHandler([this](QDialog& d) {
        FrameOperations().SetKeepConnection(1);
        d.accept();
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(Frame().ExecuteCommand(ID_CONNECTION));
    EXPECT_NE(VornGetDeviceTypeID(), 0);
    EXPECT_EQ(m_app->CurrentDocument(), doc);
    EXPECT_EQ(Frame().windowTitle(), title);
    EXPECT_EQ(RefreshCounts(), before);
}

TEST_F(SetupCommandTest, PartNumberRule) {
    struct Case {
        const char* part;
        int flag;
    } cases[] = {{"K4712", 1}, {"K4712-01", 1}, {"K4857", 2}, {"K4857X", 2},
                 {"K471", 0},  {"K20946", 0},   {"", 0},      {"k4712", 0}};
    for (const auto& c : cases) EXPECT_EQ(CMainFrame::PartNumberFlag(c.part), c.flag) << c.part;
}

TEST_F(SetupCommandTest, FactorySetup1ChangingThePartNumberAsksForAReconnection) {
    Start();
    AddCamera({{"model", "K20946"}});
    Connect();
    ASSERT_EQ(m_app->PartNumberFlag(), 0);
    // The dialog rewrites the part number.
    std::string shown;
    m_dialogs.QueueHandler([&](QDialog& d) {
        shown = d.objectName().toStdString();
        Text()->SetState("CIF:CPN", "CPN/K4857-01");
        return int(QDialog::Rejected);
    });
    const std::vector<int> before = RefreshCounts();
    ASSERT_TRUE(Frame().ExecuteCommand(ID_FACTORY_SETUP1));
    EXPECT_EQ(shown, "196");
    EXPECT_EQ(m_app->PartNumberFlag(), 2);
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0],
              "The part number of a camera changed.\nPlease reconnect with a camera.");
    const std::vector<int> after = RefreshCounts();
    // Exposure, measurement, cooling, pulse-out and sensor bars; not gain/offset or console.
    EXPECT_EQ(after, (std::vector<int>{before[0] + 1, before[1] + 1, before[2] + 1, before[3],
                                       before[4], before[5] + 1, before[6] + 1}));
    // Once set, the flag does not ask again.
    ASSERT_TRUE(Frame().ExecuteCommand(ID_FACTORY_SETUP1));
    EXPECT_EQ(m_boxes.Texts().size(), 1u);
    // Factory Setup 3: cooling, gain/offset and console afterwards, whatever it answers.
    m_dialogs.QueueHandler([](QDialog& d) {
        EXPECT_EQ(d.objectName(), "137");
        return int(QDialog::Accepted);
    });
    Frame().OnFactorySetup3();
    EXPECT_EQ(Frame().ConsoleBar()->RefreshCount(), after[4] + 1);
    EXPECT_EQ(Frame().GainOffsetBar()->RefreshCount(), after[3] + 1);
}

TEST_F(SetupCommandTest, FactorySetup3OpensItsDialogThenRefreshesTheBars) {
    Start();
    AddCamera({{"model", "K51517"}});
    Connect();
    std::string shown;
    m_dialogs.QueueHandler([&](QDialog& d) {
        shown = d.objectName().toStdString();
        return int(QDialog::Rejected);
    });
    const std::vector<int> before = RefreshCounts();
    ASSERT_TRUE(Frame().ExecuteCommand(ID_FACTORY_SETUP3));
    EXPECT_EQ(shown, "137");
    EXPECT_EQ(Frame().CoolingBar()->RefreshCount(), before[0] + 1);
    EXPECT_EQ(Frame().ConsoleBar()->RefreshCount(), before[4] + 1);
}

// The keys of the four setup sheets opened from the Setup menu, typed as the user types. On a
// page Enter and Esc move the focus to the next and the previous control and never close the
// sheet; typing into a field, Enter takes the value and moves on in one press and Esc gives the
// typing up and moves back. Enter on OK writes the change and closes; Esc on Cancel and Enter on
// Cancel close and send nothing.
TEST_F(SetupCommandTest, EnterAndEscMoveTheFocusOnEveryPageAndActOnTheButtons) {
    Start();
    AddCamera({{"model", "K51517"}});
    ConnectThroughTheMenu();
    m_app->SetFactoryMode(1);
    // The first field of the sheet that takes typing (a spin edit, else a text box): its page
    // and the control.
    const auto firstField = [](CSetupSheet& sheet) -> std::pair<int, QWidget*> {
        for (bool spinOnly : {true, false}) {
            for (int i = 0; i < sheet.count(); ++i) {
                sheet.setCurrentIndex(i);
                for (QWidget* child : sheet.widget(i)->findChildren<QWidget*>()) {
                    auto* line = qobject_cast<QLineEdit*>(child);
                    const bool typed = dynamic_cast<CSpinEdit*>(child) != nullptr ||
                                       (!spinOnly && line != nullptr && !line->isReadOnly() &&
                                        dynamic_cast<CSpinEdit*>(line->parentWidget()) == nullptr);
                    if (typed && child->isVisible() && child->isEnabled()) return {i, child};
                }
            }
        }
        return {-1, nullptr};
    };
    const auto shown = [](QWidget* field) {
        if (auto* spin = dynamic_cast<CSpinEdit*>(field)) return spin->FormatText(false);
        return qobject_cast<QLineEdit*>(field)->text().toStdString();
    };
    const auto sent = [this] {
        std::vector<std::string> lines;
        for (const std::string& l : Text()->ReceivedLines())
            if (!l.empty() && l[0] != '?') lines.push_back(l);
        return lines;
    };
    enum class Close { EnterOnOk, EscOnCancel, EnterOnCancel };
    for (int id : {ID_CAMERA_SETUP, ID_FACTORY_SETUP1, ID_FACTORY_SETUP2, ID_FACTORY_SETUP3}) {
        for (Close close : {Close::EnterOnOk, Close::EscOnCancel, Close::EnterOnCancel}) {
            SCOPED_TRACE(std::to_string(id) + ", closed by " +
                         (close == Close::EnterOnOk     ? "Enter on OK"
                          : close == Close::EscOnCancel ? "Esc on Cancel"
                                                        : "Enter on Cancel"));
            std::string before, changed;
            int page = -1;
            bool ended = false;
            std::vector<std::string> sentBeforeClosing, sentAtClosing;
            m_dialogs.QueueHandler([&](QDialog& d) {
                CSetupDialog* dialog = ActiveSetupDialog(d);
                if (dialog == nullptr) return int(QDialog::Rejected);
                QWidget* field = nullptr;
                std::tie(page, field) = firstField(*dialog->Sheet());
                EXPECT_NE(field, nullptr);
                if (field == nullptr) return int(QDialog::Rejected);
                auto* spin = dynamic_cast<CSpinEdit*>(field);
                Text()->ClearReceivedLines();
                // The text to type: one step up (down at the top) from the value shown.
                before = shown(field);
                if (spin != nullptr) {
                    spin->setFocus();
                    QTest::keyClick(spin, Qt::Key_Up);
                    const bool up = shown(field) != before;
                    if (!up) QTest::keyClick(spin, Qt::Key_Down);
                    changed = shown(field);
                    QTest::keyClick(spin, up ? Qt::Key_Down : Qt::Key_Up);
                } else {
                    changed = before + "7";
                }
                EXPECT_NE(changed, before);
                EXPECT_EQ(shown(field), before);
                // Typing into the field; types the text into what takes the keys.
                const auto type = [&](const std::string& text) -> QWidget* {
                    field->setFocus();
                    if (spin == nullptr) {
                        QTest::keyClick(field, Qt::Key_End);
                        QTest::keyClicks(field, QString::fromStdString(text.substr(before.size())));
                        return field;
                    }
                    QTest::mouseClick(spin, Qt::LeftButton, {}, spin->TextRect().center());
                    EXPECT_TRUE(spin->IsEditOpen());
                    QTest::keyClicks(spin->GetEdit(), QString::fromStdString(text));
                    return spin->GetEdit();
                };

                // Enter and Esc on the field: on to the next control and back.
                field->setFocus();
                QTest::keyClick(field, Qt::Key_Return);
                QWidget* next = QApplication::focusWidget();
                EXPECT_TRUE(d.isVisible());
                EXPECT_NE(next, field);
                EXPECT_TRUE(next != nullptr && dialog->Sheet()->isAncestorOf(next));
                if (next == nullptr || !d.isVisible()) return d.result();
                QTest::keyClick(next, Qt::Key_Escape);
                EXPECT_EQ(QApplication::focusWidget(), field);
                EXPECT_TRUE(d.isVisible());

                // Typed, then Esc: the typing given up, the focus back on the control before.
                if (spin != nullptr) {
                    QTest::keyClick(type(changed), Qt::Key_Escape);
                    EXPECT_FALSE(spin->IsEditOpen());
                    EXPECT_EQ(shown(field), before);
                    EXPECT_NE(QApplication::focusWidget(), field);
                    EXPECT_TRUE(d.isVisible());
                }

                // Typed, then Enter: the value taken and the focus on the next control at once.
                QTest::keyClick(type(changed), Qt::Key_Return);
                EXPECT_EQ(shown(field), changed);
                EXPECT_EQ(QApplication::focusWidget(), next);
                EXPECT_TRUE(d.isVisible());
                if (spin != nullptr) {
                    EXPECT_FALSE(spin->IsEditOpen());
                }
                sentBeforeClosing = sent();

                Text()->ClearReceivedLines();
                QPushButton* button =
                    close == Close::EnterOnOk ? dialog->OkButton() : dialog->CancelButton();
                button->setFocus();
                QTest::keyClick(button,
                                close == Close::EscOnCancel ? Qt::Key_Escape : Qt::Key_Return);
                ended = !d.isVisible();
                sentAtClosing = sent();
                return d.result();
            });
            Frame().UpdateCommandUI();
            ASSERT_TRUE(Frame().ExecuteCommand(id));
            EXPECT_TRUE(ended);
            EXPECT_EQ(sentBeforeClosing, std::vector<std::string>{});
            if (close != Close::EnterOnOk) {
                EXPECT_EQ(sentAtClosing, std::vector<std::string>{});
            }
            // Opened again, the sheet shows what the camera holds: the change after OK, the
            // value before after Cancel.
            std::string reread;
            m_dialogs.QueueHandler([&](QDialog& d) {
                auto* dialog = dynamic_cast<CSetupDialog*>(&d);
                if (dialog == nullptr) return int(QDialog::Rejected);
                auto [againPage, again] = firstField(*dialog->Sheet());
                EXPECT_EQ(againPage, page);
                if (again != nullptr) reread = shown(again);
                return int(QDialog::Rejected);
            });
            ASSERT_TRUE(Frame().ExecuteCommand(id));
            EXPECT_EQ(reread, close == Close::EnterOnOk ? changed : before);
        }
    }
}

// Enter (and the keypad's Enter) on a button inside a page moves the focus to the next control
// and presses nothing, on every page of every setup sheet the Setup menu opens, for the cameras
// whose pages carry buttons: the Cooling Control page's Load and Save (the on-board cooling
// camera, text and binary), the Calibration page's file button, the PID page's Get Auto PID
// (in its Auto mode).
// Nothing reaches the camera, no file dialog or box opens and the sheet stays open.
TEST_F(SetupCommandTest, EnterOnAPageButtonMovesTheFocusAndPressesNothing) {
    struct Model {
        const char* model;
        const char* protocol;  // empty: the model's own
    };
    std::set<std::string> reached;  // "page: button"
    for (const Model& m : {Model{"K20946", ""}, Model{"K22031", ""}, Model{"K21684", ""},
                           Model{"K21683", ""}, Model{"K21683", "bin20006"}, Model{"K51517", ""}}) {
        SCOPED_TRACE(std::string(m.model) + " " + m.protocol);
        if (m_app) {
            TearDown();
            NewSimulator();
        }
        Start();
        std::map<std::string, std::string> keys{{"model", m.model}};
        if (*m.protocol != '\0') keys["protocol"] = m.protocol;
        AddCamera(keys);
        ConnectThroughTheMenu();
        ASSERT_FALSE(HasFatalFailure());
        m_app->SetFactoryMode(1);
        Frame().ApplyFactoryMenus();
        // The Calibration page is offered to the cameras of one part number.
        m_app->SetPartNumberFlag(1);
        // The camera hears only what the keys cause.
        Frame().StopTemperatureThread();
        for (int id : {ID_CAMERA_SETUP, ID_FACTORY_SETUP1, ID_FACTORY_SETUP2, ID_FACTORY_SETUP3}) {
            Frame().UpdateCommandUI();
            if (!Frame().CommandState(id).m_enabled) continue;
            SCOPED_TRACE(id);
            m_dialogs.QueueHandler([&](QDialog& d) {
                CSetupDialog* dialog = ActiveSetupDialog(d);
                if (dialog == nullptr) return int(QDialog::Rejected);
                CSetupSheet& sheet = *dialog->Sheet();
                for (int i = 0; i < sheet.count(); ++i) {
                    sheet.setCurrentIndex(i);
                    Pump();
                    for (QPushButton* button : sheet.widget(i)->findChildren<QPushButton*>()) {
                        if (!button->isVisible() || !button->isEnabled()) continue;
                        for (Qt::KeyboardModifiers keypad : {Qt::NoModifier, Qt::KeypadModifier}) {
                            const std::string name = sheet.tabText(i).toStdString() + ": " +
                                                     button->text().toStdString();
                            SCOPED_TRACE(name);
                            reached.insert(name);
                            button->setFocus();
                            EXPECT_EQ(QApplication::focusWidget(), button);
                            m_sim->ClearLog();
                            m_boxes.Clear();
                            const std::size_t files = m_files.Requests().size();
                            const Qt::Key key =
                                keypad == Qt::NoModifier ? Qt::Key_Return : Qt::Key_Enter;
                            QTest::keyPress(QApplication::focusWidget(), key, keypad);
                            Pump();
                            QTest::keyRelease(QApplication::focusWidget(), key, keypad);
                            Pump();
                            QWidget* now = QApplication::focusWidget();
                            EXPECT_NE(now, button);
                            EXPECT_TRUE(now != nullptr && sheet.isAncestorOf(now));
                            EXPECT_TRUE(d.isVisible());
                            EXPECT_EQ(m_sim->Log(), std::vector<std::string>{});
                            EXPECT_EQ(m_files.Requests().size(), files);
                            EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{});
                            if (!d.isVisible()) return d.result();
                        }
                    }
                }
                return int(QDialog::Rejected);
            });
            ASSERT_TRUE(Frame().ExecuteCommand(id));
        }
    }
    // The buttons the pages carry were all reached.
    for (const char* button : {"Cooling Control: Load", "Cooling Control: Save",
                               "Calibration: Select Correction Data File"})
        EXPECT_EQ(reached.count(button), 1u) << button;
}

TEST_F(SetupCommandTest, CameraParametersLoadAndSaveAfterTheQuestion) {
    Start();
    AddCamera({{"model", "K20946"}});
    Connect();
    m_boxes.QueueAnswer(IDCANCEL);
    ASSERT_TRUE(Frame().ExecuteCommand(ID_CAMERA_PARAM_LOAD));
    EXPECT_EQ(Text()->ActionCount("RCP"), 0);
    const std::vector<int> before = RefreshCounts();
    m_boxes.QueueAnswer(IDOK);
    ASSERT_TRUE(Frame().ExecuteCommand(ID_CAMERA_PARAM_LOAD));
    EXPECT_EQ(Text()->ActionCount("RCP"), 1);
    m_boxes.QueueAnswer(IDCANCEL);
    ASSERT_TRUE(Frame().ExecuteCommand(ID_CAMERA_PARAM_SAVE));
    EXPECT_EQ(Text()->ActionCount("WCP"), 0);
    m_boxes.QueueAnswer(IDOK);
    ASSERT_TRUE(Frame().ExecuteCommand(ID_CAMERA_PARAM_SAVE));
    EXPECT_EQ(Text()->ActionCount("WCP"), 1);
    const auto texts = m_boxes.Texts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "Load the camera parameters?");
    EXPECT_EQ(texts[3], "Save the camera parameters?");
    // Six bars after each: all but the console.
    const std::vector<int> after = RefreshCounts();
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i], before[i] + (i == 4 ? 0 : 2)) << i;
}

TEST_F(SetupCommandTest, LoadingTheParametersOfAnOnBoardCoolingCameraLoadsItsUserParameters) {
    Start();
    AddCamera({{"protocol", "bin20006"}, {"model", "K51517"}});
    Connect();
    CVornDevice& dev = m_app->GetDevice();
    ASSERT_EQ(dev.GetCameraType(), 0x20006);
    ASSERT_EQ(dev.IsUserParamAreaKnown(), 0);
    m_boxes.QueueAnswer(IDOK);
    ASSERT_TRUE(Frame().ExecuteCommand(ID_CAMERA_PARAM_LOAD));
    EXPECT_EQ(dev.IsUserParamAreaKnown(), 1);
}

// Scanning modes on an area camera of type 0x2003.
class ScanningTest : public SetupCommandTest {
protected:
    void SetUp() override {
        Start();
        AddCamera(
            {{"model", "K20946"}, {"width", "1024"}, {"height", "256"}, {"text.pxf.v", "0,256,0"}});
        Connect();
        m_app->OnFileNew();
        m_doc = m_app->CurrentDocument();
        ASSERT_NE(m_doc, nullptr);
    }
    QString ActiveTitle() {
        QMdiSubWindow* w = Frame().MdiClient()->activeSubWindow();
        return w != nullptr ? w->windowTitle() : QString();
    }
    CVornAPLDoc* m_doc = nullptr;
};

TEST_F(ScanningTest, SwitchingModesSwapsTheViewsMovesTheCursorAndStoresTheMode) {
    ASSERT_EQ(m_app->MeasureMode(), 2) << "an area camera opens in area mode";
    int w = 0, h = 0;
    m_doc->GetImageSize(-1, &w, &h);
    ASSERT_EQ(h, 256);
    ASSERT_TRUE(Enabled(ID_LINE_SCANNING_MODE));
    ASSERT_TRUE(Frame().ExecuteCommand(ID_LINE_SCANNING_MODE));
    EXPECT_EQ(m_app->MeasureMode(), 1);
    EXPECT_TRUE(Checked(ID_LINE_SCANNING_MODE));
    EXPECT_EQ(m_doc->FindViewFrame(VIEWID_IMAGE), nullptr);
    EXPECT_NE(m_doc->FindViewFrame(VIEWID_SINGLE_LINE), nullptr);
    EXPECT_EQ(m_doc->GetCursorY(), 0);

    ASSERT_TRUE(Frame().ExecuteCommand(ID_AREA_SCANNING_MODE));
    EXPECT_EQ(m_app->MeasureMode(), 2);
    EXPECT_NE(m_doc->FindViewFrame(VIEWID_IMAGE), nullptr);
    EXPECT_EQ(m_doc->FindViewFrame(VIEWID_SINGLE_LINE), nullptr);
    m_doc->GetImageSize(-1, &w, &h);
    EXPECT_EQ(h, 256);
    EXPECT_EQ(m_doc->GetCursorY(), 128);
    EXPECT_EQ(ActiveTitle(), "Measure [ Image ]");
    // The mode is stored for the camera model.
    std::string path;
    GetSettingsIniPath(path);
    CProfileIO::SetFile(path);
    int stored = 0;
    ASSERT_TRUE(CProfileIO::ReadInt(CVornDevice::MeasureModeSection(0x2003).c_str(), "Measure.Mode",
                                    stored));
    EXPECT_EQ(stored, 2);
}

TEST_F(ScanningTest, TheActiveSpreadsheetStaysActiveAcrossASwitch) {
    ASSERT_NE(m_doc->OpenView(VIEWID_SPREADSHEET), nullptr);
    ASSERT_EQ(ActiveTitle(), "Spread Sheet");
    ASSERT_TRUE(Frame().ExecuteCommand(ID_LINE_SCANNING_MODE));
    EXPECT_EQ(ActiveTitle(), "Spread Sheet");
    ASSERT_TRUE(Frame().ExecuteCommand(ID_AREA_SCANNING_MODE));
    EXPECT_EQ(ActiveTitle(), "Spread Sheet");
}

TEST_F(ScanningTest, ViewIdFromTheActiveChildsKind) {
    struct Case {
        int open;
        int line;
        int area;
    } cases[] = {
        {VIEWID_IMAGE, VIEWID_SINGLE_LINE, VIEWID_IMAGE},
        {VIEWID_MULTI_X, VIEWID_MULTI_LINE, VIEWID_MULTI_X},
        {VIEWID_MULTI_Y, VIEWID_MULTI_LINE, VIEWID_MULTI_Y},
        {VIEWID_SPREADSHEET, VIEWID_SPREADSHEET, VIEWID_SPREADSHEET},
        {VIEWID_SINGLE_LINE, VIEWID_SINGLE_LINE, VIEWID_IMAGE},
        {VIEWID_MULTI_LINE, VIEWID_MULTI_LINE, VIEWID_MULTI_X},
    };
    for (const auto& c : cases) {
        QMdiSubWindow* frame = m_doc->OpenView(c.open);
        ASSERT_NE(frame, nullptr) << c.open;
        Frame().MdiClient()->setActiveSubWindow(frame);
        EXPECT_EQ(Frame().ViewIdFromDocType(1), c.line) << c.open;
        EXPECT_EQ(Frame().ViewIdFromDocType(2), c.area) << c.open;
    }
    Frame().MdiClient()->activeSubWindow()->setWindowTitle("Something else");
    EXPECT_EQ(Frame().ViewIdFromDocType(1), -1);
}

}  // namespace

// ---------------------------------------------------------------- Factory Setup 2's shared
// settings

// A line camera of the timing-generator family (K21327) connected through the menu in factory
// mode: Factory Setup 2 offers both signal processor pages.
class SignalProcessorTest : public SetupCommandTest {
protected:
    void Open() {
        Start();
        AddCamera({{"model", "K21327"}});
        ConnectThroughTheMenu();
        m_app->SetFactoryMode(1);
        Frame().ApplyFactoryMenus();
        ASSERT_EQ(m_app->GetDevice().GetCameraType(), 0x20007);
    }
    // The sheet shown, made the active window, with both pages' windows made: "CCD Signal
    // Processor" in `ic`, "Signal Processor" in `ad`; null, a failure, when the dialog is another
    // or a page is missing.
    static CSetupDialog* Pages(QDialog& d, CSetupPage*& ic, CSetupPage*& ad) {
        CSetupDialog* dialog = ActiveSetupDialog(d);
        if (dialog == nullptr) return nullptr;
        CSetupSheet& sheet = *dialog->Sheet();
        ic = sheet.Page(CFCamSetupPSheet::PAGE_IC_DATA);
        ad = sheet.Page(CFCamSetupPSheet::PAGE_AD9826);
        EXPECT_NE(ic, nullptr);
        EXPECT_NE(ad, nullptr);
        if (ic == nullptr || ad == nullptr) return nullptr;
        sheet.setCurrentWidget(ic);
        sheet.setCurrentWidget(ad);
        return dialog;
    }
    // The values of the camera lines that begin with `command`, read in `base`.
    std::vector<long> SentValues(const char* command, int base) {
        std::vector<long> values;
        for (const std::string& l : Text()->ReceivedLines())
            if (l.rfind(command, 0) == 0)
                values.push_back(std::stol(l.substr(std::strlen(command)), nullptr, base));
        return values;
    }
};

// The two pages write the same camera gain, offset, registers and gain table: a value set on one
// page shows on the other, and the camera keeps the value the user set last, whichever page it
// was set on, written once.
TEST_F(SignalProcessorTest, PagesShowOneValueAndKeepTheLastSet) {
    ASSERT_NO_FATAL_FAILURE(Open());
    struct Shared {
        const char* command;  // the camera setting, as its lines begin
        int icId;             // its spin edit on "CCD Signal Processor"
        int adId;             // and on "Signal Processor"
        int base;             // of the value the camera holds
    };
    const Shared shared[] = {{"GAN:", 1409, 1409, 10},
                             {"OFS:", 1410, 1410, 10},
                             {"SPC:4,", 1266, 1265, 2},
                             {"BCG:1/", 1451, 1451, 2}};
    for (const Shared& s : shared) {
        for (const bool both : {false, true}) {
            SCOPED_TRACE(std::string(s.command) + (both ? " set on both pages" : " set on one"));
            double first = 0.0, second = 0.0, start = 0.0;
            m_dialogs.QueueHandler([&](QDialog& d) {
                CSetupPage *ic = nullptr, *ad = nullptr;
                CSetupDialog* dialog = Pages(d, ic, ad);
                if (dialog == nullptr) return int(QDialog::Rejected);
                CSetupSheet& sheet = *dialog->Sheet();
                auto step = [&](CSetupPage* page, int id, Qt::Key key) {
                    sheet.setCurrentWidget(page);
                    auto* spin = page->Control<CSpinEdit>(id);
                    spin->setFocus();
                    QTest::keyClick(spin, key);
                };
                start = ad->Control<CSpinEdit>(s.adId)->GetValue();
                step(ic, s.icId, Qt::Key_Up);
                step(ic, s.icId, Qt::Key_Up);
                first = ic->Control<CSpinEdit>(s.icId)->GetValue();
                sheet.setCurrentWidget(ad);
                EXPECT_EQ(ad->Control<CSpinEdit>(s.adId)->GetValue(), first);
                second = first;
                if (both) {
                    step(ad, s.adId, Qt::Key_Down);
                    second = ad->Control<CSpinEdit>(s.adId)->GetValue();
                    sheet.setCurrentWidget(ic);
                    EXPECT_EQ(ic->Control<CSpinEdit>(s.icId)->GetValue(), second);
                }
                Text()->ClearReceivedLines();
                QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
                EXPECT_FALSE(d.isVisible());
                return d.result();
            });
            Trigger(ID_FACTORY_SETUP2);
            EXPECT_EQ(first, start + 2);
            EXPECT_EQ(second, both ? start + 1 : start + 2);
            EXPECT_EQ(SentValues(s.command, s.base), std::vector<long>{static_cast<long>(second)})
                << ::testing::PrintToString(Text()->ReceivedLines());
            EXPECT_TRUE(m_boxes.Texts().empty()) << ::testing::PrintToString(m_boxes.Texts());
        }
    }
}

// Where the two pages' fields differ in range (the offset 0..255 against -255..255, an 11-digit
// register or table code against a 9- or 6-digit one), a value typed on one page that the other
// page's field could not hold shows there all the same; the camera gets it once, and opened
// again both pages show what the camera holds and an OK leaves it so.
TEST_F(SignalProcessorTest, PagesShowAValueOutsideTheOtherPagesRange) {
    ASSERT_NO_FATAL_FAILURE(Open());
    struct Case {
        bool onAd;         // typed on "Signal Processor" (else "CCD Signal Processor")
        int typedId;       // the field typed into
        int otherId;       // the same setting's field on the other page
        const char* text;  // as typed
        int value;
        const char* command;  // the camera setting, as its lines begin
        int base;             // of the value the camera line carries
    };
    const Case cases[] = {
        {true, 1410, 1410, "-5", -5, "OFS:", 10},
        {false, 1266, 1265, "10000000000", 1024, "SPC:4,", 2},
        {false, 1262, 1320, "1111101000", 1000, "SPC:0,", 2},
        {false, 1451, 1451, "1100100", 100, "BCG:1/", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        double shownOnOther = 0.0;
        m_dialogs.QueueHandler([&](QDialog& d) {
            CSetupPage *ic = nullptr, *ad = nullptr;
            CSetupDialog* dialog = Pages(d, ic, ad);
            if (dialog == nullptr) return int(QDialog::Rejected);
            CSetupPage* typed = c.onAd ? ad : ic;
            CSetupPage* other = c.onAd ? ic : ad;
            dialog->Sheet()->setCurrentWidget(typed);
            auto* spin = typed->Control<CSpinEdit>(c.typedId);
            spin->setFocus();
            QTest::mouseClick(spin, Qt::LeftButton, {}, spin->TextRect().center());
            EXPECT_TRUE(spin->IsEditOpen());
            QTest::keyClicks(spin->GetEdit(), c.text);
            QTest::keyClick(spin->GetEdit(), Qt::Key_Return);
            EXPECT_EQ(spin->GetValue(), c.value);
            dialog->Sheet()->setCurrentWidget(other);
            auto* otherSpin = other->Control<CSpinEdit>(c.otherId);
            shownOnOther = otherSpin->GetValue();
            // The field's text, the value whole, fits the field.
            const QString text = QString::fromStdString(otherSpin->FormatText(true));
            EXPECT_EQ(CSpinEdit::ParseByType(otherSpin->GetType(), text.toStdString()), c.value);
            EXPECT_LE(QFontMetrics(otherSpin->GetEdit()->font()).horizontalAdvance(text),
                      otherSpin->TextRect().width() - 4);
            Text()->ClearReceivedLines();
            QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
            EXPECT_FALSE(d.isVisible());
            return d.result();
        });
        Trigger(ID_FACTORY_SETUP2);
        EXPECT_EQ(shownOnOther, c.value);
        EXPECT_EQ(SentValues(c.command, c.base), std::vector<long>{c.value})
            << ::testing::PrintToString(Text()->ReceivedLines());
        EXPECT_TRUE(m_boxes.Texts().empty()) << ::testing::PrintToString(m_boxes.Texts());

        // Opened again: both pages show the camera's value, and OK writes it back unchanged.
        double onIc = 0.0, onAd = 0.0;
        m_dialogs.QueueHandler([&](QDialog& d) {
            CSetupPage *ic = nullptr, *ad = nullptr;
            CSetupDialog* dialog = Pages(d, ic, ad);
            if (dialog == nullptr) return int(QDialog::Rejected);
            onIc = ic->Control<CSpinEdit>(c.onAd ? c.otherId : c.typedId)->GetValue();
            onAd = ad->Control<CSpinEdit>(c.onAd ? c.typedId : c.otherId)->GetValue();
            Text()->ClearReceivedLines();
            QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
            return d.result();
        });
        Trigger(ID_FACTORY_SETUP2);
        EXPECT_EQ(onIc, c.value);
        EXPECT_EQ(onAd, c.value);
        for (long sent : SentValues(c.command, c.base)) EXPECT_EQ(sent, c.value);
        EXPECT_TRUE(m_boxes.Texts().empty()) << ::testing::PrintToString(m_boxes.Texts());
    }
}

// ---------------------------------------------------------------- Factory Setup 1 on every model

// Every model the simulator stands in for, as a text camera and as the binary-record camera of
// its family: Factory Setup 1, opened from the Setup menu, shows its "Camera Information" page
// with the composition of the model's camera type ticked: the camera's own answer to ?COM (text)
// or the command library's stand-in (binary records). A group whose word has no radio button
// ("4P") shows none ticked, written "?" here.
class FactorySetup1Test : public SetupCommandTest,
                          public ::testing::WithParamInterface<std::string> {
protected:
    static std::string ExpectedComposition(const std::string& modelAndProtocol) {
        const bool binary = modelAndProtocol.find(' ') != std::string::npos;
        const auto is = [&](const char* prefix) { return modelAndProtocol.rfind(prefix, 0) == 0; };
        if (is("K4390")) return "FFT,2P,HS,IMG,0,12B";
        if (is("K5151 ")) return "FFT,2P,HS,LN,1,14B";
        for (const char* m : {"K51516", "K20946", "K21449", "K21450", "K22031", "K22032"})
            if (is(m)) return "FFT,?,HS,LN,1,14B";
        if (is("K51517") || is("K21683")) return "FFT,?,HS,IMG,2,16B";
        // The K21685's type has no composition for the command library to give.
        if (is("K21685") && binary) return "?,?,?,?,?,?";
        for (const char* m : {"K21327", "K21372", "K21684", "K21685"})
            if (is(m)) return "FFT,?,HS,LN,2,16B";
        return "FFT,2P,HS,IMG,1,16B";  // K4712, K4857 and K3158 answer ?COM themselves
    }
};

TEST_P(FactorySetup1Test, OpensWithItsPageShowingItsCameraTypesComposition) {
    Start();
    AddCamera(camsim::KeysOfModelAndProtocol(GetParam()));
    Connect();
    m_app->SetFactoryMode(1);
    Frame().ApplyFactoryMenus();
    std::vector<std::string> captions;
    std::string composition;
    m_dialogs.QueueHandler([&](QDialog& d) {
        if (auto* dialog = dynamic_cast<CSetupDialog*>(&d))
            for (int i = 0; i < dialog->Sheet()->count(); ++i)
                captions.push_back(dialog->Sheet()->tabText(i).toStdString());
        for (int g = 0; g < CFStdSetupPPInfo::kGroups; ++g) {
            std::string word = "?";
            for (int o = 0; o < CFStdSetupPPInfo::kGroupSizes[g]; ++o) {
                auto* radio = d.findChild<QAbstractButton*>(
                    QString::number(CFStdSetupPPInfo::kRadioIds[g][o]));
                if (radio != nullptr && radio->isChecked())
                    word = QString::fromStdString(CFStdSetupPPInfo::WordOfOption(g, o))
                               .toUpper()
                               .toStdString();
            }
            composition += (g == 0 ? "" : ",") + word;
        }
        return int(QDialog::Rejected);
    });
    Trigger(ID_FACTORY_SETUP1);
    EXPECT_EQ(m_dialogs.Shown(), std::vector<std::string>{"196"});
    EXPECT_EQ(captions, std::vector<std::string>{"Camera Information"});
    EXPECT_EQ(composition, ExpectedComposition(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Models, FactorySetup1Test,
                         ::testing::ValuesIn(camsim::EveryModelAndProtocol()),
                         [](const auto& info) {
                             std::string name;
                             for (char c : info.param)
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });
