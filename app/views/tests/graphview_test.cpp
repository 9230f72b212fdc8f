// The single line profile view on a document with a known frame: the profile with its X
// calibration and statistics, dashes, marker drags, keys, scale commands, picture saving
// and copying, and the command states.
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "CmdTarget.h"
#include "GraphWnd2D.h"
#include "Meas2DGraphView.h"
#include "ViewCommands.h"
#include "view_fixture.h"

namespace {

// Fixture that puts one graph view on the base fixture's document. The document is configured
// completely before the view is attached, so OnInitialUpdate loads a known state: cursor (3, 1),
// ROI columns 2..5, row profile. The setters pass 0 as their last argument, which leaves views
// unnotified; tests that pass 1 rely on the view reloading at once.
class GraphViewTest : public ViewTest {
protected:
    // 8 x 4 pixels on 12 bits; the high nibble must be masked away: pixel (x, y) = 10x + y.
    void SetUp() override {
        m_doc.SetFormat(8, 4, 12, 2);
        // Pixel (3, 1) is stored as 0xF01F and must read as 31. An unmasked nibble would shift the
        // values by 61440, so the statistics would give it away.
        m_doc.StoreFrame(
            [](int x, int y) { return static_cast<std::uint16_t>(0xF000 | (10 * x + y)); });
        // The calibrated position is 100 + 0.5 x pixel, so pixel 3 lies at 101.5 and the last
        // pixel, 7, at 103.5.
        m_doc.SetXAxisScale(GRAPH_SINGLE_LINE, 1, 100.0, 0.0, 0.5, "nm", 0);
        m_doc.SetYAxisScale(GRAPH_SINGLE_LINE, 0, 1.0, "ADU", 0);
        m_doc.SetROI(DocRect{2, 0, 5, 3}, 0);
        m_doc.SetCursorX(3, 0);
        m_doc.SetCursorY(1, 0);
        m_view = std::make_unique<CMeas2DGraphView>();
        m_doc.AddView(m_view.get());
        m_view->OnInitialUpdate();
    }
    // The view goes first, while the document it is attached to still exists.
    void TearDown() override { m_view.reset(); }

    std::string Field(int id) { return m_view->GetFieldText(id); }
    // Asks the view for a command's state as a menu would. An id the view does not handle fails
    // the test here, but the untouched state is still returned.
    CCmdUI Update(int id) {
        CCmdUI ui(id);
        EXPECT_TRUE(m_view->OnUpdateCmdMsg(ui));
        return ui;
    }
    CGraph2D* Graph() { return m_view->GetGraphWnd()->GetGraph(); }

