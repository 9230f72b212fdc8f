// Display orientation, cursor, region of interest, extraction of pixel data and the dark frame.
//
// Raw pixel (x, y) of the W x H image shows at display (X, Y) of the W' x H' image; the mapping
// (rotation clockwise, then the reverse type in display coordinates) is affine with a signed
// permutation matrix, so a display index X + Y x W' advances by a fixed step per raw pixel and
// the extraction loops carry no per-pixel branch on the orientation. Rotations 1 and 3 write
// columns of the display: they walk the raw image in tiles so that the writes stay in cache.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "AppServices.h"
#include "VornAPLDoc.h"
#include "plat/kernels.h"

namespace {

// X = xx x + xy y + x0, Y = yx x + yy y + y0; the inverse is the transpose.
struct Orientation {
    int width = 0;  // raw W, H
    int height = 0;
    int dispWidth = 0;  // W', H'
    int dispHeight = 0;
    int xx = 1, xy = 0, x0 = 0;
    int yx = 0, yy = 1, y0 = 0;

    void ToDisplay(int x, int y, int* X, int* Y) const {
        *X = xx * x + xy * y + x0;
        *Y = yx * x + yy * y + y0;
    }
    void ToRaw(int X, int Y, int* x, int* y) const {
        *x = xx * (X - x0) + yx * (Y - y0);
        *y = xy * (X - x0) + yy * (Y - y0);
    }
};

// Narrows from .. to to the steps i at which c + d i (d -1, 0 or 1) lies in lo .. hi.
void StepsInside(int c, int d, int lo, int hi, int* from, int* to) {
    long long first = *from, last = *to;
    if (d == 0) {
        if (c < lo || c > hi) last = first - 1;
    } else {
        first = std::max<long long>(
            first, d > 0 ? static_cast<long long>(lo) - c : static_cast<long long>(c) - hi);
        last = std::min<long long>(
            last, d > 0 ? static_cast<long long>(hi) - c : static_cast<long long>(c) - lo);
    }
    if (first > last) {
        *from = 0;
        *to = -1;
        return;
    }
    *from = static_cast<int>(first);
    *to = static_cast<int>(last);
}

Orientation MakeOrientation(int width, int height, int rotate, int reverse) {
    Orientation o;
    o.width = width;
    o.height = height;
    const bool turned = rotate == 1 || rotate == 3;
    o.dispWidth = turned ? height : width;
    o.dispHeight = turned ? width : height;
    switch (rotate) {
        case 1:  // X = H - 1 - y, Y = x
            o.xx = 0, o.xy = -1, o.x0 = height - 1, o.yx = 1, o.yy = 0, o.y0 = 0;
            break;
        case 2:  // X = W - 1 - x, Y = H - 1 - y
            o.xx = -1, o.xy = 0, o.x0 = width - 1, o.yx = 0, o.yy = -1, o.y0 = height - 1;
            break;
        case 3:  // X = y, Y = W - 1 - x
            o.xx = 0, o.xy = 1, o.x0 = 0, o.yx = -1, o.yy = 0, o.y0 = width - 1;
            break;
        default:
            break;
    }
    if (reverse == 1) {  // vertical flip: Y' = H' - 1 - Y
        o.yx = -o.yx, o.yy = -o.yy, o.y0 = o.dispHeight - 1 - o.y0;
    } else if (reverse == 2) {  // horizontal mirror: X' = W' - 1 - X
        o.xx = -o.xx, o.xy = -o.xy, o.x0 = o.dispWidth - 1 - o.x0;
    }
    return o;
}

DocRect Normalised(const DocRect& r) {
    return DocRect{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                   std::max(r.top, r.bottom)};
}

// The part of a store's area that lies in the W x H image and in the stored frame (elements
// (y - top) x stride + (x - left), at most `elements` of them).
struct Region {
    int xs = 0, xe = -1, ys = 0, ye = -1;
    int left = 0, top = 0;
    std::size_t stride = 0;
    bool Empty() const { return xs > xe || ys > ye; }
    bool Contains(int x, int y) const { return x >= xs && x <= xe && y >= ys && y <= ye; }
    std::size_t Element(int x, int y) const {
        return static_cast<std::size_t>(y - top) * stride + static_cast<std::size_t>(x - left);
    }
};

Region ClipRegion(const DocRect& area, int width, int height, std::size_t elements) {
    Region r;
    const long long stride = static_cast<long long>(area.right) - area.left + 1;
    if (stride <= 0 || area.bottom < area.top) return r;
    r.left = area.left;
    r.top = area.top;
    r.stride = static_cast<std::size_t>(stride);
    r.xs = std::max(area.left, 0);
    r.xe = std::min(area.right, width - 1);
    r.ys = std::max(area.top, 0);
    // Whole rows that the frame holds.
    const long long rows = static_cast<long long>(elements / r.stride);
    const long long lastRow = std::min<long long>(static_cast<long long>(area.top) + rows - 1,
                                                  std::min(area.bottom, height - 1));
    r.ye = static_cast<int>(std::max<long long>(lastRow, static_cast<long long>(r.ys) - 1));
    return r;
}

enum class Step { Forward, Backward, Strided };

// Stored values at the element size, the low 16 bits, masked.
template <class T>
struct MaskedReader {
    const T* data;
    std::uint16_t mask;
    std::uint16_t operator()(std::size_t i) const {
        return static_cast<std::uint16_t>(static_cast<std::uint16_t>(data[i]) & mask);
    }
};

// n values read from element e on (dark-subtracted with Sub) into dst[k], or dst[-k] backward.
template <bool Sub, class Reader, class Out>
void ReadRow(const Reader& read, std::size_t e, const std::uint16_t* d, int n, Out* dst,
             bool backward) {
    for (int k = 0; k < n; ++k) {
        Out v = read(e + static_cast<std::size_t>(k));
        if constexpr (Sub) v = v > d[k] ? static_cast<Out>(v - d[k]) : Out(0);
        if (backward) dst[-k] = v;
        else dst[k] = v;
    }
}

// Stored 16-bit values: a vector kernel.
template <bool Sub>
void ReadRow(const MaskedReader<std::uint16_t>& read, std::size_t e, const std::uint16_t* d, int n,
             std::uint16_t* dst, bool backward) {
    plat::kern::MaskRow16(read.data + e, Sub ? d : nullptr, n, read.mask, dst, backward);
}

// A turned tile of raw rows of other element sizes, turned in a local buffer: kTurnRows raw
// rows (the length of each display-row piece) by kTurnCols raw columns.
constexpr int kTurnRows = 128;
constexpr int kTurnCols = 64;
// The widest row pitch of a tile: kTurnCols values and two lines of at most 256 bytes.
constexpr int kMaxTurnPitch = kTurnCols + 256;

// Streamed writes for a target larger than the second-level cache: it would not stay there.
bool StreamTurn(const Orientation& o) {
    return static_cast<std::size_t>(o.dispWidth) * static_cast<std::size_t>(o.dispHeight) *
               sizeof(std::uint16_t) >
           plat::kern::L2Bytes();
}

// Writes read(element) (dark-subtracted with Sub) of every raw pixel of the region to its
// display index. Rows of rotations 0 and 2 map to display rows (step +1 or -1); rows of
// rotations 1 and 3 map to display columns: those go through a tile turned in a local buffer,
// so that both the reads and the writes run along rows.
template <Step S, bool Sub, class Out, class Reader>
void MapRegionStep(const Reader& read, const Region& r, const Orientation& o, Out* out,
                   const std::uint16_t* dark) {
    const std::ptrdiff_t wd = o.dispWidth;
    const std::ptrdiff_t sx = o.xx + static_cast<std::ptrdiff_t>(o.yx) * wd;
    const std::ptrdiff_t sy = o.xy + static_cast<std::ptrdiff_t>(o.yy) * wd;
    const std::ptrdiff_t base = o.x0 + static_cast<std::ptrdiff_t>(o.y0) * wd;
    auto darkRow = [&](int y, int x) {
        return Sub ? dark + static_cast<std::size_t>(y) * static_cast<std::size_t>(o.width) + x
                   : nullptr;
    };
    if constexpr (S != Step::Strided) {
        const int n = r.xe - r.xs + 1;
        for (int y = r.ys; y <= r.ye; ++y)
            ReadRow<Sub>(read, r.Element(r.xs, y), darkRow(y, r.xs), n,
                         out + base + sx * r.xs + sy * y, S == Step::Backward);
    } else if constexpr (std::is_same_v<Out, std::uint16_t>) {
        // Bands of raw rows, each display row taking whole cache lines of a band: the bands
        // start where the display rows have a line boundary (the display rows share one
        // alignment when a display row is whole lines long), so that no line is written by two
        // bands (the second would fetch it again).
        const auto firstAddress =
            reinterpret_cast<std::uintptr_t>(out + base + sx * r.xs + sy * r.ys);
        const std::uintptr_t line = plat::kern::LineBytes();
        const int head = static_cast<int>(sy == 1 ? (line - firstAddress % line) % line
                                                  : (firstAddress + 2) % line) /
                         2;
        if constexpr (std::is_same_v<Reader, MaskedReader<std::uint16_t>>) {
            // Stored 16-bit values: converted and turned by the kernel, which takes the rows in
            // bands of whole lines of the display rows. Three parts: the rows up to the display
            // rows' first line boundary, then whole lines of them (so that the kernel's bands
            // start on a boundary whichever way they run), then the rest. Raw rows that run
            // backwards along the display row are read backwards, so that the display rows are
            // written forwards.
            const bool stream = StreamTurn(o);
            const std::ptrdiff_t rawStep = static_cast<std::ptrdiff_t>(r.stride);
            const std::ptrdiff_t darkStep = o.width;
            const int n = r.xe - r.xs + 1;
            const int lineValues = static_cast<int>(line / sizeof(std::uint16_t));
            for (int ty = r.ys; ty <= r.ye;) {
                const int left = r.ye - ty + 1;
                const int rows = ty == r.ys && head > 0 ? std::min(left, head)
                                 : left >= lineValues ? left / lineValues * lineValues
                                                      : left;
                const int from = sy == 1 ? ty : ty + rows - 1;
                Out* first = out + base + sx * r.xs + sy * ty;
                plat::kern::TurnRows16(read.data + r.Element(r.xs, from), sy * rawStep,
                                       darkRow(from, r.xs), sy * darkStep, read.mask, rows, n,
                                       sy == 1 ? first : first - (rows - 1), sx, stream);
                ty += rows;
            }
            return;
        }
        // Other element sizes: rows of the tile computed in order, then turned 8 x 8 at a
        // time, the tile's rows an odd number of cache lines apart (whole lines a row), so that
        // the turn's column reads spread over every cache set.
        static const std::ptrdiff_t pitch = static_cast<std::ptrdiff_t>(
            plat::kern::ConflictFreePitch(kTurnCols * sizeof(std::uint16_t)) /
            sizeof(std::uint16_t));
        std::uint16_t local[kTurnRows * kMaxTurnPitch];
        for (int ty = r.ys; ty <= r.ye;) {
            const int rows = std::min(r.ye - ty + 1, ty == r.ys && head > 0 ? head : kTurnRows);
            for (int tx = r.xs; tx <= r.xe; tx += kTurnCols) {
                const int n = std::min(r.xe, tx + kTurnCols - 1) - tx + 1;
                // Raw rows that run backwards along the display row are stored backwards, so
                // that the turned tile is written forwards.
                for (int i = 0; i < rows; ++i)
                    ReadRow<Sub>(read, r.Element(tx, ty + i), darkRow(ty + i, tx), n,
                                 local + (sy == 1 ? i : rows - 1 - i) * pitch, false);
                Out* first = out + base + sx * tx + sy * ty;
                plat::kern::Transpose16(local, pitch, rows, n, sy == 1 ? first : first - (rows - 1),
                                        sx);
            }
            ty += rows;
        }
    } else {
        constexpr int kTile = 64;
        Out local[kTile * kTile];
        for (int ty = r.ys; ty <= r.ye; ty += kTile) {
            const int rows = std::min(r.ye, ty + kTile - 1) - ty + 1;
            for (int tx = r.xs; tx <= r.xe; tx += kTile) {
                const int n = std::min(r.xe, tx + kTile - 1) - tx + 1;
                for (int i = 0; i < rows; ++i) {
                    const std::size_t e = r.Element(tx, ty + i);
                    const std::uint16_t* d = darkRow(ty + i, tx);
                    for (int k = 0; k < n; ++k) {
                        Out v = read(e + static_cast<std::size_t>(k));
                        if constexpr (Sub) v = v > d[k] ? static_cast<Out>(v - d[k]) : Out(0);
                        local[k * kTile + i] = v;
                    }
                }
                // Raw column tx + k is one display row; its raw rows run along it by sy = +-1.
                for (int k = 0; k < n; ++k) {
                    Out* dst = out + base + sx * (tx + k) + sy * ty;
                    const Out* src = local + k * kTile;
                    if (sy == 1) std::copy(src, src + rows, dst);
                    else
                        for (int i = 0; i < rows; ++i) dst[-i] = src[i];
                }
            }
        }
    }
}

template <bool Sub, class Out, class Reader>
void MapRegion(const Reader& read, const Region& r, const Orientation& o, Out* out,
               const std::uint16_t* dark) {
    if (r.Empty()) return;
    const std::ptrdiff_t sx = o.xx + static_cast<std::ptrdiff_t>(o.yx) * o.dispWidth;
    if (sx == 1) MapRegionStep<Step::Forward, Sub>(read, r, o, out, dark);
    else if (sx == -1) MapRegionStep<Step::Backward, Sub>(read, r, o, out, dark);
    else MapRegionStep<Step::Strided, Sub>(read, r, o, out, dark);
}

struct TruncatedReader {
    const double* data;
    std::uint16_t operator()(std::size_t i) const {
        const double v = data[i];
        return v <= 0.0 ? 0 : v >= 65535.0 ? 65535 : static_cast<std::uint16_t>(v);
    }
};

struct RealReader {
    const double* data;
    double operator()(std::size_t i) const { return data[i]; }
};

template <bool Sub>
void MapElements(const void* data, int elementSize, std::uint16_t mask, const Region& r,
                 const Orientation& o, std::uint16_t* out, const std::uint16_t* dark) {
    switch (elementSize) {
        case 1:
            MapRegion<Sub>(MaskedReader<std::uint8_t>{static_cast<const std::uint8_t*>(data), mask},
                           r, o, out, dark);
            break;
        case 2:
            MapRegion<Sub>(
                MaskedReader<std::uint16_t>{static_cast<const std::uint16_t*>(data), mask}, r, o,
                out, dark);
            break;
        default:
            MapRegion<Sub>(
                MaskedReader<std::uint32_t>{static_cast<const std::uint32_t*>(data), mask}, r, o,
                out, dark);
            break;
    }
}

bool ValidTypes(int rotate, int reverse) {
    return rotate >= 0 && rotate <= 3 && reverse >= 0 && reverse <= 2;
}

}  // namespace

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
    if (rotate < 0 || rotate > 3) return 0;
    const Orientation o = MakeOrientation(m_imageFormat.width, m_imageFormat.height, rotate, 0);
    if (width != nullptr) *width = o.dispWidth;
    if (height != nullptr) *height = o.dispHeight;
    return 1;
}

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

