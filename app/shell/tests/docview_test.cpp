// The document templates, File ▸ New, Close and the view commands against the simulator, and
// the document's view registry with its window placements.
#include <QComboBox>
#include <QDialog>
#include <QMdiArea>
#include <QPushButton>
#include <QMdiSubWindow>

#include <fstream>

#include "DocTemplate.h"
#include "Meas2DGraphView.h"
#include "ProfileIO.h"
#include "Resource.h"
#include "VornAPLDoc.h"
#include "plat/profile.h"
#include "shell_fixture.h"

namespace {

// Checks which view windows a document opens, in which measure mode and at what place, by running
// commands on a started program and reading back the MDI children, the menu and the profile. A
// camera, where a test needs one, is connected before New, because New takes the mode and the
// first window from it and falls back to line mode without one. Closing a document writes its
// window states and places to the profile, and the next document reads them from there. The
// derived fixture at the end uses the same path to check what New writes to a camera with on-board
// cooling.
class DocViewTest : public ShellTest {
protected:
    // Replaces the simulator's cameras by one camera with the keys, connected.
    void UseCamera(const std::map<std::string, std::string>& keys) {
        // The device is disconnected while the old simulator is still attached; only then is the
        // simulator replaced, so no open connection outlives the camera behind it.
        m_app->GetDevice().Connect(CONNECT_NONE, "", "", 0);
        m_sim->Detach();
        NewSimulator();
        AddCamera(keys);
        Connect();
    }
    // The view ids of the MDI children, in creation order.
    std::vector<int> OpenViews() {
        // Reads the viewId property of each MDI child. The default order of subWindowList is
        // creation order, so comparing the result checks the number and the sequence of windows as
        // well as their kinds.
        std::vector<int> ids;
        for (QMdiSubWindow* w : Frame().MdiClient()->subWindowList())
            ids.push_back(w->property("viewId").toInt());
        return ids;
    }
    // Path of the profile the running program uses, so it can be asked for only after Start.
    std::string Profile() {
        std::string path;
        m_app->GetProfilePath(path);
        return path;
    }
};

// No camera is connected here, so this pins the fallback: mode 1 with exactly one window, and the
// menu that belongs to that view.
TEST_F(DocViewTest, NewOfflineOpensTheSingleLineViewInLineMode) {
    Start();
    m_app->OnFileNew();
    ASSERT_NE(Doc(), nullptr);
    EXPECT_EQ(Doc()->GetTitle(), "New Measurement");
    EXPECT_EQ(m_app->MeasureMode(), 1);
    EXPECT_EQ(OpenViews(), std::vector<int>{VIEWID_SINGLE_LINE});
    QMdiSubWindow* frame = Doc()->FindViewFrame(VIEWID_SINGLE_LINE);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->windowTitle(), "Measure [ Single Line Profile ]");
    EXPECT_EQ(frame->widget()->objectName(), "147");
    EXPECT_EQ(Frame().ActiveMenu(), IDR_SINGLE_LINE_TYPE);
    // The single line view, without frames: placeholders in its statistics.
    auto* view = dynamic_cast<CMeas2DGraphView*>(frame->widget());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetFieldText(IDC_SLP_AVERAGE), "------.--");
    EXPECT_EQ(view->GetFieldText(IDC_SLP_MAX_X), "------.-");
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// The index picks the value: 0 is the step, 1 the interval, 2 the tolerance. Each write uses a
// different number, so one that landed in the wrong place, or an index outside 0 to 2 that was not
// ignored, would show in the three reads.
TEST_F(DocViewTest, FirstDocumentRampBytesGoThroughTheServices) {
    Start();
    CDocumentAccess& services = DocumentAccess();
    EXPECT_EQ(services.HasFirstDocument(), 0);
    services.SetFirstDocumentRamp(0, 9);  // no document: nothing to change, no crash
    // A document of the image template is the first document.
    CVornAPLDoc* doc = m_app->CreateScratchDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(m_app->GetFirstDocument(), doc);
    EXPECT_EQ(services.HasFirstDocument(), 1);
    services.SetFirstDocumentRamp(0, 7);
    services.SetFirstDocumentRamp(1, 200);
    services.SetFirstDocumentRamp(2, 3);
    services.SetFirstDocumentRamp(3, 99);  // no such byte
    services.SetFirstDocumentRamp(-1, 98);
    EXPECT_EQ(doc->GetRampStep(), 7);
    EXPECT_EQ(doc->GetRampInterval(), 200);
    EXPECT_EQ(doc->GetRampTolerance(), 3);
    // Deleting the scratch document must also end its role as first document, otherwise the
    // services would go on reporting one.
    ASSERT_EQ(m_app->DeleteScratchDocument(doc), 1);
    EXPECT_EQ(services.HasFirstDocument(), 0);
}

