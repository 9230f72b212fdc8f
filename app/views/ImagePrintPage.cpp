/*
 * Lays out one printed page from a filled tagIMAGE_PRINT_INFO: two columns of text at the top and
 * the image, with or without its two profiles, below them. The font is fitted first, because the
 * later coordinates are built from text widths and heights. Both text columns count their rows
 * from the same start, and the graphics begin a fixed number of rows lower. The image and the
 * profiles are drawn by the callbacks in the info, which receive boxes computed here.
 */
#include "ImagePrintPage.h"

#include <algorithm>
#include <cmath>

#include "ViewPrint.h"
#include "ViewStatistics.h"
#include "ViewStrings.h"

void PrintImagePage(CViewPrintPage& page, const tagIMAGE_PRINT_INFO& info) {
    const std::string labelColumn = ViewString(IDS_VIEW_MEASURE_DATA_TYPE);
    const std::string sdLabel = ViewString(IDS_VIEW_STD_DEV);
    const std::string number = ViewString(IDS_VIEW_NUMBER_WIDTH);
    const std::string pixel = ViewString(IDS_VIEW_PIXEL_WIDTH);
    const std::string xOpen = ViewString(IDS_VIEW_X_OPEN);
    const std::string ySep = ViewString(IDS_VIEW_Y_SEP);
    const std::string zSep = ViewString(IDS_VIEW_Z_SEP);
    const std::string open = ViewString(IDS_VIEW_OPEN);
    const std::string close = ViewString(IDS_VIEW_CLOSE);
    const std::string maximum = ViewString(IDS_VIEW_MAXIMUM);
    const std::string minimum = ViewString(IDS_VIEW_MINIMUM);

    // The sum holds the widths that make up x2 below plus one deviation label and number cell,
    // with zSep and "WWWW" to spare. It is passed as a function because the widths change with the
    // font. A cell added to the right column has to be added here too, or it can run past the
    // fitted width.
    page.FitFont([&] {
        return page.TextWidth(labelColumn) + 3 * page.TextWidth(pixel) + page.TextWidth(sdLabel) +
               page.TextWidth(xOpen) + page.TextWidth(ySep) + page.TextWidth(zSep) +
               page.TextWidth(close) + page.TextWidth(number) + page.TextWidth(open) +
               page.TextWidth(close) + page.TextWidth("WWWW") + 2 * page.Margin();
    });
    page.PrintHeader(ViewString(IDS_VIEW_TITLE_IMAGE));
    const int h = page.TextHeight();
    const int x = page.x;
    const int cells = x + page.TextWidth(labelColumn);
    const bool valid = info.valid != 0;

    page.TextOut(x, page.y, ViewString(IDS_VIEW_FRAME_NO));
    page.TextOut(cells, page.y, FormatC("[ %d ]", info.framePosition + 1));
    page.y += 2 * h;
    // Row 0 of both columns: the left one advances y as it prints, while the right one and the
    // graphics count rows from here.
    const int y0 = page.y;

    // While the statistics are not valid these print dashes, so the page keeps the same rows and
    // cells.
    auto pos = [&](int value) { return valid ? FormatPixel(value) : DashesInteger(); };
    auto val = [&](double value) {
        return valid ? FormatValue(value, info.unitId) : DashesValue(info.unitId);
    };
    auto real = [&](double value) { return valid ? FormatReal(value) : DashesReal(); };

    // Left column: the image extremes and the cursor with both positions and the value.
    struct PointRow {
        std::string label;
        int px, py;
        double value;
    };
    const PointRow points[] = {
        {maximum, info.maxX, info.maxY, info.maxValue},
        {minimum, info.minX, info.minY, info.minValue},
        {ViewString(IDS_VIEW_CURSOR), info.cursorX, info.cursorY, info.cursorValue}};
    int y = y0;
    for (const PointRow& r : points) {
        page.TextOut(x, y, r.label);
        page.Cell(
            cells, y,
            {{xOpen, pixel, pos(r.px)}, {ySep, pixel, pos(r.py)}, {zSep, number, val(r.value)}},
            &info.unit);
        y += h;
    }
    // The two cursor lines: a heading, then maximum and minimum indented by the label column.
    auto lineBlock = [&](unsigned heading, const std::string& separator,
                         const tagLINE_PRINT_INFO& line) {
        page.TextOut(x, y, ViewString(heading));
        y += h;
        const std::pair<const std::string*, std::pair<double, double>> rows[] = {
            {&maximum, {line.maxPosition, line.maxValue}},
            {&minimum, {line.minPosition, line.minValue}}};
        for (const auto& [label, point] : rows) {
            page.TextOut(cells, y, *label);
            page.Cell(cells + page.TextWidth(maximum), y,
                      {{separator, pixel, valid ? FormatPixel(point.first) : DashesInteger()},
                       {zSep, number, val(point.second)}},
                      &info.unit);
            y += h;
        }
    };
    // Each block takes three rows. After the three point rows the column's extremes land on rows 4
    // and 5 and the row's on 7 and 8. Positions along a column are rows, hence the Y text for the
    // first block.
    lineBlock(IDS_VIEW_CURSOR_X_LINE, ViewString(IDS_VIEW_Y_OPEN_SPACED), info.column);
    lineBlock(IDS_VIEW_CURSOR_Y_LINE, ViewString(IDS_VIEW_X_OPEN_SPACED), info.row);

    // Right column: deviation and average of the image, the image level, and those of the
    // two lines beside their blocks.
    const int x2 = page.Left() + page.TextWidth(labelColumn) + 3 * page.TextWidth(pixel) +
                   2 * page.Margin() + page.TextWidth(xOpen) + page.TextWidth(ySep) +
                   page.TextWidth(close);
    const int cells2 = x2 + page.TextWidth(sdLabel);
    auto spread = [&](int row, double sd, double mean) {
        page.TextOut(x2, y0 + row * h, sdLabel);
        page.Cell(cells2, y0 + row * h, {{open, number, real(sd)}}, &info.unit);
        page.TextOut(x2, y0 + (row + 1) * h, ViewString(IDS_VIEW_AVERAGE));
        page.Cell(cells2, y0 + (row + 1) * h, {{open, number, real(mean)}}, &info.unit);
    };
    spread(0, info.stdDev, info.mean);
    page.TextOut(x2, y0 + 2 * h, ViewString(IDS_VIEW_IMAGE_LEVEL));
    auto level = [&](double value) { return valid ? FormatPixel(value) : DashesInteger(); };
    page.Cell(cells2, y0 + 2 * h,
              {{"[ Min:", "999999 ", level(info.levelMinimum)},
               {", Max:", "999999 ", level(info.levelMaximum)}},
              nullptr);
    // Rows 4 and 7 are the maximum rows of the two blocks on the left. A row added there shifts
    // these numbers and the 11 below.
    spread(4, info.column.stdDev, info.column.mean);
    spread(7, info.row.stdDev, info.row.mean);

    // The graphics below the text block.
    const int top = y0 + 11 * h;
    CDC& dc = page.Dc();
    // The text is already on the page, so a missing image or callback just leaves out the
    // graphics.
    if (info.imageWidth <= 0 || info.imageHeight <= 0 || !info.drawImage) return;
    if (info.profileShown == 0) {
        const QRect box = page.GraphicBox(top, true);
        if (box.width() <= 0 || box.height() <= 0) return;
        const QSize drawn = info.drawImage(dc, box);
        page.NoteBox("image", QRect(box.topLeft(), drawn));
        return;
    }
    const QRect box = page.GraphicBox(top, false);
    if (box.width() <= 0 || box.height() <= 0) return;
    // The scale at which the image alone would fill the box; it serves to size the profile strip
    // p, 28 percent of the longer side. A 2000 x 1000 image in a 1000 x 800 box gives s = 0.5, a
    // size of 1000 x 500 and p = 280.
    const double s = std::min(static_cast<double>(box.width()) / info.imageWidth,
                              static_cast<double>(box.height()) / info.imageHeight);
    const int sw = static_cast<int>(s * info.imageWidth);
    const int sh = static_cast<int>(s * info.imageHeight);
    const int p = std::max(static_cast<int>(sh * 0.28), static_cast<int>(sw * 0.28));
    const int ww = page.TextWidth("W");
    const int hh = page.TextHeight();
    const int boxRight = box.left() + box.width();
    const int boxBottom = box.top() + box.height();
    // Keeps p free on the right and below for the profiles. The corners of a QRect are inclusive,
    // hence the - 1: in the example above with ww = 10 the image gets 1000 - 120 - 280 = 600 by
    // 800 - 280 = 520.
    const QRect imageBox(QPoint(box.left() + 12 * ww, box.top() + std::max(0, 20 * ww - sh)),
                         QPoint(boxRight - p - 1, boxBottom - p - 1));
    if (imageBox.width() <= 0 || imageBox.height() <= 0) return;
    const QSize drawn = info.drawImage(dc, imageBox);
    const int il = imageBox.left(), it = imageBox.top();
    const int dw = drawn.width(), dh = drawn.height();
    page.NoteBox("image", QRect(il, it, dw, dh));
    if (dw <= 0 || dh <= 0) return;
    // The profiles line up with the image as drawn, not with its box. Each is p - 3 * hh deep, so
    // when p is no more than three text lines the box is empty and the profile is skipped.
    const QRect xBox(QPoint(il, it + dh + 3 * hh), QPoint(il + dw - 1, it + dh + p - 1));
    const QRect yBox(QPoint(il + dw + 3 * hh, it), QPoint(il + dw + p - 1, it + dh - 1));
    if (info.drawXProfile && xBox.width() > 0 && xBox.height() > 0) {
        page.NoteBox("x profile", xBox);
        info.drawXProfile(dc, xBox);
    }
    if (info.drawYProfile && yBox.width() > 0 && yBox.height() > 0) {
        page.NoteBox("y profile", yBox);
        info.drawYProfile(dc, yBox);
    }
}
