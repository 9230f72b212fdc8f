// Texts of camera values compared as a register keeps them: every whole number (a sign and
// digits between separators) becomes the unsigned 32 bits of it, so that -1 and 4294967295 read
// alike; letters go to upper case (the camera takes "p" for "P").
#pragma once

#include <cctype>
#include <cstdint>
#include <string>

inline std::string Bits32Text(const std::string& line) {
    std::string out, token;
    auto flush = [&] {
        const bool negative = !token.empty() && token[0] == '-';
        const std::size_t from = !token.empty() && (token[0] == '-' || token[0] == '+');
        const std::string digits = token.substr(from);
        if (!digits.empty() && digits.size() <= 10 &&
            digits.find_first_not_of("0123456789") == std::string::npos) {
            const unsigned long long m = std::stoull(digits);
            if (m <= 0xFFFFFFFFull) {
                const auto v = static_cast<std::uint32_t>(m);
                token = std::to_string(negative ? static_cast<std::uint32_t>(0u - v) : v);
            }
        }
        out += token;
        token.clear();
    };
    for (char c : line) {
        if (c == ',' || c == '/' || c == ' ' || c == ':') {
            flush();
            out += c;
        } else {
            token += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    flush();
    return out;
}
