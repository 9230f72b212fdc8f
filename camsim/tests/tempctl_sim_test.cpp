// The simulated temperature controller, the camera's cooling lines and the thermal model.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "camsim/camsim.h"

#include "camsim/tempctl.h"
#include "camsim/textcam.h"

namespace {

// The reply of a line that the cooling simulation must take.
std::string Reply(camsim::CoolingSim& sim, const std::string& line) {
    // HandleLine returns an optional inside an optional. An empty outer one means the line was not
    // taken as a cooling line and fails the test; an empty inner one means it was taken without an
    // answer, which becomes "<silent>" here so that tests can compare it as text.
    auto taken = sim.HandleLine(line);
    EXPECT_TRUE(taken.has_value()) << line;
    if (!taken || !*taken) return "<silent>";
    return **taken;
}

// Reads a thermistor code back the way the camera's documentation gives it.
double CodeToCelsius(int code) {
    // A code near 1746 gives v of about 1.066 and r of about 9, so the logarithm vanishes and the
    // result is 298 - 273 = 25. From code 3686 up, r is negative and the result is NaN, which
    // fails EXPECT_NEAR.
    const double v = code * 2.5 / 4095.0;
    const double r = 10.0 / (1.5 / (v * 2.0 / 3.0) - 1.0);
    return 1.0 / (std::log(r / 9.0) / 3350.0 + 1.0 / 298.0) - 273.0;
}

// Parses the number behind the first comma, so "2,0" gives 0. Without a comma, npos + 1 wraps to 0
// and the whole reply is parsed; std::stoi then throws on "<silent>" or an ERR text.
int CodeOf(const std::string& reply) { return std::stoi(reply.substr(reply.find(',') + 1)); }

TEST(TempCtlController, SettingsReadBack) {
    struct Case {
        const char* set;
        const char* query;
        const char* expected;
    };
    const Case cases[] = {
        {"@TIF:TEC-2 REV B", "@?TIF", "TEC-2 REV B"},
        {"@TPR:D,5,6,7,8,65535", "@?TPR", "D,5,6,7,8,65535"},
        {"@PID:+2.50,-0.25,+0.10", "@?PID", "+2.50,-0.25,+0.10"},
        {"@PAT:D", "@?PAT", "D"},
        {"@PAT:E", "@?PAT", "E,+1.20,+0.35,+0.05"},
        {"@TBV:+7.5", "@?TBV", "+7.5"},
        {"@CCL:ON", "@?CCL", "ON"},
        {"@CCL:OFF", "@?CCL", "OFF"},
        {"@CTP:-35", "@?CTP", "-35"},
        {"@FAN:ON", "@?FAN", "ON"},
        {"@fan:off", "@?FAN", "OFF"},  // the camera reads lines in any case
        {"CTP:-20,300", "?CTP", "-20,300"},
        {"PLT:0", "?PLT", "0"},
    };
    // One simulation serves the cases in order, so "@PAT:E" is read back after "@PID" has set
    // other numbers: the three it answers are not those of "@PID".
    camsim::CoolingSim sim;
    for (const auto& c : cases) {
        EXPECT_EQ(Reply(sim, c.set), "OK") << c.set;
        EXPECT_EQ(Reply(sim, c.query), c.expected) << c.set;
    }
}

// ERR001 answers an unknown name, or an argument given to a command that takes none, such as
// "@STP:1". ERR002 answers a known name whose arguments are wrong in count, form or range: "@TPR"
// needs a letter and five numbers, and 70000 is above the accepted 65535.
TEST(TempCtlController, RefusesBadLines) {
    camsim::CoolingSim sim;
    const std::pair<const char*, const char*> cases[] = {
        {"@CTP:41", "ERR002"},
        {"@CTP:X", "ERR002"},
        {"@TPR:E,1,2,3,4", "ERR002"},
        {"@TPR:Q,1,2,3,4,5", "ERR002"},
        {"@TPR:E,1,2,3,4,70000", "ERR002"},
        {"@PID:1,2", "ERR002"},
        {"@TBV:13", "ERR002"},
        {"@CCL:MAYBE", "ERR002"},
        {"@XYZ", "ERR001"},
        {"@STP:1", "ERR001"},
        {"?TMP:4", "ERR002"},
        {"PLT:2", "ERR002"},
        {"CTP:1", "ERR002"},
    };
    for (const auto& [line, err] : cases) EXPECT_EQ(Reply(sim, line), err) << line;
    EXPECT_EQ(sim.Parameters().setpoint, -10);  // nothing changed
}

TEST(TempCtlController, StoreReloadAndReset) {
    camsim::CoolingSim sim;
    Reply(sim, "@CTP:-20");
    Reply(sim, "@PID:+3.00,+0.50,+0.00");
    // Stores the set-point -20 and the PID values. The settings that follow change the working
    // values but not this stored copy, which both @RTP and @RST bring back.
    EXPECT_EQ(Reply(sim, "@WTP"), "OK");
    Reply(sim, "@CTP:5");
    Reply(sim, "@CCL:ON");
    Reply(sim, "@FAN:ON");
    EXPECT_EQ(Reply(sim, "@RTP"), "OK");
    EXPECT_EQ(Reply(sim, "@?CTP"), "-20");
    EXPECT_EQ(Reply(sim, "@?CCL"), "ON");  // reloading keeps the switches
    // Moves the set-point off the stored value again; otherwise the -20 read after @RST could be
    // left over from @RTP.
    Reply(sim, "@CTP:0");
    EXPECT_EQ(Reply(sim, "@RST"), "OK");
    EXPECT_EQ(Reply(sim, "@?CTP"), "-20");
    EXPECT_EQ(Reply(sim, "@?PID"), "+3.00,+0.50,+0.00");
    EXPECT_EQ(Reply(sim, "@?CCL"), "OFF");
    EXPECT_EQ(Reply(sim, "@?FAN"), "OFF");
    Reply(sim, "@CCL:ON");
    // Cooling has to be on before this line, or the check below would pass without @STP doing
    // anything.
    EXPECT_EQ(Reply(sim, "@STP"), "OK");
    EXPECT_FALSE(sim.ControllerCooling());
}

TEST(TempCtlController, SwitchedOffControllerIsSilentAndOtherLinesPass) {
    camsim::CoolingSim sim;
    sim.SetControllerPowered(false);
    EXPECT_EQ(Reply(sim, "@?CCL"), "<silent>");
    EXPECT_FALSE(sim.HandleLine("?COM").has_value());  // not a cooling line
    sim.SetControllerPowered(true);
    EXPECT_EQ(Reply(sim, "@?CCL"), "OFF");

    // With no controller at all the line is not taken, unlike the unpowered controller above,
    // which takes it and stays silent.
    camsim::CoolingSim noController(camsim::CoolingOptions{false, false});
    EXPECT_FALSE(noController.HandleLine("@?CCL").has_value());
}

TEST(TempCtlThermal, SensorFollowsSetpointWithLagAndDriftsBack) {
    camsim::CoolingSim sim;
    // The expected temperatures are exact functions of the seconds given to Advance, so no other
    // clock may move the sensor.
    sim.SetTimeSource(nullptr);
    sim.SetAmbientC(25.0);
    sim.SetSensorC(25.0);
    Reply(sim, "@CTP:-15");
    sim.Advance(100.0);
    EXPECT_NEAR(sim.SensorC(), 25.0, 1e-9);  // cooling is off

    Reply(sim, "@CCL:ON");
    EXPECT_TRUE(sim.CoolingActive());
    // The sensor starts 40 degrees above the set-point; after 20 s, 40/e or about 14.7 degrees
    // remain, which gives about -0.28.
    sim.Advance(20.0);  // one time constant: 63 % of the way
    EXPECT_NEAR(sim.SensorC(), -15.0 + 40.0 * std::exp(-1.0), 1e-6);
    sim.Advance(400.0);
    EXPECT_NEAR(sim.SensorC(), -15.0, 1e-3);
    const int cold = CodeOf(Reply(sim, "?TMP:1"));
    EXPECT_NEAR(CodeToCelsius(cold), -15.0, 0.1);
    EXPECT_GT(CodeOf(Reply(sim, "?TMP:2")), 0);  // TEC current flows

    // The controller's own switch stays on here, so this shows that either switch alone stops the
    // cooling. PLT:1 then restores the power, leaving @CCL:OFF as the cause of the drift back.
    Reply(sim, "PLT:0");  // Peltier power off stops the cooling
    EXPECT_FALSE(sim.CoolingActive());
    Reply(sim, "PLT:1");
    Reply(sim, "@CCL:OFF");
    // Warming is slower than cooling: its time constant is 60 s, so the sensor reaches about 25 -
    // 14.7 = 10.3.
    sim.Advance(60.0);
    EXPECT_NEAR(sim.SensorC(), 25.0 - 40.0 * std::exp(-1.0), 1e-3);
    sim.Advance(1000.0);
    EXPECT_NEAR(CodeToCelsius(CodeOf(Reply(sim, "?TMP:1"))), 25.0, 0.1);
    EXPECT_EQ(Reply(sim, "?TMP:2"), "2,0");  // no current while off
    EXPECT_NEAR(CodeToCelsius(CodeOf(Reply(sim, "?TMP:0"))), 25.0, 0.1);
}

TEST(TempCtlThermal, CodesDecodeWithTheDocumentedConversions) {
    for (double t : {-30.0, -10.0, 0.0, 25.0, 40.0})
        EXPECT_NEAR(CodeToCelsius(camsim::TemperatureToCode(t)), t, 0.1) << t;
    for (double a : {0.0, 0.5, 1.2}) {
        // One code step is about 0.00035 A, well inside the tolerance. 1.2 A gives a code near
        // 3459, while 10 A would need about 28800 and is cut to 4095.
        EXPECT_NEAR(camsim::TecCurrentToCode(a) * 7.631257631257631e-6 / 0.022, a, 0.001);
        // This code falls as the current rises, from about 3685 at 0 A to about 3167 at 1.2 A. A
        // step is about 0.0023 A, hence the wider tolerance.
        EXPECT_NEAR((1.5 - camsim::PeltierCurrentToCode(a) * 0.000407000407000407) * 0.125 / 0.022,
                    a, 0.005);
    }
    EXPECT_EQ(camsim::TecCurrentToCode(10.0), 4095);  // limited to 12 bits
}

}  // namespace

