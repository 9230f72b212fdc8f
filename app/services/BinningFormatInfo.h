// The binning record a document keeps: shared by the camera setup pages, the document and the
// application services.
#pragma once

#include <cstdint>
#include <string>

// A document's binning record: the Binning Format page starts from it and writes it back after
// the camera accepted a "BPF" setting.
struct tagBINNING_FORMAT_INFO {
    std::int32_t lineChoice = 6;  // the line list's item data: 0 manual, 1 none .. 6 all
    std::string lineList;         // line manual list as typed
    std::int32_t lineDummyMask = 0;
    std::int32_t pixelChoice = 1;  // 0 manual, 1 none, 2 "2" .. 5 "16", 6 all
    std::string pixelList;         // pixel manual list as typed
    std::int32_t pixelDummyMask = 0;
    std::int32_t areaChoice = 0;  // 0 1x1 .. 4 16x16
    std::int32_t areaDummyMask = 0;
    std::int32_t x1 = 0;  // extraction rectangle, pixels
    std::int32_t y1 = 0;
    std::int32_t x2 = 0;
    std::int32_t y2 = 0;
    std::int32_t extractDummyMask = 0;
};
