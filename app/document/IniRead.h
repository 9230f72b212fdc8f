// CIniRead: a reader of INI-style files that keeps every key-value line of the settings part
// (up to the "[@USE FORMAT]" line) in a map, then lets the caller walk the rest of the file
// section by section and line by line. The reader works on the file's bytes, read at loading.
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

class CIniRead {
public:
    explicit CIniRead(const std::string& path = std::string());
    virtual ~CIniRead();

    // Forgets what was loaded, reads the file and fills the map; 0 when it cannot be read.
    int Load(const std::string& path);
    // The same over text in memory; 1.
    int LoadText(std::string text);
    void SetSection(const std::string& name) { m_section = name; }
    // An empty section or key stands for the current one; the default when none is stored.
    void GetString(const std::string& section, const std::string& key, std::string& out,
                   const std::string& def) const;
    // The value split at ",", "/", ":" and ";" (two separators in a row give an empty token; the
    // text after the last separator only when not empty; tokens are not trimmed).
    void GetList(const std::string& section, const std::string& key, std::vector<std::string>& out,
                 const std::string& def) const;
    // The next line of the form "[name]...", skipping empty lines, comments and other lines;
    // 0 at the end of the file.
    int NextSection(std::string& name);
    // The next line as it stands (without its line end); 0 at the end of the file.
    int ReadLine(std::string& line);

    std::size_t IniFormatPosition() const { return m_iniPos; }
    std::size_t UseFormatPosition() const { return m_usePos; }
    // The text from the current position on (does not move it).
    std::string Rest() const { return m_text.substr(m_pos); }
    // Whether `text` follows the read position (without copying the rest).
    bool RestHas(const std::string& text) const {
        return m_text.find(text, m_pos) != std::string::npos;
    }
    // The read position, and a return to one it gave.
    std::size_t Position() const { return m_pos; }
    void Seek(std::size_t pos) { m_pos = std::min(pos, m_text.size()); }

private:
    void Parse();

    std::string m_text;
    std::size_t m_pos = 0;
    std::map<std::string, std::string> m_values;  // "section/key" -> value
    std::string m_section;
    std::string m_key;
    std::size_t m_iniPos = 0;
    std::size_t m_usePos = 0;
};

// White space trimmed at both ends.
std::string TrimSpace(const std::string& text);
