/*
 * Draws a profile graph that can lie horizontally or stand upright, on screen or on paper, by
 * giving the inherited axis mapping a second form and turning the text. The setters store state;
 * CGraph2DVH::Draw then works in a fixed order: font, plot rectangle, automatic ranges, transform,
 * ticks, grid, title, curves, lines and marks. Transform and ticks are kept in the info member, so
 * they must be up to date before the grid and the series ask it for pixels. On the screen the
 * inset c shifts the data axis, and both graph and grid drawing must agree on how the frame
 * rectangle carries it.
 */
#include "Graph2DVH.h"

#include <QPoint>
#include <cmath>

#include "Dc.h"
#include "Graph2D.h"

// ---- CGraph2DInfoVH

CGraph2DInfoVH::~CGraph2DInfoVH() = default;

// Not virtual: a call through a CGraph2DInfo reference would use the horizontal mapping even for a
// vertical graph.
int CGraph2DInfoVH::SetTransform(int left, int top, int right, int bottom) {
    if (orientation == 0) return CGraph2DInfo::SetTransform(left, top, right, bottom);
    const double xRange = std::fabs(xMax - xMin);
    const double yRange = std::fabs(yMax - yMin);
    xScale = xRange != 0.0 ? (bottom - top) / xRange : 0.0;
    yScale = yRange != 0.0 ? (right - left) / yRange : 0.0;
    // The offsets fit the inherited ToPixel and ToValue, which need no vertical form: X min lands
    // on top and grows downward, Y min lands on right and grows leftward because ToPixel subtracts
    // the scaled Y.
    xOffset = top - xMin * xScale;
    yOffset = right + yMin * yScale;
    return 1;
}

void CGraph2DInfoVH::CalcTicks() {
    // The low target spaces the data ticks widely: a range of 0 to 100 gets a step of 50 here,
    // where the base class with target 5 gets 20.
    CalcNiceScale(xMin, xMax, 1, &xTickStart, &xTickStep);
    CalcNiceScale(yMin, yMax, 3, &yTickStart, &yTickStep);
}

// ---- CGraph2DDataVH

CGraph2DDataVH::~CGraph2DDataVH() = default;

void CGraph2DDataVH::Draw(CDC* dc, const CGraph2DInfoVH& info) const {
    DrawPoints(dc, info, info.orientation != 0);
}

// ---- Rotated text

void TextOutRotated(CDC* dc, int x, int y, const QString& text, Qt::Alignment align) {
    if (text.isEmpty()) return;
    QPainter* painter = dc->Painter();
    const int length = dc->GetTextExtent(text).width();
    int start = 0;  // along the text, measured upward from the reference point
    // After the turn, positive text x runs up the screen, so a start of -length puts the text
    // below the reference point with its end on it.
    if (align & Qt::AlignRight) start = -length;
    if (align & Qt::AlignHCenter) start = -length / 2;
    painter->save();
    // The translation must come before the rotation, so that the text turns about (x, y) and not
    // about the painter's origin.
    painter->translate(x, y);
    painter->rotate(-90.0);
    dc->TextOut(start, 0, text);
    painter->restore();
}

// ---- CGraph2DGridVH

CGraph2DGridVH::CGraph2DGridVH() {
    // These assignments run after the base class has set its own defaults and so replace them.
    backColor = GetSysColor(COLOR_BTNFACE);
    textColor = 0x000000;
    frameColor = 0x000000;
    gridColor = 0x000000;
    plotColor = 0xFFFFFF;
    xDecimals = 1;
    yDecimals = 2;
}

CGraph2DGridVH::~CGraph2DGridVH() = default;

