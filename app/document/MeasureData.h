// The frame store of one data slot: a window of the most recent frames of the measure area and
// the per-pixel statistics over them (mean, standard deviation, maximum, minimum, peak-to-peak),
// with or without a dark frame subtracted.
//
// A frame is the pixels of the measure area, row by row, each an unsigned integer of 1, 2 or 4
// bytes. The window holds a fixed number of entries, each a frame or empty; adding a frame
// appends it and drops the oldest entry. In pointer mode (copy count 0) the entries point into
// the frame block, which the device library fills directly; in copy mode each entry is a copy
// of frame bytes owned by the store, taken from the frame block or straight from the caller's
// frame (AddFrameCopy); copies are recycled, and never more than the frame count of them are
// held at a time.
//
// Not thread-safe: the document's frame-store lock guards every store that a measurement may be
// filling (see VornAPLDoc.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "plat/mapped_block.h"

// The growable array of frame pointers under the window. An entry is a frame or null (empty).
// Growth is exact (no reserve): the window's size is fixed after creation.
class CMeasureArray {
public:
    CMeasureArray() = default;
    virtual ~CMeasureArray();
    CMeasureArray(const CMeasureArray&) = delete;
    CMeasureArray& operator=(const CMeasureArray&) = delete;

    // n < 0: 0. Shrinking keeps the capacity; growing within it sets the re-exposed entries
    // empty; growing past it allocates exactly n entries (0 and the old entries kept when that
    // fails).
    int SetSize(int n);
    // Frees the storage; count and capacity 0.
    void RemoveAll();
    // Entry i for 0 <= i < count, else null.
    void* GetAt(int i) const;
    // Appends; the new index, or -1 when growing fails.
    int Add(void* p);
    // Shifts the entries from i up by one (i at or past the end appends, a negative i inserts
    // at the front); false when growing fails (nothing changed).
    bool InsertAt(int i, void* p);
    // Nothing when i is outside the entries or n < 1; otherwise removes up to n entries from i.
    void RemoveAt(int i, int n = 1);
    // Replaces entry i (0 <= i < count); false for another index.
    bool SetAt(int i, void* p);
    int GetSize() const { return m_count; }
    int GetCapacity() const { return m_capacity; }

private:
    bool Grow(int n);

    void** m_entries = nullptr;
    int m_count = 0;
    int m_capacity = 0;
};

// Rows top .. bottom of the measure area (0 its first row), each holding values in columns
// left .. right (0 its first column).
struct HeldSpan {
    std::uint16_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const HeldSpan&) const = default;
};

// The parts of a frame that hold its values: row spans of the measure area, the frame's values
// outside them 0. Columns of a row whose values lie less than kHeldJoinBytes apart are one span,
// so that every memory page inside a span holds a value; rows next to each other whose spans
// have the same columns are one span. Kept in row order (spans of one band of rows by column),
// each band of rows shared by its spans alone.
//
// Hold collects what it is given (a run of the same columns down rows, or columns near the last
// ones of a row, joined as they come); Spans merges what was collected into the bands once, on
// the first call after a Hold. Like the store, guarded by the frame-store lock.
class HeldRows {
public:
    // The bytes apart below which two values of a row share a span: a 4 KB page, the smallest
    // that the kernel commits, cannot lie between them.
    static constexpr std::size_t kHeldJoinBytes = 4096;

    bool Empty() const { return m_spans.empty() && m_collected.empty(); }
    const std::vector<HeldSpan>& Spans() const;
    // Columns left .. right of row y (each 0 .. 65535; others are left out) hold values of
    // `elementSize` bytes.
    void Hold(std::size_t left, std::size_t right, std::size_t y, unsigned int elementSize);

private:
    // Merges the collected spans into the bands.
    void Merge() const;

    mutable std::vector<HeldSpan> m_spans;      // the bands merged
    mutable std::vector<HeldSpan> m_collected;  // held since the last merge
    std::size_t m_join = kHeldJoinBytes;        // columns apart that join, for the element size
};

class CMeasureData {
public:
    // Empty store; with frame bytes and frame count both nonzero, Create (the caller checks the
    // result through GetFrameBlock).
    CMeasureData(unsigned int pixelSize = 0, unsigned int frameBytes = 0, int frameCount = 0,
                 unsigned int copyCount = 0, plat::BlockFill fill = plat::BlockFill::Whole);
    virtual ~CMeasureData();
    CMeasureData(const CMeasureData&) = delete;
    CMeasureData& operator=(const CMeasureData&) = delete;

    // pixelSize 1, 2 or 4. Frees everything first; then allocates the frame block of
    // frameBytes x (copyCount when nonzero, else frameCount) bytes and the statistics arrays,
    // mapped for how the caller fills them: Whole for frames that an acquisition or a file
    // holding them writes whole, Sparse for frames sized from a file's claims (huge pages, or
    // never). 0 when an argument is out of range, a size does not fit or any allocation fails
    // (the store is then empty); 1 with frameCount empty entries.
    int Create(unsigned int pixelSize, unsigned int frameBytes, int frameCount,
               unsigned int copyCount, plat::BlockFill fill);
    // Releases every frame, the block and the arrays; zeroes the geometry, element size, pixel
    // count, averaging flag and statistics mode. 1.
    int Free();

