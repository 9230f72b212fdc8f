// CIniRead: a reader of INI-style files that keeps every key-value line of the settings part
// (up to the "[@USE FORMAT]" line) in a map, then lets the caller walk the rest of the file
// section by section and line by line. A file is read as it is walked, through a buffer of a few
// lines, so that reading it costs memory for its longest line, whatever its length.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CIniRead {
public:
    explicit CIniRead(const std::string& path = std::string());
    virtual ~CIniRead();
    CIniRead(const CIniRead&) = delete;
    CIniRead& operator=(const CIniRead&) = delete;

    // Forgets what was loaded, opens the file and fills the map; 0 when it cannot be opened
    // (the reason in *reason when given).
    int Load(const std::string& path, std::string* reason = nullptr);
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

    std::uint64_t IniFormatPosition() const { return m_iniPos; }
    std::uint64_t UseFormatPosition() const { return m_usePos; }
    // The length of the text or file.
    std::uint64_t Size() const { return m_size; }
    // Whether a line after the current one begins with `prefix` (does not move the position).
    bool LaterLineStartsWith(const std::string& prefix);
    // The read position, and a return to one it gave.
    std::uint64_t Position() const { return m_pos; }
    void Seek(std::uint64_t pos) { m_pos = std::min(pos, m_size); }

private:
    void Parse();
    void Close();
    // Reads more of the file into the buffer; false at its end.
    bool Fill();

    int m_fd = -1;                 // the file walked, or -1 for text in memory
    std::string m_buffer;          // the text, or the part of the file read and not yet passed
    std::uint64_t m_bufferAt = 0;  // the position of the buffer's first character
    std::uint64_t m_size = 0;
    std::uint64_t m_pos = 0;
    std::map<std::string, std::string> m_values;  // "section/key" -> value
    std::string m_section;
    std::string m_key;
    std::uint64_t m_iniPos = 0;
    std::uint64_t m_usePos = 0;
};

// White space trimmed at both ends.
std::string TrimSpace(const std::string& text);
