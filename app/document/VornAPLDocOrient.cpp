// Display orientation, cursor, region of interest, extraction of pixel data and the dark frame.
// The orientation and the extraction of whole frames are the picture unit's (FramePicture.h);
// the document gives it the shown slot's frame, its area and the dark frame.
#include <algorithm>
#include <cstdint>
#include <new>

#include "AppServices.h"
#include "FramePicture.h"
#include "VornAPLDoc.h"

namespace {

using pic::MakeOrientation;
using pic::Orientation;
using pic::Region;

// Narrows from .. to to the steps i at which c + d i (d -1, 0 or 1) lies in lo .. hi.
void StepsInside(int c, int d, int lo, int hi, int* from, int* to) {
    // Worked in 64 bits because differences such as lo - c can leave the int range. The casts back
    // at the end are sound: a range that is not empty lies within the from .. to that came in.
    long long first = *from, last = *to;
    if (d == 0) {
        // With d 0 the coordinate stays at c, so either the whole range passes or none of it does.
        if (c < lo || c > hi) last = first - 1;
    } else {
        // For a falling coordinate the bounds swap roles. With c 9, d -1, lo 2 and hi 6, first
        // becomes 9 - 6 = 3 and last 9 - 2 = 7, and steps 3 .. 7 give the coordinates 6 .. 2.
        first = std::max<long long>(
            first, d > 0 ? static_cast<long long>(lo) - c : static_cast<long long>(c) - hi);
        last = std::min<long long>(
            last, d > 0 ? static_cast<long long>(hi) - c : static_cast<long long>(c) - lo);
    }
    // The empty result 0 .. -1 stays empty when passed in again, so a caller can narrow by x and
    // then by y without a test in between.
    if (first > last) {
        *from = 0;
        *to = -1;
        return;
    }
    *from = static_cast<int>(first);
    *to = static_cast<int>(last);
}

// Puts the corners in order. Turning or mirroring a rectangle can exchange its left and right or
// its top and bottom, and the range checks here rely on left <= right and top <= bottom.
DocRect Normalised(const DocRect& r) {
    return DocRect{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                   std::max(r.top, r.bottom)};
}

// Lets a DocRect be clipped by the picture unit. Right and bottom are inclusive: a whole frame is
// passed as 0, 0, width - 1, height - 1.
Region ClipRegion(const DocRect& area, int width, int height, std::size_t elements) {
    return pic::ClipRegion(area.left, area.top, area.right, area.bottom, width, height, elements);
}

// The part of region r (of a store whose area begins at `area`) that a held span covers; empty
// where they do not meet.
Region HeldPart(const Region& r, const DocRect& area, const HeldSpan& span) {
    // Starts from a copy so that the stride and whatever else locates elements in the store carry
    // over; just the four bounds are narrowed.
    Region part = r;
    // Spans count from the corner of the area, regions in raw image coordinates. With area.left
    // 100, a span from 5 to 9 covers raw x 105 .. 109.
    part.xs = std::max(r.xs, area.left + span.left);
    part.xe = std::min(r.xe, area.left + span.right);
    part.ys = std::max(r.ys, area.top + span.top);
    part.ye = std::min(r.ye, area.top + span.bottom);
    return part;
}

// The placeholder -1 fails here, so it must be replaced by the slot's type first.
bool ValidTypes(int rotate, int reverse) {
    return rotate >= 0 && rotate <= 3 && reverse >= 0 && reverse <= 2;
}

}  // namespace

// Units 1 and 2 scale by the ratio, so 100 at ratio 0.5 gives 50. A ratio of 0 counts as not set
// and leaves the value as it is, while an unknown unit gives 0.
double ConvertAdu(double value, int unitId, double ratio) {
    switch (unitId) {
        case 0:
            return value;
        case 1:
        case 2:
            return ratio != 0.0 ? value * ratio : value;
        default:
            return 0.0;
    }
}

// ---------------------------------------------------------------------------------------------
// Orientation, cursor and ROI

int CVornAPLDoc::GetImageSize(int rotate, int* width, int* height) const {
    if (rotate == -1) rotate = ShownSlot().rotateType;
    // On failure the outputs are left untouched, so callers set them to 0 beforehand.
    if (rotate < 0 || rotate > 3) return 0;
    const Orientation o = MakeOrientation(m_imageFormat.width, m_imageFormat.height, rotate, 0);
    // Either pointer may be null; the cursor setters ask for one dimension each.
    if (width != nullptr) *width = o.dispWidth;
    if (height != nullptr) *height = o.dispHeight;
    return 1;
}

