/*
 * Holds the sample and reference slots with their frame stores, the dark frame subtracted from
 * them, and the display settings of the views. Stores and dark values are exchanged under the
 * frame-store lock, which the store readers here also take. A setter writes its value first and
 * then calls Changed, which collects hint bits in m_pendingHints; UpdateViews sends them to the
 * frame as a message, and RunLockedUpdate redraws the views under the same lock. Because the send
 * is synchronous, the new value must be in place before the hint goes out. Closing ends the
 * measurement before views or stores go.
 */
#include "VornAPLDoc.h"

#include <algorithm>
#include <new>

#include "AppServices.h"
#include "VornDevice.h"
#include "VornUSBDrv.h"

// ---------------------------------------------------------------------------------------------
// The frame-store lock

void CFrameStoreLock::lock() {
    // The owner is written only once the mutex is held, so a thread finds its own id there only
    // while it really is the holder.
    m_mutex.lock();
    m_owner.store(std::this_thread::get_id());
}

void CFrameStoreLock::unlock() {
    // The owner is cleared while the mutex is still held. After the unlock, another thread could
    // already have stored its id, and this line would wipe it.
    m_owner.store(std::thread::id());
    m_mutex.unlock();
}

bool CFrameStoreLock::try_lock() {
    if (!m_mutex.try_lock()) return false;
    m_owner.store(std::this_thread::get_id());
    return true;
}

// Takes the lock only when this thread does not hold it yet, so a view that calls GetFrameCount
// during a locked update does not block on its own thread. m_taken remembers the choice, and the
// destructor releases only what this guard took, leaving an outer holder's lock in place.
CFrameStoreGuard::CFrameStoreGuard(CFrameStoreLock& lock)
    : m_lock(lock), m_taken(!lock.HeldByThisThread()) {
    if (m_taken) m_lock.lock();
}

CFrameStoreGuard::~CFrameStoreGuard() {
    if (m_taken) m_lock.unlock();
}

// ---------------------------------------------------------------------------------------------
// Construction

namespace {

// Cursor in the middle of the area; row 0 of a line measurement.
void CentreCursor(tagVIEW_SLOT_INFO& slot, const DocRect& area, bool lineMode) {
    // The bounds are inclusive: left 0 and right 255 give 0 + 256 / 2 = 128. An area one pixel
    // wide, or an inverted one, gives its left edge.
    slot.cursorX =
        area.right > area.left ? area.left + (area.right - area.left + 1) / 2 : area.left;
    if (lineMode) slot.cursorY = 0;
    else
        slot.cursorY =
            area.bottom > area.top ? area.top + (area.bottom - area.top + 1) / 2 : area.top;
}

bool ValidGraphType(int type) { return type >= GRAPH_SINGLE_LINE && type <= GRAPH_MULTI_X; }
bool MultiLineGraph(int type) { return type >= GRAPH_MULTI_LINE && type <= GRAPH_MULTI_X; }

// Placement index of a ViewId: image, single line, multi line, multi Y, multi X, sheet.
int PlacementIndex(int viewId) {
    switch (viewId) {
        case VIEWID_IMAGE:
            return 0;
        case VIEWID_SINGLE_LINE:
            return 1;
        case VIEWID_MULTI_LINE:
            return 2;
        case VIEWID_MULTI_Y:
            return 3;
        case VIEWID_MULTI_X:
            return 4;
        case VIEWID_SPREADSHEET:
            return 5;
        default:
            return -1;
    }
}

// Lets callers of the getters pass null for each value they do not need.
template <class T>
void Put(T* out, const T& value) {
    if (out != nullptr) *out = value;
}

}  // namespace

