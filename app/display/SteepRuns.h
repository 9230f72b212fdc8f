// The straight line of a graph segment in pixels and the runs of rows that each column of a steep
// segment holds.
#pragma once

#include <QPoint>
#include <cmath>
#include <cstdlib>

#include "plat/kernels.h"

// y = m x + c, with m 0 for a level or vertical segment. A steep segment (more rows than
// columns) steps by rows, its column of a row being (y - c) / m truncated, or the start's column
// when m is 0.
struct SegmentLine {
    SegmentLine(QPoint from, QPoint to) : fromX(from.x()) {
        const double dx = static_cast<double>(to.x()) - from.x();
        const double dy = static_cast<double>(to.y()) - from.y();
        m = (dx == 0.0 || dy == 0.0) ? 0.0 : dy / dx;
        c = from.y() - m * from.x();
        steep = std::fabs(dx) < std::fabs(dy);
    }
    int ColumnOf(double y) const { return m == 0.0 ? fromX : plat::kern::PixelInt((y - c) / m); }
    double m = 0.0, c = 0.0;
    int fromX;
    bool steep = false;
};

// The rows of a steep segment that is not vertical, from a first row on, as runs of one column
// each, found in integers: a division or three for the segment, none for a run.
//
// Row y's column is ColumnOf(y). The exact value it rounds is X = xp + (y - yp) dx / dy, from the
// top end (xp, yp); where X is no whole number it lies at least 1/|dy| from one, and with every
// coordinate within kBound of 0 the rounding errors of ColumnOf's doubles stay far below that
// (under 2^-18 against 2^-15), so ColumnOf(y) is X truncated toward 0, which the runs take from
// integers. Where X is whole (the top row, the bottom row, and the rows between where
// (y - yp) dx is a multiple of dy) ColumnOf itself decides.
//
// With x mirrored to run rightwards (truncation toward 0 is symmetric), the rows from the k-th
// boundary, yp + ceil(k dy / dx), to the next hold floor(X) = xp + k; boundary k + 1 follows
// boundary k by dy / dx in integers and a remainder.
class SteepRuns {
public:
    static constexpr int kBound = 1 << 14;

    // Whether the segment's runs may be found here: steep, not vertical, within kBound.
    static bool Applies(QPoint a, QPoint b) {
        const auto within = [](int v) { return v >= -kBound && v <= kBound; };
        const int dx = std::abs(b.x() - a.x()), dy = std::abs(b.y() - a.y());
        return dx > 0 && dy > dx && within(a.x()) && within(a.y()) && within(b.x()) &&
               within(b.y());
    }

    // The segment a-b (Applies) of `line`, from row `first` (at or below its top row) on.
    SteepRuns(const SegmentLine& line, QPoint a, QPoint b, int first) : line_(line) {
        const QPoint top = a.y() < b.y() ? a : b, bottom = a.y() < b.y() ? b : a;
        sign_ = bottom.x() > top.x() ? 1 : -1;
        x0_ = sign_ * top.x();
        y0_ = top.y();
        dx_ = std::abs(bottom.x() - top.x());
        dy_ = bottom.y() - top.y();
        whole_ = dy_ / dx_;
        part_ = dy_ % dx_;
        const int t = (first - y0_) * dx_;
        k_ = t / dy_;
        SetBoundary(k_ + 1);
        if (t % dy_ == 0) {
            current_ = {first, first, line_.ColumnOf(first)};
            restFrom_ = first + 1;
            rest_ = true;
        } else {
            current_ = {first, next_ - 1, Unit(k_)};
        }
    }

    // The column of the row the next run begins at.
    int Column() const { return current_.column; }

    // The last row (at most `last`) of the run that begins at the current row, and in *after the
    // column of the row after it (the run's own at `last`); the next run begins after it.
    int RunEnd(int last, int* after) {
        const int column = current_.column;
        int end = current_.end;
        while (end < last) {
            const Piece piece = Next();
            if (piece.column != column) {
                current_ = piece;
                *after = piece.column;
                return end;
            }
            end = piece.end;
        }
        *after = column;
        return last;
    }

private:
    struct Piece {
        int start, end, column;
    };

    // The column of the rows between boundaries k and k + 1 where X is not whole.
    int Unit(int k) const {
        const int floorX = x0_ + k;
        return sign_ * (floorX >= 0 ? floorX : floorX + 1);
    }

    // The first row of the boundary that e and f describe.
    int BoundaryRow() const { return y0_ + e_ + (f_ > 0 ? 1 : 0); }

    // Boundary k: k dy = e dx + f (boundary 1, from the top row, the usual start: dy / dx).
    void SetBoundary(int k) {
        if (k == 1) {
            e_ = whole_;
            f_ = part_;
        } else {
            const int n = k * dy_;
            e_ = n / dx_;
            f_ = n % dx_;
        }
        next_ = BoundaryRow();
    }

    // The rows after the current piece with one column: the rest of a boundary's rows after its
    // whole row, or the next boundary's rows.
    Piece Next() {
        if (rest_) {
            rest_ = false;
            if (restFrom_ <= next_ - 1) return {restFrom_, next_ - 1, Unit(k_)};
        }
        ++k_;
        const int start = next_;
        const bool whole = f_ == 0;
        e_ += whole_;
        f_ += part_;
        if (f_ >= dx_) {
            f_ -= dx_;
            ++e_;
        }
        next_ = BoundaryRow();
        if (whole) {
            restFrom_ = start + 1;
            rest_ = true;
            return {start, start, line_.ColumnOf(start)};
        }
        return {start, next_ - 1, Unit(k_)};
    }

    const SegmentLine& line_;
    int sign_ = 1;
    // Within kBound every product here stays below 2^31.
    int x0_ = 0, y0_ = 0, dx_ = 1, dy_ = 1, whole_ = 0, part_ = 0;
    int k_ = 0, e_ = 0, f_ = 0;
    int next_ = 0;  // the first row of boundary k_ + 1
    // The rows after a whole row, from restFrom_, still to be handed out.
    bool rest_ = false;
    int restFrom_ = 0;
    Piece current_{0, 0, 0};
};
