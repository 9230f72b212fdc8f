#include "MeasureData.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

#include "plat/kernels.h"
#include "plat/mapped_block.h"
#include "StatTiles.h"
#include "plat/win.h"

#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define VORN_ARRAYS_POISONED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_ARRAYS_POISONED 1
#endif
#endif
#ifdef VORN_ARRAYS_POISONED
#include <sanitizer/asan_interface.h>
#endif

// ---------------------------------------------------------------------------------------------
// CMeasureArray

CMeasureArray::~CMeasureArray() { RemoveAll(); }

void CMeasureArray::RemoveAll() {
    delete[] m_entries;
    m_entries = nullptr;
    m_count = 0;
    m_capacity = 0;
}

bool CMeasureArray::Grow(int n) {
    void** entries = new (std::nothrow) void*[static_cast<std::size_t>(n)];
    if (entries == nullptr) return false;
    for (int i = 0; i < n; ++i) entries[i] = i < m_count ? m_entries[i] : nullptr;
    delete[] m_entries;
    m_entries = entries;
    m_capacity = n;
    return true;
}

int CMeasureArray::SetSize(int n) {
    if (n < 0) return 0;
    if (n == 0) {
        RemoveAll();
        return 1;
    }
    if (n == m_count) return 1;
    if (n > m_capacity) {
        if (!Grow(n)) return 0;
    } else {
        for (int i = m_count; i < n; ++i) m_entries[i] = nullptr;
    }
    m_count = n;
    return 1;
}

void* CMeasureArray::GetAt(int i) const { return i >= 0 && i < m_count ? m_entries[i] : nullptr; }

bool CMeasureArray::SetAt(int i, void* p) {
    if (i < 0 || i >= m_count) return false;
    m_entries[i] = p;
    return true;
}

int CMeasureArray::Add(void* p) {
    if (m_count == std::numeric_limits<int>::max()) return -1;
    if (m_count == m_capacity && !Grow(m_count + 1)) return -1;
    m_entries[m_count] = p;
    return m_count++;
}

bool CMeasureArray::InsertAt(int i, void* p) {
    if (i >= m_count) return Add(p) >= 0;
    if (i < 0) i = 0;
    if (m_count == m_capacity && !Grow(m_count + 1)) return false;
    std::memmove(m_entries + i + 1, m_entries + i,
                 static_cast<std::size_t>(m_count - i) * sizeof(void*));
    m_entries[i] = p;
    ++m_count;
    return true;
}

void CMeasureArray::RemoveAt(int i, int n) {
    if (i < 0 || i >= m_count || n < 1) return;
    n = std::min(n, m_count - i);
    std::memmove(m_entries + i, m_entries + i + n,
                 static_cast<std::size_t>(m_count - i - n) * sizeof(void*));
    m_count -= n;
}

// ---------------------------------------------------------------------------------------------
// HeldRows

void HeldRows::Hold(std::size_t left, std::size_t right, std::size_t y, unsigned int elementSize) {
    if (left > right || right > 0xFFFF || y > 0xFFFF) return;
    m_join = kHeldJoinBytes / std::max(elementSize, 1u);
    const auto row = static_cast<std::uint16_t>(y);
    if (!m_collected.empty()) {
        // The readers give a row's values left to right and a column's top to bottom: the last
        // span collected takes them in.
        HeldSpan& last = m_collected.back();
        if (last.top == row && last.bottom == row && last.left <= left &&
            left <= last.right + m_join) {
            last.right = std::max(last.right, static_cast<std::uint16_t>(right));
            return;
        }
        if (last.left == left && last.right == right && last.bottom + 1 == row) {
            last.bottom = row;
            return;
        }
    }
    m_collected.push_back(
        {static_cast<std::uint16_t>(left), row, static_cast<std::uint16_t>(right), row});
}

const std::vector<HeldSpan>& HeldRows::Spans() const {
    if (!m_collected.empty()) Merge();
    return m_spans;
}