CVornAPLDoc::CVornAPLDoc() {
    m_bAutoDelete = 0;  // the application deletes the document after closing it
    m_imageFormat.measureMode = 2;
    m_imageFormat.width = 256;
    m_imageFormat.height = 50;
    m_imageFormat.h1 = 0;
    m_imageFormat.h2 = 256;
    m_imageFormat.h3 = 0;
    m_imageFormat.v1 = 0;
    m_imageFormat.v2 = 50;
    m_imageFormat.v3 = 0;
    m_imageFormat.bitsPerPixel = 16;
    m_imageFormat.bytesPerPixel = 2;
    m_imageFormat.sensorId = -1;
    CVornDevice* device = AppSettings().Device();
    // Without a camera the defaults set above stay in force, so the slots below always start from
    // a defined size.
    if (device != nullptr && VornGetDeviceTypeID() != 0) {
        tagMEAS_AREA_INFO area;  // the camera's area is not used here
        device->QueryCameraConfig(&m_imageFormat, &area);
    }

    const int width = m_imageFormat.width;
    const int height = m_imageFormat.height;
    const bool areaMode = AppSettings().GetScanningMode() == 2;
    // Both slots start with the full frame as measure area and region. At the default 256 x 50 the
    // area is 0,0 to 255,49 and the cursor column is 128; the cursor row is 25 in scanning mode 2
    // and 0 otherwise.
    for (tagVIEW_SLOT_INFO& slot : m_slots) {
        slot.measureArea = DocRect{0, 0, width - 1, height - 1};
        slot.roi = slot.measureArea;
        slot.cursorX = width > 1 ? width / 2 : 0;
        slot.cursorY = height > 1 && areaMode ? height / 2 : 0;
    }
    for (tagGRAPH_WIN_INFO& graph : m_graphWin) graph.xEnd = width - 1;
}

CVornAPLDoc::~CVornAPLDoc() {
    // No store the library writes into goes before the measurement's end.
    AbortMeasurementAndWait();
    CancelStopTimer();
    for (tagVIEW_SLOT_INFO& slot : m_slots) {
        delete slot.store;
        slot.store = nullptr;
    }
}

int CVornAPLDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument()) return 0;
    ReadViewPlacements();
    RestoreViews();
    return 1;
}

// The order matters: the measurement ends before its views go, and the placements are written
// last, when the closing frames have handed them in. The members are still usable after the base
// call because m_bAutoDelete is 0, so the document does not delete itself there.
void CVornAPLDoc::OnCloseDocument() {
    AbortMeasurementAndWait();
    m_closing = 1;
    CloseViewFrames();  // the views store their placements as their frames go
    m_closing = 0;
    CDocument::OnCloseDocument();
    WriteViewPlacements();
}

// ---------------------------------------------------------------------------------------------
// Notification

int CVornAPLDoc::NotifyMeasureState(int state) {
    return FrameMessenger().SendFrameMessage(WM_MEAS_STATE, static_cast<std::uintptr_t>(state),
                                             reinterpret_cast<std::intptr_t>(this)) == 0
               ? 1
               : 0;
}

// The bits are added to those still pending and the whole set is sent, so a call with 0 simply
// sends again what is waiting. A non-zero answer counts as not delivered: the function returns 0
// and every bit stays pending for the next call.
int CVornAPLDoc::UpdateViews(std::uint32_t hints) {
    m_pendingHints.fetch_or(hints);
    const std::uint32_t sent = m_pendingHints.load();
    if (FrameMessenger().SendFrameMessage(WM_MEAS_UPDATE, sent,
                                          reinterpret_cast<std::intptr_t>(this)) != 0)
        return 0;
    // Only the bits that went out: one added by another thread meanwhile stays pending.
    m_pendingHints.fetch_and(~sent);
    return 1;
}

int CVornAPLDoc::NotifyRate(int kind, const void* value) {
    return FrameMessenger().SendFrameMessage(WM_MEAS_RATE, static_cast<std::uintptr_t>(kind),
                                             reinterpret_cast<std::intptr_t>(value)) == 0
               ? 1
               : 0;
}

int CVornAPLDoc::NotifyRate(int kind, int lampState) {
    const int value = lampState;  // the send is synchronous: the frame reads it in time
    return NotifyRate(kind, static_cast<const void*>(&value));
}

int CVornAPLDoc::NotifyProgress(int kind, int frameIndex) {
    return FrameMessenger().SendFrameMessage(WM_MEAS_PROGRESS, static_cast<std::uintptr_t>(kind),
                                             frameIndex) == 0
               ? 1
               : 0;
}

int CVornAPLDoc::RunViewUpdate(std::uint32_t hint) { return RunLockedUpdate(hint & HINT_ALL); }

// The state travels in the upper 16 bits, apart from the view hints: state 3 becomes 0x30000.
int CVornAPLDoc::RunStateUpdate(int state) {
    return RunLockedUpdate(static_cast<std::uint32_t>(state) << 16);
}