    std::unique_ptr<CMeas2DGraphView> m_view;
};

TEST_F(GraphViewTest, ShowsTheCursorRowOverTheCalibratedAxis) {
    // Row 1 within the ROI 2..5: 21, 31, 41, 51.
    EXPECT_EQ(m_view->IsDataValid(), 1);
    // The extremes come from the ROI only: 51 is at pixel 5, so 100 + 5 x 0.5 = 102.5. The leading
    // spaces are part of the field's fixed-width format and are compared too.
    EXPECT_EQ(Field(IDC_SLP_MAX_X), "   102.5");
    EXPECT_EQ(Field(IDC_SLP_MAX_Y), "    51");
    EXPECT_EQ(Field(IDC_SLP_MIN_X), "   101.0");
    EXPECT_EQ(Field(IDC_SLP_MIN_Y), "    21");
    EXPECT_EQ(Field(IDC_SLP_CURSOR_X), "   101.5");
    EXPECT_EQ(Field(IDC_SLP_CURSOR_VALUE), "    31");
    // 144 / 4 = 36. The deviations -15, -5, 5 and 15 give squares summing to 500, and the divisor
    // is n - 1: sqrt(500 / 3) = 12.91.
    EXPECT_EQ(Field(IDC_SLP_AVERAGE), "    36.00");
    EXPECT_EQ(Field(IDC_SLP_STD_DEV), "    12.91");
    EXPECT_EQ(Field(IDC_SLP_STD_DEV_UNIT), "ADU");
    // The whole line is plotted: x 100.0 .. 103.5; marker lines at the ROI ends and the cursor.
    double lo = 0, hi = 0;
    Graph()->GetSeriesRange(0, 0, &lo, &hi);
    EXPECT_DOUBLE_EQ(lo, 100.0);
    EXPECT_DOUBLE_EQ(hi, 103.5);
    EXPECT_DOUBLE_EQ(Graph()->GetMarkerLine(0, 0), 101.0);
    EXPECT_DOUBLE_EQ(Graph()->GetMarkerLine(0, 1), 102.5);
    EXPECT_DOUBLE_EQ(Graph()->GetMarkerLine(0, 2), 101.5);
}

TEST_F(GraphViewTest, ColumnDirectionAndRealUnit) {
    // Column at cursor X 3 (values 30..33) with mV at ratio 2; the ROI rows 0..3.
    m_doc.SetYAxisScale(GRAPH_SINGLE_LINE, 1, 2.0, "mV", 0);
    // The scale was set silently; this call notifies the view, so unit and direction take effect
    // together in one reload.
    m_doc.SetProfileDirection(1, 1);
    // 33 x 2 = 66. Scaled values carry two decimals, where the ADU values above were shown as
    // integers.
    EXPECT_EQ(Field(IDC_SLP_MAX_Y), "    66.00");
    EXPECT_EQ(Field(IDC_SLP_MIN_Y), "    60.00");
    // Along a column the X calibration applies to the row number: the maximum is in row 3, so 100
    // + 3 x 0.5 = 101.5.
    EXPECT_EQ(Field(IDC_SLP_MAX_X), "   101.5");
    // Cursor along the column is the cursor Y (1): 31 x 2.
    EXPECT_EQ(Field(IDC_SLP_CURSOR_VALUE), "    62.00");
    EXPECT_EQ(Field(IDC_SLP_AVERAGE_UNIT), "mV");
}

TEST_F(GraphViewTest, WithoutFramesDashesAndAnEmptyGraph) {
    m_doc.ReplaceStore(0, nullptr);
    m_doc.UpdateViews(HINT_NEW_FRAMES);
    EXPECT_EQ(m_view->IsDataValid(), 0);
    // Each dash pattern keeps the decimals of the number it replaces: one for a position, none for
    // an ADU value, two for the average.
    EXPECT_EQ(Field(IDC_SLP_MAX_X), "------.-");
    EXPECT_EQ(Field(IDC_SLP_MAX_Y), "------");
    EXPECT_EQ(Field(IDC_SLP_AVERAGE), "------.--");
    EXPECT_EQ(Graph()->HasData(), 0);
    EXPECT_DOUBLE_EQ(Graph()->GetMarkerLine(0, 2), 0.0);
}

TEST_F(GraphViewTest, IgnoresUpdatesWithoutHintBitsAndAfterLeavingTheDocument) {
    // The view is not told of this move. A reload would show 51, the value of pixel (5, 1), so a
    // field still at 31 proves that the update was ignored.
    m_doc.SetCursorX(5, 0);
    m_view->OnUpdate(nullptr, 0x00030000u);  // a measurement state only
    EXPECT_EQ(Field(IDC_SLP_CURSOR_VALUE), "    31");
    m_doc.RemoveView(m_view.get());
    // Even the full hint must do nothing now, since the view no longer has a document to read
    // from.
    m_view->OnUpdate(nullptr, HINT_ALL);
    EXPECT_EQ(Field(IDC_SLP_CURSOR_VALUE), "    31");
}

TEST_F(GraphViewTest, MarkerDragsMoveCursorAndRoiByTheCompletedScale) {
    // The drag is imitated by placing the marker line and then sending the window's notification.
    // (103.0 - 100) / 0.5 gives pixel 6, whose value in row 1 is 61.
    Graph()->SetMarkerLine(0, 2, 103.0);
    SendNotify(m_view->GetGraphWnd(), GRAPH_HIT_CURSOR);
    EXPECT_EQ(m_doc.GetCursorX(), 6);
    EXPECT_EQ(Field(IDC_SLP_CURSOR_VALUE), "    61");  // the view reloaded
    Graph()->SetMarkerLine(0, 0, 100.5);
    Graph()->SetMarkerLine(0, 1, 102.0);
    // One notification applies both range lines: 100.5 becomes column 1 and 102.0 column 4,
    // although only the end line is named as hit. The ROI's rows stay as they were.
    SendNotify(m_view->GetGraphWnd(), GRAPH_HIT_RANGE_END);
    EXPECT_EQ(m_doc.GetROI(), (DocRect{1, 0, 4, 3}));
    // Left of the X start: a negative pixel, refused by the document.
    Graph()->SetMarkerLine(0, 2, 99.0);
    // (99 - 100) / 0.5 = -2, so the cursor must keep its last valid column.
    SendNotify(m_view->GetGraphWnd(), GRAPH_HIT_CURSOR);
    EXPECT_EQ(m_doc.GetCursorX(), 6);
}

TEST_F(GraphViewTest, ModeTwoScaleDragUsesTheCompletedRatio) {
    // Mode 2 over 8 pixels from 0 to 70: ratio 10, whatever ratio is stored.
    m_doc.SetXAxisScale(GRAPH_SINGLE_LINE, 2, 0.0, 70.0, 0.0, "px", 1);
    // The ratio spans the gaps between pixels, not their count: 70 / (8 - 1) = 10, so the marker
    // at 40 is pixel 4. Using the stored ratio of 0 could not give this.
    Graph()->SetMarkerLine(0, 2, 40.0);
    SendNotify(m_view->GetGraphWnd(), GRAPH_HIT_CURSOR);
    EXPECT_EQ(m_doc.GetCursorX(), 4);
    // A zero ratio (mode 1) cannot convert: the drag is ignored.
    m_doc.SetXAxisScale(GRAPH_SINGLE_LINE, 1, 0.0, 0.0, 0.0, "px", 1);
    // Column 0 would differ from the present 4, so an unchanged cursor shows that no conversion
    // took place.
    Graph()->SetMarkerLine(0, 2, 0.0);
    SendNotify(m_view->GetGraphWnd(), GRAPH_HIT_CURSOR);
    EXPECT_EQ(m_doc.GetCursorX(), 4);
}

// Plain Left and Right move the cursor. With Shift, Left and Right move the ROI's left edge, Up
// and Down its right edge, and Home widens it to the whole line.
TEST_F(GraphViewTest, KeyTable) {
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        int cursorX;  // before
        DocRect roi;  // before
        // True also when the document refuses the move: the key counts as consumed although
        // nothing changes. It is false only for combinations the view does not use.
        bool handled;
        int wantCursorX;
        DocRect wantRoi;
    } cases[] = {
        {Qt::Key_Left, Qt::NoModifier, 3, {2, 0, 5, 3}, true, 2, {2, 0, 5, 3}},
        {Qt::Key_Left, Qt::NoModifier, 0, {2, 0, 5, 3}, true, 0, {2, 0, 5, 3}},  // refused
        {Qt::Key_Right, Qt::NoModifier, 3, {2, 0, 5, 3}, true, 4, {2, 0, 5, 3}},
        {Qt::Key_Right, Qt::NoModifier, 7, {2, 0, 5, 3}, true, 7, {2, 0, 5, 3}},  // past the line
        {Qt::Key_Left, Qt::ShiftModifier, 3, {2, 0, 5, 3}, true, 3, {1, 0, 5, 3}},
        {Qt::Key_Left, Qt::ShiftModifier, 3, {0, 0, 5, 3}, true, 3, {0, 0, 5, 3}},
        {Qt::Key_Right, Qt::ShiftModifier, 3, {2, 0, 5, 3}, true, 3, {3, 0, 5, 3}},
        {Qt::Key_Right, Qt::ShiftModifier, 3, {5, 0, 5, 3}, true, 3, {5, 0, 5, 3}},  // past right
        {Qt::Key_Up, Qt::ShiftModifier, 3, {2, 0, 5, 3}, true, 3, {2, 0, 6, 3}},
        {Qt::Key_Down, Qt::ShiftModifier, 3, {2, 0, 5, 3}, true, 3, {2, 0, 4, 3}},
        {Qt::Key_Down, Qt::ShiftModifier, 3, {2, 0, 2, 3}, true, 3, {2, 0, 2, 3}},  // below left
        {Qt::Key_Home, Qt::ShiftModifier, 3, {2, 0, 5, 3}, true, 3, {0, 0, 7, 3}},
        {Qt::Key_Left,
         Qt::ShiftModifier | Qt::ControlModifier,
         3,
         {2, 0, 5, 3},
         false,
         3,
         {2, 0, 5, 3}},
        {Qt::Key_Up, Qt::NoModifier, 3, {2, 0, 5, 3}, false, 3, {2, 0, 5, 3}},
        {Qt::Key_Home, Qt::NoModifier, 3, {2, 0, 5, 3}, false, 3, {2, 0, 5, 3}},
    };
    for (const auto& c : cases) {
        // Both are set without notifying the view, so each case also checks that keys start from
        // the document's current state and not from what the view last loaded.
        m_doc.SetCursorX(c.cursorX, 0);
        m_doc.SetROI(c.roi, 0);
        EXPECT_EQ(m_view->HandleKey(c.key, c.mods), c.handled) << c.key;
        EXPECT_EQ(m_doc.GetCursorX(), c.wantCursorX) << c.key;
        EXPECT_EQ(m_doc.GetROI(), c.wantRoi) << c.key << " " << int(c.mods);
    }
}

