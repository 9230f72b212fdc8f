#include "WaterfallView.h"

#include <QKeyEvent>
#include <QLabel>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "AppServices.h"
#include "DialogSupport.h"
#include "GraphSetupDialog.h"
#include "GraphWnd3D.h"
#include "ViewCommands.h"
#include "ViewPrint.h"
#include "ViewStatistics.h"
#include "ViewStrings.h"
#include "VornAPLDoc.h"

namespace {
// The widest text of a number field of the panel.
const QString kWidestNumber = QStringLiteral("-000000.00");

// One text of the panel with the widest text it shows.
struct PanelText {
    QLabel* label;
    QString widest;
};

// Lays the panel's rows out as one table: the texts of every row that stand at one form column
// share that column, each column is as wide as its widest text, and a column moves right (with
// every column after it) until its text keeps `gap` pixels from the text of the column before
// it. The rows then keep their texts in line with each other whatever their labels' lengths.
// Returns the right edge of the widest column.
int FitPanelColumns(const std::vector<PanelText>& texts, int gap) {
    struct Column {
        int x = 0;
        int width = 0;
        int need = 0;
        bool right = false;
        std::vector<QLabel*> labels;
    };
    std::vector<Column> columns;
    for (const PanelText& t : texts) {
        const QMargins m = t.label->contentsMargins();
        const int need = QFontMetrics(t.label->font()).horizontalAdvance(t.widest) + m.left() +
                         m.right() + 2 * t.label->margin();
        auto it = std::find_if(columns.begin(), columns.end(),
                               [&](const Column& c) { return c.x == t.label->x(); });
        if (it == columns.end()) {
            columns.push_back(
                Column{t.label->x(), 0, 0, (t.label->alignment() & Qt::AlignRight) != 0, {}});
            it = columns.end() - 1;
        }
        it->width = std::max(it->width, t.label->width());
        it->need = std::max(it->need, need);
        it->labels.push_back(t.label);
    }
    std::sort(columns.begin(), columns.end(),
              [](const Column& a, const Column& b) { return a.x < b.x; });
    int shift = 0;
    int previousEnd = 0;
    int right = 0;
    bool first = true;
    for (Column& c : columns) {
        const int width = std::max(c.width, c.need);
        int x = c.x + shift;
        const int textStart = c.right ? x + width - c.need : x;
        if (!first && textStart < previousEnd + gap) {
            shift += previousEnd + gap - textStart;
            x = c.x + shift;
        }
        first = false;
        previousEnd = c.right ? x + width : x + c.need;
        right = std::max(right, x + width);
        for (QLabel* label : c.labels) label->setGeometry(x, label->y(), width, label->height());
    }
    return right;
}
// How a build reduces its lines when they would hold more points than the graph keeps: the
// points first..last split into chunks of `chunk` points, except the cursor point, which is a
// chunk of its own so that its trace and marks keep its exact value. A chunk keeps its lowest
// and its highest point in their order (a chunk of one point keeps it once).
struct LineReduction {
    int points = 0;
    int chunk = 1;    // 1: the lines are kept whole
    int cursor = -1;  // the cursor's point along the line, -1 outside first..last
    // The reduction of lines of `points` points for `held` lines to hold at most
    // kWaterfallPoints points together, each line's own record and arrays costing about
    // kWaterfallLinePoints points more (and a line keeping at least four).
    static LineReduction For(int points, int cursor, int held) {
        LineReduction reduction;
        reduction.points = points;
        reduction.cursor = cursor;
        const std::size_t share = kWaterfallPoints / static_cast<std::size_t>(held);
        const std::size_t perLine = std::max<std::size_t>(
            4, share > kWaterfallLinePoints ? share - kWaterfallLinePoints : 0);
        if (static_cast<std::size_t>(points) > perLine)
            reduction.chunk =
                static_cast<int>((static_cast<std::size_t>(points) * 2 + perLine - 1) / perLine);
        return reduction;
    }
    bool Whole() const { return chunk <= 1; }
    // The chunks of the points from..to-1.
    int Chunks(int from, int to) const { return to > from ? (to - from + chunk - 1) / chunk : 0; }
    // The points a line keeps: two a chunk, and the cursor's own.
    int Kept() const {
        if (Whole()) return points;
        if (cursor < 0) return 2 * Chunks(0, points);
        return 2 * Chunks(0, cursor) + 1 + 2 * Chunks(cursor + 1, points);
    }
    // The graph's point index of the chunk holding point k: 2 per chunk of two points.
    int ChunkStart(int k) const {
        if (Whole()) return k;
        if (cursor < 0 || k < cursor) return 2 * (k / chunk);
        if (k == cursor) return 2 * Chunks(0, cursor);
        return 2 * Chunks(0, cursor) + 1 + 2 * ((k - cursor - 1) / chunk);
    }
    // Reduces the line (xs, ys) into outX, outY, sized Kept(): each chunk's first lowest and
    // first highest point in their order along the line, and the cursor's point.
    void Reduce(const std::vector<double>& xs, const std::vector<double>& ys,
                std::vector<double>& outX, std::vector<double>& outY) const {
        const double* x = xs.data();
        const double* y = ys.data();
        double* kx = outX.data();
        double* ky = outY.data();
        std::size_t out = 0;
        const auto keep = [&](int k) {
            kx[out] = x[k];
            ky[out] = y[k];
            ++out;
        };
        const auto run = [&](int from, int to) {
            for (int a = from; a < to; a += chunk) {
                const int b = std::min(a + chunk, to);
                // The extremes' values held beside their indices: no load waits on a compare.
                FirstExtremes<double> extremes;
                extremes.Start(y[a], a);
                for (int k = a + 1; k < b; ++k) extremes.Take(y[k], k);
                keep(std::min(extremes.lowAt, extremes.highAt));
                keep(std::max(extremes.lowAt, extremes.highAt));
            }
        };
        if (cursor < 0) {
            run(0, points);
            return;
        }
        run(0, cursor);
        keep(cursor);
        run(cursor + 1, points);
    }
    // The graph's point index of point k of a line whose chunk holding k was reduced from ys.
    int PointOf(int k, const std::vector<double>& ys) const {
        if (Whole()) return k;
        const int start = ChunkStart(k);
        if (k == cursor) return start;
        const int from = cursor >= 0 && k > cursor ? cursor + 1 + ((k - cursor - 1) / chunk) * chunk
                                                   : (k / chunk) * chunk;
        const int to = std::min(from + chunk, cursor >= 0 && k < cursor ? cursor : points);
        FirstExtremes<double> extremes;
        extremes.Start(ys[static_cast<std::size_t>(from)], from);
        for (int i = from + 1; i < to; ++i) extremes.Take(ys[static_cast<std::size_t>(i)], i);
        const int lo = extremes.lowAt, hi = extremes.highAt;
        return k == std::max(lo, hi) && lo != hi ? start + 1 : start;
    }
};

// The mean of values and their sample deviation.
struct Spread {
    double mean = 0.0;
    double deviation = 0.0;
};
Spread SpreadOf(const std::vector<double>& values) {
    const auto n = static_cast<int>(values.size());
    double sum = 0.0;
    for (double v : values) sum += v;
    Spread s;
    s.mean = sum / n;
    double squares = 0.0;
    for (double v : values) squares += (v - s.mean) * (v - s.mean);
    s.deviation = n > 1 ? std::sqrt(squares / (n - 1)) : 0.0;
    return s;
}

// The mask of a depth's values; depths other than the listed ones are not masked.
std::uint32_t DepthMask(int bits) {
    return (bits == 8 || bits == 10 || bits == 12 || bits == 14 || bits == 16) ? (1u << bits) - 1u
                                                                               : 0xFFFFFFFFu;
}

// A line's values in the source's Y unit: its raw points masked.
void ToLineValues(const tagWATERFALL_SOURCE& s, const std::uint16_t* raw, std::uint32_t mask,
                  std::vector<double>& ys) {
    double* y = ys.data();
    const auto points = static_cast<int>(ys.size());
    if (s.yUnitId == 0) {
        for (int k = 0; k < points; ++k) y[k] = static_cast<double>(raw[k] & mask);
    } else {
        for (int k = 0; k < points; ++k)
            y[k] = ConvertAdu(static_cast<double>(raw[k] & mask), s.yUnitId, s.yRatio);
    }
}

// The shown line's results: its first highest and lowest points, their places along the line
// and in the graph, its mean and deviation.
void TakeLineResults(const std::vector<double>& xs, const std::vector<double>& ys, int first,
                     const LineReduction& reduction, tagWATERFALL_RESULTS* r) {
    FirstExtremes<double> extremes;
    extremes.Start(ys[0], 0);
    for (int k = 1; k < reduction.points; ++k) extremes.Take(ys[static_cast<std::size_t>(k)], k);
    r->lineCount = reduction.points;
    r->lineMaxIndex = first + extremes.highAt;
    r->lineMinIndex = first + extremes.lowAt;
    r->lineMaxPoint = reduction.PointOf(extremes.highAt, ys);
    r->lineMinPoint = reduction.PointOf(extremes.lowAt, ys);
    r->lineMaxPos = xs[static_cast<std::size_t>(extremes.highAt)];
    r->lineMinPos = xs[static_cast<std::size_t>(extremes.lowAt)];
    r->lineMaxValue = extremes.high;
    r->lineMinValue = extremes.low;
    const Spread spread = SpreadOf(ys);
    r->lineAverage = spread.mean;
    r->lineStdDev = spread.deviation;
}

// The cursor pixel's results over the held frames: its values and their extremes (at frame
// numbers counted from 1).
void TakePixelResults(const std::vector<double>& pixel, const FirstExtremes<double>& extremes,
                      tagWATERFALL_RESULTS* r) {
    r->pixelCount = static_cast<int>(pixel.size());
    r->pixelMaxValue = extremes.high;
    r->pixelMaxFrame = extremes.highAt;
    r->pixelMinValue = extremes.low;
    r->pixelMinFrame = extremes.lowAt;
    const Spread spread = SpreadOf(pixel);
    r->pixelAverage = spread.mean;
    r->pixelStdDev = spread.deviation;
}

// The lines of a build (points first .. first + points - 1 of each) into the emptied graph and
// their results into r; false when a buffer or a line could not be allocated.
bool AddWaterfallLines(CGraph3D& graph, const tagWATERFALL_SOURCE& s, int first, int points,
                       tagWATERFALL_RESULTS* r) {
    const bool cursorInRange = s.c >= first && s.c < first + points;
    // The graph keeps at most kWaterfallPoints points over the held frames' lines: past that
    // each line keeps the extremes of chunks of its points, which is what a few pixels of the
    // window show of them anyway.
    const int held = s.held < 0 ? s.frames : std::clamp(s.held, 1, s.frames);
    const LineReduction reduction =
        LineReduction::For(points, cursorInRange ? s.c - first : -1, held);
    const auto kept = static_cast<std::size_t>(reduction.Kept());
    std::vector<std::uint16_t> buffer;
    std::vector<double> xs, ys, keptX, keptY;
    // The cursor pixel's value of every held frame, for the deviation across the frames.
    std::vector<double> pixel;
    try {
        buffer.assign(std::max(s.bufferSize, static_cast<std::size_t>(s.n)), 0);
        xs.resize(static_cast<std::size_t>(points));
        ys.resize(static_cast<std::size_t>(points));
        pixel.reserve(static_cast<std::size_t>(s.frames));
        if (!reduction.Whole()) {
            keptX.resize(kept);
            keptY.resize(kept);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int k = 0; k < points; ++k)
        xs[static_cast<std::size_t>(k)] = (first + k) * s.xRatio + s.xStart;
    // The held frames' lines fill one block; a frame not held adds an empty line. Whole lines
    // share one array of x values; reduced ones keep the positions of their own extremes.
    graph.ReserveLineValues(reduction.Whole() ? (static_cast<std::size_t>(held) + 1) * kept
                                              : 2 * static_cast<std::size_t>(held) * kept);
    r->cursorPoint = cursorInRange ? reduction.ChunkStart(s.c - first) : s.c - first;
    const std::uint32_t mask = DepthMask(s.bits);
    FirstExtremes<double> pixelExtremes;
    const std::vector<double> none;
    for (int f = 0; f < s.frames; ++f) {
        // The frames are read in order: the reader may fetch the one two on ahead.
        const int ahead = f + 2 < s.frames ? f + 2 : -1;
        // A frame that the store does not hold (an empty entry of its window) is an empty line:
        // the line numbers stay the frame numbers, and it costs no points.
        const std::vector<double>* lineX = &none;
        const std::vector<double>* lineY = &none;
        if (s.extract(buffer.data(), f, ahead) != 0) {
            ToLineValues(s, buffer.data() + first, mask, ys);
            if (f == s.p) TakeLineResults(xs, ys, first, reduction, r);
            if (cursorInRange) {
                const double v = ys[static_cast<std::size_t>(s.c - first)];
                if (pixel.empty()) pixelExtremes.Start(v, f + 1);
                else pixelExtremes.Take(v, f + 1);
                pixel.push_back(v);
            }
            lineX = &xs;
            lineY = &ys;
            if (!reduction.Whole()) {
                reduction.Reduce(xs, ys, keptX, keptY);
                lineX = &keptX;
                lineY = &keptY;
            }
        }
        if (graph.AddLine(*lineX, *lineY) < 0) return false;
    }
    if (!pixel.empty()) TakePixelResults(pixel, pixelExtremes, r);
    return true;
}
}  // namespace

const tagPANEL_BLOCK_IDS kPanelBlocks[2] = {
    {1414,
     {1328, 1330, 1320, 1332, 1322, 1359, 1363, 1365, 1334, 1324, 1337},
     {1329, 1331, 1321, 1333, 1323, 1362, 1364, 1390, 1335, 1325, 1338},
     {1336, 1340, 1326, 1357, 1341},
     {1339, 1342, 1327, 1358, 1343}},
    {1416,
     {1366, 1372, 1370, 1373, 1371, 1391, 1393, 1395, 1375, 1374, 1376},
     {1367, 1379, 1377, 1380, 1378, 1392, 1394, 1396, 1382, 1381, 1383},
     {1368, 1386, 1384, 1360, 1385},
     {1369, 1389, 1387, 1361, 1388}},
};

int BuildWaterfallLines(CGraph3D& graph, const tagWATERFALL_SOURCE& s,
                        tagWATERFALL_RESULTS* results) {
    tagWATERFALL_RESULTS r;
    r.valid = results->valid;
    graph.RemoveAllLines();
    const int first = std::max(s.first, 0);
    const int points = std::min(s.last, s.n - 1) - first + 1;
    const bool built = s.n < 1 || s.frames < 1 || points < 1 || !s.extract ||
                       AddWaterfallLines(graph, s, first, points, &r);
    if (!built) graph.RemoveAllLines();
    *results = r;
    return built ? 1 : 0;
}

void AddWaterfallMarks(CGraph3D& graph, const tagWATERFALL_RESULTS& r, int first, int last, int p,
                       int c, const int lineFlags[2], const int pixelFlags[2], COLORREF lineFill,
                       COLORREF pixelFill) {
    graph.RemoveAllMarks();
    auto add = [&](int point, int line, int shape, COLORREF fill) {
        const int mark = graph.AddMark(point, line, shape, 1);
        if (mark >= 0) graph.SetMarkColors(mark, 0x000000, fill);
    };
    if (r.lineCount > 0) {
        if (lineFlags[0] != 0 && r.lineMaxIndex >= first && r.lineMaxIndex <= last)
            add(r.lineMaxPoint, p, 4, lineFill);
        if (lineFlags[1] != 0 && r.lineMinIndex >= first && r.lineMinIndex <= last)
            add(r.lineMinPoint, p, 1, lineFill);
    }
    if (r.pixelCount > 0 && c >= first && c <= last) {
        if (pixelFlags[0] != 0) add(r.cursorPoint, r.pixelMaxFrame - 1, 4, pixelFill);
        if (pixelFlags[1] != 0) add(r.cursorPoint, r.pixelMinFrame - 1, 1, pixelFill);
    }
}

CWaterfallView::CWaterfallView(int viewId, int menuId, int graphType, int formWidth, int formHeight)
    : CMeasFormView(viewId, menuId, formWidth, formHeight),
      m_graphWnd(new CGraphWnd3D(Form())),
      m_graphType(graphType) {
    m_graphWnd->setObjectName(QStringLiteral("1120"));
    setFocusPolicy(Qt::StrongFocus);

    MapCommand(IDV_GRAPH_AUTO_X, [this] { ToggleAutoScale(0); });
    MapUpdate(IDV_GRAPH_AUTO_X, [this](CCmdUI& ui) {
        ui.Enable();
        ui.SetCheck(GetGraph()->GetAutoScale(0) != 0 ? 1 : 0);
    });
    MapCommand(IDV_GRAPH_AUTO_Y, [this] { ToggleAutoScale(1); });
    MapUpdate(IDV_GRAPH_AUTO_Y, [this](CCmdUI& ui) {
        ui.Enable();
        ui.SetCheck(GetGraph()->GetAutoScale(1) != 0 ? 1 : 0);
    });
    MapCommand(IDV_GRAPH_ADJUST, [this] { OnAdjust(); });
    MapCommand(IDV_AUTO_FIT, [this] { OnAdjust(); });
    MapCommand(IDV_GRAPH_ROI_PORTION, [this] { OnRoiPortion(); });
    MapUpdate(IDV_GRAPH_ROI_PORTION, [this](CCmdUI& ui) {
        ui.Enable();
        ui.SetCheck(m_roiPortion);
    });
    MapCommand(IDV_GRAPH_PROPERTY, [this] { OnProperty(); });
    MapUpdate(IDV_GRAPH_PROPERTY, [](CCmdUI& ui) { ui.Enable(); });
    MapCommand(IDV_COPY_PROFILE_IMAGE, [this] { CopyPicture(); });
}

CWaterfallView::~CWaterfallView() = default;

CGraph3D* CWaterfallView::GetGraph() const { return m_graphWnd->GetGraph(); }

void CWaterfallView::GetCalculation(int* line, int* pixel) const {
    *line = 1;
    *pixel = 0;
    CVornAPLDoc* doc = GetDoc();
    if (doc == nullptr || doc->GetGraphCalculation(m_graphType, line, pixel) == 0) {
        *line = 1;
        *pixel = 0;
    }
}

CWaterfallView::Scales CWaterfallView::BeginBuild() {
    Scales s;
    CVornAPLDoc* doc = GetDoc();
    doc->GetXAxisScale(m_graphType, &s.xMode, &s.xStart, &s.xEnd, &s.xRatio, &s.xUnit);
    doc->GetYAxisScale(m_graphType, &s.yUnitId, &s.yRatio, &s.yUnit);
    m_graphWnd->SetXCaption(s.xUnit.c_str());
    m_graphWnd->SetYCaption(s.yUnit.c_str());
    GetGraph()->SetDecimals(1, s.yUnitId != 0 ? 2 : 0);
    m_yUnitId = s.yUnitId;
    m_yUnit = s.yUnit;
    GetGraph()->RemoveAllLines();
    m_results = tagWATERFALL_RESULTS();
    return s;
}

void CWaterfallView::PlaceGraph(int x, int y, int cx, int cy) {
    m_graphWnd->setGeometry(DluX(x), DluY(y), DluX(cx), DluY(cy));
}

int CWaterfallView::BuildPanel(const tagPANEL_COLUMNS& c, bool zColumn, const char* frameSep) {
    // A text of the form: labels left-aligned, number fields right-aligned. The result rows are
    // laid out as one table of columns, widened to the widest texts they show.
    std::vector<PanelText> rows;
    auto text = [this](int id, const char* initial, int x, int y, int cx, int cy, bool number) {
        auto* label = new QLabel(QString::fromUtf8(initial), Form());
        PlaceControl(label, id, x, y, cx, cy);
        label->setAlignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        return PanelText{label, number ? kWidestNumber : QString::fromUtf8(initial)};
    };
    int right = 0;
    const int titleY[2] = {2, 33};
    for (int b = 0; b < 2; ++b) {
        const tagPANEL_BLOCK_IDS& ids = kPanelBlocks[b];
        const PanelText title = text(ids.title, "[Frame]", 3, titleY[b], 115, 9, false);
        right = std::max(right, FitTextRow({{title.label, title.widest}}));
        const tagPANEL_ROW_IDS* lines[2] = {&ids.max, &ids.min};
        const tagPANEL_SIDE_IDS* sides[2] = {&ids.sd, &ids.ave};
        const char* labels[2] = {"Maximum", "Minimum"};
        const char* sideLabels[2] = {"Standard deviation", "Average"};
        for (int r = 0; r < 2; ++r) {
            const int y = titleY[b] + 9 + 10 * r;
            const tagPANEL_ROW_IDS& row = *lines[r];
            rows.push_back(text(row.label, labels[r], c.label, y, c.labelW, 10, false));
            rows.push_back(text(row.xOpen, "[ x:", c.xOpen, y, c.x - c.xOpen, 8, false));
            rows.push_back(text(row.x, "000000.00", c.x, y, c.xW, 8, true));
            rows.push_back(text(row.ySep, ", y:", c.ySep, y, c.y - c.ySep, 8, false));
            rows.push_back(text(row.y, "000000.00", c.y, y, c.yW, 8, true));
            if (zColumn) {
                rows.push_back(text(row.zSep, ", z:", c.zSep, y, c.value - c.zSep, 8, false));
                rows.push_back(text(row.value, "000000.00", c.value, y, c.valueW, 8, true));
            }
            rows.push_back(text(row.unit, "ADU", c.unit, y, c.unitW, 8, false));
            rows.push_back(text(row.fSep, frameSep, c.fSep, y, c.frame - c.fSep, 8, false));
            rows.push_back(text(row.frame, "0000", c.frame, y, c.frameW, 8, true));
            rows.push_back(text(row.close, "]", c.close, y, 5, 8, false));
            const tagPANEL_SIDE_IDS& side = *sides[r];
            rows.push_back(
                text(side.label, sideLabels[r], c.sideLabel, y, c.sideLabelW, 10, false));
            rows.push_back(text(side.open, "[", c.sideOpen, y, c.sideValue - c.sideOpen, 8, false));
            rows.push_back(text(side.value, "000000.00", c.sideValue, y, c.sideValueW, 8, true));
            rows.push_back(text(side.unit, "ADU", c.sideUnit, y, c.sideUnitW, 8, false));
            rows.push_back(text(side.close, "]", c.sideClose, y, 5, 8, false));
        }
    }
    return std::max(right, FitPanelColumns(rows, DluX(2)));
}

QWidget* CWaterfallView::Field(int id) const {
    return Form()->findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void CWaterfallView::ShowField(int id, bool shown) {
    if (QWidget* w = Field(id)) w->setVisible(shown);
}

bool CWaterfallView::IsFieldShown(int id) const {
    QWidget* w = Field(id);
    return w != nullptr && !w->isHidden();
}

int CWaterfallView::HiddenBlockHeight() const {
    const QWidget* title = Field(kPanelBlocks[1].title);
    const QWidget* minimum = Field(kPanelBlocks[1].min.label);
    return minimum->y() + minimum->height() - title->y();
}

bool CWaterfallView::CheckBuild(int n, int frames, int* p) {
    if (n < 1 || frames < 1) {
        m_results.valid = 0;
        m_graphWnd->update();
        return false;
    }
    *p = GetDoc()->GetFramePosition();
    m_results.valid = (*p < frames || AppSettings().GetAveragingFlag() != 0) ? 1 : 0;
    return true;
}

void CWaterfallView::FinishBuild(const Scales& scales, const BuildRange& range, COLORREF traceColor,
                                 const std::function<int(std::uint16_t*, int, int)>& extract) {
    CVornAPLDoc* doc = GetDoc();
    CGraph3D* graph = GetGraph();
    tagWATERFALL_SOURCE source;
    source.n = range.n;
    source.frames = range.frames;
    source.held = doc->GetValidFrameCount();
    source.bufferSize = range.bufferSize;
    source.first = range.first;
    source.last = range.last;
    source.p = range.p;
    source.c = range.c;
    source.bits = doc->GetImageFormat().bitsPerPixel;
    source.xStart = scales.xStart;
    source.xRatio = scales.xRatio;
    source.yUnitId = scales.yUnitId;
    source.yRatio = scales.yRatio;
    source.extract = extract;
    BuildWaterfallLines(*graph, source, &m_results);
    const int first = std::max(range.first, 0);
    const int last = std::min(range.last, range.n - 1);

    graph->highlightIndex = range.p;
    graph->referenceIndex = m_results.cursorPoint;
    graph->referenceColor = traceColor;
    graph->SetMarkColor(0xFF00FF);
    int lineFlags[2] = {0, 0}, pixelFlags[2] = {0, 0};
    doc->GetGraphMarks(m_graphType, 0, &lineFlags[0], &lineFlags[1]);
    doc->GetGraphMarks(m_graphType, 1, &pixelFlags[0], &pixelFlags[1]);
    AddWaterfallMarks(*graph, m_results, first, last, range.p, range.c, lineFlags, pixelFlags,
                      graph->GetMarkColor(), traceColor);
    m_graphWnd->update();
}

void CWaterfallView::ArrangeSecondBlock(bool shown, std::initializer_list<int> extra) {
    const tagPANEL_BLOCK_IDS& b = kPanelBlocks[1];
    ShowField(b.title, shown);
    for (const tagPANEL_ROW_IDS* row : {&b.max, &b.min})
        for (int id :
             {row->label, row->xOpen, row->ySep, row->unit, row->fSep, row->frame, row->close})
            ShowField(id, shown);
    for (int id : extra) ShowField(id, shown);
    for (const tagPANEL_SIDE_IDS* side : {&b.sd, &b.ave})
        for (int id : {side->label, side->open, side->value, side->unit, side->close})
            ShowField(id, shown);
    QWidget* minimum = Field(b.min.label);
    MoveGraphTop(shown ? minimum->y() + minimum->height() : Field(b.title)->y());
}

void CWaterfallView::ShowPixelResults(const tagPANEL_BLOCK_IDS& b,
                                      int tagPANEL_ROW_IDS::*valueField) {
    const tagWATERFALL_RESULTS& r = m_results;
    SetText(b.max.*valueField, FormatValue(r.pixelMaxValue, m_yUnitId));
    SetText(b.max.frame, FormatC("%4d", r.pixelMaxFrame));
    SetText(b.min.*valueField, FormatValue(r.pixelMinValue, m_yUnitId));
    SetText(b.min.frame, FormatC("%4d", r.pixelMinFrame));
    SetText(b.sd.value, FormatReal(r.pixelStdDev));
    SetText(b.ave.value, FormatReal(r.pixelAverage));
}

void CWaterfallView::ShowDashes(const tagPANEL_BLOCK_IDS& b, int tagPANEL_ROW_IDS::*coordinateField,
                                int tagPANEL_ROW_IDS::*valueField) {
    for (const tagPANEL_ROW_IDS* row : {&b.max, &b.min}) {
        SetText(row->*coordinateField, DashesPosition());
        SetText(row->*valueField, DashesValue(m_yUnitId));
        SetText(row->frame, "----");
    }
    SetText(b.sd.value, DashesReal());
    SetText(b.ave.value, DashesReal());
}

void CWaterfallView::RecordMinimumSize() {
    m_minWidth = m_graphWnd->width();
    m_minHeight = m_graphWnd->height();
}

void CWaterfallView::MoveGraphTop(int top) {
    if (m_graphWnd->y() == top) return;
    const int bottom = m_graphWnd->y() + m_graphWnd->height() - 1;
    m_graphWnd->setGeometry(m_graphWnd->x(), top, m_graphWnd->width(),
                            std::max(bottom - top + 1, m_minHeight));
}

void CWaterfallView::LayoutGraph() {
    if (m_minWidth <= 0) return;  // before the initial update the form keeps its size
    const int x0 = m_graphWnd->x();
    const int y0 = m_graphWnd->y();
    const QSize client = viewport()->size();
    int line = 1, pixel = 0;
    GetCalculation(&line, &pixel);
    int minHeight = m_minHeight;
    if (GetDoc() != nullptr && !(line != 0 && pixel != 0)) minHeight += HiddenBlockHeight();
    m_graphWnd->resize(std::max(client.width() - 2 * x0, m_minWidth),
                       std::max(client.height() - y0 - x0, minHeight));
    Form()->setMinimumSize(std::max(Form()->minimumWidth(), x0 + m_graphWnd->width() + x0),
                           std::max(Form()->minimumHeight(), y0 + m_graphWnd->height() + x0));
}

void CWaterfallView::resizeEvent(QResizeEvent* event) {
    CMeasFormView::resizeEvent(event);
    LayoutGraph();
}

bool CWaterfallView::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
    CVornAPLDoc* doc = GetDoc();
    if (doc == nullptr || (modifiers & (Qt::ControlModifier | Qt::ShiftModifier)) != 0)
        return false;
    int width = 0, height = 0;
    doc->GetImageSize(-1, &width, &height);
    const bool alongY = KeyCursorAxis() == 1;
    const int c = alongY ? doc->GetCursorY() : doc->GetCursorX();
    const int extent = alongY ? height : width;
    auto setCursor = [&](int value) {
        if (value < 0 || value >= extent) return;
        if (alongY) doc->SetCursorY(value, 1);
        else doc->SetCursorX(value, 1);
    };
    const int p = doc->GetFramePosition();
    switch (key) {
        case Qt::Key_Left:
            setCursor(c - 1);
            return true;
        case Qt::Key_Right:
            setCursor(c + 1);
            return true;
        case Qt::Key_Down:
            if (doc->GetPlaybackFlag() == 0 && p + 1 < doc->GetFrameCount())
                doc->SetFramePosition(p + 1, 1);
            return true;
        case Qt::Key_Up:
            if (doc->GetPlaybackFlag() == 0 && p - 1 >= 0) doc->SetFramePosition(p - 1, 1);
            return true;
        default:
            return false;
    }
}

void CWaterfallView::keyPressEvent(QKeyEvent* event) {
    HandleKey(event->key(), event->modifiers());
    CMeasFormView::keyPressEvent(event);
}

void CWaterfallView::ToggleAutoScale(int axis) {
    CGraph3D* graph = GetGraph();
    graph->SetAutoScale(axis, graph->GetAutoScale(axis) != 0 ? 0 : 1);
    double lo = 0.0, hi = 0.0;
    graph->GetDataRange(axis, &lo, &hi);
    graph->SetDisplayRange(axis, lo, hi);
    m_graphWnd->update();
}

void CWaterfallView::OnAdjust() {
    CGraph3D* graph = GetGraph();
    double lo = 0.0, hi = 0.0;
    graph->GetDataRange(0, &lo, &hi);
    graph->SetDisplayRange(0, lo, hi);
    m_graphWnd->update();
}

void CWaterfallView::OnRoiPortion() {
    m_roiPortion = m_roiPortion != 0 ? 0 : 1;
    if (CVornAPLDoc* doc = GetDoc()) {
        CFrameStoreGuard guard(doc->FrameStoreLock());
        BuildLines();
    }
    UpdateStatistics();
    Form()->update();
    m_graphWnd->update();
}

void CWaterfallView::OnProperty() {
    CGraph3D* graph = GetGraph();
    tagGRAPH_SETUP_INFO info;
    {
        CWaitCursor wait;
        info.graphType = m_graphType;
        info.autoScaleFirst = graph->GetAutoScale(0);
        info.autoScaleSecond = graph->GetAutoScale(1);
        double lo = 0.0, hi = 0.0;
        if (info.autoScaleFirst != 0) graph->GetDataRange(0, &lo, &hi);
        else graph->GetDisplayRange(0, &lo, &hi);
        info.minimumFirst = lo;
        info.maximumFirst = hi;
        if (info.autoScaleSecond != 0) graph->GetDataRange(1, &lo, &hi);
        else graph->GetDisplayRange(1, &lo, &hi);
        info.minimumSecond = lo;
        info.maximumSecond = hi;
    }
    if (CVornDevice* device = AppSettings().Device()) {
        CGraphSetupDialog dialog(&info, *device, this);
        dialog.DoModal();
    }
    // Whatever closed the dialog, the record (changed by OK only) is applied.
    graph->SetAutoScale(0, info.autoScaleFirst);
    graph->SetAutoScale(1, info.autoScaleSecond);
    graph->SetDisplayRange(0, info.minimumFirst, info.maximumFirst);
    graph->SetDisplayRange(1, info.minimumSecond, info.maximumSecond);
    m_graphWnd->update();
}

int CWaterfallView::SavePictureFile(const std::string& path, int tiff) {
    return m_graphWnd->SavePicture(path.c_str(), tiff, 600, 200);
}

void CWaterfallView::CopyPicture() { m_graphWnd->CopyToClipboard(); }

void CWaterfallView::InvalidatePicture() { m_graphWnd->update(); }

void CWaterfallView::PrintLineRow(CViewPrintPage& page, int x, int y, const std::string& label,
                                  double position, double value, const char* frameSep) const {
    const bool valid = m_results.valid != 0;
    const std::string number = ViewString(IDS_VIEW_NUMBER_WIDTH);
    const std::string xOpen = ViewString(IDS_VIEW_X_OPEN);
    const std::string ySep = ViewString(IDS_VIEW_Y_SEP);
    const int o = page.TextWidth(ViewString(IDS_VIEW_MEASURE_DATA_TYPE));
    page.TextOut(x, y, label);
    int end = x + o;
    page.TextOut(end, y, xOpen);
    end += page.TextWidth(xOpen) + page.TextWidth(number);
    page.TextOut(end, y, valid ? FormatPosition(position) : DashesPosition(), PRINT_ALIGN_RIGHT);
    page.TextOut(end, y, ySep);
    end += page.TextWidth(ySep) + page.TextWidth(number);
    page.TextOut(end, y, valid ? FormatValue(value, m_yUnitId) : DashesValue(m_yUnitId),
                 PRINT_ALIGN_RIGHT);
    end += page.TextWidth(" " + m_yUnit);
    page.TextOut(end, y, m_yUnit, PRINT_ALIGN_RIGHT);
    // The frame is not printed in these rows; the bracket stands where it would end.
    end += page.TextWidth(frameSep) + page.TextWidth(ViewString(IDS_VIEW_FRAME_WIDTH));
    page.TextOut(end, y, ViewString(IDS_VIEW_CLOSE));
}

void CWaterfallView::PrintPixelRow(CViewPrintPage& page, int x, int y, const std::string& label,
                                   double value, int frame, const char* frameSep) const {
    const bool valid = m_results.valid != 0;
    const std::string number = ViewString(IDS_VIEW_NUMBER_WIDTH);
    const int o = page.TextWidth(ViewString(IDS_VIEW_MEASURE_DATA_TYPE));
    page.TextOut(x, y, label);
    page.TextOut(x + o, y, "[");
    int end = x + o + page.TextWidth(ViewString(IDS_VIEW_X_OPEN)) + page.TextWidth(number) +
              page.TextWidth(", ");
    page.TextOut(end, y, "y:");
    end += page.TextWidth("y:") + page.TextWidth(number);
    page.TextOut(end, y, valid ? FormatValue(value, m_yUnitId) : DashesValue(m_yUnitId),
                 PRINT_ALIGN_RIGHT);
    end += page.TextWidth(" " + m_yUnit);
    page.TextOut(end, y, m_yUnit, PRINT_ALIGN_RIGHT);
    page.TextOut(end, y, frameSep);
    end += page.TextWidth(frameSep) + page.TextWidth(ViewString(IDS_VIEW_FRAME_WIDTH));
    page.TextOut(end, y, valid ? FormatC("%4d", frame) : ViewString(IDS_VIEW_DASHES_FRAME),
                 PRINT_ALIGN_RIGHT);
    page.TextOut(end, y, ViewString(IDS_VIEW_CLOSE));
}

void CWaterfallView::PrintSideRow(CViewPrintPage& page, int x, int y, const std::string& label,
                                  double value) const {
    page.TextOut(x, y, label);
    page.Cell(x + page.TextWidth(ViewString(IDS_VIEW_STD_DEV)), y,
              {{ViewString(IDS_VIEW_OPEN), ViewString(IDS_VIEW_NUMBER_WIDTH),
                m_results.valid != 0 ? FormatReal(value) : DashesReal()}},
              &m_yUnit);
}

void CWaterfallView::PrintGraph(CViewPrintPage& page, int top) const {
    const QRect box = page.GraphicBox(top, true);
    if (box.width() <= 0 || box.height() <= 0) return;
    page.NoteBox("graph", box);
    m_graphWnd->Draw(&page.Dc(), box.left(), box.top(), box.left() + box.width(),
                     box.top() + box.height());
}