void CGraph2DGridVH::Draw(CDC* dc, const CRect& area, const CRect& frame,
                          const CGraph2DInfoVH& info, int c) const {
    const bool printing = dc->IsPrinting();
    const bool vertical = info.orientation != 0;
    const int L = frame.left, T = frame.top, R2 = frame.right, B2 = frame.bottom;
    QSize unit = dc->GetTextExtent(QStringLiteral("W"));
    // From here on, w is the letter height and h the letter width on a vertical printout, which
    // changes the tick lengths and gaps computed from them.
    if (printing && vertical) unit.transpose();
    const int w = unit.width();
    const int h = unit.height();
    // The framed plot: the inset part along the data axis, all of F across.
    const CRect framed =
        vertical ? CRect{L, T + c, R2, B2 - 2 * c} : CRect{L + c, T, R2 - 2 * c, B2};
    // The frame arrives 2 * c longer than the plot along the data axis; taking that off gives the
    // plot's own end again.
    const int dataEnd = vertical ? B2 - 2 * c : R2 - 2 * c;
    const int dataStart = vertical ? T + c : L + c;

    dc->FillSolidRect(area.left, area.top, area.right, area.bottom,
                      printing ? 0xFFFFFF : backColor);
    dc->SetTextColor(printing ? 0x000000 : textColor);
    dc->FillSolidRect(framed.left, framed.top, framed.right + 1, framed.bottom + 1,
                      printing ? 0xFFFFFF : plotColor);
    const COLORREF frameCol = printing ? 0x000000 : frameColor;
    dc->SetPen(frameCol);

    // Data-axis ticks.
    ForEachTick(info.xTickStart, info.xTickStep, info.xMax, [&](double v) {
        const int p = info.ToPixel(0, v);
        // Leaves out this tick only; the loop goes on. The transform puts the axis maximum c
        // pixels beyond dataEnd, so ticks can fall there.
        if (p > dataEnd) return;
        const QString label = FormatLabel(v, xDecimals);
        if (!vertical) {
            dc->Line(p, B2, p, B2 + h / 2);
            dc->TextOut(p - dc->GetTextExtent(label).width() / 2, B2 + h / 2 + 1, label);
        } else {
            dc->Line(R2, p, R2 + h / 2, p);
            // With w and h swapped in print, both forms leave half a letter height between the
            // frame and the label.
            const int x = printing ? R2 + w / 2 + 1 : R2 + h / 2 + 1;
            TextOutRotated(dc, x, p, label, Qt::AlignHCenter);
        }
    });
    const QString xText = QString::fromStdString(xCaption);
    const QSize xSize = dc->GetTextExtent(xText);
    if (!vertical) {
        dc->TextOut(R2 - 2 * c - xSize.width(), B2 + xSize.height() * 3 / 2, xText);
    } else {
        // Right alignment makes the upward text end at the plot's top edge, where the data axis
        // starts.
        TextOutRotated(dc, R2 + xSize.height() * 3 / 2, T + c, xText, Qt::AlignRight);
    }

    // Value-axis ticks.
    ForEachTick(info.yTickStart, info.yTickStep, info.yMax, [&](double v) {
        const int q = info.ToPixel(1, v);
        const QString label = FormatLabel(v, yDecimals);
        const QSize size = dc->GetTextExtent(label);
        if (!vertical) {
            dc->Line(L + c, q, L + c - w / 2, q);
            dc->TextOut(L + c - size.width() - w / 2, q - size.height() / 2, label);
        } else {
            dc->Line(q, B2 - 2 * c, q, B2 - 2 * c + h / 2);
            if (printing) {
                TextOutRotated(dc, q - size.height() / 2, B2 + h / 2 + size.width(), label,
                               Qt::AlignLeft);
            } else {
                // The text starts at its bottom end, so adding its width leaves the top end w
                // below the plot; q - h / 2 centres it on the tick.
                TextOutRotated(dc, q - h / 2, B2 - 2 * c + size.width() + w, label, Qt::AlignLeft);
            }
        }
    });
    const QString yText = QString::fromStdString(yCaption);
    const QSize ySize = dc->GetTextExtent(yText);
    if (!vertical) {
        // Right-aligned: the caption ends above the plot's left edge.
        dc->TextOut(L + c - ySize.width(), T - ySize.height() * 3 / 2, yText);
    } else if (printing) {
        TextOutRotated(dc, L - ySize.height() * 3 / 2, B2, yText, Qt::AlignRight);
    } else {
        // Multiplying before dividing keeps the fraction in integers: a height of 15 gives 195 /
        // 10 = 19.
        TextOutRotated(dc, L - ySize.height() * 13 / 10, B2 - 2 * c + w, yText, Qt::AlignRight);
    }

    // Grid.
    dc->SetPen(printing ? 0x404040 : gridColor, Qt::DotLine);
    ForEachTick(info.xTickStart, info.xTickStep, info.xMax, [&](double v) {
        const int p = info.ToPixel(0, v);
        if (p < dataStart || p > dataEnd) return;
        if (!vertical) {
            dc->Line(p, T, p, B2);
        } else {
            dc->Line(L, p, R2, p);
        }
    });
    ForEachTick(info.yTickStart, info.yTickStep, info.yMax, [&](double v) {
        const int q = info.ToPixel(1, v);
        if (!vertical) {
            dc->Line(L + c, q, R2 - 2 * c, q);
        } else {
            dc->Line(q, T + c, q, B2 - 2 * c);
        }
    });

    // Frame around the framed plot.
    dc->SetPen(frameCol);
    // Drawn after the grid so that the frame covers dotted lines that run along its edges.
    dc->MoveTo(framed.left, framed.top);
    dc->LineTo(framed.left, framed.bottom);
    dc->LineTo(framed.right, framed.bottom);
    dc->LineTo(framed.right, framed.top);
    dc->LineTo(framed.left, framed.top);
}

