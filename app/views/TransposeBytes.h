// The byte turn of the image view: an 8-bit picture's rows become columns.
#pragma once

#include <cstddef>
#include <cstdint>

// Element (i, j) of a rows x cols byte block (row i at src + i x srcStride, strides may be
// negative) goes to dst[j x dstStride + i]: each block column becomes a run of bytes. Blocks
// of 16 x 16 are turned in registers, with byte permutes where the processor has AVX-512 VBMI
// (chosen at run time).
void TransposeBytes(const std::uint8_t* src, std::ptrdiff_t srcStride, int rows, int cols,
                    std::uint8_t* dst, std::ptrdiff_t dstStride);

// For tests: on, the turn keeps to the vector instructions every x86-64 processor has.
void LimitTransposeBytesToBaseline(bool on);
