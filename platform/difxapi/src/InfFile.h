// An INF file read as INF files are written: sections of lines "key = value" (a line without '='
// is a value alone), ';' starting a comment outside quotes, a '\' at the end of a line continuing
// it on the next, section and key names in any letter case, a text in double quotes standing
// for what it holds ('""' in it for one '"'), and %key% standing for the value of the key in
// [Strings]. The store reads every value of an INF through it.
#pragma once

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace difx {

class InfFile {
public:
    explicit InfFile(const std::string& text);

    // The value of the first line of the key in the section (blanks around it removed, quotes
    // kept); empty when there is none.
    std::string Value(const std::string& section, const std::string& key) const;
    // The same value as text: a value in quotes without them.
    std::string Text(const std::string& section, const std::string& key) const;
    // The names that the lines of a section give, in their order, each once (compared exactly,
    // as file names are): a line's key, or a line without '=' whole, as written but for its
    // quotes.
    std::vector<std::string> Names(const std::string& section) const;
    // A value with each %key% replaced by the key's value in [Strings] (its quotes removed); a
    // %key% that [Strings] lacks stays as it is.
    std::string Expand(const std::string& value) const;
    // The hardware and compatible ids that the models sections list for their devices (each
    // line "description = install section, id, id, ..."), in lower case: the sections that
    // [Manufacturer] names (with each decoration it gives), or [Models] without [Manufacturer].
    std::unordered_set<std::string> ModelIds() const;

private:
    struct Line {
        std::string key;   // in lower case; empty for a line without '='
        std::string name;  // the key as written, without its quotes
        std::string value;
    };
    const std::vector<Line>* Section(const std::string& name) const;

    std::vector<std::pair<std::string, std::vector<Line>>> m_sections;  // names in lower case
};

}  // namespace difx