// The binning text decides, not the IMG or LN in the composition. Rows one and two differ only in
// the composition and both give mode 2 with the image window; rows one and three differ only in
// the binning, and F&N in place of N&N gives mode 1 with the single line window.
TEST_F(DocViewTest, NewChoosesTheWindowByTheCameraKindAndItsBinning) {
    Start();
    struct Case {
        const char* model;
        const char* composition;
        const char* binning;
        int mode;
        int view;
    } cases[] = {
        {"K20946", "FFT,2P,HS,IMG,1,16B", "LPB/N&N", 2, VIEWID_IMAGE},
        {"K20946", "FFT,2P,HS,LN,1,16B", "LPB/N&N", 2, VIEWID_IMAGE},  // binning wins
        {"K20946", "FFT,2P,HS,IMG,1,16B", "LPB/F&N", 1, VIEWID_SINGLE_LINE},
        {"K20946", "FFT,2P,HS,LN,1,16B", "AB/1X", 2, VIEWID_IMAGE},
        {"K21449", "FFT,2P,HS,LN,1,16B", "AE/0,0,9,9", 2, VIEWID_IMAGE},  // type 0x2004
    };
    // Nothing closes the document between rows, so the one-element list expected from OpenViews
    // also proves that the window of the row before is gone.
    for (const auto& c : cases) {
        UseCamera({{"model", c.model}, {"text.com", c.composition}, {"text.bpf", c.binning}});
        m_app->OnFileNew();
        ASSERT_NE(Doc(), nullptr) << c.binning;
        EXPECT_EQ(m_app->MeasureMode(), c.mode) << c.composition << " " << c.binning;
        EXPECT_EQ(OpenViews(), std::vector<int>{c.view}) << c.composition << " " << c.binning;
        EXPECT_EQ(Frame().ActiveMenu(),
                  c.view == VIEWID_IMAGE ? IDR_IMAGE_TYPE : IDR_SINGLE_LINE_TYPE);
    }
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// Runs in area mode, where the two line views are disabled and the multi X view is offered. The
// active menu is checked after each change of the active window because it follows the view in
// front.
TEST_F(DocViewTest, ViewCommandsOpenActivateAndFollowTheMeasureMode) {
    Start();
    AddCamera({{"model", "K20946"}});
    Connect();
    ASSERT_TRUE(Frame().ExecuteCommand(ID_FILE_NEW));
    ASSERT_NE(Doc(), nullptr);
    EXPECT_EQ(m_app->MeasureMode(), 2);
    EXPECT_FALSE(Enabled(ID_VIEW_SINGLE_LINE));
    EXPECT_FALSE(Enabled(ID_VIEW_MULTI_LINE));
    EXPECT_TRUE(Enabled(ID_VIEW_MULTI_X));
    EXPECT_TRUE(Enabled(ID_ACQUIRE));
    EXPECT_TRUE(Enabled(ID_FILE_CLOSE));
    EXPECT_FALSE(Enabled(ID_STOP));

    ASSERT_TRUE(Frame().ExecuteCommand(ID_VIEW_MULTI_X));
    EXPECT_TRUE(Doc()->AreProfileLinesShown(1));
    ASSERT_TRUE(Frame().ExecuteCommand(ID_VIEW_SPREADSHEET));
    // A newly opened view becomes the active window, and the menu switches to its type along with
    // it.
    QMdiSubWindow* sheet = Doc()->FindViewFrame(VIEWID_SPREADSHEET);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), "Spread Sheet");
    EXPECT_EQ(Frame().MdiClient()->activeSubWindow(), sheet);
    EXPECT_EQ(Frame().ActiveMenu(), IDR_SPREADSHEET_TYPE);
    EXPECT_EQ(Frame().MenuAction(ID_SHEET_HEX)->text(), "H&ex Mode");

    // An open kind is activated, not made twice.
    ASSERT_TRUE(Frame().ExecuteCommand(ID_VIEW_IMAGE));
    EXPECT_EQ(OpenViews(), (std::vector<int>{VIEWID_IMAGE, VIEWID_MULTI_X, VIEWID_SPREADSHEET}));
    EXPECT_EQ(Frame().MdiClient()->activeSubWindow(), Doc()->FindViewFrame(VIEWID_IMAGE));
    EXPECT_EQ(Frame().ActiveMenu(), IDR_IMAGE_TYPE);
    // The multi X window still counts as visible although the image window is now in front of it.
    EXPECT_EQ(Doc()->IsAnyProfileViewVisible(), 1);
    // An id that belongs to no view kind gives null and opens nothing.
    EXPECT_EQ(Doc()->OpenView(999), nullptr);
}