// Redraws all views with the frame stores locked. Returns 0 when the update ran and 1 when it was
// put off because this thread is already inside one.
int CVornAPLDoc::RunLockedUpdate(std::uint32_t hint) {
    if (m_frameStoreLock.HeldByThisThread()) {
        // A view's update notified: waiting here would wait on this very thread.
        m_nestedUpdate = true;
        return 1;
    }
    {
        std::lock_guard<CFrameStoreLock> lock(m_frameStoreLock);
        UpdateAllViews(nullptr, hint);
    }
    // Runs after the lock is released, since the repeated update has to take it again.
    // m_redelivering keeps this to one round: an update put off during the redelivery does not
    // start a further one from here, so views that notify on each redraw cannot recurse without
    // end.
    if (m_nestedUpdate && !m_redelivering) {
        m_nestedUpdate = false;
        m_redelivering = true;
        UpdateViews(0);
        m_redelivering = false;
    }
    return 0;
}

// With notify 0 the hint is only recorded and goes out with the next UpdateViews, so several
// settings can be changed for a single redraw.
void CVornAPLDoc::Changed(std::uint32_t hint, int notify) {
    m_pendingHints.fetch_or(hint);
    if (notify) UpdateViews(0);
}

// ---------------------------------------------------------------------------------------------
// Data model

const tagVIEW_SLOT_INFO& CVornAPLDoc::GetSlotInfo(int slot) const {
    return slot == SLOT_SAMPLE || slot == SLOT_REFERENCE ? m_slots[slot] : ShownSlot();
}

// An invalid graph type gets the single-line entry, so the returned reference is always to a real
// element.
const tagGRAPH_WIN_INFO& CVornAPLDoc::GetGraphWinInfo(int graphType) const {
    return m_graphWin[ValidGraphType(graphType) ? graphType : GRAPH_SINGLE_LINE];
}

// The document takes ownership of the new store and deletes the old one. Any slot number other
// than sample or reference means the shown slot.
void CVornAPLDoc::ReplaceStore(int slot, CMeasureData* store) {
    if (slot != SLOT_SAMPLE && slot != SLOT_REFERENCE) slot = m_shownSlot;
    CMeasureData* old = nullptr;
    {
        CFrameStoreGuard guard(m_frameStoreLock);
        old = m_slots[slot].store;
        m_slots[slot].store = store;
        ApplyDarkToStore(slot);
    }
    // Deleted outside the lock, when no slot points to it any more. The comparison keeps a store
    // alive that was passed in again for its own slot.
    if (old != store) delete old;
}

// Brings one slot's store in line with the current dark frame, subtraction switch and measure
// area. It takes no lock itself; the callers here hold the frame-store lock. An early return after
// the reset below leaves the store without dark subtraction.
void CVornAPLDoc::ApplyDarkToStore(int slot) {
    if (slot != SLOT_SAMPLE && slot != SLOT_REFERENCE) return;
    tagVIEW_SLOT_INFO& s = m_slots[slot];
    if (s.store == nullptr) {
        m_darkCut[slot].clear();
        return;
    }
    // The store lets go of the old dark values before m_darkCut is emptied, so it is not left with
    // a pointer to values that are gone.
    s.store->SetDarkData(nullptr, 0, 0);
    m_darkCut[slot].clear();
    if (!m_darkSubtraction || Dark() == nullptr) return;

    const int width = m_imageFormat.width;
    const int height = m_imageFormat.height;
    const DocRect& a = s.measureArea;
    // A full-frame area already has the layout of the dark frame, so no cut copy is needed.
    if (a == DocRect{0, 0, width - 1, height - 1}) {
        s.store->SetDarkData(Dark(), 2,
                             static_cast<unsigned int>(width) * static_cast<unsigned int>(height));
    } else {
        // The store subtracts dark element j from its pixel j: give it the dark values of the
        // measure area in the store's layout; pixels outside the format subtract nothing.
        const long long aw = static_cast<long long>(a.right) - a.left + 1;
        // Computed in 64 bits so that the product cannot overflow an int before the size test.
        const long long ah = static_cast<long long>(a.bottom) - a.top + 1;
        if (aw <= 0 || ah <= 0 || aw * ah > (1LL << 31)) return;
        std::vector<std::uint16_t>& cut = m_darkCut[slot];
        try {
            cut.assign(static_cast<std::size_t>(aw * ah), 0);
        } catch (const std::bad_alloc&) {
            cut.clear();
            return;
        }
        // The loops cover only the overlap of area and format; the rest keeps the 0 from assign.
        // For area 10,5 to 19,8 in a format 256 wide, aw is 10, and pixel x 12, y 6 goes from dark
        // index 12 + 6 * 256 = 1548 to cut index 1 * 10 + 2 = 12.
        for (int y = std::max(a.top, 0); y <= std::min(a.bottom, height - 1); ++y)
            for (int x = std::max(a.left, 0); x <= std::min(a.right, width - 1); ++x)
                cut[static_cast<std::size_t>((y - a.top) * aw + (x - a.left))] =
                    Dark()[static_cast<std::size_t>(x) +
                           static_cast<std::size_t>(y) * static_cast<std::size_t>(width)];
        s.store->SetDarkData(cut.data(), 2, static_cast<unsigned int>(cut.size()));
    }
    s.store->SetDarkFlag(1);
}