DocRect CVornAPLDoc::GetMeasureArea(int rotate, int reverse) const {
    return RawRectToDisplay(ShownSlot().measureArea, rotate, reverse);
}

DocRect CVornAPLDoc::GetROI() const { return RawRectToDisplay(ShownSlot().roi, -1, -1); }

int CVornAPLDoc::SetROI(const DocRect& display, int notify) {
    const DocRect d = Normalised(display);
    int wd = 0, hd = 0;
    GetImageSize(-1, &wd, &hd);
    if (d.left < 0 || d.right > wd - 1 || d.top < 0 || d.bottom > hd - 1) return 0;
    ShownSlot().roi = DisplayRectToRaw(d, -1, -1);
    Changed(HINT_ROI, notify);
    return 1;
}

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
    if (x != 0 && (x < 1 || x > wd - 1)) return 0;
    tagVIEW_SLOT_INFO& s = ShownSlot();
    const Orientation o =
        MakeOrientation(m_imageFormat.width, m_imageFormat.height, s.rotateType, s.reverseType);
    int rx = 0, ry = 0;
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
    if (s.rotateType == 1 || s.rotateType == 3) s.cursorX = rx;
    else s.cursorY = ry;
    Changed(HINT_CURSOR_Y, notify);
    return 1;
}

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
    if (*rotate == -1) *rotate = s.rotateType;
    if (*reverse == -1) *reverse = s.reverseType;
    return ValidTypes(*rotate, *reverse);
}

}  // namespace