TEST_F(GraphViewTest, AdjustAndAutoScaleCommands) {
    // Adjust: manual ranges from series 0 with 10 % headroom; the auto flags stay.
    EXPECT_TRUE(m_view->OnCmdMsg(IDV_GRAPH_ADJUST));
    // The headroom is a tenth of the span and is added at the top only: X spans 3.5, giving 0.35,
    // and Y runs from 1 to 71, giving 7. The whole line counts here, not just the ROI.
    double lo = 0, hi = 0;
    Graph()->GetRange(0, &lo, &hi);
    EXPECT_DOUBLE_EQ(lo, 100.0);
    EXPECT_DOUBLE_EQ(hi, 103.5 + 0.35);
    Graph()->GetRange(1, &lo, &hi);
    EXPECT_DOUBLE_EQ(lo, 1.0);
    EXPECT_DOUBLE_EQ(hi, 71.0 + 7.0);
    EXPECT_TRUE(m_view->OnCmdMsg(IDV_AUTO_FIT));

    // The starting flag is read, not assumed, because the commands toggle it; the check mark must
    // follow the flag both before and after.
    const int autoX = Graph()->GetAutoScale(0);
    EXPECT_EQ(Update(IDV_GRAPH_AUTO_X).m_checked, autoX);
    EXPECT_TRUE(m_view->OnCmdMsg(IDV_GRAPH_AUTO_X));
    EXPECT_EQ(Graph()->GetAutoScale(0), autoX ? 0 : 1);
    EXPECT_EQ(Update(IDV_GRAPH_AUTO_X).m_checked, autoX ? 0 : 1);
    const int autoY = Graph()->GetAutoScale(1);
    EXPECT_TRUE(m_view->OnCmdMsg(IDV_GRAPH_AUTO_Y));
    EXPECT_EQ(Update(IDV_GRAPH_AUTO_Y).m_checked, autoY ? 0 : 1);
}

