// An INF file read as INF files are written (see InfFile.h).
#include "InfFile.h"

#include "StoreFiles.h"

#include <cstddef>

namespace difx {
namespace {

// Blanks are spaces, tabs and both line-end characters, so the '\r' of a CRLF file goes here. Text
// that is all blanks returns early, so both searches below find a character.
std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The line up to a ';' outside quotes.
std::string WithoutComment(const std::string& line) {
    // A doubled '""' flips this twice and leaves it unchanged, so only its parity matters.
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ';' && !quoted) return line.substr(0, i);
    }
    return line;
}

// A text without its quotes: a text in double quotes is what it holds, '""' in it one '"'.
std::string Unquoted(std::string s) {
    s = Trim(s);
    // The length check comes first because a lone '"' is both front and back; it is returned as it
    // is.
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') return s;
    std::string text;
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
        text += s[i];
        // Skips the second quote of a pair, but never counts the closing quote as half of one:
        // "a""b" in its outer quotes gives a"b.
        if (s[i] == '"' && s[i + 1] == '"' && i + 2 < s.size()) ++i;
    }
    return text;
}

// The fields of a value separated by commas outside quotes, each trimmed.
std::vector<std::string> Fields(const std::string& value) {
    // Starts with one field, so an empty value gives one empty field, and "a,,b" gives three with
    // the middle one empty. Quotes stay on the fields for the caller to remove.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (const char c : value) {
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) fields.emplace_back();
        else fields.back() += c;
    }
    for (auto& f : fields) f = Trim(f);
    return fields;
}

}  // namespace

InfFile::InfFile(const std::string& text) {
    std::vector<Line>* current = nullptr;
    std::string pending;
    std::size_t at = 0;
    // Running with at equal to the size gives a text that ends in '\n' one last empty line, which
    // completes a line whose '\' came just before that '\n'.
    while (at <= text.size()) {
        auto end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = WithoutComment(text.substr(at, end - at));
        at = end + 1;
        // A '\' that ends the line (before a comment or blanks) continues it on the next.
        const std::string trimmed = Trim(line);
        // On the last line without a '\n', at is already past the size, so the '\' stays as text;
        // continuing there would lose what is pending.
        if (!trimmed.empty() && trimmed.back() == '\\' && at <= text.size()) {
            pending += trimmed.substr(0, trimmed.size() - 1);
            continue;
        }
        line = Trim(pending + line);
        pending.clear();
        if (line.empty()) continue;
        if (line.front() == '[') {
            // For "[Version]" close is 8, so 7 characters are taken from index 1. Without a ']'
            // the rest of the line is the name.
            const auto close = line.find(']');
            m_sections.emplace_back(
                Lower(Trim(
                    line.substr(1, close == std::string::npos ? std::string::npos : close - 1))),
                std::vector<Line>());
            // Adding a section can move the earlier ones in memory, so the pointer is taken anew
            // right after each addition.
            current = &m_sections.back().second;
            continue;
        }
        // Lines before the first section header belong to no section and are dropped.
        if (!current) continue;
        bool quoted = false;
        std::size_t eq = std::string::npos;
        for (std::size_t i = 0; i < line.size() && eq == std::string::npos; ++i) {
            if (line[i] == '"') quoted = !quoted;
            // The first '=' outside quotes splits the line; later ones stay in the value.
            if (line[i] == '=' && !quoted) eq = i;
        }
        if (eq == std::string::npos) {
            current->push_back({{}, {}, line});
        } else {
            const std::string key = Trim(line.substr(0, eq));
            // The value keeps its quotes so that Fields can still tell a quoted comma from a
            // separator.
            current->push_back({Lower(key), Unquoted(key), Trim(line.substr(eq + 1))});
        }
    }
}

// Null means the section is absent, which ModelIds tells apart from one without lines. The pointer
// is into this object and must not outlive it.
const std::vector<InfFile::Line>* InfFile::Section(const std::string& name) const {
    const std::string lower = Lower(name);
    for (const auto& [n, lines] : m_sections)
        if (n == lower) return &lines;
    return nullptr;
}

// A missing section, a missing key and an empty value all give the same empty result.
std::string InfFile::Value(const std::string& section, const std::string& key) const {
    const auto* lines = Section(section);
    if (!lines) return {};
    const std::string lower = Lower(key);
    for (const auto& l : *lines)
        if (l.key == lower) return l.value;
    return {};
}

std::string InfFile::Text(const std::string& section, const std::string& key) const {
    return Unquoted(Value(section, key));
}

std::vector<std::string> InfFile::Names(const std::string& section) const {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    if (const auto* lines = Section(section))
        for (const auto& l : *lines) {
            const std::string name = l.key.empty() ? Unquoted(l.value) : l.name;
            // The set only filters repeats; the vector keeps the order of the lines.
            if (!name.empty() && seen.insert(name).second) names.push_back(name);
        }
    return names;
}

std::string InfFile::Expand(const std::string& value) const {
    std::string out;
    std::size_t at = 0;
    for (;;) {
        const auto open = value.find('%', at);
        const auto close = open == std::string::npos ? open : value.find('%', open + 1);
        // With no further pair of '%', the rest is copied unchanged, a single '%' included.
        if (close == std::string::npos) return out + value.substr(at);
        const std::string key = value.substr(open + 1, close - open - 1);
        const auto* strings = Section("Strings");
        const std::string lower = Lower(key);
        const Line* found = nullptr;
        if (strings && !key.empty())
            for (const auto& l : *strings)
                if (l.key == lower && !found) found = &l;
        out += value.substr(at, open - at) +
               (found ? Unquoted(found->value) : value.substr(open, close - open + 1));
        // Goes on after the closing '%', so replaced text is not scanned again and a string that
        // names itself cannot loop.
        at = close + 1;
    }
}

std::unordered_set<std::string> InfFile::ModelIds() const {
    std::vector<std::string> models;
    if (const auto* makers = Section("Manufacturer")) {
        for (const auto& l : *makers) {
            const auto fields = Fields(l.value);
            if (fields.empty() || fields.front().empty()) continue;
            const std::string base = Unquoted(Expand(fields.front()));
            models.push_back(base);
            // "Acme, NTx86, NTamd64" gives the sections Acme, Acme.NTx86 and Acme.NTamd64; names
            // without a section are skipped below.
            for (std::size_t i = 1; i < fields.size(); ++i)
                if (!fields[i].empty()) models.push_back(base + "." + Unquoted(fields[i]));
        }
    } else {
        models.push_back("Models");
    }
    std::unordered_set<std::string> ids;
    for (const auto& name : models) {
        const auto* lines = Section(name);
        if (!lines) continue;
        for (const auto& l : *lines) {
            if (l.key.empty()) continue;
            const auto fields = Fields(l.value);
            // Starts at 1 because field 0 is the install section. Splitting comes before
            // expanding, so a comma inside a replaced string makes no new field.
            for (std::size_t i = 1; i < fields.size(); ++i) {
                const std::string id = Unquoted(Expand(fields[i]));
                // Lower case matches the lowered device ids that DevicePresentFor looks up.
                // Leaving out empty ids, as after a trailing comma, keeps a blank device id from
                // matching.
                if (!id.empty()) ids.insert(Lower(id));
            }
        }
    }
    return ids;
}

}  // namespace difx
