#include "Graph3D.h"

#include <immintrin.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "Dc.h"
#include "Graph2D.h"
#include "Graph2DGrid.h"
#include "Graph2DInfo.h"
#include "plat/cpu.h"
#include "plat/kernels.h"

namespace {

constexpr double kDegree = 0.017453292519943295;

// A projected coordinate as an int: truncated toward zero, held far inside the int range so no
// projection overflows (the rasteriser clips what lies outside the area); NaN gives 0.
int SafeInt(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9));
}

// One line's projection: a value point (x, y) at the line's depth goes to the pixel
// (SafeInt((x kx cosB + depthX) sx + ox), SafeInt(oy - (y ky cosA - depthY) sy)), the same
// arithmetic as CGraph3D::ToPoint step for step.
struct LineProjection {
    double kx, ky, cosB, cosA, sx, sy, ox, oy, depthX, depthY;
};

// The limit of a segment that is bounded only when it is reached.
constexpr int kBoundWhenReached = INT_MIN;

// What a line's stages work on: n points and the closing point after them (index n).
struct LineStage {
    const double* xs;
    const double* ys;
    std::size_t n;
    int* columns;           // n + 1
    int* rows;              // n + 1, the closing point's set by the caller
    int* atOf;              // n + 1
    int* limitOf;           // n
    unsigned char* passed;  // n + 1
    const int* committed;   // the horizon's committed rows from column `left`, `width` columns
    int left;
    int width;
};

// The points' pixels (the closing point's are set already).
inline __attribute__((always_inline)) void ProjectLineBody(const LineProjection& p,
                                                           const LineStage& s) {
    const double kx = p.kx, ky = p.ky, cosB = p.cosB, cosA = p.cosA, sx = p.sx, sy = p.sy;
    const double ox = p.ox, oy = p.oy, depthX = p.depthX, depthY = p.depthY;
    const double* xs = s.xs;
    const double* ys = s.ys;
    int* cx = s.columns;
    int* cy = s.rows;
    for (std::size_t i = 0; i < s.n; ++i) {
        cx[i] = SafeInt((xs[i] * kx * cosB + depthX) * sx + ox);
        cy[i] = SafeInt(oy - (ys[i] * ky * cosA - depthY) * sy);
    }
}

// The segments passed over, as flags, and the row from which each segment shows nothing:
// segment i runs from point i to point i + 1. A segment between two equal points is no segment,
// unless it is the closing one.
//
// A pixel shows above the committed horizon of its column. Within two neighbouring columns and
// at moderate coordinates (the slope is then 0 or the rows' difference, and every quotient along
// the segment is exact), a segment's pixels lie in its end columns and between its end rows, so
// it shows nothing from the lower committed horizon of its end columns down, and is hidden when
// it lies there wholly. Any other segment's pixels may round one column and one row past its
// ends: it is bounded by the nearest horizons of its columns (see CGraph3D::Horizon::NearAt)
// when it is reached (kBoundWhenReached). Flag n is 0, the end of a scan for 0.
inline __attribute__((always_inline)) void PassedSegmentsBody(const LineStage& s) {
    const int* __restrict cx = s.columns;
    const int* __restrict cy = s.rows;
    int* __restrict at = s.atOf;
    int* __restrict limit = s.limitOf;
    unsigned char* __restrict passed = s.passed;
    const int* __restrict committed = s.committed;
    const auto left = static_cast<unsigned>(s.left);
    const auto width = static_cast<unsigned>(s.width);
    const std::size_t n = s.n;
    if (width == 0) {
        std::fill(at, at + n + 1, INT_MAX);
    } else {
        for (std::size_t i = 0; i <= n; ++i) {
            const unsigned column = static_cast<unsigned>(cx[i]) - left;
            at[i] = column < width ? committed[std::min(column, width - 1)] : INT_MAX;
        }
    }
    constexpr unsigned kModerate = 1u << 24;
    for (std::size_t i = 0; i < n; ++i) {
        const int x0 = cx[i], x1 = cx[i + 1], y0 = cy[i], y1 = cy[i + 1];
        const bool repeated = (x0 == x1) & (y0 == y1) & (i + 1 < n);
        const bool exact = (static_cast<unsigned>(x1 - x0 + 1) <= 2u) &
                           (static_cast<unsigned>(x0) + kModerate <= 2 * kModerate) &
                           (static_cast<unsigned>(y0) + kModerate <= 2 * kModerate) &
                           (static_cast<unsigned>(x1) + kModerate <= 2 * kModerate) &
                           (static_cast<unsigned>(y1) + kModerate <= 2 * kModerate);
        const int exactLimit = std::max(at[i], at[i + 1]);
        limit[i] = exact ? exactLimit : kBoundWhenReached;
        const bool hidden = exact & (exactLimit <= std::min(y0, y1));
        passed[i] = static_cast<unsigned char>(repeated | hidden);
    }
    passed[n] = 0;
}