// Maps two opposite corners and sorts the result, since the raw top left need not be the displayed
// top left. A type of -1 means the shown slot's. With types out of range the rectangle comes back
// sorted but not mapped, with no sign of failure.
DocRect CVornAPLDoc::RawRectToDisplay(const DocRect& raw, int rotate, int reverse) const {
    if (rotate == -1) rotate = ShownSlot().rotateType;
    if (reverse == -1) reverse = ShownSlot().reverseType;
    if (!ValidTypes(rotate, reverse)) return Normalised(raw);
    const Orientation o =
        MakeOrientation(m_imageFormat.width, m_imageFormat.height, rotate, reverse);
    DocRect d;
    o.ToDisplay(raw.left, raw.top, &d.left, &d.top);
    o.ToDisplay(raw.right, raw.bottom, &d.right, &d.bottom);
    return Normalised(d);
}

// The inverse of RawRectToDisplay, with the same treatment of -1 and of types out of range.
DocRect CVornAPLDoc::DisplayRectToRaw(const DocRect& display, int rotate, int reverse) const {
    if (rotate == -1) rotate = ShownSlot().rotateType;
    if (reverse == -1) reverse = ShownSlot().reverseType;
    if (!ValidTypes(rotate, reverse)) return Normalised(display);
    const Orientation o =
        MakeOrientation(m_imageFormat.width, m_imageFormat.height, rotate, reverse);
    DocRect r;
    o.ToRaw(display.left, display.top, &r.left, &r.top);
    o.ToRaw(display.right, display.bottom, &r.right, &r.bottom);
    return Normalised(r);
}

// The slot keeps the area in raw coordinates; it is turned for the caller on each call, so a
// change of orientation needs no update of the stored area.
DocRect CVornAPLDoc::GetMeasureArea(int rotate, int reverse) const {
    return RawRectToDisplay(ShownSlot().measureArea, rotate, reverse);
}

// Uses the slot's own types, the same ones SetROI converts with, so a region that was set reads
// back unchanged while the orientation stays.
DocRect CVornAPLDoc::GetROI() const { return RawRectToDisplay(ShownSlot().roi, -1, -1); }

int CVornAPLDoc::SetROI(const DocRect& display, int notify) {
    const DocRect d = Normalised(display);
    int wd = 0, hd = 0;
    GetImageSize(-1, &wd, &hd);
    // A rectangle that leaves the displayed image is refused, not clipped, and the old region
    // stays. If the size could not be found, wd and hd are 0 and every rectangle fails.
    if (d.left < 0 || d.right > wd - 1 || d.top < 0 || d.bottom > hd - 1) return 0;
    ShownSlot().roi = DisplayRectToRaw(d, -1, -1);
    Changed(HINT_ROI, notify);
    return 1;
}

// The cursor is stored in raw coordinates. Both of them go into the conversion because, depending
// on the rotation, display X comes from raw x or from raw y.
int CVornAPLDoc::GetCursorX() const {
    const tagVIEW_SLOT_INFO& s = ShownSlot();
    const Orientation o =
        MakeOrientation(m_imageFormat.width, m_imageFormat.height, s.rotateType, s.reverseType);
    int X = 0, Y = 0;
    o.ToDisplay(s.cursorX, s.cursorY, &X, &Y);
    return X;
}

int CVornAPLDoc::GetCursorY() const {
    const tagVIEW_SLOT_INFO& s = ShownSlot();
    const Orientation o =
        MakeOrientation(m_imageFormat.width, m_imageFormat.height, s.rotateType, s.reverseType);
    int X = 0, Y = 0;
    o.ToDisplay(s.cursorX, s.cursorY, &X, &Y);
    return Y;
}

