// Vorn-USB driven as a user drives it: every command is triggered through its QAction in the
// main window's menu, offscreen, against the simulator. The setup dialogs and every other dialog
// of the menus open with their pages and controls and query the camera; Save As writes the
// format chosen in the real file dialog for every entry of its list; a quit and a restart keep
// the open views; the Window menu lists the open windows; the message pane, the cooling switch,
// the timer acquisition's count, the image view's line groups and the default simulated camera's
// trigger mode show what the camera and the document hold. A typed text that is not one number
// of a spin edit's kind sends nothing, and Timer Acquire's Start refuses typed intervals beyond
// its limits.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>

#include "CoolingCtlDocWin.h"
#include "DialogSupport.h"
#include "ExposurOptDocWin.h"
#include "FileSettingDlg.h"
#include "GraphSetupDialog.h"
#include "GraphSettingDlg.h"
#include "Meas2DImageView.h"
#include "ProfileIO.h"
#include "Resource.h"
#include "ScaleUnit.h"
#include "SetupDialog.h"
#include "SetupPage.h"
#include "SetupSheet.h"
#include "SpinEdit.h"
#include "TimeAcqrDlg.h"
#include "VornAPLDoc.h"
#include "camsim/textcam.h"
#include "event_wait.h"
#include "fit_check.h"
#include "shell_fixture.h"

namespace {

// What a window shows of its controls, in the order they were made: the shown group boxes,
// labels, buttons, lists, edits and spin edits, each with its id where it has one, its text or
// value, "[x]" when checked and "(off)" when disabled. Qt's own parts of its widgets are left out.
std::vector<std::string> WhatItShows(const QWidget& window) {
    std::vector<std::string> shown;
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisibleTo(&window) || fit::IsQtPart(w, &window)) continue;
        if (qobject_cast<const QLineEdit*>(w) != nullptr &&
            dynamic_cast<const CSpinEdit*>(w->parentWidget()) != nullptr)
            continue;  // a spin edit's own edit
        std::string item;
        const std::string id = w->objectName().toStdString();
        if (auto* box = qobject_cast<const QGroupBox*>(w)) {
            item = "group " + box->title().toStdString();
        } else if (auto* label = qobject_cast<const QLabel*>(w)) {
            if (label->text().isEmpty()) continue;
            item = "label " + label->text().toStdString();
        } else if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
            const char* kind = qobject_cast<const QRadioButton*>(w) != nullptr ? "radio "
                               : qobject_cast<const QCheckBox*>(w) != nullptr  ? "check "
                                                                               : "button ";
            item = kind + id + " " + button->text().toStdString() +
                   (button->isChecked() ? " [x]" : "");
        } else if (auto* list = qobject_cast<const QComboBox*>(w)) {
            item = "list " + id;
            for (int i = 0; i < list->count(); ++i)
                item += (i == 0 ? " " : " | ") + list->itemText(i).toStdString();
            item +=
                " =" + (list->currentText().isEmpty() ? std::string()
                                                      : " " + list->currentText().toStdString());
        } else if (auto* edit = qobject_cast<const QLineEdit*>(w)) {
            item = "edit " + id + " " + edit->text().toStdString();
        } else if (auto* spin = dynamic_cast<const CSpinEdit*>(w)) {
            item = "spin " + id + " " + spin->GetValueText();
        } else {
            continue;
        }
        if (!w->isEnabled()) item += " (off)";
        shown.push_back(item);
    }
    return shown;
}

// What an open setup dialog showed: its pages, and whether everything lies inside it.
struct SetupSeen {
    std::string name;
    std::vector<std::string> tabs;
    bool buttonsInside = false;
    bool pagesFit = false;
};

SetupSeen LookAtSetupDialog(QDialog& d) {
    SetupSeen seen;
    seen.name = d.objectName().toStdString();
    auto* dialog = dynamic_cast<CSetupDialog*>(&d);
    if (dialog == nullptr || dialog->Sheet() == nullptr) return seen;
    CSetupSheet* sheet = dialog->Sheet();
    for (int i = 0; i < sheet->count(); ++i) seen.tabs.push_back(sheet->tabText(i).toStdString());
    const QRect client = d.rect();
    seen.buttonsInside = true;
    for (QPushButton* b : {dialog->OkButton(), dialog->CancelButton(), dialog->ApplyButton()}) {
        // Each button lies wholly inside the dialog, below the sheet, and shows its text.
        seen.buttonsInside = seen.buttonsInside && client.contains(b->geometry()) &&
                             b->geometry().top() >= sheet->geometry().bottom() &&
                             b->width() >= b->sizeHint().width();
    }
    // Every page's controls lie inside the page area the sheet gives it, and the sheet inside the
    // dialog.
    seen.pagesFit = client.contains(sheet->geometry());
    for (int i = 0; i < sheet->count(); ++i) {
        sheet->setCurrentIndex(i);
        QCoreApplication::processEvents();
        QWidget* page = sheet->widget(i);
        const QRect area(QPoint(0, 0), page->size());
        for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isHidden()) continue;
            if (!area.contains(child->geometry())) {
                ADD_FAILURE() << seen.name << " page " << seen.tabs[static_cast<std::size_t>(i)]
                              << ": control " << child->objectName().toStdString()
                              << " outside the page";
                seen.pagesFit = false;
            }
        }
    }
    sheet->setCurrentIndex(0);
    return seen;
}

class MainWindowTest : public ShellTest {
protected:
    // Starts the program with a camera of the model connected through the menu, in factory mode
    // when asked (as the access code would set it).
    void StartConnected(const std::string& model, bool factoryMode) {
        Start();
        AddCamera({{"model", model}});
        ConnectThroughTheMenu();
        if (!factoryMode) return;
        m_app->SetFactoryMode(1);
        Frame().ApplyFactoryMenus();
    }

    bool Received(const std::string& command) const {
        for (const auto& c : CommandLines())
            if (c == command) return true;
        return false;
    }

    std::shared_ptr<camsim::TextCamera> Text() { return camsim::TextCameraOf(*m_camera); }

    void SetCount(int count) {
        ASSERT_EQ(m_app->GetDevice().SetAcquisitionMode(static_cast<unsigned int>(count), 0, 1, "D",
                                                        "D", 1),
                  1);
        ASSERT_EQ(m_app->GetDevice().SetAcquisitionCount(count, 1), 1);
    }

    // Acquires through the menu and waits until the frames are in the document.
    void AcquireThroughTheMenu(int frames) {
        SetCount(frames);
        Trigger(ID_ACQUIRE);
        ASSERT_TRUE(WaitIdle());
        ASSERT_TRUE(
            PumpEventsUntil([&] { return m_app->CurrentDocument()->GetFrameCount() >= frames; }));
    }

    // Opens the Connection dialog through its menu item, notes what it shows and presses OK.
    std::vector<std::string> ConnectionDialogOk() {
        std::vector<std::string> shown;
        m_dialogs.QueueHandler([&](QDialog& d) {
            EXPECT_EQ(d.objectName().toStdString(), "139");
            EXPECT_EQ(d.windowTitle().toStdString(), "Connection");
            EXPECT_EQ(d.size(), QSize(DluX(117), DluY(82)));  // the placeholder's area
            shown = WhatItShows(d);
            d.findChild<QPushButton*>("1")->click();
            return d.result();
        });
        Trigger(ID_CONNECTION);
        return shown;
    }

    // Opens a setup dialog through its menu item, looks at it and cancels it.
    SetupSeen OpenSetupAndCancel(int command) {
        SetupSeen seen;
        m_dialogs.QueueHandler([&](QDialog& d) {
            seen = LookAtSetupDialog(d);
            dynamic_cast<CSetupDialog&>(d).CancelButton()->click();
            return d.result();
        });
        Trigger(command);
        return seen;
    }
};

struct SetupCase {
    int command;
    const char* dialog;
    std::vector<std::string> tabs;     // the pages the camera's type offers
    std::vector<std::string> queries;  // some of the pages' first reads
};