// Expects the frame-store lock to be held. Both stores are detached before the frame is released,
// and the subtraction switch goes off too, so a caller that installs a new frame must set it
// afterwards.
void CVornAPLDoc::FreeDarkFrameLocked() {
    for (int slot = 0; slot < 2; ++slot) {
        if (m_slots[slot].store != nullptr) m_slots[slot].store->SetDarkData(nullptr, 0, 0);
        m_darkCut[slot].clear();
    }
    m_darkFrame.reset();
    m_darkWidth = 0;
    m_darkHeight = 0;
    m_darkSubtraction = 0;
}

// Returns both slots to an empty state on a new area, without stores, dark frame, rotation or
// reversal. The stores are unhooked under the lock and deleted after it, as in ReplaceStore.
void CVornAPLDoc::ResetSlots(const DocRect& area, int lineMode) {
    CMeasureData* old[2] = {nullptr, nullptr};
    {
        CFrameStoreGuard guard(m_frameStoreLock);
        FreeDarkFrameLocked();
        for (int i = 0; i < 2; ++i) {
            tagVIEW_SLOT_INFO& slot = m_slots[i];
            old[i] = slot.store;
            slot.store = nullptr;
            slot.measureArea = area;
            slot.roi = area;
            slot.framePosition = 0;
            slot.profileDirection = 0;
            slot.rotateType = 0;
            slot.reverseType = 0;
            CentreCursor(slot, area, lineMode == 1);
        }
    }
    delete old[0];
    delete old[1];
}

int CVornAPLDoc::ResetFrameFormat(int lineMode) {
    CVornDevice* device = AppSettings().Device();
    if (device == nullptr) return 0;
    // Also refused while a slot is still being filled: its callbacks use the stores.
    if (m_acquiringSlot.load() != -1 || device->GetMeasureState() != 0) return 0;
    // The query fills a copy, so a failed one leaves the current format and slots as they were.
    tagIMAGE_FORMAT_INFO format = m_imageFormat;
    tagMEAS_AREA_INFO area;
    if (!device->QueryCameraConfig(&format, &area)) return 0;
    // The format is set before the slots are reset, so the stores and dark frame made for the old
    // format go only once the new one is known.
    m_imageFormat = format;
    ResetSlots(area, lineMode);
    return 1;
}

// Changes only the two numbers: slots, areas and stores stay. A dark frame of another size is kept
// but no longer returned by Dark.
int CVornAPLDoc::SetImageSize(int width, int height) {
    m_imageFormat.width = width;
    m_imageFormat.height = height;
    return 1;
}

// A dark frame counts only while its size equals the current format, because its values are
// indexed with the format's width.
std::uint16_t* CVornAPLDoc::Dark() const {
    return m_darkFrame && m_darkWidth == m_imageFormat.width && m_darkHeight == m_imageFormat.height
               ? m_darkFrame.get()
               : nullptr;
}