int CVornAPLDoc::SetCursorX(int x, int notify) {
    int wd = 0;
    GetImageSize(-1, &wd, nullptr);
    // The range is in displayed pixels, so for a quarter turn it follows the raw height.
    if (x != 0 && (x < 1 || x > wd - 1)) return 0;
    tagVIEW_SLOT_INFO& s = ShownSlot();
    const Orientation o =
        MakeOrientation(m_imageFormat.width, m_imageFormat.height, s.rotateType, s.reverseType);
    int rx = 0, ry = 0;
    // ToRaw needs a full display point, so the present display Y fills in the other half.
    o.ToRaw(x, GetCursorY(), &rx, &ry);
    // Display X depends on one raw coordinate only: x for rotate 0 and 2, y for 1 and 3.
    if (s.rotateType == 1 || s.rotateType == 3) s.cursorY = ry;
    else s.cursorX = rx;
    Changed(HINT_CURSOR_X, notify);
    return 1;
}

int CVornAPLDoc::SetCursorY(int y, int notify) {
    int hd = 0;
    GetImageSize(-1, nullptr, &hd);
    if (y != 0 && (y < 1 || y > hd - 1)) return 0;
    tagVIEW_SLOT_INFO& s = ShownSlot();
    const Orientation o =
        MakeOrientation(m_imageFormat.width, m_imageFormat.height, s.rotateType, s.reverseType);
    int rx = 0, ry = 0;
    o.ToRaw(GetCursorX(), y, &rx, &ry);
    // The reverse of the choice in SetCursorX: under rotate 1 and 3 display Y comes from raw x.
    if (s.rotateType == 1 || s.rotateType == 3) s.cursorX = rx;
    else s.cursorY = ry;
    Changed(HINT_CURSOR_Y, notify);
    return 1;
}

