// Records that the camera device object fills and the rest of the application keeps.
#pragma once

#include <cstdint>
#include <string>

#include "BinningFormatInfo.h"

// The camera's image format, as CVornDevice::QueryCameraConfig reads it.
struct tagIMAGE_FORMAT_INFO {
    std::int32_t measureMode = 0;  // 1 line sensor, 2 area sensor
    std::int32_t width = 0;        // pixels
    std::int32_t height = 0;
    std::int32_t h1 = 0;  // horizontal pixel counts in reply order: outer, binned, outer
    std::int32_t h2 = 0;
    std::int32_t h3 = 0;
    std::int32_t v1 = 0;  // vertical pixel counts
    std::int32_t v2 = 0;
    std::int32_t v3 = 0;
    std::int32_t bitsPerPixel = 0;   // 8, 10, 12, 14 or 16
    std::int32_t bytesPerPixel = 0;  // 0 without a connection, 4 on a board, else bits / 8 up
    std::int32_t sensorId = -1;      // the sensor-type answer when the type has a sensor list
};

// Effective measure area after binning, inclusive pixel coordinates.
struct tagMEAS_AREA_INFO {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// Frame-rate and temperature restrictions read from "Restrict.ini".
struct tagRESTRICT_INFO {
    std::int32_t frameRateMode = 0;  // 0 off, 1 on, 2 on with an exposure threshold
    std::int32_t frameRateExposure = 0;
    std::int32_t temperatureMode = 0;  // 0..3; 1 allows only STP and MON while monitoring
    std::int32_t intervalTime = 0;
    std::int32_t temperatureExposure = 0;
};

// One named choice of a combo-box list: the code sent to the camera and its text.
struct tagGEN_TYPE_INFO {
    int value = 0;
    std::string text;
};