namespace {

TEST(TempCtlSetup, CamerasGetTheirCoolingByModelOrKey) {
    struct Case {
        std::map<std::string, std::string> keys;
        bool attached, controller, iic;
    };
    const Case cases[] = {
        {{{"model", "K3158"}}, true, true, false},
        {{{"model", "K21684"}}, true, false, true},
        {{{"model", "K4712"}}, false, false, false},
        {{{"model", "K3158"}, {"cooling", "none"}}, false, false, false},
        {{{"model", "K4712"}, {"cooling", "controller+iic"}, {"ambient", "30.5"}},
         true,
         true,
         true},
    };
    for (const auto& c : cases) {
        camsim::CameraConfig config = camsim::DefaultCamera(camsim::Bus::Usb, 0);
        // A std::map iterates in key order, so "cooling" is applied before "model" and still has
        // to win over the model's own choice.
        for (const auto& [k, v] : c.keys) ASSERT_TRUE(config.Apply(k, v));
        camsim::Simulator sim;
        camsim::Camera& camera = sim.AddCamera(config);
        auto cooling = camsim::CoolingOf(camera);
        ASSERT_EQ(cooling != nullptr, c.attached);
        if (!cooling) continue;
        EXPECT_EQ(cooling->HandleLine("@?CCL").has_value(), c.controller);
        EXPECT_EQ(cooling->Iic() != nullptr, c.iic);
        if (c.keys.count("ambient")) {
            // The ambient key also sets the temperature at which the sensor starts.
            EXPECT_DOUBLE_EQ(cooling->SensorC(), 30.5);
        }
    }
}

// Every cooled model, text or binary, at power-up: its sensor lies inside the cooling range the
// camera answers, and so does the controller's set-point where it has one.
TEST(TempCtlSetup, EveryCooledModelStartsInsideItsRange) {
    std::vector<std::map<std::string, std::string>> configs;
    for (const std::string& model : camsim::TextCameraModels())
        configs.push_back({{"model", model}});
    for (const char* model : {"K51517", "K21683", "K21684", "K21685"})
        configs.push_back({{"model", model}, {"protocol", "bin20006"}});
    int cooled = 0;
    for (const auto& keys : configs) {
        camsim::CameraConfig config = camsim::DefaultCamera(camsim::Bus::Usb, 0);
        for (const auto& [k, v] : keys) ASSERT_TRUE(config.Apply(k, v));
        camsim::Simulator sim;
        auto cooling = camsim::CoolingOf(sim.AddCamera(config));
        if (!cooling) continue;
        ++cooled;
        SCOPED_TRACE(config.model + " " + config.protocol);
        const auto [lower, upper] = cooling->CoolingRange();
        EXPECT_EQ(Reply(*cooling, "?CTP"), std::to_string(lower) + "," + std::to_string(upper));
        EXPECT_GE(cooling->SensorC(), lower);
        EXPECT_LE(cooling->SensorC(), upper);
        if (auto setpoint = cooling->HandleLine("@?CTP"); setpoint && *setpoint) {
            EXPECT_GE(std::stoi(**setpoint), lower);
            EXPECT_LE(std::stoi(**setpoint), upper);
        }
    }
    // Models without cooling are skipped above, so a model that lost its cooling would go
    // unnoticed without this count. Adding or removing a cooled model means changing the number.
    EXPECT_EQ(cooled, 11);
}

}  // namespace
