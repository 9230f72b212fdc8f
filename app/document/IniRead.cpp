/*
 * Reads INI-style text from a file or from memory through one buffer and one read position. Load
 * and LoadText drop the old content and call Parse, which fills the map and stops just after the
 * "[@USE FORMAT]" line, or at the end without one. ReadLine and NextSection then go on from there.
 * ReadLine is the base of all walking and calls Fill when the buffer holds no complete line;
 * positions are byte offsets in the whole text, not in the buffer.
 */
#include "IniRead.h"

#include "MeasFile.h"

#include <algorithm>
#include <cerrno>

#include <unistd.h>

std::string TrimSpace(const std::string& text) {
    const char* ws = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(ws);
    if (first == std::string::npos) return std::string();
    const std::size_t last = text.find_last_not_of(ws);
    return text.substr(first, last - first + 1);
}

CIniRead::CIniRead(const std::string& path) {
    if (!path.empty()) Load(path);
}

CIniRead::~CIniRead() { Close(); }

void CIniRead::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_buffer.clear();
    m_bufferAt = m_size = m_pos = m_iniPos = m_usePos = 0;
    m_values.clear();
}

int CIniRead::Load(const std::string& path, std::string* reason) {
    Close();
    std::string why;
    m_fd = OpenMeasFile(path, &m_size, why);
    if (m_fd < 0) {
        if (reason != nullptr) *reason = why;
        return 0;
    }
    Parse();
    return 1;
}

// The descriptor stays -1, so Fill gives false at once and the whole text stays in the buffer from
// position 0.
int CIniRead::LoadText(std::string text) {
    Close();
    m_buffer = std::move(text);
    m_size = m_buffer.size();
    Parse();
    return 1;
}

bool CIniRead::Fill() {
    if (m_fd < 0 || m_bufferAt + m_buffer.size() >= m_size) return false;
    // What was passed is dropped before the buffer grows.
    const std::uint64_t passed = std::min<std::uint64_t>(m_pos - m_bufferAt, m_buffer.size());
    // Only bytes before m_pos go, so the start of an unfinished line survives. With the buffer at
    // 0 holding 1048576 bytes and m_pos at 1048500, 76 bytes stay and m_bufferAt becomes 1048500.
    m_buffer.erase(0, static_cast<std::size_t>(passed));
    m_bufferAt += passed;
    constexpr std::size_t kChunk = 1u << 20;
    const std::size_t have = m_buffer.size();
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, m_size - (m_bufferAt + have)));
    m_buffer.resize(have + want);
    std::size_t done = 0;
    while (done < want) {
        const ssize_t n = ::pread(m_fd, m_buffer.data() + have + done, want - done,
                                  static_cast<off_t>(m_bufferAt + have + done));
        // A read broken off by a signal is tried again; another error is treated like the end of
        // the file.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    m_buffer.resize(have + done);
    // A file that shrank while read ends where its bytes end.
    if (done < want) m_size = m_bufferAt + m_buffer.size();
    return done > 0;
}

int CIniRead::ReadLine(std::string& line) {
    if (m_pos >= m_size) return 0;
    if (m_pos < m_bufferAt) {
        // Back before the buffer (a file only): read again from there.
        m_buffer.clear();
        m_bufferAt = m_pos;
    }
    std::size_t from = static_cast<std::size_t>(m_pos - m_bufferAt);
    std::size_t end = m_buffer.find('\n', from);
    while (end == std::string::npos && Fill()) {
        // Fill moved the buffer's start, so the old index is stale. After a Seek beyond the
        // buffer, `from` lies past its end and the loop reads chunk by chunk until the position is
        // reached.
        from = static_cast<std::size_t>(m_pos - m_bufferAt);
        end = m_buffer.find('\n', from);
    }
    if (from > m_buffer.size()) return 0;
    const bool lastLine = end == std::string::npos;
    if (lastLine) end = m_buffer.size();
    line.assign(m_buffer, from, end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Past the line break when there is one: in "ab\ncd" the position goes from 0 to 3, then to 5,
    // the end.
    m_pos = m_bufferAt + (lastLine ? end : end + 1);
    return 1;
}

bool CIniRead::LaterLineStartsWith(const std::string& prefix) {
    const std::uint64_t at = m_pos;
    std::string line;
    bool found = false;
    // The line at the read position counts as the current one: it is read but not tested.
    // Restoring m_pos may make the next ReadLine read the file again.
    if (ReadLine(line))
        while (!found && ReadLine(line)) found = line.rfind(prefix, 0) == 0;
    m_pos = at;
    return found;
}

void CIniRead::Parse() {
    std::string section;
    std::string raw;
    while (ReadLine(raw)) {
        const std::string line = TrimSpace(raw);
        if (line.empty() || line[0] == ';') continue;
        const std::size_t close = line.find(']');
        if (line[0] == '[' && close != std::string::npos) {
            const std::string name = line.substr(1, close - 1);
            if (name == "@INI FORMAT") {
                // The marker line does not change `section`, so keys after it still go to the
                // section before it.
                m_iniPos = m_pos;
            } else if (name == "@USE FORMAT") {
                m_usePos = m_pos;
                return;  // the data part follows
            } else {
                section = name;
            }
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || section.empty()) continue;
        // Split at the first "=", so "a = b=c" stores "b=c" under "a"; a repeated key keeps its
        // last value.
        m_values[section + "/" + TrimSpace(line.substr(0, eq))] = TrimSpace(line.substr(eq + 1));
    }
}

void CIniRead::GetString(const std::string& section, const std::string& key, std::string& out,
                         const std::string& def) const {
    const std::string& s = section.empty() ? m_section : section;
    const std::string& k = key.empty() ? m_key : key;
    const auto it = m_values.find(s + "/" + k);
    out = it != m_values.end() ? it->second : def;
}

void CIniRead::GetList(const std::string& section, const std::string& key,
                       std::vector<std::string>& out, const std::string& def) const {
    std::string value;
    GetString(section, key, value, def);
    out.clear();
    std::string token;
    // "1,,2/" gives "1", "" and "2": the last separator closes "2" and leaves nothing to add. An
    // empty value gives an empty list.
    for (const char c : value) {
        if (c == ',' || c == '/' || c == ':' || c == ';') {
            out.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    if (!token.empty()) out.push_back(token);
}

int CIniRead::NextSection(std::string& name) {
    std::string raw;
    while (ReadLine(raw)) {
        const std::string line = TrimSpace(raw);
        if (line.empty() || line[0] != '[') continue;
        const std::size_t close = line.find(']');
        if (close == std::string::npos) continue;
        // The position is now after this line, so the next ReadLine gives the section's first
        // line; text behind the "]" is dropped.
        name = line.substr(1, close - 1);
        return 1;
    }
    return 0;
}