// Takes a window's state through the whole round trip: set by hand, written on Close, read by the
// next New. The second New is offline too, so it opens the single line window first and adds the
// stored spreadsheet after it.
TEST_F(DocViewTest, CloseStoresTheVisibleKindsAndTheNextNewRestoresThem) {
    Start();
    m_app->OnFileNew();  // offline: line mode, single line
    ASSERT_NE(Doc(), nullptr);
    Doc()->OpenView(VIEWID_SPREADSHEET);
    QMdiSubWindow* sheet = Doc()->FindViewFrame(VIEWID_SPREADSHEET);
    ASSERT_NE(sheet, nullptr);
    // The profile holds edges, not a size: left 30 plus width 300 gives right 330, and top 40 plus
    // height 200 gives bottom 240.
    sheet->setGeometry(30, 40, 300, 200);
    ASSERT_TRUE(Frame().ExecuteCommand(ID_FILE_CLOSE));
    EXPECT_EQ(Doc(), nullptr);
    EXPECT_TRUE(OpenViews().empty());
    EXPECT_EQ(Frame().ActiveMenu(), IDR_MAINFRAME);
    const std::string profile = Profile();
    EXPECT_EQ(plat::ReadProfileValue(profile, "Measure.Frame.Show.State", "Frame.Spread.Sheet", ""),
              "1");
    EXPECT_EQ(
        plat::ReadProfileValue(profile, "Measure.Frame.Show.State", "Frame.Single.Profile", ""),
        "1");
    // A kind that was not open is written as 0, so it stays closed at the next New.
    EXPECT_EQ(plat::ReadProfileValue(profile, "Measure.Frame.Show.State", "Frame.Image", ""), "0");
    EXPECT_EQ(plat::ReadProfileValue(profile, "Measure.Frame.Position", "Frame.Spread.Sheet", ""),
              "30,40,330,240,-1,-1,-1,-1,1");

    // The next document opens the spreadsheet again, where it stood.
    m_app->OnFileNew();
    ASSERT_NE(Doc(), nullptr);
    EXPECT_EQ(OpenViews(), (std::vector<int>{VIEWID_SINGLE_LINE, VIEWID_SPREADSHEET}));
    EXPECT_EQ(Doc()->FindViewFrame(VIEWID_SPREADSHEET)->geometry(), QRect(30, 40, 300, 200));
    // Closing with nothing open does nothing.
    ASSERT_EQ(m_app->OnFileClose(), 1);
    EXPECT_EQ(m_app->OnFileClose(), 0);
}