// ---- CGraph2DVH

CGraph2DVH::~CGraph2DVH() = default;

void CGraph2DVH::SetCursorLine(double position, int visible) {
    cursor_.position = position;
    cursor_.visible = visible;
    dirty_ = 1;
}

void CGraph2DVH::SetRangeStartLine(double position, int visible) {
    rangeStart_.position = position;
    rangeStart_.visible = visible;
    dirty_ = 1;
}

void CGraph2DVH::SetRangeEndLine(double position, int visible) {
    rangeEnd_.position = position;
    rangeEnd_.visible = visible;
    dirty_ = 1;
}

// Leaves the dirty flag alone, so the new colour shows only at the next drawing that something
// else causes.
int CGraph2DVH::SetCursorLineColor(COLORREF color) {
    cursor_.color = color;
    return 1;
}

int CGraph2DVH::SetRangeStartLineColor(COLORREF color) {
    rangeStart_.color = color;
    return 1;
}

int CGraph2DVH::SetRangeEndLineColor(COLORREF color) {
    rangeEnd_.color = color;
    return 1;
}

// Replaces the whole record. Unlike the lines, which need visible to be exactly 1, a mark is drawn
// for any nonzero value.
int CGraph2DVH::SetMaxMark(double x, double y, int visible) {
    maxMark_ = tagGRAPH_MARK_INFO{x, y, visible};
    return 1;
}

int CGraph2DVH::SetMinMark(double x, double y, int visible) {
    minMark_ = tagGRAPH_MARK_INFO{x, y, visible};
    return 1;
}

// A rectangle without width or height brings back the layout computed from the font size, because
// Draw tests for both.
void CGraph2DVH::SetFixedPlotRect(int left, int top, int right, int bottom) {
    fixedPlot_ = CRect{left, top, right, bottom};
    fixed_ = 1;
}

void CGraph2DVH::SetTitle(const char* text) {
    // A changed title must be drawn: the window redraws its picture only when the model is dirty.
    const std::string title = text != nullptr ? text : "";
    // Setting the same title again causes no redraw. A null text counts as an empty title.
    if (title == title_) return;
    title_ = title;
    dirty_ = 1;
}

