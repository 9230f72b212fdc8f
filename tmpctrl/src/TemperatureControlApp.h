// The library's application object: one per process, built at load, holding the controller.
#pragma once

#include "TemperatureController.h"

namespace tmpctrl {

class CTemperatureControlApp {
public:
    CTemperatureController& Controller() { return m_controller; }

private:
    CTemperatureController m_controller;
};

CTemperatureControlApp& TheApp();

}  // namespace tmpctrl
