/*
 * Turns what a simulated camera currently holds into a map from names to text, and turns two such
 * maps into readable change lines. Holdings merges the text camera's states, the binary camera's
 * values and the cooling settings with their bus chips; a source the camera lacks adds nothing.
 * HoldingChanges compares a map taken before with one taken after. The two share the key spelling:
 * the "bin " prefix written by the first tells the second how to read a missing entry.
 */
#include "camsim/holdings.h"

#include <set>
#include <sstream>

#include "camsim/bincam.h"
#include "camsim/camsim.h"
#include "camsim/iic.h"
#include "camsim/tempctl.h"
#include "camsim/textcam.h"

namespace camsim {

// Cooling entries are written last, so they replace a text state of the same name.
std::map<std::string, std::string> Holdings(Camera& camera) {
    std::map<std::string, std::string> out;
    if (auto text = TextCameraOf(camera))
        for (const auto& [key, value] : text->States()) out[key] = value;
    if (BinaryCamera* binary = FindBinaryCamera(camera)) {
        for (const auto& [key, bytes] : binary->Values()) {
            // The key's bytes follow its number after slashes: number 5 with bytes 1 and 2 becomes
            // "bin 5/1/2".
            std::string name = "bin " + std::to_string(key.first);
            for (std::uint8_t b : key.second) name += '/' + std::to_string(b);
            // Trailing zero bytes are dropped, so 7,0,0 reads " 7" and an all-zero value becomes
            // empty, which HoldingChanges treats like a missing entry.
            std::size_t used = bytes.size();
            while (used > 0 && bytes[used - 1] == 0) --used;
            std::string value;
            for (std::size_t i = 0; i < used; ++i) value += ' ' + std::to_string(bytes[i]);
            out[name] = value;
        }
    }
    auto cooling = CoolingOf(camera);
    if (!cooling) return out;
    const TecParameters p = cooling->Parameters();
    std::ostringstream times;
    for (auto t : p.times) times << t << ' ';
    out["@TIF"] = p.version;
    out["@TPR"] = (p.averaging ? "E " : "D ") + times.str();
    out["@PID"] = std::to_string(p.p) + ' ' + std::to_string(p.i) + ' ' + std::to_string(p.d);
    out["@PAT"] = p.autoPid ? "E" : "D";
    out["@TBV"] = std::to_string(p.tbv);
    out["@CTP"] = std::to_string(p.setpoint);
    const auto range = cooling->CoolingRange();
    out["CTP"] = std::to_string(range.first) + ',' + std::to_string(range.second);
    if (IicBus* bus = cooling->Iic()) {
        out["IIC latch"] = std::to_string(bus->Latch());
        for (int n = 0; n < 4; ++n) {
            out["IIC rdac" + std::to_string(n)] = std::to_string(bus->Setting(n));
            out["IIC dac" + std::to_string(n)] = std::to_string(bus->DacCode(n));
        }
        for (int n = 0; n < 16; ++n)
            out["IIC eemem" + std::to_string(n)] = std::to_string(bus->Memory(n));
    }
    return out;
}

namespace {

// A value as the camera means it: leading zeros of a number and trailing blanks dropped.
std::string Meaning(std::string value) {
    while (!value.empty() && value.back() == ' ') value.pop_back();
    std::string out, digits;
    auto flush = [&] {
        const std::size_t first = digits.find_first_not_of('0');
        // A run of zeros alone keeps one, so "000" gives "0" and "E 0010" gives "E 10". An empty
        // run must add nothing, because flush is called at every non-digit.
        out += first == std::string::npos ? (digits.empty() ? "" : "0") : digits.substr(first);
        digits.clear();
    };
    for (char c : value) {
        if (c >= '0' && c <= '9') {
            digits += c;
            continue;
        }
        flush();
        out += c;
    }
    // Writes out a number that ends the text.
    flush();
    return out;
}

}  // namespace

std::vector<std::string> HoldingChanges(const std::map<std::string, std::string>& before,
                                        const std::map<std::string, std::string>& after,
                                        TextCamera* fresh) {
    std::set<std::string> keys;
    for (const auto& kv : before) keys.insert(kv.first);
    for (const auto& kv : after) keys.insert(kv.first);
    const auto valueOf = [&](const std::map<std::string, std::string>& m, const std::string& k) {
        const auto it = m.find(k);
        // A value missing from one map is filled in: empty for a binary key, otherwise the answer
        // of `fresh` to a query for that key. Without `fresh`, an answer or an accepted query it
        // is "(none)".
        if (it != m.end()) return it->second;
        if (k.rfind("bin ", 0) == 0) return std::string();
        if (fresh != nullptr)
            if (auto answer = fresh->HandleLine("?" + k); answer && answer->rfind("ERR", 0) != 0)
                return *answer;
        return std::string("(none)");
    };
    std::vector<std::string> out;
    for (const std::string& k : keys) {
        const std::string b = valueOf(before, k), a = valueOf(after, k);
        // Compares meanings but prints the texts as held, so "05" against "5" is no change.
        if (Meaning(b) != Meaning(a)) out.push_back(k + ": " + b + " -> " + a);
    }
    return out;
}

}  // namespace camsim
