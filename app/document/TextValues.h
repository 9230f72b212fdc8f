// What a text measurement file gives as a value, one definition for the reader, which holds a
// frame's place only where a field gives a value, and for the memory a file may cost, which
// allows a page for each value (testing/FileCost.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

// A letter or a digit (ASCII, whatever the locale): every number, in whatever base or spelling,
// holds one.
constexpr bool IsValueChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Whether a field of a data line gives a value: it holds a letter or a digit. An empty field,
// blanks, a sign alone or a separator give none.
constexpr bool GivesValue(std::string_view field) {
    return std::any_of(field.begin(), field.end(), IsValueChar);
}

// The most values that `text` can give: its runs of letters and digits, since each value holds
// one run at least and two fields' runs are apart.
constexpr std::uint64_t TextValueRuns(std::string_view text) {
    std::uint64_t runs = 0;
    bool inRun = false;
    for (const char c : text) {
        const bool value = IsValueChar(c);
        if (value && !inRun) ++runs;
        inRun = value;
    }
    return runs;
}