TEST_F(GraphViewTest, SaveAndPrintAreGreyedWhileAcquiringOrPlaying) {
    EXPECT_TRUE(Update(IDV_SAVE_IMAGE).m_enabled);
    EXPECT_TRUE(Update(IDV_PRINT).m_enabled);
    // Playback greys saving but leaves the print preview available; acquiring, below, greys all
    // three commands.
    m_doc.SetPlaybackFlag(1);
    EXPECT_FALSE(Update(IDV_SAVE_IMAGE).m_enabled);
    EXPECT_TRUE(Update(IDV_PRINT_PREVIEW).m_enabled);
    m_doc.SetPlaybackFlag(0);
    // Zero already counts as acquiring.
    m_doc.SetAcquiring(0);
    EXPECT_FALSE(Update(IDV_SAVE_IMAGE).m_enabled);
    EXPECT_FALSE(Update(IDV_PRINT).m_enabled);
    EXPECT_FALSE(Update(IDV_PRINT_PREVIEW).m_enabled);
    m_doc.SetAcquiring(-1);
}

// Returns the file's first two bytes. A missing or empty file leaves the zeros in place, which
// match none of the expected signatures, so the caller's comparison fails.
std::string Magic(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char bytes[2] = {0, 0};
    in.read(bytes, 2);
    return std::string(bytes, 2);
}

