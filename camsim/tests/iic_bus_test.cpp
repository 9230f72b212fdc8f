// The simulated on-board IIC bus: the line format and each chip's answers.
#include <gtest/gtest.h>

#include <cmath>

#include "camsim/iic.h"
#include "camsim/tempctl.h"

namespace {

class IicBusTest : public ::testing::Test {
protected:
    IicBusTest() : sim(camsim::CoolingOptions{false, true}) { sim.SetTimeSource(nullptr); }
    std::string Line(const std::string& line) {
        auto taken = sim.HandleLine(line);
        EXPECT_TRUE(taken && *taken) << line;
        return taken && *taken ? **taken : std::string();
    }
    camsim::CoolingSim sim;
};

TEST_F(IicBusTest, PortExpanderLatchInputsAndCoolingSwitch) {
    EXPECT_EQ(Line("IIC:65,0,0,0,0"), "65,255,0,0,0");  // power-up: all high, cooling off
    EXPECT_FALSE(sim.CoolingActive());
    EXPECT_EQ(Line("IIC:64,207,0,0,0"), "64,207,0,0,0");  // 0xCF: cooling bit 0x20 cleared
    EXPECT_TRUE(sim.CoolingActive());
    Line("IIC:88,3,20,0,0");  // a set-point well below the sensor
    // Cooling runs (bit 0 low); the sensor is still far from the set-point (bit 1 high).
    EXPECT_EQ(Line("IIC:65,0,0,0,0"), "65,206,0,0,0");
    sim.Advance(1000.0);
    EXPECT_EQ(Line("IIC:65,0,0,0,0"), "65,204,0,0,0");  // at the set-point: bit 1 low
    sim.Iic()->SetThermistorError(true);
    sim.Iic()->SetThermistorOverflow(true);
    EXPECT_EQ(Line("IIC:65,0,0,0,0"), "65,192,0,0,0");
    Line("IIC:64,240,0,0,0");  // a latch bit of 0 pulls its input low
    sim.Iic()->SetThermistorError(false);
    sim.Iic()->SetThermistorOverflow(false);
    EXPECT_EQ(Line("IIC:65,0,0,0,0"), "65,240,0,0,0");
}

TEST_F(IicBusTest, PotentiometerWritesNeedTheWriteEnableBit) {
    Line("IIC:64,191,0,0,0");  // 0xBF: 0x40 low
    EXPECT_EQ(Line("IIC:88,2,200,0,0"), "ERR005");
    EXPECT_EQ(sim.Iic()->Setting(2), 255);
    Line("IIC:64,255,0,0,0");
    EXPECT_EQ(Line("IIC:88,2,200,0,0"), "88,2,200,0,0");
    EXPECT_EQ(Line("IIC:89,2,0,0,0"), "89,2,200,0,0");
}

TEST_F(IicBusTest, PotentiometerMemoryStoreRestoreAndTolerance) {
    EXPECT_EQ(Line("IIC:88,0,77,0,0"), "88,0,77,0,0");
    EXPECT_EQ(Line("IIC:89,32,0,0,0"), "89,32,128,0,0");  // memory of setting 0 unchanged
    Line("IIC:88,144,0,0,0");                             // 0x90: store setting 0
    EXPECT_EQ(Line("IIC:89,32,0,0,0"), "89,32,77,0,0");
    Line("IIC:88,0,5,0,0");
    Line("IIC:88,136,0,0,0");  // 0x88: restore setting 0
    EXPECT_EQ(sim.Iic()->Setting(0), 77);
    Line("IIC:88,1,9,0,0");
    Line("IIC:88,184,0,0,0");  // 0xB8: restore all
    EXPECT_EQ(sim.Iic()->Setting(1), 128);
    EXPECT_EQ(Line("IIC:88,36,7,0,0"), "88,36,7,0,0");  // memory byte 0x24
    EXPECT_EQ(sim.Iic()->Memory(4), 7);
    EXPECT_EQ(Line("IIC:88,56,1,0,0"), "ERR005");  // tolerance bytes are read-only
    sim.Iic()->SetTolerance(1, -3.25);
    EXPECT_EQ(Line("IIC:89,58,0,0,0"), "89,58,131,0,0");
    EXPECT_EQ(Line("IIC:89,59,0,0,0"), "89,59,64,0,0");
    EXPECT_EQ(Line("IIC:89,16,0,0,0"), "ERR005");
}

TEST_F(IicBusTest, SetpointFollowsTheRegulatingResistance) {
    EXPECT_NEAR(sim.Iic()->SetpointC(), 25.0, 0.6);  // factory codes 255 and 44
    Line("IIC:88,3,20,0,0");
    // R = 50/256 + 0.075 + 50*20/256 + 0.075 kilo-ohm
    const double r = 50.0 / 256 + 0.15 + 50.0 * 20 / 256;
    const double t = 1.0 / (std::log(r / 9.0) / 3350.0 + 1.0 / 298.0) - 273.0;
    EXPECT_NEAR(sim.SetpointC(), t, 1e-9);
    sim.Iic()->SetTolerance(3, 10.0);
    EXPECT_LT(sim.Iic()->SetpointC(), t);  // more resistance: colder
}

TEST_F(IicBusTest, ConvertersAndDac) {
    EXPECT_EQ(Line("IIC:53,3,0,0,0"), "53,3,64,0,0");
    EXPECT_EQ(Line("IIC:53,7,0,0,0"), "ERR005");
    EXPECT_EQ(Line("IIC:52,3,0,0,0"), "ERR005");  // the converters take no writes
    const std::string adc = Line("IIC:81,0,0,0,0");
    int addr, hi, lo;
    ASSERT_EQ(std::sscanf(adc.c_str(), "%d,%d,%d", &addr, &hi, &lo), 3);
    EXPECT_EQ(hi >> 4, 0);  // channel 0 in the top bits
    EXPECT_EQ(((hi & 15) << 8) | lo, camsim::TemperatureToCode(25.0));
    EXPECT_EQ(Line("IIC:24,48,255,255,0"), "24,48,255,255,0");  // code 4095
    EXPECT_EQ(sim.Iic()->DacCode(0), 4095);
    EXPECT_EQ(Line("IIC:25,48,0,0,0"), "25,255,255,0,0");
}

TEST_F(IicBusTest, LineFormatAndFaults) {
    EXPECT_EQ(Line("IIC:88,2"), "ERR002");
    EXPECT_EQ(Line("IIC:88,256,0,0,0"), "ERR002");
    EXPECT_EQ(Line("IIC:88,1,2,3,4,5"), "ERR002");
    EXPECT_EQ(Line("IIC:7,0,0,0,0"), "ERR005");  // nobody at that address
    EXPECT_FALSE(sim.HandleLine("IICX").has_value());
    sim.Iic()->SetShortReplies(true);
    EXPECT_EQ(Line("IIC:65,0,0,0,0"), "65,255,0,0");
    sim.Iic()->SetShortReplies(false);
    sim.Iic()->SetFailAll(true);
    EXPECT_EQ(Line("IIC:65,0,0,0,0"), "ERR005");
    EXPECT_EQ(sim.Iic()->Transfers().size(), 2u);  // refused lines reach no chip
}

}  // namespace