class SetupDialogsTest : public MainWindowTest {
protected:
    // Connects to a camera of the model in factory mode and opens each dialog through its menu
    // item; each must show its pages, fit them, query the camera, and send nothing on Cancel.
    void OpenEach(const char* model, const std::vector<SetupCase>& cases) {
        StartConnected(model, true);
        for (const SetupCase& c : cases) {
            SCOPED_TRACE(c.dialog);
            m_sim->ClearLog();
            const SetupSeen seen = OpenSetupAndCancel(c.command);
            EXPECT_EQ(seen.name, c.dialog);
            EXPECT_EQ(seen.tabs, c.tabs);
            EXPECT_TRUE(seen.buttonsInside);
            EXPECT_TRUE(seen.pagesFit);
            for (const std::string& q : c.queries) EXPECT_TRUE(Received(q)) << q;
            for (const std::string& command : CommandLines()) {
                if (command.empty() || command[0] == '?' || command.rfind("@?", 0) == 0) continue;
                ADD_FAILURE() << "sent " << command;
            }
        }
    }
};

TEST_F(SetupDialogsTest, SetupAndFactorySetups1And2OpenWithTheirPagesAndQueryTheCamera) {
    OpenEach("K20946",
             {{ID_CAMERA_SETUP,
               "135",
               {"Binning Format", "CCD Operating Mode", "Pulse Out", "PCLK", "LED Operation Setup",
                "Standard Time Unit"},
               {"?BPF", "?EPM", "?PCK", "?LED", "?STU"}},
              {ID_FACTORY_SETUP1, "196", {"Camera Information"}, {"?CIF:CPN", "?CIF:DSN"}},
              {ID_FACTORY_SETUP2,
               "136",
               {"CCD Signal Processor", "Pulse timing", "CLK Frequency", "Offset Voltage",
                "CLK Frequency"},
               {"?SPC:0", "?RPTU", "?MCF", "?DAC:1,1", "?BCK"}}});
}

TEST_F(SetupDialogsTest, FactorySetup3OpensWithTheControllerPages) {
    OpenEach("K22031", {{ID_FACTORY_SETUP3,
                         "137",
                         {"Time", "PID Parameter", "TEC Voltage", "TEC Cont. Information",
                          "Available Cooling Temperature"},
                         {"@?TPR", "@?PID", "@?TBV", "@?TIF", "?CTP"}}});
}

TEST_F(MainWindowTest, BinningFromTheImageViewShowsItsPageWithRoomForIt) {
    StartConnected("K20946", false);
    Trigger(ID_AREA_SCANNING_MODE);
    ASSERT_EQ(m_app->MeasureMode(), 2);
    CVornAPLDoc* doc = m_app->CurrentDocument();
    QMdiSubWindow* image = doc->FindViewFrame(VIEWID_IMAGE);
    ASSERT_NE(image, nullptr);
    Frame().MdiClient()->setActiveSubWindow(image);
    m_sim->ClearLog();
    const SetupSeen seen = OpenSetupAndCancel(ID_BINNING);
    EXPECT_EQ(seen.name, "135");
    EXPECT_EQ(seen.tabs, std::vector<std::string>{"Binning Format"});
    EXPECT_TRUE(seen.buttonsInside);
    EXPECT_TRUE(seen.pagesFit);
    EXPECT_TRUE(Received("?BPF"));
}

// Every other dialog that a menu item opens: its template, its controls, the camera's answers.
TEST_F(MainWindowTest, EveryMenuDialogOpensWithItsControls) {
    StartConnected("K20946", true);
    AcquireThroughTheMenu(1);
    struct Case {
        int command;
        const char* dialog;
        std::vector<std::string> queries;
    } cases[] = {
        {ID_RESTRICTION_SETUP, "220", {}},
        {ID_TIMER_ACQUIRE, "252", {}},
        {ID_SAVE_FILE_INFO, "265", {"?COM", "?PXF:H", "?PXF:V", "?BPF"}},
        {ID_COMMAND_HISTORY, "217", {}},
        {ID_APP_ABOUT, "100", {"?CIF:CPN", "?CIF:DSN", "?CIF:CFV"}},
        {ID_IMAGE_PROPERTY, "209", {}},
        {ID_HISTOGRAM, "223", {}},
        {ID_FILE_PRINT_SETUP, "57606", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        m_sim->ClearLog();
        std::string name;
        int controls = 0;
        m_dialogs.QueueHandler([&](QDialog& d) {
            name = d.objectName().toStdString();
            for (QWidget* w : d.findChildren<QWidget*>())
                if (w->isVisibleTo(&d) && (qobject_cast<QAbstractButton*>(w) != nullptr ||
                                           qobject_cast<QLineEdit*>(w) != nullptr ||
                                           qobject_cast<QComboBox*>(w) != nullptr))
                    ++controls;
            return int(QDialog::Rejected);
        });
        Trigger(c.command);
        EXPECT_EQ(name, c.dialog);
        EXPECT_GT(controls, 0);
        for (const std::string& q : c.queries) EXPECT_TRUE(Received(q)) << q;
    }
    // System Gain stays open beside the main window.
    Trigger(ID_SYSTEM_GAIN);
    QWidget* gain = Frame().findChild<QDialog*>("253");
    ASSERT_NE(gain, nullptr);
    EXPECT_TRUE(gain->isVisible());
    EXPECT_FALSE(gain->findChildren<QAbstractButton*>().isEmpty());
    gain->close();
}

// The radio groups of a dialog with nothing chosen, each named by its buttons' texts; the
// pages of a tabbed dialog each brought up in turn.
std::vector<std::string> RadioGroupsWithoutAChoice(QDialog& d) {
    std::vector<std::string> out;
    auto look = [&](const QWidget* within) {
        std::map<const QObject*, std::pair<bool, std::string>> groups;
        for (QRadioButton* r : within->findChildren<QRadioButton*>()) {
            if (!r->isVisibleTo(&d)) continue;
            const QObject* key =
                r->group() != nullptr ? static_cast<const QObject*>(r->group()) : r->parentWidget();
            auto& [chosen, names] = groups[key];
            chosen = chosen || r->isChecked();
            names += (names.empty() ? "" : "/") + r->text().toStdString();
        }
        for (const auto& [key, group] : groups)
            if (!group.first && std::find(out.begin(), out.end(), group.second) == out.end())
                out.push_back(group.second);
    };
    look(&d);
    for (QTabWidget* tabs : d.findChildren<QTabWidget*>()) {
        const int current = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            look(tabs->widget(i));
        }
        tabs->setCurrentIndex(current);
    }
    return out;
}