TEST_F(GraphViewTest, SavePictureChoosesTheFormatByTheExtension) {
    // The process id keeps test runs that share the temporary directory apart.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("views_save_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const struct {
        // The name as answered in the file dialog; `written` is the file that must then exist.
        // They differ only for "d", which has no extension and gets ".bmp".
        const char* name;
        const char* written;
        const char* magic;
    } cases[] = {{"a.bmp", "a.bmp", "BM"},
                 {"b.BMP", "b.BMP", "BM"},
                 {"c.tif", "c.tif", "II"},
                 {"d", "d.bmp", "BM"}};
    for (const auto& c : cases) {
        // The answer has to be queued before the command, which asks for a file name while it
        // runs.
        m_files.QueueFile({(dir / c.name).string(), 0});
        EXPECT_TRUE(m_view->OnCmdMsg(IDV_SAVE_IMAGE));
        EXPECT_EQ(Magic((dir / c.written).string()), c.magic) << c.name;
    }
    const auto requests = m_files.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_FALSE(requests[0].open);
    EXPECT_EQ(requests[0].defaultExtension, "bmp");
    EXPECT_TRUE(requests[0].overwritePrompt);
    EXPECT_EQ(requests[0].filter, "Bitmap Files (*.bmp)|*.bmp|Tiff Files (*.tif)|*.tif|");
    // Successful saves are silent, so the single box counted below can only come from the failed
    // one.
    EXPECT_TRUE(m_boxes.Texts().empty());

    // A failed write is reported with the path.
    const std::string bad = (dir / "missing" / "e.bmp").string();
    // The directory "missing" is never created, so the file cannot be opened for writing.
    m_files.QueueFile({bad, 0});
    m_view->OnCmdMsg(IDV_SAVE_IMAGE);
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_NE(m_boxes.Texts()[0].find(bad), std::string::npos);
    // Cancelled: nothing written, nothing shown.
    m_files.QueueFile({"", 0});
    // An empty path stands for a cancelled dialog. The count stays at the one box from the failed
    // write.
    m_view->OnCmdMsg(IDV_SAVE_IMAGE);
    EXPECT_EQ(m_boxes.Texts().size(), 1u);
    std::filesystem::remove_all(dir);
}

TEST_F(GraphViewTest, CopyPutsA600By200Picture) {
    // Emptied first, so that the picture read back can only come from the command.
    QGuiApplication::clipboard()->clear();
    EXPECT_TRUE(m_view->OnCmdMsg(IDV_COPY_PROFILE_IMAGE));
    const QImage image = QGuiApplication::clipboard()->image();
    EXPECT_EQ(image.size(), QSize(600, 200));
}