namespace {
std::atomic<int> g_frameReadCheck{0};
std::atomic<int> g_unlockedFrameReads{0};
}  // namespace

void CVornAPLDoc::SetFrameReadCheck(int on) {
    if (on != 0) g_unlockedFrameReads.store(0);
    g_frameReadCheck.store(on != 0 ? 1 : 0);
}

int CVornAPLDoc::GetUnlockedFrameReads() { return g_unlockedFrameReads.load(); }

void CVornAPLDoc::NoteFrameRead() const {
    if (g_frameReadCheck.load() != 0 && !m_frameStoreLock.HeldByThisThread())
        g_unlockedFrameReads.fetch_add(1);
}

int CVornAPLDoc::ExtractFrame(std::uint16_t* buffer, int frame, int rotate, int reverse, int dark) {
    return ExtractFrameRows(buffer, frame, rotate, reverse, dark, 0, -1);
}

int CVornAPLDoc::ExtractFrameRows(std::uint16_t* buffer, int frame, int rotate, int reverse,
                                  int dark, int firstRow, int rowCount) {
    NoteFrameRead();
    const tagVIEW_SLOT_INFO& s = ShownSlot();
    if (buffer == nullptr || s.store == nullptr || !ResolveTypes(s, &rotate, &reverse)) return 0;
    if (frame == -1) frame = s.framePosition;
    const void* data = s.store->GetFrame(frame);
    if (data == nullptr) return 0;
    const int width = m_imageFormat.width;
    const int height = m_imageFormat.height;
    Orientation o = MakeOrientation(width, height, rotate, reverse);
    Region r = ClipRegion(s.measureArea, width, height, s.store->GetPixels());
    if (rowCount != -1) {
        if (firstRow < 0 || rowCount < 1 || rowCount > o.dispHeight - firstRow) return 0;
        // The raw pixels that show in the band, written from its first row on.
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        o.ToRaw(0, firstRow, &x0, &y0);
        o.ToRaw(o.dispWidth - 1, firstRow + rowCount - 1, &x1, &y1);
        r.xs = std::max(r.xs, std::min(x0, x1));
        r.xe = std::min(r.xe, std::max(x0, x1));
        r.ys = std::max(r.ys, std::min(y0, y1));
        r.ye = std::min(r.ye, std::max(y0, y1));
        o.y0 -= firstRow;
        o.dispHeight = rowCount;
    }
    const std::uint16_t mask = static_cast<std::uint16_t>(ValueMask());
    const bool subtract = Dark() && (dark == 1 ? m_darkSubtraction != 0 : dark != 0);
    if (subtract)
        MapElements<true>(data, static_cast<int>(s.store->GetPixelSize()), mask, r, o, buffer,
                          Dark());
    else
        MapElements<false>(data, static_cast<int>(s.store->GetPixelSize()), mask, r, o, buffer,
                           nullptr);
    return 1;
}

