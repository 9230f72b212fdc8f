// The four recent files of the File menu, kept in the application profile ([Recent File List]
// File1..File4 of Vorn-USBWin.ini), most recent first.
#pragma once

#include <string>
#include <vector>

class CRecentFileList {
public:
    explicit CRecentFileList(int size = 4) : m_size(size) {}
    // Reads the entries from the profile file; missing or empty keys end the list.
    void ReadList(const std::string& profilePath);
    // Writes the entries (keys beyond the list are removed).
    void WriteList(const std::string& profilePath) const;
    // Puts the path first; an entry of the same path moves up instead of repeating.
    void Add(const std::string& path);
    void Remove(int index);
    const std::vector<std::string>& Entries() const { return m_entries; }
    int GetSize() const { return m_size; }

private:
    int m_size;
    std::vector<std::string> m_entries;
};