// A profile along a row (0) is placed by the cursor's Y, one along a column (1) by its X. Other
// directions give -1.
int CVornAPLDoc::GetProfilePosition(int direction) const {
    if (direction == -1) direction = ShownSlot().profileDirection;
    if (direction == 0) return GetCursorY();
    if (direction == 1) return GetCursorX();
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Extraction

namespace {

// Resolves the -1 orientation arguments of a slot; false for types out of range.
bool ResolveTypes(const tagVIEW_SLOT_INFO& s, int* rotate, int* reverse) {
    // The two are resolved independently, so a caller may fix the rotation and still take the
    // slot's mirroring. The arguments are overwritten even when the result is false.
    if (*rotate == -1) *rotate = s.rotateType;
    if (*reverse == -1) *reverse = s.reverseType;
    return ValidTypes(*rotate, *reverse);
}

}  // namespace

namespace {
// Shared by all documents of the process, and atomic because frames may be read on several
// threads.
std::atomic<int> g_frameReadCheck{0};
std::atomic<int> g_unlockedFrameReads{0};
}  // namespace

void CVornAPLDoc::SetFrameReadCheck(int on) {
    // The count is cleared before the check goes on, so no read noted under the new check is
    // wiped. Switching off keeps the count for GetUnlockedFrameReads.
    if (on != 0) g_unlockedFrameReads.store(0);
    g_frameReadCheck.store(on != 0 ? 1 : 0);
}

int CVornAPLDoc::GetUnlockedFrameReads() { return g_unlockedFrameReads.load(); }

// Counts a read made by a thread that does not hold the frame store lock. It neither takes the
// lock nor stops the read, and costs one atomic load while the check is off.
void CVornAPLDoc::NoteFrameRead() const {
    if (g_frameReadCheck.load() != 0 && !m_frameStoreLock.HeldByThisThread())
        g_unlockedFrameReads.fetch_add(1);
}

int CVornAPLDoc::ExtractFrame(std::uint16_t* buffer, int frame, int rotate, int reverse, int dark) {
    // A row count of -1 asks for the whole frame; firstRow is then ignored.
    return ExtractFrameRows(buffer, frame, rotate, reverse, dark, 0, -1);
}

// Fills a description of the frame that points into the store and the dark frame without copying
// pixels, so it must not outlive either. On false, out has not been touched.
bool CVornAPLDoc::GetStoredFrame(int frame, int dark, pic::StoredFrame* out) const {
    NoteFrameRead();
    const tagVIEW_SLOT_INFO& s = ShownSlot();
    if (s.store == nullptr) return false;
    if (frame == -1) frame = s.framePosition;
    const void* data = s.store->GetFrame(frame);
    if (data == nullptr) return false;
    out->data = data;
    out->elementSize = static_cast<int>(s.store->GetPixelSize());
    out->region =
        ClipRegion(s.measureArea, m_imageFormat.width, m_imageFormat.height, s.store->GetPixels());
    // A frame that holds values in some rows only is read there alone: the rest is 0 and never
    // read, so that memory a file never wrote is never touched.
    out->parts.clear();
    const HeldRows* held = s.store->GetHeldRows(data);
    // Kept apart from the list of parts: a partly held frame whose spans all miss the region has
    // an empty list too, and must not pass for a whole one.
    out->partial = held != nullptr;
    if (held != nullptr)
        for (const HeldSpan& span : held->Spans()) {
            const Region part = HeldPart(out->region, s.measureArea, span);
            if (!part.Empty()) out->parts.push_back(part);
        }
    out->mask = static_cast<std::uint16_t>(ValueMask());
    // dark 0 never subtracts, 1 follows the document's switch, and any other value subtracts even
    // with the switch off. Without a dark frame nothing is subtracted.
    const bool subtract = Dark() && (dark == 1 ? m_darkSubtraction != 0 : dark != 0);
    out->dark = subtract ? Dark() : nullptr;
    return true;
}

bool CVornAPLDoc::GetOrientation(int rotate, int reverse, pic::Orientation* out) const {
    if (!ResolveTypes(ShownSlot(), &rotate, &reverse)) return false;
    *out = MakeOrientation(m_imageFormat.width, m_imageFormat.height, rotate, reverse);
    return true;
}

int CVornAPLDoc::ExtractFrameRows(std::uint16_t* buffer, int frame, int rotate, int reverse,
                                  int dark, int firstRow, int rowCount) {
    pic::Orientation o;
    pic::StoredFrame f;
    if (buffer == nullptr || !GetOrientation(rotate, reverse, &o)) {
        // GetStoredFrame notes the read itself but is not reached on this path, so the call is
        // noted here and counts once either way.
        NoteFrameRead();
        return 0;
    }
    if (!GetStoredFrame(frame, dark, &f)) return 0;
    if (rowCount == -1) {
        pic::ExtractFrame(f, o, buffer);
        return 1;
    }
    return pic::ExtractRows(f, o, firstRow, rowCount, buffer) ? 1 : 0;
}

int CVornAPLDoc::ExtractLine(std::uint16_t* buffer, int frame, int direction, int position,
                             int rotate, int reverse, int dark, int ahead) {
    pic::StoredFrame f;
    // Comes before the argument tests so that the read is noted for bad arguments too. Its success
    // also means that s.store below is not null.
    if (!GetStoredFrame(frame, dark, &f)) return 0;
    const tagVIEW_SLOT_INFO& s = ShownSlot();
    if (buffer == nullptr || !ResolveTypes(s, &rotate, &reverse)) return 0;
    if (direction == -1) direction = s.profileDirection;
    if (direction != 0 && direction != 1) return 0;
    if (position == -1) position = GetProfilePosition(direction);
    const int width = m_imageFormat.width;
    const Orientation o = MakeOrientation(width, m_imageFormat.height, rotate, reverse);
    const int length = direction == 0 ? o.dispWidth : o.dispHeight;
    // The position counts displayed rows for direction 0 and displayed columns for direction 1. A
    // line outside the image is refused before the buffer is written.
    if (position < 0 || position >= (direction == 0 ? o.dispHeight : o.dispWidth)) return 0;
    // The line's raw pixels lie on a straight run: from (x0, y0), each step adds (dx, dy), each
    // -1, 0 or 1. The steps that lie in a part of the frame that holds values are read; the rest
    // of the line is 0.
    int x0 = 0, y0 = 0;
    if (direction == 0) o.ToRaw(0, position, &x0, &y0);
    else o.ToRaw(position, 0, &x0, &y0);
    // The raw step for one step in display X or display Y. Under rotate 1 or 3 a displayed row
    // runs along raw y, so dx is 0 and dy is 1 or -1.
    const int dx = direction == 0 ? o.xx : o.yx;
    const int dy = direction == 0 ? o.xy : o.yy;
    // Held in locals, which the writes to the buffer cannot change: the loops keep them in
    // registers.
    const std::uint32_t mask = f.mask;
    const std::uint16_t* darkFrame = f.dark;
    // Must come before the reads, which write just the steps inside held parts.
    std::fill(buffer, buffer + length, std::uint16_t{0});
    // The same line of the frame the caller reads soon, where it lies at the same places (both
    // frames whole), is fetched ahead, so that its reads overlap the caller's work on this line.
    const void* next = !f.partial && ahead >= 0 && ahead < s.store->GetFrameCount()
                           ? s.store->GetFrame(ahead)
                           : nullptr;
    if (next != nullptr && s.store->GetHeldRows(next) != nullptr) next = nullptr;
    auto read = [&](const Region& r, const auto* values) {
        int from = 0, to = length - 1;
        // Two narrowings leave the steps whose raw x and raw y both lie in the part. For a row
        // from x0 0 with dx 1 and a part over x 100 .. 199, steps 100 .. 199 remain if y0 is
        // within the part, otherwise none.
        StepsInside(x0, dx, r.xs, r.xe, &from, &to);
        StepsInside(y0, dy, r.ys, r.ye, &from, &to);
        if (from > to) return;
        const int xf = x0 + dx * from, yf = y0 + dy * from;
        // The frame and the dark frame need separate steps because the dark frame is laid out over
        // the full image width. With a stride of 100 and a width of 640, one step down a column
        // adds 100 to one index and 640 to the other.
        const std::ptrdiff_t step =
            dx + static_cast<std::ptrdiff_t>(dy) * static_cast<std::ptrdiff_t>(r.stride);
        const std::ptrdiff_t darkStep = dx + static_cast<std::ptrdiff_t>(dy) * width;
        // Indices into the stored frame and the dark frame (the last step may lead out of both).
        std::ptrdiff_t darkAt =
            static_cast<std::ptrdiff_t>(xf) + static_cast<std::ptrdiff_t>(yf) * width;
        std::ptrdiff_t at = static_cast<std::ptrdiff_t>(r.Element(xf, yf));
        for (int i = from; i <= to; ++i, at += step) {
            // Cut to 16 bits and masked before the subtraction, so the dark value is taken from
            // the value as it would be shown.
            std::uint32_t v = static_cast<std::uint32_t>(values[at]) & 0xFFFFu & mask;
            if (darkFrame != nullptr) {
                const std::uint32_t d = darkFrame[darkAt];
                darkAt += darkStep;
                // Stops at 0: a value of 50 under a dark value of 80 gives 0, where 16 bit
                // wrapping would give 65506.
                v = d < v ? v - d : 0;
            }
            buffer[i] = static_cast<std::uint16_t>(v);
        }
        if (next != nullptr) {
            // One fetch a cache line: every value of a column, every few of a row.
            const auto* nextValues = static_cast<decltype(values)>(next);
            // Bytes between neighbouring values of the line. A row of 16 bit values moves 2 bytes
            // a step, so one fetch serves 32 of them; a step of 64 bytes or more needs a fetch for
            // each value. The test for 0 keeps the division valid.
            const std::ptrdiff_t valueBytes =
                (step < 0 ? -step : step) * static_cast<std::ptrdiff_t>(sizeof *nextValues);
            const int every =
                valueBytes >= 64 || valueBytes == 0 ? 1 : static_cast<int>(64 / valueBytes);
            // The reading loop has moved the index past the line, so it is set back to the first
            // step.
            at = static_cast<std::ptrdiff_t>(r.Element(xf, yf));
            for (int i = from; i <= to; i += every, at += step * every)
                __builtin_prefetch(nextValues + at);
        }
    };
    auto run = [&](const auto* values) {
        for (const Region& part : pic::HeldParts(f)) read(part, values);
    };
    // The element type is chosen once, outside the loops, so each width gets its own copy of the
    // reading loop.
    switch (f.elementSize) {
        case 1:
            run(static_cast<const std::uint8_t*>(f.data));
            break;
        case 2:
            run(static_cast<const std::uint16_t*>(f.data));
            break;
        default:
            run(static_cast<const std::uint32_t*>(f.data));
            break;
    }
    return 1;
}

int CVornAPLDoc::SetPixelValue(int value, int frame, int x, int y, int rotate, int reverse,
                               int dark) {
    // Taken here because the frame's memory is written; the guard releases it on every return.
    CFrameStoreGuard guard(m_frameStoreLock);
    const tagVIEW_SLOT_INFO& s = ShownSlot();
    if (s.store == nullptr || !ResolveTypes(s, &rotate, &reverse)) return 0;
    if (frame == -1) frame = s.framePosition;
    void* data = s.store->GetFrame(frame);
    if (data == nullptr) return 0;
    const int width = m_imageFormat.width;
    const int height = m_imageFormat.height;
    const Orientation o = MakeOrientation(width, height, rotate, reverse);
    int cx = 0, cy = 0;
    // The cursor is converted with the resolved types and not through GetCursorX, which uses the
    // slot's and could disagree with the orientation asked for.
    o.ToDisplay(s.cursorX, s.cursorY, &cx, &cy);
    if (x == -1) x = cx;
    if (y == -1) y = cy;
    int rx = 0, ry = 0;
    o.ToRaw(x, y, &rx, &ry);
    const Region r = ClipRegion(s.measureArea, width, height, s.store->GetPixels());
    // Pixels outside the measured area have no element in the store.
    if (!r.Contains(rx, ry)) return 0;
    const std::uint32_t mask = ValueMask();
    std::uint32_t t = static_cast<std::uint32_t>(value) & mask;
    // The same rule as in GetStoredFrame, run backwards: the dark value is added so that
    // extraction with the same setting returns the value given. Setting 200 over a dark value of
    // 30 stores 230.
    if (Dark() && (dark == 1 ? m_darkSubtraction != 0 : dark != 0)) {
        const std::uint32_t d =
            Dark()[static_cast<std::size_t>(rx) +
                   static_cast<std::size_t>(ry) * static_cast<std::size_t>(width)];
        // With mask 4095, t 4000 and d 200, the room left is 95, so 4095 is stored. As t never
        // exceeds the mask, mask - t cannot wrap.
        t = mask - t > d ? t + d : mask;  // saturates instead of wrapping
    }
    const std::size_t e = r.Element(rx, ry);
    // A partly held frame is read in its held spans alone, so the store is told of this place,
    // counted from the region's corner, or the new value would be extracted as 0.
    s.store->HoldValueAt(data, rx - r.left, ry - r.top);
    switch (s.store->GetPixelSize()) {
        case 1:
            static_cast<std::uint8_t*>(data)[e] = static_cast<std::uint8_t>(t);
            break;
        case 2:
            static_cast<std::uint16_t*>(data)[e] = static_cast<std::uint16_t>(t);
            break;
        default:
            static_cast<std::uint32_t*>(data)[e] = static_cast<std::uint16_t>(t);
            break;
    }
    return 1;
}

int CVornAPLDoc::ExtractDarkFrame(std::uint16_t* buffer, int rotate, int reverse) {
    const tagVIEW_SLOT_INFO& s = ShownSlot();
    if (buffer == nullptr || !Dark() || !ResolveTypes(s, &rotate, &reverse)) return 0;
    const int width = m_imageFormat.width;
    const int height = m_imageFormat.height;
    const Orientation o = MakeOrientation(width, height, rotate, reverse);
    // Negative dimensions are raised to 0 first; cast directly they would become huge unsigned
    // counts.
    const std::size_t pixels = static_cast<std::size_t>(std::max(width, 0)) *
                               static_cast<std::size_t>(std::max(height, 0));
    const Region r = ClipRegion(DocRect{0, 0, width - 1, height - 1}, width, height, pixels);
    // Passes the dark frame off as a whole stored frame of 2 byte elements over the full image.
    // Its own dark pointer is null, so nothing is subtracted from it.
    pic::ExtractFrame(
        pic::StoredFrame{Dark(), 2, r, static_cast<std::uint16_t>(ValueMask()), nullptr, false, {}},
        o, buffer);
    return 1;
}

int CVornAPLDoc::ExtractDarkLine(std::uint16_t* buffer, int direction, int position, int rotate,
                                 int reverse) {
    const tagVIEW_SLOT_INFO& s = ShownSlot();
    if (buffer == nullptr || !Dark() || !ResolveTypes(s, &rotate, &reverse)) return 0;
    if (direction == -1) direction = s.profileDirection;
    if (direction != 0 && direction != 1) return 0;
    if (position == -1) position = GetProfilePosition(direction);
    const int width = m_imageFormat.width;
    const Orientation o = MakeOrientation(width, m_imageFormat.height, rotate, reverse);
    const int length = direction == 0 ? o.dispWidth : o.dispHeight;
    if (position < 0 || position >= (direction == 0 ? o.dispHeight : o.dispWidth)) return 0;
    const std::uint16_t mask = static_cast<std::uint16_t>(ValueMask());
    // Each displayed pixel is mapped on its own. The dark frame covers the full image, so there
    // are no held parts to narrow to, and the position check above keeps the index inside it.
    for (int i = 0; i < length; ++i) {
        int x = 0, y = 0;
        if (direction == 0) o.ToRaw(i, position, &x, &y);
        else o.ToRaw(position, i, &x, &y);
        buffer[i] = static_cast<std::uint16_t>(
            Dark()[static_cast<std::size_t>(x) +
                   static_cast<std::size_t>(y) * static_cast<std::size_t>(width)] &
            mask);
    }
    return 1;
}

int CVornAPLDoc::SetDarkPixel(int value, int x, int y, int rotate, int reverse) {
    CFrameStoreGuard guard(m_frameStoreLock);
    const tagVIEW_SLOT_INFO& s = ShownSlot();
    if (!Dark() || !ResolveTypes(s, &rotate, &reverse)) return 0;
    const int width = m_imageFormat.width;
    const int height = m_imageFormat.height;
    const Orientation o = MakeOrientation(width, height, rotate, reverse);
    int cx = 0, cy = 0;
    o.ToDisplay(s.cursorX, s.cursorY, &cx, &cy);
    if (x == -1) x = cx;
    if (y == -1) y = cy;
    int rx = 0, ry = 0;
    o.ToRaw(x, y, &rx, &ry);
    // Tested against the full image and not the measured area, as the dark frame covers all of it.
    if (rx < 0 || rx >= width || ry < 0 || ry >= height) return 0;
    // Masking drops high bits and does not saturate: 4100 under mask 4095 becomes 4.
    const std::uint16_t v =
        static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & ValueMask());
    Dark()[static_cast<std::size_t>(rx) +
           static_cast<std::size_t>(ry) * static_cast<std::size_t>(width)] = v;
    // The cuts attached to the stores follow.
    for (int i = 0; i < 2; ++i) {
        // An empty cut means that this slot has none to update.
        if (m_darkCut[i].empty()) continue;
        const DocRect& a = m_slots[i].measureArea;
        if (rx < a.left || rx > a.right || ry < a.top || ry > a.bottom) continue;
        // A cut holds the slot's measured area row by row without gaps. For an area with left 100,
        // right 199 and top 50, raw (105, 52) is element 2 * 100 + 5 = 205.
        const std::size_t e =
            static_cast<std::size_t>(ry - a.top) * static_cast<std::size_t>(a.right - a.left + 1) +
            static_cast<std::size_t>(rx - a.left);
        if (e < m_darkCut[i].size()) m_darkCut[i][e] = v;
    }
    return 1;
}

