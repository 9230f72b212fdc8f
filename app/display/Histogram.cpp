// The histogram: counting, its window and its dialog.
#include "Histogram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include <QButtonGroup>
#include <QFontMetrics>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QPushButton>
#include <QRadioButton>

#include "DialogService.h"
#include "DialogSupport.h"
#include "Graph2DInfo.h"

namespace {

int g_style = 1;  // 1 bars, 0 line

// The upper limit bounds the bins at 2^24, or 16,777,216 floats; a depth of 0 gives a single bin.
bool ValidBits(int bits) { return bits >= 0 && bits <= 24; }

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

std::string FormatInt(long long value) { return std::to_string(value); }

}  // namespace

// ============================================================================ CHistoGramData

CHistoGramData::CHistoGramData() = default;
CHistoGramData::~CHistoGramData() = default;

// Changes only the stored depth. The bins keep their old count until Rebuild or SetData runs.
int CHistoGramData::SetBits(int bits) {
    if (!ValidBits(bits)) return 0;
    m_bits = bits;
    return 1;
}

float CHistoGramData::GetBin(int index) const {
    if (index < 0 || index >= GetBinCount()) return 0.0f;
    return m_bins[static_cast<std::size_t>(index)];
}

// SetData leaves at most one of the three buffers filled, so the first non-empty one is the
// current store. The index must lie below its size; Rebuild checks that before calling.
std::uint32_t CHistoGramData::PixelAt(std::size_t index) const {
    if (!m_bytePixels.empty()) return m_bytePixels[index];
    if (!m_wordPixels.empty()) return m_wordPixels[index];
    return m_dwordPixels[index];
}