    // When AddFrame recomputes the statistics: at once, or later, by one Accumulate after a
    // bulk of frames.
    enum class Stats { Now, Later };
    // Adds frame `index` of the frame block as the newest entry (position -1) or at `position`,
    // drops entry 0 and, with Stats::Now, recomputes (Accumulate). In copy mode the frame is
    // copied into a recycled (or, with keep-newest, fresh) block. 0 without a frame block, for
    // an index outside the block, or when a copy cannot be had.
    int AddFrame(int index, int position = -1, Stats stats = Stats::Now);
    // Copy mode: adds a frame copied straight from `source` as the newest entry, as AddFrame
    // adds one of the block, with no staging copy in the block. `bytes` may be less than the
    // frame bytes (a shorter line): the rest of the entry is zero. 0 in pointer mode, without
    // a frame block, for a null source or more bytes than a frame, or when a copy cannot be
    // had.
    int AddFrameCopy(const void* source, unsigned int bytes, Stats stats = Stats::Now);
    // Pointer mode: the window holds frames 0 to frame count - 1 of the block in order, as
    // that many AddFrame calls leave it, and the statistics are recomputed once. 0 in copy
    // mode or without a frame block.
    int AddAllFrames();
    // Pointer mode: entry k holds frame k of the block where held[k] is set and is empty
    // elsewhere, as emptying every entry and then adding each held frame k at position k + 1,
    // from the last down, leaves it, in one pass; the statistics are not recomputed. 0 in copy
    // mode, without a frame block or for a mask of another length than the frame count.
    int HoldFrames(const std::vector<char>& held);
    // Pointer mode: from now on every frame of the block holds only the values that HoldValues
    // gives it (a text file's tables and sections may give a frame a row, a column or a
    // corner), so that its readers never touch the rest, memory that was never written. Creating,
    // freeing and adding a frame of the block (which a measurement fills whole) end it. 0 in
    // copy mode or without a frame block.
    int KeepHeldRows();
    // Frame `index` of the block holds values at columns left .. right of row y of the area.
    void HoldValues(int index, std::size_t left, std::size_t right, std::size_t y);
    // The rows that `frame` (an entry of the window) holds its values in; null for a frame that
    // holds its whole area.
    const HeldRows* GetHeldRows(const void* frame) const;
    // A value written into `frame` at column x, row y of the area: its rows grow to hold it.
    void HoldValueAt(const void* frame, int x, int y);
    // -1: empties every entry (the window keeps frame-count entries). k inside the window:
    // empties entry k and moves the empty entry to the front. 1.
    int RemoveFrames(int index);
    // Recomputes the statistics from the window in the statistics mode of the call (the
    // store's own, m_statMode, without one); the store's mode is left as it is. 0 when that
    // mode is 0, the pixel count is 0, the element size is not the pixel size given to Create,
    // or there are no arrays; else 1.
    int Accumulate() { return Accumulate(m_statMode); }
    int Accumulate(int statMode);

    // In averaging mode (averaging flag and statistics mode nonzero) the raw mean frame; else
    // entry i (-1 the newest), null for an empty entry or another index.
    void* GetFrame(int index) const;
    // GetFrame without the averaging rule.
    void* GetStoredFrame(int index) const;
    int GetFrameCount() const;        // 1 in averaging mode, else the entry count
    int GetValidFrameCount() const;   // 1 in averaging mode, else the non-empty entries
    int GetStoredFrameCount() const;  // the entry count

    // Null: detaches the dark data and clears the dark flag; 1. Element size outside 1, 2, 4
    // or a count of 0: detaches, clears the flag; 0. Otherwise attaches (not owned; the dark
    // flag stays as the owner set it); 1.
    int SetDarkData(const void* data, int elementSize, unsigned int elementCount);
    const void* GetDarkData() const { return m_darkData; }
    int GetDarkElementSize() const { return m_darkElementSize; }
    unsigned int GetDarkElementCount() const { return m_darkCount; }

    // The frame block (the device library's destination in pointer mode; the staging frame of
    // copy mode); null when none.
    void* GetFrameBlock() const { return m_block.Data(); }
    unsigned int GetFrameBytes() const { return m_frameBytes; }
    int GetFrameCountCreated() const { return m_frameCount; }
    unsigned int GetCopyCount() const { return m_copyCount; }
    unsigned int GetPixelSize() const { return m_pixelSize; }
    // Pixels of one frame: frame bytes / pixel size; the length of every statistics array.
    std::size_t GetPixels() const { return m_pixels; }
    // Bytes of the frame block and the statistics arrays that are in memory (whole pages, as
    // mincore reports them): what filling the store has committed so far.
    std::size_t CommittedBytes() const;

