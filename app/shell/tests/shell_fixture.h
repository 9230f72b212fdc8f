// A started application on the offscreen platform: temporary Windows and program folders (the
// program folder holds the command library), a simulator with the cameras a test adds, and the
// message, dialog and file dialog services answered by the test.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DialogService.h"
#include "MainFrame.h"
#include "MessageService.h"
#include "Resource.h"
#include "SpinEdit.h"
#include "SystemGainDlg.h"
#include "VornAPLDoc.h"
#include "VornAPLApp.h"
#include "VornUSBDrv.h"
#include "camsim/camsim.h"
#include "camsim/iic.h"
#include "camsim/tempctl.h"
#include "event_wait.h"
#include "test_support.h"

// Opens the spin edit's typing with a click on its text, types over what it shows and ends it
// with Return; false when the typing does not open.
inline bool TypeOverHeld(CSpinEdit& spin, const char* text) {
    QTest::mouseClick(&spin, Qt::LeftButton, {}, spin.TextRect().center());
    if (!spin.IsEditOpen()) return false;
    spin.GetEdit()->selectAll();
    QTest::keyClicks(spin.GetEdit(), text);
    QTest::keyClick(spin.GetEdit(), Qt::Key_Return);
    return true;
}

class ShellTest : public ::testing::Test {
protected:
    ShellTest() : m_folders("shell", true) { NewSimulator(); }

    // An attached simulator without cameras until a test adds one: no default camera.
    void NewSimulator() {
        m_sim = std::make_unique<camsim::Simulator>();
        m_sim->SetClock(&m_clock);
        m_sim->Attach();
    }

    // Builds and starts the application (frame shown, no document).
    void Start() {
        m_app = std::make_unique<CVornAPLApp>();
        m_app->GetDevice().SetClock(&m_clock);
        static char name[] = "Vorn-USB";
        char* argv[] = {name, nullptr};
        ASSERT_TRUE(m_app->InitInstance(1, argv));
        QApplication::processEvents();
    }

    camsim::Camera& AddCamera(const std::map<std::string, std::string>& keys) {
        camsim::CameraConfig config = camsim::DefaultCamera(camsim::Bus::Usb, 0);
        for (const auto& [k, v] : keys) {
            std::string error;
            EXPECT_TRUE(config.Apply(k, v, &error)) << k << ": " << error;
        }
        m_camera = &m_sim->AddCamera(config);
        return *m_camera;
    }

    // Connects the application's device to the camera added last and identifies it, as the
    // Connection dialog does.
    void Connect() {
        ASSERT_NE(m_camera, nullptr);
        ASSERT_EQ(
            m_app->GetDevice().Connect(CONNECT_USB, m_camera->Config().DevicePath().c_str(), "", 0),
            1);
        ASSERT_EQ(m_app->GetDevice().IdentifyCamera(), 1);
    }

    // A connected camera with a new document, opened through the menus: Connection (OK on the
    // dialog as it comes up) and New.
    void ConnectThroughTheMenu() {
        m_dialogs.QueueHandler([](QDialog& d) {
            d.findChild<QPushButton*>("1")->click();
            return d.result();
        });
        Trigger(ID_CONNECTION);
        ASSERT_NE(VornGetDeviceTypeID(), 0);
        ASSERT_NE(m_app->CurrentDocument(), nullptr);
        m_app->CurrentDocument()->SetClock(&m_clock);
    }

    // A measurement still running is ended before the application goes.
    void TearDown() override {
        if (m_app) {
            if (m_app->CurrentDocument() != nullptr)
                m_app->CurrentDocument()->AbortMeasurementAndWait();
            m_app->ExitInstance();
            m_app->GetDevice().Connect(CONNECT_NONE, "", "", 0);
        }
        m_app.reset();
        if (m_sim) m_sim->Detach();
        m_sim.reset();
    }

    CMainFrame& Frame() { return *m_app->MainFrame(); }
    CVornAPLDoc* Doc() { return m_app->CurrentDocument(); }

    // Keeps events flowing until no measurement runs, on the device or in the document.
    bool WaitIdle() {
        return PumpEventsUntil([&] {
            return m_app->GetDevice().GetMeasureState() == 0 &&
                   (Doc() == nullptr || !Doc()->IsMeasurementActive());
        });
    }

    // K20946 connected through the menu, in factory mode with its menus (System Gain and
    // Restriction Setup are factory items).
    void StartK20946InFactoryMode() {
        Start();
        AddCamera({{"model", "K20946"}});
        ConnectThroughTheMenu();
        if (::testing::Test::HasFatalFailure()) return;
        m_app->SetFactoryMode(1);
        Frame().ApplyFactoryMenus();
    }