// Every dialog that the menus open shows a choice in each of its radio groups: the Histogram
// opens in "Normal", as its callers set it, from the Image menu and from the single line view's
// menu; the property and setup dialogs with the view's settings; the factory dialogs with their
// own or the stored ones.
TEST_F(MainWindowTest, EveryDialogOpensWithAChoiceInEachRadioGroup) {
    StartConnected("K20946", true);
    struct Row {
        const char* name;
        int command;
        int viewId;
    };
    auto open = [&](const Row& row) {
        SCOPED_TRACE(row.name);
        if (row.viewId != 0) {
            QMdiSubWindow* frame = m_app->CurrentDocument()->FindViewFrame(row.viewId);
            ASSERT_NE(frame, nullptr);
            Frame().MdiClient()->setActiveSubWindow(frame);
            Pump();
        }
        int shown = 0;
        m_dialogs.QueueHandler([&](QDialog& d) {
            ++shown;
            if (auto* setup = dynamic_cast<CSetupDialog*>(&d); setup && setup->Sheet() == nullptr) {
                EXPECT_NE(setup->Create(), 0);
            }
            EXPECT_EQ(RadioGroupsWithoutAChoice(d), std::vector<std::string>{});
            if (row.command == ID_HISTOGRAM) {
                EXPECT_TRUE(d.findChild<QAbstractButton*>("1452")->isChecked());  // "Normal"
                EXPECT_FALSE(d.findChild<QAbstractButton*>("1453")->isChecked());
            }
            return int(QDialog::Rejected);
        });
        Trigger(row.command);
        EXPECT_EQ(shown, 1);
        m_dialogs.SetHandler({});
    };
    Trigger(ID_AREA_SCANNING_MODE);
    ASSERT_EQ(m_app->MeasureMode(), 2);
    for (int view : {ID_VIEW_IMAGE, ID_VIEW_MULTI_X, ID_VIEW_MULTI_Y}) Trigger(view);
    AcquireThroughTheMenu(2);
    const Row areaRows[] = {
        {"Histogram (Image menu)", ID_HISTOGRAM, VIEWID_IMAGE},
        {"Image Setup", ID_IMAGE_PROPERTY, VIEWID_IMAGE},
        {"Binning", ID_BINNING, VIEWID_IMAGE},
        {"Multi X graph setup", ID_GRAPH_PROPERTY, VIEWID_MULTI_X},
        {"Multi Y graph setup", ID_GRAPH_PROPERTY, VIEWID_MULTI_Y},
        {"Camera Setup", ID_CAMERA_SETUP, 0},
        {"Restriction Setup", ID_RESTRICTION_SETUP, 0},
        {"Timer Acquire", ID_TIMER_ACQUIRE, 0},
        {"Save File Info", ID_SAVE_FILE_INFO, 0},
        {"Connection", ID_CONNECTION, 0},
    };
    for (const Row& row : areaRows) open(row);
    Trigger(ID_LINE_SCANNING_MODE);
    for (int view : {ID_VIEW_SINGLE_LINE, ID_VIEW_MULTI_LINE}) Trigger(view);
    AcquireThroughTheMenu(2);
    const Row lineRows[] = {
        {"Histogram (Single line menu)", ID_HISTOGRAM, VIEWID_SINGLE_LINE},
        {"Single line graph setup", ID_GRAPH_PROPERTY, VIEWID_SINGLE_LINE},
        {"Multi line graph setup", ID_GRAPH_PROPERTY, VIEWID_MULTI_LINE},
    };
    for (const Row& row : lineRows) open(row);
}

// ---------------------------------------------------------------------------------------------
// Connection, Open and the graph Property dialogs

// Offline, the dialog shows the interface group with the USB camera listed and chosen, and its
// OK connects, identifies and stops the camera; connected, it offers only to go offline, and its
// OK asks first and then disconnects.
TEST_F(MainWindowTest,
       TheConnectionDialogConnectsTheListedCameraAndOffersOnlyOfflineOnceConnected) {
    Start();
    AddCamera({{"model", "K20946"}});
    m_sim->ClearLog();
    // Only the interface group and the two buttons are in view.
    EXPECT_EQ(
        ConnectionDialogOk(),
        (std::vector<std::string>{"group Camera Interface Select", "button 1 OK", "button 2 Cancel",
                                  "radio 1179 Offline Mode", "radio 1184 USB Connection [x]",
                                  "list 1021 Device #0 = Device #0"}));
    EXPECT_EQ(VornGetDeviceTypeID(), CONNECT_USB);
    EXPECT_EQ(m_app->GetDevice().GetCameraType(), 0x2003);
    // Identified, checked with "?COM", then stopped.
    const std::vector<std::string> sent = CommandLines();
    const auto com = std::find(sent.begin(), sent.end(), "?COM");
    ASSERT_NE(com, sent.end());
    EXPECT_NE(std::find(com, sent.end(), "STP"), sent.end());
    ASSERT_NE(m_app->CurrentDocument(), nullptr);

    // Connected: offline is the only choice; the user declines the question, then agrees.
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        m_boxes.Clear();
        m_boxes.SetAnswer(answer);
        // The device list is not filled while connected.
        EXPECT_EQ(
            ConnectionDialogOk(),
            (std::vector<std::string>{"group Camera Interface Select", "button 1 OK",
                                      "button 2 Cancel", "radio 1179 Offline Mode [x]",
                                      "radio 1184 USB Connection (off)", "list 1021 = (off)"}));
        EXPECT_EQ(m_boxes.Texts().size(), 1u);
        EXPECT_EQ(VornGetDeviceTypeID(), answer == IDYES ? CONNECT_NONE : CONNECT_USB);
    }
}

// File > Open asks the file dialog service for an existing binary or text measurement file (a
// text one named .txt or .csv, as Save As names them) and opens the chosen one with the entry
// of its name as the current document, replacing the one before.
TEST_F(MainWindowTest, OpenReadsTheChosenFileOfEitherTypeIntoANewCurrentDocument) {
    StartConnected("K20946", false);
    AcquireThroughTheMenu(2);
    int w = 0, h = 0;
    m_app->CurrentDocument()->GetImageSize(-1, &w, &h);
    const std::filesystem::path dir = m_folders.Win() / "open";
    std::filesystem::create_directories(dir);
    // The Save As entry (of the eight-entry list in area mode) and the Open entry of each name.
    struct SavedFile {
        int saveEntry;
        int openEntry;
        std::filesystem::path path;
    };
    const SavedFile files[] = {
        {1, 1, dir / "run.bin"}, {2, 2, dir / "run.txt"}, {7, 3, dir / "run.csv"}};
    for (const auto& [entry, unused, path] : files) {
        m_files.QueueFile({path.string(), entry});
        Trigger(ID_FILE_SAVE_AS);
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
    }
    for (const auto& [unused, entry, path] : files) {
        SCOPED_TRACE(path.string());
        CVornAPLDoc* before = m_app->CurrentDocument();
        const std::size_t asked = m_files.Requests().size();
        m_files.QueueFile({path.string(), entry});
        Trigger(ID_FILE_OPEN);
        ASSERT_EQ(m_files.Requests().size(), asked + 1);
        const tagFILE_DIALOG_INFO request = m_files.Requests().back();
        EXPECT_TRUE(request.open);
        EXPECT_TRUE(request.fileMustExist);
        EXPECT_TRUE(request.hideReadOnly);
        const auto entries = SplitFileFilter(request.filter);
        EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{
                               {"Binary Data Files (*.bin)", "*.bin"},
                               {"Text Data Files (*.txt)", "*.txt"},
                               {"Text Data Files (*.csv)", "*.csv"}}));
        // The chosen entry is the one of the file's name.
        ASSERT_GE(entry, 1);
        ASSERT_LE(entry, static_cast<int>(entries.size()));
        EXPECT_EQ(path.extension().string(), entries[entry - 1].second.substr(1));
        EXPECT_EQ(request.defaultExtension, "bin");
        CVornAPLDoc* doc = m_app->CurrentDocument();
        ASSERT_NE(doc, nullptr);
        EXPECT_NE(doc, before);
        EXPECT_EQ(doc->GetTitle(), path.string());
        EXPECT_EQ(doc->GetFrameCount(), 2);
        int ow = 0, oh = 0;
        doc->GetImageSize(-1, &ow, &oh);
        EXPECT_EQ(std::make_pair(ow, oh), std::make_pair(w, h));
        EXPECT_FALSE(m_app->RecentFiles().Entries().empty());
        EXPECT_EQ(m_app->RecentFiles().Entries().front(), path.string());
        // The windows are the new document's only.
        for (QMdiSubWindow* frame : Frame().MdiClient()->subWindowList())
            EXPECT_EQ(doc->FindViewFrame(frame->property("viewId").toInt()), frame);
    }
    EXPECT_TRUE(m_boxes.Texts().empty());

    // Cancelled, the dialog changes nothing.
    CVornAPLDoc* kept = m_app->CurrentDocument();
    m_files.QueueFile({});
    Trigger(ID_FILE_OPEN);
    EXPECT_EQ(m_app->CurrentDocument(), kept);
}