int CVornAPLDoc::ExtractLine(std::uint16_t* buffer, int frame, int direction, int position,
                             int rotate, int reverse, int dark) {
    NoteFrameRead();
    const tagVIEW_SLOT_INFO& s = ShownSlot();
    if (buffer == nullptr || s.store == nullptr || !ResolveTypes(s, &rotate, &reverse)) return 0;
    if (direction == -1) direction = s.profileDirection;
    if (direction != 0 && direction != 1) return 0;
    if (position == -1) position = GetProfilePosition(direction);
    if (frame == -1) frame = s.framePosition;
    const void* data = s.store->GetFrame(frame);
    if (data == nullptr) return 0;
    const int width = m_imageFormat.width;
    const int height = m_imageFormat.height;
    const Orientation o = MakeOrientation(width, height, rotate, reverse);
    const int length = direction == 0 ? o.dispWidth : o.dispHeight;
    if (position < 0 || position >= (direction == 0 ? o.dispHeight : o.dispWidth)) return 0;
    const Region r = ClipRegion(s.measureArea, width, height, s.store->GetPixels());
    const std::uint32_t mask = ValueMask() & 0xFFFFu;
    const bool subtract = Dark() && (dark == 1 ? m_darkSubtraction != 0 : dark != 0);
    // The line's raw pixels lie on a straight run: from (x0, y0), each step adds (dx, dy), each
    // -1, 0 or 1. Steps from .. to lie in the region; the rest of the line is 0.
    int x0 = 0, y0 = 0;
    if (direction == 0) o.ToRaw(0, position, &x0, &y0);
    else o.ToRaw(position, 0, &x0, &y0);
    const int dx = direction == 0 ? o.xx : o.yx;
    const int dy = direction == 0 ? o.xy : o.yy;
    int from = 0, to = length - 1;
    StepsInside(x0, dx, r.xs, r.xe, &from, &to);
    StepsInside(y0, dy, r.ys, r.ye, &from, &to);
    if (from > to) {
        std::fill(buffer, buffer + length, std::uint16_t{0});
        return 1;
    }
    std::fill(buffer, buffer + from, std::uint16_t{0});
    std::fill(buffer + to + 1, buffer + length, std::uint16_t{0});
    const int xf = x0 + dx * from, yf = y0 + dy * from;
    const std::ptrdiff_t step =
        dx + static_cast<std::ptrdiff_t>(dy) * static_cast<std::ptrdiff_t>(r.stride);
    const std::ptrdiff_t darkStep = dx + static_cast<std::ptrdiff_t>(dy) * width;
    // Indices into the stored frame and the dark frame (the last step may lead out of both).
    std::ptrdiff_t darkAt =
        static_cast<std::ptrdiff_t>(xf) + static_cast<std::ptrdiff_t>(yf) * width;
    const std::uint16_t* darkFrame = Dark();
    auto run = [&](const auto* values) {
        std::ptrdiff_t at = static_cast<std::ptrdiff_t>(r.Element(xf, yf));
        for (int i = from; i <= to; ++i, at += step) {
            std::uint32_t v = static_cast<std::uint32_t>(values[at]) & 0xFFFFu & mask;
            if (subtract) {
                const std::uint32_t d = darkFrame[darkAt];
                darkAt += darkStep;
                v = d < v ? v - d : 0;
            }
            buffer[i] = static_cast<std::uint16_t>(v);
        }
    };
    switch (s.store->GetPixelSize()) {
        case 1:
            run(static_cast<const std::uint8_t*>(data));
            break;
        case 2:
            run(static_cast<const std::uint16_t*>(data));
            break;
        default:
            run(static_cast<const std::uint32_t*>(data));
            break;
    }
    return 1;
}

