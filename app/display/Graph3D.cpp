#include "Graph3D.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>

#include "Dc.h"
#include "Graph2D.h"
#include "Graph2DGrid.h"
#include "Graph2DInfo.h"
#include "SteepRuns.h"
#include "plat/kernels.h"
#include "plat/mapped_block.h"

namespace {

constexpr double kDegree = 0.017453292519943295;

// A projected coordinate as an int: truncated toward zero, held far inside the int range so no
// projection overflows (the rasteriser clips what lies outside the area); NaN gives 0.
int SafeInt(double v) { return plat::kern::PixelInt(v); }

// A pixel within 2^24 of the origin: its segments' slopes and quotients are exact in doubles.
bool Moderate(QPoint p) {
    constexpr unsigned kModerate = 1u << 24;
    return static_cast<unsigned>(p.x()) + kModerate <= 2 * kModerate &&
           static_cast<unsigned>(p.y()) + kModerate <= 2 * kModerate;
}

// The image a painter draws into when pixels written straight into it come out as the
// painter's points would: a plain 32-bit image unshared, drawn unscaled, unclipped and opaque.
// Null for any other device (a printer, a widget, a picture) and any other painter state.
QImage* DirectImage(QPainter* painter) {
    QPaintDevice* device = painter->device();
    if (device == nullptr || device->devType() != QInternal::Image) return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    if (!image->isDetached() || image->devicePixelRatio() != 1.0) return nullptr;
    if (!painter->combinedTransform().isIdentity() || !painter->deviceTransform().isIdentity() ||
        painter->hasClipping() || painter->opacity() != 1.0 ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver ||
        painter->testRenderHint(QPainter::Antialiasing))
        return nullptr;
    return image;
}

// Pixels set in one colour: written straight into the painter's image where DirectImage allows,
// else handed to the painter together as points.
class PixelBatch {
public:
    explicit PixelBatch(QImage* image) : image_(image) {
        if (image_ != nullptr) {
            bits_ = image_->bits();
            stride_ = image_->bytesPerLine();
            width_ = image_->width();
            height_ = image_->height();
        }
    }
    // Pixels outside the rectangle (left, top, right, bottom exclusive) are left out, as a clip
    // of the painter would leave them; clip off (false) takes every pixel.
    void Clip(bool on, int left = 0, int top = 0, int right = 0, int bottom = 0) {
        clipped_ = on;
        left_ = left, top_ = top, right_ = right, bottom_ = bottom;
    }
    // The colour of the pixels added from now on.
    void SetColor(COLORREF color) {
        color_ = color;
        argb_ = ToQColor(color).rgb();
    }
    void Add(int x, int y) {
        if (clipped_ && (x < left_ || x >= right_ || y < top_ || y >= bottom_)) return;
        if (image_ == nullptr) {
            points_.emplace_back(x, y);
        } else if (x >= 0 && x < width_ && y >= 0 && y < height_) {
            Row(y)[x] = argb_;
        }
    }
    // The pixels of column x from row top to row bottom, both included.
    void AddRun(int x, int top, int bottom) {
        if (image_ == nullptr || top > bottom) {
            for (int y = top; y <= bottom; ++y) Add(x, y);
            return;
        }
        if (clipped_) {
            if (x < left_ || x >= right_) return;
            top = std::max(top, top_);
            bottom = std::min(bottom, bottom_ - 1);
        }
        if (x < 0 || x >= width_) return;
        top = std::max(top, 0);
        bottom = std::min(bottom, height_ - 1);
        for (int y = top; y <= bottom; ++y) Row(y)[x] = argb_;
    }
    void Flush(CDC* dc) {
        if (points_.empty()) return;
        dc->SetPen(color_);
        dc->Painter()->drawPoints(points_.data(), static_cast<int>(points_.size()));
        points_.clear();
    }

private:
    QRgb* Row(int y) const {
        return reinterpret_cast<QRgb*>(bits_ + static_cast<std::ptrdiff_t>(y) * stride_);
    }

    QImage* image_;
    uchar* bits_ = nullptr;
    qsizetype stride_ = 0;
    int width_ = 0, height_ = 0;
    std::vector<QPoint> points_;
    COLORREF color_ = 0;
    QRgb argb_ = 0;
    bool clipped_ = false;
    int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
};

// The area's columns from a to b (either order) that a steep segment crosses above the area's
// top: aboveTop(x) for each.
template <class AboveTop>
void AboveTopColumns(const CRect& area, int a, int b, AboveTop&& aboveTop) {
    for (int x = std::max(std::min(a, b), area.left); x <= std::min(std::max(a, b), area.right - 1);
         ++x)
        aboveTop(x);
}

// Steps along a segment pixel by pixel, as far as it lies in the area's columns and above its
// bottom, and calls pixel(x, y) for each; rows above the area only lower the horizon.
template <class Pixel, class AboveTop>
void Rasterise(const CRect& area, QPoint from, QPoint to, Pixel&& pixel, AboveTop&& aboveTop) {
    const SegmentLine line(from, to);
    if (line.steep) {
        const double lo = std::min(from.y(), to.y()), hi = std::max(from.y(), to.y());
        const int first = SafeInt(std::max(lo, static_cast<double>(area.top)));
        const int last = SafeInt(std::min(hi, static_cast<double>(area.bottom - 1)));
        for (int y = first; y <= last; ++y) pixel(line.ColumnOf(y), y);
        if (lo < area.top)
            AboveTopColumns(area, line.ColumnOf(lo),
                            line.ColumnOf(std::min(hi, static_cast<double>(area.top - 1))),
                            aboveTop);
        return;
    }
    const double x0 = from.x(), x1 = to.x();
    const int first = SafeInt(std::max(std::min(x0, x1), static_cast<double>(area.left)));
    const int last = SafeInt(std::min(std::max(x0, x1), static_cast<double>(area.right - 1)));
    for (int x = first; x <= last; ++x) {
        const int y = SafeInt(std::max(line.m * x + line.c, static_cast<double>(area.top - 1)));
        if (y < area.bottom) pixel(x, y);
    }
}

// The last row of a steep segment's run of rows in `column` from row y (at most `last`), and in
// *after the column of the row after it. The estimate from where the line meets the next column
// is checked with ColumnOf itself (and found by bisection where it is off), so that the runs hold
// exactly Rasterise's pixels.
int RunEnd(const SegmentLine& line, int column, int y, int last, int* after) {
    *after = column;
    if (line.m == 0.0) return last;
    const double next = line.m > 0.0 ? column + 1.0 : column - 1.0;
    int a = std::clamp(SafeInt(std::floor(line.c + line.m * next)) - 1, y, last);
    if (a > y && line.ColumnOf(a) != column) a = y;
    const auto columnAfter = [&] { return a < last ? line.ColumnOf(a + 1) : column; };
    int following = columnAfter();
    for (int steps = 0; steps < 3 && a < last && following == column; ++steps) {
        ++a;
        following = columnAfter();
    }
    if (a < last && following == column) {
        int b = last;
        while (a < b) {
            const int mid = a + (b - a + 1) / 2;
            if (line.ColumnOf(mid) == column) a = mid;
            else b = mid - 1;
        }
        following = columnAfter();
    }
    *after = following;
    return a;
}

// The same pixels as Rasterise, for a pixel callback that sees a column's pixels from the top
// down and draws nothing at or below row `limit`: a steep segment's pixels above it are handed
// over as the runs of rows that each of its columns holds, run(x, firstRow, lastRow), so that the
// cost of a tall segment follows its columns, not its rows. Within moderate coordinates the runs
// come from integers, a few additions each, else from ColumnOf (monotonic in y: each column's
// rows are one run, and the column of the row after a run is the next run's).
template <class Run, class Pixel, class AboveTop>
void RasteriseRuns(const CRect& area, QPoint from, QPoint to, int limit, Run&& run, Pixel&& pixel,
                   AboveTop&& aboveTop) {
    const SegmentLine line(from, to);
    if (!line.steep) {
        Rasterise(area, from, to, pixel, aboveTop);
        return;
    }
    const double lo = std::min(from.y(), to.y()), hi = std::max(from.y(), to.y());
    const int first = SafeInt(std::max(lo, static_cast<double>(area.top)));
    const int last =
        std::min(SafeInt(std::min(hi, static_cast<double>(area.bottom - 1))), limit - 1);
    std::optional<SteepRuns> exact;
    if (first <= last && SteepRuns::Applies(from, to)) exact.emplace(line, from, to, first);
    int column = first > last ? 0 : exact ? exact->Column() : line.ColumnOf(first);
    for (int y = first; y <= last;) {
        int after = column;
        const int end = exact ? exact->RunEnd(last, &after) : RunEnd(line, column, y, last, &after);
        run(column, y, end);
        y = end + 1;
        column = after;
    }
    if (lo < area.top)
        AboveTopColumns(area, line.ColumnOf(lo),
                        line.ColumnOf(std::min(hi, static_cast<double>(area.top - 1))), aboveTop);
}

}  // namespace