// All six kinds are marked as shown, so whatever stays closed was left out because of the mode.
// The expected lists keep the order of the keys written below: mode 1 skips the image and the
// multi X and Y views, mode 2 skips the two line views.
TEST_F(DocViewTest, RestoreViewsOpensTheStoredKindsThatFitTheMode) {
    Start();
    const std::string profile = Profile();
    for (const char* key : {"Frame.Image", "Frame.Single.Profile", "Frame.Multi.Profile",
                            "Frame.Multi.Y.Profile", "Frame.Multi.X.Profile", "Frame.Spread.Sheet"})
        plat::WritePrivateProfileString("Measure.Frame.Show.State", key, "1", profile.c_str());
    struct Case {
        int mode;
        std::vector<int> views;
    } cases[] = {
        {1, {VIEWID_SINGLE_LINE, VIEWID_MULTI_LINE, VIEWID_SPREADSHEET}},
        {2, {VIEWID_IMAGE, VIEWID_MULTI_Y, VIEWID_MULTI_X, VIEWID_SPREADSHEET}},
    };
    for (const auto& c : cases) {
        // The mode is set before RestoreViews because it selects which stored kinds are opened.
        m_app->SetMeasureMode(c.mode);
        CVornAPLDoc* doc = m_app->CreateScratchDocument();
        ASSERT_NE(doc, nullptr);
        doc->RestoreViews();
        EXPECT_EQ(OpenViews(), c.views) << c.mode;
        // The frames are closed before the document is deleted, and the list must be empty so that
        // the next mode starts without windows.
        doc->CloseViewFrames();
        EXPECT_TRUE(OpenViews().empty());
        EXPECT_EQ(m_app->DeleteScratchDocument(doc), 1);
    }
    EXPECT_EQ(m_app->DeleteScratchDocument(nullptr), 0);
}

