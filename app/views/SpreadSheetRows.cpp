#include "SpreadSheetRows.h"

#include <algorithm>
#include <new>

#include "VornAPLDoc.h"

namespace {
constexpr int kStatisticsRows = 5;
// AVE, SD, P-P, MAX, MIN.
const int kStatisticKinds[kStatisticsRows] = {STAT_AVE, STAT_SD, STAT_PP, STAT_MAX, STAT_MIN};
}  // namespace

void CSpreadSheetRows::Reset(CVornAPLDoc* doc, const Shape& shape) {
    m_doc = doc;
    m_shape = shape;
    m_order.clear();
    m_index.clear();
    m_cachedValues = 0;
    m_segmentsRead = 0;
}

int CSpreadSheetRows::SegmentLength() const {
    // A frame of the frame-sequence layout is read a display row at a time.
    if (m_shape.kind == ROWS_FRAME_SEQUENCE) return std::max(m_shape.width, 1);
    return std::max(m_shape.stride, 1);
}

std::uint16_t* CSpreadSheetRows::Cell(int x, int y, bool dark) {
    if (m_doc == nullptr || x < 0 || y < 0 || x >= m_shape.stride || y >= m_shape.dataRows)
        return nullptr;
    if (dark && !m_shape.dark) return nullptr;
    const int length = SegmentLength();
    Segment* s = Fetch(0, y, x / length);
    if (s == nullptr) return nullptr;
    std::vector<std::uint16_t>& values = dark ? s->dark : s->values;
    const std::size_t at = static_cast<std::size_t>(x % length);
    return at < values.size() ? &values[at] : nullptr;
}

bool CSpreadSheetRows::Real(int kind, int x, double* value) {
    if (m_doc == nullptr || (kind != 0 && kind != 1) || x < 0 || x >= m_shape.stride) return false;
    if (m_shape.kind != ROWS_LINE && m_shape.kind != ROWS_FRAME_SEQUENCE) return false;
    const int length = SegmentLength();
    Segment* s = Fetch(1 + kind, 0, x / length);
    const std::size_t at = static_cast<std::size_t>(x % length);
    if (s == nullptr || at >= s->reals.size()) return false;
    *value = s->reals[at];
    return true;
}

CSpreadSheetRows::Segment* CSpreadSheetRows::Fetch(int kind, int y, int segment) {
    const std::uint64_t key = Key(kind, y, segment);
    if (auto it = m_index.find(key); it != m_index.end()) {
        m_order.splice(m_order.begin(), m_order, it->second);
        return &it->second->second;
    }
    try {
        Segment s;
        Read(kind, y, segment, s);
        const std::size_t size = s.values.size() + s.dark.size() + s.reals.size();
        // The segments read longest ago make room.
        while (!m_order.empty() && m_order.size() >= kCachedSegments &&
               m_cachedValues + size > kCachedValues) {
            const auto& last = m_order.back();
            m_cachedValues -=
                last.second.values.size() + last.second.dark.size() + last.second.reals.size();
            m_index.erase(last.first);
            m_order.pop_back();
        }
        m_order.emplace_front(key, std::move(s));
        m_index[key] = m_order.begin();
        m_cachedValues += size;
        ++m_segmentsRead;
        return &m_order.front().second;
    } catch (const std::bad_alloc&) {
        return nullptr;  // an empty cell
    }
}

void CSpreadSheetRows::Read(int kind, int y, int segment, Segment& s) {
    const Shape& k = m_shape;
    const std::size_t length = static_cast<std::size_t>(SegmentLength());
    const bool sequence = k.kind == ROWS_FRAME_SEQUENCE;
    // The band of display rows a segment of the frame-sequence layout reads; the line layout's
    // statistics are its first row.
    const int band = sequence ? segment : 0;
    if (kind != 0) s.reals.assign(length, 0.0);
    else s.values.assign(length, 0);
    // Read under the frame-store lock (a measurement may be filling the store), and only while
    // the document's display size is the one the view was built for: until the view's next
    // rebuild, a changed format reads as zero.
    CFrameStoreGuard guard(m_doc->FrameStoreLock());
    int w = 0, h = 0;
    m_doc->GetImageSize(k.rotate, &w, &h);
    if (w != k.width || h != k.height || m_doc->GetRotateType() != k.rotate ||
        m_doc->GetReverseType() != k.reverse)
        return;
    const bool statistics = k.kind == ROWS_LINE || sequence;
    if (kind != 0) {
        if (statistics) m_doc->ExtractRealStatistic(s.reals.data(), kind - 1, 1, band);
        return;
    }
    std::uint16_t* values = s.values.data();
    if (statistics && y < k.captionRows) {
        m_doc->ExtractStatistic(values, kStatisticKinds[y], 1, band);
        if (k.dark) s.dark.assign(length, 0);  // the statistics have no dark values
        return;
    }
    const int frame = y - k.captionRows;
    int held = 0;
    switch (k.kind) {
        case ROWS_LINE:
            held = m_doc->ExtractLine(values, frame, 0, 0, k.rotate, k.reverse, 1);
            break;
        case ROWS_X_PROFILE:
            held = m_doc->ExtractLine(values, frame, 0, k.position, k.rotate, k.reverse, 1);
            break;
        case ROWS_Y_PROFILE:
            held = m_doc->ExtractLine(values, frame, 1, k.position, k.rotate, k.reverse, 1);
            break;
        case ROWS_FRAME_SEQUENCE:
            held = m_doc->ExtractFrameRows(values, frame, k.rotate, k.reverse, 1, segment, 1);
            break;
        case ROWS_IMAGE:
            held = m_doc->ExtractFrameRows(values, k.position, k.rotate, k.reverse, 1, y, 1);
            break;
    }
    if (held == 0) std::fill(s.values.begin(), s.values.end(), std::uint16_t{0});
    if (!k.dark) return;
    s.dark.assign(length, 0);
    // A frame that the store does not hold has zero dark values; the image shows the whole dark
    // frame whatever frame it shows.
    if (held == 0 && k.kind != ROWS_IMAGE) return;
    std::uint16_t* dark = s.dark.data();
    switch (k.kind) {
        case ROWS_LINE:
            m_doc->ExtractDarkLine(dark, 0, 0, k.rotate, k.reverse);
            break;
        case ROWS_X_PROFILE:
            m_doc->ExtractDarkLine(dark, 0, k.position, k.rotate, k.reverse);
            break;
        case ROWS_Y_PROFILE:
            m_doc->ExtractDarkLine(dark, 1, k.position, k.rotate, k.reverse);
            break;
        case ROWS_FRAME_SEQUENCE:
            m_doc->ExtractDarkLine(dark, 0, segment, k.rotate, k.reverse);
            break;
        case ROWS_IMAGE:
            m_doc->ExtractDarkLine(dark, 0, y, k.rotate, k.reverse);
            break;
    }
}
