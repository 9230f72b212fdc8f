// The measurement document's data model: constructor defaults, setters and their hints, the
// frame messages and the pending-hint rules.
#include <gtest/gtest.h>

#include <thread>

#include "VornUSBDrv.h"
#include "device_fixture.h"
#include "doc_fixture.h"

namespace {

// The constructor's integer results go into one table and are compared in a single loop, while
// text, floating-point and per-slot values are checked separately below. No device is set here, so
// the format is the built-in 256 x 50 image at 16 bits.
TEST_F(DocTest, ConstructorDefaults) {
    MakeDoc();
    const CVornAPLDoc& d = *m_doc;
    const tagIMAGE_FORMAT_INFO& f = d.GetImageFormat();
    const tagIMAGE_WIN_INFO& w = d.GetImageWinInfo();
    // Both values are long long so that flags, sizes, handles and the unsigned hint word can share
    // one table; the name identifies the row that failed.
    struct Row {
        const char* name;
        long long actual;
        long long expected;
    };
    const Row rows[] = {
        {"measure kind", f.measureMode, 2},
        {"width", f.width, 256},
        {"height", f.height, 50},
        {"h1", f.h1, 0},
        {"h2", f.h2, 256},
        {"h3", f.h3, 0},
        {"v1", f.v1, 0},
        {"v2", f.v2, 50},
        {"v3", f.v3, 0},
        {"bits", f.bitsPerPixel, 16},
        {"bytes", f.bytesPerPixel, 2},
        {"sensor", f.sensorId, -1},
        {"shown slot", d.GetDataSlot(), 0},
        {"acquiring slot", d.GetAcquiringSlot(), -1},
        {"prepared mode", d.GetPreparedScanningMode(), 0},
        {"dark subtraction", d.IsDarkSubtraction(), 0},
        {"profile shown", w.profileShown, 0},
        {"image max mark", w.imageMaxMark, 0},
        {"image min mark", w.imageMinMark, 0},
        {"cursor mark", w.cursorMark, 1},
        {"profile max mark", w.profileMaxMark, 0},
        {"profile min mark", w.profileMinMark, 0},
        {"unit", w.unitId, 0},
        {"level mode", w.levelMode, 1},
        {"level min", w.levelMin, 0},
        {"level max", w.levelMax, 65535},
        {"level ROI", w.levelFromRoi, 0},
        {"profile lines", d.GetProfileLines(), 0},
        {"pending", d.GetPendingHints(), 0},
        {"number base", d.GetNumberBase(), 0},
        {"sheet mode", d.GetSheetDataMode(), 0},
        {"ramp tolerance", d.GetRampTolerance(), 1},
        {"ramp interval", d.GetRampInterval(), 1},
        {"ramp step", d.GetRampStep(), 1},
        {"timer handle", d.GetStopTimerHandle(), 0},
        {"armed", d.GetStopTimerArmed(), 1},
        {"AP flag", d.GetAnalysisApFlag(), 0},
        {"AP right", d.GetAnalysisApRect().right, 0},
        {"OC bottom", d.GetAnalysisOcRect().bottom, 0},
        {"playback", d.GetPlaybackFlag(), 0},
        {"auto delete", d.m_bAutoDelete, 0},
        {"monitor counter", d.GetMonitorFrameCounter(), 0},
    };
    // EXPECT rather than ASSERT, so one wrong default does not hide the others.
    for (const Row& r : rows) EXPECT_EQ(r.actual, r.expected) << r.name;
    EXPECT_EQ(w.unitText, "ADU");
    EXPECT_EQ(w.unitRatio, 1.0);
    // Both slots start out alike. The rectangles have inclusive corners: 256 columns and 50 rows
    // end at right 255 and bottom 49.
    for (int s = 0; s < 2; ++s) {
        const tagVIEW_SLOT_INFO& slot = d.GetSlotInfo(s);
        EXPECT_EQ(slot.store, nullptr);
        EXPECT_TRUE(slot.measureArea == (DocRect{0, 0, 255, 49}));
        EXPECT_TRUE(slot.roi == (DocRect{0, 0, 255, 49}));
        EXPECT_EQ(slot.framePosition, 0);
        EXPECT_EQ(slot.profileDirection, 0);
        // The cursor starts in the middle of the image: 256 / 2 = 128 across and 50 / 2 = 25 down.
        EXPECT_EQ(slot.cursorX, 128);
        EXPECT_EQ(slot.cursorY, 25);  // area scanning mode
        EXPECT_EQ(slot.rotateType, 0);
        EXPECT_EQ(slot.reverseType, 0);
    }
    for (int g = 0; g < 4; ++g) {
        // The outputs start at -1, a value none of the defaults has, so a getter that returned 1
        // without writing its outputs would be noticed.
        int mode = -1, unit = -1, line = -1, pixel = -1, mx = -1, mn = -1;
        double start = -1, end = -1, ratio = -1, yRatio = -1;
        std::string xUnit, yUnit;
        ASSERT_EQ(d.GetXAxisScale(g, &mode, &start, &end, &ratio, &xUnit), 1);
        ASSERT_EQ(d.GetYAxisScale(g, &unit, &yRatio, &yUnit), 1);
        EXPECT_EQ(mode, 1);
        EXPECT_EQ(start, 0.0);
        EXPECT_EQ(end, 255.0);
        EXPECT_EQ(ratio, 1.0);
        EXPECT_EQ(xUnit, "Pixel");
        EXPECT_EQ(unit, 0);
        EXPECT_EQ(yRatio, 1.0);
        EXPECT_EQ(yUnit, "ADU");
        ASSERT_EQ(d.GetGraphMarks(g, 0, &mx, &mn), 1);
        // One sum covers both marks: two cleared flags give 0, whereas outputs left at their
        // starting values would give -2.
        EXPECT_EQ(mx + mn, 0);
        ASSERT_EQ(d.GetGraphMarks(g, 1, &mx, &mn), 1);
        EXPECT_EQ(mx + mn, 0);
        // The single-line graph has no line or pixel calculation, and its getter returns 0, which
        // would stop the test at the ASSERT. EdgeCases checks that refusal.
        if (g != GRAPH_SINGLE_LINE) {
            ASSERT_EQ(d.GetGraphCalculation(g, &line, &pixel), 1);
            EXPECT_EQ(line, 1);
            EXPECT_EQ(pixel, 0);
        }
    }
    // A view has an empty placement until one is stored for its id.
    for (int id : {145, 146, 147, 148, 210, 211}) EXPECT_EQ(d.GetViewPlacement(id), "");
}

TEST_F(DocTest, LineScanningModeDefaultsTheCursorToRowZero) {
    // The mode has to be set before MakeDoc, because the constructor reads it to place the cursor.
    // Mode 1 gives row 0 where mode 2 gives row 25; the column stays at 128 in both.
    m_app.settings.scanningMode = 1;
    MakeDoc();
    EXPECT_EQ(m_doc->GetSlotInfo(0).cursorY, 0);
    EXPECT_EQ(m_doc->GetSlotInfo(1).cursorX, 128);
}

// Every setter: a refused argument changes nothing and records no hint; an accepted one
// records its bit.
TEST_F(DocTest, SettersRefuseBadArgumentsAndRecordTheirHint) {
    MakeDoc();
    CVornAPLDoc& d = *m_doc;
    // The hint is the whole expected pending word, not just one bit to look for, so a setter that
    // recorded an additional bit would fail too.
    struct Case {
        const char* name;
        std::function<int()> call;
        int result;
        std::uint32_t hint;
    };
    // The rows share one document and run in order. Selecting slot 1 comes before the rotate and
    // reverse rows, so those act on slot 1, which the checks at the end rely on. Setters with a
    // notify argument get 0 there, which leaves the hint pending instead of sending it. Number
    // base and sheet mode are stored without recording a hint.
    const Case cases[] = {
        {"slot 2", [&] { return d.SelectDataSlot(2, 0); }, 0, 0},
        {"slot -1", [&] { return d.SelectDataSlot(-1, 0); }, 0, 0},
        {"slot 1", [&] { return d.SelectDataSlot(1, 0); }, 1, HINT_DATA_SLOT},
        {"position 0 without frames", [&] { return d.SetFramePosition(0, 0); }, 1, HINT_FRAME_POS},
        {"position 1 without frames", [&] { return d.SetFramePosition(1, 0); }, 0, 0},
        {"direction 2", [&] { return d.SetProfileDirection(2, 0); }, 0, 0},
        {"direction 1", [&] { return d.SetProfileDirection(1, 0); }, 1, HINT_PROFILE},
        {"rotate 4", [&] { return d.SetRotateType(4, 0); }, 0, 0},
        {"rotate 3", [&] { return d.SetRotateType(3, 0); }, 1, HINT_ROTATE},
        {"reverse 3", [&] { return d.SetReverseType(3, 0); }, 0, 0},
        {"reverse -1", [&] { return d.SetReverseType(-1, 0); }, 0, 0},
        {"reverse 2", [&] { return d.SetReverseType(2, 0); }, 1, HINT_REVERSE},
        {"X scale of graph 4", [&] { return d.SetXAxisScale(4, 0, 1, 2, 3, "mm", 0); }, 0, 0},
        {"X scale", [&] { return d.SetXAxisScale(3, 2, 1, 2, 3, "mm", 0); }, 1, HINT_SETTINGS},
        {"Y scale of graph -1", [&] { return d.SetYAxisScale(-1, 1, 2, "mV", 0); }, 0, 0},
        {"Y scale", [&] { return d.SetYAxisScale(1, 1, 2, "mV", 0); }, 1, HINT_SETTINGS},
        {"image scale", [&] { return d.SetImageScale(2, 0.5, "e-", 0); }, 1, HINT_SETTINGS},
        {"profile shown", [&] { return d.SetProfileShown(1, 0); }, 1, HINT_SETTINGS},
        {"image marks", [&] { return d.SetImageMarks(1, 0, 0); }, 1, HINT_SETTINGS},
        {"cursor mark", [&] { return d.SetCursorMark(0, 0); }, 1, HINT_SETTINGS},
        {"profile marks", [&] { return d.SetProfileMarks(0, 1, 0); }, 1, HINT_SETTINGS},
        {"level", [&] { return d.SetLevelCorrection(2, -5, 70000, 1, 0); }, 1, HINT_SETTINGS},
        {"graph marks of 4", [&] { return d.SetGraphMarks(4, 0, 1, 1, 0); }, 0, 0},
        {"graph marks", [&] { return d.SetGraphMarks(2, 7, 1, 0, 0); }, 1, HINT_SETTINGS},
        {"single-line calculation", [&] { return d.SetGraphCalculation(0, 1, 1, 0); }, 0, 0},
        {"calculation", [&] { return d.SetGraphCalculation(3, 0, 1, 0); }, 1, HINT_SETTINGS},
        {"number base 2", [&] { return d.SetNumberBase(2); }, 0, 0},
        {"number base 1", [&] { return d.SetNumberBase(1); }, 1, 0},
        {"sheet mode 3", [&] { return d.SetSheetDataMode(3); }, 0, 0},
        {"sheet mode 2", [&] { return d.SetSheetDataMode(2); }, 1, 0},
        {"show lines",
         [&] {
             // The call's own result is not used; the fixed 1 merely fills the table's result
             // column, so the hint is what this row tests.
             d.ShowProfileLines(2, 0);
             return 1;
         },
         1, HINT_PROFILE},
        {"hide lines",
         [&] {
             // The earlier "profile shown" row is still in force, so the visible lines stay at 3
             // here, yet the hint is recorded all the same.
             d.HideProfileLines(1, 0);
             return 1;
         },
         1, HINT_PROFILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no pending bits so that its own shows.
        ASSERT_EQ(d.UpdateViews(0), 1);
        EXPECT_EQ(c.call(), c.result);
        // A refused call must leave this at 0, since the pending word was emptied just before the
        // call.
        EXPECT_EQ(d.GetPendingHints(), c.hint);
    }
    // What the accepted setters stored.
    int mode = 0, unitId = 0, mx = -1, mn = -1, line = -1, pixel = -1, base = -1;
    double start = 0, end = 0, ratio = 0;
    std::string unit;
    ASSERT_EQ(d.GetXAxisScale(3, &mode, &start, &end, &ratio, &unit), 1);
    EXPECT_EQ(mode, 2);
    // The call passed 2, 1, 2, 3 after the graph index, in the order mode, start, end, ratio, so
    // the end is the second 2.
    EXPECT_EQ(end, 2.0);
    EXPECT_EQ(unit, "mm");
    ASSERT_EQ(d.GetYAxisScale(1, &unitId, &ratio, &unit), 1);
    EXPECT_EQ(unitId, 1);
    EXPECT_EQ(unit, "mV");
    ASSERT_EQ(d.GetImageScale(&unitId, &ratio, &unit), 1);
    // The Y scale of graph 1 was given ratio 2 and "mV", so reading 0.5 and "e-" shows that the
    // image scale is kept apart from the graph scales.
    EXPECT_EQ(ratio, 0.5);
    EXPECT_EQ(unit, "e-");
    int lmode = 0, lmin = 0, lmax = 0, roi = 0;
    d.GetLevelCorrection(&lmode, &lmin, &lmax, &roi);
    EXPECT_EQ(lmin, -5);  // stored unchanged
    // Both limits lie outside the default range of 0 to 65535, so the setter does not clamp them.
    EXPECT_EQ(lmax, 70000);
    d.GetGraphMarks(2, 1, &mx, &mn);  // any nonzero kind: the pixel pair
    EXPECT_EQ(mx, 1);
    d.GetGraphMarks(2, 0, &mx, &mn);
    // The setter was called with kind 7, which changed the pixel pair only; the pair for kind 0
    // still has its default.
    EXPECT_EQ(mx, 0);
    d.GetGraphCalculation(3, &line, &pixel);
    EXPECT_EQ(line + 2 * pixel, 2);
    d.GetNumberBase(&base);
    EXPECT_EQ(base, 1);
    EXPECT_EQ(d.GetSlotInfo(1).rotateType, 3);  // slot 1 was shown
    EXPECT_EQ(d.GetSlotInfo(0).rotateType, 0);
}

TEST_F(DocTest, EdgeCases) {
    MakeDoc();
    CVornAPLDoc& d = *m_doc;
    // A case here is a free-form check instead of a call with an expected result. All cases work
    // on the same document in table order, so several of them first clear, or finally restore, the
    // state they depend on.
    struct Case {
        const char* name;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"position equal to the frame count fails",
         [&] {
             // Three frames make 0 to 2 the valid positions. The document takes the store over, so
             // the test does not delete it and stops using the pointer once the slot has been
             // emptied.
             auto* store = new CMeasureData(2, 4, 3, 0);
             d.ReplaceStore(0, store);
             EXPECT_EQ(d.GetFrameCount(), 3);
             EXPECT_EQ(d.SetFramePosition(2, 0), 1);
             EXPECT_EQ(d.SetFramePosition(3, 0), 0);
             // The refused position 3 leaves the earlier position 2 in place.
             EXPECT_EQ(d.GetFramePosition(), 2);
             EXPECT_EQ(d.GetFrameBuffer(), store->GetFrameBlock());
             d.ReplaceStore(0, nullptr);
             // With no store in the slot the count is 0 and the buffer is null, so callers must
             // test the buffer before reading from it.
             EXPECT_EQ(d.GetFrameCount(), 0);
             EXPECT_EQ(d.GetFrameBuffer(), nullptr);
         }},
        {"notify 0 then 1: one WM_MEAS_UPDATE with both bits",
         [&] {
             // The previous case left a frame-position hint pending. Sending it now and then
             // emptying both logs lets the counts below start from zero.
             d.UpdateViews(0);
             m_app.messenger.frameMessages.clear();
             m_view.hints.clear();
             // Notify 0 records the rotate bit without sending; the following call with notify 1
             // sends that bit together with its own. Several changes can therefore be grouped into
             // one redraw by notifying on the last one only.
             EXPECT_EQ(d.SetRotateType(1, 0), 1);
             EXPECT_TRUE(UpdateMessages().empty());
             EXPECT_EQ(d.SetReverseType(1, 1), 1);
             ASSERT_EQ(UpdateMessages().size(), 1u);
             EXPECT_EQ(UpdateMessages()[0], HINT_ROTATE | HINT_REVERSE);
             ASSERT_EQ(m_view.hints.size(), 1u);
             EXPECT_EQ(m_view.hints[0], HINT_ROTATE | HINT_REVERSE);
             EXPECT_EQ(d.GetPendingHints(), 0u);
             // The message carries the document's address in lParam, which tells the receiver
             // whose views to update.
             EXPECT_EQ(m_app.messenger.frameMessages[0].lParam,
                       reinterpret_cast<std::intptr_t>(&d));
         }},
        {"profile lines are 3 while the image window's profiles are shown",
         [&] {
             // Hiding 3 first removes both lines, so the count of 1 below comes from the next call
             // alone.
             d.HideProfileLines(3, 0);
             d.ShowProfileLines(1, 0);
             EXPECT_EQ(d.GetProfileLines(), 1);
             EXPECT_EQ(d.AreProfileLinesShown(2), 0);
             d.SetProfileShown(1, 0);
             EXPECT_EQ(d.GetProfileLines(), 3);
             EXPECT_EQ(d.AreProfileLinesShown(3), 1);
             d.HideProfileLines(1, 0);
             EXPECT_EQ(d.GetProfileLines(), 3);
             d.SetProfileShown(0, 0);
             EXPECT_EQ(d.GetProfileLines(), 0);
         }},
        {"graph calculation of the single-line graph fails",
         [&] {
             // The 7 is a marker: a refused call must return 0 without touching the caller's
             // variables.
             int line = 7, pixel = 7;
             EXPECT_EQ(d.GetGraphCalculation(GRAPH_SINGLE_LINE, &line, &pixel), 0);
             EXPECT_EQ(line, 7);
             EXPECT_EQ(d.GetGraphCalculation(4, &line, &pixel), 0);
         }},
        {"ResetFrameFormat without a device returns 0 and changes nothing",
         [&] {
             d.SetCursorMark(1, 0);
             // This must be a copy; a reference to the slot's rectangle would follow any change
             // and the comparison could not fail.
             const DocRect before = d.GetSlotInfo(0).measureArea;
             EXPECT_EQ(d.ResetFrameFormat(0), 0);
             EXPECT_TRUE(d.GetSlotInfo(0).measureArea == before);
         }},
        {"SetImageSize overwrites width and height",
         [&] {
             EXPECT_EQ(d.SetImageSize(300, 7), 1);
             EXPECT_EQ(d.GetImageFormat().width, 300);
             EXPECT_EQ(d.GetImageFormat().height, 7);
             // Puts the default size back for the cases that follow.
             d.SetImageSize(256, 50);
         }},
        {"placements by view id; another id is ignored",
         [&] {
             d.SetViewPlacement(VIEWID_MULTI_X, "1,2,3,4,5,6,7,8,1");
             d.SetViewPlacement(999, "x");
             EXPECT_EQ(d.GetViewPlacement(VIEWID_MULTI_X), "1,2,3,4,5,6,7,8,1");
             EXPECT_EQ(d.GetViewPlacement(VIEWID_MULTI_Y), "");
             EXPECT_EQ(d.GetViewPlacement(999), "");
         }},
        {"state, rate and progress reach the frame; a lamp state is passed by pointer",
         [&] {
             int lamp = -1;
             double rate = 0;
             // The handler reads the values while the message is being sent. wParam decides the
             // type behind lParam: a double for 1 and an int for 2, so sender and receiver have to
             // agree on it.
             m_app.messenger.frameHandler = [&](unsigned int msg, std::uintptr_t w,
                                                std::intptr_t l) {
                 if (msg == WM_MEAS_RATE && w == 2) lamp = *reinterpret_cast<const int*>(l);
                 if (msg == WM_MEAS_RATE && w == 1) rate = *reinterpret_cast<const double*>(l);
                 return std::intptr_t{0};
             };
             const double value = 12.5;
             EXPECT_EQ(d.NotifyRate(1, &value), 1);
             // The lamp state is given as a plain int, yet the frame receives a pointer to it, so
             // a receiver must copy the value during the message and not keep the address.
             EXPECT_EQ(d.NotifyRate(2, 1), 1);
             EXPECT_EQ(rate, 12.5);
             EXPECT_EQ(lamp, 1);
             // Drops the two rate messages so that the indexes below start at the state message.
             m_app.messenger.frameMessages.clear();
             EXPECT_EQ(d.NotifyMeasureState(MEAS_STATE_MONITOR), 1);
             EXPECT_EQ(d.NotifyProgress(2, 41), 1);
             ASSERT_EQ(m_app.messenger.frameMessages.size(), 2u);
             EXPECT_EQ(m_app.messenger.frameMessages[0].msg, WM_MEAS_STATE);
             EXPECT_EQ(m_app.messenger.frameMessages[0].wParam, 4u);
             EXPECT_EQ(m_app.messenger.frameMessages[1].msg, WM_MEAS_PROGRESS);
             EXPECT_EQ(m_app.messenger.frameMessages[1].lParam, 41);
             // Without a main window nothing is sent and nothing read.
             m_app.messenger.mainWindow = 0;
             // The cast selects the overload that takes a pointer, not the one for a plain int
             // used above.
             EXPECT_EQ(d.NotifyRate(2, static_cast<const void*>(nullptr)), 0);
             EXPECT_EQ(d.NotifyMeasureState(MEAS_STATE_STOPPED), 0);
             // The count is unchanged from before the window was removed, so neither call sent
             // anything.
             EXPECT_EQ(m_app.messenger.frameMessages.size(), 2u);
             m_app.messenger.mainWindow = 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check();
    }
}

TEST_F(DocTest, AFrameThatDoesNotHandleTheUpdateKeepsTheBitsPending) {
    MakeDoc();
    // The frame's answer and the result of UpdateViews run in opposite senses: an answer of 0
    // means handled and makes UpdateViews return 1, while an answer of 1 makes it return 0.
    m_frameAnswer = 1;
    EXPECT_EQ(m_doc->UpdateViews(HINT_ROI), 0);
    // The setter still returns 1: its result tells whether the value was accepted, not whether the
    // views were reached.
    EXPECT_EQ(m_doc->SetCursorMark(0, 1), 1);
    EXPECT_EQ(m_doc->GetPendingHints(), HINT_ROI | HINT_SETTINGS);
    m_frameAnswer = 0;
    EXPECT_EQ(m_doc->UpdateViews(HINT_DARK), 1);
    // The bits of the two unhandled sends are not lost; they go out with the next one, so this
    // single message carries all three.
    EXPECT_EQ(UpdateMessages().back(), HINT_ROI | HINT_SETTINGS | HINT_DARK);
    EXPECT_EQ(m_doc->GetPendingHints(), 0u);
    // No main window: not handled, pending.
    m_app.messenger.mainWindow = 0;
    EXPECT_EQ(m_doc->UpdateViews(HINT_ROTATE), 0);
    EXPECT_EQ(m_doc->GetPendingHints(), HINT_ROTATE);
}

TEST_F(DocTest, ABitAddedByAnotherThreadDuringTheSendStaysPending) {
    MakeDoc();
    m_view.onUpdate = [&](unsigned int) {
        // Only the first update starts a worker, so a further update could not keep adding bits.
        if (m_view.hints.size() > 1) return;
        std::thread worker([&] { m_doc->AddPendingHints(HINT_NEW_FRAMES | HINT_ROI); });
        // The join happens inside the view's update, while this thread holds the frame-store lock.
        // AddPendingHints must therefore not need that lock; if it did, the worker would wait for
        // this thread and this thread for the worker.
        worker.join();
    };
    EXPECT_EQ(m_doc->UpdateViews(HINT_ROI), 1);
    // HINT_ROI went out with this update; HINT_NEW_FRAMES arrived during it.
    EXPECT_EQ(m_doc->GetPendingHints(), static_cast<std::uint32_t>(HINT_NEW_FRAMES));
}

// A view that notifies from inside its update: the nested update is not handled (the lock is
// this thread's), and its bits reach the views right after the outer update.
TEST_F(DocTest, ANestedUpdateIsDeliveredAfterTheOuterOne) {
    // The outer update sends HINT_ROI, and the view answers it by changing a setting with notify
    // 1. The nested send cannot be handled, so its bit has to wait until the outer update is over.
    MakeDoc();
    m_view.onUpdate = [&](unsigned int hint) {
        // Reacting to HINT_ROI alone keeps the follow-up update from notifying again, which would
        // otherwise repeat without end.
        if (hint & HINT_ROI) {
            EXPECT_TRUE(m_doc->FrameStoreLock().HeldByThisThread());
            EXPECT_EQ(m_doc->SetCursorMark(0, 1), 1);  // sends, refused, stays pending
            EXPECT_NE(m_doc->GetPendingHints() & HINT_SETTINGS, 0u);
        }
    };
    EXPECT_EQ(m_doc->UpdateViews(HINT_ROI), 1);
    // One call from the test produces two view updates: the requested one, then the follow-up with
    // the bit left behind by the nested call.
    ASSERT_EQ(m_view.hints.size(), 2u);
    EXPECT_EQ(m_view.hints[0], HINT_ROI);
    EXPECT_EQ(m_view.hints[1] & HINT_SETTINGS, static_cast<unsigned>(HINT_SETTINGS));
    EXPECT_FALSE(m_doc->FrameStoreLock().HeldByThisThread());
    // The follow-up has also cleared its bits, so no later call is needed to deliver them.
    EXPECT_EQ(m_doc->GetPendingHints(), 0u);
}

TEST_F(DocTest, ViewUpdatesTakeTheLowHintBitsAndTheStateAbove) {
    MakeDoc();
    bool locked = false;
    // Each update overwrites the flag, so it is checked before the state update runs.
    m_view.onUpdate = [&](unsigned int) { locked = m_doc->FrameStoreLock().HeldByThisThread(); };
    EXPECT_EQ(m_doc->RunViewUpdate(0x12345u), 0);
    EXPECT_TRUE(locked);
    EXPECT_EQ(m_doc->RunStateUpdate(MEAS_STATE_COMPLETED), 0);
    ASSERT_EQ(m_view.hints.size(), 2u);
    // The low 16 bits are kept: 0x12345 becomes 0x2345. The bits above them are reserved for the
    // measurement state, and a stray one would look like a state to the views.
    EXPECT_EQ(m_view.hints[0], 0x2345u);
    // The completed state has the value 6 and arrives as 0x60000 with no hint bits set, so a view
    // can tell a state change from a data change by the upper half.
    EXPECT_EQ(m_view.hints[1], 6u << 16);
}

TEST_F(DocTest, ViewsLeaveTheDocumentWhenItCloses) {
    MakeDoc();
    // This view is a local and is destroyed before the fixture's members, so it must be off the
    // document's list by the end of the test. Closing the document takes care of that.
    CRecordingView second;
    m_doc->AddView(&second);
    m_doc->UpdateAllViews(&m_view, HINT_DARK);
    EXPECT_TRUE(m_view.hints.empty());  // the sender is skipped
    EXPECT_EQ(second.hints.size(), 1u);
    EXPECT_EQ(m_doc->OnNewDocument(), 1);
    m_doc->SetPathName("/data/run/meas1.bin");
    // The title is the last component of the path, with its extension.
    EXPECT_EQ(m_doc->GetTitle(), "meas1.bin");
    m_doc->OnCloseDocument();  // auto-delete off: the document lives on
    // Closing cuts the link on both sides: the view forgets the document and the document empties
    // its list. Looking at the document afterwards is possible only because it did not delete
    // itself.
    EXPECT_EQ(m_view.GetDocument(), nullptr);
    EXPECT_TRUE(m_doc->GetViews().empty());
}

// ---------------------------------------------------------------------------------------------
// With a camera: the format comes from it; a running measurement refuses the reset.

class DocCameraTest : public DeviceTest {};

// A frame callback that discards what it gets, so the monitoring started below never writes to the
// document's store.
int IgnoreFrames(int, const void*, void*) { return 0; }

TEST_F(DocCameraTest, FormatFromTheCameraAndResetRefusedWhileMonitoring) {
    MakeCamera({{"model", "K20946"}});
    Connect();
    // The device and the mode must be in the settings before the document is constructed, since
    // the constructor takes its format from them.
    m_app.settings.device = m_device.get();
    m_app.settings.scanningMode = 2;
    tagIMAGE_FORMAT_INFO expected;
    tagMEAS_AREA_INFO area;
    // The expected values are asked from the camera itself, so the test does not depend on one
    // sensor size.
    ASSERT_EQ(m_device->QueryCameraConfig(&expected, &area), 1);
    // If the camera reported the built-in 256 x 50, the checks below would pass even for a
    // constructor that ignored it.
    ASSERT_FALSE(expected.width == 256 && expected.height == 50);

    CVornAPLDoc doc;
    EXPECT_EQ(doc.GetImageFormat().width, expected.width);
    EXPECT_EQ(doc.GetImageFormat().height, expected.height);
    EXPECT_EQ(doc.GetImageFormat().bitsPerPixel, expected.bitsPerPixel);
    EXPECT_EQ(doc.GetSlotInfo(0).cursorX, expected.width / 2);
    EXPECT_TRUE(doc.GetSlotInfo(1).roi == (DocRect{0, 0, expected.width - 1, expected.height - 1}));

    // Reset: both slots take the camera's area; stores and dark frame go.
    doc.SetRotateType(2, 0);
    // The rotation and this store give the reset something to undo in slot 0.
    doc.ReplaceStore(0, new CMeasureData(2, 8, 2, 0));
    ASSERT_EQ(doc.ResetFrameFormat(0), 1);
    for (int s = 0; s < 2; ++s) {
        const tagVIEW_SLOT_INFO& slot = doc.GetSlotInfo(s);
        EXPECT_EQ(slot.store, nullptr);
        EXPECT_TRUE(slot.measureArea == area);
        EXPECT_TRUE(slot.roi == area);
        EXPECT_EQ(slot.rotateType, 0);
        // The middle is counted from the area's own left edge: columns 0 to 255 give 0 + 256 / 2 =
        // 128. An area without extent falls back to its left edge, and the row follows the same
        // rule.
        EXPECT_EQ(slot.cursorX, area.right > area.left
                                    ? area.left + (area.right - area.left + 1) / 2
                                    : area.left);
        EXPECT_EQ(slot.cursorY,
                  area.bottom > area.top ? area.top + (area.bottom - area.top + 1) / 2 : area.top);
    }
    // The settings still hold mode 2, so it is the argument that selects line mode here and puts
    // the cursor on row 0.
    ASSERT_EQ(doc.ResetFrameFormat(1), 1);
    EXPECT_EQ(doc.GetSlotInfo(0).cursorY, 0);  // line mode

    // A running measurement (skip monitoring started directly) refuses the reset.
    doc.SetReverseType(1, 0);
    // The pointer is kept so that the refused reset can be shown to have left this very store in
    // the slot.
    auto* store = new CMeasureData(2, 8, 2, 0);
    doc.ReplaceStore(0, store);
    // The measurement is started through the library, not the document, so the refusal has to come
    // from the device's state and not from something the document remembers.
    ASSERT_EQ(VornImgStartSkipMonitor(64, IgnoreFrames, nullptr, 0, 0), 1);
    EXPECT_NE(m_device->GetMeasureState(), 0);
    EXPECT_EQ(doc.ResetFrameFormat(0), 0);
    EXPECT_EQ(doc.GetSlotInfo(0).store, store);
    EXPECT_EQ(doc.GetSlotInfo(0).reverseType, 1);
    // Row 0 is left over from the line-mode reset. A reset with argument 0 that went ahead would
    // have moved the cursor to the middle of any area taller than one row.
    EXPECT_EQ(doc.GetSlotInfo(0).cursorY, 0);
    // Monitoring is stopped before the device is taken out of the settings. The settings hold a
    // plain pointer to a device the fixture owns, so it is cleared here, and the local document is
    // then destroyed with no device set.
    VornImgAbortMeasure();
    m_app.settings.device = nullptr;
}

}  // namespace
