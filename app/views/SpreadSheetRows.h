// CSpreadSheetRows: the spreadsheet view's cells, read from the document only where the grid asks
// for them. A data row (a statistic, a frame's line, a row of the image) is read a segment at a
// time (the whole row, or one display row of a frame in the frame-sequence layout, whose rows are
// whole frames) into a small cache of the segments read last, so that what the sheet costs
// follows what it shows, not the frames the document counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

#include "SpreadSheetGrid.h"

class CVornAPLDoc;

class CSpreadSheetRows : public CSheetCells {
public:
    enum Kind {
        ROWS_LINE,            // statistics, then row 0 of each frame
        ROWS_X_PROFILE,       // the row at the cursor of each frame
        ROWS_Y_PROFILE,       // the column at the cursor of each frame
        ROWS_FRAME_SEQUENCE,  // statistics, then each frame flattened row by row
        ROWS_IMAGE,           // the display rows of the frame at a position
    };
    // What a rebuild fixes: the layout and its shape, the orientation, the line or frame the
    // layout reads, and the display size the document had (segments read after the document's
    // format changed, before the view's next rebuild, are zero).
    struct Shape {
        Kind kind = ROWS_IMAGE;
        int stride = 0;       // values a data row
        int dataRows = 0;     // statistics rows and frame rows, or image rows
        int captionRows = 0;  // 5 statistics rows in the line and frame-sequence layouts
        int rotate = 0, reverse = 0;
        int position = 0;           // the profile's cursor position, the image's frame position
        int width = 0, height = 0;  // the display size
        bool dark = false;          // a dark frame exists: every data row has dark values
    };

    // The most values the cache keeps over its segments (values, dark values and reals alike),
    // and the fewest segments it keeps whatever their length.
    static constexpr std::size_t kCachedValues = std::size_t{1} << 22;
    static constexpr std::size_t kCachedSegments = 64;

    // Empty: no document, every cell null.
    void Reset(CVornAPLDoc* doc, const Shape& shape);
    std::uint16_t* Cell(int x, int y, bool dark) override;
    bool Real(int kind, int x, double* value) override;

    const Shape& GetShape() const { return m_shape; }
    // The segments read from the document since the last Reset (the work the sheet's painting
    // did).
    std::size_t SegmentsRead() const { return m_segmentsRead; }

private:
    struct Segment {
        std::vector<std::uint16_t> values;
        std::vector<std::uint16_t> dark;
        std::vector<double> reals;
    };
    // Kind of a cached segment: 0 values and dark values, 1 the average reals, 2 the deviations.
    Segment* Fetch(int kind, int y, int segment);
    void Read(int kind, int y, int segment, Segment& s);
    int SegmentLength() const;
    static std::uint64_t Key(int kind, int y, int segment) {
        return static_cast<std::uint64_t>(kind) << 62 |
               static_cast<std::uint64_t>(static_cast<std::uint32_t>(y)) << 24 |
               static_cast<std::uint64_t>(static_cast<std::uint32_t>(segment) & 0xFFFFFFu);
    }

    CVornAPLDoc* m_doc = nullptr;
    Shape m_shape;
    // Most recently used first.
    std::list<std::pair<std::uint64_t, Segment>> m_order;
    std::unordered_map<std::uint64_t, std::list<std::pair<std::uint64_t, Segment>>::iterator>
        m_index;
    std::size_t m_cachedValues = 0;
    std::size_t m_segmentsRead = 0;
};