// Uses an MDI area of its own, without border or scroll bars, so the client area is exactly 800 x
// 600 and the expected places can be worked out by hand.
TEST_F(DocViewTest, PlacementIsKeptInsideTheClientArea) {
    Start();
    QMdiArea area;
    area.setFrameShape(QFrame::NoFrame);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.resize(800, 600);
    area.show();
    QApplication::processEvents();
    ASSERT_EQ(area.viewport()->size(), QSize(800, 600));
    CVornAPLDoc doc;
    // The stored text starts with left, top, right, bottom and ends with the show state. In the
    // first row the size is 300 x 200, so left is held to 800 - 300 = 500 and top to 600 - 200 =
    // 400. In the row "10,20" the frame's own right edge 155 and bottom edge 125 stay, which
    // leaves 145 x 105. Fewer than two numbers give 0 and leave the frame alone.
    struct Case {
        const char* stored;
        int result;
        QRect expected;  // left, top, width, height
        bool maximized;
    } cases[] = {
        // Inside the client area, title bar and all: moved, and cut when larger.
        {"900,500,1200,700,0,0,-1,-1,1", 1, QRect(500, 400, 300, 200), false},
        {"100,100,400,300,0,0,-1,-1,1", 1, QRect(100, 100, 300, 200), false},
        {"790,590,890,690,0,0,-1,-1,1", 1, QRect(700, 500, 100, 100), false},
        {"-50,-20,1000,700,0,0,-1,-1,1", 1, QRect(0, 0, 800, 600), false},
        {"300,-40,500,100,0,0,-1,-1,1", 1, QRect(300, 0, 200, 140), false},
        {"10,20,10,20,0,0,-1,-1,1", 1, QRect(10, 20, 150, 120), false},    // keeps its size
        {"10,20", 1, QRect(10, 20, 145, 105), false},                      // right and bottom kept
        {"50,60,250,260,0,0,-1,-1,0", 1, QRect(50, 60, 200, 200), false},  // never hidden
        {"50,60,250,260,0,0,-1,-1,3", 1, QRect(), true},
        {"9", 0, QRect(5, 5, 150, 120), false},
        {"", 0, QRect(5, 5, 150, 120), false},
    };
    // Each row gets a new frame at 5,5 with size 150 x 120, because the rows with an empty size, a
    // short text or no usable text are expected to keep part or all of that geometry.
    for (const auto& c : cases) {
        auto* frame = new QMdiSubWindow;
        frame->setWidget(new QWidget);
        area.addSubWindow(frame);
        frame->setGeometry(5, 5, 150, 120);
        frame->show();
        doc.SetViewPlacement(VIEWID_IMAGE, c.stored);
        EXPECT_EQ(doc.RestoreViewPlacement(VIEWID_IMAGE, frame), c.result) << c.stored;
        EXPECT_TRUE(frame->isVisible()) << c.stored;
        EXPECT_EQ(frame->isMaximized(), c.maximized) << c.stored;
        // The maximized row has an empty rectangle as a filler, so its geometry is not compared.
        if (!c.maximized) {
            EXPECT_EQ(frame->geometry(), c.expected) << c.stored;
        }
        delete frame;
    }
    auto* frame = new QMdiSubWindow;
    area.addSubWindow(frame);
    frame->setGeometry(7, 8, 120, 90);
    // An unknown view id is refused by both restore and save, and restore also refuses a null
    // frame; each reports 0.
    EXPECT_EQ(doc.RestoreViewPlacement(999, frame), 0);
    EXPECT_EQ(doc.RestoreViewPlacement(VIEWID_IMAGE, nullptr), 0);
    EXPECT_EQ(doc.SaveViewPlacement(999, frame), 0);
    // Right and bottom are again sums: 7 + 120 = 127 and 8 + 90 = 98.
    EXPECT_EQ(doc.SaveViewPlacement(VIEWID_MULTI_Y, frame), 1);
    EXPECT_EQ(doc.GetViewPlacement(VIEWID_MULTI_Y), "7,8,127,98,-1,-1,-1,-1,1");
    // A place half out of the client area is stored inside it.
    frame->setGeometry(740, -30, 120, 90);
    // The frame is 120 wide, so left 740 is pulled back to 800 - 120 = 680 and top -30 becomes 0;
    // the size stays, giving right 800 and bottom 90.
    EXPECT_EQ(doc.SaveViewPlacement(VIEWID_MULTI_Y, frame), 1);
    EXPECT_EQ(doc.GetViewPlacement(VIEWID_MULTI_Y), "680,0,800,90,-1,-1,-1,-1,1");
    delete frame;
}

}  // namespace