// Property of the single-line view: "Single Line Profile Setup" shows the document's scale of
// the graph; the user's X mode, unit label and mark reach the document on OK.
TEST_F(MainWindowTest, TheSingleLinePropertyDialogShowsAndStoresTheGraphScale) {
    StartConnected("K20946", false);
    Trigger(ID_LINE_SCANNING_MODE);
    ASSERT_EQ(m_app->MeasureMode(), 1);
    CVornAPLDoc* doc = m_app->CurrentDocument();
    ASSERT_EQ(doc->SetXAxisScale(GRAPH_SINGLE_LINE, 1, 10.0, 0.0, 0.5, "um", 1), 1);
    std::vector<std::string> shown;
    m_dialogs.QueueHandler([&](QDialog& d) {
        EXPECT_EQ(d.objectName().toStdString(), "174");
        EXPECT_EQ(d.windowTitle().toStdString(), "Single Line Profile Setup");
        shown = WhatItShows(d);
        // The user derives the start instead, names the unit and turns the maximum mark on.
        d.findChild<QRadioButton*>(QString::number(CScaleEditor::IDC_START_RADIO))->click();
        auto* label = d.findChild<QLineEdit*>(QString::number(CScaleEditor::IDC_UNIT_LABEL));
        label->selectAll();
        label->insert("mm");
        d.findChild<QCheckBox*>(QString::number(CGraphSettingDlg::IDC_MAX_MARK))->click();
        d.findChild<QPushButton*>("1")->click();
        return d.result();
    });
    Trigger(ID_GRAPH_PROPERTY);
    auto has = [&](const std::string& item) {
        return std::find(shown.begin(), shown.end(), item) != shown.end();
    };
    // The end is derived: its radio is the cleared one.
    for (const char* item :
         {"group X-Axis", "group Y-Axis", "radio 1317 Start Value [x]", "radio 1318 End Value",
          "radio 1319 Axis Scaling [x]", "label Unit Label", "edit 1132 um",
          "list 1305 ADC Count (ADU) | Voltage (mV) | Electron Numbers (e-) = ADC Count (ADU)",
          "check 1308 Maximum Mark On/Off", "check 1309 Minimum Mark On/Off", "button 1 OK",
          "button 2 Cancel"})
        EXPECT_TRUE(has(item)) << item << "\n" << ::testing::PrintToString(shown);
    int mode = -1, maxMark = -1, minMark = -1;
    double start = 0, end = 0, ratio = 0;
    std::string unit;
    ASSERT_EQ(doc->GetXAxisScale(GRAPH_SINGLE_LINE, &mode, &start, &end, &ratio, &unit), 1);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(unit, "mm");
    EXPECT_DOUBLE_EQ(ratio, 0.5);
    ASSERT_EQ(doc->GetGraphMarks(GRAPH_SINGLE_LINE, 0, &maxMark, &minMark), 1);
    EXPECT_EQ(maxMark, 1);
    EXPECT_EQ(minMark, 0);
}

