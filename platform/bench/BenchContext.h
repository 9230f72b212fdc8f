// The processor in a benchmark's context: its model, vector extensions, caches and the
// kernels' path, so that figures from different machines can be told apart. The shared main
// function calls it; a benchmark with a main function of its own calls it before running. The
// environment variable VORN_KERNEL_PATH (plain, sse2, avx2) narrows the kernels' path first.
#pragma once

void AddProcessorContext();