int CVornAPLDoc::ExtractStatistic(std::uint16_t* buffer, int kind, int rows, int firstRow) {
    const tagVIEW_SLOT_INFO& s = ShownSlot();
    if (buffer == nullptr || s.store == nullptr || kind < STAT_AVE || kind > STAT_PP) return 0;
    // The average stands for the whole set: without it no statistic is extracted, whichever kind
    // was asked for.
    if (s.store->GetAverage() == nullptr) return 0;
    const int width = m_imageFormat.width;
    const int height = m_imageFormat.height;
    Orientation o = MakeOrientation(width, height, s.rotateType, s.reverseType);
    Region r = ClipRegion(s.measureArea, width, height, s.store->GetPixels());
    // The statistics of a line measurement are its first row.
    if (AppSettings().GetScanningMode() == 1) r.ye = std::min(r.ye, s.measureArea.top);
    // Narrows both the region and the orientation to a band of rows. The orientation goes in as a
    // copy because o also receives the result. With rows 0 or less the whole picture is extracted
    // and firstRow is ignored.
    if (rows > 0 && !pic::RowBand(Orientation(o), firstRow, rows, &r, &o)) return 0;
    // The deviation takes its own route, which truncates the values and applies no value mask.
    if (kind == STAT_SD) {
        pic::ExtractTruncated(s.store->GetStdDev(), r, o, buffer);
        return 1;
    }
    const void* data = kind == STAT_AVE   ? s.store->GetAverage()
                       : kind == STAT_MAX ? s.store->GetMaximum()
                       : kind == STAT_MIN ? s.store->GetMinimum()
                                          : s.store->GetPeakToPeak();
    // The dark pointer is null, so the statistics come out as the store holds them, with no
    // subtraction at this point.
    pic::ExtractFrame(pic::StoredFrame{data,
                                       static_cast<int>(s.store->GetPixelSize()),
                                       r,
                                       static_cast<std::uint16_t>(ValueMask()),
                                       nullptr,
                                       false,
                                       {}},
                      o, buffer);
    return 1;
}