    // StartK20946InFactoryMode with one acquired line in the document.
    void StartK20946WithALine() {
        StartK20946InFactoryMode();
        if (::testing::Test::HasFatalFailure()) return;
        Trigger(ID_ACQUIRE);
        ASSERT_TRUE(WaitIdle());
    }

    static void Pump() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }

    // Triggers a command as the user does: the menus run their update handlers, then the menu
    // item's action is triggered, as a click on it does. Fails when the item is missing or
    // greyed.
    void Trigger(int id) {
        Frame().UpdateCommandUI();
        QAction* action = Frame().MenuAction(id);
        ASSERT_NE(action, nullptr) << id;
        ASSERT_TRUE(action->isEnabled()) << id;
        action->trigger();
        Pump();
    }

    // Picks the rate panes' unit (0 per second, 1 microseconds) from the menu that a right click
    // on them opens, as the user does. Fails when the camera's type has no such menu or the item
    // is greyed.
    void PickRateUnit(int unit) {
        const QRect client = Frame().rect();
        const QPoint pane(client.width() - 40, client.height() - 5);
        QContextMenuEvent click(QContextMenuEvent::Mouse, pane, Frame().mapToGlobal(pane));
        QApplication::sendEvent(&Frame(), &click);
        QMenu* menu = Frame().RateMenu();
        ASSERT_TRUE(menu->isVisible()) << "no rate menu";
        QAction* item = menu->actions().at(unit);
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        menu->hide();
        Pump();
    }

    // Clicks the command's button on the measure or standard toolbar, as the user does; `found`
    // false when neither has one. Fails when the button is greyed.
    void ClickToolbarButton(int id, bool* found) {
        *found = false;
        Frame().UpdateCommandUI();
        for (QToolBar* bar : {Frame().MeasureToolBar(), Frame().StandardToolBar()})
            for (QAction* a : bar->actions()) {
                if (a->data().toInt() != id) continue;
                QWidget* button = bar->widgetForAction(a);
                ASSERT_NE(button, nullptr);
                ASSERT_TRUE(a->isEnabled()) << id;
                *found = true;
                QTest::mouseClick(button, Qt::LeftButton);
                Pump();
                return;
            }
    }

    // What reached the camera: command lines and measurement requests.
    std::vector<std::string> Sent() const {
        std::vector<std::string> out;
        for (const std::string& line : m_sim->Log())
            if (line.find(" CMD ") != std::string::npos || line.find(" IMG_") != std::string::npos)
                out.push_back(line);
        return out;
    }

    // The command lines the camera received since the log was last cleared, line ends dropped.
    std::vector<std::string> CommandLines() const {
        std::vector<std::string> out;
        for (const std::string& entry : m_sim->Log()) {
            const std::size_t at = entry.find(" CMD ");
            if (at == std::string::npos) continue;
            std::string line = entry.substr(at + 5);
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
            out.push_back(line);
        }
        return out;
    }

    // The command lines that set something: every line but the queries.
    std::vector<std::string> SettingLines() const {
        std::vector<std::string> out;
        for (std::string& line : CommandLines())
            if (line.rfind('?', 0) != 0) out.push_back(std::move(line));
        return out;
    }

    // Opens System Gain from the Setup menu and makes it the active window.
    void OpenSystemGain(CSystemGainDlg** dlg) {
        Trigger(ID_SYSTEM_GAIN);
        *dlg = Frame().SystemGainDlg();
        ASSERT_NE(*dlg, nullptr);
        ASSERT_TRUE((*dlg)->isVisible());
        (*dlg)->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(*dlg));
    }

    // Keeps events flowing until `done` answers true; false after `seconds` of real time.
    bool Waited(const std::function<bool()>& done, int seconds = 20) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // The state of a command as the frame's update handlers leave it.
    bool Enabled(int id) {
        EXPECT_FALSE(Frame().Actions(id).empty()) << id;
        return Frame().CommandState(id).m_enabled;
    }
    bool Checked(int id) { return Frame().CommandState(id).m_checked != 0; }

    CTempFolders m_folders;
    CFakeClock m_clock;
    CTestMessageService m_boxes;
    CScopedMessageService m_boxScope{&m_boxes};
    CTestDialogService m_dialogs;
    CScopedDialogService m_dialogScope{&m_dialogs};
    CTestFileDialogService m_files;
    CScopedFileDialogService m_fileScope{&m_files};
    std::unique_ptr<camsim::Simulator> m_sim;
    camsim::Camera* m_camera = nullptr;
    std::unique_ptr<CVornAPLApp> m_app;
};