// Property of the profile views with a setup sheet: "Scale" names the axes of the graph type,
// "Calculation" the calculations; OK stores them in the document.
TEST_F(MainWindowTest, TheProfileSetupSheetShowsItsAxesAndStoresTheCalculation) {
    StartConnected("K20946", false);
    const struct {
        int modeCommand, viewCommand, viewId, graphType;
        const char* axes[2];
    } cases[] = {{ID_LINE_SCANNING_MODE,
                  ID_VIEW_MULTI_LINE,
                  VIEWID_MULTI_LINE,
                  GRAPH_MULTI_LINE,
                  {"group X-Axis", "group Y-Axis"}},
                 {ID_AREA_SCANNING_MODE,
                  ID_VIEW_MULTI_Y,
                  VIEWID_MULTI_Y,
                  GRAPH_MULTI_Y,
                  {"group Y-Axis", "group Z-Axis"}},
                 {ID_AREA_SCANNING_MODE,
                  ID_VIEW_MULTI_X,
                  VIEWID_MULTI_X,
                  GRAPH_MULTI_X,
                  {"group X-Axis", "group Z-Axis"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.graphType);
        Trigger(c.modeCommand);
        CVornAPLDoc* doc = m_app->CurrentDocument();
        if (doc->FindViewFrame(c.viewId) == nullptr) Trigger(c.viewCommand);
        QMdiSubWindow* frame = doc->FindViewFrame(c.viewId);
        ASSERT_NE(frame, nullptr);
        Frame().MdiClient()->setActiveSubWindow(frame);
        Pump();
        std::vector<std::string> tabs, scale, calculation;
        m_dialogs.QueueHandler([&](QDialog& d) {
            EXPECT_EQ(d.objectName().toStdString(), "212");
            auto* sheet = d.findChild<QTabWidget*>();
            EXPECT_NE(sheet, nullptr);
            if (sheet == nullptr) return int(QDialog::Rejected);
            for (int i = 0; i < sheet->count(); ++i) {
                tabs.push_back(sheet->tabText(i).toStdString());
                sheet->setCurrentIndex(i);
                Pump();
                (i == 0 ? scale : calculation) = WhatItShows(*sheet->widget(i));
            }
            // Both calculations on, with the pixel's minimum mark.
            QWidget* page = sheet->widget(1);
            page->findChild<QCheckBox*>(QString::number(CGraphSetupPPCalc::IDC_PIXEL))->click();
            page->findChild<QCheckBox*>(QString::number(CGraphSetupPPCalc::IDC_PIXEL_MIN))->click();
            d.findChild<QPushButton*>("1")->click();
            return d.result();
        });
        Trigger(ID_GRAPH_PROPERTY);
        EXPECT_EQ(tabs, (std::vector<std::string>{"Scale", "Calculation"}));
        for (const char* axis : c.axes)
            EXPECT_NE(std::find(scale.begin(), scale.end(), axis), scale.end())
                << axis << "\n"
                << ::testing::PrintToString(scale);
        EXPECT_EQ(
            calculation,
            (std::vector<std::string>{
                "check 1344 Single Line Calculation [x]", "check 1346 Maximum Mark On/Off",
                "check 1347 Minimum Mark On/Off", "check 1345 Single Pixel Calculation",
                "check 1348 Maximum Mark On/Off (off)", "check 1349 Minimum Mark On/Off (off)"}));
        int line = -1, pixel = -1, pixelMax = -1, pixelMin = -1;
        ASSERT_EQ(doc->GetGraphCalculation(c.graphType, &line, &pixel), 1);
        EXPECT_EQ(line, 1);
        EXPECT_EQ(pixel, 1);
        ASSERT_EQ(doc->GetGraphMarks(c.graphType, 1, &pixelMax, &pixelMin), 1);
        EXPECT_EQ(pixelMax, 0);
        EXPECT_EQ(pixelMin, 1);
    }
}

// ---------------------------------------------------------------------------------------------
// Save As through the real file dialog

class SaveAsTest : public MainWindowTest {
protected:
    // The Qt file dialog itself, answered by choosing the filter at `entry` (by position in its
    // list) and the file name.
    void AnswerSaveDialog(int entry, const std::string& path, std::vector<std::string>* filters) {
        m_dialogs.QueueHandler([=](QDialog& d) {
            auto* fd = dynamic_cast<QFileDialog*>(&d);
            EXPECT_NE(fd, nullptr);
            if (fd == nullptr) return int(QDialog::Rejected);
            filters->clear();
            for (const QString& f : fd->nameFilters()) filters->push_back(f.toStdString());
            // The user picks the type in the list, types the name and presses Save.
            auto* types = fd->findChild<QComboBox*>("fileTypeCombo");
            EXPECT_NE(types, nullptr);
            if (types == nullptr) return int(QDialog::Rejected);
            types->setCurrentIndex(entry - 1);
            emit types->activated(entry - 1);
            emit types->textActivated(types->itemText(entry - 1));
            auto* name = fd->findChild<QLineEdit*>("fileNameEdit");
            EXPECT_NE(name, nullptr);
            if (name != nullptr) name->setText(QString::fromStdString(path));
            static_cast<QDialog*>(fd)->accept();
            return d.result();
        });
    }

    // A camera in the scanning mode of `modeCommand` with two frames acquired.
    void AcquireInMode(int modeCommand, int mode) {
        StartConnected("K20946", false);
        Trigger(modeCommand);
        ASSERT_EQ(m_app->MeasureMode(), mode);
        AcquireThroughTheMenu(2);
    }

    // Save As with the list's entry `entry` and the bare name `stem` plus the entry number:
    // the file is named with the entry's own extension (none for an entry of names without
    // one); checks the list the dialog offered and the document's new title.
    std::filesystem::path SaveAs(int entry, const std::string& stem,
                                 const std::vector<std::string>& list) {
        const std::filesystem::path dir = m_folders.Win() / "saved";
        std::filesystem::create_directories(dir);
        const std::string& label = list.at(static_cast<std::size_t>(entry - 1));
        const std::string ext = label.find("(*.bin)") != std::string::npos   ? ".bin"
                                : label.find("(*.csv)") != std::string::npos ? ".csv"
                                : label.find("(*.txt)") != std::string::npos ? ".txt"
                                                                             : "";
        const std::string typed = (dir / (stem + std::to_string(entry))).string();
        const std::filesystem::path file = typed + ext;
        std::vector<std::string> offered;
        AnswerSaveDialog(entry, typed, &offered);
        Trigger(ID_FILE_SAVE_AS);
        EXPECT_EQ(offered, list);
        EXPECT_EQ(m_app->CurrentDocument()->GetTitle(), file.string());
        return file;
    }

    // The frames of a document in display orientation, one after the other.
    static std::vector<std::uint16_t> Pixels(CVornAPLDoc* doc) {
        int w = 0, h = 0;
        doc->GetImageSize(-1, &w, &h);
        std::vector<std::uint16_t> out;
        for (int frame = 0; frame < doc->GetFrameCount(); ++frame) {
            std::vector<std::uint16_t> one(static_cast<std::size_t>(w) * h);
            EXPECT_NE(doc->ExtractFrame(one.data(), frame, 0, 0, 0), 0);
            out.insert(out.end(), one.begin(), one.end());
        }
        return out;
    }

    // File > Open of a saved measurement file (Open's entry 1 binary, 2 text) shows the same
    // frames as the document that saved it: every row, or the first `rows` rows of each frame.
    void ReopensAsTheSame(const std::filesystem::path& file, int openEntry,
                          const std::vector<std::uint16_t>& pixels, int rows = -1) {
        SCOPED_TRACE(file.string());
        const std::size_t boxes = m_boxes.Texts().size();
        CScopedFileDialogService answered(&m_files);
        m_files.QueueFile({file.string(), openEntry});
        Trigger(ID_FILE_OPEN);
        EXPECT_EQ(m_boxes.Texts().size(), boxes) << m_boxes.Texts().back();
        CVornAPLDoc* doc = m_app->CurrentDocument();
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->GetTitle(), file.string());
        const std::vector<std::uint16_t> opened = Pixels(doc);
        ASSERT_EQ(opened.size(), pixels.size());
        int w = 0, h = 0;
        doc->GetImageSize(-1, &w, &h);
        const std::size_t frame = static_cast<std::size_t>(w) * h;
        const std::size_t kept = rows < 0 ? frame : static_cast<std::size_t>(w) * rows;
        for (std::size_t at = 0; at < opened.size(); at += frame)
            EXPECT_TRUE(
                std::equal(opened.begin() + at, opened.begin() + at + kept, pixels.begin() + at))
                << "frame " << at / frame;
    }

    static std::string FirstLine(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::string line;
        std::getline(in, line);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }
    static std::vector<std::string> Files(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        if (!std::filesystem::is_directory(folder)) return names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    static int CountItems(const std::string& line) {
        return line.empty() ? 0 : static_cast<int>(std::count(line.begin(), line.end(), ',')) + 1;
    }

    // The file dialog of the platform, not the test's stand-in.
    CScopedFileDialogService m_realFiles{nullptr};
};

TEST_F(SaveAsTest, EveryAreaEntryWritesItsOwnFormat) {
    AcquireInMode(ID_AREA_SCANNING_MODE, 2);
    int w = 0, h = 0;
    m_app->CurrentDocument()->GetImageSize(-1, &w, &h);
    ASSERT_GT(w, 1);
    ASSERT_GT(h, 1);
    ASSERT_LE(h, 256);
    ASSERT_NE(w, h);
    const std::vector<std::string> list = {
        "Binary Data Files (*.bin)",        "Text Data Files (*.txt)",
        "Text Raw Data Files (*.txt)",      "Text Split Raw Data Files 1 (*.)",
        "Text Split Raw Data Files 2 (*.)", "Text Raw Data In Column-wise (*.)",
        "Text Data Files (*.csv)",          "Text Raw Data Files (*.csv)"};
    const std::vector<std::uint16_t> pixels = Pixels(m_app->CurrentDocument());
    for (int entry = 1; entry <= 8; ++entry) {
        SCOPED_TRACE(entry);
        const std::filesystem::path file = SaveAs(entry, "area", list);
        const std::filesystem::path folder = file.parent_path() / file.filename();
        switch (entry) {
            case 1:
                EXPECT_EQ(FirstLine(file).substr(0, 4), "VORN");
                break;
            case 2:
            case 7:
                EXPECT_EQ(FirstLine(file).rfind("[@INI FORMAT]", 0), 0u);
                break;
            case 3:
            case 8:  // the frames as image rows
                EXPECT_EQ(CountItems(FirstLine(file)), w);
                break;
            case 4:  // a folder of one file per frame, rows of the whole width
                EXPECT_TRUE(std::filesystem::is_directory(folder));
                EXPECT_EQ(Files(folder), (std::vector<std::string>{"area4_1.txt", "area4_2.txt"}));
                EXPECT_EQ(CountItems(FirstLine(folder / "area4_1.txt")), w);
                break;
            case 5: {  // one file per frame and block of 256 columns
                EXPECT_TRUE(std::filesystem::is_directory(folder));
                const std::vector<std::string> names = Files(folder);
                ASSERT_FALSE(names.empty());
                EXPECT_EQ(names.front(), "area5_1_1.txt");
                EXPECT_EQ(CountItems(FirstLine(folder / "area5_1_1.txt")), std::min(w, 256));
                break;
            }
            case 6: {  // one file per frame, a line per column
                EXPECT_TRUE(std::filesystem::is_directory(folder));
                EXPECT_EQ(Files(folder), (std::vector<std::string>{"area6_1.txt", "area6_2.txt"}));
                const std::string line = FirstLine(folder / "area6_1.txt");
                ASSERT_FALSE(line.empty());
                EXPECT_EQ(line[0], ' ');
                EXPECT_EQ(CountItems(line), h);
                break;
            }
            default:
                break;
        }
    }
    // The measurement files open under the names they were given.
    const std::filesystem::path dir = m_folders.Win() / "saved";
    ReopensAsTheSame(dir / "area1.bin", 1, pixels);
    ReopensAsTheSame(dir / "area2.txt", 2, pixels);
    ReopensAsTheSame(dir / "area7.csv", 2, pixels);
}

TEST_F(SaveAsTest, EveryLineEntryWritesItsOwnFormat) {
    AcquireInMode(ID_LINE_SCANNING_MODE, 1);
    const std::vector<std::string> list = {"Binary Data Files (*.bin)", "Text Data Files (*.txt)",
                                           "Text Raw Data Files (*.txt)", "Text Data Files (*.csv)",
                                           "Text Raw Data Files (*.csv)"};
    const std::vector<std::uint16_t> pixels = Pixels(m_app->CurrentDocument());
    for (int entry = 1; entry <= 5; ++entry) {
        SCOPED_TRACE(entry);
        const std::filesystem::path file = SaveAs(entry, "line", list);
        const std::string first = FirstLine(file);
        if (entry == 1) EXPECT_EQ(first.substr(0, 4), "VORN");
        else if (entry == 2 || entry == 4) EXPECT_EQ(first.rfind("[@INI FORMAT]", 0), 0u);
        else EXPECT_EQ(first.rfind("Pixel Number,AVE,SD,PP,MAX,MIN", 0), 0u) << first;
    }
    const std::filesystem::path dir = m_folders.Win() / "saved";
    // The text files of the line mode hold the first row of each frame.
    ReopensAsTheSame(dir / "line1.bin", 1, pixels);
    ReopensAsTheSame(dir / "line2.txt", 2, pixels, 1);
    ReopensAsTheSame(dir / "line4.csv", 2, pixels, 1);
}

// Save Image from the image view: the Tiff entry and a bare name write a TIFF named ".tif", the
// Bitmap entry a BMP named ".bmp".
TEST_F(SaveAsTest, SaveImageNamesThePictureAfterTheChosenType) {
    AcquireInMode(ID_AREA_SCANNING_MODE, 2);
    CVornAPLDoc* doc = m_app->CurrentDocument();
    QMdiSubWindow* image = doc->FindViewFrame(VIEWID_IMAGE);
    ASSERT_NE(image, nullptr);
    Frame().MdiClient()->setActiveSubWindow(image);
    Pump();
    const std::filesystem::path dir = m_folders.Win() / "pictures";
    std::filesystem::create_directories(dir);
    struct Case {
        int entry;
        const char* name;
        const char* file;
        std::string magic;
    } cases[] = {{2, "picture", "picture.tif", std::string("II*\0", 4)},
                 {1, "picture", "picture.bmp", "BM"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> offered;
        AnswerSaveDialog(c.entry, (dir / c.name).string(), &offered);
        Trigger(ID_SAVE_IMAGE);
        EXPECT_EQ(offered,
                  (std::vector<std::string>{"Bitmap Files (*.bmp)", "Tiff Files (*.tif)"}));
        std::ifstream in(dir / c.file, std::ios::binary);
        ASSERT_TRUE(in.good());
        std::string head(c.magic.size(), '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        EXPECT_EQ(head, c.magic);
    }
    EXPECT_EQ(Files(dir), (std::vector<std::string>{"picture.bmp", "picture.tif"}));
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(MainWindowTest, AFilterOutsideTheListIsAnErrorNotAnotherEntry) {
    // A dialog whose chosen filter is none of the list's entries chooses nothing.
    m_dialogs.QueueHandler([](QDialog& d) {
        auto* fd = dynamic_cast<QFileDialog*>(&d);
        EXPECT_NE(fd, nullptr);
        if (fd == nullptr) return int(QDialog::Rejected);
        fd->setNameFilters({"Something Else (*.xyz)"});
        if (auto* name = fd->findChild<QLineEdit*>("fileNameEdit")) name->setText("/tmp/never.xyz");
        static_cast<QDialog*>(fd)->accept();
        return d.result();
    });
    tagFILE_DIALOG_INFO info;
    info.open = false;
    info.filter = "Binary Data Files (*.bin)|*.bin|Text Split Raw Data Files 1 |*.|";
    info.filterIndex = 1;
    CQtFileDialogService qt;
    EXPECT_FALSE(qt.GetFileName(info, nullptr));
    EXPECT_EQ(info.filterIndex, 0);
}

// ---------------------------------------------------------------------------------------------
// Quit and restart, the Window menu

TEST_F(MainWindowTest, QuitAndRestartKeepsTheOpenViews) {
    StartConnected("K20946", false);
    ASSERT_EQ(m_app->MeasureMode(), 2);  // the camera's binning asks for the area mode
    Trigger(ID_VIEW_SPREADSHEET);
    Trigger(ID_VIEW_MULTI_X);
    CVornAPLDoc* doc = m_app->CurrentDocument();
    ASSERT_EQ(doc->IsViewVisible(VIEWID_IMAGE), 1);
    ASSERT_EQ(doc->IsViewVisible(VIEWID_SPREADSHEET), 1);
    ASSERT_EQ(doc->IsViewVisible(VIEWID_MULTI_X), 1);
    ASSERT_EQ(doc->IsViewVisible(VIEWID_MULTI_Y), 0);

    // Quit as the program does: the frame closes (the hardware question answered Yes), then the
    // application ends.
    m_boxes.SetAnswer(IDYES);
    EXPECT_TRUE(Frame().close());
    m_app->ExitInstance();
    m_app->GetDevice().Connect(CONNECT_NONE, "", "", 0);
    m_app.reset();

    std::string profile = (m_folders.Win() / "Vorn-USBWin.ini").string();
    CProfileIO::SetFile(profile);
    auto shown = [](const char* key) {
        int value = -1;
        CProfileIO::ReadInt("Measure.Frame.Show.State", key, value);
        return value;
    };
    EXPECT_EQ(shown("Frame.Image"), 1);
    EXPECT_EQ(shown("Frame.Spread.Sheet"), 1);
    EXPECT_EQ(shown("Frame.Multi.X.Profile"), 1);
    EXPECT_EQ(shown("Frame.Multi.Y.Profile"), 0);
    EXPECT_EQ(shown("Frame.Single.Profile"), 0);

    Start();
    ConnectThroughTheMenu();
    doc = m_app->CurrentDocument();
    EXPECT_EQ(doc->IsViewVisible(VIEWID_IMAGE), 1);
    EXPECT_EQ(doc->IsViewVisible(VIEWID_SPREADSHEET), 1);
    EXPECT_EQ(doc->IsViewVisible(VIEWID_MULTI_X), 1);
    EXPECT_EQ(doc->IsViewVisible(VIEWID_MULTI_Y), 0);
}

TEST_F(MainWindowTest, TheWindowMenuListsTheOpenWindowsAndActivatesTheChosenOne) {
    StartConnected("K20946", false);
    Trigger(ID_VIEW_SPREADSHEET);
    QMdiArea* mdi = Frame().MdiClient();
    ASSERT_EQ(mdi->subWindowList().size(), 2);
    ASSERT_EQ(mdi->activeSubWindow()->windowTitle().toStdString(), "Spread Sheet");

    QMenu* window = nullptr;
    for (QAction* a : Frame().menuBar()->actions())
        if (a->menu() != nullptr && a->text() == "&Window") window = a->menu();
    ASSERT_NE(window, nullptr);
    emit window->aboutToShow();
    std::vector<std::string> listed;
    QAction* first = nullptr;
    for (QAction* a : window->actions()) {
        if (a->isSeparator() || a->data().toInt() < ID_FIRST_MDICHILD) continue;
        listed.push_back(a->text().toStdString() + (a->isChecked() ? " *" : ""));
        if (first == nullptr) first = a;
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"&1 Measure [ Image ]", "&2 Spread Sheet *"}));
    ASSERT_NE(first, nullptr);
    first->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(mdi->activeSubWindow()->windowTitle().toStdString(), "Measure [ Image ]");

    // Shown again, the list follows the windows: a closed one leaves it.
    delete m_app->CurrentDocument()->FindViewFrame(VIEWID_SPREADSHEET);
    emit window->aboutToShow();
    listed.clear();
    for (QAction* a : window->actions())
        if (!a->isSeparator() && a->data().toInt() >= ID_FIRST_MDICHILD)
            listed.push_back(a->text().toStdString());
    EXPECT_EQ(listed, std::vector<std::string>{"&1 Measure [ Image ]"});
}

// ---------------------------------------------------------------------------------------------
// What the window shows

TEST_F(MainWindowTest, TheDefaultSimulatedCameraShowsAWorkingTriggerMode) {
    // The simulator as the program starts it without a configuration.
    m_sim->Detach();
    m_sim = camsim::Simulator::FromEnvironment();
    m_sim->SetClock(&m_clock);
    m_sim->Attach();
    m_camera = m_sim->Cameras().front();
    Start();
    ConnectThroughTheMenu();
    auto* trigger = Frame().ExposureBar()->findChild<QComboBox*>(QString::number(IDC_EXP_TRIGGER));
    ASSERT_NE(trigger, nullptr);
    EXPECT_GE(trigger->currentIndex(), 0);
    EXPECT_FALSE(trigger->currentText().isEmpty());
    auto* exposure = Frame().ExposureBar()->findChild<QWidget*>(QString::number(IDC_EXP_EXPOSURE));
    ASSERT_NE(exposure, nullptr);
    EXPECT_TRUE(exposure->isEnabled());
}

TEST_F(MainWindowTest, TheMessagePaneLeavesTheCycleCounterAfterStopAndNew) {
    StartConnected("K20946", false);
    SetCount(2);
    Trigger(ID_MONITOR);
    ASSERT_TRUE(PumpEventsUntil([&] { return Frame().GetMonitoringCycle() >= 1; }));
    Frame().OnSetMessageString("Ready");  // a prompt while monitoring shows the counter
    ASSERT_EQ(Frame().GetPaneText(0).rfind("[ ", 0), 0u) << Frame().GetPaneText(0);
    Trigger(ID_STOP);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Frame().GetPaneText(0), "Ready");

    Trigger(ID_MONITOR);
    ASSERT_TRUE(PumpEventsUntil([&] { return m_app->GetDevice().GetMeasureState() == 2; }));
    Frame().OnSetMessageString("Ready");
    Trigger(ID_STOP);
    ASSERT_TRUE(WaitIdle());
    Frame().SetPaneText(0, "[ 0 ]");  // as a prompt during the monitoring left it
    Trigger(ID_FILE_NEW);
    EXPECT_EQ(Frame().GetPaneText(0), "Ready");
}

TEST_F(MainWindowTest, CoolingTickedOfflineSaysSoAndStaysOff) {
    StartConnected("K22031", false);
    ASSERT_EQ(m_app->GetDevice().GetCameraType(), 0x20011);
    // Offline through the Connection dialog.
    m_dialogs.QueueHandler([](QDialog& d) {
        auto* none = d.findChild<QAbstractButton*>("1179");
        EXPECT_NE(none, nullptr);
        if (none != nullptr) none->click();
        d.findChild<QPushButton*>("1")->click();
        return d.result();
    });
    Trigger(ID_CONNECTION);
    ASSERT_EQ(VornGetDeviceTypeID(), 0);
    auto* cooling = Frame().CoolingBar()->findChild<QCheckBox*>(QString::number(IDC_COOLING_CHECK));
    ASSERT_NE(cooling, nullptr);
    ASSERT_TRUE(cooling->isEnabled());  // the type's switch stays offered offline
    m_boxes.Clear();
    m_sim->ClearLog();
    cooling->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(cooling->isChecked());
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_FALSE(m_boxes.Texts()[0].empty());
    EXPECT_TRUE(CommandLines().empty());
}

TEST_F(MainWindowTest, TimerAcquireCountEditAndItsUpDownShowOneValue) {
    StartConnected("K20946", true);
    std::string edit, updown, afterStep, afterStepEdit;
    m_dialogs.QueueHandler([&](QDialog& d) {
        auto* line = d.findChild<QLineEdit*>(QString::number(IDC_TA_LINE_COUNT));
        auto* spin = d.findChild<QSpinBox*>(QString::number(IDC_TA_LINE_COUNT_SPIN));
        EXPECT_NE(line, nullptr);
        EXPECT_NE(spin, nullptr);
        if (line == nullptr || spin == nullptr) return int(QDialog::Rejected);
        // The user types a count; the up-down then steps from it.
        line->selectAll();
        line->insert("2");
        edit = line->text().toStdString();
        updown = std::to_string(spin->value());
        spin->stepUp();
        afterStep = std::to_string(spin->value());
        afterStepEdit = line->text().toStdString();
        return int(QDialog::Rejected);
    });
    Trigger(ID_TIMER_ACQUIRE);
    EXPECT_EQ(edit, "2");
    EXPECT_EQ(updown, "2");
    EXPECT_EQ(afterStep, "3");
    EXPECT_EQ(afterStepEdit, "3");
}

TEST_F(MainWindowTest, ACameraThatSendsNoFrameShowsDashesInTheLineGroups) {
    StartConnected("K20946", false);
    Trigger(ID_AREA_SCANNING_MODE);
    CVornAPLDoc* doc = m_app->CurrentDocument();
    QMdiSubWindow* frame = doc->FindViewFrame(VIEWID_IMAGE);
    ASSERT_NE(frame, nullptr);
    auto* view = dynamic_cast<CMeas2DImageView*>(frame->widget());
    ASSERT_NE(view, nullptr);
    // The camera stalls: the acquisition starts, no frame arrives, Stop ends it.
    m_camera->SetFrameMode(camsim::FrameMode::Stall);
    SetCount(1);
    Trigger(ID_ACQUIRE);
    ASSERT_TRUE(PumpEventsUntil([&] { return m_app->GetDevice().GetMeasureState() != 0; }));
    Trigger(ID_STOP);
    ASSERT_TRUE(WaitIdle());
    doc->UpdateViews(HINT_ALL);
    EXPECT_EQ(view->IsDataValid(), 0);
    for (int id : {IDC_XL_MAX_POS, IDC_XL_MAX_VALUE, IDC_YL_MAX_POS, IDC_YL_MAX_VALUE}) {
        auto* field = view->findChild<QWidget*>(QString::number(id));
        ASSERT_NE(field, nullptr) << id;
        QString text;
        if (auto* l = qobject_cast<QLabel*>(field)) text = l->text();
        else if (auto* e = qobject_cast<QLineEdit*>(field)) text = e->text();
        EXPECT_TRUE(text.trimmed().startsWith("---")) << id << ": " << text.toStdString();
    }
}

// ---------------------------------------------------------------- typed numbers

// What the user types that is not wholly one number of a spin edit's kind is refused as a value
// outside its range is: the range message, nothing sent, the setup dialog open on the field. The
// texts are typed into the in-place edit, then OK is clicked with the mouse.
struct TypedFieldCase {
    const char* model;
    int command;
    const char* page;
    int spin;
    int radioFirst;  // a radio button that enables the field, or 0
    const char* range;
    std::vector<std::string> texts;  // "" is the text emptied with Backspace
};

class TypedFieldTest : public MainWindowTest,
                       public ::testing::WithParamInterface<TypedFieldCase> {};

// Clicks into a spin edit's text and types `text` into the in-place edit it opens.
void TypeInto(CSpinEdit* spin, const std::string& text) {
    QTest::mouseClick(spin, Qt::LeftButton, {}, spin->TextRect().center());
    ASSERT_TRUE(spin->IsEditOpen());
    if (text.empty()) QTest::keyClick(spin->GetEdit(), Qt::Key_Backspace);
    else QTest::keyClicks(spin->GetEdit(), QString::fromStdString(text));
}

TEST_P(TypedFieldTest, AnIllFormedNumberIsRefusedWithTheRangeAndNothingIsSent) {
    const TypedFieldCase& c = GetParam();
    StartConnected(c.model, true);
    m_dialogs.QueueHandler([&](QDialog& d) {
        auto& dialog = dynamic_cast<CSetupDialog&>(d);
        CSetupSheet* sheet = dialog.Sheet();
        QWidget* page = nullptr;
        for (int i = 0; i < sheet->count(); ++i)
            if (sheet->tabText(i) == QLatin1String(c.page)) page = sheet->widget(i);
        EXPECT_NE(page, nullptr) << c.page;
        if (page == nullptr) return int(QDialog::Rejected);
        sheet->setCurrentWidget(page);
        d.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        if (c.radioFirst != 0)
            QTest::mouseClick(page->findChild<QAbstractButton*>(QString::number(c.radioFirst)),
                              Qt::LeftButton);
        auto* spin = page->findChild<CSpinEdit*>(QString::number(c.spin));
        EXPECT_NE(spin, nullptr);
        if (spin == nullptr) return int(QDialog::Rejected);
        EXPECT_TRUE(spin->isEnabled());
        const double before = spin->GetValue();
        for (const std::string& text : c.texts) {
            SCOPED_TRACE("typed \"" + text + "\"");
            m_sim->ClearLog();
            m_boxes.Clear();
            TypeInto(spin, text);
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
            EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{c.range});
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(QApplication::focusWidget(), spin);
            EXPECT_EQ(spin->GetValue(), before);
            // (queries of the temperature monitor may come while the text is typed)
            EXPECT_EQ(SettingLines(), std::vector<std::string>{});
        }
        dialog.CancelButton()->click();
        return d.result();
    });
    Trigger(c.command);
}