TEST_F(GraphViewTest, ContextMenuGoesToTheShellWithTheTemplateMenu) {
    int menuId = 0;
    CMeasFormView* seen = nullptr;
    // The handler is static and shared by all views, and this lambda holds references to locals.
    // It is therefore removed again right after the call, before those locals go out of scope.
    CMeasFormView::SetContextMenuHandler([&](CMeasFormView& view, int id, QPoint) {
        seen = &view;
        menuId = id;
    });
    m_view->OnContextMenu(QPoint(10, 10));
    CMeasFormView::SetContextMenuHandler({});
    EXPECT_EQ(seen, m_view.get());
    EXPECT_EQ(menuId, 132);
}

TEST_F(GraphViewTest, FormFieldsCarryTheirIds) {
    // Fields are looked up by object name, which is the control id in decimal. A label without
    // that name would not be found.
    for (int id : {IDC_SLP_MAX_X, IDC_SLP_MAX_Y, IDC_SLP_MAX_UNIT, IDC_SLP_MIN_X, IDC_SLP_MIN_Y,
                   IDC_SLP_MIN_UNIT, IDC_SLP_CURSOR_X, IDC_SLP_CURSOR_VALUE, IDC_SLP_CURSOR_UNIT,
                   IDC_SLP_STD_DEV, IDC_SLP_STD_DEV_UNIT, IDC_SLP_AVERAGE, IDC_SLP_AVERAGE_UNIT})
        EXPECT_NE(m_view->Form()->findChild<QLabel*>(QString::number(id)), nullptr) << id;
    EXPECT_EQ(m_view->GetGraphWnd()->objectName(), "1066");
    EXPECT_EQ(m_view->objectName(), "147");
}

TEST_F(GraphViewTest, TheGraphFollowsTheViewSizeButKeepsItsMinimum) {
    m_view->resize(1200, 900);
    m_view->show();
    // Resizing reaches the layout through events, so they must be processed before the geometry is
    // read.
    QApplication::processEvents();
    const QRect g = m_view->GetGraphWnd()->geometry();
    // The graph's left offset is repeated as its right and bottom margin, so the expected size
    // follows from its own position.
    EXPECT_EQ(g.width(), m_view->viewport()->width() - 2 * g.x());
    EXPECT_EQ(g.height(), m_view->viewport()->height() - g.y() - g.x());
    const QSize grown = g.size();
    m_view->resize(100, 100);
    QApplication::processEvents();
    // The graph shrinks with the view but stops at 600 pixels, even though the view is now only
    // 100 wide.
    EXPECT_LT(m_view->GetGraphWnd()->width(), grown.width());
    EXPECT_GE(m_view->GetGraphWnd()->width(), 600);
}

}  // namespace

namespace {

// The check itself: a read without the lock is counted, one under the lock is not.
TEST_F(ViewTest, FrameReadCheckCountsReadsOutsideTheLock) {
    m_doc.SetFormat(4, 2, 12, 2);
    m_doc.StoreFrame([](int x, int) { return static_cast<std::uint16_t>(x); });
    CVornAPLDoc::SetFrameReadCheck(1);
    std::uint16_t line[4] = {};
    {
        // The braces release the lock before the second read. Both reads are the same call, so the
        // guard alone accounts for the different counts.
        CFrameStoreGuard guard(m_doc.FrameStoreLock());
        m_doc.ExtractLine(line, -1, 0, -1, -1, -1, 1);
    }
    EXPECT_EQ(CVornAPLDoc::GetUnlockedFrameReads(), 0);
    m_doc.ExtractLine(line, -1, 0, -1, -1, -1, 1);
    EXPECT_EQ(CVornAPLDoc::GetUnlockedFrameReads(), 1);
    // Turning the check on again starts a new count: the read above was this test's purpose.
    CVornAPLDoc::SetFrameReadCheck(1);
    EXPECT_EQ(CVornAPLDoc::GetUnlockedFrameReads(), 0);
}

}  // namespace
