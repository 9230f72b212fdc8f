// The image view's printed page: the frame number, the image statistics with the cursor row,
// the statistics of the two cursor lines, the image level, and the image (with the profiles
// beside it when they are shown). The view hands over its results and draws its windows into
// the boxes the page gives.
#pragma once

#include <QRect>
#include <QSize>
#include <functional>
#include <string>

class CDC;
class CViewPrintPage;

// The statistics of one cursor line: positions along the line (truncated when printed).
struct tagLINE_PRINT_INFO {
    double maxPosition = 0.0;
    double maxValue = 0.0;
    double minPosition = 0.0;
    double minValue = 0.0;
    double stdDev = 0.0;
    double mean = 0.0;
};

struct tagIMAGE_PRINT_INFO {
    int valid = 0;          // statistics valid: else every number prints as dashes
    int framePosition = 0;  // printed 1-based
    int unitId = 0;         // image unit id (0 ADU)
    std::string unit;       // image unit text
    int maxX = 0, maxY = 0;
    double maxValue = 0.0;
    int minX = 0, minY = 0;
    double minValue = 0.0;
    int cursorX = 0, cursorY = 0;  // the document's cursor
    double cursorValue = 0.0;
    double stdDev = 0.0;
    double mean = 0.0;
    double levelMinimum = 0.0;
    double levelMaximum = 0.0;
    tagLINE_PRINT_INFO column;  // the column at the cursor X (positions are rows)
    tagLINE_PRINT_INFO row;     // the row at the cursor Y (positions are columns)
    int profileShown = 0;
    int imageWidth = 0;  // the displayed image size
    int imageHeight = 0;
    // Draws the image fitted into the box and answers the size it drew.
    std::function<QSize(CDC& dc, const QRect& box)> drawImage;
    // Draw the X profile (data axis fixed to [0, width - 1]) and the Y profile ([0, height - 1])
    // with their plot rectangles set to the box.
    std::function<void(CDC& dc, const QRect& box)> drawXProfile;
    std::function<void(CDC& dc, const QRect& box)> drawYProfile;
};

// Prints the page (title "Image") on the page frame. Afterwards the view re-arranges its
// windows for the screen.
void PrintImagePage(CViewPrintPage& page, const tagIMAGE_PRINT_INFO& info);
