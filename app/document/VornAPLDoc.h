// CVornAPLDoc: the measurement document. It holds a copy of the camera's image format, two
// data slots (sample and reference) each with its frame store, the dark frame, the settings of
// the image window and of the four profile-graph windows, the spreadsheet's number base and
// mode, the active profile lines and the pending view-update hints.
//
// Sources:
//   VornAPLDoc.cpp          data model, constructor defaults, notification, accessors,
//                           ResetFrameFormat, the frame-store lock and the view update
//   VornAPLDocOrient.cpp    orientation, cursor, ROI, extraction and the dark frame
//   VornAPLDocMeasure.cpp   measurement control: the starts of acquisition and monitoring,
//                           the stop, the frame steps and the stop timer
//   FrameCallbacks.cpp      the frame callbacks, over the frame steps (FrameSteps.h)
//   VornAPLDocFile.cpp      SaveFile / OpenFile and the binary measurement file
//   VornAPLDocText.cpp      the INI-like text measurement file: settings and data writers
//   VornAPLDocTextRead.cpp  the text measurement file's reader
//   VornAPLDocExport.cpp    text and CSV exports, the pixel mask, the saved-file analysis
//   VornAPLDocViews.cpp     the view registry: the frames of the six view kinds, their window
//                           placements and which kinds were visible
//
// Conventions: setters take a notify flag; each ORs its UpdateHint bit into the pending hints
// even without notifying, and with the flag nonzero sends all pending bits (UpdateViews(0)).
// A setter that refuses its argument returns 0 and changes nothing. An argument of -1 means
// the shown slot's own value. Positions are kept in raw sensor coordinates (rect: left, top,
// right, bottom, inclusive) and shown rotated and mirrored.
//
// Threads and the frame-store lock
// --------------------------------
// Every public member runs on the user-interface thread, except where its comment says
// otherwise. The frame callbacks (FrameSteps.h) run on the device library's worker thread and
// reach the document only through its frame steps (IFrameSteps, implemented privately): the
// store steps, the stop timer's re-arm and disarm, the end steps and the notification
// primitives (public too), which reach the windows only through synchronous frame messages.
// The stop-timer thread (RunStopTimer) only waits on the timer and posts the Stop command.
//
// The frame-store lock (one per document, FrameStoreLock(), taken with CFrameStoreGuard):
// - is held by the frame callbacks (worker) while they change the acquiring slot's store or
//   the acquiring-slot state; by the user-interface thread around the views' update
//   (RunViewUpdate, the main frame's whole WM_MEAS_UPDATE job), around every operation that
//   changes or recomputes a store or the dark data a store holds (EnableDarkSubtraction,
//   ClearDarkFrame, CaptureDarkFrame, SetPixelValue, SetDarkPixel, ReplaceStore,
//   ResetFrameFormat, anything that frees the dark frame), and around readers of a store that
//   a measurement may be filling. The Extract* readers take no lock themselves: the views call
//   them inside RunViewUpdate; any other reader takes a CFrameStoreGuard.
// - is never held across a frame message, a message box, a camera command or a wait for
//   another thread. Only leaf locks (the services' field mutex) may be taken inside it; nothing
//   takes it while holding the device's transport or register lock.
// - CFrameStoreGuard takes it only when this thread does not hold it already, so a document
//   operation called from inside a view's update does not wait on its own thread.
//
// Pending hints are atomic: bits are added with fetch-or from either thread; a successful
// update clears only the bits it sent, so a bit added meanwhile stays pending. A
// WM_MEAS_UPDATE that arrives while the user-interface thread holds the lock (a view's update
// calls a notifying setter) is answered "not handled" by RunViewUpdate, so its bits stay
// pending; the outer RunViewUpdate delivers them once it has released the lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DarkValues.h"
#include "Document.h"
#include "FrameSteps.h"
#include "FramePicture.h"
#include "MeasFile.h"
#include "MeasureData.h"
#include "MeasureMessages.h"
#include "StopTimer.h"

class QMdiSubWindow;
class CFileSink;
#include "Thread.h"
#include "VornDeviceTypes.h"
#include "plat/win.h"

