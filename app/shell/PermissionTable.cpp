// The permission table: which control bar, setup page or menu group may be used while the
// camera is idle, acquiring or monitoring (and, for two temperature-controller pages, while the
// controller reports cooling on).
#include "VornAPLApp.h"

namespace {

// Per row: idle, acquiring, monitoring; each as {cooling flag 0, cooling flag 1}.
constexpr int kTable[PERM_ROW_COUNT][PERM_STATE_COUNT][PERM_COOLING_COUNT] = {
    /*  0 PERM_COOLING_BAR         */ {{1, 0}, {1, 0}, {1, 0}},
    /*  1 PERM_EXPOSURE_BAR        */ {{1, 0}, {0, 0}, {0, 0}},
    /*  2 PERM_MEASURE_BAR         */ {{1, 0}, {0, 0}, {0, 0}},
    /*  3 PERM_BINNING_PAGE        */ {{1, 0}, {0, 0}, {0, 0}},
    /*  4 PERM_PULSE_OUT_PAGE      */ {{1, 0}, {0, 0}, {1, 0}},
    /*  5 (no user)                */ {{1, 0}, {0, 0}, {0, 0}},
    /*  6 PERM_PCLK_PAGE           */ {{1, 0}, {0, 0}, {0, 0}},
    /*  7 PERM_CAMERA_INFO_PAGE    */ {{1, 0}, {0, 0}, {0, 0}},
    /*  8 (no user)                */ {{1, 0}, {1, 0}, {1, 0}},
    /*  9 PERM_FACTORY_PAGE        */ {{1, 0}, {1, 0}, {1, 0}},
    /* 10 PERM_CLOCK_PAGE          */ {{1, 0}, {0, 0}, {0, 0}},
    /* 11 PERM_OFFSET_VOLTAGE_PAGE */ {{1, 0}, {1, 0}, {1, 0}},
    /* 12 PERM_TEC_TIME_PAGE       */ {{1, 0}, {0, 0}, {1, 0}},
    /* 13 PERM_PID_PAGE            */ {{1, 0}, {0, 0}, {1, 0}},
    /* 14 PERM_TEC_VOLTAGE_PAGE    */ {{1, 1}, {0, 0}, {1, 1}},
    /* 15 PERM_TEC_INFO_PAGE       */ {{1, 1}, {0, 0}, {1, 0}},
    /* 16 PERM_CAMERA_PARAM_MENU   */ {{1, 0}, {0, 0}, {0, 0}},
    /* 17 PERM_TEC_PARAM_MENU      */ {{1, 0}, {0, 0}, {1, 0}},
    /* 18 PERM_GAIN_OFFSET_BAR     */ {{1, 0}, {0, 0}, {1, 0}},
    /* 19 PERM_CCD_MODE_PAGE       */ {{1, 0}, {0, 0}, {0, 0}},
    /* 20 PERM_PULSE_TIMING_PAGE   */ {{1, 0}, {1, 0}, {1, 0}},
    /* 21 (no user)                */ {{1, 0}, {1, 0}, {1, 0}},
    /* 22 PERM_PULSE_OUT_BAR       */ {{1, 0}, {0, 0}, {1, 0}},
    /* 23 PERM_GRAPH_SCALE_PAGE    */ {{1, 0}, {1, 0}, {1, 0}},
    /* 24 PERM_GRAPH_CALC_PAGE     */ {{1, 0}, {1, 0}, {1, 0}},
    /* 25 PERM_CALIBRATION_PAGE    */ {{1, 0}, {1, 0}, {1, 0}},
    /* 26 PERM_CLK_FREQ_PAGE       */ {{1, 0}, {1, 0}, {1, 0}},
    /* 27 PERM_SENSOR_BAR          */ {{1, 0}, {0, 0}, {0, 0}},
    /* 28 PERM_LED_PAGE            */ {{1, 0}, {1, 0}, {1, 0}},
    /* 29 PERM_TIME_UNIT_PAGE      */ {{1, 0}, {0, 0}, {0, 0}},
    // The camera setup page "Cooling Control" edits the set-point the Cooling Control bar
    // edits, so it follows the bar's row.
    /* 30 PERM_COOLING_PAGE        */ {{1, 0}, {1, 0}, {1, 0}},
};

}  // namespace

void CVornAPLApp::InitPermissionTable() {
    int* cell = m_permission;
    for (const auto& row : kTable)
        for (const auto& state : row)
            for (int value : state) *cell++ = value;
}

int CVornAPLApp::GetPermission(int item, int measureState, int cooling) {
    // A state other than idle, acquiring or monitoring (3 = capture) allows nothing.
    if (item < 0 || item >= PERM_ROW_COUNT || measureState < 0 ||
        measureState >= PERM_STATE_COUNT || cooling < 0 || cooling >= PERM_COOLING_COUNT)
        return 0;
    return m_permission[(item * PERM_STATE_COUNT + measureState) * PERM_COOLING_COUNT + cooling];
}
