// For tests, benchmarks and fuzz targets that run a document without the main frame: the frame
// message handler of the plain application services that runs the document's view update, as
// the main frame's does.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "MeasureMessages.h"
#include "VornAPLDoc.h"

// Runs the view update of the document `doc()` names (none while it names none) for
// WM_MEAS_UPDATE and answers 0 to every other message.
inline std::function<std::intptr_t(unsigned int, std::uintptr_t, std::intptr_t)> ViewUpdateRunner(
    std::function<CVornAPLDoc*()> doc) {
    return [doc = std::move(doc)](unsigned int msg, std::uintptr_t wParam, std::intptr_t) {
        CVornAPLDoc* target = msg == WM_MEAS_UPDATE ? doc() : nullptr;
        if (target == nullptr) return static_cast<std::intptr_t>(0);
        return static_cast<std::intptr_t>(
            target->RunViewUpdate(static_cast<std::uint32_t>(wParam)));
    };
}