INSTANTIATE_TEST_SUITE_P(
    SetupPages, TypedFieldTest,
    ::testing::Values(
        // An integer field: the cooling range's upper end.
        TypedFieldCase{"K22031",
                       ID_FACTORY_SETUP3,
                       "Available Cooling Temperature",
                       1494,
                       0,
                       "an input range is from -50 to 100",
                       {"--5", "-", "+-2", "1-2", "3.7", "+", ".", "", "5 5", "`"}},
        // A real field: the manual proportional term of the PID parameters.
        TypedFieldCase{"K22031",
                       ID_FACTORY_SETUP3,
                       "PID Parameter",
                       1049,
                       1100,
                       "an input range is from -1,000.00 to 1,000.00",
                       {"--5", "-", "1.2.3", "1-2", ".", "-.", "", "2 5", "`", "1.555"}},
        // A binary field (no page has a hexadecimal one; its filter leaves the same gaps): a
        // register of the CCD signal processor.
        TypedFieldCase{"K20946",
                       ID_FACTORY_SETUP2,
                       "CCD Signal Processor",
                       1266,
                       0,
                       "an input range is from 00000000000 to 11111111111",
                       {"1 0", "", " ", "`1"}}),
    [](const auto& info) {
        return std::string(info.param.model) + "_" + std::to_string(info.index);
    });

