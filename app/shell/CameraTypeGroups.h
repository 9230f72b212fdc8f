// Camera-type groups the main frame and the control bars branch on, and IsOneOf, the set test
// they are written with.
#pragma once

#include <initializer_list>

inline bool IsOneOf(int value, std::initializer_list<int> set) {
    for (int v : set)
        if (v == value) return true;
    return false;
}

// Camera types whose line or frame rate is set by the trigger and pulse-out command pairs; the
// rate pane shows their rate.
inline bool IsRateType(int type) {
    return IsOneOf(type, {0x20006, 0x20007, 0x20008, 0x20009, 0x20010, 0x20013, 0x20014});
}
