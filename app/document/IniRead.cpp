#include "IniRead.h"

#include "MeasFile.h"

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

CIniRead::~CIniRead() = default;

int CIniRead::Load(const std::string& path) {
    std::string bytes;
    std::string reason;
    m_text.clear();
    m_values.clear();
    m_pos = m_iniPos = m_usePos = 0;
    if (!ReadWholeFile(path, bytes, reason)) return 0;
    return LoadText(std::move(bytes));
}

int CIniRead::LoadText(std::string text) {
    m_text = std::move(text);
    m_values.clear();
    m_pos = m_iniPos = m_usePos = 0;
    Parse();
    return 1;
}

int CIniRead::ReadLine(std::string& line) {
    if (m_pos >= m_text.size()) return 0;
    std::size_t end = m_text.find('\n', m_pos);
    if (end == std::string::npos) end = m_text.size();
    line = m_text.substr(m_pos, end - m_pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    m_pos = end < m_text.size() ? end + 1 : end;
    return 1;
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
        name = line.substr(1, close - 1);
        return 1;
    }
    return 0;
}