void CGraph2DVH::Draw(CDC* dc, int left, int top, int right, int bottom) {
    dirty_ = 0;
    if (dc == nullptr) return;
    const bool printing = dc->IsPrinting();
    const bool vertical = info.orientation != 0;
    const int c = printing ? 0 : 10;
    QPainter* painter = dc->Painter();
    painter->save();
    if (printing) {
        // 9 points raised a tenth at a time until the height exceeds 90 tenths.
        QFont font = MakeScreenFont("MS Sans Serif", 9);
        int tenths = 90;
        // One pass is enough: 90 becomes 91 and the loop ends, giving 9.1 points.
        for (int step = 0; step < 100 && tenths <= 90; ++step) ++tenths;
        font.setPointSizeF(tenths / 10.0);
        dc->SetFont(font);
    } else {
        QFont font = MakeScreenFont("Courier New", IsJapaneseUi() ? 10 : 9);
        // Lets Qt choose another fixed-pitch font where Courier New is not installed.
        font.setStyleHint(QFont::Monospace);
        dc->SetFont(font);
    }
    // Measured after the font is selected, since the margins and the mark size follow from it.
    const QSize unit = dc->GetTextExtent(QStringLiteral("W"));
    const int w = unit.width();
    const int h = unit.height();

    const CRect area{left, top, right, bottom};
    if (fixed_ && fixedPlot_.Width() != 0 && fixedPlot_.Height() != 0) {
        plot_ = fixedPlot_;
    } else {
        // Margins in letter sizes leave room for labels and captions: with w = 7 and h = 15 the
        // plot starts 42 pixels from the left and ends 45 above the bottom.
        plot_ = CRect{left + 6 * w, top + 2 * h, right - 3 * w, bottom - 3 * h};
    }
    const int L = plot_.left, T = plot_.top, R = plot_.right, B = plot_.bottom;
    if (info.xAutoScale) ScaleToData(0);
    // The test for series keeps scaleYOnce pending while the graph is empty; otherwise the single
    // scaling would be spent before there is anything to scale to.
    if ((info.yAutoScale || scaleYOnce) && !series_.empty()) {
        ScaleToData(1);
        scaleYOnce = 0;
    }
    if (vertical) {
        info.SetTransform(L, T + c, R, B + c);
    } else {
        // Both ends move by c, so the scale still spreads the range over the full plot width. With
        // L = 100, R = 300 and c = 10, X min lies at 110 and X max at 310.
        info.SetTransform(L + c, T, R + c, B);
    }
    info.CalcTicks();
    // Extended by 2 * c along the data axis, as the grid expects; it subtracts the same amount to
    // find the plot's end.
    const CRect frame = vertical ? CRect{L, T, R, B + 2 * c} : CRect{L, T, R + 2 * c, B};
    grid.Draw(dc, area, frame, info, c);

    // Drawn before the clip is set, because the title lies outside the plot and would be cut off.
    if (titleShown && !title_.empty()) {
        const QString text = QString::fromStdString(title_);
        if (vertical) {
            TextOutRotated(dc, static_cast<int>(L - 1.2 * h), static_cast<int>(B - 0.8 * w), text,
                           Qt::AlignLeft);
        } else {
            dc->TextOut(static_cast<int>(L + c + 0.8 * w), static_cast<int>(T - 1.2 * h), text);
        }
    }

    if (vertical) {
        dc->SetClip(L, T + c, R + 1, B - c + 1);
    } else {
        dc->SetClip(L + c, T, R - c + 1, B + 1);
    }
    // Later series paint over earlier ones.
    for (const auto& s : series_) s->Draw(dc, info);

    const bool hasData = HasData() != 0;
    if (hasData) {
        // The clip is still active here, so a line whose position lies outside the plot does not
        // run over the labels.
        for (const tagGRAPH_LINE_INFO* line : {&cursor_, &rangeStart_, &rangeEnd_}) {
            if (line->visible != 1) continue;
            const int p = info.ToPixel(0, line->position);
            dc->SetPen(line->color);
            if (vertical) {
                dc->Line(R, p, L, p);
            } else {
                dc->Line(p, T, p, B);
            }
        }
    }
    // Lets marks reach past the plot edge. In this mode they are also drawn without any data.
    if (marksUnclipped) dc->RemoveClip();
    if (hasData || marksUnclipped) {
        dc->SetPen(markColor_);
        dc->SetBrush(markColor_);
        const int s = EvenMarkSize(w);
        const int half = s / 2;
        for (const auto& [mark, isMax] :
             {std::pair{&maxMark_, true}, std::pair{&minMark_, false}}) {
            if (!mark->visible) continue;
            const int p = info.ToPixel(0, mark->x);
            const int v = info.ToPixel(1, mark->y);
            // Smaller pixels mean larger values in both orientations, so one formula puts the
            // maximum's base beyond the peak and the minimum's below the dip. With v = 100 and s =
            // 8 the bases are 92 and 108.
            const int base = isMax ? v - s : v + s;
            const QPoint apex = vertical ? QPoint(v, p) : QPoint(p, v);
            // Tests the tip only, against the extended frame; this is what keeps far-off marks
            // away when the clip has been removed.
            if (apex.x() < frame.left || apex.x() > frame.right || apex.y() < frame.top ||
                apex.y() > frame.bottom)
                continue;
            QPoint triangle[3];
            if (vertical) {
                triangle[0] = apex;
                triangle[1] = QPoint(base, p - half);
                triangle[2] = QPoint(base, p + half);
            } else {
                triangle[0] = apex;
                triangle[1] = QPoint(p - half, base);
                triangle[2] = QPoint(p + half, base);
            }
            dc->Polygon(triangle, 3);
        }
    }
    // Needed for the case where the marks were drawn clipped and the clip is still set.
    dc->RemoveClip();
    painter->restore();
}