// The same in a control bar: the Exposure Timebase bar's exposure time sends nothing for an
// ill-formed number and keeps its value; a well-formed one is sent.
TEST_F(MainWindowTest, AnIllFormedExposureTypedIntoTheBarIsRefusedAndNothingIsSent) {
    StartConnected("K20946", false);
    auto* spin = Frame().ExposureBar()->findChild<CSpinEdit*>(QString::number(IDC_EXP_EXPOSURE));
    ASSERT_NE(spin, nullptr);
    ASSERT_TRUE(spin->isEnabled());
    Frame().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    const double before = spin->GetValue();
    for (const std::string text : {"--5", "-", "+-2", "1-2", "3.7", "", "`"}) {
        SCOPED_TRACE("typed \"" + text + "\"");
        m_sim->ClearLog();
        m_boxes.Clear();
        TypeInto(spin, text);
        QTest::keyClick(spin->GetEdit(), Qt::Key_Return);
        ASSERT_EQ(m_boxes.Texts().size(), 1u);
        EXPECT_EQ(m_boxes.Texts()[0].rfind("an input range is from 0 to ", 0), 0u)
            << m_boxes.Texts()[0];
        EXPECT_EQ(spin->GetValue(), before);
        EXPECT_EQ(CommandLines(), std::vector<std::string>{});
    }
    m_sim->ClearLog();
    m_boxes.Clear();
    TypeInto(spin, "25");
    QTest::keyClick(spin->GetEdit(), Qt::Key_Return);
    EXPECT_TRUE(m_boxes.Texts().empty());
    EXPECT_EQ(spin->GetValue(), 25);
    EXPECT_FALSE(CommandLines().empty());
}

