/*
 * Draws what lies behind the series: the background, the plot area, ticks with labels, captions,
 * dotted grid lines and finally the frame, which covers the ends of the grid lines. Positions come
 * from info, whose transform and ticks must be ready before Draw is called. When printing, fixed
 * white, black and grey replace the configured colours.
 */
#include "Graph2DGrid.h"

#include <cstdio>

#include "Dc.h"

CGraph2DGrid::~CGraph2DGrid() = default;

QString FormatLabel(double value, int decimals) {
    // QString::asprintf formats with the C locale whatever the user's locale is.
    return QString::asprintf("%.*lf", decimals, value);
}

// A null text clears the caption; an axis other than 0 or 1 changes nothing and returns 0.
int CGraph2DGrid::SetCaption(int axis, const char* text) {
    if (axis != 0 && axis != 1) return 0;
    (axis == 0 ? xCaption : yCaption) = text != nullptr ? text : "";
    return 1;
}

void CGraph2DGrid::SetDecimals(int axis, int decimals) {
    if (axis == 0) xDecimals = decimals;
    if (axis == 1) yDecimals = decimals;
}

void CGraph2DGrid::Draw(CDC* dc, const CRect& area, const CRect& plot,
                        const CGraph2DInfo& info) const {
    const bool printing = dc->IsPrinting();
    // Measured in the context's current font, so tick lengths and label offsets follow the font
    // the caller has set.
    const QSize unit = dc->GetTextExtent(QStringLiteral("W"));
    const int w = unit.width();
    const int h = unit.height();

    dc->FillSolidRect(area.left, area.top, area.right, area.bottom,
                      printing ? 0xFFFFFF : backColor);
    dc->SetTextColor(printing ? 0x000000 : textColor);
    // The + 1 takes in the plot's right and bottom pixels, which FillSolidRect would leave out.
    dc->FillSolidRect(plot.left, plot.top, plot.right + 1, plot.bottom + 1,
                      printing ? 0xFFFFFF : plotColor);
    const COLORREF frame = printing ? 0x000000 : frameColor;
    dc->SetPen(frame);

    ForEachTick(info.xTickStart, info.xTickStep, info.xMax, [&](double v) {
        const int x = info.ToPixel(0, v);
        dc->Line(x, plot.bottom, x, plot.bottom + h / 2);
        const QString label = FormatLabel(v, xDecimals);
        // Centres the label under its tick: a label 30 pixels wide at x = 100 starts at 85, one
        // pixel below the tick's end.
        dc->TextOut(x - dc->GetTextExtent(label).width() / 2, plot.bottom + h / 2 + 1, label);
    });
    const QString xText = QString::fromStdString(xCaption);
    const QSize xSize = dc->GetTextExtent(xText);
    // Right-aligned with the plot and resting on the bottom edge of the area, below the tick
    // labels.
    dc->TextOut(plot.right - xSize.width(), area.bottom - xSize.height(), xText);

    ForEachTick(info.yTickStart, info.yTickStep, info.yMax, [&](double v) {
        const int y = info.ToPixel(1, v);
        dc->Line(plot.left, y, plot.left - w / 2, y);
        const QString label = FormatLabel(v, yDecimals);
        const QSize size = dc->GetTextExtent(label);
        // Ends where the tick begins and is centred on it vertically, so labels of different
        // widths line up on the right.
        dc->TextOut(plot.left - size.width() - w / 2, y - size.height() / 2, label);
    });
    dc->TextOut(area.left, area.top, QString::fromStdString(yCaption));

    dc->SetPen(printing ? 0x404040 : gridColor, Qt::DotLine);
    ForEachTick(info.xTickStart, info.xTickStep, info.xMax, [&](double v) {
        const int x = info.ToPixel(0, v);
        dc->Line(x, plot.top, x, plot.bottom);
    });
    ForEachTick(info.yTickStart, info.yTickStep, info.yMax, [&](double v) {
        const int y = info.ToPixel(1, v);
        dc->Line(plot.left, y, plot.right, y);
    });

    // The dotted grid pen is still set, so the solid one must be chosen again. The four LineTo
    // calls continue from one another and close the frame at its top-left corner.
    dc->SetPen(frame);
    dc->MoveTo(plot.left, plot.top);
    dc->LineTo(plot.left, plot.bottom);
    dc->LineTo(plot.right, plot.bottom);
    dc->LineTo(plot.right, plot.top);
    dc->LineTo(plot.left, plot.top);
}