int CVornAPLDoc::SetPixelValue(int value, int frame, int x, int y, int rotate, int reverse,
                               int dark) {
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
    o.ToDisplay(s.cursorX, s.cursorY, &cx, &cy);
    if (x == -1) x = cx;
    if (y == -1) y = cy;
    int rx = 0, ry = 0;
    o.ToRaw(x, y, &rx, &ry);
    const Region r = ClipRegion(s.measureArea, width, height, s.store->GetPixels());
    if (!r.Contains(rx, ry)) return 0;
    const std::uint32_t mask = ValueMask();
    std::uint32_t t = static_cast<std::uint32_t>(value) & mask;
    if (Dark() && (dark == 1 ? m_darkSubtraction != 0 : dark != 0)) {
        const std::uint32_t d =
            Dark()[static_cast<std::size_t>(rx) +
                   static_cast<std::size_t>(ry) * static_cast<std::size_t>(width)];
        t = mask - t > d ? t + d : mask;  // saturates instead of wrapping
    }
    const std::size_t e = r.Element(rx, ry);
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
    const std::size_t pixels = static_cast<std::size_t>(std::max(width, 0)) *
                               static_cast<std::size_t>(std::max(height, 0));
    const Region r = ClipRegion(DocRect{0, 0, width - 1, height - 1}, width, height, pixels);
    MapElements<false>(Dark(), 2, static_cast<std::uint16_t>(ValueMask()), r, o, buffer, nullptr);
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
    if (rx < 0 || rx >= width || ry < 0 || ry >= height) return 0;
    const std::uint16_t v =
        static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & ValueMask());
    Dark()[static_cast<std::size_t>(rx) +
           static_cast<std::size_t>(ry) * static_cast<std::size_t>(width)] = v;
    // The cuts attached to the stores follow.
    for (int i = 0; i < 2; ++i) {
        if (m_darkCut[i].empty()) continue;
        const DocRect& a = m_slots[i].measureArea;
        if (rx < a.left || rx > a.right || ry < a.top || ry > a.bottom) continue;
        const std::size_t e =
            static_cast<std::size_t>(ry - a.top) * static_cast<std::size_t>(a.right - a.left + 1) +
            static_cast<std::size_t>(rx - a.left);
        if (e < m_darkCut[i].size()) m_darkCut[i][e] = v;
    }
    return 1;
}

