/*
 * Keeps marker lines and triangle marks in parallel arrays and draws the graph in layers: grid,
 * series, marker lines, then marks. Changes to the lines and marks set dirty_, and Draw clears it.
 * Draw first derives the plot rectangle from the font, scales the axes and sets up the transform
 * and ticks, because the layers turn values into pixels through info.
 */
#include "Graph2D.h"

#include <QPoint>

#include <cmath>

#include "Dc.h"

CGraph2D::~CGraph2D() = default;

QFont GraphScreenFont() { return MakeScreenFont("MS Sans Serif", IsJapaneseUi() ? 9 : 8); }

// An even size halves exactly, so a mark's base is as wide as the mark is high: 7 becomes 8, and 8
// stays.
int EvenMarkSize(int width) { return width % 2 != 0 ? width + 1 : width; }

void CGraph2D::ShowMarkerLines(int axis, int show) {
    (axis == 0 ? xLinesShown_ : yLinesShown_) = show;
    dirty_ = 1;
}

// Position and colour are appended together, because Draw reads both arrays with the same index.
void CGraph2D::AddMarkerLine(int axis, double position) {
    const int a = axis == 0 ? 0 : 1;
    Lines(a).push_back(position);
    (a == 0 ? xLineColors_ : yLineColors_).push_back(lineColor_);
    dirty_ = 1;
}

int CGraph2D::SetMarkerLine(int axis, int index, double position) {
    std::vector<double>& lines = Lines(axis == 0 ? 0 : 1);
    // The negative test must come before the cast to size_t, which would turn -1 into a huge
    // index.
    if (index < 0 || index >= static_cast<int>(lines.size())) return 0;
    lines[static_cast<std::size_t>(index)] = position;
    dirty_ = 1;
    return 1;
}

double CGraph2D::GetMarkerLine(int axis, int index) const {
    const std::vector<double>& lines = Lines(axis == 0 ? 0 : 1);
    if (index < 0 || index >= static_cast<int>(lines.size())) return 0.0;
    return lines[static_cast<std::size_t>(index)];
}

int CGraph2D::GetMarkerLineCount(int axis) const {
    return static_cast<int>(Lines(axis == 0 ? 0 : 1).size());
}

int CGraph2D::SetMarkerLineColor(COLORREF color) {
    lineColor_ = color;
    return 1;
}

// Checks the index against each mark array, so callers can then use it on all three without
// further tests.
bool CGraph2D::ValidMark(int index) const {
    return index >= 0 && index < static_cast<int>(markTypes_.size()) &&
           index < static_cast<int>(markX_.size()) && index < static_cast<int>(markY_.size());
}

void CGraph2D::ShowMarks(int show) {
    marksShown_ = show;
    dirty_ = 1;
}

void CGraph2D::AddMark(double x, double y, int type) {
    markX_.push_back(x);
    markY_.push_back(y);
    markTypes_.push_back(type);
    dirty_ = 1;
}

// Erasing the same place in all three arrays keeps them aligned. Marks after it move down by one,
// so indices a caller holds beyond this one change.
int CGraph2D::DeleteMark(int index) {
    if (!ValidMark(index)) return 0;
    markX_.erase(markX_.begin() + index);
    markY_.erase(markY_.begin() + index);
    markTypes_.erase(markTypes_.begin() + index);
    dirty_ = 1;
    return 1;
}

int CGraph2D::SetMark(int index, double x, double y, int type) {
    if (!ValidMark(index)) return 0;
    const auto i = static_cast<std::size_t>(index);
    markX_[i] = x;
    markY_[i] = y;
    markTypes_[i] = type;
    dirty_ = 1;
    return 1;
}

// Each output may be null when the caller doesn't need it; a bad index leaves them all untouched.
int CGraph2D::GetMark(int index, double* x, double* y, int* type) const {
    if (!ValidMark(index)) return 0;
    const auto i = static_cast<std::size_t>(index);
    if (x != nullptr) *x = markX_[i];
    if (y != nullptr) *y = markY_[i];
    if (type != nullptr) *type = markTypes_[i];
    return 1;
}