namespace {

// New is never called here: accepting the Connection dialog opens the document by itself, with the
// window that suits the camera.
TEST_F(DocViewTest, ConnectionToTheDefaultSimulatorCameraOpensTheWindowOfItsKind) {
    // The simulator as the program meets it without a camera list.
    CScopedEnv noList("VORN_CAMSIM", nullptr);
    m_sim->Detach();
    // The environment is read at this point, so the variable has to be cleared before it, and the
    // new simulator has to be attached before the program starts.
    m_sim = camsim::Simulator::FromEnvironment();
    m_sim->SetClock(&m_clock);
    m_sim->Attach();
    Start();
    bool listed = false;
    // The handler is queued before the command because the dialog is answered while the command
    // runs. It only records what the list showed; the check follows once the command has returned.
    m_dialogs.QueueHandler([&listed](QDialog& d) {
        auto* list = d.findChild<QComboBox*>("1021");
        listed = list != nullptr && list->count() == 1 && list->itemText(0) == "Device #0";
        d.findChild<QPushButton*>("1")->click();
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(Frame().ExecuteCommand(ID_CONNECTION));
    EXPECT_TRUE(listed);
    EXPECT_NE(VornGetDeviceTypeID(), 0);
    ASSERT_NE(Doc(), nullptr);
    EXPECT_EQ(OpenViews(), std::vector<int>{VIEWID_IMAGE});  // an area camera
    EXPECT_TRUE(Frame().windowTitle().startsWith("Vorn-USB"));
    // The streamed text is evaluated only when the expectation fails, so front() is never called
    // on an empty list.
    EXPECT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts().front();
}

}  // namespace

namespace {

// New with the on-board cooling camera type 0x20006 (K51517): its cooling parameters.
class OnBoardNewTest : public DocViewTest {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can use Bus()
    // without checking the pointers again. The cooling part is fetched before connecting, and New
    // is left to each test so that it can fill the memory first.
    void SetUp() override {
        Start();
        AddCamera({{"model", "K51517"}});
        m_cooling = camsim::CoolingOf(*m_camera);
        ASSERT_NE(m_cooling, nullptr);
        ASSERT_NE(m_cooling->Iic(), nullptr);
        Connect();
        ASSERT_EQ(m_app->GetDevice().GetCameraType(), 0x20006);
    }
    camsim::IicBus& Bus() { return *m_cooling->Iic(); }
    // Reads one parameter slot as an unsigned byte. A failed read is recorded as a test failure
    // and returns 0, and the test goes on.
    int Slot(int n) {
        std::uint8_t v = 0;
        EXPECT_EQ(m_app->GetDevice().GetUserParamSlot(&v, n), 1);
        return v;
    }
    std::shared_ptr<camsim::CoolingSim> m_cooling;
};

// Memory cell 15 tells whether a set is stored: 0 here makes New write the defaults, 1 in the next
// test makes it load the stored values. The monitor type is set to 1 beforehand so that the 0 read
// later proves New reset it.
TEST_F(OnBoardNewTest, NothingStoredWritesTheDefaults) {
    Bus().SetMemory(15, 0);
    m_app->SetMonitorType(1);
    m_app->OnFileNew();
    ASSERT_NE(Doc(), nullptr);
    EXPECT_EQ(Doc()->GetTypeFrameProcessing(), 1);
    EXPECT_EQ(m_app->MonitorType(), 0);
    EXPECT_EQ(Bus().Setting(0), 10);  // Peltier current code
    EXPECT_EQ(Bus().Setting(1), 85);  // Peltier voltage code
    struct SlotValue {
        int slot;
        int value;
    } expected[] = {{4, 1},    {5, 1},   {6, 1},   {7, 22},  {8, 22},
                    {9, 0xF6}, {10, 25}, {11, 33}, {12, 50}, {13, 90}};
    // Slot 9 holds a signed number in one byte: 0xF6 is 246 unsigned, and 246 - 256 = -10, the
    // cooling temperature read back in degrees below.
    for (const auto& s : expected) EXPECT_EQ(Slot(s.slot), s.value) << s.slot;
    int degrees = 0;
    ASSERT_EQ(m_app->GetDevice().GetOnBoardCoolingTemperature(&degrees, 0), 1);
    EXPECT_EQ(degrees, -10);
}

// The stored values 55, 7 and 30 differ from the defaults 10, 1 and 25, so reading them back shows
// that the defaults were not written over them. They must be in memory before New runs, since New
// does the loading.
TEST_F(OnBoardNewTest, AStoredSetIsLoadedInsteadOfTheDefaults) {
    Bus().SetMemory(15, 1);
    Bus().SetMemory(0, 55);   // the stored Peltier current code
    Bus().SetMemory(4, 7);    // ramp step
    Bus().SetMemory(10, 30);  // maximum cooling temperature
    m_app->OnFileNew();
    ASSERT_NE(Doc(), nullptr);
    EXPECT_EQ(Bus().Setting(0), 55);
    EXPECT_EQ(Slot(4), 7);
    EXPECT_EQ(Slot(10), 30);
}

}  // namespace