int CVornAPLDoc::ExtractStatistic(std::uint16_t* buffer, int kind) {
    const tagVIEW_SLOT_INFO& s = ShownSlot();
    if (buffer == nullptr || s.store == nullptr || kind < STAT_AVE || kind > STAT_PP) return 0;
    if (s.store->GetAverage() == nullptr) return 0;
    const int width = m_imageFormat.width;
    const int height = m_imageFormat.height;
    const Orientation o = MakeOrientation(width, height, s.rotateType, s.reverseType);
    Region r = ClipRegion(s.measureArea, width, height, s.store->GetPixels());
    // The statistics of a line measurement are its first row.
    if (AppSettings().GetScanningMode() == 1) r.ye = std::min(r.ye, s.measureArea.top);
    if (kind == STAT_SD) {
        MapRegion<false>(TruncatedReader{s.store->GetStdDev()}, r, o, buffer,
                         static_cast<const std::uint16_t*>(nullptr));
        return 1;
    }
    const void* data = kind == STAT_AVE   ? s.store->GetAverage()
                       : kind == STAT_MAX ? s.store->GetMaximum()
                       : kind == STAT_MIN ? s.store->GetMinimum()
                                          : s.store->GetPeakToPeak();
    MapElements<false>(data, static_cast<int>(s.store->GetPixelSize()),
                       static_cast<std::uint16_t>(ValueMask()), r, o, buffer, nullptr);
    return 1;
}

