// The "Histogram" dialog: how often each pixel value occurs in a frame. CHistoGramData counts
// one bin per possible value (2^bits bins) with a linear or log10 count scale and a level range
// that the user narrows by drawing a rectangle in CHistogramWnd; CHistogramDlg (dialog 223)
// holds the window with its Mode, Style and Reset controls.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QDialog>
#include <QImage>
#include <QRect>
#include <QWidget>

class QRadioButton;
class QPushButton;

class CHistoGramData {
public:
    CHistoGramData();
    virtual ~CHistoGramData();
    CHistoGramData(const CHistoGramData&) = delete;
    CHistoGramData& operator=(const CHistoGramData&) = delete;

    // Replaces the pixels with width x height values read from `pixels` as bytes (bits <= 8),
    // 16-bit values (bits <= 16) or 32-bit values (bits <= 24), sets the counting area to the
    // whole array and rebuilds. 0 for a null pointer with pixels to read, negative sizes, a
    // size of 0 x 0 or a depth outside 0..24.
    int SetData(const void* pixels, int width, int height);
    // Counts the pixels into 2^bits zeroed bins and applies the log mode; 0 when the bins
    // cannot be allocated (no bins then).
    int Rebuild();
    // Without the manual range: levels 0 .. 2^bits - 1. Counts 0 .. the largest bin shown.
    void UpdateRanges();
    void SetTransform(int left, int top, int right, int bottom);
    // Axis 0 levels, 1 counts; another axis gives 0. Limited to the 16-bit range.
    int ToPixel(int axis, double value) const;
    // With a zero scale the axis's first value.
    double ToValue(int axis, int pixel) const;

    double GetLevelStart() const { return m_levelStart; }
    double GetLevelEnd() const { return m_levelEnd; }
    double GetCountMinimum() const { return m_countMinimum; }
    double GetCountMaximum() const { return m_countMaximum; }
    int GetBinCount() const { return static_cast<int>(m_bins.size()); }
    // 0 for an index outside the bins.
    float GetBin(int index) const;
    int GetManualRange() const { return m_manualRange; }
    int GetLogMode() const { return m_logMode; }
    int GetBits() const { return m_bits; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

    void SetLevelStart(double level) { m_levelStart = level; }
    void SetLevelEnd(double level) { m_levelEnd = level; }
    void SetLogMode(int mode) { m_logMode = mode != 0 ? 1 : 0; }
    void SetManualRange(int flag) { m_manualRange = flag != 0 ? 1 : 0; }
    // 0 (nothing changed) for a depth outside 0..24.
    int SetBits(int bits);

private:
    std::uint32_t PixelAt(std::size_t index) const;

    int m_manualRange = 0;
    int m_width = 0;
    int m_height = 0;
    int m_logMode = 0;
    int m_bits = 8;
    std::vector<std::uint16_t> m_wordPixels;
    std::vector<std::uint32_t> m_dwordPixels;
    std::vector<std::uint8_t> m_bytePixels;
    std::vector<float> m_bins;
    double m_levelStart = 0.0;
    double m_countMinimum = 0.0;
    double m_levelEnd = 255.0;
    double m_countMaximum = 0.0;
    int m_areaLeft = 0;
    int m_areaTop = 0;
    int m_areaRight = 0;
    int m_areaBottom = 0;
    double m_xScale = 0.0;
    double m_yScale = 0.0;
    double m_xOffset = 0.0;
    double m_yOffset = 0.0;
};

class CHistogramWnd : public QWidget {
public:
    explicit CHistogramWnd(QWidget* parent = nullptr);
    ~CHistogramWnd() override;

    // Stores the depth in the window and the data and rebuilds; 0 (nothing changed) outside
    // 0..24.
    int SetBitDepth(int bits);
    int GetBitDepth() const { return m_bits; }
    // See CHistoGramData::SetData; 0 for bits above 24.
    int SetImageData(const void* pixels, int width, int height);

    // Mode commands of the dialog: sets the log mode, rebuilds, drops the back buffer and
    // recomputes the ranges and the transform for the last plot rectangle.
    void SetLogMode(int mode);
    int GetLogMode() const { return m_logMode; }
    // "&Reset": the full level range again.
    void ResetRange();

    CHistoGramData& Data() { return m_data; }
    const CHistoGramData& Data() const { return m_data; }
    // The plot rectangle of the last paint (client pixels, left/top/right/bottom).
    QRect GetPlotRect() const {
        return QRect(QPoint(m_plotLeft, m_plotTop), QPoint(m_plotRight, m_plotBottom));
    }
    double GetLevelTickStep() const { return m_levelStep; }
    double GetCountTickStep() const { return m_countStep; }
    bool HasBackBuffer() const { return !m_backBuffer.isNull(); }

    // Bars (1) or a line (0); shared by every histogram window, reset to bars by each new one.
    static void SetStyle(int bars);
    static int GetStyle();

    // Draws the histogram into `painter` for the client rectangle (the paint handler's work).
    void DrawHistogram(QPainter& painter, const QRect& client);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // A level of the pixel column, kept within 0 .. 2^bits - 1.
    int LevelAt(int x) const;

    CHistoGramData m_data;
    int m_bits = 8;
    double m_levelStep = 0.0;
    double m_countStep = 0.0;
    int m_logMode = 0;
    int m_zoomStartX = -1;
    int m_zoomStartY = -1;
    int m_zoomEndX = -1;
    int m_zoomEndY = -1;
    int m_plotLeft = 0;
    int m_plotTop = 0;
    int m_plotRight = 0;
    int m_plotBottom = 0;
    QImage m_backBuffer;
};

class CHistogramDlg : public QDialog {
public:
    enum : int {
        IDD = 223,
        IDC_HISTOGRAM = 1457,
        IDC_MODE_NORMAL = 1452,
        IDC_MODE_LOG = 1453,
        IDC_STYLE_BAR = 1455,
        IDC_STYLE_LINE = 1456,
        IDC_RESET = 1454,
        IDC_CLOSE = 1,
    };

    explicit CHistogramDlg(QWidget* parent = nullptr);
    ~CHistogramDlg() override;

    CHistogramWnd& GetHistogramWnd() { return *m_histogram; }
    // Runs the dialog through the dialog service.
    int DoModal();
    // Dialog start: the Mode radios from the Mode value, the Style radios from the style flag.
    void OnInitDialog();

    // The Mode radio value: 0 "Normal", 1 "Log"; -1 at construction.
    int m_mode = -1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnMode();

    CHistogramWnd* m_histogram;
    QRadioButton* m_normal;
    QRadioButton* m_log;
    QRadioButton* m_bar;
    QRadioButton* m_line;
    bool m_initialised = false;
};