// The current depth picks the element size, so SetBits has to come first: at 12 bits a 640 x 480
// frame is read as 307,200 values of 16 bits. One zero dimension is accepted and gives empty bins.
int CHistoGramData::SetData(const void* pixels, int width, int height) {
    if (width < 0 || height < 0 || (width == 0 && height == 0) || !ValidBits(m_bits)) return 0;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (pixels == nullptr && count > 0) return 0;
    // The copies are built in local vectors and swapped in only when complete, so a failed
    // allocation leaves the previous pixels in place. The swap also empties the buffers of the
    // other two element sizes.
    try {
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint16_t> words;
        std::vector<std::uint32_t> dwords;
        if (m_bits <= 8) {
            bytes.resize(count);
            if (count > 0) std::memcpy(bytes.data(), pixels, count);
        } else if (m_bits <= 16) {
            words.resize(count);
            if (count > 0) std::memcpy(words.data(), pixels, count * sizeof(std::uint16_t));
        } else {
            dwords.resize(count);
            if (count > 0) std::memcpy(dwords.data(), pixels, count * sizeof(std::uint32_t));
        }
        m_bytePixels.swap(bytes);
        m_wordPixels.swap(words);
        m_dwordPixels.swap(dwords);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    m_width = width;
    m_height = height;
    m_areaLeft = 0;
    m_areaTop = 0;
    m_areaRight = width;
    m_areaBottom = height;
    return Rebuild();
}

// Counts from the stored pixels each time, so the depth or log mode can change without new image
// data.
int CHistoGramData::Rebuild() {
    m_bins.clear();
    if (!ValidBits(m_bits)) return 0;
    const std::size_t binCount = std::size_t{1} << m_bits;
    try {
        m_bins.assign(binCount, 0.0f);
    } catch (const std::bad_alloc&) {
        m_bins.clear();
        return 0;
    }
    // Keeps the bin index in range by using only the low bits: at 12 bits the mask is 4095, and a
    // stored 5000 is counted in bin 904.
    const std::uint32_t mask = static_cast<std::uint32_t>(binCount - 1);
    const std::size_t stored = m_bytePixels.size() + m_wordPixels.size() + m_dwordPixels.size();
    for (int y = m_areaTop; y < m_areaBottom; ++y)
        for (int x = m_areaLeft; x < m_areaRight; ++x) {
            const std::size_t index =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + x;
            if (index >= stored) continue;
            m_bins[PixelAt(index) & mask] += 1.0f;
        }
    // The logarithm replaces the count in the bin, so going back to linear needs a fresh count.
    // Empty bins are skipped because log10 of 0 is minus infinity; a count of 1 also becomes 0,
    // and 1000 becomes 3.
    if (m_logMode)
        for (float& bin : m_bins)
            if (bin != 0.0f) bin = std::log10(bin);
    return 1;
}

// A manual range keeps its levels, but the count maximum is still recomputed over the levels
// shown, so zooming in also rescales the count axis.
void CHistoGramData::UpdateRanges() {
    if (!m_manualRange) {
        m_levelStart = 0.0;
        m_levelEnd = static_cast<double>((std::int64_t{1} << (ValidBits(m_bits) ? m_bits : 0)) - 1);
    }
    m_countMinimum = 0.0;
    double maximum = 0.0;
    const int first = std::max(0, static_cast<int>(m_levelStart));
    // Without bins this is at most -1, so the loop does not run and the maximum stays 0.
    const int last = static_cast<int>(std::min(m_levelEnd, static_cast<double>(GetBinCount() - 1)));
    for (int i = first; i <= last; ++i) maximum = std::max(maximum, static_cast<double>(m_bins[i]));
    m_countMaximum = maximum;
}

// Levels grow to the right and counts grow upwards. With levels 0 to 255 across x 30 to 540 the
// scale is 2 and the offset 30, so level 100 lands at 230. With counts 0 to 50 between y 10 and
// 110, count 50 lands at 10. An empty range gets scale 0, which puts its values on the left or
// bottom edge instead of dividing by zero.
void CHistoGramData::SetTransform(int left, int top, int right, int bottom) {
    m_xScale = m_levelEnd == m_levelStart ? 0.0 : (right - left) / (m_levelEnd - m_levelStart);
    m_yScale =
        m_countMaximum == m_countMinimum ? 0.0 : (bottom - top) / (m_countMaximum - m_countMinimum);
    m_xOffset = left - m_levelStart * m_xScale;
    m_yOffset = m_countMinimum * m_yScale + bottom;
}

int CHistoGramData::ToPixel(int axis, double value) const {
    if (axis == 0) return ClampPixel(value * m_xScale + m_xOffset);
    if (axis == 1) return ClampPixel(m_yOffset - value * m_yScale);
    return 0;
}

// Inverts ToPixel, so it depends on the last SetTransform call; the zero-scale cases avoid a
// division by zero.
double CHistoGramData::ToValue(int axis, int pixel) const {
    if (axis == 0) return m_xScale == 0.0 ? m_levelStart : (pixel - m_xOffset) / m_xScale;
    if (axis == 1) return m_yScale == 0.0 ? m_countMinimum : (m_yOffset - pixel) / m_yScale;
    return 0.0;
}

// ============================================================================ CHistogramWnd

CHistogramWnd::CHistogramWnd(QWidget* parent) : QWidget(parent) {
    g_style = 1;
    // The back buffer covers the whole client area, so Qt need not erase it before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CHistogramWnd::~CHistogramWnd() = default;

void CHistogramWnd::SetStyle(int bars) { g_style = bars != 0 ? 1 : 0; }
int CHistogramWnd::GetStyle() { return g_style; }

// The depth is held both here and in the data. They must agree, because LevelAt uses this one and
// the bins use the other. Pixels already stored keep their element size and are only counted
// again.
int CHistogramWnd::SetBitDepth(int bits) {
    if (!ValidBits(bits)) return 0;
    m_bits = bits;
    m_data.SetBits(bits);
    m_data.Rebuild();
    update();
    return 1;
}

int CHistogramWnd::SetImageData(const void* pixels, int width, int height) {
    // Stricter than SetData, which accepts a null pointer when there are no pixels to read.
    if (pixels == nullptr || m_bits > 24) return 0;
    const int result = m_data.SetData(pixels, width, height);
    update();
    return result;
}

// The order matters: the count maximum comes from the rebuilt bins, and the transform from that
// maximum.
void CHistogramWnd::SetLogMode(int mode) {
    m_logMode = mode != 0 ? 1 : 0;
    m_data.SetLogMode(m_logMode);
    m_data.Rebuild();
    m_backBuffer = QImage();
    m_data.UpdateRanges();
    m_data.SetTransform(m_plotLeft, m_plotTop, m_plotRight, m_plotBottom);
    update();
}

// Clears only the flag; the next paint calls UpdateRanges, which then restores the full levels.
void CHistogramWnd::ResetRange() {
    m_data.SetManualRange(0);
    update();
}

// Clamps first and then drops the fraction, so a column at 99.7 gives level 99.
int CHistogramWnd::LevelAt(int x) const {
    const double top = static_cast<double>((std::int64_t{1} << m_bits) - 1);
    const double value = std::clamp(m_data.ToValue(0, x), 0.0, top);
    return static_cast<int>(value);
}

// The histogram is drawn anew at each paint; only the bitmap is reused while the size stays the
// same. The inner scope ends the buffer's painter before the buffer is copied to the window.
void CHistogramWnd::paintEvent(QPaintEvent*) {
    if (m_backBuffer.isNull() || m_backBuffer.size() != size())
        m_backBuffer = QImage(size(), QImage::Format_RGB32);
    {
        QPainter buffer(&m_backBuffer);
        DrawHistogram(buffer, rect());
    }
    QPainter painter(this);
    painter.drawImage(0, 0, m_backBuffer);
}

void CHistogramWnd::DrawHistogram(QPainter& painter, const QRect& client) {
    if (!ValidBits(m_bits)) return;
    const int left = client.left();
    const int top = client.top();
    // QRect's right and bottom are the last pixels inside, so adding 1 gives exclusive edges.
    const int right = client.right() + 1;
    const int bottom = client.bottom() + 1;
    const int w = right - left;
    const int h = bottom - top;

    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(client, Qt::white);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline covers one pixel more than the given size, hence the minus 1.
    painter.drawRect(left, top, w - 1, h - 1);

    // The right and bottom margins are computed from the left and top ones, so these lines keep
    // their order. A 220 x 132 client gives left 30, top 11, right 205 and bottom 110. The mouse
    // handlers use the same fields.
    m_plotLeft = left + 3 * w / 22;
    m_plotTop = top + h / 12;
    m_plotRight = right - (right - m_plotLeft) / 12;
    m_plotBottom = bottom - 2 * (bottom - m_plotTop) / 11;
    painter.drawRect(m_plotLeft, m_plotTop, m_plotRight - m_plotLeft - 1,
                     m_plotBottom - m_plotTop - 1);

    // Ranges and transform must be current before the first ToPixel call below.
    m_data.UpdateRanges();
    m_data.SetTransform(m_plotLeft, m_plotTop, m_plotRight, m_plotBottom);
    const double levelStart = m_data.GetLevelStart();
    const double levelEnd = m_data.GetLevelEnd();
    const double countMaximum = m_data.GetCountMaximum();
    double tickStart = 0.0;
    CGraph2DInfo::CalcNiceScale(levelStart, levelEnd, 5, &tickStart, &m_levelStep);
    CGraph2DInfo::CalcNiceScale(m_data.GetCountMinimum(), countMaximum, 3, &tickStart,
                                &m_countStep);

    // Axis labels in the window's font sized to the plot.
    const int plotWidth = m_plotRight - m_plotLeft;
    const int plotHeight = m_plotBottom - m_plotTop;
    QFont font = this->font();
    // The font is a twentieth of the plot height, with at least 1 pixel because Qt requires a
    // positive size.
    font.setPixelSize(std::max(1, plotHeight * 5 / 100));
    const int charWidth = static_cast<int>(plotWidth * 0.015);
    const int average = QFontMetrics(font).averageCharWidth();
    // Stretches the font towards an average character width of 1.5 percent of the plot: a plot 700
    // wide wants 10 pixels, so an average of 5 needs a stretch of 200. Qt accepts 1 to 4000.
    if (charWidth > 0 && average > 0)
        font.setStretch(std::clamp(100 * charWidth / average, 1, 4000));
    painter.setFont(font);
    // Taken after the stretch, since the labels are aligned by their final widths.
    const QFontMetrics metrics(font);

    auto countLabel = [&](double count, const std::string& text) {
        const int y = m_data.ToPixel(1, count);
        const QString label = QString::fromStdString(text);
        painter.drawText(m_plotLeft - 5 - metrics.horizontalAdvance(label), y, label);
        painter.drawLine(m_plotLeft - 2, y, m_plotLeft + 3, y);
    };
    if (m_logMode) {
        // In log mode the bins hold exponents, so the label at height k reads 10^k: a maximum of
        // 2.7 gives 1, 10 and 100.
        double power = 1.0;
        for (int k = 0; k <= countMaximum && k < 40; ++k, power *= 10.0)
            countLabel(k, FormatInt(static_cast<long long>(power)));
    } else {
        ForEachTick(0.0, m_countStep, countMaximum,
                    [&](double c) { countLabel(c, Format("%0.1f", c)); });
    }
    ForEachTick(levelStart, m_levelStep, levelEnd, [&](double level) {
        const int x = m_data.ToPixel(0, level);
        const QString label = QString::fromStdString(FormatInt(static_cast<long long>(level)));
        // drawText takes the baseline, so the ascent is added to keep the text below the plot.
        painter.drawText(x - metrics.horizontalAdvance(label) / 2,
                         m_plotBottom + 5 + metrics.ascent(), label);
        painter.drawLine(x, m_plotBottom - 2, x, m_plotBottom + 3);
    });

    // The histogram in blue, bounded to the bins.
    const int first = std::max(0, static_cast<int>(levelStart));
    // A manual range may exceed the bins after a change of depth; this bound keeps the drawing
    // inside them.
    const int last =
        static_cast<int>(std::min(levelEnd, static_cast<double>(m_data.GetBinCount() - 1)));
    const QColor blue(0, 0, 255);
    if (g_style) {
        const int s = static_cast<int>(levelStart);
        // Half the spacing of two levels plus 1, so neighbouring bars overlap and leave no gaps:
        // at 2 pixels per level the half is 2 and a bar is 4 wide. Levels closer than a pixel
        // still get 2.
        const int half = (m_data.ToPixel(0, s + 1) - m_data.ToPixel(0, s)) / 2 + 1;
        for (int i = first; i <= last; ++i) {
            const int x = m_data.ToPixel(0, i);
            const int y = m_data.ToPixel(1, m_data.GetBin(i));
            // Bars at the first and last level would reach past the plot edges, so each bar is cut
            // to the plot.
            const int x0 = std::max(x - half, m_plotLeft);
            const int y0 = std::max(y, m_plotTop);
            const int x1 = std::min(x + half, m_plotRight);
            if (x1 > x0 && m_plotBottom > y0)
                painter.fillRect(x0, y0, x1 - x0, m_plotBottom - y0, blue);
        }
    } else if (last >= first) {
        QPolygon line;
        line.reserve(last - first + 1);
        for (int i = first; i <= last; ++i)
            line << QPoint(m_data.ToPixel(0, i), m_data.ToPixel(1, m_data.GetBin(i)));
        painter.setPen(blue);
        painter.drawPolyline(line);
    }

    // The end is set only by a mouse move, so a plain click draws no rectangle.
    if (m_zoomStartX >= 0 && m_zoomEndX >= 0) {
        painter.setPen(Qt::black);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(
            QRect(QPoint(m_zoomStartX, m_zoomStartY), QPoint(m_zoomEndX, m_zoomEndY)).normalized());
    }
}

// A start of -1 means that no drag runs; only a press inside the plot begins one.
void CHistogramWnd::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint p = e->position().toPoint();
    if (p.x() >= m_plotLeft && p.x() <= m_plotRight && p.y() >= m_plotTop &&
        p.y() <= m_plotBottom) {
        m_zoomStartX = p.x();
        m_zoomStartY = p.y();
    }
}

void CHistogramWnd::mouseMoveEvent(QMouseEvent* e) {
    if (m_zoomStartX < 0) return;
    const QPoint p = e->position().toPoint();
    // The pointer may leave the plot during a drag, but the rectangle stops at its edge.
    m_zoomEndX = std::clamp(p.x(), m_plotLeft, m_plotRight);
    m_zoomEndY = std::clamp(p.y(), m_plotTop, m_plotBottom);
    update();
}

void CHistogramWnd::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    if (m_zoomStartX >= 0 && m_zoomEndX >= 0) {
        // Without this flag UpdateRanges would put the full range back. Setting it changes no
        // levels by itself, so a drag that is too short leaves the view as it was.
        m_data.SetManualRange(1);
        // Both ends are converted with the transform of the old range, before either level
        // changes.
        const int low = LevelAt(std::min(m_zoomStartX, m_zoomEndX));
        const int high = LevelAt(std::max(m_zoomStartX, m_zoomEndX));
        // Spans under 5 levels are ignored: 100 to 103 does nothing, 100 to 105 zooms.
        if (high - low >= 5) {
            m_data.SetLevelEnd(high);
            m_data.SetLevelStart(low);
            m_data.UpdateRanges();
            m_data.SetTransform(m_plotLeft, m_plotTop, m_plotRight, m_plotBottom);
        }
    }
    m_zoomStartX = m_zoomStartY = m_zoomEndX = m_zoomEndY = -1;
    update();
}