int CVornAPLDoc::ExtractRealStatistic(double* buffer, int kind) {
    const tagVIEW_SLOT_INFO& s = ShownSlot();
    if (buffer == nullptr || s.store == nullptr || (kind != 0 && kind != 1)) return 0;
    const double* data = kind == 0 ? s.store->GetMean() : s.store->GetStdDevCopy();
    if (data == nullptr) return 0;
    const int width = m_imageFormat.width;
    const int height = m_imageFormat.height;
    const Orientation o = MakeOrientation(width, height, s.rotateType, s.reverseType);
    Region r = ClipRegion(s.measureArea, width, height, s.store->GetPixels());
    if (AppSettings().GetScanningMode() == 1) r.ye = std::min(r.ye, s.measureArea.top);
    MapRegion<false>(RealReader{data}, r, o, buffer, static_cast<const std::uint16_t*>(nullptr));
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Dark frame

int CVornAPLDoc::CaptureDarkFrame(int frame, int notify) {
    if (frame == -1) frame = ShownSlot().framePosition;
    {
        // The old dark frame stays unless the frame can be extracted.
        CFrameStoreGuard guard(m_frameStoreLock);
        if (ShownSlot().store == nullptr || ShownSlot().store->GetFrame(frame) == nullptr) return 0;
    }
    const int width = m_imageFormat.width;
    const int height = m_imageFormat.height;
    if (width <= 0 || height <= 0) return 0;
    std::unique_ptr<std::uint16_t[]> dark(
        new (std::nothrow)
            std::uint16_t[static_cast<std::size_t>(width) * static_cast<std::size_t>(height)]());
    if (!dark) return 0;
    {
        CWaitCursor wait;
        CFrameStoreGuard guard(m_frameStoreLock);
        if (ShownSlot().store == nullptr || ShownSlot().store->GetFrame(frame) == nullptr) return 0;
        FreeDarkFrameLocked();
        m_darkFrame = std::move(dark);
        m_darkWidth = width;
        m_darkHeight = height;
        ExtractFrame(m_darkFrame.get(), frame, 0, 0, 0);
    }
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
    m_darkSubtraction = flag != 0 ? 1 : 0;
    if (ShownSlot().store != nullptr) {
        CWaitCursor wait;
        CFrameStoreGuard guard(m_frameStoreLock);
        CMeasureData* store = ShownSlot().store;
        ApplyDarkToStore(m_shownSlot);
        const int mode = store->m_statMode;
        store->Accumulate(AppSettings().GetScanningMode() == 1 && mode == 0 ? 2 : mode);
    }
    Changed(HINT_DARK, notify);
    return 1;
}