void HeldRows::Merge() const {
    // Every span, merged and collected, one row at a time, by row and column.
    std::vector<HeldSpan> rows;
    for (const std::vector<HeldSpan>* from : {&m_spans, &m_collected})
        for (const HeldSpan& s : *from)
            for (std::size_t y = s.top; y <= s.bottom; ++y)
                rows.push_back({s.left, static_cast<std::uint16_t>(y), s.right,
                                static_cast<std::uint16_t>(y)});
    m_collected.clear();
    m_collected.shrink_to_fit();
    std::sort(rows.begin(), rows.end(), [](const HeldSpan& a, const HeldSpan& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    // A row's spans within `join` columns of each other join.
    std::size_t n = 0;
    for (const HeldSpan& s : rows) {
        if (n > 0 && rows[n - 1].top == s.top && s.left <= rows[n - 1].right + m_join)
            rows[n - 1].right = std::max(rows[n - 1].right, s.right);
        else rows[n++] = s;
    }
    rows.resize(n);
    // A row next to the band above it with the same columns joins the band.
    m_spans.clear();
    std::size_t band = 0;  // the first span of the last band
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t e = i;
        while (e < rows.size() && rows[e].top == rows[i].top) ++e;
        const std::size_t bandSize = m_spans.size() - band;
        const bool joins = bandSize == e - i && bandSize > 0 &&
                           m_spans[band].bottom + 1 == rows[i].top &&
                           std::equal(rows.begin() + static_cast<std::ptrdiff_t>(i),
                                      rows.begin() + static_cast<std::ptrdiff_t>(e),
                                      m_spans.begin() + static_cast<std::ptrdiff_t>(band),
                                      [](const HeldSpan& a, const HeldSpan& b) {
                                          return a.left == b.left && a.right == b.right;
                                      });
        if (joins) {
            for (std::size_t k = band; k < m_spans.size(); ++k) m_spans[k].bottom = rows[i].top;
        } else {
            band = m_spans.size();
            m_spans.insert(m_spans.end(), rows.begin() + static_cast<std::ptrdiff_t>(i),
                           rows.begin() + static_cast<std::ptrdiff_t>(e));
        }
        i = e;
    }
}

// ---------------------------------------------------------------------------------------------
// CMeasureData

namespace {

std::atomic<int> g_arrayAllocCountdown{-1};

// Statistics arrays are zero-filled without writing their pages: a large one is a block of its
// own (plat::MappedBlock, never a kept one, BlockReuse::Fresh), whose pages the kernel
// zero-fills when first touched, so a store whose statistics are never computed (an area
// measurement, a loaded file) costs no time for them, and its pages are those of the store's
// fill kind; a small one comes from calloc. The same holds under the address sanitizer, whose
// allocator would write the shadow of every byte of a large array twice (on allocating and on
// freeing it) however little of the array is used; there the bytes between a mapped array's end
// and its last page's end are poisoned, so that an overrun past the array is still reported.

bool IsMapped(std::size_t total) {
    constexpr std::size_t kMappedArrayBytes = 256 * 1024;
    return total >= kMappedArrayBytes;
}

// Marks the bytes of a mapped array's last page past its end unusable (under the address
// sanitizer; nothing otherwise), or usable again before the block is unmapped.
void PoisonTail(const plat::MappedBlock& block, std::size_t bytes, bool poison) {
#ifdef VORN_ARRAYS_POISONED
    const std::size_t tail = plat::MappedBlockBytes(bytes) - bytes;
    if (tail == 0) return;
    char* end = block.As<char>() + bytes;
    if (poison) __asan_poison_memory_region(end, tail);
    else __asan_unpoison_memory_region(end, tail);
#else
    (void)block, (void)bytes, (void)poison;
#endif
}

// The bytes of [p, p + bytes) that are in memory, counted by whole pages.
std::size_t ResidentBytes(const void* p, std::size_t bytes) {
    if (p == nullptr || bytes == 0) return 0;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(p) / page * page;
    const std::uintptr_t end =
        (reinterpret_cast<std::uintptr_t>(p) + bytes + page - 1) / page * page;
    std::vector<unsigned char> in((end - start) / page);
    if (::mincore(reinterpret_cast<void*>(start), end - start, in.data()) != 0) return 0;
    std::size_t n = 0;
    for (const unsigned char c : in) n += c & 1;
    return n * page;
}

// The mask of 4-byte elements by bits per pixel; 1- and 2-byte values are used as stored.
std::uint32_t ValueMask(int bits) {
    switch (bits) {
        case 8:
            return 0xFFu;
        case 10:
            return 0x3FFu;
        case 12:
            return 0xFFFu;
        case 14:
            return 0x3FFFu;
        case 16:
            return 0xFFFFu;
        default:
            return 0xFFFFFFFFu;
    }
}

std::uint32_t ReadDark(const void* dark, int size, std::size_t j) {
    switch (size) {
        case 1:
            return static_cast<const std::uint8_t*>(dark)[j];
        case 2:
            return static_cast<const std::uint16_t*>(dark)[j];
        default:
            return static_cast<const std::uint32_t*>(dark)[j];
    }
}

// Pixels per tile: the tile of every frame stays in the second-level cache between the pass
// of the sums and the pass of the deviations (StatTiles.h).
constexpr std::size_t kMaxTile = pic::kMaxStatTile;

struct StatTargets {
    void* ave;
    double* sd;
    void* max;
    void* min;
    void* pp;
    double* mean;
    double* sdCopy;
    double* rawMean;
    double* darkSum;
    void* rawMeanFrame;
    double* rawSum;
};

// 1- and 2-byte pixels: exact integer sums of the values and of their squares in one pass over
// the frames, tile by tile so that the tile's accumulators (22 bytes a pixel with the dark row)
// stay in half the second-level cache. The squared deviations follow from them exactly:
// n S = n sum(v^2) - (sum v)^2.
constexpr std::size_t kIntTile = pic::kMaxIntStatTile;

template <class T, bool Subtract, bool Full>
void AccumulateTileInt(const CMeasureArray& window, std::size_t j0, std::size_t len,
                       const T* darkTile, std::uint32_t* rawSum, std::uint32_t* darkSum,
                       std::uint64_t* squares, T* tmax, T* tmin) {
    const int entries = window.GetSize();
    for (int e = 0; e < entries; ++e) {
        const T* frame = static_cast<const T*>(window.GetAt(e));
        if (frame == nullptr) continue;
        frame += j0;
        for (std::size_t k = 0; k < len; ++k) {
            const T raw = frame[k];
            T v = raw;
            if constexpr (Subtract) {
                v = raw > darkTile[k] ? static_cast<T>(raw - darkTile[k]) : T(0);
                rawSum[k] += raw;
            }
            darkSum[k] += v;
            if constexpr (Full) {
                const std::uint32_t w = v;
                squares[k] += w * w;
                tmax[k] = std::max(tmax[k], v);
                tmin[k] = std::min(tmin[k], v);
            }
        }
    }
}

// The full tile of 16-bit pixels goes to the vector kernel, the group of frames sharing each
// load and store of the accumulators; other widths take the plain loop.
template <class T, bool Subtract>
void AccumulateTileFull(const CMeasureArray& window, const std::vector<const void*>& frames,
                        std::size_t j0, std::size_t len, const T* darkTile, std::uint32_t* rawSum,
                        std::uint32_t* darkSum, std::uint64_t* squares, T* tmax, T* tmin) {
    if constexpr (sizeof(T) == 2) {
        plat::kern::AccumulateColumns16(
            reinterpret_cast<const std::uint16_t* const*>(frames.data()),
            static_cast<int>(frames.size()), j0, len, Subtract ? darkTile : nullptr, rawSum,
            darkSum, squares, tmax, tmin);
    } else {
        AccumulateTileInt<T, Subtract, true>(window, j0, len, darkTile, rawSum, darkSum, squares,
                                             tmax, tmin);
    }
}

template <class T>
void AccumulateInt(const CMeasureArray& window, std::size_t n, std::size_t pixels, bool full,
                   const void* dark, int darkSize, std::size_t darkCount, const StatTargets& out);

// The statistics of pixels [0, pixels) over the non-empty entries of the window, tile by tile.
template <class T>
void AccumulateTyped(const CMeasureArray& window, std::size_t pixels, int mode, std::uint32_t mask4,
                     const void* dark, int darkSize, std::size_t darkCount,
                     const StatTargets& out) {
    const int entries = window.GetSize();
    std::size_t n = 0;
    for (int e = 0; e < entries; ++e) n += window.GetAt(e) != nullptr ? 1 : 0;
    if (n == 0) return;
    // Integer sums stay exact below 2^32 / 65535 frames.
    if constexpr (sizeof(T) <= 2) {
        if (n < 65536) {  // kept in step with CMeasureData::Accumulate's zeroing
            AccumulateInt<T>(window, n, pixels, mode == 2, dark, darkSize, darkCount, out);
            return;
        }
    }

    // 4-byte elements are masked; narrower ones are used as stored.
    const T mask = sizeof(T) == 4 ? static_cast<T>(mask4) : std::numeric_limits<T>::max();
    const bool full = mode == 2;
    const bool subtract = dark != nullptr && darkCount > 0;
    const double count = static_cast<double>(n);

    T* ave = static_cast<T*>(out.ave);
    T* maxv = static_cast<T*>(out.max);
    T* minv = static_cast<T*>(out.min);
    T* pp = static_cast<T*>(out.pp);
    T* rawFrame = static_cast<T*>(out.rawMeanFrame);

    T darkTile[kMaxTile];
    const std::size_t tile = pic::StatTilePixels(n, sizeof(T));
    for (std::size_t j0 = 0; j0 < pixels; j0 += tile) {
        const std::size_t len = std::min(tile, pixels - j0);
        // The tile's dark values, narrowed to the element width; none past the dark data.
        if (subtract) {
            for (std::size_t k = 0; k < len; ++k) {
                const std::size_t j = j0 + k;
                darkTile[k] = j < darkCount ? static_cast<T>(ReadDark(dark, darkSize, j)) : T(0);
            }
        }
        double* rawSum = out.rawSum + j0;
        double* darkSum = out.darkSum + j0;
        T* tmax = maxv + j0;
        T* tmin = minv + j0;
        if (full) std::fill(tmin, tmin + len, std::numeric_limits<T>::max());

        for (int e = 0; e < entries; ++e) {
            const T* frame = static_cast<const T*>(window.GetAt(e));
            if (frame == nullptr) continue;
            frame += j0;
            if (subtract) {
                for (std::size_t k = 0; k < len; ++k) {
                    const T raw = frame[k] & mask;
                    const T d = darkTile[k];
                    const T v = raw > d ? static_cast<T>(raw - d) : T(0);
                    rawSum[k] += raw;
                    darkSum[k] += v;
                    if (full) {
                        tmax[k] = std::max(tmax[k], v);
                        tmin[k] = std::min(tmin[k], v);
                    }
                }
            } else {
                for (std::size_t k = 0; k < len; ++k) {
                    const T v = frame[k] & mask;
                    rawSum[k] += v;
                    if (full) {
                        tmax[k] = std::max(tmax[k], v);
                        tmin[k] = std::min(tmin[k], v);
                    }
                }
            }
        }
        if (!subtract) std::copy(rawSum, rawSum + len, darkSum);

        double* mean = out.mean + j0;
        double* rawMean = out.rawMean + j0;
        for (std::size_t k = 0; k < len; ++k) {
            mean[k] = darkSum[k] / count;
            rawMean[k] = rawSum[k] / count;
            ave[j0 + k] = static_cast<T>(mean[k]);
            rawFrame[j0 + k] = static_cast<T>(rawMean[k]);
        }
        if (!full) continue;
        for (std::size_t k = 0; k < len; ++k) pp[j0 + k] = static_cast<T>(tmax[k] - tmin[k]);

        // Deviations from the mean, reading the tile again from the cache.
        double* s = out.sd + j0;
        for (int e = 0; e < entries; ++e) {
            const T* frame = static_cast<const T*>(window.GetAt(e));
            if (frame == nullptr) continue;
            frame += j0;
            if (subtract) {
                for (std::size_t k = 0; k < len; ++k) {
                    const T raw = frame[k] & mask;
                    const T d = darkTile[k];
                    const double diff = (raw > d ? static_cast<T>(raw - d) : T(0)) - mean[k];
                    s[k] += diff * diff;
                }
            } else {
                for (std::size_t k = 0; k < len; ++k) {
                    const double diff = static_cast<double>(frame[k] & mask) - mean[k];
                    s[k] += diff * diff;
                }
            }
        }
        double* sdCopy = out.sdCopy + j0;
        for (std::size_t k = 0; k < len; ++k) {
            s[k] = n > 1 ? std::sqrt(s[k] / (count - 1.0)) : 0.0;
            sdCopy[k] = s[k];
        }
    }
}

template <class T>
void AccumulateInt(const CMeasureArray& window, std::size_t n, std::size_t pixels, bool full,
                   const void* dark, int darkSize, std::size_t darkCount, const StatTargets& out) {
    const bool subtract = dark != nullptr && darkCount > 0;
    const double count = static_cast<double>(n);
    T* ave = static_cast<T*>(out.ave);
    T* maxv = static_cast<T*>(out.max);
    T* minv = static_cast<T*>(out.min);
    T* pp = static_cast<T*>(out.pp);
    T* rawFrame = static_cast<T*>(out.rawMeanFrame);

    // The tile's dark row and accumulators in one block, each array an odd number of cache
    // lines long, so that their elements k do not all fall into one cache set.
    const std::size_t tile = pic::IntStatTilePixels();
    alignas(64) std::uint8_t scratch[kIntTile * (sizeof(T) + 16) + 4 * 2 * 256];
    std::uint8_t* at = scratch;
    const auto place = [&at](std::size_t bytes) {
        std::uint8_t* p = at;
        at += pic::BufferPitch(bytes);
        return p;
    };
    T* darkTile = reinterpret_cast<T*>(place(tile * sizeof(T)));
    auto* rawSum = reinterpret_cast<std::uint32_t*>(place(tile * 4));
    auto* darkSum = reinterpret_cast<std::uint32_t*>(place(tile * 4));
    auto* squares = reinterpret_cast<std::uint64_t*>(place(tile * 8));
    // The non-empty entries, for the vector kernel.
    std::vector<const void*> frames;
    frames.reserve(n);
    for (int e = 0; e < window.GetSize(); ++e)
        if (const void* frame = window.GetAt(e)) frames.push_back(frame);
    for (std::size_t j0 = 0; j0 < pixels; j0 += tile) {
        const std::size_t len = std::min(tile, pixels - j0);
        std::fill(darkSum, darkSum + len, 0u);
        std::fill(squares, squares + len, std::uint64_t{0});
        T* tmax = maxv + j0;
        T* tmin = minv + j0;
        if (full) {  // the arrays hold the previous statistics
            std::fill(tmax, tmax + len, T(0));
            std::fill(tmin, tmin + len, std::numeric_limits<T>::max());
        }
        if (subtract) {
            std::fill(rawSum, rawSum + len, 0u);
            for (std::size_t k = 0; k < len; ++k) {
                const std::size_t j = j0 + k;
                darkTile[k] = j < darkCount ? static_cast<T>(ReadDark(dark, darkSize, j)) : T(0);
            }
            if (full)
                AccumulateTileFull<T, true>(window, frames, j0, len, darkTile, rawSum, darkSum,
                                            squares, tmax, tmin);
            else
                AccumulateTileInt<T, true, false>(window, j0, len, darkTile, rawSum, darkSum,
                                                  squares, tmax, tmin);
        } else if (full) {
            AccumulateTileFull<T, false>(window, frames, j0, len, darkTile, rawSum, darkSum,
                                         squares, tmax, tmin);
        } else {
            AccumulateTileInt<T, false, false>(window, j0, len, darkTile, rawSum, darkSum, squares,
                                               tmax, tmin);
        }
        const std::uint32_t* raw = subtract ? rawSum : darkSum;
        for (std::size_t k = 0; k < len; ++k) {
            const std::size_t j = j0 + k;
            out.rawSum[j] = raw[k];
            out.darkSum[j] = darkSum[k];
            out.mean[j] = darkSum[k] / count;
            out.rawMean[j] = raw[k] / count;
            ave[j] = static_cast<T>(out.mean[j]);
            rawFrame[j] = static_cast<T>(out.rawMean[j]);
        }
        if (!full) {
            std::fill(maxv + j0, maxv + j0 + len, T(0));
            std::fill(minv + j0, minv + j0 + len, T(0));
            std::fill(pp + j0, pp + j0 + len, T(0));
            std::fill(out.sd + j0, out.sd + j0 + len, 0.0);
            std::fill(out.sdCopy + j0, out.sdCopy + j0 + len, 0.0);
            continue;
        }
        // n S = n sum(v^2) - (sum v)^2, exact in 64 bits: sum v < 2^32 and
        // n sum(v^2) < 2^16 x 2^48.
        const double divisor = n > 1 ? count * (count - 1.0) : 1.0;
        for (std::size_t k = 0; k < len; ++k) {
            const std::size_t j = j0 + k;
            pp[j] = static_cast<T>(tmax[k] - tmin[k]);
            const std::uint64_t nS = static_cast<std::uint64_t>(n) * squares[k] -
                                     static_cast<std::uint64_t>(darkSum[k]) * darkSum[k];
            const double sd = n > 1 ? std::sqrt(static_cast<double>(nS) / divisor) : 0.0;
            out.sd[j] = sd;
            out.sdCopy[j] = sd;
        }
    }
}

}  // namespace

void CMeasureData::FailArrayAllocationAfter(int count) { g_arrayAllocCountdown.store(count); }

void CMeasureData::ArrayMemory::Reset() {
    if (mapped) PoisonTail(mapped, bytes, false);
    mapped.Reset();
    heap.reset();
    bytes = 0;
}

void* CMeasureData::ArrayMemory::Allocate(std::size_t n, plat::BlockFill fill) {
    Reset();
    int left = g_arrayAllocCountdown.load();
    while (left >= 0) {
        if (g_arrayAllocCountdown.compare_exchange_weak(left, left - 1)) {
            if (left == 0) return nullptr;
            break;
        }
    }
    if (IsMapped(n)) {
        mapped = plat::MappedBlock(n, fill, plat::BlockReuse::Fresh);
        if (!mapped) return nullptr;
        bytes = n;
        PoisonTail(mapped, bytes, true);
        return mapped.Data();
    }
    heap.reset(std::calloc(1, n));
    if (heap == nullptr) return nullptr;
    bytes = n;
    return heap.get();
}

void* CMeasureData::ArrayMemory::Data() const { return mapped ? mapped.Data() : heap.get(); }

CMeasureData::CMeasureData(unsigned int pixelSize, unsigned int frameBytes, int frameCount,
                           unsigned int copyCount, plat::BlockFill fill) {
    if (frameBytes != 0 && frameCount != 0)
        Create(pixelSize, frameBytes, frameCount, copyCount, fill);
}

CMeasureData::~CMeasureData() { Free(); }

void CMeasureData::ReleaseArrays() {
    for (ArrayMemory& memory : m_arrayMemory) memory.Reset();
    m_ave = m_max = m_min = m_pp = m_rawMeanFrame = nullptr;
    m_sd = m_sdCopy = m_darkSum = m_rawSum = m_mean = m_rawMean = nullptr;
}

void CMeasureData::FreeCopies() {
    if (m_copyCount == 0) return;
    for (int i = 0; i < m_window.GetSize(); ++i) {
        delete[] static_cast<std::uint8_t*>(m_window.GetAt(i));
        m_window.SetAt(i, nullptr);
    }
}

int CMeasureData::Free() {
    RemoveFrames(-1);
    m_heldRows.clear();
    m_block.Reset();
    ReleaseArrays();
    m_window.RemoveAll();
    m_frameBytes = 0;
    m_frameCount = 0;
    m_copyCount = 0;
    m_pixels = 0;
    m_elementSize = 0;
    m_pixelCount = 0;
    m_averaging = 0;
    m_statMode = 0;
    return 1;
}

int CMeasureData::Create(unsigned int pixelSize, unsigned int frameBytes, int frameCount,
                         unsigned int copyCount, plat::BlockFill fill) {
    Free();
    m_pixelSize = pixelSize;
    if ((pixelSize != 1 && pixelSize != 2 && pixelSize != 4) || frameBytes == 0 || frameCount < 1 ||
        frameBytes % pixelSize != 0)
        return 0;
    const std::size_t pixels = frameBytes / pixelSize;
    const std::size_t blockFrames = copyCount > 0 ? copyCount : static_cast<unsigned>(frameCount);
    std::size_t blockBytes = 0;
    std::size_t doubleBytes = 0;
    if (__builtin_mul_overflow(static_cast<std::size_t>(frameBytes), blockFrames, &blockBytes) ||
        __builtin_mul_overflow(pixels, sizeof(double), &doubleBytes))
        return 0;

    // The block and the arrays are mapped for how the caller fills them.
    m_block = plat::MappedBlock(blockBytes, fill);
    if (!m_block) return 0;
    std::size_t slot = 0;
    const auto bytesArray = [&] { return m_arrayMemory[slot++].Allocate(frameBytes, fill); };
    const auto doubleArray = [&] {
        return static_cast<double*>(m_arrayMemory[slot++].Allocate(doubleBytes, fill));
    };
    m_ave = bytesArray();
    m_max = bytesArray();
    m_min = bytesArray();
    m_pp = bytesArray();
    m_rawMeanFrame = bytesArray();
    m_sd = doubleArray();
    m_sdCopy = doubleArray();
    m_darkSum = doubleArray();
    m_rawSum = doubleArray();
    m_mean = doubleArray();
    m_rawMean = doubleArray();
    // Accumulate writes every array, the raw mean frame and the raw sum included.
    if (m_ave == nullptr || m_max == nullptr || m_min == nullptr || m_pp == nullptr ||
        m_rawMeanFrame == nullptr || m_sd == nullptr || m_sdCopy == nullptr ||
        m_darkSum == nullptr || m_rawSum == nullptr || m_mean == nullptr || m_rawMean == nullptr ||
        !m_window.SetSize(frameCount)) {
        Free();
        return 0;
    }
    m_frameBytes = frameBytes;
    m_frameCount = frameCount;
    m_copyCount = copyCount;
    m_pixels = pixels;
    return 1;
}

int CMeasureData::AddFrame(int index, int position, Stats stats) {
    if (!m_block) return 0;
    const unsigned int blockFrames =
        m_copyCount > 0 ? m_copyCount : static_cast<unsigned int>(m_frameCount);
    if (index < 0 || static_cast<unsigned int>(index) >= blockFrames) return 0;
    const std::uint8_t* source = Block() + static_cast<std::size_t>(index) * m_frameBytes;
    m_heldRows.clear();  // the block's frames are a measurement's now
    return AddEntry(source, m_frameBytes, position, stats);
}

int CMeasureData::AddFrameCopy(const void* source, unsigned int bytes, Stats stats) {
    if (!m_block || m_copyCount == 0 || source == nullptr || bytes > m_frameBytes) return 0;
    return AddEntry(static_cast<const std::uint8_t*>(source), bytes, -1, stats);
}

int CMeasureData::AddEntry(const std::uint8_t* source, unsigned int bytes, int position,
                           Stats stats) {
    void* entry = nullptr;
    bool fresh = false;  // a copy block of its own, not yet in the window
    if (m_copyCount > 0) {
        void* oldest = m_window.GetAt(0);
        // Keep-newest: every new frame first discards all stored ones, so only the newest is
        // held (not only when the oldest entry happens to hold a frame).
        if (m_keepNewest) {
            if (GetValidFrameCountRaw() > 0) RemoveFrames(-1);
            oldest = nullptr;
        }
        if (oldest == nullptr) {
            entry = new (std::nothrow) std::uint8_t[m_frameBytes];
            if (entry == nullptr) return 0;
            fresh = true;
        } else {
            entry = oldest;  // recycled: entry 0 is dropped below, its block lives on
        }
        std::memcpy(entry, source, bytes);
        if (bytes < m_frameBytes)
            std::memset(static_cast<std::uint8_t*>(entry) + bytes, 0, m_frameBytes - bytes);
    } else {
        entry = const_cast<std::uint8_t*>(source);
    }

    const bool added = position < 0 ? m_window.Add(entry) >= 0 : m_window.InsertAt(position, entry);
    if (!added) {
        if (fresh) delete[] static_cast<std::uint8_t*>(entry);
        return 0;
    }
    void* dropped = m_window.GetAt(0);
    m_window.RemoveAt(0, 1);
    // A fresh copy inserted at the front is the entry dropped again; a recycled block stays in
    // the window under its new position.
    if (m_copyCount > 0 && fresh && dropped != nullptr)
        delete[] static_cast<std::uint8_t*>(dropped);
    if (stats == Stats::Now) Accumulate();
    return 1;
}

int CMeasureData::AddAllFrames() {
    if (!m_block || m_copyCount > 0 || m_window.GetSize() != m_frameCount) return 0;
    HoldFrames(std::vector<char>(static_cast<std::size_t>(m_frameCount), 1));
    Accumulate();
    return 1;
}

int CMeasureData::HoldFrames(const std::vector<char>& held) {
    if (!m_block || m_copyCount > 0 || held.size() != static_cast<std::size_t>(m_frameCount))
        return 0;
    if (m_window.GetSize() != m_frameCount && m_window.SetSize(m_frameCount) == 0) return 0;
    for (int i = 0; i < m_frameCount; ++i)
        m_window.SetAt(i, held[static_cast<std::size_t>(i)] != 0
                              ? Block() + static_cast<std::size_t>(i) * m_frameBytes
                              : nullptr);
    return 1;
}

int CMeasureData::KeepHeldRows() {
    if (!m_block || m_copyCount > 0) return 0;
    m_heldRows.assign(static_cast<std::size_t>(m_frameCount), HeldRows());
    return 1;
}

void CMeasureData::HoldValues(int index, std::size_t left, std::size_t right, std::size_t y) {
    if (index >= 0 && static_cast<std::size_t>(index) < m_heldRows.size())
        m_heldRows[static_cast<std::size_t>(index)].Hold(left, right, y, m_pixelSize);
}

long long CMeasureData::BlockIndex(const void* frame) const {
    const auto* p = static_cast<const std::uint8_t*>(frame);
    if (!m_block || m_frameBytes == 0 || p < Block()) return -1;
    const std::size_t offset = static_cast<std::size_t>(p - Block());
    const std::size_t index = offset / m_frameBytes;
    if (offset % m_frameBytes != 0 || index >= m_heldRows.size()) return -1;
    return static_cast<long long>(index);
}

const HeldRows* CMeasureData::GetHeldRows(const void* frame) const {
    if (m_heldRows.empty()) return nullptr;
    const long long i = BlockIndex(frame);
    return i < 0 ? nullptr : &m_heldRows[static_cast<std::size_t>(i)];
}

void CMeasureData::HoldValueAt(const void* frame, int x, int y) {
    // BlockIndex is -1 without held rows or for a frame outside the block.
    if (x >= 0 && y >= 0)
        HoldValues(static_cast<int>(BlockIndex(frame)), static_cast<std::size_t>(x),
                   static_cast<std::size_t>(x), static_cast<std::size_t>(y));
}

int CMeasureData::RemoveFrames(int index) {
    if (index == -1) {
        FreeCopies();
        for (int i = 0; i < m_window.GetSize(); ++i) m_window.SetAt(i, nullptr);
        if (m_frameCount != 0 && m_window.GetSize() != m_frameCount) m_window.SetSize(m_frameCount);
        return 1;
    }
    if (index < 0 || index >= m_window.GetSize()) return 1;
    if (m_copyCount > 0) delete[] static_cast<std::uint8_t*>(m_window.GetAt(index));
    m_window.RemoveAt(index, 1);
    m_window.InsertAt(0, nullptr);  // within the capacity: cannot fail
    return 1;
}

int CMeasureData::Accumulate(int statMode) {
    if (statMode == 0 || m_pixelCount == 0 || m_elementSize < 1) return 0;
    // Pixels are read with the pixel size the arrays were made for, never past a frame.
    if (m_ave == nullptr || static_cast<unsigned int>(m_elementSize) != m_pixelSize) return 0;
    const std::size_t pixels = std::min<std::size_t>(m_pixelCount, m_pixels);

    // The integer path writes every array of pixels [0, pixels); otherwise start from zero.
    const int entries = m_window.GetSize();
    int frames = 0;
    for (int e = 0; e < entries; ++e) frames += m_window.GetAt(e) != nullptr ? 1 : 0;
    const bool writesAll = m_elementSize <= 2 && frames > 0 && frames < 65536;
    const std::size_t from = writesAll ? pixels : 0;
    const std::size_t bytes = (m_pixels - from) * m_pixelSize;
    const std::size_t doubles = (m_pixels - from) * sizeof(double);
    const std::size_t at = from * m_pixelSize;
    std::memset(static_cast<std::uint8_t*>(m_ave) + at, 0, bytes);
    std::memset(static_cast<std::uint8_t*>(m_max) + at, 0, bytes);
    std::memset(static_cast<std::uint8_t*>(m_min) + at, 0, bytes);
    std::memset(static_cast<std::uint8_t*>(m_pp) + at, 0, bytes);
    std::memset(static_cast<std::uint8_t*>(m_rawMeanFrame) + at, 0, bytes);
    std::memset(m_sd + from, 0, doubles);
    std::memset(m_sdCopy + from, 0, doubles);
    std::memset(m_mean + from, 0, doubles);
    std::memset(m_rawMean + from, 0, doubles);
    std::memset(m_darkSum + from, 0, doubles);
    std::memset(m_rawSum + from, 0, doubles);

    const void* dark = m_darkFlag ? m_darkData : nullptr;
    const StatTargets out{m_ave,    m_sd,      m_max,     m_min,          m_pp,    m_mean,
                          m_sdCopy, m_rawMean, m_darkSum, m_rawMeanFrame, m_rawSum};
    const std::uint32_t mask = ValueMask(m_bits);
    switch (m_elementSize) {
        case 1:
            AccumulateTyped<std::uint8_t>(m_window, pixels, statMode, mask, dark, m_darkElementSize,
                                          m_darkCount, out);
            break;
        case 2:
            AccumulateTyped<std::uint16_t>(m_window, pixels, statMode, mask, dark,
                                           m_darkElementSize, m_darkCount, out);
            break;
        default:
            AccumulateTyped<std::uint32_t>(m_window, pixels, statMode, mask, dark,
                                           m_darkElementSize, m_darkCount, out);
            break;
    }
    return 1;
}

void* CMeasureData::GetFrame(int index) const {
    if (m_averaging != 0 && m_statMode != 0) return m_rawMeanFrame;
    return GetStoredFrame(index);
}

void* CMeasureData::GetStoredFrame(int index) const {
    if (index == -1) index = m_window.GetSize() - 1;
    return m_window.GetAt(index);
}

int CMeasureData::GetFrameCount() const {
    if (m_averaging != 0 && m_statMode != 0) return 1;
    return m_window.GetSize();
}

int CMeasureData::GetValidFrameCount() const {
    if (m_averaging != 0 && m_statMode != 0) return 1;
    return GetValidFrameCountRaw();
}

int CMeasureData::GetValidFrameCountRaw() const {
    int n = 0;
    for (int i = 0; i < m_window.GetSize(); ++i) n += m_window.GetAt(i) != nullptr ? 1 : 0;
    return n;
}

int CMeasureData::GetStoredFrameCount() const { return m_window.GetSize(); }

int CMeasureData::SetDarkData(const void* data, int elementSize, unsigned int elementCount) {
    if (data == nullptr || (elementSize != 1 && elementSize != 2 && elementSize != 4) ||
        elementCount == 0) {
        m_darkData = nullptr;
        m_darkElementSize = 0;
        m_darkCount = 0;
        m_darkFlag = 0;
        return data == nullptr ? 1 : 0;
    }
    m_darkData = data;
    m_darkElementSize = elementSize;
    m_darkCount = elementCount;
    return 1;
}

std::size_t CMeasureData::CommittedBytes() const {
    const std::size_t blockFrames =
        m_copyCount > 0 ? m_copyCount : static_cast<std::size_t>(std::max(m_frameCount, 0));
    std::size_t n = ResidentBytes(Block(), static_cast<std::size_t>(m_frameBytes) * blockFrames);
    for (const ArrayMemory& memory : m_arrayMemory) n += ResidentBytes(memory.Data(), memory.bytes);
    return n;
}