// Timer Acquire's interval messages are reached by typing: the edit keeps what was typed, and
// Start refuses it with its message and starts nothing.
TEST_F(MainWindowTest, TimerAcquireRefusesTypedIntervalsOutsideTheirLimits) {
    StartConnected("K20946", true);
    const std::filesystem::path dir = m_folders.Base() / "timer";
    struct Case {
        int unit;  // the radio button
        const char* start;
        const char* update;
        const char* message;
    } cases[] = {
        {IDC_TA_SEC, "10", "9", "Minimum Time of the Update Interval should be more than 10 sec"},
        {IDC_TA_MIN, "10", "0", "Minimum Time of the Update Interval should be more than 1 min"},
        {IDC_TA_MIN, "10", "1001", "Maximum Time should not be greater than 1000min"},
        {IDC_TA_MIN, "1001", "10", "Maximum Time should not be greater than 1000min"},
        {IDC_TA_SEC, "1001", "10", "Maximum Time should not be greater than 1000sec"},
    };
    m_dialogs.QueueHandler([&](QDialog& d) {
        auto& dialog = dynamic_cast<CTimeAcqrDlg&>(d);
        const auto find = [&d](int id) { return d.findChild<QWidget*>(QString::number(id)); };
        const auto type = [&](int id, const char* text) {
            auto* edit = dynamic_cast<QLineEdit*>(find(id));
            QTest::mouseClick(edit, Qt::LeftButton);
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, QString::fromLatin1(text));
            return edit;
        };
        QTest::mouseClick(find(IDC_TA_FILE_SETTING), Qt::LeftButton);
        d.activateWindow();  // back from File Setting
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.message + std::string(" ") + c.start + " " + c.update);
            m_sim->ClearLog();
            m_boxes.Clear();
            QWidget* unit = find(c.unit);  // clicked on its circle
            QTest::mouseClick(unit, Qt::LeftButton, {}, QPoint(6, unit->height() / 2));
            EXPECT_TRUE(dynamic_cast<QAbstractButton*>(unit)->isChecked());
            QLineEdit* start = type(IDC_TA_START_INTERVAL, c.start);
            QLineEdit* update = type(IDC_TA_UPDATE_INTERVAL, c.update);
            QTest::mouseClick(find(IDC_TA_START), Qt::LeftButton);  // the edit loses the focus
            EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{c.message});
            EXPECT_EQ(start->text().toStdString(), c.start);
            EXPECT_EQ(update->text().toStdString(), c.update);
            EXPECT_FALSE(dialog.IsWaiting());
            EXPECT_FALSE(dialog.IsAcquiring());
            EXPECT_TRUE(find(IDC_TA_START)->isEnabled());
            EXPECT_FALSE(find(IDC_TA_STOP)->isEnabled());
            EXPECT_EQ(CommandLines(), std::vector<std::string>{});
        }
        return int(QDialog::Rejected);
    });
    m_dialogs.QueueHandler([&](QDialog& d) {
        auto* name = d.findChild<QLineEdit*>(QString::number(IDC_FS_FILE_NAME));
        QTest::keyClicks(name, "t");
        d.findChild<QLineEdit*>(QString::number(IDC_FS_DIRECTORY))
            ->setText(QString::fromStdString(dir.string()));
        d.findChild<QPushButton*>("1")->click();
        return d.result();
    });
    Trigger(ID_TIMER_ACQUIRE);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "t"));
}

// In a dialog the same: Restriction Setup and System Gain, their OK clicked with the mouse after
// an ill-formed number was typed, stay open and write nothing.
TEST_F(MainWindowTest, AnIllFormedNumberTypedIntoADialogKeepsItOpenAndWritesNothing) {
    StartConnected("K20946", true);
    const auto clickOn = [](QWidget* w, QPoint at = QPoint()) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
    };
    const auto find = [](QWidget& d, int id) { return d.findChild<QWidget*>(QString::number(id)); };

    bool restrictionOpen = false;
    m_dialogs.QueueHandler([&](QDialog& d) {
        d.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        clickOn(find(d, 1420), QPoint(6, find(d, 1420)->height() / 2));  // "limit" frame rate
        auto* spin = d.findChild<CSpinEdit*>(QString::number(1425));
        EXPECT_NE(spin, nullptr);
        if (spin == nullptr) return int(QDialog::Rejected);
        TypeInto(spin, "1-2");
        clickOn(find(d, 1));
        restrictionOpen = d.isVisible();
        EXPECT_EQ(QApplication::focusWidget(), spin);
        return int(QDialog::Rejected);
    });
    m_boxes.Clear();
    Trigger(ID_RESTRICTION_SETUP);
    EXPECT_TRUE(restrictionOpen);
    EXPECT_EQ(m_boxes.Texts(), std::vector<std::string>{"an input range is from 0 to 65,535"});
    std::string mode;
    CProfileIO::SetFile((m_folders.Prog() / "Restrict.ini").string());
    EXPECT_FALSE(CProfileIO::ReadString("Restrict.FrameRate", "Mode", mode)) << mode;

    Trigger(ID_SYSTEM_GAIN);
    QDialog* gain = Frame().findChild<QDialog*>("253");
    ASSERT_NE(gain, nullptr);
    ASSERT_TRUE(gain->isVisible());
    gain->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(gain));
    auto* spin = gain->findChild<CSpinEdit*>(QString::number(1608));
    ASSERT_NE(spin, nullptr);
    for (const char* text : {"--5", "1.2.3"}) {
        SCOPED_TRACE(text);
        m_sim->ClearLog();
        m_boxes.Clear();
        TypeInto(spin, text);
        clickOn(find(*gain, 1));
        EXPECT_TRUE(gain->isVisible());
        EXPECT_EQ(m_boxes.Texts(),
                  std::vector<std::string>{"an input range is from 0.00 to 255.99"});
        EXPECT_EQ(QApplication::focusWidget(), spin);
        EXPECT_EQ(CommandLines(), std::vector<std::string>{});
    }
    clickOn(find(*gain, 2));
}

}  // namespace
