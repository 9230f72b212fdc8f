// The tokens of a command or reply line of the camera protocol: the command library splits the
// commands it converts, and the application the replies it reads, with this one function.
#pragma once

#include <string>
#include <vector>

namespace vorncmd {

// Splits at ",", "/", ":" and ";" (an empty token inside is kept, an empty last one is not);
// the number of tokens.
inline int SplitTokens(const std::string& text, std::vector<std::string>& tokens) {
    tokens.clear();
    std::string current;
    for (char c : text) {
        if (c == ',' || c == '/' || c == ':' || c == ';') {
            tokens.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) tokens.push_back(current);
    return static_cast<int>(tokens.size());
}

}  // namespace vorncmd