// The committed and pending horizons: one entry per pixel column of the area.
struct CGraph3D::Horizon {
    Horizon(int left, int width)
        : left(left),
          committed(static_cast<std::size_t>(std::max(width, 0)), INT_MAX),
          pending(committed.size(), INT_MAX) {}
    bool Has(int column) const {
        return column >= left && column - left < static_cast<int>(committed.size());
    }
    // The committed horizon of a column; the largest int outside the area.
    int At(int column) const {
        return Has(column) ? committed[static_cast<std::size_t>(column - left)] : INT_MAX;
    }
    void Lower(int column, int y) {
        const int i = column - left;
        int& p = pending[static_cast<std::size_t>(i)];
        p = std::min(p, y);
        lowered[0] = std::min(lowered[0], i);
        lowered[1] = std::max(lowered[1], i);
    }
    // Commits the pending horizon of the columns from .. to and clears it there. Only the
    // columns lowered since the last merge can change, so only they and their neighbours are
    // visited: a line drawn over a few columns costs a few columns, however wide its plane.
    void Merge(int fromColumn, int toColumn) {
        const int size = static_cast<int>(committed.size());
        int* c = committed.data();
        int* p = pending.data();
        const int planeFrom = std::max(fromColumn - left, 0);
        const int planeTo = std::min(toColumn - left, size - 1);
        const int from = std::max(planeFrom, lowered[0]);
        const int to = std::min(planeTo, lowered[1]);
        // Columns lowered outside the merged ones stay pending, for a later merge over them.
        if (lowered[0] >= planeFrom && lowered[1] <= planeTo) {
            lowered[0] = INT_MAX;
            lowered[1] = INT_MIN;
        }
        if (from > to) return;
        for (int i = from; i <= to; ++i) {
            c[i] = std::min(c[i], p[i]);
            p[i] = INT_MAX;
        }
        // The nearest horizons of the merged columns and their neighbours: a column at the
        // area's edge has a neighbour outside it, whose horizon is the largest int.
        const int first = std::max(from - 1, 0);
        const int last = std::min(to + 1, size - 1);
        int* nearestOf = nearest.data();
        for (int i = std::max(first, 1); i <= std::min(last, size - 2); ++i)
            nearestOf[i] = std::max({c[i - 1], c[i], c[i + 1]});
        if (first == 0 && last >= 0) nearestOf[0] = INT_MAX;
        if (last == size - 1 && first <= last) nearestOf[size - 1] = INT_MAX;
    }
    // The lowest committed horizon of a column and its two neighbours; the largest int outside
    // the area.
    int NearAt(int column) const {
        return Has(column) ? nearest[static_cast<std::size_t>(column - left)] : INT_MAX;
    }
    int left;
    std::vector<int> committed;
    std::vector<int> pending;
    std::vector<int> nearest = std::vector<int>(committed.size(), INT_MAX);
    int lowered[2] = {INT_MAX, INT_MIN};  // the first and last column lowered since the merge
};

// The lines' x and y values one after the other in a block mapped for huge pages. A value array
// handed back gives its room back when it is the last placed; the block is empty again when
// every array placed in it is back. What does not fit comes from the heap. A freed block is kept
// (plat::MappedBlock), so that a graph made after another of the same size (a view opened again)
// finds the pages the last one left.
class CGraph3D::ValueBlock final : public std::pmr::memory_resource {
public:
    ValueBlock() = default;
    ValueBlock(const ValueBlock&) = delete;
    ValueBlock& operator=(const ValueBlock&) = delete;
    ~ValueBlock() override = default;
    // A block of `bytes` when no array is placed: the one held serves when it is at least that
    // large and not twice as large.
    void Reserve(std::size_t bytes) {
        if (m_placed != 0) return;
        m_top = 0;
        if (bytes <= m_block.Bytes() && m_block.Bytes() / 2 <= bytes) return;
        m_block.Reset();
        if (bytes == 0) return;
        m_block = plat::MappedBlock(bytes, plat::BlockFill::Whole);
    }

private:
    bool Holds(const void* p) const {
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        const auto base = reinterpret_cast<std::uintptr_t>(m_block.Data());
        return m_block && at >= base && at - base < m_block.Bytes();
    }
    void* do_allocate(std::size_t bytes, std::size_t align) override {
        if (m_block) {
            const std::size_t at = (m_top + align - 1) / align * align;
            if (at <= m_block.Bytes() && bytes <= m_block.Bytes() - at) {
                m_top = at + bytes;
                ++m_placed;
                return m_block.As<std::uint8_t>() + at;
            }
        }
        return std::pmr::new_delete_resource()->allocate(bytes, align);
    }
    void do_deallocate(void* p, std::size_t bytes, std::size_t align) override {
        if (!Holds(p)) {
            std::pmr::new_delete_resource()->deallocate(p, bytes, align);
            return;
        }
        const auto at =
            static_cast<std::size_t>(static_cast<std::uint8_t*>(p) - m_block.As<std::uint8_t>());
        if (at + bytes == m_top) m_top = at;
        if (--m_placed == 0) m_top = 0;
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }

