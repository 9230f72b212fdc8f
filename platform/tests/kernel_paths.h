// For the tests of the vector kernels and of the code built on them: runs a test body once on
// each kernel path the processor has.
#pragma once

#include <gtest/gtest.h>

#include "plat/cpu.h"

// Runs `body` once on each path the processor has, then lifts the limit again.
template <class Body>
void OnEveryPath(Body body) {
    for (const plat::VectorPath path : plat::KernelPaths()) {
        plat::LimitKernelPath(path);
        SCOPED_TRACE(plat::VectorPathName(path));
        body();
    }
    plat::LimitKernelPath(plat::VectorPath::Avx512);
}