void ProjectLinePlain(const LineProjection& p, const LineStage& s) { ProjectLineBody(p, s); }
void PassedSegmentsPlain(const LineStage& s) { PassedSegmentsBody(s); }
// Four values' SafeInt: clamped (a NaN becomes the lower bound), NaN then cleared to 0.
__attribute__((target("avx2"))) inline __m128i SafeInt4(__m256d v) {
    const __m256d nan = _mm256_cmp_pd(v, v, _CMP_UNORD_Q);
    const __m256d held =
        _mm256_min_pd(_mm256_max_pd(v, _mm256_set1_pd(-1.0e9)), _mm256_set1_pd(1.0e9));
    return _mm256_cvttpd_epi32(_mm256_andnot_pd(nan, held));
}

// ProjectLineBody four points at a time, each operation as the plain one does it (no fused
// multiply-add).
__attribute__((target("avx2"))) void ProjectLineAvx2(const LineProjection& p, const LineStage& s) {
    const __m256d kx = _mm256_set1_pd(p.kx), ky = _mm256_set1_pd(p.ky);
    const __m256d cosB = _mm256_set1_pd(p.cosB), cosA = _mm256_set1_pd(p.cosA);
    const __m256d sx = _mm256_set1_pd(p.sx), sy = _mm256_set1_pd(p.sy);
    const __m256d ox = _mm256_set1_pd(p.ox), oy = _mm256_set1_pd(p.oy);
    const __m256d depthX = _mm256_set1_pd(p.depthX), depthY = _mm256_set1_pd(p.depthY);
    std::size_t i = 0;
    for (; i + 4 <= s.n; i += 4) {
        const __m256d x = _mm256_loadu_pd(s.xs + i);
        const __m256d y = _mm256_loadu_pd(s.ys + i);
        const __m256d px = _mm256_add_pd(
            _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(x, kx), cosB), depthX), sx),
            ox);
        const __m256d py = _mm256_sub_pd(
            oy,
            _mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(_mm256_mul_pd(y, ky), cosA), depthY), sy));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s.columns + i), SafeInt4(px));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s.rows + i), SafeInt4(py));
    }
    for (; i < s.n; ++i) {
        s.columns[i] = SafeInt((s.xs[i] * p.kx * p.cosB + p.depthX) * p.sx + p.ox);
        s.rows[i] = SafeInt(p.oy - (s.ys[i] * p.ky * p.cosA - p.depthY) * p.sy);
    }
}
__attribute__((target("avx2"))) void PassedSegmentsAvx2(const LineStage& s) {
    PassedSegmentsBody(s);
}

