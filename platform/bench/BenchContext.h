// The processor in a benchmark's context: its model, vector extensions, caches and the
// kernels' path, so that figures from different machines can be told apart. The shared main
// function calls it; a benchmark with a main function of its own calls it before running.
#pragma once

void AddProcessorContext();