// Gives the mean (0) or the standard deviation (1) as doubles, with the same region, first row
// rule and banding as ExtractStatistic but no value mask.
int CVornAPLDoc::ExtractRealStatistic(double* buffer, int kind, int rows, int firstRow) {
    const tagVIEW_SLOT_INFO& s = ShownSlot();
    if (buffer == nullptr || s.store == nullptr || (kind != 0 && kind != 1)) return 0;
    const double* data = kind == 0 ? s.store->GetMean() : s.store->GetStdDevCopy();
    if (data == nullptr) return 0;
    const int width = m_imageFormat.width;
    const int height = m_imageFormat.height;
    Orientation o = MakeOrientation(width, height, s.rotateType, s.reverseType);
    Region r = ClipRegion(s.measureArea, width, height, s.store->GetPixels());
    if (AppSettings().GetScanningMode() == 1) r.ye = std::min(r.ye, s.measureArea.top);
    if (rows > 0 && !pic::RowBand(Orientation(o), firstRow, rows, &r, &o)) return 0;
    pic::ExtractReals(data, r, o, buffer);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Dark frame

int CVornAPLDoc::CaptureDarkFrame(int frame, int notify) {
    if (frame == -1) frame = ShownSlot().framePosition;
    {
        // The old dark frame stays unless the frame can be extracted.
        CFrameStoreGuard guard(m_frameStoreLock);
        // An early test that avoids allocating for a frame that does not exist. The lock is given
        // up again before the allocation.
        if (ShownSlot().store == nullptr || ShownSlot().store->GetFrame(frame) == nullptr) return 0;
    }
    const int width = m_imageFormat.width;
    const int height = m_imageFormat.height;
    if (width <= 0 || height <= 0) return 0;
    DarkValues dark = NewDarkValues(
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height), plat::BlockFill::Whole);
    // A failed allocation ends here, with the old dark frame still in place.
    if (!dark) return 0;
    {
        CWaitCursor wait;
        CFrameStoreGuard guard(m_frameStoreLock);
        // Tested again because the store may have changed while the lock was free. Past this point
        // the old dark frame is given up.
        if (ShownSlot().store == nullptr || ShownSlot().store->GetFrame(frame) == nullptr) return 0;
        FreeDarkFrameLocked();
        m_darkFrame = std::move(dark);
        m_darkWidth = width;
        m_darkHeight = height;
        // Orientation 0, 0 lays the values out as x + y * width, the index the dark frame's
        // readers use. dark 0 matters as well: m_darkFrame is already the new buffer, which must
        // not be subtracted while it is being filled.
        ExtractFrame(m_darkFrame.get(), frame, 0, 0, 0);
    }
    // Sent after the block has ended, so this function's lock is not held while the change is
    // handled.
    Changed(HINT_DARK, notify);
    return 1;
}

int CVornAPLDoc::ClearDarkFrame(int notify) {
    {
        CFrameStoreGuard guard(m_frameStoreLock);
        FreeDarkFrameLocked();
    }
    Changed(HINT_DARK, notify);
    return 1;
}

int CVornAPLDoc::EnableDarkSubtraction(int flag, int notify) {
    // Stored before the shown store is updated below. Without a store, the switch and the
    // notification are all that happens.
    m_darkSubtraction = flag != 0 ? 1 : 0;
    if (ShownSlot().store != nullptr) {
        CWaitCursor wait;
        CFrameStoreGuard guard(m_frameStoreLock);
        CMeasureData* store = ShownSlot().store;
        // The dark frame is applied before Accumulate, so that the statistics are formed again
        // under the new setting.
        ApplyDarkToStore(m_shownSlot);
        const int mode = store->GetStatMode();
        // The store's statistics mode is kept, except that mode 0 becomes 2 in scanning mode 1.
        store->Accumulate(AppSettings().GetScanningMode() == 1 && mode == 0 ? 2 : mode);
    }
    Changed(HINT_DARK, notify);
    return 1;
}