// The first of n values whose column (the column of ProjectLineBody) is `column`; n for none.
std::size_t FirstInColumnPlain(const double* xs, std::size_t n, double kx, double cosB,
                               double depthX, double sx, double ox, int column) {
    for (std::size_t i = 0; i < n; ++i)
        if (SafeInt((xs[i] * kx * cosB + depthX) * sx + ox) == column) return i;
    return n;
}
__attribute__((target("avx2"))) std::size_t FirstInColumnAvx2(const double* xs, std::size_t n,
                                                              double kx, double cosB, double depthX,
                                                              double sx, double ox, int column) {
    const __m256d kx4 = _mm256_set1_pd(kx), cosB4 = _mm256_set1_pd(cosB);
    const __m256d sx4 = _mm256_set1_pd(sx), ox4 = _mm256_set1_pd(ox);
    const __m256d depth4 = _mm256_set1_pd(depthX);
    const __m128i wanted = _mm_set1_epi32(column);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d x = _mm256_loadu_pd(xs + i);
        const __m256d px = _mm256_add_pd(
            _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(x, kx4), cosB4), depth4), sx4),
            ox4);
        const int hits = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(SafeInt4(px), wanted)));
        if (hits != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
    }
    const std::size_t rest = FirstInColumnPlain(xs + i, n - i, kx, cosB, depthX, sx, ox, column);
    return i + rest;
}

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
        int& p = pending[static_cast<std::size_t>(column - left)];
        p = std::min(p, y);
    }
    void Merge(int fromColumn, int toColumn) {
        const int size = static_cast<int>(committed.size());
        int* c = committed.data();
        int* p = pending.data();
        const int from = std::max(fromColumn - left, 0);
        const int to = std::min(toColumn - left, size - 1);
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
};

CGraph3DData::~CGraph3DData() = default;

const std::vector<double>& CGraph3DData::X() const {
    static const std::vector<double> none;
    return x_ ? *x_ : none;
}
CGraph3DMark::~CGraph3DMark() = default;

CGraph3D::CGraph3D() { SetViewAngles(-80.0, 45.0, 0.0); }

CGraph3D::~CGraph3D() = default;

// ---- Lines and ranges