// Copies the caller's values, which must hold width x height elements. A size other than the
// current format is refused.
int CVornAPLDoc::InstallDarkFrame(const std::uint16_t* values, int width, int height,
                                  int subtraction) {
    if (values == nullptr || width != m_imageFormat.width || height != m_imageFormat.height ||
        width <= 0 || height <= 0)
        return 0;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Allocated and filled before the lock is taken, so a failed allocation leaves the previous
    // dark frame in use and the lock is held only for the exchange.
    DarkValues dark = NewDarkValues(count, plat::BlockFill::Whole);  // copied whole below
    if (!dark) return 0;
    std::copy(values, values + count, dark.get());
    {
        CFrameStoreGuard guard(m_frameStoreLock);
        FreeDarkFrameLocked();
        m_darkFrame = std::move(dark);
        m_darkWidth = width;
        m_darkHeight = height;
        // Must follow FreeDarkFrameLocked, which clears the switch, and precede ApplyDarkToStore,
        // which reads it.
        m_darkSubtraction = subtraction != 0 ? 1 : 0;
        ApplyDarkToStore(SLOT_SAMPLE);
        ApplyDarkToStore(SLOT_REFERENCE);
    }
    return 1;
}

std::uint32_t CVornAPLDoc::ValueMask() const {
    const int bits = m_imageFormat.bitsPerPixel;
    // 12 bits give 0xFFF. Outside 1 to 31 all bits are let through, since shifting a 32-bit value
    // by 32 is undefined.
    return bits >= 1 && bits < 32 ? (1u << bits) - 1u : 0xFFFFFFFFu;
}

// ---------------------------------------------------------------------------------------------
// Accessors of the shown slot

int CVornAPLDoc::SelectDataSlot(int slot, int notify) {
    if (slot != SLOT_SAMPLE && slot != SLOT_REFERENCE) return 0;
    m_shownSlot = slot;
    Changed(HINT_DATA_SLOT, notify);
    return 1;
}

// The guard ends with this call, so a caller that goes on using the block must itself keep the
// store from being replaced, for instance by holding the frame-store lock.
void* CVornAPLDoc::GetFrameBuffer() {
    CFrameStoreGuard guard(m_frameStoreLock);
    return ShownSlot().store != nullptr ? ShownSlot().store->GetFrameBlock() : nullptr;
}

int CVornAPLDoc::GetFrameCount() {
    CFrameStoreGuard guard(m_frameStoreLock);
    return ShownSlot().store != nullptr ? ShownSlot().store->GetFrameCount() : 0;
}

int CVornAPLDoc::GetValidFrameCount() {
    CFrameStoreGuard guard(m_frameStoreLock);
    return ShownSlot().store != nullptr ? ShownSlot().store->GetValidFrameCount() : 0;
}

int CVornAPLDoc::GetStoredFrameCount() {
    CFrameStoreGuard guard(m_frameStoreLock);
    return ShownSlot().store != nullptr ? ShownSlot().store->GetStoredFrameCount() : 0;
}

int CVornAPLDoc::SetFramePosition(int position, int notify) {
    // Position 0 is accepted even without a store or frames, so the view can always go back to the
    // start. With 10 frames, 1 to 9 are valid as well.
    if (position != 0 && (position < 1 || position >= GetFrameCount())) return 0;
    ShownSlot().framePosition = position;
    Changed(HINT_FRAME_POS, notify);
    return 1;
}

int CVornAPLDoc::SetProfileDirection(int direction, int notify) {
    if (direction != 0 && direction != 1) return 0;
    ShownSlot().profileDirection = direction;
    Changed(HINT_PROFILE, notify);
    return 1;
}

int CVornAPLDoc::SetRotateType(int type, int notify) {
    if (type < 0 || type > 3) return 0;
    ShownSlot().rotateType = type;
    Changed(HINT_ROTATE, notify);
    return 1;
}