    plat::MappedBlock m_block;
    std::size_t m_top = 0;     // the first byte after the arrays placed
    std::size_t m_placed = 0;  // the arrays placed and not handed back
};

CGraph3DData::~CGraph3DData() = default;

const CGraph3DValues& CGraph3DData::X() const {
    static const CGraph3DValues none;
    return x_ ? *x_ : none;
}
CGraph3DMark::~CGraph3DMark() = default;

CGraph3D::CGraph3D() : values_(std::make_unique<ValueBlock>()) { SetViewAngles(-80.0, 45.0, 0.0); }

CGraph3D::~CGraph3D() = default;

// ---- Lines and ranges

int CGraph3D::AddLine(const std::vector<double>& x, const std::vector<double>& y) {
    if (x.size() != y.size()) return -1;
    try {
        lines_.push_back(std::make_unique<CGraph3DData>(values_.get()));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const int index = static_cast<int>(lines_.size()) - 1;
    if (!SetLine(index, x, y)) {
        lines_.pop_back();
        return -1;
    }
    dirty_ = 1;
    return index;
}

int CGraph3D::SetLine(int index, const std::vector<double>& x, const std::vector<double>& y) {
    if (index < 0 || index >= static_cast<int>(lines_.size()) || x.size() != y.size()) return 0;
    CGraph3DData& line = *lines_[static_cast<std::size_t>(index)];
    const auto matches = [&x](const std::shared_ptr<const CGraph3DValues>& values) {
        return values && values->size() == x.size() &&
               (x.empty() || std::memcmp(values->data(), x.data(), x.size() * sizeof(double)) == 0);
    };
    // The x values of the line before, or the line's own, when the new ones are the same: they
    // lie in the ranges already. Else those last given, when the same (a line of no points
    // between two lines of the same positions).
    std::shared_ptr<const CGraph3DValues> same;
    const CGraph3DData* before =
        index > 0 ? lines_[static_cast<std::size_t>(index) - 1].get() : nullptr;
    for (const CGraph3DData* other : {before, static_cast<const CGraph3DData*>(&line)}) {
        if (other != nullptr && matches(other->x_)) {
            same = other->x_;
            break;
        }
    }
    const bool xKnown = same != nullptr;
    if (!same && !x.empty() && matches(lastX_)) same = lastX_;
    try {
        line.x_ =
            same ? same : std::make_shared<const CGraph3DValues>(x.begin(), x.end(), values_.get());
        line.y.assign(y.begin(), y.end());
    } catch (const std::bad_alloc&) {
        line.x_.reset();
        line.y.clear();
        return 0;
    }
    if (!x.empty()) lastX_ = line.x_;
    // An empty line widens nothing: the first point of any line starts the ranges.
    if (lines_.size() == 1 || (!ranged_ && !line.X().empty())) {
        RecalcRanges();
    } else {
        ExtendRanges(line, xKnown);
    }
    dirty_ = 1;
    return 1;
}

int CGraph3D::GetLine(int index, const CGraph3DValues** x, const CGraph3DValues** y) const {
    if (index < 0 || index >= static_cast<int>(lines_.size())) return 0;
    if (x != nullptr) *x = &lines_[static_cast<std::size_t>(index)]->X();
    if (y != nullptr) *y = &lines_[static_cast<std::size_t>(index)]->y;
    return 1;
}

int CGraph3D::RemoveAllLines() {
    lines_.clear();
    lastX_.reset();
    ranged_ = false;
    dataMin_[0] = dataMin_[1] = -10.0;
    dataMax_[0] = dataMax_[1] = 10.0;
    dataMin_[2] = dataMax_[2] = 1.0;
    dirty_ = 1;
    return 1;
}

void CGraph3D::ReserveLineValues(std::size_t values) {
    std::size_t bytes = 0;
    if (!lines_.empty() || __builtin_mul_overflow(values, sizeof(double), &bytes)) return;
    values_->Reserve(bytes);
}

void CGraph3D::ExtendRanges(const CGraph3DData& line, bool xKnown) {
    dataMin_[2] = 0.0;
    dataMax_[2] = static_cast<double>(lines_.size()) - 1.0;
    if (!xKnown)
        plat::kern::ExtendExtremesF64(line.X().data(), line.X().size(), &dataMin_[0], &dataMax_[0]);
    plat::kern::ExtendExtremesF64(line.y.data(), line.y.size(), &dataMin_[1], &dataMax_[1]);
}

void CGraph3D::RecalcRanges() {
    for (const auto& line : lines_) {
        if (line->X().empty()) continue;
        dataMin_[0] = dataMax_[0] = line->X()[0];
        dataMin_[1] = dataMax_[1] = line->y[0];
        ranged_ = true;
        break;
    }
    for (const auto& line : lines_) ExtendRanges(*line);
    dataMin_[2] = 0.0;
    dataMax_[2] = static_cast<double>(lines_.size()) - 1.0;
}

int CGraph3D::GetAutoScale(int axis) const {
    if (axis == 0) return xAuto_;
    if (axis == 1) return yAuto_;
    return 0;
}

void CGraph3D::SetAutoScale(int axis, int flag) {
    if (axis == 0) xAuto_ = flag;
    if (axis == 1) yAuto_ = flag;
    dirty_ = 1;
}

void CGraph3D::GetDataRange(int axis, double* min, double* max) const {
    if (axis < 0 || axis > 2) return;
    if (min != nullptr) *min = dataMin_[axis];
    if (max != nullptr) *max = dataMax_[axis];
}

void CGraph3D::GetDisplayRange(int axis, double* min, double* max) const {
    if (axis < 0 || axis > 2) return;
    if (min != nullptr) *min = displayMin_[axis];
    if (max != nullptr) *max = displayMax_[axis];
}

void CGraph3D::SetDisplayRange(int axis, double min, double max) {
    if (axis < 0 || axis > 2) return;
    displayMin_[axis] = min;
    displayMax_[axis] = max;
    dirty_ = 1;
}

void CGraph3D::SetZDisplayRange(double min, double max) {
    displayMin_[2] = min;
    displayMax_[2] = max;
}

void CGraph3D::SetCaption(int axis, const char* text) {
    if (axis >= 0 && axis <= 2) caption_[axis] = text != nullptr ? text : "";
    dirty_ = 1;
}

void CGraph3D::SetDecimals(int axis, int decimals) {
    if (axis >= 0 && axis <= 2) decimals_[axis] = decimals;
    dirty_ = 1;
}

int CGraph3D::SetMarkColor(COLORREF color) {
    highlightColor_ = color;
    return 1;
}

int CGraph3D::AddMark(int pointIndex, int lineIndex, int shape, int flag) {
    try {
        auto mark = std::make_unique<CGraph3DMark>();
        mark->pointIndex = pointIndex;
        mark->lineIndex = lineIndex;
        mark->shape = shape;
        mark->flag = flag;
        marks_.push_back(std::move(mark));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return static_cast<int>(marks_.size()) - 1;
}

int CGraph3D::SetMarkColors(int index, COLORREF outline, COLORREF fill) {
    if (index < 0 || index >= static_cast<int>(marks_.size())) return 0;
    marks_[static_cast<std::size_t>(index)]->outline = outline;
    marks_[static_cast<std::size_t>(index)]->fill = fill;
    return 1;
}

int CGraph3D::RemoveAllMarks() {
    marks_.clear();
    return 1;
}

void CGraph3D::SetTitle(const char* text) {
    // A changed title must be drawn: the window redraws its picture only when the model is dirty.
    const std::string title = text != nullptr ? text : "";
    if (title == title_) return;
    title_ = title;
    dirty_ = 1;
}

// ---- Projection

void CGraph3D::SetViewAngles(double alpha, double beta, double gamma) {
    alpha_ = alpha;
    beta_ = beta;
    gamma_ = gamma;
    sinA_ = std::sin(alpha * kDegree);
    cosA_ = std::cos(alpha * kDegree);
    sinB_ = std::sin(beta * kDegree);
    cosB_ = std::cos(beta * kDegree);
    sinG_ = std::sin(gamma * kDegree);
    cosG_ = std::cos(gamma * kDegree);
}

void CGraph3D::Rotate(double x, double y, double z, double* px, double* py) const {
    const double xb = x * kx_, yb = y * ky_, zb = z * kz_;
    *px = xb * cosB_ + zb * sinB_;
    *py = yb * cosA_ - zb * sinA_;
}

void CGraph3D::RotatePoints(int count, double* x, double* y, double* z) const {
    for (int i = 0; i < count; ++i) {
        double px = 0, py = 0;
        Rotate(x[i], y[i], z[i], &px, &py);
        x[i] = px;
        y[i] = py;
        z[i] = 0.0;
    }
}

int CGraph3D::ToPixel(int axis, double projected) const {
    if (axis == 0) return SafeInt(projected * sx_ + ox_);
    return SafeInt(oy_ - projected * sy_);
}

QPoint CGraph3D::ToPoint(double x, double y, double z) const {
    double px = 0, py = 0;
    Rotate(x, y, z, &px, &py);
    return QPoint(ToPixel(0, px), ToPixel(1, py));
}

bool CGraph3D::SetTransform(const CRect& plot, const Ranges& r) {
    const double w = plot.right - plot.left;
    const double h = plot.bottom - plot.top;
    kx_ = w / (r.xMax - r.xMin);
    ky_ = h / (r.yMax - r.yMin);
    const double b = static_cast<double>(0.1f) * std::max(w, h);
    kz_ = b > 0.0 ? std::min(b, b / dataMax_[2]) : 1.0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Rotate(r.xMin, r.yMin, r.zMin, &x0, &y0);
    Rotate(r.xMax, r.yMax, r.zMax, &x1, &y1);
    sx_ = w / std::fabs(x1 - x0);
    sy_ = h / std::fabs(y1 - y0);
    const double ox = plot.left - sx_ * x0;
    const double oy = plot.bottom + sy_ * y0;
    // A range too wide for doubles or a plot without extent leaves no usable projection.
    for (double v : {kx_, ky_, kz_, sx_, sy_, ox, oy})
        if (!std::isfinite(v)) return false;
    if (!(kx_ > 0) || !(ky_ > 0) || !(sx_ > 0) || !(sy_ > 0)) return false;
    ox_ = SafeInt(ox);
    oy_ = SafeInt(oy);
    return true;
}

const CGraph3DData* CGraph3D::LineAt(int position, int order) const {
    return lines_[static_cast<std::size_t>(LineIndexAt(position, order))].get();
}

int CGraph3D::LineIndexAt(int position, int order) const {
    const int count = static_cast<int>(lines_.size());
    return order == 1 ? position : count - 1 - position;
}

// ---- Drawing

void CGraph3D::Draw(CDC* dc, int left, int top, int right, int bottom, int order) {
    CRect area{left, top, right, bottom};
    area.NormalizeRect();
    if (dc == nullptr || area.Width() == 0 || area.Height() == 0) return;
    dirty_ = 0;
    const bool printing = dc->IsPrinting();
    const int count = static_cast<int>(lines_.size());
    if (count >= 2) {
        SetViewAngles(-80.0, 45.0, 0.0);
    } else {
        SetViewAngles(0.0, 0.0, 0.0);
    }
    QPainter* painter = dc->Painter();
    painter->save();
    if (!printing) {
        dc->FillSolidRect(area.left, area.top, area.right, area.bottom, backColor_);
        dc->SetFont(GraphScreenFont());
    }
    const QSize unit = dc->GetTextExtent(QStringLiteral("X"));
    const int cw = unit.width();
    const int ch = unit.height();
    const CRect plot{area.left + 11 * cw, area.top + 3 * ch, area.right - 10 * cw,
                     area.bottom - 4 * ch};

    Ranges r{};
    r.xMin = xAuto_ ? dataMin_[0] : displayMin_[0];
    r.xMax = xAuto_ ? dataMax_[0] : displayMax_[0];
    if (r.xMin == r.xMax) {
        r.xMin -= 10.0;
        r.xMax += 10.0;
    }
    r.yMin = yAuto_ ? dataMin_[1] : displayMin_[1];
    r.yMax = yAuto_ ? dataMax_[1] : displayMax_[1];
    if (r.yMin == r.yMax) {
        r.yMin -= 10.0;
        r.yMax += 10.0;
    }
    r.zMin = dataMin_[2];
    r.zMax = dataMax_[2];
    if (r.zMin == r.zMax) r.zMax += 1.0;
    if (std::fabs(r.yMax - r.yMin) < 1.0) {
        r.yMax += 1.0;
        r.yMin -= 1.0;
        if (r.yMin < 0.0) r.yMin = 0.0;
    }
    const Ranges box{std::max(r.xMin, dataMin_[0]),
                     std::min(r.xMax, dataMax_[0]),
                     std::max(r.yMin, dataMin_[1]),
                     std::min(r.yMax, dataMax_[1]),
                     r.zMin,
                     r.zMax};

    // A window too small for a plot (or ranges beyond what doubles hold) shows the background.
    if (plot.Width() > 0 && plot.Height() > 0 && SetTransform(plot, r)) {
        dz_ = (count >= 2 && dataMax_[2] > dataMin_[2]) ? (dataMax_[2] - dataMin_[2]) / (count - 1)
                                                        : 1.0;
        const QPoint f0 = ToPoint(r.xMin, r.yMin, r.zMin);
        const QPoint f1 = ToPoint(r.xMax, r.yMax, r.zMin);
        front_ = CRect{f0.x(), f0.y(), f1.x(), f1.y()};
        front_.NormalizeRect();

        DrawBox(dc, r, order);
        DrawLines(dc, area, r, box, order);
        dc->SetClip(area.left, area.top, area.right + 1, area.bottom + 1);
        DrawAxes(dc, r, order);
        if (titleShown && !title_.empty()) {
            const QString text = QString::fromStdString(title_);
            const QSize size = dc->GetTextExtent(text);
            dc->SetTextColor(printing ? 0x000000 : textColor_);
            dc->TextOut(area.right - 3 * cw - size.width(), area.top + size.height() / 2, text);
        }
        dc->RemoveClip();
    }
    painter->restore();
}

void CGraph3D::DrawBox(CDC* dc, const Ranges& r, int order) {
    dc->SetPen(boxColor_);
    const QPoint c0 = ToPoint(r.xMin, r.yMin, r.zMin);
    const QPoint c1 = ToPoint(r.xMin, r.yMin, r.zMax);
    const QPoint c2 = ToPoint(r.xMin, r.yMax, r.zMax);
    const QPoint c3 = ToPoint(r.xMin, r.yMax, r.zMin);
    const QPoint d1 = ToPoint(r.xMax, r.yMin, r.zMin);
    const QPoint d2 = ToPoint(r.xMax, r.yMin, r.zMax);
    const int count = static_cast<int>(lines_.size());
    if (count < 2) {
        dc->Line(c0.x(), c0.y(), c3.x(), c3.y());
        dc->Line(c0.x(), c0.y(), d1.x(), d1.y());
        return;
    }
    // Where the back-left edge disappears behind the data: the highest point of any line, at
    // the depth the order flag gives it, that falls exactly on the edge's column.
    int t = INT_MAX;
    for (int k = 0; k < count; ++k) {
        const CGraph3DData* line = LineAt(k, order);
        const double z = k * dz_;
        const double depthX = z * kz_ * sinB_;
        const plat::kern::Projection projection{
            kx_,    ky_, cosB_, cosA_, sx_, sy_, static_cast<double>(ox_), static_cast<double>(oy_),
            depthX, 0.0};
        const std::size_t n = line->X().size();
        std::size_t i = 0;
        if (reference_) {
            while (i < n && ToPoint(line->X()[i], line->y[i], z).x() != c1.x()) ++i;
        } else {
            i = plat::kern::FirstInColumn(projection, line->X().data(), n, c1.x());
        }
        if (i < n) t = std::min(t, ToPoint(line->X()[i], std::min(line->y[i], r.yMax), z).y());
    }
    // Without such a point the edge is not hidden: it runs down to its floor corner.
    if (t == INT_MAX) t = c1.y();
    dc->MoveTo(c0.x(), c0.y());
    dc->LineTo(c3.x(), c3.y());
    dc->LineTo(c2.x(), c2.y());
    dc->LineTo(c1.x(), t);
    dc->Line(c0.x(), c0.y(), d1.x(), d1.y());
    dc->LineTo(d2.x(), d2.y());
}

// ---- The lines with hidden-line removal

// Draws the lines from the front to the back. Each line's points are projected and the segments
// that lie below the horizon of the lines in front are flagged; then come its highlight stem, its
// reference marks and track, the marks it carries (drawn after the last line), and its curve,
// which shows above that horizon and lowers the line's own pending horizon, merged after it.
class CGraph3D::LinePainter {
public:
    LinePainter(CGraph3D& graph, CDC* dc, const CRect& area, const Ranges& r, const Ranges& box);
    void DrawLine(int position, int index, const CGraph3DData& line);
    void DrawMarks();

private:
    struct PendingMark {
        QPoint a, b;
        const CGraph3DMark* mark;
    };

    std::size_t ProjectLine(const CGraph3DData& line);
    void Stem(double x, double y, QPoint* top, QPoint* bottom) const;
    void DrawHighlightStem(const CGraph3DData& line, COLORREF color);
    void DrawReference(int position, const CGraph3DData& line);
    void DrawTrack(QPoint d, QPoint floor);
    void KeepMarks(int index, const CGraph3DData& line);
    void DrawCurve(std::size_t n, COLORREF color);
    void DrawSegment(QPoint a, QPoint b, int limit);
    void DrawSteepPair(QPoint a, QPoint b, int limit);
    std::size_t NextDrawn(std::size_t i) const;
    int Ceiling(QPoint a, QPoint b) const;
    void ClipToPlane();
    void Pixel(int x, int y);
    void Run(int x, int top, int bottom);
    void AboveTop(int x);
    QPoint At(double x, double y) const { return g_.ToPoint(x, y, z_); }

    CGraph3D& g_;
    CDC* const dc_;
    const CRect area_;
    const Ranges r_, box_;
    const bool printing_;
    const int count_;
    Horizon horizon_;
    const int w_;  // the width of "W" rounded up to an even number
    const COLORREF refColor_;
    PixelBatch linePixels_, refPixels_;
    // The pixels of a line and of the track are clipped to the line's plane. On a painter that
    // draws device pixels as given (the screen), the batches leave out the pixels outside it
    // themselves: a clip of the painter for every line costs the painter a clip record of the
    // whole device's height each time.
    const bool clipByHand_;
    std::vector<PendingMark> pendingMarks_;
    QPoint trackPrev_, firstFloor_;
    bool trackStarted_ = false;
    // The line being drawn: its depth, its plane, the column of its reference point, its
    // projected points (the closing point after its last) and the segments passed over; the
    // storage is kept for the next line.
    double z_ = 0.0;
    CRect plane_;
    int refColumn_ = INT_MIN;
    std::vector<int> columns_, rows_, atOf_, limitOf_;
    std::vector<unsigned char> skip_;
};

CGraph3D::LinePainter::LinePainter(CGraph3D& graph, CDC* dc, const CRect& area, const Ranges& r,
                                   const Ranges& box)
    : g_(graph),
      dc_(dc),
      area_(area),
      r_(r),
      box_(box),
      printing_(dc->IsPrinting()),
      count_(static_cast<int>(graph.lines_.size())),
      horizon_(area.left, area.Width()),
      w_(EvenMarkSize(dc->GetTextExtent(QStringLiteral("W")).width())),
      refColor_(printing_ ? graph.lineColor : graph.referenceColor),
      linePixels_(printing_ ? nullptr : DirectImage(dc->Painter())),
      refPixels_(printing_ ? nullptr : DirectImage(dc->Painter())),
      clipByHand_(!printing_ && dc->Painter()->combinedTransform().isIdentity()) {}

void CGraph3D::LinePainter::DrawLine(int position, int index, const CGraph3DData& line) {
    z_ = position * g_.dz_;
    const bool highlighted = g_.highlightOn && index == g_.highlightIndex && count_ >= 2;
    const COLORREF color = (highlighted && !printing_) ? g_.highlightColor_ : g_.lineColor;
    const QPoint planeA = At(r_.xMin, r_.yMin);
    const QPoint planeB = At(r_.xMax, r_.yMax);
    plane_ = CRect{planeA.x(), planeA.y(), planeB.x(), planeB.y()};
    plane_.NormalizeRect();
    if (line.X().empty()) return;

    const std::size_t n = ProjectLine(line);
    if (highlighted) DrawHighlightStem(line, color);
    DrawReference(position, line);
    KeepMarks(index, line);
    DrawCurve(n, color);
    horizon_.Merge(plane_.left, plane_.right);
}

// The points projected as ToPoint does, with the depth's terms taken once for the line; the line
// closes at the box's far bottom corner. Then the segments that are passed over (the horizon
// does not change while a line is drawn). The reference drawing projects every point by ToPoint
// and passes over only the repeated points.
std::size_t CGraph3D::LinePainter::ProjectLine(const CGraph3DData& line) {
    const std::size_t n = line.X().size();
    columns_.resize(n + 1);
    rows_.resize(n + 1);
    atOf_.resize(n + 1);
    limitOf_.resize(n);
    skip_.assign(n + 8, 0);
    const QPoint close = At(box_.xMax, box_.yMin);
    columns_[n] = close.x();
    rows_[n] = close.y();
    if (g_.reference_) {
        for (std::size_t i = 0; i < n; ++i) {
            const QPoint p = At(line.X()[i], line.y[i]);
            columns_[i] = p.x();
            rows_[i] = p.y();
        }
        for (std::size_t i = 0; i + 1 < n; ++i)
            skip_[i] = columns_[i] == columns_[i + 1] && rows_[i] == rows_[i + 1] ? 1 : 0;
        skip_[n - 1] = 0;
        return n;
    }
    const double zb = z_ * g_.kz_;
    const plat::kern::Projection projection{g_.kx_,
                                            g_.ky_,
                                            g_.cosB_,
                                            g_.cosA_,
                                            g_.sx_,
                                            g_.sy_,
                                            static_cast<double>(g_.ox_),
                                            static_cast<double>(g_.oy_),
                                            zb * g_.sinB_,
                                            zb * g_.sinA_};
    plat::kern::ProjectPoints(projection, line.X().data(), line.y.data(), n, columns_.data(),
                              rows_.data());
    const plat::kern::Horizon committed{horizon_.committed.data(), horizon_.left,
                                        static_cast<int>(horizon_.committed.size()),
                                        horizon_.nearest.data()};
    plat::kern::HiddenSegments(columns_.data(), rows_.data(), n, committed, atOf_.data(),
                               limitOf_.data(), skip_.data());
    return n;
}

// A stem up from a point to the top of the box raised by 2w, its bottom no lower than the
// horizon where the horizon lies between the two.
void CGraph3D::LinePainter::Stem(double x, double y, QPoint* top, QPoint* bottom) const {
    QPoint t = At(x, r_.yMax);
    QPoint b = At(x, std::min(y, r_.yMax));
    const int h = horizon_.At(b.x());
    if (h < b.y() && h > t.y()) b.setY(h);
    t.setY(t.y() - 2 * w_);
    *top = t;
    *bottom = b;
}

// The highlighted line's stem at its first point with a square left of its top, unclipped.
void CGraph3D::LinePainter::DrawHighlightStem(const CGraph3DData& line, COLORREF color) {
    QPoint t, bottom;
    Stem(line.X()[0], line.y[0], &t, &bottom);
    dc_->SetPen(color);
    dc_->SetBrush(color);
    dc_->Line(t.x(), t.y(), bottom.x(), bottom.y());
    dc_->FillSolidRect(t.x() - w_ / 2, t.y(), t.x() + 1, t.y() + w_ / 2 + 1, color);
}

// The reference point's marks: on the front line a line up from the floor, on the back line a
// stem with a square right of its top (both unclipped), and on every line the track from the
// reference point of the line before; the reference point's column is drawn in the reference
// colour.
void CGraph3D::LinePainter::DrawReference(int position, const CGraph3DData& line) {
    refColumn_ = INT_MIN;
    const int ri = g_.referenceIndex;
    if (ri < 0 || ri >= static_cast<int>(line.X().size())) return;
    const double xr = line.X()[static_cast<std::size_t>(ri)];
    const double yr = line.y[static_cast<std::size_t>(ri)];
    dc_->SetPen(refColor_);
    if (position == 0) {
        const QPoint a = g_.ToPoint(xr, r_.yMin, 0.0);
        const QPoint b = g_.ToPoint(xr, std::min(yr, r_.yMax), 0.0);
        dc_->Line(a.x(), a.y(), b.x(), b.y());
    }
    if (position == count_ - 1) {
        QPoint t, bottom;
        Stem(xr, yr, &t, &bottom);
        dc_->Line(t.x(), t.y(), bottom.x(), bottom.y());
        dc_->FillSolidRect(t.x(), t.y(), t.x() + w_ / 2 + 1, t.y() + w_ / 2 + 1, refColor_);
    }
    const QPoint d = At(xr, yr);
    const QPoint f = At(xr, r_.yMin);
    if (!trackStarted_) {
        trackPrev_ = d;
        firstFloor_ = f;
        trackStarted_ = true;
    }
    if (d != trackPrev_) DrawTrack(d, f);
    trackPrev_ = d;
    refColumn_ = d.x();
}

// The track's segment from the previous reference point to d: its pixels inside the area above
// the horizon, within the box's height at this depth (plus one) of the straight line through the
// first floor point and this line's floor point.
void CGraph3D::LinePainter::DrawTrack(QPoint d, QPoint floor) {
    const QPoint h0 = At(r_.xMax, r_.yMax);
    const QPoint h1 = At(r_.xMax, r_.yMin);
    const double boxHeight = std::hypot(h1.x() - h0.x(), h1.y() - h0.y());
    const QPoint first = firstFloor_;
    ClipToPlane();
    refPixels_.SetColor(refColor_);
    const auto pixel = [&](int x, int y) {
        if (x < area_.left || x >= area_.right || y < area_.top) return;
        if (y >= horizon_.At(x)) return;
        double distance = 0.0;
        if (floor.x() == first.x()) {
            distance = std::fabs(y - floor.y());  // both floor points in one column
        } else {
            const double slope =
                static_cast<double>(floor.y() - first.y()) / (floor.x() - first.x());
            distance = std::fabs(y - (first.y() + slope * (x - first.x())));
        }
        if (distance <= boxHeight + 1.0) refPixels_.Add(x, y);
    };
    if (g_.reference_) {
        Rasterise(area_, trackPrev_, d, pixel, [](int) {});
    } else {
        // A steep segment's rows by the runs of its columns, each cut at its column's horizon:
        // the rows hidden behind the lines in front are never stepped.
        RasteriseRuns(
            area_, trackPrev_, d, INT_MAX,
            [&](int x, int top, int bottom) {
                if (x < area_.left || x >= area_.right) return;
                const int last = std::min(bottom, horizon_.At(x) - 1);
                for (int y = top; y <= last; ++y) pixel(x, y);
            },
            pixel, [](int) {});
    }
    refPixels_.Flush(dc_);
}

// The marks of this line whose point lies within the box's width, with their stems: each is
// drawn after the last line, its stem's bottom no lower than the horizon of the lines in front.
void CGraph3D::LinePainter::KeepMarks(int index, const CGraph3DData& line) {
    for (const auto& mark : g_.marks_) {
        if (mark->lineIndex != index || mark->pointIndex < 0 ||
            mark->pointIndex >= static_cast<int>(line.X().size()))
            continue;
        const auto p = static_cast<std::size_t>(mark->pointIndex);
        QPoint a = At(line.X()[p], r_.yMax);
        a.setY(a.y() - w_ / 2);
        QPoint b = At(line.X()[p], std::min(line.y[p], r_.yMax));
        const int xLeft = At(r_.xMin, r_.yMax).x();
        const int xRight = At(r_.xMax, r_.yMax).x();
        if (b.x() < std::min(xLeft, xRight) || b.x() > std::max(xLeft, xRight)) continue;
        const int h = horizon_.At(b.x());
        if (h < b.y() && h > a.y()) b.setY(h);
        pendingMarks_.push_back({a, b, mark.get()});
    }
}

void CGraph3D::LinePainter::DrawMarks() {
    for (const PendingMark& m : pendingMarks_) {
        if (m.mark->shape < 1 || m.mark->shape > 14) continue;  // shapes outside 1..14: nothing
        dc_->SetPen(m.mark->outline);
        dc_->Line(m.a.x(), m.a.y(), m.b.x(), m.b.y());
        g_.DrawMark(dc_, m.a.x(), m.a.y(), m.mark->shape, m.mark->outline, m.mark->fill);
    }
}

// The curve, segment by segment, clipped to the line's plane. The reference drawing steps every
// segment pixel by pixel; otherwise a segment too wide for the flags' own bound that lies wholly
// below the nearest horizons of its columns shows nothing and is passed over too.
void CGraph3D::LinePainter::DrawCurve(std::size_t n, COLORREF color) {
    ClipToPlane();
    linePixels_.SetColor(color);
    refPixels_.SetColor(refColor_);
    for (std::size_t i = NextDrawn(0); i < n; i = NextDrawn(i + 1)) {
        const QPoint a(columns_[i], rows_[i]), b(columns_[i + 1], rows_[i + 1]);
        if (g_.reference_) {
            Rasterise(
                area_, a, b, [this](int x, int y) { Pixel(x, y); }, [this](int x) { AboveTop(x); });
            continue;
        }
        int limit = limitOf_[i];
        if (limit == plat::kern::kBoundWhenReached) {
            limit = Ceiling(a, b);
            if (limit < std::min(a.y(), b.y())) continue;
        }
        DrawSegment(a, b, limit);
    }
    linePixels_.Flush(dc_);
    refPixels_.Flush(dc_);
    linePixels_.Clip(false);
    refPixels_.Clip(false);
    if (!clipByHand_) dc_->RemoveClip();
}

// The first segment from i on that is drawn, eight flags at a time (the flags are 0 or 1; flag n
// is 0 and seven more follow it).
std::size_t CGraph3D::LinePainter::NextDrawn(std::size_t i) const {
    if (skip_[i] == 0) return i;
    for (;;) {
        std::uint64_t word = 0;
        std::memcpy(&word, &skip_[i], sizeof word);
        const std::uint64_t drawn = ~word & 0x0101010101010101u;
        if (drawn != 0) return i + static_cast<std::size_t>(__builtin_ctzll(drawn)) / 8;
        i += 8;
    }
}

// The lowest nearest horizon over a segment's columns (see Horizon::NearAt): no pixel of the
// segment at or below it shows, and none lowers a horizon (its pixels' columns and rows may
// round one past its ends, which the nearest horizon covers).
int CGraph3D::LinePainter::Ceiling(QPoint a, QPoint b) const {
    int limit = INT_MIN;
    const int end = std::max(a.x(), b.x());
    for (int x = std::min(a.x(), b.x()); x <= end && limit != INT_MAX; ++x)
        limit = std::max(limit, horizon_.NearAt(x));
    return limit;
}

// One segment that may show above row `limit`: a vertical segment's rows in its column, those
// above the area lowering its horizon only (RasteriseRuns' steep case, in integers); a steep
// segment across two neighbouring columns in integers; any other stepped by RasteriseRuns.
void CGraph3D::LinePainter::DrawSegment(QPoint a, QPoint b, int limit) {
    if (a.x() == b.x() && a.y() != b.y()) {
        const int lo = std::min(a.y(), b.y()), hi = std::max(a.y(), b.y());
        const int top = std::max(lo, area_.top);
        const int bottom = std::min({hi, area_.bottom - 1, limit - 1});
        if (top <= bottom) Run(a.x(), top, bottom);
        if (lo < area_.top && a.x() >= area_.left && a.x() < area_.right) AboveTop(a.x());
        return;
    }
    const int dx = b.x() - a.x(), dy = b.y() - a.y();
    if ((dx == 1 || dx == -1) && (dy > 1 || dy < -1) && Moderate(a) && Moderate(b)) {
        DrawSteepPair(a, b, limit);
        return;
    }
    RasteriseRuns(
        area_, a, b, limit, [this](int x, int top, int bottom) { Run(x, top, bottom); },
        [this](int x, int y) { Pixel(x, y); }, [this](int x) { AboveTop(x); });
}

// A steep segment across two neighbouring columns at moderate coordinates, in integers: its
// quotients are exact, so every row but the end row of the column farther from 0 falls into the
// column nearer to 0 (truncation toward 0).
void CGraph3D::LinePainter::DrawSteepPair(QPoint a, QPoint b, int limit) {
    const bool aInner = std::abs(a.x()) < std::abs(b.x());
    const QPoint inner = aInner ? a : b, outer = aInner ? b : a;
    const int lo = std::min(a.y(), b.y()), hi = std::max(a.y(), b.y());
    const int top = std::max(lo, area_.top);
    const int bottom = std::min({hi, area_.bottom - 1, limit - 1});
    if (top <= bottom) {
        if (outer.y() == lo) {
            if (top == lo) Run(outer.x(), lo, lo);
            if (std::max(top, lo + 1) <= bottom) Run(inner.x(), std::max(top, lo + 1), bottom);
        } else {
            if (top <= std::min(bottom, hi - 1)) Run(inner.x(), top, std::min(bottom, hi - 1));
            if (bottom == hi) Run(outer.x(), hi, hi);
        }
    }
    if (lo < area_.top) {
        const auto columnOfRow = [&](int y) { return y == outer.y() ? outer.x() : inner.x(); };
        AboveTopColumns(area_, columnOfRow(lo), columnOfRow(std::min(hi, area_.top - 1)),
                        [this](int x) { AboveTop(x); });
    }
}

void CGraph3D::LinePainter::ClipToPlane() {
    if (clipByHand_) {
        linePixels_.Clip(true, plane_.left, plane_.top, plane_.right + 1, plane_.bottom + 1);
        refPixels_.Clip(true, plane_.left, plane_.top, plane_.right + 1, plane_.bottom + 1);
    } else {
        dc_->SetClip(plane_.left, plane_.top, plane_.right + 1, plane_.bottom + 1);
    }
}

// A pixel shows above the horizon of the lines in front and lowers this line's.
void CGraph3D::LinePainter::Pixel(int x, int y) {
    if (!horizon_.Has(x)) return;
    if (y < horizon_.At(x)) (x == refColumn_ ? refPixels_ : linePixels_).Add(x, y);
    horizon_.Lower(x, y);
}

// A column's rows from top to bottom: those above the horizon show.
void CGraph3D::LinePainter::Run(int x, int top, int bottom) {
    if (!horizon_.Has(x)) return;
    PixelBatch& batch = x == refColumn_ ? refPixels_ : linePixels_;
    batch.AddRun(x, top, std::min(bottom, horizon_.At(x) - 1));
    horizon_.Lower(x, top);
}

// A column that a segment crosses above the area: its horizon rises to the area's top.
void CGraph3D::LinePainter::AboveTop(int x) {
    if (horizon_.Has(x)) horizon_.Lower(x, area_.top - 1);
}

void CGraph3D::DrawLines(CDC* dc, const CRect& area, const Ranges& r, const Ranges& box,
                         int order) {
    LinePainter painter(*this, dc, area, r, box);
    const int count = static_cast<int>(lines_.size());
    for (int k = 0; k < count; ++k) painter.DrawLine(k, LineIndexAt(k, order), *LineAt(k, order));
    painter.DrawMarks();
}

void CGraph3D::DrawMark(CDC* dc, int x, int y, int shape, COLORREF outline, COLORREF fill) {
    if (shape < 1 || shape > 14) return;
    const int s = EvenMarkSize(dc->GetTextExtent(QStringLiteral("W")).width());
    const int h = s / 2;
    dc->SetPen(outline);
    dc->SetBrush(dc->IsPrinting() ? 0xFFFFFF : fill);
    int left = x - h, right = x + h;
    if (shape <= 12) {
        const int variant = (shape - 1) % 3;  // 0 symmetric, 1 left half, 2 right half
        if (variant == 1) right = x;
        if (variant == 2) left = x;
    }
    if (shape <= 3) {
        const QPoint p[3] = {{x, y - s}, {left, y}, {right, y}};
        dc->Polygon(p, 3);
    } else if (shape <= 6) {
        const QPoint p[3] = {{x, y}, {left, y - s}, {right, y - s}};
        dc->Polygon(p, 3);
    } else if (shape <= 9) {
        const QPoint p[4] = {{x, y - s}, {left, y - h}, {x, y}, {right, y - h}};
        dc->Polygon(p, 4);
    } else {
        int l = left, rr = right;
        if (shape == 13) {
            l = x - s;
            rr = x;
        } else if (shape == 14) {
            l = x;
            rr = x + s;
        }
        const QPoint p[4] = {{l, y - s}, {rr, y - s}, {rr, y}, {l, y}};
        dc->Polygon(p, 4);
    }
}

void CGraph3D::DrawAxes(CDC* dc, const Ranges& r, int order) {
    const bool printing = dc->IsPrinting();
    const COLORREF axis = printing ? 0x000000 : axisColor_;
    const COLORREF background = printing ? 0xFFFFFF : backColor_;
    dc->SetPen(axis);
    dc->SetTextColor(printing ? 0x000000 : textColor_);
    const QSize unit = dc->GetTextExtent(QStringLiteral("X"));
    const int cw = unit.width();
    const int ch = unit.height();
    const int count = static_cast<int>(lines_.size());

    double start = 0, step = 0;
    CGraph2DInfo::CalcNiceScale(r.yMin, r.yMax, 4, &start, &step);
    ForEachTick(start, step, r.yMax, [&](double v) {
        QPoint p = ToPoint(r.xMin, v, r.zMin);
        p.rx() -= 1;
        dc->Line(p.x(), p.y(), p.x() - ch / 2, p.y());
        const QString label = FormatLabel(v, decimals_[1]);
        const QSize size = dc->GetTextExtent(label);
        dc->TextOut(p.x() - size.width() - ch, p.y() - size.height() / 2, label);
    });
    const QString yCaption = QString::fromStdString(caption_[1]);
    const QSize ySize = dc->GetTextExtent(yCaption);
    dc->TextOut(front_.left - ySize.width(), front_.top - 3 * ySize.height(), yCaption);

    CGraph2DInfo::CalcNiceScale(r.xMin, r.xMax, 4, &start, &step);
    int lastTickY = front_.bottom;
    ForEachTick(start, step, r.xMax, [&](double v) {
        QPoint p = ToPoint(v, r.yMin, r.zMin);
        p.ry() += 1;
        dc->Line(p.x(), p.y(), p.x(), p.y() + ch / 2);
        const QString label = FormatLabel(v, decimals_[0]);
        dc->TextOut(p.x() - dc->GetTextExtent(label).width() / 2, p.y() + ch, label);
        lastTickY = p.y();
    });
    dc->TextOut(front_.right + 3 * cw, lastTickY + ch, QString::fromStdString(caption_[0]));

    const double zTop = count >= 2 ? r.zMax : 0.0;
    CGraph2DInfo::CalcNiceScale(r.zMin, zTop, 1, &start, &step);
    step = std::trunc(step);
    if (step == 0.0) step = zTop - r.zMin;
    const auto zLabel = [&](double v) {
        return FormatLabel(order == 1 ? v + displayMin_[2] + 1.0 : zTop - v + 1.0, decimals_[2]);
    };
    QPoint prevTick;
    QString prevLabel;
    QPoint prevLabelAt;
    bool havePrev = false;
    ForEachTick(r.zMin, step, zTop, [&](double v) {
        if (count < 2 && v != r.zMin) return;
        const QPoint p = ToPoint(r.xMax, r.yMin, v);
        dc->Line(p.x(), p.y(), p.x() + ch / 2, p.y());
        if (zTop - v > 0.3 * step) {
            const QString label = zLabel(v);
            const QSize size = dc->GetTextExtent(label);
            const QPoint at(p.x() + ch, p.y() - size.height() / 2);
            dc->TextOut(at.x(), at.y(), label);
            prevLabel = label;
            prevLabelAt = at;
        } else {
            prevLabel.clear();
        }
        prevTick = p;
        havePrev = true;
    });
    if (count >= 2) {
        const QPoint last = ToPoint(r.xMax, r.yMin, zTop);
        if (havePrev && !prevLabel.isEmpty()) {
            const int labelHeight = dc->GetTextExtent(prevLabel).height();
            if (prevTick.y() - last.y() < labelHeight * 3 / 4) {
                // Too close: the previous tick and label give way to the last one.
                dc->SetPen(background);
                dc->Line(prevTick.x() + 1, prevTick.y(), prevTick.x() + ch / 2, prevTick.y());
                dc->SetTextColor(background);
                dc->TextOut(prevLabelAt.x(), prevLabelAt.y(), prevLabel);
                dc->SetTextColor(printing ? 0x000000 : textColor_);
                dc->SetPen(axis);
            }
        }
        dc->Line(last.x(), last.y(), last.x() + ch / 2, last.y());
        const QString label =
            FormatLabel(order == 1 ? zTop + displayMin_[2] + 1.0 : 1.0, decimals_[2]);
        const QSize size = dc->GetTextExtent(label);
        dc->TextOut(last.x() + ch, last.y() - size.height() / 2, label);
        dc->TextOut(last.x() + ch, last.y() - 2 * ch, QString::fromStdString(caption_[2]));
    }
}