    // Statistics arrays: AVE, MAX, MIN, PP and the raw mean frame hold pixels values of the
    // element size; the others pixels doubles. Null before Create.
    const void* GetAverage() const { return m_ave; }
    const double* GetStdDev() const { return m_sd; }
    const void* GetMaximum() const { return m_max; }
    const void* GetMinimum() const { return m_min; }
    const void* GetPeakToPeak() const { return m_pp; }
    const double* GetMean() const { return m_mean; }
    const double* GetStdDevCopy() const { return m_sdCopy; }
    const double* GetRawMean() const { return m_rawMean; }
    const void* GetRawMeanFrame() const { return m_rawMeanFrame; }
    const double* GetDarkSum() const { return m_darkSum; }
    const double* GetRawSum() const { return m_rawSum; }
    // The same arrays, writable: the file readers fill them from a measurement file.
    void* AverageArray() { return m_ave; }
    double* StdDevArray() { return m_sd; }
    void* MaximumArray() { return m_max; }
    void* MinimumArray() { return m_min; }
    void* PeakToPeakArray() { return m_pp; }
    double* MeanArray() { return m_mean; }
    double* StdDevCopyArray() { return m_sdCopy; }

    // ---- Set by the owner after construction
    // 1, 2 or 4: how the statistics read the pixels.
    int GetElementSize() const { return m_elementSize; }
    void SetElementSize(int size) { m_elementSize = size; }
    // The pixels the statistics cover (at most GetPixels()).
    unsigned int GetPixelCount() const { return m_pixelCount; }
    void SetPixelCount(unsigned int count) { m_pixelCount = count; }
    // 1: with a statistics mode, the store is its raw mean.
    int GetAveraging() const { return m_averaging; }
    void SetAveraging(int flag) { m_averaging = flag; }
    // 0 none, 1 sums and means, 2 full.
    int GetStatMode() const { return m_statMode; }
    void SetStatMode(int mode) { m_statMode = mode; }
    // Copy mode: each new frame first empties the window.
    int GetKeepNewest() const { return m_keepNewest; }
    void SetKeepNewest(int flag) { m_keepNewest = flag; }
    // Bits per pixel: the mask of 4-byte elements.
    int GetBits() const { return m_bits; }
    void SetBits(int bits) { m_bits = bits; }
    // 1: subtract the attached dark data.
    int GetDarkFlag() const { return m_darkFlag; }
    void SetDarkFlag(int flag) { m_darkFlag = flag; }

private:
    // Adds `bytes` of `source` as an entry at `position` (-1 the newest): copied in copy mode,
    // else the entry points at the source (a frame of the block).
    int AddEntry(const std::uint8_t* source, unsigned int bytes, int position, Stats stats);
    void ReleaseArrays();
    int GetValidFrameCountRaw() const;
    // The index of `frame` in the block, or -1 for another pointer.
    long long BlockIndex(const void* frame) const;
    void FreeCopies();
    std::uint8_t* Block() const { return m_block.As<std::uint8_t>(); }

    // A statistics array's memory: a block of its own for a large array, calloc's for a small
    // one (see its allocation in MeasureData.cpp).
    struct ArrayMemory {
        struct FreeHeap {
            void operator()(void* p) const noexcept { std::free(p); }
        };
        plat::MappedBlock mapped;
        std::unique_ptr<void, FreeHeap> heap;
        std::size_t bytes = 0;
        // `n` zero bytes mapped for `fill`; null when they cannot be had (or the test hook
        // fails them).
        void* Allocate(std::size_t n, plat::BlockFill fill);
        void Reset();
        void* Data() const;
    };

    // Test hook: the next `count` statistics-array allocations succeed, the one after fails
    // (negative: none fails).
    static void FailArrayAllocationAfter(int count);
    friend class CVornAPLDocTestAccess;

    int m_elementSize = 0;
    unsigned int m_pixelCount = 0;
    int m_averaging = 0;
    int m_statMode = 0;
    int m_keepNewest = 0;
    int m_bits = 0;
    int m_darkFlag = 0;

    plat::MappedBlock m_block;  // the frames, or copy mode's staging frames
    CMeasureArray m_window;
    unsigned int m_frameBytes = 0;
    int m_frameCount = 0;
    unsigned int m_copyCount = 0;
    unsigned int m_pixelSize = 0;
    std::size_t m_pixels = 0;

    void* m_ave = nullptr;
    double* m_sd = nullptr;
    void* m_max = nullptr;
    void* m_min = nullptr;
    void* m_pp = nullptr;
    double* m_mean = nullptr;
    double* m_sdCopy = nullptr;
    double* m_rawMean = nullptr;
    double* m_darkSum = nullptr;
    void* m_rawMeanFrame = nullptr;
    double* m_rawSum = nullptr;
    std::array<ArrayMemory, 11> m_arrayMemory;  // the memory of the eleven arrays above

    const void* m_darkData = nullptr;
    int m_darkElementSize = 0;
    unsigned int m_darkCount = 0;

    std::vector<HeldRows> m_heldRows;  // by frame of the block; empty: whole frames
};