int CVornAPLDoc::SetReverseType(int type, int notify) {
    if (type < 0 || type > 2) return 0;
    ShownSlot().reverseType = type;
    Changed(HINT_REVERSE, notify);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Settings

int CVornAPLDoc::GetXAxisScale(int graphType, int* mode, double* start, double* end, double* ratio,
                               std::string* unit) const {
    // A refused graph type returns before any output is written, so the caller's variables keep
    // their values.
    if (!ValidGraphType(graphType)) return 0;
    const tagGRAPH_WIN_INFO& g = m_graphWin[graphType];
    Put(mode, g.xScaleMode);
    Put(start, g.xStart);
    Put(end, g.xEnd);
    Put(ratio, g.xRatio);
    Put(unit, g.xUnitText);
    return 1;
}

int CVornAPLDoc::SetXAxisScale(int graphType, int mode, double start, double end, double ratio,
                               const std::string& unit, int notify) {
    if (!ValidGraphType(graphType)) return 0;
    tagGRAPH_WIN_INFO& g = m_graphWin[graphType];
    // The values are stored as given; only the graph type is checked, so a caller must make sure
    // that range and ratio make sense.
    g.xScaleMode = mode;
    g.xStart = start;
    g.xEnd = end;
    g.xRatio = ratio;
    g.xUnitText = unit;
    Changed(HINT_SETTINGS, notify);
    return 1;
}

int CVornAPLDoc::GetYAxisScale(int graphType, int* unitId, double* ratio, std::string* unit) const {
    if (!ValidGraphType(graphType)) return 0;
    const tagGRAPH_WIN_INFO& g = m_graphWin[graphType];
    Put(unitId, g.yUnitId);
    Put(ratio, g.yRatio);
    Put(unit, g.yUnitText);
    return 1;
}

int CVornAPLDoc::SetYAxisScale(int graphType, int unitId, double ratio, const std::string& unit,
                               int notify) {
    if (!ValidGraphType(graphType)) return 0;
    tagGRAPH_WIN_INFO& g = m_graphWin[graphType];
    g.yUnitId = unitId;
    g.yRatio = ratio;
    g.yUnitText = unit;
    Changed(HINT_SETTINGS, notify);
    return 1;
}

int CVornAPLDoc::GetImageScale(int* unitId, double* ratio, std::string* unit) const {
    Put(unitId, m_imageWin.unitId);
    Put(ratio, m_imageWin.unitRatio);
    Put(unit, m_imageWin.unitText);
    return 1;
}

int CVornAPLDoc::SetImageScale(int unitId, double ratio, const std::string& unit, int notify) {
    m_imageWin.unitId = unitId;
    m_imageWin.unitRatio = ratio;
    m_imageWin.unitText = unit;
    Changed(HINT_SETTINGS, notify);
    return 1;
}

int CVornAPLDoc::GetProfileShown(int* flag) const {
    Put(flag, m_imageWin.profileShown);
    return 1;
}

int CVornAPLDoc::SetProfileShown(int flag, int notify) {
    m_imageWin.profileShown = flag;
    Changed(HINT_SETTINGS, notify);
    return 1;
}

int CVornAPLDoc::GetImageMarks(int* maxFlag, int* minFlag) const {
    Put(maxFlag, m_imageWin.imageMaxMark);
    Put(minFlag, m_imageWin.imageMinMark);
    return 1;
}

int CVornAPLDoc::SetImageMarks(int maxFlag, int minFlag, int notify) {
    m_imageWin.imageMaxMark = maxFlag;
    m_imageWin.imageMinMark = minFlag;
    Changed(HINT_SETTINGS, notify);
    return 1;
}

int CVornAPLDoc::GetCursorMark(int* flag) const {
    Put(flag, m_imageWin.cursorMark);
    return 1;
}

int CVornAPLDoc::SetCursorMark(int flag, int notify) {
    m_imageWin.cursorMark = flag;
    Changed(HINT_SETTINGS, notify);
    return 1;
}

int CVornAPLDoc::GetProfileMarks(int* maxFlag, int* minFlag) const {
    Put(maxFlag, m_imageWin.profileMaxMark);
    Put(minFlag, m_imageWin.profileMinMark);
    return 1;
}

int CVornAPLDoc::SetProfileMarks(int maxFlag, int minFlag, int notify) {
    m_imageWin.profileMaxMark = maxFlag;
    m_imageWin.profileMinMark = minFlag;
    Changed(HINT_SETTINGS, notify);
    return 1;
}

int CVornAPLDoc::GetLevelCorrection(int* mode, int* minimum, int* maximum, int* roiFlag) const {
    Put(mode, m_imageWin.levelMode);
    Put(minimum, m_imageWin.levelMin);
    Put(maximum, m_imageWin.levelMax);
    Put(roiFlag, m_imageWin.levelFromRoi);
    return 1;
}

int CVornAPLDoc::SetLevelCorrection(int mode, int minimum, int maximum, int roiFlag, int notify) {
    m_imageWin.levelMode = mode;
    m_imageWin.levelMin = minimum;
    m_imageWin.levelMax = maximum;
    m_imageWin.levelFromRoi = roiFlag;
    Changed(HINT_SETTINGS, notify);
    return 1;
}

int CVornAPLDoc::GetGraphMarks(int graphType, int kind, int* maxFlag, int* minFlag) const {
    if (!ValidGraphType(graphType)) return 0;
    const tagGRAPH_WIN_INFO& g = m_graphWin[graphType];
    // The single-line graph has one pair of marks and ignores kind. The multi graphs keep two
    // pairs: kind 0 selects the line pair, any other value the pixel pair.
    if (graphType == GRAPH_SINGLE_LINE) {
        Put(maxFlag, g.maxMark);
        Put(minFlag, g.minMark);
    } else if (kind == 0) {
        Put(maxFlag, g.lineMaxMark);
        Put(minFlag, g.lineMinMark);
    } else {
        Put(maxFlag, g.pixelMaxMark);
        Put(minFlag, g.pixelMinMark);
    }
    return 1;
}

int CVornAPLDoc::SetGraphMarks(int graphType, int kind, int maxFlag, int minFlag, int notify) {
    if (!ValidGraphType(graphType)) return 0;
    tagGRAPH_WIN_INFO& g = m_graphWin[graphType];
    if (graphType == GRAPH_SINGLE_LINE) {
        g.maxMark = maxFlag;
        g.minMark = minFlag;
    } else if (kind == 0) {
        g.lineMaxMark = maxFlag;
        g.lineMinMark = minFlag;
    } else {
        g.pixelMaxMark = maxFlag;
        g.pixelMinMark = minFlag;
    }
    Changed(HINT_SETTINGS, notify);
    return 1;
}

int CVornAPLDoc::GetGraphCalculation(int graphType, int* lineFlag, int* pixelFlag) const {
    // The calculation flags are for the multi graphs only, so the single-line type is refused here
    // although the other graph settings accept it.
    if (!MultiLineGraph(graphType)) return 0;
    Put(lineFlag, m_graphWin[graphType].lineCalculation);
    Put(pixelFlag, m_graphWin[graphType].pixelCalculation);
    return 1;
}

int CVornAPLDoc::SetGraphCalculation(int graphType, int lineFlag, int pixelFlag, int notify) {
    if (!MultiLineGraph(graphType)) return 0;
    m_graphWin[graphType].lineCalculation = lineFlag;
    m_graphWin[graphType].pixelCalculation = pixelFlag;
    Changed(HINT_SETTINGS, notify);
    return 1;
}

int CVornAPLDoc::GetNumberBase(int* base) const {
    Put(base, m_numberBase);
    return 1;
}

// Records no hint and has no notify argument, so open views are not told; a caller that wants a
// redraw must ask for it.
int CVornAPLDoc::SetNumberBase(int base) {
    if (base != 0 && base != 1) return 0;
    m_numberBase = base;
    return 1;
}

int CVornAPLDoc::SetSheetDataMode(int mode) {
    if (mode < 0 || mode > 2) return 0;
    m_sheetDataMode = mode;
    return 1;
}

// Adds bits to those already shown; a bit is removed only through HideProfileLines.
void CVornAPLDoc::ShowProfileLines(int bits, int notify) {
    m_profileLines |= bits;
    Changed(HINT_PROFILE, notify);
}

void CVornAPLDoc::HideProfileLines(int bits, int notify) {
    m_profileLines &= ~bits;
    Changed(HINT_PROFILE, notify);
}

// The profileShown setting overrides the individual bits and reports both lines, 3. m_profileLines
// is left untouched, so the earlier selection counts again once the setting is off.
int CVornAPLDoc::GetProfileLines() const { return m_imageWin.profileShown ? 3 : m_profileLines; }

int CVornAPLDoc::AreProfileLinesShown(int bits) const {
    // All requested bits must be shown: asking for 3 while only bit 1 is set gives 1, not 3, so
    // the answer is 0.
    return (GetProfileLines() & bits) == bits ? 1 : 0;
}

std::string CVornAPLDoc::GetViewPlacement(int viewId) const {
    const int i = PlacementIndex(viewId);
    return i >= 0 ? m_placements[i] : std::string();
}

// An id without a placement index is ignored, as the getter answers it with an empty text.
void CVornAPLDoc::SetViewPlacement(int viewId, const std::string& placement) {
    const int i = PlacementIndex(viewId);
    if (i >= 0) m_placements[i] = placement;
}