int CGraph3D::AddLine(const std::vector<double>& x, const std::vector<double>& y) {
    if (x.size() != y.size()) return -1;
    try {
        lines_.push_back(std::make_unique<CGraph3DData>());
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
    // The x values of the line before, or the line's own, when the new ones are the same.
    std::shared_ptr<const std::vector<double>> same;
    const CGraph3DData* before =
        index > 0 ? lines_[static_cast<std::size_t>(index) - 1].get() : nullptr;
    for (const CGraph3DData* other : {before, static_cast<const CGraph3DData*>(&line)}) {
        if (other == nullptr || !other->x_) continue;
        const std::vector<double>& values = *other->x_;
        if (values.size() == x.size() &&
            (x.empty() || std::memcmp(values.data(), x.data(), x.size() * sizeof(double)) == 0)) {
            same = other->x_;
            break;
        }
    }
    try {
        line.x_ = same ? same : std::make_shared<const std::vector<double>>(x);
        line.y = y;
    } catch (const std::bad_alloc&) {
        line.x_.reset();
        line.y.clear();
        return 0;
    }
    // An empty line widens nothing: the first point of any line starts the ranges. The x values
    // of another line lie in the ranges already.
    if (lines_.size() == 1 || (!ranged_ && !line.X().empty())) {
        RecalcRanges();
    } else {
        ExtendRanges(line, same != nullptr);
    }
    dirty_ = 1;
    return 1;
}

int CGraph3D::GetLine(int index, const std::vector<double>** x,
                      const std::vector<double>** y) const {
    if (index < 0 || index >= static_cast<int>(lines_.size())) return 0;
    if (x != nullptr) *x = &lines_[static_cast<std::size_t>(index)]->X();
    if (y != nullptr) *y = &lines_[static_cast<std::size_t>(index)]->y;
    return 1;
}

int CGraph3D::RemoveAllLines() {
    lines_.clear();
    ranged_ = false;
    dataMin_[0] = dataMin_[1] = -10.0;
    dataMax_[0] = dataMax_[1] = 10.0;
    dataMin_[2] = dataMax_[2] = 1.0;
    dirty_ = 1;
    return 1;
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
    const bool wide = plat::KernelPath() >= plat::VectorPath::Avx2;
    for (int k = 0; k < count; ++k) {
        const CGraph3DData* line = LineAt(k, order);
        const double z = k * dz_;
        const double depthX = z * kz_ * sinB_;
        const std::size_t n = line->X().size();
        std::size_t i = 0;
        if (reference_) {
            while (i < n && ToPoint(line->X()[i], line->y[i], z).x() != c1.x()) ++i;
        } else {
            i = wide
                    ? FirstInColumnAvx2(line->X().data(), n, kx_, cosB_, depthX, sx_, ox_, c1.x())
                    : FirstInColumnPlain(line->X().data(), n, kx_, cosB_, depthX, sx_, ox_, c1.x());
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

void CGraph3D::DrawLines(CDC* dc, const CRect& area, const Ranges& r, const Ranges& box,
                         int order) {
    const bool printing = dc->IsPrinting();
    const int count = static_cast<int>(lines_.size());
    Horizon horizon(area.left, area.Width());
    const int w = EvenMarkSize(dc->GetTextExtent(QStringLiteral("W")).width());
    const COLORREF refColor = printing ? lineColor : referenceColor;
    QImage* const image = printing ? nullptr : DirectImage(dc->Painter());
    PixelBatch linePixels(image);
    PixelBatch refPixels(image);
    // The pixels of a line and of the track are clipped to the line's plane. On a painter that
    // draws device pixels as given (the screen), the batches leave out the pixels outside it
    // themselves: a clip of the painter for every line costs the painter a clip record of the
    // whole device's height each time.
    const bool clipByHand = !printing && dc->Painter()->combinedTransform().isIdentity();
    const auto clipToPlane = [&](const CRect& plane) {
        if (clipByHand) {
            linePixels.Clip(true, plane.left, plane.top, plane.right + 1, plane.bottom + 1);
            refPixels.Clip(true, plane.left, plane.top, plane.right + 1, plane.bottom + 1);
        } else {
            dc->SetClip(plane.left, plane.top, plane.right + 1, plane.bottom + 1);
        }
    };

    struct PendingMark {
        QPoint a, b;
        const CGraph3DMark* mark;
    };
    std::vector<PendingMark> pendingMarks;

    QPoint trackPrev, firstFloor;
    bool trackStarted = false;

    // The area's columns from a to b (either order) that a steep segment crosses above the
    // area's top: aboveTop(x) for each.
    const auto aboveTopColumns = [&](int a, int b, auto&& aboveTop) {
        for (int x = std::max(std::min(a, b), area.left);
             x <= std::min(std::max(a, b), area.right - 1); ++x)
            aboveTop(x);
    };

    // Steps along a segment pixel by pixel, as far as it lies in the area's columns and above
    // its bottom, and calls pixel(x, y) for each; rows above the area only lower the horizon.
    const auto rasterise = [&](QPoint from, QPoint to, auto&& pixel, auto&& aboveTop) {
        const double x0 = from.x(), y0 = from.y(), x1 = to.x(), y1 = to.y();
        const double dx = x1 - x0, dy = y1 - y0;
        const double m = (dx == 0.0 || dy == 0.0) ? 0.0 : dy / dx;
        const double c = y0 - m * x0;
        if (std::fabs(dx) < std::fabs(dy)) {
            const auto columnOf = [&](double y) {
                return m == 0.0 ? from.x() : SafeInt((y - c) / m);
            };
            const double lo = std::min(y0, y1), hi = std::max(y0, y1);
            const int first = SafeInt(std::max(lo, static_cast<double>(area.top)));
            const int last = SafeInt(std::min(hi, static_cast<double>(area.bottom - 1)));
            for (int y = first; y <= last; ++y) pixel(columnOf(y), y);
            if (lo < area.top)
                aboveTopColumns(columnOf(lo),
                                columnOf(std::min(hi, static_cast<double>(area.top - 1))),
                                aboveTop);
        } else {
            const int first = SafeInt(std::max(std::min(x0, x1), static_cast<double>(area.left)));
            const int last =
                SafeInt(std::min(std::max(x0, x1), static_cast<double>(area.right - 1)));
            for (int x = first; x <= last; ++x) {
                const int y = SafeInt(std::max(m * x + c, static_cast<double>(area.top - 1)));
                if (y < area.bottom) pixel(x, y);
            }
        }
    };

    // The same pixels as rasterise, for a pixel callback that sees a column's pixels from the
    // top down and draws nothing at or below row `limit`: a steep segment's pixels above it are
    // handed over as the runs of rows that each of its columns holds, run(x, firstRow, lastRow),
    // so that the cost of a tall segment follows its columns, not its rows.
    const auto rasteriseRuns = [&](QPoint from, QPoint to, int limit, auto&& run, auto&& pixel,
                                   auto&& aboveTop) {
        const double x0 = from.x(), y0 = from.y(), x1 = to.x(), y1 = to.y();
        const double dx = x1 - x0, dy = y1 - y0;
        if (!(std::fabs(dx) < std::fabs(dy))) {
            rasterise(from, to, pixel, aboveTop);
            return;
        }
        const double m = (dx == 0.0 || dy == 0.0) ? 0.0 : dy / dx;
        const double c = y0 - m * x0;
        const auto columnOf = [&](double y) { return m == 0.0 ? from.x() : SafeInt((y - c) / m); };
        const double lo = std::min(y0, y1), hi = std::max(y0, y1);
        const int first = SafeInt(std::max(lo, static_cast<double>(area.top)));
        const int last =
            std::min(SafeInt(std::min(hi, static_cast<double>(area.bottom - 1))), limit - 1);
        // columnOf is monotonic in y: each column's rows are one run. Its last row is found
        // from where the line meets the next column, checked with columnOf itself (and by
        // bisection where the estimate is off), so the runs hold exactly rasterise's pixels; the
        // column of the row after a run is the next run's.
        int column = first <= last ? columnOf(first) : 0;
        for (int y = first; y <= last;) {
            int a = last;
            int after = column;  // the column of row a + 1
            if (m != 0.0) {
                const double next = m > 0.0 ? column + 1.0 : column - 1.0;
                a = SafeInt(std::floor(c + m * next)) - 1;
                a = std::clamp(a, y, last);
                if (a > y && columnOf(a) != column) a = y;
                after = a < last ? columnOf(a + 1) : column;
                for (int steps = 0; steps < 3 && a < last && after == column; ++steps) {
                    ++a;
                    after = a < last ? columnOf(a + 1) : column;
                }
                if (a < last && after == column) {
                    int b = last;
                    while (a < b) {
                        const int mid = a + (b - a + 1) / 2;
                        if (columnOf(mid) == column) a = mid;
                        else b = mid - 1;
                    }
                    after = a < last ? columnOf(a + 1) : column;
                }
            }
            run(column, y, a);
            y = a + 1;
            column = after;
        }
        if (lo < area.top)
            aboveTopColumns(columnOf(lo), columnOf(std::min(hi, static_cast<double>(area.top - 1))),
                            aboveTop);
    };

    // One line's projected points (columns and rows, the closing point after its last) and the
    // segments that are passed over; the storage is kept for the next line.
    std::vector<int> columns, rows, atOf, limitOf;
    std::vector<unsigned char> skip;
    const bool wide = plat::KernelPath() >= plat::VectorPath::Avx2;
    for (int k = 0; k < count; ++k) {
        const int index = LineIndexAt(k, order);
        const CGraph3DData* line = LineAt(k, order);
        const double z = k * dz_;
        const bool highlighted = highlightOn && index == highlightIndex && count >= 2;
        const COLORREF color = (highlighted && !printing) ? highlightColor_ : lineColor;

        const QPoint planeA = ToPoint(r.xMin, r.yMin, z);
        const QPoint planeB = ToPoint(r.xMax, r.yMax, z);
        CRect plane{planeA.x(), planeA.y(), planeB.x(), planeB.y()};
        plane.NormalizeRect();
        if (line->X().empty()) continue;

        // The points projected as ToPoint does, with the depth's terms taken once for the line;
        // the line closes at the box's far bottom corner. Then the segments that are passed
        // over (the horizon does not change while a line is drawn).
        const std::size_t n = line->X().size();
        columns.resize(n + 1);
        rows.resize(n + 1);
        atOf.resize(n + 1);
        limitOf.resize(n);
        skip.assign(n + 8, 0);
        const double zb = z * kz_;
        const LineProjection projection{kx_,
                                        ky_,
                                        cosB_,
                                        cosA_,
                                        sx_,
                                        sy_,
                                        static_cast<double>(ox_),
                                        static_cast<double>(oy_),
                                        zb * sinB_,
                                        zb * sinA_};
        const LineStage stage{line->X().data(),
                              line->y.data(),
                              n,
                              columns.data(),
                              rows.data(),
                              atOf.data(),
                              limitOf.data(),
                              skip.data(),
                              horizon.committed.data(),
                              horizon.left,
                              static_cast<int>(horizon.committed.size())};
        const QPoint close = ToPoint(box.xMax, box.yMin, z);
        columns[n] = close.x();
        rows[n] = close.y();
        if (wide) {
            ProjectLineAvx2(projection, stage);
            PassedSegmentsAvx2(stage);
        } else {
            ProjectLinePlain(projection, stage);
            PassedSegmentsPlain(stage);
        }
        if (reference_) {
            // Every point projected by ToPoint; only the repeated points are passed over.
            for (std::size_t i = 0; i < n; ++i) {
                const QPoint p = ToPoint(line->X()[i], line->y[i], z);
                columns[i] = p.x();
                rows[i] = p.y();
            }
            for (std::size_t i = 0; i + 1 < n; ++i)
                skip[i] = columns[i] == columns[i + 1] && rows[i] == rows[i + 1] ? 1 : 0;
            skip[n - 1] = 0;
        }

        // A stem up from a point to the top of the box raised by 2w, its bottom no lower than
        // the horizon where the horizon lies between the two.
        const auto stem = [&](double x, double y, QPoint* top, QPoint* bottomOut) {
            QPoint t = ToPoint(x, r.yMax, z);
            QPoint bottom = ToPoint(x, std::min(y, r.yMax), z);
            const int h = horizon.At(bottom.x());
            if (h < bottom.y() && h > t.y()) bottom.setY(h);
            t.setY(t.y() - 2 * w);
            *top = t;
            *bottomOut = bottom;
        };

        if (highlighted) {
            QPoint t, bottom;
            stem(line->X()[0], line->y[0], &t, &bottom);
            dc->SetPen(color);
            dc->SetBrush(color);
            dc->Line(t.x(), t.y(), bottom.x(), bottom.y());
            dc->FillSolidRect(t.x() - w / 2, t.y(), t.x() + 1, t.y() + w / 2 + 1, color);
        }

        int refColumn = INT_MIN;
        const int ri = referenceIndex;
        if (ri >= 0 && ri < static_cast<int>(line->X().size())) {
            const double xr = line->X()[static_cast<std::size_t>(ri)];
            const double yr = line->y[static_cast<std::size_t>(ri)];
            dc->SetPen(refColor);
            if (k == 0) {
                const QPoint a = ToPoint(xr, r.yMin, 0.0);
                const QPoint b = ToPoint(xr, std::min(yr, r.yMax), 0.0);
                dc->Line(a.x(), a.y(), b.x(), b.y());
            }
            if (k == count - 1) {
                QPoint t, bottom;
                stem(xr, yr, &t, &bottom);
                dc->Line(t.x(), t.y(), bottom.x(), bottom.y());
                dc->FillSolidRect(t.x(), t.y(), t.x() + w / 2 + 1, t.y() + w / 2 + 1, refColor);
            }
            const QPoint d = ToPoint(xr, yr, z);
            const QPoint f = ToPoint(xr, r.yMin, z);
            if (!trackStarted) {
                trackPrev = d;
                firstFloor = f;
                trackStarted = true;
            }
            if (d != trackPrev) {
                const QPoint h0 = ToPoint(r.xMax, r.yMax, z);
                const QPoint h1 = ToPoint(r.xMax, r.yMin, z);
                const double boxHeight = std::hypot(h1.x() - h0.x(), h1.y() - h0.y());
                clipToPlane(plane);
                refPixels.SetColor(refColor);
                rasterise(
                    trackPrev, d,
                    [&](int x, int y) {
                        if (x < area.left || x >= area.right || y < area.top) return;
                        if (y >= horizon.At(x)) return;
                        double distance = 0.0;
                        if (f.x() == firstFloor.x()) {
                            distance = std::fabs(y - f.y());  // both floor points in one column
                        } else {
                            const double slope = static_cast<double>(f.y() - firstFloor.y()) /
                                                 (f.x() - firstFloor.x());
                            distance =
                                std::fabs(y - (firstFloor.y() + slope * (x - firstFloor.x())));
                        }
                        if (distance <= boxHeight + 1.0) refPixels.Add(x, y);
                    },
                    [](int) {});
                refPixels.Flush(dc);
            }
            trackPrev = d;
            refColumn = d.x();
        }

        for (const auto& mark : marks_) {
            if (mark->lineIndex != index || mark->pointIndex < 0 ||
                mark->pointIndex >= static_cast<int>(line->X().size()))
                continue;
            const auto p = static_cast<std::size_t>(mark->pointIndex);
            QPoint a = ToPoint(line->X()[p], r.yMax, z);
            a.setY(a.y() - w / 2);
            QPoint b = ToPoint(line->X()[p], std::min(line->y[p], r.yMax), z);
            const int xLeft = ToPoint(r.xMin, r.yMax, z).x();
            const int xRight = ToPoint(r.xMax, r.yMax, z).x();
            if (b.x() < std::min(xLeft, xRight) || b.x() > std::max(xLeft, xRight)) continue;
            const int h = horizon.At(b.x());
            if (h < b.y() && h > a.y()) b.setY(h);
            pendingMarks.push_back({a, b, mark.get()});
        }

        clipToPlane(plane);
        // A pixel shows above the horizon of the lines in front and lowers this line's.
        const auto pixel = [&](int x, int y) {
            if (!horizon.Has(x)) return;
            if (y < horizon.At(x)) (x == refColumn ? refPixels : linePixels).Add(x, y);
            horizon.Lower(x, y);
        };
        const auto run = [&](int x, int top, int bottom) {
            if (!horizon.Has(x)) return;
            PixelBatch& batch = x == refColumn ? refPixels : linePixels;
            batch.AddRun(x, top, std::min(bottom, horizon.At(x) - 1));
            horizon.Lower(x, top);
        };
        const auto aboveTop = [&](int x) {
            if (horizon.Has(x)) horizon.Lower(x, area.top - 1);
        };
        // The lowest nearest horizon over a segment's columns (see Horizon::NearAt): no pixel
        // of the segment at or below it shows, and none lowers a horizon (its pixels' columns
        // and rows may round one past its ends, which the nearest horizon covers).
        const auto ceiling = [&](QPoint a, QPoint b) {
            int limit = INT_MIN;
            const int end = std::max(a.x(), b.x());
            for (int x = std::min(a.x(), b.x()); x <= end && limit != INT_MAX; ++x)
                limit = std::max(limit, horizon.NearAt(x));
            return limit;
        };
        linePixels.SetColor(color);
        refPixels.SetColor(refColor);
        for (std::size_t i = 0; i < n; ++i) {
            if (skip[i] != 0) {
                // The next segment drawn, eight flags at a time (the flags are 0 or 1; flag n is
                // 0 and seven more follow it).
                std::uint64_t word = 0;
                for (;;) {
                    std::memcpy(&word, &skip[i], sizeof word);
                    const std::uint64_t drawn = ~word & 0x0101010101010101u;
                    if (drawn != 0) {
                        i += static_cast<std::size_t>(__builtin_ctzll(drawn)) / 8;
                        break;
                    }
                    i += 8;
                }
                if (i >= n) break;
            }
            const QPoint a(columns[i], rows[i]), b(columns[i + 1], rows[i + 1]);
            if (reference_) {
                rasterise(a, b, pixel, aboveTop);
                continue;
            }
            // A segment bounded only now that lies wholly at or below the nearest horizons of
            // its columns shows nothing: passed over.
            int limit = limitOf[i];
            if (limit == kBoundWhenReached) {
                limit = ceiling(a, b);
                if (limit < std::min(a.y(), b.y())) continue;
            }
            if (a.x() == b.x() && a.y() != b.y()) {
                // A vertical segment: its rows in its column, those above the area lowering its
                // horizon only (rasteriseRuns' steep case, in integers).
                const int lo = std::min(a.y(), b.y()), hi = std::max(a.y(), b.y());
                const int top = std::max(lo, area.top);
                const int bottom = std::min({hi, area.bottom - 1, limit - 1});
                if (top <= bottom) run(a.x(), top, bottom);
                if (lo < area.top && a.x() >= area.left && a.x() < area.right) aboveTop(a.x());
                continue;
            }
            const int dx = b.x() - a.x(), dy = b.y() - a.y();
            if ((dx == 1 || dx == -1) && (dy > 1 || dy < -1) && Moderate(a) && Moderate(b)) {
                // A steep segment across two neighbouring columns at moderate coordinates, in
                // integers: its quotients are exact, so every row but the end row of the column
                // farther from 0 falls into the column nearer to 0 (truncation toward 0).
                const bool aInner = std::abs(a.x()) < std::abs(b.x());
                const QPoint inner = aInner ? a : b, outer = aInner ? b : a;
                const int lo = std::min(a.y(), b.y()), hi = std::max(a.y(), b.y());
                const int top = std::max(lo, area.top);
                const int bottom = std::min({hi, area.bottom - 1, limit - 1});
                if (top <= bottom) {
                    if (outer.y() == lo) {
                        if (top == lo) run(outer.x(), lo, lo);
                        if (std::max(top, lo + 1) <= bottom)
                            run(inner.x(), std::max(top, lo + 1), bottom);
                    } else {
                        if (top <= std::min(bottom, hi - 1))
                            run(inner.x(), top, std::min(bottom, hi - 1));
                        if (bottom == hi) run(outer.x(), hi, hi);
                    }
                }
                if (lo < area.top) {
                    const auto columnOfRow = [&](int y) {
                        return y == outer.y() ? outer.x() : inner.x();
                    };
                    aboveTopColumns(columnOfRow(lo), columnOfRow(std::min(hi, area.top - 1)),
                                    aboveTop);
                }
                continue;
            }
            rasteriseRuns(a, b, limit, run, pixel, aboveTop);
        }
        linePixels.Flush(dc);
        refPixels.Flush(dc);
        linePixels.Clip(false);
        refPixels.Clip(false);
        if (!clipByHand) dc->RemoveClip();
        horizon.Merge(plane.left, plane.right);
    }

    for (const PendingMark& m : pendingMarks) {
        if (m.mark->shape < 1 || m.mark->shape > 14) continue;  // shapes outside 1..14: nothing
        dc->SetPen(m.mark->outline);
        dc->Line(m.a.x(), m.a.y(), m.b.x(), m.b.y());
        DrawMark(dc, m.a.x(), m.a.y(), m.mark->shape, m.mark->outline, m.mark->fill);
    }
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