// A rectangle of the image in pixels, inclusive: left, top, right, bottom (a one-pixel rect
// has left = right). The camera's measure area uses the same record.
using DocRect = tagMEAS_AREA_INFO;
inline bool operator==(const DocRect& a, const DocRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

enum DataSlot : int { SLOT_SAMPLE = 0, SLOT_REFERENCE = 1 };

enum GraphType : int {
    GRAPH_SINGLE_LINE = 0,
    GRAPH_MULTI_LINE = 1,
    GRAPH_MULTI_Y = 2,
    GRAPH_MULTI_X = 3,
};

enum StatKind : int { STAT_AVE = 0, STAT_SD = 1, STAT_MAX = 2, STAT_MIN = 3, STAT_PP = 4 };

// The view kinds (their form resource ids).
enum ViewId : int {
    VIEWID_IMAGE = 145,
    VIEWID_MULTI_LINE = 146,
    VIEWID_SINGLE_LINE = 147,
    VIEWID_SPREADSHEET = 148,
    VIEWID_MULTI_X = 210,
    VIEWID_MULTI_Y = 211,
};

// One data slot. Positions in raw sensor coordinates.
struct tagVIEW_SLOT_INFO {
    CMeasureData* store = nullptr;  // owned by the slot; null when the slot holds no data
    DocRect measureArea;            // the pixels the store holds
    int framePosition = 0;          // the frame shown by default
    int profileDirection = 0;       // 0 the row through the cursor, 1 the column
    int cursorX = 0;
    int cursorY = 0;
    DocRect roi;
    int rotateType = 0;   // 0..3: 0, 90, 180, 270 degrees clockwise
    int reverseType = 0;  // 0 none, 1 vertical flip, 2 horizontal mirror
};

// Settings of the image window.
struct tagIMAGE_WIN_INFO {
    int profileShown = 0;  // the X and Y profile graphs beside the image
    int imageMaxMark = 0;
    int imageMinMark = 0;
    int cursorMark = 1;
    int profileMaxMark = 0;
    int profileMinMark = 0;
    int unitId = 0;  // 0 ADU, 1 mV, 2 e-
    double unitRatio = 1.0;
    std::string unitText = "ADU";
    int levelMode = 1;  // 0 fixed, 1 automatic, 2 manual
    int levelMin = 0;
    int levelMax = 0xFFFF;
    int levelFromRoi = 0;  // the automatic level is taken over the ROI
};

// Settings of one profile-graph window (GraphType). The single-line graph uses maxMark and
// minMark; the multi-line graphs the calculation flags and their two pairs of marks.
struct tagGRAPH_WIN_INFO {
    int xScaleMode = 1;  // 0..2: start, end or axis scaling
    double xStart = 0.0;
    double xEnd = 0.0;
    double xRatio = 1.0;
    std::string xUnitText = "Pixel";
    int yUnitId = 0;  // 0 ADU, 1 mV, 2 e-
    double yRatio = 1.0;
    std::string yUnitText = "ADU";
    int maxMark = 0;  // single line
    int minMark = 0;
    int lineCalculation = 1;   // multi-line: "Single Line Calculation"
    int pixelCalculation = 0;  // multi-line: "Single Pixel Calculation"
    int lineMaxMark = 0;
    int lineMinMark = 0;
    int pixelMaxMark = 0;
    int pixelMinMark = 0;
};

// The frame-store lock: a mutex that knows its owner thread.
class CFrameStoreLock {
public:
    void lock();
    void unlock();
    bool try_lock();
    bool HeldByThisThread() const { return m_owner.load() == std::this_thread::get_id(); }

private:
    std::mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
};

// Holds the frame-store lock for its scope; takes nothing when this thread holds it already.
class CFrameStoreGuard {
public:
    explicit CFrameStoreGuard(CFrameStoreLock& lock);
    ~CFrameStoreGuard();
    CFrameStoreGuard(const CFrameStoreGuard&) = delete;
    CFrameStoreGuard& operator=(const CFrameStoreGuard&) = delete;

private:
    CFrameStoreLock& m_lock;
    bool m_taken;
};

class CVornAPLDoc;

// A value in the chosen unit: unit 1 (mV) or 2 (e-) value x ratio (the value itself with a
// ratio of 0), unit 0 (ADU) the value, any other unit 0.0.
double ConvertAdu(double value, int unitId, double ratio);

class CVornAPLDoc : public CDocument, private IFrameSteps {
public:
    // Defaults of a 256 x 50 area format, asked from the camera when a device is connected.
    CVornAPLDoc();
    ~CVornAPLDoc() override;

    // ---- Framework overrides
    // The base, then the window placements and the views that were visible; 1 (0 when the
    // base refused).
    int OnNewDocument() override;
    // The base (the views go), then the window placements are written.
    void OnCloseDocument() override;
    // ---- View registry and window placements (VornAPLDocViews.cpp). Frames are the MDI
    // children the document templates make (DocTemplate.h).
    // The frame of the first open view of the kind; null for an id outside the table or none.
    QMdiSubWindow* FindViewFrame(int viewId) const;
    int IsViewVisible(int viewId) const;
    // 1 when a single-line, multi-line, multi-Y, multi-X or spreadsheet view is visible.
    int IsAnyProfileViewVisible() const;
    // Activates the kind's frame, or creates it from the kind's template; null when neither.
    QMdiSubWindow* OpenView(int viewId);
    // Without a visible profile view: the single-line view in line mode, else the image view.
    int OpenDefaultView();
    // Applies / stores the kind's placement ("%d,%d,%d,%d,%d,%d,%d,%d,%d").
    int RestoreViewPlacement(int viewId, QMdiSubWindow* frame);
    int SaveViewPlacement(int viewId, QMdiSubWindow* frame);
    // [Measure.Frame.Show.State]: which kinds are visible.
    int SaveViewShowStates();
    // [Measure.Frame.Position]: the six placement strings.
    virtual int ReadViewPlacements();
    virtual int WriteViewPlacements();
    // Opens the kinds that were visible and fit the scanning mode.
    virtual int RestoreViews();
    // Closes every view frame of the document (each view stores its placement as it goes).
    void CloseViewFrames();
    // 1 while OnCloseDocument closes the views (a closing view then notifies nobody).
    int IsClosing() const { return m_closing; }

    // ---- Notification primitives: synchronous frame messages, 1 when the frame answered 0.
    int NotifyMeasureState(int state) override;
    // ORs the bits into the pending hints and sends all pending bits with WM_MEAS_UPDATE;
    // answered 0: the sent bits are cleared and 1; else they stay pending and 0.
    int UpdateViews(std::uint32_t hints) override;
    // WM_MEAS_RATE with a pointer to the value: a double for kind 1, an int for kind 2.
    int NotifyRate(int kind, const void* value) override;
    // WM_MEAS_RATE of the lamp state (kind 2): 0 off, 1 on.
    int NotifyRate(int kind, int lampState) override;
    int NotifyProgress(int kind, int frameIndex) override;
    std::uint32_t GetPendingHints() const { return m_pendingHints.load(); }
    // Adds bits to the pending hints without sending (the worker's callbacks and the setters).
    void AddPendingHints(std::uint32_t hints) { m_pendingHints.fetch_or(hints); }

    // The main frame's WM_MEAS_UPDATE job: under the frame-store lock, the views' update with
    // the low 16 bits of the hint. 0 handled; 1 (not handled) when this thread holds the lock
    // already, in which case the outer update delivers the pending bits after releasing it.
    int RunViewUpdate(std::uint32_t hint);
    // The main frame's WM_MEAS_STATE job for the views: their update with the state shifted
    // left by 16 bits as the hint, under the lock as RunViewUpdate.
    int RunStateUpdate(int state);

    CFrameStoreLock& FrameStoreLock() { return m_frameStoreLock; }

    // ---- Data model
    const tagIMAGE_FORMAT_INFO& GetImageFormat() const { return m_imageFormat; }
    // Slot 0 or 1, or -1 for the shown slot; other values the shown slot too.
    const tagVIEW_SLOT_INFO& GetSlotInfo(int slot = -1) const;
    int GetDataSlot() const { return m_shownSlot; }
    // The slot a running measurement fills, -1 when none.
    int GetAcquiringSlot() const { return m_acquiringSlot.load(); }
    int GetPreparedScanningMode() const { return m_preparedScanningMode; }
    // Replaces a slot's store (owned from now on; null empties the slot) under the lock; the
    // old store is deleted after the lock is released. Dark data is attached as the dark
    // subtraction flag asks.
    void ReplaceStore(int slot, CMeasureData* store);
    // Attaches the dark frame, cut to the slot's measure area, to the slot's store with the
    // store's dark flag on when subtraction is on and a dark frame exists; else detaches it.
    // Call under the frame-store lock (or while no measurement fills the slot).
    void ApplyDarkToStore(int slot);
    // The dark frame (W x H, index x + y x W); null without one, and while the format's size
    // differs from the one it was taken with (it is then not used at all).
    const std::uint16_t* GetDarkFrame() const { return Dark(); }
    // Installs a copy of a width x height dark frame (a loaded file's) with the subtraction flag
    // and attaches it to both stores as the flag asks; 0 (nothing changed) for another size
    // than the format's or without memory. No hint.
    int InstallDarkFrame(const std::uint16_t* values, int width, int height, int subtraction);
    int IsDarkSubtraction() const { return m_darkSubtraction; }
    const tagIMAGE_WIN_INFO& GetImageWinInfo() const { return m_imageWin; }
    // Graph type 0..3; another type gives the single-line record.
    const tagGRAPH_WIN_INFO& GetGraphWinInfo(int graphType) const;

    // ---- Accessors of the shown slot
    int SelectDataSlot(int slot, int notify);
    void* GetFrameBuffer();
    int GetFrameCount();
    // The frames present: 1 in averaging mode, 0 without data.
    int GetValidFrameCount();
    int GetStoredFrameCount();
    int GetFramePosition() const { return ShownSlot().framePosition; }
    int SetFramePosition(int position, int notify);
    int GetProfileDirection() const { return ShownSlot().profileDirection; }
    int SetProfileDirection(int direction, int notify);
    int GetRotateType() const { return ShownSlot().rotateType; }
    int SetRotateType(int type, int notify);
    int GetReverseType() const { return ShownSlot().reverseType; }
    int SetReverseType(int type, int notify);

    // ---- Settings (a graph type outside 0..3 fails with 0; null outputs are skipped)
    int GetXAxisScale(int graphType, int* mode, double* start, double* end, double* ratio,
                      std::string* unit) const;
    int SetXAxisScale(int graphType, int mode, double start, double end, double ratio,
                      const std::string& unit, int notify);
    int GetYAxisScale(int graphType, int* unitId, double* ratio, std::string* unit) const;
    int SetYAxisScale(int graphType, int unitId, double ratio, const std::string& unit, int notify);
    int GetImageScale(int* unitId, double* ratio, std::string* unit) const;
    int SetImageScale(int unitId, double ratio, const std::string& unit, int notify);
    int GetProfileShown(int* flag) const;
    int SetProfileShown(int flag, int notify);
    int GetImageMarks(int* maxFlag, int* minFlag) const;
    int SetImageMarks(int maxFlag, int minFlag, int notify);
    int GetCursorMark(int* flag) const;
    int SetCursorMark(int flag, int notify);
    int GetProfileMarks(int* maxFlag, int* minFlag) const;
    int SetProfileMarks(int maxFlag, int minFlag, int notify);
    int GetLevelCorrection(int* mode, int* minimum, int* maximum, int* roiFlag) const;
    int SetLevelCorrection(int mode, int minimum, int maximum, int roiFlag, int notify);
    // Single line: the kind is ignored; multi-line: kind 0 the line-calculation pair, any
    // other the pixel-calculation pair.
    int GetGraphMarks(int graphType, int kind, int* maxFlag, int* minFlag) const;
    int SetGraphMarks(int graphType, int kind, int maxFlag, int minFlag, int notify);
    // Multi-line types (1..3) only.
    int GetGraphCalculation(int graphType, int* lineFlag, int* pixelFlag) const;
    int SetGraphCalculation(int graphType, int lineFlag, int pixelFlag, int notify);
    int GetNumberBase(int* base) const;
    int GetNumberBase() const { return m_numberBase; }
    int SetNumberBase(int base);  // 0 decimal, 1 hexadecimal; no hint
    int GetSheetDataMode() const { return m_sheetDataMode; }
    int SetSheetDataMode(int mode);  // 0 image, 1 X profile, 2 Y profile; no hint
    void ShowProfileLines(int bits, int notify);
    void HideProfileLines(int bits, int notify);
    // 3 while the image window's profile flag is on, else the profile-line bits.
    int GetProfileLines() const;
    int AreProfileLinesShown(int bits) const;
    std::uint8_t GetRampTolerance() const { return m_rampTolerance; }
    std::uint8_t GetRampInterval() const { return m_rampInterval; }
    std::uint8_t GetRampStep() const { return m_rampStep; }
    void SetRampTolerance(std::uint8_t value) { m_rampTolerance = value; }
    void SetRampInterval(std::uint8_t value) { m_rampInterval = value; }
    void SetRampStep(std::uint8_t value) { m_rampStep = value; }
    // Overwrites width and height of the image format; 1.
    int SetImageSize(int width, int height);
    // Asks the camera for the format again and resets both slots and the dark frame (New and
    // the scanning-mode commands). 0 while a measurement runs or the device is busy, without a
    // device or when the query fails (nothing changed). No hint: the caller updates the views.
    int ResetFrameFormat(int lineMode);

    // ---- Members for measurement control, the views and the analysis
    unsigned int GetMonitorFrameCounter() const { return m_monitorFrameCounter.load(); }
    void SetMonitorFrameCounter(unsigned int value) { m_monitorFrameCounter.store(value); }
    unsigned int GetMonitorRequestedCount() const override {
        return m_monitorRequestedCount.load();
    }
    void SetMonitorRequestedCount(unsigned int value) { m_monitorRequestedCount.store(value); }
    // Placement string of a ViewId ("%d,%d,%d,%d,%d,%d,%d,%d,%d"; empty: none stored). An id
    // outside the table: an empty string, and setting it does nothing.
    std::string GetViewPlacement(int viewId) const;
    void SetViewPlacement(int viewId, const std::string& placement);
    CThread& StopTimerThread() { return m_stopTimerThread; }
    plat::Handle GetStopTimerHandle() const { return m_stopTimerHandle; }
    void SetStopTimerHandle(plat::Handle handle) { m_stopTimerHandle = handle; }
    int GetStopTimerArmed() const { return m_stopTimerArmed.load(); }
    void SetStopTimerArmed(int armed) { m_stopTimerArmed.store(armed); }
    int GetAnalysisApFlag() const { return m_analysisApFlag; }
    void SetAnalysisApFlag(int flag) { m_analysisApFlag = flag; }
    const DocRect& GetAnalysisApRect() const { return m_analysisAp; }
    void SetAnalysisApRect(const DocRect& rect) { m_analysisAp = rect; }
    const DocRect& GetAnalysisOcRect() const { return m_analysisOc; }
    void SetAnalysisOcRect(const DocRect& rect) { m_analysisOc = rect; }
    // The type-specific frame processing flag: 1 for the on-board cooling camera types
    // 0x20006 and 0x20010, set by File New.
    int GetTypeFrameProcessing() const { return m_typeFrameProcessing.load(); }
    void SetTypeFrameProcessing(int flag) { m_typeFrameProcessing.store(flag); }
    int GetPlaybackFlag() const { return m_playback.load(); }
    void SetPlaybackFlag(int flag) { m_playback.store(flag); }

    // ---- Measurement files. Writers create a temporary file beside the target and rename it
    // into place only when everything was written; readers parse and check the whole file
    // before they change the document. On failure GetFileError() tells why.
    // SaveType 1 binary, 2 text measurement file, 3..7 the text exports; a failure shows one
    // warning box with the reason (unless the writer showed its own). Another type: 0.
    int SaveFile(const std::string& path, int saveType);
    // Type 1 binary, 2 text; 0 while a measurement runs or for another type.
    int OpenFile(const std::string& path, int type);
    int SaveBinary(const std::string& path);
    int LoadBinary(const std::string& path);
    // Loads a binary file from its bytes (the loader's parser; the fuzz target calls it).
    int LoadBinaryBytes(const std::uint8_t* data, std::size_t size);
    // Frames of width x height x bytes per pixel of the image format, one after the other; the
    // statistics may be null. Safe on the acquisition worker (reads the document under the lock).
    int SaveBinaryFromBuffer(const std::string& path, const void* frames, int frameCount,
                             const tagLINE_STAT_INFO* stats);
    int SaveIniText(const std::string& path);
    int LoadIniText(const std::string& path);
    int LoadIniTextBytes(const std::string& text);
    // Variants 0..4 (SaveType 3, 4, 6, 5, 7).
    int ExportText(const std::string& path, int variant);
    int SaveTextFromBuffer(const std::string& path, const void* frames, int frameCount);
    // Stores 2^bits - 1 at the pixel width and, with a format, "%ld" (base 0) or "%0nX" with the
    // mask's hexadecimal digits (base 1). 0 for a null mask, bytes outside 1..4, too few bytes
    // for the bits or bits outside 1..32.
    static int MakePixelMask(int bits, void* mask, int bytes, int base, std::string* format);
    // The saved-file analysis of a binary file (mode 0 statistics, 1 one CSV, 2 split CSV).
    struct tagANALYSIS_MEANS {
        double ocMean = 0.0;
        double apMean = 0.0;
    };
    int AnalyseBinaryFile(const std::string& path, int mode, tagANALYSIS_MEANS* means,
                          double* ocStdDev, double* tempC, double* tempH);
    // The same over the file's bytes (the CSV files are named after the path).
    int AnalyseBinaryBytes(const std::string& path, const std::uint8_t* data, std::size_t size,
                           int mode, tagANALYSIS_MEANS* means, double* ocStdDev, double* tempC,
                           double* tempH);
    // Decodes a binary file's start for the analysis and takes its scanning mode; 0 (the file
    // error set) when the start is not a measurement's.
    int TakeAnalysedFileStart(const std::uint8_t* start, std::size_t size);
    // The analysis of a parsed file whose first frame (when it has frames) is at `file.frames`.
    int AnalyseMeasContent(const std::string& path, const tagMEAS_FILE_CONTENT& file, int mode,
                           tagANALYSIS_MEANS* means, double* ocStdDev, double* tempC,
                           double* tempH);
    // Why the last file operation failed (empty after a success).
    std::string GetFileError() const;

    // ---- Orientation, cursor and ROI (display coordinates; rotate and reverse -1: the slot's)
    // (W', H') for the rotate type: (H, W) for 1 and 3.
    int GetImageSize(int rotate, int* width, int* height) const;
    DocRect RawRectToDisplay(const DocRect& raw, int rotate, int reverse) const;
    DocRect DisplayRectToRaw(const DocRect& display, int rotate, int reverse) const;
    DocRect GetMeasureArea(int rotate, int reverse) const;
    DocRect GetROI() const;
    int SetROI(const DocRect& display, int notify);
    int GetCursorX() const;
    int GetCursorY() const;
    int SetCursorX(int x, int notify);
    int SetCursorY(int y, int notify);
    // Direction 0 (row): GetCursorY; 1 (column): GetCursorX; -1 the slot's; other -1.
    int GetProfilePosition(int direction) const;

    // ---- Extraction (16-bit values in display orientation, masked to the bit depth; dark
    // 0 none, 1 when subtraction is on, other whenever a dark frame exists). Buffers: W' x H'
    // for a frame, W' (row) or H' (column) for a line. See the lock rules above.
    int ExtractFrame(std::uint16_t* buffer, int frame, int rotate, int reverse, int dark);
    // Display rows firstRow .. firstRow + rowCount - 1 of the same frame into a rowCount x W'
    // buffer (rowCount -1: all rows, as ExtractFrame); 0 for a band outside the image.
    int ExtractFrameRows(std::uint16_t* buffer, int frame, int rotate, int reverse, int dark,
                         int firstRow, int rowCount);
    // A line: `direction` 0 a row, 1 a column, -1 the slot's; `position` -1 the cursor's.
    // `ahead`: a frame whose same line the caller reads soon (-1: none), fetched into the caches
    // while this one is read, so that a caller reading the frames in order waits less on memory.
    int ExtractLine(std::uint16_t* buffer, int frame, int direction, int position, int rotate,
                    int reverse, int dark, int ahead = -1);
    // Frame `frame` (-1: the shown position) of the shown slot as the picture unit reads it:
    // its values and area, the value mask and the dark frame where `dark` asks for it (as in
    // ExtractFrame); false when there is none. Its pointers hold while the frame-store lock is.
    bool GetStoredFrame(int frame, int dark, pic::StoredFrame* out) const;
    // The orientation of the image (-1: the shown slot's types); false for types out of range.
    bool GetOrientation(int rotate, int reverse, pic::Orientation* out) const;
    int SetPixelValue(int value, int frame, int x, int y, int rotate, int reverse, int dark);
    // A check for tests: while on, every ExtractFrame and ExtractLine call made by a thread
    // that does not hold the frame-store lock is counted (a reader outside the views' update
    // that forgot its guard). Turning it on clears the count.
    static void SetFrameReadCheck(int on);
    static int GetUnlockedFrameReads();
    int ExtractDarkFrame(std::uint16_t* buffer, int rotate, int reverse);
    int ExtractDarkLine(std::uint16_t* buffer, int direction, int position, int rotate,
                        int reverse);
    int SetDarkPixel(int value, int x, int y, int rotate, int reverse);
    // A statistic of the shown slot in display orientation; `rows` > 0 writes the display rows
    // firstRow .. firstRow + rows - 1 only (rows x the display width values), 0 every row.
    int ExtractStatistic(std::uint16_t* buffer, int kind, int rows = 0, int firstRow = 0);
    int ExtractAverage(std::uint16_t* buffer) { return ExtractStatistic(buffer, STAT_AVE); }
    int ExtractStdDev(std::uint16_t* buffer) { return ExtractStatistic(buffer, STAT_SD); }
    int ExtractMaximum(std::uint16_t* buffer) { return ExtractStatistic(buffer, STAT_MAX); }
    int ExtractMinimum(std::uint16_t* buffer) { return ExtractStatistic(buffer, STAT_MIN); }
    int ExtractPeakToPeak(std::uint16_t* buffer) { return ExtractStatistic(buffer, STAT_PP); }
    // Kind 0 the (dark-subtracted) mean, 1 the standard deviation; unmasked. Rows as above.
    int ExtractRealStatistic(double* buffer, int kind, int rows = 0, int firstRow = 0);
    int ExtractMeanReal(double* buffer, int rows = 0) {
        return ExtractRealStatistic(buffer, 0, rows);
    }
    int ExtractStdDevReal(double* buffer, int rows = 0) {
        return ExtractRealStatistic(buffer, 1, rows);
    }
    // A frame of the slot becomes the dark frame (raw orientation, no subtraction; pixels
    // outside the measure area 0). 0 when the frame cannot be extracted or memory is short:
    // the old dark frame then stays. Subtraction stays off until enabled.
    int CaptureDarkFrame(int frame, int notify);
    int ClearDarkFrame(int notify);
    int EnableDarkSubtraction(int flag, int notify);

    // ---- Measurement control (VornAPLDocMeasure.cpp). Starts and stops run on the
    // user-interface thread; the frame callbacks on the device library's worker. Each
    // successful start gets a new measurement number; the stop timer's posted Stop command
    // (WPARAM ID_MEASURE_STOP, LPARAM the number) and WM_MONITOR_AGAIN (LPARAM the number)
    // carry it, so the frame can drop what belongs to an ended measurement.
    // Single acquisition into the shown slot: 1 started, 0 not (the reason was shown).
    int StartAcquisition();
    // Monitoring into the shown slot: 1 started, 0 not.
    int StartMonitor();
    // Cancels the stop timer and asks the device library to end the measurement; never waits
    // for the end (it may run inside a worker's send). 1.
    int StopMeasurement();
    // The camera's format and area for a start with line count N; the document's format and
    // both slots are reset when they change. 0 while measuring, when the camera cannot be
    // asked or the user cancels the question.
    int PrepareFrameFormat(tagIMAGE_FORMAT_INFO* format, tagMEAS_AREA_INFO* area, int lines);
    // Starts the stop-timer thread when it is idle and arms the timer for use.
    void StartStopTimer();
    // Ends the stop-timer thread; returns at once when re-entered (from a Stop command that the
    // wait's event processing runs).
    void CancelStopTimer();
    // The number of the newest started measurement (0 before the first).
    unsigned int GetMeasurementNumber() const { return m_measurementNumber.load(); }
    // 1 when `number` is the newest started measurement.
    int IsCurrentMeasurement(unsigned int number) const;
    // 1 when StopMeasurement was called after measurement `number` started.
    int WasStopRequestedSince(unsigned int number) const;
    // 1 while a started measurement's callbacks may still use the document (until its
    // IMG_NOTIFY_END has done its last step).
    int IsMeasurementActive() const { return m_activeMeasurements.load() > 0 ? 1 : 0; }
    // Asks a running measurement to end and waits for its end while processing the
    // user-interface thread's events (a worker blocked in a send can finish). Never call it
    // from inside a send of that worker. Closing, destroying and reloading the document use it.
    void AbortMeasurementAndWait();
    // Clock of the stop timer and of the callbacks' pauses (null: the process clock).
    void SetClock(plat::Clock* clock);
    plat::Clock& Clock() const override;

protected:
    // The connected camera's type, which picks the text file's pixel table (0x20006).
    virtual int CameraTypeForFiles();

private:
    // The tests' and benchmarks' one way to the document's state.
    friend class CVornAPLDocTestAccess;
    friend class CTextFileWriter;
    friend class CTextFileReader;

    // ---- The frame steps (IFrameSteps), on the device library's worker. The store steps take
    // the frame-store lock themselves and act on the acquiring slot; without one (an ended or
    // replaced measurement) they store nothing.
    StoredFrames StoreAcquiredFrames(const tagMEAS_CALLBACK_INFO& record, int count) override;
    StoredFrames StoreMonitorFrame(const tagMEAS_CALLBACK_INFO& record,
                                   const std::uint8_t* frame) override;
    void CountMonitorFrame(int averaging) override;
    int AcquiringAveraging() override;
    void EndAcquiring() override;
    void DisarmStopTimer() override;
    void RearmStopTimer(const tagMEAS_CALLBACK_INFO& record, unsigned int pauseMs) override;
    void MeasurementEnded() override { m_activeMeasurements.fetch_sub(1); }

    // The stop-timer thread's procedure: posts the Stop command of the measurement whose timer
    // ran out, until the thread is told to stop.
    unsigned int RunStopTimer();

    // The start shared by StartAcquisition (monitor false) and StartMonitor, and its steps
    // over what one start finds out and decides (VornAPLDocMeasure.cpp).
    int StartMeasurement(bool monitor);
    struct StartPlan;
    int ReadFrameFormat(StartPlan& plan);
    int ConfirmLineCount(StartPlan& plan);
    void FormImageFromLines(StartPlan& plan);
    int PlanTransfer(StartPlan& plan, tagMEAS_CALLBACK_INFO& record) const;
    void PlanMonitoring(StartPlan& plan);
    tagVIEW_SLOT_INFO InstallStore(StartPlan& plan, CMeasureData* store);
    void RestoreSlot(const StartPlan& plan, const tagVIEW_SLOT_INFO& saved);
    int StartInLibrary(const StartPlan& plan, CMeasureData& store, tagMEAS_CALLBACK_INFO* record);
    void StartCamera(const StartPlan& plan);
    void RestoreImageSize(const StartPlan& plan);

    std::shared_ptr<CStopTimer> m_stopTimer = std::make_shared<CStopTimer>();
    std::atomic<unsigned int> m_measurementNumber{0};
    std::atomic<unsigned int> m_stopRequestNumber{0};  // the newest number a Stop came for
    std::atomic<int> m_activeMeasurements{0};
    std::atomic<bool> m_cancellingTimer{false};
    std::atomic<plat::Clock*> m_clock{nullptr};

    int m_closing = 0;
    void NoteFrameRead() const;
    tagVIEW_SLOT_INFO& ShownSlot() { return m_slots[m_shownSlot]; }
    const tagVIEW_SLOT_INFO& ShownSlot() const { return m_slots[m_shownSlot]; }
    // Records the hint and, with notify, sends the pending bits.
    void Changed(std::uint32_t hint, int notify);
    // Resets both slots to the area (stores deleted; cursor at the area's middle, row 0 with
    // lineMode 1) and frees the dark frame, under the frame-store lock.
    void ResetSlots(const DocRect& area, int lineMode);
    // Under the frame-store lock: detaches the dark data from both stores and frees the dark
    // frame and its cuts; subtraction off.
    void FreeDarkFrameLocked();
    std::uint32_t ValueMask() const;
    int RunLockedUpdate(std::uint32_t hint);
    // The dark frame while it fits the format, else null.
    std::uint16_t* Dark() const;

    // 1..20 in the document's order.
    tagIMAGE_FORMAT_INFO m_imageFormat;
    int m_shownSlot = SLOT_SAMPLE;
    std::atomic<int> m_acquiringSlot{-1};
    int m_preparedScanningMode = 0;
    tagVIEW_SLOT_INFO m_slots[2];
    DarkValues m_darkFrame;  // W x H, index x + y x W
    int m_darkWidth = 0;     // the format's size when the dark frame was taken
    int m_darkHeight = 0;
    int m_darkSubtraction = 0;
    tagIMAGE_WIN_INFO m_imageWin;
    tagGRAPH_WIN_INFO m_graphWin[4];
    int m_profileLines = 0;
    std::atomic<std::uint32_t> m_pendingHints{0};
    CFrameStoreLock m_frameStoreLock;
    int m_numberBase = 0;
    int m_sheetDataMode = 0;
    std::uint8_t m_rampTolerance = 1;
    std::uint8_t m_rampInterval = 1;
    std::uint8_t m_rampStep = 1;
    std::atomic<unsigned int> m_monitorFrameCounter{0};
    std::atomic<unsigned int> m_monitorRequestedCount{0};
    std::string m_placements[6];  // image, single line, multi line, multi Y, multi X, sheet
    CThread m_stopTimerThread;
    plat::Handle m_stopTimerHandle = 0;
    std::atomic<int> m_stopTimerArmed{1};
    int m_analysisApFlag = 0;
    DocRect m_analysisAp;
    DocRect m_analysisOc;
    std::atomic<int> m_playback{0};
    std::atomic<int> m_typeFrameProcessing{0};

    // The dark frame cut to each slot's measure area, as attached to its store (empty when the
    // area is the whole format and the store holds the dark frame itself).
    std::vector<std::uint16_t> m_darkCut[2];
    // Measurement files: the reason of the last failure, and the file helpers.
    mutable std::mutex m_fileErrorMutex;
    std::string m_fileError;
    void SetFileError(const std::string& reason);
    // Reads count elements of elementSize bytes at a file offset into memory, in the machine's
    // order; false (with the file error set) when it cannot.
    using MeasFileReader =
        std::function<bool(void* dst, std::uint64_t offset, std::size_t count, int elementSize)>;
    int ApplyMeasFile(const tagMEAS_FILE_CONTENT& file, const MeasFileReader& read);
    tagMEAS_FILE_HEADER MakeFileHeader() const;
    tagMEAS_FILE_INFO MakeFileInfo(int average, int frameCount) const;
    int WriteBinaryFile(const std::string& path, const tagMEAS_FILE_INFO& info,
                        const std::function<void(CFileSink&)>& writeData);
    void TellAcquisitionCount(int count);
    // Whether the readers would take `count` frames of `frameBytes` back; when not, the file
    // error says so and the caller writes nothing.
    bool FramesReadBack(std::uint64_t frameBytes, std::uint64_t count);
    // View update state of the user-interface thread.
    bool m_nestedUpdate = false;
    bool m_redelivering = false;
};
