// Shared fixture of the export tests: every test starts from a library in its load state
// (type 0 selected, interface type 0, camera mode 0, sensor ID -1).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VornUSBCmd.h"

class CmdLib : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        VornCmdTerminated();
        VornSetCamInterfaceType(0);
        VornCmdSetCameraMode(0);
        VornCmdSetSensorID(-1);
        VornCmdInitialize();
    }
};

using Bytes = std::vector<int>;

inline std::vector<unsigned char> ToBytes(const Bytes& b) {
    return std::vector<unsigned char>(b.begin(), b.end());
}

inline Bytes FromBytes(const unsigned char* p, size_t n) { return Bytes(p, p + n); }