int CGraph2D::GetMarkCount(int* count) const {
    if (markX_.size() != markY_.size() || markX_.size() != markTypes_.size()) return 0;
    if (count != nullptr) *count = static_cast<int>(markTypes_.size());
    return 1;
}

void CGraph2D::Draw(CDC* dc, int left, int top, int right, int bottom) {
    dirty_ = 0;
    if (dc == nullptr) return;
    QPainter* painter = dc->Painter();
    // Paired with restore() at the end, so the caller's font, pen, brush and clip survive the
    // drawing. An early return added in between would have to restore as well.
    painter->save();
    // Must come before the measuring below, since the margins depend on the font; a printing
    // context keeps the font its caller chose.
    if (!dc->IsPrinting()) dc->SetFont(GraphScreenFont());
    const QSize unit = dc->GetTextExtent(QStringLiteral("W"));
    const int w = unit.width();
    const int h = unit.height();

    const CRect area{left, top, right, bottom};
    // With a "W" of 10 x 16, an area of (0, 0, 600, 400) gives a plot of (60, 32, 570, 352),
    // leaving room for labels and captions.
    plot_ = CRect{left + 6 * w, top + 2 * h, right - 3 * w, bottom - 3 * h};
    // Scaling comes before the transform and the ticks, which build on the axis ranges.
    if (info.xAutoScale) ScaleToData(0);
    if (info.yAutoScale) ScaleToData(1);
    info.SetTransform(plot_.left, plot_.top, plot_.right, plot_.bottom);
    info.CalcTicks();

    grid.Draw(dc, area, plot_, info);

    // The plot's right and bottom pixels belong to it, but SetClip excludes those edges, hence the
    // + 1.
    dc->SetClip(plot_.left, plot_.top, plot_.right + 1, plot_.bottom + 1);
    for (const auto& s : series_) s->Draw(dc, plot_, info);

    // A line or mark at a position that is no number has no place on the graph: it is not
    // drawn (its pixel would be the window's edge, outside the plot).
    const bool hasData = HasData() != 0;
    if (hasData) {
        if (xLinesShown_) {
            for (std::size_t i = 0; i < xLines_.size(); ++i) {
                if (!std::isfinite(xLines_[i])) continue;
                const int x = info.ToPixel(0, xLines_[i]);
                dc->SetPen(xLineColors_[i]);
                dc->Line(x, plot_.top, x, plot_.bottom);
            }
        }
        if (yLinesShown_) {
            for (std::size_t i = 0; i < yLines_.size(); ++i) {
                if (!std::isfinite(yLines_[i])) continue;
                const int y = info.ToPixel(1, yLines_[i]);
                dc->SetPen(yLineColors_[i]);
                dc->Line(plot_.right, y, plot_.left, y);
            }
        }
    }
    // Lifted only after the series and lines are drawn, so that just the marks may reach outside
    // the plot.
    if (marksUnclipped) dc->RemoveClip();
    if ((hasData || marksUnclipped) && marksShown_) {
        dc->SetPen(markColor_);
        dc->SetBrush(markColor_);
        const int s = EvenMarkSize(w);
        const int half = s / 2;
        for (std::size_t i = 0; i < markTypes_.size(); ++i) {
            if (!std::isfinite(markX_[i]) || !std::isfinite(markY_[i])) continue;
            const int px = info.ToPixel(0, markX_[i]);
            const int py = info.ToPixel(1, markY_[i]);
            // The tip sits on the data point and y grows downwards, so type 1 hangs below its
            // point and other types stand above it. With s = 8, a type 1 mark at (100, 50) has its
            // base from (96, 58) to (104, 58).
            const int base = markTypes_[i] == 1 ? py + s : py - s;
            const QPoint triangle[3] = {{px, py}, {px - half, base}, {px + half, base}};
            dc->Polygon(triangle, 3);
        }
    }
    dc->RemoveClip();
    // The text colour isn't painter state, so the context keeps the one the grid set.
    painter->restore();
}