// ============================================================================ CHistogramDlg

CHistogramDlg::CHistogramDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Histogram"));
    setFixedSize(DluX(330), DluY(200));

    m_histogram = new CHistogramWnd(this);
    PlaceControl(m_histogram, IDC_HISTOGRAM, 7, 7, 316, 160);

    auto* modeGroup = new QGroupBox(QStringLiteral("Mode"), this);
    modeGroup->setGeometry(DluX(7), DluY(168), DluX(90), DluY(26));
    m_normal = new QRadioButton(QStringLiteral("Normal"), this);
    PlaceControl(m_normal, IDC_MODE_NORMAL, 12, 178, 40, 10);
    m_log = new QRadioButton(QStringLiteral("Log"), this);
    PlaceControl(m_log, IDC_MODE_LOG, 55, 178, 35, 10);
    // All four radio buttons share the dialog as parent, so separate button groups are needed to
    // keep Mode and Style exclusive independently of each other.
    auto* modes = new QButtonGroup(this);
    modes->addButton(m_normal, 0);
    modes->addButton(m_log, 1);

    auto* styleGroup = new QGroupBox(QStringLiteral("Style"), this);
    styleGroup->setGeometry(DluX(102), DluY(168), DluX(90), DluY(26));
    m_bar = new QRadioButton(QStringLiteral("&Bar"), this);
    PlaceControl(m_bar, IDC_STYLE_BAR, 107, 178, 40, 10);
    m_line = new QRadioButton(QStringLiteral("&Line"), this);
    PlaceControl(m_line, IDC_STYLE_LINE, 150, 178, 35, 10);
    auto* styles = new QButtonGroup(this);
    styles->addButton(m_bar, 1);
    styles->addButton(m_line, 0);

    auto* reset = new QPushButton(QStringLiteral("&Reset"), this);
    PlaceControl(reset, IDC_RESET, 210, 176, 50, 14);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    PlaceControl(close, IDC_CLOSE, 270, 176, 50, 14);
    close->setDefault(true);

    // The clicked signal comes from the user only; setChecked in OnInitDialog does not emit it, so
    // filling in the controls causes no recount.
    connect(m_normal, &QRadioButton::clicked, this, [this] { OnMode(); });
    connect(m_log, &QRadioButton::clicked, this, [this] { OnMode(); });
    connect(m_bar, &QRadioButton::clicked, this, [this] {
        CHistogramWnd::SetStyle(1);
        m_histogram->update();
    });
    connect(m_line, &QRadioButton::clicked, this, [this] {
        CHistogramWnd::SetStyle(0);
        m_histogram->update();
    });
    connect(reset, &QPushButton::clicked, this, [this] { m_histogram->ResetRange(); });
    connect(close, &QPushButton::clicked, this, [this] { accept(); });
}

CHistogramDlg::~CHistogramDlg() = default;

int CHistogramDlg::DoModal() { return RunModal(*this); }

// The controls are set up at the first show only, so showing the dialog again keeps the user's
// choices.
void CHistogramDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_initialised) OnInitDialog();
}

// Setting the flag here also covers a direct call before the first show. A mode of -1 leaves both
// Mode buttons unchecked.
void CHistogramDlg::OnInitDialog() {
    m_initialised = true;
    m_normal->setChecked(m_mode == 0);
    m_log->setChecked(m_mode == 1);
    if (CHistogramWnd::GetStyle()) m_bar->setChecked(true);
    else m_line->setChecked(true);
}

void CHistogramDlg::OnMode() {
    // Yields -1 if neither button is checked, which the histogram treats as linear.
    m_mode = m_log->isChecked() ? 1 : (m_normal->isChecked() ? 0 : -1);
    m_histogram->SetLogMode(m_mode == 1 ? 1 : 0);
}
